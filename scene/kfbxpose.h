#pragma once
// KFbxPose: node matrices recorded for binding (a bind pose, type name
// "BindPose") or as a rest pose ("RestPose"). Each entry holds a node name, a
// matrix, the node (or null when only the name is known) and whether the
// matrix is local.
//
// The bind poses of one scene must agree: a node may not get two different
// matrices from two bind poses. A pose learns its sibling poses through the
// KFbxPoseList it is in (the scene keeps one; a pose in no list has no
// siblings).
#include <cstdint>

#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "scene/kfbxlayerarray.h"

class KFbxNode;
class KFbxPose;
class KFbxSdkManager;

class NVX_API KFbxPoseProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxPoseProperties)

  public:
    explicit KFbxPoseProperties(KFbxPose* pose = nullptr);
};

// The poses of one scene, in order; the list does not own them. A pose is in
// at most one list at a time, and leaves it when destroyed; destroying the
// list lets its poses go.
class NVX_API KFbxPoseList {
  public:
    KFbxPoseList() = default;
    ~KFbxPoseList();
    KFbxPoseList(const KFbxPoseList&) = delete;
    KFbxPoseList& operator=(const KFbxPoseList&) = delete;

    // Moves the pose here from any other list; answers its index, or -1 for
    // null or when memory runs out. A pose already here keeps its index.
    int Add(KFbxPose* pose);
    // False when the pose is not in this list.
    bool Remove(KFbxPose* pose);
    int GetCount() const { return mPoses.GetCount(); }
    // Null outside 0..count-1.
    KFbxPose* Get(int index) const;

  private:
    KFbxArray<KFbxPose*> mPoses;
};

class NVX_API KFbxPose : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxPose)

  public:
    static constexpr int kBindPoseKind = 9;
    static constexpr int kRestPoseKind = 11;

    // The name is stored with the "Pose::" prefix.
    KFbxPose(KFbxSdkManager* manager, const char* name, bool isBindPose);
    // Leaves its pose list.
    ~KFbxPose() override;

    int GetObjectKind() const override { return IsBindPose() ? kBindPoseKind : kRestPoseKind; }
    // 'b' or 'r'.
    char GetPoseType() const { return mType; }
    bool IsBindPose() const { return mType == 'b'; }
    bool IsRestPose() const { return mType == 'r'; }
    const char* GetTypeName() const { return IsBindPose() ? "BindPose" : "RestPose"; }
    KFbxPoseProperties& GetProperties() { return mProperties; }
    KFbxPoseList* GetPoseList() const { return mList; }

    // Records a matrix for a node (compared with the entries by node
    // pointer; the entry's name is the node's stored name) or for a node name
    // (compared by name). Answers -1 when another bind pose of the list gives
    // that node a different matrix (bind poses only), or when this pose does;
    // the index of this pose's entry when it already gives that matrix;
    // otherwise the index of a new entry. Null or empty names answer -1.
    int Add(KFbxNode* node, const KgeMatrix44& matrix, bool localMatrix = false);
    int Add(const char* nodeName, const KgeMatrix44& matrix, bool localMatrix = false);
    // Ignored outside 0..count-1.
    void Remove(int index);
    int GetCount() const { return mEntries.GetCount(); }
    // "" / null / the identity / false outside 0..count-1.
    const char* GetNodeName(int index) const;
    KFbxNode* GetNode(int index) const;
    KgeMatrix44 GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;

    // The entry for a node (by pointer) or a name, or -1.
    int Find(const KFbxNode* node) const;
    int Find(const char* nodeName) const;

    // Called by the SDK manager before it destroys a node: the entries for it
    // keep the node's name and matrix and lose the node, as entries recorded
    // by name alone.
    void ForgetNode(const KFbxNode* node);

  private:
    friend class KFbxPoseList;
    struct Entry {
        KString mName;
        KgeMatrix44 mMatrix;
        KFbxNode* mNode;
        uint8_t mLocal;
    };
    // Entry index for the node when given, else for the name.
    int FindEntry(const KFbxNode* node, const char* name) const;
    // Whether another bind pose of the list gives the node another matrix.
    bool ConflictsWithSiblings(const KFbxNode* node, const char* name,
                               const KgeMatrix44& matrix) const;
    int AddEntry(KFbxNode* node, const char* name, const KgeMatrix44& matrix, bool local);

    KError mError;
    char mType;
    KFbxPoseProperties mProperties;
    KFbxArray<Entry*> mEntries;  // owned
    KFbxPoseList* mList = nullptr;
};
