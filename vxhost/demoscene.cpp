/*
 * Builds a fixed demonstration scene in a VxMemoryHost through the VX plugin interfaces. The scene
 * has two animation ranges, a node tree under "Group", a coloured and textured box with two
 * materials, a triangle pillar, a spot light, a camera, two bones skinning a strip mesh, and keyed
 * tracks in both ranges. DemoBuilder runs its steps in a fixed order joined by &&, so the first
 * step that returns false stops the rest. Each interface call goes through Ok, which keeps the
 * name of the first failing operation for Build to return. Later steps use what earlier ones made:
 * nodes before their objects, materials before the pillar and material tracks, bones before the
 * skin, and ranges before any track.
 */
#include "vxhost/demoscene.h"

#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "vxhost/memoryhost.h"

namespace {

constexpr float kPi = 3.14159265f;

// Corners of a cube of side 2 centred on the origin. kQuads indexes into it, and kFaceNormals
// gives one outward normal per quad in the same order: quad 0 has all z = -1 and normal (0, 0,
// -1).
constexpr POINT3D kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
constexpr uint32_t kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                   {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
constexpr POINT3D kFaceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                     {0, 1, 0},  {1, 0, 0}, {-1, 0, 0}};
// The skinned strip: three pairs of vertices along Y, two quadrilaterals.
constexpr POINT3D kStrip[6] = {{-0.5f, 0, 0}, {0.5f, 0, 0},  {-0.5f, 1, 0},
                               {0.5f, 1, 0},  {-0.5f, 2, 0}, {0.5f, 2, 0}};
// Indices into kStrip: the lower quad joins y = 0 to y = 1, and the upper one joins y = 1 to y =
// 2.
constexpr uint32_t kStripQuads[2][4] = {{0, 1, 3, 2}, {2, 3, 5, 4}};

// Node matrix made by calling Rotate with the rotation and then Offset with the offset, in that
// order.
MATRIX3D Placed(POINT3D rotation, POINT3D offset) {
    MATRIX3D m;
    m.Rotate(rotation);
    m.Offset(offset);
    return m;
}

class DemoBuilder {
  public:
    explicit DemoBuilder(VxMemoryHost& host) : scene_(host.Scene()) {}

    // ImportFinished is called only when every step returned true; the returned string is the
    // first failed operation's name, or empty.
    std::string Build() {
        const bool ok = Ranges() && Nodes() && Box() && Pillar() && Lamp() && Camera() && Bones() &&
                        Strip() && Animation();
        if (ok) VXScene::ImportFinished::Call(scene_);
        return failed_;
    }

  private:
    // Keeps only the first failing operation's name, so later failures that follow from it don't
    // hide the cause. Returns `success` unchanged so calls can chain with &&.
    bool Ok(bool success, const char* operation) {
        if (!success && failed_.empty()) failed_ = operation;
        return success;
    }

    // Both ranges come first because every track made in Animation binds to one of them.
    bool Ranges() {
        walk_ = VXScene::AnimRange::Call(scene_, u"Walk");
        run_ = VXScene::AnimRange::Call(scene_, u"Run");
        return Ok(walk_ != nullptr && run_ != nullptr, "AnimRange");
    }

    // Creates a child of `parent`, then names it and sets its node matrix. A null parent gives
    // null and records "CreateChildNode" without calling the host, so a failed parent leaves its
    // whole subtree null.
    VXScene* Node(VXScene* parent, const char* name, const MATRIX3D& matrix) {
        VXScene* node =
            parent != nullptr ? VXScene::CreateChildNode::Call(parent, 0, 0, 0) : nullptr;
        if (Ok(node != nullptr, "CreateChildNode") &&
            Ok(VXScene::SetName::Call(node, name) != 0, "SetName") &&
            Ok(VXScene::SetMatrix::Call(node, &matrix, kVXMatrixNode) != 0, "SetMatrix")) {
            return node;
        }
        return nullptr;
    }

