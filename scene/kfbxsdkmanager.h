#pragma once
// KFbxSdkManager: the factory and owner of every scene object. Scenes, nodes,
// node attributes, links, materials, textures, videos, deformers, poses,
// generic nodes, generic objects (characters, constraints, control sets),
// scene information objects and geometry converters are made through it, listed per kind
// in order of creation, found by name and destroyed through it; destroying the
// manager destroys everything it made.
//
// An object is always taken out of every structure that refers to it before
// it is deleted, so that no pointer to it is left behind:
// - a node leaves its parent, children, attribute and targets, the scenes
//   (root, camera switcher, producer cameras), the pose entries and the links
//   that name it (those keep the node's name, with a null node);
// - a material or texture leaves the scenes, the geometries' lists and the
//   layer elements' direct arrays (where its slot becomes null, so the
//   indices into the array keep their meaning);
// - a link, deformer or shape leaves the geometries' lists (a shape with its
//   name, property and channels);
// - an attribute leaves its node; a pose leaves its scene's pose list;
// - a generic object or scene information object leaves the scenes.
// References kept as connections (a cluster's node, a texture's video, a
// node's targets) are undone by the connection layer itself.
#include "base/kblockarray.h"
#include "base/kerror.h"
#include "base/kexport.h"

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxDeformer;
class KFbxGenericNode;
class KFbxGenericObject;
class KFbxGeometryConverter;
class KFbxLight;
class KFbxLink;
class KFbxMarker;
class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxNull;
class KFbxNurb;
class KFbxOpticalReference;
class KFbxPatch;
class KFbxPose;
class KFbxScene;
class KFbxSceneInfo;
class KFbxShape;
class KFbxSkeleton;
class KFbxTexture;
class KFbxVideo;

class NVX_API KFbxSdkManager {
  public:
    enum EError { eObjectNotFound, eErrorCount };

    KFbxSdkManager();
    // Destroys every object it made, each kind from the last made: poses and
    // converters, the scenes, then the attributes, links and deformers (the
    // objects that refer to others) before the nodes, textures, materials and
    // videos they refer to, so that no search for references is left to do.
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
    KFbxMesh* CreateKFbxMesh();
    KFbxNurb* CreateKFbxNurb();
    KFbxPatch* CreateKFbxPatch();
    KFbxShape* CreateKFbxShape();
    KFbxCamera* CreateKFbxCamera();
    KFbxLight* CreateKFbxLight();
    KFbxLink* CreateKFbxLink();
    KFbxMaterial* CreateKFbxMaterial(const char* name);
    KFbxTexture* CreateKFbxTexture(const char* name);
    KFbxVideo* CreateKFbxVideo(const char* name);
    KFbxGenericNode* CreateKFbxGenericNode(const char* name);
    // An object of the characters, constraints and control-sets family, in
    // no scene yet: its kind (the Objects field name), its name, its sub-type
    // and the prefix of its full name (null: the kind's default one); see
    // KFbxGenericObject.
    KFbxGenericObject* CreateKFbxGenericObject(const char* kindName, const char* name,
                                               const char* subType, const char* prefix = nullptr);
    // A scene information object named "SceneInfo::" + name (null:
    // "GlobalInfo"), in no scene yet.
    KFbxSceneInfo* CreateKFbxSceneInfo(const char* name = nullptr);
    // The kind word "cluster" (any case) makes a cluster, any other a skin.
    KFbxDeformer* CreateKFbxDeformer(const char* name, const char* kindWord);
    // A bind pose or a rest pose, in no scene's pose list yet.
    KFbxPose* CreateKFbxPose(const char* name, bool isBindPose);
    KFbxGeometryConverter* CreateKFbxGeometryConverter();

