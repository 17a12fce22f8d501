// References between objects of one manager: poses, links, geometries, layer
// elements and clusters point at nodes, materials, textures, links, deformers
// and shapes they do not own. Destroying the referenced object first must
// leave no pointer to it behind. Each case destroys one object of a fully
// connected fixture, checks what the referrers now say, then reads through
// every reference left and destroys the referrers; in the sanitizer build a
// stale pointer shows as a use after free.
#include <gtest/gtest.h>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurvenode.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxtexture.h"

namespace {

// A skinned, textured mesh with a morph target and a bind pose, everything
// made through one manager and referring to everything it can.
struct World {
    // Every pointer below is made through manager. World has no destructor, so whatever
    // DestroyReferrers leaves is destroyed with the manager. A destroyed object's field is set to
    // nullptr so Touch and DestroyReferrers skip it.
    KFbxSdkManager manager;
    KFbxScene* scene = nullptr;
    KFbxNode* body = nullptr;  // carries the mesh
    KFbxNode* bone = nullptr;
    KFbxNode* associate = nullptr;
    KFbxMesh* mesh = nullptr;
    KFbxShape* shape = nullptr;
    KFbxMaterial* material = nullptr;
    KFbxTexture* texture = nullptr;
    KFbxLink* link = nullptr;
    KFbxDeformer* skin = nullptr;
    KFbxDeformer* cluster = nullptr;
    KFbxPose* pose = nullptr;

    void Build();
    // Reads through every reference the referrers still hold.
    void Touch() const;
    void TouchGeometry(const KFbxGeometryBase& geometry) const;
    // Destroys the referrers that are left, through the manager.
    void DestroyReferrers();
};

// Build's ASSERTs only return from Build, so the caller checks HasFatalFailure.
void World::Build() {
    scene = manager.CreateKFbxScene();
    body = manager.CreateKFbxNode("Body");
    bone = manager.CreateKFbxNode("Bone");
    associate = manager.CreateKFbxNode("Associate");
    mesh = manager.CreateKFbxMesh();
    shape = manager.CreateKFbxShape();
    material = manager.CreateKFbxMaterial("Red");
    texture = manager.CreateKFbxTexture("Wood");
    link = manager.CreateKFbxLink();
    skin = manager.CreateKFbxDeformer("Skin", "skin");
    cluster = manager.CreateKFbxDeformer("Cluster", "cluster");
    pose = manager.CreateKFbxPose("Bind", true);
    ASSERT_TRUE(scene && body && bone && associate && mesh && shape && material && texture &&
                link && skin && cluster && pose);
    scene->GetRootNode()->AddChild(body);
    body->AddChild(bone);
    // Attaching the mesh to body is what lets mesh->GetNode() return body later.
    body->SetNodeAttribute(mesh);
    // Body gets a take so the shape case can look for the shape's channel in its take nodes.
    ASSERT_NE(body->CreateTakeNode("Take"), nullptr);
    ASSERT_EQ(mesh->AddMaterial(material), 0);
    ASSERT_EQ(mesh->AddTexture(texture), 0);
    ASSERT_EQ(mesh->AddLink(link), 0);
    ASSERT_EQ(mesh->AddDeformer(skin), 0);
    // skin is at index 0 and cluster at 1; the cluster case expects skin alone at 0 afterwards.
    ASSERT_EQ(mesh->AddDeformer(cluster), 1);
    // The name "Smile" is what the shape case looks for as a property and as the channel "Smile
    // (Shape)".
    ASSERT_EQ(mesh->AddShape(shape, "Smile"), 0);
    // Both the mesh and the shape refer to the material and the texture from layer 0, so
    // destroying either must clear the mesh's own list and both layers.
    for (KFbxGeometryBase* geometry :
         {static_cast<KFbxGeometryBase*>(mesh), static_cast<KFbxGeometryBase*>(shape)}) {
        ASSERT_EQ(geometry->CreateLayer(), 0);
        KFbxLayer* layer = geometry->GetLayer(0);
        ASSERT_EQ(layer->CreateMaterials()->GetDirectArray().Add(material), 0);
        ASSERT_EQ(layer->CreateTextures()->GetDirectArray().Add(texture), 0);
    }
    link->SetLink(bone);
    link->SetAssociateModel(associate);
    ASSERT_TRUE(cluster->SetLink(bone));
    ASSERT_TRUE(scene->AddPose(pose));
    // The pose holds the bone at 0 and the body at 1; the node cases check each index.
    ASSERT_EQ(pose->Add(bone, KgeMatrix44()), 0);
    ASSERT_EQ(pose->Add(body, KgeMatrix44()), 1);
}

void World::TouchGeometry(const KFbxGeometryBase& geometry) const {
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const KFbxLayer* layer = geometry.GetLayer(l);
        const KFbxLayerElementMaterial* materials = layer->GetMaterials();
        for (int i = 0; materials && i < materials->GetDirectCount(); ++i) {
            // A destroyed material or texture leaves an empty slot, which is skipped; only live
            // entries are read.
            if (const KFbxMaterial* m = materials->GetDirectArray()[i]) {
                EXPECT_STREQ(m->GetName(), "Material::Red");
            }
        }
        const KFbxLayerElementTexture* textures = layer->GetTextures();
        for (int i = 0; textures && i < textures->GetDirectCount(); ++i) {
            if (const KFbxTexture* t = textures->GetDirectArray()[i]) {
                EXPECT_STREQ(t->GetName(), "Texture::Wood");
            }
        }
    }
}

