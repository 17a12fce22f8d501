// Meshes to glTF meshes.
//
// Each polygon is cut into a fan of triangles from its first corner (files
// from modelling tools hold convex polygons; a fan keeps every corner and
// adds no points). Polygons of fewer than three corners, or naming a control
// point that does not exist, are left out and counted in a note.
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

// Per-corner values of the mesh: -1 where a layer gives none.
struct Corners {
    const KgeTVector* mNormals = nullptr;
    KFbxArray<int> mNormal;
    const KFbxVector2* mUVArrays[kUVSets] = {};
    KFbxArray<int> mUV[kUVSets];
    const KgeRGBAVector* mColors = nullptr;
    KFbxArray<int> mColor;
    int mUVSets = 0;
};

void ResolveLayers(const KFbxMesh& mesh, Corners& corners) {
    if (KFbxLayer* layer0 = mesh.GetLayer(0)) {
        if (KFbxLayerElementNormal* n = layer0->GetNormals()) {
            KFbxResolveCorners(mesh, *n, corners.mNormal, eRESOLVE_EMPTY_INDEX_AS_DIRECT);
            corners.mNormals = n->GetDirectArray().GetArray();
        }
        if (KFbxLayerElementVertexColor* v = layer0->GetVertexColors()) {
            KFbxResolveCorners(mesh, *v, corners.mColor, eRESOLVE_EMPTY_INDEX_AS_DIRECT);
            corners.mColors = v->GetDirectArray().GetArray();
        }
    }
    for (int l = 0; l < mesh.GetLayerCount() && corners.mUVSets < kUVSets; ++l) {
        KFbxLayerElementUV* uv = mesh.GetLayer(l) ? mesh.GetLayer(l)->GetUVs() : nullptr;
        if (!uv) continue;
        KFbxResolveCorners(mesh, *uv, corners.mUV[corners.mUVSets], eRESOLVE_EMPTY_INDEX_AS_DIRECT);
        corners.mUVArrays[corners.mUVSets++] = uv->GetDirectArray().GetArray();
    }
}

float Finite(double v, int& bad) {
    if (std::isfinite(v)) return float(v);
    ++bad;
    return 0.0f;
}

struct Primitive {
    KFbxMaterial* mMaterial = nullptr;
    KFbxTexture* mTexture = nullptr;
    std::vector<float> mPositions, mNormals, mUVs[kUVSets], mColors;
    std::vector<uint32_t> mIndices;
    std::vector<int> mPoints;  // control point of each vertex
    std::vector<VertexKey> mKeys;
};

// The vertices made so far, chained by control point: a corner is compared
// only with the few vertices of its own point (memory is then read near
// where the mesh's own arrays are, unlike a hash table's).
struct VertexChain {
    uint32_t mPrimitive, mVertex, mNext;
};
constexpr uint32_t kNoVertex = UINT32_MAX;

struct MeshBuild {
    const KFbxMesh& mMesh;
    Corners mCorners;
    std::vector<uint32_t> mHeads;  // per control point, into mChains
    std::vector<VertexChain> mChains;
    std::vector<Primitive> mPrimitives;
    std::map<std::pair<const void*, const void*>, size_t> mByPair;
    int mSkippedPolygons = 0, mFixedNormals = 0, mBadNumbers = 0;
};

// Newell's normal of a polygon, unit length; +Z when it has no area.
KgeTVector PolygonNormal(const KFbxMesh& mesh, int polygon) {
    const KgeTVector* points = mesh.GetControlPoints();
    int size = mesh.GetPolygonSize(polygon);
    KgeTVector n(0.0, 0.0, 0.0);
    for (int i = 0; i < size; ++i) {
        const KgeTVector& a = points[mesh.GetPolygonVertex(polygon, i)];
        const KgeTVector& b = points[mesh.GetPolygonVertex(polygon, (i + 1) % size)];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return KgeTVector(0.0, 0.0, 1.0);
    return KgeTVector(n[0] / length, n[1] / length, n[2] / length);
}

void CornerNormal(MeshBuild& b, int polygon, int corner, float* out) {
    int i = b.mCorners.mNormal.GetCount() ? b.mCorners.mNormal[corner] : -1;
    if (i >= 0) {
        const KgeTVector& n = b.mCorners.mNormals[i];
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 1e-12 && std::isfinite(length)) {
            for (int k = 0; k < 3; ++k) out[k] = float(n[k] / length);
            return;
        }
    }
    ++b.mFixedNormals;
    KgeTVector n = PolygonNormal(b.mMesh, polygon);
    for (int k = 0; k < 3; ++k) out[k] = float(n[k]);
}

