// KFCurveNode: tree operations, the animation interval, channel names, storage
// round trips in both encodings, the layer-type rules of reading and hostile
// channel blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "curve_test_util.h"
#include "curvenode_test_util.h"
#include "model/kdatatype.h"

namespace {

// Component names in storage order; MakeVector uses them for its children and
// PreparedNodesAndTimeWarps uses them for the children it prepares.
const char* const kXYZ[] = {"X", "Y", "Z"};

// A channel with components X, Y, Z whose curves carry keys at the given
// seconds (none when empty), values offset per component.
KFCurveNode* MakeVector(const char* name, const KDataType* type, const std::vector<double>& times,
                        float base) {
    // The data type may be null, as AnimationInterval passes it. Component c gets default base + c
    // and, at each time t, a linear key of value base + c + t. For example, base 1, Y (c = 1) and
    // t = 2.5 give default 2 and a key of 4.5 at 2.5 s.
    KFCurveNode* node = KNew<KFCurveNode>(name, type);
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* comp = KNew<KFCurveNode>(kXYZ[c]);
        KFCurve* curve = comp->CreateCurve();
        curve->SetDefaultValue(base + c);
        std::vector<KeySpec> keys;
        // An empty times list leaves the curve with its default only, so that component adds
        // nothing to an animation interval.
        for (double t : times)
            keys.push_back({t, float(base + c + t), KFCURVE_INTERPOLATION_LINEAR});
        Fill(*curve, keys);
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot
        // be used in a function that returns a node.
        EXPECT_TRUE(node->Add(comp));
    }
    return node;
}

// "Transform" with T, R and S as a node's take holds them.
void BuildTransform(KFCurveNode& root, bool lclNames = false) {
    // Transform is the root's first child, so callers reach it with Get(0). T has keys from 0 to
    // 2.5 s, R from -0.5 to 1 s, and S has no keys.
    KFCurveNode* transform = KNew<KFCurveNode>("Transform");
    ASSERT_TRUE(root.Add(transform));
    KFCurveNode* t = MakeVector(lclNames ? "Lcl Translation" : "T", KDataTypeLclTranslation::Get(),
                                {0.0, 1.0, 2.5}, 1.0f);
    KFCurveNode* r = MakeVector(lclNames ? "Lcl Rotation" : "R", KDataTypeLclRotation::Get(),
                                {-0.5, 1.0}, 10.0f);
    KFCurveNode* s =
        MakeVector(lclNames ? "Lcl Scaling" : "S", KDataTypeLclScaling::Get(), {}, 1.0f);
    // The layer types are set explicitly, so a round trip can check them as stored and not only as
    // derived from the name.
    t->SetLayerType(KFCN_LAYER_TRANSLATION);
    r->SetLayerType(KFCN_LAYER_ROTATION);
    s->SetLayerType(KFCN_LAYER_SCALING);
    // Because && short-circuits, a failed Add of T leaves R and S unattached, and the assertion
    // then stops the test.
    ASSERT_TRUE(transform->Add(t) && transform->Add(r) && transform->Add(s));
}

