#include "animation/kfcurvefilterconstantkeyreducer.h"

#include <cstring>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};

enum class ChannelKind { Translation, Rotation, Scaling, Other };

ChannelKind KindOfName(const char* name) {
    if (std::strcmp(name, "T") == 0 || std::strcmp(name, "Lcl Translation") == 0) {
        return ChannelKind::Translation;
    }
    if (std::strcmp(name, "R") == 0 || std::strcmp(name, "Lcl Rotation") == 0) {
        return ChannelKind::Rotation;
    }
    if (std::strcmp(name, "S") == 0 || std::strcmp(name, "Lcl Scaling") == 0) {
        return ChannelKind::Scaling;
    }
    return ChannelKind::Other;
}

ChannelKind KindOfNode(const KFCurveNode& node) {
    ChannelKind kind = KindOfName(node.GetName());
    if (kind == ChannelKind::Other && node.GetParent())
        kind = KindOfName(node.GetParent()->GetName());
    return kind;
}

}  // namespace

// Keys taken off the end of a curve, last first, and appended back in order.
class KFCurveFilterConstantKeyReducer::KeyTail {
  public:
    explicit KeyTail(KFCurve& curve) : mCurve(curve) {}
    ~KeyTail() { KFree(mKeys); }
    KeyTail(const KeyTail&) = delete;
    KeyTail& operator=(const KeyTail&) = delete;

    int Count() const { return mCount; }
    // Leaves at most `keep` keys in the curve (fewer set aside when memory runs
    // out, which only costs time).
    void Trim(int keep) {
        while (mCurve.KeyGetCount() > keep && (mCount < mCapacity || Grow())) {
            int lastKey = mCurve.KeyGetCount() - 1;
            mKeys[mCount++] = mCurve.KeyGet(lastKey);
            mCurve.KeyRemove(lastKey);
        }
    }
    void Restore() {
        while (mCount > 0) mCurve.KeySet(mCurve.KeyGetCount(), mKeys[--mCount]);
    }

  private:
    bool Grow() {
        int capacity = mCapacity == 0 ? 256 : mCapacity * 2;
        void* grown = KRealloc(mKeys, sizeof(KFCurveKey) * static_cast<size_t>(capacity));
        if (!grown) return false;
        mKeys = static_cast<KFCurveKey*>(grown);
        mCapacity = capacity;
        return true;
    }

    KFCurve& mCurve;
    KFCurveKey* mKeys = nullptr;
    int mCount = 0;
    int mCapacity = 0;
};

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer()
    : KFCurveFilter("Constant Key Reducer", kMessages, 2) {
    Reset();
}

void KFCurveFilterConstantKeyReducer::Reset() {
    mFirstTolerance = kDefaultTolerance;
    mValueTolerance = kDefaultTolerance;
    mTranslationTolerance = kDefaultTranslationTolerance;
    mRotationTolerance = kDefaultRotationTolerance;
    mScalingTolerance = kDefaultScalingTolerance;
    mOtherTolerance = kDefaultTolerance;
    mFirstFlag = false;
    mKeepFirstKey = false;
    KFCurveFilter::Reset();
}

// The tolerance for the node's channel kind: replaced by the kind's own only
// when it equals the value listed for that kind.
double KFCurveFilterConstantKeyReducer::KindTolerance(const KFCurveNode& node,
                                                      double tolerance) const {
    switch (KindOfNode(node)) {
        case ChannelKind::Translation:
            return tolerance == kDefaultTranslationTolerance ? mTranslationTolerance : tolerance;
        case ChannelKind::Rotation:
            return tolerance == kDefaultTolerance ? mRotationTolerance : tolerance;
        case ChannelKind::Scaling:
            return tolerance == kDefaultScalingTolerance ? mScalingTolerance : tolerance;
        case ChannelKind::Other:
            break;
    }
    return tolerance == kDefaultTolerance ? mOtherTolerance : tolerance;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode& node, bool recursive) {
    double savedFirst = mFirstTolerance, savedValue = mValueTolerance;
    mFirstTolerance = KindTolerance(node, mFirstTolerance);
    mValueTolerance = KindTolerance(node, mValueTolerance);
    bool ok = KFCurveFilter::Apply(node, recursive);
    mFirstTolerance = savedFirst;
    mValueTolerance = savedValue;
    return ok;
}

bool KFCurveFilterConstantKeyReducer::Removable(KFCurve& curve, int key, int first, int last,
                                                float low, float high) const {
    for (int k = key - 2; k <= key + 2; ++k) {
        if (k < first || k > last) continue;
        float v = curve.KeyGetValue(k);
        if (!(v >= low && v <= high)) return false;
        if ((curve.KeyGet(k).GetInterpolation() & KFCURVE_INTERPOLATION_CUBIC) &&
            (curve.KeyGetLeftDerivative(k) != 0.0f || curve.KeyGetRightDerivative(k) != 0.0f)) {
            return false;
        }
    }
    return true;
}

// Removes keys low..high; a run covering the whole curve (the keys in the
// curve and those set aside above it) clears it into its default value, or
// keeps the span's first key.
void KFCurveFilterConstantKeyReducer::RemoveRun(KFCurve& curve, KeyTail& tail, int low, int high,
                                                int first, int last) {
    if (high - low + 1 < curve.KeyGetCount() + tail.Count()) {
        for (int k = high; k >= low; --k) curve.KeyRemove(k);
        return;
    }
    tail.Restore();
    if (mKeepFirstKey) {
        if (last > first) {
            curve.KeyReplaceSpan(curve.KeyGetTime(first + 1), curve.KeyGetTime(last), nullptr, 0);
        }
        return;
    }
    float value = curve.KeyGetValue(0);
    curve.KeyClear();
    curve.SetDefaultValue(value);
}

// Walks down from the span's last key. Keys more than three above the walk
// can no longer be looked at (a key's test reads two neighbours, whose
// tangents read one more), so they are set aside and put back at the end:
// removing a key then moves only the few keys above it.
bool KFCurveFilterConstantKeyReducer::Apply(KFCurve& curve) {
    if (curve.KeyGetCount() == 0) {
        GetError().SetLastError(eNoKey, "ConstantKeyReducer, No key to be filtered.");
        return false;
    }
    int first = 0, last = 0;
    if (!GetKeySpan(curve, first, last)) return true;
    curve.KeyModifyBegin();
    KeyTail tail(curve);
    int i = last;
    while (i >= first) {
        tail.Trim(i + 4);
        float v = curve.KeyGetValue(i);
        float low = static_cast<float>(v - mValueTolerance);
        float high = static_cast<float>(v + mValueTolerance);
        int j = i;
        while (j >= first && Removable(curve, j, first, last, low, high)) --j;
        int run = i - j;
        if (run == 0) {
            --i;
            continue;
        }
        RemoveRun(curve, tail, j + 1, i, first, last);
        last -= run;
        i = j;
    }
    tail.Restore();
    curve.KeyModifyEnd();
    return true;
}
