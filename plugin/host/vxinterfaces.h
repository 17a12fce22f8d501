#pragma once
// The host interfaces the module calls, as slot-numbered tables of operations.
// Each interface object starts with a pointer to its table; each operation takes
// the object as its first argument. Slot numbers count from 0.
//
// The slot numbers below are the host's. Where the host leaves an argument or
// result type open, the choice made here is marked "(host's choice)"; it was
// made once, here, and both the module and the stand-in host follow it.
// Interfaces grow by adding `using Name = VXSlot<N, signature>` lines; a host
// provides tables of at least kSlotCount entries.
//
// Texts are UTF-16 (char16_t) unless the operation says 8-bit (char). 8-bit
// texts are UTF-8; a host reads bytes that are not valid UTF-8 as Latin-1
// (host's choice, so that names from older files still show).
#include <cstddef>
#include <type_traits>

#include "plugin/host/formatinfo.h"
#include "plugin/host/vxbase.h"
#include "plugin/host/vxmath.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/host/vxstring.h"

// Host objects an import creates and fills and an export reads. Slot numbers
// fixed by the host: VXScene 9, 27, 46, 80, 81, 86 and 158; the track slot 33
// of every object; the channel look-up 85 of a mesh; the export's queries of
// objects (5, 19, 20, 45, 46), cameras (66, 68, 77), skins (66, 74, 75, 77),
// materials (10), tracks (20, 36, 37, 42, 43), keys (2, 4, 6, 7, 8) and the
// object-at-index slot 9 of the node list. All other slot numbers below are the
// host's choice, recorded here.
//
// The export's queries answer what the host holds and change nothing in the
// scene, except that asking for a track (slot 33) makes an empty one the first
// time, as it does for the import.
struct VXScene;
struct VXObject;
struct VXMaterial;
struct VXAnimRange;
struct VXTrack;
struct VXTransformTrack;
struct VXKey;
struct VXOperation;

// A named animation range of the scene (one per take). The import only passes
// it to VXTrack::BindRange / VXTransformTrack::BindRange; the export reads its
// name and asks tracks for their keys in it. The ranges of a scene are listed by
// VXScene::RangeCount / RangeAt in the order they were made.
struct VXAnimRange {
    const VXSlotFn* slots;
    vx_STRING name;  // never changes (host's choice: a field, as a material's name)
    static constexpr int kSlotCount = 1;
};

// Forms of the value of a rotation key (VXKey::RotationForm).
enum : uint32_t {
    kVXRotationAngleAxis = 0,  // VXKey::GetValue gives an ANGLEAXIS
    kVXRotationQuat = 1,       // VXKey::GetQuat (every value but 0 and 2 means this)
    kVXRotationEuler = 2,      // VXKey::GetEuler
};

// A key of an animation track, at the time the track was asked for it. Each
// query returns nonzero on success and zero when the key holds no value of
// that form (host's choice: a key answers only in the form it was set in).
struct VXKey {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 14;

    // The key's time in seconds.
    using Time = VXSlot<1, float(VXCALL*)(VXKey*)>;
    // The value: a POINT3D for three-value keys (vectors, scalings, colours, and
    // rotation keys set by SetPoint), an ANGLEAXIS for rotation keys set by
    // SetAngleAxis. `value` points to the record of that type.
    using GetValue = VXSlot<2, int32_t(VXCALL*)(VXKey*, void* value)>;
    // Tangent parameters of the key: [0] continuity, [1] tension, [2] bias
    // (host's choice of order, each 0 until set).
    using GetTangent = VXSlot<3, int32_t(VXCALL*)(VXKey*, float* parameters)>;
    // A rotation key set by SetQuat.
    using GetQuat = VXSlot<4, int32_t(VXCALL*)(VXKey*, QUAT* value)>;
    // Sets the three tangent parameters in GetTangent's order.
    using SetTangent = VXSlot<5, int32_t(VXCALL*)(VXKey*, const float* parameters)>;
    // A one-value key.
    using GetFloat = VXSlot<6, int32_t(VXCALL*)(VXKey*, float* value)>;
    // A rotation key set by SetPoint: Euler angles in radians in
    // MATRIX3D::Rotate's order.
    using GetEuler = VXSlot<7, int32_t(VXCALL*)(VXKey*, POINT3D* angles)>;
    // kVXRotationEuler, kVXRotationAngleAxis or kVXRotationQuat: how a rotation
    // key's value was set (kVXRotationEuler for every other key).
    using RotationForm = VXSlot<8, uint32_t(VXCALL*)(VXKey*)>;

