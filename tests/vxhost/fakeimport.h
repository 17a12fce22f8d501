/*
 * Builds one fixed scene through the host's call tables and records the first failing call.
 * Prepare sets a scene value and creates the range, and everything later depends on that range.
 * FirstPass creates nodes under Root and gives them a mesh, light, camera and bones, adding keys
 * on the way. SecondPass then links the camera to the cube and skins the cube to the two bones.
 * The node and mesh pointers kept in members carry the results from one pass to the next, and
 * ImportFinished is called only when all three steps succeed.
 */
#pragma once
// A stand-in for the module's import: it calls the host's slots through the
// tables the way the module does, checks every result the way the module does
// (null, zero or a negative number is a failure) and stops at the first
// failure, naming the operation that failed.
//
// The scene: "Root" with five children. "Cube" holds a mesh of 8 vertices and
// 6 quadrilaterals (normals per polygon, one UV channel, vertex colours, three
// polygons of material "Red" with a texture, three with the default
// material), skinned to "Bone1" and "Knochen_ä"; "Lamp" a spot light, "Cam" a
// camera looking at "Cube". One animation range "Take 001" with the cube's
// transform keys, the lamp's intensity keys and the red material's diffuse keys.
#include <cmath>
#include <string>
#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "vxhost/memoryhost.h"

class FakeImport {
  public:
    // Keeps only the scene pointer; the host itself is not stored.
    explicit FakeImport(VxMemoryHost& host) : scene_(host.Scene()) {}

    // Leave out the camera (the renderer then frames the scene itself).
    bool withCamera = true;

    // "" when every call succeeded, else the operation that failed.
    std::string Run() {
        // Short-circuit evaluation means a failed step skips the later passes and the call to
        // ImportFinished.
        const bool ok = Prepare() && FirstPass() && SecondPass();
        if (ok) VXScene::ImportFinished::Call(scene_);
        return failed_;
    }

    static constexpr float kPi = 3.14159265f;
    // A cube with side 2 centred at the origin. Vertices 0 to 3 lie at z = -1 and vertices 4 to 7
    // at z = +1, a split that Skin reuses for its two bones.
    static constexpr POINT3D kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Each face lists four indices into kCube; for example, {0, 3, 2, 1} is the z = -1 face.
    static constexpr uint32_t kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                              {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};

  private:
    // Keeps the name of the first failure only and returns the flag unchanged so calls can be
    // chained.
    bool Ok(bool success, const char* operation) {
        if (!success && failed_.empty()) failed_ = operation;
        return success;
    }

    // range_ is created before any key is added, because Keys and CubeAnimation bind their tracks
    // to it. The SetValue check is evaluated first, so its failure is the one named even if the
    // range is also null.
    bool Prepare() {
        const float ambient[3] = {0.1f, 0.2f, 0.3f};
        range_ = VXScene::AnimRange::Call(scene_, u"Take 001");
        return Ok(VXScene::SetValue::Call(scene_, 1004, ambient, 5) != 0, "SetValue") &&
               Ok(range_ != nullptr, "AnimRange");
    }

    // Creation, naming and both matrix slots must succeed, or null is returned with the step
    // named. Slot 0 gets the given matrix and slot 1 the identity, and both report as "SetMatrix".
    VXScene* Node(VXScene* parent, const char* name, const MATRIX3D& matrix) {
        VXScene* node = VXScene::CreateChildNode::Call(parent, 0, 0, 0);
        const MATRIX3D identity;
        if (Ok(node != nullptr, "CreateChildNode") &&
            Ok(VXScene::SetName::Call(node, name) != 0, "SetName") &&
            Ok(VXScene::SetMatrix::Call(node, &matrix, 0) != 0, "SetMatrix") &&
            Ok(VXScene::SetMatrix::Call(node, &identity, 1) != 0, "SetMatrix")) {
            return node;
        }
        return nullptr;
    }

    // Creates an object from a type name and attaches it to the node, taking a reference only
    // after the attach succeeds. The caller chooses T to match the type name.
    template <typename T>
    T* Object(VXScene* node, const char* type) {
        VXObject* object = VXScene::CreateObject::Call(scene_, type);
        if (Ok(object != nullptr, "CreateObject") &&
            Ok(VXScene::Attach::Call(node, object) != 0, "Attach")) {
            VXObject::AddRef::Call(object);  // the count is the host's business
            return static_cast<T*>(object);
        }
        return nullptr;
    }

    // Rotate is applied to a default-built matrix before Offset. For example, Placed({0, 0, 0},
    // {0, 5, 0}) is used to put the lamp at height 5.
    static MATRIX3D Placed(POINT3D rotation, POINT3D offset) {
        MATRIX3D m;
        m.Rotate(rotation);
        m.Offset(offset);
        return m;
    }

