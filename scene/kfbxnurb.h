#pragma once
// KFbxNurb: a NURBS surface (attribute type 5, "Nurb"). Its control points
// are the geometry's, U fastest (point (u, v) is v * U count + u), with the
// weight as fourth component; the surface adds an order, a type (periodic,
// closed or open), a knot vector and control-point multiplicities per
// direction, and the evaluation step the surface is tessellated with.
#include "base/kexport.h"
#include "scene/kfbxgeometry.h"

class NVX_API KFbxNurb : public KFbxGeometry {
  public:
    enum ENurbType { ePERIODIC = 0, eCLOSED = 1, eOPEN = 2, eTYPE_COUNT };

    // The knot vector size of a direction: count + 2 order - 1 periodic,
    // count + order + 1 closed, count + order open; -1 for an unknown type, a
    // negative result or one beyond the limit of an array.
    static int GetKnotVectorSize(int order, int count, int type);

    explicit KFbxNurb(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eNURB; }
    const char* GetTypeName() const override { return "Nurb"; }

    // Orders below 1 are refused (false, nothing changed).
    bool SetOrder(int uOrder, int vOrder);
    int GetUOrder() const { return mUOrder; }
    int GetVOrder() const { return mVOrder; }

    // Sizes the control points to U count x V count (each (0, 0, 0, 1)), both
    // knot vectors by the size rule of the current orders (zeros) and both
    // multiplicity arrays (all 1). Refused with eINDEX_OUT_OF_RANGE, nothing
    // changed, for a count below 1, an unknown type or a size beyond an
    // array's limit; false also when memory runs out.
    using KFbxGeometryBase::InitControlPoints;
    bool InitControlPoints(int uCount, ENurbType uType, int vCount, ENurbType vType);
    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    ENurbType GetNurbUType() const { return mUType; }
    ENurbType GetNurbVType() const { return mVType; }

    void SetStep(int uStep, int vStep) {
        mUStep = uStep;
        mVStep = vStep;
    }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }

    // Knot vectors and multiplicities, writable in place (null while empty).
    double* GetUKnotVector() { return mUKnots.GetArray(); }
    double* GetVKnotVector() { return mVKnots.GetArray(); }
    const double* GetUKnotVector() const { return mUKnots.GetArray(); }
    const double* GetVKnotVector() const { return mVKnots.GetArray(); }
    int GetUKnotCount() const { return mUKnots.GetCount(); }
    int GetVKnotCount() const { return mVKnots.GetCount(); }
    int* GetUMultiplicityVector() { return mUMultiplicity.GetArray(); }
    int* GetVMultiplicityVector() { return mVMultiplicity.GetArray(); }
    const int* GetUMultiplicityVector() const { return mUMultiplicity.GetArray(); }
    const int* GetVMultiplicityVector() const { return mVMultiplicity.GetArray(); }
    int GetUMultiplicityCount() const { return mUMultiplicity.GetCount(); }
    int GetVMultiplicityCount() const { return mVMultiplicity.GetCount(); }

    int GetSurfaceMode() const { return mSurfaceMode; }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }
    // The two surface flags (index 0 or 1; false for any other index).
    bool GetFlag(int index) const { return index == 0 || index == 1 ? mFlags[index] : false; }
    void SetFlag(int index, bool on) {
        if (index == 0 || index == 1) mFlags[index] = on;
    }

    // Copies every member of `other`, its arrays and its control points (not
    // its layers, links or shapes). False, with this surface unchanged, when
    // memory runs out.
    bool Copy(const KFbxNurb& other);

  private:
    int mUOrder = 0;
    int mVOrder = 0;
    int mUCount = 0;
    int mVCount = 0;
    int mUStep = 0;
    int mVStep = 0;
    ENurbType mUType = eOPEN;
    ENurbType mVType = eOPEN;
    KFbxArray<double> mUKnots;
    KFbxArray<double> mVKnots;
    KFbxArray<int> mUMultiplicity;
    KFbxArray<int> mVMultiplicity;
    int mSurfaceMode = 4;
    bool mFlags[2] = {false, false};
};
