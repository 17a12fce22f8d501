#pragma once
// KFbxGeometryConverter: turns the parametric surfaces of a scene (NURBS and
// patches) into meshes, for consumers that only take polygons.
//
// The surface is evaluated at its current step in both directions (see
// kfbxsurfaceevaluator.h) and its sample grid becomes the mesh:
// - one control point per sample; a closed direction wraps around, so the
//   seam has no duplicate points;
// - one quadrilateral per grid cell, corners in the order (u, v), (u + 1, v),
//   (u + 1, v + 1), (u, v + 1), facing along the surface normal. Quads rather
//   than triangles: they keep the grid's structure, halve the polygon count,
//   and whoever needs triangles splits a quad on either diagonal;
// - a patch's capped ends (the first and last rings of samples of a closed
//   direction whose other direction is open) are closed by a fan of
//   triangles around a new point at the ring's centre, facing away from the
//   surface;
// - layer 0 gets one normal per polygon corner (the surface normal at the
//   sample, the cell's own normal where the surface has none, the cap's
//   normal on a cap) and UVs per polygon corner through an index: the sample
//   grid's parameters spread over [0, 1] in each direction, with a seam
//   column (row) of UVs at 1 so that a closed direction's texture does not
//   run backwards across the seam, and each cap mapped onto a disc.
#include "base/kerror.h"
#include "base/kexport.h"

class KFBXSurfaceEvaluator;
class KFbxGeometryBase;
class KFbxMesh;
class KFbxNode;
class KFbxNurb;
class KFbxPatch;
class KFbxSdkManager;

class NVX_API KFbxGeometryConverter {
  public:
    enum EError {
        eNULL_PARAMETER,   // "Null parameter."
        eNOT_A_SURFACE,    // "Node attribute is not a NURBS surface or a patch."
        eCANNOT_EVALUATE,  // "Surface cannot be evaluated."
        eOUT_OF_MEMORY,    // "Out of memory."
        eNO_MESH,          // "Mesh could not be created."
        eERROR_COUNT
    };

    explicit KFbxGeometryConverter(KFbxSdkManager* manager);
    KFbxGeometryConverter(const KFbxGeometryConverter&) = delete;
    KFbxGeometryConverter& operator=(const KFbxGeometryConverter&) = delete;

    KFbxSdkManager* GetFbxSdkManager() const { return mManager; }
    KError& GetError() { return mError; }

    // Replaces the node's NURBS or patch attribute by a mesh of it made
    // through the SDK manager. The surface is detached and stays with the
    // manager. False, with the node unchanged, when the node is null, its
    // attribute is neither, the surface cannot be evaluated or memory runs
    // out.
    bool ConvertSurfaceToMesh(KFbxNode* node);
    // The same with a mesh of the caller's, which is filled (whatever it
    // held before) and hung under the node on success.
    bool ConvertSurfaceToMesh(KFbxNode* node, KFbxMesh* mesh);

    // Replaces the content of `mesh` (polygons, layers, control points) by
    // the surface's. On failure the mesh is left empty.
    bool FillMesh(const KFbxNurb& nurb, KFbxMesh& mesh);
    bool FillMesh(const KFbxPatch& patch, KFbxMesh& mesh);

  private:
    // Evaluates the surface (uCount x vCount control points) set up in the
    // evaluator into the mesh, with the caps of `patch` when given.
    bool FillFromEvaluator(KFBXSurfaceEvaluator& evaluator, const KFbxGeometryBase& surface,
                           int uCount, int vCount, const KFbxPatch* patch, KFbxMesh& mesh);
    // The manager's new mesh, or null (eNO_MESH).
    KFbxMesh* CreateMesh();
    void DestroyMesh(KFbxMesh* mesh);

    KFbxSdkManager* mManager;
    KError mError;
};
