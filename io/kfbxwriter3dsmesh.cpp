// The 3DS writer's meshes: polygons as triangles, one vertex per control
// point and UV, the material of each face, smoothing groups, and meshes
// above the format's 16-bit counts cut into pieces.
#include <strings.h>
#include <cstring>

#include "io/kfbxwriter3dsinternal.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxtexture.h"

namespace k3ds {
namespace {

// The object of each polygon of an element mapped by polygon or all-same:
// from its direct array, or from the mesh's own list when that is empty.
template <class T, class Get>
bool PerPolygon(const KFbxMesh& mesh, const KFbxLayerElementTemplate<T*>& element, Get get,
                KFbxArray<T*>& out) {
    const int count = mesh.GetPolygonCount();
    // Every polygon starts with null, which is also the result for any mapping other than
    // by-polygon or all-same.
    if (!out.SetCount(count, nullptr)) return false;
    const int mapping = element.GetMappingMode();
    if (mapping != KFbxLayerElement::eBY_POLYGON && mapping != KFbxLayerElement::eALL_SAME)
        return true;
    const KFbxArray<T*>& direct = element.GetDirectArray();
    const KFbxArray<int>& index = element.GetIndexArray();
    const bool indexed = element.GetReferenceMode() != KFbxLayerElement::eDIRECT;
    for (int p = 0; p < count; ++p) {
        // With all-same mapping, every polygon reads item 0.
        const int item = mapping == KFbxLayerElement::eBY_POLYGON ? p : 0;
        // Any reference mode other than direct goes through the index array; a missing or negative
        // index leaves the polygon null.
        const int value = !indexed ? item : item < index.GetCount() ? index[item] : -1;
        if (value < 0) continue;
        // An empty direct array makes `get` fetch from the mesh's own list, while an index beyond
        // a non-empty direct array yields null.
        out[p] = direct.IsEmpty()            ? get(value)
                 : value < direct.GetCount() ? direct[value]
                                             : nullptr;
    }
    return true;
}

// The map a texture layer holds: told by the element's name, else by the
// texture's use; -1 when the name is of no map.
int MapOf(const KFbxLayerElementTexture& element, const KFbxArray<KFbxTexture*>& textures) {
    const char* name = element.GetName();
    // A named layer is matched case-insensitively, as a substring, against kMapNames in map order,
    // and the first match wins. A name that matches no map gives -1, which Combos counts as an
    // extra texture.
    if (*name) {
        for (int map = 0; map < eMapCount; ++map)
            if (strcasestr(name, kMapNames[map])) return map;
        return -1;
    }
    // An unnamed layer is decided by its first non-null texture. Bump-normal use gives bump,
    // spherical reflection gives reflection, and anything else, including a layer with no
    // textures, gives diffuse.
    for (KFbxTexture* texture : textures) {
        if (!texture) continue;
        if (texture->GetTextureTypeUse() == KFbxTexture::eUSE6_BUMP_NORMAL_MAP) return eMapBump;
        if (texture->GetTextureTypeUse() == KFbxTexture::eUSE6_SPHERICAL_REFLECTION_MAP)
            return eMapReflection;
        break;
    }
    return eMapDiffuse;
}

bool SameCombo(const Combo& a, const Combo& b) {
    // Compares by pointer identity: the same material object and the same texture object on each
    // map.
    return a.mMaterial == b.mMaterial && std::memcmp(a.mMaps, b.mMaps, sizeof a.mMaps) == 0;
}

// One vertex per control point when UVs are by control point (or absent);
// otherwise one per control point and distinct UV value.
bool MakeVertices(const KFbxMesh& mesh, Vertices& v) {
    const int points = mesh.GetControlPointsCount();
    const int corners = mesh.GetPolygonVertexCount();
    const int* cornerPoints = mesh.GetPolygonVertices();
    const KFbxLayerElementUV* uvs = mesh.GetLayerCount() ? mesh.GetLayer(0)->GetUVs() : nullptr;
    KFbxArray<int> cornerUV;
    if (!v.mOfCorner.SetCount(corners, -1) || !cornerUV.SetCount(corners, -1) ||
        (uvs && (KFbxResolveCorners(mesh, *uvs, cornerUV) & eRESOLVE_OUT_OF_MEMORY)))
        return false;
    const bool perPoint = !uvs || uvs->GetMappingMode() == KFbxLayerElement::eBY_CONTROL_POINT;
    // In per-point mode, vertex i is control point i. A point used by several corners keeps the UV
    // of the last of them that has one.
    if (perPoint) {
        if (!v.mPoint.SetCountWith(points, [i = 0](int& p) mutable { p = i++; }) ||
            !v.mUV.SetCount(points, -1))
            return false;
        for (int c = 0; c < corners; ++c) {
            const int p = cornerPoints[c];
            // A corner on a point out of range keeps -1, and Triangles later drops its polygon.
            if (p < 0 || p >= points) continue;
            v.mOfCorner[c] = p;
            if (cornerUV[c] >= 0) v.mUV[p] = cornerUV[c];
        }
        return true;
    }
    const KFbxArray<KFbxVector2>& values = uvs->GetDirectArray();
    KFbxArray<int> head, next;
    if (!head.SetCount(points, -1) || !v.mPoint.Reserve(points) || !v.mUV.Reserve(points))
        return false;
    for (int c = 0; c < corners; ++c) {
        const int p = cornerPoints[c], uv = cornerUV[c];
        if (p < 0 || p >= points) continue;
        // head[p] starts a chain through `next` of the vertices already made for point p. A corner
        // reuses a vertex with the same UV index, or with an equal UV value. For example, a cube
        // corner seen by three faces with three different UVs becomes three vertices. Two UV
        // indices holding equal values share one vertex, and a corner without a UV matches only a
        // vertex without one.
        int found = head[p];
        while (found >= 0 && !(v.mUV[found] == uv || (uv >= 0 && v.mUV[found] >= 0 &&
                                                      values[v.mUV[found]] == values[uv])))
            found = next[found];
        if (found < 0) {
            found = v.mPoint.Add(p);
            if (found < 0 || v.mUV.Add(uv) < 0 || next.Add(head[p]) < 0) return false;
            head[p] = found;
        }
        v.mOfCorner[c] = found;
    }
    return true;
}

// Put16, Put32 and PutF write little-endian into a reserved buffer and advance the cursor. PutF
// narrows to float and writes its bit pattern.
void Put16(uint8_t*& at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at += 2;
}

void Put32(uint8_t*& at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
    at += 4;
}

void PutF(uint8_t*& at, double value) {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(at, bits);
}

}  // namespace

int SceneWriter::FindCombo(const Combo& combo) const {
    for (int i = 0; i < mCombos.GetCount(); ++i)
        if (SameCombo(mCombos[i], combo)) return i;
    return -1;
}

// The 3DS material of each polygon (-1 for none); new pairs of a material
// and its textures join the list.
bool SceneWriter::Combos(KFbxMesh& mesh, KFbxArray<int>& polygonCombos) {
    const int count = mesh.GetPolygonCount();
    KFbxArray<KFbxMaterial*> materials;
    KFbxArray<KFbxTexture*> maps[eMapCount];
    const KFbxLayerElementMaterial* element =
        mesh.GetLayerCount() ? mesh.GetLayer(0)->GetMaterials() : nullptr;
    auto material = [&mesh](int i) {
        return i < mesh.GetMaterialCount() ? mesh.GetMaterial(i) : nullptr;
    };
    auto texture = [&mesh](int i) {
        return i < mesh.GetTextureCount() ? mesh.GetTexture(i) : nullptr;
    };
    // A polygon with neither a material nor any map keeps -1 and joins no material group.
    polygonCombos.Clear();
    if (!polygonCombos.SetCount(count, -1) ||
        (element && !PerPolygon(mesh, *element, material, materials)))
        return false;
    bool extra = false;
    // Each map takes the first texture layer that resolves to it. A later layer for a taken map,
    // or a named layer of no map, counts the mesh once as having extra textures.
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        const KFbxLayerElementTexture* textures = mesh.GetLayer(l)->GetTextures();
        KFbxArray<KFbxTexture*> found;
        if (!textures || !PerPolygon(mesh, *textures, texture, found)) continue;
        const int map = MapOf(*textures, found);
        if (map < 0 || !maps[map].IsEmpty())
            extra = true;
        else
            maps[map] = std::move(found);
    }
    if (extra) ++mExtraTextures;
    int last = -1;
    for (int p = 0; p < count; ++p) {
        Combo combo;
        combo.mMaterial = materials.IsEmpty() ? nullptr : materials[p];
        bool any = combo.mMaterial != nullptr;
        for (int m = 0; m < eMapCount; ++m) {
            combo.mMaps[m] = maps[m].IsEmpty() ? nullptr : maps[m][p];
            any = any || combo.mMaps[m];
        }
        if (!any) continue;
        // `last` holds the previous polygon's combo, so a run of polygons sharing a material skips
        // the linear FindCombo search. Combos are appended across meshes, so their indices are
        // scene-wide.
        if (last < 0 || !SameCombo(mCombos[last], combo)) last = FindCombo(combo);
        if (last < 0 && (last = mCombos.Add(combo)) < 0)
            return Fail("Out of memory listing the 3DS materials");
        polygonCombos[p] = last;
    }
    return true;
}

