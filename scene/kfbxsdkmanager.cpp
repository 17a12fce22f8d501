/*
 * Makes every scene object and records it in a list for its kind; objects adopted with a destroy
 * function go in a separate list. Each Destroy call first checks through Release that the object
 * is in its kind's list, reporting "Object not found" with its address otherwise. It then has
 * scenes, poses, links or node attributes drop their references to the object, and only then
 * deletes it. Scenes are placement-constructed in KMalloc memory, so DeleteScene must run their
 * destructor by hand and free them with KFree. Find calls match a name against stored names that
 * carry a kind prefix.
 */
#include "scene/kfbxsdkmanager.h"

#include <cstring>

#include "base/kalloc.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxopticalreference.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

// The only error text, indexed by eObjectNotFound; each report adds the object's address through
// "%p".
const char* const kErrorTexts[KFbxSdkManager::eErrorCount] = {"Object not found"};

// Index of an object in a list, searched from the end (objects made last tend
// to be destroyed first); -1 when absent.
template <class T>
int IndexOf(const KBlockArrayOf<T*>& list, const T* object) {
    // For a list [a, b, a], IndexOf(a) is 2, the last occurrence.
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list[i] == object) return i;
    return -1;
}

// The first object whose stored name is prefix + name.
template <class T>
T* FindByName(const KBlockArrayOf<T*>& list, const char* prefix, const char* name) {
    // A null name matches nothing, and the list is not scanned.
    if (!name) return nullptr;
    size_t prefixLength = strlen(prefix);
    // Scans from the front, so when two objects share a name the one listed first is returned.
    for (T* object : list) {
        const char* stored = object->GetName();
        // The stored name must start with the prefix and its remainder must equal the name
        // exactly. With "Model::" and "Cube", "Model::Cube" matches, but "Model::Cube1" and "Cube"
        // do not.
        if (strncmp(stored, prefix, prefixLength) == 0 && strcmp(stored + prefixLength, name) == 0)
            return object;
    }
    return nullptr;
}

}  // namespace

KFbxSdkManager::KFbxSdkManager() : mError(kErrorTexts, eErrorCount) {}

// The referring kinds go before the kinds they refer to: by the time nodes,
// materials and textures are destroyed there are no poses, links or
// geometries left to search for references to them.
KFbxSdkManager::~KFbxSdkManager() {
    while (int n = mOwned.GetCount()) DestroyOwned(mOwned[n - 1].mObject);
    while (int n = mPoses.GetCount()) DestroyKFbxPose(mPoses[n - 1]);
    while (int n = mConverters.GetCount()) DestroyKFbxGeometryConverter(mConverters[n - 1]);
    while (int n = mScenes.GetCount()) DestroyKFbxScene(mScenes[n - 1], false);
    while (int n = mGenericObjects.GetCount()) DestroyKFbxGenericObject(mGenericObjects[n - 1]);
    while (int n = mSceneInfos.GetCount()) DestroyKFbxSceneInfo(mSceneInfos[n - 1]);
    while (int n = mAttributes.GetCount()) DestroyKFbxNodeAttribute(mAttributes[n - 1]);
    while (int n = mLinks.GetCount()) DestroyKFbxLink(mLinks[n - 1]);
    while (int n = mDeformers.GetCount()) DestroyKFbxDeformer(mDeformers[n - 1]);
    while (int n = mNodes.GetCount()) DeleteNode(mNodes[n - 1], false);
    while (int n = mTextures.GetCount()) DestroyKFbxTexture(mTextures[n - 1]);
    while (int n = mMaterials.GetCount()) DestroyKFbxMaterial(mMaterials[n - 1]);
    while (int n = mVideos.GetCount()) DestroyKFbxVideo(mVideos[n - 1]);
    while (int n = mGenericNodes.GetCount()) DestroyKFbxGenericNode(mGenericNodes[n - 1]);
}

