// Conversion of a large binary FBX scene to .glb: the scene of
// bench/large_scene.h (kMeshes grids of about 300,000 control points with
// normals and UVs, a take of nine curves of kKeys keys on every mesh node)
// written by the exporter, then
//   import    KFbxImporter reading it into a new scene (the baseline)
//   convert   the same import followed by KGltfWriter writing the scene as
//             one .glb file, as a ratio to the import alone in the same run
//   memory    the process's resident-set growth over the conversion (VmHWM
//             at the end less VmRSS at the start, in a forked child so that
//             the parent's heap does not mask it), as a multiple of the
//             input file's size
// Times are thread CPU times (steadier than wall time on a shared machine).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "bench/bench_clock.h"
#include "bench/large_scene.h"
#include "bench/ratio_reporter.h"
#include "gltf/kgltfwriter.h"
#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

std::string PathOf(const char* name) {
    const char* dir = getenv("GLTF_BENCH_DIR");
    if (!dir || !*dir) dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/gltf_bench_" + name;
}

// The binary input, written once by the exporter from the built scene.
const std::string& Input() {
    static std::string path = [] {
        std::string p = PathOf("in.fbx");
        KFbxSdkManager manager;
        KFbxScene* scene = large_scene::BuildScene(manager);
        KFbxExporter* exporter = scene ? CreateKFbxExporter(manager) : nullptr;
        bool ok = exporter && exporter->Initialize(p.c_str());
        if (ok) exporter->SetFileModeBinary(true);
        if (!ok || !exporter->Export(*scene)) {
            fprintf(stderr, "gltf_bench: cannot write the input\n");
            return std::string("/nonexistent");
        }
        return p;
    }();
    return path;
}

// Imports the input, then (with `write`) writes it as .glb.
bool Convert(bool write) {
    auto manager = std::make_unique<KFbxSdkManager>();
    KFbxScene* scene = manager->CreateKFbxScene();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    if (!scene || !importer || !importer->Initialize(Input().c_str()) || !importer->Import(*scene))
        return false;
    if (!write) return true;
    KGltfWriter writer(*manager);
    std::string out = PathOf("out.glb");
    bool ok = writer.Write(*scene, out.c_str());
    if (!ok) fprintf(stderr, "gltf_bench: %s\n", writer.GetError().GetLastErrorDetail());
    remove(out.c_str());
    return ok;
}

void TimeBench(benchmark::State& state, bool write) {
    Input();
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        bool ok = Convert(write);
        state.SetIterationTime(ThreadSeconds() - t0 + 1e-9);
        if (!ok) state.SkipWithError("conversion failed");
    }
    state.counters["MB"] = double(FileBytes(Input())) / 1e6;
}

// The resident-set growth of a conversion in a forked child; 0 on failure.
size_t ChildGrowth() {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    fflush(nullptr);
    malloc_trim(0);
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        close(fds[0]);
        size_t start = StatusBytes("VmRSS:");
        bool ok = Convert(true);
        size_t hwm = StatusBytes("VmHWM:");
        size_t growth = ok && hwm > start ? hwm - start : 0;
        _exit(write(fds[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    size_t growth = 0;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = 0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return growth;
}

double gMemoryRatio = 0.0;

void BM_PeakConvertToGlb(benchmark::State& state) {
    size_t bytes = FileBytes(Input()), growth = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        growth = ChildGrowth();
        state.SetIterationTime(ThreadSeconds() - t0 + 1e-9);
    }
    if (!growth || !bytes) {
        state.SkipWithError("child failed");
        return;
    }
    gMemoryRatio = double(growth) / double(bytes);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["rss_growth_vs_file"] = gMemoryRatio;
}

void BM_ImportBinary(benchmark::State& s) {
    TimeBench(s, false);
}
void BM_ConvertToGlb(benchmark::State& s) {
    TimeBench(s, true);
}

}  // namespace

// Memory first, before the timed runs have grown this process's heap.
BENCHMARK(BM_PeakConvertToGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertToGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    reporter.PrintRatio("BM_ConvertToGlb/iterations:3/manual_time",
                        "BM_ImportBinary/iterations:3/manual_time");
    if (gMemoryRatio > 0.0)
        printf("%-28s %6.2fx the input file's size\n", "peak memory of a conversion", gMemoryRatio);
    remove(Input().c_str());
    return 0;
}
