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

// The fitted segment between source keys i and j (no kept key between them),
// as the curve will draw it: cubic from the source's right slope at i to its
// left slope at j, weights 1/3.
class FittedSegment {
  public:
    FittedSegment(const KFCurve& source, int i, int j)
        : mStart(source.KeyGetTime(i).Get()),
          mTicks(static_cast<double>(source.KeyGetTime(j).Get() - mStart)),
          mV0(source.KeyGetValue(i)),
          mV3(source.KeyGetValue(j)) {
        double seconds = KTime(source.KeyGetTime(j).Get() - mStart).GetSecondDouble();
        mP1 = mV0 + double(source.KeyGetRightDerivative(i)) * seconds / 3.0;
        mP2 = mV3 - double(source.KeyGetLeftDerivative(j)) * seconds / 3.0;
    }
    float At(KTime time) const {
        double s = static_cast<double>(time.Get() - mStart) / mTicks, r = 1.0 - s;
        return static_cast<float>(r * r * r * mV0 + 3.0 * r * r * s * mP1 + 3.0 * r * s * s * mP2 +
                                  s * s * s * mV3);
    }

  private:
    int64_t mStart;
    double mTicks;
    double mV0, mP1, mP2, mV3;
};

// What the last fitted key keeps for the key after the span: its incoming
// slope, or the raw balance an auto key after it reads.
float NextLeftData(KFCurve& source, int last) {
    if (last + 1 >= source.KeyGetCount()) return 0.0f;
    KFCurveKey next = source.KeyGet(last + 1);
    if (KFCurveIsCubic(next) && KFCurveDecodeTangent(next) == KFCurveTangentKind::Auto) {
        return source.KeyGet(last).GetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO);
    }
    return source.KeyGetLeftDerivative(last + 1);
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
// depth does not grow with the key count; marks the source keys kept.
bool KFCurveFilterKeyReducer::Refine(KFCurve& source, int first, int last, char* kept) const {
    void* memory = KMalloc(sizeof(Segment) * static_cast<size_t>(last - first + 1));
    if (!memory) return false;
    Segment* stack = static_cast<Segment*>(memory);
    int depth = 0;
    stack[depth++] = Segment{first, last};
    kept[first] = kept[last] = 1;
    while (depth > 0) {
        Segment s = stack[--depth];
        FittedSegment fitted(source, s.from, s.to);
        int worst = -1;
        double worst2 = mPrecision * mPrecision;
        for (int k = s.from + 1; k < s.to; ++k) {
            double d = double(fitted.At(source.KeyGetTime(k))) - source.KeyGetValue(k);
            if (d * d > worst2) {
                worst2 = d * d;
                worst = k;
            }
        }
        if (worst < 0) continue;
        kept[worst] = 1;
        if (worst - s.from > 1) stack[depth++] = Segment{s.from, worst};
        if (s.to - worst > 1) stack[depth++] = Segment{worst, s.to};
    }
    KFree(memory);
    return true;
}

// The fitted keys: every kept source key with user slopes, each keeping the
// incoming slope of the next kept key.
int KFCurveFilterKeyReducer::Fit(KFCurve& source, int first, int last, KFCurveKey* keys) const {
    int count = source.KeyGetCount();
    void* memory = KCalloc(static_cast<size_t>(count), 1);
    if (!memory) return -1;
    char* kept = static_cast<char*>(memory);
    int n = 0;
    if (Refine(source, first, last, kept)) {
        for (int k = first; k <= last; ++k) {
            if (!kept[k]) continue;
            if (n > 0) {
                keys[n - 1].SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE,
                                         source.KeyGetLeftDerivative(k));
            }
            keys[n++] = FittedKey(source, k);
        }
        keys[n - 1].SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, NextLeftData(source, last));
        // A constant or linear segment after the span stays as it is.
        KFCurveKey end = source.KeyGet(last);
        if (last + 1 < count && !KFCurveIsCubic(end)) keys[n - 1] = end;
    } else {
        n = -1;
    }
    KFree(memory);
    return n;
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
    void* memory = KMalloc(sizeof(KFCurveKey) * static_cast<size_t>(last - first + 1));
    KFCurveKey* keys = static_cast<KFCurveKey*>(memory);
    int count = memory ? Fit(curve, first, last, keys) : -1;
    float incoming = curve.KeyGetLeftDerivative(first);
    bool ok = count > 0 &&
              curve.KeyReplaceSpan(curve.KeyGetTime(first), curve.KeyGetTime(last), keys, count);
    if (ok) KeepIncomingSlope(curve, first, incoming);
    KFree(memory);
    if (!memory || !ok) {
        GetError().SetLastError(eLeftUnchanged, "KeyReducer, Out of memory.");
        return false;
    }
    return true;
}