    // Three values: a colour or a vector; for a rotation key of a transform
    // track, Euler angles in radians applied in MATRIX3D::Rotate's order.
    // Nonzero when accepted (host's choice, also for the setters below).
    using SetPoint = VXSlot<10, int32_t(VXCALL*)(VXKey*, const POINT3D* value)>;
    // One value.
    using SetFloat = VXSlot<11, int32_t(VXCALL*)(VXKey*, float value)>;
    // A rotation key's value as a quaternion or as an angle about an axis.
    using SetQuat = VXSlot<12, int32_t(VXCALL*)(VXKey*, const QUAT* value)>;
    using SetAngleAxis = VXSlot<13, int32_t(VXCALL*)(VXKey*, const ANGLEAXIS* value)>;
};

// The animation track of one value number of a light, camera or material
// (VXObject::Track, VXMaterial::Track). The keys of a range are answered in
// time order (keys of equal time in the order they were added), index 0 first.
struct VXTrack {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 38;

    // Keys added from now on belong to `range`. Nonzero when accepted.
    using BindRange = VXSlot<10, int32_t(VXCALL*)(VXTrack*, VXAnimRange* range)>;
    // A new key at `seconds` in the bound range; null when refused (no range
    // bound, a time that is not a finite number).
    using AddKey = VXSlot<11, VXKey*(VXCALL*)(VXTrack*, float seconds)>;
    // Nonzero when the track has keys in `range`.
    using HasKeys = VXSlot<20, int32_t(VXCALL*)(VXTrack*, VXAnimRange* range)>;
    // Number of keys in `range` (0 for a range the scene did not make).
    using KeyCount = VXSlot<36, uint32_t(VXCALL*)(VXTrack*, VXAnimRange* range)>;
    // Key `index` of `range`; null when there is none.
    using Key = VXSlot<37, VXKey*(VXCALL*)(VXTrack*, uint32_t index, VXAnimRange* range)>;
};

// Kinds of the keys of a transform track.
enum : uint32_t { kVXKeyPosition = 1, kVXKeyRotation = 2, kVXKeyScale = 3 };

// The transform track of a node (VXScene::TransformTrack with kVXTrackTransform).
// Keys are answered per kind and range in time order, as VXTrack's.
struct VXTransformTrack {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 44;

    using BindRange = VXSlot<10, int32_t(VXCALL*)(VXTransformTrack*, VXAnimRange* range)>;
    // The point the track's rotation and scaling turn about, in the node's
    // space (the import hands over the node's geometric translation).
    using SetPivot = VXSlot<11, int32_t(VXCALL*)(VXTransformTrack*, const POINT3D* pivot)>;
    // A new key of `kind` (kVXKeyPosition, kVXKeyRotation, kVXKeyScale) at
    // `seconds` in the bound range; null when refused.
    using AddKey = VXSlot<12, VXKey*(VXCALL*)(VXTransformTrack*, uint32_t kind, float seconds)>;
    // Nonzero when the track has keys of any kind in `range`.
    using HasKeys = VXSlot<20, int32_t(VXCALL*)(VXTransformTrack*, VXAnimRange* range)>;
    // The pivot (0, 0, 0 until set); nonzero on success.
    using GetPivot = VXSlot<36, int32_t(VXCALL*)(VXTransformTrack*, POINT3D* pivot)>;
    // Number of keys of `kind` in `range`.
    using KeyCount =
        VXSlot<42, uint32_t(VXCALL*)(VXTransformTrack*, uint32_t kind, VXAnimRange* range)>;
    // Key `index` of `kind` in `range`; null when there is none.
    using Key = VXSlot<43, VXKey*(VXCALL*)(VXTransformTrack*, uint32_t kind, uint32_t index,
                                           VXAnimRange* range)>;
};

struct VXMeshRecord;

