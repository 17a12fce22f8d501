// The SDK manager and the scene: what a new scene holds, Clear, lookups by
// name, destruction that leaves nothing behind and nothing dangling.
#include <gtest/gtest.h>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

// A take with a name and a description, the other members left at their defaults.
KFbxTakeInfo NamedTake(const char* name, const char* description) {
    KFbxTakeInfo info;
    info.mName = name;
    info.mDescription = description;
    return info;
}

// What a new scene makes through the manager: the root, the camera switcher
// and the seven producer cameras; the switcher's and the cameras' attributes.
constexpr int kSceneNodes = 9;
// The root carries no attribute, hence one fewer than kSceneNodes. Later tests derive their
// expected counts from these two values: 2 * 9 nodes and 2 * 8 attributes for two scenes, or 9 - 1
// and 8 - 1 once one producer camera is destroyed.
constexpr int kSceneAttributes = 8;

TEST(KFbxScene, NewSceneHoldsARootAndACameraSwitcher) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_NE(scene, nullptr);
    // The scene itself counts 0 nodes further down, while the manager reports all nine, so the
    // root, switcher and producer cameras are counted only on the manager's side.
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* switcher = scene->GetCameraSwitcher();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(switcher, nullptr);
    // Names read back with a kind prefix. The manager's Find functions take the bare name instead,
    // as the lookup tests show.
    EXPECT_STREQ(root->GetName(), "Model::RootNode");
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(root->GetParent(), nullptr);
    // A new root already holds one take node. CreateTakeNode in the Clear test adds a second,
    // which is why the current take node index is 1 there.
    EXPECT_EQ(root->GetTakeNodeCount(), 1);
    EXPECT_STREQ(switcher->GetName(), "Model::Camera Switcher");
    EXPECT_EQ(switcher->GetParent(), nullptr);  // outside the tree
    EXPECT_FALSE(switcher->GetVisibility());
    EXPECT_FALSE(switcher->GetProperties().Show.GetStored());
    EXPECT_EQ(switcher->GetShadingMode(), 1);
    ASSERT_NE(switcher->GetCameraSwitcher(), nullptr);
    EXPECT_STREQ(switcher->GetNodeAttribute()->GetTypeName(), "CameraSwitcher");
    EXPECT_EQ(scene->GetNodeCount(), 0);
    EXPECT_STREQ(scene->GetCurrentTakeName(), "");
    EXPECT_EQ(manager.GetNodeCount(), kSceneNodes);
    EXPECT_EQ(manager.GetNodeAttributeCount(), kSceneAttributes);

    KFbxGlobalLightSettings& light = scene->GetGlobalLightSettings();
    EXPECT_EQ(light.GetAmbientColor(), KgeRGBAVector(0.4, 0.4, 0.4, 0.0));
    EXPECT_EQ(light.GetFogColor(), KgeRGBAVector(1.0, 1.0, 1.0, 0.0));
    EXPECT_FALSE(light.GetFogEnable());
    EXPECT_EQ(light.GetFogMode(), KFbxGlobalLightSettings::eLINEAR);
    EXPECT_DOUBLE_EQ(light.GetFogStart(), 0.3);
    EXPECT_DOUBLE_EQ(light.GetFogEnd(), 1000.0);
    EXPECT_DOUBLE_EQ(light.GetFogDensity(), 0.002);
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);
    // An out-of-range shadow plane index returns null and leaves its message on the light
    // settings' own error object.
    EXPECT_EQ(light.GetShadowPlane(0), nullptr);
    EXPECT_STREQ(light.GetError().GetLastErrorString(), "Index out of range.");
    EXPECT_STREQ(scene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(scene->GetGlobalTimeSettings().GetTimeMode(), 6);
    EXPECT_EQ(scene->GetGlobalTimeSettings().GetTimeProtocol(), 1);
}

