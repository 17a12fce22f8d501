// The 3DS writer's keyframer: one node per scene node (and per extra piece
// of a cut mesh) with its id and its parent's id, and the local transform of
// each node as position, rotation and scale tracks at its key frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/kfcurve.h"
#include "io/kfbxwriter3dsinternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodelocal.h"
#include "scene/kfbxscene.h"

namespace k3ds {
namespace {

// The transform curves of a node in a take (null where there is none).
struct Curves {
    KFCurve* mCurve[3][3] = {};
};

Curves CurvesOf(KFbxNode& node, const KString& take) {
    Curves curves;
    // Without a take, or when the node has no take node for it, every curve stays null and the
    // node is keyed from its default values. SetCurrentTakeNode switches the node's current take
    // node, which GetTransformCurve then reads. A curve with no keys is stored as null, so callers
    // treat it exactly like a missing curve.
    if (take.IsEmpty() || node.FindTakeNode(take) < 0) return curves;
    node.SetCurrentTakeNode(take.Buffer());
    for (int ch = 0; ch < 3; ++ch)
        for (int c = 0; c < 3; ++c) {
            KFCurve* curve = node.GetTransformCurve(static_cast<KFbxNode::EChannel>(ch), c);
            curves.mCurve[ch][c] = curve && curve->KeyGetCount() > 0 ? curve : nullptr;
        }
    return curves;
}

// The node's local transform at a frame: its curves where it has them,
// else its default values, with its pivots and pre- and post-rotation.
KFbxLocal LocalAt(KFbxNode& node, const Curves& curves, int frame) {
    // The defaults are filled first, and each component is overwritten only where its own curve
    // exists. For example, a node with only an X translation curve keeps its default Y and Z
    // translation at every frame.
    KgeTVector trs[3] = {node.GetDefaultT(true), node.GetDefaultR(true), node.GetDefaultS(true)};
    KTime time;
    // The frame comes from KeyTimes, which rounds each key to a whole frame. Off-frame keys are
    // therefore evaluated at the rounded frame, not at their own time.
    time.Set(FrameTicks(frame));
    for (int ch = 0; ch < 3; ++ch)
        for (int c = 0; c < 3; ++c)
            if (KFCurve* curve = curves.mCurve[ch][c]) trs[ch][c] = curve->Evaluate(time);
    KgeTVector vectors[KFbxNode::ePivotVectorCount];
    for (int i = 0; i < KFbxNode::ePivotVectorCount; ++i)
        vectors[i] =
            node.GetPivotVector(KFbxNode::eSOURCE_SET, static_cast<KFbxNode::EPivotVector>(i));
    const KFbxLocalInputs in{trs[0],
                             trs[1],
                             trs[2],
                             vectors,
                             node.GetRotationOrder(KFbxNode::eSOURCE_SET),
                             node.GetPivotsInUse(),
                             node.GetRotationsInUse()};
    return KFbxComputeLocal(in);
}

// Writes the header fields as zeros, then the key count. The chunk is left open, so the caller
// must write exactly `count` keys and then End it.
void TrackHeader(Output& out, uint16_t id, int count) {
    out.Begin(id);
    out.U16(0);
    out.U32(0);
    out.U32(0);
    out.U32(static_cast<uint32_t>(count));
}

// Each key starts with its frame and a zero 16-bit word; no extra key parameters follow.
void KeyHeader(Output& out, int frame) {
    out.U32(static_cast<uint32_t>(frame));
    out.U16(0);
}

uint16_t TagOf(const Entry& entry, const KFbxArray<Entry>& entries) {
    switch (entry.mKind) {
        case eEntryCamera:
            return eNodeCamera;
        case eEntryLight:
            // Point lights become omni lights and every other light type becomes a spotlight.
            return entry.mNode->GetLight()->GetLightType() == KFbxLight::ePOINT ? eNodeLight
                                                                                : eNodeSpot;
        case eEntryTarget:
            // A target takes its tag from the kind of its owner, so mTarget must index a camera or
            // light entry.
            return entries[entry.mTarget].mKind == eEntryCamera ? eNodeCameraTarget
                                                                : eNodeLightTarget;
        default:
            return eNodeObject;
    }
}

// Whether a curve of the tree has keys that change it.
bool Animated(const KFCurveNode* node) {
    // A curve counts as animated only with more than one key; a single key is treated as a
    // constant. Child curve nodes are searched recursively.
    if (node->GetCurve() && node->GetCurve()->KeyGetCount() > 1) return true;
    for (int i = 0; i < node->GetCount(); ++i)
        if (Animated(node->Get(i))) return true;
    return false;
}

}  // namespace

// Whether the node is animated in the take beyond what its tracks carry: a
// channel other than its transform, or a camera or light's rotation.
bool SceneWriter::AnimatedBeyondTracks(const Entry& entry) {
    KFbxNode& node = *entry.mNode;
    const int index = mTake.IsEmpty() ? -1 : node.FindTakeNode(mTake);
    KFbxTakeNode* take = index < 0 ? nullptr : node.GetTakeNode(index);
    const KFCurveNode* root = take ? take->GetKFCurveNode() : nullptr;
    // Any channel other than "Transform" counts as soon as one of its curves has keys. For
    // "Transform", only non-mesh, non-dummy entries (cameras, lights and targets) check their "R"
    // child, because WriteTracks gives only objects a rotation track.
    for (int i = 0; root && i < root->GetCount(); ++i) {
        const KFCurveNode* channel = root->Get(i);
        if (std::strcmp(channel->GetName(), "Transform") != 0) {
            if (Animated(channel)) return true;
        } else if (entry.mKind != eEntryMesh && entry.mKind != eEntryDummy) {
            const KFCurveNode* rotation = channel->FindChild("R");
            if (rotation && Animated(rotation)) return true;
        }
    }
    return false;
}

void SceneWriter::ChooseTake() {
    mTake.Clear();
    // With the animation option off, mTake stays empty; every take is then reported as left out
    // and the keyframer falls back to default-transform keys.
    if (!mOptions.GetOption(KStreamOptionsFbx::eAnimation)) return;
    const char* wanted[] = {mOptions.GetCurrentTakeName(), mScene.GetCurrentTakeName()};
    // The options' current take is tried first, then the scene's current take. An empty wanted
    // name is skipped, and a name counts only if the scene really has a take by that name. If
    // neither matches, the first take is used.
    for (int w = 0; w < 2 && mTake.IsEmpty(); ++w)
        for (int t = 0; t < mScene.GetTakeInfoCount() && *wanted[w]; ++t)
            if (mScene.GetTakeInfo(t)->mName == wanted[w]) mTake = wanted[w];
    if (mTake.IsEmpty() && mScene.GetTakeInfoCount() > 0) mTake = mScene.GetTakeInfo(0)->mName;
    for (int t = 0; t < mScene.GetTakeInfoCount(); ++t)
        if (mScene.GetTakeInfo(t)->mName != mTake)
            Warn(KString::Format("Take \"%s\" left out (3DS holds one take)",
                                 mScene.GetTakeInfo(t)->mName.Buffer()));
}

// The frames of every key of the node's transform curves in the take, in
// order; frame 0 alone when it has none.
bool SceneWriter::KeyTimes(KFbxNode& node, KFbxArray<int>& frames) {
    frames.Clear();
    const Curves curves = CurvesOf(node, mTake);
    // Keys from all nine curves are merged, so a key on any one component gives the node a key on
    // every track.
    for (const auto& channel : curves.mCurve)
        for (KFCurve* curve : channel)
            for (int k = 0; curve && k < curve->KeyGetCount(); ++k) {
                const int64_t ticks = curve->KeyGetTime(k).Get();
                const double frame = static_cast<double>(ticks) / double(kTicksPerFrame);
                // For example, a key at 2.5 frames' worth of ticks is counted as off-frame and
                // rounded by llround to frame 3. The count is per curve key, so a time shared by
                // three curves counts three times.
                if (ticks % kTicksPerFrame != 0) ++mOffFrameKeys;
                if (frames.Add(static_cast<int>(std::llround(frame))) < 0) return false;
            }
    // Sorting and then compacting in place leaves each frame once, in ascending order.
    std::sort(frames.begin(), frames.end());
    int kept = 0;
    for (int f = 0; f < frames.GetCount(); ++f)
        if (kept == 0 || frames[kept - 1] != frames[f]) frames[kept++] = frames[f];
    frames.SetCount(kept);
    // A node with no keys gets frame 0 only, and that frame does not widen the scene range.
    if (frames.IsEmpty()) return frames.Add(0) >= 0;
    // Widens the shared range mStart..mEnd, which WriteKeyframer writes before any node.
    mStart = std::min(mStart, frames[0]);
    mEnd = std::max(mEnd, frames[kept - 1]);
    return true;
}

bool SceneWriter::WriteKeyframer() {
    KFbxArray<int> frames, offsets;
    // offsets[i]..offsets[i+1] delimits entry i's frames in `all`. For example, frames {0,10} then
    // {0} give all = {0,10,0} and offsets = {0,2,3}. The frames of every node are gathered first
    // because the header needs the final range.
    if (!offsets.SetCount(mEntries.GetCount() + 1, 0)) return Fail("Out of memory");
    KFbxArray<int> all;
    int next = 0;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        Entry& entry = mEntries[i];
        // Ids are given out in entry order. A mesh cut into pieces reserves one id per piece, and
        // WritePieceNode uses mId + p for each extra piece. This step therefore needs WriteMesh to
        // have set mPieceCount already.
        entry.mId = next;
        next += entry.mPieceCount > 1 ? entry.mPieceCount : 1;
        if (!KeyTimes(*entry.mNode, frames)) return Fail("Out of memory writing the keyframer");
        mOtherAnimation += AnimatedBeyondTracks(entry);
        for (int f : frames)
            if (all.Add(f) < 0) return Fail("Out of memory writing the keyframer");
        offsets[i + 1] = all.GetCount();
    }
    // Ids and parent ids are written as 16-bit values, so at most kMaxCount nodes fit.
    if (next > kMaxCount) return Fail("More than 65535 keyframer nodes");
    // A range that is empty or inverted, as when nothing is animated, becomes mStart..mStart+100.
    if (mEnd <= mStart) mEnd = mStart + 100;
    Output& out = *mOut;
    out.Begin(eKeyframer);
    out.Begin(eKfHeader);
    out.U16(5);
    out.Name(mTake);
    out.U32(static_cast<uint32_t>(mEnd));
    out.End();
    out.Begin(eKfSegment);
    out.U32(static_cast<uint32_t>(mStart));
    out.U32(static_cast<uint32_t>(mEnd));
    out.End();
    out.Begin(eKfCurrentTime);
    out.U32(static_cast<uint32_t>(mStart));
    out.End();
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        const Entry& entry = mEntries[i];
        if (!frames.SetCount(offsets[i + 1] - offsets[i])) return Fail("Out of memory");
        // Copies back this entry's slice of `all`, using the offsets recorded in the first pass.
        std::memcpy(frames.GetArray(), all.GetArray() + offsets[i],
                    sizeof(int) * size_t(frames.GetCount()));
        WriteNode(entry, frames);
        for (int p = 1; p < entry.mPieceCount; ++p) WritePieceNode(entry, p);
    }
    out.End();
    return true;
}