// The request record of VXObject::QueryGeometry: a packed little-endian record.
// The 32-bit host's record is 48 bytes with 4-byte pointer fields; on a 64-bit
// platform the same fields keep their order with 8-byte pointer fields (56
// bytes), and the size field carries the size actually used (as FORMATINFO
// does). The caller zeroes it and sets size, typeName and flags; the host fills
// `mesh`.
#pragma pack(push, 1)
template <typename PointerField>
struct VXGeometryRequestLayout {
    uint32_t size;          // record size in bytes
    PointerField typeName;  // const char*: the kind of record asked for, kVXTypeMesh
    uint32_t reserved1;     // zero
    PointerField mesh;      // VXMeshRecord*: filled by the host, null when none
    uint8_t reserved2[24];  // zero
    uint32_t flags;         // kVXGeometryRequestFlags
    uint32_t reserved3;     // zero
};
#pragma pack(pop)

using VXGeometryRequest32 = VXGeometryRequestLayout<uint32_t>;
using VXGeometryRequest64 = VXGeometryRequestLayout<uint64_t>;
static_assert(sizeof(VXGeometryRequest32) == 48);
static_assert(offsetof(VXGeometryRequest32, typeName) == 4);
static_assert(offsetof(VXGeometryRequest32, mesh) == 12);
static_assert(offsetof(VXGeometryRequest32, flags) == 40);
static_assert(sizeof(VXGeometryRequest64) == 56);
static_assert(offsetof(VXGeometryRequest64, typeName) == 4);
static_assert(offsetof(VXGeometryRequest64, mesh) == 16);
static_assert(offsetof(VXGeometryRequest64, flags) == 48);

// The layout of this platform's pointer width.
using VXGeometryRequest =
    std::conditional_t<sizeof(void*) == 4, VXGeometryRequest32, VXGeometryRequest64>;
static_assert(sizeof(VXGeometryRequest::mesh) == sizeof(void*));

// Types answered by VXObject::Type.
enum : uint32_t {
    kVXObjectMesh = 2,  // host's choice
    kVXObjectLight = 3,
    kVXObjectCamera = 4,
    kVXObjectBone = 6,
    kVXObjectSkin = 14,
};
// Kinds of VXObject::IsKind.
enum : uint32_t {
    kVXKindMesh = 11,  // the object has a mesh: QueryGeometry answers it
};

// A typed host object made by VXScene::CreateObject. The operations here are
// common to all types; VXMesh, VXLight, VXCamera, VXBone and VXSkin add their
// own.
struct VXObject {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 86;

    // The reference operation: counts one more user of the object; returns the
    // new count (host's choice).
    using AddRef = VXSlot<1, uint32_t(VXCALL*)(VXObject*)>;
    // The type name the object was made with (kVXTypeMesh, ...); owned by the
    // host; null when refused.
    using TypeName = VXSlot<5, const char*(VXCALL*)(VXObject*)>;
    // kVXObjectMesh, kVXObjectLight, ...; 0 when refused.
    using Type = VXSlot<19, uint32_t(VXCALL*)(VXObject*)>;
    // Nonzero when the object is of `kind` (kVXKindMesh: a mesh, or a skin
    // over a mesh).
    using IsKind = VXSlot<20, int32_t(VXCALL*)(VXObject*, uint32_t kind)>;
    // Modifier `index` of the object's modifier stack (VXScene::AddModifier),
    // 0 the first added; null when there is none.
    using Modifier = VXSlot<24, VXObject*(VXCALL*)(VXObject*, uint32_t index)>;
    // The animation track of value `number`, created on first request; null
    // when the object has no such value.
    using Track = VXSlot<33, VXTrack*(VXCALL*)(VXObject*, uint32_t number)>;
    // Makes a copy of the object's mesh (VXMeshRecord) and puts it into
    // `request->mesh`; `context` is the running operation (may be null).
    // Returns 1 on success, 0 or less when the object has no mesh or the
    // request is not understood (size, typeName); `request->mesh` then stays
    // null. A skin answers with the mesh it modifies.
    using QueryGeometry =
        VXSlot<45, int32_t(VXCALL*)(VXObject*, VXGeometryRequest* request, VXOperation* context)>;
    // Frees a record made by QueryGeometry; nonzero when it was one. Records not
    // released are freed with the scene.
    using ReleaseGeometry = VXSlot<46, int32_t(VXCALL*)(VXObject*, VXMeshRecord* mesh)>;
};

// Colour of a mesh vertex colour entry.
struct VXColour {
    float r;
    float g;
    float b;
};