namespace {

// Fan triangles of every polygon of three corners or more on existing points.
bool Triangles(const KFbxMesh& mesh, const Vertices& v, KFbxArray<Triangle>& triangles, int& split,
               int& dropped) {
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    // A polygon of n corners gives n-2 triangles, so the corner count bounds the triangle count.
    if (!triangles.Reserve(mesh.GetPolygonVertexCount())) return false;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const KFbxMesh::Polygon& polygon = polygons[p];
        bool ok = polygon.mSize >= 3;
        // A polygon is dropped when it has fewer than three corners or when any of its corners has
        // no vertex.
        for (int c = 0; c < polygon.mSize && ok; ++c) ok = v.mOfCorner[polygon.mStart + c] >= 0;
        if (!ok) {
            ++dropped;
            continue;
        }
        if (polygon.mSize > 3) ++split;
        const int* corner = v.mOfCorner.GetArray() + polygon.mStart;
        // Fans from corner 0: a pentagon a,b,c,d,e gives (a,b,c), (a,c,d) and (a,d,e).
        for (int c = 1; c + 1 < polygon.mSize; ++c)
            triangles.Add(Triangle{{corner[0], corner[c], corner[c + 1]}, p});
    }
    return true;
}

// Cuts the triangles into pieces of at most 65535 vertices and faces.
bool Cut(const KFbxArray<Triangle>& triangles, int vertexCount, KFbxArray<PieceData*>& pieces,
         KFbxArray<int>& local) {
    KFbxArray<int> stamp;
    if (!local.SetCount(vertexCount, -1) || !stamp.SetCount(vertexCount, -1)) return false;
    PieceData* piece = nullptr;
    for (int t = 0; t < triangles.GetCount(); ++t) {
        int fresh = 0;
        // stamp[v] is the id of the last piece that took v, so `fresh` counts how many of the
        // triangle's vertices the current piece lacks.
        for (int vertex : triangles[t].mVertex) fresh += stamp[vertex] != pieces.GetCount() - 1;
        // Pieces are filled greedily in triangle order. A new piece starts once the current one
        // holds kMaxCount triangles, or when adding the fresh vertices would take it above
        // kMaxCount vertices.
        if (!piece || piece->mTriangles.GetCount() >= kMaxCount ||
            piece->mVertices.GetCount() + fresh > kMaxCount) {
            piece = KNew<PieceData>();
            // A piece that cannot be listed is deleted here; listed pieces are owned by the
            // caller's array.
            if (!piece || pieces.Add(piece) < 0) return KDelete(piece), false;
        }
        const int id = pieces.GetCount() - 1;
        for (int vertex : triangles[t].mVertex)
            if (stamp[vertex] != id) {
                stamp[vertex] = id;
                // local[vertex] records the vertex's index within the piece that most recently
                // took it.
                local[vertex] = piece->mVertices.Add(vertex);
            }
        if (piece->mTriangles.Add(t) < 0) return false;
    }
    return true;
}

}  // namespace

