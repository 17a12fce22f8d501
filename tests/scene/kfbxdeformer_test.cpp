/*
 * Tests for the deformer, whose kind, cluster or skin, is fixed at construction from a type word.
 * The kind decides its property class, its type name and which link and copy calls it accepts.
 * Clusters hold a SrcModel reference to a node, control point indices with weights, and matrices
 * that CopyFrom fills from a link.
 */
#include "scene/kfbxdeformer.h"

#include <gtest/gtest.h>

#include "scene/kfbxlink.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeproperties.h"

namespace {

// Only "cluster" and "skin" are recognised, in both capitalisations shown; any other word, the
// empty string and null all give a skin.
TEST(KFbxDeformer, KindFromTheWord) {
    struct Case {
        const char* word;
        KFbxDeformer::EKind kind;
        const char* typeName;
    };
    const Case cases[] = {
        {"cluster", KFbxDeformer::eCLUSTER, "Cluster"},
        {"Cluster", KFbxDeformer::eCLUSTER, "Cluster"},
        {"skin", KFbxDeformer::eSKIN, "Skin"},
        {"Skin", KFbxDeformer::eSKIN, "Skin"},
        {"clusters", KFbxDeformer::eSKIN, "Skin"},
        {"", KFbxDeformer::eSKIN, "Skin"},
        {nullptr, KFbxDeformer::eSKIN, "Skin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(null)");
        KFbxDeformer deformer(nullptr, "D", c.word);
        EXPECT_EQ(deformer.GetKind(), c.kind);
        EXPECT_STREQ(deformer.GetTypeName(), c.typeName);
        const KClassInfo* properties = c.kind == KFbxDeformer::eCLUSTER
                                           ? &KFbxClusterDeformerProperties::ClassInfo
                                           : &KFbxSkinDeformerProperties::ClassInfo;
        EXPECT_TRUE(deformer.GetProperties().IsA(properties));
        // The property handler is the deformer's own properties object, whatever the kind.
        EXPECT_EQ(deformer.GetPropertyHandler(), &deformer.GetProperties());
    }
}

TEST(KFbxDeformer, Defaults) {
    KFbxDeformer skin(nullptr, "Body", "Skin");
    EXPECT_STREQ(skin.GetName(), "Body");
    EXPECT_EQ(skin.GetSkinningAccuracy(), 50.0);
    EXPECT_EQ(skin.GetProperties().GetPropertyCount(), 0);
    // The deformer's error table has a single entry.
    EXPECT_EQ(skin.GetError().GetErrorCount(), 1);
    EXPECT_STREQ(skin.GetError().GetErrorString(0), "Error");
    EXPECT_FALSE(skin.IsTransformParentSet());
    // An unset matrix equals a default-constructed KgeMatrix44.
    EXPECT_EQ(skin.GetMatrix(KFbxDeformer::eTRANSFORM_LINK), KgeMatrix44());

    KFbxDeformer cluster(nullptr, "Arm", "Cluster");
    KFbxDeformerProperties& p = cluster.GetProperties();
    // A cluster carries two properties: SrcModel, flagged as an object reference, and
    // SrcModelReference.
    ASSERT_EQ(p.GetPropertyCount(), 2);
    EXPECT_STREQ(p.GetProperty(0)->GetName(), "SrcModel");
    EXPECT_STREQ(p.GetProperty(1)->GetName(), "SrcModelReference");
    EXPECT_TRUE(p.GetProperty(0)->GetFlag(ePropertyStateObjectRef));
}

TEST(KFbxDeformer, ClusterFollowsANodeThroughSrcModel) {
    KFbxNode bone(nullptr, "Bone");
    KFbxDeformer cluster(nullptr, "C", "cluster");
    EXPECT_TRUE(cluster.SetLink(&bone));
    EXPECT_EQ(cluster.GetLink(), &bone);
    // Null clears the link and still counts as success.
    EXPECT_TRUE(cluster.SetLink(nullptr));
    EXPECT_EQ(cluster.GetLink(), nullptr);
    // Only a node's properties are accepted.
    KFbxDeformer other(nullptr, "O", "cluster");
    // SrcModel refuses another deformer's properties.
    EXPECT_FALSE(static_cast<KFbxClusterDeformerProperties&>(cluster.GetProperties())
                     .mSrcModel.Set(&other.GetProperties()));
    KFbxDeformer skin(nullptr, "S", "skin");
    // A skin has no SrcModel, so SetLink fails and GetLink stays null.
    EXPECT_FALSE(skin.SetLink(&bone));
    EXPECT_EQ(skin.GetLink(), nullptr);
}

TEST(KFbxDeformer, ClusterCopiesALink) {
    KFbxNode bone(nullptr, "Bone");
    KFbxLink link;
    link.SetLink(&bone);
    link.SetLinkMode(KFbxLink::eTOTAL1);
    link.SetUserData("who", "what");
    link.AddControlPointIndex(4, 0.25);
    link.AddControlPointIndex(9, 0.75);
    KgeMatrix44 m(KgeTVector(1, 2, 3), KgeTVector(0, 90, 0), KgeTVector(1, 1, 1));
    link.SetTransformMatrix(m);
    link.SetTransformLinkMatrix(m.Inverse());
    link.SetTransformParentMatrix(m);

    KFbxDeformer skin(nullptr, "S", "Skin");
    // A skin refuses the copy and gains no control points.
    EXPECT_FALSE(skin.CopyFrom(link));
    EXPECT_EQ(skin.GetControlPointIndicesCount(), 0);

    KFbxDeformer cluster(nullptr, "C", "Cluster");
    // This point is replaced, not kept, as the count of 2 below shows.
    cluster.AddControlPointIndex(1, 1.0);  // replaced by the link's
    ASSERT_TRUE(cluster.CopyFrom(link));
    EXPECT_EQ(cluster.GetLinkMode(), KFbxLink::eTOTAL1);
    EXPECT_STREQ(cluster.GetUserDataID(), "who");
    EXPECT_STREQ(cluster.GetUserData(), "what");
    ASSERT_EQ(cluster.GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster.GetControlPointIndices()[1], 9);
    EXPECT_EQ(cluster.GetControlPointWeights()[0], 0.25);
    EXPECT_TRUE(cluster.IsTransformParentSet());
    EXPECT_EQ(cluster.GetMatrix(KFbxDeformer::eTRANSFORM), link.GetTransformMatrix());
    EXPECT_EQ(cluster.GetMatrix(KFbxDeformer::eTRANSFORM_LINK), link.GetTransformLinkMatrix());
    // The link sets no associate model matrix, so that slot keeps its default value.
    EXPECT_EQ(cluster.GetMatrix(KFbxDeformer::eTRANSFORM_ASSOCIATE_MODEL), KgeMatrix44());
    EXPECT_EQ(cluster.GetMatrix(KFbxDeformer::eTRANSFORM_PARENT), link.GetTransformParentMatrix());
    EXPECT_EQ(cluster.GetLink(), &bone);
    // A negative control point index is refused and leaves the count at 2.
    EXPECT_FALSE(cluster.AddControlPointIndex(-1, 0.5));
    EXPECT_EQ(cluster.GetControlPointIndicesCount(), 2);
}

}  // namespace
