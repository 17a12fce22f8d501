/*
 * Tests KFbxResolveCorners, KFbxResolveCorner and KFbxResolvePolygons. Each turns a layer
 * element's mapping and reference modes into one value index per corner or per polygon of a mesh,
 * with -1 where nothing resolves, and returns a bitmask of issue flags. A table covers every
 * mapping with every reference, modes outside the tables, empty, short and out-of-range index
 * arrays, and the option that reads an empty index as direct. Every case is checked for the whole
 * mesh and again corner by corner, so both entry points must agree.
 */
#include "scene/kfbxlayerelementresolve.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/kfbxmesh.h"

namespace {

using E = KFbxLayerElement;
using Values = std::vector<int>;

// Four control points; a triangle (0, 1, 2) and a quad (0, 2, 3, 1): seven
// corners on control points 0 1 2 | 0 2 3 1.
void MakeMesh(KFbxMesh& mesh, const Values& corners = {0, 1, 2, 0, 2, 3, 1}) {
    // The default corners lie on control points 0 1 2 | 0 2 3 1.
    mesh.InitControlPoints(4);
    mesh.BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh.AddPolygon(corners[i]);
    mesh.BeginPolygon();
    for (int i = 3; i < 7; ++i) mesh.AddPolygon(corners[i]);
}

// One row per element setup: its modes, how many direct values it holds, its index array, the
// options passed, the expected value for each of the seven corners, and the exact issue mask.
struct Case {
    const char* name;
    int mapping;
    int reference;
    int directCount;  // UV values held
    Values index;
    unsigned options;
    Values expected;
    unsigned issues;
};

// Marks a corner for which no value resolves.
const int kNo = -1;
// An empty index array is also reported as short, so both bits are set.
const unsigned kEmpty = eRESOLVE_EMPTY_INDEX | eRESOLVE_SHORT_INDEX;
// With this option an empty index reads as direct by control point, yet eRESOLVE_EMPTY_INDEX is
// still reported: the corner case gives 0 1 2 0 2 3 1.
const unsigned kAsDirect = eRESOLVE_EMPTY_INDEX_AS_DIRECT;

// Mappings 1–4 are by control point, by corner, by polygon and all same; references 0–2 are
// direct, index and index to direct. For example, "control point, index" with index {7, 6, 5, 4}
// over corners on points 0 1 2 0 2 3 1 gives 7 6 5 7 5 4 6. Plain index values are returned as
// they stand, with no direct array to bound them.
const Case kCases[] = {
    // Well-formed elements: every mapping with every reference.
    {"control point, direct", 1, 0, 4, {}, 0, {0, 1, 2, 0, 2, 3, 1}, 0},
    {"control point, index", 1, 1, 0, {7, 6, 5, 4}, 0, {7, 6, 5, 7, 5, 4, 6}, 0},
    {"control point, index to direct", 1, 2, 4, {3, 2, 1, 0}, 0, {3, 2, 1, 3, 1, 0, 2}, 0},
    {"corner, direct", 2, 0, 7, {}, 0, {0, 1, 2, 3, 4, 5, 6}, 0},
    {"corner, index", 2, 1, 0, {9, 8, 7, 6, 5, 4, 3}, 0, {9, 8, 7, 6, 5, 4, 3}, 0},
    {"corner, index to direct", 2, 2, 3, {2, 1, 0, 0, 1, 2, 2}, 0, {2, 1, 0, 0, 1, 2, 2}, 0},
    {"polygon, direct", 3, 0, 2, {}, 0, {0, 0, 0, 1, 1, 1, 1}, 0},
    {"polygon, index", 3, 1, 0, {5, 9}, 0, {5, 5, 5, 9, 9, 9, 9}, 0},
    {"polygon, index to direct", 3, 2, 2, {1, 0}, 0, {1, 1, 1, 0, 0, 0, 0}, 0},
    {"all same, direct", 4, 0, 1, {}, 0, {0, 0, 0, 0, 0, 0, 0}, 0},
    {"all same, index", 4, 1, 0, {3}, 0, {3, 3, 3, 3, 3, 3, 3}, 0},
    {"all same, index to direct", 4, 2, 2, {1}, 0, {1, 1, 1, 1, 1, 1, 1}, 0},
    // Nothing mapped, or modes outside the tables.
    {"no mapping", 0, 0, 4, {}, 0, Values(7, kNo), eRESOLVE_NO_MAPPING},
    {"mapping 7", 7, 2, 4, {0, 0, 0, 0}, 0, Values(7, kNo), eRESOLVE_NO_MAPPING},
    {"mapping -1", -1, 0, 4, {}, 0, Values(7, kNo), eRESOLVE_NO_MAPPING},
    {"reference 5", 2, 5, 7, {0, 1, 2, 3, 4, 5, 6}, 0, Values(7, kNo), eRESOLVE_NO_MAPPING},
    // Empty index arrays.
    {"control point, empty index", 1, 2, 4, {}, 0, Values(7, kNo), kEmpty},
    {"corner, empty index", 2, 2, 4, {}, 0, Values(7, kNo), kEmpty},
    {"polygon, empty index", 3, 1, 0, {}, 0, Values(7, kNo), kEmpty},
    {"all same, empty index", 4, 2, 1, {}, 0, Values(7, kNo), kEmpty},
    // Short index arrays: the corners beyond them answer -1.
    {"control point, short index",
     1,
     2,
     4,
     {3, 2},
     0,
     {3, 2, kNo, 3, kNo, kNo, 2},
     eRESOLVE_SHORT_INDEX},
    {"corner, short index",
     2,
     2,
     3,
     {2, 1, 0},
     0,
     {2, 1, 0, kNo, kNo, kNo, kNo},
     eRESOLVE_SHORT_INDEX},
    {"polygon, short index", 3, 1, 0, {5}, 0, {5, 5, 5, kNo, kNo, kNo, kNo}, eRESOLVE_SHORT_INDEX},
    // Values outside the direct array (or negative).
    {"corner, direct array too short",
     2,
     0,
     5,
     {},
     0,
     {0, 1, 2, 3, 4, kNo, kNo},
     eRESOLVE_OUT_OF_RANGE},
    {"control point, no direct values", 1, 0, 0, {}, 0, Values(7, kNo), eRESOLVE_OUT_OF_RANGE},
    {"corner, indices out of range",
     2,
     2,
     3,
     {0, 3, -1, 2, 1000, INT32_MIN, 1},
     0,
     {0, kNo, kNo, 2, kNo, kNo, 1},
     eRESOLVE_OUT_OF_RANGE},
    {"control point, negative index",
     1,
     1,
     0,
     {0, -1, 2, 3},
     0,
     {0, kNo, 2, 0, 2, 3, kNo},
     eRESOLVE_OUT_OF_RANGE},
    {"all same, index past direct", 4, 2, 1, {1}, 0, Values(7, kNo), eRESOLVE_OUT_OF_RANGE},
    // Empty index arrays read as direct by control point (mapping 4: item 0).
    {"as direct: corner", 2, 2, 4, {}, kAsDirect, {0, 1, 2, 0, 2, 3, 1}, eRESOLVE_EMPTY_INDEX},
    {"as direct: polygon", 3, 1, 4, {}, kAsDirect, {0, 1, 2, 0, 2, 3, 1}, eRESOLVE_EMPTY_INDEX},
    {"as direct: all same", 4, 2, 1, {}, kAsDirect, Values(7, 0), eRESOLVE_EMPTY_INDEX},
    {"as direct: too few values",
     2,
     2,
     2,
     {},
     kAsDirect,
     {0, 1, kNo, 0, kNo, kNo, 1},
     eRESOLVE_EMPTY_INDEX | eRESOLVE_OUT_OF_RANGE},
    {"as direct: indices present", 2, 2, 3, {2, 2, 2, 2, 2, 2, 2}, kAsDirect, Values(7, 2), 0},
    {"as direct: no mapping",
     0,
     2,
     4,
     {},
     kAsDirect,
     Values(7, kNo),
     eRESOLVE_EMPTY_INDEX | eRESOLVE_NO_MAPPING},
};

void Fill(KFbxLayerElementUV& uvs, const Case& c) {
    uvs.SetMappingMode(c.mapping);
    uvs.SetReferenceMode(c.reference);
    // Direct value i is (i, i), so each position holds a distinct value.
    for (int i = 0; i < c.directCount; ++i) uvs.GetDirectArray().Add(KFbxVector2(i, i));
    for (int v : c.index) uvs.GetIndexArray().Add(v);
    // Keep the arrays exactly sized so that a read past them is caught.
    uvs.GetDirectArray().Compact();
    uvs.GetIndexArray().Compact();
}

TEST(KFbxResolveCorners, EveryMappingAndReference) {
    KFbxMesh mesh(nullptr);
    MakeMesh(mesh);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KFbxLayerElementUV uvs;
        Fill(uvs, c);
        KFbxArray<int> values;
        EXPECT_EQ(KFbxResolveCorners(mesh, uvs, values, c.options), c.issues);
        EXPECT_EQ(Values(values.begin(), values.end()), c.expected);
        // One corner at a time gives the same values.
        int k = 0;
        // k walks the corners polygon by polygon, matching the flat order of the expected values.
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            for (int i = 0; i < mesh.GetPolygonSize(p); ++i, ++k) {
                unsigned issues = 0;
                EXPECT_EQ(KFbxResolveCorner(mesh, uvs, p, i, c.options, &issues), c.expected[k])
                    << "corner " << k;
                // A single corner may report fewer issues than the whole mesh, since a corner that
                // resolves cleanly reports none, but it may never report an issue the whole mesh
                // lacks.
                EXPECT_EQ(issues & ~c.issues, 0u) << "corner " << k;
            }
        }
    }
}

