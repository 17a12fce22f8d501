#pragma once
// Removes gimbal flips from Euler rotation curves: keys are unrolled, and where
// two neighbouring keys still differ by a large angle an intermediate key taken
// on the shortest rotation between them is inserted, so that interpolation
// follows that rotation instead of sweeping through a flip.
#include "animation/kfcurvefilter.h"
#include "base/kexport.h"

class NVX_API KFCurveFilterGimbleKiller : public KFCurveFilter {
  public:
    enum { eNoKey = 0, eLeftUnchanged = 1, eNot3Curves = 2, eNotRotationNode = 3 };
    // Neighbouring triples this far apart (degrees squared) get an intermediate key.
    static constexpr double kMaxDistance2 = 75.0;

    KFCurveFilterGimbleKiller();

    // A rotation node (layer type 2) with "X", "Y" and "Z" channels holding curves.
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    // Exactly three curves: X, Y and Z.
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurve& curve) override;
    void Reset() override;

    // Rotation order of the Euler angles, as for the unroll filter (0..11).
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

    // A stored integer parameter (1 by default, restored by Reset). No step of
    // the filter reads it: its role is not described.
    int GetParameter() const { return mParameter; }
    void SetParameter(int value) { mParameter = value; }

    // Most intermediate keys inserted between two neighbouring keys.
    static constexpr int kMaxInserted = 64;

  private:
    bool Rewrite(KFCurve* curves[3]);

    int mRotationOrder = 0;
    int mParameter = 1;
};