// One texture-coordinate pair.
struct VXUV {
    float u;
    float v;
};

// A copy of a mesh as the export reads it (VXObject::QueryGeometry). Arrays
// are the host's, valid until ReleaseGeometry; per-polygon arrays hold for each
// polygon an array of polygonSizes[p] entries.
//
// Materials (host's choice): `polygonMaterials` has one material per polygon
// when the polygons use different materials; when every polygon uses the same
// one, `material` is that material and `polygonMaterials` is null; when no
// polygon was given a material both are null. Polygons without a material
// among others read as the scene's default material (VXScene::DefaultMaterial).
struct VXMeshRecord {
    uint32_t vertexCount;
    POINT3D* vertices;
    uint32_t normalCount;
    POINT3D* normals;
    uint32_t** normalIndices;  // per polygon, or null
    uint32_t colourCount;
    POINT3D* colours;          // x, y, z: red, green, blue
    float* colourAlphas;       // one per colour, or null
    uint32_t** colourIndices;  // per polygon, or null
    uint32_t polygonCount;
    uint16_t* polygonSizes;  // corner count per polygon
    uint32_t** polygons;     // per polygon: vertex indices
    VXMaterial* material;
    VXMaterial** polygonMaterials;
};

// Texture-coordinate channel k, VXMesh::Channel(kVXMapChannelBase + k).
struct VXMapChannel {
    uint32_t count;
    VXUV* coords;
};

// The coordinate indices of channel k, VXMesh::Channel(kVXMapIndexChannelBase + k):
// per polygon one index per corner.
struct VXMapIndexChannel {
    uint32_t layer;  // k, the channel the indices belong to
    uint32_t polygonCount;
    uint32_t** indices;
};

// "vx_mesh". The arrays are the host's; the module fills them in place after
// sizing them through the operations below. Every sizing operation returns a
// negative number on failure and 0 or more on success (host's choice: 0);
// the channel creations return 0 on failure and 1 on success.
//
// Per-polygon arrays (polygons, normalIndices, colourIndices, the index
// channels) hold for each polygon an array of its corner count. A mesh whose
// polygonSizes is null has `polygonSize` corners in every polygon.
struct VXMesh : VXObject {
    uint32_t vertexCount;
    POINT3D* vertices;
    uint32_t polygonCount;
    uint16_t* polygonSizes;
    uint16_t polygonSize;
    uint32_t** polygons;
    uint32_t normalCount;
    POINT3D* normals;
    uint32_t** normalIndices;
    uint32_t colourCount;
    VXColour* colours;
    float* colourAlphas;
    uint32_t** colourIndices;
    // One material per polygon, made by VXScene::CreateMaterial or
    // VXScene::DefaultMaterial; null (the scene's default material) until set.
    // Pointer-sized (host's choice; 32-bit on the 32-bit host).
    VXMaterial** polygonMaterials;

    // `count` vertices, zeroed; `reserved` 0.
    using AllocVertices = VXSlot<60, int32_t(VXCALL*)(VXMesh*, int32_t count, uint32_t reserved)>;
    // `count` polygons. `size` -1 makes the per-polygon size array (each polygon
    // then sized by SetPolygonSize); 0 or more gives every polygon that many
    // corners. `flags` 1: the corner arrays follow the sizes (host's choice;
    // the module passes 1). Also sizes polygonMaterials (all null).
    using AllocPolygons =
        VXSlot<61, int32_t(VXCALL*)(VXMesh*, int32_t count, int32_t size, uint32_t flags)>;
    // Gives `polygon` `size` corners (at most 65535), zeroed.
    using SetPolygonSize = VXSlot<62, int32_t(VXCALL*)(VXMesh*, uint32_t polygon, uint32_t size)>;
    using AllocNormals = VXSlot<63, int32_t(VXCALL*)(VXMesh*, int32_t count, uint32_t reserved)>;
    // `perCorner` 1: one normal index per polygon corner (the module passes 1, 0).
    using AllocNormalIndices =
        VXSlot<64, int32_t(VXCALL*)(VXMesh*, uint32_t perCorner, uint32_t reserved)>;
    using AllocColours = VXSlot<65, int32_t(VXCALL*)(VXMesh*, int32_t count, uint32_t reserved)>;
    // One alpha per colour (all 1).
    using AllocColourAlphas = VXSlot<66, int32_t(VXCALL*)(VXMesh*)>;
    using AllocColourIndices = VXSlot<67, int32_t(VXCALL*)(VXMesh*, uint32_t perCorner)>;
    // Called once before the layer data: makes the mesh ready for normals,
    // colours and channels (host's choice: it drops any layer data set before).
    using PrepareLayers = VXSlot<68, int32_t(VXCALL*)(VXMesh*)>;
    // Texture-coordinate channel k (0..98) with `count` coordinates (zeroed).
    using CreateMapChannel =
        VXSlot<70, int32_t(VXCALL*)(VXMesh*, uint32_t k, int32_t count, uint32_t reserved)>;
    // The index channel of k, one index per corner with `perCorner` 1.
    using CreateMapIndexChannel =
        VXSlot<71, int32_t(VXCALL*)(VXMesh*, uint32_t k, uint32_t perCorner, uint32_t reserved)>;
    // Channel look-up, shared with the export: kVXMapChannelBase + k gives a
    // VXMapChannel*, kVXMapIndexChannelBase + k a VXMapIndexChannel*; null when
    // the channel does not exist.
    using Channel = VXSlot<85, void*(VXCALL*)(VXMesh*, uint32_t key)>;
};

