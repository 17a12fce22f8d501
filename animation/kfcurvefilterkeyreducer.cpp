#include "animation/kfcurvefilterkeyreducer.h"

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvenode.h"
#include "animation/kfcurvetangent.h"
#include "base/kalloc.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};

// A source key as the fitted curve takes it: cubic, user tangents (broken when
// the two sides differ), the source's right slope and weights 1/3.
KFCurveKey FittedKey(KFCurve& source, int index) {
    float right = source.KeyGetRightDerivative(index);
    float left = source.KeyGetLeftDerivative(index);
    KFCurveKey key;
    key.Set(source.KeyGetTime(index), source.KeyGetValue(index), KFCURVE_INTERPOLATION_CUBIC,
            right == left ? KFCURVE_TANGENT_USER : KFCURVE_TANGENT_USER_BREAK, right, 0.0f);
    return key;
}

// Adds source key k to the fitted curve between its neighbours: its left
// slope goes to the key before, whose old next-left slope moves to it.
bool InsertKey(KFCurve& source, int k, KFCurve& fitted) {
    KFCurveKey key = FittedKey(source, k);
    KTime time = key.GetTime();
    int before = static_cast<int>(fitted.KeyFind(time));
    if (before < 0 || before >= fitted.KeyGetCount()) return false;
    key.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE,
                     fitted.KeyGet(before).GetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE));
    if (!fitted.KeyReplaceSpan(time, time, &key, 1)) return false;
    return fitted.KeySetDataFloat(before, KFCURVE_DATA_NEXT_LEFT_SLOPE,
                                  source.KeyGetLeftDerivative(k));
}

// The first fitted key takes its incoming slope from the key before the span,
// which keeps it as next-left slope (a TCB key keeps none: its own data is left).
void KeepIncomingSlope(KFCurve& curve, int first, float slope) {
    if (first == 0) return;
    KFCurveKey before = curve.KeyGet(first - 1);
    if (!KFCurveIsCubic(before) || KFCurveDecodeTangent(before) == KFCurveTangentKind::Tcb) return;
    curve.KeySetDataFloat(first - 1, KFCURVE_DATA_NEXT_LEFT_SLOPE, slope);
}

struct Segment {
    int from, to;
};

}  // namespace

KFCurveFilterKeyReducer::KFCurveFilterKeyReducer()
    : KFCurveFilter("Bezier Fit/Key Reducer", kMessages, 2) {
    Reset();
}

void KFCurveFilterKeyReducer::Reset() {
    mPrecision = 1.0;
    mKeySync = false;
    KFCurveFilter::Reset();
}

bool KFCurveFilterKeyReducer::Apply(KFCurveNode& node, bool recursive) {
    bool ok = KFCurveFilter::Apply(node, recursive);
    if (ok && mKeySync && node.GetCount() > 1) {
        KFCurveFilterKeySync sync;
        sync.SetStartTime(GetStartTime());
        sync.SetStopTime(GetStopTime());
        ok = sync.Apply(node, recursive);
    }
    return ok;
}

// Refines segments of source key indices with an explicit stack, so that the
// depth does not grow with the key count.
bool KFCurveFilterKeyReducer::Fit(KFCurve& source, int first, int last, KFCurve& fitted) const {
    KFCurveKey ends[2] = {FittedKey(source, first), FittedKey(source, last)};
    ends[0].SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, source.KeyGetLeftDerivative(last));
    // The last key keeps the incoming slope of the key after the span.
    if (last + 1 < source.KeyGetCount()) {
        ends[1].SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, source.KeyGetLeftDerivative(last + 1));
    }
    if (!fitted.KeySet(0, ends[0]) || !fitted.KeySet(1, ends[1])) return false;
    void* memory = KMalloc(sizeof(Segment) * static_cast<size_t>(last - first + 1));
    if (!memory) return false;
    Segment* stack = static_cast<Segment*>(memory);
    int depth = 0;
    stack[depth++] = Segment{first, last};
    bool ok = true;
    while (depth > 0 && ok) {
        Segment s = stack[--depth];
        int hint = 0, worst = -1;
        double worst2 = mPrecision * mPrecision;
        for (int k = s.from + 1; k < s.to; ++k) {
            double d = fitted.Evaluate(source.KeyGetTime(k), &hint) - source.KeyGetValue(k);
            if (d * d > worst2) {
                worst2 = d * d;
                worst = k;
            }
        }
        if (worst < 0) continue;
        ok = InsertKey(source, worst, fitted);
        if (worst - s.from > 1) stack[depth++] = Segment{s.from, worst};
        if (s.to - worst > 1) stack[depth++] = Segment{worst, s.to};
    }
    KFree(memory);
    return ok;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve& curve) {
    int first = 0, last = 0;
    if (curve.KeyGetCount() < 2) {
        GetError().SetLastError(eLeftUnchanged, "KeyReducer, No key were changed by filter.");
        return false;
    }
    if (!GetKeySpan(curve, first, last) || !(curve.KeyGetTime(first) < curve.KeyGetTime(last))) {
        GetError().SetLastError(eLeftUnchanged,
                                "KeyReducer, Invalid Time Span. No key were changed by filter.");
        return false;
    }
    KFCurve fitted;
    bool ok = Fit(curve, first, last, fitted);
    float incoming = curve.KeyGetLeftDerivative(first);
    int count = fitted.KeyGetCount();
    void* memory = ok ? KMalloc(sizeof(KFCurveKey) * static_cast<size_t>(count)) : nullptr;
    if (memory) {
        KFCurveKey* keys = static_cast<KFCurveKey*>(memory);
        for (int i = 0; i < count; ++i) keys[i] = fitted.KeyGet(i);
        ok = curve.KeyReplaceSpan(curve.KeyGetTime(first), curve.KeyGetTime(last), keys, count);
        KFree(memory);
        if (ok) KeepIncomingSlope(curve, first, incoming);
    }
    if (!memory || !ok) {
        GetError().SetLastError(eLeftUnchanged, "KeyReducer, Out of memory.");
        return false;
    }
    return true;
}
