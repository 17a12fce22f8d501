#pragma once
// What the export reads from the host, through the slots declared in
// plugin/host/: the object list, each object's name, parent, transform and
// attachment, mesh records, materials, cameras, lights, skins, animation
// ranges, controllers and their keys. Each query answers false, null or 0
// when the host has nothing to give.
#include <cstdint>
#include <string>

#include "plugin/host/vxinterfaces.h"

// Attachment types of the export.
inline constexpr uint32_t kExportTypeLight = 3;
inline constexpr uint32_t kExportTypeCamera = 4;
inline constexpr uint32_t kExportTypeBone = 6;
inline constexpr uint32_t kExportTypeSkin = 14;

// The object list ----------------------------------------------------------------------------
// False when the host gives no object list.
bool HostObjectCount(VXScene* scene, uint32_t& count);
VXScene* HostObjectAt(VXScene* scene, uint32_t index);
// At most 259 bytes of the object's 8-bit name; false when the host refuses it.
bool HostObjectName(VXScene* object, std::string& name);
// The parent object; `scene` for objects at the top, null when there is none.
VXScene* HostParent(VXScene* object, VXScene* scene);
bool HostTransform(VXScene* object, MATRIX3D& matrix);
VXObject* HostAttachment(VXScene* object);
uint32_t HostAttachmentType(VXObject* attachment);
bool HostHasMesh(VXObject* attachment);
bool HostIsSkin(VXObject* attachment);
// The object a skin deforms, as a mesh source.
VXObject* HostSkinBase(VXObject* skin);

// Animation ----------------------------------------------------------------------------------
uint32_t HostRangeCount(VXScene* scene);
VXAnimRange* HostRangeAt(VXScene* scene, uint32_t index);
// The range's name as 8-bit text, at most 259 bytes.
std::string HostRangeName(VXAnimRange* range);

// A host key as the export reads it.
struct FDHostKey {
    float seconds = 0.0f;
    float tangent[3] = {0.0f, 0.0f, 0.0f};  // continuity, tension, bias
};

// The transform controller of a node and the controller of a channel of a
// light, camera or material; null when there is none.
VXTransformTrack* HostTransformController(VXScene* object);
VXTrack* HostController(VXObject* object, uint32_t channel);
VXTrack* HostController(VXMaterial* material, uint32_t channel);
bool HostHasKeys(VXTrack* track, VXAnimRange* range);
bool HostHasKeys(VXTransformTrack* track, VXAnimRange* range);
int32_t HostKeyCount(VXTrack* track, VXAnimRange* range);
int32_t HostKeyCount(VXTransformTrack* track, uint32_t kind, VXAnimRange* range);
VXKey* HostKeyAt(VXTrack* track, int32_t index, VXAnimRange* range);
VXKey* HostKeyAt(VXTransformTrack* track, uint32_t kind, int32_t index, VXAnimRange* range);
bool HostKeyTiming(VXKey* key, FDHostKey& timing);
bool HostKeyPoint(VXKey* key, POINT3D& value);
bool HostKeyFloat(VXKey* key, float& value);
// A rotation key as Euler angles in radians (rotation order 0), from any of
// the key's three forms.
bool HostKeyRotation(VXKey* key, POINT3D& angles);

// Lights and cameras -------------------------------------------------------------------------
struct FDHostLight {
    uint32_t type = 0;  // 0 point, 1 spot, 2 and 3 directional
    POINT3D colour{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;  // 0..1
    float coneAngle = 0.0f;  // radians
};
bool HostLight(VXObject* light, FDHostLight& record);
// Field of view in radians.
bool HostCameraFov(VXObject* camera, float& radians);
uint32_t HostCameraFovMode(VXObject* camera);
// The object the camera looks at, or null.
VXScene* HostCameraTarget(VXObject* camera);

// Skins --------------------------------------------------------------------------------------
uint32_t HostSkinVertexCount(VXObject* skin);
uint32_t HostSkinInfluenceCount(VXObject* skin, uint32_t vertex);
// Influence `index` of a vertex: the bone (a node of the scene) and its weight.
bool HostSkinInfluence(VXObject* skin, uint32_t vertex, uint32_t index, VXScene*& bone,
                       float& weight);
// The bone's world transform, when it has one.
bool HostBoneWorld(VXScene* bone, MATRIX3D& matrix);
// The skinned mesh's vertices in the bind pose, `count` of them; null when none.
const POINT3D* HostSkinBaseVertices(VXObject* skin, uint32_t& count);
