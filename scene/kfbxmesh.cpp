/*
 * Stores a mesh's polygons as records (start, size, group) over one flat array of control-point
 * indices, called corners. It keeps the polygon and corner data of layer 0 in step with them.
 * BeginPolygon opens a polygon and records its material and texture index. AddPolygon then appends
 * corners, each with an optional UV index, while AddStoredPolygons appends whole runs closed by
 * negative values. Readers look polygons up by number and answer -1 for anything out of range.
 * ComputeVertexNormals turns corner cross products into one unit normal per control point.
 */
#include "scene/kfbxmesh.h"

#include <cmath>

#include "base/kalloc.h"

// Building ---------------------------------------------------------------------

void KFbxMesh::BeginPolygonElement(KFbxLayer* layer, KFbxLayerElement::EType type, int index) {
    // A missing element is created only while the first polygon is being begun and a real index
    // (not -1) is given; later polygons never create it.
    KFbxLayerElement* element = layer->GetLayerElement(type);
    if (!element && mPolygons.GetCount() == 1 && index != -1)
        element = layer->CreateLayerElement(type);
    // Only per-polygon elements get one index per polygon; any other mapping ignores the index.
    if (!element || element->GetMappingMode() != KFbxLayerElement::eBY_POLYGON) return;
    int reference = element->GetReferenceMode();
    if (reference == KFbxLayerElement::eINDEX || reference == KFbxLayerElement::eINDEX_TO_DIRECT)
        element->GetIndexArray().Add(index);
}

bool KFbxMesh::BeginPolygon(int material, int texture, int group) {
    KFbxLayer* layer = GetOrCreateLayer0();
    // The new polygon starts at the current end of the corner array and is empty until AddPolygon
    // appends corners to it.
    if (!layer || mPolygons.Add(Polygon{mCorners.GetCount(), 0, group}) < 0) return false;
    BeginPolygonElement(layer, KFbxLayerElement::eMATERIAL, material);
    BeginPolygonElement(layer, KFbxLayerElement::eTEXTURE, texture);
    return true;
}

bool KFbxMesh::AddPolygon(int index, int textureUVIndex) {
    // Corners always go to the last begun polygon, so BeginPolygon must come first; with no
    // polygon the call fails.
    if (mPolygons.IsEmpty() || mCorners.Add(index) < 0) return false;
    if (textureUVIndex != -1) {
        KFbxLayer* layer = GetOrCreateLayer0();
        KFbxLayerElementUV* uvs = layer ? layer->CreateUVs() : nullptr;
        // The UV index is appended only for per-corner, index-to-direct UVs, so that the index
        // array runs parallel to the corners.
        if (uvs && uvs->GetMappingMode() == KFbxLayerElement::eBY_POLYGON_VERTEX &&
            uvs->GetReferenceMode() == KFbxLayerElement::eINDEX_TO_DIRECT)
            uvs->GetIndexArray().Add(textureUVIndex);
    }
    // The size grows only after the corner is stored, so a failed Add leaves the polygon
    // unchanged.
    ++mPolygons[mPolygons.GetCount() - 1].mSize;
    return true;
}

bool KFbxMesh::AddStoredPolygons(const int* values, int count, bool& open) {
    // Nothing is stored for an empty run, and open keeps its value.
    if (count <= 0) return true;
    int ends = 0;
    // Each negative value closes a polygon. A trailing run without one needs one more record, so
    // at most ends + 1 records are needed, or count when every value is an end.
    for (int i = 0; i < count; ++i) ends += values[i] < 0;
    // Room first, so that the loop below only stores.
    if (!GetOrCreateLayer0() || !mCorners.MakeRoom(count) ||
        !mPolygons.MakeRoom(ends < count ? ends + 1 : count))
        return false;
    // When open is true on entry, the first values continue the last polygon rather than starting
    // a new one. The pointer stays valid because the room made above prevents any reallocation.
    Polygon* last = open && !mPolygons.IsEmpty() ? &mPolygons[mPolygons.GetCount() - 1] : nullptr;
    for (int i = 0; i < count; ++i) {
        if (!last) last = &mPolygons[mPolygons.Add(Polygon{mCorners.GetCount(), 0, -1})];
        const int v = values[i];
        // An end value is stored as its bitwise complement: -1 becomes 0 and -5 becomes 4.
        mCorners.Add(v >= 0 ? v : ~v);
        ++last->mSize;
        if (v < 0) last = nullptr;
    }
    // For example, {0, 1, -3, 3, 4} with open false makes polygon 0, 1, 2, then leaves 3, 4 open,
    // so open becomes true. Polygons made here get group -1.
    open = last != nullptr;
    return true;
}

