// Pivot conversion: rewrites a node's translation and rotation so that its
// local transform stays the same when the pivots, offsets, pre/post-rotation
// and rotation order of one pivot set are replaced by those of the other.
//
// For values (t, r, s) evaluated with the set `from`, the same local matrix
// with the set `to` needs
//   R  = the local rotation of `from` (Post^-1 x E(r) x Pre, kfbxnodetransform.cpp)
//   r' = the Euler angles, in the order of `to`, of Post_to x R x Pre_to^-1
//        (unchanged when both sets rotate alike)
//   t' = t + p_from(R, s) - p_to(R, s)
// where p is the translation the pivots and offsets add. Scaling is kept: the
// scaling pivot and offset only move the node, which t' absorbs.
//
// Default values are converted directly. Animated transforms (any key on a
// translation, rotation or scaling curve of a take) are sampled at the given
// frame rate over the span of their keys, plus the last key's time, and the
// translation and rotation curves get one key per sample; the scaling curves
// are left as they are.
#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kblockarray.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodelocal.h"

namespace {

struct SetView {
    const KgeTVector* mVectors;
    int mOrder;
    uint32_t mPivotBits, mRotationBits;
};

SetView View(const KgeTVector* vectors, int order) {
    SetView view{vectors, order, 0, 0};
    KFbxPivotBits(vectors, &view.mPivotBits, &view.mRotationBits);
    return view;
}

bool SameRotation(const SetView& a, const SetView& b) {
    int oa = a.mOrder == eSPHERIC_XYZ ? eEULER_XYZ : a.mOrder;
    int ob = b.mOrder == eSPHERIC_XYZ ? eEULER_XYZ : b.mOrder;
    return oa == ob && a.mVectors[KFbxNode::ePreRotation] == b.mVectors[KFbxNode::ePreRotation] &&
           a.mVectors[KFbxNode::ePostRotation] == b.mVectors[KFbxNode::ePostRotation];
}

bool SameSets(const SetView& a, const SetView& b) {
    const KFbxNode::EPivotVector moving[] = {KFbxNode::eRotationOffset, KFbxNode::eRotationPivot,
                                             KFbxNode::eScalingOffset, KFbxNode::eScalingPivot};
    for (KFbxNode::EPivotVector v : moving)
        if (!(a.mVectors[v] == b.mVectors[v])) return false;
    return SameRotation(a, b);
}

KFbxLocalInputs Inputs(const SetView& set, const KgeTVector& t, const KgeTVector& r,
                       const KgeTVector& s) {
    return KFbxLocalInputs{t, r, s, set.mVectors, set.mOrder, set.mPivotBits, set.mRotationBits};
}

// The (t', r') of the top of the file for (t, r, s).
void Convert(const SetView& from, const SetView& to, KgeTVector& t, KgeTVector& r,
             const KgeTVector& s) {
    KFbxLocalInputs in = Inputs(from, t, r, s);
    KgeMatrix44 rotation = KFbxLocalRotation(in);
    KgeTVector p = KFbxPivotTranslation(in, rotation);
    if (!SameRotation(from, to)) {
        KgeMatrix44 post = KFbxEulerRotation(to.mVectors[KFbxNode::ePostRotation], eEULER_XYZ);
        KgeMatrix44 pre = KFbxEulerRotation(to.mVectors[KFbxNode::ePreRotation], eEULER_XYZ);
        KgeMatrix44 euler = post * rotation * pre.Inverse();
        int order = to.mOrder >= eEULER_XYZ && to.mOrder <= eEULER_ZYX ? to.mOrder : eEULER_XYZ;
        r = euler.GetRotation(static_cast<EEulerOrder>(order));
        r[3] = 1.0;
    }
    KgeTVector q = KFbxPivotTranslation(Inputs(to, t, r, s), rotation);
    t = t + p - q;
    t[3] = 1.0;
}

// The nine transform curves of a take node ([channel][component]); false when
// the take has no transform channel or none of them has a key.
bool AnimatedCurves(KFbxTakeNode* takeNode, KFCurve* curves[3][3]) {
    static const char* const kNames[3] = {"T", "R", "S"};
    KFCurveNode* root = takeNode ? takeNode->GetKFCurveNode() : nullptr;
    KFCurveNode* transform = root ? root->FindChild("Transform") : nullptr;
    bool keyed = false;
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* channel = transform ? transform->FindChild(kNames[c]) : nullptr;
        for (int i = 0; i < 3; ++i) {
            KFCurveNode* component = channel ? channel->Get(i) : nullptr;
            curves[c][i] = component ? component->GetCurve() : nullptr;
            if (curves[c][i] && curves[c][i]->KeyGetCount() > 0) keyed = true;
        }
    }
    return keyed;
}

