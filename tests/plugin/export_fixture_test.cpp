// Shared set-up of the export tests (kept in a *_test.cpp file so that the
// test folder's glob builds it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "plugin/fbxexporter.h"
#include "plugin/fbxfileread.h"
#include "plugin/pluginstate.h"
#include "tests/plugin/export_fixture.h"

// Vertex i lies at x = bit 0, y = bit 1 and z = bit 2 of i; for example vertex 5 (binary 101) is
// (1, 0, 1) and vertex 7 is (1, 1, 1).
const std::vector<POINT3D> kHostCubeVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                                {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Six quads of four corners each, 24 corners in all, which is the length tests expect of
// per-corner index arrays.
const std::vector<std::vector<uint32_t>> kHostCubeQuads = {
    {0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// A null parent means the host scene. EXPECT rather than ASSERT keeps the test running, and the
// name is set only when a node was made and a name given.
VXScene* HostBuilder::Node(const char* name, VXScene* parent) {
    VXScene* node =
        VXScene::CreateChildNode::Call(parent != nullptr ? parent : mHost.Scene(), 0, 0, 0);
    EXPECT_NE(node, nullptr);
    if (node != nullptr && name != nullptr) VXScene::SetName::Call(node, name);
    return node;
}

void HostBuilder::SetMatrix(VXScene* node, const MATRIX3D& matrix) {
    EXPECT_NE(VXScene::SetMatrix::Call(node, &matrix, kVXMatrixNode), 0);
}

VXMesh* HostBuilder::Mesh(VXScene* node, const std::vector<POINT3D>& vertices,
                          const std::vector<std::vector<uint32_t>>& polygons) {
    auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(mHost.Scene(), kVXTypeMesh));
    EXPECT_NE(mesh, nullptr);
    EXPECT_NE(VXScene::Attach::Call(node, mesh), 0);
    VXMesh::AllocVertices::Call(mesh, static_cast<int32_t>(vertices.size()), 0);
    for (size_t i = 0; i < vertices.size(); ++i) mesh->vertices[i] = vertices[i];
    VXMesh::AllocPolygons::Call(mesh, static_cast<int32_t>(polygons.size()), -1, 1);
    for (size_t p = 0; p < polygons.size(); ++p) {
        VXMesh::SetPolygonSize::Call(mesh, static_cast<uint32_t>(p),
                                     static_cast<uint32_t>(polygons[p].size()));
        for (size_t c = 0; c < polygons[p].size(); ++c) mesh->polygons[p][c] = polygons[p][c];
    }
    VXMesh::PrepareLayers::Call(mesh);
    return mesh;
}

// Makes coordinate channel k and its index channel, both reached through Channel at their base
// number plus k. An ASSERT failure here ends only this helper, not the calling test.
void HostBuilder::MapChannel(VXMesh* mesh, uint32_t k, const std::vector<VXUV>& coords) {
    ASSERT_NE(VXMesh::CreateMapChannel::Call(mesh, k, static_cast<int32_t>(coords.size()), 0), 0);
    ASSERT_NE(VXMesh::CreateMapIndexChannel::Call(mesh, k, 1, 0), 0);
    auto* channel = static_cast<VXMapChannel*>(VXMesh::Channel::Call(mesh, kVXMapChannelBase + k));
    auto* index =
        static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(mesh, kVXMapIndexChannelBase + k));
    ASSERT_TRUE(channel != nullptr && index != nullptr);
    // Corners then take their vertex number modulo the coordinate count: with four coordinates
    // vertex 5 uses coordinate 1, and with a single coordinate every corner uses 0.
    for (size_t i = 0; i < coords.size(); ++i) channel->coords[i] = coords[i];
    // Corner c of polygon p uses the coordinate of its vertex.
    for (uint32_t p = 0; p < mesh->polygonCount; ++p)
        for (uint16_t c = 0; c < mesh->polygonSizes[p]; ++c)
            index->indices[p][c] = mesh->polygons[p][c] % static_cast<uint32_t>(coords.size());
}

VXMaterial* HostBuilder::Material(const char* name) {
    VXMaterial* material = VXScene::CreateMaterial::Call(mHost.Scene());
    EXPECT_NE(material, nullptr);
    if (material != nullptr) material->name.Set(name);
    return material;
}

// The file path and the coordinate set are both stored as material values keyed by VXTextureValue
// of the texture channel; a zero return counts as failure.
void HostBuilder::Texture(VXMaterial* material, uint32_t channel, const char* file, int32_t uvSet) {
    const vx_STRING text(file);
    EXPECT_NE(VXMaterial::SetValue::Call(material, VXTextureValue(channel, kVXTexturePath),
                                         text.GetBuffer(), kVXTypeText),
              0);
    EXPECT_NE(VXMaterial::SetValue::Call(material, VXTextureValue(channel, kVXTextureMapChannel),
                                         &uvSet, kVXTypeInt),
              0);
}

// The light type is written straight into the record after it is attached.
VXLight* HostBuilder::Light(VXScene* node, uint32_t type) {
    auto* light = static_cast<VXLight*>(VXScene::CreateObject::Call(mHost.Scene(), kVXTypeLight));
    EXPECT_NE(light, nullptr);
    EXPECT_NE(VXScene::Attach::Call(node, light), 0);
    light->lightType = type;
    return light;
}

VXCamera* HostBuilder::Camera(VXScene* node) {
    auto* camera =
        static_cast<VXCamera*>(VXScene::CreateObject::Call(mHost.Scene(), kVXTypeCamera));
    EXPECT_NE(camera, nullptr);
    EXPECT_NE(VXScene::Attach::Call(node, camera), 0);
    return camera;
}

VXObject* HostBuilder::Bone(VXScene* node) {
    VXObject* bone = VXScene::CreateObject::Call(mHost.Scene(), kVXTypeBone);
    EXPECT_NE(VXScene::Attach::Call(node, bone), 0);
    return bone;
}

// Adds the skin modifier, then returns modifier 0 of the node's attached object, so the skin is
// what comes back only when it is that object's first modifier.
VXSkin* HostBuilder::Skin(VXScene* node) {
    EXPECT_NE(VXScene::AddModifier::Call(node, kVXTypeSkin), 0);
    VXObject* base = VXScene::AttachedObject::Call(node);
    return static_cast<VXSkin*>(VXObject::Modifier::Call(base, 0));
}

VXAnimRange* HostBuilder::Range(const char16_t* name) {
    return VXScene::AnimRange::Call(mHost.Scene(), name);
}

// The node's transform track is bound to the range before the key is added, which places the key
// in that range; kind picks position, rotation or scale.
VXKey* HostBuilder::TransformKey(VXScene* node, VXAnimRange* range, uint32_t kind, float seconds) {
    VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
    EXPECT_NE(VXTransformTrack::BindRange::Call(track, range), 0);
    return VXTransformTrack::AddKey::Call(track, kind, seconds);
}

// Same as TransformKey but for a numbered track of an object, such as a light's intensity.
VXKey* HostBuilder::ChannelKey(VXObject* object, uint32_t number, VXAnimRange* range,
                               float seconds) {
    VXTrack* track = VXObject::Track::Call(object, number);
    EXPECT_NE(VXTrack::BindRange::Call(track, range), 0);
    return VXTrack::AddKey::Call(track, seconds);
}

// The material form reaches both material and texture channels, the latter numbered through
// VXTextureValue.
VXKey* HostBuilder::ChannelKey(VXMaterial* material, uint32_t number, VXAnimRange* range,
                               float seconds) {
    VXTrack* track = VXMaterial::Track::Call(material, number);
    EXPECT_NE(VXTrack::BindRange::Call(track, range), 0);
    return VXTrack::AddKey::Call(track, seconds);
}

KFbxNode* ToolkitScene::Node(const char* name) const {
    return scene->GetRootNode()->FindChild(name);
}

FDStatus ExportInProcess(LoadedPlugin& plugin, ToolkitScene& out) {
    // This process's copy of the module state points at the same host and
    // string table as the loaded module's.
    g_plugin.host = plugin.host.Host();
    // The module handle also serves as the string table.
    g_plugin.module = plugin.module;
    g_plugin.table = plugin.module;
    FBXExporter exporter(out.scene, plugin.host.Scene(), &out.manager);
    exporter.SetOperation(plugin.host.Operation());
    FDStatus status = exporter.Run();
    // The global state is reset before returning, so the next test starts from a fresh
    // PluginState.
    g_plugin = PluginState();
    return status;
}

std::string TempFbxPath(const char* stem) {
    // The shared counter keeps names unique within the process: stem "cube" gives cube0.fbx, then
    // cube1.fbx.
    static std::atomic<int> serial{0};
    return (std::filesystem::path(testing::TempDir()) /
            (std::string(stem) + std::to_string(serial++) + ".fbx"))
        .string();
}

uintptr_t ExportThroughModule(LoadedPlugin& plugin, const std::string& path) {
    // The path is set on the host before the module runs its export operation; the result is
    // whatever Run returns.
    plugin.host.SetPath(path);
    return plugin.Run(kVXOpExport);
}

bool ReadToolkit(const std::string& path, ToolkitScene& out) {
    return ReadFbxFile(out.manager, *out.scene, path.c_str());
}
