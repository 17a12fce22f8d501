// Keyed animation: the host's keys per animation range written as TCB keys
// into the curves of one take node per range.
#include <cstring>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "plugin/exportanimation.h"
#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"

namespace {

// Brackets the key changes of a curve.
class KeyModification {
  public:
    // Begins a key change on a non-null curve. The destructor ends it, so every way out of the
    // owning scope closes the bracket, early error returns included.
    explicit KeyModification(KFCurve* curve) : mCurve(curve) {
        if (mCurve != nullptr) mCurve->KeyModifyBegin();
    }
    ~KeyModification() {
        if (mCurve != nullptr) mCurve->KeyModifyEnd();
    }
    // Copying is deleted because a copy's destructor would call KeyModifyEnd a second time on the
    // same curve.
    KeyModification(const KeyModification&) = delete;
    KeyModification& operator=(const KeyModification&) = delete;

  private:
    KFCurve* mCurve;
};

// Appends a key; one that would break the curve's time order is refused by
// the curve and only that key is lost.
void AppendKey(KFCurve* curve, KTime time, float value, const FDHostKey& key) {
    // A null curve is skipped. A component curve that could not be made then loses only its own
    // values, while the other curves of the call still get keys.
    if (curve == nullptr) return;
    // The index is the curve's current key count, so each key goes after the last one. The
    // tangents are passed as tangent[1], tangent[0], tangent[2]. This reorders FDHostKey's
    // continuity, tension, bias into tension, continuity, bias.
    curve->KeySetTCB(curve->KeyGetCount(), time, value, key.tangent[1], key.tangent[0],
                     key.tangent[2]);
}

}  // namespace

std::string FDRangeName(VXAnimRange* range) {
    // The zeroed buffer, with strncpy limited to size - 1, keeps the result NUL-terminated and at
    // most 259 bytes. A 300-byte range name comes back as its first 259 bytes, and copying stops
    // early at an embedded NUL.
    char buffer[kExportNameBytes] = {};
    const std::string name = HostRangeName(range);
    std::strncpy(buffer, name.c_str(), sizeof(buffer) - 1);
    return buffer;
}

bool FDMakeTakeCurrent(KFbxTakeNodeContainer& container, const char* name) {
    // A null from AddTakeNode is accepted only when a take node of that name is already in the
    // container. In either case the named take is then made current, and the result of that step
    // is the answer.
    if (container.AddTakeNode(name) == nullptr && container.FindTakeNode(name) < 0) return false;
    return container.SetCurrentTakeNode(name);
}

bool FDMakeTakeCurrent(KFbxNode& node, const char* name) {
    // An existing take node of that name is reused rather than created again. So the transform
    // keys and a light's or camera's channel keys of the same range end up in one take of this
    // node.
    const int existing = node.FindTakeNode(name);
    KFbxTakeNode* take = existing >= 0 ? node.GetTakeNode(existing) : node.CreateTakeNode(name);
    // Channels of an attribute set after the take node was made are added now.
    if (take == nullptr || !node.CreateTakeNodeChannels(take)) return false;
    return node.SetCurrentTakeNode(name);
}

KFCurve* FDCurrentCurve(KFbxTakeNodeContainer& container, const char* channel,
                        const char* component, const double* defaults) {
    KFbxTakeNode* take = container.GetCurrentTakeNode();
    KFCurveNode* root = take != nullptr ? take->GetKFCurveNode() : nullptr;
    // Without a component the channel is scalar and gets only defaults[0]. With a component it is
    // a vector channel taking all three defaults. Its child of that name, for example "X" under
    // "Translation", then owns the curve.
    KFCurveNode* node = component != nullptr ? KFbxAddVectorChannel(root, channel, defaults)
                                             : KFbxAddChannel(root, channel, defaults[0]);
    if (node != nullptr && component != nullptr) node = node->FindChild(component);
    // A channel or child that could not be made or found gives null. AppendKey later skips a null
    // curve.
    return node != nullptr ? node->CreateCurve() : nullptr;
}