    // Both pillars are named "Pillar" and are kept apart only by their slots in pillars_. Only
    // strip_ decides the result; an earlier failure still stays recorded in failed_.
    bool Nodes() {
        group_ = Node(scene_, "Group", MATRIX3D());
        box_ = Node(group_, "Box", Placed({0, kPi / 6, 0}, {0, 1, 0}));
        pillars_[0] = Node(group_, "Pillar", Placed({0, 0, 0}, {-3, 0, 0}));
        pillars_[1] = Node(group_, "Pillar", Placed({0, 0, 0}, {3, 0, 0}));
        lamp_ = Node(group_, "Lamp", Placed({-kPi / 2, 0, 0}, {0, 6, 0}));
        cam_ = Node(group_, "Cam", Placed({0, 0, 0}, {2, 3, 12}));
        hip_ = Node(group_, "Hip", Placed({0, 0, 0}, {0, 0, 4}));
        knee_ = Node(hip_, "Knee", Placed({0, 0, 0}, {0, 1, 0}));
        strip_ = Node(group_, "Strip", MATRIX3D());
        return strip_ != nullptr;
    }

    template <typename T>
    T* Object(VXScene* node, const char* type) {
        // Creates an object of `type`, attaches it to `node` and takes a reference with AddRef. T
        // must be the interface matching `type`, because the pointer is cast without a check.
        VXObject* object = VXScene::CreateObject::Call(scene_, type);
        if (Ok(object != nullptr, "CreateObject") &&
            Ok(VXScene::Attach::Call(node, object) != 0, "Attach")) {
            VXObject::AddRef::Call(object);
            return static_cast<T*>(object);
        }
        return nullptr;
    }

    // Vertices and polygons of `corners` corners each.
    VXMesh* Mesh(VXScene* node, const POINT3D* vertices, int32_t count, const uint32_t* polygons,
                 int32_t polygonCount, uint32_t corners) {
        VXMesh* mesh = Object<VXMesh>(node, kVXTypeMesh);
        if (mesh == nullptr ||
            !Ok(VXMesh::AllocVertices::Call(mesh, count, 0) >= 0, "AllocVertices") ||
            !Ok(VXMesh::AllocPolygons::Call(mesh, polygonCount, -1, 1) >= 0, "AllocPolygons")) {
            return nullptr;
        }
        for (int32_t v = 0; v < count; ++v) mesh->vertices[v] = vertices[v];
        for (uint32_t p = 0; p < uint32_t(polygonCount); ++p) {
            if (!Ok(VXMesh::SetPolygonSize::Call(mesh, p, corners) >= 0, "SetPolygonSize")) {
                return nullptr;
            }
            // `polygons` holds polygonCount * corners indices, polygon by polygon: for the box,
            // polygon 2 corner 1 is element 2 * 4 + 1 = 9, which is kQuads[2][1] = 1.
            for (uint32_t c = 0; c < corners; ++c) mesh->polygons[p][c] = polygons[p * corners + c];
        }
        // PrepareLayers runs only after every vertex and corner has been filled in.
        return Ok(VXMesh::PrepareLayers::Call(mesh) >= 0, "PrepareLayers") ? mesh : nullptr;
    }

    bool Box() {
        VXMesh* mesh = Mesh(box_, kCube, 8, &kQuads[0][0], 6, 4);
        return mesh != nullptr && BoxNormals(mesh) && BoxColours(mesh) &&
               UVChannel(mesh, 0, 1.0f) && UVChannel(mesh, 1, 2.0f) && BoxMaterials(mesh);
    }

    bool BoxNormals(VXMesh* mesh) {
        if (!Ok(VXMesh::AllocNormals::Call(mesh, 6, 0) >= 0, "AllocNormals") ||
            !Ok(VXMesh::AllocNormalIndices::Call(mesh, 1, 0) >= 0, "AllocNormalIndices")) {
            return false;
        }
        for (uint32_t p = 0; p < 6; ++p) {
            mesh->normals[p] = kFaceNormals[p];
            // Flat shading: one normal per face, and all four corners of face p point at normal p.
            for (int c = 0; c < 4; ++c) mesh->normalIndices[p][c] = p;
        }
        return true;
    }

