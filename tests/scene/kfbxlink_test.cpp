/*
 * Tests for the link object: the mapping between mode words and mode numbers, the defaults of a
 * new link, the node-name and user-data accessors, and the paired control-point index and weight
 * arrays. They also check that the four transform matrices round-trip through a translation,
 * rotation and scaling form that cannot hold shear. ExpectMatrixNear compares all sixteen entries
 * and names the row and column of any mismatch.
 */
#include "scene/kfbxlink.h"

#include <gtest/gtest.h>

#include "scene/kfbxnode.h"

namespace {

void ExpectMatrixNear(const KgeMatrix44& a, const KgeMatrix44& b, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
}

TEST(KFbxLink, LinkModeWords) {
    struct Word {
        const char* word;
        int mode;
    };
    // Reading ignores case but needs the whole word. A trailing space, the prefix "Total", an
    // unknown word, an empty string and null all give mode 0.
    const Word reads[] = {{"Additive", 1}, {"additive", 1}, {"ADDITIVE", 1},  {"Total1", 2},
                          {"total1", 2},   {"TOTAL1", 2},   {"Normalize", 0}, {"Total", 0},
                          {"Total1 ", 0},  {"", 0},         {nullptr, 0}};
    for (const Word& w : reads) {
        SCOPED_TRACE(w.word ? w.word : "(null)");
        EXPECT_EQ(KFbxLink::GetLinkModeFromWord(w.word), w.mode);
    }
    // Writing gives the empty string, not null, for mode 0 and for the out-of-range 3 and -1, so
    // STREQ is safe on every result.
    const Word writes[] = {{"", 0}, {"Additive", 1}, {"Total1", 2}, {"", 3}, {"", -1}};
    for (const Word& w : writes) EXPECT_STREQ(KFbxLink::GetLinkModeWord(w.mode), w.word);
}

TEST(KFbxLink, NewLinkDefaults) {
    KFbxLink link;
    EXPECT_EQ(link.GetLink(), nullptr);
    EXPECT_STREQ(link.GetLinkName(), "");
    // A new link starts in additive mode (1), not mode 0.
    EXPECT_EQ(link.GetLinkMode(), KFbxLink::eADDITIVE);
    EXPECT_STREQ(link.GetUserDataID(), "");
    EXPECT_STREQ(link.GetUserData(), "");
    EXPECT_FALSE(link.IsTransformParentSet());
    EXPECT_EQ(link.GetControlPointIndicesCount(), 0);
    const KgeMatrix44 identity;
    for (const KgeMatrix44& m :
         {link.GetTransformMatrix(), link.GetTransformLinkMatrix(),
          link.GetTransformAssociateModelMatrix(), link.GetTransformParentMatrix()})
        ExpectMatrixNear(m, identity, 0.0);
}

TEST(KFbxLink, NodesAndUserData) {
    KFbxNode bone(nullptr, "Forearm"), model(nullptr, "Body");
    KFbxLink link;
    link.SetLink(&bone);
    link.SetAssociateModel(&model);
    EXPECT_EQ(link.GetLink(), &bone);
    // Names read back with the "Model::" prefix in front of the node's name.
    EXPECT_STREQ(link.GetLinkName(), "Model::Forearm");
    EXPECT_EQ(link.GetAssociateModel(), &model);
    EXPECT_STREQ(link.GetAssociateModelName(), "Model::Body");
    link.SetLink(nullptr);
    EXPECT_STREQ(link.GetLinkName(), "");
    // A null user-data string reads back as empty, while the ID is kept.
    link.SetUserData("id", nullptr);
    EXPECT_STREQ(link.GetUserDataID(), "id");
    EXPECT_STREQ(link.GetUserData(), "");
}

TEST(KFbxLink, ControlPointsAndWeightsStayPaired) {
    KFbxLink link;
    // A negative index is rejected and nothing is stored, so the arrays stay null.
    EXPECT_FALSE(link.AddControlPointIndex(-1, 0.5));
    EXPECT_EQ(link.GetControlPointIndicesCount(), 0);
    EXPECT_EQ(link.GetControlPointIndices(), nullptr);
    // Three hundred entries force the arrays to grow. Weights are i/300, so entry 150 is exactly
    // 0.5.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(link.AddControlPointIndex(i * 2, i / 300.0));
    // A rejection after growth must not move the count off 300 or unpair the two arrays.
    EXPECT_FALSE(link.AddControlPointIndex(-7, 1.0));
    ASSERT_EQ(link.GetControlPointIndicesCount(), 300);
    EXPECT_EQ(link.GetControlPointIndices()[299], 598);
    EXPECT_EQ(link.GetControlPointWeights()[150], 0.5);
    link.ClearControlPoints();
    EXPECT_EQ(link.GetControlPointIndicesCount(), 0);
}

TEST(KFbxLink, TransformsAreKeptDecomposed) {
    KFbxLink link;
    KgeMatrix44 trs(KgeTVector(1, -2, 3), KgeTVector(30, -45, 60), KgeTVector(2, 0.5, 3));
    link.SetTransformMatrix(trs);
    link.SetTransformLinkMatrix(trs);
    link.SetTransformAssociateModelMatrix(trs);
    // Setting the other three matrices does not mark the parent matrix as set; only its own setter
    // does.
    EXPECT_FALSE(link.IsTransformParentSet());
    link.SetTransformParentMatrix(trs);
    EXPECT_TRUE(link.IsTransformParentSet());
    for (const KgeMatrix44& m :
         {link.GetTransformMatrix(), link.GetTransformLinkMatrix(),
          link.GetTransformAssociateModelMatrix(), link.GetTransformParentMatrix()})
        ExpectMatrixNear(m, trs, 1e-9);

    // Shear has no place in translation, rotation and scaling.
    KgeMatrix44 shear;
    // One off-diagonal entry makes a pure shear. Decomposition cannot keep it, so the upper 3x3
    // read back differs from the input.
    shear[1][0] = 0.5;
    link.SetTransformMatrix(shear);
    KgeMatrix44 back = link.GetTransformMatrix();
    double difference = 0.0;
    // Only the upper 3x3 is summed, since the translation entries are unaffected by the shear.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) difference += std::abs(back[r][c] - shear[r][c]);
    EXPECT_GT(difference, 1e-3);
}

}  // namespace
