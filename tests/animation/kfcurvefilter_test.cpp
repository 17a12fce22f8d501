// Span replacement of KFCurve, the common filter behaviour and each curve filter.
#include "animation/kfcurvefilter.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvefiltergimblekiller.h"
#include "animation/kfcurvefilterkeyreducer.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvefiltermatrixconverter.h"
#include "animation/kfcurvefilterresample.h"
#include "animation/kfcurvefilterunroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "animation/kfcurvefiltertimeshiftandscale.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "base/kgeometry.h"
#include "curve_test_util.h"

namespace {

// Collects the key times in seconds, in key order, so a whole curve layout is checked with one
// exact EXPECT_EQ against a vector of doubles.
std::vector<double> Times(const KFCurve& curve) {
    std::vector<double> out;
    for (int i = 0; i < curve.KeyGetCount(); ++i)
        out.push_back(curve.KeyGetTime(i).GetSecondDouble());
    return out;
}

// Collects the key values in key order; callers compare them exactly against float literals, so
// expected values must be ones the filters produce without rounding.
std::vector<float> Values(const KFCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.KeyGetCount(); ++i) out.push_back(curve.KeyGetValue(i));
    return out;
}

// Builds a linear key at the given time; the span tests only inspect times, so the value passed is
// arbitrary.
KFCurveKey MakeKey(double seconds, float value) {
    KFCurveKey key;
    key.Set(Sec(seconds), value, KFCURVE_INTERPOLATION_LINEAR);
    return key;
}

// Callback with the signature CallbackRegister takes; it ignores the curve and the event and
// counts deliveries in the int that object points to.
void CountEvents(KFCurve*, const KFCurveEvent*, void* object) {
    ++*static_cast<int*>(object);
}

// Each row starts from keys at 0, 1, 2 and 3 s and replaces the span [start, stop] with linear
// keys at newTimes; ok is the expected return value and times the expected layout afterwards. In
// "span ends on keys inclusive", the keys at 1 and 2 lie on the span ends and are removed, then 1,
// 1.2 and 2 go in, giving 0, 1, 1.2, 2, 3. Rows expecting false must leave all four keys
// untouched, so a rejected replacement makes no partial change.
TEST(KFCurveReplaceSpan, ReplacesKeysInsideTheSpanOrNothing) {
    struct Case {
        const char* name;
        double start, stop;
        std::vector<double> newTimes;
        bool ok;
        std::vector<double> times;
    };
    // "whole curve" spans -10 to 10 and so covers every key, leaving only the new key at 5; "span
    // without keys inserts" lies past the last key at 3, so nothing is removed and both new keys
    // are appended.
    const std::vector<Case> cases = {
        {"middle", 1.0, 2.0, {1.5}, true, {0, 1.5, 3}},
        {"span ends on keys inclusive", 1.0, 2.0, {1.0, 1.2, 2.0}, true, {0, 1, 1.2, 2, 3}},
        {"empty replacement removes", 0.5, 2.5, {}, true, {0, 3}},
        {"span without keys inserts", 3.5, 4.0, {3.5, 4.0}, true, {0, 1, 2, 3, 3.5, 4}},
        {"whole curve", -10, 10, {5}, true, {5}},
        {"key outside span", 1.0, 2.0, {2.5}, false, {0, 1, 2, 3}},
        {"keys out of order", 1.0, 2.0, {1.8, 1.2}, false, {0, 1, 2, 3}},
        {"equal times", 1.0, 2.0, {1.5, 1.5}, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        // Every row builds a fresh curve, so rows cannot affect each other.
        Fill(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        int events = 0;
        // The callback is registered after Fill, so key additions from filling are not counted and
        // only events from KeyReplaceSpan reach the counter.
        curve.CallbackRegister(CountEvents, &events);
        std::vector<KFCurveKey> keys;
        for (double t : c.newTimes) keys.push_back(MakeKey(t, 7.0f));
        EXPECT_EQ(curve.KeyReplaceSpan(Sec(c.start), Sec(c.stop), keys.data(),
                                       static_cast<int>(keys.size())),
                  c.ok);
        EXPECT_EQ(Times(curve), c.times);
        EXPECT_EQ(events, c.ok ? 1 : 0);  // one delivery for the whole change
    }
}

// Checks the name, the two shared error strings and the open default span, then sets every field
// and calls Reset to confirm it clears both the base span and the shift and scale.
TEST(KFCurveFilterBase, NameMessagesAndDefaultSpan) {
    KFCurveFilterTimeShiftAndScale filter;
    EXPECT_STREQ(filter.GetName(), "TimeShiftAndScaleFilter");
    EXPECT_STREQ(filter.GetError().GetErrorString(0), "No key");
    EXPECT_STREQ(filter.GetError().GetErrorString(1), "Left unchanged");
    // Index 0 ("No key") and index 1 ("Left unchanged") are the IDs that later tests read back
    // through GetLastErrorID.
    EXPECT_EQ(filter.GetError().GetErrorCount(), 2);
    EXPECT_EQ(filter.GetStartTime(), KTIME_MINUS_INFINITE);
    EXPECT_EQ(filter.GetStopTime(), KTIME_INFINITE);
    filter.SetStartTime(Sec(1));
    filter.SetStopTime(Sec(2));
    filter.SetShift(Sec(3));
    filter.SetScale(4.0);
    // Reset is called only after all four setters, so each of the following checks shows a value
    // restored, not one left at its default.
    filter.Reset();
    EXPECT_EQ(filter.GetStartTime(), KTIME_MINUS_INFINITE);
    EXPECT_EQ(filter.GetStopTime(), KTIME_INFINITE);
    EXPECT_EQ(filter.GetShift(), KTIME_ZERO);
    EXPECT_EQ(filter.GetScale(), 1.0);
}

// T { X (keys), Y (no keys) } and R { X (keys) } under a root.
struct NodeTree {
    // The root is held by value; the child nodes are allocated with KNew, handed to Add and never
    // deleted in this struct.
    KFCurveNode root{"Root"};
    KFCurveNode* t = KNew<KFCurveNode>("T");
    KFCurveNode* r = KNew<KFCurveNode>("R");
    // Pointers to the curves created on the X, Y and X leaves, kept so tests can inspect them
    // without walking the tree.
    KFCurve* tx;
    KFCurve* ty;
    KFCurve* rx;

    NodeTree() {
        root.Add(t);
        root.Add(r);
        auto* x = KNew<KFCurveNode>("X");
        auto* y = KNew<KFCurveNode>("Y");
        auto* rX = KNew<KFCurveNode>("X");
        t->Add(x);
        t->Add(y);
        r->Add(rX);
        // Y's curve is created but never filled, so a filter applied to the tree meets one keyless
        // curve.
        tx = x->CreateCurve();
        ty = y->CreateCurve();
        rx = rX->CreateCurve();
        // X under T gets one key at 1 s and X under R one key at 2 s, so a shift shows up as a
        // different time on each.
        Fill(*tx, {{1, 1}});
        Fill(*rx, {{2, 2}});
    }
};

TEST(KFCurveFilterBase, NodeApplyVisitsCurvesAndCombinesResults) {
    NodeTree tree;
    KFCurveFilterTimeShiftAndScale filter;
    filter.SetShift(Sec(1));
    // The empty Y curve fails, so the whole call fails, but every curve is visited.
    EXPECT_FALSE(filter.Apply(tree.root, true));
    // With a shift of 1 s, T's X moves from 1 to 2 and R's X from 2 to 3, even though the call as
    // a whole reports failure.
    EXPECT_EQ(Times(*tree.tx), std::vector<double>{2});
    EXPECT_EQ(Times(*tree.rx), std::vector<double>{3});
    // Y is visited before R's X, yet ID 0 ("No key") from the empty Y is still the last error
    // after R's X has been shifted.
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 0);

    // Not recursive: only the curves of the node's own children (the filter
    // reports false even when it moved keys).
    EXPECT_FALSE(filter.Apply(*tree.r, false));
    // The non-recursive call reaches R's direct X child and moves its key from 3 to 4.
    EXPECT_EQ(Times(*tree.rx), std::vector<double>{4});
    // A channel node applies to its own curve.
    EXPECT_FALSE(filter.Apply(*tree.r->Get(0), true));
    // Get(0) is R's X channel node, so the key moves once more, from 4 to 5.
    EXPECT_EQ(Times(*tree.rx), std::vector<double>{5});

    // NeedApply reports true for the whole tree but false for a list holding only the keyless Y
    // curve.
    EXPECT_TRUE(filter.NeedApply(tree.root));
    KFCurve* curves[] = {tree.ty};
    EXPECT_FALSE(filter.NeedApply(curves, 1));
}

// Keys at 0, 1 and 2 s; the shift is applied before the scale, so shift 1 and scale 2 give (0+1)*2
// = 2, then 4 and 6. A negative scale is ignored and only the shift of 0.25 moves the keys, and
// values stay 10, 11 and 12 in every row.
TEST(KFCurveFilterTimeShiftAndScale, MovesKeyTimes) {
    struct Case {
        const char* name;
        double shift, scale;
        std::vector<double> times;
    };
    const std::vector<Case> cases = {
        {"shift then scale", 1.0, 2.0, {2, 4, 6}},
        {"shift only", -0.5, 1.0, {-0.5, 0.5, 1.5}},
        {"non-positive scale ignored", 0.25, -3.0, {0.25, 1.25, 2.25}},
        {"scale only", 0.0, 0.5, {0, 0.5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        Fill(curve, {{0, 10}, {1, 11}, {2, 12}});
        KFCurveFilterTimeShiftAndScale filter;
        filter.SetShift(Sec(c.shift));
        filter.SetScale(c.scale);
        // Moving keys still reports false; the error object holds no error.
        EXPECT_FALSE(filter.Apply(curve));
        EXPECT_FALSE(filter.GetError().HasError());
        EXPECT_EQ(Times(curve), c.times);
        EXPECT_EQ(Values(curve), (std::vector<float>{10, 11, 12}));
    }
}

// Code 1 means the curve was left unchanged and code 0 that there was no key. A shift of zero with
// scale 1 changes nothing; scale -2 is ignored, so that row is the identity too. The failing rows
// must leave the key times exactly as they were.
TEST(KFCurveFilterTimeShiftAndScale, FailuresLeaveTheCurveUnchanged) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        KTime shift;
        double scale;
        int code;
        const char* detail;
    };
    const char* unchanged = "TimeShiftAndScaleFilter, No key were changed by filter.";
    const char* meet =
        "TimeShiftAndScaleFilter, Keys would leave the time line or meet. No key were changed by "
        "filter.";
    // "shift past the end" adds a shift just below the largest signed 64-bit tick count to a key
    // at 1 s, and "scale past the end" multiplies 1 s by 1e12; both must be refused with the
    // "leave the time line or meet" detail. In "keys meet", keys 1e-10 s apart scaled by 1e-3 are
    // expected to collide and are refused the same way.
    const std::vector<Case> cases = {
        {"identity", {{1, 1}}, KTIME_ZERO, 1.0, 1, unchanged},
        {"negative scale without shift", {{1, 1}}, KTIME_ZERO, -2.0, 1, unchanged},
        {"no keys", {}, Sec(1), 1.0, 0, "TimeShiftAndScaleFilter, No key to be filtered."},
        {"shift past the end", {{1, 1}}, KTime(0x7FFFFFFFFFFFFF00LL), 1.0, 1, meet},
        {"scale past the end", {{1, 1}}, KTIME_ZERO, 1e12, 1, meet},
        {"keys meet", {{0, 0}, {1e-10, 1}}, KTIME_ZERO, 1e-3, 1, meet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        Fill(curve, c.keys);
        std::vector<double> before = Times(curve);
        KFCurveFilterTimeShiftAndScale filter;
        filter.SetShift(c.shift);
        filter.SetScale(c.scale);
        EXPECT_FALSE(filter.Apply(curve));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), c.code);
        EXPECT_STREQ(filter.GetError().GetLastErrorDetail(), c.detail);
        EXPECT_EQ(Times(curve), before);
    }
}

