/*
 * Turns a NURBS surface or a patch into a polygon mesh. The surface's control points feed a
 * surface evaluator, its samples fill a grid, and MeshBuilder writes one quad per grid cell. For
 * patches it also adds triangle-fan caps over rings of a closed direction. The mesh gets one UV
 * per grid sample, with an extra last row or column for a closed direction so textures wrap, plus
 * a disc of UVs per cap and one normal per polygon corner. A failed fill leaves the mesh emptied
 * and records an error code, and ConvertSurfaceToMesh puts the mesh on the node only after a
 * successful fill.
 */
#include "scene/kfbxgeometryconverter.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxsurfaceevaluator.h"

namespace {

// One text per error code, in code order, eERROR_COUNT entries long, handed to mError at
// construction.
const char* const kErrorTexts[KFbxGeometryConverter::eERROR_COUNT] = {
    "Null parameter.", "Node attribute is not a NURBS surface or a patch.",
    "Surface cannot be evaluated.", "Out of memory.", "Mesh could not be created."};

using SE = KFBXSurfaceEvaluator;

// The evaluated samples of a surface, U fastest.
struct SampleGrid {
    int mU = 0, mV = 0;
    bool mClosedU = false, mClosedV = false;
    KFbxArray<KgeTVector> mPoints, mNormals;