void World::Touch() const {
    if (mesh) {
        KFbxMesh& m = *mesh;
        // Reading the first character of each name goes through every pointer the mesh still
        // holds.
        for (int i = 0; i < m.GetMaterialCount(); ++i) EXPECT_NE(*m.GetMaterial(i)->GetName(), 0);
        for (int i = 0; i < m.GetTextureCount(); ++i) EXPECT_NE(*m.GetTexture(i)->GetName(), 0);
        for (int i = 0; i < m.GetLinkCount(); ++i) EXPECT_NE(*m.GetLink(i)->GetLinkName(), 0);
        for (int i = 0; i < m.GetDeformerCount(); ++i) EXPECT_NE(*m.GetDeformer(i)->GetName(), 0);
        for (int i = 0; i < m.GetShapeCount(); ++i) EXPECT_GE(m.GetShape(i)->GetLayerCount(), 0);
        TouchGeometry(m);
        if (m.GetNode()) {
            EXPECT_STREQ(m.GetNode()->GetName(), "Model::Body");
        }
    }
    if (shape) TouchGeometry(*shape);
    if (link && link->GetLink()) {
        EXPECT_STREQ(link->GetLink()->GetName(), "Model::Bone");
    }
    if (link && link->GetAssociateModel()) {
        EXPECT_STREQ(link->GetAssociateModel()->GetName(), "Model::Associate");
    }
    if (cluster && cluster->GetLink()) {
        EXPECT_STREQ(cluster->GetLink()->GetName(), "Model::Bone");
    }
    // Each entry that still has a node must report the same name as the one it stored.
    for (int i = 0; pose && i < pose->GetCount(); ++i) {
        if (pose->GetNode(i)) {
            EXPECT_STREQ(pose->GetNode(i)->GetName(), pose->GetNodeName(i));
        }
    }
}

// Only referrers still alive are destroyed; the fields are then cleared, so World keeps no pointer
// to a destroyed object.
void World::DestroyReferrers() {
    if (pose) {
        EXPECT_TRUE(manager.DestroyKFbxPose(pose));
    }
    if (cluster) {
        EXPECT_TRUE(manager.DestroyKFbxDeformer(cluster));
    }
    if (link) {
        EXPECT_TRUE(manager.DestroyKFbxLink(link));
    }
    if (shape) {
        EXPECT_TRUE(manager.DestroyKFbxNodeAttribute(shape));
    }
    if (mesh) {
        EXPECT_TRUE(manager.DestroyKFbxNodeAttribute(mesh));
    }
    pose = nullptr;
    cluster = nullptr;
    link = nullptr;
    shape = nullptr;
    mesh = nullptr;
}

// Layer 0 is the only layer Build creates.
KFbxLayer* Layer0(KFbxGeometryBase* geometry) {
    return geometry->GetLayer(0);
}

// destroyFirst destroys one referenced object and clears its field; check then reads what the
// referrers report.
struct Case {
    const char* what;
    void (*destroyFirst)(World&);
    void (*check)(World&);
};

