// The import protocol through the real module: progress, takes, cancelling,
// a failing step, names and transforms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/fdvaluefunctor.h"
#include "plugin/host/vxprotocol.h"
#include "tests/plugin/import_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Walks every value the host stored and returns the text of the first one numbered
// kVXSceneFailureText, in UTF-8; an empty string means the plugin never reported a failure, which
// the passing runs check for.
std::string FailureText(const VxMemoryHost& host) {
    for (const VxValue& v : host.values)
        if (v.number == kVXSceneFailureText.number) return Utf8(v.text);
    return "";
}

// The progress total is twice the node count plus one, as the other tests bear out: with no nodes
// it is 2 × (0 + 1) = 2, and the single report is the start at 0.
TEST(Import, RootOnlySceneSucceedsWithAProgressTotalOfTwo) {
    FbxFixture f;
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    EXPECT_TRUE(p.host.scene.nodes.empty());
    ASSERT_EQ(p.host.progress.size(), 1u);
    EXPECT_EQ(p.host.progress[0].current, 0);
    EXPECT_EQ(p.host.progress[0].total, 2);
    EXPECT_TRUE(p.host.scene.ranges.empty());
    EXPECT_EQ(p.host.importFinished, 1);
    EXPECT_EQ(FailureText(p.host), "");
}

// Three nodes give a total of 2 × (3 + 1) = 8, and seven reports numbered 0 to 6, one for each
// call. Host nodes keep file order. B's parent is host index 0, which is A, and C, at top level,
// has parent −1.
TEST(Import, ProgressCountsEveryNodeOfBothPasses) {
    FbxFixture f;
    KFbxNode* a = f.AddNode("A");
    f.AddNode("B", nullptr, a);
    f.AddNode("C");
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    ASSERT_EQ(p.host.progress.size(), 7u);
    for (size_t i = 0; i < p.host.progress.size(); ++i) {
        EXPECT_EQ(p.host.progress[i].current, static_cast<int32_t>(i));
        EXPECT_EQ(p.host.progress[i].total, 8);
    }
    ASSERT_EQ(p.host.scene.nodes.size(), 3u);
    EXPECT_EQ(p.host.scene.nodes[0].name, u"A");
    EXPECT_EQ(p.host.scene.nodes[1].name, u"B");
    EXPECT_EQ(p.host.scene.nodes[1].parent, 0);
    EXPECT_EQ(p.host.scene.nodes[2].parent, -1);
}

// Each take added to the fixture must come back as a host range of the same name, in the same
// order. A file without takes must create no ranges.
TEST(Import, EachTakeBecomesOneAnimationRange) {
    const struct {
        const char* what;
        std::vector<const char*> takes;
        std::vector<std::u16string> ranges;
    } cases[] = {
        {"no takes", {}, {}},
        {"two takes", {"Walk", "Run"}, {u"Walk", u"Run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        f.AddNode("A");
        for (const char* take : c.takes) f.AddTake(take);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write()), 1u);
        std::vector<std::u16string> names;
        for (const VxHostRange& r : p.host.scene.ranges) names.push_back(r.name);
        EXPECT_EQ(names, c.ranges);
    }
}

// Stopping at the second progress report ends the run after A is made, so B and C are never
// created. The run returns 0, the failure text carries the quoted "Interrupted" string, and the
// host is never told that the import finished.
TEST(Import, CancelDuringTheFirstPassKeepsTheNodesMadeSoFar) {
    FbxFixture f;
    KFbxNode* a = f.AddNode("A");
    f.AddNode("B", nullptr, a);
    f.AddNode("C");
    LoadedPlugin p;
    p.host.cancelAtProgress = 2;  // the start, then node A
    EXPECT_EQ(ImportInto(p, f.Write()), 0u);
    ASSERT_EQ(p.host.scene.nodes.size(), 1u);
    EXPECT_EQ(p.host.scene.nodes[0].name, u"A");
    EXPECT_THAT(FailureText(p.host), HasSubstr("\"Interrupted\""));
    EXPECT_EQ(p.host.importFinished, 0);
}

