/*
 * Writes a toolkit scene to a file. WriteFbxFile creates an exporter and destroys it after
 * ExportWith. ExportWith opens the destination first, then sets the writer format from the
 * extension and the FBX write switches, then exports. Error lines are logged when opening or
 * exporting fails. The exporter's warnings are logged only after a successful export.
 */
#include "plugin/fbxfilewrite.h"

#include <cstring>
#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kstreamoptionsfbx.h"
#include "plugin/fbxformat.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The write switches an export turns on: materials, textures, links, shapes,
// gobos, animation and global settings; media are turned off. Characters keep
// their default.
constexpr int kExportStatesOn[] = {KStreamOptionsFbx::eMaterials,     KStreamOptionsFbx::eTextures,
                                   KStreamOptionsFbx::eLinks,         KStreamOptionsFbx::eShapes,
                                   KStreamOptionsFbx::eGobos,         KStreamOptionsFbx::eAnimation,
                                   KStreamOptionsFbx::eGlobalSettings};

void LogExporterError(KFbxExporter& exporter) {
    PluginLog(kVXLogError, PluginText(kTextErrorReturned));
    PluginLog(kVXLogError, exporter.GetError().GetLastErrorDetail());
}

// What the format could not carry, one host warning per line.
void LogWarnings(const char* warnings) {
    // Warnings are split at '\n', and a null or empty text logs nothing. "a\nb\n" logs "a" and
    // "b": after the final newline the loop reaches '\0' and stops. "a\n\nb" logs an empty warning
    // between them.
    for (const char* line = warnings; line != nullptr && *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        // Each line is copied into its own string so it can end at the line break without writing
        // into the exporter's buffer.
        const std::string text(line, end != nullptr ? size_t(end - line) : std::strlen(line));
        PluginLog(kVXLogWarning, text.c_str());
        line = end != nullptr ? end + 1 : nullptr;
    }
}

void SetExportStates(KFbxExporter& exporter) {
    KStreamOptions* options = exporter.GetExportOptions();
    // The same guard as on the read side keeps the static_cast valid when the options are missing
    // or are not FBX options.
    if (options == nullptr || !options->IsA(&KStreamOptionsFbx::ClassInfo)) return;
    auto* fbx = static_cast<KStreamOptionsFbx*>(options);
    for (const int state : kExportStatesOn) fbx->SetOption(state, true);
    // Media is switched off after the others are on. Characters are never touched here.
    fbx->SetOption(KStreamOptionsFbx::eMedia, false);
}

bool ExportWith(KFbxExporter& exporter, KFbxScene& scene, const char* path) {
    if (!exporter.Initialize(path)) {
        // An open failure logs three lines: the init-failed text, "error returned", then the
        // exporter's detail.
        PluginLog(kVXLogError, PluginText(kTextExportInitFailed));
        LogExporterError(exporter);
        return false;
    }
    int major = 0, minor = 0, revision = 0;
    KFbxIO::GetCurrentFileVersion(major, minor, revision);
    // Unlike the read side, the format is set after Initialize. It must still come before the
    // switches and Export.
    exporter.SetFileFormat(FbxWriterFormatOfPath(path));
    SetExportStates(exporter);
    if (!exporter.Export(scene)) {
        // An export failure logs only "error returned" and the detail, with no init text.
        LogExporterError(exporter);
        return false;
    }
    LogWarnings(exporter.GetWarnings());
    return true;
}

}  // namespace

int FbxWriterFormatOfPath(const char* path) {
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    // There is no special case for "fbx" here: every extension goes through the writer table. A
    // null path, no dot, or a negative lookup result gives FBX binary.
    const int format =
        dot != nullptr ? KFbxFileFormatTable::FindWriterFormatByExtension(dot + 1) : -1;
    return format >= 0 ? format : eKFbxWriterFbxBinary;
}

bool WriteFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (exporter == nullptr) return false;
    // A null path is replaced by an empty string, so Initialize is never handed null.
    const bool written = ExportWith(*exporter, scene, path != nullptr ? path : "");
    DestroyKFbxExporter(manager, exporter);
    return written;
}
