#pragma once
// The real plugin module loaded into a stand-in host.
#include <cstdint>
#include <string>

#include "vxhost/memoryhost.h"

struct LoadedPlugin {
    VxMemoryHost host;
    uint32_t module = 0;
    uint32_t registered = 0;

    // Loads `path` (the built module by default) and registers it when asked.
    explicit LoadedPlugin(bool doRegister = true, const std::string& path = NVX_PLUGIN_MODULE);

    uint32_t Command(uint32_t command, void* pointer, uint32_t argument = 0) {
        return host.Command(module, command, pointer, argument);
    }
    uintptr_t Run(uint32_t operation) { return host.RunFormat(0, operation); }
};

// A private copy of the module file. Loading it gives a module instance of its
// own, with module-wide state that no earlier registration has set.
std::string FreshModuleCopy();

// The UTF-8 form of a host text, for messages and regular expressions.
std::string Utf8(const std::u16string& text);