    // The order is Root, then Cube with its mesh and keys, then Lamp, Cam when enabled, and
    // finally the two bones that Skin needs in the second pass.
    bool FirstPass() {
        root_ = Node(scene_, "Root", MATRIX3D());
        if (root_ == nullptr) return false;
        cube_ = Node(root_, "Cube", Placed({kPi / 2, 0, 0}, {1, 2, 3}));
        if (cube_ == nullptr || !Mesh() || !CubeAnimation()) return false;
        lamp_ = Node(root_, "Lamp", Placed({0, 0, 0}, {0, 5, 0}));
        if (lamp_ == nullptr || !Light()) return false;
        if (withCamera) {
            cam_ = Node(root_, "Cam", Placed({0, 0, 0}, {1, 4, 12}));
            if (cam_ == nullptr || !Camera()) return false;
        }
        bones_[0] = Node(root_, "Bone1", MATRIX3D());
        // The name is written as UTF-8 bytes so that it carries a non-ASCII character.
        bones_[1] = Node(root_, "Knochen_\xC3\xA4", Placed({0, 0, 0}, {0, 1, 0}));
        for (VXScene* bone : bones_) {
            // A null bone node skips object creation; Node has already recorded why it failed.
            VXBone* b = bone != nullptr ? Object<VXBone>(bone, "vx_bone") : nullptr;
            if (b == nullptr) return false;
            b->flags = 24;
        }
        return true;
    }

    // The geometry is sized before any layer is filled: 8 vertices, 6 polygons, each set to 4
    // corners. PrepareLayers runs only after that, and normals, coordinates, colours and materials
    // follow it. These allocation calls count a negative result as failure.
    bool Mesh() {
        mesh_ = Object<VXMesh>(cube_, "vx_mesh");
        if (mesh_ == nullptr) return false;
        if (!Ok(VXMesh::AllocVertices::Call(mesh_, 8, 0) >= 0, "AllocVertices")) return false;
        for (int v = 0; v < 8; ++v) mesh_->vertices[v] = kCube[v];
        if (!Ok(VXMesh::AllocPolygons::Call(mesh_, 6, -1, 1) >= 0, "AllocPolygons")) return false;
        for (uint32_t p = 0; p < 6; ++p) {
            if (!Ok(VXMesh::SetPolygonSize::Call(mesh_, p, 4) >= 0, "SetPolygonSize")) return false;
            for (int c = 0; c < 4; ++c) mesh_->polygons[p][c] = kQuads[p][c];
        }
        return Ok(VXMesh::PrepareLayers::Call(mesh_) >= 0, "PrepareLayers") && Normals() &&
               Coordinates() && Colours() && Materials();
    }

