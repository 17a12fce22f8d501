/*
 * Keeps the animation takes of one scene object: each KFbxTakeNode pairs a name with a KFCurveNode
 * root that it creates under the same name and deletes with itself, and the container owns an
 * array of such nodes plus the index of the selected one. The constructor puts a take node named
 * kDefaultName at index 0, and RemoveTakeNode refuses index 0. Failed lookups and edits go through
 * Fail, which writes to the caller's error object or the container's own. Current-node queries
 * read mCurrent, which is -1 until a selection and is treated as 0.
 */
#include "animation/kfbxtakenodecontainer.h"

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"

KCLASS_IMPLEMENT(KFbxTakeNodeContainer, KFbxObject)

namespace {
// The single text matches eTakeNodeError; mOwnError is built from it with eErrorCount entries.
const char* const kErrorTexts[] = {"Take node error"};
}  // namespace

// Take node ----------------------------------------------------------------------------

KFbxTakeNode::KFbxTakeNode(const char* name)
    : mName(name ? name : ""), mRoot(KNew<KFCurveNode>(name)) {}

KFbxTakeNode::~KFbxTakeNode() {
    KDelete(mRoot);
}

bool KFbxTakeNode::GetAnimationInterval(KTime& start, KTime& stop) const {
    // A root that failed to allocate reads as a take without keys.
    return mRoot && mRoot->GetAnimationInterval(start, stop);
}

void KFbxTakeNode::FbxStore(KFbx* file, bool legacyNames, bool defaultsOnly) const {
    if (!file) return;
    // "Version" is written before the root check, so even a take node without a root writes a
    // non-empty block.
    file->FieldWriteD("Version", 1.1);
    if (!mRoot) return;
    for (int i = 0; i < mRoot->GetCount(); ++i) {
        // The root is not written itself; only its children are, each as a "Channel" field.
        mRoot->Get(i)->FbxStore(file, legacyNames, defaultsOnly, "Channel");
    }
}

bool KFbxTakeNode::FbxRetrieve(KFbx* file) {
    if (!file) return false;
    if (!mRoot) {
        // Reported on the file's error object, not the container's, since a take node knows only
        // the file.
        file->GetError().SetLastError(KFbx::eInvalidData, "Out of memory for a take node");
        return false;
    }
    return mRoot->FbxRetrieve(file);
}

// Container ----------------------------------------------------------------------------

KFbxTakeNodeContainer::KFbxTakeNodeContainer(KFbxSdkManager* manager, KError* error)
    : KFbxObject(manager), mOwnError(kErrorTexts, eErrorCount), mError(error ? error : &mOwnError) {
    KFbxTakeNode* node = KNew<KFbxTakeNode>(KFbxTakeNode::kDefaultName);
    // When the array cannot take the node, it is deleted here so it does not leak.
    if (node && mTakeNodes.Add(node) < 0) KDelete(node);
}

KFbxTakeNodeContainer::~KFbxTakeNodeContainer() {
    for (KFbxTakeNode* node : mTakeNodes) KDelete(node);
}

bool KFbxTakeNodeContainer::Fail(const char* detail) {
    // The detail goes in as a "%s" argument, so any percent signs in it are not read as format
    // directives.
    mError->SetLastError(eTakeNodeError, "%s", detail);
    return false;
}

int KFbxTakeNodeContainer::FindTakeNode(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < mTakeNodes.GetCount(); ++i) {
        // The first match wins; AddTakeNode rejects a name that is already present.
        if (KString(mTakeNodes[i]->GetName()).Compare(name) == 0) return i;
    }
    return -1;
}

KFbxTakeNode* KFbxTakeNodeContainer::AddTakeNode(const char* name) {
    if (!name) {
        Fail("Invalid take node name");
        return nullptr;
    }
    if (FindTakeNode(name) >= 0) {
        Fail("Take node already exists");
        return nullptr;
    }
    KFbxTakeNode* node = KNew<KFbxTakeNode>(name);
    // A node whose root failed to allocate is refused as well, so each added node has a curve-node
    // root.
    if (!node || !node->GetKFCurveNode() || mTakeNodes.Add(node) < 0) {
        KDelete(node);
        Fail("Out of memory for a take node");
        return nullptr;
    }
    return node;
}

bool KFbxTakeNodeContainer::RemoveTakeNode(int index) {
    // Index 0 is checked before the range, so removing it always reports the default-node text.
    if (index == 0) return Fail("Cannot remove default take node");
    if (index < 0 || index >= mTakeNodes.GetCount()) return Fail("Take node does not exist");
    KDelete(mTakeNodes[index]);
    mTakeNodes.RemoveAt(index);
    // With mCurrent 3, removing index 2 gives 2, which is the same node; removing 3 gives 2, the
    // previous node; removing 5 leaves 3. A current index of -1 is never changed, because index is
    // at least 1 here.
    if (index <= mCurrent) --mCurrent;
    return true;
}

KFbxTakeNode* KFbxTakeNodeContainer::GetTakeNode(int index) {
    if (index < 0 || index >= mTakeNodes.GetCount()) {
        Fail("Take node does not exist");
        return nullptr;
    }
    return mTakeNodes[index];
}

const char* KFbxTakeNodeContainer::GetTakeNodeName(int index) {
    KFbxTakeNode* node = GetTakeNode(index);
    return node ? node->GetName() : nullptr;
}

bool KFbxTakeNodeContainer::SetCurrentTakeNode(int index) {
    if (index < 0 || index >= mTakeNodes.GetCount()) {
        // A failed selection does not keep the old choice; it falls back to take node 0.
        mCurrent = 0;
        return Fail("Index out of range");
    }
    mCurrent = index;
    return true;
}

bool KFbxTakeNodeContainer::SetCurrentTakeNode(const char* name) {
    int index = FindTakeNode(name);
    if (index < 0) {
        mCurrent = 0;
        return Fail("Unknown take node name");
    }
    mCurrent = index;
    return true;
}

KFbxTakeNode* KFbxTakeNodeContainer::GetCurrentTakeNode() {
    // The -1 that means "nothing selected yet" maps to the default take node.
    return GetTakeNode(mCurrent < 0 ? 0 : mCurrent);
}

bool KFbxTakeNodeContainer::GetAnimationInterval(KTime& start, KTime& stop) {
    KFbxTakeNode* node = GetCurrentTakeNode();
    return node && node->GetAnimationInterval(start, stop);
}
