// Key storage, key setters and change events of KFCurve.
#include "animation/kfcurve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/kalloc.h"
#include "base/kmemory.h"
#include "curve_test_util.h"

namespace {

TEST(KFCurveStorage, KeysSurviveGrowthAndRemovalAcrossBlocks) {
    // 1700 keys cross 68 blocks and one growth of the block table (1600 keys).
    KFCurve curve;
    // Key i sits at 1000 × (i + 1) ticks with value i, so every key comes strictly after the
    // previous one and its value names its original index.
    const int n = 1700;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(curve.KeySet(i, KTime(1000 * (i + 1)), static_cast<float>(i),
                                 KFCURVE_INTERPOLATION_LINEAR));
    }
    ASSERT_EQ(curve.KeyGetCount(), n);
    // Remove one key in the first block, one on a block edge and the last one.
    for (int index : {3, 24, 49, n - 4}) ASSERT_TRUE(curve.KeyRemove(index));
    // KeyRemove shifts the later keys down, so each index applies to the list left by the removals
    // before it. The expected list is erased in the same order to mirror that shift. After three
    // removals, n - 4 is the last of 1697 keys.
    std::vector<int> expected;
    for (int i = 0; i < n; ++i) expected.push_back(i);
    for (int index : {3, 24, 49, n - 4}) expected.erase(expected.begin() + index);
    ASSERT_EQ(curve.KeyGetCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        ASSERT_EQ(curve.KeyGetValue(i), static_cast<float>(expected[i])) << i;
        ASSERT_EQ(curve.KeyGetTime(i).Get(), 1000 * (expected[i] + 1)) << i;
    }
    // After clearing, setting key 0 must succeed again, which shows that blocks are rebuilt on
    // demand.
    curve.KeyClear();
    EXPECT_EQ(curve.KeyGetCount(), 0);
    EXPECT_TRUE(curve.KeySet(0, KTime(5), 1.0f));
}

TEST(KFCurveStorage, BlocksOfTwentyFiveKeysThroughTheCountedAllocation) {
    // KKeyBlockBytes is a shared running total, so the test measures changes from its current
    // value rather than absolute amounts.
    int64_t before = KKeyBlockBytes();
    {
        KFCurve curve;
        ASSERT_TRUE(curve.ResizeKeyBuffer(26));  // two blocks, no keys yet
        // 26 keys need two blocks of 25, and each block is counted as 1024 bytes.
        EXPECT_EQ(KKeyBlockBytes() - before, 2 * 1024);
        EXPECT_EQ(curve.KeyGetCount(), 0);
        for (int i = 0; i < 51; ++i) ASSERT_TRUE(curve.KeySet(i, KTime(i), 0.0f));
        // 51 keys need three blocks: 25 + 25 + 1.
        EXPECT_EQ(KKeyBlockBytes() - before, 3 * 1024);
        curve.KeyRemove(50);  // blocks stay until the keys are cleared
        EXPECT_EQ(KKeyBlockBytes() - before, 3 * 1024);
        curve.KeyClear();
        EXPECT_EQ(KKeyBlockBytes(), before);
        // A key added after the clear allocates a block again. The check after the scope shows
        // that the destructor returns it.
        curve.KeySet(0, KTime(0), 0.0f);
    }
    EXPECT_EQ(KKeyBlockBytes(), before);
}

// Allocation functions that always return null. Installing them makes the next block allocation
// fail.
void* FailingCalloc(size_t, size_t) {
    return nullptr;
}
void* FailingMalloc(size_t) {
    return nullptr;
}

