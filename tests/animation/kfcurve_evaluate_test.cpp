// Search, evaluation, tangents and extrapolation of KFCurve, checked against an
// independent De Casteljau reference and against hand-computed tables.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "curve_test_util.h"

namespace {

// Short aliases for the interpolation and tangent flags used in the key tables below.
constexpr uint32_t kConst = KFCURVE_INTERPOLATION_CONSTANT;
constexpr uint32_t kLinear = KFCURVE_INTERPOLATION_LINEAR;
constexpr uint32_t kCubic = KFCURVE_INTERPOLATION_CUBIC;
constexpr uint32_t kUser = KFCURVE_TANGENT_USER;
constexpr uint32_t kAuto = KFCURVE_TANGENT_AUTO;
constexpr uint32_t kTcb = KFCURVE_TANGENT_TCB;

// Reference ------------------------------------------------------------------

double Lerp(double a, double b, double s) {
    // Straight-line blend: s = 0 gives a, s = 1 gives b, and s = 0.25 between 2 and 6 gives 3.
    return a + (b - a) * s;
}

// Evaluates the cubic Bezier with control points p0 to p3 at parameter s by three rounds of Lerp;
// for 1, 4/3, 2, 2 at s = 0.5 the rounds give 7/6, 5/3, 2, then 17/12, 11/6, then 1.625.
double DeCasteljau(double p0, double p1, double p2, double p3, double s) {
    double a = Lerp(p0, p1, s), b = Lerp(p1, p2, s), c = Lerp(p2, p3, s);
    return Lerp(Lerp(a, b, s), Lerp(b, c, s), s);
}

// A cubic key of the reference: its outgoing and incoming derivatives (per
// second) and the weights of the segment that starts at it.
struct RefKey {
    // Key time in seconds and key value; ReferenceValue uses them as the ends of a segment.
    double time;
    double value;
    // Outgoing slope per second; it sets the first inner control value of the segment that starts
    // at this key.
    double right;
    // Incoming slope per second; only read from the end key of a segment, where it sets the second
    // inner control value.
    double left;
    // Handle lengths as fractions of the segment span; at 1/3 the time control points are 0, 1/3,
    // 2/3, 1, which makes time linear in the Bezier parameter.
    double rightWeight = 1.0 / 3.0;
    // Read from the segment's start key, like rightWeight, although it shapes the end of that
    // segment.
    double nextLeftWeight = 1.0 / 3.0;
};

// Picks the segment whose start is the last key at or before t, but never the final key, so times
// before the first key use segment 0 and times at or past the last key use the final segment; at
// least two keys are needed. For "user slopes" at t = 2 s this is keys 1 and 2, span 2, fraction
// 0.5.
double ReferenceValue(const std::vector<RefKey>& keys, double t) {
    size_t i = 0;
    while (i + 2 < keys.size() && keys[i + 1].time <= t) ++i;
    const RefKey& a = keys[i];
    const RefKey& b = keys[i + 1];
    // Keys need strictly increasing times, since span divides the fraction.
    double span = b.time - a.time;
    double fraction = (t - a.time) / span;
    // Time control points 0, wR, 1 - wL, 1: find the parameter by bisection.
    double lo = 0.0, hi = 1.0;
    // Bisection on the time Bezier, which assumes its x grows with the parameter; 60 halvings
    // leave a bracket of 2^-60, below the gap between doubles near 1.
    for (int step = 0; step < 60; ++step) {
        double mid = 0.5 * (lo + hi);
        double x = DeCasteljau(0.0, a.rightWeight, 1.0 - a.nextLeftWeight, 1.0, mid);
        (x < fraction ? lo : hi) = mid;
    }
    // The midpoint of the last bracket is taken as the parameter whose time equals fraction.
    double s = 0.5 * (lo + hi);
    // For "user slopes" on segment 0 (span 1, weights 1/3) the control values are 0, 0 + 3 / 3 =
    // 1, 2 + 1 / 3 and 2.
    return DeCasteljau(a.value, a.value + a.right * span * a.rightWeight,
                       b.value - b.left * span * a.nextLeftWeight, b.value, s);
}

// Compares the curve with the reference at 97 times across the key range;
// returns the first mismatch, or an empty string.
std::string CompareWithReference(KFCurve& curve, const std::vector<RefKey>& keys) {
    double t0 = keys.front().time, t1 = keys.back().time;
    // One hint is carried across the rising sample times, so the hinted search inside Evaluate is
    // exercised as well.
    int hint = 0;
    // 97 samples at equal steps of a 96th of the range, both ends included; for keys from 0 to 3 s
    // the step is 0.03125 s.
    for (int i = 0; i <= 96; ++i) {
        // Each time is computed from i rather than by summing steps, so the last sample lands on
        // the last key.
        double t = t0 + (t1 - t0) * i / 96.0;
        double expected = ReferenceValue(keys, t);
        double actual = curve.Evaluate(Sec(t), &hint);
        // Mixed tolerance: about 1e-4 absolute near zero, growing with the expected value, so 1e-4
        // * (1 + 3) = 4e-4 at a value of 3.
        if (std::fabs(actual - expected) > 1e-4 * (1.0 + std::fabs(expected))) {
            return "at " + std::to_string(t) + " s: curve " + std::to_string(actual) +
                   ", reference " + std::to_string(expected);
        }
    }
    return "";
}

// One curve described twice: as KeySpec entries for Fill and as reference keys with hand-worked
// slopes.
struct ReferenceCase {
    const char* name;
    std::vector<KeySpec> keys;
    std::vector<RefKey> reference;  // derivatives worked out by hand
    float rightWeight = 0.0f;       // when set: key 0 weighted on both sides
    float nextLeftWeight = 0.0f;
};

// Order matters: other tests take entry 1 ("auto") and entry 6 (both weights 1/3) by index.
std::vector<ReferenceCase> ReferenceCases() {
    // In the balance-100 case the middle key's outgoing slope is the next segment's 0.5 and its
    // incoming slope the previous segment's 2; the 100 for its left side sits on key 0. In
    // "weighted", 0.8 * 9999 = 7999.2 and 0.1 * 9999 = 999.9 truncate to 7999 and 999.
    return {
        {"user slopes",
         {{0, 0, kCubic, kUser, 3.0f, -1.0f}, {1, 2, kCubic, kUser, 0.5f, 2.0f}, {3, 3}},
         {{0, 0, 3.0, 3.0}, {1, 2, 0.5, -1.0}, {3, 3, 2.0, 2.0}}},
        // Slopes 2 then 0.5: balance 0 averages them, ends use their one slope.
        {"auto",
         {{0, 0, kCubic, kAuto}, {1, 2, kCubic, kAuto}, {3, 3, kCubic, kAuto}},
         {{0, 0, 2.0, 2.0}, {1, 2, 1.25, 1.25}, {3, 3, 0.5, 0.5}}},
        {"auto balance 100 at both sides of the middle key",
         {{0, 0, kCubic, kAuto, 0, 100}, {1, 2, kCubic, kAuto, 100}, {3, 3, kCubic, kAuto}},
         {{0, 0, 2.0, 2.0}, {1, 2, 0.5, 2.0}, {3, 3, 0.5, 0.5}}},
        // Tension 0.5: half the average at the inner key; ends use (1 - T) times their slope.
        {"TCB tension",
         {{0, 0, kCubic, kTcb, 0.5f}, {1, 2, kCubic, kTcb, 0.5f}, {3, 3, kCubic, kTcb}},
         {{0, 0, 1.0, 1.0}, {1, 2, 0.625, 0.625}, {3, 3, 0.5, 0.5}}},
        // Continuity 0.5, bias 0.2: right 0.5 (1.2 * 1.5 * 2 + 0.8 * 0.5 * 0.5) = 1.9,
        // left 0.5 (1.2 * 0.5 * 2 + 0.8 * 1.5 * 0.5) = 0.9.
        {"TCB continuity and bias",
         {{0, 0, kCubic, kUser, 1.0f, 0.0f}, {1, 2, kCubic, kTcb, 0.0f, 0.5f, 0.2f}, {3, 3}},
         {{0, 0, 1.0, 1.0}, {1, 2, 1.9, 0.9}, {3, 3, 0.0, 0.0}}},
        {"weighted",
         {{0, 0, kCubic, kUser, 3.0f, -1.0f}, {2, 1, kCubic, kUser, 0.0f, 0.0f}},
         // The weights as stored: trunc(w * 9999) * 0.00010001.
         {{0, 0, 3.0, 3.0, 7999 * 0.00010001, 999 * 0.00010001}, {2, 1, -1.0, -1.0}},
         0.8f,
         0.1f},
        {"weighted, both weights 1/3",
         {{0, 0, kCubic, kUser, 3.0f, -1.0f}, {2, 1, kCubic, kUser, 0.0f, 0.0f}},
         {{0, 0, 3.0, 3.0}, {2, 1, -1.0, -1.0}},
         KFCURVE_DEFAULT_WEIGHT,
         KFCURVE_DEFAULT_WEIGHT},
    };
}

// Fills the keys, then for weighted cases marks key 0 weighted on both sides and sets its two
// weights; a rightWeight of 0 leaves the curve unweighted. ASSERT_TRUE here only ends Build, and
// the calling test goes on.
void Build(KFCurve& curve, const ReferenceCase& c) {
    Fill(curve, c.keys);
    if (c.rightWeight > 0.0f) {
        // Changes are made on this local key and reach the curve only through the KeySet below.
        KFCurveKey key = curve.KeyGet(0);
        key.SetWeightedMode(KFCURVE_WEIGHTED_ALL);
        key.SetRightWeight(c.rightWeight);
        key.SetNextLeftWeight(c.nextLeftWeight);
        ASSERT_TRUE(curve.KeySet(0, key));
    }
}

// Besides the sampled shape, each key's left and right derivatives must match the hand-worked
// values to 1e-5.
TEST(KFCurveEvaluate, CubicMatchesDeCasteljauReference) {
    for (const ReferenceCase& c : ReferenceCases()) {
        KFCurve curve;
        Build(curve, c);
        EXPECT_EQ(CompareWithReference(curve, c.reference), "") << c.name;
        for (size_t i = 0; i < c.reference.size(); ++i) {
            EXPECT_NEAR(curve.KeyGetRightDerivative(static_cast<int>(i)), c.reference[i].right,
                        1e-5)
                << c.name << " key " << i;
            EXPECT_NEAR(curve.KeyGetLeftDerivative(static_cast<int>(i)), c.reference[i].left, 1e-5)
                << c.name << " key " << i;
        }
    }
}

TEST(KFCurveEvaluate, ReferenceComparisonCatchesAPlantedFault) {
    // The "auto" case with the middle key's outgoing derivative planted wrong.
    ReferenceCase c = ReferenceCases()[1];
    // A slope off by 0.1 must make the comparison report a mismatch, which shows the tolerance is
    // tight enough to catch such an error.
    c.reference[1].right = 1.35;
    KFCurve curve;
    Build(curve, c);
    EXPECT_NE(CompareWithReference(curve, c.reference), "");
}

// With both weights at the default 1/3 the weighted curve must match the same keys built without
// weighting.
TEST(KFCurveEvaluate, WeightsOfOneThirdEqualUnweighted) {
    KFCurve weighted, plain;
    ReferenceCase c = ReferenceCases()[6];
    Build(weighted, c);
    // A zero rightWeight makes Build skip the weighting step.
    c.rightWeight = 0.0f;
    Build(plain, c);
    for (double t = 0.0; t <= 2.0; t += 0.05) {
        EXPECT_NEAR(weighted.Evaluate(Sec(t)), plain.Evaluate(Sec(t)), 1e-5) << t;
    }
}

// Interpolations ---------------------------------------------------------------

TEST(KFCurveEvaluate, InterpolationsAndSpecialCurves) {
    // One curve per case, a time in seconds and the value Evaluate must return there, compared as
    // floats.
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        double time;
        float expected;
    } cases[] = {
        {"constant holds", {{0, 1, kConst}, {1, 5, kConst}}, 0.9, 1.0f},
        {"constant next", {{0, 1, kConst, KFCURVE_CONSTANT_NEXT}, {1, 5}}, 0.1, 5.0f},
        {"linear", {{0, 1, kLinear}, {2, 5}}, 0.5, 2.0f},
        {"exactly at a key", {{0, 1, kCubic, kUser, 9.0f}, {1, 5}, {2, 0}}, 1.0, 5.0f},
        {"one key before it", {{3, 7}}, -100.0, 7.0f},
        {"one key after it", {{3, 7}}, 100.0, 7.0f},
        {"unknown interpolation", {{0, 1, 0}, {1, 5}}, 0.5, 0.0f},
        // Bezier 1, 4/3, 2, 2 at its middle.
        {"cubic after a linear segment",
         {{0, 0, kLinear}, {1, 1, kCubic, kUser, 1.0f}, {2, 2}},
         1.5,
         1.625f},
    };
    // Worked values: linear gives 1 + (5 - 1) * 0.5 / 2 = 2; the last case is the segment from key
    // 1 (value 1, slope 1, span 1, first handle 4/3) to key 2 (value 2, handle 2) at its middle,
    // 1.625. A single key gives its value at any time, and interpolation 0 gives 0.
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, c.keys);
        EXPECT_FLOAT_EQ(curve.Evaluate(Sec(c.time)), c.expected) << c.name;
    }
    // With no keys, Evaluate falls back to the default value and KeyFind returns -1.
    KFCurve empty;
    empty.SetDefaultValue(2.5f);
    EXPECT_EQ(empty.Evaluate(Sec(1)), 2.5f);
    EXPECT_EQ(empty.KeyFind(Sec(1)), -1.0);
}