// Settings that read through to the process-wide time defaults.
TEST(KFbxScene, TimeSettingsFallBackToTheProcessDefaults) {
    KFbxGlobalTimeSettings time;
    // The process-wide defaults are saved here and put back after the loops. The loops use only
    // EXPECT, so a failed check does not skip the restore, and the changes do not reach later
    // tests.
    int mode = KTime::GetDefaultTimeMode();
    int protocol = KTime::GetDefaultTimeProtocol();
    struct Case {
        int stored, processDefault, expected;
    } modes[] = {{3, 9, 3}, {0, 9, 9}};
    for (const Case& c : modes) {
        time.SetTimeMode(c.stored);
        KTime::SetDefaultTimeMode(c.processDefault);
        EXPECT_EQ(time.GetTimeMode(), c.expected) << c.stored << "/" << c.processDefault;
    }
    // Protocol behaves differently from mode: a stored 0 is kept, giving 0 although the default is
    // 1. A stored 2 reads the process default, so {2, 0, 0} yields 0.
    Case protocols[] = {{0, 1, 0}, {2, 0, 0}};
    for (const Case& c : protocols) {
        time.SetTimeProtocol(c.stored);
        KTime::SetDefaultTimeProtocol(c.processDefault);
        EXPECT_EQ(time.GetTimeProtocol(), c.expected) << c.stored << "/" << c.processDefault;
    }
    KTime::SetDefaultTimeMode(mode);
    KTime::SetDefaultTimeProtocol(protocol);

    // With no markers, index 0 is refused with an index error. After one AddTimeMarker only index
    // 0 is accepted, and the refused 1 leaves the current marker at 0.
    EXPECT_FALSE(time.SetCurrentTimeMarker(0));
    EXPECT_STREQ(time.GetError().GetLastErrorString(), "Index out of range.");
    ASSERT_TRUE(time.AddTimeMarker(KFbxTimeMarker{"Start", KTime(0), false}));
    EXPECT_TRUE(time.SetCurrentTimeMarker(0));
    EXPECT_FALSE(time.SetCurrentTimeMarker(1));
    EXPECT_EQ(time.GetCurrentTimeMarker(), 0);
}

// A scene filled with a bit of everything, then cleared.
TEST(KFbxScene, ClearLeavesAnEmptyTree) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* a = manager.CreateKFbxNode("A");
    KFbxNode* b = manager.CreateKFbxNode("B");
    KFbxNode* c = manager.CreateKFbxNode("C");
    // C hangs under A, so Clear must take a nested branch and its skeleton attribute, not only the
    // root's direct children.
    ASSERT_TRUE(root->AddChild(a) && root->AddChild(b) && a->AddChild(c));
    KFbxSkeleton* bone = manager.CreateKFbxSkeleton();
    c->SetNodeAttribute(bone);
    ASSERT_NE(root->CreateTakeNode("Walk"), nullptr);
    ASSERT_NE(scene->GetCameraSwitcher()->CreateTakeNode("Walk"), nullptr);
    // Each change from here on alters scene state that Clear is checked to reset: the switcher's
    // visibility, name, take nodes and default camera index, fog, shadow planes, default camera,
    // time mode, take info, current take and material list.
    scene->GetCameraSwitcher()->SetVisibility(true);
    scene->GetCameraSwitcher()->SetName("Renamed");
    scene->GetCameraSwitcher()->GetCameraSwitcher()->SetDefaultCameraIndex(3);
    scene->GetGlobalLightSettings().SetFogEnable(true);
    scene->GetGlobalLightSettings().AddShadowPlane(KFbxShadowPlane{});
    scene->GetGlobalCameraSettings().SetDefaultCamera("Producer Top");
    scene->GetGlobalTimeSettings().SetTimeMode(3);
    ASSERT_TRUE(scene->SetTakeInfo(NamedTake("Walk", "")));
    scene->SetCurrentTake("Walk");
    KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
    ASSERT_TRUE(scene->AddMaterial(red));
    // Three: A, B and C. The root and the scene's own nodes are not counted.
    EXPECT_EQ(scene->GetNodeCount(), 3);
    // SetCurrentTake("Walk") selected the root's second take node, next to the one it started
    // with.
    EXPECT_EQ(root->GetCurrentTakeNodeIndex(), 1);

    scene->Clear();
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(root->GetTakeNodeCount(), 1);
    // Back to the scene's nine nodes and eight attributes, so A, B, C and the skeleton were
    // destroyed, not just detached.
    EXPECT_EQ(manager.GetNodeCount(), kSceneNodes);
    EXPECT_EQ(manager.GetNodeAttributeCount(), kSceneAttributes);
    EXPECT_EQ(manager.FindNode("C"), nullptr);
    KFbxNode* switcher = scene->GetCameraSwitcher();
    EXPECT_STREQ(switcher->GetName(), "Model::Camera Switcher");
    EXPECT_FALSE(switcher->GetVisibility());
    EXPECT_EQ(switcher->GetTakeNodeCount(), 1);
    // Reset to 1, not the 3 set before Clear.
    EXPECT_EQ(switcher->GetCameraSwitcher()->GetDefaultCameraIndex(), 1);
    EXPECT_FALSE(scene->GetGlobalLightSettings().GetFogEnable());
    EXPECT_EQ(scene->GetGlobalLightSettings().GetShadowPlaneCount(), 0);
    EXPECT_STREQ(scene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(scene->GetGlobalTimeSettings().GetTimeMode(), 6);
    EXPECT_STREQ(scene->GetCurrentTakeName(), "");
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
    EXPECT_EQ(scene->GetMaterialCount(), 0);
    EXPECT_EQ(manager.GetMaterialCount(), 1);  // the manager keeps it
}

