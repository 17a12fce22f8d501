// The operations an export reads the host scene through: the type, kind and
// mesh of typed objects, camera and skin values, the keys of tracks by range,
// and the values of keys. They answer from the records the import's operations
// fill (hostobjects.cpp) and change nothing but the copies they hand out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "plugin/host/vxprotocol.h"
#include "vxhost/hostslots.h"
#include "vxhost/memoryhost.h"
#include "vxhost/text.h"

namespace {

// Goes from the generic object pointer through the binding of `Interface` to the owning host's
// scene, then indexes its objects with the bound index. The template argument is the interface
// type whose slot table the calling slot was filled into.
template <typename Interface>
VxHostObject& ObjectOf(VXObject* self) {
    auto* bound = VxBoundOf(static_cast<Interface*>(self));
    return bound->owner->scene.objects[size_t(bound->index)];
}

// Uses the same binding as ObjectOf, but returns the host that owns the object instead of its
// record.
template <typename Interface>
VxMemoryHost& HostOf(VXObject* self) {
    return *VxBoundOf(static_cast<Interface*>(self))->owner;
}

// Pairs a type-name string with its numeric object type; kTypes holds the five pairs that TypeName
// and Type can report.
struct TypeEntry {
    const char* name;
    uint32_t type;
};
constexpr TypeEntry kTypes[] = {{kVXTypeMesh, kVXObjectMesh},
                                {kVXTypeLight, kVXObjectLight},
                                {kVXTypeCamera, kVXObjectCamera},
                                {kVXTypeBone, kVXObjectBone},
                                {kVXTypeSkin, kVXObjectSkin}};

// Searches kTypes linearly by string equality. A type that is not in the table gives nullptr,
// which TypeName turns into nullptr and Type turns into 0.
const TypeEntry* FindType(const std::string& type) {
    for (const auto& t : kTypes) {
        if (type == t.name) return &t;
    }
    return nullptr;
}

// The object whose mesh `o` shows: a mesh itself, or the mesh a skin modifies;
// -1 when none.
int MeshObjectOf(const VxHostScene& scene, int index) {
    const VxHostObject& o = scene.objects[size_t(index)];
    if (o.type == kVXTypeMesh) return index;
    // A skin answers for its base only when the base exists and is a mesh. A skin with base -1, or
    // with a base of another type, gives -1, so IsKind reports no mesh and QueryGeometry returns
    // 0.
    if (o.type == kVXTypeSkin && o.base >= 0 && scene.objects[size_t(o.base)].type == kVXTypeMesh) {
        return o.base;
    }
    return -1;
}

// Copies per-polygon lists, each list as long as its polygon's corner count.
// Whole-mesh or per-polygon materials, as VXMeshRecord tells.
void SnapshotMaterials(VxMemoryHost& h, const VxHostMesh& d, VxMeshSnapshot& s) {
    // When every per-polygon entry is null, the snapshot gets no material list and the record's
    // material fields stay as the snapshot was constructed.
    const bool any = std::any_of(d.materials.begin(), d.materials.end(),
                                 [](const VXMaterial* m) { return m != nullptr; });
    if (!any) return;
    // Null entries are replaced by the scene's default material. VxDefaultMaterial creates it on
    // first use, so a geometry query can add a material to the scene.
    VXMaterial* fallback = h.scene.materials[size_t(VxDefaultMaterial(h))].iface.get();
    for (VXMaterial* m : d.materials) s.materials.push_back(m != nullptr ? m : fallback);
    // Example: entries {A, null, A} with default D become {A, D, A}; they differ, so the
    // per-polygon list is kept. Entries {A, A} collapse to record.material = A, and the emptied
    // list later makes polygonMaterials null through DataOrNull.
    const bool same = std::all_of(s.materials.begin(), s.materials.end(),
                                  [&](const VXMaterial* m) { return m == s.materials[0]; });
    if (same) {
        s.record.material = s.materials[0];
        s.materials.clear();
    }
}

// Gives a definite null for an empty container, because data() on an empty vector need not be
// null. Every zero count in the record is therefore paired with a null pointer.
template <typename Array>
auto* DataOrNull(Array& v) {
    return v.empty() ? nullptr : v.data();
}

// The record of a mesh. It points into the mesh's own arrays, which are not
// reallocated while the record is held (the mesh's allocating slots refuse);
// only what the record carries in another form (colours as points, the
// materials resolved) is copied into the snapshot.
std::unique_ptr<VxMeshSnapshot> Snapshot(VxMemoryHost& h, VxHostMesh& d) {
    // The snapshot lives behind a unique_ptr, so the address of its record stays fixed when
    // QueryGeometry moves the pointer into the object's snapshots vector. That address is what the
    // caller receives.
    auto s = std::make_unique<VxMeshSnapshot>();
    // Colours become POINT3D copies held by the snapshot, while alphas keep pointing into the
    // mesh's own array.
    s->colours.reserve(d.colours.size());
    for (const VXColour& c : d.colours) s->colours.push_back(POINT3D{c.r, c.g, c.b});
    SnapshotMaterials(h, d, *s);
    VXMeshRecord& r = s->record;
    // Each count is the size of its source array, narrowed to uint32_t for the record.
    r.vertexCount = uint32_t(d.vertices.size());
    r.vertices = DataOrNull(d.vertices);
    r.normalCount = uint32_t(d.normals.size());
    r.normals = DataOrNull(d.normals);
    r.normalIndices = d.normalIndices.Pointers();
    r.colourCount = uint32_t(s->colours.size());
    r.colours = DataOrNull(s->colours);
    r.colourAlphas = DataOrNull(d.alphas);
    r.colourIndices = d.colourIndices.Pointers();
    r.polygonCount = uint32_t(d.sizes.size());
    r.polygonSizes = DataOrNull(d.sizes);
    r.polygons = d.corners.Pointers();
    r.polygonMaterials = DataOrNull(s->materials);
    return s;
}

// A request whose size field differs from sizeof(VXGeometryRequest) is refused before any other
// field is read. The type name is read to at most kVxMaxName characters and must equal the mesh
// type.
bool IsMeshRequest(const VXGeometryRequest* request) {
    if (request == nullptr || request->size != sizeof(VXGeometryRequest)) return false;
    const auto* type = reinterpret_cast<const char*>(request->typeName);
    return type != nullptr && VxReadNarrow(type, kVxMaxName) == kVXTypeMesh;
}

// The skin record of a skin interface.
VxHostSkin& SkinOf(VXSkin* self) {
    return ObjectOf<VXSkin>(self).skin;
}

// Weight entries of each skinned vertex, rebuilt when weights were added.
const std::vector<int>* Influences(VxHostSkin& skin, uint32_t vertex) {
    // byVertex is a cache keyed on the weight count. It is rebuilt when weights were added since
    // the last build, or when it is empty. A weight edited in place, without changing the count,
    // is not picked up. Pointers returned earlier become invalid on a rebuild.
    if (skin.byVertexFor != skin.weights.size() || skin.byVertex.empty()) {
        skin.byVertex.clear();
        // Example: weights for vertices (2, 0, 2) give byVertex = [[1], [], [0, 2]]. Each list
        // holds weight indices in the order the weights were added.
        for (size_t i = 0; i < skin.weights.size(); ++i) {
            const uint32_t v = skin.weights[i].vertex;
            // The vector grows to the highest vertex seen plus one, so a vertex without weights in
            // between gets an empty list. A vertex past the highest one gets nullptr below.
            if (v >= skin.byVertex.size()) skin.byVertex.resize(size_t(v) + 1);
            skin.byVertex[v].push_back(int(i));
        }
        skin.byVertexFor = skin.weights.size();
    }
    return vertex < skin.byVertex.size() ? &skin.byVertex[vertex] : nullptr;
}

// The skinned vertices of a skin: its bind pose, else the vertices of its mesh.
std::span<const POINT3D> SkinnedVertices(const VxHostScene& scene, const VxHostObject& skin) {
    // A set bind pose takes precedence over the base mesh. When neither applies, the unset
    // bindVertices is returned as it stands. The span points into scene storage and is valid only
    // while that array keeps its allocation.
    if (skin.skin.bindSet) return skin.skin.bindVertices;
    if (skin.base >= 0 && scene.objects[size_t(skin.base)].type == kVXTypeMesh) {
        const VxArray<POINT3D>& vertices = scene.objects[size_t(skin.base)].mesh.vertices;
        return {vertices.data(), vertices.size()};
    }
    return skin.skin.bindVertices;
}

}  // namespace

