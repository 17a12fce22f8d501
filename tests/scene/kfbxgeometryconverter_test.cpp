/*
 * Tests that turn NURBS and patch surfaces on nodes into polygon meshes, then check the vertex and
 * polygon counts, seam handling, per-corner normal and UV layers, winding and end caps of the
 * result. Helper functions build the input surfaces: an exact quarter cylinder, a periodic cubic
 * ring and a closed cardinal tube. Shared checkers test layer consistency, face orientation by
 * Newell normals, and whether any vertex position repeats. ConvertSurfaceToMesh swaps the node's
 * attribute from surface to mesh on success and leaves the node as it was in each refusal tested.
 * FillMesh writes into a given mesh, and one test drives it through an AllocProbe at each failure
 * point.
 */
#include "scene/kfbxgeometryconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/base/alloc_probe.h"

namespace {

// Shared by both NURBS shapes; the quarter-cylinder check compares the distance of every vertex
// from the Z axis against this value.
constexpr double kRadius = 2.0;

// A quarter cylinder: a rational quadratic arc in U, a line of height 3 in V.
void MakeQuarterCylinder(KFbxNurb& nurb, int step) {
    // Order 3 over 3 points gives one quadratic span in U, and order 2 over 2 points gives one
    // linear span in V. The grid therefore has step+1 samples each way: step 4 gives 5 × 5 = 25
    // vertices and 4 × 4 = 16 quads.
    ASSERT_TRUE(nurb.SetOrder(3, 2));
    ASSERT_TRUE(nurb.InitControlPoints(3, KFbxNurb::eOPEN, 2, KFbxNurb::eOPEN));
    // A weight of cos 45° on the middle point makes the rational quadratic an exact 90° circular
    // arc, so every sample lies at radius kRadius.
    const double w = std::sqrt(0.5);
    // Points are stored row by row (index v * 3 + u): the bottom row at z 0 and the top row at z
    // 3.
    const KgeTVector points[6] = {{kRadius, 0, 0, 1}, {kRadius, kRadius, 0, w}, {0, kRadius, 0, 1},
                                  {kRadius, 0, 3, 1}, {kRadius, kRadius, 3, w}, {0, kRadius, 3, 1}};
    for (int i = 0; i < 6; ++i) nurb.GetControlPoints()[i] = points[i];
    // Clamped knot vectors hold points + order entries: 3 + 3 = 6 in U and 2 + 2 = 4 in V.
    const double u[] = {0, 0, 0, 1, 1, 1}, v[] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) nurb.GetUKnotVector()[i] = u[i];
    for (int i = 0; i < 4; ++i) nurb.GetVKnotVector()[i] = v[i];
    // The step is the number of samples per span, in U and in V.
    nurb.SetStep(step, step);
}

// A closed cubic ring of n points round the Z axis (periodic, uniform
// knots), two rows high.
void MakeRing(KFbxNurb& nurb, int n, int uStep, int vStep) {
    ASSERT_TRUE(nurb.SetOrder(4, 2));
    // With a periodic U of order 4 and n points, the counts expected below show n × uStep distinct
    // samples round the ring, with no duplicated seam column.
    ASSERT_TRUE(nurb.InitControlPoints(n, KFbxNurb::ePERIODIC, 2, KFbxNurb::eOPEN));
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < n; ++i) {
            // Row-major layout v * n + i, with the two rows at z 0 and z 1.
            const double a = 2 * std::numbers::pi * i / n;
            nurb.GetControlPoints()[v * n + i] =
                KgeTVector(kRadius * std::cos(a), kRadius * std::sin(a), v, 1.0);
        }
    }
    // The knot count comes from the periodic initialisation, so it is read back here rather than
    // computed; the knots are set to 0, 1, 2, … for uniform spacing.
    for (int i = 0; i < nurb.GetUKnotCount(); ++i) nurb.GetUKnotVector()[i] = i;
    const double v[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) nurb.GetVKnotVector()[i] = v[i];
    nurb.SetStep(uStep, vStep);
}

