#pragma once
// Gives several curves the same key times: every curve gets a key at every
// key time of the others inside the span, valued by the curve itself there.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterKeySync : public KFCurveFilter {
  public:
    enum {
        eNoKey = 0,
        eLeftUnchanged = 1,
        eKeyCountDiffers = 2,
        eUnsynched = 3,
        eTooManyCurves = 4
    };
    // Fewer curves than this can be synchronised in one call.
    static constexpr int kMaxCurves = 20;

    KFCurveFilterKeySync();

    // The curves of the node's children are synchronised together; with
    // recursive, children that have children of their own are synchronised
    // separately.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    bool Apply(KFCurve** curves, int count) override;
    // One curve alone cannot be synchronised.
    bool Apply(KFCurve& curve) override;
    // True, with the reason in the error object, when the curves' key times differ.
    bool NeedApply(KFCurve** curves, int count) override;
    using KFCurveFilter::NeedApply;

  private:
    int CollectTimes(KFCurve** curves, int count, KTime* times) const;
    bool SyncCurve(KFCurve& curve, const KTime* times, int timeCount);
};
