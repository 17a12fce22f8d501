#pragma once
// KFbxNodeProperties: the properties object of a node. It declares every node
// property, in the order they are written to files, and carries the node's
// place in the tree: a child node's properties object is connected as a source
// of its parent's. The object keeps that tree sound: it refuses a connection
// that would give a node a second parent or make it its own ancestor, and it
// tells its node when its parent or children change and when a property value
// changes, so that the node can drop what it derived from them.
#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"

class KFbxNode;

// Euler rotation orders of a node; 6 (spheric) is evaluated as XYZ.
enum ERotationOrder {
    eEULER_XYZ = 0,
    eEULER_XZY = 1,
    eEULER_YZX = 2,
    eEULER_YXZ = 3,
    eEULER_ZXY = 4,
    eEULER_ZYX = 5,
    eSPHERIC_XYZ = 6,
};
// "Euler XYZ" ... "Spheric XYZ"; null outside 0..6.
NVX_API const char* KFbxRotationOrderLabel(int index);

// How a node combines with its parent (see KFbxNode::GetGlobalTransform).
enum ETransformInheritType {
    eINHERIT_RrSs = 0,  // rotations compose, scalings multiply per axis (no shear)
    eINHERIT_RSrs = 1,  // the parent's whole matrix, shear included
    eINHERIT_Rrs = 2,   // the parent's matrix with its scaling removed
};
// "RrSs" for 0 and 1, "Rrs" for 2; null otherwise.
NVX_API const char* KFbxInheritTypeLabel(int index);

class NVX_API KFbxNodeProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxNodeProperties)

  public:
    explicit KFbxNodeProperties(KFbxNode* node);
    ~KFbxNodeProperties() override;

    KFbxNode* GetNode() const { return mNode; }
    // The parent's and children's properties objects, kept in step with the
    // connections (the children in connection order).
    KFbxNodeProperties* GetParentProperties() const { return mParent; }
    int GetChildCount() const { return mChildren.GetCount(); }
    KFbxNodeProperties* GetChildProperties(int index) const;

    // Passes value changes to the node, then on as every object does.
    bool Notify(int code, KPlug* sender, void* arg1, void* arg2) override;

    KPropertyTemplate<bool> QuaternionInterpolate;
    KPropertyTemplate<KgeTVector> RotationOffset;
    KPropertyTemplate<KgeTVector> RotationPivot;
    KPropertyTemplate<KgeTVector> RotationPivotUpdateOffset;
    KPropertyTemplate<KgeTVector> ScalingOffset;
    KPropertyTemplate<KgeTVector> ScalingPivot;
    KPropertyTemplate<KgeTVector> ScalingPivotUpdateOffset;
    KPropertyTemplate<bool> TranslationActive;
    KPropertyTemplate<KgeTVector> TranslationMin;
    KPropertyTemplate<KgeTVector> TranslationMax;
    KPropertyTemplate<bool> TranslationMinX, TranslationMinY, TranslationMinZ;
    KPropertyTemplate<bool> TranslationMaxX, TranslationMaxY, TranslationMaxZ;
    KPropertyTemplate<ERotationOrder> RotationOrder;
    KPropertyTemplate<bool> RotationSpaceForLimitOnly;
    KPropertyTemplate<double> RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ;
    KPropertyTemplate<double> AxisLen;
    KPropertyTemplate<KgeTVector> PreRotation;
    KPropertyTemplate<KgeTVector> PostRotation;
    KPropertyTemplate<bool> RotationActive;
    KPropertyTemplate<KgeTVector> RotationMin;
    KPropertyTemplate<KgeTVector> RotationMax;
    KPropertyTemplate<bool> RotationMinX, RotationMinY, RotationMinZ;
    KPropertyTemplate<bool> RotationMaxX, RotationMaxY, RotationMaxZ;
    KPropertyTemplate<ETransformInheritType> InheritType;
    KPropertyTemplate<bool> ScalingActive;
    KPropertyTemplate<KgeTVector> ScalingMin;
    KPropertyTemplate<KgeTVector> ScalingMax;
    KPropertyTemplate<bool> ScalingMinX, ScalingMinY, ScalingMinZ;
    KPropertyTemplate<bool> ScalingMaxX, ScalingMaxY, ScalingMaxZ;
    KPropertyTemplate<KgeTVector> GeometricTranslation;
    KPropertyTemplate<KgeTVector> GeometricRotation;
    KPropertyTemplate<KgeTVector> GeometricScaling;
    KPropertyTemplate<double> MinDampRangeX, MinDampRangeY, MinDampRangeZ;
    KPropertyTemplate<double> MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ;
    KPropertyTemplate<double> MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ;
    KPropertyTemplate<double> MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ;
    KPropertyTemplate<double> PreferedAngleX, PreferedAngleY, PreferedAngleZ;
    KPropertyTemplate<KObject*> LookAtProperty;
    KPropertyTemplate<KObject*> UpVectorProperty;
    KPropertyTemplate<bool> Show;
    KPropertyTemplate<bool> NegativePercentShapeSupport;

  protected:
    bool AcceptsConnection(KPlug* other, int request) override;
    void ConnectionChanged(KPlug* other, bool otherIsSource, bool connected) override;

  private:
    friend class KFbxNode;
    // Stores the default of every declared property, without notifications.
    void Reset();
    void Declare();
    // True when `other` is this object or one of its ancestors.
    bool IsAncestorOrSelf(const KFbxNodeProperties* other) const;

    KFbxNode* mNode;
    KFbxNodeProperties* mParent = nullptr;
    KBlockArrayOf<KFbxNodeProperties*> mChildren{16};
};