// "vx_light". The module writes the fields directly; animated values go
// through VXObject::Track (kVXTrackLight...).
struct VXLight : VXObject {
    uint32_t lightType;  // kVXLightPoint, kVXLightSpot, kVXLightDirectional
    POINT3D colour;
    float intensity;  // 1 is full intensity
    float coneAngle;  // radians
};

// "vx_bone". The import sets `flags` to kVXBoneImportFlags at creation; their
// meaning is the host's.
struct VXBone : VXObject {
    uint32_t flags;
};

// Field-of-view bindings of a camera (VXCamera::SetFovMode).
enum : uint32_t { kVXFovHorizontal = 2, kVXFovVertical = 3 };

// "vx_camera". Points are in the node's parent space unless noted. Each setter
// returns nonzero when accepted (host's choice), each query nonzero on success.
struct VXCamera : VXObject {
    // Where the camera is.
    using SetEye = VXSlot<60, int32_t(VXCALL*)(VXCamera*, const POINT3D* eye)>;
    // A camera point in the node's own space (host's choice: the import passes
    // the point it brought there with the inverse of the node's matrix).
    using SetLocalPoint = VXSlot<61, int32_t(VXCALL*)(VXCamera*, const POINT3D* point)>;
    // The point looked at.
    using SetTargetPoint = VXSlot<62, int32_t(VXCALL*)(VXCamera*, const POINT3D* target)>;
    // Field of view, radians.
    using SetFov = VXSlot<64, int32_t(VXCALL*)(VXCamera*, float radians)>;
    // kVXFovHorizontal or kVXFovVertical.
    using SetFovMode = VXSlot<65, int32_t(VXCALL*)(VXCamera*, uint32_t mode)>;
    // Field of view, radians (0 until set).
    using GetFov = VXSlot<66, int32_t(VXCALL*)(VXCamera*, float* radians)>;
    // Width over height of the view.
    using SetAspectRatio = VXSlot<67, int32_t(VXCALL*)(VXCamera*, float ratio)>;
    // The field-of-view binding: kVXFovHorizontal, kVXFovVertical, or 0 until set.
    using GetFovMode = VXSlot<68, int32_t(VXCALL*)(VXCamera*, uint32_t* mode)>;
    // The node the camera looks at; null clears it. Zero when refused (not a
    // node of this scene).
    using SetTarget = VXSlot<76, int32_t(VXCALL*)(VXCamera*, VXScene* node)>;
    // The node the camera looks at; null when none (or refused).
    using Target = VXSlot<77, VXScene*(VXCALL*)(VXCamera*)>;
};

