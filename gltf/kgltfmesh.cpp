// Meshes to glTF meshes.
//
// Each polygon is cut into a fan of triangles from its first corner when it
// is convex (most are; a fan keeps every corner and adds no points), and by
// ear clipping when it is not (kgltftriangulate.cpp). Polygons of fewer
// than three corners, or naming a control point that does not exist, are
// left out and counted in a note.
//
// A corner becomes a glTF vertex from its control point's position, its
// normal (layer 0), its UVs (the UV elements of the first two layers that
// have one, TEXCOORD_0 and TEXCOORD_1, V flipped to 1 - v since glTF's
// images start at the top) and its colour (layer 0, COLOR_0). Corners with
// equal values are one vertex: they are looked up by their values, so that
// two corners that agree in everything share their vertex even when their
// layers index different copies of a value.
//
// glTF needs unit normals: a corner whose normal is missing, zero or not
// finite takes its polygon's normal (Newell's method), or +Z for a polygon
// without area; such corners are counted in a note. Coordinates that are not
// finite become 0 (noted as well).
//
// The polygons of one (material, texture) pair, as the material and texture
// elements of layer 0 give them polygon by polygon, form one primitive with
// vertices of its own. A geometry that lists materials (textures) but has no
// element for them uses its first one everywhere; a polygon whose element
// names no listed object has none.
//
// Speed: a corner is first compared with its point's vertices by where its
// values come from (its entries in the layers' arrays), which settles most
// corners without reading a value; normals are made unit length once per
// entry of their array. The working arrays are kept from mesh to mesh so
// that a scene of many meshes does not fault in fresh memory for each.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "gltf/kgltfinternal.h"
#include "gltf/kgltfwriter.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

constexpr int kUVSets = 2;