bool SceneWriter::WriteMesh(Entry& entry) {
    KFbxNode& node = *entry.mNode;
    KFbxMesh& mesh = *node.GetMesh();
    Vertices vertices;
    KFbxArray<Triangle> triangles;
    KFbxArray<int> local;
    KFbxArray<PieceData*> pieces;
    // Deletes every PieceData on any return from WriteMesh, including the failure paths.
    struct Owner {
        KFbxArray<PieceData*>& mPieces;
        ~Owner() {
            for (PieceData* p : mPieces) KDelete(p);
        }
    } owner{pieces};
    if (!MakeVertices(mesh, vertices) ||
        !Triangles(mesh, vertices, triangles, mTriangulated, mDroppedPolygons) ||
        !Cut(triangles, vertices.mPoint.GetCount(), pieces, local))
        return Fail("Out of memory writing a 3DS mesh");
    if (pieces.GetCount() > 1) ++mSplitMeshes;
    CountLeftOut(mesh);
    // Points and UVs, then faces, their materials and smoothing groups.
    mOut->Expect(20 * size_t(vertices.mPoint.GetCount()) + 14 * size_t(triangles.GetCount()) +
                 256 * size_t(pieces.GetCount()));
    const KgeMatrix44& global = node.GetGlobalTransform();
    // Points go through the geometric transform combined with the global transform. The mesh
    // matrix written with them is the global transform alone, from which a reader restores the
    // control points.
    const KgeMatrix44 world = KgeMatrix44(node.GetGeometricTranslation(KFbxNode::eSOURCE_SET),
                                          node.GetGeometricRotation(KFbxNode::eSOURCE_SET),
                                          node.GetGeometricScaling(KFbxNode::eSOURCE_SET)) *
                              global;
    entry.mFirstPiece = mPieces.GetCount();
    entry.mPieceCount = pieces.GetCount();
    for (int p = 0; p < pieces.GetCount(); ++p) {
        Piece piece;
        // The index is taken from the entry's address, so `entry` must be an element of mEntries.
        piece.mEntry = static_cast<int>(&entry - mEntries.GetArray());
        // The first piece keeps the entry's name. Each further piece gets a unique name derived
        // from it, within the object-name limit.
        if (p == 0)
            piece.mName = entry.mName;
        else if (!Unique(entry.mName.mText, kMaxObjectName, piece.mName, nullptr))
            return false;
        if (mPieces.Add(piece) < 0) return Fail("Out of memory writing a 3DS mesh");
        WritePiece(piece.mName, *pieces[p],
                   PieceInput{mesh, vertices, triangles,
                              mPolygonCombos.GetArray() + entry.mFirstCombo, local, world, global});
    }
    return true;
}

