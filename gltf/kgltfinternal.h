#pragma once
// The state of one glTF write, shared by the parts of the writer: the glTF
// model being filled, its one binary buffer, what each scene object became
// and the notes of what could not be carried as it was.
#include <tiny_gltf.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/kgeometry.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodelocal.h"

class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;
class KFbxTakeNode;
class KFbxTexture;
class KFCurve;
struct KGltfReport;

// What a scene node became: `mOuter` holds the transform its parent sees
// (the same node as `mInner` unless a compensation node was needed), `mInner`
// is the node whose world transform equals the scene node's; children,
// cameras and lights hang under `mInner`, the mesh under `mGeometry` (the
// inner node itself when the node has no geometric transform).
struct KGltfNodeSlot {
    int mOuter = -1;
    int mInner = -1;
    int mGeometry = -1;
    bool mCompensated = false;  // scaling of the parent undone by mOuter
};

// The glTF mesh written for a scene mesh and, per primitive, the control
// point each glTF vertex came from (what skins and shapes are keyed by; kept
// only for meshes with deformers or shapes, empty lists otherwise).
struct KGltfMeshVertices {
    int mMesh = -1;
    std::vector<std::vector<int>> mPoints;
};

// A translation, rotation (unit quaternion x, y, z, w) and scaling.
struct KGltfTRS {
    double mT[3] = {0.0, 0.0, 0.0};
    double mR[4] = {0.0, 0.0, 0.0, 1.0};
    double mS[3] = {1.0, 1.0, 1.0};
};

struct KGltfContext {
    KFbxSdkManager* mManager = nullptr;
    KFbxScene* mScene = nullptr;
    KGltfReport* mReport = nullptr;
    tinygltf::Model mModel;
    bool mBinary = false;
    std::string mPath;         // the output file
    std::string mOutDir;       // folder of the output file, with its '/'
    std::string mBaseName;     // output file name without folder and extension
    std::string mMediaFolder;  // where relative media names are looked up
    std::map<std::string, int> mImagesByPath;
    std::vector<std::pair<std::string, std::string>> mFilesToCopy;  // from, to (".gltf")
    std::vector<const KFbxNode*> mNodeOrder;                        // scene nodes in written order
    std::unordered_map<const KFbxNode*, KGltfNodeSlot> mNodes;
    std::map<std::pair<const void*, const void*>, int> mMaterials;  // (material, texture)
    std::unordered_map<const KFbxTexture*, int> mTextures;
    std::unordered_map<const KFbxMesh*, KGltfMeshVertices> mMeshVertices;

    // The binary buffer. A .glb's buffer goes to its file as it is made once
    // it has grown past mStreamAfter bytes (KGltfFlushBin): Bin() then holds
    // only its tail, from offset mBinFlushed on, and the file keeps a gap
    // of mBinGap bytes before it for the header and the JSON.
    std::vector<unsigned char>& Bin() { return mModel.buffers[0].data; }
    size_t BinSize() { return mBinFlushed + Bin().size(); }
    // Where the byte at `offset` of the buffer is, for offsets not yet flushed.
    unsigned char* BinAt(size_t offset) { return Bin().data() + (offset - mBinFlushed); }
    size_t mStreamAfter = SIZE_MAX;
    size_t mBinFlushed = 0;
    size_t mBinGap = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> mBinFile{nullptr, &fclose};
    std::string mError;  // why a part of the write failed
    void Note(const std::string& text);
};

// The .glb file (kgltfglb.cpp). KGltfFlushBin sends the buffer made so far
// to the file when it is streamed (see KGltfContext); false with c.mError
// set when the file cannot be written. Call it only where no room of the
// buffer is still being filled. KGltfWriteGlb writes the rest: the whole
// file, or the header, the JSON and the buffer's tail of a streamed one.
bool KGltfFlushBin(KGltfContext& c);
bool KGltfWriteGlb(KGltfContext& c, const std::string& path, std::string& error);

// Buffer views and accessors (kgltfbuffer.cpp). Views are 4-byte aligned;
// target is 0 for none.
int KGltfAddView(KGltfContext& c, const void* data, size_t bytes, int target, int stride = 0);
// A float accessor of `count` items of `components` (1..4 or 16) floats;
// with `bounds` it carries min and max (needed for positions and times).
int KGltfAddFloats(KGltfContext& c, const std::vector<float>& values, int components, int target,
                   bool bounds);
// A float vertex attribute of `count` items whose room the caller fills at
// `offset` in the buffer (once the buffer has stopped growing), and then
// gives its bounds with KGltfSetFloatBounds (1 to 4 components).
int KGltfAddFloatRoom(KGltfContext& c, size_t count, int components, size_t& offset);
void KGltfSetFloatBounds(KGltfContext& c, int accessor, size_t offset);
int KGltfAddIndices(KGltfContext& c, const std::vector<uint32_t>& indices);
// Unsigned 8- or 16-bit joint indices (four per vertex).
int KGltfAddJoints(KGltfContext& c, const std::vector<uint16_t>& joints);