// The source keys are at -4, 0, 0.25 and 4 s, with a spike of 9 at 0.25 and a period of one
// second. Sampling the whole curve gives every whole second from -4 to 4 and drops the 0.25 key.
// An inner span such as 0.5 to 2.5 samples 0.5, 1.5 and 2.5 and keeps every key outside the span.
// Intelligent mode keeps the source time 0.25 alongside the samples.
TEST(KFCurveFilterResample, SamplesEveryPeriodInsideTheSpan) {
    struct Case {
        const char* name;
        double start, stop;
        bool onFrame, intelligent;
        std::vector<double> times;
    };
    // Bounds at or beyond this value mean the span setter is not called, so the filter keeps its
    // open default.
    const double inf = 1e300;  // stands for the default, open span
    const std::vector<Case> cases = {
        {"whole curve", -inf, inf, false, false, {-4, -3, -2, -1, 0, 1, 2, 3, 4}},
        {"inner span keeps outer keys", 0.5, 2.5, false, false, {-4, 0, 0.25, 0.5, 1.5, 2.5, 4}},
        {"on frame rounds up", 2.5, 3.5, true, false, {-4, 0, 0.25, 3, 3.5, 4}},
        {"on frame below one period", 0.5, 2.5, true, false, {-4, 0, 0.25, 0.5, 1.5, 2.5, 4}},
        {"on frame negative start", -2.5, -0.5, true, false, {-4, -2.5, -1.5, -0.5, 0, 0.25, 4}},
        {"on frame start on a frame", 1, 2, true, false, {-4, 0, 0.25, 1, 2, 4}},
        {"intelligent keeps source times",
         -inf,
         inf,
         false,
         true,
         {-4, -3, -2, -1, 0, 0.25, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve source, curve;
        // Both curves get the same keys: curve is filtered and source stays intact as the
        // reference for evaluation.
        const std::vector<KeySpec> keys = {{-4, -4, KFCURVE_INTERPOLATION_LINEAR},
                                           {0, 0, KFCURVE_INTERPOLATION_LINEAR},
                                           {0.25, 9, KFCURVE_INTERPOLATION_LINEAR},
                                           {4, 4, KFCURVE_INTERPOLATION_LINEAR}};
        Fill(source, keys);
        Fill(curve, keys);
        KFCurveFilterResample filter;
        filter.SetPeriodTime(Sec(1));
        if (c.start > -inf) filter.SetStartTime(Sec(c.start));
        if (c.stop < inf) filter.SetStopTime(Sec(c.stop));
        filter.SetKeysOnFrame(c.onFrame);
        filter.SetIntelligentMode(c.intelligent);
        // Resample reports true on success, unlike the time shift filter, which reports false even
        // when it moved keys.
        ASSERT_TRUE(filter.Apply(curve));
        EXPECT_EQ(Times(curve), c.times);
        for (int i = 0; i < curve.KeyGetCount(); ++i) {
            KFCurveKey key = curve.KeyGet(i);
            // Every key, kept or generated, must lie on the original curve, so samples are taken
            // from the source shape, spike included.
            EXPECT_FLOAT_EQ(key.GetValue(), source.Evaluate(key.GetTime())) << i;
        }
        // Generated keys are cubic auto keys (the source keys are linear).
        for (int i = 0; i < curve.KeyGetCount(); ++i) {
            KFCurveKey key = curve.KeyGet(i);
            double t = key.GetTime().GetSecondDouble();
            // These are the source key times; in the expected layouts they appear only as kept
            // source keys, so only the other keys must be cubic auto keys.
            if (t == -4 || t == 0 || t == 0.25 || t == 4) continue;
            EXPECT_EQ(key.GetInterpolation(), KFCURVE_INTERPOLATION_CUBIC) << t;
            EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_AUTO) << t;
        }
    }
}

// Code 0 comes with "Bad Period" and code 1 with "Bad Interval". A zero or negative period is
// refused outright, and 3600 s sampled with a period of one tick is refused as a bad period as
// well. An empty curve without a closed span, a single key and stop before start are bad
// intervals. In each row the key count must stay as filled.
TEST(KFCurveFilterResample, RefusesBadPeriodsAndIntervals) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        KTime period;
        double start, stop;
        int code;
    };
    const double open = 1e300;
    const std::vector<Case> cases = {
        {"zero period", {{0, 0}, {1, 1}}, KTIME_ZERO, -open, open, 0},
        {"negative period", {{0, 0}, {1, 1}}, KTime(-5), -open, open, 0},
        {"empty curve, open span", {}, Sec(1), -open, open, 1},
        {"empty curve, open stop", {}, Sec(1), 0, open, 1},
        {"single key", {{1, 1}}, Sec(1), -open, open, 1},
        {"stop before start", {{0, 0}, {5, 1}}, Sec(1), 3, 2, 1},
        {"too many samples", {{0, 0}, {3600, 1}}, KTime(1), -open, open, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        Fill(curve, c.keys);
        KFCurveFilterResample filter;
        filter.SetPeriodTime(c.period);
        if (c.start > -open) filter.SetStartTime(Sec(c.start));
        if (c.stop < open) filter.SetStopTime(Sec(c.stop));
        EXPECT_FALSE(filter.Apply(curve));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), c.code);
        EXPECT_STREQ(filter.GetError().GetLastErrorDetail(),
                     c.code == 0 ? "Bad Period" : "Bad Interval");
        EXPECT_EQ(curve.KeyGetCount(), static_cast<int>(c.keys.size()));
    }
    // An explicit span samples a curve without keys at its default value.
    KFCurve empty;
    empty.SetDefaultValue(3.0f);
    KFCurveFilterResample filter;
    filter.SetPeriodTime(Sec(1));
    filter.SetStartTime(Sec(0));
    filter.SetStopTime(Sec(1));
    ASSERT_TRUE(filter.Apply(empty));
    // The explicit span 0 to 1 s with a one second period gives two samples, both at the default
    // value 3.
    EXPECT_EQ(Values(empty), (std::vector<float>{3, 3}));
}

