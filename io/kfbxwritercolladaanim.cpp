// The COLLADA writer's animation: the transform curves of one take (the
// current one, else the first) as one <animation> per curve driving the
// node's translate, rotateX/Y/Z and scale elements, and an animation clip
// named after the take.
#include <cstring>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "base/ktime.h"
#include "io/kfbxwritercolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace kcollada {

namespace {

// The take written: the scene's current one when it is listed, else the
// first; null without takes.
const KFbxTakeInfo* ChosenTake(KFbxScene& scene) {
    // An empty current name matches nothing, so the first take is used.
    const char* current = scene.GetCurrentTakeName();
    for (int i = 0; i < scene.GetTakeInfoCount(); ++i)
        if (*current && scene.GetTakeInfo(i)->mName == current) return scene.GetTakeInfo(i);
    return scene.GetTakeInfoCount() > 0 ? scene.GetTakeInfo(0) : nullptr;
}

// Constant keys map to STEP and cubic keys to BEZIER; every other kind, linear included, maps to
// LINEAR.
const char* Interpolation(const KFCurveKey& key) {
    switch (key.GetInterpolation()) {
        case KFCURVE_INTERPOLATION_CONSTANT:
            return "STEP";
        case KFCURVE_INTERPOLATION_CUBIC:
            return "BEZIER";
        default:
            return "LINEAR";
    }
}

// `values` holds count * stride numbers, one group of `stride` per key, and the accessor declares
// count groups. For example, three keys with stride 2 give a float_array count of 6 and an
// accessor count of 3. In "X\0Y", k * 2 reaches X and then Y.
void Source(Output& out, const char* id, const char* suffix, int count, int stride,
            const char* params, const double* values) {
    out << "<source id=\"" << id << suffix << "\"><float_array id=\"" << id << suffix
        << "-array\" count=\"" << count * stride << "\">";
    for (int i = 0; i < count * stride; ++i) out << (i ? " " : "") << values[i];
    out << "</float_array><technique_common><accessor source=\"#" << id << suffix
        << "-array\" count=\"" << count << "\" stride=\"" << stride << "\">";
    for (int k = 0; k < stride; ++k)
        out << "<param name=\"" << params + k * 2 << "\" type=\"float\"/>";
    out << "</accessor></technique_common></source>\n";
}

// Bezier handles a third of the way to the neighbouring keys, along the
// key's slopes.
void Handles(KFCurve& curve, int count, KFbxArray<double>& in, KFbxArray<double>& outHandles) {
    // Both arrays hold interleaved (time, value) pairs in seconds, two entries per key. A key at
    // 1.0 s between keys at 0.4 s and 1.9 s gets before = 0.2 and after = 0.3, so its handles sit
    // at 0.8 s and 1.3 s, each value moved along the left or right slope. The first key's in
    // handle and the last key's out handle lie on the key itself.
    in.SetCount(2 * count), outHandles.SetCount(2 * count);
    for (int i = 0; i < count; ++i) {
        double t = curve.KeyGetTime(i).GetSecondDouble(), v = curve.KeyGetValue(i);
        double before = i > 0 ? (t - curve.KeyGetTime(i - 1).GetSecondDouble()) / 3 : 0;
        double after = i + 1 < count ? (curve.KeyGetTime(i + 1).GetSecondDouble() - t) / 3 : 0;
        in[2 * i] = t - before, in[2 * i + 1] = v - curve.KeyGetLeftDerivative(i) * before;
        outHandles[2 * i] = t + after;
        outHandles[2 * i + 1] = v + curve.KeyGetRightDerivative(i) * after;
    }
}

// One curve as an animation of `target`; `id` names its sources.
void WriteCurve(WriteContext& c, KFCurve& curve, const char* id, const char* target) {
    // Key times become seconds. One cubic key is enough to add the tangent sources and their
    // sampler inputs, and then every key gets handles.
    Output& out = c.mOut;
    int count = curve.KeyGetCount();
    KFbxArray<double> times, values, in, handles;
    times.SetCount(count), values.SetCount(count);
    bool bezier = false;
    for (int i = 0; i < count; ++i) {
        times[i] = curve.KeyGetTime(i).GetSecondDouble();
        values[i] = curve.KeyGetValue(i);
        bezier = bezier || curve.KeyGet(i).GetInterpolation() == KFCURVE_INTERPOLATION_CUBIC;
    }
    out << "<animation id=\"" << id << "\">\n";
    // Parameter names: one letter each, separated by nothing (read two apart).
    Source(out, id, "-input", count, 1, "T", times.GetArray());
    Source(out, id, "-output", count, 1, "V", values.GetArray());
    out << "<source id=\"" << id << "-interpolation\"><Name_array id=\"" << id
        << "-interpolation-array\" count=\"" << count << "\">";
    // One interpolation name per key, in key order, parallel to the times and values.
    for (int i = 0; i < count; ++i) out << (i ? " " : "") << Interpolation(curve.KeyGet(i));
    out << "</Name_array><technique_common><accessor source=\"#" << id
        << "-interpolation-array\" count=\"" << count
        << "\"><param name=\"INTERPOLATION\" type=\"name\"/></accessor></technique_common>"
        << "</source>\n";
    if (bezier) {
        Handles(curve, count, in, handles);
        Source(out, id, "-intangent", count, 2, "X\0Y", in.GetArray());
        Source(out, id, "-outtangent", count, 2, "X\0Y", handles.GetArray());
    }
    out << "<sampler id=\"" << id << "-sampler\"><input semantic=\"INPUT\" source=\"#" << id
        << "-input\"/><input semantic=\"OUTPUT\" source=\"#" << id << "-output\"/>"
        << "<input semantic=\"INTERPOLATION\" source=\"#" << id << "-interpolation\"/>";
    if (bezier)
        out << "<input semantic=\"IN_TANGENT\" source=\"#" << id << "-intangent\"/>"
            << "<input semantic=\"OUT_TANGENT\" source=\"#" << id << "-outtangent\"/>";
    // The target is the node id followed by the element's sid and member, such as
    // "arm/translate.X".
    out << "</sampler>\n<channel source=\"#" << id << "-sampler\" target=\"" << target
        << "\"/>\n</animation>\n";
}

// The node's transform curves in the take; answers how many it wrote, their
// ids appended to `ids`.
int WriteNodeCurves(WriteContext& c, KFbxNode& node, const char* take, KFbxArray<KString*>& ids,
                    bool& open) {
    // Rows follow the channels T, R and S, and columns follow the axis k, so an X rotation curve
    // drives the ANGLE of rotateX.
    static const char* const kTargets[3][3] = {{"translate.X", "translate.Y", "translate.Z"},
                                               {"rotateX.ANGLE", "rotateY.ANGLE", "rotateZ.ANGLE"},
                                               {"scale.X", "scale.Y", "scale.Z"}};
    static const char* const kChannels[3] = {"T", "R", "S"};
    // The node's take node is switched to `take` to reach its curves, then set back to the saved
    // index at the end.
    int previous = node.GetCurrentTakeNodeIndex();
    if (node.FindTakeNode(take) < 0 || !node.SetCurrentTakeNode(take)) return 0;
    int written = 0;
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 3; ++k) {
            KFCurve* curve = node.GetTransformCurve(KFbxNode::EChannel(ch), k);
            // Curves without keys are ignored.
            if (!curve || curve->KeyGetCount() == 0) continue;
            // A node written as a matrix has no elements to target, so its keyed curves are
            // counted but not written, and the caller warns.
            if (!PlainTransform(node)) {
                ++written;
                continue;
            }
            // Ids follow "anim-", node id, "-", channel and axis, such as "anim-arm-RY". They are
            // distinct because node ids are and each node has one curve per channel and axis.
            // `ids` holds the strings and WriteAnimations frees them.
            KString* id = KNew<KString>("anim-");
            if (!id || ids.Add(id) < 0) {
                KDelete(id);
                continue;
            }
            *id += c.NodeId(&node);
            *id += "-";
            *id += kChannels[ch];
            *id += "XYZ"[k];
            // `open` is shared across nodes, so <library_animations> opens once, at the first
            // written curve, and WriteAnimations closes it.
            if (!open) c.mOut << "<library_animations>\n";
            open = true;
            KString target(c.NodeId(&node));
            target += "/";
            target += kTargets[ch][k];
            WriteCurve(c, *curve, id->Buffer(), target.Buffer());
            ++written;
        }
    node.SetCurrentTakeNode(previous);
    return written;
}

