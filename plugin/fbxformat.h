#pragma once
// Constants of the FBX format as the module registers it with the host.
#include <cstdint>

#include "plugin/host/vxbase.h"

inline constexpr VXGUID kFbxFormatId = {
    0x86080E78, 0x8562, 0x4187, {0xB4, 0x37, 0x26, 0xA3, 0x01, 0x53, 0xCB, 0x61}};
// Option values are read under this set; it ties them to the options description.
inline constexpr VXGUID kFbxOptionsId = {
    0x7F36D0A9, 0xF31D, 0x4E80, {0x9A, 0x89, 0xE7, 0x5B, 0x83, 0x24, 0x14, 0x6F}};
inline constexpr uint32_t kFbxFormatFlags = 0x00601C01;

inline constexpr char16_t kFbxVersionText[] = u"5.6.2.3440 Release";
inline constexpr char16_t kFbxExtension[] = u"fbx";
inline constexpr char16_t kFbxIconName[] = u"FBX";
// Resource type and name of the options description, separated by '|'.
inline constexpr char kFbxOptionsResource[] = "XML|FBX_INFO";

// Numbers of the module's string table.
enum FbxText : uint32_t {
    kTextDisplayName = 1,
    kTextShortName = 2,
    kTextExportInitFailed = 4,
    kTextErrorReturned = 5,
    kTextImportInitFailed = 6,
    kTextPasswordProtected = 7,
    kTextUnsupportedFovBinding = 8,
    kTextUnsupportedMapping = 9,
    kTextUnknownError = 10,
    kTextCannotCreateRange = 11,
    kTextCannotCreateNode = 12,
    kTextWrongNodeName = 13,
    kTextHostFunctionError = 14,
    kTextToolkitFunctionError = 15,
    kTextInterrupted = 16,
    kTextFailureFormat = 17,
};
