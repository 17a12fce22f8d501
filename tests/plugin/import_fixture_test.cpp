// Shared set-up of the import tests (kept in a *_test.cpp file so that the
// test folder's glob builds it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "animation/kfcurve.h"
#include "base/ktime.h"
#include "io/kfbxexporter.h"
#include "plugin/fbxformat.h"
#include "plugin/fbximporter.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxmesh.h"
#include "tests/plugin/import_fixture.h"

const int kCubeQuads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// mManager is declared before mScene, so it is already constructed when the initializer asks it
// for the scene; reordering the two members would create the scene from an unconstructed manager.
FbxFixture::FbxFixture() : mScene(mManager.CreateKFbxScene()) {}

// A failed AddChild is only recorded as a test failure; the node is still returned, so the test
// goes on with a node outside the tree.
KFbxNode* FbxFixture::AddNode(const char* name, KFbxNodeAttribute* attribute, KFbxNode* parent) {
    KFbxNode* node = mManager.CreateKFbxNode(name);
    EXPECT_TRUE((parent != nullptr ? parent : mScene->GetRootNode())->AddChild(node));
    if (attribute != nullptr) node->SetNodeAttribute(attribute);
    return node;
}

// Only nodes present at the call get a take node, so add every node that will carry curves in this
// take before calling it.
void FbxFixture::AddTake(const char* name) {
    KFbxTakeInfo info;
    info.mName = name;
    EXPECT_TRUE(mScene->SetTakeInfo(info));
    KBlockArrayOf<KFbxNode*> nodes;
    mScene->FillNodeArray(nodes);
    for (int i = 0; i < nodes.GetCount(); ++i) nodes[i]->CreateTakeNode(name);
}

// `values` must hold at least as many entries as `times`, since values[i] is read for each time.
// Example: times {0, 1} and values {0, 10} give a key at 0 s of 0 and one at 1 s of 10, in that
// order.
void SetLinearKeys(KFCurve* curve, const std::vector<double>& times,
                   const std::vector<float>& values) {
    for (size_t i = 0; i < times.size(); ++i) {
        KTime t;
        t.SetSecondDouble(times[i]);
        // The current key count is passed as the index, so keys are set in the order given.
        curve->KeySet(curve->KeyGetCount(), t, values[i], KFCURVE_INTERPOLATION_LINEAR);
    }
}

// The take is made current first, so the curve fetched belongs to that take and not to the one
// active before; a null curve is reported and returned with no keys set.
KFCurve* FbxFixture::Keys(KFbxNode* node, const char* take, int channel, int component,
                          const std::vector<double>& times, const std::vector<float>& values) {
    node->SetCurrentTakeNode(take);
    KFCurve* curve =
        node->GetTransformCurve(static_cast<KFbxNode::EChannel>(channel), component, true);
    EXPECT_NE(curve, nullptr);
    if (curve != nullptr) SetLinearKeys(curve, times, values);
    return curve;
}

// The static counter gives each call in the process its own file name (import_fixture0.fbx,
// import_fixture1.fbx, ...), so two fixtures in one test never overwrite each other.
std::string FbxFixture::Write(bool binary) {
    static std::atomic<int> serial{0};
    const std::string path = (std::filesystem::path(testing::TempDir()) /
                              ("import_fixture" + std::to_string(serial++) + ".fbx"))
                                 .string();
    KFbxExporter* exporter = CreateKFbxExporter(mManager);
    // Binary output selects format 0, any other output format 1.
    EXPECT_TRUE(exporter->SetFileFormat(binary ? 0 : 1));
    EXPECT_TRUE(exporter->Initialize(path.c_str()));
    EXPECT_TRUE(exporter->Export(*mScene)) << exporter->GetError().GetLastErrorDetail();
    // The exporter is destroyed on every path, and the path is returned even when export failed,
    // so the import then reports on whatever was written.
    DestroyKFbxExporter(mManager, exporter);
    return path;
}

// Control point i takes x from bit 0, y from bit 1 and z from bit 2 of i: i = 5 (binary 101) gives
// (1, -1, 1). The corners of kCubeQuads index these points.
KFbxMesh* MakeCubeMesh(KFbxSdkManager& manager) {
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; ++i)
        mesh->GetControlPoints()[i] =
            KgeTVector(i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0);
    for (const auto& quad : kCubeQuads) {
        mesh->BeginPolygon();
        for (int c : quad) mesh->AddPolygon(c);
    }
    // A layer is made only when none exists, so callers can rely on GetLayer(0) being present.
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    return mesh;
}

namespace {

// Each option is split at its first '=': "a=b=c" sets option "a" to "b=c". Options are set in the
// given order, so a later one overwrites an earlier one of the same name; a host refusal is
// reported with the host's error text.
void SetOptions(LoadedPlugin& plugin, const std::vector<std::string>& options) {
    for (const std::string& option : options) {
        const size_t eq = option.find('=');
        std::string error;
        EXPECT_TRUE(plugin.host.SetOption(kFbxOptionsId, option.substr(0, eq),
                                          option.substr(eq + 1), error))
            << error;
    }
}

}  // namespace

// Path and options are set before Run, which reads them; its result is returned as it is.
uintptr_t ImportInto(LoadedPlugin& plugin, const std::string& path,
                     const std::vector<std::string>& options) {
    plugin.host.SetPath(path);
    SetOptions(plugin, options);
    return plugin.Run(1);
}

FDStatus ImportInProcess(LoadedPlugin& plugin, FbxFixture& fixture,
                         const std::vector<std::string>& options) {
    // Options go to the host first, where the converter reads them during Run.
    SetOptions(plugin, options);
    // This process's copy of the module state points at the same host and
    // string table as the loaded module's.
    g_plugin.host = plugin.host.Host();
    g_plugin.module = plugin.module;
    g_plugin.table = plugin.module;
    FBXImporter importer(&fixture.Scene(), plugin.host.Scene(), &fixture.Manager());
    importer.SetOperation(plugin.host.Operation());
    FDStatus status = importer.Run();
    // Resetting the module state afterwards keeps the next test from reaching a host that no
    // longer exists.
    g_plugin = PluginState();
    return status;
}

// Linear search: with duplicate names the lowest index wins.
int HostNodeNamed(const VxMemoryHost& host, const std::u16string& name) {
    for (size_t i = 0; i < host.scene.nodes.size(); ++i)
        if (host.scene.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<const VxHostKey*> TrackKeys(const VxMemoryHost& host, int track) {
    std::vector<const VxHostKey*> keys;
    // A negative track, such as a failed lookup, gives an empty list instead of an out-of-range
    // index.
    if (track < 0) return keys;
    for (int k : host.scene.tracks[static_cast<size_t>(track)].keys)
        keys.push_back(&host.scene.keys[static_cast<size_t>(k)]);
    return keys;
}