TEST(KFCurveStorage, OutOfMemoryLeavesCurveUnchanged) {
    KFCurve curve;
    // 25 keys fill the first block exactly.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(curve.KeySet(i, KTime(i), 1.0f));
    KSetAllocationFunctions(FailingMalloc, FailingCalloc, nullptr, nullptr);
    bool added = curve.KeySet(25, KTime(100), 2.0f);  // needs a new block
    // The default functions are restored before any expectation runs. A failing check therefore
    // cannot leave the null-returning functions installed for later code.
    KSetAllocationFunctions(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(added);
    EXPECT_EQ(curve.KeyGetCount(), 25);
    // The same key succeeds once allocation works again, so the failed attempt left the curve
    // usable.
    EXPECT_TRUE(curve.KeySet(25, KTime(100), 2.0f));
}

TEST(KFCurveStorage, KeySetKeepsTimeOrder) {
    // Each case starts from a fresh curve with keys at 1 s, 2 s and 3 s. A set is accepted only if
    // the new time lies strictly between the neighbouring keys, so a time equal to a neighbour is
    // refused. An index equal to the count appends; an index beyond the count, or a negative one,
    // is refused.
    struct Case {
        int index;
        double time;
        bool accepted;
    } cases[] = {
        {0, 0.5, true},  {0, 1.0, true},   {0, 2.0, false},  // before key 1 at 2 s
        {1, 1.5, true},  {1, 1.0, false},  {1, 3.0, false},  // between 1 s and 3 s
        {2, 2.5, true},  {2, 2.0, false},                    // last key: after key 1
        {3, 3.5, true},  {3, 3.0, false},                    // append: after the last key
        {4, 9.0, false}, {-1, 0.0, false},                   // beyond the count
    };
    for (const Case& c : cases) {
        KFCurve curve;
        Fill(curve, {{1, 1}, {2, 2}, {3, 3}});
        bool accepted = curve.KeySet(c.index, Sec(c.time), 7.0f);
        EXPECT_EQ(accepted, c.accepted) << c.index << " at " << c.time;
        // A refused set must leave the count and every value untouched.
        if (!accepted) {
            EXPECT_EQ(curve.KeyGetCount(), 3);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(curve.KeyGetValue(i), i + 1.0f);
        }
    }
}

TEST(KFCurveKey, FixedPointWeightsAndVelocities) {
    // The expected raw values show weights stored as value × 9999, truncated and clamped to
    // 1..9899. For example, 0.5 → 4999.5 → 4999, 0.7 → 6999, and both 1.5 and 0.99 give 9899,
    // while 0 and -3 give 1.
    struct Case {
        float weight;
        int16_t stored;
    } weights[] = {
        {1.5f, 9899}, {0.99f, 9899}, {0.0f, 1}, {-3.0f, 1}, {KFCURVE_DEFAULT_WEIGHT, 3333},
        {0.5f, 4999}};
    for (const Case& c : weights) {
        KFCurveKey key;
        key.SetRightWeight(c.weight);
        key.SetNextLeftWeight(c.weight);
        EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_RIGHT_WEIGHT), c.stored) << c.weight;
        EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_NEXT_LEFT_WEIGHT), c.stored) << c.weight;
        // Weights read back as raw × 0.00010001, so 4999 reads as about 0.49995 rather than 0.5.
        EXPECT_FLOAT_EQ(key.GetRightWeight(), static_cast<float>(c.stored * 0.00010001));
    }
    // The default raw weight of 3333 reads back as 3333 × 0.00010001 ≈ 0.33333333.
    EXPECT_NEAR(KFCurveKey().GetRightWeight(), 0.33333333, 1e-7);
    // Velocities are not clamped, but saturate at the 16-bit range.
    Case velocities[] = {{2.0f, 19998}, {-1.0f, -9999}, {10.0f, 32767}, {-10.0f, -32768}};
    // Velocities use the same 9999 scale without the weight clamp. 2.0 gives 19998, while 10.0
    // would give 99990 and stops at 32767.
    for (const Case& c : velocities) {
        KFCurveKey key;
        key.SetRightVelocity(c.weight);
        EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_RIGHT_VELOCITY), c.stored) << c.weight;
        // Setting only the right velocity leaves the next-left velocity at 0.
        EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_NEXT_LEFT_VELOCITY), 0);
    }
    // Fixed data 2 and 3 share bytes with float data 2: the float data 0 and 1 stay.
    KFCurveKey key;
    key.SetDataFloat(0, 1.25f);
    key.SetDataFloat(1, -2.5f);
    key.SetDataFixed(5, 0.5f);
    EXPECT_EQ(key.GetDataFloat(0), 1.25f);
    EXPECT_EQ(key.GetDataFloat(1), -2.5f);
    // 0.5 at fixed index 5 is stored as 4999, the same as a weight.
    EXPECT_EQ(key.GetDataFixedRaw(5), 4999);
}