// Static slot implementations handed to the filled tables. Each one calls Enter first and, when
// that returns true, returns its failure value (nullptr or 0) before it reads any argument.
struct VxQuerySlots {
    // ----- every typed object -----

    template <typename Interface>
    static const char* VXCALL TypeName(VXObject* self) {
        // The name returned points into kTypes' static strings, so it stays valid and the caller
        // does not free it.
        if (HostOf<Interface>(self).Enter("TypeName")) return nullptr;
        const TypeEntry* t = FindType(ObjectOf<Interface>(self).type);
        return t != nullptr ? t->name : nullptr;
    }

    template <typename Interface>
    static uint32_t VXCALL Type(VXObject* self) {
        // An unknown type gives 0, the same value Type returns when Enter refuses the call.
        if (HostOf<Interface>(self).Enter("Type")) return 0;
        const TypeEntry* t = FindType(ObjectOf<Interface>(self).type);
        return t != nullptr ? t->type : 0;
    }

    template <typename Interface>
    static int32_t VXCALL IsKind(VXObject* self, uint32_t kind) {
        VxMemoryHost& h = HostOf<Interface>(self);
        // Only kVXKindMesh can succeed; every other kind gives 0. A mesh, or a skin over a mesh,
        // answers 1.
        if (h.Enter("IsKind", kind)) return 0;
        const int index = VxBoundOf(static_cast<Interface*>(self))->index;
        return kind == kVXKindMesh && MeshObjectOf(h.scene, index) >= 0 ? 1 : 0;
    }

