#pragma once
// A plugin module loaded into the stand-in host: its entry function and its
// resource table (the stand-in for a module's resource section).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "plugin/host/vxresources.h"

struct VxModuleResource {
    std::string type;
    std::string name;
    uint32_t language = 0;
    const uint8_t* bytes = nullptr;  // inside the loaded module
    size_t size = 0;
};

class VxModule {
  public:
    VxModule() = default;
    VxModule(const VxModule&) = delete;
    VxModule& operator=(const VxModule&) = delete;
    ~VxModule();

    // Loads the module file and finds VXDLLFunc. False with `error` when the
    // file cannot be loaded or has no entry function. A missing or malformed
    // resource table leaves the module without resources (see ResourceError).
    bool Load(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    VXDLLFuncFn Entry() const { return entry_; }
    const std::vector<VxModuleResource>& Resources() const { return resources_; }
    const std::string& ResourceError() const { return resourceError_; }
    // The resource of that type and name (any language), or null.
    const VxModuleResource* FindResource(const std::string& type, const std::string& name) const;

  private:
    void ReadResources();

    void* handle_ = nullptr;
    std::string path_;
    VXDLLFuncFn entry_ = nullptr;
    std::vector<VxModuleResource> resources_;
    std::string resourceError_;
};