// After the setters, Reset must bring the period back to one frame's worth of ticks and clear both
// flags.
TEST(KFCurveFilterResample, DefaultsAndReset) {
    KFCurveFilterResample filter;
    EXPECT_STREQ(filter.GetName(), "FCurve Resample");
    EXPECT_STREQ(filter.GetError().GetErrorString(1), "Bad Interval");
    filter.SetPeriodTime(Sec(7));
    filter.SetKeysOnFrame(true);
    filter.SetIntelligentMode(true);
    filter.Reset();
    EXPECT_EQ(filter.GetPeriodTime(), KTime(KTime::GetTicksPerFrame()));
    EXPECT_FALSE(filter.GetKeysOnFrame());
    EXPECT_FALSE(filter.GetIntelligentMode());
}

// Linear keys at 0, 1, 2, ... seconds with the given values.
std::vector<KeySpec> LinearKeys(const std::vector<float>& values) {
    // Key i is placed at i seconds, so the index of a value in the list is also its time.
    std::vector<KeySpec> keys;
    for (size_t i = 0; i < values.size(); ++i) {
        keys.push_back({static_cast<double>(i), values[i], KFCURVE_INTERPOLATION_LINEAR});
    }
    return keys;
}

// Keys are at 0, 1, 2, ... s. "constant head" 0, 0, 0, 0, 5 keeps only 2, 3 and 4, and "plateau in
// the middle" drops keys 3 and 4 from the run of six 1s at 1 to 6. A step of 0.005 counts as
// constant but 0.02 does not. Cubic keys with user slopes of 1 keep all keys even with equal
// values. The span 3 to 6 removes only key 3 and keeps the constant keys 0 to 2 outside it.
TEST(KFCurveFilterConstantKeyReducer, RemovesRunsOfConstantKeys) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        double start, stop;  // span in seconds; 0, 0 for the whole time line
        std::vector<double> times;
    };
    const std::vector<Case> cases = {
        {"constant head", LinearKeys({0, 0, 0, 0, 5}), 0, 0, {2, 3, 4}},
        {"constant tail", LinearKeys({5, 0, 0, 0, 0}), 0, 0, {0, 1, 2}},
        {"plateau in the middle", LinearKeys({9, 1, 1, 1, 1, 1, 1, 9}), 0, 0, {0, 1, 2, 5, 6, 7}},
        {"within tolerance", LinearKeys({1, 1.005f, 1, 2}), 0, 0, {1, 2, 3}},
        {"outside tolerance", LinearKeys({1, 1.02f, 1, 1.02f}), 0, 0, {0, 1, 2, 3}},
        {"cubic flat keys", {{0, 3}, {1, 3}, {2, 3}, {3, 8}}, 0, 0, {1, 2, 3}},
        {"cubic sloped keys",
         {{0, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 1, 1},
          {1, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 1, 1},
          {2, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 1, 1},
          {3, 8}},
         0,
         0,
         {0, 1, 2, 3}},
        {"span limits the walk", LinearKeys({0, 0, 0, 0, 0, 0, 7}), 3, 6, {0, 1, 2, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        Fill(curve, c.keys);
        KFCurveFilterConstantKeyReducer filter;
        // Equal start and stop mark rows that leave the span at its default, open setting.
        if (c.start != c.stop) {
            filter.SetStartTime(Sec(c.start));
            filter.SetStopTime(Sec(c.stop));
        }
        EXPECT_TRUE(filter.Apply(curve));
        EXPECT_EQ(Times(curve), c.times);
    }
}

// Four equal keys: without KeepFirstKey every key goes and the default value becomes 4, so the
// curve still evaluates to 4; with it, only the key at 0 s is left.
TEST(KFCurveFilterConstantKeyReducer, ConstantCurveClearsOrKeepsFirstKey) {
    for (bool keepFirst : {false, true}) {
        SCOPED_TRACE(keepFirst);
        KFCurve curve;
        Fill(curve, LinearKeys({4, 4, 4, 4}));
        KFCurveFilterConstantKeyReducer filter;
        filter.SetKeepFirstKey(keepFirst);
        EXPECT_TRUE(filter.Apply(curve));
        EXPECT_EQ(Times(curve), keepFirst ? std::vector<double>{0} : std::vector<double>{});
        if (!keepFirst) {
            EXPECT_EQ(curve.GetDefaultValue(), 4.0f);
        }
    }
    KFCurve empty;
    KFCurveFilterConstantKeyReducer filter;
    // An empty curve yields false with code 0 rather than a successful pass that has nothing to
    // do.
    EXPECT_FALSE(filter.Apply(empty));
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 0);
    EXPECT_STREQ(filter.GetError().GetLastErrorDetail(),
                 "ConstantKeyReducer, No key to be filtered.");
}

