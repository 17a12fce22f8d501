// The COLLADA reader's animation: channels on node transform elements become
// the transform curves of one take. A node whose elements are translate,
// rotations about Z, Y and X and scale gets each channel as its curve, with
// the keys' own interpolation; any other animated stack is sampled at the
// union of its keys' times into linear keys.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/kfcurve.h"
#include "base/kalloc.h"
#include "base/ktime.h"
#include "io/kfbxcolladainternal.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace kcollada {

namespace {

// Bounds the nesting of <animation> elements: HasChannel just stops looking past it, while
// ReadChannels fails the read.
constexpr int kMaxAnimationDepth = 32;

// Yields "" when there is no id, so error messages can always format it with %s.
const char* IdOf(const xmlNode* n) {
    return Attr(n, "id") ? Attr(n, "id") : "";
}

// True when a <channel> sits in this element or in nested <animation> elements at most
// kMaxAnimationDepth levels down; FindTake uses it to decide whether the document has a take at
// all.
bool HasChannel(const xmlNode* animation, int depth) {
    if (depth > kMaxAnimationDepth) return false;
    for (const xmlNode* e = FirstElement(animation); e; e = NextElement(e))
        if (Is(e, "channel") || (Is(e, "animation") && HasChannel(e, depth + 1))) return true;
    return false;
}

// One sampler: key times, values (stride per key), per-key interpolation and
// Bezier handles (time, value pairs per component).
struct Sampler {
    // Each key's time is item 0 of mInput; mOutput has one item per key with its own stride; a
    // tangent item holds (time, value) pairs, so it must be twice as wide as the output (checked
    // in ReadSampler).
    Accessor mInput, mOutput, mInTangent, mOutTangent;
    KFbxArray<uint8_t> mInterpolation;  // 0 linear, 1 step, 2 Bezier
};

// Splits the Name_array text on spaces, tabs and line breaks into one code per key: STEP gives 1,
// BEZIER gives 2, and any other word (LINEAR included) gives 0.
bool ReadInterpolation(ReadContext& c, const xmlNode* source, Sampler& s) {
    const xmlNode* names = Child(source, "Name_array");
    const char* p = Text(names);
    while (*p) {
        while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
        // Trailing whitespace ends the text here, so no empty entry is added.
        if (!*p) break;
        uint8_t kind = !strncmp(p, "STEP", 4) ? 1 : !strncmp(p, "BEZIER", 6) ? 2 : 0;
        if (s.mInterpolation.Add(kind) < 0) return c.OutOfMemory("interpolations");
        while (*p && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') ++p;
    }
    return true;
}

// Resolves each input's <source> by id and fills the matching accessor; inputs with other
// semantics are ignored.
bool ReadSampler(ReadContext& c, const xmlNode* sampler, Sampler& s) {
    for (const xmlNode* in = Child(sampler, "input"); in; in = NextNamed(in, "input")) {
        const char* semantic = Attr(in, "semantic") ? Attr(in, "semantic") : "";
        const xmlNode* source = c.mIds.Find(Attr(in, "source"), "source");
        if (!source)
            return c.Fail("Sampler \"%s\": input %s refers to no <source>", IdOf(sampler),
                          semantic);
        bool ok = true;
        if (!strcmp(semantic, "INPUT"))
            ok = ReadSource(c, source, 1, s.mInput);
        else if (!strcmp(semantic, "OUTPUT"))
            ok = ReadSource(c, source, 1, s.mOutput);
        else if (!strcmp(semantic, "IN_TANGENT"))
            ok = ReadSource(c, source, 1, s.mInTangent);
        else if (!strcmp(semantic, "OUT_TANGENT"))
            ok = ReadSource(c, source, 1, s.mOutTangent);
        else if (!strcmp(semantic, "INTERPOLATION"))
            ok = ReadInterpolation(c, source, s);
        if (!ok) return false;
    }
    // Every key needs exactly one value item, e.g. 3 times and 2 values is an error, and so is a
    // sampler with no keys.
    int keys = s.mInput.mCount;
    if (keys == 0 || s.mOutput.mCount != keys)
        return c.Fail("Sampler \"%s\": %d key times and %d values", IdOf(sampler), keys,
                      s.mOutput.mCount);
    // Times must strictly increase; equal times fail, and so does a NaN, because the comparison is
    // written as a negated greater-than.
    for (int i = 1; i < keys; ++i)
        if (!(s.mInput.Item(i)[0] > s.mInput.Item(i - 1)[0]))
            return c.Fail("Sampler \"%s\": its key times do not increase", IdOf(sampler));
    // Handles are usable only with one item per key on both sides and two doubles per value
    // component, e.g. a translate with stride 3 needs tangents of stride 6.
    bool tangents = s.mInTangent.mCount == keys && s.mOutTangent.mCount == keys &&
                    s.mInTangent.mStride == 2 * s.mOutput.mStride &&
                    s.mOutTangent.mStride == 2 * s.mOutput.mStride;
    // Bezier keys without usable handles become linear, so Evaluate and AddKeys never read tangent
    // items that are not there.
    for (uint8_t& kind : s.mInterpolation)
        if (kind == 2 && !tangents) kind = 0;
    return true;
}

// The value of component `k` at a key, and the interpolation leaving it.
double KeyValue(const Sampler& s, int key, int k) {
    return s.mOutput.Item(key)[k];
}
int KeyKind(const Sampler& s, int key) {
    // Keys beyond the interpolation list count as linear, so a sampler with no INTERPOLATION input
    // is linear throughout.
    return key < s.mInterpolation.GetCount() ? s.mInterpolation[key] : 0;
}

// The sampler's component k at time t (linear, step, or Bezier with its
// handles' values and the parameter taken along time).
double Evaluate(const Sampler& s, int k, double t) {
    const Accessor& in = s.mInput;
    // Times before the first key or after the last one hold that key's value.
    if (t <= in.Item(0)[0]) return KeyValue(s, 0, k);
    int last = in.mCount - 1;
    if (t >= in.Item(last)[0]) return KeyValue(s, last, k);
    int i = 0;
    while (i + 1 < last && in.Item(i + 1)[0] <= t) ++i;
    double t0 = in.Item(i)[0], t1 = in.Item(i + 1)[0], u = (t - t0) / (t1 - t0);
    double v0 = KeyValue(s, i, k), v1 = KeyValue(s, i + 1, k);
    switch (KeyKind(s, i)) {
        case 1:
            return v0;
        case 2: {
            // Only the value parts of the handles (odd indices) are used, and u is linear in time;
            // e.g. v0 = 0, c0 = c1 = 1, v1 = 0 at u = 0.5 gives 0.375 + 0.375 = 0.75.
            double c0 = s.mOutTangent.Item(i)[2 * k + 1], c1 = s.mInTangent.Item(i + 1)[2 * k + 1];
            double w = 1 - u;
            return w * w * w * v0 + 3 * w * w * u * c0 + 3 * w * u * u * c1 + u * u * u * v1;
        }
        default:
            return v0 + (v1 - v0) * u;
    }
}

// One channel: the stack element it drives and the component (-1: all).
struct Channel {
    KFbxNode* mNode;
    // Position of the driven element among the node's transform elements, counted as ResolveTarget
    // counts them (skipping <skew>), so it indexes the stack that MapNode reads.
    int mItem;
    int mComponent;
    // Owned by AnimState's mSamplers, not by the channel.
    Sampler* mSampler;
};

// The component a target's member selects: ".X" ".Y" ".Z" ".ANGLE" or "(i)"
// (or "(r)(c)" of a matrix); -1 for the whole element, -2 when unknown.
int Member(const char* member, int kind) {
    if (!*member) return -1;
    if (*member == '(') {
        // For "(3)(0)", a is 3 and the second index adds 0 * 4, so item 3 is chosen; an index at
        // or past the element's value count gives -2.
        int a = atoi(member + 1);
        const char* second = strchr(member + 1, '(');
        if (second) a = atoi(second + 1) * 4 + a;  // (column)(row) to row-major order
        return a >= 0 && a < StackValueCount(kind) ? a : -2;
    }
    if (*member != '.') return -2;
    ++member;
    // ANGLE is item 3 of a rotate, after its axis; X, Y and Z are refused on a rotate, so channels
    // cannot address its axis.
    if (!strcmp(member, "ANGLE")) return kind == kRotate ? 3 : -2;
    if (!strcmp(member, "X") && kind != kRotate) return 0;
    if (!strcmp(member, "Y") && kind != kRotate) return 1;
    if (!strcmp(member, "Z") && kind != kRotate) return 2;
    return -2;
}

// Holds the channels gathered from every library; because it owns the samplers, its destructor
// frees them on every early return.
struct AnimState {
    const char* mTake;
    KFbxArray<Channel> mChannels;
    KFbxArray<Sampler*> mSamplers;  // owned
    ~AnimState() {
        for (Sampler* s : mSamplers) KDelete(s);
    }
};

// Resolves "node/sid.member" to a channel; false with a warning for targets
// that are not node transforms.
bool ResolveTarget(ReadContext& c, const char* target, Channel& ch) {
    // The text before the first slash is a node id, copied into a 256-byte buffer; a target with
    // no slash, or with an id of 256 characters or more, resolves to nothing.
    const char* slash = target ? strchr(target, '/') : nullptr;
    if (!slash || slash - target >= 256) return false;
    char id[256];
    memcpy(id, target, size_t(slash - target));
    id[slash - target] = '\0';
    const xmlNode* element = c.mIds.Find(id, "node");
    KFbxNode** node = element ? c.mNodes.Find(element) : nullptr;
    if (!node) return false;
    const char* sid = slash + 1;
    // The sid ends at '.' or '(': for "n1/rotX.ANGLE" the sid is "rotX" and the member is
    // ".ANGLE".
    size_t sidLength = strcspn(sid, ".(");
    int item = 0;
    // For a node with <translate sid="t">, <skew>, <rotate sid="r">, the target "r" gets item 1.
    for (const xmlNode* e = FirstElement(element); e; e = NextElement(e)) {
        int kind = StackKind(e);
        if (kind < 0 || kind == kSkew) continue;
        const char* s = Attr(e, "sid");
        if (s && strlen(s) == sidLength && !strncmp(s, sid, sidLength)) {
            ch = {*node, item, Member(sid + sidLength, kind), nullptr};
            // A member that Member cannot map (-2) leaves the target unresolved, so the caller
            // warns.
            return ch.mComponent != -2;
        }
        ++item;
    }
    return false;
}

// Nested animations past the depth limit are an error here, unlike in HasChannel.
bool ReadChannels(ReadContext& c, const xmlNode* animation, AnimState& a, int depth) {
    if (depth > kMaxAnimationDepth)
        return c.Fail("Animations are nested deeper than %d levels", kMaxAnimationDepth);
    for (const xmlNode* e = FirstElement(animation); e; e = NextElement(e)) {
        if (Is(e, "animation") && !ReadChannels(c, e, a, depth + 1)) return false;
        if (!Is(e, "channel")) continue;
        const char* target = Attr(e, "target");
        Channel ch;
        // An unresolved target is skipped with a warning, and its sampler is never read.
        if (!ResolveTarget(c, target, ch)) {
            c.Warn("Animation channel \"%s\" drives no node transform we read; it is left out",
                   target ? target : "");
            continue;
        }
        const xmlNode* samplerElement = c.mIds.Find(Attr(e, "source"), "sampler");
        if (!samplerElement) return c.Fail("Channel \"%s\" refers to no <sampler>", target);
        Sampler* s = KNew<Sampler>();
        // The sampler is registered before it is read, so AnimState frees it even when ReadSampler
        // fails.
        if (!s || a.mSamplers.Add(s) < 0) return KDelete(s), c.OutOfMemory("a sampler");
        if (!ReadSampler(c, samplerElement, *s)) return false;
        // Both tests come down to requiring at least one value per key; a single-component channel
        // reads only value 0.
        int need = ch.mComponent >= 0 ? 1 : 0;
        if (s->mOutput.mStride < need || (ch.mComponent < 0 && s->mOutput.mStride < 1))
            return c.Fail("Channel \"%s\": its values do not fit the target", target);
        ch.mSampler = s;
        if (a.mChannels.Add(ch) < 0) return c.OutOfMemory("a channel");
    }
    return true;
}

// The transform curve of a node's channel, in the take.
KFCurve* Curve(KFbxNode& node, const char* take, int channel, int component) {
    // Creates the take node on first use and makes it current, so the transform curve returned
    // belongs to this take.
    if (node.FindTakeNode(take) < 0 && !node.CreateTakeNode(take)) return nullptr;
    node.SetCurrentTakeNode(take);
    return node.GetTransformCurve(KFbxNode::EChannel(channel), component, true);
}

bool AddKeys(ReadContext& c, KFCurve& curve, const Sampler& s, int k) {
    // Keys are appended at KeyGetCount() in time order; KeyModifyEnd is reached on the failure
    // path too.
    curve.KeyModifyBegin();
    for (int i = 0; i < s.mInput.mCount; ++i) {
        KTime time;
        time.SetSecondDouble(s.mInput.Item(i)[0]);
        float value = float(KeyValue(s, i, k));
        int kind = KeyKind(s, i);
        bool ok;
        // The last key starts no segment and has no next key's in-handle to read.
        if (kind == 2 && i + 1 == s.mInput.mCount) {
            // The last key starts no segment: only its interpolation is kept.
            ok = curve.KeySet(curve.KeyGetCount(), time, value, KFCURVE_INTERPOLATION_CUBIC,
                              KFCURVE_TANGENT_USER);
        } else if (kind == 2) {
            const double* out = s.mOutTangent.Item(i) + 2 * k;
            const double* in = s.mInTangent.Item(i + 1) + 2 * k;
            double t0 = s.mInput.Item(i)[0], t1 = s.mInput.Item(i + 1)[0];
            // Each slope is the handle's rise over its run, e.g. key (1, 2) with out-handle (1.5,
            // 3) gives 2; a handle not strictly inside the segment gives a flat slope.
            double right = out[0] > t0 ? (out[1] - KeyValue(s, i, k)) / (out[0] - t0) : 0.0;
            double left = t1 > in[0] ? (KeyValue(s, i + 1, k) - in[1]) / (t1 - in[0]) : 0.0;
            ok = curve.KeySet(curve.KeyGetCount(), time, value, KFCURVE_INTERPOLATION_CUBIC,
                              KFCURVE_TANGENT_USER, float(right), float(left));
        } else {
            ok = curve.KeySet(
                curve.KeyGetCount(), time, value,
                kind == 1 ? KFCURVE_INTERPOLATION_CONSTANT : KFCURVE_INTERPOLATION_LINEAR);
        }
        if (!ok) {
            curve.KeyModifyEnd();
            return c.OutOfMemory("keys");
        }
    }
    curve.KeyModifyEnd();
    return true;
}

// The channel and component of the model a stack item's component maps to
// when the node's stack has the direct form; -1 when it does not.
bool DirectForm(const StackItem* items, int count, int* channelOf, int* axisOf) {
    // The stages must come in order and each at most once: a second translate has next 0 < stage 1
    // and fails, as do matrix and lookat elements (next stays -1).
    int stage = 0;  // 0 translate, 1..3 rotations Z, Y, X, 4 scale
    for (int i = 0; i < count; ++i) {
        const StackItem& it = items[i];
        int next = -1, axis = -1;
        if (it.mKind == kTranslate)
            next = 0;
        else if (it.mKind == kScale)
            next = 4;
        else if (it.mKind == kRotate) {
            // Only an exact unit axis counts: (0, 0, 1) gives axis 2 and stage 1, while (0, 0, -1)
            // or a tilted axis leaves the form indirect.
            for (int a = 0; a < 3; ++a)
                if (it.mV[a] == 1.0 && it.mV[(a + 1) % 3] == 0.0 && it.mV[(a + 2) % 3] == 0.0)
                    axis = a;
            next = axis < 0 ? -1 : 3 - axis;
        }
        if (next < 0 || next < stage) return false;
        stage = next + 1;
        channelOf[i] = it.mKind == kTranslate ? KFbxNode::eTranslation
                       : it.mKind == kScale   ? KFbxNode::eScaling
                                              : KFbxNode::eRotation;
        // axisOf is -1 for translate and scale, which MapDirect uses to tell them from rotations.
        axisOf[i] = axis;
    }
    return true;
}

bool MapDirect(ReadContext& c, const AnimState& a, int first, int last, const int* channelOf,
               const int* axisOf) {
    for (int i = first; i < last; ++i) {
        const Channel& ch = a.mChannels[i];
        int axis = axisOf[ch.mItem], stride = ch.mSampler->mOutput.mStride;
        int curves[3], values[3], n = 0;
        if (axis >= 0) {
            // A rotation's angle: ".ANGLE" (one value) or the whole element.
            int value = ch.mComponent == 3 ? 0 : ch.mComponent < 0 && stride >= 4 ? 3 : -1;
            if (value >= 0) curves[n] = axis, values[n++] = value;
        } else if (ch.mComponent >= 0 && ch.mComponent < 3) {
            curves[n] = ch.mComponent, values[n++] = 0;
        } else if (ch.mComponent < 0) {
            // A whole translate or scale fills up to three curves, one per value it carries.
            for (int k = 0; k < 3 && k < stride; ++k) curves[n] = k, values[n++] = k;
        }
        if (n == 0)
            c.Warn("Node \"%s\": an animated rotation axis is left out",
                   ch.mNode->GetNameOnly().Buffer());
        for (int k = 0; k < n; ++k) {
            KFCurve* curve = Curve(*ch.mNode, a.mTake, channelOf[ch.mItem], curves[k]);
            if (!curve || !AddKeys(c, *curve, *ch.mSampler, values[k]))
                return c.OutOfMemory("a curve");
        }
    }
    return true;
}

// Samples the node's stack at every key time of its channels.
bool MapSampled(ReadContext& c, const AnimState& a, int first, int last,
                KFbxArray<StackItem>& stack) {
    // All key times of the node's channels are merged and sorted, e.g. 0, 1 and 0.5, 1 give keys
    // at 0, 0.5 and 1; the repeated 1 is skipped below.
    KFbxArray<double> times;
    for (int i = first; i < last; ++i)
        for (int k = 0; k < a.mChannels[i].mSampler->mInput.mCount; ++k)
            if (times.Add(a.mChannels[i].mSampler->mInput.Item(k)[0]) < 0)
                return c.OutOfMemory("key times");
    std::sort(times.begin(), times.end());
    KFbxNode& node = *a.mChannels[first].mNode;
    KFCurve* curves[3][3];
    // All nine translation, rotation and scaling curves get a key at each time, even components no
    // channel drives.
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 3; ++k)
            if (!(curves[ch][k] = Curve(node, a.mTake, ch, k))) return c.OutOfMemory("a curve");
    KgeTVector previous;
    for (int t = 0; t < times.GetCount(); ++t) {
        if (t > 0 && times[t] == times[t - 1]) continue;
        for (int i = first; i < last; ++i) {
            const Channel& ch = a.mChannels[i];
            // The stack copy is overwritten in place; elements with no channel keep their document
            // values, and every channel is evaluated at each time, so no element keeps a stale
            // value.
            StackItem& item = stack[ch.mItem];
            if (ch.mComponent >= 0)
                item.mV[ch.mComponent] = Evaluate(*ch.mSampler, 0, times[t]);
            else
                for (int k = 0; k < ch.mSampler->mOutput.mStride && k < 16; ++k)
                    item.mV[k] = Evaluate(*ch.mSampler, k, times[t]);
        }
        KgeTVector trs[3];
        SplitTransform(ComposeStack(stack.GetArray(), stack.GetCount()), trs[0], trs[1], trs[2]);
        // Each angle moves by whole turns toward the previous key, e.g. previous 170 and new -175
        // give round(0.97) = 1, so the key becomes 185.
        for (int k = 0; k < 3 && t > 0; ++k)  // the rotation nearest the previous key
            trs[1][k] += 360.0 * std::round((previous[k] - trs[1][k]) / 360.0);
        previous = trs[1];
        KTime time;
        time.SetSecondDouble(times[t]);
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 3; ++k)
                if (curves[ch][k]->KeySet(curves[ch][k]->KeyGetCount(), time, float(trs[ch][k]),
                                          KFCURVE_INTERPOLATION_LINEAR) == false)
                    return c.OutOfMemory("keys");
    }
    c.Warn("Node \"%s\": its animated transform is sampled at its key times into linear keys",
           node.GetNameOnly().Buffer());
    return true;
}