// Every polygon's corners: in range, one normal and one UV index each.
void ExpectConsistentLayers(KFbxMesh& mesh) {
    KFbxLayer* layer = mesh.GetLayer(0);
    ASSERT_NE(layer, nullptr);
    KFbxLayerElementNormal* normals = layer->GetNormals();
    KFbxLayerElementUV* uvs = layer->GetUVs();
    ASSERT_NE(normals, nullptr);
    ASSERT_NE(uvs, nullptr);
    // Normals hold one direct value per corner. UVs go through an index per corner, so corners
    // that share a seam vertex can still carry different UVs.
    EXPECT_EQ(normals->GetMappingMode(), KFbxLayerElement::eBY_POLYGON_VERTEX);
    EXPECT_EQ(normals->GetReferenceMode(), KFbxLayerElement::eDIRECT);
    EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::eBY_POLYGON_VERTEX);
    EXPECT_EQ(uvs->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
    const int corners = mesh.GetPolygonVertexCount();
    EXPECT_EQ(normals->GetDirectCount(), corners);
    ASSERT_EQ(uvs->GetIndexArray().GetCount(), corners);
    for (int c = 0; c < corners; ++c) {
        // A flat array of control-point indices, one per corner, in polygon order.
        const int vertex = mesh.GetPolygonVertices()[c];
        EXPECT_TRUE(vertex >= 0 && vertex < mesh.GetControlPointsCount());
        const int uv = uvs->GetIndexArray()[c];
        ASSERT_TRUE(uv >= 0 && uv < uvs->GetDirectCount());
        const KFbxVector2& value = uvs->GetDirectArray()[uv];
        EXPECT_TRUE(value[0] >= 0.0 && value[0] <= 1.0 && value[1] >= 0.0 && value[1] <= 1.0);
        // Every corner normal must be unit length to within 1e-12.
        EXPECT_NEAR(normals->GetDirectArray()[c].Length(), 1.0, 1e-12);
    }
}

// The normal of polygon p by Newell's rule.
KgeTVector FaceNormal(const KFbxMesh& mesh, int p) {
    // The edge sums give a vector that points along the winding by the right-hand rule and has
    // length twice the area, even for slightly bent quads. Example: (0,0,0), (1,0,0), (0,1,0) adds
    // only 1 to the Z sum, on the second edge, giving (0, 0, 1).
    KgeTVector n(0, 0, 0);
    const int size = mesh.GetPolygonSize(p);
    for (int i = 0; i < size; ++i) {
        const KgeTVector& a = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, i)];
        const KgeTVector& b = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, (i + 1) % size)];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// Polygons face the way of their corner normals.
void ExpectFacesAlongNormals(KFbxMesh& mesh) {
    // Normals are mapped by polygon vertex and stored directly, so the corners of polygon p sit at
    // first + c.
    const KgeTVector* normals = mesh.GetLayer(0)->GetNormals()->GetDirectArray().GetArray();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const KgeTVector face = FaceNormal(mesh, p);
        const int first = mesh.GetPolygonVertexIndex(p);
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c)
            EXPECT_GT(face.DotProduct(normals[first + c]), 0.0) << "polygon " << p;
    }
}

// Rounds each coordinate to millionths, so positions that differ only by float noise compare
// equal. A result equal to the vertex count means no position is stored twice.
int DistinctPoints(const KFbxMesh& mesh) {
    std::set<std::tuple<long, long, long>> seen;
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i) {
        const KgeTVector& p = mesh.GetControlPoints()[i];
        seen.emplace(std::lround(p[0] * 1e6), std::lround(p[1] * 1e6), std::lround(p[2] * 1e6));
    }
    return static_cast<int>(seen.size());
}

