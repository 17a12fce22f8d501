#pragma once
// KFbxSkeleton: the attribute of a bone (type 3). Its skeleton type decides the
// name written in files and whether the limb length is kept in them.
#include "base/kexport.h"
#include "model/kproperty.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxSkeletonProperties : public KObject {
    KCLASS_DECLARE(KFbxSkeletonProperties)

  public:
    KFbxSkeletonProperties();
    KPropertyTemplate<double> Size;
    KPropertyTemplate<double> LimbLength;
    KPropertyTemplate<KgeRGBVector> Color;
};

class NVX_API KFbxSkeleton : public KFbxNodeAttribute {
  public:
    enum ESkeletonType { eROOT = 0, eLIMB = 1, eLIMB_NODE = 2, eEFFECTOR = 3 };

    explicit KFbxSkeleton(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eSKELETON; }
    // "Root", "Limb", "LimbNode", "Root" for the four types.
    const char* GetTypeName() const override;
    KObject* GetProperties() override { return &mProperties; }
    // The type flags written for the skeleton: "Null", "Skeleton", "Root" for
    // a root or an effector, "Skeleton" alone for a limb or a limb node.
    // Answers their number and points `flags` at them.
    int GetTypeFlags(const char* const** flags) const;

    // Type eROOT, size 100.0, limb length 1.0, colour (0.8, 0.8, 0.8), and no
    // value recorded as set.
    void Reset();

    ESkeletonType GetSkeletonType() const { return mType; }
    // The limb length is written to files only for limbs and limb nodes.
    void SetSkeletonType(ESkeletonType type);

    double GetSize() const { return mProperties.Size.GetStored(); }
    void SetSize(double size);
    double GetLimbLength() const { return mProperties.LimbLength.GetStored(); }
    // Refused (false, nothing changes) unless the type is eLIMB.
    bool SetLimbLength(double length);
    KgeRGBVector GetLimbNodeColor() const { return mProperties.Color.GetStored(); }
    void SetLimbNodeColor(const KgeRGBVector& color);

    // Whether the value was set since the last reset.
    bool IsSizeSet() const { return mSizeSet; }
    bool IsLimbLengthSet() const { return mLimbLengthSet; }
    bool IsLimbNodeColorSet() const { return mColorSet; }

  private:
    KFbxSkeletonProperties mProperties;
    ESkeletonType mType = eROOT;
    bool mSizeSet = false;
    bool mLimbLengthSet = false;
    bool mColorSet = false;
};