    template <typename Interface>
    static int32_t VXCALL QueryGeometry(VXObject* self, VXGeometryRequest* request, VXOperation*) {
        VxMemoryHost& h = HostOf<Interface>(self);
        // Each successful call makes a new snapshot, so two queries need two releases. The
        // snapshot is stored on the queried object, such as the skin, while the hold count is
        // raised on the mesh whose arrays it points into.
        if (h.Enter("QueryGeometry") || !IsMeshRequest(request)) return 0;
        const int mesh = MeshObjectOf(h.scene, VxBoundOf(static_cast<Interface*>(self))->index);
        if (mesh < 0) return 0;
        auto snapshot = Snapshot(h, h.scene.objects[size_t(mesh)].mesh);
        snapshot->meshObject = mesh;
        // This count makes the mesh's allocating slots refuse, so the record's pointers into its
        // arrays stay valid until ReleaseGeometry lowers it.
        ++h.scene.objects[size_t(mesh)].heldRecords;
        request->mesh = reinterpret_cast<uintptr_t>(&snapshot->record);
        ObjectOf<Interface>(self).snapshots.push_back(std::move(snapshot));
        return 1;
    }

    // The channel look-up of objects that are not meshes (the mesh's own one
    // replaces it): they have no channels.
    template <typename Interface>
    static void* VXCALL NoChannel(VXObject* self, uint32_t key) {
        // Calls Enter for its side effects only and returns nullptr whether or not Enter refuses.
        HostOf<Interface>(self).Enter("Channel", key);
        return nullptr;
    }

