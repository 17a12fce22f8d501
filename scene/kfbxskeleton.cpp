/*
 * Keeps a bone attribute's size, limb length and colour in a property object whose properties are
 * registered at construction, and records which of them were set since the last reset. The
 * skeleton type chooses the written type name and flags, and marks the limb length transient for
 * any type but a limb or limb node.
 */
#include "scene/kfbxskeleton.h"

KCLASS_IMPLEMENT(KFbxSkeletonProperties, KObject)

KFbxSkeletonProperties::KFbxSkeletonProperties() {
    Size.Init("Size", this);
    AddProperty(&Size);
    LimbLength.Init("LimbLength", this);
    AddProperty(&LimbLength);
    Color.Init("Color", this);
    AddProperty(&Color);
}

KFbxSkeleton::KFbxSkeleton(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {
    Reset();
}

const char* KFbxSkeleton::GetTypeName() const {
    // The type is range-checked before indexing, so a value outside the enum yields "Root" instead
    // of reading past the table.
    static const char* const kNames[] = {"Root", "Limb", "LimbNode", "Root"};
    return mType >= eROOT && mType <= eEFFECTOR ? kNames[mType] : "Root";
}

int KFbxSkeleton::GetTypeFlags(const char* const** flags) const {
    static const char* const kRootFlags[] = {"Null", "Skeleton", "Root"};
    static const char* const kLimbFlags[] = {"Skeleton"};
    bool limb = mType == eLIMB || mType == eLIMB_NODE;
    if (flags) *flags = limb ? kLimbFlags : kRootFlags;
    return limb ? 1 : 3;
}

void KFbxSkeleton::Reset() {
    mProperties.Size.Set(100.0);
    mProperties.LimbLength.Set(1.0);
    mProperties.Color.Set(KgeRGBVector(0.8, 0.8, 0.8));
    SetSkeletonType(eROOT);
    // Cleared last because the defaults above go straight to the properties; only later setter
    // calls mark a value as set.
    mSizeSet = mLimbLengthSet = mColorSet = false;
}

void KFbxSkeleton::SetSkeletonType(ESkeletonType type) {
    mType = type;
    mProperties.LimbLength.SetFlag(ePropertyStateTransient, type != eLIMB && type != eLIMB_NODE);
}

void KFbxSkeleton::SetSize(double size) {
    mProperties.Size.Set(size);
    mSizeSet = true;
}

bool KFbxSkeleton::SetLimbLength(double length) {
    if (mType != eLIMB) return false;
    mProperties.LimbLength.Set(length);
    mLimbLengthSet = true;
    return true;
}

void KFbxSkeleton::SetLimbNodeColor(const KgeRGBVector& color) {
    mProperties.Color.Set(color);
    mColorSet = true;
}
