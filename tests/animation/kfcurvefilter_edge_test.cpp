// Each curve filter's edge cases on constant, linear and cubic curves; unroll
// and the gimbal killer against rotation matrices; the key reducer against its
// precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvefiltergimblekiller.h"
#include "animation/kfcurvefilterkeyreducer.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvefiltermatrixconverter.h"
#include "animation/kfcurvefilterresample.h"
#include "animation/kfcurvefiltertimeshiftandscale.h"
#include "animation/kfcurvefilterunroll.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "base/kgeometry.h"
#include "curve_test_util.h"

namespace {

// The three kinds of curve every table runs on; cubic keys take auto tangents,
// whose shape depends on their neighbours.
enum Kind { kConstant, kLinear, kCubic };
// Indexed by Kind, so the order of names must match the enum.
const char* const kKindNames[] = {"constant", "linear", "cubic"};
constexpr Kind kKinds[] = {kConstant, kLinear, kCubic};

struct Point {
    double time;
    float value;
};

// Constant and linear keys get tangent 0, and cubic keys get auto tangents.
std::vector<KeySpec> Keys(Kind kind, const std::vector<Point>& points) {
    static const uint32_t interpolation[] = {
        KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_INTERPOLATION_CUBIC};
    std::vector<KeySpec> keys;
    for (const Point& p : points) {
        keys.push_back(
            {p.time, p.value, interpolation[kind], kind == kCubic ? KFCURVE_TANGENT_AUTO : 0u});
    }
    return keys;
}

// Returns the key times in seconds, so they can be compared exactly with the expected lists in the
// tables.
std::vector<double> Times(const KFCurve& curve) {
    std::vector<double> out;
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        out.push_back(curve.KeyGetTime(i).GetSecondDouble());
    }
    return out;
}

std::vector<float> Values(const KFCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.KeyGetCount(); ++i) out.push_back(curve.KeyGetValue(i));
    return out;
}

// Values at 801 times from `from` to `to` seconds.
std::vector<float> Samples(KFCurve& curve, double from, double to) {
    // 801 samples with both ends included, and one hint shared by all the calls.
    std::vector<float> out;
    int hint = 0;
    for (int i = 0; i <= 800; ++i)
        out.push_back(curve.Evaluate(Sec(from + (to - from) * i / 800), &hint));
    return out;
}

// Largest difference between two sample runs, in float steps of the largest
// magnitude (one step is the finest difference a float curve can show).
double FloatSteps(const std::vector<float>& a, const std::vector<float>& b) {
    // The magnitude floor of 1e-30 keeps two runs that are all zeros from dividing by zero.
    double magnitude = 1e-30, worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        magnitude = std::max(magnitude, double(std::fabs(a[i])));
        worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
    }
    // 1.1920929e-7 is FLT_EPSILON. A largest magnitude of 4 makes one step ≈ 4.77e-7, so a
    // difference of 1e-6 counts as about 2.1 steps. a and b must be the same length.
    return worst / (magnitude * 1.1920929e-7);
}

// ---------------------------------------------------------------------------
// Constant key reducer

TEST(KFCurveFilterEdges, ConstantKeyReducer) {
    // times holds the expected key times for each kind, indexed by Kind. The default value is
    // checked only when every key goes.
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool keepFirst;
        std::vector<double> times[3];  // per kind
        float defaultValue = 0.0f;
    };
    const std::vector<Point> flat = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
    const std::vector<Point> plateau = {{0, 9}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 9}};
    // When the first key is not kept, four equal keys clear completely for all kinds, and their
    // value 4 becomes the default. When it is kept, only the key at 0 s stays.
    const std::vector<Case> cases = {
        {"all equal clears into the default", flat, false, {{}, {}, {}}, 4.0f},
        {"all equal keeps the first key", flat, true, {{0}, {0}, {0}}},
        // Cubic keys next to the 9s have sloped auto tangents and stay.
        // Only key 3 has two plateau keys on either side.
        {"plateau",
         plateau,
         false,
         {{0, 1, 2, 4, 5, 6}, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}}},
        {"values apart", {{0, 1}, {1, 2}, {2, 3}}, false, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}},
    };
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            KFCurve curve;
            Fill(curve, Keys(kind, c.points));
            KFCurveFilterConstantKeyReducer filter;
            filter.SetKeepFirstKey(c.keepFirst);
            EXPECT_TRUE(filter.Apply(curve));
            EXPECT_EQ(Times(curve), c.times[kind]);
            if (c.times[kind].empty()) {
                EXPECT_EQ(curve.GetDefaultValue(), c.defaultValue);
            }
        }
        // An empty curve makes Apply return false while the error id stays 0. This is checked once
        // per kind.
        KFCurve empty;
        KFCurveFilterConstantKeyReducer filter;
        EXPECT_FALSE(filter.Apply(empty));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), 0);
    }
}

