#pragma once
// KFbxScene: what importers fill and exporters read. A scene holds a root
// entity (the root node, under which the node tree hangs, and the scene's
// node queries), a camera-switcher node outside the tree, the global light,
// camera and time settings (with the seven producer cameras, also outside the
// tree), the poses, the objects of the characters, constraints and
// control-sets family (three object arrays, one per family), the scene
// information, the current take name and the take information.
//
// Scenes are made and destroyed by the SDK manager only; so are the nodes
// they hold.
#include "base/kblockarray.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"
#include "scene/kfbxglobalsettings.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxthumbnail.h"

class KFbxGenericObject;
class KFbxMaterial;
class KFbxNode;
class KFbxObject;
class KFbxSceneInfo;
class KFbxSdkManager;
class KFbxTexture;

// A time span of a take. Unset (the default) when no file or caller gave one:
// the writer then writes the span of the take's keys.
struct NVX_API KFbxTakeTimeSpan {
    KTime mStart;
    KTime mStop;
    bool mSet = false;

    void Set(KTime start, KTime stop) {
        mStart = start;
        mStop = stop;
        mSet = true;
    }
};

// One take of the scene: its name, a description, the name it was imported
// under, its thumbnail picture (empty when it has none) and its local and
// reference time spans (the Takes block's LocalTime and ReferenceTime).
struct NVX_API KFbxTakeInfo {
    KString mName;
    KString mDescription;
    KString mImportName;
    KFbxThumbnail mThumbnail;
    KFbxTakeTimeSpan mLocalTimeSpan;
    KFbxTakeTimeSpan mReferenceTimeSpan;
};

// Owns the scene's root node and answers the scene's node, material and
// texture queries. Materials and textures belong to the manager; the entity
// lists those the scene uses.
class NVX_API KFbxRootEntity {
  public:
    enum EError {
        eTakeError,
        eNodeIsNull,
        eNodeAlreadyOwned,
        eNodeNotOwned,
        eOutOfRange,
        eMaterialInUse,
        eMaterialNotFound,
        eTextureInUse,
        eErrorCount
    };

    KFbxRootEntity();
    KError& GetError() { return mError; }
    KFbxNode* GetRootNode() const { return mRootNode; }

    // Every node of the tree below the root, depth-first with children in
    // order (the root itself is not counted).
    int GetNodeCount() const;
    // Null with "Parameter is out of range." outside 0..count-1. Walks the
    // tree: use FillNodeArray to visit every node.
    KFbxNode* GetNode(int index);
    // Replaces the content of `nodes` with every node below the root, in the
    // order of GetNode. False when memory runs out (the array then holds the
    // nodes found so far).
    bool FillNodeArray(KBlockArrayOf<KFbxNode*>& nodes) const;

    // Appends a material. False for null ("Material not found.") or one
    // already listed ("Node is already owned by the entity.").
    bool AddMaterial(KFbxMaterial* material);
    // False for one not listed ("Material not found.") and for one still in
    // use, i.e. connected to something ("Material still in use.").
    bool RemoveMaterial(KFbxMaterial* material);
    int GetMaterialCount() const { return mMaterials.GetCount(); }
    // Null with "Parameter is out of range." outside 0..count-1.
    KFbxMaterial* GetMaterial(int index);
    bool FillMaterialArray(KBlockArrayOf<KFbxMaterial*>& materials) const;

    // As for materials, with "Parameter is out of range." for a null texture
    // or one not listed, and "Texture still in use." for a connected one.
    bool AddTexture(KFbxTexture* texture);
    bool RemoveTexture(KFbxTexture* texture);
    int GetTextureCount() const { return mTextures.GetCount(); }
    KFbxTexture* GetTexture(int index);
    bool FillTextureArray(KBlockArrayOf<KFbxTexture*>& textures) const;

  private:
    friend class KFbxScene;
    template <class T>
    bool Add(KBlockArrayOf<T*>& list, T* object, int missingError);
    template <class T>
    bool Remove(KBlockArrayOf<T*>& list, T* object, int missingError, int inUseError);

    KFbxNode* mRootNode = nullptr;
    KBlockArrayOf<KFbxMaterial*> mMaterials{16};
    KBlockArrayOf<KFbxTexture*> mTextures{16};
    KError mError;
};

class NVX_API KFbxScene {
  public:
    enum EError { eTakeError, eErrorCount };

    KFbxSdkManager* GetFbxSdkManager() const { return mManager; }
    KError& GetError() { return mError; }

    KFbxRootEntity& GetRootEntity() { return mRootEntity; }
    KFbxNode* GetRootNode() const { return mRootEntity.GetRootNode(); }
    int GetNodeCount() const { return mRootEntity.GetNodeCount(); }
    KFbxNode* GetNode(int index) { return mRootEntity.GetNode(index); }
    bool FillNodeArray(KBlockArrayOf<KFbxNode*>& nodes) const {
        return mRootEntity.FillNodeArray(nodes);
    }

