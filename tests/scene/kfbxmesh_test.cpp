/*
 * Tests for building meshes. They check how BeginPolygon, AddPolygon and EndPolygon fill the
 * polygon records, the corner list and layer 0's material, texture and UV elements, and how stored
 * polygon streams with complemented terminators parse across split calls. They also cover the
 * out-of-range answers of the polygon queries and how the normal, UV, material and texture
 * initialisers choose mapping and reference modes. ComputeVertexNormals is checked for
 * per-control-point unit normals that match the symmetry of a cube and a sphere. Indices and
 * Layer0 read layer 0's elements and tolerate their absence, while MakeCube and MakeSphere build
 * closed meshes whose normals are known.
 */
#include "scene/kfbxmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/base/alloc_probe.h"

namespace {

using E = KFbxLayerElement;

// The index array is copied into a vector so whole arrays compare at once. A missing element reads
// as empty, the same as an empty array, so tests check presence separately.
std::vector<int> Indices(const KFbxLayerElement* element) {
    if (!element) return {};
    const KFbxArray<int>& a = element->GetIndexArray();
    return std::vector<int>(a.begin(), a.end());
}

// A mesh with no layer gives null, so tests can check for an absent element without crashing.
KFbxLayerElement* Layer0(KFbxMesh& mesh, int type) {
    KFbxLayer* layer = mesh.GetLayer(0);
    return layer ? layer->GetLayerElement(type) : nullptr;
}

// Polygon building ----------------------------------------------------------------

struct PolygonStart {
    int material;
    int texture;
};

struct BuildCase {
    const char* name;
    std::function<void(KFbxMesh&)> setup;
    std::vector<PolygonStart> polygons;  // each gets three corners
    bool materialElement;
    std::vector<int> materialIndices;
    bool textureElement;
    std::vector<int> textureIndices;
};

TEST(KFbxMesh, BeginPolygonFeedsLayer0MaterialAndTextureElements) {
    auto none = [](KFbxMesh&) {};
    // Each case runs on a fresh three-point mesh. The flags say whether layer 0 should end up with
    // a material or texture element, and the vectors give the index arrays expected.
    const BuildCase cases[] = {
        {"no indices", none, {{-1, -1}}, false, {}, false, {}},
        // The first polygon makes the element, which maps nothing yet.
        {"first material", none, {{2, -1}, {3, -1}}, true, {}, false, {}},
        {"first texture", none, {{-1, 1}}, false, {}, true, {}},
        // Only the first polygon makes an element.
        {"second polygon only", none, {{-1, -1}, {4, 5}}, false, {}, false, {}},
        {"materials by polygon",
         [](KFbxMesh& m) { m.InitMaterialIndices(E::eBY_POLYGON); },
         {{0, -1}, {2, -1}, {-1, -1}},
         true,
         {0, 2, -1},
         false,
         {}},
        {"textures by polygon",
         [](KFbxMesh& m) { m.InitTextureIndices(E::eBY_POLYGON); },
         {{-1, 3}, {1, 4}},
         false,
         {},
         true,
         {3, 4}},
        {"materials all same",
         [](KFbxMesh& m) { m.InitMaterialIndices(E::eALL_SAME); },
         {{5, -1}, {6, -1}},
         true,
         {0},
         false,
         {}},
        {"by polygon, reference index",
         [](KFbxMesh& m) {
             m.InitMaterialIndices(E::eBY_POLYGON);
             // With index references, the polygon's material 7 is recorded.
             Layer0(m, E::eMATERIAL)->SetReferenceMode(E::eINDEX);
         },
         {{7, -1}},
         true,
         {7},
         false,
         {}},
        {"by polygon, reference direct",
         [](KFbxMesh& m) {
             m.InitMaterialIndices(E::eBY_POLYGON);
             // With direct references, no index is recorded even though the mapping is by polygon.
             Layer0(m, E::eMATERIAL)->SetReferenceMode(E::eDIRECT);
         },
         {{7, -1}},
         true,
         {},
         false,
         {}},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        KFbxMesh mesh(nullptr);
        // Three control points, so corners 0 to 2 are valid.
        mesh.InitControlPoints(3);
        c.setup(mesh);
        for (const PolygonStart& p : c.polygons) {
            ASSERT_TRUE(mesh.BeginPolygon(p.material, p.texture, 0));
            for (int v = 0; v < 3; ++v) ASSERT_TRUE(mesh.AddPolygon(v));
            mesh.EndPolygon();
        }
        EXPECT_EQ(mesh.GetPolygonCount(), static_cast<int>(c.polygons.size()));
        EXPECT_EQ(mesh.GetPolygonVertexCount(), 3 * static_cast<int>(c.polygons.size()));
        // Every case ends with exactly one layer, whether setup made it or the first polygon did.
        ASSERT_EQ(mesh.GetLayerCount(), 1);
        KFbxLayerElement* materials = Layer0(mesh, E::eMATERIAL);
        KFbxLayerElement* textures = Layer0(mesh, E::eTEXTURE);
        EXPECT_EQ(materials != nullptr, c.materialElement);
        EXPECT_EQ(textures != nullptr, c.textureElement);
        EXPECT_EQ(Indices(materials), c.materialIndices);
        EXPECT_EQ(Indices(textures), c.textureIndices);
    }
}

TEST(KFbxMesh, PolygonRecordsAndCornersFollowTheBuild) {
    KFbxMesh mesh(nullptr);
    // AddPolygon before any BeginPolygon fails and creates no layer.
    EXPECT_FALSE(mesh.AddPolygon(0));  // no polygon begun
    EXPECT_EQ(mesh.GetPolygonVertexCount(), 0);
    EXPECT_EQ(mesh.GetLayerCount(), 0);

    mesh.BeginPolygon(-1, -1, 7);
    for (int v : {4, 5, 6}) mesh.AddPolygon(v);
    // Beginning a new polygon closes the previous one. A begin followed at once by another begin
    // leaves a record of size 0.
    mesh.BeginPolygon(-1, -1, 8);  // an empty polygon in the middle
    mesh.BeginPolygon();
    for (int v : {0, 1, 2, 3}) mesh.AddPolygon(v);

    ASSERT_EQ(mesh.GetPolygonCount(), 3);
    // Records are start, size and group. The empty polygon starts at 3 with size 0 and group 8,
    // and the defaulted third polygon has group -1.
    const KFbxMesh::Polygon expected[] = {{0, 3, 7}, {3, 0, 8}, {3, 4, -1}};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(mesh.GetPolygons()[p].mStart, expected[p].mStart);
        EXPECT_EQ(mesh.GetPolygonSize(p), expected[p].mSize);
        EXPECT_EQ(mesh.GetPolygonGroup(p), expected[p].mGroup);
        EXPECT_EQ(mesh.GetPolygonVertexIndex(p), expected[p].mStart);
    }
    EXPECT_EQ(std::vector<int>(mesh.GetPolygonVertices(), mesh.GetPolygonVertices() + 7),
              (std::vector<int>{4, 5, 6, 0, 1, 2, 3}));
    // The record's size is pinned at 12 bytes, three 4-byte ints.
    EXPECT_EQ(sizeof(KFbxMesh::Polygon), 12u);