// "vx_skin", a modifier on a mesh object. Zero results are refusals. The
// skinned vertices are those of the mesh it modifies (host's choice: when it
// modifies none, those of its bind pose); each vertex's influences are its
// AddWeight entries in the order they were added.
struct VXSkin : VXObject {
    // `vertex` of the skinned mesh moves with `bone` (a node of the scene) by
    // `weight`.
    using AddWeight =
        VXSlot<70, int32_t(VXCALL*)(VXSkin*, uint32_t vertex, VXScene* bone, float weight)>;
    // The mesh's vertices in the bind pose; the host copies them. `count` is
    // the mesh's vertex count.
    using SetBindVertices =
        VXSlot<71, int32_t(VXCALL*)(VXSkin*, const POINT3D* vertices, uint32_t count)>;
    // The weights and the bind pose are complete.
    using Finish = VXSlot<72, int32_t(VXCALL*)(VXSkin*)>;
    // The object the skin modifies (the mesh); null when none. The arguments
    // are the caller's and not used (host's choice).
    using BaseObject = VXSlot<66, VXObject*(VXCALL*)(VXSkin*, uint32_t reserved, void* reserved2)>;
    // Number of influences on skinned vertex `vertex` (0 past the last vertex).
    using InfluenceCount = VXSlot<74, uint32_t(VXCALL*)(VXSkin*, uint32_t vertex)>;
    // Influence `index` of `vertex`: the bone node and its weight. Zero, with
    // `bone` null, when there is no such influence.
    using Influence = VXSlot<75, int32_t(VXCALL*)(VXSkin*, uint32_t vertex, uint32_t index,
                                                  VXScene** bone, float* weight)>;
    // The skinned vertices in the bind pose, VertexCount points (the mesh's own
    // vertices when no bind pose was set); owned by the host, valid until the
    // scene changes; null when refused or when there are none.
    using BaseVertices = VXSlot<76, const POINT3D*(VXCALL*)(VXSkin*)>;
    // Number of skinned vertices.
    using VertexCount = VXSlot<77, uint32_t(VXCALL*)(VXSkin*)>;
};

// A material of the scene (VXScene::CreateMaterial). The module copies the
// name into `name`.
struct VXMaterial {
    const VXSlotFn* slots;
    vx_STRING name;
    static constexpr int kSlotCount = 34;

    // Sets value `number` (kVXMaterial..., kVXTexture... of vxprotocol.h) from
    // `value` of `type`; nonzero when accepted.
    using SetValue =
        VXSlot<9, int32_t(VXCALL*)(VXMaterial*, uint32_t number, const void* value, uint32_t type)>;
    // Reads value `number` into `value` as `type`: kVXTypeFloat a float,
    // kVXTypeInt an int32_t (or, for the colours, three floats as SetValue
    // takes them; kVXTypeColour is accepted for them too), kVXTypeText a
    // vx_STRING that receives the text. Nonzero when the material has the value
    // and `type` suits it; `value` is untouched otherwise. Texture channel n's
    // kVXTexturePath answers what kVXTexturePath set, else what kVXTextureFile
    // set (host's choice: the host found the file where the module named it).
    using GetValue =
        VXSlot<10, int32_t(VXCALL*)(VXMaterial*, uint32_t number, void* value, uint32_t type)>;
    // As VXObject::Track.
    using Track = VXSlot<33, VXTrack*(VXCALL*)(VXMaterial*, uint32_t number)>;
};

// Handle of a module's string table, returned by VXHost::OpenStringTable;
// pointer-sized, 0 when the module has no string table (host's choice).
using VXStringTable = uintptr_t;

// Message levels of the host log.
enum : uint32_t { kVXLogError = 1, kVXLogWarning = 2 };

// The host application, handed to the module by registration and kept for the
// module's life.
struct VXHost {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 72;

    // Opens the string table of the module named by the registration argument.
    using OpenStringTable = VXSlot<2, VXStringTable(VXCALL*)(VXHost*, uint32_t module)>;
    // Text of string `number` of that table; owned by the host, valid while it
    // runs; null when the table has no such string (host's choice).
    using LookUpString =
        VXSlot<3, const char16_t*(VXCALL*)(VXHost*, VXStringTable table, uint32_t number)>;
    // Registers a format; the record is read during the call (the host copies
    // what it keeps).
    using RegisterFormat = VXSlot<10, void(VXCALL*)(VXHost*, const FORMATINFO* format)>;
    // Registers the icon resource `name` of the module for a format; the GUID is
    // passed by address (host's choice).
    using RegisterIcon = VXSlot<12, void(VXCALL*)(VXHost*, uint32_t module, const char16_t* name,
                                                  const VXGUID* formatId)>;
    using Log = VXSlot<70, void(VXCALL*)(VXHost*, uint32_t level, const char* text)>;
    using LogWide = VXSlot<71, void(VXCALL*)(VXHost*, uint32_t level, const char16_t* text)>;
};