// Opens the node chunk and leaves it open for the caller to close. The header holds the name, two
// zero words and the parent id; roots get kNoParent.
void SceneWriter::WriteNodeHeader(uint16_t tag, int id, const char* name, int parent) {
    Output& out = *mOut;
    out.Begin(tag);
    out.Begin(eNodeId);
    out.U16(static_cast<uint16_t>(id));
    out.End();
    out.Begin(eNodeHeader);
    out.Name(name);
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint16_t>(parent));
    out.End();
}

void SceneWriter::WriteNode(const Entry& entry, const KFbxArray<int>& frames) {
    Output& out = *mOut;
    const uint16_t tag = TagOf(entry, mEntries);
    const int parent = entry.mParent >= 0 ? mEntries[entry.mParent].mId : kNoParent;
    // A target is written under its owner's name, and a dummy writes the name "$$$DUMMY" with its
    // own name in the instance-name chunk.
    const Name& name = entry.mKind == eEntryTarget ? mEntries[entry.mTarget].mName : entry.mName;
    WriteNodeHeader(tag, entry.mId, entry.mKind == eEntryDummy ? "$$$DUMMY" : name.mText, parent);
    if (entry.mKind == eEntryDummy) {
        out.Begin(eInstanceName);
        out.Name(name.mText);
        out.End();
    }
    if (tag == eNodeObject) {
        // Objects get a zero pivot, because the pivots are already part of the local transform
        // that LocalAt computes.
        out.Begin(ePivot);
        out.Vector(KgeTVector(0.0, 0.0, 0.0));
        out.End();
    }
    WriteTracks(*entry.mNode, tag == eNodeObject, frames);
    out.End();
}

