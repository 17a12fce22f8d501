/*
 * Sizes and copies a NURBS surface. InitControlPoints sizes the knot vectors from the orders
 * already stored, so SetOrder has to come before it; a later SetOrder does not resize them. Both
 * InitControlPoints and Copy fill local arrays and move them in only after every allocation has
 * succeeded, so a failure leaves the surface as it was.
 */
#include "scene/kfbxnurb.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Copies an array; false (destination unchanged) when memory runs out.
template <class T>
bool CopyArray(KFbxArray<T>& to, const KFbxArray<T>& from) {
    KFbxArray<T> copy;
    if (!copy.SetCount(from.GetCount())) return false;
    // memcpy copies raw bytes; the guard skips the copy for an empty source, whose array can be
    // null.
    if (from.GetCount() > 0)
        std::memcpy(copy.GetArray(), from.GetArray(), sizeof(T) * from.GetCount());
    to = std::move(copy);
    return true;
}

}  // namespace

int KFbxNurb::GetKnotVectorSize(int order, int count, int type) {
    int64_t size = 0;
    switch (type) {
        case ePERIODIC:
            // Summed in 64 bits so that the sum cannot wrap before the range check. Order 4, count
            // 6: periodic 6 + 8 - 1 = 13, closed 6 + 4 + 1 = 11, open 6 + 4 = 10.
            size = static_cast<int64_t>(count) + 2 * static_cast<int64_t>(order) - 1;
            break;
        case eCLOSED:
            size = static_cast<int64_t>(count) + order + 1;
            break;
        case eOPEN:
            size = static_cast<int64_t>(count) + order;
            break;
        default:
            return -1;
    }
    // Keeps size times sizeof(double) within int; with 8-byte doubles that is at most 268435455
    // knots. A negative count or order that makes the sum negative gives -1.
    return size >= 0 && size <= INT_MAX / static_cast<int64_t>(sizeof(double))
               ? static_cast<int>(size)
               : -1;
}

KFbxNurb::KFbxNurb(KFbxSdkManager* manager) : KFbxGeometry(manager) {}

bool KFbxNurb::SetOrder(int uOrder, int vOrder) {
    if (uOrder < 1 || vOrder < 1) {
        GetError().SetLastError(eINDEX_OUT_OF_RANGE, "Order %d x %d refused", uOrder, vOrder);
        return false;
    }
    mUOrder = uOrder;
    mVOrder = vOrder;
    return true;
}

bool KFbxNurb::InitControlPoints(int uCount, ENurbType uType, int vCount, ENurbType vType) {
    const int uKnots = GetKnotVectorSize(mUOrder, uCount, uType);
    const int vKnots = GetKnotVectorSize(mVOrder, vCount, vType);
    const int64_t points = static_cast<int64_t>(uCount) * vCount;
    // The product is taken in 64 bits so that two large counts cannot wrap before the cap. A bad
    // count also reaches GetKnotVectorSize first, but that function returns -1 or a value for any
    // input.
    if (uCount < 1 || vCount < 1 || uKnots < 0 || vKnots < 0 || points > INT_MAX / 32) {
        GetError().SetLastError(eINDEX_OUT_OF_RANGE,
                                "Control points %d x %d (types %d, %d) refused", uCount, vCount,
                                uType, vType);
        return false;
    }
    // Everything is sized aside first so that a failure changes nothing.
    KFbxArray<double> uKnotVector, vKnotVector;
    KFbxArray<int> uMultiplicity, vMultiplicity;
    KFbxArray<KgeTVector> controlPoints;
    // An allocation failure returns false without recording an error, unlike the refusal above.
    if (!uKnotVector.SetCount(uKnots, 0.0) || !vKnotVector.SetCount(vKnots, 0.0) ||
        !uMultiplicity.SetCount(uCount, 1) || !vMultiplicity.SetCount(vCount, 1) ||
        !controlPoints.SetCount(static_cast<int>(points), KgeTVector(0.0, 0.0, 0.0, 1.0)))
        return false;
    ControlPointArray() = std::move(controlPoints);
    mUKnots = std::move(uKnotVector);
    mVKnots = std::move(vKnotVector);
    mUMultiplicity = std::move(uMultiplicity);
    mVMultiplicity = std::move(vMultiplicity);
    mUCount = uCount;
    mVCount = vCount;
    mUType = uType;
    mVType = vType;
    return true;
}

bool KFbxNurb::Copy(const KFbxNurb& other) {
    if (&other == this) return true;
    KFbxArray<double> uKnots, vKnots;
    KFbxArray<int> uMultiplicity, vMultiplicity;
    KFbxArray<KgeTVector> points;
    // The const_cast lets the const source call ControlPointArray(); the array is bound to a const
    // reference and is only read.
    const KFbxArray<KgeTVector>& from = const_cast<KFbxNurb&>(other).ControlPointArray();
    if (!CopyArray(uKnots, other.mUKnots) || !CopyArray(vKnots, other.mVKnots) ||
        !CopyArray(uMultiplicity, other.mUMultiplicity) ||
        !CopyArray(vMultiplicity, other.mVMultiplicity) || !CopyArray(points, from))
        return false;
    // This is reached only once all five copies exist, so the surface switches to the copy without
    // a partial state.
    ControlPointArray() = std::move(points);
    mUKnots = std::move(uKnots);
    mVKnots = std::move(vKnots);
    mUMultiplicity = std::move(uMultiplicity);
    mVMultiplicity = std::move(vMultiplicity);
    mUOrder = other.mUOrder;
    mVOrder = other.mVOrder;
    mUCount = other.mUCount;
    mVCount = other.mVCount;
    mUStep = other.mUStep;
    mVStep = other.mVStep;
    mUType = other.mUType;
    mVType = other.mVType;
    mSurfaceMode = other.mSurfaceMode;
    mFlags[0] = other.mFlags[0];
    mFlags[1] = other.mFlags[1];
    return true;
}