// The file an import reads or an export writes.
struct VXFileContext {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 37;

    // Called once before an export writes the file; returns nonzero when the
    // host is ready (host's choice; the module does not rely on the result).
    using PrepareWrite = VXSlot<32, int32_t(VXCALL*)(VXFileContext*)>;
    // Fills `buffer` (of `size` bytes) with the NUL-terminated 8-bit path.
    // `flags` 1 asks for the full path. Returns nonzero on success (host's choice).
    using GetPath =
        VXSlot<36, int32_t(VXCALL*)(VXFileContext*, char* buffer, uint32_t size, uint32_t flags)>;
};

// The running import or export: progress, option values and the cancel flag.
struct VXOperation {
    const VXSlotFn* slots;
    // Words before the cancel flag; the flag is the fourth 32-bit word of the
    // object whatever the pointer width.
    uint32_t reserved[(12 - sizeof(void*)) / 4];
    // Nonzero once the user asks to stop; the host may raise it at any time.
    volatile int32_t cancel;
    static constexpr int kSlotCount = 19;

    // Reports `current` of `total` steps; the module passes 0 as `reserved`.
    // Signed 32-bit counts (host's choice).
    using Progress =
        VXSlot<8, void(VXCALL*)(VXOperation*, int32_t current, int32_t total, int32_t reserved)>;
    // Option values of the options set `optionsId` (by address, host's choice);
    // `fallback` when the host has none.
    using IntOption = VXSlot<14, int32_t(VXCALL*)(VXOperation*, const VXGUID* optionsId,
                                                  const char* name, int32_t fallback)>;
    using FloatOption = VXSlot<18, float(VXCALL*)(VXOperation*, const VXGUID* optionsId,
                                                  const char* name, float fallback)>;
};
static_assert(offsetof(VXOperation, cancel) == 12);

struct VXNodeList;

// The host scene. Host nodes share this table layout: the scene is the root
// node, and a node's child nodes are created through its own slot 46. The node
// operations (name, matrices, roll, tracks, attachments) refuse the scene.
struct VXScene {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 159;

