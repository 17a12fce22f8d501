#pragma once
// Rewrites the translation, rotation and scaling curves of a transform node so
// that they give the same overall transform under another matrix set.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"
#include "base/kgeometry.h"

// How a node's T, R and S curves make its transform: a point p goes through
// mBefore, then scaling, rotation (Euler angles in mOrder) and translation,
// then mAfter: p x mBefore x S x R x T x mAfter.
struct NVX_API KFCurveMatrixSet {
    KgeMatrix44 mBefore;
    KgeMatrix44 mAfter;
    EEulerOrder mOrder = EEulerOrder::XYZ;

    bool operator==(const KFCurveMatrixSet&) const = default;
};

class NVX_API KFCurveFilterMatrixConverter : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1, eInvalidApply = 2, eMissingCurve = 3 };

    KFCurveFilterMatrixConverter();

    // The node needs "T", "R" and "S" channels, each with "X", "Y" and "Z"
    // curves. The nine curves are key-synchronised over the span; at every key
    // the transform under the source set is decomposed under the destination
    // set, and the rotation is unrolled. Then, on request, the rotation is
    // resampled and constant keys are removed.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    // Curves alone cannot be converted.
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    const KFCurveMatrixSet& GetSourceMatrices() const { return mSource; }
    void SetSourceMatrices(const KFCurveMatrixSet& set) { mSource = set; }
    const KFCurveMatrixSet& GetDestinationMatrices() const { return mDestination; }
    void SetDestinationMatrices(const KFCurveMatrixSet& set) { mDestination = set; }
    KTime GetResamplingPeriod() const { return mPeriod; }
    void SetResamplingPeriod(KTime period) { mPeriod = period; }
    bool GetKeysOnFrame() const { return mKeysOnFrame; }
    void SetKeysOnFrame(bool on) { mKeysOnFrame = on; }
    bool GetResample() const { return mResample; }
    void SetResample(bool on) { mResample = on; }
    bool GetConstantKeyReduction() const { return mConstantKeyReduction; }
    void SetConstantKeyReduction(bool on) { mConstantKeyReduction = on; }
    // Converts even when the two sets are equal.
    bool GetForce() const { return mForce; }
    void SetForce(bool on) { mForce = on; }

  private:
    bool FindCurves(KFCurveNode& node, KFCurve* curves[9]) const;
    void Convert(KFCurve* curves[9]);
    bool Finish(KFCurveNode& node, KFCurve* rotation[3]);

    KFCurveMatrixSet mSource;
    KFCurveMatrixSet mDestination;
    KTime mPeriod;
    bool mKeysOnFrame = false;
    bool mResample = false;
    bool mConstantKeyReduction = false;
    bool mForce = false;
};
