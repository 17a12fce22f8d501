/*
 * Loads a plugin shared library with dlopen, resolves its entry function, and copies its resource
 * table into descriptors whose byte pointers still point into the loaded library. Load can succeed
 * only once per object, and the handle is closed only by the destructor, so the descriptors' bytes
 * stay valid for as long as the object lives. A missing or bad resource table never fails Load: it
 * only sets ResourceError and leaves the resource list empty.
 */
#include "vxhost/module.h"

#include <dlfcn.h>

#include "plugin/host/vxprotocol.h"
#include "vxhost/text.h"

namespace {

// Limits on the module's own table: the number of entries, the characters read per type or name,
// and the bytes per resource (64 MiB).
constexpr uint32_t kMaxResources = 4096;
constexpr size_t kMaxNameLength = 256;
constexpr uint32_t kMaxResourceSize = 64u << 20;

}  // namespace

VxModule::~VxModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool VxModule::Load(const std::string& path, std::string& error) {
    if (handle_ != nullptr) {
        error = "a module is already loaded";
        return false;
    }
    // A name without a slash would be searched for on the library path; the
    // host loads files, so it is taken as relative to the working directory.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears any earlier error so that the dlerror call after a failed dlopen reports this
    // attempt.
    dlerror();
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load module '" + path + "': " + (why != nullptr ? why : "unknown error");
        return false;
    }
    entry_ = reinterpret_cast<VXDLLFuncFn>(dlsym(handle_, kVXEntrySymbol));
    if (entry_ == nullptr) {
        error = "module '" + path + "' has no entry function " + kVXEntrySymbol;
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    path_ = path;
    ReadResources();
    return true;
}

void VxModule::ReadResources() {
    const auto* section =
        static_cast<const VXResourceSection*>(dlsym(handle_, kVXResourceSectionSymbol));
    if (section == nullptr) {
        resourceError_ = "the module has no resource table";
        return;
    }
    // The table header is checked before any entry is read: a wrong magic value, a count above the
    // limit, or no entries for a non-zero count rejects the whole table.
    if (section->magic != kVXResourceMagic || section->count > kMaxResources ||
        (section->count > 0 && section->entries == nullptr)) {
        resourceError_ = "the module's resource table is malformed";
        return;
    }
    for (uint32_t i = 0; i < section->count; ++i) {
        const VXResource& r = section->entries[i];
        if (r.type == nullptr || r.name == nullptr || r.size > kMaxResourceSize ||
            (r.size > 0 && r.bytes == nullptr)) {
            // One bad entry discards those already read, so the list holds either the whole table
            // or nothing.
            resources_.clear();
            resourceError_ = "resource " + std::to_string(i) + " of the module is malformed";
            return;
        }
        resources_.push_back(VxModuleResource{VxReadNarrow(r.type, kMaxNameLength),
                                              VxReadNarrow(r.name, kMaxNameLength), r.language,
                                              r.bytes, r.size});
    }
}

// Linear scan in table order; when the same type and name appear in several languages, the first
// entry wins.
const VxModuleResource* VxModule::FindResource(const std::string& type,
                                               const std::string& name) const {
    for (const auto& r : resources_) {
        if (r.type == type && r.name == name) return &r;
    }
    return nullptr;
}
