/*
 * Unrolls three Euler rotation curves so that each key's angles lie as close as possible to the
 * previous key's angles. Apply gathers the X, Y and Z curves from a rotation node or from three
 * given curves. Unroll key-synchronises them over a span clamped to the filter's start and stop,
 * then walks the aligned keys in rotation order. For every key after the first, UnrollTriple picks
 * between whole-turn shifts and the flipped equivalent triple, then evens out the freedom left by
 * gimbal lock. The result is written back as floats.
 */
#include "animation/kfcurvefilterunroll.h"

#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvenode.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged", "Need rotation curvenode",
                                 "Unexepected"};
const char* const kNeedRotation = "Unroll Filter, Works only on rotation CurveNodes.";

// These defaults are shared by every filter in the process; a filter picks up a change only at its
// next Reset, which the constructor also calls.
double gDefaultPrecision = 0.25;
bool gDefaultQualityCheck = false;

// The angle moved by the whole turns that bring it nearest to the reference.
double NearestTurn(double reference, double angle) {
    // For example, reference 350 and angle 10 give turns 0.944. trunc leaves 0, and the fraction
    // above 0.5 adds one turn, giving 370, which is 20 degrees from the reference instead of 340.
    double turns = (reference - angle) / 360.0;
    double whole = std::trunc(turns);
    double fraction = turns - whole;
    if (fraction > 0.5) whole += 1.0;
    if (fraction < -0.5) whole -= 1.0;
    return angle + whole * 360.0;
}

bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}

// First index of a key at or after start; count when none.
int FirstAtOrAfter(KFCurve& curve, KTime start) {
    int i = 0;
    while (i < curve.KeyGetCount() && curve.KeyGetTime(i) < start) ++i;
    return i;
}

}  // namespace

KFCurveFilterUnroll::KFCurveFilterUnroll() : KFCurveFilter("Unroll Filter", kMessages, 4) {
    Reset();
}

void KFCurveFilterUnroll::Reset() {
    mPrecision = gDefaultPrecision;
    mQualityCheck = gDefaultQualityCheck;
    mRotationOrder = 0;
    KFCurveFilter::Reset();
}

double KFCurveFilterUnroll::GetDefaultPrecision() {
    return gDefaultPrecision;
}
void KFCurveFilterUnroll::SetDefaultPrecision(double precision) {
    gDefaultPrecision = precision;
}
bool KFCurveFilterUnroll::GetDefaultQualityCheck() {
    return gDefaultQualityCheck;
}
void KFCurveFilterUnroll::SetDefaultQualityCheck(bool on) {
    gDefaultQualityCheck = on;
}

bool KFCurveFilterUnroll::AxisOrder(int order, int axes[3]) {
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                    {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // Orders come in pairs that share one axis order: 0 and 1 map to the first row, and 10 and 11
    // to the last. Order 12, or any value outside 0..11, is rejected.
    if (order < 0 || order >= 12) return false;
    for (int k = 0; k < 3; ++k) axes[k] = kAxes[order / 2][k];
    return true;
}

double KFCurveFilterUnroll::Distance2(const double a[3], const double b[3]) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

bool KFCurveFilterUnroll::IsReversed(const int axes[3]) {
    // The orders (0,1,2), (1,2,0) and (2,0,1) give 1. The orders (0,2,1), (1,0,2) and (2,1,0) give
    // 2 and count as reversed.
    return (axes[1] - axes[0] + 3) % 3 != 1;
}

void KFCurveFilterUnroll::UnrollTriple(const double reference[3], double triple[3], bool reversed) {
    // other holds the alternative triple for the same rotation: the first and last angles turned
    // by half a turn, and the middle angle mirrored about 180.
    double own[3], other[3] = {triple[0] + 180.0, 180.0 - triple[1], triple[2] + 180.0};
    for (int k = 0; k < 3; ++k) {
        own[k] = NearestTurn(reference[k], triple[k]);
        other[k] = NearestTurn(reference[k], other[k]);
    }
    // Both candidates are first shifted by whole turns toward the reference; on a tie the flipped
    // triple wins.
    const double* chosen = Distance2(other, reference) <= Distance2(own, reference) ? other : own;
    for (int k = 0; k < 3; ++k) triple[k] = chosen[k];
    // In gimbal lock only the sum or the difference of first and last counts:
    // share the remaining distance to the reference between them.
    double middle = std::fmod(triple[1], 360.0);
    if (middle < 0.0) middle += 360.0;
    double firstGap = reference[0] - triple[0];
    double lastGap = reference[2] - triple[2];
    if (reversed && (Near(middle, 90.0) || Near(middle, 270.0))) middle = 360.0 - middle;
    // Adding the same delta to both keeps first minus last. For example, reference (10, 90, 20)
    // and triple (0, 90, 0) give gaps 10 and 20, so delta is 15 and the result is (15, 90, 15).
    if (Near(middle, 90.0)) {
        double delta = (firstGap + lastGap) * 0.5;
        triple[0] += delta;
        triple[2] += delta;
    } else if (Near(middle, 270.0)) {
        double delta = (firstGap - lastGap) * 0.5;
        triple[0] += delta;
        triple[2] -= delta;
    }
}

bool KFCurveFilterUnroll::Apply(KFCurve&) {
    GetError().SetLastError(eNeedRotationNode, "%s", kNeedRotation);
    return false;
}

bool KFCurveFilterUnroll::Apply(KFCurveNode& node, bool) {
    KFCurve* curves[3] = {};
    const char* names[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        KFCurveNode* channel = node.FindChild(names[k]);
        curves[k] = channel ? channel->GetCurve() : nullptr;
    }
    // The channels must be named exactly X, Y and Z. A missing channel or curve, or a layer type
    // other than rotation, is refused.
    if (node.GetLayerType() != KFCN_LAYER_ROTATION || !curves[0] || !curves[1] || !curves[2]) {
        GetError().SetLastError(eNeedRotationNode, "%s", kNeedRotation);
        return false;
    }
    return Unroll(curves);
}

bool KFCurveFilterUnroll::Apply(KFCurve** curves, int count) {
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2]) {
        GetError().SetLastError(eNeedRotationNode, "%s", kNeedRotation);
        return false;
    }
    KFCurve* three[3] = {curves[0], curves[1], curves[2]};
    return Unroll(three);
}