    template <typename Interface>
    static int32_t VXCALL ReleaseGeometry(VXObject* self, VXMeshRecord* mesh) {
        // Only a record that this same object handed out is found. An unknown record, or one
        // already released, returns 0 and leaves every hold count unchanged.
        if (HostOf<Interface>(self).Enter("ReleaseGeometry")) return 0;
        auto& snapshots = ObjectOf<Interface>(self).snapshots;
        const auto it = std::find_if(snapshots.begin(), snapshots.end(),
                                     [&](const auto& s) { return &s->record == mesh; });
        if (it == snapshots.end()) return 0;
        // Uses the mesh index saved at query time, so releasing through a skin lowers the count of
        // its base mesh.
        --HostOf<Interface>(self).scene.objects[size_t((*it)->meshObject)].heldRecords;
        // Erasing destroys the snapshot, so the record pointer the caller held is invalid from
        // here on.
        snapshots.erase(it);
        return 1;
    }

    // ----- camera -----

    static VxHostCamera& Camera(VXCamera* self) { return ObjectOf<VXCamera>(self).camera; }

    static int32_t VXCALL GetFov(VXCamera* self, float* radians) {
        // A null out-pointer returns 0, and nothing is written.
        if (VxOwner(self).Enter("GetFov") || radians == nullptr) return 0;
        *radians = Camera(self).fov;
        return 1;
    }

    static int32_t VXCALL GetFovMode(VXCamera* self, uint32_t* mode) {
        if (VxOwner(self).Enter("GetFovMode") || mode == nullptr) return 0;
        *mode = Camera(self).fovMode;
        return 1;
    }

