// Node transforms: pivots, offsets, pre/post-rotation and rotation orders
// fold into one TRS; inheritance types other than glTF's get an extra node;
// a geometric transform gets a child node. World transforms read back equal
// the scene model's global transforms.
#include <gtest/gtest.h>

#include "model/kproperty.h"
#include "scene/kfbxlight.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

using gltftest::SceneFixture;
using V = KgeTVector;

struct NodeCase {
    const char* mName;
    const char* mParent;  // null: a root
    int mInherit;
    V mT, mR, mS;
    bool mExtraNode;  // an ":inherit" node is expected
};

// Parents come before their children.
const NodeCase kCases[] = {
    {"Uneven", nullptr, eINHERIT_RrSs, V(1, 2, 3), V(0, 0, 30), V(1, 2, 4), false},
    {"RrSsChild", "Uneven", eINHERIT_RrSs, V(1, 0, 0), V(30, 40, 0), V(1, 1, 2), true},
    {"RrsChild", "Uneven", eINHERIT_Rrs, V(0, 1, 0), V(0, 30, 0), V(2, 2, 2), true},
    {"RSrsChild", "Uneven", eINHERIT_RSrs, V(0, 0, 1), V(20, 0, 0), V(1, 3, 1), false},
    {"Grand", "RrSsChild", eINHERIT_RrSs, V(1, 1, 1), V(0, 0, 45), V(1, 1, 1), true},
    {"Even", nullptr, eINHERIT_RrSs, V(0, 0, 0), V(10, 0, 0), V(2, 2, 2), false},
    {"UnderEven", "Even", eINHERIT_RrSs, V(1, 0, 0), V(0, 50, 0), V(1, 2, 1), false},
    {"Mirrored", nullptr, eINHERIT_RrSs, V(0, 0, 0), V(0, 0, 0), V(-1, 1, 1), false},
    {"UnderMirrored", "Mirrored", eINHERIT_RrSs, V(1, 2, 0), V(0, 0, 20), V(1, 1, 1), true},
};

TEST(GltfTransforms, WorldTransformsMatchTheScene) {
    SceneFixture f;
    for (const NodeCase& c : kCases) {
        KFbxNode* parent = c.mParent ? f.scene->GetRootNode()->FindChild(c.mParent) : nullptr;
        KFbxNode* node = f.AddNode(c.mName, parent);
        node->GetProperties().InheritType.Set(ETransformInheritType(c.mInherit));
        node->SetDefaultT(c.mT), node->SetDefaultR(c.mR), node->SetDefaultS(c.mS);
    }
    // Every pivot vector, a rotation order other than XYZ and a geometric
    // transform on one node.
    KFbxNode* pivoted = f.AddNode("Pivoted", f.scene->GetRootNode()->FindChild("Uneven"));
    pivoted->GetProperties().InheritType.Set(eINHERIT_RSrs);
    pivoted->SetDefaultT(V(1, 2, 3)), pivoted->SetDefaultR(V(10, 20, 30));
    pivoted->SetDefaultS(V(1, 2, 3));
    pivoted->SetRotationOrder(KFbxNode::eSOURCE_SET, eEULER_ZXY);
    pivoted->SetRotationPivot(KFbxNode::eSOURCE_SET, V(0.5, 0, 0));
    pivoted->SetRotationOffset(KFbxNode::eSOURCE_SET, V(0, 1, 0));
    pivoted->SetScalingPivot(KFbxNode::eSOURCE_SET, V(0, 0.3, 0));
    pivoted->SetScalingOffset(KFbxNode::eSOURCE_SET, V(0.1, 0, 0));
    pivoted->SetPreRotation(KFbxNode::eSOURCE_SET, V(0, 45, 0));
    pivoted->SetPostRotation(KFbxNode::eSOURCE_SET, V(10, 0, 0));
    pivoted->SetGeometricTranslation(KFbxNode::eSOURCE_SET, V(0, 0, 5));
    pivoted->SetGeometricRotation(KFbxNode::eSOURCE_SET, V(90, 0, 0));
    pivoted->SetGeometricScaling(KFbxNode::eSOURCE_SET, V(2, 1, 1));
    f.WriteAndRead("transforms.gltf");

    std::vector<gltftest::WorldNode> worlds = gltftest::Worlds(f.model);
    auto world = [&](const std::string& name) {
        for (const auto& w : worlds)
            if (w.mName == name) return w.mWorld;
        ADD_FAILURE() << "no node " << name;
        return KgeMatrix44();
    };
    for (const NodeCase& c : kCases) {
        SCOPED_TRACE(c.mName);
        KFbxNode* node = f.scene->GetRootNode()->FindChild(c.mName);
        EXPECT_LE(gltftest::MatrixError(world(c.mName), node->GetGlobalTransform()), 1e-9);
        EXPECT_EQ(f.Find(std::string(c.mName) + ":inherit") >= 0, c.mExtraNode);
    }
    EXPECT_LE(gltftest::MatrixError(world("Pivoted"), pivoted->GetGlobalTransform()), 1e-9);
    KgeMatrix44 geometric(V(0, 0, 5), V(90, 0, 0), V(2, 1, 1));
    EXPECT_LE(
        gltftest::MatrixError(world("Pivoted:geometry"), geometric * pivoted->GetGlobalTransform()),
        1e-9);
}

