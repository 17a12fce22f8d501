#include "animation/kfcurvefilterconstantkeyreducer.h"

#include <cstring>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"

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

// Removes keys low..high; a run covering the whole curve clears it into its
// default value, or keeps the span's first key.
void KFCurveFilterConstantKeyReducer::RemoveRun(KFCurve& curve, int low, int high, int first,
                                                int last) {
    int count = curve.KeyGetCount();
    if (high - low + 1 < count) {
        for (int k = high; k >= low; --k) curve.KeyRemove(k);
        return;
    }
    if (mKeepFirstKey) {
        for (int k = last; k > first; --k) curve.KeyRemove(k);
        return;
    }
    float value = curve.KeyGetValue(0);
    curve.KeyClear();
    curve.SetDefaultValue(value);
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve& curve) {
    if (curve.KeyGetCount() == 0) {
        GetError().SetLastError(eNoKey, "ConstantKeyReducer, No key to be filtered.");
        return false;
    }
    int first = 0, last = 0;
    if (!GetKeySpan(curve, first, last)) return true;
    curve.KeyModifyBegin();
    int i = last;
    while (i >= first) {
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
        RemoveRun(curve, j + 1, i, first, last);
        last -= run;
        i = j;
    }
    curve.KeyModifyEnd();
    return true;
}
