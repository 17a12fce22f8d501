// vxhost: loads a plugin module into the stand-in host and shows what a user
// of the host would see (info), or runs an import or export through it.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plugin/host/vxprotocol.h"
#include "vxhost/memoryhost.h"
#include "vxhost/render.h"
#include "vxhost/report.h"
#include "vxhost/text.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vxhost info MODULE\n"
                 "       vxhost import MODULE FILE [OPTION=VALUE...] [--render OUT.png]\n"
                 "       vxhost export MODULE FILE\n");
    return 2;
}

// Loads and registers the module; prints why not and returns false on failure.
bool Open(VxMemoryHost& host, const char* path, uint32_t& module) {
    std::string error;
    module = host.LoadModule(path, error);
    if (module == 0) {
        std::fprintf(stderr, "vxhost: %s\n", error.c_str());
        return false;
    }
    const uint32_t registered = host.Register(module);
    for (const auto& p : host.problems) std::fprintf(stderr, "vxhost: warning: %s\n", p.c_str());
    if (host.formats.empty()) {
        std::fprintf(stderr, "vxhost: module '%s' registered no format (result %u)\n", path,
                     unsigned(registered));
        return false;
    }
    return true;
}

std::string TextCommand(VxMemoryHost& host, uint32_t module, uint32_t command, uint32_t& result) {
    std::vector<char16_t> buffer(kVXTextBufferUnits + 1, 0);
    result = host.Command(module, command, buffer.data(), 0);
    return VxToUtf8(VxReadWide(buffer.data(), kVXTextBufferUnits));
}

void PrintOptions(const VxMemoryHost& host, const VxFormat& f) {
    std::printf("import options:  %s", f.optionsResource.c_str());
    if (!f.optionsError.empty()) {
        std::printf(" (unreadable: %s)\n", f.optionsError.c_str());
        return;
    }
    std::printf(", help page \"%s\"\n", f.options.help.c_str());
    for (const auto& c : f.options.categories) {
        std::printf("  [%s]\n", VxToUtf8(host.Label(f.module, c.name)).c_str());
        for (const auto& p : c.properties) {
            std::printf("    %-36s %-15s %-5s default %s",
                        VxToUtf8(host.Label(f.module, p.name)).c_str(), p.prop.c_str(),
                        p.type.c_str(), p.defaultValue.c_str());
            if (!p.min.empty() || !p.max.empty()) {
                std::printf(", range %s..%s", p.min.c_str(), p.max.c_str());
            }
            if (!p.enable.empty()) std::printf(", enabled when %s", p.enable.c_str());
            std::printf("\n");
        }
    }
}

int Info(const char* path) {
    VxMemoryHost host;
    uint32_t module = 0;
    if (!Open(host, path, module)) return 1;
    uint32_t versionResult = 0, nameResult = 0;
    const std::string version = TextCommand(host, module, kVXCmdVersionText, versionResult);
    const std::string shortName = TextCommand(host, module, kVXCmdShortName, nameResult);
    std::printf("module:          %s\n", path);
    std::printf("host interface:  %u\n",
                unsigned(host.Command(module, kVXCmdInterfaceVersion, nullptr, 0)));
    std::printf("version:         %s\n", versionResult != 0 ? version.c_str() : "(none)");
    for (const auto& f : host.formats) {
        std::printf("format:          %s\n", VxToUtf8(f.name).c_str());
        std::printf("short name:      %s\n", nameResult != 0 ? shortName.c_str() : "(none)");
        std::printf("extension:       %s\n", VxToUtf8(f.extension).c_str());
        std::printf("format id:       %s\n", VxGuidText(f.formatId).c_str());
        std::printf("options id:      %s\n", VxGuidText(f.optionsId).c_str());
        std::printf("flags:           0x%08X\n", unsigned(f.flags));
        std::printf("record size:     %u bytes\n", unsigned(f.size));
        for (const auto& icon : host.icons) {
            if (icon.formatId != f.formatId) continue;
            if (icon.valid) {
                std::printf("icon:            %s, %ux%u, %u bits per pixel\n",
                            VxToUtf8(icon.name).c_str(), unsigned(icon.info.width),
                            unsigned(icon.info.height), unsigned(icon.info.bitCount));
            } else {
                std::printf("icon:            %s (%s)\n", VxToUtf8(icon.name).c_str(),
                            icon.error.c_str());
            }
        }
        PrintOptions(host, f);
    }
    return 0;
}

const char* LevelName(uint32_t level) {
    return level == kVXLogError ? "error" : level == kVXLogWarning ? "warning" : "info";
}

// Size of the pictures of --render.
constexpr int kRenderWidth = 640;
constexpr int kRenderHeight = 480;

// The arguments after FILE: options and, for an import, --render OUT.png.
struct RunArguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::string renderPath;
};

bool ParseRunArguments(uint32_t operation, int argc, char** argv, RunArguments& out) {
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--render" && operation == kVXOpImport && i + 1 < argc) {
            out.renderPath = argv[++i];
            continue;
        }
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vxhost: %s\n",
                         arg.rfind("--", 0) == 0 ? ("unknown argument " + arg).c_str()
                                                 : "options are written OPTION=VALUE");
            return false;
        }
        out.options.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
    return true;
}

bool Render(const VxMemoryHost& host, const std::string& path) {
    std::string error;
    if (VxWritePng(VxRenderScene(host.scene, kRenderWidth, kRenderHeight), path, error)) {
        return true;
    }
    std::fprintf(stderr, "vxhost: %s\n", error.c_str());
    return false;
}

int Run(uint32_t operation, int argc, char** argv) {
    RunArguments arguments;
    if (!ParseRunArguments(operation, argc, argv, arguments)) return 2;
    VxMemoryHost host;
    uint32_t module = 0;
    if (!Open(host, argv[2], module)) return 1;
    host.SetPath(argv[3]);
    for (const auto& [name, value] : arguments.options) {
        std::string error;
        if (!host.SetOption(host.formats[0].optionsId, name, value, error)) {
            std::fprintf(stderr, "vxhost: %s\n", error.c_str());
            return 2;
        }
    }
    const uintptr_t result = host.RunFormat(0, operation);
    if (operation == kVXOpImport) std::fputs(VxSceneReport(host).c_str(), stdout);
    for (const auto& line : host.log) {
        std::printf("log %s: %s\n", LevelName(line.level), VxToUtf8(line.text).c_str());
    }
    if (!host.progress.empty()) {
        const auto& last = host.progress.back();
        std::printf("progress: %zu reports, last %d of %d\n", host.progress.size(),
                    int(last.current), int(last.total));
    }
    std::printf("result: %lu\n", static_cast<unsigned long>(result));
    const bool rendered = arguments.renderPath.empty() || Render(host, arguments.renderPath);
    return result == 1 && rendered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "info" && argc == 3) return Info(argv[2]);
    if (command == "import" && argc >= 4) return Run(kVXOpImport, argc, argv);
    if (command == "export" && argc >= 4) return Run(kVXOpExport, argc, argv);
    return Usage();
}
