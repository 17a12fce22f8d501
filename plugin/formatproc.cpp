#include "plugin/formatproc.h"

#include <exception>
#include <memory>
#include <type_traits>

#include "plugin/failurereport.h"
#include "plugin/fbxexporter.h"
#include "plugin/fbxfileread.h"
#include "plugin/fbxfilewrite.h"
#include "plugin/fbxformat.h"
#include "plugin/fbximporter.h"
#include "plugin/fbxnorvexconverter.h"
#include "plugin/fdstatus.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxsdkmanager.h"

static_assert(std::is_same_v<decltype(&FormatProc), VXFormatProcFn>);

namespace {

// The host's path buffer, in bytes.
constexpr uint32_t kPathBytes = 260;

struct ManagerDeleter {
    void operator()(KFbxSdkManager* manager) const { manager->Destroy(); }
};
using ManagerPtr = std::unique_ptr<KFbxSdkManager, ManagerDeleter>;

// Reads the file into a toolkit scene and converts it into the host scene.
// Host nodes made before a failure stay in the host scene.
uintptr_t RunImport(VXFileContext* file, VXScene* scene, VXOperation* context) {
    const ManagerPtr manager(KFbxSdkManager::Create());
    if (manager == nullptr) return 0;
    KFbxScene* fbxScene = manager->CreateKFbxScene();
    char path[kPathBytes] = {};
    if (fbxScene == nullptr || file == nullptr || scene == nullptr) return 0;
    VXFileContext::GetPath::Call(file, path, kPathBytes, 1);
    path[kPathBytes - 1] = 0;
    if (!ReadFbxFile(*manager, *fbxScene, path)) return 0;
    FBXImporter importer(fbxScene, scene, manager.get());
    importer.SetOperation(context);
    const FDStatus status = importer.Run();
    if (status.ok) return 1;
    ReportFailure(status, scene);
    return 0;
}

// Builds a toolkit scene from the host scene and writes it to the file. A
// failed conversion writes nothing; a failed write leaves nothing at the
// destination and fails the export (the host log tells why).
uintptr_t RunExport(VXFileContext* file, VXScene* scene, VXOperation* context) {
    const ManagerPtr manager(KFbxSdkManager::Create());
    if (manager == nullptr) return 0;
    KFbxScene* fbxScene = manager->CreateKFbxScene();
    if (fbxScene == nullptr || file == nullptr || scene == nullptr) return 0;
    FBXExporter exporter(fbxScene, scene, manager.get());
    exporter.SetOperation(context);
    const FDStatus status = exporter.Run();
    if (!status.ok) {
        ReportFailure(status, scene);
        return 0;
    }
    char path[kPathBytes] = {};
    VXFileContext::GetPath::Call(file, path, kPathBytes, 1);
    path[kPathBytes - 1] = 0;
    VXFileContext::PrepareWrite::Call(file);
    return WriteFbxFile(*manager, *fbxScene, path) ? 1 : 0;
}

uintptr_t Dispatch(uint32_t operation, VXFileContext* file, VXScene* scene, VXOperation* context) {
    switch (operation) {
        case kVXOpImport:
            return RunImport(file, scene, context);
        case kVXOpExport:
            return RunExport(file, scene, context);
        case kVXOpOptionsResource:
            return reinterpret_cast<uintptr_t>(kFbxOptionsResource);
        default:
            return 0;
    }
}

}  // namespace

uintptr_t VXCALL FormatProc(uint32_t operation, VXFileContext* file, VXScene* scene,
                            VXOperation* context) {
    // Nothing may unwind into the host: a standard exception is logged with its
    // own text, anything else as an unknown error.
    try {
        return Dispatch(operation, file, scene, context);
    } catch (const std::exception& e) {
        PluginLog(kVXLogError, PluginText(kTextErrorReturned));
        PluginLog(kVXLogError, e.what());
    } catch (...) {
        PluginLog(kVXLogError, PluginText(kTextErrorReturned));
        PluginLog(kVXLogError, PluginText(kTextUnknownError));
    }
    return 0;
}