    // Cells per direction: a closed direction also joins its last samples to
    // its first.
    int CellsU() const { return mClosedU ? mU : mU - 1; }
    int CellsV() const { return mClosedV ? mV : mV - 1; }
    // Wraps both coordinates, so a cell corner one past the last sample of a closed direction
    // lands on sample 0. With mU = 8, Index(8, 2) is 2 * 8 + 0 = 16.
    int Index(int u, int v) const { return (v % mV) * mU + (u % mU); }
};

// A ring of samples closed by a cap: the U samples at V row `mFixed`
// (mAlongU) or the V samples at U column `mFixed`; `mInner` is the next ring
// towards the surface.
struct Cap {
    bool mAlongU;
    int mFixed;
    int mInner;
};

KgeTVector Unit(const KgeTVector& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Zero, NaN, infinite or vanishingly small lengths give an exact zero vector instead of NaN
    // components, which callers detect with IsZero to fall back to another normal.
    if (!(length > 1e-300) || !std::isfinite(length)) return KgeTVector(0.0, 0.0, 0.0);
    return KgeTVector(v[0] / length, v[1] / length, v[2] / length);
}

bool IsZero(const KgeTVector& v) {
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

// The normal of a polygon by Newell's rule (its vertices in order).
KgeTVector PolygonNormal(const KgeTVector* const* vertices, int count) {
    KgeTVector n(0.0, 0.0, 0.0);
    for (int i = 0; i < count; ++i) {
        const KgeTVector& a = *vertices[i];
        const KgeTVector& b = *vertices[(i + 1) % count];
        // Summing over every edge gives a usable normal even for a non-planar quad; its direction
        // follows the vertex order by the right-hand rule.
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return Unit(n);
}

// Evaluates the surface into the grid; false when it cannot be evaluated
// (eCANNOT_EVALUATE) or memory runs out (eOUT_OF_MEMORY).
bool Sample(SE& evaluator, SampleGrid& grid, KError& error) {
    grid.mU = evaluator.GetSampleCount(SE::eU);
    grid.mV = evaluator.GetSampleCount(SE::eV);
    grid.mClosedU = evaluator.GetClosed(SE::eU);
    grid.mClosedV = evaluator.GetClosed(SE::eV);
    // A closed direction needs three samples to go round, an open one two.
    if (grid.mU < (grid.mClosedU ? 3 : 2) || grid.mV < (grid.mClosedV ? 3 : 2) ||
        static_cast<int64_t>(grid.mU) * grid.mV > SE::kMaxGridSamples) {
        error.SetLastError(KFbxGeometryConverter::eCANNOT_EVALUATE, "%d x %d samples", grid.mU,
                           grid.mV);
        return false;
    }
    const int count = grid.mU * grid.mV;
    // Points and normals are sized together because Evaluate writes count entries into each.
    if (!grid.mPoints.SetCount(count) || !grid.mNormals.SetCount(count)) {
        error.SetLastError(KFbxGeometryConverter::eOUT_OF_MEMORY, "%d samples", count);
        return false;
    }
    if (evaluator.Evaluate(grid.mPoints.GetArray(), grid.mNormals.GetArray(), count)) return true;
    error.SetLastError(KFbxGeometryConverter::eCANNOT_EVALUATE, "Evaluation failed");
    return false;
}

// Builds the mesh of a sample grid and its caps.
class MeshBuilder {
  public:
    MeshBuilder(const SampleGrid& grid, const Cap* caps, int capCount, KFbxMesh& mesh)
        : mGrid(grid), mCaps(caps), mCapCount(capCount), mMesh(mesh) {}

    bool Build() {
        // The steps run in order and stop at the first failure. The final check confirms the mesh
        // holds exactly the polygon count Reserve worked out.
        return Reserve() && AddGridUVs() && AddCells() && AddCaps() && FinishNormals() &&
               mMesh.GetPolygonCount() == mPolygons;
    }

  private:
    int RingSize(const Cap& cap) const { return cap.mAlongU ? mGrid.mU : mGrid.mV; }
    int RingVertex(const Cap& cap, int k) const {
        return cap.mAlongU ? mGrid.Index(k, cap.mFixed) : mGrid.Index(cap.mFixed, k);
    }
    // A closed U gets one more UV column so its seam cell can reach u = 1 while its vertices reuse
    // column 0. With mU = 8 closed, there are 9 columns at u = 0, 1/8, ..., 1.
    int UVColumns() const { return mGrid.mU + (mGrid.mClosedU ? 1 : 0); }

    bool Reserve() {
        // The grid is within the evaluator's limits, and so within an int
        // even counted by corners.
        int polygons = mGrid.CellsU() * mGrid.CellsV();
        int vertices = mGrid.mU * mGrid.mV;
        int uvCount = UVColumns() * (mGrid.mV + (mGrid.mClosedV ? 1 : 0));
        // Each grid cell is a quad, and each cap adds one triangle per ring sample plus one centre
        // point. For a 6 x 4 grid closed in U with two caps, that gives 18 quads (72 corners) and
        // 12 triangles (36 corners). It also gives 26 control points and 7 * 4 + 2 * 7 = 42 UVs.
        mCorners = 4 * polygons;
        for (int c = 0; c < mCapCount; ++c) {
            polygons += RingSize(mCaps[c]);
            mCorners += 3 * RingSize(mCaps[c]);
            uvCount += RingSize(mCaps[c]) + 1;
            vertices += 1;
        }
        mPolygons = polygons;
        // Clearing the layers drops earlier UVs and normals, so the UV and corner indices built
        // below start at 0.
        mMesh.ClearPolygons();
        mMesh.ClearLayers();
        if (!mMesh.InitControlPoints(vertices) || !mMesh.ReservePolygons(mPolygons, mCorners) ||
            !mCornerNormals.Reserve(mCorners) ||
            !mMesh.InitTextureUVIndices(KFbxLayerElement::eBY_POLYGON_VERTEX))
            return false;
        // Relies on InitTextureUVIndices having given layer 0 a UV element.
        KFbxLayerElementUV* uvs = mMesh.GetLayer(0)->GetUVs();
        if (!uvs->GetIndexArray().Reserve(mCorners) || !uvs->GetDirectArray().Reserve(uvCount))
            return false;
        KgeTVector* points = mMesh.GetControlPoints();
        // Only the grid samples are copied here; the cap centres stored after them are written by
        // AddCap.
        for (int i = 0; i < mGrid.mU * mGrid.mV; ++i) points[i] = mGrid.mPoints[i];
        return true;
    }

    bool AddGridUVs() {
        const int rows = mGrid.mV + (mGrid.mClosedV ? 1 : 0);
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < UVColumns(); ++i) {
                // The UV is (i / CellsU, j / CellsV), stored at index j * UVColumns() + i, which
                // AddCells depends on.
                if (mMesh.AddTextureUV(static_cast<double>(i) / mGrid.CellsU(),
                                       static_cast<double>(j) / mGrid.CellsV()) < 0)
                    return false;
            }
        }
        return true;
    }

    bool AddCells() {
        // Corners run (u,v), (u+1,v), (u+1,v+1), (u,v+1), one way round the cell in parameter
        // space.
        static const int kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int v = 0; v < mGrid.CellsV(); ++v) {
            for (int u = 0; u < mGrid.CellsU(); ++u) {
                int vertices[4], uvs[4];
                const KgeTVector* corners[4];
                for (int c = 0; c < 4; ++c) {
                    const int i = u + kCorner[c][0], j = v + kCorner[c][1];
                    vertices[c] = mGrid.Index(i, j);
                    // The UV index uses the unwrapped i and j, so a seam cell points at the extra
                    // UV column or row while its vertex wraps to sample 0.
                    uvs[c] = j * UVColumns() + i;
                    corners[c] = &mGrid.mPoints[vertices[c]];
                }
                if (!AddCell(vertices, uvs, PolygonNormal(corners, 4))) return false;
            }
        }
        return true;
    }