// Tangents -----------------------------------------------------------------------

// Keys at 0, 1 and 3 s with values 0, 2, 3: segment slopes 2 and 0.5.
TEST(KFCurveTangents, AutoBalances) {
    // Balances of the middle key and the derivatives it must get, in the 0, 2, 3 key layout above.
    struct Case {
        float rightBalance;  // of the middle key
        float leftBalance;   // of the middle key (kept by key 0)
        double right;
        double left;
    } cases[] = {
        {0, 0, 1.25, 1.25},
        {100, 100, 0.5, 2.0},
        {-100, -100, 2.0, 0.5},
        {50, -50, (0.5 * 2 + 1.5 * 0.5) * 0.5, (1.5 * 0.5 + 0.5 * 2) * 0.5},
        // Beyond 500 the tangent is pushed by ((b - 500) * 0.002)^2 * 1000, upwards
        // when the key's own slope is the greater one.
        {600, 600, (-500 * 0.01 * 2 + 700 * 0.01 * 0.5) * 0.5 - 40,
         (-500 * 0.01 * 0.5 + 700 * 0.01 * 2) * 0.5 + 40},
        {-600, -600, (700 * 0.01 * 2 - 500 * 0.01 * 0.5) * 0.5 + 40,
         (700 * 0.01 * 0.5 - 500 * 0.01 * 2) * 0.5 - 40},
    };
    // The right derivative weights the incoming slope 2 by 1 - b/100 and the outgoing 0.5 by 1 +
    // b/100, then halves the sum; the left one swaps the weights. At 50 this gives (0.5 * 2 + 1.5
    // * 0.5) / 2 = 0.875. At 600 the push is (100 * 0.002)^2 * 1000 = 40, so right is -3.25 - 40 =
    // -43.25 and left 5.75 + 40 = 45.75; at -600 the two swap.
    for (const Case& c : cases) {
        KFCurve curve;
        // Key 0's second datum holds the middle key's left balance; the middle key's first datum
        // holds its right balance.
        Fill(curve, {{0, 0, kCubic, kAuto, 0, c.leftBalance},
                     {1, 2, kCubic, kAuto, c.rightBalance},
                     {3, 3, kCubic, kAuto}});
        EXPECT_NEAR(curve.KeyGetRightDerivative(1), c.right, 1e-4) << c.rightBalance;
        EXPECT_NEAR(curve.KeyGetLeftDerivative(1), c.left, 1e-4) << c.leftBalance;
    }
}

