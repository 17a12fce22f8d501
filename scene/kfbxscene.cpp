/*
 * Holds a scene's content: the node tree under a root node, a camera switcher node, global
 * settings, materials, textures, generic objects, poses and take information. KFbxRootEntity walks
 * the tree without recursion through WalkBelow and keeps material and texture lists that it does
 * not own, with duplicate and in-use checks. KFbxScene creates its root and switcher nodes through
 * the SDK manager. DestroyContent brings the scene back to that starting state, and ForgetNode and
 * ForgetObject drop pointers to things about to be destroyed. Take information is kept as owned
 * copies found by name, and failures are reported through KError.
 */
#include "scene/kfbxscene.h"

#include <cstring>

#include "base/kalloc.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace {

// Sized by eErrorCount so that each entity error code indexes one text.
const char* const kEntityTexts[KFbxRootEntity::eErrorCount] = {
    "Take error.",
    "Node is null.",
    "Node is already owned by the entity.",
    "Node does not belong to the entity.",
    "Parameter is out of range.",
    "Material still in use.",
    "Material not found.",
    "Texture still in use."};
const char* const kSceneTexts[KFbxScene::eErrorCount] = {"Take error."};

constexpr const char* kCameraSwitcherName = "Camera Switcher";

// Calls visit(node) for every node below `root`, depth-first with children in
// order, until it answers false. False when memory ran out on the way.
template <class Visit>
bool WalkBelow(const KFbxNode* root, Visit visit) {
    // A node and the index of its next child to visit; an explicit stack stands in for recursion,
    // so deep trees do not deepen the call stack.
    struct Frame {
        const KFbxNode* mNode;
        int mNext;
    };
    KBlockArrayOf<Frame> stack(64);
    // A null root has nothing to walk and counts as success. A root that could not be pushed
    // answers false. The root itself is never visited.
    if (!root || stack.Add(Frame{root, 0}) < 0) return root == nullptr;
    while (int n = stack.GetCount()) {
        Frame& top = stack[n - 1];
        // A null child marks the end of this node's children, and its frame is popped.
        KFbxNode* child = top.mNode->GetChild(top.mNext++);
        if (!child) {
            stack.RemoveAt(n - 1);
            continue;
        }
        // Stopping early still answers true, so false means only that memory ran out.
        if (!visit(child)) return true;
        // Childless nodes get no frame. For a root with children A (holding B) and C, the visits
        // are A, B, C.
        if (child->GetChildCount() && stack.Add(Frame{child, 0}) < 0) return false;
    }
    return true;
}

}  // namespace

// Root entity ----------------------------------------------------------------------------

KFbxRootEntity::KFbxRootEntity() : mError(kEntityTexts, eErrorCount) {}

int KFbxRootEntity::GetNodeCount() const {
    // Zero when the root node is gone.
    return mRootNode ? mRootNode->GetChildCount(true) : 0;
}

KFbxNode* KFbxRootEntity::GetNode(int index) {
    KFbxNode* found = nullptr;
    int remaining = index;
    if (index >= 0) {
        WalkBelow(mRootNode, [&](KFbxNode* node) {
            // Counts down to the node at position `index` in WalkBelow's order; with A(B), C,
            // index 1 gives B. Answering false once it is found stops the walk.
            if (remaining-- == 0) found = node;
            return found == nullptr;
        });
    }
    // A negative index, an index past the last node, or a walk cut short by memory all leave found
    // null and set eOutOfRange.
    if (!found) mError.SetLastError(eOutOfRange, "node %d", index);
    return found;
}

bool KFbxRootEntity::FillNodeArray(KBlockArrayOf<KFbxNode*>& nodes) const {
    nodes.SetCount(0);
    bool ok = true;
    bool walked = WalkBelow(mRootNode, [&](KFbxNode* node) {
        // Stops at the first failed Add; `nodes` keeps what was added so far, and the answer is
        // false if either the Add or the walk's stack failed.
        ok = nodes.Add(node) >= 0;
        return ok;
    });
    return ok && walked;
}

template <class T>
bool KFbxRootEntity::Add(KBlockArrayOf<T*>& list, T* object, int missingError) {
    if (!object) {
        mError.SetLastError(missingError, "(null)");
        return false;
    }
    // A duplicate is reported as eNodeAlreadyOwned, even for materials and textures.
    if (list.Find(object) >= 0) {
        mError.SetLastError(eNodeAlreadyOwned, "%s", object->GetName());
        return false;
    }
    if (list.Add(object) < 0) {
        mError.SetLastError(eOutOfRange, "Out of memory for %s", object->GetName());
        return false;
    }
    return true;
}

