// The COLLADA reader's meshes: <vertices> and its sources become control
// points; <triangles>, <polylist> and <polygons> become polygons with their
// normals, UV sets and colour sets by polygon vertex, and their materials
// and textures by polygon.
#include <climits>
#include <cstring>

#include "base/kalloc.h"
#include "io/kfbxcolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxtexture.h"

namespace kcollada {

// Defined in io/kfbxreadercolladamaterial.cpp. Its per-material cache means that binding one
// material from several primitives makes it once.
KFbxMaterial* ReadMaterial(ReadContext& c, const xmlNode* material, KFbxTexture*& texture);

namespace {

// eOther covers every semantic that is not acted on; such inputs still count toward the stride.
enum ESemantic { eVertex, eNormal, eTexcoord, eColor, eOther };

// kMaxInputs is the size of the input array of a primitive. kMaxSets caps the UV and colour sets,
// each set number being its layer index.
constexpr int kMaxInputs = 32;
constexpr int kMaxSets = 8;

// The sources of one mesh, read once each.
class SourceCache {
  public:
    // Deletes every accessor made, including those whose ReadSource failed.
    ~SourceCache() {
        for (Accessor* a : mOwned) KDelete(a);
    }
    // The accessor of a source element; null with the error set.
    const Accessor* Get(ReadContext& c, const xmlNode* source, int minStride) {
        // Cached by source element, so the first call's minStride decides how a source is read,
        // and later calls get that same accessor.
        if (Accessor** found = mMap.Find(source)) return *found;
        Accessor* a = KNew<Accessor>();
        // The accessor joins mOwned before reading, so it is freed even when reading fails.
        if (!a || mOwned.Add(a) < 0) return KDelete(a), c.OutOfMemory("a source"), nullptr;
        // On a read failure ReadSource has already set the error, and nothing is cached.
        if (!ReadSource(c, source, minStride, *a)) return nullptr;
        return mMap.Put(source, a) ? a : (c.OutOfMemory("a source"), nullptr);
    }