// False for a null object, a null destroy function or a failed append. The destroy function is not
// called on failure, so the caller still has to free the object.
bool KFbxSdkManager::AdoptOwned(void* object, OwnedDestroyFn destroy) {
    return object && destroy && mOwned.Add(Owned{object, destroy}) >= 0;
}

bool KFbxSdkManager::DestroyOwned(void* object) {
    // Scanned from the end, so when a pointer was adopted twice, the later entry is the one used.
    for (int i = mOwned.GetCount() - 1; i >= 0; --i) {
        if (mOwned[i].mObject != object) continue;
        OwnedDestroyFn destroy = mOwned[i].mDestroy;
        // The entry is removed before the callback runs, so the list no longer names the object
        // while it is being destroyed.
        mOwned.RemoveAt(i);
        destroy(object);
        return true;
    }
    // An unknown pointer destroys nothing and leaves mOwned as it was.
    mError.SetLastError(eObjectNotFound, "%p", object);
    return false;
}

// Managers are made here with KNew and freed only through Destroy, which pairs it with KDelete.
KFbxSdkManager* KFbxSdkManager::Create() {
    return KNew<KFbxSdkManager>();
}

void KFbxSdkManager::Destroy() {
    // Runs the destructor, which drains every list, and frees the manager; it must not be used
    // afterwards.
    KDelete(this);
}

template <class T>
T* KFbxSdkManager::Adopt(KBlockArrayOf<T*>& list, T* object) {
    // A null object passes through as null. When the append fails, the object is deleted and null
    // is returned, so a caller never gets an object that the manager does not list.
    if (object && list.Add(object) < 0) {
        KDelete(object);
        return nullptr;
    }
    return object;
}

template <class T>
bool KFbxSdkManager::Release(KBlockArrayOf<T*>& list, T* object) {
    // Release only takes the object out of the list. Notifying referrers and deleting are left to
    // the caller, so a second Destroy of the same pointer returns false.
    int index = object ? IndexOf(list, object) : -1;
    if (index < 0) {
        mError.SetLastError(eObjectNotFound, "%p", static_cast<const void*>(object));
        return false;
    }
    list.RemoveAt(index);
    return true;
}

// Creation --------------------------------------------------------------------------------

KFbxScene* KFbxSdkManager::CreateKFbxScene() {
    void* memory = KMalloc(sizeof(KFbxScene));
    // Placement new here pairs with the explicit destructor call and KFree in DeleteScene.
    KFbxScene* scene = memory ? new (memory) KFbxScene(this) : nullptr;
    // A scene whose root, switcher or producer cameras were not all made, or that could not be
    // listed, is torn down with recursive true. Release is skipped because it was never added to
    // mScenes.
    if (scene && (!scene->IsComplete() || mScenes.Add(scene) < 0)) {
        DeleteScene(scene, true);
        return nullptr;
    }
    return scene;
}

KFbxNode* KFbxSdkManager::CreateKFbxNode(const char* name) {
    return Adopt(mNodes, KNew<KFbxNode>(this, name));
}

template <class T>
T* KFbxSdkManager::CreateAttribute() {
    // Every attribute kind created below shares mAttributes and follows the same rule as Adopt: if
    // the append fails, the attribute is deleted and null is returned.
    T* attribute = KNew<T>(this);
    if (attribute && mAttributes.Add(attribute) < 0) {
        KDelete(attribute);
        return nullptr;
    }
    return attribute;
}