    mesh.ClearPolygons();
    EXPECT_EQ(mesh.GetPolygonCount(), 0);
    // Clearing releases the corner array, which then reads back as null.
    EXPECT_EQ(mesh.GetPolygonVertices(), nullptr);
}

// The stored form (a negative value ends a polygon) split at every point must
// give the same polygons as one piece, and leave layer elements alone.
TEST(KFbxMesh, StoredPolygonsInPiecesMatchOnePiece) {
    // A complemented value ends a polygon at that corner. So 0,1,~2 is a triangle, 3,4,5,~6 a
    // quad, ~7 a one-corner polygon, and 8,9 stay open. The corner list keeps the decoded values 0
    // to 9.
    const std::vector<int> values = {0, 1, ~2, 3, 4, 5, ~6, ~7, 8, 9};  // last one open
    // Splits run from 0 to the full length, so an empty first piece and an empty second piece are
    // both covered.
    for (size_t split = 0; split <= values.size(); ++split) {
        KFbxMesh mesh(nullptr);
        mesh.CreateLayer();
        mesh.GetLayer(0)->CreateLayerElement(E::eMATERIAL)->SetMappingMode(E::eBY_POLYGON);
        mesh.GetLayer(0)->GetLayerElement(E::eMATERIAL)->SetReferenceMode(E::eINDEX_TO_DIRECT);
        // The open flag carries the unfinished polygon from the first call into the second, so
        // both calls must share this variable.
        bool open = false;
        ASSERT_TRUE(mesh.AddStoredPolygons(values.data(), int(split), open));
        ASSERT_TRUE(
            mesh.AddStoredPolygons(values.data() + split, int(values.size() - split), open));
        // The stream ends on 9, which is not complemented, so the last polygon is still open.
        EXPECT_TRUE(open) << split;
        ASSERT_EQ(mesh.GetPolygonCount(), 4) << split;
        const KFbxMesh::Polygon expected[] = {{0, 3, -1}, {3, 4, -1}, {7, 1, -1}, {8, 2, -1}};
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(mesh.GetPolygons()[p].mStart, expected[p].mStart) << split;
            EXPECT_EQ(mesh.GetPolygonSize(p), expected[p].mSize) << split;
        }
        EXPECT_EQ(std::vector<int>(mesh.GetPolygonVertices(), mesh.GetPolygonVertices() + 10),
                  (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // The material element maps by polygon, yet stored polygons add no indices to it.
        EXPECT_TRUE(Indices(Layer0(mesh, E::eMATERIAL)).empty());
    }
}

TEST(KFbxMesh, GetPolygonVertexAnswersMinusOneOutOfRange) {
    KFbxMesh mesh(nullptr);
    mesh.BeginPolygon(-1, -1, 0);
    for (int v : {10, 11, 12}) mesh.AddPolygon(v);
    struct Case {
        int polygon, corner, expected;
    };
    // Negative, past-the-end and INT32_MAX polygon or corner indices all give -1.
    const Case cases[] = {{0, 0, 10}, {0, 2, 12},  {0, 3, -1},        {0, -1, -1},
                          {1, 0, -1}, {-1, 0, -1}, {INT32_MAX, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polygon << "," << c.corner);
        EXPECT_EQ(mesh.GetPolygonVertex(c.polygon, c.corner), c.expected);
    }
    EXPECT_EQ(mesh.GetPolygonSize(1), -1);
    EXPECT_EQ(mesh.GetPolygonSize(-1), -1);
    EXPECT_EQ(mesh.GetPolygonVertexIndex(1), -1);
}

// Normals, UVs, material and texture indices ---------------------------------------

TEST(KFbxMesh, InitNormalsChoosesTheMapping) {
    struct Case {
        int controlPoints, count;
        int mapping, normals;
    };
    // A count of 0, or one equal to the number of control points, maps by control point with one
    // normal per point. Any other count maps by polygon vertex with that many normals. So 8 points
    // with 24 gives 24 by polygon vertex, and 0 points with 0 gives none by control point.
    const Case cases[] = {
        {8, 0, E::eBY_CONTROL_POINT, 8},    {8, 8, E::eBY_CONTROL_POINT, 8},
        {8, 24, E::eBY_POLYGON_VERTEX, 24}, {8, 1, E::eBY_POLYGON_VERTEX, 1},
        {0, 0, E::eBY_CONTROL_POINT, 0},    {0, 5, E::eBY_POLYGON_VERTEX, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.controlPoints << " points, count " << c.count);
        KFbxMesh mesh(nullptr);
        mesh.InitControlPoints(c.controlPoints);
        ASSERT_TRUE(mesh.InitNormals(c.count));
        KFbxLayerElement* normals = Layer0(mesh, E::eNORMAL);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetMappingMode(), c.mapping);
        EXPECT_STREQ(E::GetMappingModeName(normals->GetMappingMode()),
                     c.mapping == E::eBY_CONTROL_POINT ? "ByVertice" : "ByPolygonVertex");
        EXPECT_EQ(normals->GetReferenceMode(), E::eDIRECT);
        EXPECT_EQ(mesh.GetNormalsCount(), c.normals);
    }
    KFbxMesh mesh(nullptr);
    // A negative count fails and allocates no normals.
    EXPECT_FALSE(mesh.InitNormals(-1));
    EXPECT_EQ(mesh.GetNormals(), nullptr);
}