// An object connected as a source of anything (a layer, a node, a texture's
// user) is in use.
template <class T>
bool KFbxRootEntity::Remove(KBlockArrayOf<T*>& list, T* object, int missingError, int inUseError) {
    int index = object ? list.Find(object) : -1;
    if (index < 0) {
        mError.SetLastError(missingError, "%s", object ? object->GetName() : "(null)");
        return false;
    }
    // An object that is still a source of any connection stays in the list.
    if (object->GetDstCount() > 0) {
        mError.SetLastError(inUseError, "%s", object->GetName());
        return false;
    }
    list.RemoveAt(index);
    return true;
}

bool KFbxRootEntity::AddMaterial(KFbxMaterial* material) {
    return Add(mMaterials, material, eMaterialNotFound);
}
bool KFbxRootEntity::RemoveMaterial(KFbxMaterial* material) {
    return Remove(mMaterials, material, eMaterialNotFound, eMaterialInUse);
}
bool KFbxRootEntity::AddTexture(KFbxTexture* texture) {
    // Textures have no not-found code of their own, so eOutOfRange reports a missing texture.
    return Add(mTextures, texture, eOutOfRange);
}
bool KFbxRootEntity::RemoveTexture(KFbxTexture* texture) {
    return Remove(mTextures, texture, eOutOfRange, eTextureInUse);
}

KFbxMaterial* KFbxRootEntity::GetMaterial(int index) {
    if (index >= 0 && index < mMaterials.GetCount()) return mMaterials[index];
    mError.SetLastError(eOutOfRange, "material %d", index);
    return nullptr;
}

KFbxTexture* KFbxRootEntity::GetTexture(int index) {
    if (index >= 0 && index < mTextures.GetCount()) return mTextures[index];
    mError.SetLastError(eOutOfRange, "texture %d", index);
    return nullptr;
}

template <class T>
static bool CopyList(const KBlockArrayOf<T*>& from, KBlockArrayOf<T*>& to) {
    // The destination is emptied first; if an Add fails, it holds only the objects copied before
    // that point.
    to.SetCount(0);
    for (T* object : from)
        if (to.Add(object) < 0) return false;
    return true;
}

bool KFbxRootEntity::FillMaterialArray(KBlockArrayOf<KFbxMaterial*>& materials) const {
    return CopyList(mMaterials, materials);
}
bool KFbxRootEntity::FillTextureArray(KBlockArrayOf<KFbxTexture*>& textures) const {
    return CopyList(mTextures, textures);
}

// Scene ----------------------------------------------------------------------------------

KFbxScene::KFbxScene(KFbxSdkManager* manager)
    : mManager(manager), mCameraSettings(manager, this), mError(kSceneTexts, eErrorCount) {
    // Creation may fail and leave these null; IsComplete reports that case.
    mRootEntity.mRootNode = manager->CreateKFbxNode("RootNode");
    mCameraSwitcher = manager->CreateKFbxNode(kCameraSwitcherName);
    if (mCameraSwitcher) mCameraSwitcher->SetNodeAttribute(manager->CreateKFbxCameraSwitcher());
    // Gives the new switcher the same name, visibility and shading that DestroyContent restores
    // later.
    ResetCameraSwitcher();
    mCameraSettings.CreateProducerCameras();
}

bool KFbxScene::IsComplete() const {
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_CAMERA_COUNT; ++i)
        if (!mCameraSettings.GetProducerCamera(i)) return false;
    // False when any node, camera or attribute the constructor asked the manager for is missing.
    return GetRootNode() && mCameraSwitcher && mCameraSwitcher->GetNodeAttribute();
}

KFbxScene::~KFbxScene() {
    // Frees only the take records; the nodes and other content are not destroyed here.
    RemoveAllTakeInfo();
}

void KFbxScene::ResetCameraSwitcher() {
    if (!mCameraSwitcher) return;
    mCameraSwitcher->SetName(kCameraSwitcherName);
    mCameraSwitcher->SetVisibility(false);
    mCameraSwitcher->SetShadingMode(1);
    if (KFbxCameraSwitcher* switcher = mCameraSwitcher->GetCameraSwitcher()) switcher->Reset();
}

