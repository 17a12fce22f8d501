#pragma once
// The module's resources as the host reads them. On Windows they live in the
// module's resource section; on other platforms the module carries this table
// in its place, exported as the data symbol named by kVXResourceSectionSymbol.
// It is data only: VXDLLFunc stays the module's one entry function.
#include <cstdint>

struct VXResource {
    const char* type;      // "XML", "LNG", "ICON"
    const char* name;      // "FBX_INFO", "ENG", "FBX"
    uint32_t language;     // language tag
    const uint8_t* bytes;  // contents, exactly as in the resource file
    uint32_t size;         // number of bytes
};

struct VXResourceSection {
    uint32_t magic;  // kVXResourceMagic
    uint32_t count;  // number of entries
    const VXResource* entries;
};

inline constexpr uint32_t kVXResourceMagic = 0x53525856;  // "VXRS"
inline constexpr const char kVXResourceSectionSymbol[] = "VXModuleResources";
// The type under which an icon group (an .ico image: directory and images) is kept.
inline constexpr const char kVXIconResourceType[] = "ICON";
// The string table the host opens for a module (VXHost::OpenStringTable).
inline constexpr const char kVXStringTableType[] = "LNG";
inline constexpr const char kVXStringTableName[] = "ENG";
