// Fuzz target of what the stand-in host reads from a module's resources: the
// string table, the options description (XML) and the icon.
#include <cstdint>
#include <string>

#include "vxhost/icon.h"
#include "vxhost/optionsdesc.h"
#include "vxhost/stringtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    VxStringTable strings;
    strings.Parse(bytes, size);

    VxOptionsDescription options;
    std::string error;
    if (options.Parse(bytes, size, error)) {
        for (const auto& category : options.categories) {
            for (const auto& p : category.properties) {
                VxOptionsDescription::Check(p, p.defaultValue, error);
            }
        }
    }

    VxIconInfo icon;
    VxParseIcon(data, size, icon, error);
    return 0;
}
