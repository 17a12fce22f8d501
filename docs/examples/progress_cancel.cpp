// Progress and cancel: progress_cancel FILE OUTDIR
// Reads FILE and writes it twice: once showing the progress the writer
// reports, once cancelled at the writer's first step.
#include <cstdio>
#include <string>

#include "base/kprogress.h"
#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Called after each change of the progress, on the thread that made it.
void Show(void*, const KProgress::State& state) {
    std::printf("step %d of %d: %s%s\n", state.mStep, state.mTotal, state.mText ? state.mText : "",
                state.mEnded ? " (ended)" : "");
}

// Asks the operation under way to stop as soon as it reports a step. Cancel
// may be called from any thread (or a signal handler); Begin clears it, so
// ask during the operation.
void CancelAtFirstStep(void*, const KProgress::State& state) {
    if (state.mStep > 0) KProgress::Get().Cancel();
}

bool Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    bool ok = exporter && exporter->Initialize(path.c_str()) && exporter->Export(scene);
    if (!ok && exporter) {
        std::printf("not written: %s (%s)\n", exporter->GetError().GetLastErrorString(),
                    exporter->GetError().GetLastErrorDetail());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    KFbxScene* scene = manager->CreateKFbxScene();
    if (!importer || !scene || !importer->Initialize(argv[1]) || !importer->Import(*scene))
        return 1;

    KProgress& progress = KProgress::Get();
    progress.SetDisplay(Show, nullptr);
    const bool written = Export(*manager, *scene, std::string(argv[2]) + "/copy.fbx");

    progress.SetDisplay(CancelAtFirstStep, nullptr);
    const std::string cancelled = std::string(argv[2]) + "/cancelled.fbx";
    const bool stopped = !Export(*manager, *scene, cancelled);
    progress.SetDisplay(nullptr, nullptr);
    // A cancelled export leaves nothing at its destination.
    std::FILE* f = std::fopen(cancelled.c_str(), "rb");
    std::printf("cancelled export: %s\n", f ? "a file was left" : "no file left");
    if (f) std::fclose(f);
    manager->Destroy();
    return written && stopped && !f ? 0 : 1;
}
