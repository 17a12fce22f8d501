// NURBS and patch surfaces of the FBX 6 reader. Every array is checked
// against the dimensions before anything is sized by them, so that a file
// stating huge dimensions without the values to match makes no allocation.
#include <cstdint>
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"

namespace {

// Both slots get the default first. A missing field keeps both, and a single value fills only the
// first: for example, Step with one value 4 gives {4, -1}.
void ReadPair(KFbx& fbx, const char* name, int out[2], int def) {
    out[0] = out[1] = def;
    if (!fbx.FieldReadBegin(name)) return;
    for (int i = 0; i < 2 && fbx.FieldGetRemainingValueCount() > 0; ++i)
        out[i] = KFbxReadInteger(fbx);
    fbx.FieldReadEnd();
}

void ReadStringPair(KFbx& fbx, const char* name, KString out[2]) {
    // A missing field leaves both strings as they were. In this file's callers they stay empty, so
    // the lookup that follows gives -1.
    if (!fbx.FieldReadBegin(name)) return;
    out[0] = fbx.FieldReadString();
    out[1] = fbx.FieldReadString();
    fbx.FieldReadEnd();
}

bool ReadNumbers(KFbx& fbx, const char* name, KBlockArrayOf<double>& out) {
    // Cleared first, so a missing field leaves an empty array and answers true. False comes only
    // from failing to size the array.
    out.SetCount(0);
    if (!fbx.FieldReadBegin(name)) return true;
    bool ok = KFbxReadDoubleArray(fbx, out);
    fbx.FieldReadEnd();
    return ok;
}

// Any other name gives -1, which KFbxReadNurb reports as an unknown nurb type.
int NurbForm(const KString& name) {
    if (name == "Open") return KFbxNurb::eOPEN;
    if (name == "Closed") return KFbxNurb::eCLOSED;
    if (name == "Periodic") return KFbxNurb::ePERIODIC;
    return -1;
}

// The surface mode and the steps of SurfaceDisplay.
void ReadSurfaceDisplay(KFbx& fbx, int& mode, int step[2]) {
    // Without the field, the mode and steps keep the caller's values. With fewer than three
    // values, the missing steps keep theirs.
    if (!fbx.FieldReadBegin("SurfaceDisplay")) return;
    mode = KFbxReadInteger(fbx);
    for (int i = 0; i < 2 && fbx.FieldGetRemainingValueCount() > 0; ++i)
        step[i] = KFbxReadInteger(fbx);
    fbx.FieldReadEnd();
}

struct KNurbArrays {
    // Each control point takes four values in order: x, y, z and weight.
    KBlockArrayOf<double> mPoints{4096};
    KBlockArrayOf<double> mMultU{256}, mMultV{256};
    KBlockArrayOf<double> mKnotU{256}, mKnotV{256};
};

bool ReadNurbArrays(KFbx& fbx, KNurbArrays& a) {
    // Stops at the first array that cannot be sized; the arrays after it stay empty.
    return ReadNumbers(fbx, "Points", a.mPoints) && ReadNumbers(fbx, "MultiplicityU", a.mMultU) &&
           ReadNumbers(fbx, "MultiplicityV", a.mMultV) &&
           ReadNumbers(fbx, "KnotVectorU", a.mKnotU) && ReadNumbers(fbx, "KnotVectorV", a.mKnotV);
}

// The first disagreement between the arrays and the dimensions, or null.
const char* CheckNurb(const KNurbArrays& a, const int order[2], const int count[2],
                      const int form[2]) {
    // The product is taken in 64 bits so that large dimensions cannot overflow int; 65536 by 65536
    // gives 4294967296. For dimensions {3, 4}, 12 points must bring exactly 48 values.
    const int64_t points = static_cast<int64_t>(count[0]) * count[1];
    if (count[0] < 1 || count[1] < 1 || a.mPoints.GetCount() != points * 4)
        return "Control point definition error (wrong number of data).";
    // The loop stays in range because the count was just shown to equal points times 4. A NaN
    // weight fails, since the comparison is false.
    for (int i = 0; i < static_cast<int>(points); ++i)
        if (!(a.mPoints[4 * i + 3] > 0.0))
            return "Weight of control point must be greater than 0 (invalid data).";
    // One multiplicity is needed per control point in each direction, so for {3, 4} there are 3 U
    // and 4 V.
    if (a.mMultU.GetCount() != count[0])
        return "Multiplicity U definition error (wrong number of data).";
    if (a.mMultV.GetCount() != count[1])
        return "Multiplicity V definition error (wrong number of data).";
    // The expected knot count depends on the order, the count and the form, as KFbxNurb computes
    // it.
    if (a.mKnotU.GetCount() != KFbxNurb::GetKnotVectorSize(order[0], count[0], form[0]))
        return "U knot vector definition error (wrong number of data).";
    if (a.mKnotV.GetCount() != KFbxNurb::GetKnotVectorSize(order[1], count[1], form[1]))
        return "V knot vector definition error (wrong number of data).";
    return nullptr;
}

// Relies on InitControlPoints having sized the nurb from the same dimensions the arrays were
// checked against. Multiplicities are read as doubles and truncated to int.
void FillNurb(KFbxNurb& nurb, const KNurbArrays& a) {
    KgeTVector* points = nurb.GetControlPoints();
    for (int i = 0; i < nurb.GetControlPointsCount(); ++i)
        points[i] = KgeTVector(a.mPoints[4 * i], a.mPoints[4 * i + 1], a.mPoints[4 * i + 2],
                               a.mPoints[4 * i + 3]);
    for (int i = 0; i < nurb.GetUMultiplicityCount(); ++i)
        nurb.GetUMultiplicityVector()[i] = static_cast<int>(a.mMultU[i]);
    for (int i = 0; i < nurb.GetVMultiplicityCount(); ++i)
        nurb.GetVMultiplicityVector()[i] = static_cast<int>(a.mMultV[i]);
    // The copies are guarded because an empty array has no element 0 to take the address of.
    if (nurb.GetUKnotCount() > 0)
        std::memcpy(nurb.GetUKnotVector(), &a.mKnotU[0], sizeof(double) * nurb.GetUKnotCount());
    if (nurb.GetVKnotCount() > 0)
        std::memcpy(nurb.GetVKnotVector(), &a.mKnotV[0], sizeof(double) * nurb.GetVKnotCount());
}

bool Invalid(KFbxObjectReadContext& c, const char* message, const char* fullName) {
    // The message gets " In" appended, and the full name is passed to Fail separately.
    return c.mReader.Fail(KFbxReader::eFileCorrupted, KString::Format("%s In", message), fullName);
}

bool OutOfMemory(KFbxObjectReadContext& c, const char* fullName) {
    return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}

}  // namespace