bool KFCurveFilterUnroll::Unroll(KFCurve* curves[3]) {
    // The span runs from the earliest first key to the latest last key, skipping empty curves. If
    // all three are empty, the span stays inverted and the check below reports no key.
    KTime first = KTIME_INFINITE, last = KTIME_MINUS_INFINITE;
    for (int k = 0; k < 3; ++k) {
        int n = curves[k]->KeyGetCount();
        if (n == 0) continue;
        if (curves[k]->KeyGetTime(0) < first) first = curves[k]->KeyGetTime(0);
        if (last < curves[k]->KeyGetTime(n - 1)) last = curves[k]->KeyGetTime(n - 1);
    }
    if (first < GetStartTime()) first = GetStartTime();
    if (GetStopTime() < last) last = GetStopTime();
    KFCurveFilterKeySync sync;
    sync.SetStartTime(first);
    sync.SetStopTime(last);
    if (last < first || !sync.Apply(curves, 3)) {
        GetError().SetLastError(eNoKey, "Unroll Filter, No key to be filtered.");
        return false;
    }
    int axes[3];
    // An order that is not unrolled still succeeds, with the curves already synchronised.
    if (!AxisOrder(mRotationOrder, axes)) return true;
    int index[3];
    // The three indices start at each curve's first key in the span and then advance together over
    // the synchronised keys. The loop ends at curve 0's first key past the span.
    for (int k = 0; k < 3; ++k) index[k] = FirstAtOrAfter(*curves[k], first);
    for (int k = 0; k < 3; ++k) curves[k]->KeyModifyBegin();
    double reference[3] = {};
    bool haveReference = false;
    while (index[0] < curves[0]->KeyGetCount() && !(last < curves[0]->KeyGetTime(index[0]))) {
        double triple[3];
        // The triple is gathered first-to-last in rotation order and scattered back the same way.
        for (int k = 0; k < 3; ++k) triple[k] = curves[axes[k]]->KeyGetValue(index[axes[k]]);
        // The first key in the span is left as it is and only becomes the reference.
        if (haveReference) UnrollTriple(reference, triple, IsReversed(axes));
        for (int k = 0; k < 3; ++k) {
            curves[axes[k]]->KeySetValue(index[axes[k]], static_cast<float>(triple[k]));
        }
        // With the quality check on, a key within mPrecision degrees of the reference leaves the
        // reference unchanged, so small steps are measured against the same earlier key.
        bool close = mQualityCheck && std::sqrt(Distance2(triple, reference)) < mPrecision;
        if (!haveReference || !close) {
            for (int k = 0; k < 3; ++k) reference[k] = triple[k];
        }
        haveReference = true;
        for (int k = 0; k < 3; ++k) ++index[k];
    }
    for (int k = 0; k < 3; ++k) curves[k]->KeyModifyEnd();
    return true;
}
