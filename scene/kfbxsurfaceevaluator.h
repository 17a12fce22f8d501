#pragma once
// Surface evaluators: turn a grid of control points into a grid of surface
// samples (points and unit normals) for display or for conversion to a mesh.
//
// KFBXSurfaceEvaluator evaluates polynomial patches: in each direction the
// control points form spans of `order` points, a span starting every `span
// advance` points, and every point of a span is weighted by a cubic of the
// span's parameter t in [0, 1] given by a 4 x 4 basis matrix (the five patch
// bases, or a cardinal basis of any tension). KFBXNURBSurfaceEvaluator weighs
// them with B-spline functions of the given knots instead (Cox-de Boor) and
// divides by the interpolated weight (the control points' fourth component).
//
// Control points are the caller's (four doubles each, x y z w, with U the
// fast index: point (u, v) is points[v * uCount + u]); the evaluator keeps a
// pointer to them. Samples come out in the same layout. A closed direction
// wraps around its control points and has no duplicate sample at the seam.
//
// Settings that cannot be evaluated (no control points, a count below the
// order of an open direction, a step, order or advance below 1, bad knots or
// weights ...) give a sample count of 0, and Evaluate refuses them; nothing is
// ever read outside the caller's arrays.
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "scene/kfbxlayerarray.h"

class NVX_API KFBXSurfaceEvaluator {
  public:
    enum EDirection { eU = 0, eV = 1 };
    // The patch bases; the numbers are the patch types of KFbxPatch.
    enum EBasis {
        eBEZIER = 0,
        eBEZIER_QUADRIC = 1,
        eCARDINAL = 2,
        eBSPLINE = 3,
        eLINEAR = 4,
        eBASIS_COUNT
    };
    // Most samples in one direction, and in a whole grid.
    static constexpr int kMaxSamples = 1 << 16;
    static constexpr int kMaxGridSamples = 1 << 22;

    // A patch evaluator with those bases in U and V (an unknown type gives
    // the linear basis).
    explicit KFBXSurfaceEvaluator(int uType = eLINEAR, int vType = eLINEAR);
    virtual ~KFBXSurfaceEvaluator() = default;
    KFBXSurfaceEvaluator(const KFBXSurfaceEvaluator&) = delete;
    KFBXSurfaceEvaluator& operator=(const KFBXSurfaceEvaluator&) = delete;

    // Sets the basis matrix of a patch type with its order and span advance,
    // and the step to 4. False (nothing changed) for an unknown type.
    bool SetBasis(EDirection direction, int type);
    // A cardinal basis of that tension (1 gives the cardinal basis of the
    // table), order 4, advance 1, step 4.
    void SetCardinalBasis(EDirection direction, double tension);
    // The sixteen coefficients, four per control point of a span: those of
    // t^3, t^2, t and 1 in its weight.
    const double* GetBasisMatrix(EDirection direction) const { return Dir(direction).mBasis; }

    // A NURBS evaluator turns an open direction periodic when closed, and
    // any direction open when not.
    virtual void SetClosed(EDirection direction, bool closed);
    bool GetClosed(EDirection direction) const { return Dir(direction).mClosed; }
    void SetOrder(EDirection direction, int order);
    int GetOrder(EDirection direction) const { return Dir(direction).mOrder; }
    void SetStep(EDirection direction, int step);
    int GetStep(EDirection direction) const { return Dir(direction).mStep; }
    void SetSpanAdvance(EDirection direction, int advance);
    int GetSpanAdvance(EDirection direction) const { return Dir(direction).mAdvance; }

    // The caller's control points; they must stay valid while the evaluator
    // uses them.
    void SetControlPoints(const KgeTVector* points, int uCount, int vCount);
    int GetControlPointCount(EDirection direction) const { return Dir(direction).mCount; }

    // Samples in a direction; 0 when the settings cannot be evaluated.
    int GetSampleCount(EDirection direction);
    // Fills points (and normals, when not null) with the U x V sample grid,
    // U fastest; each array must hold `capacity` items. False, with nothing
    // written, when the grid is empty or does not fit, or memory runs out.
    // A normal is the unit cross product of the U and V tangents, or
    // (0, 0, 0) where the tangents are parallel or vanish.
    bool Evaluate(KgeTVector* points, KgeTVector* normals, int capacity);

