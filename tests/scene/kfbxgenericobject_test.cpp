// Generic objects (characters, constraints, control sets), kept fields and
// the scene information: their names and families, where the scene holds
// them, and what the manager and the scene's Clear do with them.
#include "scene/kfbxgenericobject.h"

#include <gtest/gtest.h>

#include "scene/kfbxkeptfield.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxsdkmanager.h"

namespace {

using G = KFbxGenericObject;

// Family and default prefix come from kind and subtype together. A constraint with subtype
// "Character" gets the "Character::" prefix yet stays in the constraint family. "Pose" is a
// character pose only with the CharacterPose subtype.
TEST(KFbxGenericObject, KindsGiveFamiliesPrefixesAndObjectKinds) {
    struct Case {
        const char* kind;
        const char* subType;
        int family;
        const char* prefix;
    };
    const Case cases[] = {
        {"Constraint", "Position From Positions", G::eCONSTRAINT, "Constraint::"},
        {"Constraint", "Character", G::eCONSTRAINT, "Character::"},
        {"Character", "Character", G::eCONSTRAINT, "Character::"},
        {"ControlSetPlug", "ControlSetPlug", G::eCONTROL_SET_PLUG, "ControlSetPlug::"},
        {"Pose", "CharacterPose", G::eCHARACTER_POSE, "Pose::"},
        {"CharacterPose", "CharacterPose", G::eCHARACTER_POSE, "Pose::"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(G::GetFamily(c.kind, c.subType), c.family);
        EXPECT_STREQ(G::GetDefaultPrefix(c.kind, c.subType), c.prefix);
    }
    // A bind pose, a model or an actor is no generic object.
    EXPECT_EQ(G::GetFamily("Pose", "BindPose"), -1);
    EXPECT_EQ(G::GetFamily("Model", "Null"), -1);
    EXPECT_EQ(G::GetFamily("Actor", "Actor"), -1);

    KFbxSdkManager manager;
    // The manager builds the full name from the default prefix and the name, here "Character::" +
    // "Hero".
    G* hero = manager.CreateKFbxGenericObject("Constraint", "Hero", "Character");
    EXPECT_STREQ(hero->GetFullName(), "Character::Hero");
    EXPECT_STREQ(hero->GetNameOnly().Buffer(), "Hero");
    EXPECT_TRUE(hero->IsCharacter());
    EXPECT_EQ(hero->GetObjectKind(), 6);
    G* plug = manager.CreateKFbxGenericObject("ControlSetPlug", "Ctrl", "ControlSetPlug");
    EXPECT_EQ(plug->GetObjectKind(), 12);
    EXPECT_STREQ(plug->GetNameSpacePrefix(), "ControlSetPlug::");
    // A prefix given is kept as given, an empty one leaves the name bare.
    G* odd = manager.CreateKFbxGenericObject("Constraint", "Odd", "Aim", "Rig::");
    EXPECT_STREQ(odd->GetFullName(), "Rig::Odd");
    G* bare = manager.CreateKFbxGenericObject("Constraint", "Bare", "Aim", "");
    // An empty prefix gives a bare full name, and such an object's GetPropertiesPosition is -1.
    EXPECT_STREQ(bare->GetFullName(), "Bare");
    EXPECT_EQ(bare->GetPropertiesPosition(), -1);
    // Every object created through the manager is counted there, here the four above.
    EXPECT_EQ(manager.GetGenericObjectCount(), 4);
}

// A kept field stores an ordered list of typed values and can open a block of child fields.
TEST(KFbxGenericObject, KeptFieldsHoldTypedValuesAndBlocks) {
    KFbxKeptFieldList list;
    KFbxKeptField* f = list.Add("REFERENCE");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->HasBlock());
    EXPECT_TRUE(f->AddChar('x'));
    EXPECT_TRUE(f->AddInt(-3));
    EXPECT_TRUE(f->AddInt64(int64_t(1) << 40));
    EXPECT_TRUE(f->AddDouble(0.5));
    // A null string is kept as an empty string value, as GetValue(4) shows.
    EXPECT_TRUE(f->AddString(nullptr));
    const char raw[3] = {'a', '\0', 'b'};
    // Raw bytes are kept with their size, so the embedded zero does not cut them short: mSize is 3
    // and the last byte is still 'b'.
    EXPECT_TRUE(f->AddRaw(raw, 3));
    // A null buffer with a nonzero size is refused and adds no value.
    EXPECT_FALSE(f->AddRaw(nullptr, 2));
    ASSERT_EQ(f->GetValueCount(), 6);
    EXPECT_EQ(f->GetValue(0)->mType, KFbxKeptField::eCHAR);
    EXPECT_EQ(f->GetValue(2)->mInteger, int64_t(1) << 40);
    EXPECT_STREQ(f->GetValue(4)->mBytes, "");
    EXPECT_EQ(f->GetValue(5)->mSize, 3);
    EXPECT_EQ(f->GetValue(5)->mBytes[2], 'b');
    // Index 6 is one past the six values and gives null.
    EXPECT_EQ(f->GetValue(6), nullptr);
    KFbxKeptField* link = f->AddChild("LINK");
    ASSERT_NE(link, nullptr);
    // Adding the first child makes HasBlock true.
    EXPECT_TRUE(f->HasBlock());
    EXPECT_EQ(f->GetChildren().Get(0), link);
    list.Add("Other");
    // Removing index 0 shifts "Other" to the front.
    list.RemoveAt(0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.Get(0)->GetName(), "Other");
    EXPECT_EQ(list.Get(1), nullptr);
}

// The scene keeps generic objects in separate per-family lists and refuses null and objects it
// already holds.
TEST(KFbxGenericObject, TheSceneHoldsThemPerFamilyAndClearEmptiesThem) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    G* aim = manager.CreateKFbxGenericObject("Constraint", "Aim", "Aim");
    G* plug = manager.CreateKFbxGenericObject("ControlSetPlug", "Ctrl", "ControlSetPlug");
    G* pose = manager.CreateKFbxGenericObject("Pose", "Still", "CharacterPose");
    EXPECT_TRUE(scene->AddGenericObject(aim));
    EXPECT_FALSE(scene->AddGenericObject(aim));  // already held
    EXPECT_FALSE(scene->AddGenericObject(nullptr));
    EXPECT_TRUE(scene->AddGenericObject(plug));
    EXPECT_TRUE(scene->AddGenericObject(pose));
    EXPECT_EQ(scene->GetGenericObjectCount(G::eCONSTRAINT), 1);
    EXPECT_EQ(scene->GetGenericObject(G::eCONTROL_SET_PLUG, 0), plug);
    EXPECT_EQ(scene->GetGenericObject(G::eCHARACTER_POSE, 0), pose);
    EXPECT_EQ(scene->GetGenericObject(G::eCHARACTER_POSE, 1), nullptr);
    // A family number with no objects reports 0.
    EXPECT_EQ(scene->GetGenericObjectCount(7), 0);