// Whether a curve node holds an animated curve below it, the node transform's
// T, R and S (which are written) aside.
bool HasOtherKeys(const KFCurveNode& node) {
    // Only T, R and S directly under a node named "Transform" are skipped; the same names
    // elsewhere still count.
    const char* name = node.GetName();
    const KFCurveNode* parent = node.GetParent();
    if (parent && std::strcmp(parent->GetName(), "Transform") == 0 &&
        (std::strcmp(name, "T") == 0 || std::strcmp(name, "R") == 0 || std::strcmp(name, "S") == 0))
        return false;
    // A single key only restates a value; two or more animate it.
    if (node.GetCurve() && node.GetCurve()->KeyGetCount() > 1) return true;
    for (int i = 0; i < node.GetCount(); ++i)
        if (HasOtherKeys(*node.Get(i))) return true;
    return false;
}

// Animation the document does not carry (visibility, camera, light and
// material values): one warning per object that has it in the take.
void WarnOtherAnimation(WriteContext& c, KFbxTakeNodeContainer& object, const char* kind,
                        const char* name, const char* take) {
    // An object with no take node for the take, or no curve node, gives no warning.
    const int index = object.FindTakeNode(take);
    KFbxTakeNode* node = index >= 0 ? object.GetTakeNode(index) : nullptr;
    if (node && node->GetKFCurveNode() && HasOtherKeys(*node->GetKFCurveNode()))
        c.Warn("%s \"%s\": its animation other than the node transform is left out", kind, name);
}