// A piece after the first of a cut mesh: a child of the first piece, in place.
void SceneWriter::WritePieceNode(const Entry& entry, int piece) {
    Output& out = *mOut;
    WriteNodeHeader(eNodeObject, entry.mId + piece, mPieces[entry.mFirstPiece + piece].mName.mText,
                    entry.mId);
    const uint16_t tracks[3] = {eTrackPosition, eTrackRotation, eTrackScale};
    // A single key at frame 0 for each track: zero position, rotation of angle 0 about axis
    // (0,0,1), and unit scale. Each extra piece thus sits exactly at its parent, the first piece.
    const double values[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}};
    for (int t = 0; t < 3; ++t) {
        TrackHeader(out, tracks[t], 1);
        KeyHeader(out, 0);
        for (int v = 0; v < (t == 1 ? 4 : 3); ++v) out.F32(values[t][v]);
        out.End();
    }
    out.End();
}

// Position keys for every node; rotation and scale keys for objects and
// dummies (cameras, lights and targets are placed by their positions).
void SceneWriter::WriteTracks(KFbxNode& node, bool object, const KFbxArray<int>& frames) {
    Output& out = *mOut;
    const Curves curves = CurvesOf(node, mTake);
    const int count = frames.GetCount();
    TrackHeader(out, eTrackPosition, count);
    for (int frame : frames) {
        KeyHeader(out, frame);
        out.Vector(LocalAt(node, curves, frame).mTranslation);
    }
    out.End();
    // Only tag eNodeObject (meshes and dummies) gets rotation and scale tracks.
    if (!object) return;
    TrackHeader(out, eTrackRotation, count);
    KgeMatrix44 previous;
    for (int frame : frames) {
        const KgeMatrix44 rotation = RotationOf(LocalAt(node, curves, frame).mRotation);
        double angle;
        KgeTVector axis;
        // Each key stores the rotation from the previous key to this one as axis and angle. It
        // composes this key's rotation matrix with the transpose of the previous one, which is its
        // inverse for a pure rotation. The first key is taken against the default-constructed
        // `previous`.
        MatrixToAxisAngle(Rotate(rotation, Transposed(previous)), angle, axis);
        previous = rotation;
        KeyHeader(out, frame);
        out.F32(angle);
        out.Vector(axis);
    }
    out.End();
    TrackHeader(out, eTrackScale, count);
    for (int frame : frames) {
        KeyHeader(out, frame);
        out.Vector(LocalAt(node, curves, frame).mScaling);
    }
    out.End();
}

}  // namespace k3ds
