#pragma once
// KFbxMarker: the attribute of a marker or an effector (type 2). Effectors add
// the reach channels and optical markers the occlusion channel to their
// node's take nodes.
#include "base/kexport.h"
#include "model/kproperty.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxMarkerProperties : public KObject {
    KCLASS_DECLARE(KFbxMarkerProperties)

  public:
    KFbxMarkerProperties();
    KPropertyTemplate<int> Look;  // enumeration KFbxMarker::ELook
    KPropertyTemplate<double> Size;
    KPropertyTemplate<KgeRGBVector> Color;
    KPropertyTemplate<bool> ShowLabel;
    KPropertyTemplate<KgeTVector> IKPivot;
};

class NVX_API KFbxMarker : public KFbxNodeAttribute {
  public:
    enum EType { eSTANDARD = 0, eOPTICAL = 1, eIK_EFFECTOR = 2, eFK_EFFECTOR = 3 };
    enum ELook { eCUBE = 0, eHARD_CROSS = 1, eLIGHT_CROSS = 2, eSPHERE = 3 };
    // "Cube", "Hard Cross", "Light Cross", "Sphere"; null otherwise.
    static const char* GetLookLabel(int look);

    explicit KFbxMarker(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eMARKER; }
    // "Marker", "OpticalMarker", "IKEffector", "FKEffector".
    const char* GetTypeName() const override;
    KObject* GetProperties() override { return &mProperties; }

    // Type eSTANDARD, look eCUBE, size 100.0, red, no label, IK pivot (0,0,0).
    void Reset();
    EType GetType() const { return mType; }
    // Take nodes of the node that carry channels get those of the new type.
    void SetType(EType type);

    ELook GetLook() const { return static_cast<ELook>(mProperties.Look.GetStored()); }
    void SetLook(ELook look) { mProperties.Look.Set(look); }
    double GetSize() const { return mProperties.Size.GetStored(); }
    void SetSize(double size) { mProperties.Size.Set(size); }
    KgeRGBVector GetColor() const { return mProperties.Color.GetStored(); }
    void SetColor(const KgeRGBVector& color) { mProperties.Color.Set(color); }
    bool GetShowLabel() const { return mProperties.ShowLabel.GetStored(); }
    void SetShowLabel(bool show) { mProperties.ShowLabel.Set(show); }
    KgeTVector GetIKPivot() const { return mProperties.IKPivot.GetStored(); }
    void SetIKPivot(const KgeTVector& pivot) { mProperties.IKPivot.Set(pivot); }

    // Effectors: "IK Reach Translation" and "IK Reach Rotation"; optical
    // markers: "Occlusion"; each with the default 0.
    bool CreateTakeNodeChannels(KFCurveNode* takeRoot) override;

  private:
    KFbxMarkerProperties mProperties;
    EType mType = eSTANDARD;
};