// The clip lists every written animation by id and takes the take's name, escaped.
void WriteClip(WriteContext& c, const KFbxTakeInfo& take, const KFbxArray<KString*>& ids) {
    Output& out = c.mOut;
    out << "<library_animation_clips><animation_clip id=\"clip\" name=\"";
    out.Escaped(take.mName.Buffer()) << "\">";
    for (KString* id : ids) out << "<instance_animation url=\"#" << id->Buffer() << "\"/>";
    out << "</animation_clip></library_animation_clips>\n";
}

}  // namespace

void WriteAnimations(WriteContext& c) {
    // With no take or with the animation option off, this returns before any warning, so other
    // takes are not reported either.
    const KFbxTakeInfo* take = ChosenTake(c.mScene);
    if (!take) return;
    if (!c.mOptions.GetOption(KStreamOptionsFbx::eAnimation)) return;
    for (int i = 0; i < c.mScene.GetTakeInfoCount(); ++i)
        if (c.mScene.GetTakeInfo(i) != take)
            c.Warn("Take \"%s\" is left out: a COLLADA document holds one take (\"%s\" is written)",
                   c.mScene.GetTakeInfo(i)->mName.Buffer(), take->mName.Buffer());
    KFbxArray<KString*> ids;
    bool open = false;
    // Curves are written for every node first; animation that is left out is then checked on nodes
    // and materials.
    for (KFbxNode* node : c.mNodes) {
        if (WriteNodeCurves(c, *node, take->mName.Buffer(), ids, open) > 0 &&
            !PlainTransform(*node))
            c.Warn(
                "Node \"%s\": its animation is left out (its transform is written as a "
                "matrix)",
                node->GetNameOnly().Buffer());
    }
    for (KFbxNode* node : c.mNodes)
        WarnOtherAnimation(c, *node, "Node", node->GetNameOnly().Buffer(), take->mName.Buffer());
    for (int i = 0; i < c.mScene.GetMaterialCount(); ++i)
        WarnOtherAnimation(c, *c.mScene.GetMaterial(i), "Material",
                           c.mScene.GetMaterial(i)->GetNameOnly().Buffer(), take->mName.Buffer());
    // The clip follows the closed library and appears only when at least one curve was written.
    if (open) c.mOut << "</library_animations>\n";
    if (!ids.IsEmpty()) WriteClip(c, *take, ids);
    // The ids are freed only after WriteClip has used them.
    for (KString* id : ids) KDelete(id);
}

}  // namespace kcollada
