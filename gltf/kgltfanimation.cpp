// Takes to glTF animations: every take with keys becomes one animation of
// the same name, its times counted from the take's start (its local time
// span, else the span of its keys), which the animation's extras keep as
// "takeStart" in seconds.
//
// Channels are what the scene model animates, on the glTF nodes of
// kgltfnodes.cpp: the inner node's rotation and scaling, and the
// translation of the node that holds it (the inner node, or the ":inherit"
// node with its undoing scaling when one was needed).
//
// Keys are copied where the curves' interpolation maps exactly onto glTF's:
// a translation or scaling channel whose glTF value is the curve value
// itself (no pivots or offsets, no limits, no ":inherit" node), whose
// keyed components share their key times, with constant extrapolation and
// keys inside the span, all of one kind:
//   constant (holding the key's value)  -> STEP
//   linear                              -> LINEAR
//   cubic, unweighted                   -> CUBICSPLINE, the in- and
//       out-tangents being the curve's left and right derivatives per second
//       (a cubic segment of the scene model is then exactly glTF's Hermite
//       segment, whose tangents glTF scales by the segment's length).
// A rotation channel is copied when its keyed components share their times
// and every key is constant (STEP, one quaternion per key).
//
// Everything else (rotations in general: linearly or cubically
// interpolated Euler angles follow no quaternion interpolation; weighted
// or velocity tangents; channels moved by pivots, limits or an ancestor's
// scaling) is resampled: the glTF values are evaluated at 30 samples per
// second from the span's start, at the span's end and at every key time of
// the node's curves, then each interval is halved while its midpoint
// differs from the LINEAR interpolation (slerp for rotations) by more than
// 1e-5 (scene units, scaling factors, or quaternion components), down to
// 1/1920 s. Between samples the error bound is thus 1e-5 wherever a curve
// is smooth at that scale; steps (constant segments) are exact at the
// samples. A span that would need more than 2^20 samples is sampled more
// coarsely, and noted.
//
// Rotations are written as quaternions whose signs are kept continuous
// (each sample on the side of its predecessor), so that LINEAR takes the
// short way between samples.
//
// Shape weights animate the morph targets' "weights" (value / 100),
// resampled the same way (LINEAR). Animated camera and light settings and
// visibility have no glTF counterpart and are reported.
#include <algorithm>
#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "gltf/kgltfinternal.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace {

constexpr double kRate = 30.0;
constexpr double kTolerance = 1e-5;
constexpr double kFinest = 1.0 / 1920.0;
constexpr size_t kMaxSamples = size_t(1) << 20;

// A node's take node with its transform curves and what else sampling
// reads many thousand times, looked up once.
struct TakeNode {
    TakeNode(const KFbxNode& node, KFbxTakeNode* takeNode) : mTakeNode(takeNode), mStatics(node) {
        for (int ch = 0; ch < 3; ++ch)
            for (int a = 0; a < 3; ++a) mCurves[ch][a] = KGltfTransformCurve(takeNode, ch, a);
        mRaw[0] = node.GetDefaultT(), mRaw[1] = node.GetDefaultR(), mRaw[2] = node.GetDefaultS();
        for (int ch = 0; ch < 3; ++ch) mLimited[ch] = KGltfHasLimits(node, ch);
    }
    KFbxTakeNode* mTakeNode;
    KFCurve* mCurves[3][3] = {};  // [T, R, S][axis]; null when absent
    KgeTVector mRaw[3];           // the channels' values without animation or limits
    bool mLimited[3] = {};        // channels with a limit enabled
    KGltfNodeStatics mStatics;
};

// The channels a sampling evaluates (T, R, S); the others keep their value
// without animation.
struct Channels {
    bool mOn[3] = {true, true, true};
};

struct Take {
    std::string mName;
    int64_t mStart = 0, mStop = 0;  // ticks
    std::unordered_map<const KFbxNode*, TakeNode> mNodes;
    tinygltf::Animation mOut;
};