    static VXScene* VXCALL Target(VXCamera* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("Target")) return nullptr;
        // A negative targetNode means no target, and the slot returns nullptr.
        const int node = Camera(self).targetNode;
        return node >= 0 ? h.scene.nodes[size_t(node)].iface.get() : nullptr;
    }

    // ----- skin -----

    static VXObject* VXCALL BaseObject(VXSkin* self, uint32_t, void*) {
        // The extra arguments are ignored. A negative base gives nullptr.
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("BaseObject")) return nullptr;
        const int base = ObjectOf<VXSkin>(self).base;
        return base >= 0 ? h.scene.objects[size_t(base)].iface : nullptr;
    }

    static uint32_t VXCALL VertexCount(VXSkin* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("VertexCount")) return 0;
        // Counts the same span that BaseVertices returns, so the count and the pointer always
        // agree.
        return uint32_t(SkinnedVertices(h.scene, ObjectOf<VXSkin>(self)).size());
    }

    static uint32_t VXCALL InfluenceCount(VXSkin* self, uint32_t vertex) {
        // A vertex past the highest weighted vertex gives 0, the same as a vertex with no weights.
        if (VxOwner(self).Enter("InfluenceCount")) return 0;
        const std::vector<int>* entries = Influences(SkinOf(self), vertex);
        return entries != nullptr ? uint32_t(entries->size()) : 0;
    }

    static int32_t VXCALL Influence(VXSkin* self, uint32_t vertex, uint32_t index, VXScene** bone,
                                    float* weight) {
        VxMemoryHost& h = VxOwner(self);
        // *bone is cleared before Enter and before the null checks, so any failure leaves a given
        // bone pointer null. *weight is written only on success.
        if (bone != nullptr) *bone = nullptr;
        if (h.Enter("Influence") || bone == nullptr || weight == nullptr) return 0;
        VxHostSkin& skin = SkinOf(self);
        const std::vector<int>* entries = Influences(skin, vertex);
        // `index` counts that vertex's weights in the order they were added, not in bone order.
        if (entries == nullptr || index >= entries->size()) return 0;
        const VxSkinWeight& w = skin.weights[size_t((*entries)[index])];
        *bone = h.scene.nodes[size_t(w.node)].iface.get();
        *weight = w.weight;
        return 1;
    }

    static const POINT3D* VXCALL BaseVertices(VXSkin* self) {
        VxMemoryHost& h = VxOwner(self);
        // Returns nullptr for an empty span. Otherwise the pointer is valid only while the
        // underlying array keeps its allocation.
        if (h.Enter("BaseVertices")) return nullptr;
        const std::span<const POINT3D> vertices = SkinnedVertices(h.scene, ObjectOf<VXSkin>(self));
        return vertices.empty() ? nullptr : vertices.data();
    }

    // ----- tracks -----

    // The keys of `track` in range `range` (of `kind` on a transform track, any
    // kind when `kind` is 0), in time order.
    static const std::vector<int>& KeysOf(VxMemoryHost& h, int track, uint32_t kind, int range) {
        VxHostTrack& t = h.scene.tracks[size_t(track)];
        // The per-track cache of sorted lists is dropped whenever keys were added since it was
        // filled. Changing the time of a key that is already cached does not reorder it. A
        // reference returned earlier stays valid until that drop.
        if (t.sortedFor != t.keys.size()) {
            t.sorted.clear();
            t.sortedFor = t.keys.size();
        }
        // Each (kind, range) pair has its own cached list, so a track holding several transform
        // kinds keeps one list per kind plus one for kind 0.
        const auto key = std::make_pair(kind, range);
        const auto found = t.sorted.find(key);
        if (found != t.sorted.end()) return found->second;
        std::vector<int> keys;
        for (const int k : t.keys) {
            const VxHostKey& record = h.scene.keys[size_t(k)];
            if (record.range == range && (kind == 0 || record.kind == kind)) keys.push_back(k);
        }
        // The stable sort keeps keys with equal times in the order they were added. Example: k0 at
        // time 2, k1 at 1 and k2 at 1 give [k1, k2, k0].
        std::stable_sort(keys.begin(), keys.end(), [&](int a, int b) {
            return h.scene.keys[size_t(a)].time < h.scene.keys[size_t(b)].time;
        });
        return t.sorted.emplace(key, std::move(keys)).first->second;
    }

    static VXKey* KeyAt(VxMemoryHost& h, int track, uint32_t kind, uint32_t index, int range) {
        // A negative range, from a failed RangeOf, returns nullptr without building a cached list.
        if (range < 0) return nullptr;
        const std::vector<int>& keys = KeysOf(h, track, kind, range);
        return index < keys.size() ? h.scene.keys[size_t(keys[index])].iface.get() : nullptr;
    }

    template <typename Interface>
    static int32_t VXCALL HasKeys(Interface* self, VXAnimRange* range) {
        // One template serves both VXTrack and VXTransformTrack. Kind 0 counts keys of every kind
        // in the range.
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("HasKeys")) return 0;
        const int r = h.scene.RangeOf(range);
        return r >= 0 && !KeysOf(h, VxBoundOf(self)->index, 0, r).empty() ? 1 : 0;
    }

    static uint32_t VXCALL KeyCount(VXTrack* self, VXAnimRange* range) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("KeyCount")) return 0;
        // A range that RangeOf does not resolve gives 0 rather than an error value.
        const int r = h.scene.RangeOf(range);
        return r >= 0 ? uint32_t(KeysOf(h, VxBoundOf(self)->index, 0, r).size()) : 0;
    }

    static VXKey* VXCALL Key(VXTrack* self, uint32_t index, VXAnimRange* range) {
        VxMemoryHost& h = VxOwner(self);
        // The range is resolved here, and KeyAt rejects a negative result and an index at or past
        // the count.
        if (h.Enter("Key", index)) return nullptr;
        return KeyAt(h, VxBoundOf(self)->index, 0, index, h.scene.RangeOf(range));
    }

    static int32_t VXCALL GetPivot(VXTransformTrack* self, POINT3D* pivot) {
        VxMemoryHost& h = VxOwner(self);
        // Writes the stored pivot only when the out-pointer is non-null.
        if (h.Enter("GetPivot") || pivot == nullptr) return 0;
        *pivot = h.scene.tracks[size_t(VxBoundOf(self)->index)].pivot;
        return 1;
    }

    // Accepts every value from kVXKeyPosition to kVXKeyScale inclusive. Any other value makes both
    // transform-key slots fail.
    static bool KnownKind(uint32_t kind) { return kind >= kVXKeyPosition && kind <= kVXKeyScale; }

    static uint32_t VXCALL TransformKeyCount(VXTransformTrack* self, uint32_t kind,
                                             VXAnimRange* range) {
        VxMemoryHost& h = VxOwner(self);
        // The kind is passed through as the filter, so each kind is counted from its own cached
        // list.
        if (h.Enter("TransformKeyCount", kind) || !KnownKind(kind)) return 0;
        const int r = h.scene.RangeOf(range);
        return r >= 0 ? uint32_t(KeysOf(h, VxBoundOf(self)->index, kind, r).size()) : 0;
    }

    static VXKey* VXCALL TransformKey(VXTransformTrack* self, uint32_t kind, uint32_t index,
                                      VXAnimRange* range) {
        VxMemoryHost& h = VxOwner(self);
        // Refuses an unknown kind before resolving the range.
        if (h.Enter("TransformKey", kind) || !KnownKind(kind)) return nullptr;
        return KeyAt(h, VxBoundOf(self)->index, kind, index, h.scene.RangeOf(range));
    }

    // ----- keys -----

    static VxHostKey& KeyRecord(VXKey* self) {
        // Indexes the scene's key records with the bound index, without a range check.
        return VxOwner(self).scene.keys[size_t(VxBoundOf(self)->index)];
    }

    // A rotation key counts as a rotation only once it holds three values, which SetRotation
    // ensures.
    static bool IsRotation(const VxHostKey& k) { return k.kind == kVXKeyRotation && k.values == 3; }

    // Not refusable: a time has no value that says "failed".
    static float VXCALL Time(VXKey* self) {
        // Enter is still called, but its result is ignored.
        VxOwner(self).Enter("Time");
        return KeyRecord(self).time;
    }

    static int32_t VXCALL GetValue(VXKey* self, void* value) {
        // No size is passed with `value`, so the caller's buffer must fit the form being copied:
        // angleAxis for angle-axis rotations, otherwise point.
        if (VxOwner(self).Enter("GetKeyValue") || value == nullptr) return 0;
        const VxHostKey& k = KeyRecord(self);
        if (k.values != 3) return 0;
        if (IsRotation(k) && k.form == kVXRotationAngleAxis) {
            std::memcpy(value, &k.angleAxis, sizeof k.angleAxis);
            return 1;
        }
        // A quaternion-form rotation returns 0 here and must be read with GetQuat. Euler rotations
        // and non-rotation three-value keys both copy point.
        if (IsRotation(k) && k.form != kVXRotationEuler) return 0;
        std::memcpy(value, &k.point, sizeof k.point);
        return 1;
    }

    static int32_t VXCALL GetTangent(VXKey* self, float* parameters) {
        if (VxOwner(self).Enter("GetTangent") || parameters == nullptr) return 0;
        // Copies the three stored tangent floats for a key of any kind.
        std::copy_n(KeyRecord(self).tangent, 3, parameters);
        return 1;
    }

    static int32_t VXCALL SetTangent(VXKey* self, const float* parameters) {
        if (VxOwner(self).Enter("SetTangent") || parameters == nullptr) return 0;
        // Any non-finite parameter refuses the whole call and leaves the stored tangent unchanged.
        if (!std::all_of(parameters, parameters + 3, [](float p) { return std::isfinite(p); })) {
            return 0;
        }
        std::copy_n(parameters, 3, KeyRecord(self).tangent);
        return 1;
    }

    static int32_t VXCALL GetQuat(VXKey* self, QUAT* value) {
        if (VxOwner(self).Enter("GetQuat") || value == nullptr) return 0;
        const VxHostKey& k = KeyRecord(self);
        // Only the quaternion form passes. An angle-axis key also stores a quaternion, but its
        // form makes this return 0.
        if (!IsRotation(k) || k.form != kVXRotationQuat) return 0;
        *value = k.quat;
        return 1;
    }

    static int32_t VXCALL GetFloat(VXKey* self, float* value) {
        if (VxOwner(self).Enter("GetFloat") || value == nullptr) return 0;
        // Only keys that hold exactly one value pass.
        if (KeyRecord(self).values != 1) return 0;
        *value = KeyRecord(self).value;
        return 1;
    }

    static int32_t VXCALL GetEuler(VXKey* self, POINT3D* angles) {
        if (VxOwner(self).Enter("GetEuler") || angles == nullptr) return 0;
        const VxHostKey& k = KeyRecord(self);
        // Reads point only for the Euler form, although SetRotation fills point for every form.
        if (!IsRotation(k) || k.form != kVXRotationEuler) return 0;
        *angles = k.point;
        return 1;
    }

    static uint32_t VXCALL RotationForm(VXKey* self) {
        // Enter's result is ignored, and the form is returned for keys of any kind.
        VxOwner(self).Enter("RotationForm");
        return KeyRecord(self).form;
    }

    // A rotation of a rotation key, with its Euler angles for the report and
    // the renderer.
    static int32_t SetRotation(VXKey* self, const char* op, bool valid, uint32_t form,
                               const QUAT& q) {
        // Enter is called even for invalid input. Then a key of another kind is refused before any
        // field changes.
        if (VxOwner(self).Enter(op) || !valid) return 0;
        VxHostKey& k = KeyRecord(self);
        if (k.kind != kVXKeyRotation) return 0;
        k.form = form;
        k.quat = q;
        k.point = q.GetEulerAngles(0);
        // Setting values to 3 is what makes IsRotation hold afterwards.
        k.values = 3;
        return 1;
    }

    static int32_t VXCALL SetQuat(VXKey* self, const QUAT* value) {
        // For invalid input a default QUAT is passed, so a null `value` is never dereferenced. A
        // finite quaternion is stored without normalizing.
        const bool valid = value != nullptr && std::isfinite(value->x) && std::isfinite(value->y) &&
                           std::isfinite(value->z) && std::isfinite(value->w);
        return SetRotation(self, "SetQuat", valid, kVXRotationQuat, valid ? *value : QUAT());
    }

    static int32_t VXCALL SetAngleAxis(VXKey* self, const ANGLEAXIS* value) {
        const bool valid = value != nullptr && std::isfinite(value->angle) &&
                           std::isfinite(value->axis.x) && std::isfinite(value->axis.y) &&
                           std::isfinite(value->axis.z);
        if (!SetRotation(self, "SetAngleAxis", valid, kVXRotationAngleAxis,
                         valid ? QUAT(*value) : QUAT())) {
            return 0;
        }
        // Stored only after SetRotation succeeded, so a refused call leaves the old angle-axis
        // value. GetValue then returns exactly these values rather than ones derived from the
        // quaternion.
        KeyRecord(self).angleAxis = *value;
        return 1;
    }
};

