/*
 * Builds and persists a tree of animation channels. Each node may own a curve, child channels and
 * one layer node, and deletes all three with itself. Add and Remove keep parent links consistent
 * and refuse cycles. FbxStore writes a node and its subtree as nested Channel fields. FbxRetrieve
 * reads that layout back, reusing children that already exist by name, and bounds nesting depth
 * and total node count through a state shared by the whole read. It then repairs each node's layer
 * type from its data type, name and child count.
 */
#include "animation/kfcurvenode.h"

#include <cstring>

#include "animation/kfcurve.h"
#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "model/kdatatype.h"

namespace {

// 1, 2, 3 for the local translation, rotation and scaling types, else 0.
int TransformKind(const KDataType* type) {
    // Types are compared to the singleton type objects by address, so only those exact types
    // match.
    if (!type) return KFCN_LAYER_NONE;
    if (type == KDataTypeLclTranslation::Get()) return KFCN_LAYER_TRANSLATION;
    if (type == KDataTypeLclRotation::Get()) return KFCN_LAYER_ROTATION;
    if (type == KDataTypeLclScaling::Get()) return KFCN_LAYER_SCALING;
    return KFCN_LAYER_NONE;
}

bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

}  // namespace

// Names other than the three transform properties pass through unchanged; a null name gives an
// empty string.
const char* KFCurveNodeChannelName(const char* propertyName) {
    if (!propertyName) return "";
    if (std::strcmp(propertyName, "Lcl Translation") == 0) return "T";
    if (std::strcmp(propertyName, "Lcl Rotation") == 0) return "R";
    if (std::strcmp(propertyName, "Lcl Scaling") == 0) return "S";
    return propertyName;
}

const char* KFCurveNodeComponentName(int index) {
    static const char* const kNames[] = {"X", "Y", "Z"};
    return index >= 0 && index < 3 ? kNames[index] : nullptr;
}

// Construction -------------------------------------------------------------------------

KFCurveNode::KFCurveNode(const char* name, const KDataType* type)
    : mName(name ? name : ""), mDataType(type) {}

// Only the settings copied by CopySettings are taken; the template's curve, children and layer
// node are not shared.
KFCurveNode::KFCurveNode(const char* name, const KFCurveNode* templateNode)
    : mName(name ? name : "") {
    if (templateNode) CopySettings(*templateNode);
}

KFCurveNode::~KFCurveNode() {
    // Every child, the layer node and the curve are owned by this node.
    for (KFCurveNode* child : mChildren) KDelete(child);
    KDelete(mLayerNode);
    KDelete(mCurve);
}

void KFCurveNode::CopySettings(const KFCurveNode& from) {
    mDataType = from.mDataType;
    mUserName = from.mUserName;
    mLayerType = from.mLayerType;
    mLayerID = from.mLayerID;
    mUserInt = from.mUserInt;
}

// Children -----------------------------------------------------------------------------

KFCurveNode* KFCurveNode::Get(int index) const {
    return index >= 0 && index < mChildren.GetCount() ? mChildren[index] : nullptr;
}

bool KFCurveNode::IsAncestorOrSelf(const KFCurveNode* node) const {
    for (const KFCurveNode* n = this; n; n = n->mParent) {
        if (n == node) return true;
    }
    return false;
}

bool KFCurveNode::Add(KFCurveNode* child) {
    // Refuses a null node, a node already attached elsewhere, and this node or any of its
    // ancestors, since any of those would close a cycle.
    if (!child || child->mParent || IsAncestorOrSelf(child)) return false;
    if (child == mLayerNode) return false;
    if (mChildren.Add(child) < 0) return false;
    child->mParent = this;
    return true;
}

KFCurveNode* KFCurveNode::Remove(int index) {
    KFCurveNode* child = Get(index);
    if (!child) return nullptr;
    // The child is detached but not deleted; the caller takes ownership of it.
    mChildren.RemoveAt(index);
    child->mParent = nullptr;
    return child;
}

bool KFCurveNode::Delete(int index) {
    KFCurveNode* child = Remove(index);
    KDelete(child);
    return child != nullptr;
}