// Add refuses a node that already has a parent, an ancestor (which would make a cycle), the node
// itself and null. The node still belongs to the caller after each refusal.
TEST(KFCurveNode, ChildrenOwnershipAndLookup) {
    KFCurveNode root("Transform");
    KFCurveNode* a = KNew<KFCurveNode>("T");
    KFCurveNode* b = KNew<KFCurveNode>("R");
    ASSERT_TRUE(root.Add(a));
    ASSERT_TRUE(a->Add(b));
    EXPECT_EQ(a->GetParent(), &root);
    // No second parent, no cycles, no null.
    EXPECT_FALSE(root.Add(b));
    EXPECT_FALSE(b->Add(&root));
    EXPECT_FALSE(b->Add(b));
    EXPECT_FALSE(root.Add(nullptr));
    EXPECT_EQ(root.FindChild("T"), a);
    EXPECT_EQ(root.Find("R"), -1);  // lookup covers direct children only
    EXPECT_EQ(root.Find(nullptr), -1);
    // The root has a single child here, so index 1 is already out of range, just like -1.
    EXPECT_EQ(root.Get(1), nullptr);
    EXPECT_EQ(root.Get(-1), nullptr);
    // Detached children belong to the caller and can be added elsewhere.
    KFCurveNode* detached = a->Remove(0);
    ASSERT_EQ(detached, b);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetCount(), 0);
    EXPECT_TRUE(root.Add(b));
    // Delete destroys the child, unlike Remove. Deleting child 0 leaves b as the only child at
    // index 0, and index 5 is refused.
    EXPECT_TRUE(root.Delete(0));
    EXPECT_FALSE(root.Delete(5));
    EXPECT_EQ(root.GetCount(), 1);
    EXPECT_EQ(root.Get(0), b);
}

// The template constructor takes the name it is given, and the data type, user name, layer type,
// layer ID and user int of the source. It resets the time warp ID to 0 and copies neither the
// curve nor the children.
TEST(KFCurveNode, TemplateCopiesSettingsButNotContent) {
    KFCurveNode source("Lcl Rotation", KDataTypeLclRotation::Get());
    source.SetUserName("Rot");
    source.SetLayerType(KFCN_LAYER_ROTATION);
    source.SetLayerID(4);
    source.SetUserInt(77);
    source.SetTimeWarpID(3);
    source.CreateCurve();
    source.Add(KNew<KFCurveNode>("X"));
    KFCurveNode copy("R", &source);
    EXPECT_STREQ(copy.GetName(), "R");
    EXPECT_EQ(copy.GetDataType(), KDataTypeLclRotation::Get());
    EXPECT_STREQ(copy.GetUserName(), "Rot");
    EXPECT_EQ(copy.GetLayerType(), KFCN_LAYER_ROTATION);
    EXPECT_EQ(copy.GetLayerID(), 4);
    EXPECT_EQ(copy.GetUserInt(), 77);
    EXPECT_EQ(copy.GetTimeWarpID(), 0);
    EXPECT_EQ(copy.GetCurve(), nullptr);
    EXPECT_EQ(copy.GetCount(), 0);
    // The layer node is made once, from the node as template.
    KFCurveNode* layer = source.CreateLayerNode();
    ASSERT_NE(layer, nullptr);
    // A second call returns the same pointer, so the source keeps exactly one layer node.
    EXPECT_EQ(source.CreateLayerNode(), layer);
    // The layer node keeps the source's property name and layer ID, not the short name given to
    // copy.
    EXPECT_STREQ(layer->GetName(), "Lcl Rotation");
    EXPECT_EQ(layer->GetLayerID(), 4);
}

