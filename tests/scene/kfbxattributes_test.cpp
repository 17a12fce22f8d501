// The small node attributes: skeleton, null, marker, camera switcher, optical
// reference, and the generic node.
#include <gtest/gtest.h>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxopticalreference.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"

namespace {

// A new skeleton is a root, with size 100, limb length 1, a grey colour of 0.8 and a transient
// LimbLength property.
TEST(KFbxSkeleton, DefaultsAndLimbLengthPersistenceByType) {
    KFbxSdkManager manager;
    KFbxSkeleton* bone = manager.CreateKFbxSkeleton();
    KProperty* limbLength = bone->GetProperties()->FindProperty("LimbLength");
    ASSERT_NE(limbLength, nullptr);
    EXPECT_EQ(bone->GetAttributeType(), KFbxNodeAttribute::eSKELETON);
    EXPECT_EQ(bone->GetSkeletonType(), KFbxSkeleton::eROOT);
    EXPECT_STREQ(bone->GetTypeName(), "Root");
    EXPECT_DOUBLE_EQ(bone->GetSize(), 100.0);
    EXPECT_DOUBLE_EQ(bone->GetLimbLength(), 1.0);
    EXPECT_EQ(bone->GetLimbNodeColor(), KgeRGBVector(0.8, 0.8, 0.8));
    EXPECT_TRUE(limbLength->GetFlag(ePropertyStateTransient));

    // The cases run in order on one bone, so each starts from the limb length the previous one
    // left. Only eLIMB accepts SetLimbLength. Root and effector both report "Root", three flags
    // and a transient LimbLength.
    struct Case {
        KFbxSkeleton::ESkeletonType type;
        const char* name;
        bool transient;
        int flagCount;
        bool limbLengthSettable;
    } cases[] = {
        {KFbxSkeleton::eLIMB, "Limb", false, 1, true},
        {KFbxSkeleton::eROOT, "Root", true, 3, false},
        {KFbxSkeleton::eLIMB_NODE, "LimbNode", false, 1, false},
        {KFbxSkeleton::eEFFECTOR, "Root", true, 3, false},
    };
    for (const Case& c : cases) {
        bone->SetSkeletonType(c.type);
        EXPECT_STREQ(bone->GetTypeName(), c.name) << c.type;
        EXPECT_EQ(limbLength->GetFlag(ePropertyStateTransient), c.transient) << c.type;
        const char* const* flags = nullptr;
        EXPECT_EQ(bone->GetTypeFlags(&flags), c.flagCount) << c.type;
        // The last type flag is "Skeleton" when there is one flag and "Root" when there are three.
        EXPECT_STREQ(flags[c.flagCount - 1], c.flagCount == 1 ? "Skeleton" : "Root");
        double before = bone->GetLimbLength();
        EXPECT_EQ(bone->SetLimbLength(before + 1.0), c.limbLengthSettable) << c.type;
        EXPECT_DOUBLE_EQ(bone->GetLimbLength(), before + (c.limbLengthSettable ? 1.0 : 0.0));
    }
    // The limb case set the limb length, so the flag is still raised here. Reset clears the size,
    // limb length and colour flags.
    EXPECT_TRUE(bone->IsLimbLengthSet());
    EXPECT_FALSE(bone->IsSizeSet());
    bone->SetSize(5.0);
    EXPECT_TRUE(bone->IsSizeSet());
    bone->Reset();
    EXPECT_FALSE(bone->IsSizeSet() || bone->IsLimbLengthSet() || bone->IsLimbNodeColorSet());
    EXPECT_TRUE(limbLength->GetFlag(ePropertyStateTransient));
}

TEST(KFbxMarker, DefaultsTypesAndChannels) {
    KFbxSdkManager manager;
    KFbxMarker* marker = manager.CreateKFbxMarker();
    EXPECT_STREQ(marker->GetTypeName(), "Marker");
    EXPECT_EQ(marker->GetColor(), KgeRGBVector(1.0, 0.0, 0.0));
    EXPECT_EQ(marker->GetLook(), KFbxMarker::eCUBE);
    EXPECT_STREQ(marker->GetProperties()->FindProperty("Look")->GetValueAsString(), "Cube");
    EXPECT_DOUBLE_EQ(marker->GetSize(), 100.0);
    EXPECT_FALSE(marker->GetShowLabel());
    EXPECT_STREQ(KFbxMarker::GetLookLabel(KFbxMarker::eLIGHT_CROSS), "Light Cross");

    // Optical markers gain an Occlusion channel, and IK and FK effectors gain IK Reach translation
    // and rotation channels. Standard markers get neither.
    struct Case {
        KFbxMarker::EType type;
        const char* name;
        bool reach, occlusion;
    } cases[] = {
        {KFbxMarker::eSTANDARD, "Marker", false, false},
        {KFbxMarker::eOPTICAL, "OpticalMarker", false, true},
        {KFbxMarker::eIK_EFFECTOR, "IKEffector", true, false},
        {KFbxMarker::eFK_EFFECTOR, "FKEffector", true, false},
    };
    for (const Case& c : cases) {
        marker->SetType(c.type);
        EXPECT_STREQ(marker->GetTypeName(), c.name);
        // A fresh curve node for each case keeps channels from earlier types from being counted.
        KFCurveNode root("Take");
        ASSERT_TRUE(marker->CreateTakeNodeChannels(&root));
        EXPECT_EQ(root.FindChild("IK Reach Translation") != nullptr, c.reach) << c.name;
        EXPECT_EQ(root.FindChild("IK Reach Rotation") != nullptr, c.reach) << c.name;
        EXPECT_EQ(root.FindChild("Occlusion") != nullptr, c.occlusion) << c.name;
    }
}

// A null defaults to size 100 and look eNONE. An optical reference reports type name "Optical".
TEST(KFbxNodeAttributes, NullSwitcherAndOpticalReference) {
    KFbxSdkManager manager;
    KFbxNull* null = manager.CreateKFbxNull();
    EXPECT_STREQ(null->GetTypeName(), "Null");
    EXPECT_DOUBLE_EQ(null->GetSize(), 100.0);
    EXPECT_EQ(null->GetLook(), KFbxNull::eNONE);
    EXPECT_STREQ(manager.CreateKFbxOpticalReference()->GetTypeName(), "Optical");

    KFbxCameraSwitcher* switcher = manager.CreateKFbxCameraSwitcher();
    EXPECT_EQ(switcher->GetAttributeType(), KFbxNodeAttribute::eCAMERA_SWITCHER);
    KFbxNode* node = manager.CreateKFbxNode("Switcher");
    node->SetNodeAttribute(switcher);
    // With a camera switcher attached, a new take node gets a "Camera Index" channel whose default
    // value is 1.
    KFbxTakeNode* take = node->CreateTakeNode("Take");
    ASSERT_NE(take, nullptr);
    KFCurveNode* index = take->GetKFCurveNode()->FindChild("Camera Index");
    ASSERT_NE(index, nullptr);
    EXPECT_FLOAT_EQ(index->GetCurve()->GetDefaultValue(), 1.0f);
    EXPECT_STREQ(index->GetDataType()->GetName(), "Camera Index");
}

// The generic node keeps "Settings" as given. Its property handler is its own property set.
// RemoveTakeNode(0) fails on the new node and sets the error string "Error".
TEST(KFbxGenericNode, ANamedObjectWithoutPrefix) {
    KFbxSdkManager manager;
    KFbxGenericNode* generic = manager.CreateKFbxGenericNode("Settings");
    EXPECT_STREQ(generic->GetName(), "Settings");
    EXPECT_STREQ(generic->GetTypeName(), "GenericNode");
    EXPECT_EQ(generic->GetPropertyHandler(), &generic->GetProperties());
    EXPECT_FALSE(generic->RemoveTakeNode(0));
    EXPECT_STREQ(generic->GetError().GetLastErrorString(), "Error");
    KFbxPropertyRef* ref = generic->CreateProperty("Custom", nullptr, eKindDouble, false, true);
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->SetDouble(2.5));
    EXPECT_DOUBLE_EQ(generic->FindProperty("Custom")->GetDouble(), 2.5);
    // After it is destroyed, the manager no longer finds the node by name.
    EXPECT_TRUE(manager.DestroyKFbxGenericNode(generic));
    EXPECT_EQ(manager.FindGenericNode("Settings"), nullptr);
}

}  // namespace