void SceneWriter::CountLeftOut(KFbxMesh& mesh) {
    bool normals = false, colors = false, uvs = false;
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        const KFbxLayer* layer = mesh.GetLayer(l);
        // Each kind of left-out data counts once per mesh, however many layers carry it. UVs count
        // only on layers after layer 0.
        normals = normals || layer->GetNormals();
        colors = colors || layer->GetVertexColors();
        uvs = uvs || (l > 0 && layer->GetUVs());
    }
    mNormals += normals;
    mColors += colors;
    mExtraUVs += uvs;
    mDeformed += mesh.GetDeformerCount() + mesh.GetLinkCount() + mesh.GetShapeCount() > 0;
}

void SceneWriter::WritePiece(const Name& name, const PieceData& piece, const PieceInput& in) {
    Output& out = *mOut;
    const int vertexCount = piece.mVertices.GetCount();
    const int faceCount = piece.mTriangles.GetCount();
    // Nests the object chunk, then the mesh chunk, then points, UVs, matrix and faces. The
    // material and smoothing chunks sit inside the faces chunk, which the three closing Ends close
    // innermost first.
    out.Begin(eObject);
    out.Name(name.mText);
    out.Begin(eTriMesh);
    out.Begin(ePoints);
    out.U16(static_cast<uint16_t>(vertexCount));
    const KgeTVector* points = in.mMesh.GetControlPoints();
    if (uint8_t* at = out.Reserve(12 * size_t(vertexCount)))
        for (int vertex : piece.mVertices) {
            const KgeTVector p = in.mWorld.TransformPoint(points[in.mVertices.mPoint[vertex]]);
            for (int i = 0; i < 3; ++i) PutF(at, p[i]);
        }
    out.End();
    WriteUVs(piece, in);
    out.Begin(eMeshMatrix);
    // Writes four rows of three: the first three columns of each row of the node's global
    // transform.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 3; ++i) out.F32(in.mAxes[row][i]);
    out.End();
    out.Begin(eFaces);
    out.U16(static_cast<uint16_t>(faceCount));
    if (uint8_t* at = out.Reserve(8 * size_t(faceCount)))
        for (int t : piece.mTriangles) {
            // Face corners are written as each vertex's piece-local index from mLocal, followed by
            // the flags word 7.
            for (int vertex : in.mTriangles[t].mVertex) Put16(at, uint32_t(in.mLocal[vertex]));
            Put16(at, 7);
        }
    WriteFaceMaterials(piece, in);
    WriteSmoothing(piece, in);
    out.End();
    out.End();
    out.End();
}