    // Six normals, one per face. All four corners of polygon p index normal p, so polygon 4 uses
    // (1, 0, 0) at every corner.
    bool Normals() {
        if (!Ok(VXMesh::AllocNormals::Call(mesh_, 6, 0) >= 0, "AllocNormals") ||
            !Ok(VXMesh::AllocNormalIndices::Call(mesh_, 1, 0) >= 0, "AllocNormalIndices")) {
            return false;
        }
        const POINT3D normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                    {0, 1, 0},  {1, 0, 0}, {-1, 0, 0}};
        for (uint32_t p = 0; p < 6; ++p) {
            mesh_->normals[p] = normals[p];
            for (int c = 0; c < 4; ++c) mesh_->normalIndices[p][c] = p;
        }
        return true;
    }

    // Channel 0 is created here and then fetched as 1000 and 900, the same numbers the export
    // reads. Every quad maps its corners 0 to 3 onto the four coordinates, so each face covers the
    // full unit square.
    bool Coordinates() {
        if (!Ok(VXMesh::CreateMapChannel::Call(mesh_, 0, 4, 0) != 0, "CreateMapChannel") ||
            !Ok(VXMesh::CreateMapIndexChannel::Call(mesh_, 0, 1, 0) != 0,
                "CreateMapIndexChannel")) {
            return false;
        }
        auto* coords = static_cast<VXMapChannel*>(VXMesh::Channel::Call(mesh_, 1000));
        auto* indices = static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(mesh_, 900));
        if (!Ok(coords != nullptr && indices != nullptr, "Channel")) return false;
        const VXUV uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) coords->coords[i] = uv[i];
        for (uint32_t p = 0; p < 6; ++p) {
            for (uint32_t c = 0; c < 4; ++c) indices->indices[p][c] = c;
        }
        return true;
    }

    // Eight white colours with alpha 0.5. The colour indices copy kQuads, so each corner takes the
    // colour of its own vertex.
    bool Colours() {
        if (!Ok(VXMesh::AllocColours::Call(mesh_, 8, 0) >= 0, "AllocColours") ||
            !Ok(VXMesh::AllocColourAlphas::Call(mesh_) >= 0, "AllocColourAlphas") ||
            !Ok(VXMesh::AllocColourIndices::Call(mesh_, 1) >= 0, "AllocColourIndices")) {
            return false;
        }
        for (int v = 0; v < 8; ++v) {
            mesh_->colours[v] = VXColour{1.0f, 1.0f, 1.0f};
            mesh_->colourAlphas[v] = 0.5f;
        }
        for (uint32_t p = 0; p < 6; ++p) {
            for (int c = 0; c < 4; ++c) mesh_->colourIndices[p][c] = kQuads[p][c];
        }
        return true;
    }

    // Every refused material value is reported under the same name, "SetMaterialValue".
    bool SetValue(VXMaterial* m, uint32_t number, const void* value, uint32_t type) {
        return Ok(VXMaterial::SetValue::Call(m, number, value, type) != 0, "SetMaterialValue");
    }

    // Polygons 0 to 2 get "Red" and polygons 3 to 5 the scene's default material. Only Red is
    // given values, and its track 201 receives two keys of three values each.
    bool Materials() {
        VXMaterial* red = VXScene::CreateMaterial::Call(scene_);
        VXMaterial* fallback = VXScene::DefaultMaterial::Call(scene_);
        if (!Ok(red != nullptr, "CreateMaterial") || !Ok(fallback != nullptr, "DefaultMaterial")) {
            return false;
        }
        red->name.Set("Red");
        const float diffuse[3] = {0.9f, 0.1f, 0.1f}, grey[3] = {0.2f, 0.2f, 0.2f};
        const float opacity = 1.0f, shininess = 0.25f;
        const int32_t channel = 0, flags = 3;
        if (!SetValue(red, 201, diffuse, 1) || !SetValue(red, 200, grey, 1) ||
            !SetValue(red, 210, &opacity, 3) || !SetValue(red, 220, &shininess, 3) ||
            !SetValue(red, 0x400A, u"brick.png", 12) || !SetValue(red, 0x4010, &channel, 1) ||
            !SetValue(red, 0x4001, &flags, 1) || !SetValue(red, 0x4002, &opacity, 3)) {
            return false;
        }
        for (int p = 0; p < 6; ++p) mesh_->polygonMaterials[p] = p < 3 ? red : fallback;
        VXTrack* track = VXMaterial::Track::Call(red, 201);
        return Ok(track != nullptr, "Track") && Keys(track, 2, 3);
    }

    // `count` keys at 0, 1, ... seconds with `values` values each.
    bool Keys(VXTrack* track, int count, int values) {
        // The track is bound to the range before any key is added. With values == 3, key i holds
        // the point (i, 0.5, 0.25); with any other value it holds the float i * 0.5, so two keys
        // give 0 and 0.5.
        if (!Ok(VXTrack::BindRange::Call(track, range_) != 0, "BindRange")) return false;
        for (int i = 0; i < count; ++i) {
            VXKey* key = VXTrack::AddKey::Call(track, float(i));
            if (!Ok(key != nullptr, "AddKey")) return false;
            const POINT3D p{float(i), 0.5f, 0.25f};
            const bool set = values == 3 ? VXKey::SetPoint::Call(key, &p) != 0
                                         : VXKey::SetFloat::Call(key, float(i) * 0.5f) != 0;
            if (!Ok(set, values == 3 ? "SetPoint" : "SetFloat")) return false;
        }
        return true;
    }

    // Kind 1 gets three keys, at t = 0, 0.5 and 1, with values (1 2 3), (1 2 4) and (1 2 5). Kinds
    // 2 and 3 get one key each, at t = 0, with (1 2 3). The pivot stays at the origin.
    bool CubeAnimation() {
        VXTransformTrack* track = VXScene::TransformTrack::Call(cube_, 99);
        const POINT3D pivot{0, 0, 0};
        if (!Ok(track != nullptr, "TransformTrack") ||
            !Ok(VXTransformTrack::BindRange::Call(track, range_) != 0, "BindRange") ||
            !Ok(VXTransformTrack::SetPivot::Call(track, &pivot) != 0, "SetPivot")) {
            return false;
        }
        for (uint32_t kind = 1; kind <= 3; ++kind) {
            for (int i = 0; i < (kind == 1 ? 3 : 1); ++i) {
                VXKey* key = VXTransformTrack::AddKey::Call(track, kind, float(i) / 2);
                const POINT3D value{1, 2, float(3 + i)};
                if (!Ok(key != nullptr, "AddTransformKey") ||
                    !Ok(VXKey::SetPoint::Call(key, &value) != 0, "SetPoint")) {
                    return false;
                }
            }
        }
        return true;
    }

    // The light fields are written directly, then track 401 gets two single-float keys.
    bool Light() {
        VXLight* light = Object<VXLight>(lamp_, "vx_light");
        if (light == nullptr) return false;
        light->lightType = 1;
        light->colour = POINT3D{1.0f, 0.9f, 0.8f};
        light->intensity = 0.5f;
        light->coneAngle = kPi / 4;
        VXTrack* track = VXObject::Track::Call(light, 401);
        return Ok(track != nullptr, "Track") && Keys(track, 2, 1);
    }

    bool Camera() {
        VXCamera* camera = Object<VXCamera>(cam_, "vx_camera");
        if (camera == nullptr) return false;
        // Only the matrix query can fail the camera; the values are handed over
        // and their results ignored.
        const POINT3D eye{0, 0, 0}, target{1, 2, 3};
        MATRIX3D matrix;
        VXScene::SetRoll::Call(cam_, 0.1f);
        VXCamera::SetEye::Call(camera, &eye);
        // Roll is set on the node before its matrix is read.
        if (!Ok(VXScene::GetMatrix::Call(cam_, &matrix, 0) != 0, "GetMatrix")) return false;
        matrix.Invert();
        // Maps (1, 4, 12), the position given to Cam, through the inverse of the node's matrix.
        const POINT3D local = matrix.PointTransform(POINT3D{1, 4, 12});
        VXCamera::SetLocalPoint::Call(camera, &local);
        VXCamera::SetTargetPoint::Call(camera, &target);
        VXCamera::SetFov::Call(camera, kPi / 4);
        VXCamera::SetFovMode::Call(camera, 2);
        VXCamera::SetAspectRatio::Call(camera, 1.6f);
        return true;
    }

    // The camera is fetched again through AttachedObject rather than kept from FirstPass. It can
    // target cube_ only because the cube was created in the first pass.
    bool SecondPass() {
        if (withCamera) {
            auto* camera = static_cast<VXCamera*>(VXScene::AttachedObject::Call(cam_));
            if (!Ok(camera != nullptr, "AttachedObject") ||
                !Ok(VXCamera::SetTarget::Call(camera, cube_) != 0, "SetTarget")) {
                return false;
            }
        }
        return Skin();
    }

    // The cube's mesh gets a skin modifier, fetched as modifier 0. Bone b is given a bind matrix
    // offset by (0, b, 0), and weight 1 on four vertices: 0 to 3 for Bone1, 4 to 7 for the second
    // bone.
    bool Skin() {
        if (!Ok(VXScene::AddModifier::Call(cube_, "vx_skin") != 0, "AddModifier")) return false;
        VXObject* mesh = VXScene::AttachedObject::Call(cube_);
        if (!Ok(mesh != nullptr, "AttachedObject")) return false;
        auto* skin = static_cast<VXSkin*>(VXObject::Modifier::Call(mesh, 0));
        if (!Ok(skin != nullptr, "Modifier")) return false;
        for (int b = 0; b < 2; ++b) {
            const MATRIX3D bind = Placed({0, 0, 0}, {0, float(b), 0});
            VXScene::SetBindMatrix::Call(bones_[b], &bind);  // result ignored, as the module does
            for (uint32_t v = uint32_t(b) * 4; v < uint32_t(b) * 4 + 4; ++v) {
                if (!Ok(VXSkin::AddWeight::Call(skin, v, bones_[b], 1.0f) != 0, "AddWeight")) {
                    return false;
                }
            }
        }
        // The bind pose is kCube passed through an offset-only matrix of (1, 2, 3), the same
        // offset the cube node was placed with.
        std::vector<POINT3D> bindPose(kCube, kCube + 8);
        MATRIX3D move;
        move.Offset(POINT3D{1, 2, 3});
        move.TransformPoints(bindPose.data(), 8);
        const bool accepted =
            Ok(VXSkin::SetBindVertices::Call(skin, bindPose.data(), 8) != 0, "SetBindVertices") &&
            Ok(VXSkin::Finish::Call(skin) != 0, "Finish");
        // The cube's slot-0 matrix is reset to identity even when the skin was refused, and that
        // call's result is not checked.
        const MATRIX3D identity;
        VXScene::SetMatrix::Call(cube_, &identity, 0);
        return accepted;
    }

    VXScene* scene_;
    VXAnimRange* range_ = nullptr;
    VXScene* root_ = nullptr;
    VXScene* cube_ = nullptr;
    VXScene* lamp_ = nullptr;
    VXScene* cam_ = nullptr;
    // Index 0 is Bone1 and index 1 is the second bone, matching the vertex halves Skin assigns.
    VXScene* bones_[2] = {nullptr, nullptr};
    VXMesh* mesh_ = nullptr;
    std::string failed_;
};