bool KFbxMesh::ReservePolygons(int polygonCount, int cornerCount) {
    // Sizes are in elements; the byte counts below cover only the part beyond the current count.
    if (!mPolygons.Reserve(polygonCount) || !mCorners.Reserve(cornerCount)) return false;
    // The memory is about to be filled: map it at once.
    if (polygonCount > mPolygons.GetCount())
        KPrepareWrite(mPolygons.GetArray() + mPolygons.GetCount(),
                      size_t(polygonCount - mPolygons.GetCount()) * sizeof(Polygon));
    if (cornerCount > mCorners.GetCount())
        KPrepareWrite(mCorners.GetArray() + mCorners.GetCount(),
                      size_t(cornerCount - mCorners.GetCount()) * sizeof(int32_t));
    return true;
}

void KFbxMesh::ClearPolygons() {
    mPolygons.Free();
    mCorners.Free();
}

// Reading ----------------------------------------------------------------------

int KFbxMesh::GetPolygonSize(int polygon) const {
    const Polygon* record = mPolygons.GetAt(polygon);
    return record ? record->mSize : -1;
}

int KFbxMesh::GetPolygonGroup(int polygon) const {
    const Polygon* record = mPolygons.GetAt(polygon);
    return record ? record->mGroup : -1;
}

int KFbxMesh::GetPolygonVertex(int polygon, int corner) const {
    const Polygon* record = mPolygons.GetAt(polygon);
    if (!record || corner < 0 || corner >= record->mSize) return -1;
    // The polygon's corners sit at mStart .. mStart + mSize - 1 of the flat array.
    return mCorners[record->mStart + corner];
}

int KFbxMesh::GetPolygonVertexIndex(int polygon) const {
    const Polygon* record = mPolygons.GetAt(polygon);
    // This is the offset of the polygon's first corner in the corner array, usable with the
    // per-corner index arrays.
    return record ? record->mStart : -1;
}

// Texture coordinates ------------------------------------------------------------

KFbxLayerElement* KFbxMesh::Layer0Element(int type) const {
    KFbxLayer* layer = GetLayer(0);
    return layer ? layer->GetLayerElement(type) : nullptr;
}

KFbxLayerElementUV* KFbxMesh::UVElement() const {
    return static_cast<KFbxLayerElementUV*>(Layer0Element(KFbxLayerElement::eUV));
}

int KFbxMesh::GetTextureUVIndex(int polygon, int corner) const {
    const KFbxLayerElementUV* uvs = UVElement();
    // Only per-corner, index-to-direct UVs have one index per corner; any other layout answers -1.
    if (!uvs || uvs->GetMappingMode() != KFbxLayerElement::eBY_POLYGON_VERTEX ||
        uvs->GetReferenceMode() != KFbxLayerElement::eINDEX_TO_DIRECT)
        return -1;
    const Polygon* record = mPolygons.GetAt(polygon);
    if (!record || corner < 0 || corner >= record->mSize) return -1;
    // The UV index array runs parallel to the corners, so the same offset is used. A shorter array
    // gives -1.
    const int* index = uvs->GetIndexArray().GetAt(record->mStart + corner);
    return index ? *index : -1;
}

bool KFbxMesh::InitTextureUV(int count) {
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElementUV* uvs = layer ? layer->CreateUVs() : nullptr;
    // SetCount changes only the coordinate array; the UV index array is left as it is.
    return uvs && uvs->GetDirectArray().SetCount(count);
}

int KFbxMesh::AddTextureUV(double u, double v) {
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElementUV* uvs = layer ? layer->CreateUVs() : nullptr;
    return uvs ? uvs->GetDirectArray().Add(KFbxVector2(u, v)) : -1;
}

