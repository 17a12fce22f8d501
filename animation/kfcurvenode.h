#pragma once
// KFCurveNode: a named node of a tree that groups function curves. A transform
// channel "T" has the children "X", "Y", "Z" (likewise "R" and "S"); a
// single-valued channel holds one curve. Nodes own their children, their curve
// and their layer node. In FBX files each node is a "Channel" block.
#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"

class KDataType;
class KFbx;
class KFCurve;

// Layer types of a node.
enum EKFCurveNodeLayerType {
    KFCN_LAYER_NONE = 0,
    KFCN_LAYER_TRANSLATION = 1,
    KFCN_LAYER_ROTATION = 2,
    KFCN_LAYER_SCALING = 3
};

// Node name of the channel of a property: "T", "R", "S" for "Lcl Translation",
// "Lcl Rotation", "Lcl Scaling", the property name itself otherwise ("" for null).
NVX_API const char* KFCurveNodeChannelName(const char* propertyName);
// Node name of component 0, 1, 2 of a transform channel: "X", "Y", "Z"; null
// for any other index.
NVX_API const char* KFCurveNodeComponentName(int index);

class NVX_API KFCurveNode {
  public:
    // Bounds of one read: the deepest "Channel"/"LayerChannel" nesting below the
    // node the read starts from, the most channels of one block and the most
    // nodes in all. Real takes nest four levels with a few channels per block.
    static constexpr int kMaxRetrieveDepth = 32;
    static constexpr int kMaxRetrieveChildren = 4096;
    static constexpr int kMaxRetrieveNodes = 1 << 16;

    // A null name gives "". The data type names what the channel animates
    // (null when unknown).
    explicit KFCurveNode(const char* name, const KDataType* type = nullptr);
    // A node named `name` with the type, user name, layer type, layer ID and
    // user integer of `templateNode` (null: as the constructor above); no
    // children, curve, layer node or time warp.
    KFCurveNode(const char* name, const KFCurveNode* templateNode);
    virtual ~KFCurveNode();
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;

    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = name ? name : ""; }
    const KDataType* GetDataType() const { return mDataType; }
    void SetDataType(const KDataType* type) { mDataType = type; }
    // The user name, "" when none.
    const char* GetUserName() const { return mUserName.Buffer(); }
    void SetUserName(const char* name) { mUserName = name ? name : ""; }

    // Children ----------------------------------------------------------------
    virtual int GetCount() const { return mChildren.GetCount(); }
    // Null outside 0..count-1.
    virtual KFCurveNode* Get(int index) const;
    // Takes ownership and appends. Refuses null, a node that has a parent, this
    // node and any of its ancestors (no cycles).
    bool Add(KFCurveNode* child);
    // Detaches child i and hands it to the caller (null when out of range).
    KFCurveNode* Remove(int index);
    // Detaches and destroys child i.
    bool Delete(int index);
    // Index of the first child of that exact name, -1 when none.
    int Find(const char* name) const;
    KFCurveNode* FindChild(const char* name) const;
    KFCurveNode* GetParent() const { return mParent; }

    // Curve -------------------------------------------------------------------
    KFCurve* GetCurve() const { return mCurve; }
    // Takes ownership; the previous curve is destroyed (unless it is the same).
    void SetCurve(KFCurve* curve);
    // The curve, made (with no keys) when there is none; null when memory runs out.
    KFCurve* CreateCurve();

    // Layers ------------------------------------------------------------------
    int GetLayerType() const { return mLayerType; }
    void SetLayerType(int type) { mLayerType = type; }
    int GetLayerID() const { return mLayerID; }
    void SetLayerID(int id) { mLayerID = id; }
    KFCurveNode* GetLayerNode() const { return mLayerNode; }
    // The layered copy of this node ("LayerChannel"), made on first use from this
    // node as template. Null when memory runs out.
    KFCurveNode* CreateLayerNode();

    // Time warp: referred to by its ID, 0 when none. IDs below 1 are not valid.
    int GetTimeWarpID() const { return mTimeWarpID; }
    void SetTimeWarpID(int id) { mTimeWarpID = id; }

    virtual void SetUserInt(int value) { mUserInt = value; }
    virtual int GetUserInt() const { return mUserInt; }

    // Widens [start, stop] to cover the first and last keys of every curve of
    // this node and its descendants. False, with start and stop unchanged, when
    // no curve in the tree has a key.
    bool GetAnimationInterval(KTime& start, KTime& stop) const;

    // Writes the node as `fieldName` with its name and a block (children as
    // "Channel"). legacyNames writes transform-typed nodes as "T", "R", "S" and
    // leaves out user names; defaultsOnly writes curves without keys and no
    // layer nodes.
    void FbxStore(KFbx* file, bool legacyNames = false, bool defaultsOnly = false,
                  const char* fieldName = "Channel") const;
    // Reads the node from the block of a field opened by the caller. Channels
    // whose names match children built in advance are read into them; others
    // become new children. A damaged block keeps what was read, leaves the
    // file's error set and answers false.
    bool FbxRetrieve(KFbx* file);

  private:
    struct RetrieveState;
    bool Retrieve(KFbx* file, RetrieveState& state, int depth);
    bool RetrieveCurve(KFbx* file);
    bool RetrieveChildren(KFbx* file, RetrieveState& state, int depth);
    bool RetrieveLayerNode(KFbx* file, RetrieveState& state, int depth);
    void RetrieveTimeWarp(KFbx* file);
    void RepairLayerType(int fileVersion);
    KFCurveNode* FindPrepared(const char* name, int prepared) const;
    bool IsAncestorOrSelf(const KFCurveNode* node) const;
    void CopySettings(const KFCurveNode& from);

    KString mName;
    const KDataType* mDataType = nullptr;
    KString mUserName;
    KBlockArrayOf<KFCurveNode*> mChildren{16};
    KFCurveNode* mParent = nullptr;
    KFCurve* mCurve = nullptr;
    int mLayerType = KFCN_LAYER_NONE;
    int mLayerID = 0;
    KFCurveNode* mLayerNode = nullptr;
    int mTimeWarpID = 0;
    int mUserInt = 0;
};
