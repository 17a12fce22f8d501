/*
 * Implements skin and cluster deformers. The kind word given at construction picks which of two
 * properties objects becomes the object's property handler, and cluster-only calls check that kind
 * first. A cluster links to a node by storing the node's properties object in its "SrcModel"
 * reference, and finds the node again through that object. Control-point indices and weights live
 * in two parallel arrays that each writer keeps equal in length.
 */
#include "scene/kfbxdeformer.h"

#include "scene/kfbxlink.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeproperties.h"

KCLASS_IMPLEMENT(KFbxDeformerProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxSkinDeformerProperties, KFbxDeformerProperties)
KCLASS_IMPLEMENT(KFbxClusterDeformerProperties, KFbxDeformerProperties)
KCLASS_IMPLEMENT(KFbxDeformer, KFbxTakeNodeContainer)

namespace {

const char* const kErrorTexts[] = {"Error"};

}  // namespace

KFbxDeformerProperties::KFbxDeformerProperties(KFbxDeformer* deformer)
    : KFbxPropertyHandler(deformer) {}

KFbxClusterDeformerProperties::KFbxClusterDeformerProperties(KFbxDeformer* deformer)
    : KFbxDeformerProperties(deformer) {
    mSrcModel.Init("SrcModel", this);
    mSrcModel.InitObjectReference(&KFbxNodeProperties::ClassInfo);
    AddProperty(&mSrcModel);
    mSrcModelReference.Init("SrcModelReference", this);
    mSrcModelReference.InitObjectReference(&KFbxNodeProperties::ClassInfo);
    AddProperty(&mSrcModelReference);
}

// mKind is declared before both properties members, so it is already set when GetProperties picks
// the handler below; e.g. kind word "CLUSTER" gives eCLUSTER, while "skin" or null gives eSKIN.
KFbxDeformer::KFbxDeformer(KFbxSdkManager* manager, const char* name, const char* kindWord)
    : KFbxTakeNodeContainer(manager, &mError),
      mError(kErrorTexts, 1),
      mKind(KString(kindWord ? kindWord : "").CompareNoCase("cluster") == 0 ? eCLUSTER : eSKIN),
      mSkinProperties(this),
      mClusterProperties(this) {
    SetPropertyHandler(&GetProperties());
    SetName(name);
}

KFbxDeformerProperties& KFbxDeformer::GetProperties() {
    if (mKind == eCLUSTER) return mClusterProperties;
    return mSkinProperties;
}

void KFbxDeformer::SetUserData(const char* identifier, const char* data) {
    mUserDataID = identifier ? identifier : "";
    mUserData = data ? data : "";
}

bool KFbxDeformer::AddControlPointIndex(int index, double weight) {
    // Room is reserved in both arrays before either Add, so an allocation failure leaves both
    // untouched and equal in length.
    if (index < 0 || !mIndices.MakeRoom(1) || !mWeights.MakeRoom(1)) return false;
    mIndices.Add(index);
    mWeights.Add(weight);
    return true;
}

void KFbxDeformer::SetMatrix(EMatrix which, const KgeMatrix44& matrix) {
    // Only the four EMatrix values 0 to 3 are accepted; any other value is dropped without a
    // change.
    if (which < eTRANSFORM || which > eTRANSFORM_PARENT) return;
    mMatrices[which] = matrix;
    if (which == eTRANSFORM_PARENT) mTransformParentSet = true;
}

bool KFbxDeformer::SetLink(KFbxNode* node) {
    if (mKind != eCLUSTER) return false;
    // The reference holds the node's properties object, not the node; GetLink walks back from it.
    KObject* target = node ? &node->GetProperties() : nullptr;
    return mClusterProperties.mSrcModel.Set(target);
}

KFbxNode* KFbxDeformer::GetLink() const {
    if (mKind != eCLUSTER) return nullptr;
    KPlug* linked = mClusterProperties.mSrcModel.GetLinked();
    // Anything linked that is not a node's properties object, or whose owner is not a node, reads
    // as no link.
    if (!linked || !linked->IsA(&KFbxNodeProperties::ClassInfo)) return nullptr;
    KFbxObject* object = static_cast<KFbxNodeProperties*>(linked)->GetFbxObject();
    return object && object->IsA(&KFbxNode::ClassInfo) ? static_cast<KFbxNode*>(object) : nullptr;
}

bool KFbxDeformer::CopyFrom(const KFbxLink& link) {
    if (mKind != eCLUSTER) return false;
    mLinkMode = link.GetLinkMode();
    SetUserData(link.GetUserDataID(), link.GetUserData());
    mTransformParentSet = link.IsTransformParentSet();
    mMatrices[eTRANSFORM] = link.GetTransformMatrix();
    mMatrices[eTRANSFORM_LINK] = link.GetTransformLinkMatrix();
    mMatrices[eTRANSFORM_ASSOCIATE_MODEL] = link.GetTransformAssociateModelMatrix();
    mMatrices[eTRANSFORM_PARENT] = link.GetTransformParentMatrix();
    // A link without a node leaves any earlier SrcModel connection in place.
    if (link.GetLink()) SetLink(link.GetLink());
    int count = link.GetControlPointIndicesCount();
    mIndices.Clear();
    mWeights.Clear();
    // On failure the mode, user data and matrices copied above stay changed; only the two arrays
    // are emptied, together.
    if (!mIndices.SetCount(count) || !mWeights.SetCount(count)) {
        mIndices.Clear();
        mWeights.Clear();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        mIndices[i] = link.GetControlPointIndices()[i];
        mWeights[i] = link.GetControlPointWeights()[i];
    }
    return true;
}
