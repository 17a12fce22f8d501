// The stand-in host's scene: what the slots record when a module calls them,
// what they refuse, and the switch that refuses a chosen call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/vxhost/fakeimport.h"
#include "vxhost/memoryhost.h"

namespace {

// Copies one polygon's list out of the shared storage into a vector, so that ElementsAre can
// compare it and print it when a check fails.
std::vector<uint32_t> ListOf(const VxPolygonLists& lists, size_t polygon) {
    const auto list = lists.List(polygon);
    return {list.begin(), list.end()};
}

using ::testing::ElementsAre;
using ::testing::StartsWith;

// EXPECT_FLOAT_EQ allows a few units in the last place for each axis, and the `what` text names
// the point that failed.
void ExpectPoint(const POINT3D& p, float x, float y, float z, const char* what) {
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
    EXPECT_FLOAT_EQ(p.z, z) << what;
}

// Every test in this fixture starts from a host that FakeImport has already filled. Run returns an
// empty string on success and otherwise the name of the operation that failed, as the refusal
// tests show. The ASSERT in SetUp stops the test before any check reads a half-built scene.
struct Imported : ::testing::Test {
    VxMemoryHost host;
    // This reference binds to `host`, so `host` must stay declared above it, because members are
    // initialised in declaration order.
    const VxHostScene& scene = host.scene;
    void SetUp() override { ASSERT_EQ(FakeImport(host).Run(), ""); }
    // Use this only for nodes that carry an object. Nodes without one hold a negative index, which
    // would turn into a huge size_t here. The type listing in the first test shows that Root is
    // such a node.
    const VxHostObject& ObjectOn(size_t node) {
        return scene.objects[size_t(scene.nodes[node].object)];
    }
};

TEST_F(Imported, NodesKeepNamesParentsMatricesAndAttachments) {
    ASSERT_EQ(scene.nodes.size(), 6u);
    std::vector<std::u16string> names;
    std::vector<int> parents;
    for (const auto& n : scene.nodes) names.push_back(n.name), parents.push_back(n.parent);
    EXPECT_THAT(names, ElementsAre(u"Root", u"Cube", u"Lamp", u"Cam", u"Bone1", u"Knochen_\u00E4"));
    // Root alone has no parent (-1), and every other node hangs directly under it at index 0.
    EXPECT_THAT(parents, ElementsAre(-1, 0, 0, 0, 0, 0));
    // The skin binding reset the cube's node matrix; the lamp keeps its offset.
    EXPECT_TRUE(scene.nodes[1].matrixSet[0] && scene.nodes[1].matrixSet[1]);
    EXPECT_DOUBLE_EQ(scene.nodes[1].matrix[0].m[13], 0.0);
    EXPECT_DOUBLE_EQ(VxWorldMatrix(scene, 2).m[13], 5.0);
    EXPECT_TRUE(scene.nodes[3].rollSet);
    EXPECT_FLOAT_EQ(scene.nodes[3].roll, 0.1f);
    EXPECT_TRUE(scene.nodes[5].bindMatrixSet);
    EXPECT_DOUBLE_EQ(scene.nodes[5].bindMatrix.m[13], 1.0);
    std::vector<std::string> types;
    for (const auto& n : scene.nodes) {
        // Nodes without an object show as "-". The expected list therefore also says that Root
        // carries nothing and that both bone nodes carry a vx_bone.
        types.push_back(n.object >= 0 ? scene.objects[size_t(n.object)].type : "-");
    }
    EXPECT_THAT(types, ElementsAre("-", "vx_mesh", "vx_light", "vx_camera", "vx_bone", "vx_bone"));
    // The refusal test for ignored results shows that this count stays 0 when AddRef is refused,
    // so 1 here means the import took exactly one reference.
    EXPECT_EQ(ObjectOn(1).refs, 1u);
    EXPECT_EQ(ObjectOn(4).boneIface->flags, 24u);
    // This counts ImportFinished calls, so 1 means the module reached the end of its import. Every
    // refusal that stops the import leaves it at 0.
    EXPECT_EQ(host.importFinished, 1);
}

TEST_F(Imported, MeshArraysHoldWhatTheModuleWrote) {
    const VxHostMesh& m = ObjectOn(1).mesh;
    ASSERT_EQ(m.vertices.size(), 8u);
    ExpectPoint(m.vertices[6], 1, 1, 1, "vertex 6");
    ASSERT_EQ(m.sizes.size(), 6u);
    // When this flag is set, `sizes` holds one corner count per polygon. The last test covers the
    // other case, where one size is shared and polygonSizes stays null.
    EXPECT_TRUE(m.perPolygonSizes);
    EXPECT_THAT(m.sizes, ElementsAre(4, 4, 4, 4, 4, 4));
    EXPECT_THAT(ListOf(m.corners, 4), ElementsAre(1u, 2u, 6u, 5u));
    ASSERT_EQ(m.normals.size(), 6u);
    ExpectPoint(m.normals[5], -1, 0, 0, "normal 5");
    EXPECT_THAT(ListOf(m.normalIndices, 5), ElementsAre(5u, 5u, 5u, 5u));
    // The channels are keyed by layer. Checking the count first turns a missing layer into a plain
    // failure instead of an exception from at().
    ASSERT_EQ(m.channels.count(0), 1u);
    const VxHostMapChannel& uv = *m.channels.at(0);
    ASSERT_EQ(uv.coords.size(), 4u);
    EXPECT_FLOAT_EQ(uv.coords[2].u, 1.0f);
    EXPECT_THAT(ListOf(uv.indices, 3), ElementsAre(0u, 1u, 2u, 3u));
    EXPECT_EQ(m.colours.size(), 8u);
    EXPECT_THAT(m.alphas, ElementsAre(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_THAT(ListOf(m.colourIndices, 1), ElementsAre(4u, 5u, 6u, 7u));
    // This counts PrepareLayers calls. The module is expected to prepare the layers once before it
    // writes UVs and colours.
    EXPECT_EQ(m.layersPrepared, 1);

    ASSERT_EQ(m.materials.size(), 6u);
    // MaterialOf turns a polygon's material entry into an index into scene.materials, and a
    // negative result means none. Here polygon 0 resolves to "Red" while polygon 3 falls back to
    // the scene's default material.
    const int red = scene.MaterialOf(m.materials[0]);
    ASSERT_GE(red, 0);
    EXPECT_EQ(scene.MaterialOf(m.materials[3]), scene.defaultMaterial);
    const VxHostMaterial& mat = scene.materials[size_t(red)];
    EXPECT_EQ(mat.Name(), u"Red");
    // Each material value is stored under its id in whichever field matches its kind: floats, text
    // or integer.
    EXPECT_THAT(mat.values.at(201).floats, ElementsAre(0.9f, 0.1f, 0.1f));
    EXPECT_THAT(mat.values.at(220).floats, ElementsAre(0.25f));
    EXPECT_EQ(mat.values.at(0x400A).text, u"brick.png");
    EXPECT_EQ(mat.values.at(0x4001).integer, 3);
    EXPECT_EQ(scene.materials[size_t(scene.defaultMaterial)].Name(), u"Default");
}

TEST_F(Imported, LightCameraAndSkinValues) {
    const VXLight& light = *ObjectOn(2).lightIface;
    EXPECT_EQ(light.lightType, 1u);
    EXPECT_FLOAT_EQ(light.intensity, 0.5f);
    const VxHostCamera& c = ObjectOn(3).camera;
    EXPECT_TRUE(c.eyeSet && c.targetSet && c.fovSet && c.fovModeSet && c.aspectSet);
    ExpectPoint(c.localPoint, 0, 0, 0, "camera point in its own node's space");
    EXPECT_EQ(c.fovMode, 2u);
    EXPECT_EQ(c.targetNode, 1);

    const VxHostObject& mesh = ObjectOn(1);
    ASSERT_EQ(mesh.modifiers.size(), 1u);
    // Modifiers are stored as object indices. The skin's `base` equals the cube node's object,
    // which ties the modifier back to the mesh it deforms.
    const VxHostObject& skin = scene.objects[size_t(mesh.modifiers[0])];
    EXPECT_EQ(skin.type, "vx_skin");
    EXPECT_EQ(skin.base, scene.nodes[1].object);
    ASSERT_EQ(skin.skin.weights.size(), 8u);
    // Each weight records a vertex index and a node index. Entry 4 binds vertex 4 to node 5, the
    // second bone.
    EXPECT_EQ(skin.skin.weights[4].node, 5);
    EXPECT_EQ(skin.skin.weights[4].vertex, 4u);
    ASSERT_EQ(skin.skin.bindVertices.size(), 8u);
    ExpectPoint(skin.skin.bindVertices[0], 0, 1, 2, "bind vertex 0");
    EXPECT_TRUE(skin.skin.finished);
}

TEST_F(Imported, TracksAreBoundToTheRangeAndKeepTheirKeys) {
    ASSERT_EQ(scene.ranges.size(), 1u);
    EXPECT_EQ(scene.ranges[0].name, u"Take 001");
    ASSERT_EQ(scene.ranges[0].tracks.size(), 3u);  // material diffuse, cube transform, intensity
    // A node's transform track and a track's keys are indices into the scene-wide tracks and keys
    // pools, not objects owned by the node or the track.
    const VxHostTrack& transform = scene.tracks[size_t(scene.nodes[1].transformTrack)];
    EXPECT_EQ(transform.ownerKind, VxTrackOwner::Node);
    EXPECT_TRUE(transform.pivotSet);
    ASSERT_EQ(transform.keys.size(), 5u);
    const VxHostKey& third = scene.keys[size_t(transform.keys[2])];
    EXPECT_EQ(third.kind, 1u);
    EXPECT_FLOAT_EQ(third.time, 1.0f);
    // `values` counts how many numbers a key holds. This position key holds three, carried in
    // `point`, while the intensity key below holds one, carried in `value`.
    EXPECT_EQ(third.values, 3);
    ExpectPoint(third.point, 1, 2, 5, "third position key");
    EXPECT_EQ(scene.keys[size_t(transform.keys[4])].kind, 3u);

    // Object tracks are kept in a map keyed by the id the module asked for. This light's track is
    // the one the test names intensity.
    const VxHostTrack& intensity = scene.tracks[size_t(ObjectOn(2).tracks.at(401))];
    ASSERT_EQ(intensity.keys.size(), 2u);
    EXPECT_EQ(scene.keys[size_t(intensity.keys[1])].values, 1);
    EXPECT_FLOAT_EQ(scene.keys[size_t(intensity.keys[1])].value, 0.5f);
    // The key records which entry of scene.ranges it belongs to, here the only range.
    EXPECT_EQ(scene.keys[size_t(intensity.keys[1])].range, 0);
}

// Each operation refused at a chosen call fails there, the way the module sees
// failure, and the import stops at that very call.
TEST(HostSceneRefusal, TheChosenCallFailsAndOnlyThatOne) {
    // `nth` counts calls to that operation from 1. The refused call itself is included in
    // CallCount.
    const struct {
        const char* operation;
        int nth;
    } cases[] = {
        {"SetValue", 1},
        {"AnimRange", 1},
        {"CreateChildNode", 1},
        {"CreateChildNode", 3},
        {"SetName", 2},
        {"SetMatrix", 4},
        {"CreateObject", 2},
        {"Attach", 1},

        {"AllocVertices", 1},
        {"AllocPolygons", 1},
        {"SetPolygonSize", 6},
        {"PrepareLayers", 1},
        {"AllocNormals", 1},
        {"AllocNormalIndices", 1},
        {"CreateMapChannel", 1},
        {"CreateMapIndexChannel", 1},
        {"Channel", 2},
        {"AllocColours", 1},
        {"AllocColourAlphas", 1},
        {"AllocColourIndices", 1},
        {"CreateMaterial", 1},
        {"DefaultMaterial", 1},
        {"SetMaterialValue", 5},
        {"Track", 1},
        {"BindRange", 2},
        {"AddKey", 2},
        {"SetPoint", 1},
        {"SetFloat", 2},
        {"TransformTrack", 1},
        {"SetPivot", 1},
        {"AddTransformKey", 4},

        {"GetMatrix", 1},

        {"AttachedObject", 1},
        {"SetTarget", 1},
        {"AddModifier", 1},
        {"Modifier", 1},
        {"AddWeight", 7},
        {"SetBindVertices", 1},
        {"Finish", 1},
    };
    // Each case gets a fresh host, so refusals and call counts never carry over from one case to
    // the next.
    for (const auto& c : cases) {
        VxMemoryHost host;
        host.RefuseCall(c.operation, c.nth);
        EXPECT_EQ(FakeImport(host).Run(), c.operation) << c.operation << " call " << c.nth;
        // The count equals `nth` only if the module never called this operation again after it was
        // refused.
        EXPECT_EQ(host.CallCount(c.operation), c.nth)
            << c.operation << ": ran on after the refusal";
        // Every call is logged as a string, and refused calls end with " refused". Exactly one
        // such entry shows that the refusal did not cause any further refusals.
        std::vector<std::string> refused;
        for (const auto& call : host.calls) {
            if (call.ends_with(" refused")) refused.push_back(call);
        }
        ASSERT_EQ(refused.size(), 1u) << c.operation;
        EXPECT_THAT(refused[0], StartsWith(std::string(c.operation) + " ")) << c.operation;
        EXPECT_EQ(host.importFinished, 0) << c.operation;
    }
}

// Where the module ignores a result, a refused call leaves its value unset and
// the import goes on.
TEST(HostSceneRefusal, IgnoredResultsLeaveTheValueUnset) {
    // The `unset` predicate inspects the scene after a complete import. It uses fixed indices,
    // which the size and type checks below confirm before it runs.
    const struct {
        const char* operation;
        std::function<bool(const VxHostScene&)> unset;
    } cases[] = {
        {"AddRef", [](const VxHostScene& s) { return s.objects[0].refs == 0; }},
        {"SetRoll", [](const VxHostScene& s) { return !s.nodes[3].rollSet; }},
        {"SetEye", [](const VxHostScene& s) { return !s.objects[2].camera.eyeSet; }},
        {"SetLocalPoint", [](const VxHostScene& s) { return !s.objects[2].camera.localPointSet; }},
        {"SetTargetPoint", [](const VxHostScene& s) { return !s.objects[2].camera.targetSet; }},
        {"SetFov", [](const VxHostScene& s) { return !s.objects[2].camera.fovSet; }},
        {"SetFovMode", [](const VxHostScene& s) { return !s.objects[2].camera.fovModeSet; }},
        {"SetAspectRatio", [](const VxHostScene& s) { return !s.objects[2].camera.aspectSet; }},
        {"SetBindMatrix", [](const VxHostScene& s) { return !s.nodes[4].bindMatrixSet; }},
    };
    for (const auto& c : cases) {
        VxMemoryHost host;
        host.RefuseCall(c.operation, 1);
        EXPECT_EQ(FakeImport(host).Run(), "") << c.operation;
        // Refusing any of these calls must not change how many objects exist or where they sit.
        // Otherwise the predicates' fixed indices, such as the camera at objects[2], would read
        // the wrong entries.
        ASSERT_EQ(host.scene.objects.size(), 6u) << c.operation;
        EXPECT_EQ(host.scene.objects[2].type, "vx_camera");
        EXPECT_TRUE(c.unset(host.scene)) << c.operation;
        EXPECT_EQ(host.importFinished, 1) << c.operation;
    }
}

// The result is "SetName", so the first SetName call happens before the second CreateChildNode
// call. The import stops there with a single node, and that node's name is still empty.
TEST(HostSceneRefusal, ARefusedCallChangesNothing) {
    VxMemoryHost host;
    host.RefuseCall("CreateChildNode", 2);
    host.RefuseCall("SetName", 1);
    EXPECT_EQ(FakeImport(host).Run(), "SetName");
    ASSERT_EQ(host.scene.nodes.size(), 1u);
    EXPECT_EQ(host.scene.nodes[0].name, u"");

    // With only the second CreateChildNode refused, the node count stays at 1, so the refused call
    // added no node.
    VxMemoryHost second;
    second.RefuseCall("CreateChildNode", 2);
    EXPECT_EQ(FakeImport(second).Run(), "CreateChildNode");
    EXPECT_EQ(second.scene.nodes.size(), 1u);

    VxMemoryHost third;
    third.RefuseCall("AddKey", 1);
    EXPECT_EQ(FakeImport(third).Run(), "AddKey");
    // A refused AddKey leaves the key pool empty, so no half-made key is left behind.
    EXPECT_TRUE(third.scene.keys.empty());
}

// Arguments the host cannot use are refused like a refused call, and leave the
// scene as it was.
TEST(HostScene, RefusesWhatItCannotUse) {
    VxMemoryHost host;
    VXScene* scene = host.Scene();
    // This builds the scene by calling the slots directly rather than running FakeImport. Success
    // values differ by slot: 1 for Attach and AddModifier, 0 for the Alloc calls, and non-null for
    // the creators.
    VXScene* node = VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(scene, "vx_mesh"));
    auto* light = VXScene::CreateObject::Call(scene, "vx_light");
    VXMaterial* material = VXScene::CreateMaterial::Call(scene);
    VXAnimRange* range = VXScene::AnimRange::Call(scene, u"Take");
    ASSERT_TRUE(node && mesh && light && material && range);
    ASSERT_EQ(VXScene::Attach::Call(node, mesh), 1);
    ASSERT_EQ(VXMesh::AllocVertices::Call(mesh, 3, 0), 0);
    // As in the last test, this allocation gives all polygons one shared size. That is why
    // SetPolygonSize is refused further down.
    ASSERT_EQ(VXMesh::AllocPolygons::Call(mesh, 2, 3, 1), 0);
    ASSERT_EQ(VXScene::AddModifier::Call(node, "vx_skin"), 1);
    auto* skin = static_cast<VXSkin*>(VXObject::Modifier::Call(mesh, 0));
    ASSERT_NE(skin, nullptr);
    VXTrack* intensity = VXObject::Track::Call(light, 401);
    ASSERT_NE(intensity, nullptr);
    ASSERT_EQ(VXTrack::BindRange::Call(intensity, range), 1);
    VXKey* key = VXTrack::AddKey::Call(intensity, 0.0f);
    ASSERT_NE(key, nullptr);

    // Pointers made from this local array were never returned by the host. Each call that receives
    // one must report failure.
    int stranger[16] = {};  // an address the host never handed out
    auto* notAnObject = reinterpret_cast<VXObject*>(stranger);
    auto* notANode = reinterpret_cast<VXScene*>(stranger);
    const MATRIX3D identity;
    const POINT3D point{1, 2, 3};
    const float colour[3] = {1, 1, 1};
    const POINT3D bindPose[3] = {};
    // Each lambda returns true when its call reports failure in that slot's own way: 0 for flag
    // results, nullptr for pointers, and a negative value for allocations.
    const std::function<bool()> refused[] = {
        [&] { return VXScene::SetName::Call(scene, "scene") == 0; },
        [&] { return VXScene::SetName::Call(node, "") == 0; },
        [&] { return VXScene::SetMatrix::Call(node, &identity, 2) == 0; },
        [&] { return VXScene::SetMatrix::Call(scene, &identity, 0) == 0; },
        [&] { return VXScene::TransformTrack::Call(node, 98) == nullptr; },
        [&] { return VXScene::Attach::Call(node, notAnObject) == 0; },
        [&] { return VXScene::AddModifier::Call(node, "vx_mesh") == 0; },
        [&] { return VXScene::CreateObject::Call(scene, "vx_teapot") == nullptr; },
        [&] { return VXMesh::AllocVertices::Call(mesh, -1, 0) < 0; },
        [&] { return VXMesh::AllocVertices::Call(mesh, kVxMaxItems + 1, 0) < 0; },
        [&] { return VXMesh::AllocPolygons::Call(mesh, 2, -2, 1) < 0; },
        [&] { return VXMesh::AllocPolygons::Call(mesh, kVxMaxItems, 0xFFFF, 1) < 0; },
        [&] { return VXMesh::SetPolygonSize::Call(mesh, 0, 4) < 0; },  // sizes are shared
        [&] { return VXMesh::AllocNormalIndices::Call(mesh, 2, 0) < 0; },
        [&] { return VXMesh::CreateMapChannel::Call(mesh, 99, 1, 0) == 0; },
        [&] { return VXMesh::Channel::Call(mesh, 1005) == nullptr; },
        [&] { return VXMesh::Channel::Call(mesh, 5) == nullptr; },
        [&] { return VXSkin::AddWeight::Call(skin, 3, node, 1.0f) == 0; },  // no vertex 3
        [&] { return VXSkin::AddWeight::Call(skin, 0, notANode, 1.0f) == 0; },
        [&] { return VXSkin::SetBindVertices::Call(skin, bindPose, 2) == 0; },
        [&] { return VXMaterial::SetValue::Call(material, 201, colour, 3) == 0; },  // wrong type
        [&] {
            // Refused while another value with the same last argument is accepted elsewhere. Only
            // the id differs between them.
            return VXMaterial::SetValue::Call(material, 0x4000 + 26 * 256 + 0xA, u"x", 12) == 0;
        },
        [&] { return VXMaterial::SetValue::Call(material, 999, colour, 1) == 0; },
        [&] { return VXMaterial::Track::Call(material, 0x4010) == nullptr; },
        [&] { return VXObject::Track::Call(mesh, 401) == nullptr; },
        [&] {
            return VXTrack::BindRange::Call(intensity, reinterpret_cast<VXAnimRange*>(stranger)) ==
                   0;
        },
        [&] { return VXTrack::AddKey::Call(intensity, std::nanf("")) == nullptr; },
        [&] { return VXKey::SetPoint::Call(key, &point) == 0; },  // intensity keys hold one value
    };
    // The lambdas run in listed order, and the case number in the message names the one that did
    // not fail.
    for (size_t i = 0; i < std::size(refused); ++i) EXPECT_TRUE(refused[i]()) << "case " << i;
    // After all the refusals, nothing the test built has changed. There are still three objects
    // (mesh, light and skin), since the failed CreateObject and AddModifier calls added none.
    EXPECT_EQ(host.scene.nodes[0].name, u"");
    EXPECT_EQ(host.scene.objects.size(), 3u);
    EXPECT_TRUE(host.scene.objects[2].skin.weights.empty());
    EXPECT_TRUE(host.scene.materials[0].values.empty());
    EXPECT_EQ(host.scene.keys[0].values, 0);
}

// Even with one shared size, each polygon still gets its own list of that many items in the
// corners, the normal indices and the map index channel.
TEST(HostScene, SharedPolygonSizesGiveEveryPolygonItsCorners) {
    VxMemoryHost host;
    auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(host.Scene(), "vx_mesh"));
    ASSERT_EQ(VXMesh::AllocPolygons::Call(mesh, 3, 3, 1), 0);
    EXPECT_EQ(mesh->polygonSizes, nullptr);
    EXPECT_EQ(mesh->polygonSize, 3);
    ASSERT_EQ(VXMesh::AllocNormalIndices::Call(mesh, 1, 0), 0);
    ASSERT_EQ(VXMesh::CreateMapIndexChannel::Call(mesh, 2, 1, 0), 1);
    // Id 902 resolves to the index channel of layer 2, and id 1002 further down resolves to that
    // same layer's coordinate record.
    auto* indices = static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(mesh, 902));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->layer, 2u);
    EXPECT_EQ(indices->polygonCount, 3u);
    for (uint32_t p = 0; p < 3; ++p) {
        // Writing item 2 of every polygon only stays inside the lists if the shared size of 3 was
        // applied to each of them.
        mesh->polygons[p][2] = p;  // the last corner of each polygon is writable
        mesh->normalIndices[p][2] = p;
        indices->indices[p][2] = p;
    }
    const VxHostMesh& m = host.scene.objects[0].mesh;
    // Items that were never written read 0, because the list storage starts zeroed.
    EXPECT_THAT(ListOf(m.corners, 2), ElementsAre(0u, 0u, 2u));
    EXPECT_EQ(VXMesh::Channel::Call(mesh, 1002), &m.channels.at(2)->coordRecord);
    // Creating the index channel also creates the layer's coordinate channel, but with no
    // coordinates in it.
    EXPECT_EQ(m.channels.at(2)->coords.size(), 0u);
}

}  // namespace
