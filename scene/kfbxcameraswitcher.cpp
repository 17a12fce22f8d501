/*
 * Gives a camera switcher's take node a "Camera Index" channel, typed as a camera index, that
 * starts at the default camera index.
 */
#include "scene/kfbxcameraswitcher.h"

#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"

bool KFbxCameraSwitcher::CreateTakeNodeChannels(KFCurveNode* takeRoot) {
    KFCurveNode* channel = KFbxAddChannel(takeRoot, "Camera Index", mDefaultCameraIndex);
    if (channel) channel->SetDataType(KDataTypeCameraIndex::Get());
    return channel != nullptr;
}