int KFbxMesh::GetTextureUVCount() const {
    const KFbxLayerElementUV* uvs = UVElement();
    return uvs ? uvs->GetDirectCount() : 0;
}

KFbxVector2* KFbxMesh::GetTextureUV() {
    KFbxLayerElementUV* uvs = UVElement();
    return uvs ? uvs->GetDirectArray().GetArray() : nullptr;
}

bool KFbxMesh::InitTextureUVIndices(int mode) {
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElementUV* uvs = layer ? layer->CreateUVs() : nullptr;
    if (!uvs) return false;
    // Both arrays are emptied, so previously added coordinates and indices are lost.
    uvs->GetDirectArray().Clear();
    uvs->GetIndexArray().Clear();
    bool known = mode == KFbxLayerElement::eBY_CONTROL_POINT ||
                 mode == KFbxLayerElement::eBY_POLYGON_VERTEX ||
                 mode == KFbxLayerElement::eALL_SAME;
    // Unknown modes become eNONE. Only per-corner mapping uses index-to-direct; all others are
    // direct.
    uvs->SetMappingMode(known ? mode : KFbxLayerElement::eNONE);
    uvs->SetReferenceMode(mode == KFbxLayerElement::eBY_POLYGON_VERTEX
                              ? KFbxLayerElement::eINDEX_TO_DIRECT
                              : KFbxLayerElement::eDIRECT);
    return true;
}

int KFbxMesh::GetTextureUVMappingMode() const {
    const KFbxLayerElementUV* uvs = UVElement();
    int mapping = uvs ? uvs->GetMappingMode() : KFbxLayerElement::eNONE;
    // eALL_SAME, which InitTextureUVIndices accepts, reads back here as eNONE.
    return mapping == KFbxLayerElement::eBY_CONTROL_POINT ||
                   mapping == KFbxLayerElement::eBY_POLYGON_VERTEX
               ? mapping
               : KFbxLayerElement::eNONE;
}

// Materials and textures -----------------------------------------------------------

bool KFbxMesh::InitIndexElement(int type, int mapping, int count) {
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElement* element = layer ? layer->CreateLayerElement(type) : nullptr;
    if (!element) return false;
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    element->GetIndexArray().Clear();
    element->SetMappingMode(mapping);
    // The element is reset to count indices, each 0, referring to the direct array.
    return element->GetIndexArray().SetCount(count, 0);
}

bool KFbxMesh::InitMaterialIndices(int mode) {
    // Per control point gives one index per control point. Per polygon starts empty and is filled
    // by BeginPolygon. Any other mode gives a single shared index 0.
    if (mode == KFbxLayerElement::eBY_CONTROL_POINT)
        return InitIndexElement(KFbxLayerElement::eMATERIAL, mode, GetControlPointsCount());
    if (mode == KFbxLayerElement::eBY_POLYGON)
        return InitIndexElement(KFbxLayerElement::eMATERIAL, mode, 0);
    return InitIndexElement(KFbxLayerElement::eMATERIAL, KFbxLayerElement::eALL_SAME, 1);
}

bool KFbxMesh::InitTextureIndices(int mode) {
    // Textures have no per-control-point form; any mode other than per polygon becomes eALL_SAME
    // with one index.
    if (mode == KFbxLayerElement::eBY_POLYGON)
        return InitIndexElement(KFbxLayerElement::eTEXTURE, mode, 0);
    return InitIndexElement(KFbxLayerElement::eTEXTURE, KFbxLayerElement::eALL_SAME, 1);
}

KFbxArray<int>* KFbxMesh::IndexArrayOf(int type) {
    KFbxLayerElement* element = Layer0Element(type);
    int reference = element ? element->GetReferenceMode() : KFbxLayerElement::eDIRECT;
    // A missing element counts as direct, so it gives null just like an element without indices.
    if (reference != KFbxLayerElement::eINDEX && reference != KFbxLayerElement::eINDEX_TO_DIRECT)
        return nullptr;
    return &element->GetIndexArray();
}

KFbxArray<int>* KFbxMesh::GetMaterialIndices() {
    return IndexArrayOf(KFbxLayerElement::eMATERIAL);
}

