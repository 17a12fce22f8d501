// Reading and writing a 1,000,000-triangle mesh in each format of the
// exporter's and importer's tables beyond FBX (DXF, 3DS, OBJ, COLLADA),
// through KFbxExporter and KFbxImporter, each time printed as a ratio to the
// FBX binary write or read of the same scene in the same run. The scene is
// one mesh of 500,000 quads split into triangles (501,501 control points,
// normals by control point, UVs by polygon corner through an index array, one
// material). A format whose reader or writer is not built yet is skipped.
// Times are thread CPU times (steadier than wall time on a shared machine).
// Targets of the OBJ and DXF rows, set from their first measurements (OBJ
// write 3.4x, read 7.6x; DXF, whose file is three times the OBJ file's size,
// write 6.4x, read 11.1x): OBJ write at most 4x and read at most 8x the FBX
// binary times, DXF write at most 8x and read at most 12x.
// Files go to $OTHERFORMATS_BENCH_DIR when set, else to /dev/shm when there
// is one, else to /tmp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/bench_clock.h"
#include "bench/ratio_reporter.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

constexpr int kColumns = 1000, kRows = 500;  // quads; two triangles each
constexpr int kTriangles = kColumns * kRows * 2;
static_assert(kTriangles == 1000000);

struct Format {
    const char* name;
    const char* extension;
    int writer, reader;
    mutable bool skipped;  // no reader or writer yet (or it failed): no ratio
};

const Format kFormats[] = {
    {"fbx_binary", "fbx", eKFbxWriterFbxBinary, eKFbxReaderFbxBinary, false},
    {"dxf", "dxf", eKFbxWriterDxf, eKFbxReaderDxf, false},
    {"3ds", "3ds", eKFbxWriter3ds, eKFbxReader3ds, false},
    {"obj", "obj", eKFbxWriterObj, eKFbxReaderObj, false},
    {"collada", "dae", eKFbxWriterCollada, eKFbxReaderCollada, false},
};

std::string PathOf(const Format& f) {
    const char* dir = getenv("OTHERFORMATS_BENCH_DIR");
    if (!dir || !*dir) dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/otherformats_bench." + f.extension;
}

KFbxMesh* BuildMesh(KFbxSdkManager& manager) {
    const int across = kColumns + 1, points = across * (kRows + 1);
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    if (!mesh || !mesh->InitControlPoints(points) || !mesh->InitNormals(points) ||
        !mesh->ReservePolygons(kTriangles, kTriangles * 3) || !mesh->InitTextureUVIndices(2))
        return nullptr;
    KgeTVector* xyz = mesh->GetControlPoints();
    KgeTVector* normals = mesh->GetNormals();
    for (int p = 0; p < points; ++p) {
        double x = p % across, z = p / across;
        xyz[p] = KgeTVector(x, 0.01 * ((p * 7) % 13), z);
        normals[p] = KgeTVector(0, 1, 0, 1);
        mesh->AddTextureUV(x / kColumns, z / kRows);
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const int a = r * across + c, b = a + 1, d = a + across, e = d + 1;
            const int triangles[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& t : triangles) {
                mesh->BeginPolygon();
                for (int v : t) mesh->AddPolygon(v, v);
            }
        }
    return mesh;
}

struct Content {
    KFbxSdkManager manager;
    KFbxScene* scene = nullptr;
};

Content& Scene() {
    static Content* c = [] {
        auto* content = new Content;
        content->scene = content->manager.CreateKFbxScene();
        KFbxMesh* mesh = content->scene ? BuildMesh(content->manager) : nullptr;
        KFbxNode* node = content->manager.CreateKFbxNode("Grid");
        KFbxMaterial* material = content->manager.CreateKFbxMaterial("Grey");
        if (!mesh || !node || !material || !mesh->InitMaterialIndices(4) ||
            mesh->AddMaterial(material) < 0 || !content->scene->AddMaterial(material) ||
            !content->scene->GetRootNode()->AddChild(node)) {
            fprintf(stderr, "otherformats_bench: cannot build the scene\n");
            content->scene = nullptr;
        } else {
            node->SetNodeAttribute(mesh);
        }
        return content;
    }();
    return *c;
}

// Writes the scene as `f`; "" or the exporter's error.
std::string Write(const Format& f) {
    Content& c = Scene();
    if (!c.scene) return "no scene";
    KFbxExporter exporter(c.manager);
    if (!exporter.Initialize(PathOf(f).c_str()) || !exporter.SetFileFormat(f.writer) ||
        !exporter.Export(*c.scene))
        return exporter.GetError().GetLastErrorDetail();
    return "";
}

std::string Read(const Format& f) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxImporter importer(manager);
    if (!scene || !importer.SetFileFormat(f.reader) || !importer.Initialize(PathOf(f).c_str()) ||
        !importer.Import(*scene))
        return importer.GetError().GetLastErrorDetail();
    return "";
}

// Thread CPU time: steadier than wall time on a shared, loaded machine.
void BM_Write(benchmark::State& state, const Format& f) {
    for (auto _ : state) {
        const double start = ThreadSeconds();
        std::string error = Write(f);
        state.SetIterationTime(ThreadSeconds() - start);
        if (!error.empty()) {
            f.skipped = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_Read(benchmark::State& state, const Format& f) {
    std::string error = Write(f);  // the file to read, written outside the timing
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (error.empty()) error = Read(f);
        state.SetIterationTime(ThreadSeconds() - start);
        if (!error.empty()) {
            f.skipped = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Format& f : kFormats) {
        benchmark::RegisterBenchmark((std::string("Write/") + f.name).c_str(), BM_Write, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
        benchmark::RegisterBenchmark((std::string("Read/") + f.name).c_str(), BM_Read, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string suffix = "/iterations:3/manual_time";
    for (const Format& f : kFormats) {
        if (f.writer == eKFbxWriterFbxBinary || f.skipped) continue;
        for (const char* what : {"Write/", "Read/"})
            reporter.PrintRatio((what + std::string(f.name) + suffix).c_str(),
                                (what + std::string("fbx_binary") + suffix).c_str());
    }
    for (const Format& f : kFormats) remove(PathOf(f).c_str());
    std::string mtl = PathOf(kFormats[3]);  // the OBJ file's material library
    remove(mtl.replace(mtl.size() - 3, 3, "mtl").c_str());
    benchmark::Shutdown();
    return 0;
}