TEST(KFbxScene, NodeQueriesWalkTheTreeDepthFirst) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* n[4];
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) n[i] = manager.CreateKFbxNode(names[i]);
    // D is attached to the root before B and C exist, yet the depth-first order is A, B, C, D. B
    // and C come in under A before the walk returns to the root's second child.
    scene->GetRootNode()->AddChild(n[0]);
    scene->GetRootNode()->AddChild(n[3]);
    n[0]->AddChild(n[1]);
    n[1]->AddChild(n[2]);
    KBlockArrayOf<KFbxNode*> all;
    all.Add(nullptr);  // replaced, not appended to
    ASSERT_TRUE(scene->FillNodeArray(all));
    ASSERT_EQ(all.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i], n[i]);
        EXPECT_EQ(scene->GetNode(i), n[i]);
    }
    // Both out-of-range indices give null.
    EXPECT_EQ(scene->GetNode(4), nullptr);
    EXPECT_EQ(scene->GetNode(-1), nullptr);
    // The error lands on the root entity's error object, not on the scene's.
    EXPECT_STREQ(scene->GetRootEntity().GetError().GetLastErrorString(),
                 "Parameter is out of range.");
}

TEST(KFbxScene, TakeInformation) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    // A take with an empty name is refused with "Take error." and nothing is stored.
    EXPECT_FALSE(scene->SetTakeInfo(NamedTake("", "")));
    EXPECT_STREQ(scene->GetError().GetLastErrorString(), "Take error.");
    ASSERT_TRUE(scene->SetTakeInfo(NamedTake("Walk", "first")));
    ASSERT_TRUE(scene->SetTakeInfo(NamedTake("Run", "")));
    // A second info with an existing name replaces the first, so the count stays 2 and the
    // description reads "second".
    ASSERT_TRUE(scene->SetTakeInfo(NamedTake("Walk", "second")));  // replaces
    EXPECT_EQ(scene->GetTakeInfoCount(), 2);
    EXPECT_STREQ(scene->GetTakeInfo("Walk")->mDescription, "second");
    EXPECT_STREQ(scene->GetTakeInfo(1)->mName, "Run");
    EXPECT_EQ(scene->GetTakeInfo(2), nullptr);
    // Lookup by name is case sensitive: "walk" does not find "Walk".
    EXPECT_EQ(scene->GetTakeInfo("walk"), nullptr);
    EXPECT_TRUE(scene->RemoveTakeInfo("Walk"));
    // Removing a name twice fails the second time.
    EXPECT_FALSE(scene->RemoveTakeInfo("Walk"));
    // After "Walk" at index 0 is removed, "Run" moves down to index 0.
    EXPECT_STREQ(scene->GetTakeInfo(0)->mName, "Run");
}

TEST(KFbxSdkManager, FindsByNameWithTheKindsPrefix) {
    KFbxSdkManager manager;
    KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
    KFbxTexture* wood = manager.CreateKFbxTexture("Wood");
    KFbxVideo* clip = manager.CreateKFbxVideo("Clip");
    KFbxNode* cube = manager.CreateKFbxNode("Cube");
    KFbxNode* second = manager.CreateKFbxNode("Cube");
    KFbxGenericNode* generic = manager.CreateKFbxGenericNode("Thing");
    struct Case {
        const void* found;
        const void* expected;
    } cases[] = {
        {manager.FindMaterial("Red"), red},     {manager.FindMaterial("Material::Red"), nullptr},
        {manager.FindMaterial("red"), nullptr}, {manager.FindTexture("Wood"), wood},
        {manager.FindTexture("Red"), nullptr},  {manager.FindVideo("Clip"), clip},
        {manager.FindNode("Cube"), cube},  // the first made
        {manager.FindNode(nullptr), nullptr},   {manager.FindGenericNode("Thing"), generic},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].found, cases[i].expected) << "case " << i;
    // Two nodes may share the name "Cube". Each is a separate object, and FindNode returns the one
    // created first.
    EXPECT_NE(second, cube);
    // A generic node's name is kept without a prefix, while a material's gains "Material::".
    EXPECT_STREQ(generic->GetName(), "Thing");
    EXPECT_STREQ(red->GetName(), "Material::Red");
}

