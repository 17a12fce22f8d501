#pragma once
// KFbxMesh: a geometry made of polygons of any size whose corners index the
// control points (attribute type 4, "Mesh").
//
// Polygons are stored compactly: one flat array of corners (control-point
// indices, polygon after polygon) and one 12-byte record per polygon (its
// first corner, its size and its group). Per-corner data (normals, UVs,
// colours ...) lives in layer elements; KFbxResolveCorners
// (kfbxlayerelementresolve.h) turns any of them into one value per corner.
#include <cstdint>

#include "base/kexport.h"
#include "scene/kfbxgeometry.h"

class NVX_API KFbxMesh : public KFbxGeometry {
  public:
    // One polygon: corners [mStart, mStart + mSize) of the corner array.
    struct Polygon {
        int32_t mStart;
        int32_t mSize;
        int32_t mGroup;
    };

    explicit KFbxMesh(KFbxSdkManager* manager) : KFbxGeometry(manager) {}

    EAttributeType GetAttributeType() const override { return eMESH; }
    const char* GetTypeName() const override { return "Mesh"; }

    // Building ------------------------------------------------------------------
    // Starts a polygon (first corner = current corner count, size 0, group).
    // On layer 0 (made when missing), for the material and then the texture
    // element: the element is made when the layer has none, this is the first
    // polygon and the index is not -1; when the element maps by polygon (3)
    // with reference 1 or 2, the index is appended to its index array.
    // False when memory runs out.
    bool BeginPolygon(int material = -1, int texture = -1, int group = -1);
    // Appends a corner on control point `index` to the last polygon. A UV
    // index other than -1 makes layer 0's UV element when missing and, when it
    // maps by polygon corner (2) with reference 2, is appended to its index
    // array. The control-point index is stored as given (readers of the
    // corners check it). False, with nothing changed, before any BeginPolygon
    // or when memory runs out.
    bool AddPolygon(int index, int textureUVIndex = -1);
    // Ends the current polygon (kept for symmetry; polygons are complete as
    // their corners are added).
    void EndPolygon() {}
    // Makes room for that many polygons and corners in all, so that building
    // a mesh of known size allocates once; the memory is mapped at once, as it
    // is about to be filled (so ask for about what will be used).
    bool ReservePolygons(int polygonCount, int cornerCount);
    // Appends polygons given the way files store them: a value v of 0 or more
    // adds a corner on control point v, a negative one adds a corner on ~v and
    // ends its polygon. A polygon starts (group -1) at the first value and
    // after each end; `open` says whether the last polygon is still open and
    // is updated, so that a long list can come in pieces. Unlike BeginPolygon,
    // no layer element gets an index (the file gives them); layer 0 is made
    // when missing. False when memory runs out (the values before stay added).
    bool AddStoredPolygons(const int* values, int count, bool& open);
    // Removes every polygon and corner (layers are left as they are).
    void ClearPolygons();

    // Reading ---------------------------------------------------------------------
    int GetPolygonCount() const { return mPolygons.GetCount(); }
    // -1 outside 0..count-1.
    int GetPolygonSize(int polygon) const;
    // -1 outside 0..count-1.
    int GetPolygonGroup(int polygon) const;
    // The control-point index of a corner, or -1 when the polygon or the
    // corner is out of range.
    int GetPolygonVertex(int polygon, int corner) const;
    // The first corner's index in the corner array, or -1 out of range.
    int GetPolygonVertexIndex(int polygon) const;
    // The whole corner array (null while empty) and its length.
    int* GetPolygonVertices() { return mCorners.GetArray(); }
    const int* GetPolygonVertices() const { return mCorners.GetArray(); }
    int GetPolygonVertexCount() const { return mCorners.GetCount(); }
    // The polygon records (null while empty).
    const Polygon* GetPolygons() const { return mPolygons.GetArray(); }

    // Texture coordinates of layer 0 -----------------------------------------------
    // The UV index stored for a corner when layer 0's UV element maps by
    // polygon corner with reference 2; -1 in every other case (also for a
    // corner beyond the index count or out of range).
    int GetTextureUVIndex(int polygon, int corner) const;
    // Resizes the UV direct array to count values (0, 0) (made when missing).
    bool InitTextureUV(int count);
    // Appends a UV value; answers its index, or -1.
    int AddTextureUV(double u, double v);
    int GetTextureUVCount() const;
    // The UV direct array (null while there is none).
    KFbxVector2* GetTextureUV();
    // Empties the UV direct and index arrays and sets the modes: mode 1 gives
    // mapping 1 with reference 0, 2 mapping 2 with reference 2, 4 mapping 4
    // with reference 0, any other mapping 0 with reference 0.
    bool InitTextureUVIndices(int mode);
    // The UV mapping when it is 1 or 2, else 0 (also without a UV element).
    int GetTextureUVMappingMode() const;

    // Materials and textures of layer 0 ---------------------------------------------
    // Reference 2 and no indices; then mode 1: mapping 1 with one index (0)
    // per control point; mode 3: mapping 3, the indices come from
    // BeginPolygon; any other mode: mapping 4 with one index (0).
    bool InitMaterialIndices(int mode);
    // The material index array when the reference is 1 or 2, else null.
    KFbxArray<int>* GetMaterialIndices();
    // 0 without a material element.
    int GetMaterialMappingMode() const;
    // Reference 2 and no indices; mode 3: mapping 3; any other mode: mapping 4
    // with one index (0).
    bool InitTextureIndices(int mode);
    KFbxArray<int>* GetTextureIndices();
    int GetTextureMappingMode() const;

    // Normals ---------------------------------------------------------------------
    // Replaces layer 0's normals by one normal per control point: the
    // normalised sum of the corner normals of every corner on it (each the
    // cross product of the corner's two edges, a x b with `clockwise`, b x a
    // without, a towards the previous corner and b towards the next); a
    // control point on no corner gets (0, 0, 0, 1). Corners on control points
    // out of range take no part. False when memory runs out.
    bool ComputeVertexNormals(bool clockwise = false);

    size_t GetMemoryUsage() const override;

  private:
    void BeginPolygonElement(KFbxLayer* layer, KFbxLayerElement::EType type, int index);
    KFbxLayerElementUV* UVElement() const;
    KFbxLayerElement* Layer0Element(int type) const;
    KFbxArray<int>* IndexArrayOf(int type);
    bool InitIndexElement(int type, int mapping, int count);

    KFbxArray<Polygon> mPolygons;
    KFbxArray<int32_t> mCorners;
};