FDStatus FDWriteKeys(KFCurve* const* curves, int count, int32_t keys, const FDKeyReader& read) {
    // Three brackets are built whatever count is. Slots at or beyond count get null and do
    // nothing.
    KeyModification modifications[3] = {KeyModification(count > 0 ? curves[0] : nullptr),
                                        KeyModification(count > 1 ? curves[1] : nullptr),
                                        KeyModification(count > 2 ? curves[2] : nullptr)};
    // Each curve's buffer is grown once to its current keys plus the new ones. For example, 4
    // existing keys and 10 new ones leave room for 14, so the appends below do not grow it key by
    // key.
    for (int c = 0; c < count; ++c)
        if (curves[c] != nullptr) curves[c]->ResizeKeyBuffer(curves[c]->KeyGetCount() + keys);
    for (int32_t i = 0; i < keys; ++i) {
        FDHostKey key;
        float values[3] = {};
        // A failed read stops the whole write with a host error. Keys already appended stay on the
        // curves, and the brackets still close when the function returns.
        if (!read(i, key, values)) return ExportHostError(__LINE__);
        KTime time;
        // All curves of one call get the same time and tangents. Curve c takes values[c].
        time.SetSecondDouble(key.seconds);
        for (int c = 0; c < count; ++c) AppendKey(curves[c], time, values[c], key);
    }
    return FDStatus::Ok();
}

// Takes ---------------------------------------------------------------------------------------

FDStatus FBXExporter::Prepare() {
    const uint32_t ranges = HostRangeCount(mScene);
    for (uint32_t r = 0; r < ranges; ++r) {
        VXAnimRange* range = HostRangeAt(mScene, r);
        // A range the host cannot give stops Prepare with a host error. ConvertAnimation and
        // ExportChannel skip such a range instead.
        if (range == nullptr) return ExportHostError(__LINE__);
        KFbxTakeInfo info;
        info.mName = FDRangeName(range).c_str();
        // A range without a name cannot be a take; its keys have nowhere to go.
        if (info.mName.IsEmpty()) continue;
        // Each named range is declared as a take of the scene. A refusal by the toolkit ends
        // Prepare.
        if (!mFbxScene->SetTakeInfo(info)) return ExportToolkitError(__LINE__);
    }
    return FDStatus::Ok();
}

// Node transforms ------------------------------------------------------------------------------

