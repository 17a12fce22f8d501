#include "plugin/fbximporter.h"

#include <cstring>

#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxglobalsettings.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"

bool IsDefaultTake(const char* name) {
    return name != nullptr && std::strcmp(name, "Default") == 0;
}

bool FBXImporter::PolygonRecord::operator<(const PolygonRecord& other) const {
    if (material != other.material) return material < other.material;
    if (textures != other.textures) return textures < other.textures;
    return channels < other.channels;
}

FBXImporter::FBXImporter(KFbxScene* fbxScene, VXScene* scene, KFbxSdkManager* manager)
    : FbxNorvexConverter(fbxScene, scene), mManager(manager) {}

VXScene* FBXImporter::FindHostNode(KFbxNode* node) const {
    const auto it = mNodes.find(node);
    return it != mNodes.end() ? it->second : nullptr;
}

std::vector<const char*> FBXImporter::AnimatedTakes() const {
    std::vector<const char*> takes;
    for (int i = 0; i < mFbxScene->GetTakeInfoCount(); ++i) {
        const KFbxTakeInfo* info = mFbxScene->GetTakeInfo(i);
        if (info != nullptr && !IsDefaultTake(info->mName.Buffer()))
            takes.push_back(info->mName.Buffer());
    }
    return takes;
}

// Counting ---------------------------------------------------------------------------------

void FBXImporter::CountNodes(KFbxNode* node) {
    if (mTotal < INT32_MAX) ++mTotal;
    for (int i = 0; i < node->GetChildCount(); ++i) CountNodes(node->GetChild(i));
}

FDStatus FBXImporter::CountSteps() {
    if (KFbxNode* root = mFbxScene->GetRootNode()) CountNodes(root);
    return FDStatus::Ok();
}

// Prepare and finish ------------------------------------------------------------------------

FDStatus FBXImporter::Prepare() {
    const KgeRGBAVector ambient = mFbxScene->GetGlobalLightSettings().GetAmbientColor();
    const float colour[3] = {static_cast<float>(ambient[0]), static_cast<float>(ambient[1]),
                             static_cast<float>(ambient[2])};
    VXScene::SetValue::Call(mScene, kVXSceneAmbientColour.number, colour,
                            kVXSceneAmbientColour.type);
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
    VXScene::ImportFinished::Call(mScene);
    return FDStatus::Ok();
}

// First pass -------------------------------------------------------------------------------

FDStatus FBXImporter::FirstPass() {
    KFbxNode* root = mFbxScene->GetRootNode();
    return root != nullptr ? FirstPassBelow(root, mScene) : FDStatus::Ok();
}

FDStatus FBXImporter::FirstPassBelow(KFbxNode* node, VXScene* hostParent) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        FDStatus status = ConvertNode(node->GetChild(i), hostParent);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::ConvertNode(KFbxNode* node, VXScene* hostParent) {
    FDStatus status = CheckInterrupted();
    if (!status.ok) return status;
    VXScene* hostNode = VXScene::CreateChildNode::Call(hostParent, 0, 0, 0);
    if (hostNode == nullptr) return HostError(__LINE__);
    mNodes[node] = hostNode;
    status = ConvertName(node, hostNode);
    if (!status.ok) return status;
    // Fold the pivots into the transform read below.
    node->ConvertPivotAnimation(KFbxNode::eDESTINATION_SET, 30.0);
    using Step = FDStatus (FBXImporter::*)(KFbxNode*, VXScene*);
    for (const Step step : {&FBXImporter::ConvertTransform, &FBXImporter::ConvertAttribute,
                            &FBXImporter::ConvertAnimation}) {
        status = (this->*step)(node, hostNode);
        if (!status.ok) return status;
    }
    StepProgress();
    return FirstPassBelow(node, hostNode);
}

FDStatus FBXImporter::ConvertAttribute(KFbxNode* node, VXScene* hostNode) {
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute == nullptr) return FDStatus::Ok();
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
    KFbxNode* root = mFbxScene->GetRootNode();
    return root != nullptr ? SecondPassBelow(root) : FDStatus::Ok();
}

FDStatus FBXImporter::SecondPassBelow(KFbxNode* node) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        KFbxNode* child = node->GetChild(i);
        FDStatus status = CheckInterrupted();
        if (!status.ok) return status;
        status = LinkAttribute(child, FindHostNode(child));
        if (!status.ok) return status;
        StepProgress();
        status = SecondPassBelow(child);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::LinkAttribute(KFbxNode* node, VXScene* hostNode) {
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute == nullptr || hostNode == nullptr) return FDStatus::Ok();
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
            return LinkSkin(node, hostNode);
        case KFbxNodeAttribute::eCAMERA:
            return LinkCamera(node, hostNode);
        default:
            return FDStatus::Ok();
    }
}
