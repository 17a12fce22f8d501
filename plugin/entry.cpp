// VXDLLFunc, the module's one exported function: registration of the FBX
// format with the host and the module's version answers.
#include <cstring>
#include <type_traits>

#include "plugin/fbxformat.h"
#include "plugin/formatproc.h"
#include "plugin/host/formatinfo.h"
#include "plugin/host/vxinterfaces.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"

namespace {

// Commands outside this range are never served.
constexpr uint32_t kFirstCommand = kVXCmdRegister;
constexpr uint32_t kLastCommand = kVXCmdShortName;

uint32_t Register(VXHost* host, uint32_t module) {
    if (host == nullptr) return 0;
    g_plugin.host = host;
    g_plugin.module = module;
    g_plugin.table = VXHost::OpenStringTable::Call(host, module);
    VXHost::RegisterIcon::Call(host, module, kFbxIconName, &kFbxFormatId);

    FORMATINFO info;
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    info.flags = kFbxFormatFlags;
    info.extension = reinterpret_cast<uintptr_t>(kFbxExtension);
    info.name = reinterpret_cast<uintptr_t>(PluginText(kTextDisplayName));
    info.formatId = kFbxFormatId;
    info.module = module;
    info.formatProc = reinterpret_cast<uintptr_t>(&FormatProc);
    info.optionsId = kFbxOptionsId;
    VXHost::RegisterFormat::Call(host, &info);
    return kVXRegistered;
}

// Copies `text` with its NUL into the host's buffer, truncated to kVXTextBufferUnits.
uint32_t CopyText(void* buffer, const char16_t* text) {
    if (buffer == nullptr) return 0;
    auto* out = static_cast<char16_t*>(buffer);
    size_t n = 0;
    while (n + 1 < kVXTextBufferUnits && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
    return 1;
}

}  // namespace

VXEXPORT uint32_t VXCALL VXDLLFunc(uint32_t command, void* host, uint32_t argument) {
    if (command < kFirstCommand || command > kLastCommand) return 0;
    switch (command) {
        case kVXCmdRegister:
            return Register(static_cast<VXHost*>(host), argument);
        case kVXCmdInterfaceVersion:
            return kVXInterfaceVersion;
        case kVXCmdVersionText:
            return CopyText(host, kFbxVersionText);
        case kVXCmdShortName:
            // Needs the host and string table stored by registration.
            return g_plugin.host != nullptr ? CopyText(host, PluginText(kTextShortName)) : 0;
        default:
            return 0;
    }
}

static_assert(std::is_same_v<decltype(&VXDLLFunc), VXDLLFuncFn>);
