// Whole-scene import and export of large files, binary and ASCII: a scene of
// kMeshes meshes of about 300,000 control points each (quads over a grid,
// normals by control point, UVs by polygon corner through an index array) and
// a take with nine transform curves of kKeys keys on every mesh node, built
// through the scene API and written by the exporter.
//   import   KFbxImporter reading the disk file into a new scene, as a ratio
//            to the bare field-file walk of the same file (KFbx opening it
//            and reading every field and value, arrays through the array
//            forms) in the same run
//   export   KFbxExporter writing the scene to disk, as a ratio to KFbx
//            writing the same meshes' arrays and curve keys directly
//   memory   peak during import and during the walk as a multiple of the file
//            size, counted two ways, each in a forked child so that the
//            parent's heap does not mask the growth: the toolkit's live
//            allocations (through the allocation hooks) and the process's
//            resident-set growth (VmHWM at the end less VmRSS at the start;
//            mapped file pages count as they are touched), with the anonymous
//            part of the resident set at the end (the scene without the
//            file's pages) beside it
// Memory counters: toolkit_peak_vs_file, toolkit_held_vs_file (at the end),
// rss_growth_vs_file (VmHWM), maxrss_growth_vs_file (ru_maxrss, the same
// figure through getrusage) and anon_end_vs_file. The times of the memory
// runs are not figures (the work happens in the children).
// Times are thread CPU times (steadier than wall time on a shared machine).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "base/kalloc.h"
#include "base/ktime.h"
#include "bench/alloc_counter.h"
#include "bench/bench_clock.h"
#include "bench/large_scene.h"
#include "bench/ratio_reporter.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

using namespace large_scene;

// Files go to $IMPORTEXPORT_BENCH_DIR when set, else to the memory file
// system /dev/shm when there is one, else to /tmp. On disk, the kernel's
// share of a write depends on what the disk did before (the first of two
// equal writes of 136 MB has been seen to take four times the second), which
// swamps the writers' own differences.
std::string PathOf(const char* what, bool binary) {
    const char* dir = getenv("IMPORTEXPORT_BENCH_DIR");
    if (!dir || !*dir) dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/importexport_bench_" + what + (binary ? "_b" : "_a") + ".fbx";
}

struct Content {
    KFbxSdkManager manager;
    KFbxScene* scene = nullptr;
};

Content& Scene() {
    static Content* c = [] {
        auto* content = new Content;
        content->scene = BuildScene(content->manager);
        if (!content->scene) fprintf(stderr, "importexport_bench: cannot build the scene\n");
        return content;
    }();
    return *c;
}

bool Export(const std::string& path, bool binary) {
    Content& c = Scene();
    if (!c.scene) return false;
    KFbxExporter* exporter = CreateKFbxExporter(c.manager);
    if (!exporter) return false;
    bool ok = exporter->Initialize(path.c_str());
    exporter->SetFileModeBinary(binary);
    ok = ok && exporter->Export(*c.scene);
    if (!ok)
        fprintf(stderr, "importexport_bench: export failed: %s (%s)\n",
                exporter->GetError().GetLastErrorString(),
                exporter->GetError().GetLastErrorDetail());
    DestroyKFbxExporter(c.manager, exporter);
    return ok;
}

// The input files, written once by the exporter.
const std::string& Input(bool binary) {
    static std::string b, a;
    std::string& path = binary ? b : a;
    if (path.empty()) {
        path = PathOf("in", binary);
        if (!Export(path, binary)) path = "/nonexistent";
    }
    return path;
}

// The same meshes' arrays in the file's layout (corners with the polygon ends
// complemented), made once outside the timing, as the scene holds its own.
struct MeshArrays {
    std::vector<double> xyz, normals, uv;
    std::vector<int> corners, uvIndex;
};

const std::vector<MeshArrays>& Arrays() {
    static std::vector<MeshArrays> all = [] {
        std::vector<MeshArrays> v(kMeshes);
        for (int m = 0; m < kMeshes; ++m) {
            MeshArrays& a = v[size_t(m)];
            a.xyz.resize(size_t(kPoints) * 3);
            a.normals.resize(size_t(kPoints) * 3);
            a.uv.resize(size_t(kPoints) * 2);
            a.corners.resize(kCorners);
            a.uvIndex.resize(kCorners);
            for (int p = 0; p < kPoints; ++p) {
                GridPoint(m, p, &a.xyz[3 * size_t(p)]);
                GridNormal(p, &a.normals[3 * size_t(p)]);
                a.uv[2 * size_t(p)] = double(p / kSide) / kSide;
                a.uv[2 * size_t(p) + 1] = double(p % kSide) / kSide;
            }
            for (int q = 0; q < kQuads; ++q) {
                int c[4];
                QuadCorners(q, c);
                for (int k = 0; k < 4; ++k) {
                    a.corners[4 * size_t(q) + size_t(k)] = k == 3 ? ~c[k] : c[k];
                    a.uvIndex[4 * size_t(q) + size_t(k)] = c[k];
                }
            }
        }
        return v;
    }();
    return all;
}

