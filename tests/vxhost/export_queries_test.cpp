// The host operations an export reads the scene through: what they answer
// about the demo scene and an imported one, requests they refuse, and the
// refusal switch over each of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/vxhost/fakeexport.h"
#include "tests/vxhost/fakeimport.h"
#include "vxhost/demoscene.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Runs FakeExport over the host. An empty string from Run means the export finished without error;
// the collected lines are returned for matching.
std::vector<std::string> Read(VxMemoryHost& host) {
    FakeExport reader(host);
    EXPECT_EQ(reader.Run(), "");
    return reader.lines;
}

// Keeps only lines that start with "node " (rfind at position 0 is a prefix test), preserving
// their order.
std::vector<std::string> NodeLines(const std::vector<std::string>& lines) {
    std::vector<std::string> nodes;
    for (const auto& l : lines) {
        if (l.rfind("node ", 0) == 0) nodes.push_back(l);
    }
    return nodes;
}

TEST(ExportQueries, DemoSceneReadsBackThroughTheSlots) {
    VxMemoryHost host;
    // VxBuildDemoScene returns an empty string on success and a message otherwise.
    ASSERT_EQ(VxBuildDemoScene(host), "");
    const std::vector<std::string> lines = Read(host);
    // Every parent before its children, in the order the nodes were made.
    EXPECT_THAT(
        NodeLines(lines),
        ElementsAre("node Group under <scene>", "node Box under Group", "node Pillar under Group",
                    "node Pillar under Group", "node Lamp under Group", "node Cam under Group",
                    "node Hip under Group", "node Knee under Hip", "node Strip under Group"));
    // These lines are matched with Contains, one at a time, so their order is free and other lines
    // may sit between them; only the node lines above are checked exactly and in order.
    const char* const expected[] = {
        "range Walk",
        "range Run",
        "Box at (0 1 0)",
        "Box attachment 2 vx_mesh",
        "Box mesh: 8 vertices, 6 polygons, 6 normals, 8 colours with alpha indexed",
        "Box corners: 0 3 2 1 4 5 6 7 0 1 5 4 2 3 7 6 1 2 6 5 0 4 7 3",
        "Box colour 1: (1 0 0) alpha 1",
        "Box polygon materials: Brick Brick Brick Steel Steel Steel",
        "Box uv 0: 4 coordinates, layer 0, second (1 0)",
        "Box uv 1: 4 coordinates, layer 1, second (2 0)",
        // The module named the files (0x400A); the host answers them as paths (0x4008).
        "Brick texture 0: brick.png uv 0 flags 3 scale 2",
        "Brick texture 1: brick-bump.png uv 1 flags 8 scale 2",
        "Pillar mesh: 3 vertices, 1 polygons, 0 normals, 0 colours",
        "Pillar material: Steel",
        "Lamp light: type 1 colour (1 0.95 0.8) intensity 0.75 cone 1.047",
        "Cam camera: fov 0.7854 mode 3 target Box",
        "Hip attachment 6 vx_bone",
        "Strip attachment 14 vx_skin",
        "Strip mesh: 6 vertices, 2 polygons, 0 normals, 0 colours",
        "Strip skin: 6 vertices",
        "Strip skin vertex 2 (-0.5 1 0): Hip 0.5 Knee 0.5",
        "Strip skin vertex 3 (0.5 1 0): Hip 0.4 Knee 0.6",
        "Knee bind at (0 1 4)",
        "Box pivot (0 -1 0)",
        // Rotation keys in the three forms; tension, continuity, bias.
        "Box Walk kind 2: [t=0 euler (0 0.5236 0) tcb 0.2 0.1 -0.1] [t=1 euler (0 1.309 0) tcb "
        "0.2 0.1 -0.1] [t=2 euler (0 2.094 0) tcb 0.2 0.1 -0.1]",
        "Box Run kind 2: [t=0 quat (0 0 0) 1 tcb 0.2 0.1 -0.1] [t=1 quat (0 0 0.3827) 0.9239 tcb "
        "0.2 0.1 -0.1] [t=2 quat (0 0 0.7071) 0.7071 tcb 0.2 0.1 -0.1]",
        "Pillar Run kind 2: [t=0 angle 0 axis (0 1 0) tcb 0.2 0.1 -0.1] [t=1 angle 1.047 axis (0 "
        "1 0) tcb 0.2 0.1 -0.1] [t=2 angle 2.094 axis (0 1 0) tcb 0.2 0.1 -0.1]",
        "Box Run kind 1:",
        "Lamp track 400 Run: [t=0 point (1 0.5 0.5) tcb 0.2 0.1 -0.1] [t=0.5 point (0.75 0.5 "
        "0.75) tcb 0.2 0.1 -0.1] [t=1 point (0.5 0.5 1) tcb 0.2 0.1 -0.1]",
        "Cam track 500 Run: [t=0 value 0 tcb 0.2 0.1 -0.1] [t=0.5 value 0.1745 tcb 0.2 0.1 -0.1] "
        "[t=1 value 0.3491 tcb 0.2 0.1 -0.1]",
        "Steel track 210 Run: [t=0 value 0.8 tcb 0.2 0.1 -0.1] [t=0.5 value 0.9 tcb 0.2 0.1 -0.1] "
        "[t=1 value 1 tcb 0.2 0.1 -0.1]",
        "Brick track 16388 Walk: [t=0 value 0.25 tcb 0.2 0.1 -0.1] [t=0.5 value 0.5 tcb 0.2 0.1 "
        "-0.1] [t=1 value 0.75 tcb 0.2 0.1 -0.1]",
    };
    for (const char* line : expected) EXPECT_THAT(lines, Contains(line));
    // The light's intensity keys are in "Walk" only.
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("Lamp track 401 Run"))));
}

