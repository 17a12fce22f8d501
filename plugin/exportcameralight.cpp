// Lights and cameras, with their animated channels.
#include "plugin/exportanimation.h"
#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The toolkit light type of a host light type; -1 keeps the default.
int LightTypeOf(uint32_t hostType) {
    // Host types 0 and 1 map to point and spot, and 2 and 3 both map to directional. Any other
    // type, for example 5, gives -1 and leaves the light type as created.
    switch (hostType) {
        case 0:
            return KFbxLight::ePOINT;
        case 1:
            return KFbxLight::eSPOT;
        case 2:
        case 3:
            return KFbxLight::eDIRECTIONAL;
        default:
            return -1;
    }
}

KFbxCamera::ECameraApertureMode ApertureModeOf(uint32_t hostMode) {
    // Any mode other than the two named gives an aperture fixed in both directions.
    switch (hostMode) {
        case kVXFovHorizontal:
            return KFbxCamera::eHORIZONTAL;
        case kVXFovVertical:
            return KFbxCamera::eVERTICAL;
        default:
            return KFbxCamera::eHORIZONTAL_AND_VERTICAL;
    }
}

}  // namespace

FDStatus FBXExporter::ExportLight(VXObject* source, KFbxNode* node) {
    KFbxLight* light = mManager->CreateKFbxLight();
    if (light == nullptr) return ExportToolkitError(__LINE__);
    // The attribute is attached before its channels are animated. This lets the node's take node
    // receive the light's channels when FDMakeTakeCurrent runs.
    node->SetNodeAttribute(light);
    FDHostLight record;
    if (!HostLight(source, record)) return ExportHostError(__LINE__);
    const int type = LightTypeOf(record.type);
    if (type >= 0) light->SetLightType(static_cast<KFbxLight::ELightType>(type));
    light->SetDefaultColor(record.colour.x, record.colour.y, record.colour.z);
    // The default intensity and cone angle pass through the same functors as their keyed channels,
    // so defaults and keys share units.
    light->SetDefaultIntensity(mLightIntensity.ApplyFloat(record.intensity));
    light->SetDefaultConeAngle(mRadianToGrad.ApplyFloat(record.coneAngle));
    const FDChannel kChannels[] = {
        {kVXTrackLightIntensity, "Intensity", nullptr, false, &mLightIntensity},
        {kVXTrackLightConeAngle, "Cone angle", nullptr, false, &mRadianToGrad},
        {kVXTrackLightColour, "Color", nullptr, true, &mIdentity},
    };
    for (const FDChannel& channel : kChannels) {
        FDStatus status = AnimateChannel(source, *node, channel);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::ExportCamera(VXObject* source, KFbxNode* node) {
    KFbxCamera* camera = mManager->CreateKFbxCamera();
    if (camera == nullptr) return ExportToolkitError(__LINE__);
    node->SetNodeAttribute(camera);
    // A target is set only when FindNode returns a node for the host's target.
    if (KFbxNode* target = FindNode(HostCameraTarget(source)); target != nullptr)
        node->SetTarget(target);
    float fov = 0.0f;
    // Radians become degrees: 0.7854 gives about 45. A failed query leaves the camera's default
    // field of view.
    if (HostCameraFov(source, fov)) camera->SetDefaultFieldOfView(fov * 180.0 / kFDPi);
    camera->SetApertureMode(ApertureModeOf(HostCameraFovMode(source)));
    const FDChannel kChannels[] = {
        {kVXTrackCameraRoll, "Roll", nullptr, false, &mRadianToGrad},
        {kVXTrackCameraFov, "FieldOfView", nullptr, false, &mRadianToGrad},
    };
    for (const FDChannel& channel : kChannels) {
        FDStatus status = AnimateChannel(source, *node, channel);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}
