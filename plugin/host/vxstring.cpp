/*
 * Implements vx_STRING, a heap buffer of NUL-terminated UTF-16 units with a separate length,
 * allocated with malloc and released with free. 8-bit input passes through a UTF-8 decoder: the
 * text is measured first (Utf16Length), the buffer is grown once (Reserve), and then it is decoded
 * in place (DecodeInto). Get goes the other way, joining surrogate pairs (NextCode) and encoding
 * each character (EncodeUtf8). Every growing operation goes through Reserve, which empties the
 * string when the size limit is passed or allocation fails. A null data_ stands for the empty
 * string, and GetBuffer then returns a literal.
 */
#include "plugin/host/vxstring.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Longest string a vx_STRING holds, in UTF-16 units.
constexpr size_t kMaxLength = 0x3FFFFFFF;

size_t Length8(const char* text) {
    return text != nullptr ? std::strlen(text) : 0;
}

// A UTF-8 continuation byte has the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes the UTF-8 sequence at `text` (of `left` bytes, left > 0) into `code`;
// returns its length, or 0 when it is not a valid, shortest-form sequence of a
// scalar value.
size_t DecodeUtf8(const unsigned char* text, size_t left, char32_t& code) {
    // Example: "é" is C3 A9. The lead C3 selects length 2 and code 3, then (3 << 6) | 0x29 gives
    // 0xE9, which is at least min 0x80, so the result is 2.
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t length = 0;
    char32_t min = 0;
    // Leads C0 and C1 are refused here, because they could only start overlong forms of ASCII.
    // Leads above F4 could only encode values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text fails, and the byte is then taken as Latin-1 by
    // the callers.
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(text[i])) return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // This catches overlong forms that the lead range lets through, such as E0 80 80 (code 0,
    // below 0x800), and encoded surrogates, such as ED A0 80 (0xD800).
    return (code < min || code > 0x10FFFF || surrogate) ? 0 : length;
}

// Number of UTF-16 units `text` decodes into.
size_t Utf16Length(const unsigned char* text, size_t length) {
    size_t units = 0;
    for (size_t i = 0; i < length;) {
        char32_t code = 0;
        const size_t n = DecodeUtf8(text + i, length - i, code);
        // A failed byte still advances one, so the loop always ends, and that byte counts as one
        // unit, matching the Latin-1 fallback in DecodeInto.
        i += n != 0 ? n : 1;
        // The n != 0 test is needed because a failed DecodeUtf8 can leave `code` partly built,
        // possibly at or above 0x10000.
        units += code >= 0x10000 && n != 0 ? 2 : 1;
    }
    return units;
}

