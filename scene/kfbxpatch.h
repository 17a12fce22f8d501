#pragma once
// KFbxPatch: a polynomial patch surface (attribute type 6, "Patch"). Its
// control points are the geometry's, U fastest (point (u, v) is v * U count +
// u); each direction has a basis (cubic or quadratic Bezier, cardinal,
// B-spline or linear), an evaluation step, and may be closed. The caps close
// the ends of a closed direction: U capped bottom and top close the rings of
// U samples at the first and the last V, V capped those of V samples at the
// first and the last U.
#include "base/kexport.h"
#include "scene/kfbxgeometry.h"

class NVX_API KFbxPatch : public KFbxGeometry {
  public:
    // The numbers are those of the evaluator's bases.
    enum EPatchType {
        eBEZIER = 0,
        eBEZIER_QUADRIC = 1,
        eCARDINAL = 2,
        eBSPLINE = 3,
        eLINEAR = 4,
        eTYPE_COUNT
    };

    explicit KFbxPatch(KFbxSdkManager* manager) : KFbxGeometry(manager) {}

    EAttributeType GetAttributeType() const override { return ePATCH; }
    const char* GetTypeName() const override { return "Patch"; }

    // Sizes the control points to U count x V count (each (0, 0, 0, 1)) and
    // sets the types. Refused with eINDEX_OUT_OF_RANGE, nothing changed, for
    // a count below 1 or an unknown type; false also when memory runs out.
    using KFbxGeometryBase::InitControlPoints;
    bool InitControlPoints(int uCount, EPatchType uType, int vCount, EPatchType vType);
    int GetUCount() const { return mUCount; }
    int GetVCount() const { return mVCount; }
    EPatchType GetPatchUType() const { return mUType; }
    EPatchType GetPatchVType() const { return mVType; }

    void SetStep(int uStep, int vStep) {
        mUStep = uStep;
        mVStep = vStep;
    }
    int GetUStep() const { return mUStep; }
    int GetVStep() const { return mVStep; }

    void SetClosed(bool u, bool v) {
        mUClosed = u;
        mVClosed = v;
    }
    bool GetUClosed() const { return mUClosed; }
    bool GetVClosed() const { return mVClosed; }

    void SetUCapped(bool bottom, bool top) {
        mUCappedBottom = bottom;
        mUCappedTop = top;
    }
    bool GetUCappedBottom() const { return mUCappedBottom; }
    bool GetUCappedTop() const { return mUCappedTop; }
    void SetVCapped(bool bottom, bool top) {
        mVCappedBottom = bottom;
        mVCappedTop = top;
    }
    bool GetVCappedBottom() const { return mVCappedBottom; }
    bool GetVCappedTop() const { return mVCappedTop; }

    int GetSurfaceMode() const { return mSurfaceMode; }
    void SetSurfaceMode(int mode) { mSurfaceMode = mode; }

  private:
    EPatchType mUType = eLINEAR;
    EPatchType mVType = eLINEAR;
    int mUCount = 0;
    int mVCount = 0;
    int mUStep = 0;
    int mVStep = 0;
    bool mUClosed = false;
    bool mVClosed = false;
    bool mUCappedBottom = false;
    bool mUCappedTop = false;
    bool mVCappedBottom = false;
    bool mVCappedTop = false;
    int mSurfaceMode = 4;
};