// Scene nodes (kgltfnodes.cpp): the whole hierarchy with its transforms.
bool KGltfWriteNodes(KGltfContext& c);
struct KGltfLocalValues;
// The glTF parts of a node for its values (limits applied) and its parent's
// global scaling (used when `compensated`); see kgltfnodes.cpp.
void KGltfNodeParts(const KFbxNode& node, const KGltfLocalValues& values,
                    const KgeTVector& parentScaling, bool compensated, KGltfTRS& outer,
                    KGltfTRS& inner);
// What of a node stays the same as its values change (its pivot set and
// inheritance), read once for a node evaluated many times.
struct KGltfNodeStatics {
    explicit KGltfNodeStatics(const KFbxNode& node);
    // The scene model's local inputs of the node holding `values`.
    KFbxLocalInputs Inputs(const KGltfLocalValues& values) const;
    KgeTVector mVectors[KFbxNode::ePivotVectorCount];
    int mOrder;
    uint32_t mPivotBits, mRotationBits;
    bool mRrs;
};
void KGltfNodeParts(const KGltfNodeStatics& node, const KGltfLocalValues& values,
                    const KgeTVector& parentScaling, bool compensated, KGltfTRS& outer,
                    KGltfTRS& inner);
void KGltfSetTRS(tinygltf::Node& node, const KGltfTRS& trs);
std::string KGltfNodeName(const KFbxNode& node);
// The curve of component 0..2 of transform channel 0 T, 1 R, 2 S of a take
// node; null when it has none.
KFCurve* KGltfTransformCurve(KFbxTakeNode* takeNode, int channel, int component);
// A channel's value clamped by the node's enabled limits (0 T, 1 R, 2 S).
KgeTVector KGltfApplyLimits(const KFbxNode& node, int channel, KgeTVector value);
// True when any limit of the channel is enabled.
bool KGltfHasLimits(const KFbxNode& node, int channel);
// A node's translation, Euler rotation and scaling with limits applied.
struct KGltfLocalValues {
    KgeTVector mT, mR, mS;
};
// The default values of a node (the scene as it stands).
KGltfLocalValues KGltfDefaultValues(const KFbxNode& node);
// The global scaling the scene model keeps for a node (what a child's
// inheritance sees), evaluated the same way from the values `valuesOf` gives
// for it and its ancestors.
KgeTVector KGltfGlobalScaling(const KFbxNode& node,
                              const std::function<KGltfLocalValues(const KFbxNode&)>& valuesOf);
// The global transform the scene model computes for a node from the values
// `valuesOf` gives for it and its ancestors.
KFbxGlobal KGltfGlobalMatrix(const KFbxNode& node,
                             const std::function<KGltfLocalValues(const KFbxNode&)>& valuesOf);
// True when the node's own transform is that of the scene root (not written).
bool KGltfIsSceneRoot(const KGltfContext& c, const KFbxNode* node);

// One animation per take (kgltfanimation.cpp).
bool KGltfWriteAnimations(KGltfContext& c);

// Skins and morph targets of the written meshes (kgltfskin.cpp).
bool KGltfWriteSkinsAndShapes(KGltfContext& c);

// Cameras and lights (kgltfcameralight.cpp).
bool KGltfWriteCamerasAndLights(KGltfContext& c);

// Newell's normal of a polygon whose corners name `points`: twice its
// vector area, not unit length (kgltftriangulate.cpp).
KgeTVector KGltfNewellNormal(const KgeTVector* points, const int* corners, int size);
// The triangles of a concave polygon whose corners name `points`, as
// positions 0..size-1 in the polygon, three a triangle, in its winding
// (kgltftriangulate.cpp); false (nothing) for a polygon whose fan from its
// first corner is right.
bool KGltfEarClip(const KgeTVector* points, const int* corners, int size,
                  std::vector<int>& triangles);

// Meshes and materials (kgltfmesh.cpp, kgltfmaterial.cpp).
bool KGltfWriteMeshes(KGltfContext& c);
// The glTF material of a (material, texture) pair; -1 for neither.
int KGltfMaterialOf(KGltfContext& c, KFbxMaterial* material, KFbxTexture* texture);

// glTF's roughness for a material's shininess (0..1 scale).
double KGltfRoughness(double shininess);
// Gives a glTF material the texture as its base colour (kgltftexture.cpp);
// nothing for null.
void KGltfAttachTexture(KGltfContext& c, KFbxTexture* texture, tinygltf::Material& material);