TEST(KFCurveTangents, UserBreakAndNeighbours) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        int key;
        double left;
        double right;
    } cases[] = {
        {"user: right slope in the key, left slope in the key before",
         {{0, 0, kCubic, kUser, 1, 4}, {1, 1, kCubic, kUser, 7, 0}, {2, 0}},
         1,
         4,
         7},
        {"break keeps both sides",
         {{0, 0, kCubic, kUser, 1, -4}, {1, 1, kCubic, KFCURVE_TANGENT_USER_BREAK, 7, 0}, {2, 0}},
         1,
         -4,
         7},
        {"constant segment has no slope", {{0, 0, kConst}, {1, 1, kConst}, {2, 0}}, 1, 0, 0},
        {"linear segments", {{0, 0, kLinear}, {1, 1, kLinear}, {3, 0}}, 1, 1, -0.5},
        {"first key: left is the right one", {{0, 0, kCubic, kUser, 3, 0}, {1, 1}}, 0, 3, 3},
        {"last key: right is the left one", {{0, 0, kCubic, kUser, 3, -2}, {1, 1}}, 1, -2, -2},
        {"user key after a TCB key uses its own slope",
         {{0, 0, kCubic, kTcb, 0, 5, 0}, {1, 1, kCubic, kUser, 6, 0}, {2, 0}},
         1,
         6,
         6},
        {"last user key after a TCB key uses its own slope",
         {{0, 0, kCubic, kTcb, 0, 5, 0}, {1, 1, kCubic, kUser, 6, 0}},
         1,
         6,
         6},
        // A break key after a TCB key: the left form with the TCB key's parameters
        // (tension 0.5, bias 0.5; slopes -1 and 1).
        {"break key after a TCB key",
         {{0, 0, kCubic, kUser},
          {1, 1, kCubic, kTcb, 0.5f, 0, 0.5f},
          {2, 0, kCubic, KFCURVE_TANGENT_USER_BREAK, 2, 0},
          {3, 1}},
         2,
         0.5 * 0.5 * (1.5 * -1 + 0.5 * 1),
         2},
        {"linear key after a cubic user key: the slope kept for it",
         {{0, 0, kCubic, kUser, 1, 4}, {1, 1, kLinear}, {2, 0}},
         1,
         4,
         -1},
    };
    // Linear segments give (1 - 0) / 1 = 1 in and (0 - 1) / 2 = -0.5 out. The break key after a
    // TCB key expects 0.25 * (-1.5 + 0.5) = -0.25 on its left. In the user cases the left slope
    // comes from the previous key's second datum (4 or -4) and the right one from the key's own
    // first datum (7).
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, c.keys);
        EXPECT_NEAR(curve.KeyGetLeftDerivative(c.key), c.left, 1e-5) << c.name;
        EXPECT_NEAR(curve.KeyGetRightDerivative(c.key), c.right, 1e-5) << c.name;
    }
}