    // Destruction: false with "Object not found" for an object this manager
    // does not hold. A scene is cleared first; with `recursive` the nodes of
    // its tree are destroyed, without it they are let go (and stay with the
    // manager). A node is taken out of the tree and its attribute detached;
    // with `recursive` its descendants are destroyed first and its attribute
    // and theirs are destroyed too.
    bool DestroyKFbxScene(KFbxScene* scene, bool recursive = false);
    bool DestroyKFbxNode(KFbxNode* node, bool recursive = false);
    bool DestroyKFbxNodeAttribute(KFbxNodeAttribute* attribute);
    bool DestroyKFbxLink(KFbxLink* link);
    bool DestroyKFbxMaterial(KFbxMaterial* material);
    bool DestroyKFbxTexture(KFbxTexture* texture);
    bool DestroyKFbxVideo(KFbxVideo* video);
    bool DestroyKFbxGenericNode(KFbxGenericNode* node);
    bool DestroyKFbxGenericObject(KFbxGenericObject* object);
    bool DestroyKFbxSceneInfo(KFbxSceneInfo* info);
    bool DestroyKFbxDeformer(KFbxDeformer* deformer);
    bool DestroyKFbxPose(KFbxPose* pose);
    bool DestroyKFbxGeometryConverter(KFbxGeometryConverter* converter);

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
    // Null outside 0..count-1.
    KFbxGenericNode* GetGenericNode(int index) const {
        return index >= 0 && index < mGenericNodes.GetCount() ? mGenericNodes[index] : nullptr;
    }
    int GetGenericObjectCount() const { return mGenericObjects.GetCount(); }
    int GetSceneInfoCount() const { return mSceneInfos.GetCount(); }
    int GetLinkCount() const { return mLinks.GetCount(); }
    int GetDeformerCount() const { return mDeformers.GetCount(); }
    int GetPoseCount() const { return mPoses.GetCount(); }
    int GetGeometryConverterCount() const { return mConverters.GetCount(); }

    // Objects of the layers above (importers, exporters) that the manager owns
    // without knowing their classes, each kept with the function that destroys
    // it. Adopting fails only when memory runs out; destroying an object the
    // manager does not hold fails with "Object not found". Those left are
    // destroyed first, from the last adopted, when the manager is.
    using OwnedDestroyFn = void (*)(void* object);
    bool AdoptOwned(void* object, OwnedDestroyFn destroy);
    bool DestroyOwned(void* object);
    int GetOwnedCount() const { return mOwned.GetCount(); }

  private:
    template <class T>
    T* Adopt(KBlockArrayOf<T*>& list, T* object);
    template <class T>
    bool Release(KBlockArrayOf<T*>& list, T* object);
    template <class T>
    T* CreateAttribute();
    // Deletes one node this manager holds; with its attribute when asked.
    void DeleteNode(KFbxNode* node, bool withAttribute);
    // Clears a scene, destroys its own nodes and frees it (listed or not).
    void DeleteScene(KFbxScene* scene, bool recursive);
    // Drops every reference the attributes (geometries, layers) hold to an
    // object about to be destroyed.
    void ForgetInAttributes(const void* object);

    KBlockArrayOf<KFbxScene*> mScenes{16};
    KBlockArrayOf<KFbxNode*> mNodes{16};
    KBlockArrayOf<KFbxNodeAttribute*> mAttributes{16};
    KBlockArrayOf<KFbxMaterial*> mMaterials{16};
    KBlockArrayOf<KFbxTexture*> mTextures{16};
    KBlockArrayOf<KFbxVideo*> mVideos{16};
    KBlockArrayOf<KFbxGenericNode*> mGenericNodes{16};
    KBlockArrayOf<KFbxGenericObject*> mGenericObjects{16};
    KBlockArrayOf<KFbxSceneInfo*> mSceneInfos{16};
    KBlockArrayOf<KFbxLink*> mLinks{16};
    KBlockArrayOf<KFbxDeformer*> mDeformers{16};
    KBlockArrayOf<KFbxPose*> mPoses{16};
    KBlockArrayOf<KFbxGeometryConverter*> mConverters{16};
    struct Owned {
        void* mObject;
        OwnedDestroyFn mDestroy;
    };
    KBlockArrayOf<Owned> mOwned{16};
    KError mError;
};