VertexKey KeyOf(MeshBuild& b, int polygon, int corner, int point) {
    VertexKey key;
    std::memset(&key, 0, sizeof key);
    key.mPoint = point;
    float* v = key.mValues;
    if (b.mCorners.mNormals) CornerNormal(b, polygon, corner, v);
    for (int s = 0; s < b.mCorners.mUVSets; ++s) {
        int i = b.mCorners.mUV[s][corner];
        const KFbxVector2 uv = i >= 0 ? b.mCorners.mUVArrays[s][i] : KFbxVector2();
        v[3 + 2 * s] = Finite(uv[0], b.mBadNumbers);
        v[4 + 2 * s] = 1.0f - Finite(uv[1], b.mBadNumbers);
    }
    if (b.mCorners.mColors) {
        int i = b.mCorners.mColor[corner];
        for (int k = 0; k < 4; ++k) {
            double c = i >= 0 ? b.mCorners.mColors[i].mData[k] : 1.0;
            v[3 + 2 * kUVSets + k] = std::clamp(Finite(c, b.mBadNumbers), 0.0f, 1.0f);
        }
    }
    return key;
}

uint32_t VertexOf(MeshBuild& b, uint32_t primitive, const VertexKey& key) {
    Primitive& p = b.mPrimitives[primitive];
    uint32_t& head = b.mHeads[size_t(key.mPoint)];
    for (uint32_t e = head; e != kNoVertex; e = b.mChains[e].mNext) {
        const VertexChain& chain = b.mChains[e];
        if (chain.mPrimitive == primitive && p.mKeys[chain.mVertex] == key) return chain.mVertex;
    }
    uint32_t fresh = uint32_t(p.mPoints.size());
    b.mChains.push_back({primitive, fresh, head});
    head = uint32_t(b.mChains.size() - 1);
    p.mKeys.push_back(key);
    const KgeTVector& point = b.mMesh.GetControlPoints()[key.mPoint];
    for (int k = 0; k < 3; ++k) p.mPositions.push_back(Finite(point[k], b.mBadNumbers));
    const float* v = key.mValues;
    if (b.mCorners.mNormals) p.mNormals.insert(p.mNormals.end(), v, v + 3);
    for (int s = 0; s < b.mCorners.mUVSets; ++s)
        p.mUVs[s].insert(p.mUVs[s].end(), v + 3 + 2 * s, v + 5 + 2 * s);
    if (b.mCorners.mColors)
        p.mColors.insert(p.mColors.end(), v + 3 + 2 * kUVSets, v + 7 + 2 * kUVSets);
    p.mPoints.push_back(key.mPoint);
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
void PolygonObjects(KFbxMesh& mesh, Element* element, Object* (KFbxGeometry::*listed)(int),
                    int listCount, std::vector<Object*>& out) {
    // Without an element, a listed object applies to the whole mesh.
    out.assign(size_t(mesh.GetPolygonCount()), !element && listCount ? (mesh.*listed)(0) : nullptr);
    if (!element) return;
    std::vector<int> entries;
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
    auto [it, added] = b.mByPair.emplace(std::make_pair(material, texture), b.mPrimitives.size());
    if (added) {
        b.mPrimitives.emplace_back();
        b.mPrimitives.back().mMaterial = material;
        b.mPrimitives.back().mTexture = texture;
    }
    return uint32_t(it->second);
}

bool PolygonUsable(const KFbxMesh& mesh, int polygon) {
    int size = mesh.GetPolygonSize(polygon);
    if (size < 3) return false;
    for (int i = 0; i < size; ++i) {
        int point = mesh.GetPolygonVertex(polygon, i);
        if (point < 0 || point >= mesh.GetControlPointsCount()) return false;
    }
    return true;
}

void AddPolygon(MeshBuild& b, uint32_t primitive, int polygon) {
    int start = b.mMesh.GetPolygonVertexIndex(polygon);
    int size = b.mMesh.GetPolygonSize(polygon);
    uint32_t first = 0, previous = 0;
    for (int i = 0; i < size; ++i) {
        int point = b.mMesh.GetPolygonVertex(polygon, i);
        uint32_t vertex = VertexOf(b, primitive, KeyOf(b, polygon, start + i, point));
        if (i == 0) first = vertex;
        if (i >= 2)
            b.mPrimitives[primitive].mIndices.insert(b.mPrimitives[primitive].mIndices.end(),
                                                     {first, previous, vertex});
        previous = vertex;
    }
}

void BuildPrimitives(MeshBuild& b, KFbxMesh& mesh) {
    ResolveLayers(mesh, b.mCorners);
    b.mHeads.assign(size_t(mesh.GetControlPointsCount()), kNoVertex);
    b.mChains.reserve(size_t(mesh.GetControlPointsCount()));
    KFbxLayer* layer0 = mesh.GetLayer(0);
    std::vector<KFbxMaterial*> materials;
    std::vector<KFbxTexture*> textures;
    PolygonObjects(mesh, layer0 ? layer0->GetMaterials() : nullptr, &KFbxGeometry::GetMaterial,
                   mesh.GetMaterialCount(), materials);
    PolygonObjects(mesh, layer0 ? layer0->GetTextures() : nullptr, &KFbxGeometry::GetTexture,
                   mesh.GetTextureCount(), textures);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        if (!PolygonUsable(mesh, p)) {
            ++b.mSkippedPolygons;
            continue;
        }
        AddPolygon(b, PrimitiveOf(b, materials[size_t(p)], textures[size_t(p)]), p);
    }
}