TEST(KFCurveTangents, TcbEndKeysAndProcessSwitch) {
    // Slopes 2 and 0.5; T 0.2, C 0.1, B 0.3 on every key.
    KFCurve curve;
    Fill(curve, {{0, 0, kCubic, kTcb, 0.2f, 0.1f, 0.3f},
                 {1, 2, kCubic, kTcb, 0.2f, 0.1f, 0.3f},
                 {3, 3, kCubic, kTcb, 0.2f, 0.1f, 0.3f}});
    // Expected values: the end keys get 1.008 and 0.468 on both sides; the inner key gets 0.4 *
    // 3.175 = 1.27 on the right and 0.4 * 2.725 = 1.09 on the left.
    double first = 0.8 * 0.7 * 0.9 * 2;
    double last = 0.8 * 1.3 * 0.9 * 0.5;
    double innerRight = 0.5 * 0.8 * (1.3 * 1.1 * 2 + 0.7 * 0.9 * 0.5);
    double innerLeft = 0.5 * 0.8 * (1.3 * 0.9 * 2 + 0.7 * 1.1 * 0.5);
    EXPECT_NEAR(curve.KeyGetRightDerivative(0), first, 1e-5);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(0), first, 1e-5);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), innerRight, 1e-5);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(1), innerLeft, 1e-5);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(2), last, 1e-5);
    EXPECT_NEAR(curve.KeyGetRightDerivative(2), last, 1e-5);
    // The switch is set on the class, not on this curve, so both reads happen before it is turned
    // off again and it cannot reach later tests. With it on, key 1's left derivative must equal
    // its right one, while the last key's is unchanged.
    KFCurve::SetTCBRightAsLeft(true);
    double switchedLeft = curve.KeyGetLeftDerivative(1);
    double switchedLast = curve.KeyGetLeftDerivative(2);
    KFCurve::SetTCBRightAsLeft(false);
    EXPECT_NEAR(switchedLeft, innerRight, 1e-5);
    EXPECT_NEAR(switchedLast, last, 1e-5);
}

