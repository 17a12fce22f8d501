#pragma once
// Take nodes: one curve-node tree per animation take. A KFbxTakeNodeContainer is
// the scene object (node, material, texture ...) that keeps them; take node 0
// is the default take node and always exists.
#include "animation/kfcurvenode.h"
#include "base/kblockarray.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"
#include "model/kfbxobject.h"

class KFbx;

// A take name and the root of its curve-node tree (named after the take).
class NVX_API KFbxTakeNode {
  public:
    static constexpr const char* kDefaultName = "Default";

    // A null name gives "".
    explicit KFbxTakeNode(const char* name);
    ~KFbxTakeNode();
    KFbxTakeNode(const KFbxTakeNode&) = delete;
    KFbxTakeNode& operator=(const KFbxTakeNode&) = delete;

    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = name ? name : ""; }
    // Null only when memory ran out at construction.
    KFCurveNode* GetKFCurveNode() const { return mRoot; }

    // Widens [start, stop] by the keys of the tree; false when it has none.
    bool GetAnimationInterval(KTime& start, KTime& stop) const;

    // Writes into the block the caller has opened: "Version" 1.1, then one
    // "Channel" per child of the root node.
    void FbxStore(KFbx* file, bool legacyNames = false, bool defaultsOnly = false) const;
    // Reads the "Channel" fields of the block the caller has opened into the
    // root node. False, with the file's error set, on a damaged channel.
    bool FbxRetrieve(KFbx* file);

  private:
    KString mName;
    KFCurveNode* mRoot;
};

class NVX_API KFbxTakeNodeContainer : public KFbxObject {
    KCLASS_DECLARE(KFbxTakeNodeContainer)

  public:
    // Error codes of the owning error object.
    enum EError { eTakeNodeError, eErrorCount };

    // Errors go to `error` when given (it must outlive the container), else to
    // an error object of the container's own.
    explicit KFbxTakeNodeContainer(KFbxSdkManager* manager = nullptr, KError* error = nullptr);
    ~KFbxTakeNodeContainer() override;

    KError& GetError() { return *mError; }

    // Appends a take node; null when the name is null or already used ("Take
    // node already exists") or when memory runs out.
    KFbxTakeNode* AddTakeNode(const char* name);
    // Removes and destroys take node i; take node 0 cannot be removed. Removing
    // the current take node makes the previous one current.
    bool RemoveTakeNode(int index);
    int GetTakeNodeCount() const { return mTakeNodes.GetCount(); }
    // Null with "Take node does not exist" outside 0..count-1.
    KFbxTakeNode* GetTakeNode(int index);
    const char* GetTakeNodeName(int index);
    // Index of the first take node of that exact name, -1 when none.
    int FindTakeNode(const char* name) const;
    KFbxTakeNode* GetDefaultTakeNode() { return GetTakeNode(0); }

    // Selecting an index out of range or an unknown name fails and selects
    // take node 0.
    bool SetCurrentTakeNode(int index);
    bool SetCurrentTakeNode(const char* name);
    // -1 until a take node is selected.
    int GetCurrentTakeNodeIndex() const { return mCurrent; }
    // The selected take node; the default one while none is selected.
    KFbxTakeNode* GetCurrentTakeNode();

    // The interval of the current take node's keys, merged into [start, stop];
    // false when it has none.
    bool GetAnimationInterval(KTime& start, KTime& stop);

  private:
    bool Fail(const char* detail);

    KBlockArrayOf<KFbxTakeNode*> mTakeNodes{16};
    int mCurrent = -1;
    KError mOwnError;
    KError* mError;
};