// Plateaus of many lengths on a long linear curve: the reduction removes keys
// inside them and leaves the curve's shape exactly as it was.
TEST(KFCurveFilterConstantKeyReducer, LongCurveKeepsItsShape) {
    std::vector<Point> points;
    float value = 0.0f;
    // Runs of 1, 2, ..., 9 equal keys repeat in a cycle, with run % 9 + 1 stepping from 9 back to
    // 1. Keys are 0.25 s apart, so about 400 keys span roughly 100 s.
    for (int run = 1; points.size() < 400; run = run % 9 + 1) {
        for (int k = 0; k < run; ++k) points.push_back({points.size() * 0.25, value});
        // The plateau value alternates between 0 and 3, so each run is bordered by a step in
        // value.
        value = value == 0.0f ? 3.0f : 0.0f;
    }
    KFCurve curve;
    Fill(curve, Keys(kLinear, points));
    // Sampling from -1 s to 101 s covers every key and both extrapolated ends.
    std::vector<float> before = Samples(curve, -1, 101);
    KFCurveFilterConstantKeyReducer filter;
    EXPECT_TRUE(filter.Apply(curve));
    // Fewer than 300 of the roughly 400 keys remain.
    EXPECT_LT(curve.KeyGetCount(), 300);
    // Equality is exact: every sample must match bit for bit, not just within a float step.
    EXPECT_EQ(Samples(curve, -1, 101), before);
}

// ---------------------------------------------------------------------------
// Resample

TEST(KFCurveFilterEdges, Resample) {
    // code is checked only when Apply fails. firstGenerated is the time of the first key at or
    // after the start.
    struct Case {
        const char* name;
        double period;
        double start, stop;  // seconds; NAN for the open span
        bool onFrame;
        bool ok;
        int code;
        double firstGenerated;  // time of the first generated key
    };
    const double open = NAN;
    // A period of 0 or a negative period fails with error id 0, and a stop before the start fails
    // with id 1. On frame, a start of 2.5 moves to 3, a start of 0.5 stays, and 2, already a whole
    // period, stays. Off frame, 2.5 is kept.
    const std::vector<Case> cases = {
        {"period 0", 0, open, open, false, false, 0, 0},
        {"negative period", -1, open, open, false, false, 0, 0},
        {"whole curve", 1, open, open, false, true, 0, 0},
        {"on frame 2.5 periods becomes 3", 1, 2.5, 5.5, true, true, 0, 3},
        {"on frame 0.5 periods stays", 1, 0.5, 5.5, true, true, 0, 0.5},
        {"on frame on the grid", 1, 2, 5.5, true, true, 0, 2},
        {"off frame 2.5 stays", 1, 2.5, 5.5, false, true, 0, 2.5},
        {"stop before start", 1, 3, 2, false, false, 1, 0},
    };
    const std::vector<Point> points = {{0, 1}, {1.5, 4}, {3.25, -2}, {6, 3}};
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            KFCurve source, curve;
            Fill(source, Keys(kind, points));
            // source stays unfiltered as the reference curve.
            Fill(curve, Keys(kind, points));
            KFCurveFilterResample filter;
            filter.SetPeriodTime(Sec(c.period));
            // A start or stop that is not given leaves the filter's own open span.
            if (!std::isnan(c.start)) filter.SetStartTime(Sec(c.start));
            if (!std::isnan(c.stop)) filter.SetStopTime(Sec(c.stop));
            filter.SetKeysOnFrame(c.onFrame);
            ASSERT_EQ(filter.Apply(curve), c.ok);
            if (!c.ok) {
                EXPECT_EQ(filter.GetError().GetLastErrorID(), c.code);
                // A failed Apply must leave the keys where they were.
                EXPECT_EQ(Times(curve), Times(source));
                continue;
            }
            // The generated keys sit on the source curve, from the start on.
            double from = std::isnan(c.start) ? 0.0 : c.start;
            // With an open span the count starts at 0 s, the first source key. Keys before the
            // start are the untouched source keys and are skipped.
            int first = 0;
            while (curve.KeyGetTime(first) < Sec(from)) ++first;
            EXPECT_NEAR(curve.KeyGetTime(first).GetSecondDouble(), c.firstGenerated, 1e-9);
            for (int i = 0; i < curve.KeyGetCount(); ++i) {
                // Exact equality: every key of the result, whether generated or kept, carries the
                // source curve's value at its time.
                EXPECT_EQ(curve.KeyGetValue(i), source.Evaluate(curve.KeyGetTime(i))) << i;
            }
        }
    }
    KFCurve empty;
    KFCurveFilterResample filter;
    EXPECT_FALSE(filter.Apply(empty));
    // An empty curve fails with error id 1 and the detail text "Bad Interval".
    EXPECT_EQ(filter.GetError().GetLastErrorID(), 1);
    EXPECT_STREQ(filter.GetError().GetLastErrorDetail(), "Bad Interval");
}