    bool BoxColours(VXMesh* mesh) {
        if (!Ok(VXMesh::AllocColours::Call(mesh, 8, 0) >= 0, "AllocColours") ||
            !Ok(VXMesh::AllocColourAlphas::Call(mesh) >= 0, "AllocColourAlphas") ||
            !Ok(VXMesh::AllocColourIndices::Call(mesh, 1) >= 0, "AllocColourIndices")) {
            return false;
        }
        for (int v = 0; v < 8; ++v) {
            const POINT3D& p = kCube[v];
            // Colour from position, mapping each coordinate from -1..1 to 0..1: vertex 0 at (-1,
            // -1, -1) is black and vertex 6 at (1, 1, 1) is white.
            mesh->colours[v] = VXColour{(p.x + 1) / 2, (p.y + 1) / 2, (p.z + 1) / 2};
            // The four z = -1 vertices are opaque, and the four z = 1 vertices are half
            // transparent.
            mesh->colourAlphas[v] = v < 4 ? 1.0f : 0.5f;
        }
        for (uint32_t p = 0; p < 6; ++p) {
            // Colour indices repeat the vertex indices, so each corner takes its vertex's colour.
            for (int c = 0; c < 4; ++c) mesh->colourIndices[p][c] = kQuads[p][c];
        }
        return true;
    }

    // Channel k: the four corners of a square of side `repeat`, the same on
    // every face.
    bool UVChannel(VXMesh* mesh, uint32_t k, float repeat) {
        if (!Ok(VXMesh::CreateMapChannel::Call(mesh, k, 4, 0) != 0, "CreateMapChannel") ||
            !Ok(VXMesh::CreateMapIndexChannel::Call(mesh, k, 1, 0) != 0, "CreateMapIndexChannel")) {
            return false;
        }
        auto* coords =
            static_cast<VXMapChannel*>(VXMesh::Channel::Call(mesh, kVXMapChannelBase + k));
        auto* indices = static_cast<VXMapIndexChannel*>(
            VXMesh::Channel::Call(mesh, kVXMapIndexChannelBase + k));
        if (!Ok(coords != nullptr && indices != nullptr, "Channel")) return false;
        const VXUV uv[4] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
        for (int i = 0; i < 4; ++i) coords->coords[i] = uv[i];
        for (uint32_t p = 0; p < 6; ++p) {
            // Corner c of every face uses coordinate c, so each face shows the whole square: with
            // repeat 2, the coordinates run from (0, 0) to (2, 2).
            for (uint32_t c = 0; c < 4; ++c) indices->indices[p][c] = c;
        }
        return true;
    }

    bool Set(VXMaterial* m, uint32_t number, const void* value, uint32_t type) {
        return Ok(VXMaterial::SetValue::Call(m, number, value, type) != 0, "SetMaterialValue");
    }

    // Creates and names a material, then sets the given diffuse colour and opacity and fixed
    // ambient, specular, emissive, shininess and reflectivity values. Any failed SetValue makes it
    // return null.
    VXMaterial* Material(const char* name, const float (&diffuse)[3], float opacity) {
        VXMaterial* m = VXScene::CreateMaterial::Call(scene_);
        if (!Ok(m != nullptr, "CreateMaterial")) return nullptr;
        m->name.Set(name);
        const float ambient[3] = {0.1f, 0.1f, 0.1f}, specular[3] = {0.8f, 0.8f, 0.8f};
        const float emissive[3] = {0, 0, 0}, shininess = 0.3f, reflectivity = 0.1f;
        const bool set = Set(m, kVXMaterialAmbient, ambient, kVXTypeInt) &&
                         Set(m, kVXMaterialDiffuse, diffuse, kVXTypeInt) &&
                         Set(m, kVXMaterialSpecular, specular, kVXTypeInt) &&
                         Set(m, kVXMaterialEmissive, emissive, kVXTypeInt) &&
                         Set(m, kVXMaterialOpacity, &opacity, kVXTypeFloat) &&
                         Set(m, kVXMaterialShininess, &shininess, kVXTypeFloat) &&
                         Set(m, kVXMaterialReflectivity, &reflectivity, kVXTypeFloat);
        return set ? m : nullptr;
    }