TEST(ExportQueries, AnImportedSceneReadsBack) {
    VxMemoryHost host;
    // FakeImport fills the host the way an import would; the export reads that scene back through
    // the same queries it uses on the demo scene.
    ASSERT_EQ(FakeImport(host).Run(), "");
    const std::vector<std::string> lines = Read(host);
    const char* const expected[] = {
        "node Cube under Root",
        // The skin sits on top of the cube's mesh: the export sees the skin and
        // reaches the mesh through it.
        "Cube attachment 14 vx_skin",
        "Cube mesh: 8 vertices, 6 polygons, 6 normals, 8 colours with alpha indexed",
        "Cube polygon materials: Red Red Red Default Default Default",
        "Red texture 0: brick.png uv 0 flags 3 scale 1",
        "Cube skin vertex 4 (0 1 4): Knochen_\xC3\xA4 1",
        "Bone1 bind at (0 0 0)",
        "Knochen_\xC3\xA4 bind at (0 1 0)",
        "Cam camera: fov 0.7854 mode 2 target Cube",
        "Lamp light: type 1 colour (1 0.9 0.8) intensity 0.5 cone 0.7854",
        "Lamp track 401 Take 001: [t=0 value 0 tcb 0 0 0] [t=1 value 0.5 tcb 0 0 0]",
    };
    for (const char* line : expected) EXPECT_THAT(lines, Contains(line));
}

TEST(ExportQueries, NodeNamesParentsAndMatrices) {
    VxMemoryHost host;
    VXScene* scene = host.Scene();
    // The parent is created under the scene and the child under the parent, giving a three-level
    // chain for Parent and world-matrix checks.
    VXScene* parent = VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    VXScene* child = VXScene::CreateChildNode::Call(parent, 0, 0, 0);
    // The name is 8 ASCII bytes followed by one two-byte character: 10 bytes in all.
    ASSERT_NE(VXScene::SetName::Call(child, "Knochen_\xC3\xA4"), 0);
    MATRIX3D up, along, bind;
    up.Offset(POINT3D{0, 2, 0});
    along.Offset(POINT3D{3, 0, 0});
    bind.Offset(POINT3D{7, 7, 7});
    // Node matrices are local: the parent moves by (0 2 0) and the child by (3 0 0) relative to
    // it.
    ASSERT_NE(VXScene::SetMatrix::Call(parent, &up, kVXMatrixNode), 0);
    ASSERT_NE(VXScene::SetMatrix::Call(child, &along, kVXMatrixNode), 0);

    EXPECT_EQ(VXScene::Parent::Call(child), parent);
    EXPECT_EQ(VXScene::Parent::Call(parent), scene);
    // The scene is the root; it has no parent.
    EXPECT_EQ(VXScene::Parent::Call(scene), nullptr);

    // Names are cut at a character boundary; an unnamed node has an empty name.
    const struct {
        VXScene* node;
        uint32_t size;
        int32_t result;
        std::string name;
    } names[] = {{child, 260, 10, "Knochen_\xC3\xA4"},
                 {child, 10, 8, "Knochen_"},
                 {child, 1, 0, ""},
                 {parent, 260, 0, ""},
                 {child, 0, -1, "?"},
                 {scene, 260, -1, "?"}};
    for (const auto& c : names) {
        // The buffer is preloaded with "?" so a call that must not write can be told apart from
        // one that wrote an empty name.
        char buffer[260] = "?";
        EXPECT_EQ(VXScene::GetName::Call(c.node, buffer, c.size), c.result) << c.size;
        EXPECT_EQ(std::string(buffer), c.name) << c.size;
    }

    // Returns "none" when GetMatrix answers 0; otherwise reads the translation from elements 12 to
    // 14 of the matrix.
    const auto at = [](VXScene* node, uint32_t kind) {
        MATRIX3D m;
        m.m[12] = -1;
        if (VXScene::GetMatrix::Call(node, &m, kind) == 0) return std::string("none");
        return FakeExport::Point(POINT3D{float(m.m[12]), float(m.m[13]), float(m.m[14])});
    };
    EXPECT_EQ(at(child, kVXMatrixNode), "(3 0 0)");
    // The world matrix composes the parent's (0 2 0) with the child's (3 0 0), giving (3 2 0).
    EXPECT_EQ(at(child, kVXMatrixWorld), "(3 2 0)");
    // A node has no bind matrix until SetBindMatrix is called; kind 4 is refused in the same way.
    EXPECT_EQ(at(child, kVXMatrixBind), "none");
    EXPECT_EQ(at(child, 4), "none");
    ASSERT_NE(VXScene::SetBindMatrix::Call(child, &bind), 0);
    EXPECT_EQ(at(child, kVXMatrixBind), "(7 7 7)");
    EXPECT_EQ(at(scene, kVXMatrixWorld), "none");

    // The list counts the nodes there were when it was asked for.
    VXNodeList* list = VXScene::NodeList::Call(scene);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(VXNodeList::At::Call(list, 1), child);
    // A node added after the list was taken does not extend it: At(2) gives nullptr. A new list
    // counts all 3 nodes.
    VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    EXPECT_EQ(VXNodeList::At::Call(list, 2), nullptr);
    EXPECT_EQ(VXScene::NodeList::Call(scene)->count, 3u);
}