// ---------------------------------------------------------------------------
// Time shift and scale

TEST(KFCurveFilterEdges, TimeShiftAndScale) {
    // moves tells whether keys are expected to move; code is the error id recorded when they do
    // not.
    struct Case {
        const char* name;
        double shift, scale;
        bool moves;
        int code;  // when nothing moves
    };
    // Shift and scale combine as (t + shift) × scale: a key at 1 s goes to (1 + 1) × 2 = 4 s. The
    // identity, and a negative scale with no shift, move nothing and record error 1.
    const std::vector<Case> cases = {
        {"shift +1 s and scale 2 moves 1 s to 4 s", 1, 2, true, 0},
        {"shift only", -0.5, 1, true, 0},
        {"scale only", 0, 0.5, true, 0},
        {"identity", 0, 1, false, 1},
        {"non-positive scale without shift", 0, -1, false, 1},
    };
    const std::vector<Point> points = {{0, 1}, {1, 4}, {2.5, -2}, {3, 3}};
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            KFCurve source, curve;
            Fill(source, Keys(kind, points));
            Fill(curve, Keys(kind, points));
            KFCurveFilterTimeShiftAndScale filter;
            filter.SetShift(Sec(c.shift));
            filter.SetScale(c.scale);
            // Apply returns false in every case, so moved keys are detected by the absence of an
            // error.
            EXPECT_FALSE(filter.Apply(curve));  // false even when keys move
            EXPECT_EQ(filter.GetError().HasError(), !c.moves);
            if (!c.moves) {
                EXPECT_EQ(filter.GetError().GetLastErrorID(), c.code);
                continue;
            }
            double scale = c.scale > 0 ? c.scale : 1.0;
            // The curve is the source drawn on the moved time line (auto
            // tangents scale with their segments).
            std::vector<float> moved, original;
            int hint = 0, sourceHint = 0;
            // 301 source times from -1 s to 4 s, each compared with the moved curve at its mapped
            // time.
            for (int i = 0; i <= 300; ++i) {
                double t = -1.0 + 5.0 * i / 300;
                moved.push_back(curve.Evaluate(Sec((t + c.shift) * scale), &hint));
                original.push_back(source.Evaluate(Sec(t), &sourceHint));
            }
            EXPECT_LE(FloatSteps(original, moved), 1.0);
            if (c.shift == 1 && c.scale == 2) {
                // Key 1, at 1 s, lands on 4 s.
                EXPECT_EQ(curve.KeyGetTime(1), Sec(4));
            }
        }
        // A shift on an empty curve returns false and leaves the error id at 0.
        KFCurve empty;
        KFCurveFilterTimeShiftAndScale filter;
        filter.SetShift(Sec(1));
        EXPECT_FALSE(filter.Apply(empty));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), 0);
    }
}

// ---------------------------------------------------------------------------
// Key synchronizer

