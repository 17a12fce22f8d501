#pragma once
// FDResampler: samples one group of up to three function curves of one take at
// a fixed rate, for the host's keyed animation. The samples run from the
// earliest first key of the group to its latest last key, one every 1 / rate
// seconds; the span is not padded, so a last key that falls between two
// samples is not sampled itself.
//
// Times are 32-bit floats in seconds, as the host keeps them.
#include <cstdint>

class KFCurve;

class FDResampler {
  public:
    static constexpr int kMaxCurves = 3;
    // The most samples one group yields. A hostile file may put keys millions
    // of seconds apart; beyond this the group is sampled from its start only.
    static constexpr int32_t kMaxSamples = 1 << 22;

    // `curves` holds `count` (at most kMaxCurves) curves, any of them null.
    // A rate that is not a positive number is taken as kDefaultRate.
    FDResampler(KFCurve* const* curves, int count, float rate);

    // True when at least one curve of the group exists and has a key.
    bool IsAnimated() const { return mAnimated; }
    int32_t GetCount() const { return mCount; }
    float GetStart() const { return mStart; }
    float GetEnd() const { return mEnd; }
    float GetSpan() const { return mSpan; }

    // The time of sample i (0 <= i < count), in seconds.
    float GetTime(int32_t i) const;
    // Evaluates every curve with keys at sample i into the values (missing or
    // empty curves keep 0). Walk the samples in order: the curves' search
    // hints then keep the whole walk linear.
    const float* Sample(int32_t i);
    const float* GetValues() const { return mValues; }

    static constexpr float kDefaultRate = 30.0f;
    // The rate used for `rate`: within 1..1000 frames per second, NaN as 30.
    static float SanitizeRate(float rate);

  private:
    KFCurve* mCurves[kMaxCurves] = {};
    int mHints[kMaxCurves] = {};
    float mValues[kMaxCurves] = {};
    int mCurveCount = 0;
    float mStart;
    float mEnd;
    float mSpan;
    float mRate;
    int32_t mCount = 0;
    bool mAnimated = false;
};