TEST(KFbxSdkManager, RefusesToDestroyWhatItDoesNotHold) {
    KFbxSdkManager manager, other;
    KFbxNode* foreign = other.CreateKFbxNode("Foreign");
    KFbxNull* null = other.CreateKFbxNull();
    // A node made by another manager is not found here, though it is alive. The failure sets
    // eObjectNotFound and its message.
    EXPECT_FALSE(manager.DestroyKFbxNode(foreign));
    EXPECT_EQ(manager.GetError().GetLastErrorID(), KFbxSdkManager::eObjectNotFound);
    EXPECT_STREQ(manager.GetError().GetLastErrorString(), "Object not found");
    EXPECT_FALSE(manager.DestroyKFbxNode(nullptr));
    // Attributes from another manager and null pointers are refused in the same way.
    EXPECT_FALSE(manager.DestroyKFbxNodeAttribute(null));
    EXPECT_FALSE(manager.DestroyKFbxScene(nullptr));
    KFbxNode* node = manager.CreateKFbxNode("Mine");
    EXPECT_TRUE(manager.DestroyKFbxNode(node));
    EXPECT_FALSE(manager.DestroyKFbxNode(node));  // gone: not found again
    EXPECT_EQ(manager.GetNodeCount(), 0);
    // The refused calls left the other manager's node in place.
    EXPECT_EQ(other.GetNodeCount(), 1);
}

// Destroying any object first takes it out of everything that refers to it.
TEST(KFbxSdkManager, DestroyingAnObjectDisconnectsItEverywhere) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* parent = manager.CreateKFbxNode("Parent");
    KFbxNode* node = manager.CreateKFbxNode("Node");
    KFbxNode* child = manager.CreateKFbxNode("Child");
    KFbxNode* watcher = manager.CreateKFbxNode("Watcher");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(node);
    node->AddChild(child);
    // Watcher targets node for both its target and its up target, and node targets child. These
    // are all references that the destruction has to clear.
    watcher->SetTarget(node);
    watcher->SetTargetUp(node);
    node->SetTarget(child);
    KFbxNull* null = manager.CreateKFbxNull();
    node->SetNodeAttribute(null);
    child->SetDefaultT(KgeTVector(1, 2, 3));
    // Computed once while child still sits under node. The check after the destruction expects
    // child's own translation (1, 2, 3), since child is then parentless.
    child->GetGlobalTransform();

    ASSERT_TRUE(manager.DestroyKFbxNode(node));
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(watcher->GetTarget(), nullptr);
    EXPECT_EQ(watcher->GetTargetUp(), nullptr);
    // The null attribute no longer points back to the destroyed node.
    EXPECT_EQ(null->GetNode(), nullptr);
    EXPECT_EQ(manager.GetNodeAttributeCount(), kSceneAttributes + 1);  // detached, kept
    EXPECT_EQ(child->GetGlobalTransform().GetTranslation(), KgeTVector(1, 2, 3));

    // An attribute destroyed under its node leaves it; a material leaves the scene.
    child->SetNodeAttribute(null);
    ASSERT_TRUE(manager.DestroyKFbxNodeAttribute(null));
    EXPECT_EQ(child->GetNodeAttribute(), nullptr);
    KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
    KFbxTexture* wood = manager.CreateKFbxTexture("Wood");
    scene->AddMaterial(red);
    scene->AddTexture(wood);
    // Destroying a material or texture through the manager also takes it off the scene's lists, so
    // both counts drop to 0.
    ASSERT_TRUE(manager.DestroyKFbxMaterial(red));
    ASSERT_TRUE(manager.DestroyKFbxTexture(wood));
    EXPECT_EQ(scene->GetMaterialCount(), 0);
    EXPECT_EQ(scene->GetTextureCount(), 0);

    // The scene's own nodes: the scene forgets them rather than dangle.
    ASSERT_TRUE(manager.DestroyKFbxNode(scene->GetCameraSwitcher(), true));
    // The scene's switcher pointer is cleared when the switcher is destroyed directly, so later
    // scene calls find null.
    EXPECT_EQ(scene->GetCameraSwitcher(), nullptr);
    // Clear still runs with the switcher gone and removes the rest of the tree, Parent included.
    scene->Clear();
    EXPECT_EQ(manager.FindNode("Parent"), nullptr);
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
}

