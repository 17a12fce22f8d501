#include "scene/kfbxnodeproperties.h"

#include "scene/kfbxnode.h"

KCLASS_IMPLEMENT(KFbxNodeProperties, KFbxPropertyHandler)

namespace {

const char* const kRotationOrderLabels[] = {"Euler XYZ", "Euler XZY", "Euler YZX",  "Euler YXZ",
                                            "Euler ZXY", "Euler ZYX", "Spheric XYZ"};

const KgeTVector kZero(0.0, 0.0, 0.0);
const KgeTVector kOne(1.0, 1.0, 1.0);

}  // namespace

const char* KFbxRotationOrderLabel(int index) {
    return index >= 0 && index <= eSPHERIC_XYZ ? kRotationOrderLabels[index] : nullptr;
}

const char* KFbxInheritTypeLabel(int index) {
    if (index == eINHERIT_RrSs || index == eINHERIT_RSrs) return "RrSs";
    return index == eINHERIT_Rrs ? "Rrs" : nullptr;
}

KFbxNodeProperties::KFbxNodeProperties(KFbxNode* node) : KFbxPropertyHandler(node), mNode(node) {
    Declare();
    Reset();
}

KFbxNodeProperties::~KFbxNodeProperties() {
    // The declared properties are members: they leave the list as they go,
    // and nothing is sent meanwhile.
    SetPlugFlag(ePlugDestroying, true);
}

// Declaration order is file order.
void KFbxNodeProperties::Declare() {
    auto add = [this](KProperty& property, const char* name) {
        property.Init(name, this);
        AddProperty(&property);
    };
    add(QuaternionInterpolate, "QuaternionInterpolate");
    add(RotationOffset, "RotationOffset");
    add(RotationPivot, "RotationPivot");
    add(RotationPivotUpdateOffset, "RotationPivotUpdateOffset");
    add(ScalingOffset, "ScalingOffset");
    add(ScalingPivot, "ScalingPivot");
    add(ScalingPivotUpdateOffset, "ScalingPivotUpdateOffset");
    add(TranslationActive, "TranslationActive");
    add(TranslationMin, "TranslationMin");
    add(TranslationMax, "TranslationMax");
    add(TranslationMinX, "TranslationMinX");
    add(TranslationMinY, "TranslationMinY");
    add(TranslationMinZ, "TranslationMinZ");
    add(TranslationMaxX, "TranslationMaxX");
    add(TranslationMaxY, "TranslationMaxY");
    add(TranslationMaxZ, "TranslationMaxZ");
    add(RotationOrder, "RotationOrder");
    RotationOrder.SetValueKind(eKindEnum, KFbxRotationOrderLabel);
    add(RotationSpaceForLimitOnly, "RotationSpaceForLimitOnly");
    add(RotationStiffnessX, "RotationStiffnessX");
    add(RotationStiffnessY, "RotationStiffnessY");
    add(RotationStiffnessZ, "RotationStiffnessZ");
    add(AxisLen, "AxisLen");
    add(PreRotation, "PreRotation");
    add(PostRotation, "PostRotation");
    add(RotationActive, "RotationActive");
    add(RotationMin, "RotationMin");
    add(RotationMax, "RotationMax");
    add(RotationMinX, "RotationMinX");
    add(RotationMinY, "RotationMinY");
    add(RotationMinZ, "RotationMinZ");
    add(RotationMaxX, "RotationMaxX");
    add(RotationMaxY, "RotationMaxY");
    add(RotationMaxZ, "RotationMaxZ");
    add(InheritType, "InheritType");
    InheritType.SetValueKind(eKindEnum, KFbxInheritTypeLabel);
    add(ScalingActive, "ScalingActive");
    add(ScalingMin, "ScalingMin");
    add(ScalingMax, "ScalingMax");
    add(ScalingMinX, "ScalingMinX");
    add(ScalingMinY, "ScalingMinY");
    add(ScalingMinZ, "ScalingMinZ");
    add(ScalingMaxX, "ScalingMaxX");
    add(ScalingMaxY, "ScalingMaxY");
    add(ScalingMaxZ, "ScalingMaxZ");
    add(GeometricTranslation, "GeometricTranslation");
    add(GeometricRotation, "GeometricRotation");
    add(GeometricScaling, "GeometricScaling");
    add(MinDampRangeX, "MinDampRangeX");
    add(MinDampRangeY, "MinDampRangeY");
    add(MinDampRangeZ, "MinDampRangeZ");
    add(MaxDampRangeX, "MaxDampRangeX");
    add(MaxDampRangeY, "MaxDampRangeY");
    add(MaxDampRangeZ, "MaxDampRangeZ");
    add(MinDampStrengthX, "MinDampStrengthX");
    add(MinDampStrengthY, "MinDampStrengthY");
    add(MinDampStrengthZ, "MinDampStrengthZ");
    add(MaxDampStrengthX, "MaxDampStrengthX");
    add(MaxDampStrengthY, "MaxDampStrengthY");
    add(MaxDampStrengthZ, "MaxDampStrengthZ");
    add(PreferedAngleX, "PreferedAngleX");
    add(PreferedAngleY, "PreferedAngleY");
    add(PreferedAngleZ, "PreferedAngleZ");
    add(LookAtProperty, "LookAtProperty");
    LookAtProperty.InitObjectReference(&KFbxNodeProperties::ClassInfo);
    add(UpVectorProperty, "UpVectorProperty");
    UpVectorProperty.InitObjectReference(&KFbxNodeProperties::ClassInfo);
    add(Show, "Show");
    add(NegativePercentShapeSupport, "NegativePercentShapeSupport");
    RotationPivotUpdateOffset.SetFlag(ePropertyStateTransient, true);
    ScalingPivotUpdateOffset.SetFlag(ePropertyStateTransient, true);
}