    bool AddCell(const int vertices[4], const int uvs[4], const KgeTVector& cellNormal) {
        if (!mMesh.BeginPolygon()) return false;
        for (int c = 0; c < 4; ++c) {
            // A sample whose evaluated normal is exactly zero takes the cell's Newell normal
            // instead.
            const KgeTVector& n = mGrid.mNormals[vertices[c]];
            if (!mMesh.AddPolygon(vertices[c], uvs[c]) ||
                mCornerNormals.Add(IsZero(n) ? cellNormal : n) < 0)
                return false;
        }
        mMesh.EndPolygon();
        return true;
    }

    bool AddCaps() {
        // Cap centres take the control points right after the grid samples, one per cap, in cap
        // order.
        int centre = mGrid.mU * mGrid.mV;
        for (int c = 0; c < mCapCount; ++c, ++centre) {
            if (!AddCap(mCaps[c], centre)) return false;
        }
        return true;
    }

    // The ring's centre becomes a point; the fan runs the ring's way round
    // when that faces away from the inner ring, the other way otherwise.
    bool AddCap(const Cap& cap, int centre) {
        const int size = RingSize(cap);
        KgeTVector middle(0.0, 0.0, 0.0), inner(0.0, 0.0, 0.0), newell(0.0, 0.0, 0.0);
        for (int k = 0; k < size; ++k) {
            middle += mGrid.mPoints[RingVertex(cap, k)] * (1.0 / size);
            // Reuses RingVertex with the fixed row or column moved to the inner ring, so middle
            // and inner become the centroids of the two rings.
            Cap innerRing{cap.mAlongU, cap.mInner, cap.mInner};
            inner += mGrid.mPoints[RingVertex(innerRing, k)] * (1.0 / size);
        }
        for (int k = 0; k < size; ++k) {
            const KgeTVector a = mGrid.mPoints[RingVertex(cap, k)] - middle;
            const KgeTVector b = mGrid.mPoints[RingVertex(cap, (k + 1) % size)] - middle;
            // Cross products taken about the centroid sum to the ring's area normal for its k
            // order.
            newell += a.CrossProduct(b);
        }
        const KgeTVector outward = middle - inner;
        // If the ring's own winding points towards the inner ring, each triangle is wound the
        // other way so the cap faces out of the surface.
        const bool reverse = newell.DotProduct(outward) < 0.0;
        KgeTVector normal = Unit(reverse ? -newell : newell);
        // A degenerate ring has no area normal, so the direction from inner to outer centroid is
        // used. If that is zero too, the normal stays zero.
        if (IsZero(normal)) normal = Unit(outward);
        mMesh.GetControlPoints()[centre] = KgeTVector(middle[0], middle[1], middle[2]);
        const int centreUV = AddDiscUVs(size);
        if (centreUV < 0) return false;
        for (int k = 0; k < size; ++k) {
            const int next = (k + 1) % size;
            // Swapping a and b reverses the winding. The ring positions are passed along so each
            // corner keeps the UV of its own ring sample.
            const int a = reverse ? next : k, b = reverse ? k : next;
            if (!AddTriangle(centre, RingVertex(cap, a), RingVertex(cap, b), centreUV, a, b,
                             normal))
                return false;
        }
        return true;
    }