// Returns the attachment of the which-th node (from 0) named name. which is only decremented on a
// name match, because && stops at the first false test. Gives nullptr when there are fewer matches
// than that.
VXObject* AttachmentOf(VxMemoryHost& host, const char16_t* name, int which = 0) {
    for (auto& node : host.scene.nodes) {
        if (node.name == name && which-- == 0) return VXScene::Attachment::Call(node.iface.get());
    }
    return nullptr;
}

// Starts from a zeroed request carrying its own size, the mesh type name as an integer and the
// standard flags. Each case then changes one field to see what the host refuses.
VXGeometryRequest MeshRequest() {
    VXGeometryRequest request{};
    request.size = sizeof request;
    request.typeName = reinterpret_cast<uintptr_t>(kVXTypeMesh);
    request.flags = kVXGeometryRequestFlags;
    return request;
}

TEST(ExportQueries, GeometryRequestsTheHostDoesNotAnswer) {
    VxMemoryHost host;
    ASSERT_EQ(VxBuildDemoScene(host), "");
    VXObject* box = AttachmentOf(host, u"Box");
    VXObject* lamp = AttachmentOf(host, u"Lamp");
    const struct {
        const char* what;
        VXObject* object;
        std::function<void(VXGeometryRequest&)> change;
    } cases[] = {
        {"32-bit record size", box, [](VXGeometryRequest& r) { r.size = 48; }},
        {"no type name", box, [](VXGeometryRequest& r) { r.typeName = 0; }},
        {"another type", box,
         [](VXGeometryRequest& r) { r.typeName = reinterpret_cast<uintptr_t>("vx_light"); }},
        {"a light", lamp, [](VXGeometryRequest&) {}},
    };
    for (const auto& c : cases) {
        VXGeometryRequest request = MeshRequest();
        c.change(request);
        // Each refused request returns 0 and leaves request.mesh at 0.
        EXPECT_EQ(VXObject::QueryGeometry::Call(c.object, &request, nullptr), 0) << c.what;
        EXPECT_EQ(request.mesh, 0u) << c.what;
    }
    // A null request is refused too.
    EXPECT_EQ(VXObject::QueryGeometry::Call(box, nullptr, nullptr), 0);
    EXPECT_EQ(VXObject::IsKind::Call(lamp, kVXKindMesh), 0);
    // Even when the light is passed as a mesh, Channel answers nullptr.
    EXPECT_EQ(VXMesh::Channel::Call(static_cast<VXMesh*>(lamp), kVXMapChannelBase), nullptr);
    EXPECT_EQ(VXObject::IsKind::Call(box, 12), 0);

    // A record is released once, by the object that made it.
    VXGeometryRequest request = MeshRequest();
    // A successful query returns 1 and puts the record's address in request.mesh.
    ASSERT_EQ(VXObject::QueryGeometry::Call(box, &request, host.Operation()), 1);
    auto* mesh = reinterpret_cast<VXMeshRecord*>(request.mesh);
    // Only the object that made the record can release it. A second release by that object returns
    // 0, so a record cannot be freed twice.
    EXPECT_EQ(VXObject::ReleaseGeometry::Call(lamp, mesh), 0);
    EXPECT_EQ(VXObject::ReleaseGeometry::Call(box, mesh), 1);
    EXPECT_EQ(VXObject::ReleaseGeometry::Call(box, mesh), 0);
}

