/*
 * Constructs the scene information object with its own error texts and property handler, and
 * stores its name as the prefix followed by the given name, or by the default name when none is
 * given.
 */
#include "scene/kfbxsceneinfo.h"

KCLASS_IMPLEMENT(KFbxSceneInfoProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxSceneInfo, KFbxTakeNodeContainer)

namespace {
const char* const kErrorTexts[KFbxSceneInfo::eErrorCount] = {"Error"};
}  // namespace

KFbxSceneInfo::KFbxSceneInfo(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, &mError), mError(kErrorTexts, eErrorCount), mProperties(this) {
    SetPropertyHandler(&mProperties, false);
    KString full(kPrefix);
    full += name ? name : kDefaultName;
    SetName(full.Buffer(), false);
}
