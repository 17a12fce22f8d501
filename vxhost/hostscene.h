#pragma once
// The scene of the stand-in host: what a module builds through the slot tables
// (nodes, typed objects, materials, animation ranges, tracks and keys), kept as
// plain records that the report, the renderer and the tests read.
//
// Every record that the module holds a pointer to owns its interface object
// (VxBound<Interface>) on the heap, so its address stays put while the lists
// grow. Pointers that come back from the module as arguments are looked up in
// the scene before use; one that the scene did not hand out is refused.
//
// Host-side choices recorded here: nodes start with identity matrices; a light
// starts as a white point light of intensity 1 and a cone of pi/4; the default
// material is made on first request and is named "Default"; every array a mesh
// operation sizes starts zeroed; an array holds at most kVxMaxItems items.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "vxhost/hostarray.h"

class VxMemoryHost;

// Longest array a mesh operation makes, in items.
inline constexpr int32_t kVxMaxItems = 1 << 24;

// A host interface object as the module sees it, followed by the host's link
// back to its record.
template <typename Interface>
struct VxBound : Interface {
    VxMemoryHost* owner = nullptr;
    int index = -1;
};

struct VxHostNode {
    int parent = -1;  // index of the parent node, -1 the scene
    std::u16string name;
    MATRIX3D matrix[2];  // kVXMatrixNode, kVXMatrixGeometric
    bool matrixSet[2] = {false, false};
    float roll = 0.0f;
    bool rollSet = false;
    int object = -1;  // attached object
    MATRIX3D bindMatrix;
    bool bindMatrixSet = false;
    int transformTrack = -1;
    std::unique_ptr<VxBound<VXScene>> iface;
};

// Per-polygon index arrays handed out as uint32_t**: one zeroed list per
// polygon. The lists live one after another in one buffer (a mesh has one per
// polygon and channel, millions on large meshes); a list grown past its place
// later moves to a buffer of its own.
class VxPolygonLists {
  public:
    size_t total = 0;  // items in all lists
    uint32_t** Pointers() { return pointers_.empty() ? nullptr : pointers_.data(); }
    bool Empty() const { return pointers_.empty(); }
    size_t Count() const { return pointers_.size(); }
    std::span<uint32_t> List(size_t polygon);
    std::span<const uint32_t> List(size_t polygon) const;
    void Clear();
    // One list per polygon, as long as its corner count; false, and empty,
    // when memory runs out.
    bool Make(const std::vector<uint16_t>& sizes);
    // Grows or shrinks the list of `polygon` (new items 0).
    void Resize(size_t polygon, uint16_t size);

  private:
    size_t SizeOf(size_t polygon) const;
    // Makes sizes_ and offsets_ from the lists as Make laid them out.
    void MakeSizes();

    VxArray<uint32_t> flat_;
    VxArray<uint32_t*> pointers_;
    // Made on the first Resize, or by Make when a list is empty: the size of
    // each list, and where each polygon's place in flat_ starts (one more at
    // the end). Until then the lists fill flat_ in polygon order, none empty,
    // and a list ends where the next one starts, so they need no copy of the
    // sizes.
    std::vector<uint16_t> sizes_;
    std::vector<size_t> offsets_;
    std::unordered_map<size_t, std::vector<uint32_t>> moved_;
};

struct VxHostMapChannel {
    VxArray<VXUV> coords;
    VxPolygonLists indices;
    bool hasIndices = false;
    VXMapChannel coordRecord{};
    VXMapIndexChannel indexRecord{};
};

struct VxHostMesh {
    VxArray<POINT3D> vertices;
    std::vector<uint16_t> sizes;  // corner count per polygon
    bool perPolygonSizes = false;
    VxPolygonLists corners;
    VxArray<POINT3D> normals;
    VxPolygonLists normalIndices;
    std::vector<VXColour> colours;
    std::vector<float> alphas;
    VxPolygonLists colourIndices;
    VxArray<VXMaterial*> materials;  // per polygon; null the default material
    std::map<uint32_t, std::unique_ptr<VxHostMapChannel>> channels;  // by channel number k
    int layersPrepared = 0;
};

struct VxHostCamera {
    POINT3D eye{0, 0, 0};
    POINT3D localPoint{0, 0, 0};
    POINT3D target{0, 0, 0};
    float fov = 0.0f;  // radians
    uint32_t fovMode = 0;
    float aspect = 0.0f;
    int targetNode = -1;
    bool eyeSet = false, localPointSet = false, targetSet = false, fovSet = false;
    bool fovModeSet = false, aspectSet = false;
};

struct VxSkinWeight {
    uint32_t vertex = 0;
    int node = -1;
    float weight = 0.0f;
};

struct VxHostSkin {
    std::vector<VxSkinWeight> weights;
    std::vector<POINT3D> bindVertices;
    bool bindSet = false;
    bool finished = false;
    // The export's look-up: weight entries per vertex, made for the first
    // `byVertexFor` weights.
    std::vector<std::vector<int>> byVertex;
    size_t byVertexFor = 0;
};

