// Lights and cameras, and the camera's target node.
#include <cmath>

#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxnode.h"

namespace {

// A typed host object made for a node, attached to it and referenced once.
FDStatus AttachNew(VXScene* scene, VXScene* hostNode, const char* type, VXObject*& object) {
    // The object is created in the scene and then attached to the host node. AddRef is called only
    // after both steps succeed.
    object = VXScene::CreateObject::Call(scene, type);
    if (object == nullptr) return HostError(__LINE__);
    const int32_t attached = VXScene::Attach::Call(hostNode, object);
    if (attached == 0) return HostError(__LINE__, attached);
    VXObject::AddRef::Call(object);
    return FDStatus::Ok();
}

// Point and infinite lights swap places with spot lights in the host's numbers.
void SetLightType(VXLight& host, KFbxLight::ELightType type) {
    // Any light type not listed here leaves host.lightType as it was.
    switch (type) {
        case KFbxLight::ePOINT:
            host.lightType = kVXLightPoint;
            break;
        case KFbxLight::eDIRECTIONAL:
            host.lightType = kVXLightDirectional;
            break;
        case KFbxLight::eSPOT:
            host.lightType = kVXLightSpot;
            break;
        default:
            break;
    }
}

}  // namespace

FDStatus FBXImporter::ConvertLight(KFbxNode* node, VXScene* hostNode) {
    KFbxLight* light = node->GetLight();
    if (light == nullptr) return ToolkitError(__LINE__);
    VXObject* object = nullptr;
    FDStatus status = AttachNew(mScene, hostNode, kVXTypeLight, object);
    if (!status.ok) return status;
    auto& host = *static_cast<VXLight*>(object);
    SetLightType(host, light->GetLightType());
    // Intensity and cone angle go through the same functors that AnimateLight uses for their
    // tracks.
    host.colour = ToPoint(light->GetDefaultColor());
    host.intensity = mLightIntensity.ApplyFloat(static_cast<float>(light->GetDefaultIntensity()));
    host.coneAngle = mGradToRadian.ApplyFloat(static_cast<float>(light->GetDefaultConeAngle()));
    return AnimateLight(node, object);
}

FDStatus FBXImporter::ConvertCamera(KFbxNode* node, VXScene* hostNode) {
    KFbxCamera* camera = node->GetCamera();
    if (camera == nullptr) return ToolkitError(__LINE__);
    VXObject* object = nullptr;
    FDStatus status = AttachNew(mScene, hostNode, kVXTypeCamera, object);
    if (!status.ok) return status;
    // The roll is set on the host node, not on the camera object.
    VXScene::SetRoll::Call(hostNode,
                           mGradToRadian.ApplyFloat(static_cast<float>(camera->GetDefaultRoll())));
    status = SetCameraView(*camera, hostNode, object);
    if (!status.ok) return status;
    return AnimateCamera(node, object);
}

FDStatus FBXImporter::SetCameraView(KFbxCamera& camera, VXScene* hostNode, VXObject* object) {
    auto* host = static_cast<VXCamera*>(object);
    const POINT3D position = ToPoint(camera.GetPosition());
    // The eye is given relative to the node's own translation, mTranslation.
    const POINT3D eye = {position.x - mTranslation.x, position.y - mTranslation.y,
                         position.z - mTranslation.z};
    VXCamera::SetEye::Call(host, &eye);

    MATRIX3D matrix;
    const int32_t got = VXScene::GetMatrix::Call(hostNode, &matrix, kVXMatrixNode);
    if (got == 0) return HostError(__LINE__, got);
    const POINT3D interest = ToPoint(camera.GetInterestPosition());
    // Inverting the node's matrix takes the world-space interest point into the node's local
    // space. The host receives both the local point and the world point.
    matrix.Invert();
    const POINT3D local = matrix.PointTransform(interest);
    VXCamera::SetLocalPoint::Call(host, &local);
    VXCamera::SetTargetPoint::Call(host, &interest);
    VXCamera::SetFov::Call(
        host, mGradToRadian.ApplyFloat(static_cast<float>(camera.GetDefaultFieldOfView())));

    switch (camera.GetApertureMode()) {
        case KFbxCamera::eHORIZONTAL:
            VXCamera::SetFovMode::Call(host, kVXFovHorizontal);
            break;
        case KFbxCamera::eVERTICAL:
            VXCamera::SetFovMode::Call(host, kVXFovVertical);
            break;
        default:
            PluginLog(kVXLogWarning, PluginText(kTextUnsupportedFovBinding));
            break;
    }
    // The view's aspect: the camera's width over its height.
    const double ratio = camera.GetAspectWidth() / camera.GetAspectHeight();
    // A zero height gives an infinite or NaN ratio, and negative sizes give a ratio of zero or
    // less. In those cases no ratio is sent and the host keeps its own.
    if (std::isfinite(ratio) && ratio > 0.0)
        VXCamera::SetAspectRatio::Call(host, static_cast<float>(ratio));
    return FDStatus::Ok();
}

FDStatus FBXImporter::LinkCamera(KFbxNode* node, VXScene* hostNode) {
    const KFbxCamera* camera = node->GetCamera();
    if (camera == nullptr) return ToolkitError(__LINE__);
    // The camera object must already be attached to the host node by ConvertCamera. The target's
    // host node must also exist, or FindHostNode finds nothing and no link is made.
    VXObject* object = VXScene::AttachedObject::Call(hostNode);
    if (object == nullptr) return HostError(__LINE__);
    // A locked camera keeps the view it has; otherwise it follows its look-at node.
    KFbxNode* target = node->GetTarget();
    VXScene* hostTarget = target != nullptr ? FindHostNode(target) : nullptr;
    // A locked camera, or one whose target has no host node, succeeds without linking.
    if (camera->GetLockMode() || hostTarget == nullptr) return FDStatus::Ok();
    const int32_t linked = VXCamera::SetTarget::Call(static_cast<VXCamera*>(object), hostTarget);
    if (linked == 0) return HostError(__LINE__, linked);
    return FDStatus::Ok();
}