// The record points into the mesh: while it is held the mesh's arrays stay
// where they are (the allocating slots refuse), so the record stays readable;
// once released they can be made anew.
TEST(ExportQueries, AMeshRecordKeepsItsMeshInPlaceUntilReleased) {
    VxMemoryHost host;
    ASSERT_EQ(VxBuildDemoScene(host), "");
    auto* box = static_cast<VXMesh*>(AttachmentOf(host, u"Box"));
    VXGeometryRequest request = MeshRequest();
    ASSERT_EQ(VXObject::QueryGeometry::Call(box, &request, nullptr), 1);
    auto* mesh = reinterpret_cast<VXMeshRecord*>(request.mesh);
    // While the record is held, each allocating slot returns -1 and leaves the arrays in place.
    EXPECT_EQ(VXMesh::AllocVertices::Call(box, 2, 0), -1);
    EXPECT_EQ(VXMesh::AllocPolygons::Call(box, 0, 3, 1), -1);
    EXPECT_EQ(VXMesh::AllocNormals::Call(box, 1, 0), -1);
    // The record still reads the demo box: 8 vertices, and polygon 5 has 4 corners ending in 3,
    // matching the corner list in DemoSceneReadsBackThroughTheSlots.
    EXPECT_EQ(mesh->vertexCount, 8u);
    EXPECT_EQ(mesh->vertices[7].z, 1.0f);
    EXPECT_EQ(mesh->polygonSizes[5], 4u);
    EXPECT_EQ(mesh->polygons[5][3], 3u);
    ASSERT_EQ(VXObject::ReleaseGeometry::Call(box, mesh), 1);
    // After the release the same allocations succeed (0).
    EXPECT_EQ(VXMesh::AllocVertices::Call(box, 2, 0), 0);
    EXPECT_EQ(VXMesh::AllocPolygons::Call(box, 0, 3, 1), 0);
}