    // The disc's centre UV and one per ring point; answers the centre's index.
    int AddDiscUVs(int size) {
        // The centre UV comes first, then ring sample k at angle 2*pi*k/size on a circle of radius
        // 0.5. With size 4 these are (1, 0.5), (0.5, 1), (0, 0.5) and (0.5, 0).
        const int centre = mMesh.AddTextureUV(0.5, 0.5);
        for (int k = 0; k < size && centre >= 0; ++k) {
            const double angle = 2.0 * std::numbers::pi * k / size;
            if (mMesh.AddTextureUV(0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle)) < 0)
                return -1;
        }
        return centre;
    }

    bool AddTriangle(int centre, int a, int b, int centreUV, int ka, int kb,
                     const KgeTVector& normal) {
        if (!mMesh.BeginPolygon()) return false;
        const int vertices[3] = {centre, a, b},
                  uvs[3] = {centreUV, centreUV + 1 + ka, centreUV + 1 + kb};
        for (int c = 0; c < 3; ++c) {
            // Every corner of a cap triangle, the centre included, gets the same flat cap normal.
            if (!mMesh.AddPolygon(vertices[c], uvs[c]) || mCornerNormals.Add(normal) < 0)
                return false;
        }
        mMesh.EndPolygon();
        return true;
    }

    // One normal per polygon corner, in corner order.
    bool FinishNormals() {
        KFbxLayerElementUV* uvs = mMesh.GetLayer(0)->GetUVs();
        // The corner normals and UV indices must each have one entry per counted corner, so normal
        // c lines up with corner c.
        if (mCornerNormals.GetCount() != mCorners || uvs->GetIndexArray().GetCount() != mCorners ||
            !mMesh.InitNormals(mCorners))
            return false;
        KFbxLayerElementNormal* normals = mMesh.GetLayer(0)->GetNormals();
        // Set again because InitNormals picks by control point whenever mCorners happens to equal
        // the control-point count.
        normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
        normals->SetReferenceMode(KFbxLayerElement::eDIRECT);
        KgeTVector* out = normals->GetDirectArray().GetArray();
        for (int c = 0; c < mCorners; ++c) out[c] = mCornerNormals[c];
        return true;
    }

    const SampleGrid& mGrid;
    const Cap* mCaps;
    int mCapCount;
    KFbxMesh& mMesh;
    int mPolygons = 0;
    int mCorners = 0;
    KFbxArray<KgeTVector> mCornerNormals;
};

// The caps a patch asks for that the grid can have: rings of a closed
// direction at the ends of an open one.
int PatchCaps(const KFbxPatch& patch, const SampleGrid& grid, Cap caps[4]) {
    // Caps are only possible where one direction is closed and the other open. The rings lie in
    // the closed direction, at the first and last rows of the open one.
    int count = 0;
    if (grid.mClosedU && !grid.mClosedV) {
        if (patch.GetUCappedBottom()) caps[count++] = {true, 0, 1};
        // An open V has at least two rows, which Sample checks, so mV - 2 is a valid inner row.
        if (patch.GetUCappedTop()) caps[count++] = {true, grid.mV - 1, grid.mV - 2};
    }
    if (grid.mClosedV && !grid.mClosedU) {
        if (patch.GetVCappedBottom()) caps[count++] = {false, 0, 1};
        if (patch.GetVCappedTop()) caps[count++] = {false, grid.mU - 1, grid.mU - 2};
    }
    return count;
}

}  // namespace

KFbxGeometryConverter::KFbxGeometryConverter(KFbxSdkManager* manager)
    : mManager(manager), mError(kErrorTexts, eERROR_COUNT) {}

bool KFbxGeometryConverter::FillMesh(const KFbxNurb& nurb, KFbxMesh& mesh) {
    KFBXNURBSurfaceEvaluator evaluator(nurb.GetUOrder(), nurb.GetVOrder());
    evaluator.SetType(SE::eU, nurb.GetNurbUType());
    evaluator.SetType(SE::eV, nurb.GetNurbVType());
    evaluator.SetKnotVector(SE::eU, nurb.GetUKnotVector(), nurb.GetUKnotCount());
    evaluator.SetKnotVector(SE::eV, nurb.GetVKnotVector(), nurb.GetVKnotCount());
    evaluator.SetMultiplicity(SE::eU, nurb.GetUMultiplicityVector(), nurb.GetUMultiplicityCount());
    evaluator.SetMultiplicity(SE::eV, nurb.GetVMultiplicityVector(), nurb.GetVMultiplicityCount());
    evaluator.SetStep(SE::eU, nurb.GetUStep());
    evaluator.SetStep(SE::eV, nurb.GetVStep());
    // No patch is passed, so a NURBS surface never gets caps.
    return FillFromEvaluator(evaluator, nurb, nurb.GetUCount(), nurb.GetVCount(), nullptr, mesh);
}

