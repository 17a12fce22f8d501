/*
 * FBXImporter implements the converter protocol for import. CountSteps counts the toolkit nodes.
 * Prepare sets the host's ambient colour and creates one animation range per take. FirstPass
 * creates one host node for each node below the root and records the pair in mNodes. SecondPass
 * then looks host nodes up in mNodes to link skins and camera targets, so it depends on FirstPass
 * having run. PolygonRecord gives surfaces an ordering so they can be sorted and compared.
 */
#include "plugin/fbximporter.h"

#include <cstring>
#include <utility>

#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxglobalsettings.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"

bool IsDefaultTake(const char* name) {
    // A null name never matches. The match is exact and case-sensitive with "Default".
    return name != nullptr && std::strcmp(name, "Default") == 0;
}

// This orders records by material pointer, then lexicographically by the texture vectors, then by
// channels. The order follows addresses, not names. Given the same material, textures {t1} sort
// before {t1, t2}. Records that are equal are never less than each other.
bool FBXImporter::PolygonRecord::operator<(const PolygonRecord& other) const {
    if (material != other.material) return material < other.material;
    if (textures != other.textures) return textures < other.textures;
    return channels < other.channels;
}

FBXImporter::FBXImporter(KFbxScene* fbxScene, VXScene* scene, KFbxSdkManager* manager)
    : FbxNorvexConverter(fbxScene, scene), mManager(manager) {}

VXScene* FBXImporter::FindHostNode(KFbxNode* node) const {
    const auto it = mNodes.find(node);
    // Null is returned for the root and for any node the first pass never reached.
    return it != mNodes.end() ? it->second : nullptr;
}

std::vector<const char*> FBXImporter::AnimatedTakes() const {
    std::vector<const char*> takes;
    for (int i = 0; i < mFbxScene->GetTakeInfoCount(); ++i) {
        const KFbxTakeInfo* info = mFbxScene->GetTakeInfo(i);
        // Null take infos and the "Default" take are skipped. The vector holds the takes' name
        // buffers as pointers.
        if (info != nullptr && !IsDefaultTake(info->mName.Buffer()))
            takes.push_back(info->mName.Buffer());
    }
    return takes;
}

// Counting ---------------------------------------------------------------------------------

FDStatus FBXImporter::CountSteps() {
    KFbxNode* root = mFbxScene->GetRootNode();
    // Without a root, nothing is added to the total.
    if (root == nullptr) return FDStatus::Ok();
    // The root and every node below it; the root's own descendants count
    // themselves, so a tree of any depth is counted without recursion.
    const int below = root->GetChildCount(true);
    // The sum is formed in 64 bits before clamping. With mTotal 0 and 9 descendants, the total
    // becomes 10. A negative child count is treated as 0.
    const int64_t total = static_cast<int64_t>(mTotal) + 1 + (below > 0 ? below : 0);
    mTotal = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    return FDStatus::Ok();
}

// Prepare and finish ------------------------------------------------------------------------

