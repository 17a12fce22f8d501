// Skins and shapes: the skinned positions glTF computes from the joints,
// inverse bind matrices and weights equal the scene model's skinning, with
// at most four influences per vertex; shapes become morph targets.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/kfbxdeformer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxshape.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

using gltftest::SceneFixture;
using V = KgeTVector;

// A triangle under "Body" (moved), bones "A" (root) and "B" (child of A).
// Point 0 follows A, point 1 follows A and B half and half, point 2 is
// weighed by five clusters (B most), point 3 by none.
struct SkinnedScene : SceneFixture {
    KFbxNode* body = AddNode("Body");
    KFbxNode* a = AddNode("A");
    KFbxNode* b = AddNode("B", a);
    KFbxMesh* mesh = manager.CreateKFbxMesh();

    // relative: each cluster's transform kept relative to its bone (transform
    // times transform-link is the body's matrix), as some writers store it.
    explicit SkinnedScene(bool relative = false) {
        body->SetDefaultT(V(0, 0, 2));
        a->SetDefaultT(V(1, 0, 0));
        b->SetDefaultT(V(0, 1, 0));
        mesh->InitControlPoints(4);
        const V points[4] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)};
        for (int i = 0; i < 4; ++i) mesh->GetControlPoints()[i] = points[i];
        mesh->BeginPolygon();
        for (int i = 0; i < 4; ++i) mesh->AddPolygon(i);
        body->SetNodeAttribute(mesh);
        mesh->AddDeformer(manager.CreateKFbxDeformer("Skin", "skin"));
        const struct {
            KFbxNode* link;
            double w[3];
        } clusters[] = {{a, {1.0, 0.5, 0.1}},
                        {b, {0.0, 0.5, 0.5}},
                        {a, {0, 0, 0.05}},
                        {b, {0, 0, 0.2}},
                        {a, {0, 0, 0.15}}};
        for (const auto& c : clusters) {
            KFbxDeformer* cluster = manager.CreateKFbxDeformer("Cluster", "cluster");
            cluster->SetLink(c.link);
            const KgeMatrix44 linkBind = c.link->GetGlobalTransform();
            cluster->SetMatrix(KFbxDeformer::eTRANSFORM,
                               relative ? body->GetGlobalTransform() * linkBind.Inverse()
                                        : body->GetGlobalTransform());
            cluster->SetMatrix(KFbxDeformer::eTRANSFORM_LINK, linkBind);
            for (int p = 0; p < 3; ++p)
                if (c.w[p] > 0) cluster->AddControlPointIndex(p, c.w[p]);
            mesh->AddDeformer(cluster);
        }
        // The pose after binding.
        a->SetDefaultR(V(0, 0, 40));
        b->SetDefaultR(V(25, 0, 0));
        b->SetDefaultS(V(1, 2, 1));
    }
};

// glTF's skinned position of vertex `i` of primitive 0.
V GltfSkinned(const tinygltf::Model& m, int i) {
    const tinygltf::Node* holder = nullptr;
    for (const auto& n : m.nodes)
        if (n.skin >= 0) holder = &n;
    const tinygltf::Skin& skin = m.skins.at(size_t(holder->skin));
    const auto& attributes = m.meshes.at(size_t(holder->mesh)).primitives.at(0).attributes;
    std::vector<float> points = gltftest::Floats(m, attributes.at("POSITION"));
    std::vector<uint16_t> joints = gltftest::Values<uint16_t>(m, attributes.at("JOINTS_0"));
    std::vector<float> weights = gltftest::Floats(m, attributes.at("WEIGHTS_0"));
    std::vector<float> ibm = gltftest::Floats(m, skin.inverseBindMatrices);
    std::vector<KgeMatrix44> worlds(m.nodes.size());
    for (const auto& w : gltftest::Worlds(m)) worlds[size_t(w.mIndex)] = w.mWorld;
    V p(points[size_t(3 * i)], points[size_t(3 * i + 1)], points[size_t(3 * i + 2)]), sum(0, 0, 0);
    for (int k = 0; k < 4; ++k) {
        int joint = joints[size_t(4 * i + k)];
        KgeMatrix44 inverse;  // column-major floats = the row-vector matrix row by row
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) inverse[r][c] = ibm[size_t(16 * joint + 4 * r + c)];
        V q = (inverse * worlds[size_t(skin.joints[size_t(joint)])]).TransformPoint(p);
        sum += q * weights[size_t(4 * i + k)];
    }
    return sum;
}

TEST(GltfSkin, SkinnedPositionsMatchTheScene) {
    for (bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "transforms relative to each bone" : "transforms of the mesh");
        SkinnedScene s(relative);
        s.WriteAndRead("skinned.glb");
        ASSERT_EQ(s.model.skins.size(), 1u);
        // Expected: the scene model's skinning with the four largest influences.
        const V points[4] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)};
        KgeMatrix44 bind = s.body->GetGlobalTransform();
        auto follow = [&](KFbxNode* link, const V& p, const KgeMatrix44& linkBind) {
            return (bind * linkBind.Inverse() * link->GetGlobalTransform()).TransformPoint(p);
        };
        KgeMatrix44 bindA(V(1, 0, 0), V(0, 0, 0), V(1, 1, 1)),
            bindB(V(1, 1, 0), V(0, 0, 0), V(1, 1, 1));
        V expected[4] = {
            follow(s.a, points[0], bindA),
            follow(s.a, points[1], bindA) * 0.5 + follow(s.b, points[1], bindB) * 0.5,
            (follow(s.b, points[2], bindB) * 0.7 + follow(s.a, points[2], bindA) * 0.25) / 0.95,
            s.body->GetGlobalTransform().TransformPoint(points[3])};
        // The quad's four corners are the primitive's vertices 0..3 in order.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(GltfSkinned(s.model, i)[k], expected[i][k], 1e-5) << i << "," << k;
        EXPECT_TRUE(s.Noted("1 control point(s) had more than 4 influences"));
    }
}

TEST(GltfShapes, MorphTargetsHoldOffsetsAndDefaultWeights) {
    SceneFixture f;
    KFbxMesh* mesh = f.manager.CreateKFbxMesh();
    mesh->InitControlPoints(3);
    mesh->GetControlPoints()[1] = V(1, 0, 0);
    mesh->GetControlPoints()[2] = V(0, 1, 0);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    f.AddNode("Face")->SetNodeAttribute(mesh);
    KFbxShape* smile = f.manager.CreateKFbxShape();
    smile->InitControlPoints(3);
    smile->GetControlPoints()[1] = V(1, 0.5, 0);
    smile->GetControlPoints()[2] = V(0, 1, -1);
    ASSERT_GE(mesh->AddShape(smile, "Smile"), 0);
    mesh->SetShapeChannel(0, 25.0);
    f.WriteAndRead("face.gltf");
    const tinygltf::Mesh& m = f.model.meshes.at(0);
    EXPECT_EQ(m.weights, std::vector<double>{0.25});
    EXPECT_EQ(m.extras.Get("targetNames").Get(0).Get<std::string>(), "Smile");
    ASSERT_EQ(m.primitives[0].targets.size(), 1u);
    std::vector<float> offsets =
        gltftest::Floats(f.model, m.primitives[0].targets[0].at("POSITION"));
    EXPECT_EQ(offsets, (std::vector<float>{0, 0, 0, 0, 0.5f, 0, 0, 0, -1}));
}

}  // namespace
