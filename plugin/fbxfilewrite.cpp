#include "plugin/fbxfilewrite.h"

#include "io/kfbxexporter.h"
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

// Writer format 0 of the exporter's table.
constexpr int kFbxBinaryWriter = 0;

void LogExporterError(KFbxExporter& exporter) {
    PluginLog(kVXLogError, PluginText(kTextErrorReturned));
    PluginLog(kVXLogError, exporter.GetError().GetLastErrorDetail());
}

void SetExportStates(KFbxExporter& exporter) {
    KStreamOptions* options = exporter.GetExportOptions();
    if (options == nullptr || !options->IsA(&KStreamOptionsFbx::ClassInfo)) return;
    auto* fbx = static_cast<KStreamOptionsFbx*>(options);
    for (const int state : kExportStatesOn) fbx->SetOption(state, true);
    fbx->SetOption(KStreamOptionsFbx::eMedia, false);
}

bool ExportWith(KFbxExporter& exporter, KFbxScene& scene, const char* path) {
    if (!exporter.Initialize(path)) {
        PluginLog(kVXLogError, PluginText(kTextExportInitFailed));
        LogExporterError(exporter);
        return false;
    }
    int major = 0, minor = 0, revision = 0;
    KFbxIO::GetCurrentFileVersion(major, minor, revision);
    exporter.SetFileModeBinary(true);
    exporter.SetFileFormat(kFbxBinaryWriter);
    SetExportStates(exporter);
    if (exporter.Export(scene)) return true;
    LogExporterError(exporter);
    return false;
}

}  // namespace

bool WriteFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (exporter == nullptr) return false;
    const bool written = ExportWith(*exporter, scene, path != nullptr ? path : "");
    DestroyKFbxExporter(manager, exporter);
    return written;
}
