#pragma once
// Removes keys that do not change a curve: runs of keys whose neighbourhood
// holds the same value (within a tolerance) and, for cubic keys, flat tangents.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterConstantKeyReducer : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1 };

    static constexpr double kDefaultTolerance = 0.009;
    static constexpr double kDefaultTranslationTolerance = 0.00009;
    static constexpr double kDefaultRotationTolerance = 0.009;
    static constexpr double kDefaultScalingTolerance = 0.004;

    KFCurveFilterConstantKeyReducer();

    // On a node, the tolerances are first chosen by the channel's kind (from the
    // node's or its parent's name). A tolerance is replaced only when it equals
    // the kind's listed value: 0.009 for rotation and other channels, 0.004 for
    // scaling, 0.00009 for translation. Under the defaults a translation
    // channel therefore keeps 0.009. Both tolerances are restored afterwards.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    using KFCurveFilter::Apply;
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    // The first tolerance and the first flag are kept, reset and chosen by
    // channel kind like the value tolerance, but no step of the reduction reads
    // them: their role is not described.
    double GetFirstTolerance() const { return mFirstTolerance; }
    void SetFirstTolerance(double tolerance) { mFirstTolerance = tolerance; }
    bool GetFirstFlag() const { return mFirstFlag; }
    void SetFirstFlag(bool on) { mFirstFlag = on; }
    double GetValueTolerance() const { return mValueTolerance; }
    void SetValueTolerance(double tolerance) { mValueTolerance = tolerance; }
    double GetTranslationTolerance() const { return mTranslationTolerance; }
    void SetTranslationTolerance(double tolerance) { mTranslationTolerance = tolerance; }
    double GetRotationTolerance() const { return mRotationTolerance; }
    void SetRotationTolerance(double tolerance) { mRotationTolerance = tolerance; }
    double GetScalingTolerance() const { return mScalingTolerance; }
    void SetScalingTolerance(double tolerance) { mScalingTolerance = tolerance; }
    double GetOtherTolerance() const { return mOtherTolerance; }
    void SetOtherTolerance(double tolerance) { mOtherTolerance = tolerance; }
    // When every key is constant: keep the span's first key instead of clearing
    // the curve into its default value.
    bool GetKeepFirstKey() const { return mKeepFirstKey; }
    void SetKeepFirstKey(bool on) { mKeepFirstKey = on; }

  private:
    double KindTolerance(const KFCurveNode& node, double tolerance) const;
    bool Removable(KFCurve& curve, int key, int first, int last, float low, float high) const;
    class KeyTail;
    void RemoveRun(KFCurve& curve, KeyTail& tail, int low, int high, int first, int last);

    double mFirstTolerance = kDefaultTolerance;
    double mValueTolerance = kDefaultTolerance;
    double mTranslationTolerance = kDefaultTranslationTolerance;
    double mRotationTolerance = kDefaultRotationTolerance;
    double mScalingTolerance = kDefaultScalingTolerance;
    double mOtherTolerance = kDefaultTolerance;
    bool mFirstFlag = false;
    bool mKeepFirstKey = false;
};
