/*
 * Moves every key of a curve in time: each time is shifted, then scaled, and the whole key set is
 * replaced at once, so a key that cannot be moved leaves the curve untouched.
 */
#include "animation/kfcurvefiltertimeshiftandscale.h"

#include <cmath>

#include "animation/kfcurve.h"
#include "base/kalloc.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};

// Ticks representable as a key time, kept clear of the two infinite markers.
constexpr double kTimeLimit = 9.2e18;

}  // namespace

KFCurveFilterTimeShiftAndScale::KFCurveFilterTimeShiftAndScale()
    : KFCurveFilter("TimeShiftAndScaleFilter", kMessages, 2) {
    Reset();
}

void KFCurveFilterTimeShiftAndScale::Reset() {
    mShift = KTIME_ZERO;
    mScale = 1.0;
    KFCurveFilter::Reset();
}

// Shift comes before scale, and the product is truncated toward zero: time 100, shift 50 and scale
// 1.5 give 225.
bool KFCurveFilterTimeShiftAndScale::MoveTime(KTime time, KTime& moved) const {
    int64_t ticks = 0;
    if (__builtin_add_overflow(time.Get(), mShift.Get(), &ticks)) return false;
    if (Scales()) {
        double scaled = std::trunc(static_cast<double>(ticks) * mScale);
        // The limit keeps the cast to int64 defined; a NaN product also fails this test.
        if (!(std::fabs(scaled) < kTimeLimit)) return false;
        ticks = static_cast<int64_t>(scaled);
    }
    if (ticks <= KTIME_MINUS_INFINITE.Get() || ticks >= KTIME_INFINITE.Get()) return false;
    moved = KTime(ticks);
    return true;
}

bool KFCurveFilterTimeShiftAndScale::Apply(KFCurve& curve) {
    KError& error = GetError();
    if (!Scales() && mShift == KTIME_ZERO) {
        error.SetLastError(eLeftUnchanged,
                           "TimeShiftAndScaleFilter, No key were changed by filter.");
        return false;
    }
    int count = curve.KeyGetCount();
    if (count == 0) {
        error.SetLastError(eNoKey, "TimeShiftAndScaleFilter, No key to be filtered.");
        return false;
    }
    void* memory = KMalloc(sizeof(KFCurveKey) * static_cast<size_t>(count));
    if (!memory) {
        error.SetLastError(eLeftUnchanged, "TimeShiftAndScaleFilter, Out of memory.");
        return false;
    }
    KFCurveKey* keys = static_cast<KFCurveKey*>(memory);
    bool ok = true;
    // Copies are moved in order and each must land strictly after the previous one, so with two or
    // more keys a zero or negative scale stops the loop at the second key.
    for (int i = 0; i < count && ok; ++i) {
        keys[i] = curve.KeyGet(i);
        KTime moved;
        ok = MoveTime(keys[i].GetTime(), moved) && (i == 0 || keys[i - 1].GetTime() < moved);
        keys[i].SetTime(moved);
    }
    // The whole time line is replaced only when every key moved.
    ok = ok && curve.KeyReplaceSpan(KTIME_MINUS_INFINITE, KTIME_INFINITE, keys, count);
    KFree(memory);
    if (!ok) {
        error.SetLastError(eLeftUnchanged,
                           "TimeShiftAndScaleFilter, Keys would leave the time line or meet. No "
                           "key were changed by filter.");
        return false;
    }
    // The filter reports false even when it moved the keys, and records no
    // error then: a caller tells the two apart by the error object.
    return false;
}