// The values of one corner, compared bit for bit.
struct VertexKey {
    int32_t mPoint;
    float mValues[3 + 2 * kUVSets + 4];
    bool operator==(const VertexKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// Where a corner's values come from: its entries in the layers' direct
// arrays (-1 for none). Two corners of one control point with the same
// sources have the same values, unless their normal is replaced by their
// polygon's (then `mNormal` is kNoSource and the values decide).
struct VertexSource {
    int32_t mNormal, mUV[kUVSets], mColor;
    bool operator==(const VertexSource& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
constexpr int32_t kNoSource = INT32_MIN;

// A normal of the layer's direct array as a glTF normal: unit length, or
// not usable (missing, zero or not finite).
struct UnitNormal {
    float mValue[3];
    bool mUsable;
};

// Per-corner entries of the mesh's layers (-1 where a layer gives none).
struct Corners {
    std::vector<UnitNormal> mNormals;
    bool mHasNormals = false;
    bool mNormalsUsable = false;  // every normal of the array is usable
    bool mNormalByPoint = false;  // a corner's normal is its point's (mNormal unused)
    std::vector<int> mNormal;
    const KFbxVector2* mUVArrays[kUVSets] = {};
    std::vector<int> mUV[kUVSets];
    const KgeRGBAVector* mColors = nullptr;
    std::vector<int> mColor;
    int mUVSets = 0;
};

// A glTF vertex: the corner it was made from (its values are computed again
// from these when needed rather than kept, which saves writing them out).
struct Vertex {
    int32_t mPoint, mPolygon;
    VertexSource mSource;
};

// The vertices of one (material, texture) pair and the triangles as three
// vertices each.
struct Primitive {
    KFbxMaterial* mMaterial = nullptr;
    KFbxTexture* mTexture = nullptr;
    std::vector<Vertex> mVertices;
    std::vector<uint32_t> mIndices;  // sized beforehand, filled up to mWritten
    size_t mWritten = 0;
    size_t mCorners = 0;  // corners of its polygons (the most vertices it can have)
    size_t mTriangles = 0;
};

// The vertices made so far, by control point: a corner is compared only with
// the few vertices of its own point (memory is then read near where the
// mesh's own arrays are, unlike a hash table's). A point's first vertex is
// kept with the point, where most corners find theirs; the others are
// chained.
struct VertexChain {
    uint32_t mPrimitive, mVertex, mNext;
};
constexpr uint32_t kNoVertex = UINT32_MAX;

struct PointVertices {                // all bits set: none (see BuildPrimitives)
    uint32_t mPrimitive = kNoVertex;  // of the first vertex; kNoVertex for none yet
    uint32_t mVertex = 0;
    VertexSource mSource{};
    uint32_t mMore = kNoVertex;  // into the chains
};

// The build of one mesh. Its arrays are reused by the next mesh (Reset),
// keeping their room; mPrimitives[0 .. mUsed) are this mesh's.
struct MeshBuild {
    const KFbxMesh* mMesh = nullptr;
    Corners mCorners;
    std::vector<PointVertices> mByPoint;  // per control point
    std::vector<VertexChain> mChains;
    std::vector<Primitive> mPrimitives;
    size_t mUsed = 0;
    std::vector<uint32_t> mPolygonPrimitive;  // per polygon; kNoVertex when left out
    std::vector<KFbxMaterial*> mMaterials;    // per polygon
    std::vector<KFbxTexture*> mTextures;      // per polygon
    std::vector<int> mEntries;
    std::vector<int> mEars;                 // a concave polygon's triangles
    std::vector<uint32_t> mCornerVertices;  // and its corners' vertices
    std::map<std::pair<const void*, const void*>, size_t> mByPair;
    int mSkippedPolygons = 0, mFixedNormals = 0, mBadNumbers = 0;

    void Reset(const KFbxMesh& mesh) {
        mMesh = &mesh;
        mCorners.mHasNormals = mCorners.mNormalByPoint = mCorners.mNormalsUsable = false;
        mCorners.mColors = nullptr;
        mCorners.mUVSets = 0;
        mChains.clear();
        mUsed = 0;
        mByPair.clear();
        mSkippedPolygons = mFixedNormals = mBadNumbers = 0;
    }
    const KFbxMesh& Mesh() const { return *mMesh; }
};

void UnitNormals(const KFbxLayerElementNormal& element, std::vector<UnitNormal>& out) {
    const auto& direct = element.GetDirectArray();
    out.resize(size_t(direct.GetCount()));
    for (int i = 0; i < direct.GetCount(); ++i) {
        const KgeTVector& n = direct.GetArray()[i];
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        UnitNormal& u = out[size_t(i)];
        u.mUsable = length > 1e-12 && std::isfinite(length);
        for (int k = 0; k < 3; ++k) u.mValue[k] = u.mUsable ? float(n[k] / length) : 0.0f;
    }
}

void Resolve(const KFbxMesh& mesh, const KFbxLayerElement& element, std::vector<int>& out) {
    out.resize(size_t(mesh.GetPolygonVertexCount()));
    KFbxResolveCorners(mesh, element, out.data(), eRESOLVE_EMPTY_INDEX_AS_DIRECT);
}

void ResolveLayers(const KFbxMesh& mesh, Corners& corners) {
    if (KFbxLayer* layer0 = mesh.GetLayer(0)) {
        if (KFbxLayerElementNormal* n = layer0->GetNormals()) {
            // Normals by control point, direct and one for every point, need
            // no table per corner: the point is the entry.
            corners.mNormalByPoint = n->GetMappingMode() == KFbxLayerElement::eBY_CONTROL_POINT &&
                                     n->GetReferenceMode() == KFbxLayerElement::eDIRECT &&
                                     n->GetDirectArray().GetCount() >= mesh.GetControlPointsCount();
            if (!corners.mNormalByPoint) Resolve(mesh, *n, corners.mNormal);
            UnitNormals(*n, corners.mNormals);
            corners.mNormalsUsable = std::all_of(corners.mNormals.begin(), corners.mNormals.end(),
                                                 [](const UnitNormal& u) { return u.mUsable; });
            corners.mHasNormals = true;
        }
        if (KFbxLayerElementVertexColor* v = layer0->GetVertexColors()) {
            Resolve(mesh, *v, corners.mColor);
            corners.mColors = v->GetDirectArray().GetArray();
        }
    }
    for (int l = 0; l < mesh.GetLayerCount() && corners.mUVSets < kUVSets; ++l) {
        KFbxLayerElementUV* uv = mesh.GetLayer(l) ? mesh.GetLayer(l)->GetUVs() : nullptr;
        if (!uv) continue;
        Resolve(mesh, *uv, corners.mUV[corners.mUVSets]);
        corners.mUVArrays[corners.mUVSets++] = uv->GetDirectArray().GetArray();
    }
}

float Finite(double v, int& bad) {
    if (std::isfinite(v)) return float(v);
    ++bad;
    return 0.0f;
}

// Newell's normal of a polygon, unit length; +Z when it has no area.
KgeTVector PolygonNormal(const KFbxMesh& mesh, int polygon) {
    const KFbxMesh::Polygon& record = mesh.GetPolygons()[polygon];
    KgeTVector n = KGltfNewellNormal(mesh.GetControlPoints(),
                                     mesh.GetPolygonVertices() + record.mStart, record.mSize);
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return KgeTVector(0.0, 0.0, 1.0);
    return KgeTVector(n[0] / length, n[1] / length, n[2] / length);
}

VertexSource SourceOf(const MeshBuild& b, int corner, int point) {
    const Corners& c = b.mCorners;
    VertexSource s{-1, {-1, -1}, -1};
    if (c.mHasNormals) {
        int i = c.mNormalByPoint ? point : c.mNormal[size_t(corner)];
        s.mNormal = i >= 0 && (c.mNormalsUsable || c.mNormals[size_t(i)].mUsable) ? i : kNoSource;
    }
    for (int u = 0; u < c.mUVSets; ++u) s.mUV[u] = c.mUV[u][size_t(corner)];
    if (c.mColors) s.mColor = c.mColor[size_t(corner)];
    return s;
}

// A corner's normal from its source.
void NormalOf(const MeshBuild& b, int polygon, const VertexSource& source, float* out) {
    if (source.mNormal >= 0) {
        std::memcpy(out, b.mCorners.mNormals[size_t(source.mNormal)].mValue, 3 * sizeof(float));
        return;
    }
    KgeTVector n =
        source.mNormal == kNoSource ? PolygonNormal(b.Mesh(), polygon) : KgeTVector(0.0, 0.0, 0.0);
    for (int k = 0; k < 3; ++k) out[k] = float(n[k]);
}

void UVOf(const Corners& c, int set, int entry, float* out, int& bad) {
    const KFbxVector2 uv = entry >= 0 ? c.mUVArrays[set][entry] : KFbxVector2();
    out[0] = Finite(uv[0], bad);
    out[1] = 1.0f - Finite(uv[1], bad);
}

void ColourOf(const Corners& c, int entry, float* out, int& bad) {
    for (int k = 0; k < 4; ++k) {
        double value = entry >= 0 ? c.mColors[entry].mData[k] : 1.0;
        out[k] = std::clamp(Finite(value, bad), 0.0f, 1.0f);
    }
}

// The values of a corner (what is not finite is counted when written).
VertexKey KeyOf(const MeshBuild& b, int polygon, const VertexSource& source, int point) {
    VertexKey key;
    std::memset(&key, 0, sizeof key);
    key.mPoint = point;
    float* v = key.mValues;
    const Corners& c = b.mCorners;
    int bad = 0;
    if (c.mHasNormals) NormalOf(b, polygon, source, v);
    for (int s = 0; s < c.mUVSets; ++s) UVOf(c, s, source.mUV[s], v + 3 + 2 * s, bad);
    if (c.mColors) ColourOf(c, source.mColor, v + 3 + 2 * kUVSets, bad);
    return key;
}

// The vertex of a corner in its primitive: one of its point's vertices with
// the same sources or, failing that, the same values; else a new one.
uint32_t VertexOf(MeshBuild& b, uint32_t primitive, int polygon, int corner, int point) {
    Primitive& p = b.mPrimitives[primitive];
    PointVertices& at = b.mByPoint[size_t(point)];
    VertexSource source = SourceOf(b, corner, point);
    if (source.mNormal != kNoSource) {
        if (at.mPrimitive == primitive && at.mSource == source) return at.mVertex;
        for (uint32_t e = at.mMore; e != kNoVertex; e = b.mChains[e].mNext) {
            const VertexChain& chain = b.mChains[e];
            if (chain.mPrimitive == primitive && p.mVertices[chain.mVertex].mSource == source)
                return chain.mVertex;
        }
    } else {
        ++b.mFixedNormals;
    }
    uint32_t fresh = uint32_t(p.mVertices.size());
    if (at.mPrimitive == kNoVertex) {  // the point's first vertex: nothing to compare
        at.mPrimitive = primitive, at.mVertex = fresh, at.mSource = source;
    } else {
        VertexKey key = KeyOf(b, polygon, source, point);
        auto same = [&](uint32_t vertex) {
            const Vertex& v = p.mVertices[vertex];
            return KeyOf(b, v.mPolygon, v.mSource, point) == key;
        };
        if (at.mPrimitive == primitive && same(at.mVertex)) return at.mVertex;
        for (uint32_t e = at.mMore; e != kNoVertex; e = b.mChains[e].mNext) {
            const VertexChain& chain = b.mChains[e];
            if (chain.mPrimitive == primitive && same(chain.mVertex)) return chain.mVertex;
        }
        b.mChains.push_back({primitive, fresh, at.mMore});
        at.mMore = uint32_t(b.mChains.size() - 1);
    }
    p.mVertices.push_back({point, polygon, source});
    return fresh;
}

// The entry of every polygon in a material or texture element: the item of
// a by-polygon or all-same element, through its index array unless the
// element is direct or that array is empty; -1 for other mappings.
void PolygonEntries(const KFbxMesh& mesh, const KFbxLayerElement& element, std::vector<int>& out) {
    const KFbxArray<int>& indices = element.GetIndexArray();
    bool direct = element.GetReferenceMode() == 0 || indices.GetCount() == 0;
    int mapping = element.GetMappingMode();
    out.assign(size_t(mesh.GetPolygonCount()), -1);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        int item = mapping == 3 ? p : mapping == 4 ? 0 : -1;
        if (item < 0 || direct)
            out[size_t(p)] = item;
        else
            out[size_t(p)] = item < indices.GetCount() ? indices[item] : -1;
    }
}

// The material and texture objects of every polygon (null for none): an
// entry names a slot of the element's direct array when it has one, else of
// the geometry's own list (where version 6 files keep them).
template <class Element, class Object>
void PolygonObjects(const KFbxMesh& constMesh, Element* element,
                    Object* (KFbxGeometry::*listed)(int), int listCount, std::vector<int>& entries,
                    std::vector<Object*>& out) {
    KFbxMesh& mesh = const_cast<KFbxMesh&>(constMesh);
    // Without an element, a listed object applies to the whole mesh.
    out.assign(size_t(mesh.GetPolygonCount()), !element && listCount ? (mesh.*listed)(0) : nullptr);
    if (!element) return;
    PolygonEntries(mesh, *element, entries);
    const auto& direct = element->GetDirectArray();
    int count = direct.GetCount() ? direct.GetCount() : listCount;
    for (size_t p = 0; p < entries.size(); ++p) {
        int v = entries[p];
        if (v < 0 || v >= count) continue;
        out[p] = direct.GetCount() ? direct[v] : (mesh.*listed)(v);
    }
}

uint32_t PrimitiveOf(MeshBuild& b, KFbxMaterial* material, KFbxTexture* texture) {
    auto [it, added] = b.mByPair.emplace(std::make_pair(material, texture), b.mUsed);
    if (added) {
        if (b.mUsed == b.mPrimitives.size()) b.mPrimitives.emplace_back();
        Primitive& p = b.mPrimitives[b.mUsed++];
        p.mMaterial = material;
        p.mTexture = texture;
        p.mVertices.clear();
        p.mWritten = p.mCorners = p.mTriangles = 0;
    }
    return uint32_t(it->second);
}

bool PolygonUsable(const KFbxMesh& mesh, const KFbxMesh::Polygon& polygon) {
    if (polygon.mSize < 3) return false;
    const int* points = mesh.GetPolygonVertices() + polygon.mStart;
    for (int i = 0; i < polygon.mSize; ++i)
        if (points[i] < 0 || points[i] >= mesh.GetControlPointsCount()) return false;
    return true;
}

void AddPolygon(MeshBuild& b, uint32_t primitive, int polygon) {
    int start = b.Mesh().GetPolygons()[polygon].mStart;
    int size = b.Mesh().GetPolygons()[polygon].mSize;
    const int* points = b.Mesh().GetPolygonVertices() + start;
    Primitive& p = b.mPrimitives[primitive];
    uint32_t* out = p.mIndices.data() + p.mWritten;
    p.mWritten += 3 * size_t(size - 2);
    if (b.mCornerVertices.size() < size_t(size)) b.mCornerVertices.resize(size_t(size));
    uint32_t* vertices = b.mCornerVertices.data();
    for (int i = 0; i < size; ++i)
        vertices[i] = VertexOf(b, primitive, polygon, start + i, points[i]);
    if (size > 3 && KGltfEarClip(b.Mesh().GetControlPoints(), points, size, b.mEars)) {
        for (int corner : b.mEars) *out++ = vertices[corner];
        return;
    }
    for (int i = 2; i < size; ++i)
        *out++ = vertices[0], *out++ = vertices[i - 1], *out++ = vertices[i];
}

// Every usable polygon's primitive, each primitive's room made beforehand
// (so that large meshes are not copied as their arrays grow).
void AssignPrimitives(MeshBuild& b) {
    const KFbxMesh& mesh = b.Mesh();
    KFbxLayer* layer0 = mesh.GetLayer(0);
    PolygonObjects(mesh, layer0 ? layer0->GetMaterials() : nullptr, &KFbxGeometry::GetMaterial,
                   mesh.GetMaterialCount(), b.mEntries, b.mMaterials);
    PolygonObjects(mesh, layer0 ? layer0->GetTextures() : nullptr, &KFbxGeometry::GetTexture,
                   mesh.GetTextureCount(), b.mEntries, b.mTextures);
    b.mPolygonPrimitive.assign(size_t(mesh.GetPolygonCount()), kNoVertex);
    std::pair<const void*, const void*> last{nullptr, nullptr};
    uint32_t lastPrimitive = kNoVertex;
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        if (!PolygonUsable(mesh, polygons[p])) {
            ++b.mSkippedPolygons;
            continue;
        }
        KFbxMaterial* material = b.mMaterials[size_t(p)];
        KFbxTexture* texture = b.mTextures[size_t(p)];
        std::pair<const void*, const void*> pair{material, texture};
        if (lastPrimitive == kNoVertex || pair != last)
            lastPrimitive = PrimitiveOf(b, material, texture);
        last = pair;
        b.mPolygonPrimitive[size_t(p)] = lastPrimitive;
        b.mPrimitives[lastPrimitive].mCorners += size_t(polygons[p].mSize);
        b.mPrimitives[lastPrimitive].mTriangles += size_t(polygons[p].mSize - 2);
    }
    for (size_t i = 0; i < b.mUsed; ++i) {
        Primitive& primitive = b.mPrimitives[i];
        primitive.mIndices.resize(3 * primitive.mTriangles);
        primitive.mVertices.reserve(primitive.mCorners);
    }
}

void BuildPrimitives(MeshBuild& b) {
    const KFbxMesh& mesh = b.Mesh();
    ResolveLayers(mesh, b.mCorners);
    // All bits set is "no vertex yet" for every field that is read first.
    b.mByPoint.resize(size_t(mesh.GetControlPointsCount()));
    if (!b.mByPoint.empty())
        std::memset(static_cast<void*>(b.mByPoint.data()), 0xFF,
                    b.mByPoint.size() * sizeof(PointVertices));
    b.mChains.reserve(size_t(mesh.GetControlPointsCount()));
    AssignPrimitives(b);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (b.mPolygonPrimitive[size_t(p)] != kNoVertex)
            AddPolygon(b, b.mPolygonPrimitive[size_t(p)], p);
}

// The vertex attributes, written into the buffer in one pass over the
// vertices: each vertex's values are computed once for all of them.
void AddAttributes(KGltfContext& c, MeshBuild& b, const Primitive& p, tinygltf::Primitive& out) {
    const Corners& corners = b.mCorners;
    size_t count = p.mVertices.size();
    struct Room {
        const char* mName;
        int mComponents;
        size_t mOffset = 0;
    };
    std::vector<Room> rooms{{"POSITION", 3}};
    if (corners.mHasNormals) rooms.push_back({"NORMAL", 3});
    static const char* const kUVNames[kUVSets] = {"TEXCOORD_0", "TEXCOORD_1"};
    for (int s = 0; s < corners.mUVSets; ++s) rooms.push_back({kUVNames[s], 2});
    if (corners.mColors) rooms.push_back({"COLOR_0", 4});
    for (Room& r : rooms)
        out.attributes[r.mName] = KGltfAddFloatRoom(c, count, r.mComponents, r.mOffset);
    // Only now, the buffer having stopped growing, are its addresses taken;
    // each attribute is then written in a pass of its own.
    auto to = [&](size_t room) { return reinterpret_cast<float*>(c.BinAt(rooms[room].mOffset)); };
    const KgeTVector* points = b.Mesh().GetControlPoints();
    int unused = 0;  // control points are counted once each by CountBadPoints
    float* position = to(0);
    for (const Vertex& v : p.mVertices)
        for (int k = 0; k < 3; ++k) *position++ = Finite(points[v.mPoint][k], unused);
    size_t room = 1;
    if (corners.mHasNormals) {
        float* normal = to(room++);
        for (const Vertex& v : p.mVertices) NormalOf(b, v.mPolygon, v.mSource, normal), normal += 3;
    }
    for (int s = 0; s < corners.mUVSets; ++s) {
        float* uv = to(room++);
        for (const Vertex& v : p.mVertices)
            UVOf(corners, s, v.mSource.mUV[s], uv, b.mBadNumbers), uv += 2;
    }
    if (corners.mColors) {
        float* colour = to(room++);
        for (const Vertex& v : p.mVertices)
            ColourOf(corners, v.mSource.mColor, colour, b.mBadNumbers), colour += 4;
    }
    KGltfSetFloatBounds(c, out.attributes["POSITION"], rooms[0].mOffset);
}

tinygltf::Primitive WritePrimitive(KGltfContext& c, MeshBuild& b, const Primitive& p) {
    tinygltf::Primitive out;
    out.mode = TINYGLTF_MODE_TRIANGLES;
    AddAttributes(c, b, p, out);
    out.indices = KGltfAddIndices(c, p.mIndices);
    out.material = KGltfMaterialOf(c, p.mMaterial, p.mTexture);
    return out;
}

int CountBadPoints(const KFbxMesh& mesh) {
    int bad = 0;
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i)
        for (int k = 0; k < 3; ++k) Finite(mesh.GetControlPoints()[i][k], bad);
    return bad;
}

void NoteBuild(KGltfContext& c, const std::string& name, const MeshBuild& b) {
    if (b.mSkippedPolygons)
        c.Note("mesh \"" + name + "\": " + std::to_string(b.mSkippedPolygons) +
               " polygon(s) with fewer than 3 corners or a missing control point left out");
    if (b.mFixedNormals)
        c.Note("mesh \"" + name + "\": " + std::to_string(b.mFixedNormals) +
               " corner normal(s) missing or zero, replaced by the polygon's normal");
    if (b.mBadNumbers)
        c.Note("mesh \"" + name + "\": " + std::to_string(b.mBadNumbers) +
               " value(s) not finite, written as 0");
    if (b.Mesh().GetLayerCount(KFbxLayerElement::eUV) > kUVSets)
        c.Note("mesh \"" + name + "\": UV sets beyond the first two left out");
}

// The mesh's glTF mesh, or -1 when it has no usable polygon. The control
// point of each vertex is kept for the skins and shapes that need it.
int WriteMesh(KGltfContext& c, MeshBuild& b, KFbxMesh& mesh, const std::string& name) {
    b.Reset(mesh);
    BuildPrimitives(b);
    b.mBadNumbers += CountBadPoints(mesh);
    if (b.mUsed == 0) {
        NoteBuild(c, name, b);
        c.Note("mesh \"" + name + "\": no polygon to write, left out");
        return -1;
    }
    tinygltf::Mesh out;
    out.name = name;
    KGltfMeshVertices& vertices = c.mMeshVertices[&mesh];
    bool deformed = mesh.GetDeformerCount() > 0 || mesh.GetShapeCount() > 0;
    for (size_t i = 0; i < b.mUsed; ++i) {
        const Primitive& p = b.mPrimitives[i];
        out.primitives.push_back(WritePrimitive(c, b, p));
        std::vector<int>& points = vertices.mPoints.emplace_back();
        if (!deformed) continue;
        points.resize(p.mVertices.size());
        for (size_t v = 0; v < p.mVertices.size(); ++v) points[v] = p.mVertices[v].mPoint;
    }
    NoteBuild(c, name, b);  // after the values were written, and counted
    c.mModel.meshes.push_back(std::move(out));
    vertices.mMesh = int(c.mModel.meshes.size()) - 1;
    return vertices.mMesh;
}

// NURBS and patches become meshes through the geometry converter; the mesh
// stays with the manager until it goes.
KFbxMesh* SurfaceMesh(KGltfContext& c, KFbxNode& node) {
    KFbxMesh* mesh = c.mManager->CreateKFbxMesh();
    if (!mesh) return nullptr;
    KFbxGeometryConverter converter(c.mManager);
    bool done = node.GetNurb() ? converter.FillMesh(*node.GetNurb(), *mesh)
                               : converter.FillMesh(*node.GetPatch(), *mesh);
    if (!done) {
        c.Note("surface \"" + KGltfNodeName(node) +
               "\" could not be converted to a mesh: " + converter.GetError().GetLastErrorString());
        c.mManager->DestroyKFbxNodeAttribute(mesh);
        return nullptr;
    }
    KFbxGeometry* surface = static_cast<KFbxGeometry*>(node.GetNodeAttribute());
    for (int i = 0; i < surface->GetMaterialCount(); ++i)
        mesh->AddMaterial(surface->GetMaterial(i));
    for (int i = 0; i < surface->GetTextureCount(); ++i) mesh->AddTexture(surface->GetTexture(i));
    c.Note("surface \"" + KGltfNodeName(node) + "\" written as the mesh of its sample grid");
    return mesh;
}

}  // namespace