const Case kCases[] = {
    {"a node in a pose, a link and a cluster",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxNode(w.bone));
         w.bone = nullptr;
     },
     [](World& w) {
         EXPECT_EQ(w.pose->GetNode(0), nullptr);  // the entry stays, by name
         EXPECT_STREQ(w.pose->GetNodeName(0), "Model::Bone");
         EXPECT_EQ(w.pose->GetNode(1), w.body);
         // The link loses the node but keeps its name.
         EXPECT_EQ(w.link->GetLink(), nullptr);
         EXPECT_STREQ(w.link->GetLinkName(), "Model::Bone");
         EXPECT_EQ(w.link->GetAssociateModel(), w.associate);
         EXPECT_EQ(w.cluster->GetLink(), nullptr);
     }},
    {"a link's associate model",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxNode(w.associate));
         w.associate = nullptr;
     },
     [](World& w) {
         EXPECT_EQ(w.link->GetAssociateModel(), nullptr);
         EXPECT_STREQ(w.link->GetAssociateModelName(), "Model::Associate");
         EXPECT_EQ(w.link->GetLink(), w.bone);
     }},
    {"the node of the mesh, in the pose",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxNode(w.body));
         w.body = nullptr;
     },
     [](World& w) {
         EXPECT_EQ(w.mesh->GetNode(), nullptr);
         EXPECT_EQ(w.pose->GetNode(1), nullptr);
         EXPECT_EQ(w.pose->GetNode(0), w.bone);
     }},
    {"a material of the geometry and of both layers",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxMaterial(w.material));
         w.material = nullptr;
     },
     [](World& w) {
         // The mesh's own material list shrinks, while each layer keeps an empty slot.
         EXPECT_EQ(w.mesh->GetMaterialCount(), 0);
         for (KFbxGeometryBase* g :
              {static_cast<KFbxGeometryBase*>(w.mesh), static_cast<KFbxGeometryBase*>(w.shape)}) {
             const auto& direct = Layer0(g)->GetMaterials()->GetDirectArray();
             ASSERT_EQ(direct.GetCount(), 1);  // the slot stays, empty
             EXPECT_EQ(direct[0], nullptr);
             EXPECT_EQ(Layer0(g)->GetTextures()->GetDirectArray()[0], w.texture);
         }
     }},
    {"a texture of the geometry and of both layers",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxTexture(w.texture));
         w.texture = nullptr;
     },
     [](World& w) {
         EXPECT_EQ(w.mesh->GetTextureCount(), 0);
         EXPECT_EQ(w.mesh->GetMaterialCount(), 1);
         for (KFbxGeometryBase* g :
              {static_cast<KFbxGeometryBase*>(w.mesh), static_cast<KFbxGeometryBase*>(w.shape)}) {
             ASSERT_EQ(Layer0(g)->GetTextures()->GetDirectArray().GetCount(), 1);
             EXPECT_EQ(Layer0(g)->GetTextures()->GetDirectArray()[0], nullptr);
         }
     }},
    {"a link of the geometry",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxLink(w.link));
         w.link = nullptr;
     },
     [](World& w) { EXPECT_EQ(w.mesh->GetLinkCount(), 0); }},
    {"a cluster of the geometry",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxDeformer(w.cluster));
         w.cluster = nullptr;
     },
     [](World& w) {
         // Only the cluster goes; skin stays at index 0.
         ASSERT_EQ(w.mesh->GetDeformerCount(), 1);
         EXPECT_EQ(w.mesh->GetDeformer(0), w.skin);
     }},
    {"a shape of the geometry, with its name, property and channels",
     [](World& w) {
         ASSERT_TRUE(w.manager.DestroyKFbxNodeAttribute(w.shape));
         w.shape = nullptr;
     },
     [](World& w) {
         EXPECT_EQ(w.mesh->GetShapeCount(), 0);
         EXPECT_EQ(w.mesh->GetProperties()->FindProperty("Smile"), nullptr);
         for (int i = 0; i < w.body->GetTakeNodeCount(); ++i) {
             // Every take of body is searched, not just the one Build made.
             KFCurveNode* root = w.body->GetTakeNode(i)->GetKFCurveNode();
             EXPECT_EQ(root->FindChild("Smile (Shape)"), nullptr) << "take node " << i;
         }
         // Adding a new shape under the same name must succeed at index 0; the manager owns the
         // new shape.
         EXPECT_EQ(w.mesh->AddShape(w.manager.CreateKFbxShape(), "Smile"), 0);  // name free
     }},
};

TEST(KFbxReferences, DestroyingTheReferencedObjectFirstLeavesNothingStale) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh World, so one destruction cannot affect the next case.
        World world;
        world.Build();
        if (HasFatalFailure()) return;
        // Touching before the destruction shows every reference is readable while intact.
        world.Touch();
        c.destroyFirst(world);
        c.check(world);
        world.Touch();
        world.DestroyReferrers();
        // The rest goes with the manager.
    }
}

// The same fixture left whole to the manager, and torn down by its scene
// first: every order of destruction is clean.
TEST(KFbxReferences, ManagerAndSceneTeardownAreClean) {
    {
        World world;
        // The whole fixture is left for the manager to destroy in its own order.
        world.Build();
    }
    {
        World world;
        world.Build();
        // The tree goes with its attributes: the body with its mesh, the bone.
        ASSERT_TRUE(world.manager.DestroyKFbxScene(world.scene, true));
        // These objects went with the scene, so their fields are cleared before Touch and
        // DestroyReferrers.
        world.body = nullptr;
        world.bone = nullptr;
        world.mesh = nullptr;
        world.pose = nullptr;  // the scene destroyed its poses
        EXPECT_EQ(world.manager.GetPoseCount(), 0);
        EXPECT_EQ(world.manager.GetNodeAttributeCount(), 1);  // the shape
        // The bone went with the scene, so the link and the cluster must have dropped it.
        EXPECT_EQ(world.link->GetLink(), nullptr);
        EXPECT_EQ(world.cluster->GetLink(), nullptr);
        // With mesh cleared, Touch reads only the shape, the link, the cluster and nothing through
        // the pose.
        world.Touch();
        world.DestroyReferrers();
    }
}

}  // namespace