TEST(KFbxSdkManager, RecursiveDestructionTakesDescendantsAndAttributes) {
    KFbxSdkManager manager;
    KFbxNode* top = manager.CreateKFbxNode("Top");
    KFbxNode* keep = manager.CreateKFbxNode("Keep");
    keep->AddChild(top);
    KFbxNode* last = top;
    for (int i = 0; i < 2000; ++i) {  // deep enough to need no recursion
        KFbxNode* n = manager.CreateKFbxNode("Link");
        last->AddChild(n);
        n->SetNodeAttribute(manager.CreateKFbxSkeleton());
        last = n;
    }
    // 2001: the 2000 links plus Top, counted recursively from Keep.
    EXPECT_EQ(keep->GetChildCount(true), 2001);
    ASSERT_TRUE(manager.DestroyKFbxNode(top, true));
    // Only Keep remains. Each of the 2000 skeletons went with its node, so no attributes are left.
    EXPECT_EQ(manager.GetNodeCount(), 1);
    EXPECT_EQ(manager.GetNodeAttributeCount(), 0);
    EXPECT_EQ(keep->GetChildCount(), 0);
}

TEST(KFbxSdkManager, DestroyingASceneKeepsOrDestroysItsTree) {
    KFbxSdkManager manager;
    for (bool recursive : {false, true}) {
        KFbxScene* scene = manager.CreateKFbxScene();
        KFbxNode* node = manager.CreateKFbxNode("Node");
        scene->GetRootNode()->AddChild(node);
        // Ten in each pass: the scene's nine plus Node. The first pass destroys its orphan at the
        // end, so the second starts from an empty manager.
        int before = manager.GetNodeCount();
        ASSERT_TRUE(manager.DestroyKFbxScene(scene, recursive));
        EXPECT_EQ(manager.GetSceneCount(), 0);
        // The scene's own nodes go with it; the tree's nodes as asked.
        EXPECT_EQ(manager.GetNodeCount(), before - kSceneNodes - (recursive ? 1 : 0)) << recursive;
        // Zero either way: the eight scene attributes go with the scene, and Node carries none.
        EXPECT_EQ(manager.GetNodeAttributeCount(), 0);
        if (!recursive) {
            EXPECT_EQ(node->GetParent(), nullptr);
            // The orphaned node is destroyed so the recursive pass starts with no nodes left.
            manager.DestroyKFbxNode(node);
        }
    }
}

// Everything a scene can hold, left for the manager's destructor; the
// sanitizer build reports any leak or use after free.
TEST(KFbxSdkManager, DestroyingAPopulatedManagerIsClean) {
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    ASSERT_NE(manager, nullptr);
    KFbxScene* scene = manager->CreateKFbxScene();
    KFbxNode* parent = scene->GetRootNode();
    for (int i = 0; i < 50; ++i) {
        KFbxNode* node = manager->CreateKFbxNode("N");
        parent->AddChild(node);
        // Odd indices get a null, even ones a skeleton, so both attribute kinds are destroyed with
        // the manager.
        node->SetNodeAttribute(i % 2 ? static_cast<KFbxNodeAttribute*>(manager->CreateKFbxNull())
                                     : manager->CreateKFbxSkeleton());
        node->CreateTakeNode("Take");
        node->GetTransformCurve(KFbxNode::eTranslation, 0, true)->KeySet(0, KTime(0), 1.0f);
        // Every node targets the root, so teardown has to undo cross-references into a node that
        // is destroyed separately.
        node->SetTarget(scene->GetRootNode());
        node->GetGlobalTransform();
        // Every fifth node becomes the parent of the following ones. Nodes 1 to 5 hang under node
        // 0, nodes 6 to 10 under node 5, and so on, which makes a chain about ten deep.
        if (i % 5 == 0) parent = node;
    }
    KFbxMaterial* red = manager->CreateKFbxMaterial("Red");
    KFbxTexture* wood = manager->CreateKFbxTexture("Wood");
    KFbxVideo* clip = manager->CreateKFbxVideo("Clip");
    wood->SetVideo(clip);
    scene->AddMaterial(red);
    scene->AddTexture(wood);
    // The generic node, the second scene and the marker belong to no scene. The manager must free
    // them on its own.
    manager->CreateKFbxGenericNode("Generic")->AddTakeNode("Take");
    manager->CreateKFbxScene();
    manager->CreateKFbxMarker();  // never attached
    manager->Destroy();
}