KFbxNull* KFbxSdkManager::CreateKFbxNull() {
    return CreateAttribute<KFbxNull>();
}
KFbxMarker* KFbxSdkManager::CreateKFbxMarker() {
    return CreateAttribute<KFbxMarker>();
}
KFbxSkeleton* KFbxSdkManager::CreateKFbxSkeleton() {
    return CreateAttribute<KFbxSkeleton>();
}
KFbxOpticalReference* KFbxSdkManager::CreateKFbxOpticalReference() {
    return CreateAttribute<KFbxOpticalReference>();
}
KFbxCameraSwitcher* KFbxSdkManager::CreateKFbxCameraSwitcher() {
    return CreateAttribute<KFbxCameraSwitcher>();
}
KFbxMesh* KFbxSdkManager::CreateKFbxMesh() {
    return CreateAttribute<KFbxMesh>();
}
KFbxNurb* KFbxSdkManager::CreateKFbxNurb() {
    return CreateAttribute<KFbxNurb>();
}
KFbxPatch* KFbxSdkManager::CreateKFbxPatch() {
    return CreateAttribute<KFbxPatch>();
}
KFbxShape* KFbxSdkManager::CreateKFbxShape() {
    return CreateAttribute<KFbxShape>();
}
KFbxCamera* KFbxSdkManager::CreateKFbxCamera() {
    return CreateAttribute<KFbxCamera>();
}
KFbxLight* KFbxSdkManager::CreateKFbxLight() {
    return CreateAttribute<KFbxLight>();
}

KFbxLink* KFbxSdkManager::CreateKFbxLink() {
    return Adopt(mLinks, KNew<KFbxLink>(this));
}

KFbxMaterial* KFbxSdkManager::CreateKFbxMaterial(const char* name) {
    return Adopt(mMaterials, KNew<KFbxMaterial>(this, name));
}
KFbxTexture* KFbxSdkManager::CreateKFbxTexture(const char* name) {
    return Adopt(mTextures, KNew<KFbxTexture>(this, name));
}
KFbxVideo* KFbxSdkManager::CreateKFbxVideo(const char* name) {
    return Adopt(mVideos, KNew<KFbxVideo>(this, name));
}

KFbxGenericNode* KFbxSdkManager::CreateKFbxGenericNode(const char* name) {
    return Adopt(mGenericNodes, KNew<KFbxGenericNode>(this, name));
}

KFbxGenericObject* KFbxSdkManager::CreateKFbxGenericObject(const char* kindName, const char* name,
                                                           const char* subType,
                                                           const char* prefix) {
    // The object joins no scene here; KFbxScene::AddGenericObject files it by family.
    return Adopt(mGenericObjects, KNew<KFbxGenericObject>(this, kindName, name, subType, prefix));
}

KFbxSceneInfo* KFbxSdkManager::CreateKFbxSceneInfo(const char* name) {
    // The object joins no scene here; a scene holds it only after SetSceneInfo.
    return Adopt(mSceneInfos, KNew<KFbxSceneInfo>(this, name));
}

KFbxDeformer* KFbxSdkManager::CreateKFbxDeformer(const char* name, const char* kindWord) {
    return Adopt(mDeformers, KNew<KFbxDeformer>(this, name, kindWord));
}

KFbxPose* KFbxSdkManager::CreateKFbxPose(const char* name, bool isBindPose) {
    // The pose is not in any scene's pose list until KFbxScene::AddPose.
    return Adopt(mPoses, KNew<KFbxPose>(this, name, isBindPose));
}

KFbxGeometryConverter* KFbxSdkManager::CreateKFbxGeometryConverter() {
    return Adopt(mConverters, KNew<KFbxGeometryConverter>(this));
}

// Destruction ------------------------------------------------------------------------------

bool KFbxSdkManager::DestroyKFbxScene(KFbxScene* scene, bool recursive) {
    // A scene not made by this manager, or already destroyed, is refused before anything is
    // touched.
    if (!Release(mScenes, scene)) return false;
    DeleteScene(scene, recursive);
    return true;
}

