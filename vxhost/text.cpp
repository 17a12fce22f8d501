/*
 * Converts between UTF-16, UTF-8 and 8-bit text, reads length-bounded strings that a module hands
 * in, and formats GUIDs. VxToUtf8 pairs surrogates itself and leaves the byte encoding of each
 * code point to VxAppendUtf8.
 */
#include "vxhost/text.h"

#include <cstdio>

#include "plugin/host/vxstring.h"

namespace {

// High surrogates are D800–DBFF and low ones DC00–DFFF.
bool IsHigh(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

std::string VxToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
            // consumed.
            VxAppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            VxAppendUtf8(out, 0xFFFD);
        } else {
            VxAppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string VxWiden(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The unsigned char cast maps bytes 0x80–0xFF to U+0080–U+00FF instead of sign-extending them
    // to 0xFFxx.
    for (const char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::u16string VxReadWide(const char16_t* text, size_t max) {
    std::u16string out;
    // Stops at `max` even without a NUL, so at most `max` units are read.
    for (size_t i = 0; text != nullptr && i < max && text[i] != 0; ++i) out += text[i];
    return out;
}

std::string VxReadNarrow(const char* text, size_t max) {
    std::string out;
    for (size_t i = 0; text != nullptr && i < max && text[i] != 0; ++i) out += text[i];
    return out;
}

std::string VxGuidText(const VXGUID& g) {
    char text[40];
    // The usual form is 38 characters plus the terminator; snprintf cuts anything longer to the
    // 40-byte buffer.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

void VxAppendUtf8(std::string& out, char32_t c) {
    // Each branch covers one encoded length; U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string VxFromUtf8(const std::string& text) {
    return vx_STRING(text.c_str()).GetBuffer();
}
