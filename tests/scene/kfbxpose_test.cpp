/*
 * Checks poses and pose lists: names and types of bind and rest poses, the index or -1 that Add
 * returns, access out of range, and how lists track poses. Add either reuses an entry for the same
 * node or name with an equal matrix, refuses a different matrix, or appends. A bind pose also
 * refuses a matrix that disagrees with another bind pose in its list. A pose sits in at most one
 * list, and destroying either side unlinks the other.
 */
#include "scene/kfbxpose.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/kfbxnode.h"

namespace {

KgeMatrix44 Translation(double x) {
    // m1 and m2 differ only in their first vector, so Add sees two unequal matrices.
    return KgeMatrix44(KgeTVector(x, 0, 0), KgeTVector(0, 0, 0), KgeTVector(1, 1, 1));
}

TEST(KFbxPose, KindsNamesAndTypes) {
    KFbxPose bind(nullptr, "Bind", true), rest(nullptr, "Rest", false);
    // GetName carries the "Pose::" prefix, while GetNameOnly returns the bare name.
    EXPECT_STREQ(bind.GetName(), "Pose::Bind");
    EXPECT_EQ(bind.GetPoseType(), 'b');
    EXPECT_STREQ(bind.GetTypeName(), "BindPose");
    EXPECT_EQ(bind.GetObjectKind(), 9);
    EXPECT_EQ(rest.GetPoseType(), 'r');
    EXPECT_STREQ(rest.GetTypeName(), "RestPose");
    EXPECT_EQ(rest.GetObjectKind(), 11);
    EXPECT_STREQ(rest.GetNameOnly().Buffer(), "Rest");
    EXPECT_STREQ(bind.GetError().GetErrorString(0), "Error");
    EXPECT_EQ(bind.GetError().GetErrorCount(), 1);
}

TEST(KFbxPose, AddResults) {
    KFbxNode a(nullptr, "A"), b(nullptr, "B"), c(nullptr, "C");
    KFbxPoseList scene;
    KFbxPose bind1(nullptr, "Bind1", true), bind2(nullptr, "Bind2", true);
    KFbxPose rest(nullptr, "Rest", false), loose(nullptr, "Loose", true);
    // The bind poses and the rest pose share one list; loose is in none, so it has no siblings to
    // check.
    for (KFbxPose* pose : {&bind1, &bind2, &rest}) scene.Add(pose);
    const KgeMatrix44 m1 = Translation(1), m2 = Translation(2);

    struct Step {
        const char* what;
        KFbxPose* pose;
        KFbxNode* node;
        const char* name;  // used when node is null
        const KgeMatrix44* matrix;
        int expected;
    };
    // The steps depend on earlier ones. For example, bind2 adding C under its name with m1 makes
    // bind1's later C with m2 disagree. A node and a named entry with the same name only match one
    // way: "Model::A" hits the entry for a, but &c does not hit the named C entry and appends
    // index 2.
    const Step steps[] = {
        {"first entry", &bind1, &a, nullptr, &m1, 0},
        {"same node, same matrix", &bind1, &a, nullptr, &m1, 0},
        {"same node, other matrix", &bind1, &a, nullptr, &m2, -1},
        {"second node", &bind1, &b, nullptr, &m2, 1},
        {"sibling bind pose disagrees", &bind2, &a, nullptr, &m2, -1},
        {"sibling bind pose agrees", &bind2, &a, nullptr, &m1, 0},
        {"rest poses do not check siblings", &rest, &a, nullptr, &m2, 0},
        {"rest pose checks itself", &rest, &a, nullptr, &m1, -1},
        {"by name", &bind2, nullptr, "Model::C", &m1, 1},
        {"by name, sibling disagrees", &bind1, nullptr, "Model::C", &m2, -1},
        {"by name, own entry", &bind2, nullptr, "Model::C", &m1, 1},
        // A name matches the entries made for a node of that name; a node
        // matches only entries made for it.
        {"name of a node entry", &bind2, nullptr, "Model::A", &m2, -1},
        {"node of a named entry", &bind2, &c, nullptr, &m2, 2},
        {"pose in no list", &loose, &a, nullptr, &m2, 0},
        {"null node", &bind1, nullptr, nullptr, &m1, -1},
        {"empty name", &bind1, nullptr, "", &m1, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A step with a node, or with neither a node nor a name, uses the node overload, which is
        // how the null-node step reaches Add(nullptr, ...).
        int answer =
            s.node || !s.name ? s.pose->Add(s.node, *s.matrix) : s.pose->Add(s.name, *s.matrix);
        EXPECT_EQ(answer, s.expected);
    }
    // bind1 holds a and b, and bind2 holds a, named C and c.
    EXPECT_EQ(bind1.GetCount(), 2);
    EXPECT_EQ(bind2.GetCount(), 3);
    EXPECT_EQ(bind1.GetNode(1), &b);
    EXPECT_STREQ(bind1.GetNodeName(1), "Model::B");
    EXPECT_EQ(bind2.GetNode(1), nullptr);
    EXPECT_STREQ(bind2.GetNodeName(1), "Model::C");
    EXPECT_EQ(bind1.GetMatrix(1), m2);
    EXPECT_EQ(bind2.Find("Model::C"), 1);
    EXPECT_EQ(bind2.Find(&b), -1);
}

TEST(KFbxPose, EntriesAndOutOfRangeAccess) {
    KFbxNode a(nullptr, "A");
    KFbxPose pose(nullptr, "P", false);
    // The third argument, true, marks the matrix as local; the name overload leaves it unmarked.
    EXPECT_EQ(pose.Add(&a, Translation(3), true), 0);
    EXPECT_TRUE(pose.IsLocalMatrix(0));
    EXPECT_EQ(pose.Add("Model::Z", Translation(1)), 1);
    EXPECT_FALSE(pose.IsLocalMatrix(1));
    // Indices -1 and 2 fall outside; they give an empty name, no node, a default matrix and false,
    // and Remove ignores them.
    for (int bad : {-1, 2}) {
        EXPECT_STREQ(pose.GetNodeName(bad), "");
        EXPECT_EQ(pose.GetNode(bad), nullptr);
        EXPECT_EQ(pose.GetMatrix(bad), KgeMatrix44());
        EXPECT_FALSE(pose.IsLocalMatrix(bad));
        pose.Remove(bad);
    }
    EXPECT_EQ(pose.GetCount(), 2);
    // Removing entry 0 shifts the named entry down to 0.
    pose.Remove(0);
    EXPECT_EQ(pose.GetCount(), 1);
    EXPECT_STREQ(pose.GetNodeName(0), "Model::Z");
}

TEST(KFbxPose, PoseListsFollowTheirPoses) {
    KFbxPoseList first, second;
    auto pose = std::make_unique<KFbxPose>(nullptr, "P", true);
    KFbxPose other(nullptr, "Q", true);
    EXPECT_EQ(first.Add(pose.get()), 0);
    EXPECT_EQ(first.Add(&other), 1);
    // Adding the same pose again returns its existing index and adds nothing.
    EXPECT_EQ(first.Add(pose.get()), 0);
    EXPECT_EQ(first.Add(nullptr), -1);
    // Moving to another list leaves the first.
    EXPECT_EQ(second.Add(&other), 0);
    EXPECT_EQ(first.GetCount(), 1);
    EXPECT_EQ(other.GetPoseList(), &second);
    // A destroyed pose leaves its list.
    pose.reset();
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(first.Get(0), nullptr);
    EXPECT_FALSE(first.Remove(&other));
    {
        KFbxPoseList temporary;
        // When temporary goes out of scope, it must clear the pose's list pointer; second already
        // lost other when it moved here.
        temporary.Add(&other);
    }
    EXPECT_EQ(other.GetPoseList(), nullptr);
    EXPECT_EQ(second.GetCount(), 0);
}

}  // namespace
