/*
 * Validates an .ico resource and reports on it. VxParseIcon reads the little-endian directory
 * header, walks each 16-byte entry, checks that the image it points to lies inside the resource
 * and passes that image to CheckImage. CheckImage accepts a PNG on its signature or checks a
 * bitmap header against the entry and the bytes present. The entry with the largest area supplies
 * the reported size and bit count.
 */
#include "vxhost/icon.h"

#include <cstring>

namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kBitmapHeaderSize = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little-endian reads; U32 joins two U16 halves, so the caller must have four bytes in range.
uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

bool CheckImage(const uint8_t* image, size_t size, uint32_t width, uint32_t height,
                std::string& error) {
    // A PNG passes on its 8-byte signature alone; nothing after it is checked.
    if (size >= sizeof kPngSignature && std::memcmp(image, kPngSignature, 8) == 0) return true;
    if (size < kBitmapHeaderSize || U32(image) != kBitmapHeaderSize) {
        error = "an icon image is neither a bitmap nor a PNG image";
        return false;
    }
    const uint32_t w = U32(image + 4), h = U32(image + 8), bits = U16(image + 14);
    // The header height covers colour rows and mask rows, so a 32x32 entry needs a header of
    // 32x64.
    if (w != width || h != 2 * height) {
        error = "an icon bitmap does not match its directory entry";
        return false;
    }
    // Colour rows, then the 1-bit mask rows, each padded to 32 bits.
    const uint64_t colourRow = (uint64_t(w) * bits + 31) / 32 * 4;
    const uint64_t maskRow = (uint64_t(w) + 31) / 32 * 4;
    // Only bitmaps of 8 bits or fewer carry a palette, 4 bytes per colour. For 32x32 at 4 bits:
    // colourRow 16, maskRow 4, palette 64, so 40 + 64 + 20 * 32 = 744 bytes are needed.
    const uint64_t palette = bits <= 8 ? (uint64_t(1) << bits) * 4 : 0;
    if (bits == 0 || bits > 32 ||
        kBitmapHeaderSize + palette + (colourRow + maskRow) * height > size) {
        error = "an icon bitmap is truncated";
        return false;
    }
    return true;
}

}  // namespace

bool VxParseIcon(const uint8_t* bytes, size_t size, VxIconInfo& info, std::string& error) {
    info = VxIconInfo();
    // The reserved word must be 0 and the type must be 1.
    if (bytes == nullptr || size < kDirectorySize || U16(bytes) != 0 || U16(bytes + 2) != 1) {
        error = "not an icon directory";
        return false;
    }
    const uint32_t count = U16(bytes + 4);
    if (count == 0 || kDirectorySize + uint64_t(count) * kEntrySize > size) {
        error = "the icon directory is empty or truncated";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + kDirectorySize + size_t(i) * kEntrySize;
        // A 0 size byte in an entry stands for 256.
        const uint32_t width = entry[0] != 0 ? entry[0] : 256;
        const uint32_t height = entry[1] != 0 ? entry[1] : 256;
        const uint32_t length = U32(entry + 8), offset = U32(entry + 12);
        // The sum is taken in 64 bits, so a large offset cannot wrap past the check.
        if (uint64_t(offset) + length > size) {
            error = "an icon image lies outside the resource";
            return false;
        }
        if (!CheckImage(bytes + offset, length, width, height, error)) return false;
        // Only a strictly larger area replaces the current one, so ties keep the earlier entry.
        // The bit count comes from the entry, not from the bitmap header.
        if (width * height > info.width * info.height) {
            info.width = width;
            info.height = height;
            info.bitCount = U16(entry + 6);
        }
    }
    info.images = count;
    return true;
}