// The scene's own nodes (root, camera switcher, producer cameras) go with it,
// with their attributes.
void KFbxSdkManager::DeleteScene(KFbxScene* scene, bool recursive) {
    // The content goes first; with recursive false the root's children are let go rather than
    // destroyed. The scene's own nodes follow, each destroyed recursively along with its
    // attribute.
    scene->DestroyContent(recursive);
    KFbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_CAMERA_COUNT; ++i) {
        if (KFbxNode* node = cameras.GetProducerCameraNode(i)) DestroyKFbxNode(node, true);
    }
    if (KFbxNode* switcher = scene->GetCameraSwitcher()) DestroyKFbxNode(switcher, true);
    // The root goes last, after DestroyContent has dealt with its children.
    if (KFbxNode* root = scene->GetRootNode()) DestroyKFbxNode(root, true);
    // The address is kept before the destructor runs, because the memory came from KMalloc and is
    // handed back to KFree.
    void* memory = scene;
    scene->~KFbxScene();
    KFree(memory);
}

void KFbxSdkManager::DeleteNode(KFbxNode* node, bool withAttribute) {
    // With withAttribute false, the attribute is neither detached nor destroyed here.
    if (withAttribute) {
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        // The node is detached from its attribute before the attribute is destroyed, so the node
        // no longer points at it.
        node->SetNodeAttribute(nullptr);
        if (attribute) DestroyKFbxNodeAttribute(attribute);
    }
    // A node missing from mNodes is still deleted; only its list entry is skipped.
    int index = IndexOf(mNodes, node);
    if (index >= 0) mNodes.RemoveAt(index);
    // Each scene, pose and link drops the node before its memory goes, so none keeps a pointer to
    // it.
    for (KFbxScene* scene : mScenes) scene->ForgetNode(node);
    for (KFbxPose* pose : mPoses) pose->ForgetNode(node);
    for (KFbxLink* link : mLinks) link->ForgetNode(node);
    KDelete(node);
}

void KFbxSdkManager::ForgetInAttributes(const void* object) {
    // Each attribute is asked to drop any reference to the object, as geometries do for shapes,
    // links, deformers, materials and textures.
    for (KFbxNodeAttribute* attribute : mAttributes) attribute->ForgetReference(object);
}

bool KFbxSdkManager::DestroyKFbxNode(KFbxNode* node, bool recursive) {
    // Only nodes listed by this manager are accepted; a null or unknown node gets the error and
    // returns false.
    if (!node || IndexOf(mNodes, node) < 0) {
        mError.SetLastError(eObjectNotFound, "%p", static_cast<const void*>(node));
        return false;
    }
    if (recursive) {
        // Descendants level by level, each after its parent; destroyed from
        // the last, children go before their parents whatever the depth.
        // Nodes of another manager are only let go.
        KBlockArrayOf<KFbxNode*> below(64);
        // Gathers the descendants breadth-first. For root R with children A and B, where A has
        // child C, below is [A, B, C]; C, B and A are then destroyed in that order, and R last.
        for (int c = 0; c < node->GetChildCount(); ++c) below.Add(node->GetChild(c));
        for (int i = 0; i < below.GetCount(); ++i) {
            // GetCount is read on each pass, so children appended during the loop are scanned too.
            for (int c = 0; c < below[i]->GetChildCount(); ++c) below.Add(below[i]->GetChild(c));
        }
        for (int i = below.GetCount() - 1; i >= 0; --i) {
            // Nodes not listed by this manager are left alive.
            if (IndexOf(mNodes, below[i]) >= 0) DeleteNode(below[i], true);
        }
    }
    // A non-recursive call destroys only the node and leaves its attribute alive.
    DeleteNode(node, recursive);
    return true;
}

bool KFbxSdkManager::DestroyKFbxNodeAttribute(KFbxNodeAttribute* attribute) {
    if (!Release(mAttributes, attribute)) return false;
    // Among attributes only shapes are referred to (by geometries).
    if (KFbxShape* shape = dynamic_cast<KFbxShape*>(attribute))
        ForgetInAttributes(static_cast<const void*>(shape));
    KDelete(attribute);  // it leaves its node first
    return true;
}