void KFbxScene::DestroyContent(bool destroyNodes) {
    if (KFbxNode* root = GetRootNode()) {
        // Children are taken from last to first so the indices of those still to remove stay
        // valid. With destroyNodes false, they are only detached.
        for (int i = root->GetChildCount() - 1; i >= 0; --i) {
            KFbxNode* child = root->RemoveChild(root->GetChild(i));
            if (destroyNodes) mManager->DestroyKFbxNode(child, true);
        }
        while (root->GetTakeNodeCount() > 1) root->RemoveTakeNode(root->GetTakeNodeCount() - 1);
    }
    ResetCameraSwitcher();
    if (mCameraSwitcher) {
        while (mCameraSwitcher->GetTakeNodeCount() > 1)
            mCameraSwitcher->RemoveTakeNode(mCameraSwitcher->GetTakeNodeCount() - 1);
    }
    // The lists are only emptied; the materials and textures themselves are not destroyed here.
    mRootEntity.mMaterials.SetCount(0);
    mRootEntity.mTextures.SetCount(0);
    if (KFbxSceneInfo* info = mSceneInfo) {
        // The pointer is cleared before the manager is called, so the scene no longer refers to
        // the info whatever the manager does with it.
        mSceneInfo = nullptr;
        mManager->DestroyKFbxSceneInfo(info);  // one made elsewhere is let go
    }
    DestroyGenericObjects();
    DestroyPoses();
    mLightSettings.RestoreDefaultSettings();
    mCameraSettings.RestoreDefaultSettings();
    mTimeSettings.RestoreDefaultSettings();
    mCurrentTake = "";
    RemoveAllTakeInfo();
}

// A pose the manager does not hold (it was made elsewhere) is let go.
void KFbxScene::DestroyPoses() {
    // Always takes the last pose. A pose the manager destroys leaves the list through its own
    // destructor; any other pose is removed explicitly, so the count falls on every pass and the
    // loop ends.
    while (int n = mPoses.GetCount()) {
        KFbxPose* pose = mPoses.Get(n - 1);
        if (!mManager->DestroyKFbxPose(pose)) mPoses.Remove(pose);
    }
}

// The first two arrays are destroyed, the third emptied. Each
// object leaves its array before it is destroyed; one the manager does not
// hold (it was made elsewhere) is let go.
void KFbxScene::DestroyGenericObjects() {
    // Objects leave their array before destruction, so ForgetObject called during it finds nothing
    // left to drop.
    for (int family = 0; family < KFbxGenericObject::eCHARACTER_POSE; ++family) {
        KBlockArrayOf<KFbxGenericObject*>& list = mObjectArrays[family];
        while (int n = list.GetCount()) {
            KFbxGenericObject* object = list[n - 1];
            list.RemoveAt(n - 1);
            mManager->DestroyKFbxGenericObject(object);
        }
    }
    mObjectArrays[KFbxGenericObject::eCHARACTER_POSE].Clear();
}

bool KFbxScene::AddGenericObject(KFbxGenericObject* object) {
    if (!object) return false;
    // Each object goes in the array of its family; an object already there answers false.
    KBlockArrayOf<KFbxGenericObject*>& list = mObjectArrays[object->GetFamily()];
    return list.Find(object) < 0 && list.Add(object) >= 0;
}

bool KFbxScene::RemoveGenericObject(KFbxGenericObject* object) {
    if (!object) return false;
    KBlockArrayOf<KFbxGenericObject*>& list = mObjectArrays[object->GetFamily()];
    const int index = list.Find(object);
    if (index < 0) return false;
    list.RemoveAt(index);
    return true;
}

int KFbxScene::GetGenericObjectCount(int family) const {
    // An unknown family counts as empty.
    return family >= 0 && family < KFbxGenericObject::eFAMILY_COUNT
               ? mObjectArrays[family].GetCount()
               : 0;
}

KFbxGenericObject* KFbxScene::GetGenericObject(int family, int index) const {
    if (family < 0 || family >= KFbxGenericObject::eFAMILY_COUNT) return nullptr;
    const KBlockArrayOf<KFbxGenericObject*>& list = mObjectArrays[family];
    return index >= 0 && index < list.GetCount() ? list[index] : nullptr;
}

void KFbxScene::SetSceneInfo(KFbxSceneInfo* info) {
    // Without this check, setting the current info again would destroy it while it stays in use.
    if (info == mSceneInfo) return;
    KFbxSceneInfo* former = mSceneInfo;
    mSceneInfo = info;
    // The former info is destroyed only after the new one is in place.
    if (former) mManager->DestroyKFbxSceneInfo(former);
}