// Stores without notifying: the node calls this while it is being built and
// brings its own state in line afterwards.
void KFbxNodeProperties::Reset() {
    for (int i = 0; i < GetPropertyCount(); ++i) {
        KProperty* property = GetProperty(i);
        if (property->GetDataType()) continue;  // the animatable ones are the node's
        KPropertyValue value(property->GetValueKind());
        switch (value.GetStore()) {
            case EPropertyStore::eVector:
                KPropertyTraits<KgeTVector>::Put(value, kZero);
                break;
            case EPropertyStore::eInt32:
            case EPropertyStore::eByte:
            case EPropertyStore::eDouble:
                break;  // zero
            default:
                continue;  // object references stay as they are
        }
        property->Store(value);
    }
    AxisLen.SetStored(10.0);
    GeometricScaling.SetStored(kOne);
    Show.SetStored(true);
    NegativePercentShapeSupport.SetStored(true);
}

KFbxNodeProperties* KFbxNodeProperties::GetChildProperties(int index) const {
    return index >= 0 && index < mChildren.GetCount() ? mChildren[index] : nullptr;
}

bool KFbxNodeProperties::Notify(int code, KPlug* sender, void* arg1, void* arg2) {
    if (code == ePropertyValueChanged && mNode && !IsDestroying() &&
        sender->IsA(&KProperty::ClassInfo)) {
        mNode->PropertyValueChanged(static_cast<KProperty*>(sender));
    }
    return KFbxPropertyHandler::Notify(code, sender, arg1, arg2);
}

// A node without children is nobody's ancestor: building a tree from the top
// down never walks up (a walk up a deep chain touches every node on the way).
bool KFbxNodeProperties::IsAncestorOrSelf(const KFbxNodeProperties* other) const {
    if (other->mChildren.GetCount() == 0) return other == this;
    for (const KFbxNodeProperties* p = this; p; p = p->mParent)
        if (p == other) return true;
    return false;
}

// A node has one parent and is never its own ancestor: a tree walk over
// children would otherwise count nodes twice or never end.
bool KFbxNodeProperties::AcceptsConnection(KPlug* other, int request) {
    if (!other->IsA(&KFbxNodeProperties::ClassInfo)) return true;
    auto* node = static_cast<KFbxNodeProperties*>(other);
    if (request == eRequestSrcConnection) {
        // `node` would become a child of this one.
        return !node->mParent && !IsAncestorOrSelf(node);
    }
    // `node` would become the parent of this one.
    return !mParent && !node->IsAncestorOrSelf(this);
}

void KFbxNodeProperties::ConnectionChanged(KPlug* other, bool otherIsSource, bool connected) {
    // A peer being destroyed no longer answers its own class, so what is
    // undone is found by identity.
    if (otherIsSource) {
        if (connected && other->IsA(&KFbxNodeProperties::ClassInfo)) {
            if (mChildren.Add(static_cast<KFbxNodeProperties*>(other)) < 0) return;
        } else if (!connected) {
            for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
                if (mChildren[i] == other) {
                    mChildren.RemoveAt(i);
                    break;
                }
            }
        }
        return;
    }
    if (connected && other->IsA(&KFbxNodeProperties::ClassInfo)) {
        mParent = static_cast<KFbxNodeProperties*>(other);
    } else if (!connected && other == mParent) {
        mParent = nullptr;
    } else {
        return;
    }
    if (mNode) mNode->ParentChanged();
}
