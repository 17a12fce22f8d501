#pragma once
// Checks an icon resource: an .ico image (icon directory and images).
#include <cstddef>
#include <cstdint>
#include <string>

struct VxIconInfo {
    uint32_t images = 0;
    uint32_t width = 0;  // of the largest image
    uint32_t height = 0;
    uint32_t bitCount = 0;
};

// True when `bytes` hold a well-formed icon; `error` says what is wrong otherwise.
bool VxParseIcon(const uint8_t* bytes, size_t size, VxIconInfo& info, std::string& error);
