/*
 * Records a matrix for each node of a pose and links the poses of one list so that bind poses can
 * check one another. KFbxPoseList holds pose pointers without owning them, and each pose keeps an
 * mList back-pointer to its list. Add, Remove and both destructors keep the two sides in step. A
 * pose owns heap Entry records, and both Add overloads go through AddEntry. AddEntry checks
 * sibling bind poses first, then looks for an entry of its own, and only then allocates. Getters
 * answer defaults for out-of-range indices.
 */
#include "scene/kfbxpose.h"

#include "scene/kfbxnode.h"

KCLASS_IMPLEMENT(KFbxPoseProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxPose, KFbxTakeNodeContainer)

namespace {

const char* const kErrorTexts[] = {"Error"};

}  // namespace

KFbxPoseProperties::KFbxPoseProperties(KFbxPose* pose) : KFbxPropertyHandler(pose) {}

// Pose list ----------------------------------------------------------------------

KFbxPoseList::~KFbxPoseList() {
    // Clearing each back-pointer stops a pose that outlives the list from calling Remove on the
    // destroyed list in its own destructor.
    for (KFbxPose* pose : mPoses) pose->mList = nullptr;
}

int KFbxPoseList::Add(KFbxPose* pose) {
    if (!pose) return -1;
    // A pose already in this list answers its existing index and is not added twice.
    if (pose->mList == this) return mPoses.Find(pose);
    // Room is reserved before the pose leaves its former list, so a failed allocation leaves the
    // pose where it was.
    if (!mPoses.MakeRoom(1)) return -1;
    if (pose->mList) pose->mList->Remove(pose);
    pose->mList = this;
    return mPoses.Add(pose);
}

bool KFbxPoseList::Remove(KFbxPose* pose) {
    int index = pose ? mPoses.Find(pose) : -1;
    if (index < 0) return false;
    mPoses.RemoveAt(index);
    pose->mList = nullptr;
    return true;
}

KFbxPose* KFbxPoseList::Get(int index) const {
    KFbxPose* const* pose = mPoses.GetAt(index);
    return pose ? *pose : nullptr;
}

// Pose -----------------------------------------------------------------------------

KFbxPose::KFbxPose(KFbxSdkManager* manager, const char* name, bool isBindPose)
    : KFbxTakeNodeContainer(manager, &mError),
      mError(kErrorTexts, 1),
      mType(isBindPose ? 'b' : 'r'),
      mProperties(this) {
    SetPropertyHandler(&mProperties);
    SetName(name);
}

KFbxPose::~KFbxPose() {
    // Leaving the list first means the list never holds a pointer to a destroyed pose.
    if (mList) mList->Remove(this);
    for (Entry* entry : mEntries) KDelete(entry);
}

int KFbxPose::FindEntry(const KFbxNode* node, const char* name) const {
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        const Entry& entry = *mEntries[i];
        // Given a node, entries match only by pointer, so a name-only entry with the same name is
        // not found; given no node, entries match by name.
        if (node ? entry.mNode == node : entry.mName == name) return i;
    }
    return -1;
}

int KFbxPose::Find(const KFbxNode* node) const {
    return node ? FindEntry(node, nullptr) : -1;
}

int KFbxPose::Find(const char* nodeName) const {
    return nodeName ? FindEntry(nullptr, nodeName) : -1;
}

bool KFbxPose::ConflictsWithSiblings(const KFbxNode* node, const char* name,
                                     const KgeMatrix44& matrix) const {
    // Rest poses and poses outside any list never conflict.
    if (!IsBindPose() || !mList) return false;
    for (int i = 0; i < mList->GetCount(); ++i) {
        const KFbxPose* other = mList->Get(i);
        if (other == this || !other->IsBindPose()) continue;
        int entry = other->FindEntry(node, name);
        // A sibling with no entry, or with the same matrix, is no conflict; the first sibling that
        // differs ends the search.
        if (entry >= 0 && !(other->mEntries[entry]->mMatrix == matrix)) return true;
    }
    return false;
}

int KFbxPose::AddEntry(KFbxNode* node, const char* name, const KgeMatrix44& matrix, bool local) {
    if (ConflictsWithSiblings(node, name, matrix)) {
        mError.SetLastError(0, "Another bind pose gives %s another matrix", name);
        return -1;
    }
    int index = FindEntry(node, name);
    if (index >= 0) {
        // Adding the same matrix again answers the existing index; a different matrix is refused
        // and the old entry is kept.
        if (mEntries[index]->mMatrix == matrix) return index;
        mError.SetLastError(0, "The pose gives %s another matrix", name);
        return -1;
    }
    // Room is reserved before the entry is allocated; if either step fails, the call answers -1.
    Entry* entry = mEntries.MakeRoom(1) ? KNew<Entry>() : nullptr;
    if (!entry) return -1;
    *entry = Entry{name, matrix, node, static_cast<uint8_t>(local ? 1 : 0)};
    return mEntries.Add(entry);
}

int KFbxPose::Add(KFbxNode* node, const KgeMatrix44& matrix, bool localMatrix) {
    if (!node) {
        mError.SetLastError(0, "Null node");
        return -1;
    }
    // The entry keeps the node's name as it is now, but later lookups by node go by pointer.
    return AddEntry(node, node->GetName(), matrix, localMatrix);
}

int KFbxPose::Add(const char* nodeName, const KgeMatrix44& matrix, bool localMatrix) {
    if (!nodeName || !*nodeName) {
        mError.SetLastError(0, "Empty node name");
        return -1;
    }
    return AddEntry(nullptr, nodeName, matrix, localMatrix);
}

void KFbxPose::Remove(int index) {
    if (index < 0 || index >= mEntries.GetCount()) return;
    KDelete(mEntries[index]);
    mEntries.RemoveAt(index);
}

const char* KFbxPose::GetNodeName(int index) const {
    Entry* const* entry = mEntries.GetAt(index);
    // Out of range gives "" rather than null, so the result can always be read as a string.
    return entry ? (*entry)->mName.Buffer() : "";
}

KFbxNode* KFbxPose::GetNode(int index) const {
    Entry* const* entry = mEntries.GetAt(index);
    return entry ? (*entry)->mNode : nullptr;
}

KgeMatrix44 KFbxPose::GetMatrix(int index) const {
    Entry* const* entry = mEntries.GetAt(index);
    return entry ? (*entry)->mMatrix : KgeMatrix44();
}

bool KFbxPose::IsLocalMatrix(int index) const {
    Entry* const* entry = mEntries.GetAt(index);
    return entry && (*entry)->mLocal != 0;
}

// The entry keeps its name and matrix, so Find(name) still finds it but Find(node) does not. A
// null node is ignored so that name-only entries, whose mNode is already null, stay as they are.
void KFbxPose::ForgetNode(const KFbxNode* node) {
    for (Entry* entry : mEntries)
        if (node && entry->mNode == node) entry->mNode = nullptr;
}
