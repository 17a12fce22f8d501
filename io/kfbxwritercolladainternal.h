#pragma once
// The COLLADA writer's internals: buffered text output with numbers written
// in their shortest exact form, and the state one write shares between its
// parts.
#include <cstdio>

#include "base/kstring.h"
#include "io/kfbxcolladainternal.h"
#include "scene/kfbxlayerarray.h"

class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxTexture;
class KFbxWriter;
class KStreamOptionsFbx;

namespace kcollada {

class Output {
  public:
    ~Output();
    bool Open(const char* path);
    bool Close();
    bool Failed() const { return mFailed; }

    Output& operator<<(const char* text);
    Output& operator<<(int value);
    Output& operator<<(double value);
    // Text with &, <, > and quotes escaped.
    Output& Escaped(const char* text);

  private:
    void Room(size_t bytes);
    void Flush();

    FILE* mFile = nullptr;
    char mBuffer[1 << 16];
    size_t mUsed = 0;
    bool mFailed = false;
};

// The state of one write.
struct WriteContext {
    WriteContext(KFbxScene& scene, Output& out, const KStreamOptionsFbx& options)
        : mScene(scene), mOut(out), mOptions(options) {}
    KFbxScene& mScene;
    Output& mOut;
    const KStreamOptionsFbx& mOptions;
    KFbxArray<KFbxNode*> mNodes;                // every node below the root, depth-first
    KFbxArray<KFbxMaterial*> mMaterials;        // every material written
    KFbxArray<KFbxTexture*> mMaterialTextures;  // the texture of each material (or null)
    KFbxArray<KFbxTexture*> mTextures;          // every texture written
    KFbxArray<KString*> mNodeIds;               // owned, one per node
    KString mWarnings;
    ~WriteContext();

    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends to mNodes, mMaterials or mTextures and records the index;
    // false when memory runs out.
    bool AddNode(KFbxNode* node) { return Add(mNodes, node); }
    bool AddMaterial(KFbxMaterial* m) { return Add(mMaterials, m); }
    bool AddTexture(KFbxTexture* t) { return Add(mTextures, t); }
    // The index in its list, -1 when not written.
    int NodeIndex(const KFbxNode* node) const { return IndexOf(node); }
    int MaterialIndex(const KFbxMaterial* m) const { return IndexOf(m); }
    int TextureIndex(const KFbxTexture* t) const { return IndexOf(t); }
    const char* NodeId(const KFbxNode* node) const;

  private:
    template <class T>
    bool Add(KFbxArray<T*>& list, T* object) {
        int at = list.Add(object);
        return at >= 0 && mIndex.Put(object, at);
    }
    int IndexOf(const void* object) const {
        int* at = object ? mIndex.Find(object) : nullptr;
        return at ? *at : -1;
    }
    mutable ElementMap<int> mIndex;
};

// A row-vector matrix as the 16 numbers of the document's matrices.
void WriteMatrix(Output& out, const double m[4][4]);
// The parts (kfbxwritercollada*.cpp).
bool CollectMaterials(WriteContext& c);
void WriteImagesEffectsMaterials(WriteContext& c);
void WriteGeometries(WriteContext& c);
void WriteControllers(WriteContext& c);
void WriteCamerasLights(WriteContext& c);
void WriteAnimations(WriteContext& c);
// The <bind_material> of a mesh instance.
void WriteBindMaterial(WriteContext& c, KFbxMesh& mesh);
// Whether the mesh is written with its skin (clusters on written nodes), and
// the <skeleton> roots of its instance.
bool IsSkinned(WriteContext& c, KFbxMesh& mesh);
void WriteSkeletonRoots(WriteContext& c, KFbxMesh& mesh);
// Whether the node's transform fits translate, rotate Z, Y, X and scale.
bool PlainTransform(const KFbxNode& node);

}  // namespace kcollada
