/*
 * Implements the shared walk of the curve filters: the node and array overloads of Apply and
 * NeedApply fan out to the per-curve Apply each filter supplies, and GetKeySpan turns the
 * start..stop times into key indices for that per-curve work.
 */
#include "animation/kfcurvefilter.h"

#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"

KCLASS_IMPLEMENT(KFCurveFilter, KObject)

KFCurveFilter::KFCurveFilter(const char* name, const char* const* texts, int count)
    : mName(name), mError(texts, count) {}

KFCurveFilter::~KFCurveFilter() = default;

void KFCurveFilter::Reset() {
    mStart = KTIME_MINUS_INFINITE;
    mStop = KTIME_INFINITE;
}

bool KFCurveFilter::ApplyChild(KFCurveNode& child, bool recursive) {
    // Goes through the virtual node overload, so an override such as the constant key reducer's
    // sees each sub-node. Without recursive, a child that has children gets only its own curve
    // applied.
    if (recursive && child.GetCount() > 0) return Apply(child, true);
    KFCurve* curve = child.GetCurve();
    return curve ? Apply(*curve) : true;
}

bool KFCurveFilter::Apply(KFCurveNode& node, bool recursive) {
    if (node.GetCount() == 0) {
        KFCurve* curve = node.GetCurve();
        return curve ? Apply(*curve) : true;
    }
    bool ok = true;
    for (int i = 0; i < node.GetCount(); ++i) {
        KFCurveNode* child = node.Get(i);
        if (child && !ApplyChild(*child, recursive)) ok = false;
    }
    return ok;
}

bool KFCurveFilter::Apply(KFCurve** curves, int count) {
    bool ok = true;
    for (int i = 0; curves && i < count; ++i) {
        if (curves[i] && !Apply(*curves[i])) ok = false;
    }
    return ok;
}

bool KFCurveFilter::NeedApply(KFCurveNode& node, bool recursive) {
    KFCurve* own = node.GetCurve();
    // Unlike Apply, the node's own curve is checked even when the node has children.
    if (own && own->KeyGetCount() > 0) return true;
    for (int i = 0; i < node.GetCount(); ++i) {
        KFCurveNode* child = node.Get(i);
        if (!child) continue;
        if (recursive && NeedApply(*child, true)) return true;
        KFCurve* curve = child->GetCurve();
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

bool KFCurveFilter::NeedApply(KFCurve** curves, int count) {
    for (int i = 0; curves && i < count; ++i) {
        if (curves[i] && curves[i]->KeyGetCount() > 0) return true;
    }
    return false;
}

bool KFCurveFilter::GetKeySpan(KFCurve& curve, int& first, int& last) const {
    int count = curve.KeyGetCount();
    if (count == 0) return false;
    first = 0;
    // KeyFind is asked only when the span cuts into the curve. Rounding up at start and down at
    // stop keeps keys inside: results 1.5 and 2.5 give keys 2..2, while 1.2 and 1.8 give 2 > 1 and
    // so false.
    if (curve.KeyGetTime(0) < mStart) first = static_cast<int>(std::ceil(curve.KeyFind(mStart)));
    last = count - 1;
    if (mStop < curve.KeyGetTime(count - 1)) {
        last = static_cast<int>(std::floor(curve.KeyFind(mStop)));
    }
    if (first < 0) first = 0;
    if (last > count - 1) last = count - 1;
    return first <= last;
}
