// Deformers (skins and clusters) and poses of the FBX 6 reader.
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

const char* NameOnly(const char* fullName) {
    const char* sep = std::strstr(fullName, "::");
    return sep ? sep + 2 : fullName;
}

// Adds the object under its full name so that the connections read later can find it. A failed Add
// goes through Fail, which records "Out of memory reading <fullName>" and answers false, so the
// caller gets false either way.
bool Indexed(KFbxObjectReadContext& c, const char* fullName, const KFbxReadObject& entry) {
    return c.mIndex.Add(fullName, entry) ||
           c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}

// 16 doubles, row after row; missing values keep the identity's.
bool ReadMatrix(KFbx& fbx, const char* name, KgeMatrix44& out) {
    // Reset to identity first, so a short field leaves the remaining cells as identity; with 12
    // values, rows 0 to 2 come from the file and row 3 stays 0 0 0 1. When the field is absent the
    // result is false and callers set no matrix.
    out = KgeMatrix44();
    if (!fbx.FieldReadBegin(name)) return false;
    // Cell i goes to row i/4, column i%4; value 6 lands in row 1, column 2. Reading stops at 16 or
    // when the field runs out, whichever comes first.
    for (int i = 0; i < 16 && fbx.FieldGetRemainingValueCount() > 0; ++i)
        out.mData[i / 4][i % 4] = KFbxReadNumber(fbx);
    fbx.FieldReadEnd();
    return true;
}

// Indexes and Weights pair up; the longer list is cut to the shorter.
bool ReadClusterWeights(KFbxObjectReadContext& c, KFbxDeformer& cluster, const char* fullName) {
    KBlockArrayOf<int> indices(4096);
    KBlockArrayOf<double> weights(4096);
    bool ok = true;
    if (c.mFbx.FieldReadBegin("Indexes")) {
        ok = KFbxReadIntArray(c.mFbx, indices);
        c.mFbx.FieldReadEnd();
    }
    if (ok && c.mFbx.FieldReadBegin("Weights")) {
        ok = KFbxReadDoubleArray(c.mFbx, weights);
        c.mFbx.FieldReadEnd();
    }
    if (!ok)
        return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
    // With 10 Indexes and 8 Weights, count is 8 and a mend is recorded; the last two indices are
    // dropped.
    const int count =
        indices.GetCount() < weights.GetCount() ? indices.GetCount() : weights.GetCount();
    if (indices.GetCount() != weights.GetCount())
        c.mReader.Mend("Indexes and Weights of unequal length cut to the shorter in", fullName);
    for (int i = 0; i < count; ++i) {
        // Negative indices are passed over without a mend, and their weights with them.
        if (indices[i] < 0) continue;
        if (!cluster.AddControlPointIndex(indices[i], weights[i]))
            return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading",
                                  fullName);
    }
    return true;
}

bool ReadCluster(KFbxObjectReadContext& c, KFbxDeformer& cluster, const char* fullName) {
    KFbx& fbx = c.mFbx;
    // A missing Mode passes an empty word to GetLinkModeFromWord.
    cluster.SetLinkMode(KFbxLink::GetLinkModeFromWord(fbx.FieldReadS("Mode", "")));
    if (fbx.FieldReadBegin("UserData")) {
        KString id = fbx.FieldReadString();
        KString data = fbx.FieldReadString();
        cluster.SetUserData(id, data);
        fbx.FieldReadEnd();
    }
    KgeMatrix44 m;
    // m is reused for all three matrices; ReadMatrix resets it each time, and each matrix is set
    // only when its field exists.
    if (ReadMatrix(fbx, "Transform", m)) cluster.SetMatrix(KFbxDeformer::eTRANSFORM, m);
    if (ReadMatrix(fbx, "TransformLink", m)) cluster.SetMatrix(KFbxDeformer::eTRANSFORM_LINK, m);
    if (ReadMatrix(fbx, "TransformParent", m))
        cluster.SetMatrix(KFbxDeformer::eTRANSFORM_PARENT, m);
    return ReadClusterWeights(c, cluster, fullName);
}

}  // namespace

bool KFbxReadDeformer(KFbxObjectReadContext& c, const char* fullName, const char* subType) {
    // The deformer is named without its prefix ("Deformer::Skin" becomes "Skin"), while fullName
    // is still used for the index and the error texts.
    KFbxDeformer* deformer = c.mManager.CreateKFbxDeformer(NameOnly(fullName), subType);
    if (!deformer)
        return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
    if (!KFbxReadProperties60(c.mFbx, deformer->GetProperties(), deformer))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    // When the field is absent the accuracy is 50.0.
    deformer->SetSkinningAccuracy(c.mFbx.FieldReadD("Link_DeformAcuracy", 50.0));
    // Only clusters carry Mode, matrices and weights. A failed ReadCluster has already set the
    // error through Fail.
    if (deformer->GetKind() == KFbxDeformer::eCLUSTER && !ReadCluster(c, *deformer, fullName))
        return false;
    KFbxReadObject entry{eReadDeformer, deformer, nullptr, &deformer->GetProperties(),
                         nullptr,       false,    nullptr};
    return Indexed(c, fullName, entry);
}

namespace {

// One PoseNode block: the node by full name (or by name alone when the file
// has no such model), its matrix and whether it is local.
void ReadPoseNode(KFbxObjectReadContext& c, KFbxPose& pose, const char* fullName) {
    KFbx& fbx = c.mFbx;
    KString node = fbx.FieldReadS("Node", "");
    KgeMatrix44 m;
    ReadMatrix(fbx, "Matrix", m);
    const bool local = fbx.FieldReadI("Local", 0) != 0;
    // The lookup is by the full name. An entry without a node, such as a deformer under that name,
    // falls back to adding by the bare name.
    KFbxReadObject* entry = c.mIndex.Find(node);
    int added = -1;
    if (entry && entry->mNode)
        added = pose.Add(entry->mNode, m, local);
    else if (!node.IsEmpty())
        added = pose.Add(NameOnly(node), m, local);
    // A refused entry is only counted as a mend; the pose itself is still kept.
    if (added < 0) c.mReader.Mend("Pose entry left out in", fullName);
}

}  // namespace

bool KFbxReadPose(KFbxObjectReadContext& c, const char* fullName, const char* subType) {
    // Any subtype other than "RestPose", an empty one included, makes a bind pose.
    const bool bind = std::strcmp(subType, "RestPose") != 0;
    KFbxPose* pose = c.mManager.CreateKFbxPose(NameOnly(fullName), bind);
    if (!pose)
        return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
    if (!KFbxReadProperties60(c.mFbx, pose->GetProperties(), pose))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    // NbPoseNodes is not trusted: the PoseNode blocks present are read.
    const int count = c.mFbx.FieldGetInstanceCount("PoseNode");
    for (int i = 0; i < count && c.mFbx.FieldReadBegin("PoseNode", i); ++i) {
        // A PoseNode without a block is skipped, but FieldReadEnd still closes it.
        if (c.mFbx.FieldReadBlockBegin()) {
            ReadPoseNode(c, *pose, fullName);
            c.mFbx.FieldReadBlockEnd();
        }
        c.mFbx.FieldReadEnd();
    }
    // The pose goes into the scene before it is indexed, so a failed index leaves it in the scene.
    if (!c.mScene.AddPose(pose))
        return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
    KFbxReadObject entry{eReadPose, pose, nullptr, &pose->GetProperties(), nullptr, false, nullptr};
    return Indexed(c, fullName, entry);
}
