/*
 * Builds one toolkit node per host object in two walks of the host's object list. FirstPass
 * creates each node, records it in mNodes, and runs the name, transform, attribute and animation
 * steps on it. SecondPass looks those nodes up to attach each one to its parent's node, and
 * exports lights, cameras and skins, which refer to other objects. mNodes starts with the host
 * scene mapped to the root node, so objects whose parent is the scene hang under the root.
 */
#include "plugin/fbxexporter.h"

#include <algorithm>
#include <cstring>

#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

// Unique names --------------------------------------------------------------------------------

std::string FDNameRegistry::MakeUnique(const std::string& name) {
    // The first request for a name enters it with count 0 and returns it unchanged.
    auto [entry, fresh] = mCounts.emplace(name, 0u);
    if (fresh) return name;
    // The numbered names are entered too, so that a host object already called
    // Box1 and a second Box never share a name.
    std::string candidate;
    // The count goes on from where it stopped. For Box, Box1, Box, the third request tries Box1,
    // finds it taken, and returns Box2; a fourth Box then tries Box3.
    do {
        candidate = name + std::to_string(++entry->second);
    } while (mCounts.count(candidate) != 0);
    mCounts.emplace(candidate, 0u);
    return candidate;
}

// The converter -------------------------------------------------------------------------------

FBXExporter::FBXExporter(KFbxScene* fbxScene, VXScene* scene, KFbxSdkManager* manager)
    : FbxNorvexConverter(fbxScene, scene), mManager(manager) {
    mNodes.emplace(scene, fbxScene != nullptr ? fbxScene->GetRootNode() : nullptr);
}

KFbxNode* FBXExporter::FindNode(const void* object) const {
    const auto it = mNodes.find(object);
    return it != mNodes.end() ? it->second : nullptr;
}

FDStatus FBXExporter::CountSteps() {
    // Each pass reports one step per host object.
    uint32_t count = 0;
    if (!HostObjectCount(mScene, count)) return ExportHostError(__LINE__);
    mTotal += static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX / 2));
    return FDStatus::Ok();
}

FDStatus FBXExporter::FirstPass() {
    uint32_t count = 0;
    if (!HostObjectCount(mScene, count)) return ExportHostError(__LINE__);
    for (uint32_t i = 0; i < count; ++i) {
        FDStatus status = CheckInterrupted();
        if (!status.ok) return status;
        VXScene* object = HostObjectAt(mScene, i);
        if (object == nullptr) return ExportHostError(__LINE__);
        // An object listed twice is converted once.
        if (mNodes.count(object) == 0) {
            status = ExportObject(object);
            if (!status.ok) return status;
        }
        // A step is counted for repeated entries too, so a pass that finishes reports one step per
        // listed entry.
        StepProgress();
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::ExportObject(VXScene* object) {
    // ConvertName replaces the "temp" name. The node is entered in mNodes before the steps run,
    // and it stays there if a step fails.
    KFbxNode* node = mManager->CreateKFbxNode("temp");
    if (node == nullptr) return ExportToolkitError(__LINE__);
    mNodes.emplace(object, node);
    using Step = FDStatus (FBXExporter::*)(VXScene*, KFbxNode*);
    // The steps run in this order, and the first failing status stops the rest.
    static constexpr Step kSteps[] = {&FBXExporter::ConvertName, &FBXExporter::ConvertTransform,
                                      &FBXExporter::ConvertAttribute,
                                      &FBXExporter::ConvertAnimation};
    for (const Step step : kSteps) {
        FDStatus status = (this->*step)(object, node);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::SecondPass() {
    uint32_t count = 0;
    if (!HostObjectCount(mScene, count)) return ExportHostError(__LINE__);
    for (uint32_t i = 0; i < count; ++i) {
        FDStatus status = CheckInterrupted();
        if (!status.ok) return status;
        VXScene* object = HostObjectAt(mScene, i);
        if (object == nullptr) return ExportHostError(__LINE__);
        // insert's second is true only the first time an object is seen, so a repeated entry is
        // linked once.
        if (mLinked.insert(object).second) {
            // FindNode gives null for an object the first pass never reached, and LinkAttribute
            // then does nothing.
            status = LinkAttribute(object, FindNode(object));
            if (!status.ok) return status;
        }
        StepProgress();
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::ConvertName(VXScene* object, KFbxNode* node) {
    std::string hostName;
    bool named = true;
    // The lambda runs only on an object's first request, so for an object that already has a name,
    // `named` stays true.
    const std::string& name = mNodeNames.Unique(object, [&] {
        named = HostObjectName(object, hostName);
        return hostName;
    });
    if (!named) return ExportHostError(__LINE__);
    char buffer[kExportNameBytes] = {};
    // The buffer is zeroed and one byte is kept back, so the copy is always NUL-terminated and
    // longer names are cut.
    std::strncpy(buffer, name.c_str(), sizeof(buffer) - 1);
    node->SetName(buffer, true);
    return FDStatus::Ok();
}

FDStatus FBXExporter::ConvertTransform(VXScene* object, KFbxNode* node) {
    MATRIX3D matrix;
    // An object without a host transform keeps the node's defaults, and this is not a failure.
    if (!HostTransform(object, matrix)) return FDStatus::Ok();
    const KgeTVector t(static_cast<float>(matrix.m[12]), static_cast<float>(matrix.m[13]),
                       static_cast<float>(matrix.m[14]), 1.0);
    const POINT3D angles = matrix.GetEulerAngles(0);
    const KgeTVector r(RadiansToDegrees(angles.x), RadiansToDegrees(angles.y),
                       RadiansToDegrees(angles.z), 1.0);
    const POINT3D scale = matrix.GetScale();
    node->SetDefaultT(t);
    node->SetDefaultR(r);
    node->SetDefaultS(KgeTVector(scale.x, scale.y, scale.z, 1.0));
    return FDStatus::Ok();
}

FDStatus FBXExporter::LinkAttribute(VXScene* object, KFbxNode* node) {
    if (node == nullptr) return FDStatus::Ok();
    // A parent outside the object list has no node: the object stays out of
    // the written tree.
    KFbxNode* parent = FindNode(HostParent(object, mScene));
    if (parent != nullptr) parent->AddChild(node);
    VXObject* attachment = HostAttachment(object);
    if (attachment == nullptr) return FDStatus::Ok();
    switch (HostAttachmentType(attachment)) {
        case kExportTypeLight:
            return ExportLight(attachment, node);
        case kExportTypeCamera:
            return ExportCamera(attachment, node);
        default:
            break;
    }
    // Skins are checked only for attachments that the switch did not return for.
    if (HostIsSkin(attachment)) return ExportSkin(attachment, node);
    return FDStatus::Ok();
}