TEST(KFCurveFilterConstantKeyReducer, NodeKindChoosesTheTolerance) {
    // Steps of 0.001 are constant under a tolerance of 0.009, not under 0.0005.
    // A tolerance is replaced by the kind's only when it equals the value listed
    // for that kind (0.009 rotation and other, 0.004 scaling, 0.00009
    // translation); every kind tolerance is set to the row's kind value.
    struct Case {
        const char* channel;
        double tolerance, kind;
        int keysLeft;
    };
    // Row "R" with 0.009: 0.009 is the listed rotation value, so it is replaced by the kind value
    // 0.0005, the 0.001 steps exceed it and all five keys stay. Row "T" with 0.009: the listed
    // translation value is 0.00009, so 0.009 is kept and every key is removed.
    const std::vector<Case> cases = {
        {"T", 0.009, 0.0005, 0},  // translation keeps 0.009 under the defaults
        {"Lcl Translation", 0.00009, 0.009, 0},
        {"R", 0.009, 0.0005, 5},
        {"Lcl Rotation", 0.004, 0.0005, 0},
        {"S", 0.004, 0.0005, 5},
        {"Lcl Scaling", 0.009, 0.0005, 0},
        {"Visibility", 0.009, 0.0005, 5},
        {"Visibility", 0.004, 0.0005, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.tolerance));
        KFCurveNode channel(c.channel);
        KFCurveNode* x = KNew<KFCurveNode>("X");
        channel.Add(x);
        // The values alternate between 0 and 0.001, so each step is exactly the 0.001 that the
        // tolerances are chosen around.
        Fill(*x->CreateCurve(), LinearKeys({0, 0.001f, 0, 0.001f, 0}));
        KFCurveFilterConstantKeyReducer filter;
        filter.SetValueTolerance(c.tolerance);
        filter.SetFirstTolerance(c.tolerance);
        filter.SetTranslationTolerance(c.kind);
        filter.SetRotationTolerance(c.kind);
        filter.SetScalingTolerance(c.kind);
        filter.SetOtherTolerance(c.kind);
        EXPECT_TRUE(filter.Apply(channel, true));
        EXPECT_EQ(x->GetCurve()->KeyGetCount(), c.keysLeft);
        // After the node apply, both tolerances read back as set, so any substitution by a kind
        // tolerance holds only during the call.
        EXPECT_EQ(filter.GetValueTolerance(), c.tolerance);  // restored
        EXPECT_EQ(filter.GetFirstTolerance(), c.tolerance);
    }
}

// "disjoint": a has keys at 0 and 1, b one key at 0.5, and both end with 0, 0.5 and 1. With the
// span 0.2 to 0.8, only times inside the span are shared: a gains 0.5, while b gains nothing
// because a's keys lie outside. With a span 0 to 0.5, a's key at 0 sits on the start and is copied
// into b.
TEST(KFCurveFilterKeySync, GivesEveryCurveTheUnionOfKeyTimes) {
    struct Case {
        const char* name;
        std::vector<KeySpec> a, b;
        double start, stop;  // 0, 0 for the whole time line
        std::vector<double> timesA, timesB;
    };
    const std::vector<Case> cases = {
        {"disjoint", LinearKeys({0, 10}), {{0.5, 7}}, 0, 0, {0, 0.5, 1}, {0, 0.5, 1}},
        {"shared key kept once", LinearKeys({0, 10}), {{1, 7}, {2, 8}}, 0, 0, {0, 1, 2}, {0, 1, 2}},
        {"span", LinearKeys({0, 10}), {{0.5, 7}}, 0.2, 0.8, {0, 0.5, 1}, {0.5}},
        {"key at the span start", LinearKeys({0, 10}), {{0.5, 7}}, 0, 0.5, {0, 0.5, 1}, {0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source curves are unfiltered copies used to check that synchronisation does not
        // change any curve's shape.
        KFCurve a, b, sourceA, sourceB;
        Fill(a, c.a);
        Fill(b, c.b);
        Fill(sourceA, c.a);
        Fill(sourceB, c.b);
        KFCurveFilterKeySync filter;
        if (c.start != c.stop) {
            filter.SetStartTime(Sec(c.start));
            filter.SetStopTime(Sec(c.stop));
        }
        KFCurve* curves[] = {&a, &b};
        EXPECT_TRUE(filter.Apply(curves, 2));
        EXPECT_EQ(Times(a), c.timesA);
        EXPECT_EQ(Times(b), c.timesB);
        // The curves keep their values at every key.
        for (int i = 0; i < a.KeyGetCount(); ++i) {
            // For a, the inserted key at 0.5 must read 5; for b, the inserted keys must match what
            // its source evaluates to at those times.
            EXPECT_FLOAT_EQ(a.KeyGetValue(i), sourceA.Evaluate(a.KeyGetTime(i)));
        }
        for (int i = 0; i < b.KeyGetCount(); ++i) {
            EXPECT_FLOAT_EQ(b.KeyGetValue(i), sourceB.Evaluate(b.KeyGetTime(i)));
        }
    }
    // A key inserted in a linear segment is linear, so the shape is kept.
    KFCurve a, b;
    Fill(a, LinearKeys({0, 10}));
    Fill(b, {{0.25, 1}});
    KFCurveFilterKeySync filter;
    KFCurve* curves[] = {&a, &b};
    ASSERT_TRUE(filter.Apply(curves, 2));
    EXPECT_EQ(a.KeyGet(1).GetInterpolation(), KFCURVE_INTERPOLATION_LINEAR);
    // The inserted key at 0.25 holds 2.5 and is linear, so evaluation at 0.75 stays on the
    // straight line from 0 to 10 and gives 7.5.
    EXPECT_FLOAT_EQ(a.Evaluate(Sec(0.75)), 7.5f);
}

TEST(KFCurveFilterKeySync, FailuresAndNeedApply) {
    KFCurve a, b, empty1, empty2;
    Fill(a, LinearKeys({0, 1}));
    Fill(b, {{0, 1}, {2, 1}});
    KFCurveFilterKeySync filter;
    // A single curve has nothing to be synchronised with, so the filter reports code 1,
    // "unchanged".
    EXPECT_FALSE(filter.Apply(a));
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 1);
    EXPECT_STREQ(filter.GetError().GetLastErrorDetail(),
                 "KeySyncFilter, No key were changed by filter.");
    KFCurve* withNull[] = {&a, nullptr};
    // A null entry in the list makes the call fail.
    EXPECT_FALSE(filter.Apply(withNull, 2));
    KFCurve* empties[] = {&empty1, &empty2};
    EXPECT_FALSE(filter.Apply(empties, 2));
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 0);
    // A list of kMaxCurves entries is already refused with code 4, so lists must be shorter than
    // that.
    std::vector<KFCurve*> many(KFCurveFilterKeySync::kMaxCurves, &a);
    EXPECT_FALSE(filter.Apply(many.data(), static_cast<int>(many.size())));
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 4);

    KFCurveNode node("Many");
    for (int i = 0; i < KFCurveFilterKeySync::kMaxCurves; ++i) node.Add(KNew<KFCurveNode>("C"));
    // The node has kMaxCurves child channels, none with a curve, and is still refused with code 4.
    EXPECT_FALSE(filter.Apply(node, true));
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 4);

    struct Case {
        const char* name;
        std::vector<KeySpec> other;
        bool need;
        int code;
    };
    // NeedApply records no error (-1) when the times match, code 2 for a different key count and
    // code 3 for the same count at different times.
    const std::vector<Case> cases = {
        {"same times", {{0, 5}, {1, 6}}, false, -1},
        {"different count", {{0, 5}}, true, 2},
        {"different times", {{0, 5}, {1.5, 6}}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve other;
        Fill(other, c.other);
        KFCurveFilterKeySync check;
        KFCurve* pair[] = {&a, &other};
        EXPECT_EQ(check.NeedApply(pair, 2), c.need);
        EXPECT_EQ(check.GetError().GetLastErrorID(), c.code);
    }
}