TEST(KFbxScene, ProducerCamerasAreInvisibleCamerasOutsideTheTree) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_NE(scene, nullptr);
    KFbxGlobalCameraSettings& settings = scene->GetGlobalCameraSettings();
    const char* const names[] = {"Producer Perspective", "Producer Top",  "Producer Bottom",
                                 "Producer Front",       "Producer Back", "Producer Right",
                                 "Producer Left"};
    KFbxNode* nodes[7] = {};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(names[i]);
        nodes[i] = settings.GetProducerCameraNode(i);
        ASSERT_NE(nodes[i], nullptr);
        // Each name reads back with "Model::" in front, while the FindNode below uses the bare
        // name.
        EXPECT_EQ(KString(nodes[i]->GetName()), KString("Model::") + names[i]);
        EXPECT_EQ(manager.FindNode(names[i]), nodes[i]);
        EXPECT_FALSE(nodes[i]->GetVisibility());
        EXPECT_FALSE(nodes[i]->GetProperties().Show.GetStored());
        ASSERT_NE(nodes[i]->GetCamera(), nullptr);
        EXPECT_EQ(settings.GetProducerCamera(i), nodes[i]->GetCamera());
        EXPECT_EQ(nodes[i]->GetParent(), nullptr);
        // The root's FindChild misses them, since they hang under no node of the tree.
        EXPECT_EQ(scene->GetRootNode()->FindChild(names[i]), nullptr);
        // The index matches the names array's order, Perspective at 0 through Left at 6, which is
        // also GetProducerCameraNode's index.
        EXPECT_EQ(settings.FindProducerCamera(names[i]), i);
    }
    // Only seven slots, so index 7 gives null.
    EXPECT_EQ(settings.GetProducerCameraNode(7), nullptr);
    EXPECT_EQ(scene->GetNodeCount(), 0);

    // Clear keeps them and resets their cameras.
    settings.GetProducerCamera(KFbxGlobalCameraSettings::eTOP)->SetDefaultFieldOfView(70.0);
    // Clear keeps the same seven node objects, rather than rebuilding them, and resets their
    // cameras.
    scene->Clear();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(settings.GetProducerCameraNode(i), nodes[i]) << names[i];
        EXPECT_FALSE(nodes[i]->GetVisibility()) << names[i];
    }
    EXPECT_DOUBLE_EQ(
        settings.GetProducerCamera(KFbxGlobalCameraSettings::eTOP)->GetDefaultFieldOfView(), 40.0);

    // One destroyed on its own empties its slot; the reset skips it.
    ASSERT_TRUE(manager.DestroyKFbxNode(nodes[KFbxGlobalCameraSettings::eLEFT], true));
    EXPECT_EQ(settings.GetProducerCameraNode(KFbxGlobalCameraSettings::eLEFT), nullptr);
    // Clear does not recreate the missing Left camera. The counts fall to 9 - 1 = 8 nodes and 8 -
    // 1 = 7 attributes.
    scene->Clear();
    EXPECT_EQ(manager.GetNodeCount(), kSceneNodes - 1);
    EXPECT_EQ(manager.GetNodeAttributeCount(), kSceneAttributes - 1);
}

TEST(KFbxSdkManager, ScenesWithTheirCamerasGoWithTheManager) {
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    ASSERT_NE(manager, nullptr);
    KFbxScene* first = manager->CreateKFbxScene();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(manager->CreateKFbxScene(), nullptr);
    // A take node on a producer camera's node is one more thing the scene's destruction must free
    // with that node.
    first->GetGlobalCameraSettings().GetProducerCamera(0)->GetNode()->CreateTakeNode("Take");
    EXPECT_EQ(manager->GetNodeCount(), 2 * kSceneNodes);
    EXPECT_EQ(manager->GetNodeAttributeCount(), 2 * kSceneAttributes);
    ASSERT_TRUE(manager->DestroyKFbxScene(first));
    // Destroying the first scene took exactly its nine nodes and eight attributes, leaving the
    // second scene's.
    EXPECT_EQ(manager->GetNodeCount(), kSceneNodes);
    EXPECT_EQ(manager->GetNodeAttributeCount(), kSceneAttributes);
    manager->Destroy();  // the sanitizers report what is left behind
}