int KFCurveNode::Find(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        // The name must match exactly; when several children share a name, the first one wins.
        if (mChildren[i]->mName.Compare(name) == 0) return i;
    }
    return -1;
}

KFCurveNode* KFCurveNode::FindPrepared(const char* name, int prepared) const {
    // Only children that existed before the read: children the read itself
    // adds are never matched, which keeps a read linear in its channels.
    if (!name) return nullptr;
    // prepared must not exceed the child count; callers pass the count taken before any child was
    // added.
    for (int i = 0; i < prepared; ++i) {
        if (mChildren[i]->mName.Compare(name) == 0) return mChildren[i];
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindChild(const char* name) const {
    return Get(Find(name));
}

// Curve and layers ---------------------------------------------------------------------

void KFCurveNode::SetCurve(KFCurve* curve) {
    // Setting the owned curve again returns before it could be deleted. Otherwise the old curve is
    // deleted and the new one becomes owned.
    if (curve == mCurve) return;
    KDelete(mCurve);
    mCurve = curve;
}

KFCurve* KFCurveNode::CreateCurve() {
    if (!mCurve) mCurve = KNew<KFCurve>();
    return mCurve;
}

KFCurveNode* KFCurveNode::CreateLayerNode() {
    // The layer node takes this node's name and, through the template constructor, its data type,
    // user name, layer settings and user int.
    if (!mLayerNode) mLayerNode = KNew<KFCurveNode>(mName.Buffer(), this);
    return mLayerNode;
}

// Interval -----------------------------------------------------------------------------

bool KFCurveNode::GetAnimationInterval(KTime& start, KTime& stop) const {
    // start and stop are only widened, so the caller must seed them. Children widen first and
    // last: for example, own keys from 10 to 50 and a child's keys from 5 to 40 give 5..50. The
    // layer node is not included.
    KTime first = KTIME_INFINITE, last = KTIME_MINUS_INFINITE;
    bool found = false;
    if (mCurve && mCurve->KeyGetCount() > 0) {
        first = mCurve->KeyGetTime(0);
        last = mCurve->KeyGetTime(mCurve->KeyGetCount() - 1);
        found = true;
    }
    for (const KFCurveNode* child : mChildren) {
        // The call comes before the ||, so every child is visited even after an earlier one has
        // reported keys.
        found = child->GetAnimationInterval(first, last) || found;
    }
    if (!found) return false;
    if (first < start) start = first;
    if (last > stop) stop = last;
    return true;
}

// Storing ------------------------------------------------------------------------------

void KFCurveNode::FbxStore(KFbx* file, bool legacyNames, bool defaultsOnly,
                           const char* fieldName) const {
    if (!file) return;
    static const char* const kLegacy[] = {nullptr, "T", "R", "S"};
    const char* name = mName.Buffer();
    // With legacy names, translation, rotation and scaling channels are written as T, R and S.
    if (legacyNames && TransformKind(mDataType) != KFCN_LAYER_NONE) {
        name = kLegacy[TransformKind(mDataType)];
    }
    file->FieldWriteBegin(fieldName ? fieldName : "Channel");
    file->FieldWriteString(name);
    file->FieldWriteBlockBegin();
    if (!legacyNames && !mUserName.IsEmpty() && mUserName.Compare(mName) != 0) {
        file->FieldWriteS("UserName", mUserName.Buffer());
    }
    // Fields are written in a fixed order: time warp, curve, children, layer ID and type, then the
    // layer node. A defaults-only store leaves the layer node out.
    if (mTimeWarpID > 0) file->FieldWriteI("TimeWarpID", mTimeWarpID);
    if (mCurve) mCurve->FbxStore(file, defaultsOnly);
    for (const KFCurveNode* child : mChildren) {
        child->FbxStore(file, legacyNames, defaultsOnly, "Channel");
    }
    if (mLayerID != 0) file->FieldWriteI("LayerID", mLayerID);
    if (mLayerType != 0) file->FieldWriteI("LayerType", mLayerType);
    if (mLayerNode && !defaultsOnly) {
        mLayerNode->FbxStore(file, legacyNames, defaultsOnly, "LayerChannel");
    }
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
}

// Retrieving ---------------------------------------------------------------------------

struct KFCurveNode::RetrieveState {
    // This state is shared by every node of one read. nodes counts the nodes created, against
    // kMaxRetrieveNodes, and version holds the file's version.
    int nodes = 0;
    int version = 0;
};

bool KFCurveNode::FbxRetrieve(KFbx* file) {
    if (!file) return false;
    RetrieveState state;
    state.version = file->GetVersion();
    return Retrieve(file, state, 0);
}

bool KFCurveNode::Retrieve(KFbx* file, RetrieveState& state, int depth) {
    const char* userName = file->FieldReadS("UserName", "");
    // An empty or missing UserName keeps the current name.
    if (*userName) mUserName = userName;
    bool ok = RetrieveCurve(file);
    mLayerID = file->FieldReadI("LayerID", 0);
    mLayerType = file->FieldReadI("LayerType", 0);
    // Each later step still runs after an earlier one fails; ok only collects the failures.
    ok = RetrieveChildren(file, state, depth) && ok;
    ok = RetrieveLayerNode(file, state, depth) && ok;
    // The time warp is read after the children, so a warp stored on this node replaces one that a
    // component child passed up to it.
    RetrieveTimeWarp(file);
    // Repair runs last because the rotation check counts the children just read.
    RepairLayerType(state.version);
    return ok;
}

bool KFCurveNode::RetrieveCurve(KFbx* file) {
    // Without a Default field, the channel stores no curve and the node's current curve is left
    // untouched.
    if (file->FieldGetInstanceCount("Default") == 0) return true;
    if (mCurve) return mCurve->FbxRetrieve(file);
    KFCurve* curve = KNew<KFCurve>();
    if (!curve) {
        file->GetError().SetLastError(KFbx::eInvalidData, "Out of memory for a channel curve");
        return false;
    }
    bool ok = curve->FbxRetrieve(file);
    // A node built in advance with children keeps its layout: no curve of its own.
    if (mChildren.GetCount() > 0) {
        KDelete(curve);
    } else {
        mCurve = curve;
    }
    return ok;
}

namespace {

// Ends a failed read of one channel: the file's error tells why.
bool Fail(KFbx* file, const char* detail) {
    file->GetError().SetLastError(KFbx::eFileCorrupted, "%s", detail);
    return false;
}

}  // namespace

bool KFCurveNode::RetrieveChildren(KFbx* file, RetrieveState& state, int depth) {
    const int count = file->FieldGetInstanceCount("Channel");
    if (count == 0) return true;
    // Depth, child count and total node count are all checked before anything is allocated.
    if (depth >= kMaxRetrieveDepth) return Fail(file, "Channels nested too deeply");
    // The child array grows a block at a time: bound it before it grows.
    if (count > kMaxRetrieveChildren) return Fail(file, "Too many channels");
    // Only children present before this read are matched by name; channels read now always create
    // new nodes.
    const int prebuilt = mChildren.GetCount();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        // Returns without FieldReadEnd, because no field was opened.
        if (!file->FieldReadBegin("Channel", i)) return Fail(file, "Channel cannot be read");
        const char* name = file->FieldReadString();
        KFCurveNode* child = FindPrepared(name, prebuilt);
        if (!child) {
            // A channel that matches an existing child does not count toward the node limit.
            if (++state.nodes > kMaxRetrieveNodes) {
                file->FieldReadEnd();
                return Fail(file, "Too many channels");
            }
            child = KNew<KFCurveNode>(name);
            // If Add refuses the child, the node is deleted here because nothing else owns it.
            if (!child || !Add(child)) {
                KDelete(child);
                file->FieldReadEnd();
                return Fail(file, "Out of memory for a channel");
            }
        }
        if (file->FieldReadBlockBegin()) {
            ok = child->Retrieve(file, state, depth + 1);
            file->FieldReadBlockEnd();
        } else {
            // A channel without a block is an empty node; a block that does not
            // parse has set the file's error.
            ok = !file->GetError().HasError();
        }
        file->FieldReadEnd();
    }
    // The loop stops after the first child whose read fails.
    return ok;
}

bool KFCurveNode::RetrieveLayerNode(KFbx* file, RetrieveState& state, int depth) {
    // Only the first LayerChannel is read; having none is not an error.
    if (!file->FieldReadBegin("LayerChannel", 0)) return true;
    bool ok = true;
    if (depth >= kMaxRetrieveDepth) {
        ok = Fail(file, "Channels nested too deeply");
    } else if (!mLayerNode && ++state.nodes > kMaxRetrieveNodes) {
        ok = Fail(file, "Too many channels");
    } else if (!CreateLayerNode()) {
        ok = Fail(file, "Out of memory for a layer channel");
    } else {
        // The layer node starts from this node's layer type and ID before its own fields are read.
        mLayerNode->mLayerType = mLayerType;
        mLayerNode->mLayerID = mLayerID;
        if (file->FieldReadBlockBegin()) {
            ok = mLayerNode->Retrieve(file, state, depth + 1);
            file->FieldReadBlockEnd();
        } else if (file->GetError().HasError()) {
            ok = false;
        }
    }
    // Every branch closes the field opened above.
    file->FieldReadEnd();
    return ok;
}

namespace {

// A translation, rotation or scaling channel, by type, layer type or name.
bool IsTransformChannel(const KFCurveNode& node, const KDataType* type) {
    const char* name = node.GetName();
    // Any one of these is enough: the data type, a layer type, or the one-letter name T, R or S.
    return TransformKind(type) != KFCN_LAYER_NONE || node.GetLayerType() != KFCN_LAYER_NONE ||
           std::strcmp(name, "T") == 0 || std::strcmp(name, "R") == 0 ||
           std::strcmp(name, "S") == 0;
}

bool IsComponentName(const char* name) {
    return std::strcmp(name, "X") == 0 || std::strcmp(name, "Y") == 0 ||
           std::strcmp(name, "Z") == 0;
}

}  // namespace

void KFCurveNode::RetrieveTimeWarp(KFbx* file) {
    int id = file->FieldReadI("TimeWarpID", 0);
    // An ID of zero or below leaves the warp unchanged. For example, an X child of R with
    // TimeWarpID 3 sets R's ID to 3, and the X child keeps its own ID unset.
    if (id <= 0) return;
    // A component of a transform channel carries the warp of its parent.
    bool component = mParent && IsComponentName(mName.Buffer()) &&
                     IsTransformChannel(*mParent, mParent->mDataType);
    (component ? mParent : this)->mTimeWarpID = id;
}

void KFCurveNode::RepairLayerType(int fileVersion) {
    const char* name = mName.Buffer();
    const int kind = TransformKind(mDataType);
    // A rotation channel gets the rotation layer type only with exactly three children; otherwise
    // an existing rotation layer type is cleared.
    if (kind == KFCN_LAYER_ROTATION || std::strcmp(name, "R") == 0) {
        if (mChildren.GetCount() == 3) {
            mLayerType = KFCN_LAYER_ROTATION;
        } else if (mLayerType == KFCN_LAYER_ROTATION) {
            mLayerType = KFCN_LAYER_NONE;
        }
    }
    // Translation is checked after rotation and scaling last, so a later match overrides an
    // earlier one. A name containing both "Translation" and "Scaling" ends up as scaling.
    if (kind == KFCN_LAYER_TRANSLATION || std::strcmp(name, "T") == 0 ||
        Contains(name, "Translation")) {
        mLayerType = KFCN_LAYER_TRANSLATION;
    }
    if (kind == KFCN_LAYER_SCALING || std::strcmp(name, "S") == 0 || Contains(name, "Scaling")) {
        mLayerType = KFCN_LAYER_SCALING;
    }
    // For files of version 4000, a transform-typed channel whose name contains its letter without
    // being just that letter loses its layer type; for example, a rotation channel named "Rot".
    if (fileVersion == 4000 && mLayerType != KFCN_LAYER_NONE && kind != KFCN_LAYER_NONE) {
        static const char* const kLetters[] = {nullptr, "T", "R", "S"};
        // kind is 1..3 here, so the null entry is never read.
        const char* letter = kLetters[kind];
        if (Contains(name, letter) && std::strcmp(name, letter) != 0) mLayerType = KFCN_LAYER_NONE;
    }
}