// RefuseCall makes the host fail the nth call of one operation. The call count must then equal
// nth, because nothing is retried or called after it. The node column shows the order of calls.
// Ranges come before any node, since refusing the first AnimRange leaves 0 nodes. Each node gets
// two SetMatrix calls, node matrix first and then geometric, so refusing the fourth call fails on
// B's geometric matrix with 2 nodes made.
TEST(Import, AFailingStepEndsTheRunAndRunsNoLaterStep) {
    const struct {
        const char* what;
        const char* operation;
        int nth;
        const char* text;
        size_t nodes;
    } cases[] = {
        {"range", "AnimRange", 1, "Can not create an animation range", 0},
        {"node", "CreateChildNode", 2, "Error in Norvex function", 1},
        {"name", "SetName", 2, "Wrong node name", 2},
        {"node matrix", "SetMatrix", 1, "Error in Norvex function", 1},
        {"geometric matrix", "SetMatrix", 4, "Error in Norvex function", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        f.AddNode("A");
        f.AddNode("B");
        f.AddNode("C");
        f.AddTake("Take 001");
        LoadedPlugin p;
        p.host.RefuseCall(c.operation, c.nth);
        EXPECT_EQ(ImportInto(p, f.Write()), 0u);
        EXPECT_EQ(p.host.CallCount(c.operation), c.nth);
        EXPECT_EQ(p.host.scene.nodes.size(), c.nodes);
        // The message follows string 17 of the module's string table: the error text, the source
        // file name and a positive line number.
        EXPECT_THAT(FailureText(p.host),
                    ::testing::MatchesRegex(std::string("There is an error occured:\"") + c.text +
                                            "\" in file:\"FBXImporter\\.cpp\" on "
                                            "line:\"[1-9][0-9]*\""));
        EXPECT_EQ(p.host.importFinished, 0);
        EXPECT_EQ(p.host.CallCount("AttachedObject"), 0);  // no second pass
    }
}

// Checks all 16 elements within 1e-6 and prints the failing index.
void ExpectMatrix(const MATRIX3D& actual, const MATRIX3D& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6) << i;
}

// Builds an expected matrix by applying scale, then rotation in radians, then offset to an
// identity matrix, with the same MATRIX3D calls.
MATRIX3D Compose(POINT3D t, POINT3D r, POINT3D s) {
    MATRIX3D m;
    m.IdentityMatrix();
    m.Scale(s);
    m.Rotate(r);
    m.Offset(t);
    return m;
}

TEST(Import, NodeAndGeometricMatrices) {
    // The file stores rotations in degrees and the expectations use radians, so 90 degrees maps to
    // half of kFDPi.
    const float half = static_cast<float>(kFDPi / 2);
    const struct {
        const char* what;
        KgeTVector t, r, s, gt, gr, gs;
        MATRIX3D node, geometric;
    } cases[] = {
        {"rotation (90, 0, 0)",
         {0, 0, 0},
         {90, 0, 0},
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         Compose({0, 0, 0}, {half, 0, 0}, {1, 1, 1}),
         MATRIX3D()},
        {"translation and scaling",
         {1, 2, 3},
         {0, 0, 0},
         {2, -1, 0},
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         Compose({1, 2, 3}, {0, 0, 0}, {2, -1, 0}),
         MATRIX3D()},
        {"geometric transform",
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {5, 0, 0},
         {0, 90, 0},
         {3, 3, 3},
         MATRIX3D(),
         Compose({5, 0, 0}, {0, half, 0}, {3, 3, 3})},
    };
    // Each case sets the node transform and the geometric transform apart, so a value leaking from
    // one matrix into the other shows up as a mismatch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KFbxNode* node = f.AddNode("N");
        node->SetDefaultT(c.t);
        node->SetDefaultR(c.r);
        node->SetDefaultS(c.s);
        node->SetGeometricTranslation(KFbxNode::eSOURCE_SET, c.gt);
        node->SetGeometricRotation(KFbxNode::eSOURCE_SET, c.gr);
        node->SetGeometricScaling(KFbxNode::eSOURCE_SET, c.gs);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write()), 1u);
        ASSERT_EQ(p.host.scene.nodes.size(), 1u);
        const VxHostNode& n = p.host.scene.nodes[0];
        // Both matrix slots must be set even when one of them holds only neutral values.
        EXPECT_TRUE(n.matrixSet[kVXMatrixNode] && n.matrixSet[kVXMatrixGeometric]);
        ExpectMatrix(n.matrix[kVXMatrixNode], c.node);
        ExpectMatrix(n.matrix[kVXMatrixGeometric], c.geometric);
    }
}

}  // namespace

namespace {

// A hostile file may nest its nodes far deeper than a thread's stack could
// follow by recursion.
TEST(Import, ADeepChainOfNodesIsWalked) {
    // Each node is the child of the one made before it, which gives a chain 20000 deep. The last
    // node's parent is host index 19998. The final progress report is 2 × 20000 = 40000, of a
    // total of 2 × 20001 = 40002.
    constexpr int kDepth = 20000;
    FbxFixture f;
    KFbxNode* parent = nullptr;
    for (int i = 0; i < kDepth; ++i) parent = f.AddNode("N", nullptr, parent);
    LoadedPlugin p;
    ASSERT_TRUE(ImportInProcess(p, f).ok);
    ASSERT_EQ(p.host.scene.nodes.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(p.host.scene.nodes.back().parent, kDepth - 2);
    EXPECT_EQ(p.host.progress.back().current, 2 * kDepth);
    EXPECT_EQ(p.host.progress.back().total, 2 * (kDepth + 1));
}

}  // namespace