// Channels X, Y and Z each hold one key at 0, 1 and 2 s; after the node apply each holds all three
// times, and NeedApply turns from true to false.
TEST(KFCurveFilterKeySync, NodeSynchronisesItsChannels) {
    KFCurveNode r("R");
    KFCurve* curves[3];
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        KFCurveNode* channel = KNew<KFCurveNode>(names[i]);
        r.Add(channel);
        curves[i] = channel->CreateCurve();
        Fill(*curves[i], {{static_cast<double>(i), static_cast<float>(i)}});
    }
    KFCurveFilterKeySync filter;
    EXPECT_TRUE(filter.NeedApply(curves, 3));
    EXPECT_TRUE(filter.Apply(r, true));
    for (KFCurve* curve : curves) EXPECT_EQ(Times(*curve), (std::vector<double>{0, 1, 2}));
    EXPECT_FALSE(filter.NeedApply(curves, 3));
}

// A rotation node "R" with X, Y, Z channels; each curve gets keys at 0, 1, 2, ...
struct RotationNode {
    KFCurveNode node{"R"};
    KFCurve* xyz[3];

    RotationNode(const std::vector<std::vector<float>>& values) {
        // The rotation layer type is what the unroll and gimble killer filters check before
        // working on the node.
        node.SetLayerType(KFCN_LAYER_ROTATION);
        const char* names[] = {"X", "Y", "Z"};
        for (int k = 0; k < 3; ++k) {
            KFCurveNode* channel = KNew<KFCurveNode>(names[k]);
            node.Add(channel);
            xyz[k] = channel->CreateCurve();
            // values[k] holds the X, Y or Z values; key i of each channel is at i seconds.
            Fill(*xyz[k], LinearKeys(values[k]));
        }
    }
    // Returns channel k's key values, with 0, 1 and 2 standing for X, Y and Z.
    std::vector<float> Channel(int k) const { return Values(*xyz[k]); }
};

