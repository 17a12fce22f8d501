// vxhost: loads a plugin module into the stand-in host and shows what a user
// of the host would see (info), or runs an import or export through it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "plugin/host/vxprotocol.h"
#include "vxhost/demoscene.h"
#include "vxhost/memoryhost.h"
#include "vxhost/render.h"
#include "vxhost/report.h"
#include "vxhost/text.h"

namespace {

// One entry per command: its command line, then what it does.
struct CommandHelp {
    const char* name;
    const char* text;
};
// Usage lists the commands in this order. Each text's later lines are indented so that they line
// up under "usage: ".
constexpr CommandHelp kCommands[] = {
    {"info",
     "vxhost info MODULE\n"
     "    loads the module and prints what the host sees of it: host interface,\n"
     "    version, format, GUIDs, flags, icon and the import options\n"},
    {"import",
     "vxhost import MODULE FILE [OPTION=VALUE...] [--render OUT.png]\n"
     "    imports FILE through the module; prints the host's scene, the log lines,\n"
     "    the progress and the result. OPTION=VALUE sets an import option (names\n"
     "    as listed by info); --render draws the imported scene into OUT.png\n"},
    {"export",
     "vxhost export MODULE OUT.fbx [--demo | --from IN.fbx] [OPTION=VALUE...]\n"
     "    exports the host's scene through the module into OUT.fbx; prints the\n"
     "    log lines, the progress and the result. The scene is empty, or with\n"
     "    --demo the host's built-in demo scene, or with --from what importing\n"
     "    IN.fbx through the module made (OPTION=VALUE then sets an import\n"
     "    option). OUT.fbx appears only when the export succeeds\n"},
};

// Returns null for a name that is not a command; callers then print the usage of every command.
const CommandHelp* FindCommand(const char* name) {
    for (const auto& c : kCommands) {
        if (std::strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}

// "usage:" and every command, or only `command` when given.
void PrintUsage(std::FILE* out, const CommandHelp* command) {
    const char* lead = "usage: ";
    for (const auto& c : kCommands) {
        if (command != nullptr && command != &c) continue;
        std::fprintf(out, "%s%s", lead, c.text);
        // Only the first printed command gets "usage: ". Later ones get seven spaces, so their
        // command lines line up under it.
        lead = "       ";
    }
}

// The command line was not understood: its command's usage, exit code 2.
int Usage(const CommandHelp* command) {
    PrintUsage(stderr, command);
    return 2;
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Loads and registers the module; prints why not and returns false on failure.
bool Open(VxMemoryHost& host, const char* path, uint32_t& module) {
    std::string error;
    // A module number of 0 means the load failed, and `error` then says why.
    module = host.LoadModule(path, error);
    if (module == 0) {
        std::fprintf(stderr, "vxhost: %s\n", error.c_str());
        return false;
    }
    // Warnings in host.problems are printed either way. Success depends on whether any format was
    // registered, not on this result, which is printed only when none was.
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
    // One unit more than the module may fill, all zero, so the text stays terminated. The read is
    // limited to kVXTextBufferUnits.
    std::vector<char16_t> buffer(kVXTextBufferUnits + 1, 0);
    // The caller reads a result of 0 as "no text" and prints "(none)".
    result = host.Command(module, command, buffer.data(), 0);
    return VxToUtf8(VxReadWide(buffer.data(), kVXTextBufferUnits));
}

void PrintOptions(const VxMemoryHost& host, const VxFormat& f) {
    // No newline here: the error branch or the help-page line ends it.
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
            // The range is shown when either bound is set; a missing side prints as nothing, as in
            // "range 0..".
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
    // Version and short name are asked for once, and the short name is repeated under each format.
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
        // Icons are matched to a format by format id, so a format can show none, one or several.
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
    // Any level other than error or warning prints as "info".
    return level == kVXLogError ? "error" : level == kVXLogWarning ? "warning" : "info";
}

// Size of the pictures of --render.
constexpr int kRenderWidth = 640;
constexpr int kRenderHeight = 480;

// The arguments after FILE: options; for an import --render OUT.png; for an
// export the scene's source, --demo or --from IN.fbx.
struct RunArguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::string renderPath;
    bool demo = false;
    std::string fromPath;
};

// An export argument: --demo or --from IN.fbx (one of them at most).
bool ParseExportSource(int argc, char** argv, int& i, RunArguments& out) {
    const std::string arg = argv[i];
    // Once a source is set, a second --demo or --from is not taken here. It falls through and is
    // refused as an unknown argument because it starts with "--".
    const bool chosen = out.demo || !out.fromPath.empty();
    if (arg == "--demo" && !chosen) {
        out.demo = true;
        return true;
    }
    // --from needs a following non-empty argument; a bare trailing --from falls through and is
    // refused.
    if (arg == "--from" && !chosen && i + 1 < argc && argv[i + 1][0] != 0) {
        out.fromPath = argv[++i];
        return true;
    }
    return false;
}

bool ParseRunArguments(uint32_t operation, int argc, char** argv, RunArguments& out) {
    // Starts after argv[1] (the command), argv[2] (MODULE) and argv[3] (FILE or OUT.fbx).
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        // --render is taken only on an import with a following argument. Otherwise it reaches the
        // unknown-argument error.
        if (arg == "--render" && operation == kVXOpImport && i + 1 < argc) {
            out.renderPath = argv[++i];
            continue;
        }
        if (operation == kVXOpExport && ParseExportSource(argc, argv, i, out)) continue;
        const size_t eq = arg.find('=');
        // An argument starting with "--" is refused even if it holds '=', so "--x=1" is an unknown
        // argument, not an option.
        if (eq == std::string::npos || arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vxhost: %s\n",
                         arg.rfind("--", 0) == 0 ? ("unknown argument " + arg).c_str()
                                                 : "options are written OPTION=VALUE");
            return false;
        }
        // Split at the first '=': "a=b=c" sets option "a" to "b=c", and "a=" sets it to an empty
        // value.
        out.options.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
    return true;
}

bool Render(const VxMemoryHost& host, const std::string& path) {
    std::string error;
    // The picture is always kRenderWidth by kRenderHeight, 640 by 480.
    if (VxWritePng(VxRenderScene(host.scene, kRenderWidth, kRenderHeight), path, error)) {
        return true;
    }
    std::fprintf(stderr, "vxhost: %s\n", error.c_str());
    return false;
}

// The log lines from `first` on, the progress reports from `firstProgress`
// on, and the result.
void PrintOutcome(const VxMemoryHost& host, size_t first, size_t firstProgress, uintptr_t result) {
    for (size_t i = first; i < host.log.size(); ++i) {
        const auto& line = host.log[i];
        std::printf("log %s: %s\n", LevelName(line.level), VxToUtf8(line.text).c_str());
    }
    if (host.progress.size() > firstProgress) {
        // The count covers only reports from firstProgress on. The last report overall is among
        // them because the size is past firstProgress.
        const auto& last = host.progress.back();
        std::printf("progress: %zu reports, last %d of %d\n", host.progress.size() - firstProgress,
                    int(last.current), int(last.total));
    }
    // Cast so the value matches %lu.
    std::printf("result: %lu\n", static_cast<unsigned long>(result));
}

// Only lines from `first` on count, so an error logged by an earlier --from import does not fail
// the export.
bool HasErrorSince(const VxMemoryHost& host, size_t first) {
    for (size_t i = first; i < host.log.size(); ++i) {
        if (host.log[i].level == kVXLogError) return true;
    }
    return false;
}

// Fills the host's scene for an export: the demo scene, or what importing
// `from` made. False, with the reason printed, when that failed.
bool FillExportScene(VxMemoryHost& host, const RunArguments& arguments) {
    if (arguments.demo) {
        // The demo builder returns the name of what was refused, or empty on success.
        const std::string failed = VxBuildDemoScene(host);
        if (!failed.empty())
            std::fprintf(stderr, "vxhost: demo scene: %s refused\n", failed.c_str());
        return failed.empty();
    }
    // With neither --demo nor --from, the export runs on the empty scene.
    if (arguments.fromPath.empty()) return true;
    host.SetPath(arguments.fromPath);
    // This is the host's first run, so its log and progress are printed from the start. The import
    // counts as successful only on result 1.
    const uintptr_t result = host.RunFormat(0, kVXOpImport);
    std::printf("import %s\n", arguments.fromPath.c_str());
    PrintOutcome(host, 0, 0, result);
    std::printf("\n");
    return result == 1;
}

// Exports the host's scene into `out` through a file beside it, which becomes
// `out` only when the module reports success, wrote the file and logged no
// error; otherwise nothing is left behind.
// The module writes into a folder of its own beside OUT, under OUT's file
// name (so the extension still names the format), and every file it wrote
// there (an OBJ file's MTL file too) moves beside OUT on success.
int Export(VxMemoryHost& host, const std::string& out) {
    namespace fs = std::filesystem;
    const fs::path target(out);
    // For out "dir/a.fbx": folder "dir/a.fbx.part", partial "dir/a.fbx.part/a.fbx".
    const fs::path folder = target.parent_path() / (target.filename().string() + ".part");
    const fs::path partial = folder / target.filename();
    std::error_code ignored;
    // Clears what an earlier run left, so only files written by this export move beside OUT.
    fs::remove_all(folder, ignored);
    fs::create_directory(folder, ignored);  // not its parents: a missing folder fails the export
    host.SetPath(partial.string());
    // Positions taken before the export, so only its own lines and reports are printed and
    // checked, not those of a --from import.
    const size_t firstLine = host.log.size(), firstProgress = host.progress.size();
    const uintptr_t result = host.RunFormat(0, kVXOpExport);
    std::printf("export %s\n", out.c_str());
    PrintOutcome(host, firstLine, firstProgress, result);
    // The module must have written the file under OUT's name; files of other names alone do not
    // count.
    const bool written = fs::is_regular_file(partial, ignored);
    std::error_code renamed;
    if (result == 1 && written && !HasErrorSince(host, firstLine)) {
        // After the first failed rename the remaining files are skipped, and `renamed` keeps that
        // first error.
        for (const auto& file : fs::directory_iterator(folder, ignored))
            if (!renamed)
                fs::rename(file.path(), target.parent_path() / file.path().filename(), renamed);
        fs::remove_all(folder, ignored);
        // Exit code 0 only when every file moved.
        if (!renamed) return 0;
        std::fprintf(stderr, "vxhost: cannot write %s: %s\n", out.c_str(),
                     renamed.message().c_str());
    } else if (result == 1) {
        std::fprintf(stderr, "vxhost: the module reported success but %s\n",
                     written ? "logged an error" : "wrote no file");
    }
    // Every failing path ends here, and the partial folder is removed.
    fs::remove_all(folder, ignored);
    return 1;
}

bool ApplyOptions(VxMemoryHost& host, const RunArguments& arguments) {
    for (const auto& [name, value] : arguments.options) {
        std::string error;
        // Options always go to the first format's options id. Open has already refused a module
        // with no format, so formats[0] exists.
        if (!host.SetOption(host.formats[0].optionsId, name, value, error)) {
            std::fprintf(stderr, "vxhost: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

int Run(uint32_t operation, int argc, char** argv) {
    RunArguments arguments;
    // A bad argument prints the usage of the command named in argv[1] and exits with 2.
    if (!ParseRunArguments(operation, argc, argv, arguments)) return Usage(FindCommand(argv[1]));
    VxMemoryHost host;
    host.recordCalls = false;  // nothing here reads the call log
    uint32_t module = 0;
    if (!Open(host, argv[2], module)) return 1;
    // An option that cannot be set is also treated as a usage error, exit code 2.
    if (!ApplyOptions(host, arguments)) return Usage(FindCommand(argv[1]));
    if (operation == kVXOpExport)
        return FillExportScene(host, arguments) ? Export(host, argv[3]) : 1;
    host.SetPath(argv[3]);
    const uintptr_t result = host.RunFormat(0, operation);
    // The scene report and outcome are printed even when the import failed.
    std::fputs(VxSceneReport(host).c_str(), stdout);
    PrintOutcome(host, 0, 0, result);
    // No --render counts as rendered. Drawing is tried even after a failed import, but only result
    // 1 with a good render gives exit code 0.
    const bool rendered = arguments.renderPath.empty() || Render(host, arguments.renderPath);
    return result == 1 && rendered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // "help", --help or -h as the first argument prints every command's usage to stdout and exits
    // with 0.
    if (argc >= 2 && (IsHelp(argv[1]) || std::strcmp(argv[1], "help") == 0)) {
        PrintUsage(stdout, nullptr);
        return 0;
    }
    const CommandHelp* command = argc >= 2 ? FindCommand(argv[1]) : nullptr;
    // --help or -h later on prints only the named command's usage to stdout. With an unknown
    // command, the general usage goes to stderr with exit code 2.
    for (int i = 2; i < argc; ++i) {
        if (!IsHelp(argv[i])) continue;
        if (command == nullptr) return Usage(nullptr);
        PrintUsage(stdout, command);
        return 0;
    }
    if (command == nullptr) return Usage(nullptr);
    const std::string name = command->name;
    // MODULE and FILE are never options.
    for (int i = 2; i < argc && i < (name == "info" ? 3 : 4); ++i) {
        // Checks argv[2] for info, and argv[2] and argv[3] for import and export.
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "vxhost: unknown argument %s\n", argv[i]);
            return Usage(command);
        }
    }
    // info takes exactly MODULE; any extra argument ends in the usage message.
    if (name == "info" && argc == 3) return Info(argv[2]);
    // import and export need at least MODULE and FILE; any further arguments go to
    // ParseRunArguments.
    if (name == "import" && argc >= 4) return Run(kVXOpImport, argc, argv);
    if (name == "export" && argc >= 4) return Run(kVXOpExport, argc, argv);
    return Usage(command);
}