// The field-file write of the same content: every mesh's arrays (vertices,
// corners, normals, UVs and UV indices) in the same field layout, and every
// curve's key times and values.
void FieldWriteContent(KFbx& f) {
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    for (int m = 0; m < kMeshes; ++m) {
        const MeshArrays& a = Arrays()[size_t(m)];
        const auto& [xyz, normals, uv, corners, uvIndex] = a;
        f.FieldWriteBegin("Model");
        f.FieldWriteString(("Model::Grid" + std::to_string(m)).c_str());
        f.FieldWriteString("Mesh");
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Vertices");
        f.FieldWriteDoubles(xyz.data(), int(xyz.size()));
        f.FieldWriteEnd();
        f.FieldWriteBegin("PolygonVertexIndex");
        f.FieldWriteInts(corners.data(), int(corners.size()));
        f.FieldWriteEnd();
        f.FieldWriteBegin("LayerElementNormal");
        f.FieldWriteInt(0);
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Normals");
        f.FieldWriteDoubles(normals.data(), int(normals.size()));
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBegin("LayerElementUV");
        f.FieldWriteInt(0);
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("UV");
        f.FieldWriteDoubles(uv.data(), int(uv.size()));
        f.FieldWriteEnd();
        f.FieldWriteBegin("UVIndex");
        f.FieldWriteInts(uvIndex.data(), int(uvIndex.size()));
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBegin("Takes");
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Take");
    f.FieldWriteString(kTake);
    f.FieldWriteBlockBegin();
    for (int m = 0; m < kMeshes; ++m) {
        f.FieldWriteBegin("Model");
        f.FieldWriteString(("Model::Grid" + std::to_string(m)).c_str());
        f.FieldWriteBlockBegin();
        for (int curve = 0; curve < 9; ++curve) {
            f.FieldWriteBegin("Key");
            for (int k = 0; k < kKeys; ++k) {
                f.FieldWriteTime(KeyTime(k));
                f.FieldWriteDouble(KeyValue(curve, k));
                f.FieldWriteChar('L');
            }
            f.FieldWriteEnd();
        }
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// The bare walk -------------------------------------------------------------------

bool IsDoubleArray(const std::string& name) {
    return name == "Vertices" || name == "Normals" || name == "UV" || name == "Colors";
}

bool IsIntArray(const std::string& name) {
    return name == "PolygonVertexIndex" || name == "UVIndex" || name == "Edges" ||
           name == "ColorIndex" || name == "Materials" || name == "TextureId";
}

// Every field of every level and every value: the mesh arrays through the
// array forms; other binary values by their type (runs of numbers through the
// array forms), other ASCII values as text.
double WalkLevel(KFbx& f) {
    double sum = 0;
    double d[1024];
    int k[1024];
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        bool doubles = IsDoubleArray(name), ints = IsIntArray(name);
        while (f.FieldReadBegin(name.c_str())) {
            while (f.FieldGetRemainingValueCount() > 0) {
                char t = f.FieldGetValueType();
                int run = doubles || ints ? 1024 : f.FieldGetValueRunLength(1024);
                if (doubles || (t != 'S' && (t == 'D' || t == 'F') && run > 1)) {
                    int got = f.FieldReadDoubles(d, run);
                    if (got <= 0) break;
                    benchmark::DoNotOptimize(d);
                    sum += d[got - 1];
                } else if (ints || (t == 'I' && run > 1)) {
                    int got = f.FieldReadInts(k, run);
                    if (got <= 0) break;
                    benchmark::DoNotOptimize(k);
                    sum += k[got - 1];
                } else if (t == 'D' || t == 'F') {
                    sum += f.FieldReadDouble();
                } else if (t == 'I' || t == 'Y' || t == 'C' || t == 'B') {
                    sum += f.FieldReadInt();
                } else if (t == 'L') {
                    sum += double(f.FieldReadInt64());
                } else if (t == 'R') {
                    size_t n = 0;
                    f.FieldReadRaw(&n);
                    sum += double(n);
                } else {
                    sum += double(strlen(f.FieldReadString()));
                }
            }
            if (f.FieldReadBlockBegin()) {
                sum += WalkLevel(f);
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
    return sum;
}

// Opens the file from disk and walks every section; false when it cannot.
bool Walk(const std::string& path, double* sum) {
    KFbx f;
    if (!f.ProjectOpen(path.c_str())) return false;
    int sections = f.ProjectGetSectionCount();
    for (int s = 0; s < sections; ++s) {
        if (f.ProjectGetCurrentSection() != s && !f.ProjectOpenSection(s)) return false;
        *sum += WalkLevel(f);
    }
    return true;
}

// Imports the file into a new scene of its own manager (kept by the caller
// so that destroying it is not timed).
bool Import(const std::string& path, std::unique_ptr<KFbxSdkManager>& manager,
            KFbxScene** imported = nullptr) {
    manager = std::make_unique<KFbxSdkManager>();
    KFbxScene* scene = manager->CreateKFbxScene();
    if (imported) *imported = scene;
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    if (!scene || !importer) return false;
    bool ok = importer->Initialize(path.c_str()) && importer->Import(*scene);
    if (!ok)
        fprintf(stderr, "importexport_bench: import failed: %s (%s)\n",
                importer->GetError().GetLastErrorString(),
                importer->GetError().GetLastErrorDetail());
    DestroyKFbxImporter(*manager, importer);
    return ok;
}

// Whether an imported scene holds all of the content: every mesh with its
// points, corners, normals and UVs, and every curve with its keys.
bool Complete(KFbxScene& scene) {
    KFbxNode* root = scene.GetRootNode();
    if (!root || root->GetChildCount() != kMeshes) return false;
    scene.SetCurrentTake(kTake);
    for (int m = 0; m < kMeshes; ++m) {
        KFbxNode* node = root->GetChild(m);
        auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute());
        if (!mesh || mesh->GetControlPointsCount() != kPoints ||
            mesh->GetPolygonVertexCount() != kCorners || mesh->GetNormalsCount() != kPoints ||
            mesh->GetTextureUVCount() != kPoints)
            return false;
        for (int channel = 0; channel < 3; ++channel)
            for (int component = 0; component < 3; ++component) {
                KFCurve* curve =
                    node->GetTransformCurve(KFbxNode::EChannel(channel), component, false);
                if (!curve || curve->KeyGetCount() != kKeys) return false;
            }
    }
    return true;
}

void SetFileCounters(benchmark::State& state, size_t bytes) {
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void WalkBench(benchmark::State& state, bool binary) {
    const std::string& path = Input(binary);
    for (auto _ : state) {
        double t0 = ThreadSeconds(), sum = 0;
        if (!Walk(path, &sum)) state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(ThreadSeconds() - t0);
    }
    SetFileCounters(state, FileBytes(path));
}

void ImportBench(benchmark::State& state, bool binary) {
    const std::string& path = Input(binary);
    for (auto _ : state) {
        std::unique_ptr<KFbxSdkManager> manager;
        KFbxScene* scene = nullptr;
        double t0 = ThreadSeconds();
        if (!Import(path, manager, &scene)) state.SkipWithError("import failed");
        state.SetIterationTime(ThreadSeconds() - t0);
        if (scene && !Complete(*scene)) state.SkipWithError("the imported scene lacks content");
        manager.reset();
    }
    SetFileCounters(state, FileBytes(path));
}

void FieldWriteBench(benchmark::State& state, bool binary) {
    std::string path = PathOf("fieldwrite", binary);
    Arrays();
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        KFbx f;
        if (!f.ProjectCreate(path.c_str(), binary, false)) state.SkipWithError("create failed");
        FieldWriteContent(f);
        if (!f.ProjectClose()) state.SkipWithError("close failed");
        state.SetIterationTime(ThreadSeconds() - t0);
    }
    SetFileCounters(state, FileBytes(path));
    remove(path.c_str());
}

void ExportBench(benchmark::State& state, bool binary) {
    std::string path = PathOf("export", binary);
    if (!Scene().scene) state.SkipWithError("no scene");
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!Export(path, binary)) state.SkipWithError("export failed");
        state.SetIterationTime(ThreadSeconds() - t0);
    }
    SetFileCounters(state, FileBytes(path));
    remove(path.c_str());
}

// Peak memory in a forked child ------------------------------------------------------

struct ChildPeak {
    bool ok = false;
    size_t hookHeld = 0;      // toolkit live allocations at the end (the scene)
    size_t hookPeak = 0;      // toolkit live allocations (hooked runs)
    size_t rssGrowth = 0;     // VmHWM at the end less VmRSS at the start
    size_t maxrssGrowth = 0;  // ru_maxrss at the end less VmRSS at the start
    size_t anonGrowth = 0;    // RssAnon at the end less RssAnon at the start
};

// Runs the walk or the import in a forked child; with `hook`, the toolkit's
// allocations are counted there (a little extra memory per allocation).
ChildPeak RunInChild(const std::string& path, bool import, bool hook) {
    ChildPeak result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    fflush(nullptr);
    malloc_trim(0);  // no free heap pages of the parent for the child to reuse
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        close(fds[0]);
        ChildPeak r;
        size_t start = StatusBytes("VmRSS:"), anonStart = StatusBytes("RssAnon:");
        if (hook) KSetAllocationFunctions(CountMalloc, CountCalloc, CountRealloc, CountFree);
        // The scene of an import is left alive until exit, so that the peak
        // is read while it is still held.
        std::unique_ptr<KFbxSdkManager> manager;
        double sum = 0;
        r.ok = import ? Import(path, manager) : Walk(path, &sum);
        benchmark::DoNotOptimize(sum);
        r.hookPeak = gPeak;
        r.hookHeld = gLive;
        size_t anon = StatusBytes("RssAnon:");
        r.anonGrowth = anon > anonStart ? anon - anonStart : 0;
        size_t hwm = StatusBytes("VmHWM:");
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        size_t maxrss = size_t(ru.ru_maxrss) * 1024;
        r.rssGrowth = hwm > start ? hwm - start : 0;
        r.maxrssGrowth = maxrss > start ? maxrss - start : 0;
        _exit(write(fds[1], &r, sizeof r) == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    ChildPeak r;
    bool got = read(fds[0], &r, sizeof r) == sizeof r;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) result = r;
    return result;
}

void PeakBench(benchmark::State& state, bool binary, bool import) {
    const std::string& path = Input(binary);
    size_t bytes = FileBytes(path);
    ChildPeak rss, hooked;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        rss = RunInChild(path, import, false);
        hooked = RunInChild(path, import, true);
        state.SetIterationTime(ThreadSeconds() - t0 + 1e-9);
    }
    if (!rss.ok || !hooked.ok || !bytes) {
        state.SkipWithError("child failed");
        return;
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["toolkit_peak_vs_file"] = double(hooked.hookPeak) / double(bytes);
    state.counters["toolkit_held_vs_file"] = double(hooked.hookHeld) / double(bytes);
    state.counters["rss_growth_vs_file"] = double(rss.rssGrowth) / double(bytes);
    state.counters["maxrss_growth_vs_file"] = double(rss.maxrssGrowth) / double(bytes);
    state.counters["anon_end_vs_file"] = double(rss.anonGrowth) / double(bytes);
}

void BM_PeakWalkBinary(benchmark::State& s) {
    PeakBench(s, true, false);
}
void BM_PeakImportBinary(benchmark::State& s) {
    PeakBench(s, true, true);
}
void BM_PeakWalkAscii(benchmark::State& s) {
    PeakBench(s, false, false);
}
void BM_PeakImportAscii(benchmark::State& s) {
    PeakBench(s, false, true);
}
void BM_WalkBinary(benchmark::State& s) {
    WalkBench(s, true);
}
void BM_ImportBinary(benchmark::State& s) {
    ImportBench(s, true);
}
void BM_WalkAscii(benchmark::State& s) {
    WalkBench(s, false);
}
void BM_ImportAscii(benchmark::State& s) {
    ImportBench(s, false);
}
void BM_FieldWriteBinary(benchmark::State& s) {
    FieldWriteBench(s, true);
}
void BM_ExportBinary(benchmark::State& s) {
    ExportBench(s, true);
}
void BM_FieldWriteAscii(benchmark::State& s) {
    FieldWriteBench(s, false);
}
void BM_ExportAscii(benchmark::State& s) {
    ExportBench(s, false);
}

}  // namespace

// Memory first, before any import in this process has grown its heap.
BENCHMARK(BM_PeakWalkBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakImportBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakWalkAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakImportAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WalkBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FieldWriteBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FieldWriteAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n");
    reporter.PrintRatio("BM_ImportBinary/iterations:3/manual_time",
                        "BM_WalkBinary/iterations:3/manual_time");
    reporter.PrintRatio("BM_ImportAscii/iterations:2/manual_time",
                        "BM_WalkAscii/iterations:2/manual_time");
    reporter.PrintRatio("BM_ExportBinary/iterations:2/manual_time",
                        "BM_FieldWriteBinary/iterations:2/manual_time");
    reporter.PrintRatio("BM_ExportAscii/iterations:2/manual_time",
                        "BM_FieldWriteAscii/iterations:2/manual_time");
    // IMPORTEXPORT_BENCH_KEEP=1 keeps the input files, to profile a tool on them.
    const char* keep = getenv("IMPORTEXPORT_BENCH_KEEP");
    if (!keep || std::strcmp(keep, "1") != 0)
        for (bool binary : {true, false}) remove(PathOf("in", binary).c_str());
    benchmark::Shutdown();
    return 0;
}
