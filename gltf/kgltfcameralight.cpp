// Cameras and lights.
//
// Orientation: a camera of the scene model looks along its node's +X axis
// with +Y up; a glTF camera looks along -Z with +Y up. A light shines along
// its node's -Y axis; a glTF light along -Z. Each therefore hangs under a
// child node ("<name>:camera", "<name>:light") turned by -90 degrees about
// Y (camera: -Z onto +X) or about X (light: -Z onto -Y), so that the scene
// node's own transform and animation stay as they are.
//
// A camera or light with a look-at target looks from its node's position
// at the target's instead, as the scene model's views do: the child node
// is turned so that -Z points at the target and +Y along the camera's up
// vector (lights: the world's +Y, or +Z when they point up or down). That
// holds for the scene as it stands; when the node or its target is
// animated, the aim is not followed through the take (noted).
//
// Cameras: a perspective camera gets its vertical field of view from the
// aperture mode: the field of view itself when vertical, FieldOfViewY when
// horizontal and vertical, and, when horizontal, 2 atan(tan(fov / 2) /
// aspect); its aspect follows the aspect mode (a fixed ratio or fixed
// height: AspectW; fixed width: 1 / AspectH; fixed resolution: AspectW /
// AspectH times the pixel ratio; the window's size: none, the viewer's); znear and zfar are the
// near and far planes (a near plane not above 0 becomes 1e-3, a far plane not beyond the near plane
// becomes none, glTF's infinite projection). An orthographic camera has no extent in the scene
// model: xmag = ymag = 1 (times the aspect for xmag), reported.
//
// Lights go through KHR_lights_punctual: point, directional ("infinite")
// and spot. The scene model's intensity is a percentage without a physical
// unit; 100 maps to glTF's unit value, linearly:
//     glTF intensity = intensity / 100  (candela for point and spot lights,
//                                        lux for directional ones)
// A spot light's cone angle is its full opening in degrees: outerConeAngle
// = cone / 2 in radians (at most pi/2), innerConeAngle 0 (the model has no
// hot spot). The colour is clamped to 0..1. Fog, volumetric drawing and gobo
// files have no glTF counterpart and go into the light's extras.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gltf/kgltfinternal.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace {

constexpr double kHalf = 0.70710678118654752440;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

int AddTurnedChild(KGltfContext& c, int parent, const std::string& name, const double (&q)[4]) {
    tinygltf::Node node;
    node.name = name;
    node.rotation.assign(q, q + 4);
    int index = int(c.mModel.nodes.size());
    c.mModel.nodes.push_back(std::move(node));
    c.mModel.nodes[size_t(parent)].children.push_back(index);
    return index;
}

double VerticalFov(KFbxCamera& camera, double aspect) {
    double fov = camera.GetDefaultFieldOfView();
    switch (camera.GetApertureMode()) {
        case KFbxCamera::eHORIZONTAL_AND_VERTICAL:
            return Radians(camera.GetDefaultFieldOfViewY());
        case KFbxCamera::eHORIZONTAL:
            return aspect > 0.0 ? 2.0 * std::atan(std::tan(Radians(fov) / 2.0) / aspect)
                                : Radians(fov);
        default:
            return Radians(fov);
    }
}

// Width over height as the aspect mode stores them; 0 when the window decides.
double Aspect(KFbxCamera& camera) {
    double w = camera.GetAspectWidth(), h = camera.GetAspectHeight(), a = 0.0;
    switch (camera.GetAspectRatioMode()) {
        case KFbxCamera::eFIXED_RATIO:
        case KFbxCamera::eFIXED_HEIGHT:
            a = w;
            break;
        case KFbxCamera::eFIXED_WIDTH:
            a = h > 0.0 ? 1.0 / h : 0.0;
            break;
        case KFbxCamera::eFIXED_RESOLUTION:
            a = h > 0.0 ? w / h * camera.GetPixelRatio() : 0.0;
            break;
        default:
            break;
    }
    return std::isfinite(a) && a > 0.0 ? a : 0.0;
}

