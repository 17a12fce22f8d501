// Meshes through the module: vertices, polygons, normals, texture
// coordinates, colours, skinned meshes and surfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/host/vxprotocol.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxskeleton.h"
#include "tests/plugin/import_fixture.h"

namespace {

// Null when the node is missing, has no object (negative index) or holds an object that is not a
// mesh.
const VxHostMesh* MeshOf(const VxMemoryHost& host, const std::u16string& node) {
    const int n = HostNodeNamed(host, node);
    if (n < 0) return nullptr;
    const int object = host.scene.nodes[static_cast<size_t>(n)].object;
    if (object < 0) return nullptr;
    const VxHostObject& o = host.scene.objects[static_cast<size_t>(object)];
    return o.type == kVXTypeMesh ? &o.mesh : nullptr;
}

// Polygon lists are joined in polygon order; two quads give eight entries.
std::vector<uint32_t> Flatten(const VxPolygonLists& lists) {
    std::vector<uint32_t> out;
    for (size_t p = 0; p < lists.Count(); ++p) {
        const auto l = lists.List(p);
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

// The 24 corner indices of the cube in file order, which the host gets when corners are read by
// control point.
std::vector<uint32_t> CubeCorners() {
    std::vector<uint32_t> out;
    for (const auto& quad : kCubeQuads)
        for (int c : quad) out.push_back(static_cast<uint32_t>(c));
    return out;
}

std::vector<uint32_t> Range(uint32_t n) {
    std::vector<uint32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

// Counts only level 2 entries whose text matches exactly, so a reworded message counts as none.
int WarningCount(const VxMemoryHost& host, const std::u16string& text) {
    int n = 0;
    for (const VxLogEntry& e : host.log) n += e.level == 2 && e.text == text;
    return n;
}

constexpr char16_t kMappingWarning[] =
    u"There is an unsupported layer mapping mode in the FBX file.";

// Two triangles after the six quads force per-polygon sizes: 4 six times, then 3, 3, with one
// SetPolygonSize call for each of the eight polygons.
TEST(ImportMesh, PolygonsOfDifferentSizesAreSizedOneByOne) {
    FbxFixture f;
    KFbxMesh* mesh = MakeCubeMesh(f.Manager());
    mesh->BeginPolygon();
    for (int c : {7, 3, 5}) mesh->AddPolygon(c);
    mesh->BeginPolygon();
    // The cube has control points 0..7, so 99 and 8 land on vertex 0, giving corners {1, 0, 0}.
    for (int c : {1, 99, 8}) mesh->AddPolygon(c);  // control points it does not have
    f.AddNode("Mesh", mesh);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostMesh* host = MeshOf(p.host, u"Mesh");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->perPolygonSizes);
    EXPECT_THAT(host->sizes, ::testing::ElementsAre(4, 4, 4, 4, 4, 4, 3, 3));
    std::vector<uint32_t> expected = CubeCorners();
    expected.insert(expected.end(), {7, 3, 5, 1, 0, 0});
    EXPECT_EQ(Flatten(host->corners), expected);
    EXPECT_EQ(p.host.CallCount("SetPolygonSize"), 8);
}

TEST(ImportMesh, PolygonsOfOneSizeSendMissingControlPointsToTheFirstVertex) {
    FbxFixture f;
    KFbxMesh* mesh = MakeCubeMesh(f.Manager());
    mesh->BeginPolygon();
    // A seventh quad keeps one shared size, and its out-of-range corners 99 and 8 become 0, giving
    // {1, 0, 0, 2}.
    for (int c : {1, 99, 8, 2}) mesh->AddPolygon(c);
    f.AddNode("Mesh", mesh);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostMesh* host = MeshOf(p.host, u"Mesh");
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->perPolygonSizes);
    std::vector<uint32_t> expected = CubeCorners();
    expected.insert(expected.end(), {1, 0, 0, 2});
    EXPECT_EQ(Flatten(host->corners), expected);
}

// Once converted, the file's mesh gives back its polygons and layers; its
// control points stay for the second pass.
TEST(ImportMesh, AConvertedMeshKeepsOnlyItsControlPoints) {
    // Run in process so the file's mesh object itself can be inspected after conversion.
    FbxFixture f;
    KFbxMesh* mesh = MakeCubeMesh(f.Manager());
    ASSERT_TRUE(mesh->InitNormals());
    f.AddNode("Cube", mesh);
    LoadedPlugin p;
    ASSERT_TRUE(ImportInProcess(p, f).ok);
    const VxHostMesh* host = MeshOf(p.host, u"Cube");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Flatten(host->corners), CubeCorners());
    EXPECT_EQ(Flatten(host->normalIndices), CubeCorners());
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
}

TEST(ImportMesh, CubeArrivesWithItsVerticesAndCornersInFileOrder) {
    FbxFixture f;
    f.AddNode("Cube", MakeCubeMesh(f.Manager()));
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostMesh* mesh = MeshOf(p.host, u"Cube");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // x follows bit 0 and z bit 2 of the index, as in MakeCubeMesh; y is not checked.
        EXPECT_EQ(mesh->vertices[i].x, i & 1 ? 1.0f : -1.0f);
        EXPECT_EQ(mesh->vertices[i].z, i & 4 ? 1.0f : -1.0f);
    }
    EXPECT_THAT(mesh->sizes, ::testing::ElementsAre(4, 4, 4, 4, 4, 4));
    EXPECT_EQ(Flatten(mesh->corners), CubeCorners());
    EXPECT_FALSE(mesh->perPolygonSizes);  // one shared size
    // The mesh object is held by exactly one node reference.
    EXPECT_EQ(p.host.scene.objects[0].refs, 1u);
}