// Each further kind: made with the manager, listed, destroyed once only.
TEST(KFbxSdkManager, CreatesAndDestroysEveryFurtherKind) {
    KFbxSdkManager manager;
    using T = KFbxNodeAttribute;
    struct AttributeCase {
        T* attribute;
        T::EAttributeType type;
        const char* typeName;
    } const attributes[] = {
        {manager.CreateKFbxMesh(), T::eMESH, "Mesh"},
        {manager.CreateKFbxNurb(), T::eNURB, "Nurb"},
        {manager.CreateKFbxPatch(), T::ePATCH, "Patch"},
        {manager.CreateKFbxShape(), T::eUNIDENTIFIED, "Shape"},
        {manager.CreateKFbxCamera(), T::eCAMERA, "Camera"},
        {manager.CreateKFbxLight(), T::eLIGHT, "Light"},
    };
    // Six: the attributes built in the table's initialiser above.
    EXPECT_EQ(manager.GetNodeAttributeCount(), 6);
    for (const AttributeCase& c : attributes) {
        SCOPED_TRACE(c.typeName);
        ASSERT_NE(c.attribute, nullptr);
        EXPECT_EQ(c.attribute->GetAttributeType(), c.type);
        EXPECT_STREQ(c.attribute->GetTypeName(), c.typeName);
        EXPECT_EQ(c.attribute->GetFbxSdkManager(), &manager);
    }

    KFbxLink* link = manager.CreateKFbxLink();
    KFbxDeformer* cluster = manager.CreateKFbxDeformer("Arm", "Cluster");
    // The type string "skin" in lower case still yields eSKIN.
    KFbxDeformer* skin = manager.CreateKFbxDeformer("Body", "skin");
    // The last argument selects the pose type: true gives a bind pose, false a rest pose.
    KFbxPose* bind = manager.CreateKFbxPose("Bind", true);
    KFbxPose* rest = manager.CreateKFbxPose("Rest", false);
    KFbxGeometryConverter* converter = manager.CreateKFbxGeometryConverter();
    ASSERT_TRUE(link && cluster && skin && bind && rest && converter);
    EXPECT_EQ(link->GetFbxSdkManager(), &manager);
    EXPECT_EQ(cluster->GetKind(), KFbxDeformer::eCLUSTER);
    EXPECT_EQ(skin->GetKind(), KFbxDeformer::eSKIN);
    EXPECT_TRUE(bind->IsBindPose());
    EXPECT_TRUE(rest->IsRestPose());
    EXPECT_STREQ(bind->GetName(), "Pose::Bind");
    EXPECT_EQ(converter->GetFbxSdkManager(), &manager);
    EXPECT_EQ(manager.GetLinkCount(), 1);
    EXPECT_EQ(manager.GetDeformerCount(), 2);
    EXPECT_EQ(manager.GetPoseCount(), 2);
    EXPECT_EQ(manager.GetGeometryConverterCount(), 1);

    // The capture-less lambdas below convert to this plain function pointer. The void* is cast
    // back to each kind's own type inside them.
    struct DestroyCase {
        const char* what;
        bool (*destroy)(KFbxSdkManager&, void*);
        void* object;
    } const destroys[] = {
        {"link",
         [](KFbxSdkManager& m, void* o) { return m.DestroyKFbxLink(static_cast<KFbxLink*>(o)); },
         link},
        {"deformer",
         [](KFbxSdkManager& m, void* o) {
             return m.DestroyKFbxDeformer(static_cast<KFbxDeformer*>(o));
         },
         cluster},
        {"pose",
         [](KFbxSdkManager& m, void* o) { return m.DestroyKFbxPose(static_cast<KFbxPose*>(o)); },
         bind},
        {"converter",
         [](KFbxSdkManager& m, void* o) {
             return m.DestroyKFbxGeometryConverter(static_cast<KFbxGeometryConverter*>(o));
         },
         converter},
        {"attribute",
         [](KFbxSdkManager& m, void* o) {
             return m.DestroyKFbxNodeAttribute(static_cast<KFbxNodeAttribute*>(o));
         },
         attributes[0].attribute},
    };
    for (const DestroyCase& c : destroys) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.destroy(manager, c.object));
        // The error is cleared first, so the message checked below must come from the second,
        // failing call.
        manager.GetError().ClearLastError();
        EXPECT_FALSE(c.destroy(manager, c.object));  // gone: not found again
        EXPECT_STREQ(manager.GetError().GetLastErrorString(), "Object not found");
        EXPECT_FALSE(c.destroy(manager, nullptr));
    }
    // One of each listed kind was destroyed. Left over are the skin deformer, the rest pose and
    // five of the six attributes, the mesh having gone.
    EXPECT_EQ(manager.GetLinkCount(), 0);
    EXPECT_EQ(manager.GetDeformerCount(), 1);
    EXPECT_EQ(manager.GetPoseCount(), 1);
    EXPECT_EQ(manager.GetGeometryConverterCount(), 0);
    EXPECT_EQ(manager.GetNodeAttributeCount(), 5);
    // What is left goes with the manager.
}

