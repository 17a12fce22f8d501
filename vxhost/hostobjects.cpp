// The operations of the host's typed objects (meshes, lights, cameras, bones,
// skins), materials, tracks and keys, and the records they are kept in.
#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/host/vxprotocol.h"
#include "vxhost/hostslots.h"
#include "vxhost/memoryhost.h"
#include "vxhost/slottable.h"
#include "vxhost/text.h"

namespace {

// Caps the corners of all polygons of one mesh at 67,108,864 (2 to the 26th). AllocPolygons checks
// count times size against it, and SetPolygonSize checks the new total. For example, 1,000,000
// polygons of 67 corners (67,000,000) pass, while 1,000,000 of 68 corners (68,000,000) are
// refused.
constexpr size_t kMaxCorners = size_t(1) << 26;  // corners of all polygons of one mesh
// Used only for a new light's default cone angle, pi/4 (about 0.785 radians).
constexpr double kPi = 3.141592653589793;

// True only when all three coordinates are finite. One NaN or infinity makes a camera setter
// refuse the whole point.
bool Finite(const POINT3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// What a material value number holds.
enum class ValueKind { Unknown, Colour, Float, Int, Text };

// The four colour numbers and three float numbers are matched exactly. Any other number is read as
// a texture-channel value: channels follow one another from 0x4000, each spanning
// kVXTextureChannelStep numbers. The offset inside a channel, added back to 0x4000, is compared
// with the channel-0 constants. So 0x4000 + 2 * step + r is channel 2, part 0x4000 + r.
ValueKind MaterialValueKind(uint32_t number) {
    switch (number) {
        case kVXMaterialAmbient:
        case kVXMaterialDiffuse:
        case kVXMaterialSpecular:
        case kVXMaterialEmissive:
            return ValueKind::Colour;
        case kVXMaterialOpacity:
        case kVXMaterialReflectivity:
        case kVXMaterialShininess:
            return ValueKind::Float;
        default:
            break;
    }
    // The subtraction runs only when number is at least 0x4000, so it cannot wrap. Numbers below
    // 0x4000 that matched no case, and numbers past the last channel, are Unknown.
    if (number < 0x4000 || (number - 0x4000) / kVXTextureChannelStep >= kVXTextureChannels) {
        return ValueKind::Unknown;
    }
    const uint32_t part = 0x4000 + (number - 0x4000) % kVXTextureChannelStep;
    // Flags and map channel are integers. Every part from kVXTextureScaleU to kVXTextureAngle
    // inclusive is a float, and path and file are text. Any other offset in a channel is Unknown.
    if (part == kVXTextureFlags || part == kVXTextureMapChannel) return ValueKind::Int;
    if (part >= kVXTextureScaleU && part <= kVXTextureAngle) return ValueKind::Float;
    if (part == kVXTexturePath || part == kVXTextureFile) return ValueKind::Text;
    return ValueKind::Unknown;
}

// This is the type code a caller must pass to set a value of this kind. Colours and integers share
// kVXTypeInt. Unknown gives 0, but SetMaterialValue refuses Unknown numbers before comparing
// types.
uint32_t ExpectedType(ValueKind kind) {
    switch (kind) {
        case ValueKind::Colour:
        case ValueKind::Int:
            return kVXTypeInt;
        case ValueKind::Float:
            return kVXTypeFloat;
        case ValueKind::Text:
            return kVXTypeText;
        default:
            return 0;
    }
}

// Values per key of the track `number` of an object of `type`; 0 when the
// object has no such track.
int ObjectTrackValues(const std::string& type, uint32_t number) {
    // A light has a three-value colour track and one-value intensity and cone-angle tracks. A
    // camera has one-value roll and field-of-view tracks. Every other pairing gives 0, so Track
    // returns null.
    if (type == kVXTypeLight) {
        if (number == kVXTrackLightColour) return 3;
        if (number == kVXTrackLightIntensity || number == kVXTrackLightConeAngle) return 1;
    }
    if (type == kVXTypeCamera && (number == kVXTrackCameraRoll || number == kVXTrackCameraFov)) {
        return 1;
    }
    return 0;
}

// Colours animate with three values per key and floats with one. Integer, text and unknown values
// cannot be animated.
int MaterialTrackValues(uint32_t number) {
    const ValueKind kind = MaterialValueKind(number);
    if (kind == ValueKind::Colour) return 3;
    if (kind != ValueKind::Float) return 0;
    // Fixed numbers below 0x4000 always qualify. For texture numbers, only float parts whose
    // offset inside the channel is at most 6 get a track; higher float parts give 0.
    return number < 0x4000 || (number - 0x4000) % kVXTextureChannelStep <= 6 ? 1 : 0;
}

}  // namespace

// The implementations behind the slots of typed objects, materials, tracks and
// keys, and the making of their records.
struct VxObjectSlots {
    // Maps an interface pointer to its object record through the bound index. The reference points
    // into scene.objects, so it must not be kept across anything that appends to that vector.
    template <typename Interface>
    static VxHostObject& ObjectRecord(VXObject* self) {
        auto* bound = VxBoundOf(static_cast<Interface*>(self));
        return bound->owner->scene.objects[size_t(bound->index)];
    }

