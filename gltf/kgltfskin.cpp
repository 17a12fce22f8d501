// Skins and shapes.
//
// Skins: the clusters of a mesh (its deformers of the cluster kind with a
// link node) become one glTF skin whose joints are the link nodes. Each
// joint's inverse bind matrix carries the whole bind-time relation of the
// scene model's skinning, v' = v x MeshBind x LinkBind^-1 x LinkGlobal:
//     inverse bind matrix = MeshBind x LinkBind^-1   (row-vector form)
// where LinkBind and MeshBind are the link's and the mesh node's global
// matrices in the scene's bind pose when it holds both (a local entry is
// taken through the parent's bind entry, else its current global), and the
// cluster's own "TransformLink" and "Transform" matrices otherwise. A
// matrix written row by row in this form is the column-major matrix glTF
// expects.
//
// Weights: a control point keeps its four largest influences, renormalised
// to sum to 1; the number of control points that had more (and so lost
// influence) is reported. A control point that no cluster weighs stays
// with its mesh: the node holding the mesh is one more joint, with the
// identity as inverse bind matrix, carrying such points with weight 1
// (glTF needs every vertex weighed). glTF wants a skin's joints to share a
// root; the nodes written from the scene all hang under one root node
// ("<root name>:root", the identity) for that reason. NURBS and patches converted to meshes
// lose their skin (their samples are not the surface's control points),
// which is reported.
//
// Shapes: each shape of a mesh is a morph target holding the position
// offsets (shape point - mesh point) of each glTF vertex; the default
// weights are the shape channels' defaults / 100 (the scene model's weights
// are percentages) and the target names go into the mesh's extras as
// "targetNames", the convention viewers read.
#include <algorithm>
#include <array>
#include <cmath>

#include "gltf/kgltfinternal.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxshape.h"

namespace {

struct Influence {
    int mJoint;
    double mWeight;
};

struct SkinBuild {
    std::vector<int> mJointNodes;            // glTF node of each joint
    std::vector<KgeMatrix44> mInverseBinds;  // row-vector form
    std::vector<std::vector<Influence>> mByPoint;
};

// The global matrix of a node in the first bind pose that holds it.
bool BindPoseGlobal(KFbxScene& scene, KFbxNode* node, KgeMatrix44& out) {
    for (int p = 0; p < scene.GetPoseCount(); ++p) {
        KFbxPose* pose = scene.GetPose(p);
        int entry = pose && pose->IsBindPose() ? pose->Find(node) : -1;
        if (entry < 0) continue;
        out = pose->GetMatrix(entry);
        if (pose->IsLocalMatrix(entry) && node->GetParent()) {
            KgeMatrix44 parent;
            if (!BindPoseGlobal(scene, node->GetParent(), parent))
                parent = node->GetParent()->GetGlobalTransform();
            out = out * parent;
        }
        return true;
    }
    return false;
}

// The mesh's matrix at bind time from the clusters of its mesh. Files keep
// it as every cluster's transform; some writers keep each transform relative
// to the cluster's node instead (the transforms differ while transform times
// transform-link is the same for all), and then that product is the mesh's.
KgeMatrix44 MeshBindOfClusters(KFbxDeformer& cluster, KFbxMesh* geometry) {
    const KgeMatrix44 own = cluster.GetMatrix(KFbxDeformer::eTRANSFORM);
    const KgeMatrix44 product = own * cluster.GetMatrix(KFbxDeformer::eTRANSFORM_LINK);
    if (!geometry) return own;
    bool sameTransforms = true, sameProducts = true;
    for (int d = 0; d < geometry->GetDeformerCount(); ++d) {
        KFbxDeformer* other = geometry->GetDeformer(d);
        if (!other || other->GetKind() != KFbxDeformer::eCLUSTER) continue;
        const KgeMatrix44 transform = other->GetMatrix(KFbxDeformer::eTRANSFORM);
        sameTransforms = sameTransforms && transform.NearlyEquals(own);
        sameProducts =
            sameProducts &&
            (transform * other->GetMatrix(KFbxDeformer::eTRANSFORM_LINK)).NearlyEquals(product);
    }
    return !sameTransforms && sameProducts ? product : own;
}

KgeMatrix44 InverseBind(KGltfContext& c, KFbxDeformer& cluster, KFbxNode& meshNode) {
    KgeMatrix44 linkBind, meshBind;
    if (!BindPoseGlobal(*c.mScene, cluster.GetLink(), linkBind) ||
        !BindPoseGlobal(*c.mScene, &meshNode, meshBind)) {
        linkBind = cluster.GetMatrix(KFbxDeformer::eTRANSFORM_LINK);
        meshBind = MeshBindOfClusters(cluster, meshNode.GetMesh());
    }
    return meshBind * linkBind.Inverse();
}

void AddClusters(KGltfContext& c, KFbxMesh& mesh, KFbxNode& meshNode, SkinBuild& b) {
    b.mByPoint.assign(size_t(mesh.GetControlPointsCount()), {});
    for (int d = 0; d < mesh.GetDeformerCount(); ++d) {
        KFbxDeformer* cluster = mesh.GetDeformer(d);
        if (!cluster || cluster->GetKind() != KFbxDeformer::eCLUSTER) continue;
        KFbxNode* link = cluster->GetLink();
        auto slot = link ? c.mNodes.find(link) : c.mNodes.end();
        if (slot == c.mNodes.end()) continue;
        int joint = int(b.mJointNodes.size());
        b.mJointNodes.push_back(slot->second.mInner);
        b.mInverseBinds.push_back(InverseBind(c, *cluster, meshNode));
        const int* points = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i) {
            bool usable = points[i] >= 0 && points[i] < mesh.GetControlPointsCount() &&
                          std::isfinite(weights[i]) && weights[i] > 0.0;
            if (usable) b.mByPoint[size_t(points[i])].push_back({joint, weights[i]});
        }
    }
}