TEST(KFbxMesh, SetControlPointAtGrowsPointsAndNormalsTogether) {
    KFbxMesh mesh(nullptr);
    // On an empty mesh, index 4 grows points and normals to 5. The new points are zero, and the
    // normals are mapped by control point.
    ASSERT_TRUE(mesh.SetControlPointAt(KgeTVector(1, 2, 3), KgeTVector(0, 0, 1), 4));
    ASSERT_EQ(mesh.GetControlPointsCount(), 5);
    ASSERT_EQ(mesh.GetNormalsCount(), 5);
    EXPECT_EQ(mesh.GetControlPoints()[4], KgeTVector(1, 2, 3));
    EXPECT_EQ(mesh.GetNormals()[4], KgeTVector(0, 0, 1));
    EXPECT_EQ(mesh.GetControlPoints()[0], KgeTVector(0, 0, 0));
    EXPECT_EQ(Layer0(mesh, E::eNORMAL)->GetMappingMode(), E::eBY_CONTROL_POINT);
    EXPECT_FALSE(mesh.SetControlPointAt(KgeTVector(), KgeTVector(), -1));
    // The overload without a normal, used at an existing index, leaves the count unchanged.
    ASSERT_TRUE(mesh.SetControlPointAt(KgeTVector(7, 7, 7), 2));
    EXPECT_EQ(mesh.GetControlPointsCount(), 5);
}