bool KFbxReadNurb(KFbxObjectReadContext& c, KFbxNurb& nurb, const char* fullName) {
    KFbx& fbx = c.mFbx;
    // Starts from the nurb's own mode and steps, which SurfaceDisplay may then override.
    int mode = nurb.GetSurfaceMode(), step[2] = {nurb.GetUStep(), nurb.GetVStep()};
    ReadSurfaceDisplay(fbx, mode, step);
    int order[2], count[2], fileStep[2];
    ReadPair(fbx, "NurbOrder", order, 0);
    ReadPair(fbx, "Dimensions", count, 0);
    // A Step default of -1 marks the field as missing, and the steps from SurfaceDisplay are used
    // instead.
    ReadPair(fbx, "Step", fileStep, -1);
    KString forms[2];
    ReadStringPair(fbx, "Form", forms);
    const int form[2] = {NurbForm(forms[0]), NurbForm(forms[1])};
    // Forms are checked before any array is read.
    if (form[0] < 0 || form[1] < 0)
        return Invalid(c, "Type of nurb unknown (invalid data).", fullName);
    KNurbArrays arrays;
    if (!ReadNurbArrays(fbx, arrays)) return OutOfMemory(c, fullName);
    if (const char* message = CheckNurb(arrays, order, count, form))
        return Invalid(c, message, fullName);
    // A NurbOrder field that is missing leaves order 0; SetOrder rejects it, reported as invalid
    // data.
    if (!nurb.SetOrder(order[0], order[1]))
        return Invalid(c, "Nurb order must be at least 1 (invalid data).", fullName);
    if (!nurb.InitControlPoints(count[0], static_cast<KFbxNurb::ENurbType>(form[0]), count[1],
                                static_cast<KFbxNurb::ENurbType>(form[1])))
        return OutOfMemory(c, fullName);
    FillNurb(nurb, arrays);
    nurb.SetSurfaceMode(mode);
    if (fileStep[0] >= 0)
        nurb.SetStep(fileStep[0], fileStep[1]);
    else
        nurb.SetStep(step[0], step[1]);
    // Layers are read last; their failure is reported as out of memory.
    return KFbxReadLayers(fbx, nurb) || OutOfMemory(c, fullName);
}