// Search ---------------------------------------------------------------------------

TEST(KFCurveSearch, KeyFindWalksFromTheHint) {
    // Keys at 0, 1, 2 and 4 s.
    struct Case {
        // Starting hint, time in seconds, the expected fractional key index and the hint KeyFind
        // must leave behind.
        int hint;
        double time;
        double index;
        int hintAfter;
    } cases[] = {
        {0, 0.0, 0.0, 0},   {0, 0.5, 0.5, 1}, {0, 3.0, 2.5, 3},  {1, 1.0, 1.0, 1},
        {3, 0.25, 0.25, 0}, {3, 1.0, 1.0, 1}, {2, 1.5, 1.5, 1},  {0, 5.0, 3.5, 4},
        {3, -1.0, -0.5, 0}, {9, 4.0, 3.0, 3}, {-5, 4.0, 3.0, 3}, {2, 4.0, 3.0, 3},
    };
    // Between keys 2 (2 s) and 3 (4 s), 3 s gives 2 + 1 / 2 = 2.5, and 5 s past the end gives 3.5;
    // hints of 9 and -5 lie outside the four keys and must still give 3.0 at the last key's time.
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, {{0, 0}, {1, 1}, {2, 2}, {4, 4}});
        // KeyFind reads and updates the hint through this pointer.
        int hint = c.hint;
        EXPECT_NEAR(curve.KeyFind(Sec(c.time), &hint), c.index, 1e-12)
            << "hint " << c.hint << " time " << c.time;
        EXPECT_EQ(hint, c.hintAfter) << "hint " << c.hint << " time " << c.time;
    }
}