  private:
    KFbxArray<Accessor*> mOwned;
    ElementMap<Accessor*> mMap;
};

struct Input {
    int mSemantic;
    // The position of this input's index within each corner's group of indices in <p>.
    int mOffset;
    int mLayer;  // UV and colour: the layer of its set
    // Null for VERTEX inputs, whose indices are control points.
    const Accessor* mSource;
    int mBase;                 // the index of the source's first value in the layer's direct array
    // Null for VERTEX inputs, which store into the polygon list instead.
    KFbxArray<int>* mIndices;  // the layer element's index array
};

// A layer element growing primitive by primitive: values appended per
// source, one index (or one value, for normals) per corner.
struct MeshState {
    // One state per mesh, shared by all its primitives.
    explicit MeshState(KFbxMesh& mesh) : mMesh(mesh) {}
    KFbxMesh& mMesh;
    SourceCache mSources;
    // The number of positions, which bounds VERTEX indices.
    int mControlPoints = 0;
    // Set when <vertices> has a NORMAL input; per-corner normals are then left out.
    const Accessor* mVertexNormals = nullptr;
    // One more than the highest set number seen so far over all primitives.
    int mUVSets = 0, mColorSets = 0;
    const xmlNode* mUVSetSources[kMaxSets] = {};  // the set attribute's element of each layer
    // Maps each source accessor to the start of its values in a layer element's direct array, so a
    // source used by several primitives is appended once per element.
    ElementMap<int> mNormalBase, mUVBase[kMaxSets], mColorBase[kMaxSets];
    bool mHasMaterials = false, mHasTextures = false;
    // One entry per polygon, in the order the primitives are read; -1 means none.
    KFbxArray<int> mPolygonMaterial, mPolygonTexture;
};

int SemanticOf(const char* s) {
    // A missing semantic attribute counts as eOther.
    if (!s) return eOther;
    if (!strcmp(s, "VERTEX")) return eVertex;
    if (!strcmp(s, "NORMAL")) return eNormal;
    if (!strcmp(s, "TEXCOORD")) return eTexcoord;
    if (!strcmp(s, "COLOR")) return eColor;
    return eOther;
}

const char* IdOf(const xmlNode* n) {
    return Attr(n, "id") ? Attr(n, "id") : "";
}

KFbxLayer* LayerAt(KFbxMesh& mesh, int index) {
    // Creates layers until index exists. If creating one fails, the answer is null.
    while (mesh.GetLayerCount() <= index)
        if (mesh.CreateLayer() < 0) return nullptr;
    return mesh.GetLayer(index);
}

// Appends a source's values to a UV or colour element once; answers the
// index of its first value.
template <class E, class Make>
int SourceBase(E& element, ElementMap<int>& bases, const Accessor& a, Make make) {
    // A later use of the same accessor answers the same base. Example: with 10 values already in
    // the direct array, a source of 4 items is appended at 10..13, and its index 2 is later stored
    // as 12.
    if (int* base = bases.Find(&a)) return *base;
    auto& direct = element.GetDirectArray();
    int base = direct.GetCount();
    // Reserving first means the Adds below do not fail midway.
    if (!direct.Reserve(base + a.mCount) || !bases.Put(&a, base)) return -1;
    for (int i = 0; i < a.mCount; ++i) direct.Add(make(a.Item(i), a.mStride));
    return base;
}

// The element of a set's layer, made by polygon vertex with index to direct,
// its indices padded to the corners before.
template <class E>
E* SetElement(KFbxMesh& mesh, int layer, int corners) {
    KFbxLayer* l = LayerAt(mesh, layer);
    if (!l) return nullptr;
    auto* e = static_cast<E*>(l->CreateLayerElement(E::kType));
    if (!e) return nullptr;
    // The modes are set only while the mapping mode is still eNONE, so a later primitive using the
    // set leaves them as they are.
    if (e->GetMappingMode() == KFbxLayerElement::eNONE) {
        e->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
        e->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    }
    // Corners of primitives without this set have none (index -1).
    auto& indices = e->GetIndexArray();
    // Example: if a first primitive of 12 corners had no UV set 1, a second one using it pads that
    // index array to 12 entries of -1 before appending its own.
    if (indices.GetCount() < corners && !indices.SetCount(corners, -1)) return nullptr;
    return e;
}

bool ReadVertices(ReadContext& c, const xmlNode* mesh, MeshState& s) {
    const xmlNode* vertices = Child(mesh, "vertices");
    // mesh->parent is the geometry element, whose id names the mesh in messages.
    if (!vertices) return c.Fail("Mesh \"%s\" has no <vertices>", IdOf(mesh->parent));
    const Accessor* positions = nullptr;
    // Only POSITION and NORMAL inputs are used, others are skipped silently, and a repeated
    // semantic keeps the last one.
    for (const xmlNode* in = Child(vertices, "input"); in; in = NextNamed(in, "input")) {
        const char* semantic = Attr(in, "semantic");
        const xmlNode* source = c.mIds.Find(Attr(in, "source"), "source");
        bool position = semantic && !strcmp(semantic, "POSITION");
        bool normal = semantic && !strcmp(semantic, "NORMAL");
        if (!position && !normal) continue;
        if (!source)
            return c.Fail("Vertices \"%s\": input %s refers to no <source>", IdOf(vertices),
                          semantic);
        // A minimum stride of 3 gives x, y and z for each item.
        const Accessor* a = s.mSources.Get(c, source, 3);
        if (!a) return false;
        (position ? positions : s.mVertexNormals) = a;
    }
    if (!positions) return c.Fail("Vertices \"%s\" have no POSITION input", IdOf(vertices));
    // Vertex normals map one to one onto control points, so the counts must match.
    if (s.mVertexNormals && s.mVertexNormals->mCount != positions->mCount)
        return c.Fail("Vertices \"%s\": %d normals for %d positions", IdOf(vertices),
                      s.mVertexNormals->mCount, positions->mCount);
    s.mControlPoints = positions->mCount;
    const Accessor& p = *positions;
    int i = 0;
    // The lambda is called once per point in order, with i walking the accessor's items. A failure
    // reports OutOfMemory, whose value is then answered.
    return s.mMesh.InitControlPointsWith(p.mCount, [&](KgeTVector& point) {
        const double* v = p.Item(i++);
        point = KgeTVector(v[0], v[1], v[2]);
    }) || c.OutOfMemory("control points");
}

// Vertex normals go to layer 0, mapped by control point with direct reference and a w of 0.
bool VertexNormals(ReadContext& c, MeshState& s) {
    if (!s.mVertexNormals) return true;
    KFbxLayer* layer = LayerAt(s.mMesh, 0);
    KFbxLayerElementNormal* normals = layer ? layer->CreateNormals() : nullptr;
    const Accessor& a = *s.mVertexNormals;
    int i = 0;
    if (!normals || !normals->GetDirectArray().SetCountWith(a.mCount, [&](KgeTVector& n) {
            const double* v = a.Item(i++);
            n = KgeTVector(v[0], v[1], v[2], 0.0);
        }))
        return c.OutOfMemory("normals");
    normals->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    normals->SetReferenceMode(KFbxLayerElement::eDIRECT);
    return true;
}

// The inputs of a primitive; `stride` is one more than the largest offset.
bool ReadInputs(ReadContext& c, const xmlNode* prim, const xmlNode* mesh, MeshState& s,
                Input* inputs, int& count, int& stride) {
    // sets[0] and sets[1] hold the next UV and colour set numbers given to inputs without a set
    // attribute.
    count = 0, stride = 0;
    int sets[2] = {0, 0};
    for (const xmlNode* in = Child(prim, "input"); in; in = NextNamed(in, "input")) {
        int semantic = SemanticOf(Attr(in, "semantic"));
        int offset = IntAttr(in, "offset", -1);
        // Offsets are limited to 0..64, so stride is at most 65, the size of the index buffer in
        // ReadPolygons.
        if (offset < 0 || offset > 64)
            return c.Fail("Mesh \"%s\": an input of <%s> has no valid offset", IdOf(mesh->parent),
                          Name(prim));
        // Every input widens the stride, including those skipped below, since each still holds a
        // place in every corner's group. Example: offsets 0, 1 and 1 give a stride of 2.
        stride = offset + 1 > stride ? offset + 1 : stride;
        if (semantic == eOther) continue;
        // Per-corner normals are dropped here, but their offset still counts toward the stride.
        if (semantic == eNormal && s.mVertexNormals) {
            c.Warn(
                "Mesh \"%s\": normals by polygon vertex are left out beside the normals of "
                "its <vertices>",
                IdOf(mesh->parent));
            continue;
        }
        // Only kept inputs count toward the limit.
        if (count == kMaxInputs) return c.Fail("Mesh \"%s\": too many inputs", IdOf(mesh->parent));
        Input& input = inputs[count];
        // The entry is filled before it is counted, so an input skipped below is overwritten by
        // the next one.
        input = {semantic, offset, 0, nullptr, 0, nullptr};
        if (semantic == eVertex) {
            ++count;
            continue;
        }
        const xmlNode* source = c.mIds.Find(Attr(in, "source"), "source");
        if (!source)
            return c.Fail("Mesh \"%s\": input %s refers to no <source>", IdOf(mesh->parent),
                          Attr(in, "semantic"));
        // Texture coordinates need two components; normals and colours need three.
        input.mSource = s.mSources.Get(c, source, semantic == eTexcoord ? 2 : 3);
        if (!input.mSource) return false;
        if (semantic != eNormal) {
            // The set number is the layer; inputs without one take the next.
            int& n = sets[semantic == eColor];
            int set = IntAttr(in, "set", n);
            // Sets outside 0..7 are warned about and dropped, so they are not counted.
            if (set < 0 || set >= kMaxSets) {
                c.Warn("Mesh \"%s\": input set %s is left out (sets 0 to 7 are read)",
                       IdOf(mesh->parent), Attr(in, "set"));
                continue;
            }
            input.mLayer = set;
            n = set + 1 > n ? set + 1 : n;
        }
        ++count;
    }
    bool vertex = false;
    for (int i = 0; i < count; ++i) vertex = vertex || inputs[i].mSemantic == eVertex;
    if (!vertex)
        return c.Fail("Mesh \"%s\": <%s> has no VERTEX input", IdOf(mesh->parent), Name(prim));
    // The mesh-wide set counts only ever grow.
    s.mUVSets = sets[0] > s.mUVSets ? sets[0] : s.mUVSets;
    s.mColorSets = sets[1] > s.mColorSets ? sets[1] : s.mColorSets;
    return true;
}

// Prepares the layer elements the inputs write to, their values appended.
bool PrepareLayers(ReadContext& c, MeshState& s, Input* inputs, int count) {
    // The corner count before this primitive, which is used to pad its elements.
    int corners = s.mMesh.GetPolygonVertexCount();
    for (int i = 0; i < count; ++i) {
        Input& in = inputs[i];
        KFbxLayerElement* element = nullptr;
        if (in.mSemantic == eNormal) {
            // Normals always go to layer 0.
            auto* e = SetElement<KFbxLayerElementNormal>(s.mMesh, 0, corners);
            in.mBase = e ? SourceBase(*e, s.mNormalBase, *in.mSource,
                                      [](const double* v, int) {
                                          return KgeTVector(v[0], v[1], v[2], 0.0);
                                      })
                         : -1;
            element = e;
        } else if (in.mSemantic == eTexcoord) {
            auto* e = SetElement<KFbxLayerElementUV>(s.mMesh, in.mLayer, corners);
            in.mBase = e ? SourceBase(*e, s.mUVBase[in.mLayer], *in.mSource,
                                      [](const double* v, int) { return KFbxVector2(v[0], v[1]); })
                         : -1;
            element = e;
        } else if (in.mSemantic == eColor) {
            auto* e = SetElement<KFbxLayerElementVertexColor>(s.mMesh, in.mLayer, corners);
            in.mBase =
                e ? SourceBase(*e, s.mColorBase[in.mLayer], *in.mSource,
                               [](const double* v, int stride) {
                                   // Alpha comes from a fourth component when the stride has one,
                                   // and is 1 otherwise.
                                   return KgeRGBAVector(v[0], v[1], v[2], stride > 3 ? v[3] : 1.0);
                               })
                  : -1;
            element = e;
        }
        // VERTEX inputs keep mBase 0 from ReadInputs, so only a missing element or a failed append
        // reaches -1.
        if (in.mBase < 0) return c.OutOfMemory("a layer element");
        // VERTEX inputs get no index array.
        in.mIndices = element ? &element->GetIndexArray() : nullptr;
    }
    return true;
}

// One corner: the control point and every input's value at it.
bool AddCorner(ReadContext& c, MeshState& s, const Input* inputs, int count, const int64_t* p,
               KFbxArray<int>& stored, const char* meshId) {
    for (int i = 0; i < count; ++i) {
        const Input& in = inputs[i];
        // p holds the stride indices of one corner, and this input's index is at its offset.
        int64_t index = p[in.mOffset];
        // VERTEX indices are bounded by the control point count, and other inputs by their
        // source's item count.
        int64_t limit = in.mSemantic == eVertex ? s.mControlPoints : in.mSource->mCount;
        if (index < 0 || index >= limit)
            return c.Fail("Mesh \"%s\": index %lld is outside its source of %lld items", meshId,
                          static_cast<long long>(index), static_cast<long long>(limit));
        // Control points are collected in stored; other inputs append base plus index to their
        // element's index array.
        if (in.mSemantic == eVertex)
            stored.Add(int(index));
        else
            in.mIndices->Add(in.mBase + int(index));
    }
    return true;
}

// Brings every per-corner element of the mesh to the corner count (corners
// of primitives without the input get no normal, UV or colour: index -1).
bool PadLayers(ReadContext& c, MeshState& s) {
    // Runs after each primitive, so elements it did not use still match the corner count.
    int corners = s.mMesh.GetPolygonVertexCount();
    for (int l = 0; l < s.mMesh.GetLayerCount(); ++l)
        for (int type :
             {KFbxLayerElement::eNORMAL, KFbxLayerElement::eUV, KFbxLayerElement::eVERTEX_COLOR}) {
            KFbxLayerElement* e = s.mMesh.GetLayer(l)->GetLayerElement(type);
            // Only elements mapped by polygon vertex are padded; vertex normals mapped by control
            // point are left alone.
            if (e && e->GetMappingMode() == KFbxLayerElement::eBY_POLYGON_VERTEX &&
                e->GetIndexArray().GetCount() < corners &&
                !e->GetIndexArray().SetCount(corners, -1))
                return c.OutOfMemory("a layer element");
        }
    return true;
}

// Reads polygons from one <p>: `sizes` gives each polygon's corner count
// (null: all `fixed`).
bool ReadPolygons(ReadContext& c, MeshState& s, const xmlNode* p, const Input* inputs, int count,
                  int stride, int polygons, int fixed, const int* sizes, const char* meshId) {
    NumberReader numbers(p);
    int64_t corners = 0;
    // Corners are summed in 64 bits. MaxLeft bounds how many numbers remain, and the total must
    // stay below INT32_MAX / 2 before it is narrowed to int. Example: 4 triangles with stride 2
    // need 24 numbers.
    for (int i = 0; i < polygons; ++i) corners += sizes ? sizes[i] : fixed;
    if (corners * stride > int64_t(numbers.MaxLeft()) || corners > INT32_MAX / 2)
        return c.Fail("Mesh \"%s\": <p> holds fewer indices than its %d polygons need", meshId,
                      polygons);
    KFbxArray<int> stored;
    // Polygon storage and every input's index array are reserved for all corners up front.
    if (!stored.Reserve(int(corners)) ||
        !s.mMesh.ReservePolygons(s.mMesh.GetPolygonCount() + polygons,
                                 s.mMesh.GetPolygonVertexCount() + int(corners)))
        return c.OutOfMemory("polygons");
    for (int i = 0; i < count; ++i)
        if (inputs[i].mIndices &&
            !inputs[i].mIndices->Reserve(inputs[i].mIndices->GetCount() + int(corners)))
            return c.OutOfMemory("a layer element");
    // 65 is the largest stride that ReadInputs allows.
    int64_t values[65];
    for (int i = 0; i < polygons; ++i) {
        int size = sizes ? sizes[i] : fixed;
        for (int k = 0; k < size; ++k) {
            for (int j = 0; j < stride; ++j)
                if (!numbers.NextInt(values[j]))
                    return c.Fail("Mesh \"%s\": <p> ends early or holds a malformed index", meshId);
            if (!AddCorner(c, s, inputs, count, values, stored, meshId)) return false;
        }
        // A polygon's last control point index is stored complemented (~i, that is -i-1) to mark
        // where it ends. Example: triangle 4 5 6 is stored as 4 5 -7. Polygons with no corners add
        // nothing.
        if (size > 0) stored[stored.GetCount() - 1] = ~stored[stored.GetCount() - 1];
    }
    bool open = false;
    return s.mMesh.AddStoredPolygons(stored.GetArray(), stored.GetCount(), open) ||
           c.OutOfMemory("polygons");
}

// The vcount of a <polylist>, checked against its count.
bool ReadVcount(ReadContext& c, const xmlNode* prim, int polygons, KFbxArray<int>& sizes,
                const char* meshId) {
    NumberReader numbers(Child(prim, "vcount"));
    // A count larger than the numbers that can remain is rejected before the reserve.
    if (size_t(polygons) > numbers.MaxLeft() || !sizes.Reserve(polygons))
        return c.Fail("Mesh \"%s\": <vcount> holds fewer than its %d polygons", meshId, polygons);
    int64_t n = 0;
    while (sizes.GetCount() < polygons && numbers.NextInt(n)) {
        // Each polygon may have 0 to 1 << 20 (1048576) corners.
        if (n < 0 || n > 1 << 20)
            return c.Fail("Mesh \"%s\": <vcount> holds a polygon of %lld corners", meshId,
                          static_cast<long long>(n));
        sizes.Add(int(n));
    }
    if (sizes.GetCount() < polygons)
        return c.Fail("Mesh \"%s\": <vcount> holds fewer than its %d polygons", meshId, polygons);
    return true;
}

// The material and texture indices (in the mesh's lists) of a primitive's
// material symbol, bound through the instance's <bind_material>.
bool BindMaterial(ReadContext& c, const xmlNode* instance, const char* symbol, MeshState& s,
                  int& material, int& texture) {
    // -1 means none, and is the answer without a material attribute or with the materials option
    // off.
    material = texture = -1;
    if (!symbol || !c.mOptions.GetOption(KStreamOptionsFbx::eMaterials)) return true;
    const xmlNode* bound = Path(instance, "bind_material/technique_common/instance_material");
    // Finds the instance_material whose symbol matches; with none, the symbol itself is looked up
    // as a material id.
    for (; bound; bound = NextNamed(bound, "instance_material"))
        if (Attr(bound, "symbol") && !strcmp(Attr(bound, "symbol"), symbol)) break;
    const xmlNode* target = c.mIds.Find(bound ? Attr(bound, "target") : symbol, "material");
    if (!target) {
        c.Warn("Material \"%s\" is bound to no <material>; its polygons get none", symbol);
        return true;
    }
    KFbxTexture* tex = nullptr;
    KFbxMaterial* m = ReadMaterial(c, target, tex);
    if (!m) return false;
    // Indices refer to the mesh's own lists, and a material or texture already there is reused.
    material = s.mMesh.GetMaterialIndex(m);
    if (material < 0) material = s.mMesh.AddMaterial(m);
    // Textures are kept only with the textures option on.
    if (tex && c.mOptions.GetOption(KStreamOptionsFbx::eTextures)) {
        texture = s.mMesh.GetTextureIndex(tex);
        if (texture < 0) texture = s.mMesh.AddTexture(tex);
    }
    if (material < 0) return c.OutOfMemory("a material");
    s.mHasMaterials = true;
    s.mHasTextures = s.mHasTextures || texture >= 0;
    return true;
}

bool RecordPolygonMaterials(ReadContext& c, MeshState& s, int before, int material, int texture) {
    int added = s.mMesh.GetPolygonCount() - before;
    for (int i = 0; i < added; ++i)
        if (s.mPolygonMaterial.Add(material) < 0 || s.mPolygonTexture.Add(texture) < 0)
            return c.OutOfMemory("materials");
    return true;
}

bool ReadPrimitive(ReadContext& c, const xmlNode* mesh, const xmlNode* prim,
                   const xmlNode* instance, MeshState& s) {
    const char* meshId = IdOf(mesh->parent);
    Input inputs[kMaxInputs];
    int count = 0, stride = 0;
    // The count attribute is required and must not be negative.
    int polygons = IntAttr(prim, "count", -1);
    if (polygons < 0) return c.Fail("Mesh \"%s\": <%s> has no valid count", meshId, Name(prim));
    // Layers are prepared, and padded to the corners before this primitive, before any index is
    // appended.
    if (!ReadInputs(c, prim, mesh, s, inputs, count, stride) || !PrepareLayers(c, s, inputs, count))
        return false;
    int material, texture;
    if (!BindMaterial(c, instance, Attr(prim, "material"), s, material, texture)) return false;
    // The polygon count before this primitive, used to know how many it added.
    int before = s.mMesh.GetPolygonCount();
    if (Is(prim, "triangles")) {
        if (!ReadPolygons(c, s, Child(prim, "p"), inputs, count, stride, polygons, 3, nullptr,
                          meshId))
            return false;
    } else if (Is(prim, "polylist")) {
        KFbxArray<int> sizes;
        if (!ReadVcount(c, prim, polygons, sizes, meshId) ||
            !ReadPolygons(c, s, Child(prim, "p"), inputs, count, stride, polygons, 0,
                          sizes.GetArray(), meshId))
            return false;
    } else {
        // Each <p> or <ph> child of <polygons> is one polygon, and reading stops at count. Other
        // children are skipped.
        int read = 0;
        for (const xmlNode* e = FirstElement(prim); e && read < polygons; e = NextElement(e)) {
            const xmlNode* p = e;
            if (Is(e, "ph")) {
                c.Warn("Mesh \"%s\": a polygon with holes keeps its outline only", meshId);
                // Only the outline <p> of a <ph> is read; its holes are dropped.
                p = Child(e, "p");
            }
            if (!Is(p, "p")) continue;
            NumberReader numbers(p);
            int corners = 0;
            // The first pass counts the numbers to find the corners, and ReadPolygons then reads
            // the same <p> again.
            for (int64_t v; numbers.NextInt(v);) ++corners;
            // Example: 12 numbers with stride 3 give 4 corners, while 13 would fail.
            if (numbers.Bad() || corners % stride)
                return c.Fail("Mesh \"%s\": a <p> of <polygons> is malformed", meshId);
            corners /= stride;
            if (!ReadPolygons(c, s, p, inputs, count, stride, 1, corners, nullptr, meshId))
                return false;
            ++read;
        }
        if (read < polygons)
            return c.Fail("Mesh \"%s\": <polygons> holds %d of its %d polygons", meshId, read,
                          polygons);
    }
    // Padding follows every primitive, then its polygons get their material and texture entries.
    return PadLayers(c, s) && RecordPolygonMaterials(c, s, before, material, texture);
}

// The per-polygon material and texture elements of layer 0.
bool MaterialLayers(ReadContext& c, MeshState& s) {
    KFbxLayer* layer = LayerAt(s.mMesh, 0);
    if (!layer) return c.OutOfMemory("a layer");
    struct {
        bool mWanted;
        int mType;
        KFbxArray<int>* mIndices;
    } elements[] = {{s.mHasMaterials, KFbxLayerElement::eMATERIAL, &s.mPolygonMaterial},
                    {s.mHasTextures, KFbxLayerElement::eTEXTURE, &s.mPolygonTexture}};
    for (auto& e : elements) {
        if (!e.mWanted) continue;
        KFbxLayerElement* element = layer->CreateLayerElement(e.mType);
        if (!element) return c.OutOfMemory("a layer element");
        // The indices number the mesh's own material and texture lists.
        element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
        element->SetReferenceMode(KFbxLayerElement::eINDEX);
        for (int& index : *e.mIndices)
            if (e.mType == KFbxLayerElement::eMATERIAL && index < 0) index = 0;
        // The state's arrays are moved out and left empty.
        element->GetIndexArray() = std::move(*e.mIndices);
    }
    return true;
}

}  // namespace

bool BuildMesh(ReadContext& c, const xmlNode* geometry, const xmlNode* instance, KFbxMesh& mesh) {
    // Step may stop the reading, in which case the mesh fails.
    if (!c.Step("Reading geometry")) return false;
    const xmlNode* m = Child(geometry, "mesh");
    // Geometry other than a mesh is warned about and skipped without failing.
    if (!m) {
        c.Warn("Geometry \"%s\" is not a <mesh>; it is left out", IdOf(geometry));
        return true;
    }
    MeshState s(mesh);
    // Vertices come first, so control points exist for VERTEX index checks.
    if (!ReadVertices(c, m, s) || !VertexNormals(c, s)) return false;
    // Primitives are read in document order. Other children, such as <source> and <vertices>, are
    // skipped silently.
    for (const xmlNode* prim = FirstElement(m); prim; prim = NextElement(prim)) {
        if (Is(prim, "triangles") || Is(prim, "polylist") || Is(prim, "polygons")) {
            if (!ReadPrimitive(c, m, prim, instance, s)) return false;
        } else if (Is(prim, "lines") || Is(prim, "linestrips") || Is(prim, "trifans") ||
                   Is(prim, "tristrips")) {
            c.Warn("Geometry \"%s\": <%s> is left out", IdOf(geometry), Name(prim));
        }
    }
    // The material and texture layers are made once, after all primitives.
    return MaterialLayers(c, s);
}

}  // namespace kcollada