FDStatus FBXImporter::Prepare() {
    // Only the first three components of the ambient colour are narrowed to float; alpha is
    // dropped.
    const KgeRGBAVector ambient = mFbxScene->GetGlobalLightSettings().GetAmbientColor();
    const float colour[3] = {static_cast<float>(ambient[0]), static_cast<float>(ambient[1]),
                             static_cast<float>(ambient[2])};
    VXScene::SetValue::Call(mScene, kVXSceneAmbientColour.number, colour,
                            kVXSceneAmbientColour.type);
    // Every take gets a range, including "Default". The first range that cannot be created ends
    // the run; ranges made before it stay in the host scene.
    for (int i = 0; i < mFbxScene->GetTakeInfoCount(); ++i) {
        const KFbxTakeInfo* info = mFbxScene->GetTakeInfo(i);
        if (info == nullptr) continue;
        const vx_STRING name(info->mName.Buffer());
        if (VXScene::AnimRange::Call(mScene, name.GetBuffer()) == nullptr)
            return FDStatus::Failure(kTextCannotCreateRange, 1, kImporterSource, __LINE__);
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::Finish() {
    // The host is told the import is finished; this step always answers ok.
    VXScene::ImportFinished::Call(mScene);
    return FDStatus::Ok();
}

// First pass -------------------------------------------------------------------------------

// Both passes walk the tree depth first, children in order, with a stack of
// their own: a file may nest its nodes deeper than the thread's stack goes.
FDStatus FBXImporter::FirstPass() {
    // Each entry pairs a node with its host parent. The root gets no host node of its own, so its
    // children hang directly under mScene.
    std::vector<std::pair<KFbxNode*, VXScene*>> pending;
    if (KFbxNode* root = mFbxScene->GetRootNode()) PushChildren(root, mScene, pending);
    while (!pending.empty()) {
        // The pair is copied before pop_back, because the pop would invalidate a reference to the
        // back element.
        const auto [node, hostParent] = pending.back();
        pending.pop_back();
        FDStatus status = ConvertNode(node, hostParent);
        if (!status.ok) return status;
        // Children are queued only after their parent is converted, so FindHostNode returns the
        // parent's new host node. A failed conversion has already returned above.
        PushChildren(node, FindHostNode(node), pending);
    }
    return FDStatus::Ok();
}

void FBXImporter::PushChildren(KFbxNode* node, VXScene* hostNode,
                               std::vector<std::pair<KFbxNode*, VXScene*>>& pending) {
    // Children are pushed last first so that popping visits them in order. With A, B, C pushed as
    // C, B, A, A comes out first. A's own children then go on top, so A's whole subtree finishes
    // before B.
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
        pending.emplace_back(node->GetChild(i), hostNode);
}

FDStatus FBXImporter::ConvertNode(KFbxNode* node, VXScene* hostParent) {
    // Cancellation is checked once per node, before anything is created for it.
    FDStatus status = CheckInterrupted();
    if (!status.ok) return status;
    VXScene* hostNode = VXScene::CreateChildNode::Call(hostParent, 0, 0, 0);
    if (hostNode == nullptr) return HostError(__LINE__);
    // The mapping is recorded before the per-node steps so that those steps and the second pass
    // can find this host node.
    mNodes[node] = hostNode;
    status = ConvertName(node, hostNode);
    if (!status.ok) return status;
    // Fold the pivots into the transform read below.
    node->ConvertPivotAnimation(KFbxNode::eDESTINATION_SET, 30.0);
    using Step = FDStatus (FBXImporter::*)(KFbxNode*, VXScene*);
    // Transform runs first, then attribute, then animation; the first failing step ends the node
    // and the run.
    for (const Step step : {&FBXImporter::ConvertTransform, &FBXImporter::ConvertAttribute,
                            &FBXImporter::ConvertAnimation}) {
        status = (this->*step)(node, hostNode);
        if (!status.ok) return status;
    }
    // One progress step is reported per converted node.
    StepProgress();
    return FDStatus::Ok();
}

FDStatus FBXImporter::ConvertAttribute(KFbxNode* node, VXScene* hostNode) {
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute == nullptr) return FDStatus::Ok();
    // NURBS and patches share one converter, told apart by the flag. Any other attribute type only
    // gets its transform and animation.
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eSKELETON:
            return ConvertBone(node, hostNode);
        case KFbxNodeAttribute::eMESH:
            return ConvertMesh(node, hostNode);
        case KFbxNodeAttribute::eNURB:
            return ConvertSurface(node, hostNode, true);
        case KFbxNodeAttribute::ePATCH:
            return ConvertSurface(node, hostNode, false);
        case KFbxNodeAttribute::eCAMERA:
            return ConvertCamera(node, hostNode);
        case KFbxNodeAttribute::eLIGHT:
            return ConvertLight(node, hostNode);
        default:
            return FDStatus::Ok();
    }
}

// Second pass ------------------------------------------------------------------------------

FDStatus FBXImporter::SecondPass() {
    std::vector<std::pair<KFbxNode*, VXScene*>> pending;
    // The second pass needs no host parents, so null is queued. Each node's host node comes from
    // mNodes instead.
    if (KFbxNode* root = mFbxScene->GetRootNode()) PushChildren(root, nullptr, pending);
    while (!pending.empty()) {
        KFbxNode* node = pending.back().first;
        pending.pop_back();
        FDStatus status = CheckInterrupted();
        if (!status.ok) return status;
        status = LinkAttribute(node, FindHostNode(node));
        if (!status.ok) return status;
        // One step per node, matching the first pass, which is why Run doubles the counted total.
        StepProgress();
        PushChildren(node, nullptr, pending);
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::LinkAttribute(KFbxNode* node, VXScene* hostNode) {
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    // Nodes without an attribute, or without a host node, are skipped and answer ok.
    if (attribute == nullptr || hostNode == nullptr) return FDStatus::Ok();
    // Only meshes (skins) and cameras (targets) refer to other nodes, so only they are linked
    // here.
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
            return LinkSkin(node, hostNode);
        case KFbxNodeAttribute::eCAMERA:
            return LinkCamera(node, hostNode);
        default:
            return FDStatus::Ok();
    }
}
