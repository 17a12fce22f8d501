#pragma once
// Number text of the field file, shared by the ASCII reader and writer and by
// the tree dump.
#include <cstdint>
#include <string_view>

#include "base/kexport.h"

// Writes `v` as "%.15g" would; returns the length (buffer of at least 32).
NVX_API int KFbxFormatDouble(double v, char* out);
NVX_API int KFbxFormatInt(int64_t v, char* out);

// A value text read as a number: leading blanks and '+' skipped, overflow to
// infinity, values below the normal range to zero, anything else 0.
NVX_API double KFbxAsciiToDouble(std::string_view t);
// Leading digits with an optional sign, wrapping on overflow; 0 when none.
NVX_API int64_t KFbxAsciiToInt64(std::string_view t);