TEST(KFbxGeometryConverter, NurbsOnANodeBecomesAMeshOfItsGrid) {
    struct Case {
        const char* what;
        int step;
        int ringPoints;  // 0: the open quarter cylinder
        int vertices, polygons;
    };
    // Open cases expect (step+1)² vertices and step² quads. Ring cases expect n × step samples
    // round times step+1 rows, and n × step × step cells. For example, 6 points at step 3 give 18
    // × 4 = 72 vertices and 18 × 3 = 54 cells.
    const Case cases[] = {
        {"open, step 1", 1, 0, 4, 1},
        {"open, step 4", 4, 0, 25, 16},
        {"open, step 7", 7, 0, 64, 49},
        {"periodic ring, step 1", 1, 6, 6 * 2, 6 * 1},
        {"periodic ring, step 3", 3, 6, 18 * 4, 18 * 3},
        {"periodic ring of 8, step 2", 2, 8, 16 * 3, 16 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxNode node(nullptr, "Surface");
        KFbxNurb nurb(nullptr);
        if (c.ringPoints) {
            MakeRing(nurb, c.ringPoints, c.step, c.step);
        } else {
            MakeQuarterCylinder(nurb, c.step);
        }
        node.SetNodeAttribute(&nurb);
        KFbxMesh mesh(nullptr);
        KFbxGeometryConverter converter(nullptr);
        ASSERT_TRUE(converter.ConvertSurfaceToMesh(&node, &mesh));
        // On success the node holds the mesh, and the surface's link back to the node is cleared.
        EXPECT_EQ(node.GetNodeAttribute(), &mesh);
        EXPECT_EQ(nurb.GetNode(), nullptr);
        EXPECT_EQ(mesh.GetControlPointsCount(), c.vertices);
        EXPECT_EQ(DistinctPoints(mesh), c.vertices);  // no seam twice
        EXPECT_EQ(mesh.GetPolygonCount(), c.polygons);
        // Every polygon is a quad.
        EXPECT_EQ(mesh.GetPolygonVertexCount(), 4 * c.polygons);
        ExpectConsistentLayers(mesh);
        ExpectFacesAlongNormals(mesh);
        // Only the rational arc lies exactly on the circle; the ring's cubic curve is not expected
        // to.
        if (!c.ringPoints) {
            for (int i = 0; i < mesh.GetControlPointsCount(); ++i) {
                const KgeTVector& p = mesh.GetControlPoints()[i];
                EXPECT_NEAR(std::hypot(p[0], p[1]), kRadius, 1e-9);
            }
        }
    }
}

TEST(KFbxGeometryConverter, ClosedDirectionGetsSeamUVsAtOne) {
    KFbxNode node(nullptr, "Ring");
    KFbxNurb nurb(nullptr);
    // 4 spans × 2 samples give 8 samples round; vStep 1 gives a single band of cells.
    MakeRing(nurb, 4, 2, 1);  // 8 samples round, 2 rows
    node.SetNodeAttribute(&nurb);
    KFbxMesh mesh(nullptr);
    KFbxGeometryConverter converter(nullptr);
    ASSERT_TRUE(converter.ConvertSurfaceToMesh(&node, &mesh));
    ASSERT_EQ(mesh.GetPolygonCount(), 8);
    // The last cell joins sample 7 back to sample 0, with UVs 7/8 and 1.
    const int last = 7;
    // The last cell wraps round, reusing vertex 0 instead of a duplicate seam vertex.
    EXPECT_EQ(mesh.GetPolygonVertex(last, 0), 7);
    EXPECT_EQ(mesh.GetPolygonVertex(last, 1), 0);
    KFbxLayerElementUV* uvs = mesh.GetLayer(0)->GetUVs();
    const int first = mesh.GetPolygonVertexIndex(last);
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray()[uvs->GetIndexArray()[first]][0], 7.0 / 8.0);
    // The reused vertex takes U 1 rather than 0, so U grows from 7/8 to 1 across the cell instead
    // of jumping back.
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray()[uvs->GetIndexArray()[first + 1]][0], 1.0);
    // The third corner lies on the top row.
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray()[uvs->GetIndexArray()[first + 2]][1], 1.0);
}

// A patch ring of six cardinal points round Z, open and linear along Z.
void MakeCardinalTube(KFbxPatch& patch, int uStep, int vStep) {
    // Six points closed round Z, two rows joined linearly along Z, giving 6 × uStep samples round.
    ASSERT_TRUE(patch.InitControlPoints(6, KFbxPatch::eCARDINAL, 2, KFbxPatch::eLINEAR));
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 6; ++i) {
            const double a = 2 * std::numbers::pi * i / 6;
            patch.GetControlPoints()[v * 6 + i] = KgeTVector(std::cos(a), std::sin(a), 2.0 * v);
        }
    }
    patch.SetClosed(true, false);
    patch.SetStep(uStep, vStep);
}

