/*
 * Finds the time range that a group's keyed curves cover and the number of samples at a sanitized
 * rate. GetTime maps a sample index to seconds within that range, and Sample evaluates each keyed
 * curve at that time into one value array, reusing each curve's search hint between calls.
 */
#include "plugin/fdresampler.h"

#include <cfloat>
#include <cmath>

#include "animation/kfcurve.h"
#include "base/ktime.h"

namespace {

constexpr float kMinRate = 1.0f;
constexpr float kMaxRate = 1000.0f;

float Seconds(KTime time) {
    return static_cast<float>(time.GetSecondDouble());
}

bool HasKeys(const KFCurve* curve) {
    return curve != nullptr && curve->KeyGetCount() > 0;
}

// The number of samples of a span at a rate: the whole samples that fit, plus
// the one at the start; none for a negative span (a group without keys).
int32_t SampleCount(float span, float rate) {
    const float product = span * rate;
    // This also rejects NaN, which fails every comparison.
    if (!(product > -1.0f)) return 0;
    // Clamping here keeps the float-to-int conversion below within range.
    if (product >= static_cast<float>(FDResampler::kMaxSamples)) return FDResampler::kMaxSamples;
    const auto whole = static_cast<int32_t>(product);  // toward zero
    const float rest = static_cast<float>(whole + 1) - product;
    // Example: a product of 2.5 gives whole 2 and rest 0.5, so 3 samples; a product in (-1, 0)
    // truncates to 0 with a rest above 1, so no samples.
    return rest > 1.0f ? whole : whole + 1;
}

}  // namespace

float FDResampler::SanitizeRate(float rate) {
    if (std::isnan(rate)) return kDefaultRate;
    return rate < kMinRate ? kMinRate : rate > kMaxRate ? kMaxRate : rate;
}

FDResampler::FDResampler(KFCurve* const* curves, int count, float rate)
    : mStart(FLT_MAX), mEnd(FLT_MIN), mRate(SanitizeRate(rate)) {
    mCurveCount = count < 0 ? 0 : count > kMaxCurves ? kMaxCurves : count;
    for (int c = 0; c < mCurveCount; ++c) {
        mCurves[c] = curves != nullptr ? curves[c] : nullptr;
        if (!HasKeys(mCurves[c])) continue;
        mAnimated = true;
        const float first = Seconds(mCurves[c]->KeyGetTime(0));
        const float last = Seconds(mCurves[c]->KeyGetTime(mCurves[c]->KeyGetCount() - 1));
        if (first < mStart) mStart = first;
        if (last > mEnd) mEnd = last;
    }
    // With no keyed curve, mStart stays FLT_MAX, so the span is negative and the count is 0.
    mSpan = mEnd - mStart;
    mCount = SampleCount(mSpan, mRate);
}

float FDResampler::GetTime(int32_t i) const {
    float t = static_cast<float>(i) / mRate;
    // Keeps every sample time at or before mEnd.
    if (mSpan < t) t = mSpan;
    return mStart + t;
}

const float* FDResampler::Sample(int32_t i) {
    KTime time;
    time.SetSecondDouble(GetTime(i));
    for (int c = 0; c < mCurveCount; ++c)
        if (HasKeys(mCurves[c])) mValues[c] = mCurves[c]->Evaluate(time, &mHints[c]);
    return mValues;
}
