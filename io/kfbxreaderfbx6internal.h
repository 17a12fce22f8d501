#pragma once
// What the parts of the FBX 6 reader share: the index of the objects read, by
// full name, and the readers of property blocks and object blocks.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

class KFbx;
class KFbxGeometry;
class KFbxKeptField;
class KFbxKeptFieldList;
class KFbxNode;
class KFbxObject;
class KFbxReaderFbx6;
class KFbxScene;
class KFbxSdkManager;
class KObject;
class KProperty;
class KStreamOptionsFbx;

// The kinds of object blocks the reader knows.
enum EFbxReadKind {
    eReadModel,
    eReadMaterial,
    eReadTexture,
    eReadVideo,
    eReadGenericNode,
    eReadSceneInfo,
    eReadDeformer,
    eReadPose,
    eReadGenericObject,  // characters, constraints, control set plugs, character poses
    eReadRoot,           // "Model::Scene", the scene's root node
};

struct KFbxReadObject {
    int mKind;
    KFbxObject* mObject;  // null for the root
    KFbxNode* mNode;      // the node of a model or of the root, else null
    KObject* mProperties;
    char* mFullName;  // owned
    // A node the scene keeps outside its tree (a producer camera, the camera
    // switcher): connections do not move it into the tree.
    bool mOutsideTree;
    // A skin: the geometry of the model it deforms, once connected.
    KFbxGeometry* mGeometry = nullptr;
};

// A cluster connected under a skin, with the place of its connection.
struct KFbxReadClusterPair {
    KFbxReadObject* mCluster;
    KFbxReadObject* mSkin;
    int mOrder;
};

// Objects by full name; the first object made under a name is the one found.
struct KFbxReaderObjectIndex {
    KFbxReaderObjectIndex() = default;
    ~KFbxReaderObjectIndex();
    KFbxReaderObjectIndex(const KFbxReaderObjectIndex&) = delete;
    KFbxReaderObjectIndex& operator=(const KFbxReaderObjectIndex&) = delete;

    // False when memory runs out.
    bool Add(const char* fullName, const KFbxReadObject& object);
    // Null when no object has that name.
    KFbxReadObject* Find(const char* fullName);
    int GetCount() const { return mObjects.GetCount(); }
    KFbxReadObject& Get(int i) { return mObjects[i]; }
    void Clear();

  private:
    bool Grow();
    KFbxArray<KFbxReadObject> mObjects;     // grows geometrically
    KBlockArrayOf<int32_t> mBuckets{1024};  // object index + 1, 0 for empty
};

// Number reads that accept any numeric value type: binary files store the
// same field as I, L, F or D depending on the writer.
double KFbxReadNumber(KFbx& fbx);
int KFbxReadInteger(KFbx& fbx);
// Up to n of the remaining values of the selected field as doubles / ints
// into `out`; answers the number read.
int KFbxReadDoubles(KFbx& fbx, double* out, int n);
int KFbxReadInts(KFbx& fbx, int* out, int n);
// Selects field `name` and enters its block; false (nothing left selected)
// when there is no such field or it has no block. KFbxLeaveBlock undoes it.
bool KFbxEnterBlock(KFbx& fbx, const char* name);
void KFbxLeaveBlock(KFbx& fbx);
// All remaining values of the selected field as doubles / ints into `out`
// (resized); false when memory runs out.
bool KFbxReadDoubleArray(KFbx& fbx, KBlockArrayOf<double>& out);
bool KFbxReadIntArray(KFbx& fbx, KBlockArrayOf<int>& out);

// Reads the Properties60 block of the current object block into `owner`
// (without one, the older Properties block of one field per property);
// dynamic properties are made through `object` when given (so that it gets
// a handle), else on `owner`. Properties are looked up in `first` (a node
// attribute's properties) before `owner`. With `unknown`, a record whose type
// names no value kind or data type is kept there whole (a "Property" field)
// instead of making a property that could not hold its value. False when the
// block cannot be parsed.
bool KFbxReadProperties60(KFbx& fbx, KObject& owner, KFbxObject* object, KObject* first = nullptr,
                          KFbxKeptFieldList* unknown = nullptr);
// Reads one property value of `kind` from the selected field into `property`.
void KFbxReadPropertyValue(KFbx& fbx, KProperty& property, int kind);

// Object blocks: each reads the block of the selected instance (entered by
// the caller) into a new object and indexes it; false with the reader's error
// set when the block cannot be read.
struct KFbxObjectReadContext {
    KFbx& mFbx;
    KFbxSdkManager& mManager;
    KFbxScene& mScene;
    KStreamOptionsFbx& mOptions;
    KFbxReaderObjectIndex& mIndex;
    KFbxReaderFbx6& mReader;
    bool mSceneInfoRead = false;  // a SceneInfo object was read
};
// Geometry, cameras and lights (kfbxreaderfbx6geometry.cpp): the attribute a
// model's sub-type names, made empty (null for other sub-types), and the
// reading of its fields from the model's block.
class KFbxNodeAttribute;
KFbxNodeAttribute* KFbxMakeGeometryAttribute(KFbxSdkManager& manager, const char* subType);
bool KFbxReadAttributeContent(KFbxObjectReadContext& context, KFbxNodeAttribute& attribute,
                              const char* fullName);

// Layer elements and Layer blocks of the current geometry block.
class KFbxLayerContainer;
bool KFbxReadLayers(KFbx& fbx, KFbxLayerContainer& geometry);
// Surfaces (kfbxreaderfbx6surfaces.cpp): false with the reader's error set
// when the surface's data do not agree with its dimensions.
class KFbxNurb;
class KFbxPatch;
bool KFbxReadNurb(KFbxObjectReadContext& context, KFbxNurb& nurb, const char* fullName);
bool KFbxReadPatch(KFbxObjectReadContext& context, KFbxPatch& patch, const char* fullName);

// Deformers and poses (kfbxreaderfbx6deformers.cpp).
bool KFbxReadDeformer(KFbxObjectReadContext& context, const char* fullName, const char* subType);
bool KFbxReadPose(KFbxObjectReadContext& context, const char* fullName, const char* subType);

// Objects kept generically and the scene information
// (kfbxreaderfbx6generic.cpp), and the keeping of fields as read: the
// remaining values of the selected field (false when memory runs out), and
// every field of the current level but those named in `skip` (null-ended;
// `skipAt`, when given, receives the place of the first skipped field among
// the kept ones, or keeps -1). KFbxKeepBlock answers false with the reader's
// error set.
bool KFbxKeepValues(KFbx& fbx, KFbxKeptField& field);
bool KFbxKeepBlock(KFbxObjectReadContext& context, KFbxKeptFieldList& list, const char* const* skip,
                   int* skipAt, const char* fullName);
bool KFbxReadGenericObject(KFbxObjectReadContext& context, const char* fieldName,
                           const char* fullName, const char* subType);
bool KFbxReadSceneInfo(KFbxObjectReadContext& context, const char* fullName, const char* subType);

bool KFbxReadObjectBlock(KFbxObjectReadContext& context, const char* fieldName,
                         const char* fullName, const char* subType);
