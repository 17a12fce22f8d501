#pragma once
// FORMATINFO, the format descriptor a module hands to the host when it
// registers. It is a packed little-endian record. The 32-bit host's record is
// 82 bytes with 4-byte pointer fields; on a 64-bit platform the same fields keep
// their order with 8-byte pointer fields (94 bytes), and the record-size field
// carries the size actually used. Both layouts come from one description,
// VXFormatInfoLayout, instantiated with the integer type of a pointer field.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "plugin/host/vxbase.h"

#pragma pack(push, 1)
template <typename PointerField>
struct VXFormatInfoLayout {
    uint32_t size;            // record size in bytes
    uint32_t flags;           // format flags
    PointerField extension;   // const char16_t*: file extension, NUL-terminated
    PointerField name;        // const char16_t*: display name
    VXGUID formatId;          // identifies the format
    uint32_t module;          // the module argument of registration
    uint32_t reserved1;       // zero
    PointerField formatProc;  // VXFormatProcFn
    VXGUID optionsId;         // options set the option values are read under
    uint8_t reserved2[22];    // zero
};
#pragma pack(pop)

using VXFormatInfo32 = VXFormatInfoLayout<uint32_t>;
using VXFormatInfo64 = VXFormatInfoLayout<uint64_t>;

static_assert(sizeof(VXFormatInfo32) == 82);
static_assert(offsetof(VXFormatInfo32, flags) == 4);
static_assert(offsetof(VXFormatInfo32, extension) == 8);
static_assert(offsetof(VXFormatInfo32, name) == 12);
static_assert(offsetof(VXFormatInfo32, formatId) == 16);
static_assert(offsetof(VXFormatInfo32, module) == 32);
static_assert(offsetof(VXFormatInfo32, reserved1) == 36);
static_assert(offsetof(VXFormatInfo32, formatProc) == 40);
static_assert(offsetof(VXFormatInfo32, optionsId) == 44);
static_assert(offsetof(VXFormatInfo32, reserved2) == 60);

static_assert(sizeof(VXFormatInfo64) == 94);
static_assert(offsetof(VXFormatInfo64, extension) == 8);
static_assert(offsetof(VXFormatInfo64, name) == 16);
static_assert(offsetof(VXFormatInfo64, formatId) == 24);
static_assert(offsetof(VXFormatInfo64, module) == 40);
static_assert(offsetof(VXFormatInfo64, reserved1) == 44);
static_assert(offsetof(VXFormatInfo64, formatProc) == 48);
static_assert(offsetof(VXFormatInfo64, optionsId) == 56);
static_assert(offsetof(VXFormatInfo64, reserved2) == 72);

// The layout of this platform's pointer width.
using FORMATINFO = std::conditional_t<sizeof(void*) == 4, VXFormatInfo32, VXFormatInfo64>;
static_assert(sizeof(FORMATINFO::extension) == sizeof(void*));