TEST(KFCurveFilterEdges, KeySync) {
    // times lists the expected key times of both curves after syncing. An empty list marks the
    // span case, which is checked separately.
    struct Case {
        const char* name;
        std::vector<Point> a, b;
        double start, stop;  // NAN: open
        std::vector<double> times;
    };
    const double open = NAN;
    // The first case gives a the key time 0.5 s from b and gives b the times 0 s and 1 s from a.
    // In the span case only times inside [0.5, 2.5] are added: a gains 1.5, b gains 1 and 2, while
    // 0.25, 2.75, 0 and 3 stay out.
    const std::vector<Case> cases = {
        {"0 and 1 s with 0.5 s", {{0, 1}, {1, 3}}, {{0.5, 2}}, open, open, {0, 0.5, 1}},
        {"interleaved",
         {{0, 1}, {1, 5}, {2, -1}, {3, 2}},
         {{0.25, 2}, {1.5, 0}, {2.75, 4}},
         open,
         open,
         {0, 0.25, 1, 1.5, 2, 2.75, 3}},
        {"span limits the new times",
         {{0, 1}, {1, 5}, {2, -1}, {3, 2}},
         {{0.25, 2}, {1.5, 0}, {2.75, 4}},
         0.5,
         2.5,
         {}},
    };
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            KFCurve a, b;
            Fill(a, Keys(kind, c.a));
            Fill(b, Keys(kind, c.b));
            // Both curves are sampled from -1 s to 4 s before syncing, to compare their shapes
            // afterwards.
            std::vector<float> beforeA = Samples(a, -1, 4), beforeB = Samples(b, -1, 4);
            KFCurveFilterKeySync filter;
            if (!std::isnan(c.start)) filter.SetStartTime(Sec(c.start));
            if (!std::isnan(c.stop)) filter.SetStopTime(Sec(c.stop));
            KFCurve* curves[] = {&a, &b};
            EXPECT_TRUE(filter.Apply(curves, 2));
            if (!c.times.empty()) {
                EXPECT_EQ(Times(a), c.times);
                EXPECT_EQ(Times(b), c.times);
                // After a full sync, NeedApply finds nothing left to do.
                EXPECT_FALSE(filter.NeedApply(curves, 2));
            } else {
                EXPECT_EQ(Times(a), (std::vector<double>{0, 1, 1.5, 2, 3}));
                EXPECT_EQ(Times(b), (std::vector<double>{0.25, 1, 1.5, 2, 2.75}));
            }
            // Inserted keys never change the curves.
            EXPECT_LE(FloatSteps(beforeA, Samples(a, -1, 4)), 1.0);
            EXPECT_LE(FloatSteps(beforeB, Samples(b, -1, 4)), 1.0);
        }
        // One curve alone cannot be synced: Apply fails with error id 1.
        KFCurve one;
        Fill(one, Keys(kind, {{0, 1}}));
        KFCurve* single[] = {&one};
        KFCurveFilterKeySync filter;
        EXPECT_FALSE(filter.Apply(single, 1));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), 1);
    }
}

// ---------------------------------------------------------------------------
// Key reducer

TEST(KFCurveFilterEdges, KeyReducer) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        double start, stop;  // NAN: open
        bool ok;
    };
    const double open = NAN;
    std::vector<Point> wave;
    // 41 keys 0.1 s apart from 0 s to 4 s, with values 3 sin(0.3 i).
    for (int i = 0; i <= 40; ++i) {
        wave.push_back({i * 0.1, static_cast<float>(std::sin(i * 0.3) * 3.0)});
    }
    // A one-key curve, and a span holding only the key at 1 s, both fail with error id 1 and leave
    // the keys as they were. The wave reductions succeed.
    const std::vector<Case> cases = {
        {"one key", {{0, 1}}, open, open, false},
        {"span holding one key", {{0, 1}, {1, 2}, {2, 3}}, 0.5, 1.5, false},
        {"wave", wave, open, open, true},
        {"wave inside a span", wave, 1.0, 3.0, true},
    };
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            KFCurve source, curve;
            Fill(source, Keys(kind, c.points));
            Fill(curve, Keys(kind, c.points));
            KFCurveFilterKeyReducer filter;
            filter.SetPrecision(0.05);
            if (!std::isnan(c.start)) filter.SetStartTime(Sec(c.start));
            if (!std::isnan(c.stop)) filter.SetStopTime(Sec(c.stop));
            ASSERT_EQ(filter.Apply(curve), c.ok);
            if (!c.ok) {
                EXPECT_EQ(filter.GetError().GetLastErrorID(), 1);
                EXPECT_EQ(Times(curve), Times(source));
                continue;
            }
            // A successful reduction removes at least one key.
            EXPECT_LT(curve.KeyGetCount(), source.KeyGetCount());
            // Every source key is met within the precision, and the curve
            // outside the span is untouched.
            for (int i = 0; i < source.KeyGetCount(); ++i) {
                // The reduced curve must stay within the precision at every source key time, with
                // 1e-6 of slack for float rounding.
                KTime t = source.KeyGetTime(i);
                EXPECT_NEAR(curve.Evaluate(t), source.KeyGetValue(i), 0.05 + 1e-6) << i;
            }
            // (The incoming slope at the span start is kept as a float.)
            if (!std::isnan(c.start)) {
                // Samples every 0.01 s from 0 s to just under 4 s, skipping the times strictly
                // inside the span.
                std::vector<float> was, is;
                for (double t = 0.0; t < 4.0; t += 0.01) {
                    if (t > c.start && t < c.stop) continue;
                    was.push_back(source.Evaluate(Sec(t)));
                    is.push_back(curve.Evaluate(Sec(t)));
                }
                EXPECT_LE(FloatSteps(was, is), 1.0);
            }
        }
    }
}

