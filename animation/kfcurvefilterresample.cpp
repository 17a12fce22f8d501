/*
 * Resamples a curve over the span. Apply rejects a non-positive period. GetInterval turns infinite
 * span ends into the first and last key and optionally snaps the start to the period grid.
 * Generate evaluates the curve at every grid time, at stop and, in intelligent mode, at the source
 * keys' own times, then replaces the span with the collected samples.
 */
#include "animation/kfcurvefilterresample.h"

#include "animation/kfcurve.h"
#include "base/kalloc.h"

namespace {

const char* const kMessages[] = {"Bad Period", "Bad Interval"};

// Collects generated keys in time order; a time not after the last one is skipped.
class KeyList {
  public:
    // A failed allocation leaves mKeys null, which Valid reports; Add never writes past mCapacity.
    explicit KeyList(int64_t capacity)
        : mKeys(static_cast<KFCurveKey*>(
              KMalloc(sizeof(KFCurveKey) * static_cast<size_t>(capacity)))),
          mCapacity(capacity) {}
    ~KeyList() { KFree(mKeys); }
    KeyList(const KeyList&) = delete;
    KeyList& operator=(const KeyList&) = delete;

    bool Valid() const { return mKeys != nullptr; }
    void Add(KTime time, float value) {
        // Times must strictly rise, so a source key falling on a grid time, or a stop equal to the
        // last grid time, is added only once.
        if (mCount == mCapacity || (mCount > 0 && !(mKeys[mCount - 1].GetTime() < time))) return;
        KFCurveKey key;
        key.Set(time, value, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO);
        mKeys[mCount++] = key;
    }
    const KFCurveKey* Keys() const { return mKeys; }
    int Count() const { return static_cast<int>(mCount); }

  private:
    KFCurveKey* mKeys;
    int64_t mCapacity;
    int64_t mCount = 0;
};

}  // namespace

KFCurveFilterResample::KFCurveFilterResample() : KFCurveFilter("FCurve Resample", kMessages, 2) {
    Reset();
}

void KFCurveFilterResample::Reset() {
    mKeysOnFrame = false;
    mPeriod = KTime(KTime::GetTicksPerFrame(KTime::eModeDefault));
    mIntelligent = false;
    KFCurveFilter::Reset();
}

// A start off the period grid moves to the next grid time only when the grid
// time below it (division truncated toward zero) is positive: 2.5 periods
// becomes 3, while 0.5 periods and negative starts stay where they are.
KTime KFCurveFilterResample::SnapToFrame(KTime start) const {
    int64_t p = mPeriod.Get();
    int64_t below = start.Get() / p * p;
    if (start.Get() % p == 0 || below <= 0) return start;
    int64_t snapped = 0;
    // An overflow yields infinite, which GetInterval then rejects as a bad interval.
    if (__builtin_add_overflow(below, p, &snapped)) return KTIME_INFINITE;
    return KTime(snapped);
}

bool KFCurveFilterResample::GetInterval(KFCurve& curve, KTime& start, KTime& stop) {
    int count = curve.KeyGetCount();
    start = GetStartTime();
    stop = GetStopTime();
    // With no keys the infinite ends stay and the interval is rejected; a single key gives start
    // equal to stop, which is also rejected.
    if (start == KTIME_MINUS_INFINITE && count > 0) start = curve.KeyGetTime(0);
    if (stop == KTIME_INFINITE && count > 0) stop = curve.KeyGetTime(count - 1);
    bool infinite = start <= KTIME_MINUS_INFINITE || start >= KTIME_INFINITE ||
                    stop <= KTIME_MINUS_INFINITE || stop >= KTIME_INFINITE;
    if (!infinite && mKeysOnFrame) start = SnapToFrame(start);
    if (infinite || !(start < stop) || start >= KTIME_INFINITE) {
        GetError().SetLastError(eBadInterval, "Bad Interval");
        return false;
    }
    return true;
}

bool KFCurveFilterResample::Generate(KFCurve& curve, KTime start, KTime stop) {
    // Both ends are finite, so the difference fits in an unsigned 64-bit count.
    uint64_t length = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
    // Example: start 0, stop 10, period 4 gives steps 2, grid samples at 0, 4 and 8, and a final
    // key at 10. The capacity steps + 2 + sources covers the grid, stop and every source key.
    uint64_t steps = length / static_cast<uint64_t>(mPeriod.Get());
    int64_t sources = mIntelligent ? curve.KeyGetCount() : 0;
    if (steps + 2 + static_cast<uint64_t>(sources) > static_cast<uint64_t>(kMaxSamples)) {
        GetError().SetLastError(eBadPeriod, "Bad Period");
        return false;
    }
    KeyList keys(static_cast<int64_t>(steps) + 2 + sources);
    if (!keys.Valid()) {
        GetError().SetLastError(eBadPeriod, "Bad Period");
        return false;
    }
    int hint = 0;
    int source = 0;
    while (source < sources && curve.KeyGetTime(source) < start) ++source;
    for (uint64_t i = 0; i <= steps; ++i) {
        KTime t(start.Get() + static_cast<int64_t>(i) * mPeriod.Get());
        // Source keys strictly before the grid time are sampled first, keeping the list in time
        // order.
        for (; source < sources && curve.KeyGetTime(source) < t; ++source) {
            KTime own = curve.KeyGetTime(source);
            keys.Add(own, curve.Evaluate(own, &hint));
        }
        keys.Add(t, curve.Evaluate(t, &hint));
    }
    // Source keys after the last grid time, up to and including stop, are added before the final
    // stop sample.
    for (; source < sources && !(stop < curve.KeyGetTime(source)); ++source) {
        KTime own = curve.KeyGetTime(source);
        keys.Add(own, curve.Evaluate(own, &hint));
    }
    keys.Add(stop, curve.Evaluate(stop, &hint));
    if (!curve.KeyReplaceSpan(start, stop, keys.Keys(), keys.Count())) {
        GetError().SetLastError(eBadPeriod, "Bad Period");
        return false;
    }
    return true;
}

bool KFCurveFilterResample::Apply(KFCurve& curve) {
    // Rejecting a zero or negative period here keeps the divisions in SnapToFrame and Generate
    // away from zero.
    if (mPeriod <= KTIME_ZERO) {
        GetError().SetLastError(eBadPeriod, "Bad Period");
        return false;
    }
    KTime start, stop;
    if (!GetInterval(curve, start, stop)) return false;
    return Generate(curve, start, stop);
}