KFbxArray<int>* KFbxMesh::GetTextureIndices() {
    return IndexArrayOf(KFbxLayerElement::eTEXTURE);
}

int KFbxMesh::GetMaterialMappingMode() const {
    const KFbxLayerElement* element = Layer0Element(KFbxLayerElement::eMATERIAL);
    return element ? element->GetMappingMode() : KFbxLayerElement::eNONE;
}

int KFbxMesh::GetTextureMappingMode() const {
    const KFbxLayerElement* element = Layer0Element(KFbxLayerElement::eTEXTURE);
    return element ? element->GetMappingMode() : KFbxLayerElement::eNONE;
}

// Normals --------------------------------------------------------------------------

namespace {

// Adds the corner normal of corner `c` (previous `p`, next `n`) to the sum of
// control point c, kept in the normal's x, y, z with the count in w.
inline void AddCornerNormal(const KgeTVector* points, KgeTVector* sums, int p, int c, int n,
                            bool clockwise) {
    const double* o = points[c].mData;
    // a and b run from the corner to its previous and next neighbours. Their cross product is not
    // normalised, so longer edges weigh more.
    double a[3] = {points[p][0] - o[0], points[p][1] - o[1], points[p][2] - o[2]};
    double b[3] = {points[n][0] - o[0], points[n][1] - o[1], points[n][2] - o[2]};
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    // For example, corners (0,0,0), (1,0,0), (1,1,0) with clockwise false: at (1,0,0), a × b =
    // (0,0,-1), and the sign -1 turns it into (0,0,1).
    double sign = clockwise ? 1.0 : -1.0;
    double* sum = sums[c].mData;
    sum[0] += sign * x;
    sum[1] += sign * y;
    sum[2] += sign * z;
    sum[3] += 1.0;
}

// Sum divided by count, normalised; (0, 0, 0, 1) without contribution.
inline void FinishNormal(KgeTVector& normal) {
    double count = normal[3];
    if (count == 0.0) {
        normal = KgeTVector(0.0, 0.0, 0.0, 1.0);
        return;
    }
    // Dividing by the count does not change the direction; the w of 1.0 is kept only while the
    // length is 0.
    KgeTVector mean(normal[0] / count, normal[1] / count, normal[2] / count, 1.0);
    double length = std::sqrt(mean.DotProduct(mean));
    if (length > 0.0) mean = KgeTVector(mean[0] / length, mean[1] / length, mean[2] / length);
    normal = mean;
}

}  // namespace

bool KFbxMesh::ComputeVertexNormals(bool clockwise) {
    if (!InitNormals(0)) return false;
    KgeTVector* sums = GetNormals();
    const KgeTVector* points = GetControlPoints();
    const unsigned count = static_cast<unsigned>(GetControlPointsCount());
    // Each sum starts at zero, including w, which counts the corners that contributed.
    for (int i = 0; i < static_cast<int>(count); ++i) sums[i] = KgeTVector(0.0, 0.0, 0.0, 0.0);
    const int32_t* corners = mCorners.GetArray();
    for (const Polygon& polygon : mPolygons) {
        const int32_t* v = corners + polygon.mStart;
        int size = polygon.mSize;
        for (int i = 0; i < size; ++i) {
            // Neighbours wrap around, so the first corner's previous corner is the last. In a
            // polygon of one corner all three are the same point and add a zero vector.
            int p = v[i == 0 ? size - 1 : i - 1], c = v[i], n = v[i + 1 == size ? 0 : i + 1];
            // The unsigned casts turn negative indices into large ones, so one test skips both
            // negative and too-large indices.
            if (static_cast<unsigned>(p) < count && static_cast<unsigned>(c) < count &&
                static_cast<unsigned>(n) < count)
                AddCornerNormal(points, sums, p, c, n, clockwise);
        }
    }
    for (int i = 0; i < static_cast<int>(count); ++i) FinishNormal(sums[i]);
    return true;
}

size_t KFbxMesh::GetMemoryUsage() const {
    // The polygon records and the corner array are added to what the geometry base class counts.
    return KFbxGeometry::GetMemoryUsage() + mPolygons.GetMemoryUsage() + mCorners.GetMemoryUsage();
}