// A smooth curve of 1000 cubic auto keys: after reduction it keeps within the
// precision at dense samples between the keys too, with far fewer keys.
TEST(KFCurveFilterKeyReducer, HoldsItsPrecisionOnASmoothCurve) {
    // A smooth mix of sines with a slight drift, keyed every 0.01 s from 0 s to 9.99 s.
    auto f = [](double t) { return 2.0 * std::sin(t * 1.3) + 0.5 * std::cos(t * 3.1) + 0.05 * t; };
    KFCurve source, curve;
    std::vector<KeySpec> keys;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back({i * 0.01, static_cast<float>(f(i * 0.01)), KFCURVE_INTERPOLATION_CUBIC,
                        KFCURVE_TANGENT_AUTO});
    }
    Fill(source, keys);
    Fill(curve, keys);
    // The three precisions run on the same curve object in turn.
    for (double precision : {0.1, 0.01, 0.001}) {
        SCOPED_TRACE(precision);
        Fill(curve, keys);
        KFCurveFilterKeyReducer filter;
        filter.SetPrecision(precision);
        ASSERT_TRUE(filter.Apply(curve));
        double worst = 0.0;
        int hint = 0, sourceHint = 0;
        // 99901 samples 0.0001 s apart up to 9.99 s, the last key. That is a hundred samples per
        // key gap, and none of them falls in extrapolation.
        for (int i = 0; i <= 99900; ++i) {
            KTime t = Sec(i * 0.0001);
            double d = double(curve.Evaluate(t, &hint)) - source.Evaluate(t, &sourceHint);
            worst = std::max(worst, std::fabs(d));
        }
        double kept = curve.KeyGetCount() / 1000.0;
        std::printf("key reducer: precision %g keeps %.1f%% of 1000 keys, worst %.3g\n", precision,
                    100.0 * kept, worst);
        // The worst error over the dense samples may exceed the precision by only one part in a
        // million.
        EXPECT_LE(worst, precision * (1.0 + 1e-6));
        // Fewer than 200 of the 1000 keys may remain.
        EXPECT_LT(kept, 0.2);
    }
}

// ---------------------------------------------------------------------------
// Rotation filters

// A rotation node "R" whose X, Y, Z channels hold the given keys.
struct Rotation {
    // xyz points at the curves created on the X, Y and Z child nodes, in that order.
    KFCurveNode node{"R"};
    KFCurve* xyz[3];

    Rotation(Kind kind, const std::vector<Point> (&channels)[3]) {
        // Marked as a rotation layer. The failure cases relabel a copy as translation to see both
        // filters refuse it.
        node.SetLayerType(KFCN_LAYER_ROTATION);
        const char* names[] = {"X", "Y", "Z"};
        for (int k = 0; k < 3; ++k) {
            KFCurveNode* channel = KNew<KFCurveNode>(names[k]);
            node.Add(channel);
            xyz[k] = channel->CreateCurve();
            Fill(*xyz[k], Keys(kind, channels[k]));
        }
    }
};

