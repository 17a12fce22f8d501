/*
 * Converts a transform node's nine T, R and S curves from one matrix set to another. The node
 * Apply finds the curves by channel and axis name and key-synchronises them over the span. It then
 * rewrites each synchronised key by building the transform under the source set and decomposing it
 * under the destination set. Finish then unrolls the three rotation curves, with optional
 * resampling and constant key reduction. The curve and curve-array overloads only record an
 * invalid-apply error.
 */
#include "animation/kfcurvefiltermatrixconverter.h"

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvefilterresample.h"
#include "animation/kfcurvefilterunroll.h"
#include "animation/kfcurvenode.h"

namespace {

const char* const kMessages[] = {
    "No key", "Left unchanged",
    "Invalid Apply method.  Use KFCurveFilterMatrixConverter::Apply(KFCurveNode&, bool)",
    "Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), S(x, "
    "y, z) KFCurves"};

// Index of the first key at or after start, or the key count when every key lies before it.
int FirstAtOrAfter(KFCurve& curve, KTime start) {
    int i = 0;
    while (i < curve.KeyGetCount() && curve.KeyGetTime(i) < start) ++i;
    return i;
}

// Each of the three curves is read at its own index, since curves synchronised only inside the
// span may hold different numbers of keys before it.
KgeTVector Read(KFCurve* const* xyz, const int* index) {
    return KgeTVector(xyz[0]->KeyGetValue(index[0]), xyz[1]->KeyGetValue(index[1]),
                      xyz[2]->KeyGetValue(index[2]));
}

void Write(KFCurve* const* xyz, const int* index, const KgeTVector& v) {
    for (int k = 0; k < 3; ++k) xyz[k]->KeySetValue(index[k], static_cast<float>(v[k]));
}

}  // namespace

KFCurveFilterMatrixConverter::KFCurveFilterMatrixConverter()
    : KFCurveFilter("FCurve Matrix Converter", kMessages, 4) {
    Reset();
}

void KFCurveFilterMatrixConverter::Reset() {
    mSource = KFCurveMatrixSet();
    mDestination = KFCurveMatrixSet();
    mPeriod = KTime(KTime::GetTicksPerFrame(KTime::eModeDefault));
    mKeysOnFrame = false;
    mResample = false;
    mConstantKeyReduction = false;
    mForce = false;
    KFCurveFilter::Reset();
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve&) {
    GetError().SetLastError(eInvalidApply, "MatrixConverter, invalid apply method.");
    return false;
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve**, int) {
    GetError().SetLastError(eInvalidApply, "MatrixConverter, invalid apply method.");
    return false;
}

bool KFCurveFilterMatrixConverter::FindCurves(KFCurveNode& node, KFCurve* curves[9]) const {
    const char* channels[3] = {"T", "R", "S"};
    const char* axes[3] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* channel = node.FindChild(channels[c]);
        for (int k = 0; k < 3; ++k) {
            KFCurveNode* axis = channel ? channel->FindChild(axes[k]) : nullptr;
            curves[3 * c + k] = axis ? axis->GetCurve() : nullptr;
            // Stops at the first missing channel or axis curve; later entries stay unset, and the
            // caller gives up on false.
            if (!curves[3 * c + k]) return false;
        }
    }
    return true;
}

// Rewrites every synchronised key: T, R, S under the source set, decomposed
// under the destination set.
void KFCurveFilterMatrixConverter::Convert(KFCurve* curves[9]) {
    int index[9];
    for (int c = 0; c < 9; ++c) {
        // Each curve starts at its own first key inside the span; after synchronisation those keys
        // share times, so all nine indices advance together.
        index[c] = FirstAtOrAfter(*curves[c], GetStartTime());
        curves[c]->KeyModifyBegin();
    }
    KgeMatrix44 before = mDestination.mBefore.Inverse(), after = mDestination.mAfter.Inverse();
    // Only the first curve's index and times bound the loop; the other eight rely on the
    // synchronisation to match it key for key inside the span.
    while (index[0] < curves[0]->KeyGetCount() &&
           !(GetStopTime() < curves[0]->KeyGetTime(index[0]))) {
        KgeMatrix44 trs(Read(curves, index), Read(curves + 3, index + 3),
                        Read(curves + 6, index + 6), mSource.mOrder);
        // Row-vector order as in KFCurveMatrixSet: destination before x local x destination after
        // equals source before x TRS x source after, so the overall transform is unchanged.
        KgeMatrix44 local = before * mSource.mBefore * trs * mSource.mAfter * after;
        Write(curves, index, local.GetTranslation());
        Write(curves + 3, index + 3, local.GetRotation(mDestination.mOrder));
        Write(curves + 6, index + 6, local.GetScaling());
        for (int& i : index) ++i;
    }
    for (int c = 0; c < 9; ++c) curves[c]->KeyModifyEnd();
}

// Unrolls the rotation, then resamples it and reduces constant keys on request.
bool KFCurveFilterMatrixConverter::Finish(KFCurveNode& node, KFCurve* rotation[3]) {
    KFCurveFilterUnroll unroll;
    unroll.SetStartTime(GetStartTime());
    unroll.SetStopTime(GetStopTime());
    unroll.SetRotationOrder(2 * static_cast<int>(mDestination.mOrder));
    bool ok = unroll.Apply(rotation, 3);
    if (ok && mResample) {
        KFCurveFilterResample resample;
        resample.SetStartTime(GetStartTime());
        resample.SetStopTime(GetStopTime());
        resample.SetPeriodTime(mPeriod);
        resample.SetKeysOnFrame(mKeysOnFrame);
        ok = resample.Apply(rotation, 3);
    }
    if (ok && mConstantKeyReduction) {
        KFCurveFilterConstantKeyReducer reducer;
        reducer.SetStartTime(GetStartTime());
        reducer.SetStopTime(GetStopTime());
        reducer.Apply(node, true);  // a channel without keys is not a failure here
    }
    if (!ok)
        GetError().SetLastError(eLeftUnchanged,
                                "MatrixConverter, Rotation could not be rewritten.");
    return ok;
}

bool KFCurveFilterMatrixConverter::Apply(KFCurveNode& node, bool) {
    KFCurve* curves[9];
    if (!FindCurves(node, curves)) {
        GetError().SetLastError(eMissingCurve, "%s", kMessages[eMissingCurve]);
        return false;
    }
    // Equal sets would leave the curves as they are, so the filter refuses unless forced.
    if (mSource == mDestination && !mForce) {
        GetError().SetLastError(eLeftUnchanged, "MatrixConverter, No key were changed by filter.");
        return false;
    }
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    // Any synchronisation failure is reported here as no key.
    if (!sync.Apply(curves, 9)) {
        GetError().SetLastError(eNoKey, "MatrixConverter, No key to be filtered.");
        return false;
    }
    Convert(curves);
    return Finish(node, curves + 3);
}