namespace {

int PatchType(const KString& name) {
    // The position in this list is cast directly to EPatchType: "Bezier" is 0 and "Linear" is 4.
    static const char* const kNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline",
                                         "Linear"};
    for (int i = 0; i < 5; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

void ReadPatchFlags(KFbx& fbx, KFbxPatch& patch) {
    // A missing flag field gives false for both directions; a single value leaves the second
    // false.
    int pair[2];
    ReadPair(fbx, "Closed", pair, 0);
    patch.SetClosed(pair[0] != 0, pair[1] != 0);
    ReadPair(fbx, "UCapped", pair, 0);
    patch.SetUCapped(pair[0] != 0, pair[1] != 0);
    ReadPair(fbx, "VCapped", pair, 0);
    patch.SetVCapped(pair[0] != 0, pair[1] != 0);
}

}  // namespace

bool KFbxReadPatch(KFbxObjectReadContext& c, KFbxPatch& patch, const char* fullName) {
    KFbx& fbx = c.mFbx;
    int mode = patch.GetSurfaceMode(), step[2] = {patch.GetUStep(), patch.GetVStep()};
    ReadSurfaceDisplay(fbx, mode, step);
    KString types[2];
    ReadStringPair(fbx, "PatchType", types);
    const int type[2] = {PatchType(types[0]), PatchType(types[1])};
    // Both patch types are checked before the dimensions or points are read.
    if (type[0] < 0 || type[1] < 0)
        return Invalid(c, "Type of patch unknown (invalid data).", fullName);
    int count[2], fileStep[2];
    ReadPair(fbx, "Dimensions", count, 0);
    ReadPair(fbx, "Step", fileStep, -1);
    KBlockArrayOf<double> points(4096);
    if (!ReadNumbers(fbx, "Points", points)) return OutOfMemory(c, fullName);
    // Three values per point, with no weight, multiplied in 64 bits: for {2, 3} that is 18 values.
    const int64_t expected = static_cast<int64_t>(count[0]) * count[1] * 3;
    if (count[0] < 1 || count[1] < 1 || points.GetCount() != expected)
        return Invalid(c, "Control point definition error (wrong number of data).", fullName);
    // Unlike nurbs, a failed InitControlPoints here is reported as invalid data, not as out of
    // memory.
    if (!patch.InitControlPoints(count[0], static_cast<KFbxPatch::EPatchType>(type[0]), count[1],
                                 static_cast<KFbxPatch::EPatchType>(type[1])))
        return Invalid(c, "Control point definition error (wrong number of data).", fullName);
    KgeTVector* out = patch.GetControlPoints();
    for (int i = 0; i < patch.GetControlPointsCount(); ++i)
        out[i] = KgeTVector(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    patch.SetSurfaceMode(mode);
    if (fileStep[0] >= 0)
        patch.SetStep(fileStep[0], fileStep[1]);
    else
        patch.SetStep(step[0], step[1]);
    // The closed and capped flags are read only after the points are in place, and the layers
    // follow.
    ReadPatchFlags(fbx, patch);
    return KFbxReadLayers(fbx, patch) || OutOfMemory(c, fullName);
}