tinygltf::Primitive WritePrimitive(KGltfContext& c, const Primitive& p) {
    tinygltf::Primitive out;
    out.mode = TINYGLTF_MODE_TRIANGLES;
    out.attributes["POSITION"] =
        KGltfAddFloats(c, p.mPositions, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    if (!p.mNormals.empty())
        out.attributes["NORMAL"] =
            KGltfAddFloats(c, p.mNormals, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    for (int s = 0; s < kUVSets; ++s)
        if (!p.mUVs[s].empty())
            out.attributes["TEXCOORD_" + std::to_string(s)] =
                KGltfAddFloats(c, p.mUVs[s], 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    if (!p.mColors.empty())
        out.attributes["COLOR_0"] =
            KGltfAddFloats(c, p.mColors, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    out.indices = KGltfAddIndices(c, p.mIndices);
    out.material = KGltfMaterialOf(c, p.mMaterial, p.mTexture);
    return out;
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
    if (b.mMesh.GetLayerCount(KFbxLayerElement::eUV) > kUVSets)
        c.Note("mesh \"" + name + "\": UV sets beyond the first two left out");
}

// The mesh's glTF mesh, or -1 when it has no usable polygon.
int WriteMesh(KGltfContext& c, KFbxMesh& mesh, const std::string& name) {
    MeshBuild b{mesh, {}, {}, {}, {}, {}};
    BuildPrimitives(b, mesh);
    NoteBuild(c, name, b);
    if (b.mPrimitives.empty()) {
        c.Note("mesh \"" + name + "\": no polygon to write, left out");
        return -1;
    }
    tinygltf::Mesh out;
    out.name = name;
    KGltfMeshVertices& vertices = c.mMeshVertices[&mesh];
    for (const Primitive& p : b.mPrimitives) {
        out.primitives.push_back(WritePrimitive(c, p));
        vertices.mPoints.push_back(p.mPoints);
    }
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
    size_t corners = 0;
    for (const KFbxNode* node : c.mNodeOrder)
        if (const KFbxMesh* mesh = node->GetMesh())
            corners += size_t(mesh->GetPolygonVertexCount());
    c.Bin().reserve(c.Bin().size() + corners * 38);
    for (const KFbxNode* constNode : c.mNodeOrder) {
        KFbxNode& node = const_cast<KFbxNode&>(*constNode);
        KFbxMesh* mesh = node.GetMesh();
        if (!mesh && (node.GetNurb() || node.GetPatch())) mesh = SurfaceMesh(c, node);
        if (!mesh) continue;
        int index = WriteMesh(c, *mesh, KGltfNodeName(node));
        if (index >= 0) c.mModel.nodes[size_t(c.mNodes[&node].mGeometry)].mesh = index;
    }
    return true;
}