// ASSERT_EQ demands bit-equal results, so the carried hint must not change any value. The times
// run from before the first key (0 s) to past the last (19.9 s).
TEST(KFCurveSearch, HintedRunGivesTheSameValues) {
    // Sampling increasing times with one hint gives the same values as without.
    KFCurve curve;
    for (int i = 0; i < 200; ++i) {
        // Appends key i at i * 0.1 s with a sine value, cubic and auto.
        curve.KeySet(i, Sec(i * 0.1), std::sin(i * 0.3f), kCubic, kAuto);
    }
    int hint = 0;
    for (double t = -0.5; t < 21.0; t += 1.0 / 30) {
        // A fresh zero hint on each call gives the result to compare with.
        int fresh = 0;
        ASSERT_EQ(curve.Evaluate(Sec(t), &hint), curve.Evaluate(Sec(t), &fresh)) << t;
    }
}

// Extrapolation ----------------------------------------------------------------------

// Keys at 1 s (value 0) and 3 s (value 4), linear: period 2 s.
TEST(KFCurveExtrapolation, ModesAndRepetitionCounts) {
    // The mode and count go to both ends; the time is in seconds.
    struct Case {
        const char* name;
        int mode;
        int count;
        double time;
        float expected;
    } cases[] = {
        {"constant before", KFCURVE_EXTRAPOLATION_CONSTANT, 0, -5, 0},
        {"constant after", KFCURVE_EXTRAPOLATION_CONSTANT, 0, 9, 4},
        {"repetition after", KFCURVE_EXTRAPOLATION_REPETITION, 2, 3.5, 1},
        {"repetition after, second period", KFCURVE_EXTRAPOLATION_REPETITION, 2, 6.5, 3},
        {"repetition after, period end", KFCURVE_EXTRAPOLATION_REPETITION, 2, 7, 4},
        {"repetition after, past two periods", KFCURVE_EXTRAPOLATION_REPETITION, 2, 7.5, 4},
        {"repetition before", KFCURVE_EXTRAPOLATION_REPETITION, 2, 0.5, 3},
        {"repetition before, past two periods", KFCURVE_EXTRAPOLATION_REPETITION, 2, -3.5, 0},
        {"repetition, count 0", KFCURVE_EXTRAPOLATION_REPETITION, 0, 3.5, 4},
        {"repetition unlimited", KFCURVE_EXTRAPOLATION_REPETITION, -1, 1003.5, 1},
        {"repetition, count times period beyond 64 bits", KFCURVE_EXTRAPOLATION_REPETITION, INT_MAX,
         1e6 + 1.5, 1},
        {"mirror after", KFCURVE_EXTRAPOLATION_MIRROR_REPETITION, 3, 3.5, 3},
        {"mirror after, second period", KFCURVE_EXTRAPOLATION_MIRROR_REPETITION, 3, 5.5, 1},
        {"mirror after, odd period end", KFCURVE_EXTRAPOLATION_MIRROR_REPETITION, 3, 5, 0},
        {"mirror before", KFCURVE_EXTRAPOLATION_MIRROR_REPETITION, 3, 0.5, 1},
        {"mirror before, second period", KFCURVE_EXTRAPOLATION_MIRROR_REPETITION, 3, -1.5, 3},
        {"keep slope after", KFCURVE_EXTRAPOLATION_KEEP_SLOPE, -1, 5, 8},
        {"keep slope before", KFCURVE_EXTRAPOLATION_KEEP_SLOPE, -1, 0, -2},
        {"keep slope held after one period", KFCURVE_EXTRAPOLATION_KEEP_SLOPE, 1, 9, 8},
        {"keep slope held before one period", KFCURVE_EXTRAPOLATION_KEEP_SLOPE, 1, -4, -4},
        {"keep slope, count 0", KFCURVE_EXTRAPOLATION_KEEP_SLOPE, 0, 5, 4},
        {"unknown mode", 7, 5, 5, 4},
    };
    // Inside the keys the value is 2 * (t - 1). Repetition maps 3.5 s to 1.5 s, value 1, and 1e6 +
    // 1.5 s likewise; past two periods (after 7 s) the last value 4 holds. Mirror reflects 3.5 s
    // to 2.5 s, value 3. Keep slope goes on at 2 per second, so 5 s gives 8; with count 1 it stops
    // one period out, so 9 s also gives 8 and -4 s gives the value at -1 s, -4.
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, {{1, 0, kLinear}, {3, 4, kLinear}});
        curve.SetPreExtrapolation(c.mode);
        curve.SetPreExtrapolationCount(c.count);
        curve.SetPostExtrapolation(c.mode);
        curve.SetPostExtrapolationCount(c.count);
        EXPECT_NEAR(curve.Evaluate(Sec(c.time)), c.expected, 1e-4) << c.name;
    }
}

