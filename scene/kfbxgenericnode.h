#pragma once
// KFbxGenericNode: a plain scene object that carries properties and take nodes
// but no place in the node tree ("GenericNode" in files). Its name has no
// name-space prefix.
#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "model/kfbxobject.h"

class NVX_API KFbxGenericNodeProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxGenericNodeProperties)

  public:
    explicit KFbxGenericNodeProperties(KFbxObject* object) : KFbxPropertyHandler(object) {}
};

class NVX_API KFbxGenericNode : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxGenericNode)

  public:
    static constexpr int kObjectKind = 10;
    enum EError { eError, eErrorCount };

    KFbxGenericNode(KFbxSdkManager* manager, const char* name);

    int GetObjectKind() const override { return kObjectKind; }
    const char* GetTypeName() const { return "GenericNode"; }
    KFbxGenericNodeProperties& GetProperties() { return mProperties; }

  private:
    KError mError;
    KFbxGenericNodeProperties mProperties;
};
