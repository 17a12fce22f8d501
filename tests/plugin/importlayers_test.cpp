// Layer elements read per polygon corner and per polygon.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/importlayers.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The unit cube: 8 control points, 6 quadrilaterals.
constexpr int kCubeCorners[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// Eight control points and six quadrilaterals, with each polygon begun before its four corners are
// added, give 24 corners in kCubeCorners order. CreateLayer makes sure the mesh has a layer.
KFbxMesh* MakeCube(KFbxSdkManager& manager) {
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    mesh->InitControlPoints(8);
    for (const auto& quad : kCubeCorners) {
        mesh->BeginPolygon();
        for (int c : quad) mesh->AddPolygon(c);
    }
    mesh->CreateLayer();
    return mesh;
}

// Records a failure if MapCorners reports false, and copies the result into a std::vector so that
// EXPECT_EQ can compare it.
std::vector<uint32_t> Corners(const KFbxMesh& mesh, const KFbxLayerElement& e) {
    KFbxArray<uint32_t> out;
    EXPECT_TRUE(MapCorners(mesh, e, out));
    return std::vector<uint32_t>(out.begin(), out.end());
}

// The control-point index of each of the 24 corners in polygon order. This is what mapping by
// control point must give.
std::vector<uint32_t> CubeControlPoints() {
    std::vector<uint32_t> out;
    for (const auto& quad : kCubeCorners)
        for (int c : quad) out.push_back(static_cast<uint32_t>(c));
    return out;
}

// The values 0 to n−1, which direct mapping by corner gives when the direct array has n entries.
std::vector<uint32_t> Range(uint32_t n) {
    std::vector<uint32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

// From the case labels, mapping 1 is by control point, 2 by corner, 3 by polygon and 4 all same,
// while reference 0 is direct and 2 is indexed.
TEST(MapCorners, EachMappingAndReference) {
    KFbxSdkManager manager;
    KFbxMesh* cube = MakeCube(manager);
    const std::vector<uint32_t> reversed = [] {
        std::vector<uint32_t> r = Range(24);
        return std::vector<uint32_t>(r.rbegin(), r.rend());
    }();
    std::vector<uint32_t> byPolygon;
    // All four corners of polygon p get 5 − p, so polygon 0 reads 5 and polygon 5 reads 0. This is
    // what the index array {5, 4, 3, 2, 1, 0} gives.
    for (uint32_t p = 0; p < 6; ++p) byPolygon.insert(byPolygon.end(), 4, 5 - p);
    const struct {
        const char* what;
        int mapping, reference;
        std::vector<int> index;
        int direct;
        std::vector<uint32_t> expected;
        bool warns;
    } cases[] = {
        {"by corner, direct", 2, 0, {}, 24, Range(24), false},
        {"by control point, direct", 1, 0, {}, 8, CubeControlPoints(), false},
        {"by corner, indexed",
         2,
         2,
         {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
         24,
         reversed,
         false},
        {"by polygon, indexed", 3, 2, {5, 4, 3, 2, 1, 0}, 6, byPolygon, false},
        {"all same, indexed", 4, 2, {3}, 4, std::vector<uint32_t>(24, 3), false},
        // An indexed element without indices reads as direct by control point.
        {"by corner, empty index", 2, 2, {}, 8, CubeControlPoints(), true},
        {"all same, empty index", 4, 2, {}, 1, std::vector<uint32_t>(24, 0), true},
        // What cannot be told goes to value 0: a short index array, values
        // beyond the direct array, no mapping.
        {"short index array",
         3,
         2,
         {1, 1},
         2,
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"direct beyond the values",
         2,
         0,
         {},
         10,
         [] {
             // With only 10 direct values, corners 10 to 23 fall back to 0.
             std::vector<uint32_t> v = Range(24);
             for (uint32_t& x : v) x = x < 10 ? x : 0;
             return v;
         }(),
         false},
        {"index beyond the values", 4, 1, {9}, 4, std::vector<uint32_t>(24, 0), false},
        {"control points beyond the values",
         1,
         0,
         {},
         4,
         [] {
             // Only control points 0 to 3 have direct values. The corners that use points 4 to 7
             // read 0.
             std::vector<uint32_t> v = CubeControlPoints();
             for (uint32_t& x : v) x = x < 4 ? x : 0;
             return v;
         }(),
         false},
        {"by corner, short index array with values beyond",
         2,
         2,
         {3, 9, -1, 2},
         4,
         [] {
             // The four indices cover corners 0 to 3. The index 9 and the index −1 fall outside
             // the 4 values and read 0, and corners 4 to 23 have no index at all.
             std::vector<uint32_t> v(24, 0);
             v[0] = 3;
             v[3] = 2;
             return v;
         }(),
         false},
        {"no mapping", 0, 0, {}, 24, std::vector<uint32_t>(24, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxLayerElementNormal element;
        element.SetMappingMode(c.mapping);
        element.SetReferenceMode(c.reference);
        for (int i : c.index) element.GetIndexArray().Add(i);
        element.GetDirectArray().SetCount(c.direct);
        EXPECT_EQ(Corners(*cube, element), c.expected);
        // In these cases the warning is raised exactly when the reference is indexed (2) and the
        // index array is empty.
        EXPECT_EQ(HasEmptyIndexArray(element), c.warns);
    }
}

// Per-polygon values come only from by-polygon and all-same mapping. Every other mapping gives −1
// for all six polygons, yet MapPolygons still returns true. Direct by polygon yields the polygon
// number 0 to 5, a short index array is padded with −1, and an empty index array reads as direct.
TEST(MapPolygons, ByPolygonAndAllSameOnly) {
    KFbxSdkManager manager;
    KFbxMesh* cube = MakeCube(manager);
    const struct {
        const char* what;
        int mapping, reference;
        std::vector<int> index;
        std::vector<int> expected;
    } cases[] = {
        {"by polygon, indexed", 3, 2, {2, 0, 1, 1, 0, 2}, {2, 0, 1, 1, 0, 2}},
        {"by polygon, direct", 3, 0, {}, {0, 1, 2, 3, 4, 5}},
        {"by polygon, short index", 3, 1, {7, 8}, {7, 8, -1, -1, -1, -1}},
        {"all same", 4, 2, {1}, {1, 1, 1, 1, 1, 1}},
        {"by polygon, empty index", 3, 2, {}, {0, 1, 2, 3, 4, 5}},
        {"by corner", 2, 2, {0, 0, 0}, {-1, -1, -1, -1, -1, -1}},
        {"by control point", 1, 0, {}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxLayerElementMaterial element;
        element.SetMappingMode(c.mapping);
        element.SetReferenceMode(c.reference);
        for (int i : c.index) element.GetIndexArray().Add(i);
        KFbxArray<int> out;
        ASSERT_TRUE(MapPolygons(*cube, element, out));
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.expected);
    }
}

}  // namespace
