/*
 * Rewrites three rotation curves so that neighbouring keys never jump far in rotation. The curves
 * are key-synced over start..stop and then walked key by key, each Euler triple unrolled against
 * the one before. Where two triples stay far apart, intermediate keys are inserted along the
 * shortest quaternion arc. New keys gather in Output and replace each curve's span only after they
 * have all been built. A single curve always fails, and a node must be a rotation layer with X, Y
 * and Z children.
 */
#include "animation/kfcurvefiltergimblekiller.h"

#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvefilterunroll.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "base/kgeometry.h"

namespace {

const char* const kMessages[] = {"No key", "Left unchanged", "Not 3 curve", "Not rotation node"};
const char* const kNeed3 = "Need 3 KFCurve to apply a gimble killer filter.";

// Keys nearer in time than this get no intermediate key.
const KTime kMinStep(KTime::kTicksPerSecond / 1200);

// Euler angles in the order of the X, Y and Z channels, in degrees.
struct Euler {
    double xyz[3];
};

KgeQuat ToQuat(const Euler& e, EEulerOrder order) {
    KgeMatrix44 m;
    m.SetRotation(KgeTVector(e.xyz[0], e.xyz[1], e.xyz[2]), order);
    return m.GetQuaternion();
}

Euler FromQuat(const KgeQuat& q, EEulerOrder order) {
    KgeMatrix44 m;
    m.SetRotation(q);
    KgeTVector v = m.GetRotation(order);
    return Euler{{v[0], v[1], v[2]}};
}

// The rotation f of the way from a to b along the shortest arc.
KgeQuat Slerp(const KgeQuat& a, KgeQuat b, double f) {
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation; flipping b when the dot is negative takes the shorter of the
    // two arcs.
    if (dot < 0.0) {
        for (int k = 0; k < 4; ++k) b[k] = -b[k];
        dot = -dot;
    }
    double wa = 1.0 - f, wb = f;
    // Near-equal rotations make sin(theta) almost zero, so the plain linear weights are kept
    // there; the normalize below absorbs the small error.
    if (dot < 0.9999999) {
        double theta = std::acos(dot);
        wa = std::sin((1.0 - f) * theta) / std::sin(theta);
        wb = std::sin(f * theta) / std::sin(theta);
    }
    KgeQuat q(wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2],
              wa * a[3] + wb * b[3]);
    q.Normalize();
    return q;
}

// Unrolls e against the reference; both in channel order.
void UnrollEuler(const int axes[3], const Euler& reference, Euler& e) {
    // UnrollTriple works on first, middle and last angles, so the channel-ordered values are
    // permuted through axes and written back the same way.
    double ref[3], triple[3];
    for (int k = 0; k < 3; ++k) {
        ref[k] = reference.xyz[axes[k]];
        triple[k] = e.xyz[axes[k]];
    }
    KFCurveFilterUnroll::UnrollTriple(ref, triple, KFCurveFilterUnroll::IsReversed(axes));
    for (int k = 0; k < 3; ++k) e.xyz[axes[k]] = triple[k];
}

double Distance2(const Euler& a, const Euler& b) {
    return KFCurveFilterUnroll::Distance2(a.xyz, b.xyz);
}

// Output keys of the three channels, grown as needed.
class Output {
  public:
    Output() = default;
    ~Output() {
        for (auto* keys : mKeys) KFree(keys);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The three arrays share one count and capacity; each key is cubic with auto tangents, its
    // angle narrowed to float.
    bool Add(KTime time, const Euler& e) {
        if (mCount == mCapacity && !Grow()) return false;
        for (int k = 0; k < 3; ++k) {
            mKeys[k][mCount].Set(time, static_cast<float>(e.xyz[k]), KFCURVE_INTERPOLATION_CUBIC,
                                 KFCURVE_TANGENT_AUTO);
        }
        ++mCount;
        return true;
    }
    const KFCurveKey* Keys(int k) const { return mKeys[k]; }
    int Count() const { return mCount; }

  private:
    bool Grow() {
        // Stops doubling once capacity exceeds 2^28, leaving at most 2^29 keys per array. If a
        // later array fails after earlier ones grew, mCapacity keeps the old value, which all
        // three still have room for.
        if (mCapacity > (1 << 28)) return false;
        int capacity = mCapacity == 0 ? 64 : mCapacity * 2;
        for (auto& keys : mKeys) {
            void* grown = KRealloc(keys, sizeof(KFCurveKey) * static_cast<size_t>(capacity));
            if (!grown) return false;
            keys = static_cast<KFCurveKey*>(grown);
        }
        mCapacity = capacity;
        return true;
    }

    KFCurveKey* mKeys[3] = {};
    int mCapacity = 0;
    int mCount = 0;
};

}  // namespace

KFCurveFilterGimbleKiller::KFCurveFilterGimbleKiller()
    : KFCurveFilter("Gimble Killer", kMessages, 4) {
    Reset();
}

void KFCurveFilterGimbleKiller::Reset() {
    mRotationOrder = 0;
    mParameter = 1;
    KFCurveFilter::Reset();
}

// The filter works only on three curves together, so this overload always fails.
bool KFCurveFilterGimbleKiller::Apply(KFCurve&) {
    GetError().SetLastError(eNot3Curves, "%s", kNeed3);
    return false;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve** curves, int count) {
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2]) {
        GetError().SetLastError(eNot3Curves, "%s", kNeed3);
        return false;
    }
    KFCurve* three[3] = {curves[0], curves[1], curves[2]};
    return Rewrite(three);
}