    // Sets value `number` of the object. `type` says what `value` points to
    // (the scene's values are listed in vxprotocol.h). Returns nonzero when
    // accepted (host's choice).
    using SetValue =
        VXSlot<9, int32_t(VXCALL*)(VXScene*, uint32_t number, const void* value, uint32_t type)>;
    // The node's parent: another node, or the scene for a node made by the
    // scene. Null for the scene itself (and when refused).
    using Parent = VXSlot<25, VXScene*(VXCALL*)(VXScene*)>;
    // Node operations. The node's name, 8-bit UTF-8 (bytes that are not UTF-8
    // read as Latin-1); zero when refused (empty name, or the scene itself).
    using SetName = VXSlot<26, int32_t(VXCALL*)(VXScene*, const char* name)>;
    // Copies the node's name as NUL-terminated UTF-8 into `buffer` of `size`
    // bytes, cutting at a character boundary what does not fit. Returns the
    // bytes written before the NUL (0 for a node without name), negative when
    // refused (the scene itself, no buffer).
    using GetName = VXSlot<27, int32_t(VXCALL*)(VXScene*, char* buffer, uint32_t size)>;
    // Sets matrix `kind` of the node: kVXMatrixNode (its transform relative to
    // its parent) or kVXMatrixGeometric (the attached object's offset from the
    // node). Zero when refused.
    using SetMatrix = VXSlot<28, int32_t(VXCALL*)(VXScene*, const MATRIX3D* matrix, uint32_t kind)>;
    // Copies matrix `kind` of the node into `matrix`; zero when there is none.
    // Besides the two kinds SetMatrix sets: kVXMatrixWorld, the node's matrix
    // to the scene's space (its node matrix, then its ancestors'), and
    // kVXMatrixBind, the matrix SetBindMatrix set (zero when none was). The
    // export takes a bone's world transform as kVXMatrixBind, else kVXMatrixWorld.
    using GetMatrix = VXSlot<29, int32_t(VXCALL*)(VXScene*, MATRIX3D* matrix, uint32_t kind)>;
    // Roll of a camera node about its viewing axis, radians.
    using SetRoll = VXSlot<30, int32_t(VXCALL*)(VXScene*, float radians)>;
    // The node's transform track (number kVXTrackTransform), created on first
    // request; null otherwise. Slot 33 is every host object's track slot.
    using TransformTrack = VXSlot<33, VXTransformTrack*(VXCALL*)(VXScene*, uint32_t number)>;
    // Creates a child node; the module passes 0 for all three arguments (their
    // types are the host's choice). Null on failure.
    using CreateChildNode = VXSlot<46, VXScene*(VXCALL*)(VXScene*, uintptr_t reserved1,
                                                         uintptr_t reserved2, uint32_t reserved3)>;
    // Attaches an object made by CreateObject to the node (replacing what was
    // attached); zero when refused.
    using Attach = VXSlot<50, int32_t(VXCALL*)(VXScene*, VXObject* object)>;
    // The attached object, null when none.
    using AttachedObject = VXSlot<51, VXObject*(VXCALL*)(VXScene*)>;
    // Adds a modifier of type `typeName` ("vx_skin") on top of the attached
    // object; zero when refused (no object attached, unknown type).
    using AddModifier = VXSlot<52, int32_t(VXCALL*)(VXScene*, const char* typeName)>;
    // The node's world matrix when a skin was bound to it (the bone's bind pose).
    using SetBindMatrix = VXSlot<53, int32_t(VXCALL*)(VXScene*, const MATRIX3D* matrix)>;
    // What the node shows: the last modifier added on the attached object (a
    // skin), else the attached object; null when none. The export's attachment.
    using Attachment = VXSlot<54, VXObject*(VXCALL*)(VXScene*)>;
    // Creates a typed host object (kVXTypeMesh, kVXTypeBone, kVXTypeLight,
    // kVXTypeCamera, kVXTypeSkin). Null on failure.
    using CreateObject = VXSlot<80, VXObject*(VXCALL*)(VXScene*, const char* typeName)>;
    // Creates a material. Null on failure.
    using CreateMaterial = VXSlot<81, VXMaterial*(VXCALL*)(VXScene*)>;
    // The scene's default material, for polygons without one of their own.
    using DefaultMaterial = VXSlot<82, VXMaterial*(VXCALL*)(VXScene*)>;
    // The scene's nodes (the scene itself not among them) in the order they
    // were made, so every parent before its children. Owned by the host; valid
    // until the next call or until nodes are added. Null when refused.
    using NodeList = VXSlot<84, VXNodeList*(VXCALL*)(VXScene*)>;
    // Tells the host that the import has created everything.
    using ImportFinished = VXSlot<86, void(VXCALL*)(VXScene*)>;
    // Number of animation ranges, and range `index` in the order they were made
    // (null past the last).
    using RangeCount = VXSlot<156, uint32_t(VXCALL*)(VXScene*)>;
    using RangeAt = VXSlot<157, VXAnimRange*(VXCALL*)(VXScene*, uint32_t index)>;
    // The animation range named `takeName`, created when it does not exist yet.
    // Null on failure.
    using AnimRange = VXSlot<158, VXAnimRange*(VXCALL*)(VXScene*, const char16_t* takeName)>;
};

// The node list of VXScene::NodeList.
struct VXNodeList {
    const VXSlotFn* slots;
    uint32_t count;  // number of nodes
    static constexpr int kSlotCount = 10;

    // Node `index`; null past the last.
    using At = VXSlot<9, VXScene*(VXCALL*)(VXNodeList*, uint32_t index)>;
};

// Reads the cancel flag of an operation (null: never cancelled).
inline bool VXCancelRequested(const VXOperation* operation) {
    return operation != nullptr && operation->cancel != 0;
}

// The module's two entry points.
// VXDLLFunc(command, host, argument): the module's only exported function,
// exported as kVXEntrySymbol; the commands are VXCommand.
using VXDLLFuncFn = uint32_t(VXCALL*)(uint32_t command, void* host, uint32_t argument);
// The format callback registered in FORMATINFO: (operation, file, scene,
// operation context); the operations are VXFormatOperation.
using VXFormatProcFn = uintptr_t(VXCALL*)(uint32_t operation, VXFileContext* file, VXScene* scene,
                                          VXOperation* context);