    // Copies the counts and array pointers of the host's mesh data into the VXMesh the module
    // reads. The interface holds raw pointers, so every operation that reassigns or clears an
    // array calls this afterwards. Empty arrays are published as null. With uniform sizes,
    // polygonSizes is null and polygonSize comes from the first entry. For example,
    // AllocPolygons(10, 3) publishes polygonSize 3, while AllocPolygons(10, -1) publishes ten zero
    // sizes and polygonSize 0.
    static void PublishMesh(VxHostObject& o) {
        VXMesh& m = *o.meshIface;
        VxHostMesh& d = o.mesh;
        m.vertexCount = uint32_t(d.vertices.size());
        m.vertices = d.vertices.empty() ? nullptr : d.vertices.data();
        m.polygonCount = uint32_t(d.sizes.size());
        m.polygonSizes = d.perPolygonSizes && !d.sizes.empty() ? d.sizes.data() : nullptr;
        m.polygonSize = d.perPolygonSizes || d.sizes.empty() ? 0 : d.sizes[0];
        m.polygons = d.corners.Pointers();
        m.normalCount = uint32_t(d.normals.size());
        m.normals = d.normals.empty() ? nullptr : d.normals.data();
        m.normalIndices = d.normalIndices.Pointers();
        m.colourCount = uint32_t(d.colours.size());
        m.colours = d.colours.empty() ? nullptr : d.colours.data();
        m.colourAlphas = d.alphas.empty() ? nullptr : d.alphas.data();
        m.colourIndices = d.colourIndices.Pointers();
        m.polygonMaterials = d.materials.empty() ? nullptr : d.materials.data();
        // Refreshes each channel's coordinate and index records in place. Channel hands out their
        // addresses, so those addresses stay fixed while the contents follow the arrays.
        for (auto& [k, c] : d.channels) {
            c->coordRecord = {uint32_t(c->coords.size()),
                              c->coords.empty() ? nullptr : c->coords.data()};
            c->indexRecord = {k, uint32_t(c->indices.Count()), c->indices.Pointers()};
        }
    }

    static const VXSlotFn* TableFor(const std::string& type);

    // The new object's index is the current object count. An unknown type has no table, so the
    // function returns -1 before anything is added or registered.
    static int NewObject(VxMemoryHost& h, const std::string& type) {
        VxHostScene& s = h.scene;
        const int index = int(s.objects.size());
        VxHostObject o;
        o.type = type;
        const VXSlotFn* table = TableFor(type);
        if (table == nullptr) return -1;
        if (type == kVXTypeMesh) {
            // Each branch makes the interface for its type, bound to this host and index and
            // filled from that type's table.
            o.iface = VxMakeInterface(h, index, o.meshIface, table);
        } else if (type == kVXTypeLight) {
            VXLight* light = VxMakeInterface(h, index, o.lightIface, table);
            // A new light starts as a white point light of intensity 1 with a 45-degree cone.
            // Light keys and exports then have values to start from even if the module sets
            // nothing.
            light->lightType = kVXLightPoint;
            light->colour = POINT3D{1.0f, 1.0f, 1.0f};
            light->intensity = 1.0f;
            light->coneAngle = float(kPi / 4);
            o.iface = light;
        } else if (type == kVXTypeCamera) {
            o.iface = VxMakeInterface(h, index, o.cameraIface, table);
        } else if (type == kVXTypeBone) {
            o.iface = VxMakeInterface(h, index, o.boneIface, table);
        } else {
            // TableFor returned non-null, so the type can only be skin here.
            o.iface = VxMakeInterface(h, index, o.skinIface, table);
        }
        // Registered by interface pointer, so calls that receive an interface can find the index.
        // Because registration happens before the push_back, the index matches the slot the record
        // is about to take.
        s.objectIndex[o.iface] = index;
        s.objects.push_back(std::move(o));
        // Publishes from the record now inside the vector, so a fresh mesh shows zero counts and
        // null arrays from the start.
        if (type == kVXTypeMesh) PublishMesh(s.objects.back());
        return index;
    }

    // Node-owned tracks get the transform-track interface and table, and all others get the plain
    // track interface. Either way the interface is registered by pointer under the new track
    // index. `values` (values per key) is what SetPoint and SetFloat later check against.
    static int NewTrack(VxMemoryHost& h, VxTrackOwner kind, int owner, uint32_t number,
                        int values) {
        VxHostScene& s = h.scene;
        const int index = int(s.tracks.size());
        VxHostTrack t;
        t.ownerKind = kind;
        t.owner = owner;
        t.number = number;
        t.values = values;
        const void* iface = nullptr;
        if (kind == VxTrackOwner::Node) {
            iface = VxMakeInterface(h, index, t.transformIface, TransformTrackTable());
        } else {
            iface = VxMakeInterface(h, index, t.iface, TrackTable());
        }
        s.trackIndex[iface] = index;
        s.tracks.push_back(std::move(t));
        return index;
    }