TEST(KFbxMesh, UVIndicesFollowTheMode) {
    struct Case {
        int mode, mapping, reference, answeredMapping;
        bool indexed;  // AddPolygon's UV indices are kept
    };
    // Mode 1 maps by control point, mode 2 by polygon vertex with index-to-direct references, and
    // mode 4 all-same; modes 3 and 0 map to none. GetTextureUVMappingMode answers none for mode 4,
    // and only mode 2 keeps the UV indices passed to AddPolygon.
    const Case cases[] = {
        {1, E::eBY_CONTROL_POINT, E::eDIRECT, E::eBY_CONTROL_POINT, false},
        {2, E::eBY_POLYGON_VERTEX, E::eINDEX_TO_DIRECT, E::eBY_POLYGON_VERTEX, true},
        {4, E::eALL_SAME, E::eDIRECT, E::eNONE, false},
        {3, E::eNONE, E::eDIRECT, E::eNONE, false},
        {0, E::eNONE, E::eDIRECT, E::eNONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KFbxMesh mesh(nullptr);
        // This UV is added before initialisation, so the check below shows that initialising
        // clears it.
        mesh.AddTextureUV(9, 9);
        ASSERT_TRUE(mesh.InitTextureUVIndices(c.mode));
        EXPECT_EQ(mesh.GetTextureUVCount(), 0);  // cleared
        KFbxLayerElement* uvs = Layer0(mesh, E::eUV);
        EXPECT_EQ(uvs->GetMappingMode(), c.mapping);
        EXPECT_EQ(uvs->GetReferenceMode(), c.reference);
        EXPECT_EQ(mesh.GetTextureUVMappingMode(), c.answeredMapping);

        // After the clear, the first UV added gets index 0.
        EXPECT_EQ(mesh.AddTextureUV(0.25, 0.75), 0);
        mesh.BeginPolygon();
        mesh.AddPolygon(0, 0);
        mesh.AddPolygon(1, 0);
        mesh.AddPolygon(2, -1);  // no UV index for this corner
        // Only two indices are stored, because the corner with -1 adds none.
        EXPECT_EQ(Indices(uvs), c.indexed ? (std::vector<int>{0, 0}) : std::vector<int>{});
        EXPECT_EQ(mesh.GetTextureUVIndex(0, 0), c.indexed ? 0 : -1);
        // The third corner lies beyond the two stored indices.
        EXPECT_EQ(mesh.GetTextureUVIndex(0, 2), -1);
        EXPECT_EQ(mesh.GetTextureUVIndex(0, 3), -1);
        EXPECT_EQ(mesh.GetTextureUVIndex(1, 0), -1);
        EXPECT_EQ(mesh.GetTextureUV()[0], KFbxVector2(0.25, 0.75));
    }
}

// The UV element appears only once a corner carries a non-negative UV index. It is created with no
// mapping and keeps no indices.
TEST(KFbxMesh, AUVIndexMakesTheUVElement) {
    KFbxMesh mesh(nullptr);
    mesh.BeginPolygon();
    mesh.AddPolygon(0);
    EXPECT_EQ(Layer0(mesh, E::eUV), nullptr);
    mesh.AddPolygon(1, 3);
    ASSERT_NE(Layer0(mesh, E::eUV), nullptr);
    EXPECT_EQ(Layer0(mesh, E::eUV)->GetMappingMode(), E::eNONE);
    EXPECT_TRUE(Indices(Layer0(mesh, E::eUV)).empty());
    EXPECT_EQ(mesh.GetTextureUVIndex(0, 1), -1);
    EXPECT_EQ(mesh.GetTextureUVMappingMode(), 0);
    // InitTextureUV then sizes the UV array directly.
    ASSERT_TRUE(mesh.InitTextureUV(4));
    EXPECT_EQ(mesh.GetTextureUVCount(), 4);
}

TEST(KFbxMesh, MaterialAndTextureIndexInitialisers) {
    struct Case {
        bool textures;
        int mode, controlPoints;
        int mapping;
        std::vector<int> indices;
    };
    // Materials: mode 1 maps by control point with one zero per point, mode 3 by polygon with no
    // indices yet, and modes 4, 2 and 0 all-same with a single 0. Textures: mode 3 maps by
    // polygon, and modes 4 and 1 map all-same.
    const Case cases[] = {
        {false, 1, 8, E::eBY_CONTROL_POINT, std::vector<int>(8, 0)},
        {false, 1, 0, E::eBY_CONTROL_POINT, {}},
        {false, 3, 8, E::eBY_POLYGON, {}},
        {false, 4, 8, E::eALL_SAME, {0}},
        {false, 2, 8, E::eALL_SAME, {0}},
        {false, 0, 8, E::eALL_SAME, {0}},
        {true, 3, 8, E::eBY_POLYGON, {}},
        {true, 4, 8, E::eALL_SAME, {0}},
        {true, 1, 8, E::eALL_SAME, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.textures ? "textures " : "materials ") << c.mode
                                        << " with " << c.controlPoints << " points");
        KFbxMesh mesh(nullptr);
        mesh.InitControlPoints(c.controlPoints);
        // Indices left over from an earlier initialisation are cleared.
        if (c.textures) {
            // Initialising all-same first leaves an index behind, which the second initialisation
            // must clear.
            mesh.InitTextureIndices(E::eALL_SAME);
            ASSERT_TRUE(mesh.InitTextureIndices(c.mode));
        } else {
            mesh.InitMaterialIndices(E::eALL_SAME);
            ASSERT_TRUE(mesh.InitMaterialIndices(c.mode));
        }
        KFbxArray<int>* indices = c.textures ? mesh.GetTextureIndices() : mesh.GetMaterialIndices();
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(std::vector<int>(indices->begin(), indices->end()), c.indices);
        EXPECT_EQ(c.textures ? mesh.GetTextureMappingMode() : mesh.GetMaterialMappingMode(),
                  c.mapping);
        EXPECT_EQ(Layer0(mesh, c.textures ? E::eTEXTURE : E::eMATERIAL)->GetReferenceMode(),
                  E::eINDEX_TO_DIRECT);
    }
    KFbxMesh mesh(nullptr);
    // With no layer, the index array is null and the mapping answers 0.
    EXPECT_EQ(mesh.GetMaterialIndices(), nullptr);
    EXPECT_EQ(mesh.GetMaterialMappingMode(), 0);
    mesh.InitMaterialIndices(E::eALL_SAME);
    Layer0(mesh, E::eMATERIAL)->SetReferenceMode(E::eDIRECT);
    // Direct references hide the index array; switching to index references exposes it again.
    EXPECT_EQ(mesh.GetMaterialIndices(), nullptr);
    Layer0(mesh, E::eMATERIAL)->SetReferenceMode(E::eINDEX);
    EXPECT_NE(mesh.GetMaterialIndices(), nullptr);
}