// Only the three exact "Lcl" property names map to T, R and S. The match is case-sensitive, any
// other name passes through unchanged, and null yields an empty string.
TEST(KFCurveNode, ChannelNames) {
    struct Case {
        const char* property;
        const char* channel;
    } cases[] = {
        {"Lcl Translation", "T"},
        {"Lcl Rotation", "R"},
        {"Lcl Scaling", "S"},
        {"Translation", "Translation"},
        {"lcl translation", "lcl translation"},
        {"Visibility", "Visibility"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(KFCurveNodeChannelName(c.property), c.channel);
    EXPECT_STREQ(KFCurveNodeChannelName(nullptr), "");
    EXPECT_STREQ(KFCurveNodeComponentName(0), "X");
    EXPECT_STREQ(KFCurveNodeComponentName(2), "Z");
    // Component names exist only for indices 0 to 2.
    EXPECT_EQ(KFCurveNodeComponentName(3), nullptr);
    EXPECT_EQ(KFCurveNodeComponentName(-1), nullptr);
}

// GetAnimationInterval widens the caller's start and stop to take in every key in the subtree and
// returns whether any key was found. Without keys, both values stay as given. Starting from
// KTIME_INFINITE and KTIME_MINUS_INFINITE (an empty interval) gives exactly the keys' span.
// Example: T keys at 0 and 2.5 and R keys at -0.5 and 1 give -0.5 to 2.5. The interval only grows:
// a caller's 2 to 3 with keys at 1 and 20 becomes 1 to 20.
TEST(KFCurveNode, AnimationInterval) {
    const KTime kStart = Sec(-10), kStop = Sec(10);
    struct Case {
        const char* what;
        std::vector<double> t, r;  // key times of the T and R components
        KTime start, stop;         // the caller's interval
        bool found;
        KTime expectStart, expectStop;
    } cases[] = {
        {"no keys anywhere", {}, {}, kStart, kStop, false, kStart, kStop},
        {"no keys, empty caller interval",
         {},
         {},
         KTIME_INFINITE,
         KTIME_MINUS_INFINITE,
         false,
         KTIME_INFINITE,
         KTIME_MINUS_INFINITE},
        {"keys over two channels",
         {0.0, 2.5},
         {-0.5, 1.0},
         KTIME_INFINITE,
         KTIME_MINUS_INFINITE,
         true,
         Sec(-0.5),
         Sec(2.5)},
        {"caller interval wider", {0.0, 2.5}, {}, kStart, kStop, true, kStart, kStop},
        {"caller interval overlapping", {1.0, 20.0}, {}, Sec(2), Sec(3), true, Sec(1), Sec(20)},
        {"one key", {4.0}, {}, KTIME_INFINITE, KTIME_MINUS_INFINITE, true, Sec(4), Sec(4)},
    };
    for (const Case& c : cases) {
        KFCurveNode root("Take");
        KFCurveNode* transform = KNew<KFCurveNode>("Transform");
        root.Add(transform);
        // A null data type is enough here; the interval depends only on the key times.
        transform->Add(MakeVector("T", nullptr, c.t, 0.0f));
        transform->Add(MakeVector("R", nullptr, c.r, 0.0f));
        KTime start = c.start, stop = c.stop;
        EXPECT_EQ(root.GetAnimationInterval(start, stop), c.found) << c.what;
        EXPECT_EQ(start, c.expectStart) << c.what;
        EXPECT_EQ(stop, c.expectStop) << c.what;
    }
    // The node's own curve counts too.
    KFCurveNode single("Visibility");
    // A node with no children is also searched, so its own key at 3 s sets the start.
    Fill(*single.CreateCurve(), {{3.0, 1.0f}});
    KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
    EXPECT_TRUE(single.GetAnimationInterval(start, stop));
    EXPECT_EQ(start, Sec(3));
}

// Storage ------------------------------------------------------------------------------

class KFCurveNodeStore : public testing::TestWithParam<bool> {};

// The parameter selects the binary (true) or ASCII encoding. The tree adds, besides T, R and S, a
// user name on a component, a layer ID and time warp ID on T, and a Visibility channel with a
// constant key and repetition post-extrapolation. It also gives R's layer node components of its
// own.
TEST_P(KFCurveNodeStore, TransformTreeRoundTrip) {
    const bool binary = GetParam();
    KFbxTakeNode take("Take 001");
    BuildTransform(*take.GetKFCurveNode());
    KFCurveNode* transform = take.GetKFCurveNode()->Get(0);
    KFCurveNode* t = transform->FindChild("T");
    t->Get(0)->SetUserName("PosX");
    t->SetLayerID(2);
    t->SetTimeWarpID(9);
    KFCurveNode* visibility = KNew<KFCurveNode>("Visibility");
    Fill(*visibility->CreateCurve(), {{0.0, 1.0f, KFCURVE_INTERPOLATION_CONSTANT}});
    visibility->GetCurve()->SetPostExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    ASSERT_TRUE(transform->Add(visibility));
    // The rotation's layer node, with components of its own.
    KFCurveNode* layer = transform->FindChild("R")->CreateLayerNode();
    KFCurveNode* layered = MakeVector("R", nullptr, {1.0, 2.0}, 5.0f);
    while (layered->GetCount() > 0) ASSERT_TRUE(layer->Add(layered->Remove(0)));
    KDelete(layered);

    Bytes bytes = StoreTake(take, binary);
    ASSERT_FALSE(bytes.empty());
    KFbx f;
    KFbxTakeNode back("Take 001");
    ASSERT_TRUE(RetrieveTake(f, bytes.data(), bytes.size(), back))
        << f.GetError().GetLastErrorDetail();
    ExpectSameTree(*take.GetKFCurveNode(), *back.GetKFCurveNode(), "");
    EXPECT_FALSE(f.GetError().HasError());
    // The take node's block starts with its version.
    ASSERT_TRUE(f.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(f.FieldReadBegin("Take") && f.FieldReadBlockBegin());
    EXPECT_DOUBLE_EQ(f.FieldReadD("Version"), 1.1);
    // Index 0 is the first field of the Take block, so Version must be written before any channel.
    EXPECT_STREQ(f.FieldGetName(0), "Version");
}

// The four cases combine the legacy and defaults-only store options. Legacy writes the short names
// T and R and drops the user name. Defaults-only drops the keys and the layer node but keeps each
// curve's default value. The layer type is expected back in every case.
TEST_P(KFCurveNodeStore, LegacyNamesAndDefaultsOnly) {
    const bool binary = GetParam();
    struct Case {
        bool legacy, defaultsOnly;
        const char* translationName;  // name read back for "Lcl Translation"
        bool userName, keys, layerNode;
    } cases[] = {
        {false, false, "Lcl Translation", true, true, true},
        {true, false, "T", false, true, true},
        {false, true, "Lcl Translation", true, false, false},
        {true, true, "T", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "legacy " << c.legacy << " defaultsOnly " << c.defaultsOnly);
        KFbxTakeNode take("Take 001");
        BuildTransform(*take.GetKFCurveNode(), true);
        KFCurveNode* transform = take.GetKFCurveNode()->Get(0);
        transform->Get(0)->SetUserName("Position");
        // Get(1) is R, the second child BuildTransform adds, and it now gets a layer node.
        transform->Get(1)->CreateLayerNode();
        Bytes bytes = StoreTake(take, binary, c.legacy, c.defaultsOnly);
        KFbx f;
        KFbxTakeNode back("Take 001");
        ASSERT_TRUE(RetrieveTake(f, bytes.data(), bytes.size(), back));
        // The root's Get(0) is Transform and its Get(0) is the translation channel.
        KFCurveNode* tb = back.GetKFCurveNode()->Get(0)->Get(0);
        ASSERT_NE(tb, nullptr);
        EXPECT_STREQ(tb->GetName(), c.translationName);
        EXPECT_STREQ(tb->GetUserName(), c.userName ? "Position" : "");
        EXPECT_STREQ(back.GetKFCurveNode()->Get(0)->Get(1)->GetName(),
                     c.legacy ? "R" : "Lcl Rotation");
        EXPECT_EQ(tb->GetLayerType(), KFCN_LAYER_TRANSLATION);  // by name or as stored
        ASSERT_NE(tb->Get(0)->GetCurve(), nullptr);
        // Component X's default is base 1.0 plus index 0. The expected key count of 3 matches T's
        // key times 0, 1 and 2.5.
        EXPECT_EQ(tb->Get(0)->GetCurve()->GetDefaultValue(), 1.0f);
        EXPECT_EQ(tb->Get(0)->GetCurve()->KeyGetCount(), c.keys ? 3 : 0);
        EXPECT_EQ(back.GetKFCurveNode()->Get(0)->Get(1)->GetLayerNode() != nullptr, c.layerNode);
    }
}

// The fields are set in a different order from the one expected on disk. The check shows that
// storage follows a fixed order of user name, warp, curve fields, children and then layer fields.
TEST_P(KFCurveNodeStore, FieldOrderOfAChannelBlock) {
    KFbxTakeNode take("Take 001");
    KFCurveNode* r = KNew<KFCurveNode>("R");
    ASSERT_TRUE(take.GetKFCurveNode()->Add(r));
    r->SetUserName("Rotation");
    r->SetTimeWarpID(4);
    Fill(*r->CreateCurve(), {{0.0, 1.0f}});
    ASSERT_TRUE(r->Add(KNew<KFCurveNode>("X")));
    r->SetLayerID(3);
    r->SetLayerType(KFCN_LAYER_ROTATION);
    r->CreateLayerNode();
    Bytes bytes = StoreTake(take, GetParam());
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(f.FieldReadBegin("Take") && f.FieldReadBlockBegin());
    ASSERT_TRUE(f.FieldReadBegin("Channel") && f.FieldReadBlockBegin());
    std::vector<std::string> names;
    // This collects every field name directly inside the R channel's block, including fields this
    // test does not expect.
    for (int i = 0; i < f.FieldGetCount(); ++i) names.push_back(f.FieldGetName(i));
    const std::vector<std::string> expected = {"UserName", "TimeWarpID", "Default",     "KeyVer",
                                               "KeyCount", "Key",        "Color",       "Channel",
                                               "LayerID",  "LayerType",  "LayerChannel"};
    // The curve's own fields may add extrapolation blocks; the rest keep their order.
    std::vector<std::string> seen;
    // Filtering by the expected list drops extra curve fields but keeps duplicates. A second Key
    // or Channel field would therefore also fail the comparison.
    for (const std::string& n : names) {
        if (std::find(expected.begin(), expected.end(), n) != expected.end()) seen.push_back(n);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_STREQ(f.FieldReadS("UserName"), "Rotation");
    EXPECT_EQ(f.FieldReadI("TimeWarpID"), 4);
}

// The name generator gives the instantiated tests the suffixes Ascii and Binary instead of 0 and
// 1.
INSTANTIATE_TEST_SUITE_P(Encodings, KFCurveNodeStore, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Binary" : "Ascii";
                         });

// Reading rules ------------------------------------------------------------------------

std::string TakeText(const std::string& channels, const char* version = "6.1.0") {
    // The version in the header line is the file version the reader reports (for example, "4.0.0"
    // reads as 4000 in OldFilesDropLayerTypeOfLongTransformNames). The Take block starts with
    // Version 1.1, as a stored take does, followed by the given channels.
    return std::string("; FBX ") + version + " project file\n" + "Take: \"Take 001\" {\n" +
           "Version: 1.1\n" + channels + "}\n";
}

// As the cases show, an R channel with three children gets type 2 with nothing stored. With one
// child, a stored 2 is cleared to 0 but a stored 3 is kept. S forces 3 even over a stored 2. Names
// containing Translation or Scaling give 1 or 3. Other names keep whatever is stored, including 2
// on a channel with three children.
TEST(KFCurveNodeRetrieve, LayerTypeRules) {
    const std::string xyz = "Channel: \"X\" {}\nChannel: \"Y\" {}\nChannel: \"Z\" {}\n";
    struct Case {
        const char* what;
        std::string channel;
        const char* version;
        int layerType;
    } cases[] = {
        {"R with three children", "Channel: \"R\" {\n" + xyz + "}\n", "6.1.0", 2},
        {"R with one child clears 2", "Channel: \"R\" {\nChannel: \"X\" {}\nLayerType: 2\n}\n",
         "6.1.0", 0},
        {"R with one child keeps another type",
         "Channel: \"R\" {\nChannel: \"X\" {}\nLayerType: 3\n}\n", "6.1.0", 3},
        {"T without stored type", "Channel: \"T\" {\n" + xyz + "}\n", "6.1.0", 1},
        {"Translation in the name", "Channel: \"Lcl Translation\" {}\n", "6.1.0", 1},
        {"S overrides a stored type", "Channel: \"S\" {\nLayerType: 2\n}\n", "6.1.0", 3},
        {"Scaling in the name", "Channel: \"Scaling\" {}\n", "6.1.0", 3},
        {"other channel keeps its type", "Channel: \"Visibility\" {\nLayerType: 2\n}\n", "6.1.0",
         2},
        {"layer 2 elsewhere is kept", "Channel: \"Roll\" {\n" + xyz + "LayerType: 2\n}\n", "6.1.0",
         2},
    };
    // Each case gets a fresh reader and take, so no state carries over between cases.
    for (const Case& c : cases) {
        KFbx f;
        KFbxTakeNode take("Take 001");
        ASSERT_TRUE(RetrieveTakeText(f, TakeText(c.channel, c.version), take)) << c.what;
        ASSERT_EQ(take.GetKFCurveNode()->GetCount(), 1) << c.what;
        EXPECT_EQ(take.GetKFCurveNode()->Get(0)->GetLayerType(), c.layerType) << c.what;
    }
}

// In a 4.0.0 file, the stored layer type 1 is dropped only when the prepared node has the Lcl
// Translation data type. A node without that type keeps it, and so does a 6.1.0 file.
TEST(KFCurveNodeRetrieve, OldFilesDropLayerTypeOfLongTransformNames) {
    struct Case {
        const char* version;
        int fileVersion;
        const KDataType* type;
        int layerType;
    } cases[] = {
        {"4.0.0", 4000, KDataTypeLclTranslation::Get(), 0},
        {"4.0.0", 4000, nullptr, 1},  // only the transform's own data type
        {"6.1.0", 6100, KDataTypeLclTranslation::Get(), 1},
    };
    for (const Case& c : cases) {
        // A node built in advance with its data type and its long name.
        KFbx f;
        KFbxTakeNode take("Take 001");
        ASSERT_TRUE(take.GetKFCurveNode()->Add(KNew<KFCurveNode>("Lcl Translation", c.type)));
        std::string text = TakeText("Channel: \"Lcl Translation\" {\nLayerType: 1\n}\n", c.version);
        ASSERT_TRUE(RetrieveTakeText(f, text, take)) << c.version;
        EXPECT_EQ(f.GetVersion(), c.fileVersion);
        // The channel is read into the prepared node of the same name instead of being appended
        // beside it.
        ASSERT_EQ(take.GetKFCurveNode()->GetCount(), 1) << c.version;  // read into that node
        EXPECT_EQ(take.GetKFCurveNode()->Get(0)->GetLayerType(), c.layerType) << c.version;
    }
}

// T is prepared with X, Y and Z before reading. T's Default and the Default inside the unknown Odd
// block must both be ignored, which is why T still has no curve afterwards.
TEST(KFCurveNodeRetrieve, PreparedNodesAndTimeWarps) {
    KFbx f;
    KFbxTakeNode take("Take 001");
    KFCurveNode* t = KNew<KFCurveNode>("T", KDataTypeLclTranslation::Get());
    for (const char* c : kXYZ) t->Add(KNew<KFCurveNode>(c));
    ASSERT_TRUE(take.GetKFCurveNode()->Add(t));
    // "Default" on a node with children is not kept; a warp read on a
    // component goes to its transform node; unknown fields are skipped.
    std::string text = TakeText(
        "Channel: \"T\" {\nDefault: 5\nUnknown: 1,2,3\nOdd: {\nDefault: 1\n}\n"
        "Channel: \"X\" {\nDefault: 1.5\nTimeWarpID: 7\n}\n"
        "Channel: \"W\" {\nTimeWarpID: 8\n}\n}\n"
        "Channel: \"Visibility\" {\nTimeWarpID: -4\nChannel: \"X\" {\nTimeWarpID: 5\n}\n}\n"
        "Channel: \"R\" {\nChannel: \"Y\" {\nTimeWarpID: 6\n}\n}\n");
    ASSERT_TRUE(RetrieveTakeText(f, text, take)) << f.GetError().GetLastErrorDetail();
    ASSERT_EQ(take.GetKFCurveNode()->GetCount(), 3);
    // W does not match any prepared child, so it is appended at index 3.
    EXPECT_EQ(t->GetCount(), 4);  // X, Y, Z prepared, W new
    EXPECT_EQ(t->GetCurve(), nullptr);
    ASSERT_NE(t->Get(0)->GetCurve(), nullptr);
    EXPECT_EQ(t->Get(0)->GetCurve()->GetDefaultValue(), 1.5f);
    // X's warp 7 is moved up to T and X is left with 0, whereas W keeps its 8.
    EXPECT_EQ(t->GetTimeWarpID(), 7);
    EXPECT_EQ(t->Get(0)->GetTimeWarpID(), 0);
    EXPECT_EQ(t->Get(3)->GetTimeWarpID(), 8);  // "W" is not a component
    // Below a channel that is no transform, a component keeps its own warp.
    KFCurveNode* visibility = take.GetKFCurveNode()->Get(1);
    // The stored -4 on Visibility ends up as 0.
    EXPECT_EQ(visibility->GetTimeWarpID(), 0);
    EXPECT_EQ(visibility->Get(0)->GetTimeWarpID(), 5);
    // "R" is a transform channel by name even before its layer type is set.
    KFCurveNode* r = take.GetKFCurveNode()->Get(2);
    EXPECT_EQ(r->GetTimeWarpID(), 6);
    // R is new, so Get(0) is its only child Y, whose warp 6 moved to R.
    EXPECT_EQ(r->Get(0)->GetTimeWarpID(), 0);
}

// Hostile channel blocks ---------------------------------------------------------------

std::string Nested(int depth, const char* field = "Channel") {
    // Depth 2 gives `Channel: "N" {`, `Channel: "N" {`, `}`, `}`, each on its own line, so the
    // braces always balance.
    std::string s;
    for (int i = 0; i < depth; ++i) s += std::string(field) + ": \"N\" {\n";
    for (int i = 0; i < depth; ++i) s += "}\n";
    return s;
}

// A case that reads must leave no error set, and a case that fails must set one. Nesting exactly
// kMaxRetrieveDepth deep is accepted and one level more is rejected, and LayerChannel blocks are
// limited as well. Damaged keys, where KeyCount promises more values than are present, fail.
// Missing names, numeric names, missing blocks, text in numeric fields and a second layer channel
// are all tolerated.
TEST(KFCurveNodeRetrieve, HostileChannels) {
    struct Case {
        const char* what;
        std::string channels;
        bool ok;
    } cases[] = {
        {"channel nesting at the limit", Nested(KFCurveNode::kMaxRetrieveDepth), true},
        {"channel nesting past the limit", Nested(KFCurveNode::kMaxRetrieveDepth + 1), false},
        {"layer channels nested past the limit",
         "Channel: \"N\" {\n" + Nested(KFCurveNode::kMaxRetrieveDepth + 1, "LayerChannel") + "}\n",
         false},
        {"channel without a value", "Channel: {\nDefault: 1\n}\n", true},
        {"channel with a number as name", "Channel: 12 {\n}\n", true},
        {"channel without a block", "Channel: \"X\"\n", true},
        {"damaged keys", "Channel: \"X\" {\nDefault: 1\nKeyVer: 4005\nKeyCount: 3\nKey: 0,1,L\n}\n",
         false},
        {"key count beyond the values",
         "Channel: \"X\" {\nDefault: 1\nKeyVer: 4005\nKeyCount: 2000000000\nKey: 0,1,L\n}\n",
         false},
        {"text where numbers belong", "Channel: \"X\" {\nLayerType: \"R\"\nLayerID: \"x\"\n}\n",
         true},
        {"layer channel without a block", "Channel: \"R\" {\nLayerChannel: \"R\"\n}\n", true},
        {"two layer channels",
         "Channel: \"R\" {\nLayerChannel: \"R\" {}\nLayerChannel: \"Q\" {}\n}\n", true},
        {"unbalanced block", "Channel: \"X\" {\nChannel: \"Y\" {\n", false},
    };
    for (const Case& c : cases) {
        KFbx f;
        KFbxTakeNode take("Take 001");
        std::string text = TakeText(c.channels);
        bool ok = RetrieveTakeText(f, text, take);
        EXPECT_EQ(ok, c.ok) << c.what << ": " << f.GetError().GetLastErrorDetail();
        // The return value and the error state must always disagree.
        EXPECT_EQ(f.GetError().HasError(), !c.ok) << c.what;
    }
}

TEST(KFCurveNodeRetrieve, ChannelCountsAreBounded) {
    const int kChildren = KFCurveNode::kMaxRetrieveChildren;
    // Empty-named siblings show that the count is limited even when names give nothing to tell the
    // children apart.
    auto siblings = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "Channel: \"\" {}\n";
        return s;
    };
    struct Case {
        const char* what;
        std::string channels;
        bool ok;
    } cases[] = {
        {"children at the limit", siblings(kChildren), true},
        {"children past the limit", siblings(kChildren + 1), false},
        {"nodes past the limit",
         [&] {
             std::string s;
             // Each group is one parent with kChildren - 1 children, so it stays within the
             // per-parent limit. The loop makes kMaxRetrieveNodes / kChildren + 1 groups, so the
             // total exceeds kMaxRetrieveNodes. Were the limits 1000 and 64, 16 groups of 64 would
             // give 1024 nodes.
             for (int i = 0; i <= KFCurveNode::kMaxRetrieveNodes / kChildren; ++i) {
                 s += "Channel: \"P\" {\n" + siblings(kChildren - 1) + "}\n";
             }
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        KFbx f;
        KFbxTakeNode take("Take 001");
        EXPECT_EQ(RetrieveTakeText(f, TakeText(c.channels), take), c.ok) << c.what;
        if (!c.ok) {
            // Both the child limit and the total limit report the same detail text.
            EXPECT_STREQ(f.GetError().GetLastErrorDetail(), "Too many channels") << c.what;
        }
        // Even a refused read may keep no more than kMaxRetrieveNodes channels; the minus one
        // leaves out the take's root.
        EXPECT_LE(CountNodes(*take.GetKFCurveNode()) - 1, KFCurveNode::kMaxRetrieveNodes) << c.what;
    }
}

TEST(KFCurveNodeRetrieve, TruncatedAndFlippedBinaryNeverCrash) {
    KFbxTakeNode take("Take 001");
    BuildTransform(*take.GetKFCurveNode());
    take.GetKFCurveNode()->Get(0)->Get(1)->CreateLayerNode();
    Bytes bytes = StoreTake(take, true);
    ASSERT_FALSE(bytes.empty());
    // Every seventh prefix length from 0 is read. The result is ignored, so only returning without
    // a crash is tested.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        KFbx f;
        KFbxTakeNode back("Take 001");
        RetrieveTake(f, bytes.data(), n, back);
    }
    for (size_t i = 0; i < bytes.size(); i += 3) {
        Bytes copy = bytes;
        // XOR with 0x5A flips four bits of every third byte. Reads that fail are skipped, and any
        // that succeed must not hold more than one node beyond the tree that was stored.
        copy[i] ^= 0x5A;
        KFbx f;
        KFbxTakeNode back("Take 001");
        if (!RetrieveTake(f, copy.data(), copy.size(), back)) continue;
        EXPECT_LE(CountNodes(*back.GetKFCurveNode()), CountNodes(*take.GetKFCurveNode()) + 1);
    }
}

}  // namespace