// Decodes `text` into `out`, which has room for Utf16Length units; a byte that
// starts no valid sequence is taken as Latin-1.
void DecodeInto(const unsigned char* text, size_t length, char16_t* out) {
    for (size_t i = 0; i < length;) {
        char32_t code = 0;
        size_t n = DecodeUtf8(text + i, length - i, code);
        if (n == 0) code = text[i], n = 1;
        i += n;
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives the high unit D800 + 0x3D = D83D
        // and the low unit DC00 + 0x200 = DE00.
        if (code >= 0x10000) {
            *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
}

// The character at `text[i]`: a surrogate pair joins, a lone surrogate is
// U+FFFD. Advances `i` past it.
char32_t NextCode(const char16_t* text, uint32_t length, uint32_t& i) {
    const char16_t c = text[i++];
    // A high surrogate joins only when a low one follows within `length`. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    return (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
}

// Encodes `code` into `out` (room for 4 bytes); returns the byte count.
uint32_t EncodeUtf8(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    // Example: U+20AC encodes as E2 82 AC.
    if (code < 0x10000) {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}

size_t Length16(const char16_t* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

char16_t FoldCase(char16_t c) {
    // Only ASCII A to Z are folded, so letters such as À and à still compare as different.
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

}  // namespace

// The moved-from string is left empty with a null buffer, so its destructor frees nothing.
vx_STRING::vx_STRING(vx_STRING&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

vx_STRING& vx_STRING::operator=(const vx_STRING& other) {
    if (this != &other) Set(other.GetBuffer());
    return *this;
}

vx_STRING& vx_STRING::operator=(vx_STRING&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

vx_STRING::~vx_STRING() {
    Clear();
}

void vx_STRING::Clear() {
    std::free(data_);
    data_ = nullptr;
    length_ = 0;
}

bool vx_STRING::Overlaps(const char16_t* text) const {
    std::less_equal<const char16_t*> le;
    // std::less_equal gives a total order even for pointers into unrelated buffers, where a plain
    // <= comparison is unspecified. The upper bound includes the terminating NUL.
    return data_ != nullptr && le(data_, text) && le(text, data_ + length_);
}

bool vx_STRING::Reserve(size_t length, size_t keep) {
    // Lengths above kMaxLength are refused, and the string is emptied, as it is on an allocation
    // failure, so callers only see a false result.
    if (length > kMaxLength) {
        Clear();
        return false;
    }
    auto* grown = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (grown == nullptr) {
        Clear();
        return false;
    }
    // Contents are copied into the new block before the old one is freed. The caller then writes
    // the units after `keep` and the NUL.
    if (keep > 0) std::memcpy(grown, data_, keep * sizeof(char16_t));
    std::free(data_);
    data_ = grown;
    return true;
}

// Clearing first cannot free the input, because an 8-bit text cannot lie in this string's UTF-16
// buffer.
void vx_STRING::Set(const char* text) {
    Clear();
    Add(text);
}

void vx_STRING::Set(const char16_t* text) {
    // Building into a separate string first matters because `text` may point into this string's
    // own buffer, which Clear would free before it is read.
    vx_STRING copy;
    copy.Add(text);
    *this = std::move(copy);
}

void vx_STRING::Add(const char* text) {
    const size_t bytes = Length8(text);
    if (bytes == 0) return;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    // The UTF-16 size is found before decoding, so the buffer is reallocated only once. When
    // Reserve fails, the string is already empty.
    const size_t extra = Utf16Length(in, bytes);
    const size_t old = length_;
    if (!Reserve(old + extra, old)) return;
    DecodeInto(in, bytes, data_ + old);
    length_ = static_cast<uint32_t>(old + extra);
    data_[length_] = 0;
}

void vx_STRING::Add(const char16_t* text) {
    const size_t extra = Length16(text);
    if (extra == 0) return;
    // Reserve frees the old buffer before the memcpy below, so text taken from this string is
    // first copied out.
    if (Overlaps(text)) {  // appending (part of) itself
        const vx_STRING copy(text);
        Add(copy.GetBuffer());
        return;
    }
    const size_t old = length_;
    if (!Reserve(old + extra, old)) return;
    std::memcpy(data_ + old, text, extra * sizeof(char16_t));
    length_ = static_cast<uint32_t>(old + extra);
    data_[length_] = 0;
}

uint32_t vx_STRING::Get(char* buffer, uint32_t size) const {
    if (buffer == nullptr || size == 0) return 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < length_;) {
        char bytes[4];
        const uint32_t n = EncodeUtf8(NextCode(data_, length_, i), bytes);
        // One byte is kept for the NUL, and written never exceeds size - 1, so this subtraction
        // cannot wrap. Example: with size 4 and "é€", é writes 2 bytes, then € needs 3 bytes but
        // only 1 is left, so the result is 2.
        if (n > size - 1 - written) break;
        std::memcpy(buffer + written, bytes, n);
        written += n;
    }
    buffer[written] = 0;
    return written;
}

int vx_STRING::CompareNoCase(const char16_t* other) const {
    const char16_t* a = GetBuffer();
    const char16_t* b = other != nullptr ? other : u"";
    // Units are compared by folded UTF-16 value, not by code point. Example: "ABC" against "abd"
    // ties twice, then 'c' is less than 'd', giving -1.
    for (;; ++a, ++b) {
        const char16_t ca = FoldCase(*a);
        const char16_t cb = FoldCase(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