double Seconds(const Take& t, int64_t ticks) {
    return double(ticks - t.mStart) / double(KTime::kTicksPerSecond);
}

int64_t Ticks(const Take& t, double seconds) {
    return t.mStart + int64_t(std::llround(seconds * double(KTime::kTicksPerSecond)));
}

bool Keyed(KFCurve* curve) {
    return curve && curve->KeyGetCount() > 0;
}

KFCurve* Curve(const Take& take, const KFbxNode& node, int channel, int axis) {
    auto found = take.mNodes.find(&node);
    return found == take.mNodes.end() ? nullptr : found->second.mCurves[channel][axis];
}

// The node's translation, rotation and scaling at a time of the take.
KGltfLocalValues ValuesAt(const TakeNode& t, const KFbxNode& node, int64_t ticks,
                          const Channels& channels) {
    KgeTVector v[3] = {t.mRaw[0], t.mRaw[1], t.mRaw[2]};
    for (int c = 0; c < 3; ++c) {
        if (!channels.mOn[c]) continue;
        for (int a = 0; a < 3; ++a)
            if (KFCurve* curve = t.mCurves[c][a]; Keyed(curve))
                v[c][a] = curve->Evaluate(KTime(ticks));
        if (t.mLimited[c]) v[c] = KGltfApplyLimits(node, c, v[c]);
    }
    return KGltfLocalValues{v[0], v[1], v[2]};
}

KGltfLocalValues ValuesAt(const Take& take, const KFbxNode& node, int64_t ticks) {
    auto found = take.mNodes.find(&node);
    if (found == take.mNodes.end()) return KGltfDefaultValues(node);
    return ValuesAt(found->second, node, ticks, Channels());
}

bool AnyKeys(const Take& take, const KFbxNode& node, int channel) {
    for (int a = 0; a < 3; ++a)
        if (Keyed(Curve(take, node, channel, a))) return true;
    return false;
}

bool ScalingAnimatedAbove(const Take& take, const KFbxNode& node) {
    for (const KFbxNode* n = node.GetParent(); n; n = n->GetParent())
        if (AnyKeys(take, *n, KFbxNode::eScaling)) return true;
    return false;
}

// Both glTF parts of a node at a time.
struct Parts {
    KGltfTRS mOuter, mInner;
};

// The parts of an animated node; only what `channels` moves is up to date.
Parts PartsAt(const Take& take, const KFbxNode& node, const KGltfNodeSlot& slot, double seconds,
              const Channels& channels = Channels()) {
    int64_t ticks = Ticks(take, seconds);
    KgeTVector parentScaling(1.0, 1.0, 1.0);
    if (slot.mCompensated)
        parentScaling = KGltfGlobalScaling(
            *node.GetParent(), [&](const KFbxNode& n) { return ValuesAt(take, n, ticks); });
    Parts p;
    // A node without curves of its own moves when an ancestor's scaling does.
    auto own = take.mNodes.find(&node);
    if (own == take.mNodes.end())
        KGltfNodeParts(node, KGltfDefaultValues(node), parentScaling, slot.mCompensated, p.mOuter,
                       p.mInner);
    else
        KGltfNodeParts(own->second.mStatics, ValuesAt(own->second, node, ticks, channels),
                       parentScaling, slot.mCompensated, p.mOuter, p.mInner);
    return p;
}

// One glTF target: node and path, with how its value is read from Parts.
struct Target {
    int mNode;
    const char* mPath;  // "translation", "rotation", "scale"
    bool mOuter;        // read from the outer part
    int Components() const { return mPath[0] == 'r' ? 4 : 3; }
    const double* Read(const Parts& p) const {
        const KGltfTRS& trs = mOuter ? p.mOuter : p.mInner;
        return mPath[0] == 't' ? trs.mT : mPath[0] == 'r' ? trs.mR : trs.mS;
    }
};