// Fills the slots every typed object shares. The channel slot uses VXMesh::Channel's index with
// the generic object signature, so non-mesh objects answer it with NoChannel.
template <typename Interface>
void VxFillObjectQuerySlots(VXSlotFn* t) {
    VXObject::TypeName::Fill(t, &VxQuerySlots::TypeName<Interface>);
    VXObject::Type::Fill(t, &VxQuerySlots::Type<Interface>);
    VXObject::IsKind::Fill(t, &VxQuerySlots::IsKind<Interface>);
    VXObject::QueryGeometry::Fill(t, &VxQuerySlots::QueryGeometry<Interface>);
    VXObject::ReleaseGeometry::Fill(t, &VxQuerySlots::ReleaseGeometry<Interface>);
    using Channel = VXSlot<VXMesh::Channel::kIndex, void*(VXCALL*)(VXObject*, uint32_t key)>;
    Channel::Fill(t, &VxQuerySlots::NoChannel<Interface>);
}
// These explicit instantiations are the only versions this file emits: one each for mesh, light,
// camera, bone and skin.
template void VxFillObjectQuerySlots<VXMesh>(VXSlotFn*);
template void VxFillObjectQuerySlots<VXLight>(VXSlotFn*);
template void VxFillObjectQuerySlots<VXCamera>(VXSlotFn*);
template void VxFillObjectQuerySlots<VXBone>(VXSlotFn*);
template void VxFillObjectQuerySlots<VXSkin>(VXSlotFn*);

