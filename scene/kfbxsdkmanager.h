#pragma once
// KFbxSdkManager: the factory and owner of every scene object. Scenes, nodes,
// node attributes and generic nodes are made through it, listed per kind in
// order of creation, found by name and destroyed through it; destroying the
// manager destroys everything it made. An object is always taken out of every
// structure that refers to it (its parent and children, its node or
// attribute, a scene) before it is deleted.
#include "base/kblockarray.h"
#include "base/kerror.h"

class KFbxCameraSwitcher;
class KFbxGenericNode;
class KFbxMarker;
class KFbxMaterial;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxNull;
class KFbxOpticalReference;
class KFbxScene;
class KFbxSkeleton;
class KFbxTexture;
class KFbxVideo;

class KFbxSdkManager {
  public:
    enum EError { eObjectNotFound, eErrorCount };

    KFbxSdkManager();
    // Destroys the scenes, then every object left, each kind from the last made.
    ~KFbxSdkManager();
    KFbxSdkManager(const KFbxSdkManager&) = delete;
    KFbxSdkManager& operator=(const KFbxSdkManager&) = delete;

    // A manager from the toolkit's allocator (null when memory runs out), and
    // its destruction.
    static KFbxSdkManager* Create();
    void Destroy();

    KError& GetError() { return mError; }

    // Creation: null when memory runs out. Names are stored with the kind's
    // prefix ("Model::" for nodes, none for generic nodes).
    KFbxScene* CreateKFbxScene();
    KFbxNode* CreateKFbxNode(const char* name);
    KFbxNull* CreateKFbxNull();
    KFbxMarker* CreateKFbxMarker();
    KFbxSkeleton* CreateKFbxSkeleton();
    KFbxOpticalReference* CreateKFbxOpticalReference();
    KFbxCameraSwitcher* CreateKFbxCameraSwitcher();
    KFbxMaterial* CreateKFbxMaterial(const char* name);
    KFbxTexture* CreateKFbxTexture(const char* name);
    KFbxVideo* CreateKFbxVideo(const char* name);
    KFbxGenericNode* CreateKFbxGenericNode(const char* name);

    // Destruction: false with "Object not found" for an object this manager
    // does not hold. A scene is cleared first; with `recursive` the nodes of
    // its tree are destroyed, without it they are let go (and stay with the
    // manager). A node is taken out of the tree and its attribute detached;
    // with `recursive` its descendants are destroyed first and its attribute
    // and theirs are destroyed too.
    bool DestroyKFbxScene(KFbxScene* scene, bool recursive = false);
    bool DestroyKFbxNode(KFbxNode* node, bool recursive = false);
    bool DestroyKFbxNodeAttribute(KFbxNodeAttribute* attribute);
    // Materials and textures also leave the scenes that list them.
    bool DestroyKFbxMaterial(KFbxMaterial* material);
    bool DestroyKFbxTexture(KFbxTexture* texture);
    bool DestroyKFbxVideo(KFbxVideo* video);
    bool DestroyKFbxGenericNode(KFbxGenericNode* node);

    // The first object, in creation order, whose stored name is the kind's
    // prefix followed by `name`; null when none.
    KFbxNode* FindNode(const char* name) const;
    KFbxMaterial* FindMaterial(const char* name) const;
    KFbxTexture* FindTexture(const char* name) const;
    KFbxVideo* FindVideo(const char* name) const;
    KFbxGenericNode* FindGenericNode(const char* name) const;

    int GetSceneCount() const { return mScenes.GetCount(); }
    int GetNodeCount() const { return mNodes.GetCount(); }
    int GetNodeAttributeCount() const { return mAttributes.GetCount(); }
    int GetMaterialCount() const { return mMaterials.GetCount(); }
    int GetTextureCount() const { return mTextures.GetCount(); }
    int GetVideoCount() const { return mVideos.GetCount(); }
    int GetGenericNodeCount() const { return mGenericNodes.GetCount(); }

  private:
    template <class T>
    T* Adopt(KBlockArrayOf<T*>& list, T* object);
    template <class T>
    bool Release(KBlockArrayOf<T*>& list, T* object);
    // Deletes one node this manager holds; with its attribute when asked.
    void DeleteNode(KFbxNode* node, bool withAttribute);

    KBlockArrayOf<KFbxScene*> mScenes{16};
    KBlockArrayOf<KFbxNode*> mNodes{16};
    KBlockArrayOf<KFbxNodeAttribute*> mAttributes{16};
    KBlockArrayOf<KFbxMaterial*> mMaterials{16};
    KBlockArrayOf<KFbxTexture*> mTextures{16};
    KBlockArrayOf<KFbxVideo*> mVideos{16};
    KBlockArrayOf<KFbxGenericNode*> mGenericNodes{16};
    KError mError;
};
