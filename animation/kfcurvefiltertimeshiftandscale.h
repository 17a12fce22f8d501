#pragma once
// Moves every key of a curve by a time shift, then scales its time about zero.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterTimeShiftAndScale : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1 };

    KFCurveFilterTimeShiftAndScale();

    using KFCurveFilter::Apply;
    // Each key time t becomes t + shift, then (when the scale is positive and
    // not 1) that time multiplied by the scale, truncated to ticks. Keys that
    // would leave the time line or meet another key leave the curve unchanged.
    // The result is false even when the keys moved; success records no error.
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    KTime GetShift() const { return mShift; }
    void SetShift(KTime shift) { mShift = shift; }
    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }

  private:
    bool Scales() const { return mScale > 0.0 && mScale != 1.0; }
    bool MoveTime(KTime time, KTime& moved) const;

    KTime mShift;
    double mScale = 1.0;
};