// The scene lists its poses; its bind poses must agree; Clear destroys them.
TEST(KFbxScene, PosesListedCheckedAndClearedWithTheScene) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxScene* other = manager.CreateKFbxScene();
    KFbxNode* bone = manager.CreateKFbxNode("Bone");
    KFbxPose* first = manager.CreateKFbxPose("First", true);
    KFbxPose* second = manager.CreateKFbxPose("Second", true);
    KFbxPose* elsewhere = manager.CreateKFbxPose("Elsewhere", true);
    EXPECT_FALSE(scene->AddPose(nullptr));
    // First and second belong to this scene, elsewhere to the other one.
    ASSERT_TRUE(scene->AddPose(first) && scene->AddPose(second) && other->AddPose(elsewhere));
    EXPECT_EQ(scene->GetPoseCount(), 2);
    EXPECT_EQ(scene->GetPose(1), second);
    EXPECT_EQ(scene->GetPose(2), nullptr);
    KgeMatrix44 moved;
    moved.SetTranslation(KgeTVector(1, 2, 3));
    // Add returns 0 when the node is accepted.
    EXPECT_EQ(first->Add(bone, KgeMatrix44()), 0);
    // Returns -1 because first, a bind pose in the same scene, already holds this node with a
    // different matrix.
    EXPECT_EQ(second->Add(bone, moved), -1);    // disagrees with its sibling
    EXPECT_EQ(elsewhere->Add(bone, moved), 0);  // another scene's pose may

    // Clear destroys the scene's two poses, so the manager's count drops from three to one,
    // elsewhere.
    scene->Clear();
    EXPECT_EQ(scene->GetPoseCount(), 0);
    EXPECT_EQ(manager.GetPoseCount(), 1);
    EXPECT_EQ(other->GetPose(0), elsewhere);
    // A pose the manager does not hold is let go, not destroyed.
    KFbxPose foreign(nullptr, "Foreign", false);
    // A stack pose with no manager can still be added to the scene's list.
    ASSERT_TRUE(scene->AddPose(&foreign));
    scene->Clear();
    EXPECT_EQ(scene->GetPoseCount(), 0);
    // Clear only detaches this pose, leaving it with no pose list, because the manager does not
    // hold it.
    EXPECT_EQ(foreign.GetPoseList(), nullptr);
}

TEST(KFbxScene, MaterialAndTextureLists) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxRootEntity& entity = scene->GetRootEntity();
    KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
    KFbxTexture* wood = manager.CreateKFbxTexture("Wood");
    KFbxVideo* clip = manager.CreateKFbxVideo("Clip");
    // A null material is refused with "Material not found.", the same message as removing one that
    // is absent.
    EXPECT_FALSE(scene->AddMaterial(nullptr));
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Material not found.");
    EXPECT_TRUE(scene->AddMaterial(red));
    // Adding the same material twice fails and keeps a single entry.
    EXPECT_FALSE(scene->AddMaterial(red));
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Node is already owned by the entity.");
    EXPECT_TRUE(scene->AddTexture(wood));
    EXPECT_EQ(scene->GetMaterial(0), red);
    // Only one texture, so index 1 is out of range.
    EXPECT_EQ(scene->GetTexture(1), nullptr);
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Parameter is out of range.");

    // A texture showing a video is connected to it: removing the video's
    // user is fine, a texture something is connected to is still in use.
    ASSERT_TRUE(wood->SetVideo(clip));
    KFbxNode* node = manager.CreateKFbxNode("User");
    ASSERT_TRUE(node->ConnectSrc(wood));
    // Removal is refused while a node is connected to the texture as a source.
    EXPECT_FALSE(scene->RemoveTexture(wood));
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Texture still in use.");
    node->DisconnectSrc(wood);
    // Once the node is disconnected, removal succeeds even though the texture still shows the
    // clip.
    EXPECT_TRUE(scene->RemoveTexture(wood));
    ASSERT_TRUE(node->ConnectSrc(red));
    EXPECT_FALSE(scene->RemoveMaterial(red));
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Material still in use.");
    node->DisconnectSrc(red);
    EXPECT_TRUE(scene->RemoveMaterial(red));
    // After one successful removal, a second removal reports the material as not found.
    EXPECT_FALSE(scene->RemoveMaterial(red));
    EXPECT_STREQ(entity.GetError().GetLastErrorString(), "Material not found.");
    KBlockArrayOf<KFbxMaterial*> materials;
    // Filling from an empty list still succeeds and leaves the array with 0 entries.
    EXPECT_TRUE(scene->FillMaterialArray(materials));
    EXPECT_EQ(materials.GetCount(), 0);
}

}  // namespace
