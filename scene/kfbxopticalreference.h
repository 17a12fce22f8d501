#pragma once
// KFbxOpticalReference: the attribute of a node that stands for an optical
// capture reference (type 10, "Optical").
#include "base/kexport.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxOpticalReference : public KFbxNodeAttribute {
  public:
    explicit KFbxOpticalReference(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {}

    EAttributeType GetAttributeType() const override { return eOPTICAL_REFERENCE; }
    const char* GetTypeName() const override { return "Optical"; }
};