// ComputeVertexNormals ----------------------------------------------------------------

// A unit cube, corners (x, y, z) in {0, 1}^3 at index x + 2y + 4z, its six
// faces counter-clockwise seen from outside.
void MakeCube(KFbxMesh& mesh) {
    mesh.InitControlPoints(8);
    for (int i = 0; i < 8; ++i)
        mesh.GetControlPoints()[i] = KgeTVector(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    // The first face lies on z = 0. Going 0 to 2 to 3 turns its normal toward -z, which is outward
    // and matches the winding used for every face.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& face : faces) {
        // Each BeginPolygon closes the previous polygon, so no EndPolygon is needed.
        mesh.BeginPolygon();
        for (int v : face) mesh.AddPolygon(v);
    }
}

void ExpectNear(const KgeTVector& actual, const KgeTVector& expected, double tolerance) {
    // All four components are compared, including the fourth, which the expected vectors set to 1.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

TEST(KFbxMesh, CubeVertexNormalsPointAlongTheDiagonals) {
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        KFbxMesh mesh(nullptr);
        MakeCube(mesh);
        // Twenty-four is six faces times four corners, so these normals start mapped by polygon
        // vertex.
        mesh.InitNormals(24);  // by polygon corner: must become by control point
        ASSERT_TRUE(mesh.ComputeVertexNormals(clockwise));
        ASSERT_EQ(mesh.GetNormalsCount(), 8);
        EXPECT_EQ(Layer0(mesh, E::eNORMAL)->GetMappingMode(), E::eBY_CONTROL_POINT);
        // Each corner sits on three faces whose unit corner normals add up to
        // (±1, ±1, ±1): the normal is that diagonal over √3, outward.
        double s = (clockwise ? -1.0 : 1.0) / std::sqrt(3.0);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // 2*bit-1 maps bit 0 to -1 and bit 1 to +1. Corner 7 at (1,1,1) thus expects (s, s,
            // s).
            KgeTVector expected(s * (2 * (i & 1) - 1), s * (2 * ((i >> 1) & 1) - 1),
                                s * (2 * ((i >> 2) & 1) - 1), 1.0);
            ExpectNear(mesh.GetNormals()[i], expected, 1e-12);
        }
    }
}