void VxFillCameraQuerySlots(VXSlotFn* t) {
    VXCamera::GetFov::Fill(t, &VxQuerySlots::GetFov);
    VXCamera::GetFovMode::Fill(t, &VxQuerySlots::GetFovMode);
    VXCamera::Target::Fill(t, &VxQuerySlots::Target);
}

void VxFillSkinQuerySlots(VXSlotFn* t) {
    VXSkin::BaseObject::Fill(t, &VxQuerySlots::BaseObject);
    VXSkin::VertexCount::Fill(t, &VxQuerySlots::VertexCount);
    VXSkin::InfluenceCount::Fill(t, &VxQuerySlots::InfluenceCount);
    VXSkin::Influence::Fill(t, &VxQuerySlots::Influence);
    VXSkin::BaseVertices::Fill(t, &VxQuerySlots::BaseVertices);
}

void VxFillTrackQuerySlots(VXSlotFn* t) {
    // HasKeys is instantiated once per track interface, because each table expects its own self
    // type.
    VXTrack::HasKeys::Fill(t, &VxQuerySlots::HasKeys<VXTrack>);
    VXTrack::KeyCount::Fill(t, &VxQuerySlots::KeyCount);
    VXTrack::Key::Fill(t, &VxQuerySlots::Key);
}