void SceneWriter::WriteUVs(const PieceData& piece, const PieceInput& in) {
    const KFbxLayerElementUV* uvs =
        in.mMesh.GetLayerCount() ? in.mMesh.GetLayer(0)->GetUVs() : nullptr;
    if (!uvs) return;
    Output& out = *mOut;
    const KFbxArray<KFbxVector2>& values = uvs->GetDirectArray();
    out.Begin(eUVs);
    // There is one UV per point, in the same order as the points; a vertex without a UV writes
    // (0,0).
    out.U16(static_cast<uint16_t>(piece.mVertices.GetCount()));
    if (uint8_t* at = out.Reserve(8 * size_t(piece.mVertices.GetCount())))
        for (int vertex : piece.mVertices) {
            const int uv = in.mVertices.mUV[vertex];
            PutF(at, uv >= 0 ? values[uv][0] : 0.0);
            PutF(at, uv >= 0 ? values[uv][1] : 0.0);
        }
    out.End();
}

// One material group per 3DS material of the piece's faces.
void SceneWriter::WriteFaceMaterials(const PieceData& piece, const PieceInput& in) {
    Output& out = *mOut;
    KFbxArray<int> counts;
    if (mCombos.IsEmpty() || !counts.SetCount(mCombos.GetCount(), 0)) return;
    // Counts the piece's faces for each scene-wide combo; combos with no face in this piece get no
    // group.
    for (int t : piece.mTriangles) {
        const int combo = in.mCombos[in.mTriangles[t].mPolygon];
        if (combo >= 0) ++counts[combo];
    }
    for (int c = 0; c < counts.GetCount(); ++c) {
        if (counts[c] == 0) continue;
        out.Begin(eFaceMaterial);
        out.Name(mCombos[c].mName.mText);
        out.U16(static_cast<uint16_t>(counts[c]));
        uint8_t* at = out.Reserve(2 * size_t(counts[c]));
        // Face indices are positions in the piece's triangle list, which is the order the faces
        // chunk used.
        for (int f = 0; at && f < piece.mTriangles.GetCount(); ++f)
            if (in.mCombos[in.mTriangles[piece.mTriangles[f]].mPolygon] == c)
                Put16(at, uint32_t(f));
        out.End();
    }
}

// The groups of layer 0's polygon-group element (by polygon), else group 1.
void SceneWriter::WriteSmoothing(const PieceData& piece, const PieceInput& in) {
    Output& out = *mOut;
    const KFbxLayerElementPolygonGroup* groups =
        in.mMesh.GetLayerCount() ? in.mMesh.GetLayer(0)->GetPolygonGroups() : nullptr;
    // Only layer 0's element mapped by polygon is read, through its index array whatever the
    // reference mode. Each face takes its polygon's value as its 32-bit group mask, and every face
    // falls back to 1 when no value applies.
    const bool byPolygon = groups && groups->GetMappingMode() == KFbxLayerElement::eBY_POLYGON;
    const KFbxArray<int>* index = byPolygon ? &groups->GetIndexArray() : nullptr;
    out.Begin(eSmoothing);
    if (uint8_t* at = out.Reserve(4 * size_t(piece.mTriangles.GetCount())))
        for (int t : piece.mTriangles) {
            const int p = in.mTriangles[t].mPolygon;
            Put32(at, index && p < index->GetCount() ? uint32_t((*index)[p]) : 1u);
        }
    out.End();
}

}  // namespace k3ds
