/*
 * Builds the null's properties object with its one Size property; a new null gets its defaults
 * from Reset.
 */
#include "scene/kfbxnull.h"

KCLASS_IMPLEMENT(KFbxNullProperties, KObject)

KFbxNullProperties::KFbxNullProperties() {
    Size.Init("Size", this);
    AddProperty(&Size);
}

KFbxNull::KFbxNull(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {
    Reset();
}

void KFbxNull::Reset() {
    mProperties.Size.Set(100.0);
    mLook = eNONE;
}