    int GetMaterialCount() const { return mRootEntity.GetMaterialCount(); }
    KFbxMaterial* GetMaterial(int index) { return mRootEntity.GetMaterial(index); }
    bool AddMaterial(KFbxMaterial* material) { return mRootEntity.AddMaterial(material); }
    bool RemoveMaterial(KFbxMaterial* material) { return mRootEntity.RemoveMaterial(material); }
    bool FillMaterialArray(KBlockArrayOf<KFbxMaterial*>& materials) const {
        return mRootEntity.FillMaterialArray(materials);
    }
    int GetTextureCount() const { return mRootEntity.GetTextureCount(); }
    KFbxTexture* GetTexture(int index) { return mRootEntity.GetTexture(index); }
    bool AddTexture(KFbxTexture* texture) { return mRootEntity.AddTexture(texture); }
    bool RemoveTexture(KFbxTexture* texture) { return mRootEntity.RemoveTexture(texture); }
    bool FillTextureArray(KBlockArrayOf<KFbxTexture*>& textures) const {
        return mRootEntity.FillTextureArray(textures);
    }

    // The camera-switcher node: invisible, shading mode 1, not in the tree.
    KFbxNode* GetCameraSwitcher() const { return mCameraSwitcher; }

    KFbxGlobalLightSettings& GetGlobalLightSettings() { return mLightSettings; }
    KFbxGlobalCameraSettings& GetGlobalCameraSettings() { return mCameraSettings; }
    KFbxGlobalTimeSettings& GetGlobalTimeSettings() { return mTimeSettings; }

    // Poses: the scene lists them (the manager owns them), and a bind pose
    // checks its entries against the scene's other bind poses. AddPose moves
    // a pose from any other scene; false for null or when memory runs out.
    bool AddPose(KFbxPose* pose) { return mPoses.Add(pose) >= 0; }
    int GetPoseCount() const { return mPoses.GetCount(); }
    // Null outside 0..count-1.
    KFbxPose* GetPose(int index) const { return mPoses.Get(index); }

    // The objects of the characters, constraints and control-sets family, in
    // the array of their family (KFbxGenericObject::EFamily: constraints and
    // characters, control set plugs, character poses); the manager owns them.
    // Adding moves nothing from other scenes; false for null, for an object
    // already held or when memory runs out. Removing lets the object go.
    bool AddGenericObject(KFbxGenericObject* object);
    bool RemoveGenericObject(KFbxGenericObject* object);
    // 0 for a family out of range.
    int GetGenericObjectCount(int family) const;
    // Null outside 0..count-1.
    KFbxGenericObject* GetGenericObject(int family, int index) const;

    // The scene information object (null by default); the manager owns it.
    // Setting another destroys the one held before through the manager.
    KFbxSceneInfo* GetSceneInfo() const { return mSceneInfo; }
    void SetSceneInfo(KFbxSceneInfo* info);

    // "" until a take is made current.
    const char* GetCurrentTakeName() const { return mCurrentTake.Buffer(); }
    // Stores the name and makes the take node of that name current in every
    // node of the tree and in the camera switcher (the default take node where
    // a node has none of that name). Null selects the default take ("").
    void SetCurrentTake(const char* name);

    // Adds an entry, or replaces the one of the same name. False for an empty
    // name ("Take error.") or when memory runs out.
    bool SetTakeInfo(const KFbxTakeInfo& info);
    int GetTakeInfoCount() const { return mTakeInfo.GetCount(); }
    // Null with "Take error." outside 0..count-1 or for an unknown name.
    KFbxTakeInfo* GetTakeInfo(int index);
    KFbxTakeInfo* GetTakeInfo(const char* name);
    bool RemoveTakeInfo(const char* name);

    // Destroys the content of the root node (children and take nodes but the
    // default one), resets the camera switcher, empties the material and
    // texture lists (the manager keeps the objects), destroys the scene
    // information, the constraints, characters and control set plugs, lets
    // the character poses go (the manager keeps them), destroys the poses, and
    // resets the settings (the producer cameras stay, reset), the current take
    // name and the take information.
    void Clear();

  private:
    friend class KFbxSdkManager;
    explicit KFbxScene(KFbxSdkManager* manager);
    ~KFbxScene();
    KFbxScene(const KFbxScene&) = delete;
    KFbxScene& operator=(const KFbxScene&) = delete;

    // Whether the root, the camera switcher with its attribute and the seven
    // producer cameras were all made.
    bool IsComplete() const;
    // The manager destroys the scene's nodes: destroyNodes false lets the
    // root's children go instead of destroying them.
    void DestroyContent(bool destroyNodes);
    void DestroyPoses();
    void DestroyGenericObjects();
    // A node is being destroyed: no part of the scene may keep it.
    void ForgetNode(const KFbxNode* node);
    // A material, texture, generic object or scene information object is
    // being destroyed: it leaves the lists.
    void ForgetObject(const KFbxObject* object);
    void ResetCameraSwitcher();
    void RemoveAllTakeInfo();
    int FindTakeInfo(const char* name) const;

    KFbxSdkManager* mManager;
    KFbxRootEntity mRootEntity;
    KFbxNode* mCameraSwitcher = nullptr;
    KFbxGlobalLightSettings mLightSettings;
    KFbxGlobalCameraSettings mCameraSettings;
    KFbxGlobalTimeSettings mTimeSettings;
    KFbxPoseList mPoses;
    KBlockArrayOf<KFbxGenericObject*> mObjectArrays[3];  // one per family, growth step 16
    KFbxSceneInfo* mSceneInfo = nullptr;
    KString mCurrentTake;
    KBlockArrayOf<KFbxTakeInfo*> mTakeInfo{16};
    KError mError;
};