tinygltf::Camera MakeCamera(KGltfContext& c, KFbxCamera& camera, const std::string& name) {
    tinygltf::Camera out;
    out.name = name;
    double aspect = Aspect(camera);
    double znear = camera.GetNearPlane() > 0.0 ? camera.GetNearPlane() : 1e-3;
    double zfar = camera.GetFarPlane() > znear ? camera.GetFarPlane() : 0.0;
    if (camera.GetCameraProjectionType() == KFbxCamera::eORTHOGONAL) {
        out.type = "orthographic";
        out.orthographic.ymag = 1.0;
        out.orthographic.xmag = aspect > 0.0 ? aspect : 1.0;
        out.orthographic.znear = znear;
        out.orthographic.zfar = zfar > 0.0 ? zfar : znear + 1e4;
        c.Note("camera \"" + name + "\": orthographic extent unknown, 1 used");
        return out;
    }
    out.type = "perspective";
    double yfov = VerticalFov(camera, aspect);
    out.perspective.yfov = yfov > 0.0 && yfov < std::numbers::pi ? yfov : Radians(40.0);
    out.perspective.aspectRatio = aspect;
    out.perspective.znear = znear;
    out.perspective.zfar = zfar;
    return out;
}

const char* LightType(KFbxLight::ELightType type) {
    switch (type) {
        case KFbxLight::eDIRECTIONAL:
            return "directional";
        case KFbxLight::eSPOT:
            return "spot";
        default:
            return "point";
    }
}

tinygltf::Light MakeLight(KFbxLight& light, const std::string& name) {
    tinygltf::Light out;
    out.name = name;
    out.type = LightType(light.GetLightType());
    KgeRGBVector color = light.GetDefaultColor();
    for (int i = 0; i < 3; ++i)
        out.color.push_back(std::isfinite(color[i]) ? std::clamp(color[i], 0.0, 1.0) : 1.0);
    double intensity = light.GetDefaultIntensity() / 100.0;
    out.intensity = std::isfinite(intensity) && intensity > 0.0 ? intensity : 0.0;
    if (out.type == "spot") {
        double outer = Radians(light.GetDefaultConeAngle()) / 2.0;
        out.spot.outerConeAngle =
            std::isfinite(outer) && outer > 0.0 ? std::min(outer, std::numbers::pi / 2) : 1e-3;
        out.spot.innerConeAngle = 0.0;
    }
    tinygltf::Value::Object extras;
    extras["fog"] = tinygltf::Value(light.GetDefaultFog());
    extras["castLight"] = tinygltf::Value(light.GetCastLight());
    if (*light.GetFileName())
        extras["goboFile"] = tinygltf::Value(std::string(light.GetFileName()));
    out.extras = tinygltf::Value(std::move(extras));
    return out;
}

KgeTVector Unit(const KgeTVector& v) {
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return n > 0.0 && std::isfinite(n) ? KgeTVector(v[0] / n, v[1] / n, v[2] / n)
                                       : KgeTVector(0.0, 0.0, 0.0);
}

