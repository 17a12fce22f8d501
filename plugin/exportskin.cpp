// Skins: one link per bone, with the bone's weights on the skinned vertices.
#include <algorithm>
#include <map>

#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Copies the 16 values in order into rows of four: value i goes to row i / 4, column i % 4, so
// values 12 to 14 (the translation ConvertTransform reads) land in row 3.
KgeMatrix44 ToMatrix(const MATRIX3D& m) {
    KgeMatrix44 out;
    for (int i = 0; i < 16; ++i) out.mData[i / 4][i % 4] = m.m[i];
    return out;
}

}  // namespace

FDStatus FBXExporter::NewLink(VXScene* bone, KFbxMesh& mesh, KFbxLink*& link) {
    link = mManager->CreateKFbxLink();
    if (link == nullptr) return ExportToolkitError(__LINE__);
    // The link is added to the mesh before the bone's node is looked up, so a bone with no node
    // still leaves a link on the mesh.
    mesh.AddLink(link);
    // A bone outside the object list has no node: its link gets none.
    if (KFbxNode* node = FindNode(bone); node != nullptr) link->SetLink(node);
    link->SetLinkMode(KFbxLink::eTOTAL1);
    MATRIX3D world;
    if (HostBoneWorld(bone, world)) link->SetTransformLinkMatrix(ToMatrix(world));
    link->SetTransformMatrix(KgeMatrix44());
    return FDStatus::Ok();
}

FDStatus FBXExporter::ExportSkin(VXObject* skin, KFbxNode* node) {
    KFbxMesh* mesh = node->GetMesh();
    if (mesh == nullptr) return FDStatus::Ok();
    std::map<const VXScene*, KFbxLink*> links;
    const uint32_t vertices = HostSkinVertexCount(skin);
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t influences = HostSkinInfluenceCount(skin, v);
        for (uint32_t j = 0; j < influences; ++j) {
            VXScene* bone = nullptr;
            float weight = 0.0f;
            if (!HostSkinInfluence(skin, v, j, bone, weight) || bone == nullptr)
                return ExportHostError(__LINE__);
            // The map's operator[] enters a null link the first time a bone is seen, and NewLink
            // fills it through this reference; later influences of that bone reuse it. With vertex
            // 0 on bones A and B and vertex 1 on A, two links are made, and A's link holds
            // vertices 0 and 1.
            KFbxLink*& link = links[bone];
            if (link == nullptr) {
                FDStatus status = NewLink(bone, *mesh, link);
                if (!status.ok) return status;
            }
            link->AddControlPointIndex(static_cast<int>(v), weight);
        }
    }
    // Runs only after every influence has been read; a failing influence returns before any
    // control point changes.
    ReplaceControlPoints(skin, *mesh);
    return FDStatus::Ok();
}

void FBXExporter::ReplaceControlPoints(VXObject* skin, KFbxMesh& mesh) {
    uint32_t count = 0;
    const POINT3D* base = HostSkinBaseVertices(skin, count);
    KgeTVector* points = mesh.GetControlPoints();
    // Only the control points the mesh has are replaced.
    const uint32_t n =
        std::min<uint32_t>(count, static_cast<uint32_t>(mesh.GetControlPointsCount()));
    // With 10 base vertices and an 8-point mesh, points 0 to 7 are replaced; a null base or point
    // array replaces none.
    for (uint32_t i = 0; base != nullptr && points != nullptr && i < n; ++i)
        points[i] = KgeTVector(base[i].x, base[i].y, base[i].z, 1.0);
}