void VxFillTransformTrackQuerySlots(VXSlotFn* t) {
    VXTransformTrack::HasKeys::Fill(t, &VxQuerySlots::HasKeys<VXTransformTrack>);
    VXTransformTrack::GetPivot::Fill(t, &VxQuerySlots::GetPivot);
    VXTransformTrack::KeyCount::Fill(t, &VxQuerySlots::TransformKeyCount);
    VXTransformTrack::Key::Fill(t, &VxQuerySlots::TransformKey);
}

// Key tables get the getters together with the tangent and rotation setters.
void VxFillKeyQuerySlots(VXSlotFn* t) {
    VXKey::Time::Fill(t, &VxQuerySlots::Time);
    VXKey::GetValue::Fill(t, &VxQuerySlots::GetValue);
    VXKey::GetTangent::Fill(t, &VxQuerySlots::GetTangent);
    VXKey::GetQuat::Fill(t, &VxQuerySlots::GetQuat);
    VXKey::SetTangent::Fill(t, &VxQuerySlots::SetTangent);
    VXKey::GetFloat::Fill(t, &VxQuerySlots::GetFloat);
    VXKey::GetEuler::Fill(t, &VxQuerySlots::GetEuler);
    VXKey::RotationForm::Fill(t, &VxQuerySlots::RotationForm);
    VXKey::SetQuat::Fill(t, &VxQuerySlots::SetQuat);
    VXKey::SetAngleAxis::Fill(t, &VxQuerySlots::SetAngleAxis);
}
