// Keyed animation: the takes' curves resampled at the "f_FPS" rate into host
// tracks of nodes, lights, cameras, materials and textures.
#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/fdresampler.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxtexture.h"

namespace {

// These are the component child names of a vector channel, in the order of the X, Y and Z fields
// of a POINT3D.
constexpr const char* kComponents[3] = {"X", "Y", "Z"};

// The curve-node tree of a take in a node: its take node of that name, else
// its default one (what making the take current in the scene selects).
KFCurveNode* NodeTakeRoot(KFbxNode& node, const char* take) {
    const int index = node.FindTakeNode(take);
    // When no take node has this name, take node 0 is used instead, so a node always has some tree
    // while it has any take node.
    KFbxTakeNode* takeNode = node.GetTakeNode(index >= 0 ? index : 0);
    return takeNode != nullptr ? takeNode->GetKFCurveNode() : nullptr;
}

// The tree of a take in a material or texture; null when it has no take node
// of that name.
KFCurveNode* ObjectTakeRoot(KFbxTakeNodeContainer& object, const char* take) {
    const int index = object.FindTakeNode(take);
    // Unlike NodeTakeRoot, there is no fallback to take node 0, so the callers skip takes that the
    // object does not have.
    KFbxTakeNode* takeNode = index >= 0 ? object.GetTakeNode(index) : nullptr;
    return takeNode != nullptr ? takeNode->GetKFCurveNode() : nullptr;
}

// The curve of a channel below `parent`, or of its component when one is named.
KFCurve* ChannelCurve(const KFCurveNode* parent, const char* channel,
                      const char* component = nullptr) {
    // A null parent or a missing child gives a null curve, so callers may pass a null root without
    // checking.
    const KFCurveNode* node = parent != nullptr ? parent->FindChild(channel) : nullptr;
    if (node != nullptr && component != nullptr) node = node->FindChild(component);
    return node != nullptr ? node->GetCurve() : nullptr;
}

// Up to three curves, one per component. Unused slots stay null, so a single-value channel uses
// only curves[0].
struct CurveGroup {
    KFCurve* curves[3] = {};
    // A curve with no keys counts as not animated, the same as a missing curve.
    bool IsAnimated() const {
        for (const KFCurve* c : curves)
            if (c != nullptr && c->KeyGetCount() > 0) return true;
        return false;
    }
};

CurveGroup VectorChannel(const KFCurveNode* parent, const char* channel) {
    CurveGroup group;
    for (int i = 0; i < 3; ++i) group.curves[i] = ChannelCurve(parent, channel, kComponents[i]);
    return group;
}

CurveGroup SingleCurve(const KFCurveNode* parent, const char* channel, const char* component) {
    CurveGroup group;
    group.curves[0] = ChannelCurve(parent, channel, component);
    return group;
}

}  // namespace

VXAnimRange* FBXImporter::Range(const char* take) {
    const vx_STRING name(take);
    // The host looks the range up by a UTF-16 name, so the take's 8-bit name goes through
    // vx_STRING's UTF-8 decoding.
    return VXScene::AnimRange::Call(mScene, name.GetBuffer());
}

float FBXImporter::SampleRate() const {
    // Without an operation there are no options to read, so the resampler's default rate is used.
    if (mOperation == nullptr) return FDResampler::kDefaultRate;
    // If the host has no "f_FPS" value under kFbxOptionsId, the default rate is passed in as the
    // fallback.
    return VXOperation::FloatOption::Call(mOperation, &kFbxOptionsId, "f_FPS",
                                          FDResampler::kDefaultRate);
}

int32_t FBXImporter::IntOption(const char* name, int32_t fallback) const {
    if (mOperation == nullptr) return fallback;
    return VXOperation::IntOption::Call(mOperation, &kFbxOptionsId, name, fallback);
}

// Node transforms ----------------------------------------------------------------------------