KgeTVector Sample(KFCurve* const curves[3], KTime time, const KgeTVector& fallback) {
    KgeTVector v = fallback;
    for (int i = 0; i < 3; ++i)
        if (curves[i]) v[i] = curves[i]->Evaluate(time);
    return v;
}

// Sample times from the first to the last key of the nine curves.
bool SampleTimes(KFCurve* const curves[3][3], double frameRate, KBlockArrayOf<KTime>& times) {
    KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i) {
            KFCurve* curve = curves[c][i];
            if (!curve || curve->KeyGetCount() == 0) continue;
            if (curve->KeyGetTime(0).Get() < start.Get()) start = curve->KeyGetTime(0);
            KTime last = curve->KeyGetTime(curve->KeyGetCount() - 1);
            if (last.Get() > stop.Get()) stop = last;
        }
    }
    double span = stop.GetSecondDouble() - start.GetSecondDouble();
    int64_t count = static_cast<int64_t>(std::floor(span * frameRate)) + 1;
    for (int64_t i = 0; i < count; ++i) {
        KTime time;
        time.SetSecondDouble(start.GetSecondDouble() + static_cast<double>(i) / frameRate);
        if (time.Get() >= stop.Get()) break;
        if (times.Add(time) < 0) return false;
    }
    return times.Add(stop) >= 0;
}

// Rewrites the translation and rotation curves of one take with converted samples.
bool ConvertTake(KFCurve* curves[3][3], const SetView& from, const SetView& to, double frameRate,
                 const KgeTVector fallback[3]) {
    KBlockArrayOf<KTime> times(256);
    KBlockArrayOf<KgeTVector> values(256);  // t' and r' per sample, interleaved
    if (!SampleTimes(curves, frameRate, times)) return false;
    for (KTime time : times) {
        KgeTVector t = Sample(curves[0], time, fallback[0]);
        KgeTVector r = Sample(curves[1], time, fallback[1]);
        Convert(from, to, t, r, Sample(curves[2], time, fallback[2]));
        if (values.Add(t) < 0 || values.Add(r) < 0) return false;
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 3; ++i) {
            KFCurve* curve = curves[c][i];
            if (!curve || !curve->ResizeKeyBuffer(times.GetCount())) continue;
            curve->KeyModifyBegin();
            curve->KeyClear();
            for (int k = 0; k < times.GetCount(); ++k)
                curve->KeySet(k, times[k], static_cast<float>(values[2 * k + c][i]));
            curve->KeyModifyEnd();
        }
    }
    return true;
}

}  // namespace

void KFbxNode::ConvertPivotAnimation(EPivotSet target, double frameRate) {
    if ((target != eSOURCE_SET && target != eDESTINATION_SET) || !(frameRate > 0.0)) return;
    const PivotSet& fromSet = mPivotSets[1 - target];
    const PivotSet& toSet = mPivotSets[target];
    // Copies: writing the source set below changes the records.
    PivotSet fromCopy = fromSet, toCopy = toSet;
    SetView from = View(fromCopy.mVectors, fromCopy.mOrder);
    SetView to = View(toCopy.mVectors, toCopy.mOrder);
    if (SameSets(from, to)) return;

    KgeTVector t = GetDefaultT(), r = GetDefaultR(), s = GetDefaultS();
    const KgeTVector fallback[3] = {t, r, s};
    for (int i = 1; i < GetTakeNodeCount(); ++i) {
        KFCurve* curves[3][3];
        if (AnimatedCurves(GetTakeNode(i), curves))
            ConvertTake(curves, from, to, frameRate, fallback);
    }
    KFCurve* curves[3][3];
    if (AnimatedCurves(GetTakeNode(0), curves)) ConvertTake(curves, from, to, frameRate, fallback);
    Convert(from, to, t, r, s);
    SetDefaultT(t);
    SetDefaultR(r);

    if (target == eSOURCE_SET) return;
    const EPivotVector moving[] = {eRotationOffset, eRotationPivot, ePreRotation,
                                   ePostRotation,   eScalingOffset, eScalingPivot};
    for (EPivotVector v : moving) SetPivotVector(eSOURCE_SET, v, toCopy.mVectors[v]);
    SetRotationOrder(eSOURCE_SET, toCopy.mOrder);
}