// One curve is reused; each pass overwrites all four extrapolation settings.
TEST(KFCurveExtrapolation, ExtremeTimesStayFinite) {
    KFCurve curve;
    Fill(curve, {{1, 0, kCubic, kAuto}, {3, 4, kCubic, kAuto}});
    for (int mode = 1; mode <= 4; ++mode) {
        for (int count : {-1, 0, 2, INT_MAX, INT_MIN}) {
            curve.SetPreExtrapolation(mode);
            curve.SetPreExtrapolationCount(count);
            curve.SetPostExtrapolation(mode);
            curve.SetPostExtrapolationCount(count);
            // At INT64_MIN the distance to the keys does not fit in 64 bits. Every mode but keep
            // slope must still give a finite value between the key values 0 and 4; keep slope is
            // exempt from both checks.
            for (int64_t t : {INT64_MIN, INT64_MIN + 1, int64_t(0), INT64_MAX}) {
                float v = curve.Evaluate(KTime(t));
                EXPECT_TRUE(std::isfinite(v) || mode == KFCURVE_EXTRAPOLATION_KEEP_SLOPE)
                    << mode << " " << count << " " << t;
                if (mode != KFCURVE_EXTRAPOLATION_KEEP_SLOPE) {
                    EXPECT_GE(v, 0.0f);
                    EXPECT_LE(v, 4.0f);
                }
            }
        }
    }
}