TEST(KFCurveKey, FlagSetters) {
    KFCurveKey key;
    // The key starts linear with weights 0.7 and 0.6 and velocities 0.5 and 0.25, so the right
    // weight is raw 6999.
    key.Set(KTime(1), 2.0f, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGENT_USER, 0, 0,
            KFCURVE_WEIGHTED_ALL, 0.7f, 0.6f, KFCURVE_VELOCITY_ALL, 0.5f, 0.25f);
    key.SetInterpolation(KFCURVE_INTERPOLATION_LINEAR);  // not a switch to cubic
    EXPECT_EQ(key.GetWeightedMode(), KFCURVE_WEIGHTED_ALL);
    EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_RIGHT_WEIGHT), 6999);
    key.SetInterpolation(KFCURVE_INTERPOLATION_CUBIC);  // the switch resets both sides
    EXPECT_EQ(key.GetInterpolation(), KFCURVE_INTERPOLATION_CUBIC);
    EXPECT_EQ(key.GetWeightedMode(), KFCURVE_WEIGHTED_NONE);
    EXPECT_EQ(key.GetVelocityMode(), KFCURVE_VELOCITY_NONE);
    // After the switch to cubic, both weights are back at the default raw value of 3333 and both
    // velocities are back at 0.
    EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_RIGHT_WEIGHT), 3333);
    EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_NEXT_LEFT_WEIGHT), 3333);
    EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_RIGHT_VELOCITY), 0);
    EXPECT_EQ(key.GetDataFixedRaw(KFCURVE_DATA_NEXT_LEFT_VELOCITY), 0);
    EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_USER);

    // Only left and right are selected here. SetSelected(true) replaces them with the point
    // selection alone.
    key.SetFlags(KFCURVE_SELECT_LEFT | KFCURVE_SELECT_RIGHT | KFCURVE_INTERPOLATION_CUBIC);
    key.SetSelected(true);
    EXPECT_EQ(key.GetFlags() & KFCURVE_SELECT_ALL, KFCURVE_SELECT_POINT);
    key.SetFlags(key.GetFlags() | KFCURVE_SELECT_ALL);
    // SetSelected(false) clears every selection bit, including the left and right bits that were
    // just set.
    key.SetSelected(false);
    EXPECT_EQ(key.GetFlags() & KFCURVE_SELECT_ALL, 0u);
    key.SetTangentMode(KFCURVE_TANGENT_USER);
    key.SetBreak(true);
    EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_USER_BREAK);
    key.SetBreak(false);
    EXPECT_EQ(key.GetTangentMode(), KFCURVE_TANGENT_USER);

    key.SetTCB(KTime(5), 1.0f, 0.1f, 0.2f, 0.3f);
    // The flags end up exactly cubic | TCB, so nothing set before this call survives.
    EXPECT_EQ(key.GetFlags(), KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGENT_TCB);
    EXPECT_EQ(key.GetDataFloat(KFCURVE_DATA_TCB_BIAS), 0.3f);
}

TEST(KFCurveKey, MultiplySlopesOnlyTouchesUserAndBreakKeys) {
    struct Case {
        uint32_t interpolation;
        uint32_t tangent;
        bool scaled;
    } cases[] = {
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, true},
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER_BREAK, true},
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO, false},
        {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_TCB, false},
        {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGENT_USER, false},
    };
    // Data 0 and 1 double only for cubic user and user-break keys. Auto keys hold balances there,
    // TCB keys hold parameters, and a linear key keeps its data.
    for (const Case& c : cases) {
        KFCurveKey key;
        key.Set(KTime(0), 1.0f, c.interpolation, c.tangent, 2.0f, 3.0f);
        key.MultiplySlopes(2.0f);
        EXPECT_EQ(key.GetDataFloat(0), c.scaled ? 4.0f : 2.0f) << c.tangent;
        EXPECT_EQ(key.GetDataFloat(1), c.scaled ? 6.0f : 3.0f) << c.tangent;
    }
}

TEST(KFCurve, KeyScale) {
    KFCurve curve;
    curve.SetDefaultValue(5.0f);
    Fill(curve, {{0, 1, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 1.0f, 2.0f},
                 {1, 2, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO, 50.0f, 0.0f}});
    curve.KeySetSelected(1, true);
    // With true, only selected keys scale and the default stays. Key 1 goes from 2 to 6, and its
    // auto data stays 50.
    curve.KeyScale(true, 3.0f);
    EXPECT_EQ(curve.GetDefaultValue(), 5.0f);
    EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve.KeyGetValue(1), 6.0f);
    EXPECT_EQ(curve.KeyGet(1).GetDataFloat(0), 50.0f);  // a balance, not a slope
    // With false, every key and the default scale. The default goes 5 → 10, key 0's value 1 → 2,
    // and its user slopes 1 and 2 → 2 and 4.
    curve.KeyScale(false, 2.0f);
    EXPECT_EQ(curve.GetDefaultValue(), 10.0f);
    EXPECT_EQ(curve.KeyGetValue(0), 2.0f);
    EXPECT_EQ(curve.KeyGet(0).GetDataFloat(0), 2.0f);
    EXPECT_EQ(curve.KeyGet(0).GetDataFloat(1), 4.0f);
}

// Events ---------------------------------------------------------------------

struct Recorder {
    // Each event is copied by value, so the record does not depend on the event pointer once the
    // callback returns.
    std::vector<KFCurveEvent> events;
    // object is the pointer given at registration, cast back to the Recorder that owns the list.
    static void Record(KFCurve*, const KFCurveEvent* event, void* object) {
        static_cast<Recorder*>(object)->events.push_back(*event);
    }
};

// Checks the type, the index range and the event count of one recorded event.
void ExpectEvent(const KFCurveEvent& e, int type, int start, int stop, int count) {
    EXPECT_EQ(e.mType, type);
    EXPECT_EQ(e.mKeyIndexStart, start);
    EXPECT_EQ(e.mKeyIndexStop, stop);
    EXPECT_EQ(e.mEventCount, count);
}