FDStatus FBXImporter::ConvertAnimation(KFbxNode* node, VXScene* hostNode) {
    // Takes are processed in AnimatedTakes order, and the first failing take ends the import of
    // this node's animation.
    for (const char* take : AnimatedTakes()) {
        FDStatus status = AnimateTransform(node, hostNode, take);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::AnimateTransform(KFbxNode* node, VXScene* hostNode, const char* take) {
    const KFCurveNode* root = NodeTakeRoot(*node, take);
    const KFCurveNode* transform = root != nullptr ? root->FindChild("Transform") : nullptr;
    // kChannels and kKinds pair up by index: translation with position keys, rotation with
    // rotation keys, and scale with scale keys.
    static constexpr const char* kChannels[3] = {"T", "R", "S"};
    static constexpr uint32_t kKinds[3] = {kVXKeyPosition, kVXKeyRotation, kVXKeyScale};
    CurveGroup groups[3];
    bool animated = false;
    for (int g = 0; g < 3; ++g) {
        groups[g] = VectorChannel(transform, kChannels[g]);
        animated = animated || groups[g].IsAnimated();
    }
    // A node with no keyed T, R or S curve in this take gets no transform track at all.
    if (!animated) return FDStatus::Ok();

    VXAnimRange* range = Range(take);
    VXTransformTrack* track = VXScene::TransformTrack::Call(hostNode, kVXTrackTransform);
    if (range == nullptr || track == nullptr) return HostError(__LINE__);
    const int32_t bound = VXTransformTrack::BindRange::Call(track, range);
    if (bound == 0) return HostError(__LINE__, bound);
    // The pivot is set to the node's geometric translation before any keys are added.
    VXTransformTrack::SetPivot::Call(track, &mGeometricTranslation);

    // These are the node's static values, indexed like kChannels. A group without keys gets them
    // as one key at time 0.
    const POINT3D statics[3] = {mTranslation, mRotation, mScaling};
    const float rate = SampleRate();
    for (int g = 0; g < 3; ++g) {
        if (!groups[g].IsAnimated()) {
            VXKey* key = VXTransformTrack::AddKey::Call(track, kKinds[g], 0.0f);
            if (key == nullptr || VXKey::SetPoint::Call(key, &statics[g]) == 0)
                return HostError(__LINE__);
            continue;
        }
        // All three components are sampled at the same times, so each time yields one POINT3D key.
        FDResampler resampler(groups[g].curves, 3, rate);
        // Only the rotation group (g == 1) goes through mGradToRadian, the same functor used for
        // the static rotation of textures and cameras.
        const FDValueFunctorBase& functor = g == 1 ? mGradToRadian : mIdentity;
        for (int32_t i = 0; i < resampler.GetCount(); ++i) {
            VXKey* key = VXTransformTrack::AddKey::Call(track, kKinds[g], resampler.GetTime(i));
            const float* v = resampler.Sample(i);
            const POINT3D p = {functor.ApplyFloat(v[0]), functor.ApplyFloat(v[1]),
                               functor.ApplyFloat(v[2])};
            // The key is checked only after sampling. A null key or a rejected point stops the
            // whole track with a host error.
            if (key == nullptr || VXKey::SetPoint::Call(key, &p) == 0) return HostError(__LINE__);
        }
    }
    return FDStatus::Ok();
}

// Channels of lights, cameras, materials and textures ------------------------------------------

template <class HostObject>
FDStatus FBXImporter::ResampleChannel(HostObject* object, uint32_t number, const char* take,
                                      KFCurve* const* curves, int count,
                                      const FDValueFunctorBase& functor) {
    // The resampler is built before any host object, so a channel without keys creates neither a
    // range nor a track.
    FDResampler resampler(curves, count, SampleRate());
    if (!resampler.IsAnimated()) return FDStatus::Ok();
    VXAnimRange* range = Range(take);
    VXTrack* track = HostObject::Track::Call(object, number);
    if (range == nullptr || track == nullptr) return HostError(__LINE__);
    const int32_t bound = VXTrack::BindRange::Call(track, range);
    if (bound == 0) return HostError(__LINE__, bound);
    for (int32_t i = 0; i < resampler.GetCount(); ++i) {
        VXKey* key = VXTrack::AddKey::Call(track, resampler.GetTime(i));
        if (key == nullptr) return HostError(__LINE__);
        const float* v = resampler.Sample(i);
        int32_t accepted = 0;
        // A count of 3 is passed as a point through the functor's ApplyAddress. Any other count
        // uses only v[0] as a single float.
        if (count == 3) {
            const POINT3D p = {v[0], v[1], v[2]};
            accepted =
                VXKey::SetPoint::Call(key, static_cast<const POINT3D*>(functor.ApplyAddress(&p)));
        } else {
            accepted = VXKey::SetFloat::Call(key, functor.ApplyFloat(v[0]));
        }
        if (accepted == 0) return HostError(__LINE__, accepted);
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::AnimateLight(KFbxNode* node, VXObject* light) {
    for (const char* take : AnimatedTakes()) {
        // The root may be null, in which case every curve below is null too.
        const KFCurveNode* root = NodeTakeRoot(*node, take);
        const CurveGroup colour = VectorChannel(root, "Color");
        const CurveGroup intensity = SingleCurve(root, "Intensity", nullptr);
        const CurveGroup cone = SingleCurve(root, "Cone angle", nullptr);
        // The three channels are imported in a fixed order, and the later ones are tried only
        // while the earlier ones succeeded. Intensity and cone use the same functors as
        // ConvertLight, so keyed values share the units of the static ones.
        FDStatus status =
            ResampleChannel(light, kVXTrackLightColour, take, colour.curves, 3, mIdentity);
        if (status.ok)
            status = ResampleChannel(light, kVXTrackLightIntensity, take, intensity.curves, 1,
                                     mLightIntensity);
        if (status.ok)
            status =
                ResampleChannel(light, kVXTrackLightConeAngle, take, cone.curves, 1, mGradToRadian);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::AnimateCamera(KFbxNode* node, VXObject* camera) {
    for (const char* take : AnimatedTakes()) {
        const KFCurveNode* root = NodeTakeRoot(*node, take);
        const CurveGroup roll = SingleCurve(root, "Roll", nullptr);
        const CurveGroup fov = SingleCurve(root, "FieldOfView", nullptr);
        // Roll and field of view both go through mGradToRadian, like the static roll and field of
        // view in ConvertCamera and SetCameraView.
        FDStatus status =
            ResampleChannel(camera, kVXTrackCameraRoll, take, roll.curves, 1, mGradToRadian);
        if (status.ok)
            status = ResampleChannel(camera, kVXTrackCameraFov, take, fov.curves, 1, mGradToRadian);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::AnimateMaterial(KFbxMaterial& source, VXMaterial& material) {
    // For a vector entry, the X, Y and Z children of the channel form a point. Other entries read
    // the channel's own curve.
    static constexpr struct {
        const char* channel;
        uint32_t number;
        bool vector;
    } kChannels[] = {
        {"Emissive", kVXMaterialEmissive, true},
        {"Ambient", kVXMaterialAmbient, true},
        {"Diffuse", kVXMaterialDiffuse, true},
        {"Specular", kVXMaterialSpecular, true},
        {"Opacity", kVXMaterialOpacity, false},
        {"Reflectivity", kVXMaterialReflectivity, false},
        {"Shininess", kVXMaterialShininess, false},
    };
    for (const char* take : AnimatedTakes()) {
        const KFCurveNode* root = ObjectTakeRoot(source, take);
        // A material without a take node of this name has no animation in that take, so the take
        // is skipped.
        if (root == nullptr) continue;
        for (const auto& c : kChannels) {
            const CurveGroup group =
                c.vector ? VectorChannel(root, c.channel) : SingleCurve(root, c.channel, nullptr);
            FDStatus status = ResampleChannel(&material, c.number, take, group.curves,
                                              c.vector ? 3 : 1, mIdentity);
            if (!status.ok) return status;
        }
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::AnimateTexture(KFbxTexture& texture, uint32_t channel, VXMaterial& material) {
    // The angle goes to the host in radians, like the texture's static angle.
    const struct {
        const char* channel;
        const char* component;
        uint32_t value;
        const FDValueFunctorBase& functor;
    } kCurves[] = {
        {"Translation", "X", kVXTextureOffsetU, mIdentity},
        {"Translation", "Y", kVXTextureOffsetV, mIdentity},
        {"Rotation", "Z", kVXTextureAngle, mGradToRadian},
        {"Scaling", "X", kVXTextureScaleU, mIdentity},
        {"Scaling", "Y", kVXTextureScaleV, mIdentity},
    };
    for (const char* take : AnimatedTakes()) {
        const KFCurveNode* root = ObjectTakeRoot(texture, take);
        if (root == nullptr) continue;
        for (const auto& c : kCurves) {
            // Each entry reads a single component curve, such as the Z component of "Rotation" for
            // the texture angle.
            const CurveGroup group = SingleCurve(root, c.channel, c.component);
            // The texture channel and the value number are combined by VXTextureValue, matching
            // the numbers that SetTextureValues wrote.
            FDStatus status = ResampleChannel(&material, VXTextureValue(channel, c.value), take,
                                              group.curves, 1, c.functor);
            if (!status.ok) return status;
        }
    }
    return FDStatus::Ok();
}