TEST(KFbxMesh, VertexNormalsOfUnusedPointsAndHostileCorners) {
    KFbxMesh mesh(nullptr);
    mesh.InitControlPoints(5);  // point 4 is on no polygon
    KgeTVector* p = mesh.GetControlPoints();
    // The triangle 0,1,2 lies in z = 0, and (2,0,0) x (0,3,0) = (0,0,6) points toward +z, so its
    // three corners expect +z.
    p[0] = KgeTVector(0, 0, 0);
    p[1] = KgeTVector(2, 0, 0);
    p[2] = KgeTVector(0, 3, 0);
    p[3] = KgeTVector(0, 0, 5);
    mesh.BeginPolygon();
    for (int v : {0, 1, 2}) mesh.AddPolygon(v);
    // Corners on points that do not exist take no part, nor do their neighbours.
    mesh.BeginPolygon();
    for (int v : {3, 99, -4}) mesh.AddPolygon(v);
    mesh.BeginPolygon();  // empty polygon
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    ASSERT_EQ(mesh.GetNormalsCount(), 5);
    for (int i = 0; i < 3; ++i) ExpectNear(mesh.GetNormals()[i], KgeTVector(0, 0, 1), 1e-12);
    // Points with no valid contribution get a zero normal with fourth component 1, compared
    // exactly.
    ExpectNear(mesh.GetNormals()[3], KgeTVector(0, 0, 0, 1), 0.0);
    ExpectNear(mesh.GetNormals()[4], KgeTVector(0, 0, 0, 1), 0.0);
}

// A latitude-longitude sphere of radius 2: triangle fans at the poles, quads
// between, rings symmetric about the equator, faces counter-clockwise from
// outside. Points: north pole, rings 1..rings-1 of `slices` points, south pole.
struct Sphere {
    int rings, slices;
    // Slice indices wrap modulo slices, so slice j + 1 on the last slice returns to slice 0. With
    // 8 rings and 12 slices, Point(7, 11) is 84 and South is 85, for 86 points in all.
    int Point(int ring, int slice) const { return 1 + (ring - 1) * slices + slice % slices; }
    int South() const { return 1 + (rings - 1) * slices; }
};