TEST(KFCurveEvents, DeliveredImmediatelyOrWhenOutermostBracketEnds) {
    Recorder rec;
    {
        KFCurve curve;
        Fill(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
        ASSERT_TRUE(curve.CallbackRegister(&Recorder::Record, &rec));
        // Outside any bracket, a change is delivered at once as a single event.
        curve.KeySetValue(2, 9.0f);
        ASSERT_EQ(rec.events.size(), 1u);
        ExpectEvent(rec.events[0], KFCURVEEVENT_KEY_DATA, 2, 2, 1);

        curve.KeyModifyBegin();
        curve.KeyModifyBegin();
        curve.KeySetTangentMode(7, KFCURVE_TANGENT_AUTO);
        curve.KeySet(3, Sec(3), 1.0f);  // replaces key 3
        curve.KeyModifyEnd();
        EXPECT_EQ(rec.events.size(), 1u);  // still nested
        curve.KeySet(8, Sec(8), 1.0f);     // appends key 8
        curve.KeyModifyEnd();
        ASSERT_EQ(rec.events.size(), 2u);
        // The merged event ORs the three kinds of change. Its range spans the touched indices 7, 3
        // and 8 as 3..8, and it counts three changes.
        ExpectEvent(rec.events[1],
                    KFCURVEEVENT_KEY_DATA | KFCURVEEVENT_KEY_REPLACED | KFCURVEEVENT_KEY_ADDED, 3,
                    8, 3);
        curve.KeyModifyEnd();  // unbalanced end: ignored
        // After the append there are 9 keys. Removing index 4 leaves 8 keys, indices 0..7, so
        // index 8 is out of range next.
        curve.KeyRemove(4);
        ASSERT_EQ(rec.events.size(), 3u);
        ExpectEvent(rec.events[2], KFCURVEEVENT_KEY_REMOVED, 4, 4, 1);
        EXPECT_FALSE(curve.KeyRemove(8));  // out of range now: no event
        EXPECT_EQ(rec.events.size(), 3u);
    }
    // Destruction clears the keys, then announces itself.
    ASSERT_EQ(rec.events.size(), 5u);
    // The last 8 keys, indices 0..7, are cleared as one removal event. The destroyed event comes
    // after it.
    ExpectEvent(rec.events[3], KFCURVEEVENT_KEY_REMOVED, 0, 7, 1);
    EXPECT_EQ(rec.events[4].mType, KFCURVEEVENT_DESTROYED);
}

TEST(KFCurveEvents, UnregisteredCallbackHearsNothing) {
    Recorder a, b;
    KFCurve curve;
    curve.CallbackRegister(&Recorder::Record, &a);
    curve.CallbackRegister(&Recorder::Record, &b);
    // The second call fails because that callback and object pair is already gone.
    EXPECT_TRUE(curve.CallbackUnregister(&Recorder::Record, &a));
    EXPECT_FALSE(curve.CallbackUnregister(&Recorder::Record, &a));
    curve.KeySet(0, KTime(0), 1.0f);
    EXPECT_TRUE(a.events.empty());
    ASSERT_EQ(b.events.size(), 1u);
    // Only b hears the first key added to the empty curve, at index 0.
    ExpectEvent(b.events[0], KFCURVEEVENT_KEY_ADDED, 0, 0, 1);
}

TEST(KFCurve, InitialState) {
    KFCurve curve;
    EXPECT_EQ(curve.GetDefaultValue(), 0.0f);
    // The three color components must sum to 3.
    EXPECT_EQ(curve.GetColor()[0] + curve.GetColor()[1] + curve.GetColor()[2], 3.0f);
    EXPECT_EQ(curve.GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_CONSTANT);
    EXPECT_EQ(curve.GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_CONSTANT);
    EXPECT_EQ(curve.GetPreExtrapolationCount() + curve.GetPostExtrapolationCount(), 0);
    // The time tolerance is static and is read without a curve.
    EXPECT_EQ(KFCurve::GetTimeTolerance().Get(), 461861);
}

TEST(KFCurve, RemovingTheOnlyKeyKeepsItsValueAsDefault) {
    KFCurve curve;
    Fill(curve, {{1, 4.5f}});
    // With one key, evaluation before that key returns the key's value.
    EXPECT_EQ(curve.Evaluate(Sec(0)), 4.5f);
    ASSERT_TRUE(curve.KeyRemove(0));
    // Removing the only key moves its value into the default, so the curve still reads 4.5 at any
    // time.
    EXPECT_EQ(curve.GetDefaultValue(), 4.5f);
    EXPECT_EQ(curve.Evaluate(Sec(7)), 4.5f);
}

}  // namespace