TEST(KFbxResolveCorners, CornersOnMissingControlPoints) {
    KFbxMesh mesh(nullptr);
    // Corners -5 and 77 name no control point of the four.
    MakeMesh(mesh, {0, 1, 2, 0, -5, 3, 77});
    struct Row {
        const char* name;
        int reference;
        Values index;
        Values expected;
    };
    // Even with direct reference those corners give -1. With index {3, 2, 1, 0}, the corner on
    // point 3 gets 0.
    const Row rows[] = {
        {"direct", E::eDIRECT, {}, {0, 1, 2, 0, kNo, 3, kNo}},
        {"index to direct", E::eINDEX_TO_DIRECT, {3, 2, 1, 0}, {3, 2, 1, 3, kNo, 0, kNo}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KFbxLayerElementNormal normals;
        normals.SetMappingMode(E::eBY_CONTROL_POINT);
        normals.SetReferenceMode(r.reference);
        normals.GetDirectArray().SetCount(4);
        for (int v : r.index) normals.GetIndexArray().Add(v);
        KFbxArray<int> values;
        unsigned issues = KFbxResolveCorners(mesh, normals, values);
        // The exact flags for a missing control point are not fixed here, only that some flag is
        // set.
        EXPECT_NE(issues, 0u);
        EXPECT_EQ(Values(values.begin(), values.end()), r.expected);
    }
}

TEST(KFbxResolveCorners, ElementsWithoutDirectValues) {
    KFbxMesh mesh(nullptr);
    MakeMesh(mesh);
    KFbxLayerElementPolygonGroup groups;
    groups.SetMappingMode(E::eBY_POLYGON);
    groups.SetReferenceMode(E::eINDEX);
    // Polygon groups with plain index need no direct array: the values 4 and 6 come back as they
    // are.
    groups.GetIndexArray().Add(4);
    groups.GetIndexArray().Add(6);
    KFbxArray<int> values;
    EXPECT_EQ(KFbxResolveCorners(mesh, groups, values), 0u);
    EXPECT_EQ(Values(values.begin(), values.end()), (Values{4, 4, 4, 6, 6, 6, 6}));
    // Indexed to a direct array it does not have: nothing resolves.
    groups.SetReferenceMode(E::eINDEX_TO_DIRECT);
    // The same indices now point into an empty direct array, so none resolves.
    EXPECT_EQ(KFbxResolveCorners(mesh, groups, values), unsigned{eRESOLVE_OUT_OF_RANGE});
    // The values array is overwritten rather than appended to, so it holds 7 entries, not 14.
    EXPECT_EQ(Values(values.begin(), values.end()), Values(7, kNo));
}

TEST(KFbxResolveCorners, OutOfRangeCornersAndEmptyMeshes) {
    KFbxMesh mesh(nullptr);
    MakeMesh(mesh);
    KFbxLayerElementUV uvs;
    uvs.SetMappingMode(E::eALL_SAME);
    uvs.GetDirectArray().Add(KFbxVector2());
    // A triangle has no corner 3, there is no polygon 2, and negative polygon or corner numbers
    // are out of range.
    for (auto [p, i] : {std::pair{0, 3}, {2, 0}, {-1, 0}, {1, -1}}) {
        unsigned issues = 0;
        EXPECT_EQ(KFbxResolveCorner(mesh, uvs, p, i, 0, &issues), kNo);
        EXPECT_EQ(issues, unsigned{eRESOLVE_OUT_OF_RANGE});
    }
    KFbxMesh empty(nullptr);
    KFbxArray<int> values;
    // Content already in the output is cleared even when the mesh has no corners.
    values.Add(5);
    EXPECT_EQ(KFbxResolveCorners(empty, uvs, values), 0u);
    EXPECT_EQ(values.GetCount(), 0);
}

TEST(KFbxResolvePolygons, OneValuePerPolygon) {
    KFbxMesh mesh(nullptr);
    MakeMesh(mesh);
    // A polygon without corners still gets its own value.
    mesh.BeginPolygon();  // a third polygon without corners
    struct Row {
        const char* name;
        int mapping, reference, directCount;
        Values index;
        Values expected;
        unsigned issues;
    };
    // Direct reference by polygon gives 0, 1, 2; a short index {1} covers only the first polygon;
    // per-corner and per-control-point mappings are refused as unmapped.
    const Row rows[] = {
        {"by polygon, index", 3, 1, 0, {4, 2, 7}, {4, 2, 7}, 0},
        {"by polygon, index to direct", 3, 2, 2, {1, 0, 1}, {1, 0, 1}, 0},
        {"by polygon, direct", 3, 0, 3, {}, {0, 1, 2}, 0},
        {"by polygon, short index", 3, 2, 2, {1}, {1, kNo, kNo}, eRESOLVE_SHORT_INDEX},
        {"all same, index to direct", 4, 2, 1, {0}, {0, 0, 0}, 0},
        {"all same, empty index", 4, 2, 1, {}, {kNo, kNo, kNo}, kEmpty},
        {"by corner", 2, 2, 1, {0, 0, 0, 0, 0, 0, 0}, {kNo, kNo, kNo}, eRESOLVE_NO_MAPPING},
        {"by control point", 1, 0, 4, {}, {kNo, kNo, kNo}, eRESOLVE_NO_MAPPING},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KFbxLayerElementMaterial materials;
        materials.SetMappingMode(r.mapping);
        materials.SetReferenceMode(r.reference);
        materials.GetDirectArray().SetCount(r.directCount);
        for (int v : r.index) materials.GetIndexArray().Add(v);
        KFbxArray<int> values;
        EXPECT_EQ(KFbxResolvePolygons(mesh, materials, values), r.issues);
        EXPECT_EQ(Values(values.begin(), values.end()), r.expected);
    }
}

}  // namespace
