/*
 * Thin wrappers that turn the host's slot calls into the export's own answers: booleans for
 * success, pointers or counts otherwise. Object names and range names are copied through 260-byte
 * buffers, so callers get at most 259 bytes. Key counts are clamped to INT32_MAX so the int32_t
 * key loops of the animation writers can hold them. Rotation keys in any of the host's three forms
 * come back as Euler angles, and a bone's matrix falls back from bind pose to world.
 */
#include "plugin/exporthost.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Host names are copied into buffers of 260 bytes (259 and the NUL).
constexpr uint32_t kNameBytes = 260;

VXNodeList* Nodes(VXScene* scene) {
    // A null scene gives no list. HostObjectCount then reports 0 and false, and HostObjectAt
    // returns null.
    return scene != nullptr ? VXScene::NodeList::Call(scene) : nullptr;
}

std::string Utf8Of(const vx_STRING& text) {
    char buffer[kNameBytes] = {};
    text.Get(buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

bool HostObjectCount(VXScene* scene, uint32_t& count) {
    VXNodeList* nodes = Nodes(scene);
    count = nodes != nullptr ? nodes->count : 0;
    return nodes != nullptr;
}

VXScene* HostObjectAt(VXScene* scene, uint32_t index) {
    VXNodeList* nodes = Nodes(scene);
    return nodes != nullptr ? VXNodeList::At::Call(nodes, index) : nullptr;
}

bool HostObjectName(VXScene* object, std::string& name) {
    char buffer[kNameBytes] = {};
    // A negative host result means the name was refused, and name is left untouched.
    if (VXScene::GetName::Call(object, buffer, kNameBytes) < 0) return false;
    // The last byte is forced to NUL in case the host filled all 260 bytes without ending the
    // text.
    buffer[kNameBytes - 1] = 0;
    name = buffer;
    return true;
}

VXScene* HostParent(VXScene* object, VXScene* /*scene*/) {
    return VXScene::Parent::Call(object);
}

bool HostTransform(VXScene* object, MATRIX3D& matrix) {
    return VXScene::GetMatrix::Call(object, &matrix, kVXMatrixNode) != 0;
}

VXObject* HostAttachment(VXScene* object) {
    return VXScene::Attachment::Call(object);
}

uint32_t HostAttachmentType(VXObject* attachment) {
    return VXObject::Type::Call(attachment);
}

bool HostHasMesh(VXObject* attachment) {
    return VXObject::IsKind::Call(attachment, kVXKindMesh) != 0;
}

bool HostIsSkin(VXObject* attachment) {
    // Both the numeric type and the type name must match. A different object of type 14 is not
    // taken for a skin.
    if (HostAttachmentType(attachment) != kExportTypeSkin) return false;
    const char* name = VXObject::TypeName::Call(attachment);
    return name != nullptr && std::strcmp(name, kVXTypeSkin) == 0;
}

VXObject* HostSkinBase(VXObject* skin) {
    return VXSkin::BaseObject::Call(static_cast<VXSkin*>(skin), 0, nullptr);
}

uint32_t HostRangeCount(VXScene* scene) {
    return VXScene::RangeCount::Call(scene);
}

VXAnimRange* HostRangeAt(VXScene* scene, uint32_t index) {
    return VXScene::RangeAt::Call(scene, index);
}

std::string HostRangeName(VXAnimRange* range) {
    return Utf8Of(range->name);
}

VXTransformTrack* HostTransformController(VXScene* object) {
    return VXScene::TransformTrack::Call(object, kVXTrackTransform);
}

VXTrack* HostController(VXObject* object, uint32_t channel) {
    return VXObject::Track::Call(object, channel);
}

VXTrack* HostController(VXMaterial* material, uint32_t channel) {
    return VXMaterial::Track::Call(material, channel);
}

bool HostHasKeys(VXTrack* track, VXAnimRange* range) {
    return VXTrack::HasKeys::Call(track, range) != 0;
}

bool HostHasKeys(VXTransformTrack* track, VXAnimRange* range) {
    return VXTransformTrack::HasKeys::Call(track, range) != 0;
}

int32_t HostKeyCount(VXTrack* track, VXAnimRange* range) {
    // A count above INT32_MAX is clamped; 3,000,000,000 becomes 2,147,483,647.
    return static_cast<int32_t>(
        std::min<uint32_t>(VXTrack::KeyCount::Call(track, range), INT32_MAX));
}

int32_t HostKeyCount(VXTransformTrack* track, uint32_t kind, VXAnimRange* range) {
    return static_cast<int32_t>(
        std::min<uint32_t>(VXTransformTrack::KeyCount::Call(track, kind, range), INT32_MAX));
}

VXKey* HostKeyAt(VXTrack* track, int32_t index, VXAnimRange* range) {
    return VXTrack::Key::Call(track, static_cast<uint32_t>(index), range);
}

VXKey* HostKeyAt(VXTransformTrack* track, uint32_t kind, int32_t index, VXAnimRange* range) {
    return VXTransformTrack::Key::Call(track, kind, static_cast<uint32_t>(index), range);
}

bool HostKeyTiming(VXKey* key, FDHostKey& timing) {
    // The time is taken straight from the host key as seconds.
    timing.seconds = VXKey::Time::Call(key);
    // A key without tangent parameters keeps them at 0.
    if (VXKey::GetTangent::Call(key, timing.tangent) == 0)
        timing.tangent[0] = timing.tangent[1] = timing.tangent[2] = 0.0f;
    return true;
}

bool HostKeyPoint(VXKey* key, POINT3D& value) {
    return VXKey::GetValue::Call(key, &value) != 0;
}

bool HostKeyFloat(VXKey* key, float& value) {
    return VXKey::GetFloat::Call(key, &value) != 0;
}

bool HostKeyRotation(VXKey* key, POINT3D& angles) {
    switch (VXKey::RotationForm::Call(key)) {
        // Euler keys are read directly. Angle-axis keys go through a quaternion to Euler angles in
        // rotation order 0.
        case kVXRotationEuler:
            return VXKey::GetEuler::Call(key, &angles) != 0;
        case kVXRotationAngleAxis: {
            ANGLEAXIS aa{};
            if (VXKey::GetValue::Call(key, &aa) == 0) return false;
            angles = QUAT(aa).GetEulerAngles(0);
            return true;
        }
        // Any other form is read as a quaternion and converted the same way.
        default: {
            QUAT q;
            if (VXKey::GetQuat::Call(key, &q) == 0) return false;
            angles = q.GetEulerAngles(0);
            return true;
        }
    }
}

bool HostLight(VXObject* light, FDHostLight& record) {
    // The light's fields are read directly from the object viewed as a VXLight. No query is made,
    // so the answer is always true.
    const auto* fields = static_cast<const VXLight*>(light);
    record.type = fields->lightType;
    record.colour = fields->colour;
    record.intensity = fields->intensity;
    record.coneAngle = fields->coneAngle;
    return true;
}

bool HostCameraFov(VXObject* camera, float& radians) {
    return VXCamera::GetFov::Call(static_cast<VXCamera*>(camera), &radians) != 0;
}

uint32_t HostCameraFovMode(VXObject* camera) {
    uint32_t mode = 0;
    // A failed query reports mode 0.
    if (VXCamera::GetFovMode::Call(static_cast<VXCamera*>(camera), &mode) == 0) return 0;
    return mode;
}

VXScene* HostCameraTarget(VXObject* camera) {
    return VXCamera::Target::Call(static_cast<VXCamera*>(camera));
}

uint32_t HostSkinVertexCount(VXObject* skin) {
    return VXSkin::VertexCount::Call(static_cast<VXSkin*>(skin));
}

uint32_t HostSkinInfluenceCount(VXObject* skin, uint32_t vertex) {
    return VXSkin::InfluenceCount::Call(static_cast<VXSkin*>(skin), vertex);
}

bool HostSkinInfluence(VXObject* skin, uint32_t vertex, uint32_t index, VXScene*& bone,
                       float& weight) {
    // The bone is cleared first, so a failed query leaves no stale pointer behind.
    bone = nullptr;
    return VXSkin::Influence::Call(static_cast<VXSkin*>(skin), vertex, index, &bone, &weight) != 0;
}

bool HostBoneWorld(VXScene* bone, MATRIX3D& matrix) {
    // The bind matrix is tried first. The world matrix is asked for only when there is no bind
    // matrix.
    return VXScene::GetMatrix::Call(bone, &matrix, kVXMatrixBind) != 0 ||
           VXScene::GetMatrix::Call(bone, &matrix, kVXMatrixWorld) != 0;
}

const POINT3D* HostSkinBaseVertices(VXObject* skin, uint32_t& count) {
    // count is set from the skin's vertex count even when the vertex array comes back null.
    count = HostSkinVertexCount(skin);
    return VXSkin::BaseVertices::Call(static_cast<VXSkin*>(skin));
}