void MakeSphere(KFbxMesh& mesh, const Sphere& s) {
    mesh.InitControlPoints(s.South() + 1);
    KgeTVector* p = mesh.GetControlPoints();
    p[0] = KgeTVector(0, 0, 2);
    p[s.South()] = KgeTVector(0, 0, -2);
    for (int r = 1; r < s.rings; ++r) {
        // Theta is the polar angle from the north pole, so ring r sits at pi * r / rings.
        double theta = std::numbers::pi * r / s.rings;
        for (int j = 0; j < s.slices; ++j) {
            double phi = 2 * std::numbers::pi * j / s.slices;
            p[s.Point(r, j)] = KgeTVector(2 * std::sin(theta) * std::cos(phi),
                                          2 * std::sin(theta) * std::sin(phi), 2 * std::cos(theta));
        }
    }
    for (int j = 0; j < s.slices; ++j) {
        mesh.BeginPolygon();
        for (int v : {0, s.Point(1, j), s.Point(1, j + 1)}) mesh.AddPolygon(v);
        for (int r = 1; r + 1 < s.rings; ++r) {
            mesh.BeginPolygon();
            for (int v :
                 {s.Point(r, j), s.Point(r + 1, j), s.Point(r + 1, j + 1), s.Point(r, j + 1)})
                mesh.AddPolygon(v);
        }
        mesh.BeginPolygon();
        for (int v : {s.South(), s.Point(s.rings - 1, j + 1), s.Point(s.rings - 1, j)})
            mesh.AddPolygon(v);
    }
}

TEST(KFbxMesh, SphereVertexNormalsAgreeWithItsSymmetry) {
    // With 8 rings, ring 4 lies on the equator, which the 2 * r == rings check below picks out.
    const Sphere sphere{8, 12};
    KFbxMesh mesh(nullptr);
    MakeSphere(mesh, sphere);
    ASSERT_TRUE(mesh.ComputeVertexNormals());
    const KgeTVector* n = mesh.GetNormals();
    const KgeTVector* p = mesh.GetControlPoints();
    // The poles: every fan triangle contributes the same tilt around the axis,
    // so the sum points straight along it.
    ExpectNear(n[0], KgeTVector(0, 0, 1), 1e-12);
    ExpectNear(n[sphere.South()], KgeTVector(0, 0, -1), 1e-12);
    for (int r = 1; r < sphere.rings; ++r) {
        for (int j = 0; j < sphere.slices; ++j) {
            SCOPED_TRACE(testing::Message() << "ring " << r << " slice " << j);
            const KgeTVector& normal = n[sphere.Point(r, j)];
            // Dividing by the radius 2 makes the radial direction a unit vector.
            KgeTVector radial = p[sphere.Point(r, j)] / 2.0;
            EXPECT_NEAR(normal.Length(), 1.0, 1e-12);
            // Mirror symmetry across the point's meridian plane: the normal
            // has no component along the parallel.
            double phi = 2 * std::numbers::pi * j / sphere.slices;
            // (-sin phi, cos phi) is the direction along the parallel at this slice.
            EXPECT_NEAR(-std::sin(phi) * normal[0] + std::cos(phi) * normal[1], 0.0, 1e-12);
            // On the equator the rings above and below mirror each other: the
            // normal is exactly radial. Elsewhere it tilts by a few degrees at most.
            if (2 * r == sphere.rings) {
                ExpectNear(normal, KgeTVector(radial[0], radial[1], radial[2], 1.0), 1e-12);
            } else {
                // Requiring a dot product above cos 5 degrees keeps the normal within 5 degrees of
                // radial.
                EXPECT_GT(normal.DotProduct(radial), std::cos(5.0 * KGE_DEG_TO_RAD));
            }
            // Rings mirrored through the equator have mirrored normals.
            const KgeTVector& mirror = n[sphere.Point(sphere.rings - r, j)];
            EXPECT_NEAR(mirror[0], normal[0], 1e-12);
            EXPECT_NEAR(mirror[2], -normal[2], 1e-12);
        }
    }
}

TEST(KFbxMesh, BuildingStopsCleanlyWhenMemoryRunsOut) {
    KFbxMesh mesh(nullptr);
    mesh.BeginPolygon();
    for (int i = 0; i < 16; ++i) mesh.AddPolygon(i);  // fills the first block of corners
    {
        // With a count of 0 the next allocation fails, which here is the one that would grow the
        // corner array. The probe ends at the closing brace, so later allocations succeed.
        AllocProbe probe(0);
        EXPECT_FALSE(mesh.AddPolygon(16));
    }
    // The failed add leaves the count at 16 rather than 17.
    EXPECT_EQ(mesh.GetPolygonVertexCount(), 16);
    int sizes = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) sizes += mesh.GetPolygonSize(p);
    // Polygon sizes must still sum to the corner count, so a failed add must not raise the open
    // polygon's size.
    EXPECT_EQ(sizes, mesh.GetPolygonVertexCount());
}

}  // namespace