bool MapNode(ReadContext& c, AnimState& a, int first, int last) {
    // The node's transform stack is read again from the element recorded when the node was made,
    // and its channels [first, last) are all of this node.
    const xmlNode** element = c.mNodeSources.Find(a.mChannels[first].mNode);
    KFbxArray<StackItem> stack;
    if (!element || !ReadStack(c, *element, stack)) return false;
    KFbxArray<int> channelOf, axisOf;
    if (!channelOf.SetCount(stack.GetCount()) || !axisOf.SetCount(stack.GetCount()))
        return c.OutOfMemory("a channel");
    bool direct =
        DirectForm(stack.GetArray(), stack.GetCount(), channelOf.GetArray(), axisOf.GetArray());
    // The node's default transform must come from its stack alone (no extra
    // parent, no up-axis wrapper changes it).
    KgeTVector t, r, s;
    // A stack in the direct form whose matrix SplitTransform cannot split still goes to the
    // sampled path.
    direct = direct && SplitTransform(ComposeStack(stack.GetArray(), stack.GetCount()), t, r, s);
    return direct ? MapDirect(c, a, first, last, channelOf.GetArray(), axisOf.GetArray())
                  : MapSampled(c, a, first, last, stack);
}

}  // namespace

// Names the take after the first animation clip's name, else its id, else "Take 001"; it returns
// false when no library holds a channel.
bool FindTake(const xmlNode* root, KString& name) {
    bool animated = false;
    for (const xmlNode* lib = Child(root, "library_animations"); lib && !animated;
         lib = NextNamed(lib, "library_animations"))
        animated = HasChannel(lib, 0);
    if (!animated) return false;
    const xmlNode* clip = Path(root, "library_animation_clips/animation_clip");
    const char* clipName =
        Attr(clip, "name") && *Attr(clip, "name") ? Attr(clip, "name") : Attr(clip, "id");
    name = clipName && *clipName ? clipName : "Take 001";
    return true;
}

