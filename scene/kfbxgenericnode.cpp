/*
 * Builds a generic node with a one-text error object, installs its own properties object as the
 * property handler and stores the name unchanged.
 */
#include "scene/kfbxgenericnode.h"

KCLASS_IMPLEMENT(KFbxGenericNodeProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxGenericNode, KFbxTakeNodeContainer)

namespace {
const char* const kErrorTexts[KFbxGenericNode::eErrorCount] = {"Error"};
}  // namespace

KFbxGenericNode::KFbxGenericNode(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, &mError), mError(kErrorTexts, eErrorCount), mProperties(this) {
    SetPropertyHandler(&mProperties, false);
    SetName(name);
}