// A copy of a mesh handed to the export (VXObject::QueryGeometry), with the
// arrays its record points into.
// A mesh record handed to a module, with what it carries in a form of its own.
struct VxMeshSnapshot {
    VXMeshRecord record{};
    int meshObject = -1;  // the object whose mesh the record shows
    std::vector<POINT3D> colours;
    std::vector<VXMaterial*> materials;
};

struct VxHostObject {
    std::string type;  // kVXTypeMesh, ...
    uint32_t refs = 0;
    int node = -1;               // the node it was last attached to
    int base = -1;               // for a modifier: the object it modifies
    std::vector<int> modifiers;  // objects added on top, first added first
    std::map<uint32_t, int> tracks;
    VXObject* iface = nullptr;  // one of the typed interfaces below
    std::unique_ptr<VxBound<VXMesh>> meshIface;
    std::unique_ptr<VxBound<VXLight>> lightIface;
    std::unique_ptr<VxBound<VXCamera>> cameraIface;
    std::unique_ptr<VxBound<VXBone>> boneIface;
    std::unique_ptr<VxBound<VXSkin>> skinIface;
    VxHostMesh mesh;
    VxHostCamera camera;
    VxHostSkin skin;
    std::vector<std::unique_ptr<VxMeshSnapshot>> snapshots;  // handed out, not yet released
    int heldRecords = 0;  // records of this mesh handed out and not yet released
};

struct VxMaterialValue {
    uint32_t type = 0;
    std::vector<float> floats;
    int32_t integer = 0;
    std::u16string text;
};

struct VxHostMaterial {
    bool isDefault = false;
    std::map<uint32_t, VxMaterialValue> values;  // by value number
    std::map<uint32_t, int> tracks;
    std::unique_ptr<VxBound<VXMaterial>> iface;
    std::u16string Name() const { return iface->name.GetBuffer(); }
};

struct VxHostRange {
    std::u16string name;
    std::vector<int> tracks;  // bound to it, in binding order
    std::unique_ptr<VxBound<VXAnimRange>> iface;
};

// Who owns a track.
enum class VxTrackOwner { Node, Object, Material };

struct VxHostTrack {
    VxTrackOwner ownerKind = VxTrackOwner::Node;
    int owner = -1;
    uint32_t number = 0;
    int values = 0;  // values per key: 3 or 1
    int range = -1;  // the range keys go to
    POINT3D pivot{0, 0, 0};
    bool pivotSet = false;
    std::vector<int> keys;
    // The export's look-up: keys by (kind, range) in time order, made for the
    // first `sortedFor` keys.
    std::map<std::pair<uint32_t, int>, std::vector<int>> sorted;
    size_t sortedFor = 0;
    std::unique_ptr<VxBound<VXTrack>> iface;
    std::unique_ptr<VxBound<VXTransformTrack>> transformIface;
};

struct VxHostKey {
    int track = -1;
    int range = -1;
    uint32_t kind = 0;  // kVXKeyPosition... on a transform track, else 0
    float time = 0.0f;
    int values = 0;  // 0 not set yet, 1 `value`, 3 `point`
    // Rotation keys: the form their value was set in; `point` holds the Euler
    // angles of every form.
    uint32_t form = kVXRotationEuler;
    POINT3D point{0, 0, 0};
    QUAT quat;
    ANGLEAXIS angleAxis{0, {0, 0, 0}};
    float value = 0.0f;
    float tangent[3] = {0, 0, 0};  // continuity, tension, bias
    std::unique_ptr<VxBound<VXKey>> iface;
};

struct VxHostScene {
    std::vector<VxHostNode> nodes;
    std::vector<VxHostObject> objects;
    std::vector<VxHostMaterial> materials;
    std::vector<VxHostRange> ranges;
    std::vector<VxHostTrack> tracks;
    std::vector<VxHostKey> keys;
    int defaultMaterial = -1;
    // The node list handed to the export, and the nodes it lists.
    std::unique_ptr<VxBound<VXNodeList>> nodeList;

    // Record of a pointer the module holds, or -1.
    int NodeOf(const void* iface) const { return Find(nodeIndex, iface); }
    int ObjectOf(const void* iface) const { return Find(objectIndex, iface); }
    int MaterialOf(const void* iface) const { return Find(materialIndex, iface); }
    int RangeOf(const void* iface) const { return Find(rangeIndex, iface); }
    int TrackOf(const void* iface) const { return Find(trackIndex, iface); }
    int KeyOf(const void* iface) const { return Find(keyIndex, iface); }

    std::unordered_map<const void*, int> nodeIndex, objectIndex, materialIndex, rangeIndex,
        trackIndex, keyIndex;

  private:
    static int Find(const std::unordered_map<const void*, int>& map, const void* p) {
        const auto it = map.find(p);
        return it != map.end() ? it->second : -1;
    }
};

// The node's matrix from its own space to the scene's (node matrices of its
// ancestors applied after its own).
MATRIX3D VxWorldMatrix(const VxHostScene& scene, int node);

// Operations that the module reaches through the scene's table and the tables
// of the objects the scene makes; filled by the host into its scene table.
void VxFillSceneObjectSlots(VXSlotFn* sceneTable);