bool KFbxSdkManager::DestroyKFbxLink(KFbxLink* link) {
    if (!Release(mLinks, link)) return false;
    // Attributes that refer to the link drop it before it is deleted.
    ForgetInAttributes(static_cast<const void*>(link));
    KDelete(link);
    return true;
}

bool KFbxSdkManager::DestroyKFbxMaterial(KFbxMaterial* material) {
    if (!Release(mMaterials, material)) return false;
    // Each scene first takes the material out of its material list, then each attribute drops its
    // references to it.
    for (KFbxScene* scene : mScenes) scene->ForgetObject(material);
    ForgetInAttributes(static_cast<const void*>(material));
    KDelete(material);
    return true;
}

bool KFbxSdkManager::DestroyKFbxTexture(KFbxTexture* texture) {
    if (!Release(mTextures, texture)) return false;
    // The same order as for materials: scene texture lists first, then attribute references.
    for (KFbxScene* scene : mScenes) scene->ForgetObject(texture);
    ForgetInAttributes(static_cast<const void*>(texture));
    KDelete(texture);
    return true;
}

bool KFbxSdkManager::DestroyKFbxVideo(KFbxVideo* video) {
    // No scene or attribute is told before a video is deleted; the same holds for generic nodes
    // and geometry converters.
    if (!Release(mVideos, video)) return false;
    KDelete(video);
    return true;
}

bool KFbxSdkManager::DestroyKFbxGenericNode(KFbxGenericNode* node) {
    if (!Release(mGenericNodes, node)) return false;
    KDelete(node);
    return true;
}

bool KFbxSdkManager::DestroyKFbxGenericObject(KFbxGenericObject* object) {
    if (!Release(mGenericObjects, object)) return false;
    // Each scene takes the object out of its family array before it is deleted.
    for (KFbxScene* scene : mScenes) scene->ForgetObject(object);
    KDelete(object);  // its connections are undone
    return true;
}

bool KFbxSdkManager::DestroyKFbxSceneInfo(KFbxSceneInfo* info) {
    if (!Release(mSceneInfos, info)) return false;
    // A scene that holds this object as its scene information lets it go, so GetSceneInfo does not
    // return it afterwards.
    for (KFbxScene* scene : mScenes) scene->ForgetObject(info);
    KDelete(info);
    return true;
}

bool KFbxSdkManager::DestroyKFbxDeformer(KFbxDeformer* deformer) {
    if (!Release(mDeformers, deformer)) return false;
    // Attributes that refer to the deformer drop it before it is deleted.
    ForgetInAttributes(static_cast<const void*>(deformer));
    KDelete(deformer);  // its connections (the cluster's node) are undone
    return true;
}

bool KFbxSdkManager::DestroyKFbxPose(KFbxPose* pose) {
    if (!Release(mPoses, pose)) return false;
    KDelete(pose);  // it leaves its scene's pose list
    return true;
}

bool KFbxSdkManager::DestroyKFbxGeometryConverter(KFbxGeometryConverter* converter) {
    if (!Release(mConverters, converter)) return false;
    KDelete(converter);
    return true;
}

// Lookup ------------------------------------------------------------------------------------

KFbxNode* KFbxSdkManager::FindNode(const char* name) const {
    // Node names are stored with the "Model::" prefix, so FindNode("Cube") finds "Model::Cube".
    return FindByName(mNodes, "Model::", name);
}

KFbxMaterial* KFbxSdkManager::FindMaterial(const char* name) const {
    return FindByName(mMaterials, "Material::", name);
}
KFbxTexture* KFbxSdkManager::FindTexture(const char* name) const {
    return FindByName(mTextures, "Texture::", name);
}
KFbxVideo* KFbxSdkManager::FindVideo(const char* name) const {
    return FindByName(mVideos, "Video::", name);
}

KFbxGenericNode* KFbxSdkManager::FindGenericNode(const char* name) const {
    // No prefix is stripped here: the whole stored name is compared with the given name.
    return FindByName(mGenericNodes, "", name);
}
