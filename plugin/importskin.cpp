// Bones and skins.
#include <vector>

#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxskeleton.h"

namespace {

// One influence of one node on the mesh's control points, from a link or
// from a skin's cluster.
struct Influence {
    KFbxNode* node;
    KgeMatrix44 transform;      // the mesh's global matrix at bind time
    KgeMatrix44 transformLink;  // the node's global matrix at bind time
    const int* indices;
    const double* weights;
    int count;
};

bool IsCluster(KFbxDeformer* deformer) {
    return deformer != nullptr && deformer->GetKind() == KFbxDeformer::eCLUSTER;
}

// The mesh's links; a mesh read from a file of version 6 has none, and its
// skins' clusters stand in for them.
std::vector<Influence> Influences(KFbxMesh& mesh) {
    std::vector<Influence> out;
    for (int i = 0; i < mesh.GetLinkCount(); ++i) {
        const KFbxLink* link = mesh.GetLink(i);
        if (link != nullptr)
            out.push_back({link->GetLink(), link->GetTransformMatrix(),
                           link->GetTransformLinkMatrix(), link->GetControlPointIndices(),
                           link->GetControlPointWeights(), link->GetControlPointIndicesCount()});
    }
    if (!out.empty()) return out;
    for (int i = 0; i < mesh.GetDeformerCount(); ++i) {
        KFbxDeformer* cluster = mesh.GetDeformer(i);
        if (IsCluster(cluster))
            out.push_back({cluster->GetLink(), cluster->GetMatrix(KFbxDeformer::eTRANSFORM),
                           cluster->GetMatrix(KFbxDeformer::eTRANSFORM_LINK),
                           cluster->GetControlPointIndices(), cluster->GetControlPointWeights(),
                           cluster->GetControlPointIndicesCount()});
    }
    return out;
}

// The mesh's matrix at bind time, which places the bind-pose vertices. Files
// keep it as every influence's transform matrix, and then the last one is
// taken. Some writers keep each influence's transform relative to its node
// instead (the transforms differ from one another while transform times
// transform-link is the same for all): that product is the mesh's matrix,
// where the last transform alone would put the mesh in one bone's space.
KgeMatrix44 MeshBindMatrix(const std::vector<Influence>& influences) {
    const Influence& last = influences.back();
    bool sameTransforms = true;
    bool sameProducts = true;
    const KgeMatrix44 product = last.transform * last.transformLink;
    for (const Influence& influence : influences) {
        sameTransforms = sameTransforms && influence.transform.NearlyEquals(last.transform);
        sameProducts =
            sameProducts && (influence.transform * influence.transformLink).NearlyEquals(product);
    }
    return !sameTransforms && sameProducts ? product : last.transform;
}

MATRIX3D ToHostMatrix(const KgeMatrix44& m) {
    MATRIX3D out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * r + c] = m[r][c];
    return out;
}

}  // namespace

int CountSkinLinks(KFbxMesh& mesh) {
    if (mesh.GetLinkCount() > 0) return mesh.GetLinkCount();
    int clusters = 0;
    for (int i = 0; i < mesh.GetDeformerCount(); ++i) clusters += IsCluster(mesh.GetDeformer(i));
    return clusters;
}

FDStatus FBXImporter::ConvertBone(KFbxNode* node, VXScene* hostNode) {
    if (node->GetSkeleton() == nullptr) return ToolkitError(__LINE__);
    VXObject* object = VXScene::CreateObject::Call(mScene, kVXTypeBone);
    if (object == nullptr) return HostError(__LINE__);
    static_cast<VXBone*>(object)->flags = kVXBoneImportFlags;
    const int32_t attached = VXScene::Attach::Call(hostNode, object);
    if (attached == 0) return HostError(__LINE__, attached);
    VXObject::AddRef::Call(object);
    return FDStatus::Ok();
}

FDStatus FBXImporter::LinkSkin(KFbxNode* node, VXScene* hostNode) {
    KFbxMesh* mesh = node->GetMesh();
    const std::vector<Influence> influences =
        mesh != nullptr ? Influences(*mesh) : std::vector<Influence>();
    if (influences.empty()) return FDStatus::Ok();
    const int32_t added = VXScene::AddModifier::Call(hostNode, kVXTypeSkin);
    if (added == 0) return HostError(__LINE__, added);
    VXObject* object = VXScene::AttachedObject::Call(hostNode);
    auto* skin =
        object != nullptr ? static_cast<VXSkin*>(VXObject::Modifier::Call(object, 0)) : nullptr;
    if (skin == nullptr) return HostError(__LINE__);

    const int vertexCount = mesh->GetControlPointsCount();
    for (const Influence& influence : influences) {
        // A link to a node without a host node (the root, or a node outside
        // the tree) has no bone to move its vertices.
        VXScene* bone = FindHostNode(influence.node);
        if (bone == nullptr) continue;
        const MATRIX3D bind = ToHostMatrix(influence.transformLink);
        VXScene::SetBindMatrix::Call(bone, &bind);
        for (int j = 0; j < influence.count; ++j) {
            const int vertex = influence.indices[j];
            if (vertex < 0 || vertex >= vertexCount) continue;  // names no vertex
            const auto weight = static_cast<float>(influence.weights[j]);
            if (VXSkin::AddWeight::Call(skin, static_cast<uint32_t>(vertex), bone, weight) == 0)
                return HostError(__LINE__);
        }
    }

    // The bind pose: the mesh's vertices placed by its matrix at bind time.
    const MATRIX3D placement = ToHostMatrix(MeshBindMatrix(influences));
    const auto& hostMesh = *static_cast<const VXMesh*>(object);
    std::vector<POINT3D> bindPose;
    if (hostMesh.vertices != nullptr)
        bindPose.assign(hostMesh.vertices, hostMesh.vertices + hostMesh.vertexCount);
    placement.TransformPoints(bindPose.data(), static_cast<uint32_t>(bindPose.size()));
    const bool bound = VXSkin::SetBindVertices::Call(skin, bindPose.data(),
                                                     static_cast<uint32_t>(bindPose.size())) != 0 &&
                       VXSkin::Finish::Call(skin) != 0;
    // The skinned mesh is placed by its bind-pose vertices from now on.
    MATRIX3D identity;
    identity.IdentityMatrix();
    VXScene::SetMatrix::Call(hostNode, &identity, kVXMatrixNode);
    return bound ? FDStatus::Ok() : HostError(__LINE__);
}