// Normals read through each mapping; an indexed element that lost its
// indices reads by control point, with a warning. (Files carry normals by
// corner, so the scene goes to the converter directly.)
TEST(ImportMesh, NormalIndicesPerCorner) {
    // Normal i is (0, 0, i), so a normal's z names its position. Example: "by corner, index to
    // direct" stores 24 normals with indices 23..0, so the host gets indices 23, 22, ..., 0.
    const struct {
        const char* what;
        int mapping, reference, normals;
        bool withIndices;
        std::vector<uint32_t> expected;
        int warnings;
    } cases[] = {
        {"by corner, direct", 2, 0, 24, false, Range(24), 0},
        {"by control point, direct", 1, 0, 8, false, CubeCorners(), 0},
        {"by corner, index to direct", 2, 2, 24, true,
         [] {
             // Built in reverse to match the index array added in the loop below.
             std::vector<uint32_t> r = Range(24);
             return std::vector<uint32_t>(r.rbegin(), r.rend());
         }(),
         0},
        {"by corner, empty index array", 2, 2, 8, false, CubeCorners(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KFbxMesh* cube = MakeCubeMesh(f.Manager());
        KFbxLayerElementNormal* normals = cube->GetLayer(0)->CreateNormals();
        normals->SetMappingMode(c.mapping);
        normals->SetReferenceMode(c.reference);
        for (int i = 0; i < c.normals; ++i)
            normals->GetDirectArray().Add(KgeTVector(0, 0, static_cast<double>(i)));
        if (c.withIndices)
            for (int i = 23; i >= 0; --i) normals->GetIndexArray().Add(i);
        f.AddNode("Cube", cube);
        LoadedPlugin p;
        ASSERT_TRUE(ImportInProcess(p, f).ok);
        const VxHostMesh* mesh = MeshOf(p.host, u"Cube");
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->normals.size(), static_cast<size_t>(c.normals));
        // The fifth normal keeping z = 5 shows the direct array reaches the host in order.
        EXPECT_EQ(mesh->normals[5].z, 5.0f);
        EXPECT_EQ(Flatten(mesh->normalIndices), c.expected);
        EXPECT_EQ(WarningCount(p.host, kMappingWarning), c.warnings);
    }
}

// A bone link weighting all eight control points makes the mesh skinned; its 24 normals arrive but
// no normal indices are sent.
TEST(ImportMesh, SkinnedMeshGetsNormalsButNoNormalIndices) {
    FbxFixture f;
    KFbxNode* bone = f.AddNode("Bone", f.Manager().CreateKFbxSkeleton());
    KFbxMesh* cube = MakeCubeMesh(f.Manager());
    cube->InitNormals(24);
    KFbxLink* link = f.Manager().CreateKFbxLink();
    link->SetLink(bone);
    for (int i = 0; i < 8; ++i) link->AddControlPointIndex(i, 1.0);
    cube->AddLink(link);
    f.AddNode("Cube", cube);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostMesh* mesh = MeshOf(p.host, u"Cube");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->normals.size(), 24u);
    EXPECT_TRUE(mesh->normalIndices.Empty());
}

