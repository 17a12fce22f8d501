#pragma once
// Replaces the keys of a curve inside the span by keys sampled from it every
// period: cubic keys with auto tangents.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterResample : public KFCurveFilter {
  public:
    enum { eBadPeriod = 0, eBadInterval = 1 };

    KFCurveFilterResample();

    using KFCurveFilter::Apply;
    // Samples from start to stop every period (minus infinite and infinite stand
    // for the first and the last key). With keys on frame a start between two
    // multiples of the period moves up to the next one when the multiple below
    // it is positive (so a start inside the first period, or before zero, is
    // kept). A key is also placed at
    // stop when the period does not reach it exactly, so the end value is kept.
    // In intelligent mode the source keys' own times are sampled as well, which
    // keeps their extremes.
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    bool GetKeysOnFrame() const { return mKeysOnFrame; }
    void SetKeysOnFrame(bool on) { mKeysOnFrame = on; }
    KTime GetPeriodTime() const { return mPeriod; }
    void SetPeriodTime(KTime period) { mPeriod = period; }
    bool GetIntelligentMode() const { return mIntelligent; }
    void SetIntelligentMode(bool on) { mIntelligent = on; }

    // Most keys one call may generate.
    static constexpr int64_t kMaxSamples = 1 << 24;

  private:
    bool GetInterval(KFCurve& curve, KTime& start, KTime& stop);
    KTime SnapToFrame(KTime start) const;
    bool Generate(KFCurve& curve, KTime start, KTime stop);

    bool mKeysOnFrame = false;
    KTime mPeriod;
    bool mIntelligent = false;
};