    static VXKey* NewKey(VxMemoryHost& h, int track, uint32_t kind, float seconds) {
        VxHostScene& s = h.scene;
        VxHostTrack& t = s.tracks[size_t(track)];
        // NewKey refuses keys while the track's range is negative, which only BindRange replaces.
        // Non-finite times are refused too.
        if (t.range < 0 || !std::isfinite(seconds)) return nullptr;
        const int index = int(s.keys.size());
        VxHostKey k;
        k.track = track;
        // The key keeps the range its track had at this moment. A later BindRange to another range
        // leaves earlier keys where they were.
        k.range = t.range;
        k.kind = kind;
        k.time = seconds;
        VXKey* iface = VxMakeInterface(h, index, k.iface, KeyTable());
        s.keyIndex[iface] = index;
        s.keys.push_back(std::move(k));
        // Key indices are appended in the order they are made, not sorted by time. Duplicate times
        // are kept as separate keys.
        t.keys.push_back(index);
        return iface;
    }

    // Follows the same pattern as objects and tracks: next index, interface bound to it, pointer
    // registered, record appended.
    static int NewMaterial(VxMemoryHost& h) {
        VxHostScene& s = h.scene;
        const int index = int(s.materials.size());
        VxHostMaterial m;
        VXMaterial* iface = VxMakeInterface(h, index, m.iface, MaterialTable());
        s.materialIndex[iface] = index;
        s.materials.push_back(std::move(m));
        return index;
    }

    // ----- operations of every typed object -----

    template <typename Interface>
    static uint32_t VXCALL AddRef(VXObject* self) {
        // Every operation first calls Enter with its own name, sometimes with an argument. A true
        // result refuses the call, which then returns its failure value and changes nothing.
        VxHostObject& o = ObjectRecord<Interface>(self);
        if (VxBoundOf(static_cast<Interface*>(self))->owner->Enter("AddRef")) return 0;
        return ++o.refs;
    }

    // Looks up the object's list of modifier object indices. An index past its end gives null.
    template <typename Interface>
    static VXObject* VXCALL Modifier(VXObject* self, uint32_t index) {
        VxMemoryHost& h = *VxBoundOf(static_cast<Interface*>(self))->owner;
        if (h.Enter("Modifier", index)) return nullptr;
        const VxHostObject& o = ObjectRecord<Interface>(self);
        if (index >= o.modifiers.size()) return nullptr;
        return h.scene.objects[size_t(o.modifiers[index])].iface;
    }

    // Tracks are made on first request and cached by number, so repeated calls return the same
    // interface. For example, asking a light for its colour track twice makes one track with three
    // values per key.
    template <typename Interface>
    static VXTrack* VXCALL Track(VXObject* self, uint32_t number) {
        VxMemoryHost& h = *VxBoundOf(static_cast<Interface*>(self))->owner;
        if (h.Enter("Track", number)) return nullptr;
        const int index = VxBoundOf(static_cast<Interface*>(self))->index;
        const int values = ObjectTrackValues(h.scene.objects[size_t(index)].type, number);
        if (values == 0) return nullptr;
        auto& tracks = h.scene.objects[size_t(index)].tracks;
        // `tracks` belongs to the object record. NewTrack appends only to scene.tracks, so this
        // reference stays valid across the call.
        if (tracks.find(number) == tracks.end()) {
            tracks[number] = NewTrack(h, VxTrackOwner::Object, index, number, values);
        }
        return h.scene.tracks[size_t(tracks[number])].iface.get();
    }

    // Fills the slots shared by all five typed-object tables. The per-type tables add their own
    // slots after it.
    template <typename Interface>
    static void FillObject(VXSlotFn* t) {
        VXObject::AddRef::Fill(t, &AddRef<Interface>);
        VXObject::Modifier::Fill(t, &Modifier<Interface>);
        VXObject::Track::Fill(t, &Track<Interface>);
        VxFillObjectQuerySlots<Interface>(t);
    }

    // ----- mesh -----

    static VxHostObject& Mesh(VXMesh* self) { return ObjectRecord<VXMesh>(self); }

    // Negative counts are refused here, before they are cast to size_t.
    static bool CountFits(int32_t count) { return count >= 0 && count <= kVxMaxItems; }

    // A mesh whose record a module holds (QueryGeometry) keeps its arrays
    // where they are until the record is released: the record points into them.
    static bool Held(VXMesh* self) { return Mesh(self).heldRecords > 0; }

    // On failure, Assign has already emptied the array. The mesh is published with zero vertices
    // and -1 is returned.
    static int32_t VXCALL AllocVertices(VXMesh* self, int32_t count, uint32_t) {
        if (VxOwner(self).Enter("AllocVertices", count) || !CountFits(count)) {
            return -1;
        }
        // Held meshes keep their arrays, because a module's geometry record points into them.
        if (Held(self)) return -1;
        VxHostObject& o = Mesh(self);
        const bool made = o.mesh.vertices.Assign(size_t(count));
        PublishMesh(o);
        return made ? 0 : -1;
    }