// Removal ------------------------------------------------------------------------------

TEST(KFCurveRemove, FollowingKeyKeepsItsIncomingShape) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        bool weighted;  // the removed key carries a next-left weight for its successor
    } cases[] = {
        {"user",
         {{0, 0, kCubic, kUser, 1, 0}, {1, 3, kCubic, kUser, 2, -3}, {2, 1, kCubic, kUser}},
         false},
        {"user, weighted",
         {{0, 0, kCubic, kUser, 1, 0}, {1, 3, kCubic, kUser, 2, -3}, {2, 1}},
         true},
        {"auto balance",
         {{0, 0, kCubic, kAuto}, {1, 3, kCubic, kAuto, 0, 100}, {2, 1, kCubic, kAuto}},
         false},
    };
    // Key 2's incoming derivative and key 1's next-left balance are captured before key 1 is
    // removed; afterwards key 0 precedes the old key 2.
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, c.keys);
        if (c.weighted) {
            // Key 1 is weighted on its next-left side at 0.7, so after removal key 0 must carry
            // that weight and mode bit.
            curve.KeySetWeightedMode(1, KFCURVE_WEIGHTED_NEXT_LEFT);
            curve.KeySetDataFixed(1, KFCURVE_DATA_NEXT_LEFT_WEIGHT, 0.7f);
        }
        double left = curve.KeyGetLeftDerivative(2);
        float balance = curve.KeyGet(1).GetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO);
        ASSERT_TRUE(curve.KeyRemove(1)) << c.name;
        ASSERT_EQ(curve.KeyGetCount(), 2);
        KFCurveKey before = curve.KeyGet(0);
        // For an auto successor the balance moved to key 0 is compared; otherwise the successor's
        // left derivative must be unchanged.
        if (c.keys[2].tangent == kAuto) {
            EXPECT_EQ(before.GetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO), balance) << c.name;
        } else {
            EXPECT_NEAR(curve.KeyGetLeftDerivative(1), left, 1e-6) << c.name;
        }
        EXPECT_EQ(before.GetWeightedMode() & KFCURVE_WEIGHTED_NEXT_LEFT,
                  c.weighted ? KFCURVE_WEIGHTED_NEXT_LEFT : 0u)
            << c.name;
        // Raw weights are fixed point out of 9999: 0.7 gives trunc(6999.3) = 6999, and the default
        // 1/3 gives 3333.
        EXPECT_EQ(before.GetDataFixedRaw(KFCURVE_DATA_NEXT_LEFT_WEIGHT), c.weighted ? 6999 : 3333)
            << c.name;
        // The key's own outgoing side is untouched.
        EXPECT_EQ(before.GetDataFloat(0), c.keys[0].d0) << c.name;
    }
}

}  // namespace
