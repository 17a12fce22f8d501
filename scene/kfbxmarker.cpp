/*
 * Implements marker and effector attributes. Their five properties are listed in declaration
 * order, and Look gets enumeration labels. The marker type selects which animation channels
 * CreateTakeNodeChannels adds under a take root. SetType reruns it on every populated take node of
 * the owning node.
 */
#include "scene/kfbxmarker.h"

#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxnode.h"

KCLASS_IMPLEMENT(KFbxMarkerProperties, KObject)

const char* KFbxMarker::GetLookLabel(int look) {
    static const char* const kLabels[] = {"Cube", "Hard Cross", "Light Cross", "Sphere"};
    // The labels are indexed by the look value, so the range check keeps out-of-range values from
    // reading past the table.
    return look >= eCUBE && look <= eSPHERE ? kLabels[look] : nullptr;
}

KFbxMarkerProperties::KFbxMarkerProperties() {
    Look.Init("Look", this);
    AddProperty(&Look);
    // Look reports its values as an enumeration, with labels supplied by GetLookLabel.
    Look.SetValueKind(eKindEnum, KFbxMarker::GetLookLabel);
    Size.Init("Size", this);
    AddProperty(&Size);
    Color.Init("Color", this);
    AddProperty(&Color);
    ShowLabel.Init("ShowLabel", this);
    AddProperty(&ShowLabel);
    IKPivot.Init("IKPivot", this);
    AddProperty(&IKPivot);
}

KFbxMarker::KFbxMarker(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {
    Reset();
}

const char* KFbxMarker::GetTypeName() const {
    static const char* const kNames[] = {"Marker", "OpticalMarker", "IKEffector", "FKEffector"};
    // Names are indexed by type; an out-of-range type falls back to "Marker".
    return mType >= eSTANDARD && mType <= eFK_EFFECTOR ? kNames[mType] : "Marker";
}

void KFbxMarker::Reset() {
    mType = eSTANDARD;
    SetLook(eCUBE);
    SetSize(100.0);
    SetColor(KgeRGBVector(1.0, 0.0, 0.0));
    SetShowLabel(false);
    SetIKPivot(KgeTVector(0.0, 0.0, 0.0));
}

void KFbxMarker::SetType(EType type) {
    mType = type;
    KFbxNode* node = GetNode();
    // The value returned by CreateTakeNodeChannels is ignored here. Channels added for an earlier
    // type are not removed.
    for (int i = 0; node && i < node->GetTakeNodeCount(); ++i) {
        KFCurveNode* root = node->GetTakeNode(i)->GetKFCurveNode();
        if (root && root->GetCount() > 0) CreateTakeNodeChannels(root);
    }
}

bool KFbxMarker::CreateTakeNodeChannels(KFCurveNode* takeRoot) {
    struct Channel {
        const char* mName;
        const KDataType* mType;
    };
    const Channel reach[] = {{"IK Reach Translation", KDataTypeIKReachTranslation::Get()},
                             {"IK Reach Rotation", KDataTypeIKReachRotation::Get()}};
    const Channel occlusion[] = {{"Occlusion", KDataTypeOcclusion::Get()}};
    const Channel* channels = nullptr;
    int count = 0;
    // A standard marker keeps count at 0, so it adds nothing and returns true.
    if (mType == eIK_EFFECTOR || mType == eFK_EFFECTOR) {
        channels = reach;
        count = 2;
    } else if (mType == eOPTICAL) {
        channels = occlusion;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        KFCurveNode* channel = KFbxAddChannel(takeRoot, channels[i].mName, 0.0);
        // On failure the channels already added stay in place.
        if (!channel) return false;
        channel->SetDataType(channels[i].mType);
    }
    return true;
}