    // A size of -1 selects per-polygon sizes: every polygon starts at 0 corners until
    // SetPolygonSize sets it. The product is taken in size_t so that, for example, 1000 four-sided
    // polygons are checked as 4000 corners.
    static int32_t VXCALL AllocPolygons(VXMesh* self, int32_t count, int32_t size, uint32_t) {
        if (VxOwner(self).Enter("AllocPolygons", count)) return -1;
        if (Held(self)) return -1;
        if (!CountFits(count) || size < -1 || size > 0xFFFF ||
            size_t(count) * size_t(size < 0 ? 0 : size) > kMaxCorners) {
            return -1;
        }
        VxHostMesh& d = Mesh(self).mesh;
        d.sizes.assign(size_t(count), uint16_t(size < 0 ? 0 : size));
        d.perPolygonSizes = size < 0;
        // Corner lists follow the new sizes, and there is one zeroed material entry per polygon,
        // so every polygon starts with material 0. If either allocation fails, sizes, corners and
        // materials are all cleared, leaving no polygons rather than a partial set.
        const bool made = d.corners.Make(d.sizes) && d.materials.Assign(d.sizes.size());
        if (!made) {
            d.sizes.clear();
            d.corners.Clear();
            d.materials.clear();
        }
        // Per-corner layer data no longer fits the polygons: drop it.
        d.normalIndices.Clear();
        // Cleared colour indices read as absent until AllocColourIndices shapes them again.
        d.colourIndices.Clear();
        // UV coordinates are kept. Only their per-corner indices are dropped, and hasIndices is
        // reset so Channel stops returning the stale index record.
        for (auto& [k, c] : d.channels) c->indices.Clear(), c->hasIndices = false;
        PublishMesh(Mesh(self));
        return made ? 0 : -1;
    }

    // Only allowed in per-polygon mode. The new corner total is the old total minus this polygon's
    // old size plus the new one. For example, a total of 300 with this polygon going from 3 to 4
    // corners checks 301 against the cap.
    static int32_t VXCALL SetPolygonSize(VXMesh* self, uint32_t polygon, uint32_t size) {
        if (VxOwner(self).Enter("SetPolygonSize")) return -1;
        if (Held(self)) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        if (!d.perPolygonSizes || polygon >= d.sizes.size() || size > 0xFFFF) return -1;
        if (d.corners.total - d.corners.List(polygon).size() + size > kMaxCorners) return -1;
        d.sizes[polygon] = uint16_t(size);
        // The corner list and every per-corner list are resized together, so all of them keep the
        // same shape as the polygons.
        for (VxPolygonLists* lists : {&d.corners, &d.normalIndices, &d.colourIndices}) {
            lists->Resize(polygon, uint16_t(size));
        }
        for (auto& [k, c] : d.channels) c->indices.Resize(polygon, uint16_t(size));
        PublishMesh(Mesh(self));
        return 0;
    }

    static int32_t VXCALL AllocNormals(VXMesh* self, int32_t count, uint32_t) {
        if (VxOwner(self).Enter("AllocNormals", count) || !CountFits(count)) {
            return -1;
        }
        if (Held(self)) return -1;
        const bool made = Mesh(self).mesh.normals.Assign(size_t(count));
        PublishMesh(Mesh(self));
        return made ? 0 : -1;
    }

    // Only one index per corner is accepted. The lists are shaped from the current polygon sizes,
    // so polygons should be allocated first, since AllocPolygons clears these lists again.
    static int32_t VXCALL AllocNormalIndices(VXMesh* self, uint32_t perCorner, uint32_t) {
        if (VxOwner(self).Enter("AllocNormalIndices") || perCorner != 1) return -1;
        if (Held(self)) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        const bool made = d.normalIndices.Make(d.sizes);
        PublishMesh(Mesh(self));
        return made ? 0 : -1;
    }

    // Colours start black, and alphas are dropped because they must match the colour count. Past
    // the checks, this always returns 0.
    static int32_t VXCALL AllocColours(VXMesh* self, int32_t count, uint32_t) {
        if (VxOwner(self).Enter("AllocColours", count) || !CountFits(count)) {
            return -1;
        }
        if (Held(self)) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        d.colours.assign(size_t(count), VXColour{0, 0, 0});
        d.alphas.clear();
        PublishMesh(Mesh(self));
        return 0;
    }

    // Makes one alpha of 1 (opaque) per current colour. AllocColours clears them, so this must
    // come after it.
    static int32_t VXCALL AllocColourAlphas(VXMesh* self) {
        if (VxOwner(self).Enter("AllocColourAlphas")) return -1;
        if (Held(self)) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        d.alphas.assign(d.colours.size(), 1.0f);
        PublishMesh(Mesh(self));
        return 0;
    }

    static int32_t VXCALL AllocColourIndices(VXMesh* self, uint32_t perCorner) {
        if (VxOwner(self).Enter("AllocColourIndices") || perCorner != 1) return -1;
        if (Held(self)) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        const bool made = d.colourIndices.Make(d.sizes);
        PublishMesh(Mesh(self));
        return made ? 0 : -1;
    }