// Converts three Euler angles, taken in the given order, to a matrix.
KgeMatrix44 RotationMatrix(double x, double y, double z, EEulerOrder order) {
    KgeMatrix44 m;
    m.SetRotation(KgeTVector(x, y, z), order);
    return m;
}

// Compares only the upper-left 3×3 part, the rotation, and returns its largest absolute
// difference.
double MatrixGap(const KgeMatrix44& a, const KgeMatrix44& b) {
    double gap = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) gap = std::max(gap, std::fabs(a[r][c] - b[r][c]));
    }
    return gap;
}

// Worst rotation-matrix difference, over the keys of `after`, between the
// original curves evaluated at the key time and the filtered key values.
double WorstRotationGap(KFCurve* const before[3], KFCurve* const after[3], EEulerOrder order) {
    // All three after curves are read at after[0]'s key index. This relies on the filter leaving
    // the three channels with their keys at the same times.
    double worst = 0.0;
    for (int i = 0; i < after[0]->KeyGetCount(); ++i) {
        KTime t = after[0]->KeyGetTime(i);
        KgeMatrix44 was = RotationMatrix(before[0]->Evaluate(t), before[1]->Evaluate(t),
                                         before[2]->Evaluate(t), order);
        KgeMatrix44 is = RotationMatrix(after[0]->KeyGetValue(i), after[1]->KeyGetValue(i),
                                        after[2]->KeyGetValue(i), order);
        worst = std::max(worst, MatrixGap(was, is));
    }
    return worst;
}

// Angles in sixteenths of a degree, so that whole turns and the equivalent
// triple are exact in floats. X crosses +-180 back and forth, Y passes
// through 90 (gimbal lock for the orders with Y in the middle) and -90, Z
// winds on. Constant and linear channels have staggered key times (the
// inserted keys are exact there); cubic channels share theirs.
struct RotationCase {
    // channels holds the X, Y and Z key lists.
    const char* name;
    std::vector<Point> channels[3];
};

const std::vector<RotationCase>& RotationCases() {
    // All angles are under 1000 degrees in magnitude, and the staggered case gives each channel
    // its own key count.
    static const std::vector<RotationCase> cases = {
        {"crossing 180",
         {{{0, 170}, {1, -175}, {2, 178.5}, {3, -160}, {4, 175}},
          {{0, 10}, {1, 20}, {2, 30}, {3, 20}, {4, 10}},
          {{0, 0}, {1, 120}, {2, -120}, {3, 0}, {4, 350}}}},
        {"through gimbal lock",
         {{{0, 30}, {1, 40}, {2, 50}, {3, 200}, {4, 10}},
          {{0, 60}, {1, 90}, {2, 120}, {3, 90}, {4, -90}},
          {{0, -20}, {1, 15}, {2, 345}, {3, -170}, {4, 180}}}},
        {"staggered",
         {{{0, 170}, {2, -170}, {4, 179}},
          {{1, 89.5}, {3, 90}},
          {{0.5, 200}, {1.5, -200}, {2.5, 540}, {3.5, -90}}}},
    };
    return cases;
}

TEST(KFCurveFilterEdges, UnrollKeepsEveryRotation) {
    for (Kind kind : kKinds) {
        for (const RotationCase& c : RotationCases()) {
            // The staggered rotations run only on constant and linear curves.
            if (kind == kCubic && std::string(c.name) == "staggered") continue;
            // Even filter orders from 0 to 10 give six orders, which are halved into EEulerOrder
            // values 0 to 5.
            for (int order = 0; order < 12; order += 2) {
                SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name + ", order " +
                             std::to_string(order));
                Rotation before(kind, c.channels), after(kind, c.channels);
                KFCurveFilterUnroll filter;
                filter.SetRotationOrder(order);
                ASSERT_TRUE(filter.Apply(after.node));
                // At every key time of the X channel, the filtered key values must give the
                // original rotation within 1e-9.
                EXPECT_LE(
                    WorstRotationGap(before.xyz, after.xyz, static_cast<EEulerOrder>(order / 2)),
                    1e-9);
                // Neighbouring keys end up within half a turn per angle.
                for (int k = 0; k < 3; ++k) {
                    std::vector<float> v = Values(*after.xyz[k]);
                    for (size_t i = 1; i < v.size(); ++i) {
                        EXPECT_LE(std::fabs(v[i] - v[i - 1]), 180.0f) << k << " " << i;
                    }
                }
            }
        }
    }
}