// Nodes without pre/post-rotation or turned pivots take a quicker path than
// the matrices: every rotation order, angles past a full turn and a rotation
// offset must still land on the scene's transforms.
TEST(GltfTransforms, EveryRotationOrderMatchesTheScene) {
    SceneFixture f;
    const V angles[] = {V(10, 20, 30), V(-170, 95, 400), V(90, 90, 0), V(0, -90, 180)};
    std::vector<KFbxNode*> nodes;
    for (int order = eEULER_XYZ; order <= eEULER_ZYX; ++order)
        for (size_t a = 0; a < std::size(angles); ++a) {
            KFbxNode* node =
                f.AddNode(("O" + std::to_string(order) + "_" + std::to_string(a)).c_str());
            node->SetRotationOrder(KFbxNode::eSOURCE_SET, ERotationOrder(order));
            node->SetDefaultT(V(1, 2, 3)), node->SetDefaultR(angles[a]);
            node->SetDefaultS(V(1, 2, 0.5));
            if (a == 1) node->SetRotationOffset(KFbxNode::eSOURCE_SET, V(0.5, -1, 2));
            nodes.push_back(node);
        }
    f.WriteAndRead("orders.glb");
    std::vector<gltftest::WorldNode> worlds = gltftest::Worlds(f.model);
    for (KFbxNode* node : nodes) {
        const std::string name = node->GetNameOnly().Buffer();
        SCOPED_TRACE(name);
        bool found = false;
        for (const auto& w : worlds)
            if (w.mName == name) {
                found = true;
                EXPECT_LE(gltftest::MatrixError(w.mWorld, node->GetGlobalTransform()), 1e-6);
            }
        EXPECT_TRUE(found);
    }
}

// User properties of a node and of its attribute go into the node's extras,
// numbers as numbers and other kinds as their text.
TEST(GltfNodes, UserPropertiesGoIntoExtras) {
    gltftest::SceneFixture f;
    KFbxNode* tagged = f.AddNode("Tagged");
    KObject& own = tagged->GetProperties();
    own.CreateProperty("Speed", nullptr, eKindDouble, ePropertyUserDefined)
        ->SetValueFromDouble(2.5);
    own.CreateProperty("Label", nullptr, eKindString, ePropertyUserDefined)
        ->SetValueFromString("door");
    own.CreateProperty("Open", nullptr, eKindBool, ePropertyUserDefined)->SetValueFromBool(true);
    tagged->SetNodeAttribute(f.manager.CreateKFbxLight());
    tagged->GetNodeAttribute()
        ->GetProperties()
        ->CreateProperty("Flicker", nullptr, eKindInt, ePropertyUserDefined)
        ->SetValueFromInt(3);
    f.WriteAndRead("user.glb");
    const int n = f.Find("Tagged");
    ASSERT_GE(n, 0);
    const tinygltf::Value& extras = f.model.nodes[size_t(n)].extras;
    const tinygltf::Value& user = extras.Get("userProperties");
    ASSERT_TRUE(user.IsObject());
    EXPECT_DOUBLE_EQ(user.Get("Speed").GetNumberAsDouble(), 2.5);
    EXPECT_EQ(user.Get("Label").Get<std::string>(), "door");
    EXPECT_TRUE(user.Get("Open").Get<bool>());
    EXPECT_EQ(extras.Get("attributeUserProperties").Get("Flicker").GetNumberAsInt(), 3);
}

}  // namespace
