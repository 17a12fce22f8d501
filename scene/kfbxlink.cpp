/*
 * Converts link modes to and from the words used in files, keeps each node pointer in step with
 * its stored name, and grows the control-point index and weight arrays together. A node's name is
 * copied when the node is set, so later renames are not followed.
 */
#include "scene/kfbxlink.h"

#include "scene/kfbxnode.h"

// The parts are stored separately, so the matrix is rebuilt from translation, rotation and scaling
// on every read.
KgeMatrix44 KFbxLink::Transform::Compose() const {
    return KgeMatrix44(mTranslation, mRotation, mScaling);
}

void KFbxLink::Transform::Decompose(const KgeMatrix44& matrix) {
    mTranslation = matrix.GetTranslation();
    mRotation = matrix.GetRotation();
    mScaling = matrix.GetScaling();
}

const char* KFbxLink::GetLinkModeWord(int mode) {
    switch (mode) {
        case eADDITIVE:
            return "Additive";
        case eTOTAL1:
            return "Total1";
        default:
            return "";
    }
}

int KFbxLink::GetLinkModeFromWord(const char* word) {
    KString text(word ? word : "");
    if (text.CompareNoCase("Additive") == 0) return eADDITIVE;
    if (text.CompareNoCase("Total1") == 0) return eTOTAL1;
    // eNORMALIZE is the fallback, so an empty, null or unknown word never fails.
    return eNORMALIZE;
}

void KFbxLink::SetLink(KFbxNode* node) {
    mLink = node;
    mLinkName = node ? node->GetName() : "";
}

void KFbxLink::SetAssociateModel(KFbxNode* node) {
    mAssociate = node;
    mAssociateName = node ? node->GetName() : "";
}

void KFbxLink::ForgetNode(const KFbxNode* node) {
    if (!node) return;
    // Both slots are checked because the same node may be both the link and the associate model.
    if (mLink == node) mLink = nullptr;
    if (mAssociate == node) mAssociate = nullptr;
}

void KFbxLink::SetUserData(const char* identifier, const char* data) {
    mUserDataID = identifier ? identifier : "";
    mUserData = data ? data : "";
}

void KFbxLink::SetTransformParentMatrix(const KgeMatrix44& m) {
    mTransformParent.Decompose(m);
    mTransformParentSet = true;
}

bool KFbxLink::AddControlPointIndex(int index, double weight) {
    // Room is made in both arrays before either grows; otherwise the first Add could succeed and
    // the second fail, leaving an index without a weight.
    if (index < 0 || !mIndices.MakeRoom(1) || !mWeights.MakeRoom(1)) return false;
    mIndices.Add(index);
    mWeights.Add(weight);
    return true;
}

void KFbxLink::ClearControlPoints() {
    mIndices.Free();
    mWeights.Free();
}