TEST(KFbxGeometryConverter, PatchOnANodeBecomesAMeshWithItsCaps) {
    struct Case {
        const char* what;
        int uStep, vStep;
        bool bottom, top;
        int vertices, polygons, corners;
    };
    // The open tube has 12 samples round × 4 rows = 48 vertices and 12 × 3 = 36 quads. Each cap
    // adds one centre vertex and a fan of 12 triangles with 3 corners each.
    const Case cases[] = {
        {"open tube", 2, 3, false, false, 12 * 4, 12 * 3, 4 * 36},
        {"capped at the bottom", 2, 3, true, false, 48 + 1, 36 + 12, 4 * 36 + 3 * 12},
        {"capped at both ends", 2, 3, true, true, 48 + 2, 36 + 24, 4 * 36 + 3 * 24},
        {"capped, step 1", 1, 1, true, true, 6 * 2 + 2, 6 + 12, 4 * 6 + 3 * 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxNode node(nullptr, "Tube");
        KFbxPatch patch(nullptr);
        MakeCardinalTube(patch, c.uStep, c.vStep);
        patch.SetUCapped(c.bottom, c.top);
        // Capping along V has no effect because V is not closed, so the counts depend only on the
        // U caps.
        patch.SetVCapped(true, true);  // V is open: no ring to cap
        node.SetNodeAttribute(&patch);
        KFbxMesh mesh(nullptr);
        KFbxGeometryConverter converter(nullptr);
        ASSERT_TRUE(converter.ConvertSurfaceToMesh(&node, &mesh));
        EXPECT_EQ(node.GetNodeAttribute(), &mesh);
        EXPECT_EQ(mesh.GetControlPointsCount(), c.vertices);
        EXPECT_EQ(mesh.GetPolygonCount(), c.polygons);
        EXPECT_EQ(mesh.GetPolygonVertexCount(), c.corners);
        ExpectConsistentLayers(mesh);
        ExpectFacesAlongNormals(mesh);
        // Caps face out of the tube's ends.
        const KgeTVector* normals = mesh.GetLayer(0)->GetNormals()->GetDirectArray().GetArray();
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            // In these meshes only the caps produce triangles.
            if (mesh.GetPolygonSize(p) != 3) continue;
            const int first = mesh.GetPolygonVertexIndex(p);
            // The first corner of each fan triangle is the cap centre on the Z axis.
            const KgeTVector centre = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, 0)];
            EXPECT_NEAR(centre[0], 0.0, 1e-12);
            EXPECT_NEAR(centre[1], 0.0, 1e-12);
            // The bottom cap, at z 0, must face -Z and the top cap +Z.
            EXPECT_NEAR(normals[first][2], centre[2] == 0.0 ? -1.0 : 1.0, 1e-12);
        }
    }
}

TEST(KFbxGeometryConverter, PatchGridsOfEachBasis) {
    struct Case {
        int type;
        int uCount, vCount;
        int step;
        bool closedU;
        int vertices, polygons;
    };
    // Linear 2 × 2 at step 4 has one span each way, giving 25 vertices and 16 quads. Linear closed
    // with 4 points at step 3 has 4 spans round, giving 12 samples × 4 rows = 48 vertices and 12 ×
    // 3 = 36 cells.
    const Case cases[] = {
        {KFbxPatch::eLINEAR, 2, 2, 4, false, 25, 16},
        {KFbxPatch::eBEZIER, 7, 4, 4, false, 25 * 13, 24 * 12},
        {KFbxPatch::eBEZIER_QUADRIC, 5, 3, 1, false, 5 * 3, 4 * 2},
        {KFbxPatch::eBSPLINE, 5, 4, 2, true, 10 * 3, 10 * 2},
        {KFbxPatch::eLINEAR, 4, 2, 3, true, 12 * 4, 12 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " step " << c.step);
        KFbxNode node(nullptr, "Patch");
        KFbxPatch patch(nullptr);
        const auto type = static_cast<KFbxPatch::EPatchType>(c.type);
        ASSERT_TRUE(patch.InitControlPoints(c.uCount, type, c.vCount, type));
        for (int v = 0; v < c.vCount; ++v) {
            for (int u = 0; u < c.uCount; ++u) {
                const double a = 2 * std::numbers::pi * u / c.uCount;
                // Closed cases place points on the unit circle and raise each row by one; open
                // cases use a grid lifted by 0.1·u·v so the surface is not flat.
                patch.GetControlPoints()[v * c.uCount + u] =
                    c.closedU ? KgeTVector(std::cos(a), std::sin(a), v)
                              : KgeTVector(u, v, 0.1 * u * v);
            }
        }
        patch.SetStep(c.step, c.step);
        patch.SetClosed(c.closedU, false);
        node.SetNodeAttribute(&patch);
        KFbxMesh mesh(nullptr);
        KFbxGeometryConverter converter(nullptr);
        ASSERT_TRUE(converter.ConvertSurfaceToMesh(&node, &mesh));
        EXPECT_EQ(mesh.GetControlPointsCount(), c.vertices);
        EXPECT_EQ(DistinctPoints(mesh), c.vertices);
        EXPECT_EQ(mesh.GetPolygonCount(), c.polygons);
        ExpectConsistentLayers(mesh);
    }
}