// "whole turns": 350 becomes -10 as the value nearest the previous 0, 10 stays, and 725 becomes 5
// (725 - 720). (180, 180, 180) describes the same rotation as (0, 0, 0) in XYZ and is replaced by
// it. At Y = 90 in XYZ the difference X - Z is kept: 30 - 50 = 5 - 25 = -20. At Y = -90 the sum is
// kept: 30 + 50 = 35 + 45 = 80.
TEST(KFCurveFilterUnroll, MakesRotationKeysContinuous) {
    struct Case {
        const char* name;
        int order;
        std::vector<std::vector<float>> in, out;  // X, Y, Z values per key
    };
    const std::vector<Case> cases = {
        {"whole turns",
         0,
         {{0, 350, 10, 725}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {{0, -10, 10, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"equivalent triple", 0, {{0, 180}, {0, 180}, {0, 180}}, {{0, 0}, {0, 0}, {0, 0}}},
        {"XYZ order", 0, {{0, 90}, {0, 180}, {0, 90}}, {{0, -90}, {0, 0}, {0, -90}}},
        // Reversed orders: in their lock at 90 the sum of first and last counts.
        {"XZY order", 2, {{0, 90}, {0, 180}, {0, 90}}, {{0, -45}, {0, -45}, {0, 90}}},
        {"YXZ order", 6, {{0, 90}, {0, 180}, {0, 90}}, {{0, 90}, {0, -45}, {0, -45}}},
        {"gimbal at 90 shares the gap",
         0,
         {{10, 30}, {0, 90}, {20, 50}},
         {{10, 5}, {0, 90}, {20, 25}}},
        {"gimbal at 270 keeps the sum",
         0,
         {{10, 30}, {0, -90}, {20, 50}},
         {{10, 35}, {0, -90}, {20, 45}}},
        {"order 12 is left alone", 12, {{0, 350}, {0, 0}, {0, 0}}, {{0, 350}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RotationNode r(c.in);
        KFCurveFilterUnroll filter;
        filter.SetRotationOrder(c.order);
        // Apply on the node returns true even for order 12, where the keys must come back
        // unchanged.
        ASSERT_TRUE(filter.Apply(r.node));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.Channel(k), c.out[k]) << "channel " << k;
        if (c.order >= 12) continue;
        // The angles change, the rotations do not.
        EEulerOrder order = static_cast<EEulerOrder>(c.order / 2);
        for (size_t i = 0; i < c.in[0].size(); ++i) {
            KgeMatrix44 was, is;
            was.SetRotation(KgeTVector(c.in[0][i], c.in[1][i], c.in[2][i]), order);
            is.SetRotation(KgeTVector(r.Channel(0)[i], r.Channel(1)[i], r.Channel(2)[i]), order);
            for (int row = 0; row < 3; ++row) {
                // The rotation matrices before and after must agree to 1e-9, so unrolling may
                // change angles but not the rotation they describe.
                for (int col = 0; col < 3; ++col) EXPECT_NEAR(was[row][col], is[row][col], 1e-9);
            }
        }
    }
}

// X keys are 0, 170, 340 and 510 in steps of 170. Without the quality check they stay, and with it
// 340 becomes -20 (340 - 360) and 510 becomes 150 (510 - 360).
TEST(KFCurveFilterUnroll, QualityCheckHoldsTheReference) {
    for (bool check : {false, true}) {
        SCOPED_TRACE(check);
        RotationNode r({{0, 170, 340, 510}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        KFCurveFilterUnroll filter;
        filter.SetQualityCheck(check);
        filter.SetPrecision(1000.0);  // every key counts as close
        ASSERT_TRUE(filter.Apply(r.node));
        const std::vector<float> expected =
            check ? std::vector<float>{0, 170, -20, 150} : std::vector<float>{0, 170, 340, 510};
        EXPECT_EQ(r.Channel(0), expected);
    }
}

TEST(KFCurveFilterUnroll, SynchronisesKeysAndRefusesOtherNodes) {
    // Curves with different key times are synchronised first, then unrolled.
    KFCurve x, y, z;
    Fill(x, {{0, 0, KFCURVE_INTERPOLATION_LINEAR}, {2, 700, KFCURVE_INTERPOLATION_LINEAR}});
    Fill(y, {{1, 0, KFCURVE_INTERPOLATION_LINEAR}});
    Fill(z, {{0, 0, KFCURVE_INTERPOLATION_LINEAR}});
    KFCurveFilterUnroll filter;
    KFCurve* curves[] = {&x, &y, &z};
    // The three loose curves are accepted as X, Y and Z. X's key at 2 s and the new key at 1 s,
    // with 350 halfway along the linear segment, become -20 and -10.
    ASSERT_TRUE(filter.Apply(curves, 3));
    EXPECT_EQ(Times(x), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Times(y), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Values(x), (std::vector<float>{0, -10, -20}));  // 350 and 700 unrolled

    RotationNode wrongType({{0}, {0}, {0}});
    // The layer type is switched after construction, so the curves are fine but the node is not a
    // rotation node.
    wrongType.node.SetLayerType(KFCN_LAYER_TRANSLATION);
    RotationNode missing({{0}, {0}, {0}});
    // Deleting child 2 removes the Z channel, so the node no longer has three rotation curves.
    missing.node.Delete(2);
    KFCurve empty[3];
    KFCurve* empties[] = {&empty[0], &empty[1], &empty[2]};
    struct Case {
        const char* name;
        std::function<bool(KFCurveFilterUnroll&)> apply;
        int code;
    };
    const char* needRotation = "Unroll Filter, Works only on rotation CurveNodes.";
    // Unroll uses code 2 both for a non-rotation node and for fewer than three curves, and code 0
    // for keyless curves.
    const std::vector<Case> cases = {
        {"not a rotation node", [&](KFCurveFilterUnroll& f) { return f.Apply(wrongType.node); }, 2},
        {"missing channel", [&](KFCurveFilterUnroll& f) { return f.Apply(missing.node); }, 2},
        {"two curves", [&](KFCurveFilterUnroll& f) { return f.Apply(curves, 2); }, 2},
        {"one curve", [&](KFCurveFilterUnroll& f) { return f.Apply(x); }, 2},
        {"no keys", [&](KFCurveFilterUnroll& f) { return f.Apply(empties, 3); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurveFilterUnroll f;
        EXPECT_FALSE(c.apply(f));
        EXPECT_EQ(f.GetError().GetLastErrorID(), c.code);
        EXPECT_STREQ(f.GetError().GetLastErrorDetail(),
                     c.code == 2 ? needRotation : "Unroll Filter, No key to be filtered.");
    }
}

// The constructor and Reset take precision and quality check from the static defaults, so both
// pick up the values last passed to the static setters.
TEST(KFCurveFilterUnroll, ResetTakesTheProcessDefaults) {
    KFCurveFilterUnroll::SetDefaultPrecision(0.5);
    KFCurveFilterUnroll::SetDefaultQualityCheck(true);
    KFCurveFilterUnroll filter;
    EXPECT_STREQ(filter.GetName(), "Unroll Filter");
    EXPECT_EQ(filter.GetPrecision(), 0.5);
    EXPECT_TRUE(filter.GetQualityCheck());
    KFCurveFilterUnroll::SetDefaultPrecision(0.25);
    KFCurveFilterUnroll::SetDefaultQualityCheck(false);
    filter.Reset();
    EXPECT_EQ(filter.GetPrecision(), 0.25);
    EXPECT_FALSE(filter.GetQualityCheck());
}

// The squared step below 75 bounds each Z step to under about 8.66 degrees (the square root of
// 75). X and Y stay at 0 within 1e-3, the end key stays at 170 at 1 s, and every key, the original
// ones included, must be cubic auto.
TEST(KFCurveFilterGimbleKiller, LargeStepsFollowTheShortestRotation) {
    // Z turns 170 degrees in one second: intermediate keys keep neighbouring
    // triples within the distance limit and on the rotation about Z.
    RotationNode r({{0, 0}, {0, 0}, {0, 170}});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(r.node));
    std::vector<float> x = r.Channel(0), y = r.Channel(1), z = r.Channel(2);
    ASSERT_GT(z.size(), 2u);
    EXPECT_EQ(z.front(), 0.0f);
    EXPECT_EQ(z.back(), 170.0f);
    EXPECT_EQ(Times(*r.xyz[2]).back(), 1.0);
    for (size_t i = 0; i < z.size(); ++i) {
        EXPECT_NEAR(x[i], 0.0f, 1e-3) << i;
        EXPECT_NEAR(y[i], 0.0f, 1e-3) << i;
        if (i > 0) {
            EXPECT_GT(z[i], z[i - 1]) << i;
            EXPECT_LT((z[i] - z[i - 1]) * (z[i] - z[i - 1]), 75.0f) << i;
        }
        KFCurveKey key = r.xyz[2]->KeyGet(static_cast<int>(i));
        EXPECT_EQ(key.GetInterpolation(), KFCURVE_INTERPOLATION_CUBIC);
        EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_AUTO);
    }

    // Small steps are kept as they are; a flip is unrolled without new keys.
    RotationNode calm({{0, 5, 180}, {0, 0, 180}, {0, 0, 185}});
    ASSERT_TRUE(filter.Apply(calm.node));
    EXPECT_EQ(calm.Channel(0), (std::vector<float>{0, 5, 0}));
    EXPECT_EQ(calm.Channel(1), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(calm.Channel(2), (std::vector<float>{0, 0, 5}));
}

// Gimble killer uses code 2 for fewer than three curves and code 3 for a non-rotation node, unlike
// unroll, which reports code 2 for both; code 0 means no keys.
TEST(KFCurveFilterGimbleKiller, Failures) {
    RotationNode r({{0}, {0}, {0}});
    RotationNode translation({{0}, {0}, {0}});
    translation.node.SetLayerType(KFCN_LAYER_TRANSLATION);
    KFCurve empty[3];
    KFCurve* empties[] = {&empty[0], &empty[1], &empty[2]};
    const char* need3 = "Need 3 KFCurve to apply a gimble killer filter.";
    struct Case {
        const char* name;
        std::function<bool(KFCurveFilterGimbleKiller&)> apply;
        int code;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"one curve", [&](KFCurveFilterGimbleKiller& f) { return f.Apply(*r.xyz[0]); }, 2, need3},
        {"two curves", [&](KFCurveFilterGimbleKiller& f) { return f.Apply(r.xyz, 2); }, 2, need3},
        {"not a rotation node",
         [&](KFCurveFilterGimbleKiller& f) { return f.Apply(translation.node); }, 3,
         "Gimble Killer, Works only on rotation CurveNodes."},
        {"no keys", [&](KFCurveFilterGimbleKiller& f) { return f.Apply(empties, 3); }, 0,
         "Gimble Killer, No key to be filtered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurveFilterGimbleKiller f;
        EXPECT_STREQ(f.GetName(), "Gimble Killer");
        EXPECT_FALSE(c.apply(f));
        EXPECT_EQ(f.GetError().GetLastErrorID(), c.code);
        EXPECT_STREQ(f.GetError().GetLastErrorDetail(), c.detail);
    }
}

// Cubic auto keys sampling f at 0, step, 2 step, ... up to end seconds.
template <class F>
void Sample(KFCurve& curve, double end, double step, F f) {
    std::vector<KeySpec> keys;
    // The 1e-9 slack keeps the last sample, since 60 * 0.1 evaluates to slightly more than 6.0 in
    // doubles; with end 6 and step 0.1 this gives 61 keys.
    for (int i = 0; i * step <= end + 1e-9; ++i) {
        keys.push_back({i * step, static_cast<float>(f(i * step)), KFCURVE_INTERPOLATION_CUBIC,
                        KFCURVE_TANGENT_AUTO});
    }
    Fill(curve, keys);
}

// Each curve is sampled every 0.1 s over 0 to 6 s; maxKeys is an upper bound on what the reducer
// may leave. The first and last key times must survive, and every original sample must stay within
// the precision, with a 0.1% margin for float rounding.
TEST(KFCurveFilterKeyReducer, FitsWithinThePrecisionWithFewerKeys) {
    struct Case {
        const char* name;
        double precision;
        double (*f)(double);
        int maxKeys;
    };
    const std::vector<Case> cases = {
        {"line needs its ends only", 0.01, [](double t) { return 2.0 * t - 1.0; }, 2},
        {"wave, coarse", 0.5, [](double t) { return 10.0 * std::sin(t); }, 12},
        {"wave, fine", 0.01, [](double t) { return 10.0 * std::sin(t); }, 40},
        {"step", 0.1, [](double t) { return t < 2.0 ? 0.0 : 5.0; }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve source, curve;
        Sample(source, 6.0, 0.1, c.f);
        Sample(curve, 6.0, 0.1, c.f);
        KFCurveFilterKeyReducer filter;
        filter.SetPrecision(c.precision);
        ASSERT_TRUE(filter.Apply(curve));
        EXPECT_LE(curve.KeyGetCount(), c.maxKeys);
        EXPECT_EQ(curve.KeyGetTime(0), source.KeyGetTime(0));
        EXPECT_EQ(curve.KeyGetTime(curve.KeyGetCount() - 1),
                  source.KeyGetTime(source.KeyGetCount() - 1));
        for (int i = 0; i < source.KeyGetCount(); ++i) {
            KTime t = source.KeyGetTime(i);
            // The reduced curve is evaluated at every original sample time and compared with the
            // sampled value, not with the source's interpolation between samples.
            EXPECT_NEAR(curve.Evaluate(t), source.KeyGetValue(i), c.precision * 1.001) << i;
        }
    }
}

TEST(KFCurveFilterKeyReducer, SpanAndFailures) {
    // Keys outside the span stay; the curve after the span keeps its shape.
    KFCurve source, curve;
    auto line = [](double t) { return 3.0 * t; };
    Sample(source, 4.0, 0.5, line);
    Sample(curve, 4.0, 0.5, line);
    KFCurveFilterKeyReducer filter;
    filter.SetPrecision(0.001);
    filter.SetStartTime(Sec(1));
    filter.SetStopTime(Sec(3));
    ASSERT_TRUE(filter.Apply(curve));
    EXPECT_EQ(Times(curve), (std::vector<double>{0, 0.5, 1, 3, 3.5, 4}));
    for (double t = 0; t <= 4.0; t += 0.25) {
        EXPECT_NEAR(curve.Evaluate(Sec(t)), source.Evaluate(Sec(t)), 0.01) << t;
    }

    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        double start, stop;  // 0, 0 for the whole time line
        const char* detail;
    };
    const char* unchanged = "KeyReducer, No key were changed by filter.";
    const char* badSpan = "KeyReducer, Invalid Time Span. No key were changed by filter.";
    // Every failure reports code 1. With no key or one key the detail is "unchanged"; a span
    // containing only the key at 1 s, or no keys at all, gets the invalid span detail. The key
    // count must stay as filled.
    const std::vector<Case> cases = {
        {"no key", {}, 0, 0, unchanged},
        {"one key", {{1, 1}}, 0, 0, unchanged},
        {"span holds one key", LinearKeys({0, 1, 2}), 0.5, 1.5, badSpan},
        {"span after the keys", LinearKeys({0, 1, 2}), 5, 6, badSpan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve failing;
        Fill(failing, c.keys);
        KFCurveFilterKeyReducer f;
        if (c.start != c.stop) {
            f.SetStartTime(Sec(c.start));
            f.SetStopTime(Sec(c.stop));
        }
        EXPECT_FALSE(f.Apply(failing));
        EXPECT_EQ(f.GetError().GetLastErrorID(), 1);
        EXPECT_STREQ(f.GetError().GetLastErrorDetail(), c.detail);
        EXPECT_EQ(failing.KeyGetCount(), static_cast<int>(c.keys.size()));
    }
}

TEST(KFCurveFilterKeyReducer, KeySyncOnNodes) {
    for (bool keySync : {false, true}) {
        SCOPED_TRACE(keySync);
        // X is constant, Y alternates 0 and 5, and Z has a spike of 9 at 2 s. Without key sync X
        // is reduced to its two end keys and differs from Y; with key sync all five times are kept
        // and the channels share them.
        RotationNode r({{0, 0, 0, 0, 0}, {0, 5, 0, 5, 0}, {0, 0, 9, 0, 0}});
        KFCurveFilterKeyReducer filter;
        filter.SetPrecision(0.1);
        filter.SetKeySync(keySync);
        ASSERT_TRUE(filter.Apply(r.node));
        EXPECT_EQ(Times(*r.xyz[0]).size(), keySync ? 5u : 2u);
        EXPECT_EQ(Times(*r.xyz[0]) == Times(*r.xyz[1]), keySync);
    }
    KFCurveFilterKeyReducer filter;
    EXPECT_STREQ(filter.GetName(), "Bezier Fit/Key Reducer");
    filter.SetPrecision(3);
    filter.SetKeySync(true);
    // Reset brings the precision back to 1.0 and turns key sync off.
    filter.Reset();
    EXPECT_EQ(filter.GetPrecision(), 1.0);
    EXPECT_FALSE(filter.GetKeySync());
}

// A transform node with T, R and S channels; values per channel and axis.
struct TransformNode {
    KFCurveNode node{"Transform"};
    // Curve index is 3 * channel + axis: 0 to 2 are T, 3 to 5 R and 6 to 8 S, each in X, Y, Z
    // order.
    KFCurve* curves[9];

    // values needs three entries per created channel; with withScaling false only T and R are
    // built from the first six.
    explicit TransformNode(const std::vector<std::vector<float>>& values, bool withScaling = true) {
        const char* channels[] = {"T", "R", "S"};
        const char* axes[] = {"X", "Y", "Z"};
        for (int c = 0; c < (withScaling ? 3 : 2); ++c) {
            KFCurveNode* channel = KNew<KFCurveNode>(channels[c]);
            node.Add(channel);
            for (int k = 0; k < 3; ++k) {
                KFCurveNode* axis = KNew<KFCurveNode>(axes[k]);
                channel->Add(axis);
                curves[3 * c + k] = axis->CreateCurve();
                Fill(*curves[3 * c + k], LinearKeys(values[3 * c + k]));
            }
        }
    }
    // Reads key `key` of the three axes of a channel (0 T, 1 R, 2 S) as one vector.
    KgeTVector At(int channel, int key) const {
        return KgeTVector(curves[3 * channel]->KeyGetValue(key),
                          curves[3 * channel + 1]->KeyGetValue(key),
                          curves[3 * channel + 2]->KeyGetValue(key));
    }
};

// Compares all sixteen entries with a 1e-4 tolerance, loose enough for float curve values passed
// through matrix decomposition.
void ExpectSameMatrix(const KgeMatrix44& a, const KgeMatrix44& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], 1e-4) << r << "," << c;
    }
}

// For each row, mBefore * matrix(T, R, S, order) * mAfter, built from the source set and the
// original curves, must equal the same product built from the destination set and the converted
// curves, at both keys.
TEST(KFCurveFilterMatrixConverter, KeepsTheOverallTransform) {
    const std::vector<std::vector<float>> values = {{0, 4},   {1, 2},   {0, 0},   // T
                                                    {10, 80}, {20, 30}, {0, 45},  // R
                                                    {1, 2},   {1, 1},   {1, 3}};  // S
    struct Case {
        const char* name;
        // Each row changes one thing from the default set: a before translation, an after rotation
        // of 90 about Z, or the ZYX rotation order.
        KFCurveMatrixSet source, destination;
    };
    KFCurveMatrixSet shifted;
    shifted.mBefore.SetTranslation(KgeTVector(1, 2, 3));
    KFCurveMatrixSet turned;
    turned.mAfter.SetRotation(KgeTVector(0, 0, 90));
    KFCurveMatrixSet zyx;
    zyx.mOrder = EEulerOrder::ZYX;
    const std::vector<Case> cases = {
        {"before matrix", shifted, KFCurveMatrixSet()},
        {"after matrix", KFCurveMatrixSet(), turned},
        {"rotation order", KFCurveMatrixSet(), zyx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformNode source(values), converted(values);
        KFCurveFilterMatrixConverter filter;
        filter.SetSourceMatrices(c.source);
        filter.SetDestinationMatrices(c.destination);
        ASSERT_TRUE(filter.Apply(converted.node));
        for (int key = 0; key < 2; ++key) {
            SCOPED_TRACE(key);
            KgeMatrix44 expected = c.source.mBefore *
                                   KgeMatrix44(source.At(0, key), source.At(1, key),
                                               source.At(2, key), c.source.mOrder) *
                                   c.source.mAfter;
            KgeMatrix44 actual = c.destination.mBefore *
                                 KgeMatrix44(converted.At(0, key), converted.At(1, key),
                                             converted.At(2, key), c.destination.mOrder) *
                                 c.destination.mAfter;
            ExpectSameMatrix(actual, expected);
        }
    }
    // A translation after the transform moves the translation curves only.
    TransformNode moved(values);
    KFCurveFilterMatrixConverter filter;
    KFCurveMatrixSet offset;
    offset.mAfter.SetTranslation(KgeTVector(1, 2, 3));
    filter.SetSourceMatrices(offset);
    ASSERT_TRUE(filter.Apply(moved.node));
    // With the after translation (1, 2, 3) in the source and a default destination, T's X goes
    // from 0, 4 to 1, 5 and Y from 1, 2 to 3, 4, while R's Z key 1 stays at 45.
    EXPECT_EQ(Values(*moved.curves[0]), (std::vector<float>{1, 5}));
    EXPECT_EQ(Values(*moved.curves[1]), (std::vector<float>{3, 4}));
    EXPECT_NEAR(moved.curves[5]->KeyGetValue(1), 45.0f, 1e-3);
}

// Z rotates from 170 to 190 in one second. Resampling every 0.25 s gives five keys, and the last
// must read 190 rather than -170.
TEST(KFCurveFilterMatrixConverter, RotationIsUnrolledAndOptionallyResampled) {
    // A turn about Z past 180 degrees decomposes into -170; it is unrolled back.
    TransformNode node(
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {170, 190}, {1, 1}, {1, 1}, {1, 1}});
    KFCurveFilterMatrixConverter filter;
    // Both matrix sets stay at their defaults, like the "equal sets" failure row, which is
    // refused; this run differs from that row only in the flags set here.
    filter.SetForce(true);
    filter.SetResample(true);
    filter.SetResamplingPeriod(Sec(0.25));
    filter.SetConstantKeyReduction(true);
    ASSERT_TRUE(filter.Apply(node.node));
    EXPECT_EQ(Times(*node.curves[5]), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_NEAR(node.curves[5]->KeyGetValue(4), 190.0f, 1e-3);
    // Constant channels lose their keys.
    EXPECT_EQ(node.curves[0]->KeyGetCount(), 0);
    EXPECT_EQ(node.curves[6]->KeyGetCount(), 0);
    EXPECT_EQ(node.curves[6]->GetDefaultValue(), 1.0f);
}

TEST(KFCurveFilterMatrixConverter, Failures) {
    TransformNode full({{0}, {0}, {0}, {0}, {0}, {0}, {1}, {1}, {1}});
    // Only T and R channels are built, so the node lacks the S curves.
    TransformNode noScaling({{0}, {0}, {0}, {0}, {0}, {0}}, false);
    KFCurveMatrixSet shifted;
    shifted.mBefore.SetTranslation(KgeTVector(1, 0, 0));
    struct Case {
        const char* name;
        std::function<bool(KFCurveFilterMatrixConverter&)> apply;
        int code;
        const char* detail;
    };
    // Single-curve and curve-list applies report code 2. Equal default sets report code 1. The
    // missing scaling row sets a shifted source first so the sets differ and the run reaches the
    // check for all nine curves, which yields code 3.
    const std::vector<Case> cases = {
        {"one curve", [&](KFCurveFilterMatrixConverter& f) { return f.Apply(*full.curves[0]); }, 2,
         "MatrixConverter, invalid apply method."},
        {"curves", [&](KFCurveFilterMatrixConverter& f) { return f.Apply(full.curves, 9); }, 2,
         "MatrixConverter, invalid apply method."},
        {"equal sets", [&](KFCurveFilterMatrixConverter& f) { return f.Apply(full.node); }, 1,
         "MatrixConverter, No key were changed by filter."},
        {"missing scaling",
         [&](KFCurveFilterMatrixConverter& f) {
             f.SetSourceMatrices(shifted);
             return f.Apply(noScaling.node);
         },
         3,
         "Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), "
         "S(x, y, z) KFCurves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurveFilterMatrixConverter f;
        EXPECT_STREQ(f.GetName(), "FCurve Matrix Converter");
        EXPECT_FALSE(c.apply(f));
        EXPECT_EQ(f.GetError().GetLastErrorID(), c.code);
        EXPECT_STREQ(f.GetError().GetLastErrorDetail(), c.detail);
    }
    // After every failure, T's X curve still holds its original single value 0.
    EXPECT_EQ(Values(*full.curves[0]), std::vector<float>{0});
}

}  // namespace
