#pragma once
// The 3DS reader's view of a file: the chunk tree is first checked and
// summarised into these records (names and arrays point into the file's
// bytes), then the scene is built from them (kfbxreader3dsscene.cpp).
#include <cstdint>

#include "base/kerror.h"
#include "base/kgeometry.h"
#include "io/kfbx3dsinternal.h"
#include "scene/kfbxlayerarray.h"

class KFbxScene;
class KFbxSdkManager;
class KStreamOptionsFbx;

namespace k3ds {

// A name inside the file.
struct Text {
    const char* mText = "";
    int mLength = 0;
    KString Get() const { return KString(mText, mLength); }
    bool Is(const char* text) const;
};

struct MapInfo {
    Text mFile;
    double mUScale = 1.0, mVScale = 1.0, mUOffset = 0.0, mVOffset = 0.0, mAngle = 0.0;
    uint16_t mTiling = 0;
    bool mPresent = false;
};

struct MaterialInfo {
    Text mName;
    KgeRGBVector mAmbient{0.2, 0.2, 0.2}, mDiffuse{0.8, 0.8, 0.8}, mSpecular{0.2, 0.2, 0.2};
    double mShininess = 0.05, mTransparency = 0.0;
    int mShading = 3;
    MapInfo mMaps[eMapCount];
};

enum EObjectKind { eObjectMesh, eObjectCamera, eObjectLight };

// An object of the editor part, checked: its arrays fit their chunks.
struct ObjectInfo {
    Text mName;
    int mKind = eObjectMesh;
    // Mesh: vertex, face and UV arrays (past their counts), the face chunk
    // (for its material and smoothing children) and the local axes.
    const uint8_t* mPoints = nullptr;
    const uint8_t* mFaces = nullptr;
    const uint8_t* mUVs = nullptr;
    int mPointCount = 0, mFaceCount = 0, mUVCount = 0;
    Chunk mFaceChunk;
    KgeMatrix44 mAxes;
    // Camera and light: position and target (a light has one when a spot).
    KgeTVector mPosition, mTarget;
    double mRoll = 0.0, mLens = 50.0;
    double mNear = 0.0, mFar = 0.0;
    bool mSpot = false, mOff = false;
    KgeRGBVector mColor{1.0, 1.0, 1.0};
    double mMultiplier = 1.0, mHotspot = 45.0, mFalloff = 45.0;
};

// A track of the keyframer: its keys (past the header) and their count.
struct TrackInfo {
    const uint8_t* mKeys = nullptr;
    size_t mSize = 0;
    int mCount = 0;
};

enum ETrackSlot { eSlotPos, eSlotRot, eSlotScale, eSlotCount };

struct NodeInfo {
    uint16_t mTag = 0;
    int mId = -1;
    int mParent = kNoParent;
    Text mName, mInstance;
    KgeTVector mPivot;
    TrackInfo mTracks[eSlotCount];
};

// One key of a track: the frame, up to four values and the spline settings.
struct Key {
    int32_t mFrame = 0;
    double mValue[4] = {0.0, 0.0, 0.0, 0.0};
    float mTension = 0.0f, mContinuity = 0.0f, mBias = 0.0f;
};

// The summary of a file.
struct Model {
    const uint8_t* mFile = nullptr;
    KFbxArray<MaterialInfo> mMaterials;
    KFbxArray<ObjectInfo> mObjects;
    KFbxArray<NodeInfo> mNodes;
    Text mTakeName;
    int mStart = 0, mEnd = 0;
    bool mAnimated = false;  // some track has a key past frame 0
};

// Checks and summarises the chunk tree; false with `problem` set.
bool ParseFile(const uint8_t* data, size_t size, Model& model, KString& problem);
// Reads the keys of a checked track: `values` numbers per key.
bool ReadKeys(const TrackInfo& track, int values, KFbxArray<Key>& keys);

// Builds the scene from a summary; false with the reader error set.
bool BuildScene(const Model& model, KFbxScene& scene, KStreamOptionsFbx& options, KError& error);

}  // namespace k3ds