// The same node and mesh are reused across every refusal, so each check also shows that earlier
// refusals left them unchanged.
TEST(KFbxGeometryConverter, RefusalsLeaveTheNodeAlone) {
    KFbxGeometryConverter converter(nullptr);
    KFbxMesh mesh(nullptr);
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(nullptr, &mesh));
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eNULL_PARAMETER);

    KFbxNode node(nullptr, "Node");
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node, nullptr));
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eNULL_PARAMETER);
    // The node has no attribute at all yet.
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node, &mesh));  // no attribute
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eNOT_A_SURFACE);
    KFbxLight light(nullptr);
    node.SetNodeAttribute(&light);
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node, &mesh));
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eNOT_A_SURFACE);
    EXPECT_EQ(node.GetNodeAttribute(), &light);

    struct Case {
        const char* what;
        // Each function damages an otherwise valid quarter cylinder in exactly one way.
        void (*spoil)(KFbxNurb&);
    };
    const Case cases[] = {
        {"step 0", [](KFbxNurb& n) { n.SetStep(0, 4); }},
        {"negative step", [](KFbxNurb& n) { n.SetStep(4, -4); }},
        {"zero weight", [](KFbxNurb& n) { n.GetControlPoints()[1][3] = 0.0; }},
        {"decreasing knots", [](KFbxNurb& n) { n.GetUKnotVector()[2] = 5.0; }},
        {"order above count", [](KFbxNurb& n) { n.SetOrder(5, 2); }},
        {"control points resized", [](KFbxNurb& n) { n.InitControlPoints(2); }},
        {"zero multiplicity", [](KFbxNurb& n) { n.GetUMultiplicityVector()[0] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxNurb nurb(nullptr);
        MakeQuarterCylinder(nurb, 4);
        c.spoil(nurb);
        node.SetNodeAttribute(&nurb);
        // Clearing first ensures that the error checked below comes from this call.
        converter.GetError().ClearLastError();
        EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node, &mesh));
        EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eCANNOT_EVALUATE);
        EXPECT_EQ(node.GetNodeAttribute(), &nurb);
        // Nothing is written into the mesh when evaluation fails.
        EXPECT_EQ(mesh.GetPolygonCount(), 0);
        EXPECT_EQ(mesh.GetControlPointsCount(), 0);
    }

    KFbxPatch patch(nullptr);  // no control points
    node.SetNodeAttribute(&patch);
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node, &mesh));
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eCANNOT_EVALUATE);
    // Without a manager no mesh can be made for the node.
    EXPECT_FALSE(converter.ConvertSurfaceToMesh(&node));
    EXPECT_EQ(converter.GetError().GetLastErrorID(), KFbxGeometryConverter::eNO_MESH);
    EXPECT_EQ(node.GetNodeAttribute(), &patch);
}

