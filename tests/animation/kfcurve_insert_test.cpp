// Shape-preserving key insertion: the curve must read the same at every time
// after keys are inserted, whatever the interpolations and tangent types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "curve_test_util.h"

namespace {

// Short names for the interpolation and tangent flags keep each key of the case tables below on
// one line.
constexpr uint32_t kConst = KFCURVE_INTERPOLATION_CONSTANT;
constexpr uint32_t kLinear = KFCURVE_INTERPOLATION_LINEAR;
constexpr uint32_t kCubic = KFCURVE_INTERPOLATION_CUBIC;
constexpr uint32_t kUser = KFCURVE_TANGENT_USER;
constexpr uint32_t kBreak = KFCURVE_TANGENT_USER_BREAK;
constexpr uint32_t kAuto = KFCURVE_TANGENT_AUTO;
constexpr uint32_t kTcb = KFCURVE_TANGENT_TCB;

// Dense sample times over the keys and one second beyond each end, with the
// key times and the insertion times themselves.
std::vector<KTime> SampleTimes(KFCurve& curve, const std::vector<double>& inserted) {
    // The window runs from one second before the first key to one second after the last, so both
    // extrapolated ends are sampled. Inserted times outside the keys widen it further, each with
    // its own one-second margin. The curve needs at least one key, since key 0 is read
    // unconditionally.
    double t0 = curve.KeyGetTime(0).GetSecondDouble() - 1.0;
    double t1 = curve.KeyGetTime(curve.KeyGetCount() - 1).GetSecondDouble() + 1.0;
    for (double t : inserted) {
        t0 = std::min(t0, t - 1.0);
        t1 = std::max(t1, t + 1.0);
    }
    std::vector<KTime> times;
    // 4001 evenly spaced times with both window ends included; a window from -1 s to 3 s puts them
    // 0.001 s apart.
    for (int i = 0; i <= 4000; ++i) times.push_back(Sec(t0 + (t1 - t0) * i / 4000.0));
    // The old key times and the insertion times are added exactly, because the grid would rarely
    // land on them. This makes the check read the curve right at the keys that existed and at the
    // keys that KeyInsert adds.
    for (int i = 0; i < curve.KeyGetCount(); ++i) times.push_back(curve.KeyGetTime(i));
    for (double t : inserted) times.push_back(Sec(t));
    // Sorted so that the samples run forward in time. Duplicates are kept and are simply sampled
    // twice.
    std::sort(times.begin(), times.end());
    return times;
}

// Evaluates the curve at each time in order and passes one shared hint variable to every call. The
// same times are used before and after insertion, so the two result vectors match up index by
// index.
std::vector<double> Sample(KFCurve& curve, const std::vector<KTime>& times) {
    std::vector<double> values;
    int hint = 0;
    for (KTime t : times) values.push_back(curve.Evaluate(t, &hint));
    return values;
}

// Largest difference over the samples, as a multiple of the value range.
// Values are floats: a difference of one float step at the largest magnitude
// is the finest the curve can show, so that floor is reported apart.
struct Drift {
    double relative;  // largest difference / value range
    double steps;     // largest difference in float steps of the largest value
};

// before must be non-empty, because its extremes are dereferenced, and after must be at least as
// long as before.
Drift Compare(const std::vector<double>& before, const std::vector<double>& after) {
    auto [low, high] = std::minmax_element(before.begin(), before.end());
    // The floor keeps a flat curve from dividing by zero. With a range of 1e-30, any real drift
    // shows as a huge relative value, so only the float-step test can pass it.
    double range = std::max(*high - *low, 1e-30);
    double magnitude = std::max(std::fabs(*low), std::fabs(*high));
    // One float step at the largest magnitude. For values in [-5, 10] the range is 15 and a step
    // is 10 × 1.19e-7 ≈ 1.19e-6, so a drift of 2.4e-6 reads as 1.6e-7 of the range and 2 steps.
    // FLT_MIN keeps the step above zero for a curve that is zero everywhere.
    double step = std::max(magnitude * FLT_EPSILON, double(FLT_MIN));
    double worst = 0.0;
    for (size_t i = 0; i < before.size(); ++i) {
        worst = std::max(worst, std::fabs(after[i] - before[i]));
    }
    return Drift{worst / range, worst / step};
}

// Weight settings for one key: the weighted-mode flags, the key's own right weight, and the
// next-left weight it stores for the segment that follows it.
struct WeightSpec {
    uint32_t mode;
    float right, nextLeft;
};

// One table row: the keys, the times to insert, one extrapolation mode used at both ends, optional
// weights and the drift tolerance.
struct InsertCase {
    const char* name;
    std::vector<KeySpec> keys;
    std::vector<double> inserted;
    int extrapolation = KFCURVE_EXTRAPOLATION_CONSTANT;
    // Applied to the keys in index order. When the list is shorter than the keys, the remaining
    // keys keep what Fill gave them.
    std::vector<WeightSpec> weights = {};  // per key, when given
    // Allowed drift beyond one float step, as a share of the value range.
    // Weights are stored in steps of 0.0001, so the pieces of a weighted
    // segment can only approach the exact split.
    double allowed = 1e-9;
};

// The keys are filled first, because the weight setters address keys that already exist by their
// index. The same extrapolation mode and count of -1 are then set at both ends.
void Build(KFCurve& curve, const InsertCase& c) {
    Fill(curve, c.keys);
    for (size_t i = 0; i < c.weights.size(); ++i) {
        int k = static_cast<int>(i);
        curve.KeySetWeightedMode(k, c.weights[i].mode);
        curve.KeySetDataFixed(k, KFCURVE_DATA_RIGHT_WEIGHT, c.weights[i].right);
        curve.KeySetDataFixed(k, KFCURVE_DATA_NEXT_LEFT_WEIGHT, c.weights[i].nextLeft);
    }
    curve.SetPreExtrapolation(c.extrapolation);
    curve.SetPostExtrapolation(c.extrapolation);
    curve.SetPreExtrapolationCount(-1);
    curve.SetPostExtrapolationCount(-1);
}

// Built once, on the first call, and returned by reference. The function-local static keeps the
// vectors alive for the whole run.
const std::vector<InsertCase>& Cases() {
    // Each key lists its time, value and interpolation. After that comes either the constant mode
    // or a tangent mode followed by up to three data values: slopes, balances or TCB parameters.
    // The insertion times reach before the first key and past the last one. The KEEP_SLOPE rows
    // therefore also check the extrapolated stretches.
    static const std::vector<InsertCase> cases = {
        {"constant standard",
         {{0, 1, kConst}, {1, 3, kConst}, {2, -2, kConst}},
         {0.25, 0.5, 1.5, -0.5, 2.5}},
        {"constant next",
         {{0, 1, kConst, KFCURVE_CONSTANT_NEXT}, {1, 3, kConst}, {2, -2, kConst}},
         {0.25, 0.75, 1.5}},
        {"linear", {{0, 0, kLinear}, {1, 10, kLinear}, {3, -5, kLinear}}, {0.75, 1.3, 2.9}},
        {"linear keep slope",
         {{0, 0, kLinear}, {1, 10, kLinear}, {3, -5, kLinear}},
         {-0.5, 0.75, 3.5},
         KFCURVE_EXTRAPOLATION_KEEP_SLOPE},
        {"cubic user",
         {{0, 0, kCubic, kUser, 3, -2}, {1, 4, kCubic, kUser, 1, 5}, {2, 1, kCubic, kUser, 0, 0}},
         {0.1, 0.5, 0.9, 1.25}},
        {"cubic user break",
         {{0, 0, kCubic, kBreak, 3, -2}, {1, 4, kCubic, kBreak, 8, 5}, {2, 1, kCubic, kBreak}},
         {0.5, 1.5}},
        {"cubic auto",
         {{0, 0, kCubic, kAuto},
          {1, 4, kCubic, kAuto},
          {2.5, 1, kCubic, kAuto},
          {3, 7, kCubic, kAuto},
          {4, 2, kCubic, kAuto}},
         {0.5, 1.75, 2.75, 3.2, 3.9}},
        {"cubic auto balanced",
         {{0, 0, kCubic, kAuto, 40, -30},
          {1, 4, kCubic, kAuto, 100, 600},
          {2, 1, kCubic, kAuto, -100, 0}},
         {0.3, 1.6}},
        {"cubic TCB",
         {{0, 0, kCubic, kTcb, 0.2f, 0.5f, -0.3f},
          {1, 4, kCubic, kTcb, -0.4f, 0.3f, 0.6f},
          {2, 1, kCubic, kTcb, 0.1f, -0.7f, 0.2f},
          {3, 5, kCubic, kTcb, 0.f, 0.4f, 0.f},
          {4, 3, kCubic, kTcb}},
         {2.5}},
        {"cubic TCB everywhere",
         {{0, 0, kCubic, kTcb, 0.2f, 0.5f, -0.3f},
          {1, 4, kCubic, kTcb, -0.4f, 0.3f, 0.6f},
          {2, 1, kCubic, kTcb, 0.1f, -0.7f, 0.2f},
          {3, 5, kCubic, kTcb, 0.f, 0.4f, 0.f},
          {4, 3, kCubic, kTcb}},
         {-1, 0.5, 1.5, 3.5, 5},
         KFCURVE_EXTRAPOLATION_KEEP_SLOPE},
        {"cubic weighted",
         {{0, 0, kCubic, kUser, 3, -2}, {1, 4, kCubic, kUser, 1, 5}, {2, 1, kCubic, kUser}},
         {0.2, 0.5, 0.8, 1.4},
         KFCURVE_EXTRAPOLATION_CONSTANT,
         {{KFCURVE_WEIGHTED_ALL, 0.6f, 0.1f}, {KFCURVE_WEIGHTED_RIGHT, 0.2f, 0.5f}},
         5e-5},
        {"cubic weighted auto",
         {{0, 0, kCubic, kAuto}, {1, 4, kCubic, kAuto}, {2, 1, kCubic, kAuto}},
         {0.5, 1.5},
         KFCURVE_EXTRAPOLATION_CONSTANT,
         {{KFCURVE_WEIGHTED_ALL, 0.25f, 0.45f}, {KFCURVE_WEIGHTED_ALL, 0.5f, 0.5f}},
         5e-5},
        {"mixed",
         {{0, 2, kConst},
          {1, 5, kCubic, kAuto},
          {2, 1, kLinear},
          {3, 4, kCubic, kTcb, 0.3f, 0.2f},
          {4, 0, kCubic, kTcb, 0.f, -0.5f, 0.4f},
          {5, 3, kCubic, kBreak, 2, -1},
          {6, 6, kConst, KFCURVE_CONSTANT_NEXT},
          {7, 2, kCubic, kAuto},
          {8, 1, kCubic, kAuto}},
         {-0.5, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 9}},
        {"mixed keep slope",
         {{0, 2, kCubic, kAuto},
          {1, 5, kLinear},
          {2, 1, kCubic, kTcb, 0.f, 0.6f},
          {3, 4, kCubic, kAuto},
          {4, 0, kConst},
          {5, 3, kCubic, kAuto}},
         {-2, 0.5, 1.5, 2.5, 3.5, 4.5, 7},
         KFCURVE_EXTRAPOLATION_KEEP_SLOPE},
    };
    return cases;
}

TEST(KFCurveKeyInsert, LeavesEveryCurveShapeUnchanged) {
    for (const InsertCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        Build(curve, c);
        // The sample times are fixed before insertion and reused after it, so every time at which
        // a key is added is already among them.
        std::vector<KTime> times = SampleTimes(curve, c.inserted);
        std::vector<double> before = Sample(curve, times);
        std::vector<KTime> inserted;
        for (double t : c.inserted) inserted.push_back(Sec(t));
        // Sorted into ascending order before being handed to KeyInsert together with their count.
        std::sort(inserted.begin(), inserted.end());
        ASSERT_TRUE(curve.KeyInsert(inserted.data(), static_cast<int>(inserted.size())));
        // No insertion time in the table equals a key time or another insertion time, so each one
        // adds exactly one key. For example, "constant standard" goes from 3 keys to 8.
        EXPECT_EQ(curve.KeyGetCount(), static_cast<int>(c.keys.size() + inserted.size()));
        Drift drift = Compare(before, Sample(curve, times));
        // The drift of every row is printed, whether it passes or not, to show how close each row
        // sits to its tolerance.
        std::printf("%-24s drift %.3g of range, %.3g float steps\n", c.name, drift.relative,
                    drift.steps);
        // A row passes if either bound holds: the drift is within its allowed share of the range,
        // or it is at most one float step. The weighted rows allow 5e-5 of the range because their
        // weights are quantised.
        EXPECT_TRUE(drift.relative <= c.allowed || drift.steps <= 1.0)
            << drift.relative << " of the range, " << drift.steps << " float steps";
    }
}

// Random curves mixing every interpolation and tangent kind (balances, TCB
// parameters, breaks), with random insertion times inside, before and after
// the keys, under every extrapolation mode that insertion keeps.
TEST(KFCurveKeyInsert, RandomMixedCurvesKeepTheirShape) {
    // A linear congruential generator with a fixed seed. All 500 rounds are the same on every run,
    // so a round number shown by the trace can be reproduced.
    uint32_t state = 12345;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits of the state, then reduces the result into [0, n). n must be
        // positive.
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    // Returns one of 10001 evenly spaced values from lo to hi, with both ends included; real(-1,
    // 1) moves in steps of 0.0002.
    auto real = [&next](double lo, double hi) { return lo + (hi - lo) * next(10001) / 10000.0; };
    // Cubic appears three times out of five entries, so about three keys in five are cubic.
    const uint32_t interpolations[] = {kConst, kLinear, kCubic, kCubic, kCubic};
    const uint32_t tangents[] = {kAuto, kTcb, kUser, kBreak, KFCURVE_TANGENT_AUTO_BREAK};
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        std::vector<KeySpec> keys;
        double t = real(-2, 2);
        for (int i = 0, n = 1 + next(9); i < n; ++i) {
            // The time, a value in [-10, 10] and an interpolation; the tangent slot starts at 0.
            KeySpec k{t, static_cast<float>(real(-10, 10)), interpolations[next(5)], 0};
            // Constant keys take CONSTANT_NEXT or nothing, with equal odds.
            if (k.interpolation == kConst) k.tangent = next(2) ? KFCURVE_CONSTANT_NEXT : 0;
            if (k.interpolation == kCubic) {
                k.tangent = tangents[next(5)];
                bool tcb = k.tangent == kTcb;
                // TCB keys get parameters in [-1, 1]. The other tangent kinds get d0 and d1 in
                // [-200, 200], which gives steep slopes or strong balances. Every cubic key gets
                // d2 in [-1, 1].
                k.d0 = static_cast<float>(tcb ? real(-1, 1) : real(-200, 200));
                k.d1 = static_cast<float>(tcb ? real(-1, 1) : real(-200, 200));
                k.d2 = static_cast<float>(real(-1, 1));
                // Half of the auto keys get zero d0 and d1, so auto keys both with and without
                // balances appear.
                if (k.tangent == kAuto && next(2)) k.d0 = k.d1 = 0.0f;
            }
            keys.push_back(k);
            // Keys are 0.05 s to 1.5 s apart and strictly increasing. After the loop, t lies one
            // gap past the last key.
            t += real(0.05, 1.5);
        }
        KFCurve curve;
        Fill(curve, keys);
        int mode = next(2) ? KFCURVE_EXTRAPOLATION_CONSTANT : KFCURVE_EXTRAPOLATION_KEEP_SLOPE;
        curve.SetPreExtrapolation(mode);
        curve.SetPostExtrapolation(mode);
        curve.SetPreExtrapolationCount(-1);
        curve.SetPostExtrapolationCount(-1);
        std::vector<double> inserted;
        // Insertion times fall from -4 s to 2 s past t. Since the first key lies in [-2, 2], they
        // can land before, among and after the keys.
        for (int i = 0, n = 1 + next(12); i < n; ++i) inserted.push_back(real(-4, t + 2));
        std::sort(inserted.begin(), inserted.end());
        std::vector<KTime> times;
        for (double s : inserted) {
            // real() can repeat values, and equal seconds give equal KTimes. Only strictly
            // increasing times are passed on, so KeyInsert never gets the same time twice. The key
            // count is not checked, because an insertion time is not kept off the key times.
            if (times.empty() || times.back() < Sec(s)) times.push_back(Sec(s));
        }
        // The samples use the full sorted list of insertion times, duplicates included.
        std::vector<KTime> samples = SampleTimes(curve, inserted);
        std::vector<double> before = Sample(curve, samples);
        ASSERT_TRUE(curve.KeyInsert(times.data(), static_cast<int>(times.size())));
        // New values and slopes are rounded to floats, and the rounding of a
        // slope grows over a long segment: a few float steps at most.
        Drift drift = Compare(before, Sample(curve, samples));
        // Five float steps are allowed here, against one in the table test.
        EXPECT_TRUE(drift.relative <= 1e-9 || drift.steps <= 5.0)
            << drift.relative << " of the range, " << drift.steps << " float steps";
    }
}

}  // namespace