  protected:
    // Per-sample weights of one direction: the first control point (in the
    // direction's extended index sequence) and `order` weights and
    // derivative weights per sample.
    struct Table {
        KFbxArray<int> mStart;
        KFbxArray<double> mWeights;
        KFbxArray<double> mDerivatives;
        // Extended index -> control point index (wrapping, repeats).
        KFbxArray<int> mMap;
    };
    struct Direction {
        bool mClosed = false;
        int mOrder = 2;
        int mStep = 4;
        int mAdvance = 1;
        int mCount = 0;
        double mBasis[16] = {};
        int mSamples = -1;  // -1: to be recomputed
        bool mDirty = true;
        Table mTable;
    };

    Direction& Dir(EDirection direction) { return mDirections[direction == eV ? 1 : 0]; }
    const Direction& Dir(EDirection direction) const {
        return mDirections[direction == eV ? 1 : 0];
    }
    void Invalidate(EDirection direction);

    // The sample count of a direction's settings (0 when not evaluable).
    virtual int ComputeSampleCount(EDirection direction) const;
    // Fills the direction's table for `samples` samples; false when memory
    // runs out or the settings turn out not to be evaluable.
    virtual bool BuildTable(EDirection direction, int samples);
    // Whether the fourth component is a weight to divide by.
    virtual bool IsRational() const { return false; }
    // Checks the control points themselves before evaluating.
    virtual bool CheckControlPoints() const { return true; }

    const KgeTVector* mPoints = nullptr;

  private:
    bool PrepareTables(int& uSamples, int& vSamples);
    void EvaluateSample(int u, int v, KgeTVector& point, KgeTVector* normal) const;

    Direction mDirections[2];
};

// NURBS surfaces: B-spline weights of order k over a knot vector per
// direction, with control-point multiplicities (a point of multiplicity m
// counts m times) and rational weights. A direction's type decides how the
// knots cover the points: open (2) needs count + k knots, closed (1) repeats
// the first point at the end (count + k + 1 knots), periodic (0) wraps the
// first k - 1 points (count + 2k - 1 knots), where count includes
// multiplicities. Samples are spread evenly over the knot spans of the valid
// range (empty spans get none), so every inner knot value is sampled when the
// spans share the intervals evenly. Weights must be finite and above 0.
class NVX_API KFBXNURBSurfaceEvaluator : public KFBXSurfaceEvaluator {
  public:
    enum EType { ePERIODIC = 0, eCLOSED = 1, eOPEN = 2 };
    static constexpr int kMaxOrder = 32;

    KFBXNURBSurfaceEvaluator(int uOrder, int vOrder);

    // Sets the type and the closed flag (closed for types 0 and 1). False for
    // an unknown type.
    bool SetType(EDirection direction, int type);
    void SetClosed(EDirection direction, bool closed) override;
    int GetType(EDirection direction) const { return mTypes[direction == eV ? 1 : 0]; }
    // Copies the knots and the multiplicities (null or a count of 0 clears
    // them; missing multiplicities count as 1). False when memory runs out.
    bool SetKnotVector(EDirection direction, const double* knots, int count);
    bool SetMultiplicity(EDirection direction, const int* multiplicities, int count);

  protected:
    int ComputeSampleCount(EDirection direction) const override;
    bool BuildTable(EDirection direction, int samples) override;
    bool IsRational() const override { return true; }
    bool CheckControlPoints() const override;

  private:
    struct Range {
        int mExtended;  // control points after multiplicities and wrapping
        int mFirst;     // first knot span of the valid range
        int mLast;      // last one
    };
    bool GetRange(EDirection direction, Range& range) const;
    int ExpandedCount(EDirection direction) const;
    bool BuildMap(EDirection direction, const Range& range, KFbxArray<int>& map) const;

    int mTypes[2] = {eOPEN, eOPEN};
    KFbxArray<double> mKnots[2];
    KFbxArray<int> mMultiplicities[2];
};
