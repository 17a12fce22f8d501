/*
 * SamplerValue reads one sampler's key times and outputs and interpolates them at a time t.
 * AnimatedLocals lays those values over a copy of the model's nodes and builds a local matrix for
 * each node. PoseScene writes the scene's curve values into the node defaults. AnimationError
 * samples both sides at the same times, with the scene shifted by the take start stored in extras,
 * and pairs the two node lists by position.
 */
#pragma once
// Evaluating a glTF animation read back (STEP, LINEAR with slerp for
// rotations, CUBICSPLINE), and the scene model's animated transforms at
// the same times.
#include <cmath>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "tests/gltf/gltf_readback.h"

namespace gltftest {

// A negative dot flips b's weight so the blend takes the shorter arc. The result is not
// renormalized here; SamplerValue does that.
inline void Slerp(const double* a, const double* b, double f, double* out) {
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    double sign = dot < 0 ? -1.0 : 1.0;
    // Clamping guards acos against rounding that pushes |dot| just above 1.
    double angle = std::acos(std::min(1.0, std::fabs(dot))), s = std::sin(angle);
    // For nearly equal quaternions sin(angle) is near zero, so the weights fall back to linear
    // ones. With a equal to b and f = 0.5, wa = wb = 0.5 and out equals a.
    double wa = s > 1e-12 ? std::sin((1 - f) * angle) / s : 1 - f;
    double wb = s > 1e-12 ? std::sin(f * angle) / s : f;
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + sign * wb * b[i];
}

// The value of a sampler at time t (n components).
inline std::vector<double> SamplerValue(const tinygltf::Model& m,
                                        const tinygltf::AnimationSampler& s, int n, double t) {
    std::vector<float> in = Floats(m, s.input), out = Floats(m, s.output);
    bool cubic = s.interpolation == "CUBICSPLINE";
    // A CUBICSPLINE key holds in-tangent, value and out-tangent, so keys are 3n apart and the
    // value sits n in. For n = 3, key k's value is out[9k+3..9k+5].
    size_t stride = size_t(cubic ? 3 * n : n), offset = size_t(cubic ? n : 0);
    auto value = [&](size_t k, size_t part) {
        std::vector<double> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[size_t(i)] = out[k * stride + part + size_t(i)];
        return v;
    };
    if (t <= in.front()) return value(0, offset);
    if (t >= in.back()) return value(in.size() - 1, offset);
    // Taking one less than the first key time greater than t gives the key at or before t. Here t
    // lies strictly inside the range, so k + 1 is valid. With in = {0, 1, 2} and t = 1.5,
    // upper_bound points at index 2, giving k = 1 and f = 0.5.
    size_t k = size_t(std::upper_bound(in.begin(), in.end(), t,
                                       [](double x, float y) { return x < double(y); }) -
                      in.begin()) -
               1;
    double td = in[k + 1] - in[k], f = (t - in[k]) / td;
    std::vector<double> a = value(k, offset), b = value(k + 1, offset), r(static_cast<size_t>(n));
    if (s.interpolation == "STEP") return a;
    if (cubic) {
        // This is the Hermite basis over the interval, using key k's out-tangent (third part) and
        // key k+1's in-tangent (first part), both scaled by the interval length as glTF cubic
        // splines require.
        std::vector<double> outTangent = value(k, size_t(2 * n)), inTangent = value(k + 1, 0);
        double f2 = f * f, f3 = f2 * f;
        for (size_t i = 0; i < size_t(n); ++i)
            r[i] = (2 * f3 - 3 * f2 + 1) * a[i] + (f3 - 2 * f2 + f) * td * outTangent[i] +
                   (-2 * f3 + 3 * f2) * b[i] + (f3 - f2) * td * inTangent[i];
    } else if (n == 4) {
        // Four components outside CUBICSPLINE are taken as a rotation, since AnimatedLocals only
        // asks for n = 4 on rotation channels.
        Slerp(a.data(), b.data(), f, r.data());
    } else {
        for (size_t i = 0; i < size_t(n); ++i) r[i] = a[i] + (b[i] - a[i]) * f;
    }
    if (n == 4) {
        double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
        for (double& x : r) x /= len;
    }
    return r;
}

// Every node's local matrix at time t of animation `a`.
inline std::vector<KgeMatrix44> AnimatedLocals(const tinygltf::Model& m,
                                               const tinygltf::Animation& a, double t) {
    // Working on a copy makes each call start from the static TRS. Untargeted nodes keep theirs, a
    // later channel on the same node and path overwrites an earlier one, and other paths are
    // ignored.
    std::vector<tinygltf::Node> nodes = m.nodes;
    for (const tinygltf::AnimationChannel& ch : a.channels) {
        tinygltf::Node& n = nodes.at(size_t(ch.target_node));
        const auto& s = a.samplers.at(size_t(ch.sampler));
        if (ch.target_path == "translation") n.translation = SamplerValue(m, s, 3, t);
        if (ch.target_path == "rotation") n.rotation = SamplerValue(m, s, 4, t);
        if (ch.target_path == "scale") n.scale = SamplerValue(m, s, 3, t);
    }
    std::vector<KgeMatrix44> locals;
    for (const auto& n : nodes) locals.push_back(LocalOf(n));
    return locals;
}

// Sets every node's default transform to its curves' values at `ticks` in
// take `take` (nodes without that take keep their defaults), so that
// GetGlobalTransform answers the animated transform.
inline void PoseScene(const std::vector<KFbxNode*>& nodes, const std::vector<KgeTVector>& defaults,
                      const std::string& take, int64_t ticks) {
    static const char* const kChannels[3] = {"T", "R", "S"};
    for (size_t i = 0; i < nodes.size(); ++i) {
        KFbxNode* node = nodes[i];
        int index = node->FindTakeNode(take.c_str());
        // Only a positive take index is used. Otherwise root stays null and every channel keeps
        // its captured defaults.
        KFCurveNode* root = index > 0 ? node->GetTakeNode(index)->GetKFCurveNode() : nullptr;
        KFCurveNode* transform = root ? root->FindChild("Transform") : nullptr;
        for (int c = 0; c < 3; ++c) {
            // Starting from the captured defaults, rather than the node's current ones, stops a
            // component with no curve in this take from keeping a value posed by an earlier call,
            // for instance for another take.
            KgeTVector v = defaults[3 * i + size_t(c)];
            KFCurveNode* channel = transform ? transform->FindChild(kChannels[c]) : nullptr;
            for (int a = 0; channel && a < 3; ++a) {
                KFCurveNode* axis = channel->FindChild(KFCurveNodeComponentName(a));
                KFCurve* curve = axis ? axis->GetCurve() : nullptr;
                // Curves with no keys are skipped, so they never replace the default.
                if (curve && curve->KeyGetCount() > 0) v[a] = curve->Evaluate(KTime(ticks));
            }
            if (c == 0) node->SetDefaultT(v);
            if (c == 1) node->SetDefaultR(v);
            if (c == 2) node->SetDefaultS(v);
        }
    }
}

// The largest difference between the glTF worlds of `a` and the scene's
// animated globals at `count` times spread at `rate` per second (the scene's
// nodes are left posed at the last time).
inline double AnimationError(KFbxScene& scene, const tinygltf::Model& m,
                             const tinygltf::Animation& a, double rate, double until = -1) {
    // SceneNodes and Worlds both walk depth-first with children in order, which is what lets index
    // i pair the two sides below.
    std::vector<KFbxNode*> nodes = SceneNodes(scene);
    // Defaults are captured once before any posing, three vectors per node at 3*i, so PoseScene
    // can restore components that have no curve.
    std::vector<KgeTVector> defaults;
    for (KFbxNode* n : nodes)
        defaults.insert(defaults.end(), {n->GetDefaultT(), n->GetDefaultR(), n->GetDefaultS()});
    double start = a.extras.Get("takeStart").GetNumberAsDouble(), end = 0.0;
    // This is the last key time over all samplers, never below zero.
    for (const auto& s : a.samplers) end = std::max(end, double(Floats(m, s.input).back()));
    if (until >= 0) end = until;
    double worst = 0.0;
    // The 1e-9 slack keeps the final time despite rounding. With rate 30 and end 1.0, frames run 0
    // to 30, which is 31 times.
    for (int frame = 0; frame / rate <= end + 1e-9; ++frame) {
        double t = frame / rate;
        // glTF times start at zero while the take's curves start at takeStart, so the scene is
        // posed at start + t, rounded to the nearest tick.
        PoseScene(nodes, defaults, a.name,
                  int64_t(std::llround((start + t) * KTime::kTicksPerSecond)));
        std::vector<KgeMatrix44> locals = AnimatedLocals(m, a, t);
        std::vector<WorldNode> worlds;
        for (const auto& w : Worlds(m, &locals))
            if (!IsHelperNode(w.mName)) worlds.push_back(w);
        for (size_t i = 0; i < nodes.size() && i < worlds.size(); ++i)
            worst = std::max(worst, MatrixError(worlds[i].mWorld, nodes[i]->GetGlobalTransform()));
    }
    return worst;
}

}  // namespace gltftest