// What the plugin does: a converter of the manager turns the surface of a
// node of the manager into a mesh the manager made; the surface is detached
// and stays with the manager. A failed conversion leaves no mesh behind.
TEST(KFbxGeometryConverter, ConvertsThroughTheManager) {
    KFbxSdkManager manager;
    // Created by the manager and destroyed through it at the end.
    KFbxGeometryConverter* converter = manager.CreateKFbxGeometryConverter();
    ASSERT_NE(converter, nullptr);
    struct Case {
        const char* what;
        KFbxGeometryBase* (*make)(KFbxSdkManager&);
        int vertices, polygons;
    };
    const Case cases[] = {
        {"NURBS quarter cylinder, step 4",
         [](KFbxSdkManager& m) -> KFbxGeometryBase* {
             KFbxNurb* nurb = m.CreateKFbxNurb();
             MakeQuarterCylinder(*nurb, 4);
             return nurb;
         },
         25, 16},
        {"patch tube capped at both ends",
         [](KFbxSdkManager& m) -> KFbxGeometryBase* {
             KFbxPatch* patch = m.CreateKFbxPatch();
             MakeCardinalTube(*patch, 2, 3);
             patch->SetUCapped(true, true);
             return patch;
         },
         48 + 2, 36 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFbxNode* node = manager.CreateKFbxNode("Surface");
        KFbxGeometryBase* surface = c.make(manager);
        node->SetNodeAttribute(surface);
        // Success adds exactly one attribute, the new mesh; the detached surface stays counted
        // among the manager's attributes.
        const int attributes = manager.GetNodeAttributeCount();
        ASSERT_TRUE(converter->ConvertSurfaceToMesh(node));
        KFbxMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetFbxSdkManager(), &manager);
        EXPECT_EQ(manager.GetNodeAttributeCount(), attributes + 1);
        EXPECT_EQ(surface->GetNode(), nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), c.vertices);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        ExpectConsistentLayers(*mesh);
        ExpectFacesAlongNormals(*mesh);
        // A mesh is not a surface: refused, and nothing is left over.
        EXPECT_FALSE(converter->ConvertSurfaceToMesh(node));
        EXPECT_EQ(converter->GetError().GetLastErrorID(), KFbxGeometryConverter::eNOT_A_SURFACE);
        EXPECT_EQ(manager.GetNodeAttributeCount(), attributes + 1);
        EXPECT_EQ(node->GetMesh(), mesh);
    }
    ASSERT_TRUE(manager.DestroyKFbxGeometryConverter(converter));
}

TEST(KFbxGeometryConverter, FillingReplacesWhatTheMeshHeld) {
    KFbxGeometryConverter converter(nullptr);
    KFbxMesh mesh(nullptr);
    // Prefilled with three points, a triangle and two layers, all of which filling must replace.
    mesh.InitControlPoints(3);
    mesh.BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh.AddPolygon(i);
    mesh.CreateLayer();
    mesh.CreateLayer();
    KFbxPatch patch(nullptr);
    ASSERT_TRUE(patch.InitControlPoints(2, KFbxPatch::eLINEAR, 2, KFbxPatch::eLINEAR));
    // Linear 2 × 2 at step 1 gives a single quad on 4 vertices.
    patch.SetStep(1, 1);
    ASSERT_TRUE(converter.FillMesh(patch, mesh));
    EXPECT_EQ(mesh.GetControlPointsCount(), 4);
    EXPECT_EQ(mesh.GetPolygonCount(), 1);
    // Filling leaves exactly one layer, whatever the mesh held before.
    EXPECT_EQ(mesh.GetLayerCount(), 1);
}

// Whichever allocation fails, filling either succeeds whole or leaves the
// mesh empty with the error set.
TEST(KFbxGeometryConverter, RunningOutOfMemoryLeavesAnEmptyMesh) {
    KFbxPatch patch(nullptr);
    MakeCardinalTube(patch, 2, 2);
    patch.SetUCapped(true, true);
    bool filled = false;
    // Raises the failure point until a whole fill succeeds. The cap of 200 bounds the loop, and
    // the final expectation fails if no attempt succeeded.
    for (int failAfter = 0; !filled && failAfter < 200; ++failAfter) {
        SCOPED_TRACE(failAfter);
        KFbxMesh mesh(nullptr);
        KFbxGeometryConverter converter(nullptr);
        {
            // The probe is scoped so that the checks below can allocate freely.
            AllocProbe probe(failAfter);
            filled = converter.FillMesh(patch, mesh);
        }
        if (filled) {
            // 12 samples round × 2 bands = 24 quads, plus two caps of 12 triangles each.
            EXPECT_EQ(mesh.GetPolygonCount(), 12 * 2 + 2 * 12);
            ExpectConsistentLayers(mesh);
        } else {
            EXPECT_TRUE(converter.GetError().HasError());
            EXPECT_EQ(mesh.GetPolygonCount(), 0);
            EXPECT_EQ(mesh.GetControlPointsCount(), 0);
        }
    }
    EXPECT_TRUE(filled);
}

}  // namespace
