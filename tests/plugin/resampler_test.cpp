// The resampler's sample count and times, and the value functors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/kfcurve.h"
#include "base/ktime.h"
#include "plugin/fbximporter.h"
#include "plugin/fdresampler.h"
#include "plugin/fdvaluefunctor.h"

namespace {

// Builds a KTime from seconds with SetSecondDouble.
KTime Seconds(double s) {
    KTime t;
    t.SetSecondDouble(s);
    return t;
}

// A linear curve through (time, value) pairs.
std::unique_ptr<KFCurve> Curve(std::vector<std::pair<double, float>> keys) {
    // Each key goes in at the current key count, so keys stay in the order they are given.
    auto curve = std::make_unique<KFCurve>();
    for (const auto& [time, value] : keys)
        curve->KeySet(curve->KeyGetCount(), Seconds(time), value, KFCURVE_INTERPOLATION_LINEAR);
    return curve;
}

// The count is whole frames over the span plus one, so 1 s at 30 gives 31 and 1.01 s gives 30.3,
// or 30 frames, plus one. From the expectations, the rate is held within 1 to 1000: a rate of 0
// over 2 s gives 2 + 1 = 3 samples, a rate of 5000 over 1 s gives 1001, and NaN acts as 30.
TEST(FDResampler, SampleCountAndTimes) {
    const struct {
        const char* what;
        double first, last;
        float rate;
        int32_t count;
        float firstTime, lastTime;
    } cases[] = {
        {"one second at 30", 0.0, 1.0, 30.0f, 31, 0.0f, 1.0f},
        // 30.3 samples fit: the last 0.01 s is not sampled.
        {"1.01 s at 30", 0.0, 1.01, 30.0f, 31, 0.0f, 1.0f},
        {"starts at 2 s", 2.0, 3.0, 30.0f, 31, 2.0f, 3.0f},
        {"one second at 1000", 0.0, 1.0, 1000.0f, 1001, 0.0f, 1.0f},
        {"a single key", 5.0, 5.0, 30.0f, 1, 5.0f, 5.0f},
        {"half a frame", 0.0, 0.5 / 30.0, 30.0f, 1, 0.0f, 0.0f},
        {"rate below the range", 0.0, 2.0, 0.0f, 3, 0.0f, 2.0f},
        {"rate above the range", 0.0, 1.0, 5000.0f, 1001, 0.0f, 1.0f},
        {"rate not a number", 0.0, 1.0, std::nanf(""), 31, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto curve = Curve({{c.first, 0.0f}, {c.last, 10.0f}});
        // Equal first and last times mean a single key, so the curve is rebuilt with only that
        // key.
        if (c.first == c.last) curve = Curve({{c.first, 0.0f}});
        // Null entries in the group are skipped. Only the middle curve sets the span.
        KFCurve* curves[3] = {nullptr, curve.get(), nullptr};
        FDResampler r(curves, 3, c.rate);
        EXPECT_TRUE(r.IsAnimated());
        ASSERT_EQ(r.GetCount(), c.count);
        EXPECT_FLOAT_EQ(r.GetTime(0), c.firstTime);
        EXPECT_FLOAT_EQ(r.GetTime(c.count - 1), c.lastTime);
        // Sample times must rise strictly from one sample to the next.
        for (int32_t i = 1; i < r.GetCount(); ++i) ASSERT_GT(r.GetTime(i), r.GetTime(i - 1)) << i;
    }
}

TEST(FDResampler, SpanCoversEveryCurveOfTheGroup) {
    auto x = Curve({{1.0, 0.0f}, {2.0, 1.0f}});
    auto z = Curve({{0.5, 0.0f}, {1.5, 1.0f}});
    KFCurve* curves[3] = {x.get(), nullptr, z.get()};
    FDResampler r(curves, 3, 10.0f);
    EXPECT_FLOAT_EQ(r.GetStart(), 0.5f);
    EXPECT_FLOAT_EQ(r.GetEnd(), 2.0f);
    EXPECT_EQ(r.GetCount(), 16);
}

// x rises 30 units in 1 s and is sampled 30 times a second, so sample i is close to i. y has no
// keys, so its slot is 0 and not its default of 7. The null z also stays 0.
TEST(FDResampler, ValuesFollowTheCurvesAndMissingOnesStayZero) {
    auto x = Curve({{0.0, 0.0f}, {1.0, 30.0f}});
    auto y = std::make_unique<KFCurve>();  // no keys: not sampled
    y->SetDefaultValue(7.0f);
    KFCurve* curves[3] = {x.get(), y.get(), nullptr};
    FDResampler r(curves, 3, 30.0f);
    ASSERT_EQ(r.GetCount(), 31);
    for (int32_t i = 0; i < r.GetCount(); ++i) {
        const float* v = r.Sample(i);
        EXPECT_NEAR(v[0], static_cast<float>(i), 1e-3) << i;
        EXPECT_EQ(v[1], 0.0f);
        EXPECT_EQ(v[2], 0.0f);
    }
}

TEST(FDResampler, GroupsWithoutKeysGiveNoSamples) {
    // A group made only of a keyless curve, a group made only of null curves, and a null array
    // must all count as not animated.
    auto empty = std::make_unique<KFCurve>();
    KFCurve* withEmpty[1] = {empty.get()};
    KFCurve* none[3] = {};
    // The loop takes each resampler by value, so it works on copies.
    for (FDResampler r : {FDResampler(withEmpty, 1, 30.0f), FDResampler(none, 3, 30.0f),
                          FDResampler(nullptr, 3, 30.0f)}) {
        EXPECT_FALSE(r.IsAnimated());
        EXPECT_EQ(r.GetCount(), 0);
    }
}

// Keys years apart would otherwise ask for billions of host keys.
TEST(FDResampler, HugeSpansAreCapped) {
    // 1e8 s at 1000 per second would need about 1e11 samples, so the count stops at kMaxSamples.
    auto curve = Curve({{0.0, 0.0f}, {1e8, 1.0f}});
    KFCurve* curves[1] = {curve.get()};
    FDResampler r(curves, 1, 1000.0f);
    EXPECT_EQ(r.GetCount(), FDResampler::kMaxSamples);
}

// Degrees convert to radians, and the constructor argument is added after the conversion: 90
// becomes π/2 + 1. Radians convert back to degrees, and light intensity is divided by 100. Every
// functor returns an address it is given unchanged.
TEST(FDValueFunctors, ConvertFloatsAndPassAddressesThrough) {
    const float pi = static_cast<float>(kFDPi);
    const FDValueFunctorBase identity;
    const FDValueFunctorGradToRadian toRadians;
    const FDValueFunctorGradToRadian shifted(1.0f);
    const FDValueFunctorRadianToGrad toDegrees;
    const FBXImporter::FDLightIntensityFunctor intensity;
    const struct {
        const char* what;
        const FDValueFunctorBase& functor;
        float in, out;
    } cases[] = {
        {"identity", identity, 12.5f, 12.5f},     {"180 degrees", toRadians, 180.0f, pi},
        {"45 degrees", toRadians, 45.0f, pi / 4}, {"offset", shifted, 90.0f, pi / 2 + 1.0f},
        {"pi radians", toDegrees, pi, 180.0f},    {"intensity 100", intensity, 100.0f, 1.0f},
        {"intensity 50", intensity, 50.0f, 0.5f},
    };
    const POINT3D p = {1.0f, 2.0f, 3.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.functor.ApplyFloat(c.in), c.out);
        EXPECT_EQ(c.functor.ApplyAddress(&p), &p);
    }
}

}  // namespace