bool KFbxGeometryConverter::FillMesh(const KFbxPatch& patch, KFbxMesh& mesh) {
    KFBXSurfaceEvaluator evaluator(patch.GetPatchUType(), patch.GetPatchVType());
    evaluator.SetStep(SE::eU, patch.GetUStep());
    evaluator.SetStep(SE::eV, patch.GetVStep());
    // The patch's flags go to the evaluator, and the grid reads its closure back through
    // GetClosed, which decides the caps.
    evaluator.SetClosed(SE::eU, patch.GetUClosed());
    evaluator.SetClosed(SE::eV, patch.GetVClosed());
    return FillFromEvaluator(evaluator, patch, patch.GetUCount(), patch.GetVCount(), &patch, mesh);
}

bool KFbxGeometryConverter::FillFromEvaluator(KFBXSurfaceEvaluator& evaluator,
                                              const KFbxGeometryBase& surface, int uCount,
                                              int vCount, const KFbxPatch* patch, KFbxMesh& mesh) {
    mesh.ClearPolygons();
    mesh.ClearLayers();
    // Emptied first, so every failure below leaves a mesh without points, polygons or layers.
    mesh.InitControlPoints(0);
    // A 64-bit product keeps a large count pair from overflowing into a false match.
    if (static_cast<int64_t>(uCount) * vCount != surface.GetControlPointsCount()) {
        mError.SetLastError(eCANNOT_EVALUATE, "%d control points for %d x %d",
                            surface.GetControlPointsCount(), uCount, vCount);
        return false;
    }
    evaluator.SetControlPoints(surface.GetControlPoints(), uCount, vCount);
    SampleGrid grid;
    if (!Sample(evaluator, grid, mError)) return false;
    // Room for four caps, though PatchCaps fills at most two, for the one closed direction.
    Cap caps[4] = {};
    const int capCount = patch ? PatchCaps(*patch, grid, caps) : 0;
    // Any Build failure is reported as out of memory, whichever step failed.
    if (MeshBuilder(grid, caps, capCount, mesh).Build()) return true;
    mesh.ClearPolygons();
    mesh.ClearLayers();
    mesh.InitControlPoints(0);
    mError.SetLastError(eOUT_OF_MEMORY, "Mesh of %d x %d samples", grid.mU, grid.mV);
    return false;
}

bool KFbxGeometryConverter::ConvertSurfaceToMesh(KFbxNode* node, KFbxMesh* mesh) {
    if (!node || !mesh) {
        // Names the null argument, checking the node first.
        mError.SetLastError(eNULL_PARAMETER, "%s is null", node ? "Mesh" : "Node");
        return false;
    }
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : KFbxNodeAttribute::eUNIDENTIFIED;
    bool filled = false;
    if (type == KFbxNodeAttribute::eNURB) {
        // The cast rests on the attribute type just checked.
        filled = FillMesh(*static_cast<KFbxNurb*>(attribute), *mesh);
    } else if (type == KFbxNodeAttribute::ePATCH) {
        filled = FillMesh(*static_cast<KFbxPatch*>(attribute), *mesh);
    } else {
        mError.SetLastError(eNOT_A_SURFACE, "Attribute type %d", type);
    }
    if (filled) node->SetNodeAttribute(mesh);
    return filled;
}

bool KFbxGeometryConverter::ConvertSurfaceToMesh(KFbxNode* node) {
    if (!node) {
        mError.SetLastError(eNULL_PARAMETER, "Node is null");
        return false;
    }
    // A mesh made here goes back to the manager when conversion fails.
    KFbxMesh* mesh = CreateMesh();
    if (!mesh) return false;
    if (ConvertSurfaceToMesh(node, mesh)) return true;
    DestroyMesh(mesh);
    return false;
}

// Meshes belong to the SDK manager: a converter without one makes none.
KFbxMesh* KFbxGeometryConverter::CreateMesh() {
    KFbxMesh* mesh = mManager ? mManager->CreateKFbxMesh() : nullptr;
    // The text tells a missing manager apart from a failed creation.
    if (!mesh) mError.SetLastError(eNO_MESH, mManager ? "Out of memory" : "No SDK manager");
    return mesh;
}

void KFbxGeometryConverter::DestroyMesh(KFbxMesh* mesh) {
    // Does nothing without a manager or a mesh.
    if (mManager && mesh) mManager->DestroyKFbxNodeAttribute(mesh);
}