// One material for the whole mesh when its polygons share it; polygons
// without a material read as the default one among others; none at all when
// no polygon has one.
TEST(ExportQueries, MeshRecordMaterials) {
    const struct {
        const char* what;
        std::vector<int> materials;  // per polygon: -1 none, else which
        int whole;                   // -2 none, -1 default, else which
        std::vector<int> perPolygon;
    } cases[] = {
        {"none", {-1, -1, -1}, -2, {}},
        {"one", {0, 0, 0}, 0, {}},
        {"two", {0, 1, 0}, -2, {0, 1, 0}},
        {"one and none", {-1, 1, -1}, -2, {-1, 1, -1}},
    };
    for (const auto& c : cases) {
        // Each case gets its own host, so materials and meshes from one row cannot leak into the
        // next.
        VxMemoryHost host;
        VXScene* scene = host.Scene();
        auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(scene, kVXTypeMesh));
        VXMaterial* made[2] = {VXScene::CreateMaterial::Call(scene),
                               VXScene::CreateMaterial::Call(scene)};
        // The polygons made here give polygonMaterials entries 0 to 2, which the loop below fills
        // from the case.
        ASSERT_EQ(VXMesh::AllocPolygons::Call(mesh, 3, 3, 1), 0);
        for (int p = 0; p < 3; ++p) {
            mesh->polygonMaterials[p] = c.materials[p] < 0 ? nullptr : made[c.materials[p]];
        }
        VXGeometryRequest request = MeshRequest();
        ASSERT_EQ(VXObject::QueryGeometry::Call(mesh, &request, nullptr), 1) << c.what;
        const auto* record = reinterpret_cast<const VXMeshRecord*>(request.mesh);
        VXMaterial* fallback = VXScene::DefaultMaterial::Call(scene);
        // Maps the table's encoding to pointers: -2 to nullptr, -1 to the scene's default
        // material, and anything else to the material made at that index.
        const auto pick = [&](int m) { return m == -2 ? nullptr : m < 0 ? fallback : made[m]; };
        EXPECT_EQ(record->material, pick(c.whole)) << c.what;
        // When all polygons agree (or none has a material), the record carries no per-polygon
        // array, only the whole-mesh answer.
        if (c.perPolygon.empty()) {
            EXPECT_EQ(record->polygonMaterials, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(record->polygonMaterials, nullptr) << c.what;
        for (int p = 0; p < 3; ++p) {
            // In "one and none", polygons without a material read as the default one, while the
            // whole-mesh material is nullptr because the polygons differ.
            EXPECT_EQ(record->polygonMaterials[p], pick(c.perPolygon[p])) << c.what << " " << p;
        }
    }
}

TEST(ExportQueries, MaterialValuesByType) {
    VxMemoryHost host;
    VXMaterial* m = VXScene::CreateMaterial::Call(host.Scene());
    const float diffuse[3] = {0.5f, 0.25f, 1.0f}, opacity = 0.5f;
    const int32_t flags = 9;
    // The diffuse value stored here reads back as the same three floats through kVXTypeInt and
    // kVXTypeColour, but not through kVXTypeFloat.
    ASSERT_NE(VXMaterial::SetValue::Call(m, kVXMaterialDiffuse, diffuse, kVXTypeInt), 0);
    ASSERT_NE(VXMaterial::SetValue::Call(m, kVXMaterialOpacity, &opacity, kVXTypeFloat), 0);
    ASSERT_NE(VXMaterial::SetValue::Call(m, VXTextureValue(2, kVXTextureFlags), &flags, kVXTypeInt),
              0);
    // Texture 2 gets only a file name; texture 3 gets both a file name and a separate path.
    ASSERT_NE(VXMaterial::SetValue::Call(m, VXTextureValue(2, kVXTextureFile), u"a.png", 12), 0);
    ASSERT_NE(VXMaterial::SetValue::Call(m, VXTextureValue(3, kVXTextureFile), u"b.png", 12), 0);
    ASSERT_NE(VXMaterial::SetValue::Call(m, VXTextureValue(3, kVXTexturePath), u"/t/b.png", 12), 0);
    // Per row: the path of texture 2 falls back to its file name, while texture 3 keeps the path
    // it was given. Texture 4 was never set. A path asked for as an integer is refused, and 0x3FFF
    // is answered with nothing.
    const struct {
        uint32_t number;
        uint32_t type;
        bool found;
        std::string value;
    } cases[] = {
        {kVXMaterialDiffuse, kVXTypeInt, true, "(0.5 0.25 1)"},
        {kVXMaterialDiffuse, kVXTypeColour, true, "(0.5 0.25 1)"},
        {kVXMaterialDiffuse, kVXTypeFloat, false, ""},
        {kVXMaterialOpacity, kVXTypeFloat, true, "0.5"},
        {kVXMaterialOpacity, kVXTypeInt, false, ""},
        {kVXMaterialShininess, kVXTypeFloat, false, ""},  // never set
        {VXTextureValue(2, kVXTextureFlags), kVXTypeInt, true, "9"},
        {VXTextureValue(2, kVXTexturePath), kVXTypeText, true, "a.png"},  // from the file name
        {VXTextureValue(3, kVXTexturePath), kVXTypeText, true, "/t/b.png"},
        {VXTextureValue(3, kVXTextureFile), kVXTypeText, true, "b.png"},
        {VXTextureValue(4, kVXTexturePath), kVXTypeText, false, ""},
        {VXTextureValue(2, kVXTexturePath), kVXTypeInt, false, ""},
        {0x3FFF, kVXTypeInt, false, ""},
    };
    for (const auto& c : cases) {
        // Sentinel values (-1 and "untouched") show that a refused read writes nothing into any
        // buffer.
        float floats[3] = {-1, -1, -1};
        int32_t integer = -1;
        vx_STRING text(u"untouched");
        // The buffer follows the requested type: text for kVXTypeText, the float triple for float
        // and colour, and for kVXTypeInt the triple when reading diffuse and the single integer
        // otherwise.
        void* out = c.type == kVXTypeText ? static_cast<void*>(&text)
                    : c.type == kVXTypeFloat || c.type == kVXTypeColour
                        ? static_cast<void*>(floats)
                        : (c.number == kVXMaterialDiffuse ? static_cast<void*>(floats)
                                                          : static_cast<void*>(&integer));
        const bool found = VXMaterial::GetValue::Call(m, c.number, out, c.type) != 0;
        EXPECT_EQ(found, c.found) << c.number << " as " << c.type;
        std::string value;
        char buffer[64];
        // The text buffer is read on every row, so a refused row can confirm that it still says
        // "untouched".
        text.Get(buffer, sizeof buffer);
        if (!found) {
            EXPECT_EQ(std::string(buffer), "untouched") << c.number;
            EXPECT_EQ(floats[0], -1.0f) << c.number;
            EXPECT_EQ(integer, -1) << c.number;
            continue;
        }
        // The value is formatted from whichever buffer was handed to GetValue.
        if (out == &text) value = buffer;
        if (out == &integer) value = std::to_string(integer);
        if (out == floats) {
            value = c.number == kVXMaterialDiffuse
                        ? FakeExport::Point({floats[0], floats[1], floats[2]})
                        : FakeExport::Number(floats[0]);
        }
        EXPECT_EQ(value, c.value) << c.number;
    }
    // A null output pointer is refused even for a value that exists.
    EXPECT_EQ(VXMaterial::GetValue::Call(m, kVXMaterialOpacity, nullptr, kVXTypeFloat), 0);
}

// Keys come back per range and kind in time order, whatever order they were
// added in; a range of another scene, a kind that does not exist and an index
// past the last give nothing.
TEST(ExportQueries, KeysByRangeKindAndTime) {
    VxMemoryHost host;
    VxMemoryHost other;
    VXScene* scene = host.Scene();
    VXAnimRange* a = VXScene::AnimRange::Call(scene, u"A");
    VXAnimRange* b = VXScene::AnimRange::Call(scene, u"B");
    // This range has the same name "A" but belongs to another host, so it is a different range
    // from a.
    VXAnimRange* foreign = VXScene::AnimRange::Call(other.Scene(), u"A");
    VXScene* node = VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
    const struct {
        VXAnimRange* range;
        uint32_t kind;
        float time;
    } added[] = {{a, kVXKeyPosition, 2}, {a, kVXKeyPosition, 0}, {a, kVXKeyScale, 1},
                 {b, kVXKeyPosition, 5}, {a, kVXKeyPosition, 1}, {a, kVXKeyPosition, 0}};
    float value = 0;
    for (const auto& k : added) {
        // BindRange before each AddKey chooses the range the new key goes into.
        ASSERT_NE(VXTransformTrack::BindRange::Call(track, k.range), 0);
        VXKey* key = VXTransformTrack::AddKey::Call(track, k.kind, k.time);
        const POINT3D p{value++, 0, 0};
        ASSERT_NE(VXKey::SetPoint::Call(key, &p), 0);
    }
    // Asks for one index past KeyCount as well, which must answer nullptr; the rest are formatted
    // as "time#x".
    const auto times = [&](uint32_t kind, VXAnimRange* range) {
        std::vector<std::string> out;
        const uint32_t n = VXTransformTrack::KeyCount::Call(track, kind, range);
        for (uint32_t i = 0; i <= n; ++i) {
            VXKey* key = VXTransformTrack::Key::Call(track, kind, i, range);
            if (i == n) {
                EXPECT_EQ(key, nullptr);
                break;
            }
            POINT3D p{};
            VXKey::GetValue::Call(key, &p);
            out.push_back(FakeExport::Number(VXKey::Time::Call(key)) + "#" +
                          FakeExport::Number(p.x));
        }
        return out;
    };
    EXPECT_THAT(times(kVXKeyPosition, a), ElementsAre("0#1", "0#5", "1#4", "2#0"));
    EXPECT_THAT(times(kVXKeyScale, a), ElementsAre("1#2"));
    EXPECT_THAT(times(kVXKeyPosition, b), ElementsAre("5#3"));
    EXPECT_TRUE(times(kVXKeyRotation, a).empty());
    EXPECT_TRUE(times(kVXKeyPosition, foreign).empty());
    EXPECT_TRUE(times(7, a).empty());
    // HasKeys answers for b, which has a key, and answers 0 for the foreign range and for a null
    // range.
    EXPECT_NE(VXTransformTrack::HasKeys::Call(track, b), 0);
    EXPECT_EQ(VXTransformTrack::HasKeys::Call(track, foreign), 0);
    EXPECT_EQ(VXTransformTrack::HasKeys::Call(track, nullptr), 0);
}

// A key answers in the form its value was set in, and only that one.
TEST(ExportQueries, KeyValueForms) {
    VxMemoryHost host;
    VXScene* scene = host.Scene();
    VXAnimRange* range = VXScene::AnimRange::Call(scene, u"A");
    VXScene* node = VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
    ASSERT_NE(VXTransformTrack::BindRange::Call(track, range), 0);
    VXKey* position = VXTransformTrack::AddKey::Call(track, kVXKeyPosition, 0);
    VXKey* rotation = VXTransformTrack::AddKey::Call(track, kVXKeyRotation, 0);
    const QUAT q(0, 0, 0.6f, 0.8f);
    const ANGLEAXIS aa{1.5f, {0, 0, 2}};
    const POINT3D euler{0.1f, 0.2f, 0.3f};
    // SetQuat is refused on a position key.
    EXPECT_EQ(VXKey::SetQuat::Call(position, &q), 0);  // not a rotation key
    // GetValue with a null output returns 0.
    EXPECT_EQ(VXKey::GetValue::Call(rotation, nullptr), 0);
    POINT3D p{};
    QUAT got;
    ANGLEAXIS gotAA{};
    EXPECT_EQ(VXKey::GetEuler::Call(rotation, &p), 0);  // nothing set yet

    // Once a quaternion is set, only GetQuat answers; GetValue with a point and GetEuler both
    // return 0.
    ASSERT_NE(VXKey::SetQuat::Call(rotation, &q), 0);
    EXPECT_EQ(VXKey::RotationForm::Call(rotation), kVXRotationQuat);
    EXPECT_NE(VXKey::GetQuat::Call(rotation, &got), 0);
    EXPECT_EQ(got.z, 0.6f);
    EXPECT_EQ(VXKey::GetValue::Call(rotation, &p), 0);
    EXPECT_EQ(VXKey::GetEuler::Call(rotation, &p), 0);

    // An angle-axis value reads back through GetValue into an ANGLEAXIS exactly as given,
    // including the axis (0 0 2), which is not of unit length; GetQuat now refuses.
    ASSERT_NE(VXKey::SetAngleAxis::Call(rotation, &aa), 0);
    EXPECT_EQ(VXKey::RotationForm::Call(rotation), kVXRotationAngleAxis);
    EXPECT_NE(VXKey::GetValue::Call(rotation, &gotAA), 0);
    EXPECT_EQ(gotAA.angle, 1.5f);
    EXPECT_EQ(gotAA.axis.z, 2.0f);
    EXPECT_EQ(VXKey::GetQuat::Call(rotation, &got), 0);
    // The report and renderer see the same turn as Euler angles.
    const POINT3D shown = host.scene.keys[1].point;
    EXPECT_NEAR(shown.z, 1.5f, 1e-5);

    // Setting a point on a rotation key switches it to the Euler form.
    ASSERT_NE(VXKey::SetPoint::Call(rotation, &euler), 0);
    EXPECT_EQ(VXKey::RotationForm::Call(rotation), kVXRotationEuler);
    EXPECT_NE(VXKey::GetEuler::Call(rotation, &p), 0);
    EXPECT_EQ(p.y, 0.2f);

    const float bad[3] = {0, NAN, 0}, tcb[3] = {1, 2, 3};
    float out[3] = {};
    // A tangent holding NaN is refused; (1 2 3) is stored and read back in full.
    EXPECT_EQ(VXKey::SetTangent::Call(rotation, bad), 0);
    ASSERT_NE(VXKey::SetTangent::Call(rotation, tcb), 0);
    ASSERT_NE(VXKey::GetTangent::Call(rotation, out), 0);
    EXPECT_EQ(out[2], 3.0f);
    float f = 0;
    // GetFloat refuses on a rotation key.
    EXPECT_EQ(VXKey::GetFloat::Call(rotation, &f), 0);
}

// Each export query, refused at its first call, fails the way it reports
// failure; asked again it answers.
TEST(ExportQueries, RefusedQueriesFail) {
    const struct {
        const char* operation;
        // Each lambda makes exactly one call; the loop runs it twice, once expecting the refusal
        // and once expecting an answer.
        std::function<bool(VxMemoryHost&)> failed;  // makes one call; true when it failed
    } cases[] = {
        {"NodeList", [](VxMemoryHost& h) { return VXScene::NodeList::Call(h.Scene()) == nullptr; }},
        {"NodeAt",
         [](VxMemoryHost& h) {
             return VXNodeList::At::Call(VXScene::NodeList::Call(h.Scene()), 0) == nullptr;
         }},
        {"Parent",
         [](VxMemoryHost& h) {
             return VXScene::Parent::Call(h.scene.nodes[1].iface.get()) == nullptr;
         }},
        {"GetName",
         [](VxMemoryHost& h) {
             char name[8];
             return VXScene::GetName::Call(h.scene.nodes[1].iface.get(), name, 8) < 0;
         }},
        {"Attachment",
         [](VxMemoryHost& h) {
             return VXScene::Attachment::Call(h.scene.nodes[1].iface.get()) == nullptr;
         }},
        {"RangeAt",
         [](VxMemoryHost& h) { return VXScene::RangeAt::Call(h.Scene(), 0) == nullptr; }},
        {"Type",
         [](VxMemoryHost& h) { return VXObject::Type::Call(AttachmentOf(h, u"Box")) == 0; }},
        {"TypeName",
         [](VxMemoryHost& h) {
             return VXObject::TypeName::Call(AttachmentOf(h, u"Box")) == nullptr;
         }},
        {"IsKind",
         [](VxMemoryHost& h) { return VXObject::IsKind::Call(AttachmentOf(h, u"Box"), 11) == 0; }},
        {"QueryGeometry",
         [](VxMemoryHost& h) {
             VXGeometryRequest r = MeshRequest();
             // A refused QueryGeometry counts as failed only if it both returns 0 and leaves
             // r.mesh at 0.
             return VXObject::QueryGeometry::Call(AttachmentOf(h, u"Box"), &r, nullptr) == 0 &&
                    r.mesh == 0;
         }},
        {"GetFov",
         [](VxMemoryHost& h) {
             float fov = 0;
             return VXCamera::GetFov::Call(static_cast<VXCamera*>(AttachmentOf(h, u"Cam")), &fov) ==
                    0;
         }},
        {"Target",
         [](VxMemoryHost& h) {
             return VXCamera::Target::Call(static_cast<VXCamera*>(AttachmentOf(h, u"Cam"))) ==
                    nullptr;
         }},
        {"BaseObject",
         [](VxMemoryHost& h) {
             auto* skin = static_cast<VXSkin*>(AttachmentOf(h, u"Strip"));
             return VXSkin::BaseObject::Call(skin, 0, nullptr) == nullptr;
         }},
        {"Influence",
         [](VxMemoryHost& h) {
             VXScene* bone = nullptr;
             float w = 0;
             auto* skin = static_cast<VXSkin*>(AttachmentOf(h, u"Strip"));
             // A refused Influence must return 0 and leave bone unset.
             return VXSkin::Influence::Call(skin, 0, 0, &bone, &w) == 0 && bone == nullptr;
         }},
        {"BaseVertices",
         [](VxMemoryHost& h) {
             return VXSkin::BaseVertices::Call(static_cast<VXSkin*>(AttachmentOf(h, u"Strip"))) ==
                    nullptr;
         }},
        {"GetMaterialValue",
         [](VxMemoryHost& h) {
             float o = 0;
             return VXMaterial::GetValue::Call(h.scene.materials[0].iface.get(), 210, &o, 3) == 0;
         }},
        {"TransformKey",
         [](VxMemoryHost& h) {
             VXTransformTrack* t = VXScene::TransformTrack::Call(h.scene.nodes[1].iface.get(), 99);
             return VXTransformTrack::Key::Call(t, 1, 0, h.scene.ranges[0].iface.get()) == nullptr;
         }},
        {"GetKeyValue",
         [](VxMemoryHost& h) {
             POINT3D p{};
             return VXKey::GetValue::Call(h.scene.keys[0].iface.get(), &p) == 0;
         }},
        // Counts answer 0: the export then sees nothing to read.
        {"RangeCount", [](VxMemoryHost& h) { return VXScene::RangeCount::Call(h.Scene()) == 0; }},
        {"VertexCount",
         [](VxMemoryHost& h) {
             return VXSkin::VertexCount::Call(static_cast<VXSkin*>(AttachmentOf(h, u"Strip"))) == 0;
         }},
        {"HasKeys",
         [](VxMemoryHost& h) {
             VXTransformTrack* t = VXScene::TransformTrack::Call(h.scene.nodes[1].iface.get(), 99);
             return VXTransformTrack::HasKeys::Call(t, h.scene.ranges[0].iface.get()) == 0;
         }},
        {"KeyCount",
         [](VxMemoryHost& h) {
             VXTrack* t = VXMaterial::Track::Call(h.scene.materials[0].iface.get(), 201);
             return VXTrack::KeyCount::Call(t, h.scene.ranges[0].iface.get()) == 0;
         }},
        {"GetTangent",
         [](VxMemoryHost& h) {
             float t[3];
             return VXKey::GetTangent::Call(h.scene.keys[0].iface.get(), t) == 0;
         }},
    };
    for (const auto& c : cases) {
        // Each operation gets a freshly built demo scene, so one refusal cannot affect the next
        // row.
        VxMemoryHost host;
        ASSERT_EQ(VxBuildDemoScene(host), "");
        // Building the scene may already have called the operation; refusing call count+1 targets
        // the lambda's first call, and the next call is answered normally.
        host.RefuseCall(c.operation, host.CallCount(c.operation) + 1);
        EXPECT_TRUE(c.failed(host)) << c.operation;
        EXPECT_FALSE(c.failed(host)) << c.operation << " again";
        // The host's call log must hold an entry that starts with the operation's name and ends in
        // " refused".
        EXPECT_THAT(host.calls, Contains(::testing::AllOf(::testing::StartsWith(c.operation),
                                                          ::testing::EndsWith(" refused"))))
            << c.operation;
    }
}

}  // namespace