bool KGltfWriteMeshes(KGltfContext& c) {
    // Room in the buffer for every mesh at about one vertex (position,
    // normal, UV: 32 bytes) and one index and a half (6 bytes) per corner,
    // so that a large scene's buffer is not copied as it grows.
    // (A streamed buffer keeps only what is not yet in the file: room for
    // the largest mesh past the streaming threshold then.)
    size_t corners = 0, largest = 0;
    for (const KFbxNode* node : c.mNodeOrder)
        if (const KFbxMesh* mesh = node->GetMesh()) {
            corners += size_t(mesh->GetPolygonVertexCount());
            largest = std::max(largest, size_t(mesh->GetPolygonVertexCount()));
        }
    c.Bin().reserve(c.Bin().size() + std::min(corners, largest + c.mStreamAfter / 38) * 38);
    MeshBuild build;
    for (const KFbxNode* constNode : c.mNodeOrder) {
        KFbxNode& node = const_cast<KFbxNode&>(*constNode);
        KFbxMesh* mesh = node.GetMesh();
        if (!mesh && (node.GetNurb() || node.GetPatch())) mesh = SurfaceMesh(c, node);
        if (!mesh) continue;
        int index = WriteMesh(c, build, *mesh, KGltfNodeName(node));
        if (index >= 0) c.mModel.nodes[size_t(c.mNodes[&node].mGeometry)].mesh = index;
        if (!KGltfFlushBin(c)) return false;
    }
    return true;
}