// Layer 0's coordinates become channel 0 and layer 1's channel 1.
TEST(ImportMesh, CoordinateChannelsAndColours) {
    FbxFixture f;
    KFbxMesh* cube = MakeCubeMesh(f.Manager());
    KFbxLayerElementUV* uv0 = cube->GetLayer(0)->CreateUVs();
    uv0->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    // Coordinate i is (i, -i); the host must get v = -3 for point 3, not a flipped value.
    for (int i = 0; i < 8; ++i) uv0->GetDirectArray().Add(KFbxVector2(i, -i));
    KFbxLayerElementVertexColor* colours = cube->GetLayer(0)->CreateVertexColors();
    // One colour for the whole mesh becomes one host colour with index 0 at all 24 corners.
    colours->SetMappingMode(KFbxLayerElement::eALL_SAME);
    colours->GetDirectArray().Add(KgeRGBAVector(0.25, 0.5, 0.75, 0.5));
    cube->CreateLayer();
    KFbxLayerElementUV* uv1 = cube->GetLayer(1)->CreateUVs();
    uv1->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    uv1->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    uv1->GetDirectArray().Add(KFbxVector2(0.5, 0.25));
    // One coordinate indexed by every corner gives channel 1 a single coordinate and 24 zero
    // indices.
    for (int i = 0; i < 24; ++i) uv1->GetIndexArray().Add(0);
    f.AddNode("Cube", cube);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostMesh* mesh = MeshOf(p.host, u"Cube");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->channels.size(), 2u);
    const VxHostMapChannel& c0 = *mesh->channels.at(0);
    ASSERT_EQ(c0.coords.size(), 8u);
    EXPECT_EQ(c0.coords[3].u, 3.0f);
    EXPECT_EQ(c0.coords[3].v, -3.0f);  // no flip
    EXPECT_EQ(Flatten(c0.indices), CubeCorners());
    const VxHostMapChannel& c1 = *mesh->channels.at(1);
    ASSERT_EQ(c1.coords.size(), 1u);
    EXPECT_EQ(Flatten(c1.indices), std::vector<uint32_t>(24, 0));
    ASSERT_EQ(mesh->colours.size(), 1u);
    EXPECT_EQ(mesh->colours[0].b, 0.75f);
    EXPECT_EQ(mesh->alphas[0], 0.5f);
    EXPECT_EQ(Flatten(mesh->colourIndices), std::vector<uint32_t>(24, 0));
}

// A quarter cylinder: a rational quadratic arc in U, a line in V.
KFbxNurb* QuarterCylinder(KFbxSdkManager& manager, int step) {
    KFbxNurb* nurb = manager.CreateKFbxNurb();
    nurb->SetOrder(3, 2);
    nurb->InitControlPoints(3, KFbxNurb::eOPEN, 2, KFbxNurb::eOPEN);
    const double w = std::sqrt(0.5);
    // U runs fastest: the first three points lie at z = 0, the last three at z = 3.
    const KgeTVector points[6] = {{2, 0, 0, 1}, {2, 2, 0, w}, {0, 2, 0, 1},
                                  {2, 0, 3, 1}, {2, 2, 3, w}, {0, 2, 3, 1}};
    for (int i = 0; i < 6; ++i) nurb->GetControlPoints()[i] = points[i];
    // Each knot vector has order plus point count entries: 3 + 3 = 6 in U, 2 + 2 = 4 in V.
    const double u[] = {0, 0, 0, 1, 1, 1}, v[] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) nurb->GetUKnotVector()[i] = u[i];
    for (int i = 0; i < 4; ++i) nurb->GetVKnotVector()[i] = v[i];
    nurb->SetStep(step, step);
    return nurb;
}

// The vertex count the toolkit's converter gives the surface at a step.
size_t VerticesAtStep(int step) {
    KFbxSdkManager manager;
    KFbxNode* node = manager.CreateKFbxNode("S");
    node->SetNodeAttribute(QuarterCylinder(manager, step));
    KFbxGeometryConverter converter(&manager);
    EXPECT_TRUE(converter.ConvertSurfaceToMesh(node));
    return static_cast<size_t>(node->GetMesh()->GetControlPointsCount());
}

// Without options the importer keeps the surface's own step (2) and reads one integer option; with
// i_NurbDefault=0 and i_NurbStep=4 it reads three and tessellates at step 4.
TEST(ImportMesh, NurbsAreTriangulatedWithTheStepOptions) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        int step;
        bool stepRead;
    } cases[] = {
        {"default step: the surface keeps its own", {}, 2, false},
        {"step option 4", {"i_NurbDefault=0", "i_NurbStep=4"}, 4, true},
    };
    // The two steps must give different vertex counts, or the test could not tell them apart.
    ASSERT_NE(VerticesAtStep(2), VerticesAtStep(4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        f.AddNode("Surface", QuarterCylinder(f.Manager(), 2));
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write(), c.options), 1u);
        const VxHostMesh* mesh = MeshOf(p.host, u"Surface");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertices.size(), VerticesAtStep(c.step));
        EXPECT_EQ(p.host.CallCount("IntOption"), c.stepRead ? 3 : 1);
    }
}

}  // namespace
