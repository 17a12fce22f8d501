/*
 * Synchronises key times across curves. The node Apply gathers the curves of leaf children,
 * recursing into children that have children, and passes them to the array Apply. That overload
 * collects every distinct key time inside the span into one sorted buffer and inserts the missing
 * times into each curve. NeedApply only inspects the curves and reports the first mismatch through
 * the error object.
 */
#include "animation/kfcurvefilterkeysync.h"

#include <algorithm>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged", "Multiple key count", "Unsynched keys",
                                 "Too many curves"};

// An owned array of n elements from the toolkit allocator.
template <class T>
class Buffer {
  public:
    // Allocates at least one element, so a zero or negative count still yields a non-null pointer
    // when memory is available; a null Get means the allocation failed.
    explicit Buffer(int64_t n)
        : mData(static_cast<T*>(KMalloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)))) {}
    ~Buffer() { KFree(mData); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    T* Get() const { return mData; }

  private:
    T* mData;
};

}  // namespace

KFCurveFilterKeySync::KFCurveFilterKeySync()
    : KFCurveFilter("FCurve Key Synchronizer", kMessages, 5) {
    Reset();
}

bool KFCurveFilterKeySync::Apply(KFCurve&) {
    GetError().SetLastError(eLeftUnchanged, "KeySyncFilter, No key were changed by filter.");
    return false;
}

bool KFCurveFilterKeySync::Apply(KFCurveNode& node, bool recursive) {
    int count = node.GetCount();
    // The limit is checked on the child count before any gathering, so the fixed array below never
    // receives more than kMaxCurves - 1 curves.
    if (count >= kMaxCurves) {
        GetError().SetLastError(eTooManyCurves,
                                "KeySyncFilter, Curve count is too mush. No support above 20 "
                                "curves..");
        return false;
    }
    KFCurve* curves[kMaxCurves];
    int curveCount = 0;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        KFCurveNode* child = node.Get(i);
        if (!child) continue;
        if (recursive && child->GetCount() > 0) {
            // The recursive call comes before && ok, so every child is processed even after one
            // fails.
            ok = Apply(*child, true) && ok;
        } else if (child->GetCurve()) {
            curves[curveCount++] = child->GetCurve();
        }
    }
    // A node with exactly one leaf curve still goes on to the array Apply, which rejects fewer
    // than two curves as left unchanged.
    if (curveCount == 0) return ok;
    return Apply(curves, curveCount) && ok;
}

// Sorted, distinct key times inside the span over all curves; their count.
int KFCurveFilterKeySync::CollectTimes(KFCurve** curves, int count, KTime* times) const {
    // Both span bounds are inclusive. Example: curves keyed at {0, 10} and {5, 10} with an
    // infinite span give 0, 10, 5, 10, which sort and unique reduce to 0, 5, 10, count 3. The
    // caller sizes times for every key of every curve.
    int n = 0;
    for (int c = 0; c < count; ++c) {
        for (int i = 0; i < curves[c]->KeyGetCount(); ++i) {
            KTime t = curves[c]->KeyGetTime(i);
            if (!(t < GetStartTime()) && !(GetStopTime() < t)) times[n++] = t;
        }
    }
    std::sort(times, times + n);
    return static_cast<int>(std::unique(times, times + n) - times);
}

// Inserts the times the curve lacks; the curve keeps its shape, so the value
// at each new key is the curve's own value there.
bool KFCurveFilterKeySync::SyncCurve(KFCurve& curve, const KTime* times, int timeCount) {
    return curve.KeyInsert(times, timeCount);
}

bool KFCurveFilterKeySync::Apply(KFCurve** curves, int count) {
    if (!curves || count < 2 || std::find(curves, curves + count, nullptr) != curves + count) {
        GetError().SetLastError(eLeftUnchanged, "KeySyncFilter, No key were changed by filter.");
        return false;
    }
    if (count >= kMaxCurves) {
        GetError().SetLastError(eTooManyCurves,
                                "KeySyncFilter, Curve count is too mush. No support above 20 "
                                "curves..");
        return false;
    }
    int64_t total = 0;
    for (int c = 0; c < count; ++c) total += curves[c]->KeyGetCount();
    Buffer<KTime> times(total);
    if (!times.Get()) {
        GetError().SetLastError(eLeftUnchanged, "KeySyncFilter, Out of memory.");
        return false;
    }
    int timeCount = CollectTimes(curves, count, times.Get());
    if (timeCount == 0) {
        GetError().SetLastError(eNoKey, "KeySyncFilter, No key to be filtered.");
        return false;
    }
    bool ok = true;
    // SyncCurve runs first in the expression, so every curve gets its missing times even after an
    // earlier one failed.
    for (int c = 0; c < count; ++c) ok = SyncCurve(*curves[c], times.Get(), timeCount) && ok;
    if (!ok) GetError().SetLastError(eLeftUnchanged, "KeySyncFilter, Out of memory.");
    return ok;
}

bool KFCurveFilterKeySync::NeedApply(KFCurve** curves, int count) {
    if (!curves || count < 2) return false;
    for (int c = 0; c < count; ++c) {
        if (!curves[c]) return false;
    }
    // Key counts are compared first, and times index by index only when every count matches.
    // Invalid input returns false without recording an error.
    int keys = curves[0]->KeyGetCount();
    for (int c = 1; c < count; ++c) {
        if (curves[c]->KeyGetCount() != keys) {
            GetError().SetLastError(eKeyCountDiffers,
                                    "KeySyncFilter, Key count is different in the Curves to be "
                                    "filtered.");
            return true;
        }
    }
    for (int c = 1; c < count; ++c) {
        for (int i = 0; i < keys; ++i) {
            if (curves[c]->KeyGetTime(i) != curves[0]->KeyGetTime(i)) {
                GetError().SetLastError(eUnsynched, "KeySyncFilter, keys are not synchronized.");
                return true;
            }
        }
    }
    return false;
}