    // Counts the calls and drops every layer: normals, colours, alphas, their index lists and all
    // map channels. Vertices, polygons and polygon materials stay.
    static int32_t VXCALL PrepareLayers(VXMesh* self) {
        if (VxOwner(self).Enter("PrepareLayers")) return -1;
        VxHostMesh& d = Mesh(self).mesh;
        ++d.layersPrepared;
        d.normals.clear();
        d.normalIndices.Clear();
        d.colours.clear();
        d.alphas.clear();
        d.colourIndices.Clear();
        d.channels.clear();
        PublishMesh(Mesh(self));
        return 0;
    }

    // Unlike the mesh operations above, this returns 1 on success and 0 on failure. The channel
    // entry is made on first use and kept even if the coordinate allocation fails, in which case
    // its coordinates are empty. Existing indices are left as they were.
    static int32_t VXCALL CreateMapChannel(VXMesh* self, uint32_t k, int32_t count, uint32_t) {
        if (VxOwner(self).Enter("CreateMapChannel", k)) return 0;
        if (k > kVXMaxMapChannel || !CountFits(count)) return 0;
        VxHostMesh& d = Mesh(self).mesh;
        auto& channel = d.channels[k];
        if (channel == nullptr) channel = std::make_unique<VxHostMapChannel>();
        const bool made = channel->coords.Assign(size_t(count));
        PublishMesh(Mesh(self));
        return made ? 1 : 0;
    }

    static int32_t VXCALL CreateMapIndexChannel(VXMesh* self, uint32_t k, uint32_t perCorner,
                                                uint32_t) {
        if (VxOwner(self).Enter("CreateMapIndexChannel", k)) return 0;
        if (k > kVXMaxMapChannel || perCorner != 1) return 0;
        VxHostMesh& d = Mesh(self).mesh;
        auto& channel = d.channels[k];
        if (channel == nullptr) channel = std::make_unique<VxHostMapChannel>();
        // hasIndices records whether the lists were made, so Channel hands out the index record
        // only for a channel whose indices exist.
        const bool made = channel->indices.Make(d.sizes);
        channel->hasIndices = made;
        PublishMesh(Mesh(self));
        return made ? 1 : 0;
    }

    // Keys come in two bands, each a base plus channel number 0 to kVXMaxMapChannel.
    // kVXMapChannelBase + 1 returns channel 1's coordinate record, and kVXMapIndexChannelBase + 1
    // its index record. The records are the ones PublishMesh refreshes.
    static void* VXCALL Channel(VXMesh* self, uint32_t key) {
        if (VxOwner(self).Enter("Channel", key)) return nullptr;
        VxHostMesh& d = Mesh(self).mesh;
        const bool coords = key >= kVXMapChannelBase && key <= kVXMapChannelBase + kVXMaxMapChannel;
        const bool indices =
            key >= kVXMapIndexChannelBase && key <= kVXMapIndexChannelBase + kVXMaxMapChannel;
        if (!coords && !indices) return nullptr;
        const auto it =
            d.channels.find(key - (coords ? kVXMapChannelBase : kVXMapIndexChannelBase));
        if (it == d.channels.end()) return nullptr;
        if (coords) return &it->second->coordRecord;
        return it->second->hasIndices ? &it->second->indexRecord : nullptr;
    }

    // ----- camera -----

    static VxHostCamera& Camera(VXCamera* self) { return ObjectRecord<VXCamera>(self).camera; }

    // Shared by the three point setters. Null or non-finite points are refused and the old value
    // kept. The flag lets later readers tell a set point from a default.
    static int32_t SetCameraPoint(VXCamera* self, const char* op, const POINT3D* p, POINT3D& out,
                                  bool& set) {
        if (VxOwner(self).Enter(op) || p == nullptr || !Finite(*p)) return 0;
        out = *p;
        set = true;
        return 1;
    }

    static int32_t VXCALL SetEye(VXCamera* self, const POINT3D* eye) {
        VxHostCamera& c = Camera(self);
        return SetCameraPoint(self, "SetEye", eye, c.eye, c.eyeSet);
    }

    static int32_t VXCALL SetLocalPoint(VXCamera* self, const POINT3D* point) {
        VxHostCamera& c = Camera(self);
        return SetCameraPoint(self, "SetLocalPoint", point, c.localPoint, c.localPointSet);
    }

    static int32_t VXCALL SetTargetPoint(VXCamera* self, const POINT3D* target) {
        VxHostCamera& c = Camera(self);
        return SetCameraPoint(self, "SetTargetPoint", target, c.target, c.targetSet);
    }

    // Any finite angle is accepted. The flag marks it as set.
    static int32_t VXCALL SetFov(VXCamera* self, float radians) {
        if (VxOwner(self).Enter("SetFov") || !std::isfinite(radians)) return 0;
        Camera(self).fov = radians;
        Camera(self).fovSet = true;
        return 1;
    }

    // Only horizontal and vertical modes are accepted.
    static int32_t VXCALL SetFovMode(VXCamera* self, uint32_t mode) {
        if (VxOwner(self).Enter("SetFovMode") ||
            (mode != kVXFovHorizontal && mode != kVXFovVertical)) {
            return 0;
        }
        Camera(self).fovMode = mode;
        Camera(self).fovModeSet = true;
        return 1;
    }

