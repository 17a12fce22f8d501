// The module's resources. The files under plugin/resources/ are embedded byte
// for byte at build time (cmake/embed.cmake) and listed in the resource table
// the host reads.
#include <cstdint>

#include "plugin/host/vxbase.h"
#include "plugin/host/vxresources.h"

namespace {

const uint8_t kOptionsDescription[] = {
#include "fbx_info.xml.inc"
};
const uint8_t kStringTable[] = {
#include "eng.lng.inc"
};
const uint8_t kIcon[] = {
#include "fbx.ico.inc"
};

constexpr uint32_t kLanguage = 1049;

const VXResource kEntries[] = {
    {"XML", "FBX_INFO", kLanguage, kOptionsDescription, sizeof kOptionsDescription},
    {kVXStringTableType, kVXStringTableName, kLanguage, kStringTable, sizeof kStringTable},
    {kVXIconResourceType, "FBX", kLanguage, kIcon, sizeof kIcon},
};

}  // namespace

VXEXPORT const VXResourceSection VXModuleResources = {
    kVXResourceMagic, sizeof kEntries / sizeof kEntries[0], kEntries};
