// The plugin's export operation: a large host scene (four meshes of 250,000
// vertices each with vertex normals and one texture-coordinate channel, and
// 100 animated nodes with 300 keys on each of their translation, rotation and
// scaling tracks) exported through the module into a binary FBX 6 file, as a
// ratio to the toolkit's own write of the same toolkit scene, measured in the
// same run (target: at most 1.5x). Times are thread CPU times; the host scene
// is built and the module loaded outside them. The host's own share (the mesh
// copies the export asks it for) is shown against the same baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/ratio_reporter.h"
#include "io/kfbxexporter.h"
#include "plugin/fbxexporter.h"
#include "plugin/host/vxinterfaces.h"
#include "scene/kfbxsdkmanager.h"
#include "vxhost/memoryhost.h"

namespace {

constexpr int kMeshes = 4;
constexpr int kGrid = 500;  // vertices per side: 250,000 per mesh
constexpr int kAnimatedNodes = 100;
constexpr int kKeys = 300;

std::string PathOf(const char* what) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/plugin_export_bench_" + what + ".fbx";
}

void AddGrid(VxMemoryHost& host, int number) {
    VXScene* node = VXScene::CreateChildNode::Call(host.Scene(), 0, 0, 0);
    VXScene::SetName::Call(node, ("Grid" + std::to_string(number)).c_str());
    auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(host.Scene(), kVXTypeMesh));
    VXScene::Attach::Call(node, mesh);
    const int n = kGrid * kGrid, quads = (kGrid - 1) * (kGrid - 1);
    VXMesh::AllocVertices::Call(mesh, n, 0);
    for (int i = 0; i < n; ++i)
        mesh->vertices[i] = {float(i % kGrid), float(i / kGrid), std::sin(float(i) * 0.01f)};
    VXMesh::AllocPolygons::Call(mesh, quads, -1, 1);
    for (int q = 0; q < quads; ++q) {
        VXMesh::SetPolygonSize::Call(mesh, uint32_t(q), 4);
        const uint32_t v = uint32_t(q / (kGrid - 1) * kGrid + q % (kGrid - 1));
        const uint32_t corners[4] = {v, v + 1, v + kGrid + 1, v + kGrid};
        for (int c = 0; c < 4; ++c) mesh->polygons[q][c] = corners[c];
    }
    VXMesh::PrepareLayers::Call(mesh);
    VXMesh::AllocNormals::Call(mesh, n, 0);
    for (int i = 0; i < n; ++i) mesh->normals[i] = {0.0f, 0.0f, 1.0f};
    VXMesh::CreateMapChannel::Call(mesh, 0, n, 0);
    VXMesh::CreateMapIndexChannel::Call(mesh, 0, 1, 0);
    auto* uv = static_cast<VXMapChannel*>(VXMesh::Channel::Call(mesh, kVXMapChannelBase));
    auto* index =
        static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(mesh, kVXMapIndexChannelBase));
    for (int i = 0; i < n; ++i)
        uv->coords[i] = {float(i % kGrid) / kGrid, float(i / kGrid) / kGrid};
    for (int q = 0; q < quads; ++q)
        for (int c = 0; c < 4; ++c) index->indices[q][c] = mesh->polygons[q][c];
}

void AddAnimatedNode(VxMemoryHost& host, VXAnimRange* range, int index) {
    VXScene* node = VXScene::CreateChildNode::Call(host.Scene(), 0, 0, 0);
    VXScene::SetName::Call(node, ("Animated" + std::to_string(index)).c_str());
    VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
    VXTransformTrack::BindRange::Call(track, range);
    for (const uint32_t kind : {kVXKeyPosition, kVXKeyRotation, kVXKeyScale}) {
        for (int k = 0; k < kKeys; ++k) {
            VXKey* key = VXTransformTrack::AddKey::Call(track, kind, float(k) / 30.0f);
            const float v = std::sin(float(k + index) * 0.1f);
            const POINT3D p = {v, 2.0f * v, 1.0f + v};
            VXKey::SetPoint::Call(key, &p);
        }
    }
}

// The stand-in host with the large scene and the module loaded and registered.
std::unique_ptr<VxMemoryHost> LargeHost() {
    auto host = std::make_unique<VxMemoryHost>();
    host->recordCalls = false;
    std::string error;
    const uint32_t module = host->LoadModule(NVX_PLUGIN_MODULE, error);
    if (module == 0 || host->Register(module) != kVXRegistered) return nullptr;
    for (int m = 0; m < kMeshes; ++m) AddGrid(*host, m);
    VXAnimRange* range = VXScene::AnimRange::Call(host->Scene(), u"Take 001");
    for (int i = 0; i < kAnimatedNodes; ++i) AddAnimatedNode(*host, range, i);
    return host;
}

VxMemoryHost& Host() {
    static const std::unique_ptr<VxMemoryHost> host = LargeHost();
    return *host;
}

// The toolkit's write of the toolkit scene the export builds from the host.
void BM_ToolkitWrite(benchmark::State& state) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    FBXExporter converter(scene, Host().Scene(), &manager);
    if (!converter.Run().ok) {
        state.SkipWithError("conversion failed");
        return;
    }
    const std::string path = PathOf("toolkit");
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        KFbxExporter* exporter = CreateKFbxExporter(manager);
        const bool ok = exporter->SetFileFormat(0) && exporter->Initialize(path.c_str()) &&
                        exporter->Export(*scene);
        DestroyKFbxExporter(manager, exporter);
        state.SetIterationTime(ThreadSeconds() - t0);
        if (!ok) state.SkipWithError("toolkit write failed");
    }
}

// The whole operation through the module: both passes, the write and the
// destruction of its toolkit scene.
void BM_PluginExport(benchmark::State& state) {
    VxMemoryHost& host = Host();
    host.SetPath(PathOf("plugin"));
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const uintptr_t result = host.RunFormat(0, kVXOpExport);
        state.SetIterationTime(ThreadSeconds() - t0);
        if (result != 1) state.SkipWithError("export failed");
    }
}

// The stand-in host's share of the export: the copies of its meshes that the
// export asks for (and releases), made by the host's own code.
void BM_HostMeshCopies(benchmark::State& state) {
    VxMemoryHost& host = Host();
    VXNodeList* list = VXScene::NodeList::Call(host.Scene());
    std::vector<VXObject*> meshes;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        VXObject* object = VXScene::Attachment::Call(VXNodeList::At::Call(list, i));
        if (object != nullptr) meshes.push_back(object);
    }
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (VXObject* mesh : meshes) {
            VXGeometryRequest request{};
            request.size = sizeof(request);
            request.typeName = reinterpret_cast<uintptr_t>(kVXTypeMesh);
            request.flags = kVXGeometryRequestFlags;
            VXObject::QueryGeometry::Call(mesh, &request, nullptr);
            auto* record = reinterpret_cast<VXMeshRecord*>(static_cast<uintptr_t>(request.mesh));
            if (record != nullptr) VXObject::ReleaseGeometry::Call(mesh, record);
        }
        state.SetIterationTime(ThreadSeconds() - t0);
    }
}

BENCHMARK(BM_ToolkitWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PluginExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostMeshCopies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("BM_PluginExport/iterations:3/manual_time",
                        "BM_ToolkitWrite/iterations:3/manual_time");
    reporter.PrintRatio("BM_HostMeshCopies/iterations:3/manual_time",
                        "BM_ToolkitWrite/iterations:3/manual_time");
    for (const char* what : {"toolkit", "plugin"}) std::remove(PathOf(what).c_str());
    benchmark::Shutdown();
    return 0;
}
