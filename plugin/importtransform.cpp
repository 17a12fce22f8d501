// Node names and transforms.
#include "base/kgeometry.h"
#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxnode.h"

// A name the host refuses becomes a failure carrying the wrong-name text, not a host error code,
// so the log shows a readable message.
FDStatus FBXImporter::ConvertName(KFbxNode* node, VXScene* hostNode) {
    // The name without its "Model::" name space, as it is: no renaming, no
    // uniqueness check on this side.
    if (VXScene::SetName::Call(hostNode, node->GetNameOnly().Buffer()) == 0)
        return FDStatus::Failure(kTextWrongNodeName, 1, kImporterSource, __LINE__);
    return FDStatus::Ok();
}

// Composes the node's default translation, rotation and scaling into the node matrix, and its
// geometric offset into a separate geometric matrix; each component and both matrices stay in
// members after the call. A zero result from the host stops at the first failing matrix.
FDStatus FBXImporter::ConvertTransform(KFbxNode* node, VXScene* hostNode) {
    mTranslation = ToPoint(node->GetDefaultT(false));
    mRotation = ToRadians(node->GetDefaultR(false));
    mScaling = ToPoint(node->GetDefaultS(false));
    mNodeMatrix = ComposeMatrix(mTranslation, mRotation, mScaling);
    int32_t result = VXScene::SetMatrix::Call(hostNode, &mNodeMatrix, kVXMatrixNode);
    if (result == 0) return HostError(__LINE__, result);

    // The geometric offset is read from the source set and goes to the host's geometric slot, kept
    // apart from the node matrix set above.
    mGeometricTranslation = ToPoint(node->GetGeometricTranslation(KFbxNode::eSOURCE_SET));
    mGeometricRotation = ToRadians(node->GetGeometricRotation(KFbxNode::eSOURCE_SET));
    mGeometricScaling = ToPoint(node->GetGeometricScaling(KFbxNode::eSOURCE_SET));
    mGeometricMatrix = ComposeMatrix(mGeometricTranslation, mGeometricRotation, mGeometricScaling);
    result = VXScene::SetMatrix::Call(hostNode, &mGeometricMatrix, kVXMatrixGeometric);
    if (result == 0) return HostError(__LINE__, result);
    return FDStatus::Ok();
}