    // Destroying an object takes it out of the scene, with its connections.
    KFbxNode* node = manager.CreateKFbxNode("Target");
    scene->GetRootNode()->AddChild(node);
    ASSERT_TRUE(aim->ConnectDst(node));
    // Destroying through the manager also drops the object from the scene's constraint list and
    // removes its connection to the node.
    EXPECT_TRUE(manager.DestroyKFbxGenericObject(aim));
    EXPECT_EQ(scene->GetGenericObjectCount(G::eCONSTRAINT), 0);
    EXPECT_EQ(node->GetSrcCount(), 0);
    // A second destroy of the same object fails.
    EXPECT_FALSE(manager.DestroyKFbxGenericObject(aim));

    // The scene information: setting another destroys the one before.
    KFbxSceneInfo* first = manager.CreateKFbxSceneInfo();
    // Created without a name, the scene information is called "GlobalInfo" with the "SceneInfo::"
    // prefix and type "UserData".
    EXPECT_STREQ(first->GetFullName(), "SceneInfo::GlobalInfo");
    EXPECT_STREQ(first->GetType(), "UserData");
    scene->SetSceneInfo(first);
    EXPECT_EQ(scene->GetSceneInfo(), first);
    KFbxSceneInfo* second = manager.CreateKFbxSceneInfo("Other");
    scene->SetSceneInfo(second);
    // Replacing the scene information destroyed the first one in the manager, leaving a count of
    // 1.
    EXPECT_EQ(manager.GetSceneInfoCount(), 1);
    EXPECT_EQ(scene->GetSceneInfo(), second);

    // Clear destroys the scene information, the constraints and the control
    // set plugs, and lets the character poses go to the manager.
    scene->Clear();
    EXPECT_EQ(scene->GetSceneInfo(), nullptr);
    EXPECT_EQ(manager.GetSceneInfoCount(), 0);
    for (int family = 0; family < G::eFAMILY_COUNT; ++family)
        EXPECT_EQ(scene->GetGenericObjectCount(family), 0);
    EXPECT_EQ(manager.GetGenericObjectCount(), 1);  // the character pose
    // The pose is still alive in the manager and can be destroyed directly.
    EXPECT_TRUE(manager.DestroyKFbxGenericObject(pose));
}

}  // namespace