// glTF wants strictly increasing times: samples whose time rounds to the
// float of the one before are dropped.
int AddSampler(KGltfContext& c, Take& take, std::vector<float> times, std::vector<float> values,
               int components, const char* interpolation) {
    size_t stride = times.empty() ? 0 : values.size() / times.size(), kept = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (kept > 0 && !(times[i] > times[kept - 1])) continue;
        times[kept] = times[i];
        std::copy(values.begin() + long(i * stride), values.begin() + long((i + 1) * stride),
                  values.begin() + long(kept * stride));
        ++kept;
    }
    times.resize(kept);
    values.resize(kept * stride);
    tinygltf::AnimationSampler s;
    s.input = KGltfAddFloats(c, times, 1, 0, true);
    s.output = KGltfAddFloats(c, values, components, 0, false);
    s.interpolation = interpolation;
    take.mOut.samplers.push_back(std::move(s));
    return int(take.mOut.samplers.size()) - 1;
}

void AddChannel(Take& take, int sampler, int node, const char* path) {
    tinygltf::AnimationChannel ch;
    ch.sampler = sampler;
    ch.target_node = node;
    ch.target_path = path;
    take.mOut.channels.push_back(std::move(ch));
}

// Sampled values -------------------------------------------------------------------------------

double Difference(const double* a, const double* b, int n) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// glTF's LINEAR interpolation halfway between two samples: the mean, and
// for rotations the slerp at one half, which is the normalised sum of the
// two quaternions taken on the same side.
void Halfway(const double* a, const double* b, int n, double* out) {
    if (n == 4) {
        double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        double sign = dot < 0.0 ? -1.0 : 1.0, length = 0.0;
        for (int i = 0; i < 4; ++i) {
            out[i] = a[i] + sign * b[i];
            length += out[i] * out[i];
        }
        length = std::sqrt(length);
        for (int i = 0; i < 4; ++i) out[i] = length > 0.0 ? out[i] / length : a[i];
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = 0.5 * (a[i] + b[i]);
}

// Samples of one node: times and the Parts at each, refined where needed.
struct Samples {
    std::vector<double> mTimes;
    std::vector<Parts> mParts;
};

std::vector<double> BaseTimes(KGltfContext& c, const Take& take, const KFbxNode& node) {
    double span = Seconds(take, take.mStop);
    double rate = kRate;
    if (span * rate > double(kMaxSamples)) {
        rate = double(kMaxSamples) / span;
        c.Note("take \"" + take.mName + "\": sampled at " + std::to_string(rate) +
               " per second, its span being long");
    }
    std::vector<double> times;
    for (size_t i = 0; double(i) / rate < span; ++i) times.push_back(double(i) / rate);
    times.push_back(span);
    size_t limit = 2 * kMaxSamples;
    for (int ch = 0; ch < 3; ++ch)
        for (int a = 0; a < 3; ++a)
            if (KFCurve* curve = Curve(take, node, ch, a); Keyed(curve))
                for (int k = 0; k < curve->KeyGetCount() && times.size() < limit; ++k) {
                    double t = Seconds(take, curve->KeyGetTime(k).Get());
                    if (t > 0.0 && t < span) times.push_back(t);
                }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool NeedsSplit(const Parts& a, const Parts& b, const Parts& mid,
                const std::vector<Target>& targets) {
    for (const Target& t : targets) {
        double expected[4];
        Halfway(t.Read(a), t.Read(b), t.Components(), expected);
        if (Difference(expected, t.Read(mid), t.Components()) > kTolerance) return true;
    }
    return false;
}

Samples Sample(KGltfContext& c, const Take& take, const KFbxNode& node, const KGltfNodeSlot& slot,
               const std::vector<Target>& targets) {
    Samples s;
    std::vector<double> base = BaseTimes(c, take, node);
    // A translation moves with every channel (pivots); a rotation or a
    // scaling only with its own.
    Channels channels;
    for (int ch = 0; ch < 3; ++ch) channels.mOn[ch] = false;
    for (const Target& t : targets) {
        bool all = t.mPath[0] == 't';
        channels.mOn[0] = channels.mOn[0] || all;
        channels.mOn[1] = channels.mOn[1] || all || t.mPath[0] == 'r';
        channels.mOn[2] = channels.mOn[2] || all || t.mPath[0] == 's';
    }
    std::vector<std::pair<double, Parts>> stack;
    s.mTimes.reserve(2 * base.size());
    s.mParts.reserve(2 * base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        Parts here = PartsAt(take, node, slot, base[i], channels);
        if (i > 0) {
            // Refine the interval from the previous sample, depth first.
            stack.assign(1, {base[i], here});
            while (!stack.empty() && s.mTimes.size() < 4 * kMaxSamples) {
                double t0 = s.mTimes.back(), t1 = stack.back().first;
                Parts mid = PartsAt(take, node, slot, (t0 + t1) / 2.0, channels);
                if (t1 - t0 > kFinest &&
                    NeedsSplit(s.mParts.back(), stack.back().second, mid, targets)) {
                    stack.push_back({(t0 + t1) / 2.0, mid});
                    continue;
                }
                s.mTimes.push_back(t1);
                s.mParts.push_back(stack.back().second);
                stack.pop_back();
            }
            continue;
        }
        s.mTimes.push_back(base[i]);
        s.mParts.push_back(here);
    }
    return s;
}

// The node's static value of a target (what the node holds without the
// animation).
void StaticValue(const KGltfContext& c, const Target& t, double* out) {
    const tinygltf::Node& n = c.mModel.nodes[size_t(t.mNode)];
    const std::vector<double>& v = t.mPath[0] == 't'   ? n.translation
                                   : t.mPath[0] == 'r' ? n.rotation
                                                       : n.scale;
    const double identity[4] = {t.mPath[0] == 's' ? 1.0 : 0.0, t.mPath[0] == 's' ? 1.0 : 0.0,
                                t.mPath[0] == 's' ? 1.0 : 0.0, 1.0};
    for (int i = 0; i < t.Components(); ++i) out[i] = v.empty() ? identity[i] : v[size_t(i)];
}

void WriteSampled(KGltfContext& c, Take& take, const Samples& s, const Target& t) {
    int n = t.Components();
    std::vector<float> values;
    double previous[4], still[4];
    StaticValue(c, t, still);
    bool constant = true;  // and equal to the static value
    for (size_t i = 0; i < s.mParts.size(); ++i) {
        double v[4];
        std::copy(t.Read(s.mParts[i]), t.Read(s.mParts[i]) + n, v);
        if (n == 4 && i > 0 &&
            v[0] * previous[0] + v[1] * previous[1] + v[2] * previous[2] + v[3] * previous[3] < 0.0)
            for (double& x : v) x = -x;
        double off = Difference(v, still, n);
        if (n == 4) {  // q and -q are the same rotation
            double flipped[4] = {-v[0], -v[1], -v[2], -v[3]};
            off = std::min(off, Difference(flipped, still, n));
        }
        if (off > 1e-12) constant = false;
        std::copy(v, v + n, previous);
        values.insert(values.end(), v, v + n);
    }
    if (constant) return;  // the node's own value holds
    std::vector<float> times(s.mTimes.begin(), s.mTimes.end());
    AddChannel(take, AddSampler(c, take, times, values, n, "LINEAR"), t.mNode, t.mPath);
}

// Copied keys ----------------------------------------------------------------------------------

// The keyed curves of a channel when they can be copied; their kind in
// `interpolation`. Empty when they cannot.
std::vector<KFCurve*> CopyableCurves(const Take& take, const KFbxNode& node, int channel,
                                     std::string& interpolation) {
    std::vector<KFCurve*> keyed;
    for (int a = 0; a < 3; ++a)
        if (KFCurve* curve = Curve(take, node, channel, a); Keyed(curve)) keyed.push_back(curve);
    if (keyed.empty()) return {};
    KFCurve* first = keyed[0];
    uint32_t kind = first->KeyGet(0).GetInterpolation();
    for (KFCurve* curve : keyed) {
        if (curve->KeyGetCount() != first->KeyGetCount()) return {};
        if (curve->GetPreExtrapolation() != KFCURVE_EXTRAPOLATION_CONSTANT ||
            curve->GetPostExtrapolation() != KFCURVE_EXTRAPOLATION_CONSTANT)
            return {};
        for (int k = 0; k < curve->KeyGetCount(); ++k) {
            KFCurveKey key = curve->KeyGet(k);
            int64_t t = key.GetTime().Get();
            bool last = k == curve->KeyGetCount() - 1;
            if (t != first->KeyGetTime(k).Get() || t < take.mStart || t > take.mStop) return {};
            if (!last && key.GetInterpolation() != kind) return {};
            if (kind == KFCURVE_INTERPOLATION_CONSTANT && key.GetConstantMode() != 0) return {};
            if (kind == KFCURVE_INTERPOLATION_CUBIC &&
                (key.GetWeightedMode() != KFCURVE_WEIGHTED_NONE ||
                 key.GetVelocityMode() != KFCURVE_VELOCITY_NONE))
                return {};
        }
    }
    // A single key is a constant: any kind holds it (CUBICSPLINE needs two).
    if (first->KeyGetCount() == 1) kind = KFCURVE_INTERPOLATION_LINEAR;
    interpolation = kind == KFCURVE_INTERPOLATION_CONSTANT ? "STEP"
                    : kind == KFCURVE_INTERPOLATION_LINEAR ? "LINEAR"
                                                           : "CUBICSPLINE";
    return keyed;
}

bool LimitsEnabled(const KFbxNode& node, int channel) {
    KgeTVector low(-1e300, -1e300, -1e300), high(1e300, 1e300, 1e300);
    return !(KGltfApplyLimits(node, channel, low) == low &&
             KGltfApplyLimits(node, channel, high) == high);
}

// Copies the keys of a translation or scaling channel; false when they do
// not map exactly.
bool CopyVectorKeys(KGltfContext& c, Take& take, const KFbxNode& node, const KGltfNodeSlot& slot,
                    int channel) {
    if (slot.mCompensated || LimitsEnabled(node, channel)) return false;
    if (channel == KFbxNode::eTranslation && node.GetPivotsInUse() != 0) return false;
    std::string interpolation;
    std::vector<KFCurve*> keyed = CopyableCurves(take, node, channel, interpolation);
    if (keyed.empty()) return false;
    KgeTVector fixed = channel == KFbxNode::eTranslation ? node.GetDefaultT() : node.GetDefaultS();
    KFCurve* curves[3];
    for (int a = 0; a < 3; ++a) curves[a] = Curve(take, node, channel, a);
    bool cubic = interpolation == "CUBICSPLINE";
    std::vector<float> times, values;
    for (int k = 0; k < keyed[0]->KeyGetCount(); ++k) {
        times.push_back(float(Seconds(take, keyed[0]->KeyGetTime(k).Get())));
        // CUBICSPLINE keeps in-tangent, value, out-tangent per key.
        for (int part = cubic ? 0 : 1; part < (cubic ? 3 : 2); ++part)
            for (int a = 0; a < 3; ++a) {
                KFCurve* curve = Keyed(curves[a]) ? curves[a] : nullptr;
                double v = !curve      ? (part == 1 ? fixed[a] : 0.0)
                           : part == 0 ? curve->KeyGetLeftDerivative(k)
                           : part == 1 ? curve->KeyGetValue(k)
                                       : curve->KeyGetRightDerivative(k);
                values.push_back(float(v));
            }
    }
    int sampler = AddSampler(c, take, times, values, 3, interpolation.c_str());
    AddChannel(take, sampler, slot.mInner,
               channel == KFbxNode::eTranslation ? "translation" : "scale");
    return true;
}

// Copies constant rotation keys as STEP quaternions; false when they are
// not all constant with shared times.
bool CopyStepRotation(KGltfContext& c, Take& take, const KFbxNode& node,
                      const KGltfNodeSlot& slot) {
    std::string interpolation;
    std::vector<KFCurve*> keyed = CopyableCurves(take, node, KFbxNode::eRotation, interpolation);
    if (keyed.empty() || interpolation != "STEP") return false;
    std::vector<float> times, values;
    double previous[4] = {0, 0, 0, 1};
    for (int k = 0; k < keyed[0]->KeyGetCount(); ++k) {
        double t = Seconds(take, keyed[0]->KeyGetTime(k).Get());
        times.push_back(float(t));
        Parts p = PartsAt(take, node, slot, t);
        double sign = p.mInner.mR[0] * previous[0] + p.mInner.mR[1] * previous[1] +
                                  p.mInner.mR[2] * previous[2] + p.mInner.mR[3] * previous[3] <
                              0.0
                          ? -1.0
                          : 1.0;
        for (int i = 0; i < 4; ++i) previous[i] = sign * p.mInner.mR[i];
        values.insert(values.end(), previous, previous + 4);
    }
    AddChannel(take, AddSampler(c, take, times, values, 4, "STEP"), slot.mInner, "rotation");
    return true;
}

// Nodes ---------------------------------------------------------------------------------------

void AnimateNode(KGltfContext& c, Take& take, const KFbxNode& node) {
    const KGltfNodeSlot& slot = c.mNodes[&node];
    bool moved[3];
    for (int ch = 0; ch < 3; ++ch) moved[ch] = AnyKeys(take, node, ch);
    bool inherited = slot.mCompensated && ScalingAnimatedAbove(take, node);
    if (!moved[0] && !moved[1] && !moved[2] && !inherited) return;
    std::vector<Target> targets;
    bool pivoted = node.GetPivotsInUse() != 0;
    if ((moved[0] || ((moved[1] || moved[2]) && pivoted) || inherited) &&
        (!moved[0] || !CopyVectorKeys(c, take, node, slot, KFbxNode::eTranslation)))
        targets.push_back({slot.mOuter, "translation", true});
    if (moved[1] && !CopyStepRotation(c, take, node, slot))
        targets.push_back({slot.mInner, "rotation", false});
    if (moved[2] && !CopyVectorKeys(c, take, node, slot, KFbxNode::eScaling))
        targets.push_back({slot.mInner, "scale", false});
    if (slot.mCompensated && (moved[2] || inherited)) {
        targets.push_back({slot.mOuter, "scale", true});
        if (!moved[2]) targets.push_back({slot.mInner, "scale", false});
    }
    if (targets.empty()) return;
    Samples s = Sample(c, take, node, slot, targets);
    for (const Target& t : targets) WriteSampled(c, take, s, t);
}

// Shape weights of a mesh node, resampled.
void AnimateShapes(KGltfContext& c, Take& take, const KFbxNode& node) {
    KFbxMesh* mesh = node.GetMesh();
    auto written = mesh ? c.mMeshVertices.find(mesh) : c.mMeshVertices.end();
    auto found = take.mNodes.find(&node);
    if (written == c.mMeshVertices.end() || found == take.mNodes.end()) return;
    KFCurveNode* root = found->second.mTakeNode->GetKFCurveNode();
    std::vector<KFCurve*> curves;
    bool any = false;
    for (int s = 0; s < mesh->GetShapeCount(); ++s) {
        KFCurveNode* channel =
            root ? root->FindChild(mesh->GetShapeChannelName(s).Buffer()) : nullptr;
        curves.push_back(channel ? channel->GetCurve() : nullptr);
        any = any || Keyed(curves.back());
    }
    if (!any) return;
    std::vector<double> base = BaseTimes(c, take, node);
    std::vector<float> times(base.begin(), base.end()), values;
    const std::vector<double>& defaults = c.mModel.meshes[size_t(written->second.mMesh)].weights;
    for (double t : base)
        for (size_t s = 0; s < curves.size(); ++s)
            values.push_back(Keyed(curves[s]) ? curves[s]->Evaluate(KTime(Ticks(take, t))) / 100.0f
                                              : float(defaults[s]));
    int sampler = AddSampler(c, take, times, values, 1, "LINEAR");
    AddChannel(take, sampler, c.mNodes[&node].mGeometry, "weights");
}

// Channels of the node's attribute or visibility that glTF cannot animate.
void NoteUncarried(KGltfContext& c, Take& take, const KFbxNode& node) {
    auto found = take.mNodes.find(&node);
    KFCurveNode* root =
        found == take.mNodes.end() ? nullptr : found->second.mTakeNode->GetKFCurveNode();
    for (int i = 0; root && i < root->GetCount(); ++i) {
        KFCurveNode* channel = root->Get(i);
        std::string name = channel->GetName();
        if (name == "Transform" || name.ends_with(" (Shape)")) continue;
        KTime start(0), stop(0);
        if (channel->GetAnimationInterval(start, stop))
            c.Note("take \"" + take.mName + "\": channel \"" + name + "\" of node \"" +
                   KGltfNodeName(node) + "\" has no glTF counterpart, not carried");
    }
}

// The take's span: its local span, else that of its keys.
bool FindSpan(KGltfContext& c, Take& take, KFbxTakeInfo& info) {
    if (info.mLocalTimeSpan.mSet &&
        info.mLocalTimeSpan.mStop.Get() > info.mLocalTimeSpan.mStart.Get()) {
        take.mStart = info.mLocalTimeSpan.mStart.Get();
        take.mStop = info.mLocalTimeSpan.mStop.Get();
        return true;
    }
    KTime start(INT64_MAX), stop(INT64_MIN);
    bool any = false;
    for (const KFbxNode* n : c.mNodeOrder) {
        auto found = take.mNodes.find(n);
        if (found != take.mNodes.end() &&
            found->second.mTakeNode->GetAnimationInterval(start, stop))
            any = true;
    }
    take.mStart = start.Get(), take.mStop = stop.Get();
    return any && stop.Get() > start.Get();
}

void WriteTake(KGltfContext& c, KFbxTakeInfo& info) {
    Take take;
    take.mName = info.mName.Buffer();
    take.mOut.name = take.mName;
    for (const KFbxNode* n : c.mNodeOrder) {
        auto* node = const_cast<KFbxNode*>(n);
        int index = node->FindTakeNode(take.mName.c_str());
        if (index > 0) take.mNodes.try_emplace(n, *n, node->GetTakeNode(index));
    }
    if (!FindSpan(c, take, info)) {
        c.Note("take \"" + take.mName + "\": no keys, no animation written");
        return;
    }
    for (const KFbxNode* n : c.mNodeOrder) {
        AnimateNode(c, take, *n);
        AnimateShapes(c, take, *n);
        NoteUncarried(c, take, *n);
    }
    if (take.mOut.channels.empty()) {
        c.Note("take \"" + take.mName + "\": nothing glTF can animate, no animation written");
        return;
    }
    tinygltf::Value::Object extras;
    extras["takeStart"] = tinygltf::Value(double(take.mStart) / double(KTime::kTicksPerSecond));
    take.mOut.extras = tinygltf::Value(std::move(extras));
    c.mModel.animations.push_back(std::move(take.mOut));
}

}  // namespace

bool KGltfWriteAnimations(KGltfContext& c) {
    for (int i = 0; i < c.mScene->GetTakeInfoCount(); ++i)
        if (KFbxTakeInfo* info = c.mScene->GetTakeInfo(i)) WriteTake(c, *info);
    return true;
}