FDStatus FBXExporter::ConvertAnimation(VXScene* object, KFbxNode* node) {
    VXTransformTrack* track = HostTransformController(object);
    // A node without a transform controller has no keyed transform; this counts as success, not
    // failure.
    if (track == nullptr) return FDStatus::Ok();
    // The track's pivot is not written as the node's rotation offset: the
    // host's node matrix and keys are already the node's whole local
    // transform, and an offset would move the node by the pivot.
    const uint32_t ranges = HostRangeCount(mScene);
    for (uint32_t r = 0; r < ranges; ++r) {
        VXAnimRange* range = HostRangeAt(mScene, r);
        // Ranges in which the track has no keys get no take on this node.
        if (range == nullptr || !HostHasKeys(track, range)) continue;
        const std::string name = FDRangeName(range);
        // A range named "Default" gets no transform take, even when the track has keys in it.
        if (name == "Default") continue;
        // Making the take current first is what sends the curves that AnimateTransform fetches
        // into this range's take node.
        if (!FDMakeTakeCurrent(*node, name.c_str())) return ExportToolkitError(__LINE__);
        FDStatus status = AnimateTransform(track, range, *node);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::AnimateTransform(VXTransformTrack* track, VXAnimRange* range,
                                       KFbxNode& node) {
    // Each host key kind is paired with the node channel whose three curves it fills: position to
    // translation, rotation to rotation, scale to scaling.
    static constexpr struct {
        uint32_t kind;
        KFbxNode::EChannel channel;
    } kGroups[] = {{kVXKeyPosition, KFbxNode::eTranslation},
                   {kVXKeyRotation, KFbxNode::eRotation},
                   {kVXKeyScale, KFbxNode::eScaling}};
    for (const auto& g : kGroups) {
        const int32_t n = HostKeyCount(track, g.kind, range);
        // A kind with no keys in the range is skipped, which leaves its curves untouched.
        if (n <= 0) continue;
        KFCurve* curves[3];
        for (int c = 0; c < 3; ++c) curves[c] = node.GetTransformCurve(g.channel, c, true);
        const FDKeyReader read = [&](int32_t i, FDHostKey& key, float* values) {
            VXKey* hostKey = HostKeyAt(track, g.kind, i, range);
            POINT3D p{};
            // A missing key or failed timing makes the reader answer false, and FDWriteKeys turns
            // that into a host error.
            if (hostKey == nullptr || !HostKeyTiming(hostKey, key)) return false;
            const bool rotation = g.kind == kVXKeyRotation;
            if (!(rotation ? HostKeyRotation(hostKey, p) : HostKeyPoint(hostKey, p))) return false;
            // Rotation keys arrive in radians and are stored in degrees; 1.5708 becomes about
            // 90.0. Position and scale values pass through unchanged.
            if (rotation)
                p = {static_cast<float>(RadiansToDegrees(p.x)),
                     static_cast<float>(RadiansToDegrees(p.y)),
                     static_cast<float>(RadiansToDegrees(p.z))};
            values[0] = p.x;
            values[1] = p.y;
            values[2] = p.z;
            return true;
        };
        FDStatus status = FDWriteKeys(curves, 3, n, read);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

// Channels of lights, cameras, materials and textures --------------------------------------------

namespace {

template <class Owner, class Container>
FDStatus ExportChannel(Owner* owner, VXScene* scene, Container& container,
                       const FDChannel& channel) {
    // An owner without a controller for this channel number writes nothing and succeeds.
    VXTrack* track = HostController(owner, channel.number);
    if (track == nullptr) return FDStatus::Ok();
    const uint32_t ranges = HostRangeCount(scene);
    for (uint32_t r = 0; r < ranges; ++r) {
        VXAnimRange* range = HostRangeAt(scene, r);
        if (range == nullptr || !HostHasKeys(track, range)) continue;
        // The take is made current on the container that owns the curves: a node for lights and
        // cameras, a material or texture otherwise.
        if (!FDMakeTakeCurrent(container, FDRangeName(range).c_str()))
            return ExportToolkitError(__LINE__);
        KFCurve* curves[3] = {};
        // A colour gets three curves, named by KFCurveNodeComponentName(0..2), under one vector
        // channel. Any other channel gets one curve, either scalar or the named component.
        const int count = channel.colour ? 3 : 1;
        for (int c = 0; c < count; ++c)
            curves[c] = FDCurrentCurve(
                container, channel.curve,
                channel.colour ? KFCurveNodeComponentName(c) : channel.component, channel.defaults);
        const FDKeyReader read = [&](int32_t i, FDHostKey& key, float* values) {
            VXKey* hostKey = HostKeyAt(track, i, range);
            if (hostKey == nullptr || !HostKeyTiming(hostKey, key)) return false;
            if (!channel.colour) {
                if (!HostKeyFloat(hostKey, values[0])) return false;
                // Single values pass through the channel's functor, for example radians to degrees
                // for a cone angle.
                values[0] = channel.functor->ApplyFloat(values[0]);
                return true;
            }
            POINT3D p{};
            if (!HostKeyPoint(hostKey, p)) return false;
            // Colour values pass through the functor as a whole point, and the result is read back
            // as a POINT3D.
            const auto* c = static_cast<const POINT3D*>(channel.functor->ApplyAddress(&p));
            values[0] = c->x;
            values[1] = c->y;
            values[2] = c->z;
            return true;
        };
        // The key count is that of the whole track within this range.
        FDStatus status = FDWriteKeys(curves, count, HostKeyCount(track, range), read);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

}  // namespace

// The owner's type selects the HostController overload used inside ExportChannel: VXObject here,
// VXMaterial below.
FDStatus FBXExporter::AnimateChannel(VXObject* owner, KFbxNode& node, const FDChannel& channel) {
    return ExportChannel(owner, mScene, node, channel);
}

FDStatus FBXExporter::AnimateChannel(VXMaterial* owner, KFbxTakeNodeContainer& container,
                                     const FDChannel& channel) {
    return ExportChannel(owner, mScene, container, channel);
}