TEST(KFCurveFilterEdges, GimbalKillerKeepsTheKeyedRotations) {
    for (Kind kind : kKinds) {
        for (const RotationCase& c : RotationCases()) {
            if (kind == kCubic && std::string(c.name) == "staggered") continue;
            for (int order = 0; order < 12; order += 2) {
                SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name + ", order " +
                             std::to_string(order));
                Rotation before(kind, c.channels), after(kind, c.channels);
                KFCurveFilterGimbleKiller filter;
                filter.SetRotationOrder(order);
                ASSERT_TRUE(filter.Apply(after.node));
                // At the original key times the rotation is the same.
                EEulerOrder euler = static_cast<EEulerOrder>(order / 2);
                // Each channel's own original key times are checked, so the staggered times of
                // every axis are covered.
                for (int k = 0; k < 3; ++k) {
                    for (int i = 0; i < before.xyz[k]->KeyGetCount(); ++i) {
                        KTime t = before.xyz[k]->KeyGetTime(i);
                        KgeMatrix44 was =
                            RotationMatrix(before.xyz[0]->Evaluate(t), before.xyz[1]->Evaluate(t),
                                           before.xyz[2]->Evaluate(t), euler);
                        KgeMatrix44 is =
                            RotationMatrix(after.xyz[0]->Evaluate(t), after.xyz[1]->Evaluate(t),
                                           after.xyz[2]->Evaluate(t), euler);
                        EXPECT_LE(MatrixGap(was, is), 1e-9) << t.GetSecondDouble();
                    }
                }
                // Every key written is cubic auto.
                for (int k = 0; k < 3; ++k) {
                    // Keys the filter added, as well as the ones it rewrote, must all be cubic
                    // auto.
                    for (int i = 0; i < after.xyz[k]->KeyGetCount(); ++i) {
                        KFCurveKey key = after.xyz[k]->KeyGet(i);
                        EXPECT_EQ(key.GetInterpolation(), KFCURVE_INTERPOLATION_CUBIC);
                        EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_AUTO);
                    }
                }
            }
        }
    }
}

TEST(KFCurveFilterEdges, RotationFilterFailures) {
    // Single-key channels holding 1, 2 and 3 at 0 s.
    const std::vector<Point> one[3] = {{{0, 1}}, {{0, 2}}, {{0, 3}}};
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kKindNames[kind]);
        // r supplies the one-curve and two-curve inputs. The translation copy is the same node
        // with its layer type changed.
        Rotation r(kind, one), translation(kind, one);
        translation.node.SetLayerType(KFCN_LAYER_TRANSLATION);
        KFCurve* two[] = {r.xyz[0], r.xyz[1]};
        struct Case {
            const char* name;
            std::function<bool(KFCurveFilter&)> apply;
            int unrollCode, killerCode;
        };
        // For one or two curves, both filters fail with error id 2. For a translation node, unroll
        // gives 2 and the gimbal killer gives 3.
        const std::vector<Case> cases = {
            {"one curve", [&](KFCurveFilter& f) { return f.Apply(*r.xyz[0]); }, 2, 2},
            {"two curves", [&](KFCurveFilter& f) { return f.Apply(two, 2); }, 2, 2},
            {"translation node", [&](KFCurveFilter& f) { return f.Apply(translation.node); }, 2, 3},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            KFCurveFilterUnroll unroll;
            KFCurveFilterGimbleKiller killer;
            EXPECT_FALSE(c.apply(unroll));
            EXPECT_EQ(unroll.GetError().GetLastErrorID(), c.unrollCode);
            EXPECT_FALSE(c.apply(killer));
            EXPECT_EQ(killer.GetError().GetLastErrorID(), c.killerCode);
        }
    }
    KFCurveFilterGimbleKiller killer;
    // Reset brings the parameter set to 7 back to 1.
    killer.SetParameter(7);
    killer.Reset();
    EXPECT_EQ(killer.GetParameter(), 1);
}

// ---------------------------------------------------------------------------
// Matrix converter

// A node with T, R and S channels, each with X, Y, Z curves of one kind.
struct Transform {
    KFCurveNode node{"Transform"};
    // Indexed as 3 × channel + axis: T at 0–2, R at 3–5 and S at 6–8.
    KFCurve* curves[9];