// Keeps the four largest influences of each point, renormalised; points
// without any go to the mesh's own joint, made when first needed. Answers
// the points that lost some.
int LimitInfluences(SkinBuild& b, int meshHolder) {
    int lost = 0, meshJoint = -1;
    for (std::vector<Influence>& list : b.mByPoint) {
        if (list.empty()) {
            if (meshJoint < 0) {
                meshJoint = int(b.mJointNodes.size());
                b.mJointNodes.push_back(meshHolder);
                b.mInverseBinds.push_back(KgeMatrix44());
            }
            list.push_back({meshJoint, 1.0});
            continue;
        }
        std::stable_sort(list.begin(), list.end(), [](const Influence& x, const Influence& y) {
            return x.mWeight > y.mWeight;
        });
        if (list.size() > 4) ++lost, list.resize(4);
        double sum = 0.0;
        for (const Influence& i : list) sum += i.mWeight;
        for (Influence& i : list) i.mWeight /= sum;
    }
    return lost;
}

void AddVertexInfluences(KGltfContext& c, const SkinBuild& b, const KGltfMeshVertices& v) {
    tinygltf::Mesh& mesh = c.mModel.meshes[size_t(v.mMesh)];
    for (size_t p = 0; p < mesh.primitives.size(); ++p) {
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        for (int point : v.mPoints[p]) {
            const std::vector<Influence>& list = b.mByPoint[size_t(point)];
            for (size_t k = 0; k < 4; ++k) {
                joints.push_back(k < list.size() ? uint16_t(list[k].mJoint) : 0);
                weights.push_back(k < list.size() ? float(list[k].mWeight) : 0.0f);
            }
        }
        mesh.primitives[p].attributes["JOINTS_0"] = KGltfAddJoints(c, joints);
        mesh.primitives[p].attributes["WEIGHTS_0"] =
            KGltfAddFloats(c, weights, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    }
}

int AddSkin(KGltfContext& c, const SkinBuild& b, const std::string& name) {
    std::vector<float> matrices;
    // The last column is exactly (0, 0, 0, 1): glTF wants affine matrices.
    for (const KgeMatrix44& m : b.mInverseBinds)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                matrices.push_back(j < 3 ? float(m[i][j]) : i < 3 ? 0.0f : 1.0f);
    tinygltf::Skin skin;
    skin.name = name;
    skin.joints = b.mJointNodes;
    skin.inverseBindMatrices = KGltfAddFloats(c, matrices, 16, 0, false);
    c.mModel.skins.push_back(std::move(skin));
    return int(c.mModel.skins.size()) - 1;
}

bool HasClusters(KFbxMesh& mesh) {
    for (int d = 0; d < mesh.GetDeformerCount(); ++d)
        if (mesh.GetDeformer(d) && mesh.GetDeformer(d)->GetKind() == KFbxDeformer::eCLUSTER)
            return true;
    return false;
}

void WriteSkin(KGltfContext& c, KFbxNode& node, KFbxMesh& mesh, const KGltfMeshVertices& v) {
    SkinBuild b;
    AddClusters(c, mesh, node, b);
    std::string name = KGltfNodeName(node);
    if (b.mJointNodes.empty()) {
        c.Note("mesh \"" + name + "\": its clusters link no written node, skin left out");
        return;
    }
    int holder = c.mNodes[&node].mGeometry;
    if (int lost = LimitInfluences(b, holder))
        c.Note("mesh \"" + name + "\": " + std::to_string(lost) +
               " control point(s) had more than 4 influences; the 4 largest kept, renormalised");
    AddVertexInfluences(c, b, v);
    c.mModel.nodes[size_t(holder)].skin = AddSkin(c, b, name);
}

void WriteTargets(KGltfContext& c, KFbxMesh& mesh, const KGltfMeshVertices& v) {
    tinygltf::Mesh& out = c.mModel.meshes[size_t(v.mMesh)];
    tinygltf::Value::Array names;
    const KgeTVector* base = mesh.GetControlPoints();
    for (int s = 0; s < mesh.GetShapeCount(); ++s) {
        KFbxShape* shape = mesh.GetShape(s);
        const KgeTVector* moved = shape ? shape->GetControlPoints() : nullptr;
        int count = shape ? shape->GetControlPointsCount() : 0;
        for (size_t p = 0; p < out.primitives.size(); ++p) {
            std::vector<float> offsets;
            for (int point : v.mPoints[p])
                for (int k = 0; k < 3; ++k) {
                    double d = point < count ? moved[point][k] - base[point][k] : 0.0;
                    offsets.push_back(std::isfinite(d) ? float(d) : 0.0f);
                }
            out.primitives[p].targets.push_back(
                {{"POSITION", KGltfAddFloats(c, offsets, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true)}});
        }
        out.weights.push_back(std::clamp(mesh.GetShapeChannel(s) / 100.0, -1e6, 1e6));
        names.push_back(tinygltf::Value(std::string(mesh.GetShapeName(s))));
        const KFbxLayer* layer = shape ? shape->GetLayer(0) : nullptr;
        if (layer && layer->GetNormals())
            c.Note("shape \"" + std::string(mesh.GetShapeName(s)) +
                   "\": its normals are left out (the morph target moves positions only)");
    }
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(std::move(names));
    out.extras = tinygltf::Value(std::move(extras));
}

}  // namespace

bool KGltfWriteSkinsAndShapes(KGltfContext& c) {
    for (const KFbxNode* constNode : c.mNodeOrder) {
        KFbxNode& node = const_cast<KFbxNode&>(*constNode);
        KFbxGeometry* geometry = node.GetMesh();
        if (!geometry && (node.GetNurb() || node.GetPatch()))
            geometry = static_cast<KFbxGeometry*>(node.GetNodeAttribute());
        if (!geometry) continue;
        KFbxMesh* mesh = node.GetMesh();
        auto written = mesh ? c.mMeshVertices.find(mesh) : c.mMeshVertices.end();
        bool deformed = geometry->GetDeformerCount() > 0 || geometry->GetShapeCount() > 0;
        if (written == c.mMeshVertices.end()) {
            if (deformed)
                c.Note("surface \"" + KGltfNodeName(node) + "\": skin and shapes left out");
            continue;
        }
        if (HasClusters(*mesh)) WriteSkin(c, node, *mesh, written->second);
        if (mesh->GetShapeCount() > 0) WriteTargets(c, *mesh, written->second);
    }
    return true;
}
