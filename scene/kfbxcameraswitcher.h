#pragma once
// KFbxCameraSwitcher: the attribute of the scene's camera-switcher node
// (type 8, "CameraSwitcher"). Its "Camera Index" channel tells, over time,
// which camera is shown; cameras are counted from 1.
#include "base/kexport.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxCameraSwitcher : public KFbxNodeAttribute {
  public:
    explicit KFbxCameraSwitcher(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {}

    EAttributeType GetAttributeType() const override { return eCAMERA_SWITCHER; }
    const char* GetTypeName() const override { return "CameraSwitcher"; }

    // Back to camera index 1.
    void Reset() { mDefaultCameraIndex = 1; }
    int GetDefaultCameraIndex() const { return mDefaultCameraIndex; }
    void SetDefaultCameraIndex(int index) { mDefaultCameraIndex = index; }

    // Adds "Camera Index" with the default camera index.
    bool CreateTakeNodeChannels(KFCurveNode* takeRoot) override;

  private:
    int mDefaultCameraIndex = 1;
};
