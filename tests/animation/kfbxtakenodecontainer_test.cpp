// KFbxTakeNodeContainer: take node operations, the current take and its
// interval; the take nodes of the corpus files read and written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurvefilter.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvefilterkeysync.h"
#include "base/kalloc.h"
#include "curve_test_util.h"
#include "curvenode_test_util.h"

namespace {

TEST(KFbxTakeNodeContainer, StartsWithTheDefaultTakeNode) {
    KFbxTakeNodeContainer c;
    EXPECT_EQ(c.GetTakeNodeCount(), 1);
    EXPECT_STREQ(c.GetTakeNodeName(0), "Default");
    // -1 means no take node is selected; the current take node is then the default one.
    EXPECT_EQ(c.GetCurrentTakeNodeIndex(), -1);
    EXPECT_EQ(c.GetCurrentTakeNode(), c.GetDefaultTakeNode());
    EXPECT_TRUE(c.IsA(&KFbxObject::ClassInfo));
    EXPECT_FALSE(c.GetError().HasError());
    // Removing a take node while none is selected selects none.
    ASSERT_NE(c.AddTakeNode("Walk"), nullptr);
    // Removing a take node other than the selected one keeps "none" selected; it does not move the
    // selection onto a neighbour.
    EXPECT_TRUE(c.RemoveTakeNode(1));
    EXPECT_EQ(c.GetCurrentTakeNodeIndex(), -1);
    EXPECT_EQ(c.GetTakeNodeCount(), 1);
}

TEST(KFbxTakeNodeContainer, Operations) {
    KFbxTakeNodeContainer c;
    KError& e = c.GetError();
    ASSERT_NE(c.AddTakeNode("Walk"), nullptr);
    ASSERT_NE(c.AddTakeNode("Run"), nullptr);
    ASSERT_NE(c.AddTakeNode("Jump"), nullptr);
    // A second "Run" is refused, and the refusal is reported through the container's error object.
    EXPECT_EQ(c.AddTakeNode("Run"), nullptr);
    EXPECT_STREQ(e.GetLastErrorString(), "Take node error");
    EXPECT_STREQ(e.GetLastErrorDetail(), "Take node already exists");
    EXPECT_EQ(c.AddTakeNode(nullptr), nullptr);
    EXPECT_NE(c.AddTakeNode("run"), nullptr);  // names compare case-sensitively
    // The five are Default, Walk, Run, Jump and run, in the order they were added.
    EXPECT_EQ(c.GetTakeNodeCount(), 5);
    // Jump is at index 3 because the default take node always holds index 0.
    EXPECT_EQ(c.FindTakeNode("Jump"), 3);

    struct Step {
        const char* what;
        int index;  // set current by index when name is null
        const char* name;
        bool ok;
        int current;
        const char* detail;
    } steps[] = {
        {"by index", 2, nullptr, true, 2, nullptr},
        {"index past the end", 5, nullptr, false, 0, "Index out of range"},
        {"by name", 0, "Jump", true, 3, nullptr},
        {"negative index", -1, nullptr, false, 0, "Index out of range"},
        {"unknown name", 0, "Swim", false, 0, "Unknown take node name"},
        {"null name", 0, "", false, 0, "Unknown take node name"},
        {"default by name", 0, "Default", true, 0, nullptr},
    };
    for (const Step& s : steps) {
        // Each step starts with no error, so HasError and the detail refer only to that step's
        // call.
        e.ClearLastError();
        // An empty name in the table stands for a call with a null pointer.
        bool ok = s.name ? c.SetCurrentTakeNode(*s.name ? s.name : nullptr)
                         : c.SetCurrentTakeNode(s.index);
        EXPECT_EQ(ok, s.ok) << s.what;
        EXPECT_EQ(c.GetCurrentTakeNodeIndex(), s.current) << s.what;
        if (s.detail) {
            EXPECT_STREQ(e.GetLastErrorDetail(), s.detail) << s.what;
        } else {
            EXPECT_FALSE(e.HasError()) << s.what;
        }
    }

    // Removal: the default take node stays; removing the current one selects
    // the previous one; removing one before it keeps the selection.
    EXPECT_FALSE(c.RemoveTakeNode(0));
    EXPECT_STREQ(e.GetLastErrorDetail(), "Cannot remove default take node");
    EXPECT_FALSE(c.RemoveTakeNode(9));
    EXPECT_STREQ(e.GetLastErrorDetail(), "Take node does not exist");
    ASSERT_TRUE(c.SetCurrentTakeNode("Jump"));
    // Jump is both current and last; after its removal Run, at index 2, becomes current.
    EXPECT_TRUE(c.RemoveTakeNode(3));
    EXPECT_EQ(c.GetCurrentTakeNodeIndex(), 2);
    EXPECT_STREQ(c.GetCurrentTakeNode()->GetName(), "Run");
    // Walk lies before Run, so Run moves down to index 1 and stays selected.
    EXPECT_TRUE(c.RemoveTakeNode(1));
    EXPECT_STREQ(c.GetCurrentTakeNode()->GetName(), "Run");
    // Default, Run and run remain.
    EXPECT_EQ(c.GetTakeNodeCount(), 3);

    e.ClearLastError();
    // After the removals index 3 is past the end.
    EXPECT_EQ(c.GetTakeNode(3), nullptr);
    EXPECT_EQ(c.GetTakeNodeName(-1), nullptr);
    // The detail recorded after the two failed lookups reads "Take node does not exist".
    EXPECT_STREQ(e.GetLastErrorDetail(), "Take node does not exist");
}

TEST(KFbxTakeNodeContainer, ErrorsGoToTheOwnersErrorObject) {
    static const char* const kTexts[] = {"Take node error"};
    // The error object has a single text; the container is expected to write its errors into it.
    KError owner(kTexts, 1);
    KFbxTakeNodeContainer c(nullptr, &owner);
    EXPECT_FALSE(c.RemoveTakeNode(0));
    EXPECT_EQ(&c.GetError(), &owner);
    EXPECT_STREQ(owner.GetLastErrorDetail(), "Cannot remove default take node");
}

TEST(KFbxTakeNodeContainer, IntervalOfTheCurrentTake) {
    KFbxTakeNodeContainer c;
    KFbxTakeNode* walk = c.AddTakeNode("Walk");
    ASSERT_NE(walk, nullptr);
    KFCurveNode* x = KNew<KFCurveNode>("X");
    Fill(*x->CreateCurve(), {{1.0, 0.0f}, {4.0, 1.0f}});
    ASSERT_TRUE(walk->GetKFCurveNode()->Add(x));

    KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
    // The default take has no keys, so the call fails and leaves the two seeds untouched.
    EXPECT_FALSE(c.GetAnimationInterval(start, stop));  // the default take has no keys
    EXPECT_EQ(start, KTIME_INFINITE);
    EXPECT_EQ(stop, KTIME_MINUS_INFINITE);
    ASSERT_TRUE(c.SetCurrentTakeNode("Walk"));
    // Walk's only curve has keys at 1 s and 4 s, and these give the interval.
    EXPECT_TRUE(c.GetAnimationInterval(start, stop));
    EXPECT_EQ(start, Sec(1));
    EXPECT_EQ(stop, Sec(4));
}

// Corpus -------------------------------------------------------------------------------

// Every "Channel" field below the current level, and the checks of its curves'
// "KeyCount" fields against the curves read.
int CountChannelFields(KFbx& f) {
    // Counts the "Channel" and "LayerChannel" fields at every depth, opening each instance and
    // descending into its block.
    int n = 0;
    for (int i = 0; i < f.FieldGetCount(); ++i) {
        std::string name = f.FieldGetName(i);
        if (name != "Channel" && name != "LayerChannel") continue;
        for (int k = 0; k < f.FieldGetInstanceCount(name.c_str()); ++k) {
            // An instance that cannot be opened is neither counted nor entered.
            if (!f.FieldReadBegin(name.c_str(), k)) continue;
            ++n;
            // A channel may have no block; it is still counted.
            if (f.FieldReadBlockBegin()) {
                n += CountChannelFields(f);
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
    return n;
}

int CountAll(const KFCurveNode& node) {
    // The node itself counts, plus its layer node's subtree and each child's subtree.
    int n = 1 + (node.GetLayerNode() ? CountAll(*node.GetLayerNode()) : 0);
    for (int i = 0; i < node.GetCount(); ++i) n += CountAll(*node.Get(i));
    return n;
}

void CheckTransformLayers(const KFCurveNode& node, const std::string& where) {
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {{"T", 1}, {"R", 2}, {"S", 3}};
    for (const auto& t : kTypes) {
        if (const KFCurveNode* n = node.FindChild(t.name)) {
            EXPECT_EQ(n->GetLayerType(), t.type) << where << " " << t.name;
        }
    }
}

// A filter on a whole take tree may only fail for a reason a curve gives it
// (no keys, a single channel to synchronise); never for anything else.
void ExpectOnlyCurveRefusals(KFCurveFilter& filter, bool ok, int allowed,
                             const std::string& where) {
    // A failure is accepted only if its error ID is at most `allowed`, so any other error ID fails
    // the test.
    if (ok) return;
    EXPECT_LE(filter.GetError().GetLastErrorID(), allowed)
        << where << ": " << filter.GetError().GetLastErrorDetail();
}

// Every curve of the tree with the values it takes at 200 times over its keys.
struct Sampled {
    KFCurve* curve;
    KTime from, to;
    std::vector<float> values;
};

std::vector<float> SampleCurve(KFCurve& curve, KTime from, KTime to) {
    std::vector<float> values;
    // The same hint is passed to all the calls, because the times increase from one sample to the
    // next.
    int hint = 0;
    // i runs from 0 to 200 inclusive, which gives 201 samples, both end keys included.
    for (int i = 0; i <= 200; ++i) {
        double f = i / 200.0;
        values.push_back(curve.Evaluate(
            KTime(from.Get() + static_cast<int64_t>(f * double(to.Get() - from.Get()))), &hint));
    }
    return values;
}

void SampleTree(KFCurveNode& node, std::vector<Sampled>& out) {
    KFCurve* curve = node.GetCurve();
    // Curves with fewer than two keys are skipped, since their first and last times would
    // coincide.
    if (curve && curve->KeyGetCount() > 1) {
        KTime from = curve->KeyGetTime(0), to = curve->KeyGetTime(curve->KeyGetCount() - 1);
        out.push_back({curve, from, to, SampleCurve(*curve, from, to)});
    }
    for (int i = 0; i < node.GetCount(); ++i) SampleTree(*node.Get(i), out);
}

// Filters the take tree with the constant key reducer and the key
// synchronizer, then writes it in the other encoding and reads it back.
void FilterAndStore(KFbxTakeNode& take, bool binary, const std::string& where) {
    KFCurveNode& root = *take.GetKFCurveNode();
    KFCurveFilterConstantKeyReducer reducer;
    // The reducer runs before sampling, so the comparison below checks only what the synchronizer
    // changes.
    ExpectOnlyCurveRefusals(reducer, reducer.Apply(root, true),
                            KFCurveFilterConstantKeyReducer::eNoKey, where);
    std::vector<Sampled> before;
    SampleTree(root, before);
    KFCurveFilterKeySync sync;
    ExpectOnlyCurveRefusals(sync, sync.Apply(root, true), KFCurveFilterKeySync::eLeftUnchanged,
                            where);
    // Synchronising adds keys without changing any curve (within a float step).
    for (const Sampled& s : before) {
        std::vector<float> after = SampleCurve(*s.curve, s.from, s.to);
        for (size_t i = 0; i < after.size(); ++i) {
            // The tolerance is relative for large values and absolute below 1; a value of 1000
            // allows 1.2e-4, a value of 0.5 allows 1.2e-7.
            float step = std::max(std::fabs(s.values[i]), 1.0f) * 1.2e-7f;
            EXPECT_NEAR(after[i], s.values[i], step) << where << " sample " << i;
        }
    }
    // `binary` is the encoding chosen by the caller; CheckTakes passes the other encoding than the
    // file's.
    Bytes bytes = StoreTake(take, binary);
    KFbx g;
    KFbxTakeNode back(take.GetName());
    EXPECT_TRUE(RetrieveTake(g, bytes.data(), bytes.size(), back))
        << where << ": " << g.GetError().GetLastErrorDetail();
    // The tree read back is compared with the filtered tree, not with the one read from the file.
    ExpectSameTree(root, *back.GetKFCurveNode(), where + " filtered");
}

// Reads each object's take node of each take, then writes it in the other
// encoding and reads it again, as read and once filtered.
void CheckTakes(KFbx& f, const std::string& file, int& takeNodes, int& keyedTrees) {
    for (int t = 0; t < f.FieldGetInstanceCount("Take"); ++t) {
        ASSERT_TRUE(f.FieldReadBegin("Take", t));
        ASSERT_TRUE(f.FieldReadBlockBegin());
        // Each field in a Take block names an object type, and each instance of it is one object's
        // take node.
        for (int i = 0; i < f.FieldGetCount(); ++i) {
            std::string kind = f.FieldGetName(i);
            for (int k = 0; k < f.FieldGetInstanceCount(kind.c_str()); ++k) {
                ASSERT_TRUE(f.FieldReadBegin(kind.c_str(), k));
                // The field's string value gives the object's name, which becomes the take node's
                // name.
                std::string object = f.FieldReadString();
                // Objects without a block are skipped, but their field is still closed below.
                if (f.FieldReadBlockBegin()) {
                    const std::string where = file + " " + object;
                    KFbxTakeNode take(object.c_str());
                    EXPECT_TRUE(take.FbxRetrieve(&f))
                        << where << ": " << f.GetError().GetLastErrorDetail();
                    // The root curve node has no Channel field of its own, hence the 1 subtracted.
                    EXPECT_EQ(CountAll(*take.GetKFCurveNode()) - 1, CountChannelFields(f)) << where;
                    if (const KFCurveNode* tr = take.GetKFCurveNode()->FindChild("Transform")) {
                        CheckTransformLayers(*tr, where);
                    }
                    KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
                    // A take node counts as keyed when it yields an animation interval.
                    keyedTrees += take.GetAnimationInterval(start, stop) ? 1 : 0;
                    ++takeNodes;
                    Bytes bytes = StoreTake(take, !f.IsBinary());
                    KFbx g;
                    KFbxTakeNode back(object.c_str());
                    EXPECT_TRUE(RetrieveTake(g, bytes.data(), bytes.size(), back)) << where;
                    // The plain round trip is checked before FilterAndStore, because
                    // FilterAndStore changes `take` in place.
                    ExpectSameTree(*take.GetKFCurveNode(), *back.GetKFCurveNode(), where);
                    FilterAndStore(take, !f.IsBinary(), where);
                    // The block is closed only when it was opened, which keeps the reader's level
                    // balanced.
                    f.FieldReadBlockEnd();
                }
                f.FieldReadEnd();
            }
        }
        f.FieldReadBlockEnd();
        f.FieldReadEnd();
    }
}

TEST(KFbxTakeNodeCorpus, TakeNodesReadAndWriteAgain) {
    // A non-empty NVX_CORPUS_DIR overrides the corpus directory built into the test.
    const char* env = std::getenv("NVX_CORPUS_DIR");
    std::filesystem::path dir(env && *env ? env : NVX_CORPUS_DIR);
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int takeNodes = 0, keyedTrees = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".fbx") continue;
        KFbx f;
        // Files that fail to open and files of version 7000 or later are skipped.
        if (!f.ProjectOpen(entry.path().c_str()) || f.GetVersion() >= 7000) continue;
        // Files without a first section or without a "Takes" field are skipped.
        if (!f.ProjectOpenSection(0) || !f.FieldReadBegin("Takes")) continue;
        ASSERT_TRUE(f.FieldReadBlockBegin());
        CheckTakes(f, entry.path().filename().string(), takeNodes, keyedTrees);
        f.FieldReadBlockEnd();
        f.FieldReadEnd();
    }
    // With no keyed tree anywhere, including when no .fbx file is read, the test fails instead of
    // passing with nothing checked.
    EXPECT_GT(keyedTrees, 0);
    std::printf("corpus: %d take nodes, %d with keys\n", takeNodes, keyedTrees);
}

}  // namespace