void KFbxScene::Clear() {
    DestroyContent(true);
}

void KFbxScene::ForgetNode(const KFbxNode* node) {
    // Once a pointer here is null, GetRootNode and ResetCameraSwitcher see no node.
    if (node == mRootEntity.mRootNode) mRootEntity.mRootNode = nullptr;
    if (node == mCameraSwitcher) mCameraSwitcher = nullptr;
    mCameraSettings.ForgetNode(node);
}

void KFbxScene::ForgetObject(const KFbxObject* object) {
    // The loops run backwards so that RemoveAt does not skip the next element; every match is
    // removed. The object is dropped from the lists but not destroyed.
    for (int i = mRootEntity.mMaterials.GetCount() - 1; i >= 0; --i)
        if (static_cast<const KFbxObject*>(mRootEntity.mMaterials[i]) == object)
            mRootEntity.mMaterials.RemoveAt(i);
    for (int i = mRootEntity.mTextures.GetCount() - 1; i >= 0; --i)
        if (static_cast<const KFbxObject*>(mRootEntity.mTextures[i]) == object)
            mRootEntity.mTextures.RemoveAt(i);
    for (KBlockArrayOf<KFbxGenericObject*>& list : mObjectArrays)
        for (int i = list.GetCount() - 1; i >= 0; --i)
            if (static_cast<const KFbxObject*>(list[i]) == object) list.RemoveAt(i);
    if (static_cast<const KFbxObject*>(mSceneInfo) == object) mSceneInfo = nullptr;
}

void KFbxScene::SetCurrentTake(const char* name) {
    mCurrentTake = name ? name : "";
    auto select = [name](KFbxNode* node) {
        // A null name, or a node with no take node of that name, falls back to take node 0.
        int index = name ? node->FindTakeNode(name) : -1;
        node->SetCurrentTakeNode(index < 0 ? 0 : index);
        return true;
    };
    // WalkBelow skips the root itself, so the root and the switcher node are selected separately.
    WalkBelow(GetRootNode(), select);
    if (GetRootNode()) select(GetRootNode());
    if (mCameraSwitcher) select(mCameraSwitcher);
}

// Take information ------------------------------------------------------------------------

int KFbxScene::FindTakeInfo(const char* name) const {
    // A null name finds nothing; names must match exactly under Compare.
    for (int i = 0; name && i < mTakeInfo.GetCount(); ++i)
        if (mTakeInfo[i]->mName.Compare(name) == 0) return i;
    return -1;
}

bool KFbxScene::SetTakeInfo(const KFbxTakeInfo& info) {
    if (info.mName.IsEmpty()) {
        mError.SetLastError(eTakeError, "A take needs a name");
        return false;
    }
    // A take with the same name is overwritten in place, keeping its record pointer and its index.
    int index = FindTakeInfo(info.mName);
    if (index >= 0) {
        *mTakeInfo[index] = info;
        return true;
    }
    KFbxTakeInfo* copy = KNew<KFbxTakeInfo>(info);
    // The copy is freed if it cannot be stored, so a failure leaks nothing.
    if (!copy || mTakeInfo.Add(copy) < 0) {
        KDelete(copy);
        mError.SetLastError(eTakeError, "Out of memory for a take");
        return false;
    }
    return true;
}

KFbxTakeInfo* KFbxScene::GetTakeInfo(int index) {
    if (index < 0 || index >= mTakeInfo.GetCount()) {
        mError.SetLastError(eTakeError, "No take at index %d", index);
        return nullptr;
    }
    return mTakeInfo[index];
}

KFbxTakeInfo* KFbxScene::GetTakeInfo(const char* name) {
    int index = FindTakeInfo(name);
    if (index < 0) {
        mError.SetLastError(eTakeError, "Unknown take %s", name ? name : "(null)");
        return nullptr;
    }
    return mTakeInfo[index];
}

bool KFbxScene::RemoveTakeInfo(const char* name) {
    int index = FindTakeInfo(name);
    if (index < 0) {
        mError.SetLastError(eTakeError, "Unknown take %s", name ? name : "(null)");
        return false;
    }
    // Pointers returned earlier by GetTakeInfo for this take become invalid.
    KDelete(mTakeInfo[index]);
    mTakeInfo.RemoveAt(index);
    return true;
}

void KFbxScene::RemoveAllTakeInfo() {
    for (KFbxTakeInfo* info : mTakeInfo) KDelete(info);
    mTakeInfo.Clear();
}
