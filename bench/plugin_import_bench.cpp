// The plugin's import operation: a large binary scene (bench/large_scene.h,
// over 100 MB, with a take of 10-second curves on every node) imported through
// the module into the stand-in host at f_FPS 30, as a ratio to the toolkit's
// import of the same file alone, measured in the same run (target: at most
// 1.5x). And the resampling cost: a small scene of animated nodes imported at
// f_FPS 10, 100 and 1000, whose time should grow with the number of samples
// and no faster (shown as each rate's time per sample against the lowest's).
// Times are thread CPU times; the host is made and loaded outside them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench/bench_clock.h"
#include "bench/large_scene.h"
#include "bench/ratio_reporter.h"
#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "plugin/host/vxinterfaces.h"
#include "vxhost/memoryhost.h"

namespace {

using namespace large_scene;

constexpr int kTenSecondKeys = 240;  // 10 seconds at 24 keys a second
constexpr int kAnimatedNodes = 200;  // of the resampling scene

// Options-set GUID of the module's import options.
constexpr VXGUID kOptionsId = {
    0x7F36D0A9, 0xF31D, 0x4E80, {0x9A, 0x89, 0xE7, 0x5B, 0x83, 0x24, 0x14, 0x6F}};

std::string PathOf(const char* what) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/plugin_import_bench_" + what + ".fbx";
}

bool Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    const bool ok = exporter && exporter->SetFileFormat(0) && exporter->Initialize(path.c_str()) &&
                    exporter->Export(scene);
    if (exporter) DestroyKFbxExporter(manager, exporter);
    return ok;
}

// The large file, written once.
const std::string& LargeFile() {
    static const std::string path = [] {
        const std::string p = PathOf("large");
        KFbxSdkManager manager;
        KFbxScene* scene = BuildScene(manager, kTenSecondKeys);
        if (!scene || !Export(manager, *scene, p))
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

// Nodes without geometry, each with nine 10-second curves.
const std::string& AnimatedFile() {
    static const std::string path = [] {
        const std::string p = PathOf("animated");
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        KFbxTakeInfo info;
        info.mName = kTake;
        scene->SetTakeInfo(info);
        for (int i = 0; i < kAnimatedNodes; ++i) {
            std::string name("N");  // appended: GCC 12 misreads "N" + to_string (-Wrestrict)
            name.append(std::to_string(i));
            KFbxNode* node = manager.CreateKFbxNode(name.c_str());
            scene->GetRootNode()->AddChild(node);
            node->CreateTakeNode(kTake);
            node->SetCurrentTakeNode(kTake);
            Animate(node, kTenSecondKeys);
        }
        if (!Export(manager, *scene, p)) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }();
    return path;
}

// A stand-in host with the module loaded and registered, pointed at a file.
std::unique_ptr<VxMemoryHost> LoadedHost(const std::string& path, const char* fps) {
    auto host = std::make_unique<VxMemoryHost>();
    host->recordCalls = false;
    std::string error;
    const uint32_t module = host->LoadModule(NVX_PLUGIN_MODULE, error);
    if (module == 0 || host->Register(module) != kVXRegistered) return nullptr;
    host->SetPath(path);
    if (!host->SetOption(kOptionsId, "f_FPS", fps, error)) return nullptr;
    return host;
}

void BM_ToolkitImport(benchmark::State& state) {
    const std::string& path = LargeFile();
    state.counters["file_MB"] = double(FileBytes(path)) / 1e6;
    for (auto _ : state) {
        auto manager = std::make_unique<KFbxSdkManager>();
        KFbxScene* scene = manager->CreateKFbxScene();
        const double t0 = ThreadSeconds();
        KFbxImporter* importer = CreateKFbxImporter(*manager);
        const bool ok = importer->Initialize(path.c_str()) && importer->Import(*scene);
        DestroyKFbxImporter(*manager, importer);
        manager.reset();
        state.SetIterationTime(ThreadSeconds() - t0);
        if (!ok) state.SkipWithError("toolkit import failed");
    }
}

// The whole operation: the module's file read, both passes and the
// destruction of its toolkit scene.
void ImportThroughModule(benchmark::State& state, const std::string& path, const char* fps) {
    for (auto _ : state) {
        std::unique_ptr<VxMemoryHost> host = LoadedHost(path, fps);
        if (!host) {
            state.SkipWithError("cannot load the module");
            return;
        }
        const double t0 = ThreadSeconds();
        const uintptr_t result = host->RunFormat(0, 1);
        state.SetIterationTime(ThreadSeconds() - t0);
        if (result != 1) state.SkipWithError("import failed");
        state.counters["host_keys"] = double(host->scene.keys.size());
    }
}

void BM_PluginImport(benchmark::State& state) {
    ImportThroughModule(state, LargeFile(), "30");
}

void BM_Resample(benchmark::State& state) {
    const std::string fps = std::to_string(state.range(0));
    ImportThroughModule(state, AnimatedFile(), fps.c_str());
    // Samples per curve group: 10 seconds at the rate, and the first.
    state.SetComplexityN(int64_t(10 * state.range(0) + 1) * kAnimatedNodes * 3);
}

BENCHMARK(BM_ToolkitImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PluginImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Resample)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(3)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("BM_PluginImport/iterations:3/manual_time",
                        "BM_ToolkitImport/iterations:3/manual_time");
    // Ten times the samples should take about ten times as long.
    reporter.PrintRatio("BM_Resample/100/iterations:3/manual_time",
                        "BM_Resample/10/iterations:3/manual_time");
    reporter.PrintRatio("BM_Resample/1000/iterations:3/manual_time",
                        "BM_Resample/100/iterations:3/manual_time");
    for (const char* what : {"large", "animated"}) std::remove(PathOf(what).c_str());
    benchmark::Shutdown();
    return 0;
}
