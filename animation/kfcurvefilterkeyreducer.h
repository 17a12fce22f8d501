#pragma once
// Fits a curve with fewer keys: starting from the span's first and last keys,
// the source key that the fitted curve misses most is added (with the source's
// value and slopes) until every source key is within the precision.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class KFCurveKey;

class NVX_API KFCurveFilterKeyReducer : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1 };

    KFCurveFilterKeyReducer();

    // With key sync, a node of more than one child has its curves synchronised
    // over the span afterwards.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    using KFCurveFilter::Apply;
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    double GetPrecision() const { return mPrecision; }
    void SetPrecision(double precision) { mPrecision = precision; }
    bool GetKeySync() const { return mKeySync; }
    void SetKeySync(bool on) { mKeySync = on; }

  private:
    bool Refine(KFCurve& source, int first, int last, char* kept) const;
    int Fit(KFCurve& source, int first, int last, KFCurveKey* keys) const;

    double mPrecision = 1.0;
    bool mKeySync = false;
};