// The recursive flag is ignored. A missing X, Y or Z child leaves a null entry, which the array
// overload reports as not three curves.
bool KFCurveFilterGimbleKiller::Apply(KFCurveNode& node, bool) {
    if (node.GetLayerType() != KFCN_LAYER_ROTATION) {
        GetError().SetLastError(eNotRotationNode,
                                "Gimble Killer, Works only on rotation CurveNodes.");
        return false;
    }
    KFCurve* curves[3] = {};
    const char* names[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        KFCurveNode* channel = node.FindChild(names[k]);
        curves[k] = channel ? channel->GetCurve() : nullptr;
    }
    return Apply(curves, 3);
}

namespace {

// The rotation order's Euler order and the channels of its first, middle and
// last angles; an order outside 0..11 is taken as XYZ.
EEulerOrder OrderOf(int rotationOrder, int axes[3]) {
    if (!KFCurveFilterUnroll::AxisOrder(rotationOrder, axes)) {
        KFCurveFilterUnroll::AxisOrder(0, axes);
        return EEulerOrder::XYZ;
    }
    // Two rotation orders share each Euler order: 4 and 5 both give the enum value 2.
    return static_cast<EEulerOrder>(rotationOrder / 2);
}

// Index of the first key at or after start.
int FirstAtOrAfter(KFCurve& curve, KTime start) {
    int i = 0;
    while (i < curve.KeyGetCount() && curve.KeyGetTime(i) < start) ++i;
    return i;
}

// The key between previous and e (step after previous, within span) furthest
// along the shortest rotation whose angles stay close to previous's, halving
// the way until they do or the step gets too short.
void Intermediate(int rotationOrder, const Euler& previous, const Euler& e, KTime span,
                  Euler& middle, KTime& step) {
    int axes[3];
    EEulerOrder order = OrderOf(rotationOrder, axes);
    KgeQuat from = ToQuat(previous, order), to = ToQuat(e, order);
    // Each pass halves the fraction. For a one-second span the step first falls below kMinStep
    // (1/1200 s) at f = 1/2048, so at most 11 tries are made.
    for (double f = 0.5;; f *= 0.5) {
        step = KTime(static_cast<int64_t>(static_cast<double>(span.Get()) * f));
        middle = FromQuat(Slerp(from, to, f), order);
        UnrollEuler(axes, previous, middle);
        if (Distance2(middle, previous) < KFCurveFilterGimbleKiller::kMaxDistance2 ||
            step < kMinStep) {
            return;
        }
    }
}

}  // namespace

bool KFCurveFilterGimbleKiller::Rewrite(KFCurve* curves[3]) {
    int axes[3];
    OrderOf(mRotationOrder, axes);
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    if (!sync.Apply(curves, 3)) {
        GetError().SetLastError(eNoKey, "Gimble Killer, No key to be filtered.");
        return false;
    }
    int index[3];
    // Keys are paired by their offset from each curve's first key at or after start.
    for (int k = 0; k < 3; ++k) index[k] = FirstAtOrAfter(*curves[k], GetStartTime());
    Output out;
    bool ok = true;
    Euler previous{};
    // Read only once Output holds a key, and by then the loop below has set it.
    KTime previousTime;
    for (int i = index[0]; i < curves[0]->KeyGetCount() && ok; ++i) {
        KTime time = curves[0]->KeyGetTime(i);
        if (GetStopTime() < time) break;
        Euler e;
        for (int k = 0; k < 3; ++k) e.xyz[k] = curves[k]->KeyGetValue(index[k] + i - index[0]);
        // The first output key gets no intermediates. Each pass unrolls e against the latest key,
        // then either stops (close enough, keys nearer than kMinStep, or kMaxInserted keys added)
        // or adds one intermediate key that becomes the new previous.
        for (int inserted = 0; out.Count() > 0 && ok; ++inserted) {
            UnrollEuler(axes, previous, e);
            if (Distance2(e, previous) < kMaxDistance2 || time - previousTime < kMinStep ||
                inserted == kMaxInserted) {
                break;
            }
            Euler middle;
            KTime step;
            Intermediate(mRotationOrder, previous, e, time - previousTime, middle, step);
            // A zero step would add a key at the same time without progress, so insertion ends.
            if (step <= KTIME_ZERO) break;
            previousTime = previousTime + step;
            previous = middle;
            ok = out.Add(previousTime, middle);
        }
        ok = ok && out.Add(time, e);
        previous = e;
        previousTime = time;
    }
    KTime first = out.Count() > 0 ? out.Keys(0)[0].GetTime() : KTIME_ZERO;
    KTime last = out.Count() > 0 ? out.Keys(0)[out.Count() - 1].GetTime() : KTIME_ZERO;
    for (int k = 0; k < 3 && ok; ++k) {
        ok = curves[k]->KeyReplaceSpan(first, last, out.Keys(k), out.Count());
    }
    // Reached when an Add or a KeyReplaceSpan failed; either way the message names memory.
    if (!ok) GetError().SetLastError(eLeftUnchanged, "Gimble Killer, Out of memory.");
    return ok;
}