    explicit Transform(Kind kind) {
        const char* channels[] = {"T", "R", "S"};
        const char* axes[] = {"X", "Y", "Z"};
        // The nine key lists follow the same indexing. The S Z channel has only one key, at 1 s.
        const std::vector<Point> values[9] = {{{0, 1}, {1, 2}, {2, 3}},
                                              {{0, 0}, {2, 4}},
                                              {{0.5, -1}, {1.5, 1}},
                                              {{0, 10}, {1, 20}, {2, 30}},
                                              {{0, 5}, {2, 45}},
                                              {{0, 0}, {1, 90}},
                                              {{0, 1}, {2, 2}},
                                              {{0, 1}, {1, 1.5}},
                                              {{1, 1}}};
        for (int c = 0; c < 3; ++c) {
            KFCurveNode* channel = KNew<KFCurveNode>(channels[c]);
            node.Add(channel);
            for (int k = 0; k < 3; ++k) {
                KFCurveNode* axis = KNew<KFCurveNode>(axes[k]);
                channel->Add(axis);
                curves[3 * c + k] = axis->CreateCurve();
                Fill(*curves[3 * c + k], Keys(kind, values[3 * c + k]));
            }
        }
    }

    // The whole transform at t under a matrix set: mBefore, times the T, R, S matrix built in the
    // set's rotation order, times mAfter.
    KgeMatrix44 At(KTime t, const KFCurveMatrixSet& set) const {
        auto v = [&](int c) {
            return KgeTVector(curves[c]->Evaluate(t), curves[c + 1]->Evaluate(t),
                              curves[c + 2]->Evaluate(t));
        };
        // v(0), v(3) and v(6) give the translation, rotation and scale vectors.
        return set.mBefore * KgeMatrix44(v(0), v(3), v(6), set.mOrder) * set.mAfter;
    }
};

TEST(KFCurveFilterEdges, MatrixConverter) {
    KFCurveMatrixSet plain, shifted, zyx;
    // shifted differs from plain by a translation in mBefore, and zyx only by its rotation order.
    shifted.mBefore.SetTranslation(KgeTVector(1, 2, 3));
    zyx.mOrder = EEulerOrder::ZYX;
    struct Case {
        const char* name;
        KFCurveMatrixSet source, destination;
        bool force, ok;
        int code;
    };
    const std::vector<Case> cases = {
        {"equal sets", plain, plain, false, false, 1},
        {"equal sets forced", plain, plain, true, true, 0},
        {"before matrix", shifted, plain, false, true, 0},
        {"rotation order", plain, zyx, false, true, 0},
    };
    for (Kind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.name);
            Transform before(kind), after(kind);
            KFCurveFilterMatrixConverter filter;
            filter.SetSourceMatrices(c.source);
            filter.SetDestinationMatrices(c.destination);
            filter.SetForce(c.force);
            ASSERT_EQ(filter.Apply(after.node), c.ok);
            if (!c.ok) {
                EXPECT_EQ(filter.GetError().GetLastErrorID(), c.code);
                continue;
            }
            // At every key the whole transform is the same.
            for (int i = 0; i < after.curves[0]->KeyGetCount(); ++i) {
                // Checked at the key times of the converted T X curve, with a tolerance of 1e-4 on
                // all 16 entries.
                KTime t = after.curves[0]->KeyGetTime(i);
                KgeMatrix44 was = before.At(t, c.source), is = after.At(t, c.destination);
                for (int r = 0; r < 4; ++r) {
                    for (int col = 0; col < 4; ++col) {
                        EXPECT_NEAR(was[r][col], is[r][col], 1e-4) << t.GetSecondDouble();
                    }
                }
            }
        }
        Transform t(kind);
        KFCurveFilterMatrixConverter filter;
        // A single curve is refused with error id 2.
        EXPECT_FALSE(filter.Apply(*t.curves[0]));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), 2);
        // After Delete(2) the node is refused with error id 3, even when forced.
        t.node.Delete(2);
        filter.SetForce(true);
        EXPECT_FALSE(filter.Apply(t.node));
        EXPECT_EQ(filter.GetError().GetLastErrorID(), 3);
    }
}

}  // namespace