    // A texture on channel n of `m` using UV set `uvSet`.
    bool Texture(VXMaterial* m, uint32_t n, const char16_t* file, int32_t uvSet, int32_t flags) {
        const float scale = 2.0f, offset = 0.25f, angle = kPi / 8;
        // VXTextureValue(n, field) gives the value number of one field of texture n; scale, offset
        // and angle are the same for every texture.
        return Set(m, VXTextureValue(n, kVXTextureFile), file, kVXTypeText) &&
               Set(m, VXTextureValue(n, kVXTextureMapChannel), &uvSet, kVXTypeInt) &&
               Set(m, VXTextureValue(n, kVXTextureFlags), &flags, kVXTypeInt) &&
               Set(m, VXTextureValue(n, kVXTextureScaleU), &scale, kVXTypeFloat) &&
               Set(m, VXTextureValue(n, kVXTextureScaleV), &scale, kVXTypeFloat) &&
               Set(m, VXTextureValue(n, kVXTextureOffsetU), &offset, kVXTypeFloat) &&
               Set(m, VXTextureValue(n, kVXTextureOffsetV), &offset, kVXTypeFloat) &&
               Set(m, VXTextureValue(n, kVXTextureAngle), &angle, kVXTypeFloat);
    }

    bool BoxMaterials(VXMesh* mesh) {
        brick_ = Material("Brick", {0.7f, 0.3f, 0.2f}, 1.0f);
        steel_ = Material("Steel", {0.6f, 0.6f, 0.65f}, 0.8f);
        if (brick_ == nullptr || steel_ == nullptr || !Texture(brick_, 0, u"brick.png", 0, 3) ||
            !Texture(brick_, 1, u"brick-bump.png", 1, 8)) {
            return false;
        }
        // Faces 0 to 2 get Brick and faces 3 to 5 get Steel. Both materials must exist before
        // Pillar and MaterialAnimation run, since they use brick_ and steel_.
        for (int p = 0; p < 6; ++p) mesh->polygonMaterials[p] = p < 3 ? brick_ : steel_;
        return true;
    }

