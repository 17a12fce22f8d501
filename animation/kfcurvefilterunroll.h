#pragma once
// Makes Euler rotation curves continuous: each key's angles are moved by whole
// turns, or replaced by the equivalent triple, to lie nearest to the previous
// key's angles.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterUnroll : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1, eNeedRotationNode = 2, eUnexpected = 3 };
    // Rotation orders 0..11 name axis orders in pairs; 12 is left as it is.
    static constexpr int kRotationOrderCount = 13;

    KFCurveFilterUnroll();

    // The node must be a rotation node (layer type 2) with "X", "Y" and "Z"
    // channels holding curves. Its three curves are key-synchronised over the
    // span and every synchronised key is unrolled against the one before.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    // Exactly three curves: X, Y and Z.
    bool Apply(KFCurve** curves, int count) override;
    // A single curve cannot be unrolled.
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    double GetPrecision() const { return mPrecision; }
    void SetPrecision(double precision) { mPrecision = precision; }
    // With the quality check, a key closer to the reference than the precision
    // (in degrees) does not become the next reference.
    bool GetQualityCheck() const { return mQualityCheck; }
    void SetQualityCheck(bool on) { mQualityCheck = on; }
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

    // Process-wide defaults taken by Reset.
    static double GetDefaultPrecision();
    static void SetDefaultPrecision(double precision);
    static bool GetDefaultQualityCheck();
    static void SetDefaultQualityCheck(bool on);

    // Unrolls a (first, middle, last) triple in degrees against a reference
    // triple in the same order. In gimbal lock (middle angle at 90 or 270) only
    // the difference or the sum of the first and last angles sets the
    // rotation; which of the two at which lock depends on the handedness of the
    // axis order, so the reversed orders (XZY, YXZ, ZYX) swap the two rules.
    static void UnrollTriple(const double reference[3], double triple[3], bool reversed = false);
    // Whether the axis order (as given by AxisOrder) is a reversed one.
    static bool IsReversed(const int axes[3]);
    // Squared distance of two triples, in degrees squared.
    static double Distance2(const double a[3], const double b[3]);
    // The X/Y/Z channel index of the first, middle and last angle of a rotation
    // order; false for an order that is not unrolled.
    static bool AxisOrder(int order, int axes[3]);

  private:
    bool Unroll(KFCurve* curves[3]);

    double mPrecision = 0.25;
    bool mQualityCheck = false;
    int mRotationOrder = 0;
};