    static int32_t VXCALL SetAspectRatio(VXCamera* self, float ratio) {
        if (VxOwner(self).Enter("SetAspectRatio") || !std::isfinite(ratio)) return 0;
        Camera(self).aspect = ratio;
        Camera(self).aspectSet = true;
        return 1;
    }

    // A null node clears the target to -1. A non-null node must be one of this scene's nodes, or
    // the call is refused and the earlier target stays.
    static int32_t VXCALL SetTarget(VXCamera* self, VXScene* node) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("SetTarget")) return 0;
        const int target = node != nullptr ? h.scene.NodeOf(node) : -1;
        if (node != nullptr && target < 0) return 0;
        Camera(self).targetNode = target;
        return 1;
    }

    // ----- skin -----

    static VxHostObject& Skin(VXSkin* self) { return ObjectRecord<VXSkin>(self); }

    // Vertex count of the mesh a skin modifies, or -1 when it modifies no mesh.
    static int64_t BaseVertexCount(VxMemoryHost& h, const VxHostObject& skin) {
        // A skin with no base, or whose base is not a mesh, gives -1, which turns off the vertex
        // checks in AddWeight and SetBindVertices.
        if (skin.base < 0) return -1;
        const VxHostObject& base = h.scene.objects[size_t(skin.base)];
        return base.type == kVXTypeMesh ? int64_t(base.mesh.vertices.size()) : -1;
    }

    static int32_t VXCALL AddWeight(VXSkin* self, uint32_t vertex, VXScene* bone, float weight) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("AddWeight")) return 0;
        VxHostObject& o = Skin(self);
        const int node = h.scene.NodeOf(bone);
        const int64_t vertices = BaseVertexCount(h, o);
        // The bone must be a scene node and the weight finite. When the base vertex count is
        // known, the vertex must be below it: with 8 vertices, vertex 8 is refused.
        if (node < 0 || !std::isfinite(weight) || (vertices >= 0 && vertex >= vertices)) return 0;
        // Weights are appended without merging, so the same vertex and bone can appear more than
        // once.
        o.skin.weights.push_back(VxSkinWeight{vertex, node, weight});
        return 1;
    }

    static int32_t VXCALL SetBindVertices(VXSkin* self, const POINT3D* vertices, uint32_t count) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("SetBindVertices")) return 0;
        VxHostObject& o = Skin(self);
        const int64_t expected = BaseVertexCount(h, o);
        // With a mesh base, count must equal its vertex count. A null pointer is allowed only with
        // count 0, which stores an empty list. Each call replaces the earlier bind vertices.
        if ((vertices == nullptr && count > 0) || (expected >= 0 && count != expected)) return 0;
        o.skin.bindVertices.assign(vertices, vertices + count);
        o.skin.bindSet = true;
        return 1;
    }

    static int32_t VXCALL Finish(VXSkin* self) {
        if (VxOwner(self).Enter("Finish")) return 0;
        // Only marks the skin finished. Nothing here checks the weights or bind vertices.
        Skin(self).skin.finished = true;
        return 1;
    }

    // ----- material -----

    static int32_t VXCALL SetMaterialValue(VXMaterial* self, uint32_t number, const void* value,
                                           uint32_t type) {
        VxMemoryHost& h = VxOwner(self);
        // The number's kind decides the type code the caller must pass and what `value` is read
        // as: three floats for a colour, one float, one int32, or UTF-16 text read up to
        // kVxMaxName. The new value replaces any earlier one for that number.
        if (h.Enter("SetMaterialValue", number)) return 0;
        const ValueKind kind = MaterialValueKind(number);
        if (value == nullptr || kind == ValueKind::Unknown || type != ExpectedType(kind)) return 0;
        VxMaterialValue v;
        v.type = type;
        if (kind == ValueKind::Colour) {
            const auto* f = static_cast<const float*>(value);
            v.floats.assign(f, f + 3);
        } else if (kind == ValueKind::Float) {
            v.floats.push_back(*static_cast<const float*>(value));
        } else if (kind == ValueKind::Int) {
            v.integer = *static_cast<const int32_t*>(value);
        } else {
            v.text = VxReadWide(static_cast<const char16_t*>(value), kVxMaxName);
        }
        h.scene.materials[size_t(VxBoundOf(self)->index)].values[number] = std::move(v);
        return 1;
    }

    // The stored value of `number`; texture channel n's path falls back to the
    // file name the module gave.
    static const VxMaterialValue* StoredValue(const VxHostMaterial& m, uint32_t number) {
        // If channel n's path was never set, its file value stands in. Path and file are both
        // offsets inside the same channel's step, so subtracting the path constant and adding the
        // file constant moves from one to the other within channel n.
        auto it = m.values.find(number);
        const bool path = MaterialValueKind(number) == ValueKind::Text &&
                          (number - 0x4000) % kVXTextureChannelStep + 0x4000 == kVXTexturePath;
        if (it == m.values.end() && path)
            it = m.values.find(number - kVXTexturePath + kVXTextureFile);
        return it != m.values.end() ? &it->second : nullptr;
    }

    // Getters accept the type used for setting and, for colours, kVXTypeColour as well.
    static bool TypeSuits(ValueKind kind, uint32_t type) {
        return type == ExpectedType(kind) || (kind == ValueKind::Colour && type == kVXTypeColour);
    }

    static int32_t VXCALL GetMaterialValue(VXMaterial* self, uint32_t number, void* value,
                                           uint32_t type) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("GetMaterialValue", number)) return 0;
        const ValueKind kind = MaterialValueKind(number);
        const VxMaterialValue* v =
            StoredValue(h.scene.materials[size_t(VxBoundOf(self)->index)], number);
        // Nothing stored, a null buffer or an unsuitable type gives 0 and writes nothing. Colours
        // copy three floats and floats one, as they were stored.
        if (value == nullptr || v == nullptr || !TypeSuits(kind, type)) return 0;
        if (kind == ValueKind::Colour || kind == ValueKind::Float) {
            std::copy(v->floats.begin(), v->floats.end(), static_cast<float*>(value));
        } else if (kind == ValueKind::Int) {
            *static_cast<int32_t*>(value) = v->integer;
        } else {
            static_cast<vx_STRING*>(value)->Set(v->text.c_str());
        }
        return 1;
    }

    // Uses the same lazy, cached pattern as object tracks. Its Enter name, "Track", is shared with
    // the object operation.
    static VXTrack* VXCALL MaterialTrack(VXMaterial* self, uint32_t number) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("Track", number)) return nullptr;
        const int index = VxBoundOf(self)->index;
        const int values = MaterialTrackValues(number);
        if (values == 0) return nullptr;
        auto& tracks = h.scene.materials[size_t(index)].tracks;
        if (tracks.find(number) == tracks.end()) {
            tracks[number] = NewTrack(h, VxTrackOwner::Material, index, number, values);
        }
        return h.scene.tracks[size_t(tracks[number])].iface.get();
    }

    // ----- tracks and keys -----

    template <typename Interface>
    static int32_t VXCALL BindRange(Interface* self, VXAnimRange* range) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("BindRange")) return 0;
        const int r = h.scene.RangeOf(range);
        if (r < 0) return 0;
        const int track = VxBoundOf(self)->index;
        h.scene.tracks[size_t(track)].range = r;
        auto& bound = h.scene.ranges[size_t(r)].tracks;
        if (std::find(bound.begin(), bound.end(), track) == bound.end()) bound.push_back(track);
        return 1;
    }

    static VXKey* VXCALL AddKey(VXTrack* self, float seconds) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("AddKey")) return nullptr;
        // Plain tracks make keys of kind 0. Transform tracks use AddTransformKey, which takes a
        // kind.
        return NewKey(h, VxBoundOf(self)->index, 0, seconds);
    }

    // Stores the pivot and marks it set. Later calls replace it.
    static int32_t VXCALL SetPivot(VXTransformTrack* self, const POINT3D* pivot) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("SetPivot") || pivot == nullptr) return 0;
        VxHostTrack& t = h.scene.tracks[size_t(VxBoundOf(self)->index)];
        t.pivot = *pivot;
        t.pivotSet = true;
        return 1;
    }

    static VXKey* VXCALL AddTransformKey(VXTransformTrack* self, uint32_t kind, float seconds) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("AddTransformKey", kind)) return nullptr;
        // Only kinds from kVXKeyPosition to kVXKeyScale inclusive are accepted.
        if (kind < kVXKeyPosition || kind > kVXKeyScale) return nullptr;
        return NewKey(h, VxBoundOf(self)->index, kind, seconds);
    }

    static VxHostKey& KeyRecord(VXKey* self) {
        return VxOwner(self).scene.keys[size_t(VxBoundOf(self)->index)];
    }

    // Values per key of the key's own track: 3 or 1 for object and material tracks, and whatever
    // the creator passed for node tracks.
    static int TrackValues(VXKey* self) {
        return VxOwner(self).scene.tracks[size_t(KeyRecord(self).track)].values;
    }

    static int32_t VXCALL SetPoint(VXKey* self, const POINT3D* value) {
        // Points are only for three-value tracks. The form is recorded as Euler angles.
        if (VxOwner(self).Enter("SetPoint") || value == nullptr || TrackValues(self) != 3) return 0;
        KeyRecord(self).point = *value;
        KeyRecord(self).values = 3;
        KeyRecord(self).form = kVXRotationEuler;
        return 1;
    }

    static int32_t VXCALL SetFloat(VXKey* self, float value) {
        // Single floats are only for one-value tracks.
        if (VxOwner(self).Enter("SetFloat") || TrackValues(self) != 1) return 0;
        KeyRecord(self).value = value;
        KeyRecord(self).values = 1;
        return 1;
    }

    // ----- tables -----

    static const VXSlotFn* MeshTable() {
        // Each table is built once on first use and shared by every interface of its type.
        static const VxTable table = VxFilledTable<kVxIdMesh>([](VXSlotFn* t) {
            FillObject<VXMesh>(t);
            VXMesh::AllocVertices::Fill(t, &AllocVertices);
            VXMesh::AllocPolygons::Fill(t, &AllocPolygons);
            VXMesh::SetPolygonSize::Fill(t, &SetPolygonSize);
            VXMesh::AllocNormals::Fill(t, &AllocNormals);
            VXMesh::AllocNormalIndices::Fill(t, &AllocNormalIndices);
            VXMesh::AllocColours::Fill(t, &AllocColours);
            VXMesh::AllocColourAlphas::Fill(t, &AllocColourAlphas);
            VXMesh::AllocColourIndices::Fill(t, &AllocColourIndices);
            VXMesh::PrepareLayers::Fill(t, &PrepareLayers);
            VXMesh::CreateMapChannel::Fill(t, &CreateMapChannel);
            VXMesh::CreateMapIndexChannel::Fill(t, &CreateMapIndexChannel);
            VXMesh::Channel::Fill(t, &Channel);
        });
        return table.data();
    }

    static const VXSlotFn* LightTable() {
        // Lights and bones get only the common object slots.
        static const VxTable table = VxFilledTable<kVxIdLight>(&FillObject<VXLight>);
        return table.data();
    }

    static const VXSlotFn* BoneTable() {
        static const VxTable table = VxFilledTable<kVxIdBone>(&FillObject<VXBone>);
        return table.data();
    }

    static const VXSlotFn* CameraTable() {
        static const VxTable table = VxFilledTable<kVxIdCamera>([](VXSlotFn* t) {
            FillObject<VXCamera>(t);
            VXCamera::SetEye::Fill(t, &SetEye);
            VXCamera::SetLocalPoint::Fill(t, &SetLocalPoint);
            VXCamera::SetTargetPoint::Fill(t, &SetTargetPoint);
            VXCamera::SetFov::Fill(t, &SetFov);
            VXCamera::SetFovMode::Fill(t, &SetFovMode);
            VXCamera::SetAspectRatio::Fill(t, &SetAspectRatio);
            VXCamera::SetTarget::Fill(t, &SetTarget);
            VxFillCameraQuerySlots(t);
        });
        return table.data();
    }

    static const VXSlotFn* SkinTable() {
        static const VxTable table = VxFilledTable<kVxIdSkin>([](VXSlotFn* t) {
            FillObject<VXSkin>(t);
            VXSkin::AddWeight::Fill(t, &AddWeight);
            VXSkin::SetBindVertices::Fill(t, &SetBindVertices);
            VXSkin::Finish::Fill(t, &Finish);
            VxFillSkinQuerySlots(t);
        });
        return table.data();
    }

    static const VXSlotFn* MaterialTable() {
        // Materials are not typed objects, so their table has no AddRef, Modifier or object Track
        // slots.
        static const VxTable table = VxFilledTable<kVxIdMaterial>([](VXSlotFn* t) {
            VXMaterial::SetValue::Fill(t, &SetMaterialValue);
            VXMaterial::Track::Fill(t, &MaterialTrack);
            VXMaterial::GetValue::Fill(t, &GetMaterialValue);
        });
        return table.data();
    }

    static const VXSlotFn* TrackTable() {
        static const VxTable table = VxFilledTable<kVxIdTrack>([](VXSlotFn* t) {
            VXTrack::BindRange::Fill(t, &BindRange<VXTrack>);
            VXTrack::AddKey::Fill(t, &AddKey);
            VxFillTrackQuerySlots(t);
        });
        return table.data();
    }

    static const VXSlotFn* TransformTrackTable() {
        static const VxTable table = VxFilledTable<kVxIdTransformTrack>([](VXSlotFn* t) {
            VXTransformTrack::BindRange::Fill(t, &BindRange<VXTransformTrack>);
            VXTransformTrack::SetPivot::Fill(t, &SetPivot);
            VXTransformTrack::AddKey::Fill(t, &AddTransformKey);
            VxFillTransformTrackQuerySlots(t);
        });
        return table.data();
    }

    static const VXSlotFn* KeyTable() {
        static const VxTable table = VxFilledTable<kVxIdKey>([](VXSlotFn* t) {
            VXKey::SetPoint::Fill(t, &SetPoint);
            VXKey::SetFloat::Fill(t, &SetFloat);
            VxFillKeyQuerySlots(t);
        });
        return table.data();
    }
};

// Returns null for any other type, which NewObject turns into -1.
const VXSlotFn* VxObjectSlots::TableFor(const std::string& type) {
    if (type == kVXTypeMesh) return MeshTable();
    if (type == kVXTypeLight) return LightTable();
    if (type == kVXTypeCamera) return CameraTable();
    if (type == kVXTypeBone) return BoneTable();
    if (type == kVXTypeSkin) return SkinTable();
    return nullptr;
}

// Entry points for the rest of the host, forwarding to the struct's static makers.
int VxNewObject(VxMemoryHost& h, const std::string& type) {
    return VxObjectSlots::NewObject(h, type);
}

int VxNewMaterial(VxMemoryHost& h) {
    return VxObjectSlots::NewMaterial(h);
}

int VxNewTrack(VxMemoryHost& h, VxTrackOwner kind, int owner, uint32_t number, int values) {
    return VxObjectSlots::NewTrack(h, kind, owner, number, values);
}