    bool Pillar() {
        const POINT3D triangle[3] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 3, 0}};
        const uint32_t corners[3] = {0, 1, 2};
        // Only the second pillar gets a mesh, a single triangle 3 units high; the first pillar
        // carries only the rotation track from PillarAnimation.
        VXMesh* mesh = Mesh(pillars_[1], triangle, 3, corners, 1, 3);
        if (mesh == nullptr) return false;
        mesh->polygonMaterials[0] = steel_;
        return true;
    }

    bool Lamp() {
        VXLight* light = Object<VXLight>(lamp_, kVXTypeLight);
        if (light == nullptr) return false;
        light->lightType = kVXLightSpot;
        light->colour = POINT3D{1.0f, 0.95f, 0.8f};
        light->intensity = 0.75f;
        light->coneAngle = kPi / 3;
        return true;
    }

    bool Camera() {
        auto* camera = Object<VXCamera>(cam_, kVXTypeCamera);
        // The eye matches the Cam node's offset and the target point matches the Box node's
        // offset; SetTarget also aims the camera at box_.
        const POINT3D eye{2, 3, 12}, target{0, 1, 0};
        return camera != nullptr && Ok(VXCamera::SetEye::Call(camera, &eye) != 0, "SetEye") &&
               Ok(VXCamera::SetTargetPoint::Call(camera, &target) != 0, "SetTargetPoint") &&
               Ok(VXCamera::SetFov::Call(camera, kPi / 4) != 0, "SetFov") &&
               Ok(VXCamera::SetFovMode::Call(camera, kVXFovVertical) != 0, "SetFovMode") &&
               Ok(VXCamera::SetAspectRatio::Call(camera, 4.0f / 3.0f) != 0, "SetAspectRatio") &&
               Ok(VXCamera::SetTarget::Call(camera, box_) != 0, "SetTarget");
    }

    bool Bones() {
        // Both joints get a bone object; Strip skins against these two nodes, so this must run
        // first.
        for (VXScene* node : {hip_, knee_}) {
            VXBone* bone = Object<VXBone>(node, kVXTypeBone);
            if (bone == nullptr) return false;
            bone->flags = kVXBoneImportFlags;
        }
        return true;
    }

    bool Strip() {
        if (Mesh(strip_, kStrip, 6, &kStripQuads[0][0], 2, 4) == nullptr ||
            !Ok(VXScene::AddModifier::Call(strip_, kVXTypeSkin) != 0, "AddModifier")) {
            return false;
        }
        // The skin is read back as modifier 0 of the object attached to strip_, which is the mesh
        // just made.
        VXObject* mesh = VXScene::AttachedObject::Call(strip_);
        auto* skin =
            mesh != nullptr ? static_cast<VXSkin*>(VXObject::Modifier::Call(mesh, 0)) : nullptr;
        if (!Ok(skin != nullptr, "Modifier")) return false;
        // The bones' bind poses are where they stand now.
        MATRIX3D hipBind, kneeBind;
        if (!Ok(VXScene::GetMatrix::Call(hip_, &hipBind, kVXMatrixWorld) != 0, "GetMatrix") ||
            !Ok(VXScene::GetMatrix::Call(knee_, &kneeBind, kVXMatrixWorld) != 0, "GetMatrix") ||
            !Ok(VXScene::SetBindMatrix::Call(hip_, &hipBind) != 0, "SetBindMatrix") ||
            !Ok(VXScene::SetBindMatrix::Call(knee_, &kneeBind) != 0, "SetBindMatrix")) {
            return false;
        }
        const struct {
            uint32_t vertex;
            VXScene* bone;
            float weight;
        } weights[] = {{0, hip_, 1},    {1, hip_, 1},     {2, hip_, 0.5f}, {2, knee_, 0.5f},
                       {3, hip_, 0.4f}, {3, knee_, 0.6f}, {4, knee_, 1},   {5, knee_, 1}};
        for (const auto& w : weights) {
            if (!Ok(VXSkin::AddWeight::Call(skin, w.vertex, w.bone, w.weight) != 0, "AddWeight")) {
                return false;
            }
        }
        // The bind vertices are the strip's own rest positions, and Finish is called only after
        // every weight has been added.
        return Ok(VXSkin::SetBindVertices::Call(skin, kStrip, 6) != 0, "SetBindVertices") &&
               Ok(VXSkin::Finish::Call(skin) != 0, "Finish");
    }

    // ----- animation -----

    // A key at `seconds`: its tangent parameters set, its value set by `set`.
    template <typename Track, typename Add, typename SetValue>
    bool Key(Track* track, Add add, float seconds, SetValue set) {
        // `add` creates the key on `track` at `seconds`. Every key gets the same tangent
        // parameters, and a false return from `set` is recorded as "SetKeyValue".
        VXKey* key = add(track, seconds);
        const float tangent[3] = {0.1f, 0.2f, -0.1f};
        return Ok(key != nullptr, "AddKey") &&
               Ok(VXKey::SetTangent::Call(key, tangent) != 0, "SetTangent") &&
               Ok(set(key), "SetKeyValue");
    }

    // Three keys of one value at 0, 0.5 and 1 s.
    bool FloatKeys(VXTrack* track, VXAnimRange* range, float from, float step) {
        if (!Ok(track != nullptr, "Track") ||
            !Ok(VXTrack::BindRange::Call(track, range) != 0, "BindRange")) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            const auto set = [&](VXKey* k) {
                // The values are from, from + step and from + 2 * step: the light intensity keys
                // give 0.25, 0.5 and 0.75. The lambda reads i when Key calls it, within the same
                // iteration.
                return VXKey::SetFloat::Call(k, from + step * i) != 0;
            };
            if (!Key(track, &VXTrack::AddKey::Call, 0.5f * float(i), set)) return false;
        }
        return true;
    }

    bool PointKeys(VXTrack* track, VXAnimRange* range, POINT3D from, float step) {
        if (!Ok(track != nullptr, "Track") ||
            !Ok(VXTrack::BindRange::Call(track, range) != 0, "BindRange")) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            // X grows and z shrinks by step per key: the light colour from (1, 0.5, 0.5) with step
            // -0.25 gives (1, 0.5, 0.5), (0.75, 0.5, 0.75) and (0.5, 0.5, 1).
            const POINT3D p{from.x + step * i, from.y, from.z - step * i};
            const auto set = [&](VXKey* k) { return VXKey::SetPoint::Call(k, &p) != 0; };
            if (!Key(track, &VXTrack::AddKey::Call, 0.5f * float(i), set)) return false;
        }
        return true;
    }

    // Transform keys of `kind` at 0, 1 and 2 s, each value made by `set(key, i)`.
    template <typename SetValue>
    bool TransformKeys(VXTransformTrack* track, uint32_t kind, SetValue set) {
        // Adapts the transform track's AddKey, which also takes the key kind, to the two-argument
        // form Key calls.
        const auto add = [kind](VXTransformTrack* t, float seconds) {
            return VXTransformTrack::AddKey::Call(t, kind, seconds);
        };
        for (int i = 0; i < 3; ++i) {
            if (!Key(track, add, float(i), [&](VXKey* k) { return set(k, i); })) return false;
        }
        return true;
    }

    VXTransformTrack* TransformTrack(VXScene* node, VXAnimRange* range, POINT3D pivot) {
        // Fetches the node's transform track, binds it to `range` and sets its pivot; BoxAnimation
        // calls this once per range for the same node.
        VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
        if (Ok(track != nullptr, "TransformTrack") &&
            Ok(VXTransformTrack::BindRange::Call(track, range) != 0, "BindRange") &&
            Ok(VXTransformTrack::SetPivot::Call(track, &pivot) != 0, "SetPivot")) {
            return track;
        }
        return nullptr;
    }

    // "Walk": the box moves and turns (Euler angles); "Run": it turns by
    // quaternions and grows. The first pillar turns by angle-axis pairs in "Run".
    bool BoxAnimation() {
        VXTransformTrack* walk = TransformTrack(box_, walk_, POINT3D{0, -1, 0});
        if (walk == nullptr ||
            !TransformKeys(walk, kVXKeyPosition,
                           [](VXKey* k, int i) {
                               // Walk positions x = 0, 1 and 2 at height 1, at 0, 1 and 2 s; the
                               // first matches the Box node's offset.
                               const POINT3D p{float(i), 1, 0};
                               return VXKey::SetPoint::Call(k, &p) != 0;
                           }) ||
            !TransformKeys(walk, kVXKeyRotation, [](VXKey* k, int i) {
                // Y angles of π/6, 5π/12 and 2π/3; the first equals the rotation the Box node was
                // placed with.
                const POINT3D euler{0, kPi / 6 + kPi / 4 * float(i), 0};
                return VXKey::SetPoint::Call(k, &euler) != 0;
            })) {
            return false;
        }
        VXTransformTrack* run = TransformTrack(box_, run_, POINT3D{0, -1, 0});
        return run != nullptr &&
               TransformKeys(run, kVXKeyRotation,
                             [](VXKey* k, int i) {
                                 const ANGLEAXIS aa{kPi / 4 * float(i), {0, 0, 1}};
                                 // Quaternions built from turns of 0, π/4 and π/2 about Z.
                                 const QUAT q(aa);
                                 return VXKey::SetQuat::Call(k, &q) != 0;
                             }) &&
               TransformKeys(run, kVXKeyScale, [](VXKey* k, int i) {
                   // Scale grows along x only: 1, 1.5 and 2.
                   const POINT3D s{1 + 0.5f * float(i), 1, 1};
                   return VXKey::SetPoint::Call(k, &s) != 0;
               });
    }

    bool PillarAnimation() {
        VXTransformTrack* run = TransformTrack(pillars_[0], run_, POINT3D{0, 0, 0});
        return run != nullptr && TransformKeys(run, kVXKeyRotation, [](VXKey* k, int i) {
                   // Angle-axis keys are stored as they are, 0, π/3 and 2π/3 about Y, unlike the
                   // box's Run rotation, which converts them to quaternions first.
                   const ANGLEAXIS aa{kPi / 3 * float(i), {0, 1, 0}};
                   return VXKey::SetAngleAxis::Call(k, &aa) != 0;
               });
    }

    bool LightAnimation() {
        // The tracks belong to the light object attached to lamp_, not to the node. Intensity and
        // cone angle (π/6, π/4, π/3) are keyed in Walk, and colour is keyed in Run.
        VXObject* light = VXScene::AttachedObject::Call(lamp_);
        if (!Ok(light != nullptr, "AttachedObject")) return false;
        return FloatKeys(VXObject::Track::Call(light, kVXTrackLightIntensity), walk_, 0.25f,
                         0.25f) &&
               FloatKeys(VXObject::Track::Call(light, kVXTrackLightConeAngle), walk_, kPi / 6,
                         kPi / 12) &&
               PointKeys(VXObject::Track::Call(light, kVXTrackLightColour), run_, {1, 0.5f, 0.5f},
                         -0.25f);
    }

    bool CameraAnimation() {
        VXObject* camera = VXScene::AttachedObject::Call(cam_);
        if (!Ok(camera != nullptr, "AttachedObject")) return false;
        // Walk field of view π/4, 3π/16 and π/8; Run roll 0, π/18 and π/9.
        return FloatKeys(VXObject::Track::Call(camera, kVXTrackCameraFov), walk_, kPi / 4,
                         -kPi / 16) &&
               FloatKeys(VXObject::Track::Call(camera, kVXTrackCameraRoll), run_, 0, kPi / 18);
    }

    bool MaterialAnimation() {
        const uint32_t offsetU = VXTextureValue(0, kVXTextureOffsetU);  // also its track number
        // Brick's diffuse runs from its starting colour to (0.9, 0.3, 0.0) in Walk, Steel's
        // opacity from 0.8 to 1.0 in Run, and Brick's texture 0 U offset from 0.25, the value
        // Texture set, to 0.75 in Walk.
        return PointKeys(VXMaterial::Track::Call(brick_, kVXMaterialDiffuse), walk_,
                         {0.7f, 0.3f, 0.2f}, 0.1f) &&
               FloatKeys(VXMaterial::Track::Call(steel_, kVXMaterialOpacity), run_, 0.8f, 0.1f) &&
               FloatKeys(VXMaterial::Track::Call(brick_, offsetU), walk_, 0.25f, 0.25f);
    }

    // Tracks are keyed only after every node, object and material exists; the first failing part
    // stops the others.
    bool Animation() {
        return BoxAnimation() && PillarAnimation() && LightAnimation() && CameraAnimation() &&
               MaterialAnimation();
    }

    // The host's scene: the parent passed for Group, and the source of ranges, objects and
    // materials.
    VXScene* scene_;
    VXAnimRange* walk_ = nullptr;
    VXAnimRange* run_ = nullptr;
    VXScene* group_ = nullptr;
    VXScene* box_ = nullptr;
    VXScene* pillars_[2] = {nullptr, nullptr};
    VXScene* lamp_ = nullptr;
    VXScene* cam_ = nullptr;
    VXScene* hip_ = nullptr;
    VXScene* knee_ = nullptr;
    VXScene* strip_ = nullptr;
    VXMaterial* brick_ = nullptr;
    VXMaterial* steel_ = nullptr;
    // Name of the first failed operation; it stays empty while every call has succeeded.
    std::string failed_;
};

}  // namespace

// A new DemoBuilder per call, so each call keeps its own node pointers and failure name.
std::string VxBuildDemoScene(VxMemoryHost& host) {
    return DemoBuilder(host).Build();
}