bool ReadAnimations(ReadContext& c, const xmlNode* root, const char* takeName) {
    AnimState a;
    a.mTake = takeName;
    for (const xmlNode* lib = Child(root, "library_animations"); lib;
         lib = NextNamed(lib, "library_animations"))
        if (!c.Step("Reading animation") || !ReadChannels(c, lib, a, 0)) return false;
    // Sorting on node pointers groups each node's channels; the stable sort keeps document order
    // within a node, so when MapSampled evaluates channels on the same element, the later one's
    // value is kept.
    std::stable_sort(a.mChannels.begin(), a.mChannels.end(),
                     [](const Channel& x, const Channel& y) { return x.mNode < y.mNode; });
    for (int first = 0, last; first < a.mChannels.GetCount(); first = last) {
        for (last = first + 1;
             last < a.mChannels.GetCount() && a.mChannels[last].mNode == a.mChannels[first].mNode;)
            ++last;
        if (!MapNode(c, a, first, last)) return false;
    }
    // The take is registered after all curves are written, then made the scene's current take.
    KFbxTakeInfo info;
    info.mName = takeName;
    if (!c.mScene.SetTakeInfo(info)) return c.OutOfMemory("a take");
    c.mScene.SetCurrentTake(takeName);
    return true;
}

}  // namespace kcollada
