#pragma once
// The 3DS writer's walk over a scene: the nodes in tree order with their
// 3DS names and kinds, the materials (a scene material with the textures of
// its polygons), and the three parts that write the editor's materials and
// objects (kfbxwriter3ds.cpp), the meshes (kfbxwriter3dsmesh.cpp) and the
// keyframer (kfbxwriter3dskeyframer.cpp).
#include "base/kblockarray.h"
#include "base/kstring.h"
#include "base/kstringlist.h"
#include "io/kfbx3dsinternal.h"
#include "scene/kfbxlayerarray.h"

class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxTexture;
class KStreamOptionsFbx;

namespace k3ds {

using WarnFn = void (*)(void* user, const char* text);

enum EEntryKind { eEntryMesh, eEntryCamera, eEntryLight, eEntryDummy, eEntryTarget };

// A name as written, with its ending 0.
struct Name {
    char mText[kMaxMaterialName + 1] = {};
};

// A node as written.
struct Entry {
    KFbxNode* mNode = nullptr;
    int mKind = eEntryDummy;
    int mParent = -1;  // entry index
    int mTarget = -1;  // a camera or light's target entry, a target's owner
    int mId = 0;       // keyframer id
    int mFirstPiece = 0, mPieceCount = 0;
    int mFirstCombo = 0;  // where the 3DS material of each polygon is listed
    Name mName;
};

// A 3DS material: a scene material (or none) with the texture of each map.
struct Combo {
    KFbxMaterial* mMaterial = nullptr;
    KFbxTexture* mMaps[eMapCount] = {};
    Name mName;
};

// A piece of a mesh written as an object of its own.
struct Piece {
    int mEntry = 0;
    Name mName;
};

// A mesh's triangles, each on three vertices, with its polygon.
struct Triangle {
    int mVertex[3];
    int mPolygon;
};

// The vertices of a mesh as written: a control point with a UV.
struct Vertices {
    KFbxArray<int> mPoint, mUV;  // per vertex: control point, UV position (-1: none)
    KFbxArray<int> mOfCorner;    // per corner: vertex, -1 when its point does not exist
};

// What one piece writes: its vertices (by mesh vertex) and triangles.
struct PieceData {
    KFbxArray<int> mVertices, mTriangles;
};

// What every piece of a mesh shares.
struct PieceInput {
    const KFbxMesh& mMesh;
    const Vertices& mVertices;
    const KFbxArray<Triangle>& mTriangles;
    const int* mCombos;            // per polygon
    const KFbxArray<int>& mLocal;  // per vertex: its place in its piece
    KgeMatrix44 mWorld;            // control points to world space
    KgeMatrix44 mAxes;             // the node's global transform
};

class SceneWriter {
  public:
    SceneWriter(KFbxScene& scene, KStreamOptionsFbx& options, WarnFn warn, void* user)
        : mScene(scene), mOptions(options), mWarn(warn), mUser(user) {}
    // Fills `out` with the whole file; false with Problem() set.
    bool Write(Output& out);
    const KString& Problem() const { return mProblem; }

  private:
    // kfbxwriter3ds.cpp
    bool Fail(const char* text);
    void Warn(const KString& text) { mWarn(mUser, text); }
    bool Collect();
    int KindOf(KFbxNode& node, int& skipped);
    void ClaimTargets();
    bool Unique(const char* wanted, int limit, Name& name, const char* what);
    bool Materials();
    void WriteMaterial(const Combo& combo);
    void WriteMap(int map, KFbxTexture& texture);
    KString ShortFileName(KFbxTexture& texture);
    void WriteCamera(const Entry& entry);
    void WriteLight(const Entry& entry);
    KgeTVector TargetDirection(const Entry& entry, bool light);
    void WarnLeftOut();

    // kfbxwriter3dsmesh.cpp
    bool Combos(KFbxMesh& mesh, KFbxArray<int>& polygonCombos);
    int FindCombo(const Combo& combo) const;
    bool WriteMesh(Entry& entry);
    void CountLeftOut(KFbxMesh& mesh);
    void WritePiece(const Name& name, const PieceData& piece, const PieceInput& in);
    void WriteUVs(const PieceData& piece, const PieceInput& in);
    void WriteFaceMaterials(const PieceData& piece, const PieceInput& in);
    void WriteSmoothing(const PieceData& piece, const PieceInput& in);

    // kfbxwriter3dskeyframer.cpp
    void ChooseTake();
    bool WriteKeyframer();
    bool KeyTimes(KFbxNode& node, KFbxArray<int>& frames);
    bool AnimatedBeyondTracks(const Entry& entry);
    void WriteNodeHeader(uint16_t tag, int id, const char* name, int parent);
    void WriteNode(const Entry& entry, const KFbxArray<int>& frames);
    void WritePieceNode(const Entry& entry, int piece);
    void WriteTracks(KFbxNode& node, bool object, const KFbxArray<int>& frames);

    KFbxScene& mScene;
    KStreamOptionsFbx& mOptions;
    WarnFn mWarn;
    void* mUser;
    Output* mOut = nullptr;
    KString mProblem;
    KFbxArray<Entry> mEntries;
    KFbxArray<Combo> mCombos;
    KFbxArray<int> mPolygonCombos;  // per polygon of every mesh, in entry order
    KFbxArray<Piece> mPieces;
    KFbxArray<Name> mUsedNames;  // sorted
    KStringList mFiles;          // texture files as written, referencing the source
    KString mTake;
    int mStart = 0, mEnd = 0;
    int mOffFrameKeys = 0;
    // What was left out, counted over the whole scene.
    int mTriangulated = 0, mDroppedPolygons = 0, mSplitMeshes = 0;
    int mNormals = 0, mColors = 0, mExtraUVs = 0, mDeformed = 0, mDirectional = 0;
    int mOtherAttributes = 0, mExtraTextures = 0, mOtherAnimation = 0;
};

}  // namespace k3ds
