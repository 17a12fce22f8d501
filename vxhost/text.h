#pragma once
// Text helpers of the stand-in host.
#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/host/vxbase.h"

// Appends one code point as UTF-8.
void VxAppendUtf8(std::string& out, char32_t c);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string VxToUtf8(std::u16string_view text);
// 8-bit text widened byte by byte.
std::u16string VxWiden(std::string_view text);
// 8-bit text from a module: UTF-8, and bytes that are not valid UTF-8 as
// Latin-1 (the way vx_STRING reads 8-bit text).
std::u16string VxFromUtf8(const std::string& text);
// Reads a NUL-terminated text of at most `max` units from a module; null reads
// as empty, a longer text is cut at `max`.
std::u16string VxReadWide(const char16_t* text, size_t max);
std::string VxReadNarrow(const char* text, size_t max);
// "{86080E78-8562-4187-B437-26A30153CB61}"
std::string VxGuidText(const VXGUID& guid);