bool IsZero(const KgeTVector& v) {
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

// True when the node or its target moves in some take (the aim then holds
// for the scene as it stands only).
bool AimAnimated(const KGltfContext& c, const KFbxNode& node, const KFbxNode& target) {
    for (int t = 0; t < c.mScene->GetTakeInfoCount(); ++t) {
        KFbxTakeInfo* info = c.mScene->GetTakeInfo(t);
        for (const KFbxNode* n : {&node, &target})
            for (const KFbxNode* up = n; info && up; up = up->GetParent())
                if (up->FindTakeNode(info->mName.Buffer()) > 0) return true;
    }
    return false;
}

// The child node's turn that aims -Z from the node at its target (false
// when they are at one place), relative to the node's own world rotation.
bool AimAtTarget(KFbxNode& node, KFbxNode& target, const KgeTVector& upHint, double (&q)[4]) {
    KgeMatrix44 world = node.GetGlobalTransform();
    KgeTVector forward =
        Unit(target.GetGlobalTransform().GetTranslation() - world.GetTranslation());
    if (IsZero(forward)) return false;
    KgeTVector right = Unit(forward.CrossProduct(upHint));
    if (IsZero(right)) right = Unit(forward.CrossProduct(KgeTVector(0.0, 0.0, 1.0)));
    if (IsZero(right)) right = Unit(forward.CrossProduct(KgeTVector(1.0, 0.0, 0.0)));
    KgeTVector up = right.CrossProduct(forward);
    // Row-vector matrices: rows are where the local axes point.
    KgeMatrix44 aim, rotation;
    for (int i = 0; i < 3; ++i) {
        aim[0][i] = right[i], aim[1][i] = up[i], aim[2][i] = -forward[i];
        KgeTVector row = Unit(KgeTVector(world[i][0], world[i][1], world[i][2]));
        for (int j = 0; j < 3; ++j) rotation[i][j] = row[j];
    }
    // local x parent = aim; the parent's rotation is orthonormal (a skewed
    // parent is approximated by its rows' directions).
    KgeMatrix44 inverse;
    if (!rotation.GetInverse(inverse)) return false;
    KgeQuat turn = (aim * inverse).GetQuaternion();
    for (int i = 0; i < 4; ++i) q[i] = turn[i];
    return true;
}

// The child node of a camera or light: turned by `turn`, or aimed at the
// node's target.
int AddHolder(KGltfContext& c, KFbxNode& node, int inner, const char* kind, const double (&turn)[4],
              const KgeTVector& upHint) {
    std::string name = KGltfNodeName(node);
    KFbxNode* target = node.GetTarget();
    double aimed[4];
    if (!target || !AimAtTarget(node, *target, upHint, aimed))
        return AddTurnedChild(c, inner, name + ":" + kind, turn);
    if (AimAnimated(c, node, *target))
        c.Note(std::string(kind) + " \"" + name +
               "\": aimed at its look-at target as the scene stands; the aim is not followed "
               "through the takes");
    return AddTurnedChild(c, inner, name + ":" + kind, aimed);
}

void WriteCamera(KGltfContext& c, KFbxNode& node, int inner) {
    static const double kTurn[4] = {0.0, -kHalf, 0.0, kHalf};
    std::string name = KGltfNodeName(node);
    KFbxCamera& camera = *node.GetCamera();
    KgeTVector up = IsZero(camera.GetUpVector()) ? KgeTVector(0, 1, 0) : camera.GetUpVector();
    int holder = AddHolder(c, node, inner, "camera", kTurn, up);
    c.mModel.cameras.push_back(MakeCamera(c, camera, name));
    c.mModel.nodes[size_t(holder)].camera = int(c.mModel.cameras.size()) - 1;
}

void WriteLight(KGltfContext& c, KFbxNode& node, int inner) {
    static const double kTurn[4] = {-kHalf, 0.0, 0.0, kHalf};
    std::string name = KGltfNodeName(node);
    int holder = AddHolder(c, node, inner, "light", kTurn, KgeTVector(0, 1, 0));
    c.mModel.lights.push_back(MakeLight(*node.GetLight(), name));
    tinygltf::Value::Object ref;
    ref["light"] = tinygltf::Value(int(c.mModel.lights.size()) - 1);
    c.mModel.nodes[size_t(holder)].extensions["KHR_lights_punctual"] =
        tinygltf::Value(std::move(ref));
}

}  // namespace

bool KGltfWriteCamerasAndLights(KGltfContext& c) {
    for (const KFbxNode* constNode : c.mNodeOrder) {
        KFbxNode& node = const_cast<KFbxNode&>(*constNode);
        int inner = c.mNodes[&node].mInner;
        if (node.GetCamera()) WriteCamera(c, node, inner);
        if (node.GetLight()) WriteLight(c, node, inner);
    }
    return true;
}
