/*
 * Walks the host scene through the VX call tables and records what it reads in `lines`, one fact
 * per line. Run reads the animation ranges first, then each entry of the node list. For each node
 * it records the name and parent, the node-matrix position and the transform keys, then dispatches
 * the attachment to a mesh, skin, light or camera reader. Meshes lead on to materials, textures
 * and material tracks. Ranges and already-seen materials are kept in members, so key queries only
 * cover known ranges and each material's lines appear once. Ok keeps the name of the first failing
 * query in failed_.
 */
#pragma once
// A stand-in for the module's export: it reads the host scene through the
// slots the way the module does (node list, names, parents, matrices,
// attachments, mesh copies, materials, cameras, lights, skins, ranges, tracks
// and keys) and writes what it read as lines of text, one fact per line, so
// that tests can look for the facts they expect. It stops at the first query
// that fails where the module would fail, naming it.
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "vxhost/memoryhost.h"

class FakeExport {
  public:
    // The scene pointer is fetched once here. host_ is held by reference, so the host must outlive
    // this object.
    explicit FakeExport(VxMemoryHost& host) : host_(host), scene_(host.Scene()) {}

    // Public output, appended in reading order. BoneMatrix also scans it to avoid writing the same
    // bone line twice.
    std::vector<std::string> lines;

    // "" when every query the export needs succeeded, else the one that failed.
    std::string Run() {
        VXNodeList* list = VXScene::NodeList::Call(scene_);
        // Ranges must be read before any node, because Track and TransformAnimation only ask for
        // keys in ranges_. With no ranges, no key lines are written. If the node list is null,
        // Ranges is never called.
        if (!Ok(list != nullptr, "NodeList") || !Ranges()) return failed_;
        // Stops walking nodes as soon as any query has recorded a failure, such as a node without
        // a parent.
        for (uint32_t i = 0; i < list->count && failed_.empty(); ++i) {
            VXScene* node = VXNodeList::At::Call(list, i);
            if (Ok(node != nullptr, "NodeAt")) Node(node);
        }
        return failed_;
    }

    // Four significant digits, so 0.785398 gives "0.7854", 3.0 gives "3" and 12345.6 gives
    // "1.235e+04".
    static std::string Number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", value);
        return text;
    }
    // Formats a point as its three numbers in parentheses, for example "(1 2 3)".
    static std::string Point(const POINT3D& p) {
        return "(" + Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + ")";
    }

  private:
    // Only the first failure is kept, and later ones leave failed_ alone. The success flag is
    // returned unchanged so calls can be chained inside conditions.
    bool Ok(bool success, const char* operation) {
        if (!success && failed_.empty()) failed_ = operation;
        return success;
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }

    // The scene root is labelled without asking the host. A negative GetName result gives
    // "<refused>" instead of failing the export.
    std::string Name(VXScene* node) {
        if (node == scene_) return "<scene>";
        char name[260];
        return VXScene::GetName::Call(node, name, sizeof name) >= 0 ? name : "<refused>";
    }

    // Stops and returns false at the first null range, and any ranges already pushed stay in
    // ranges_. The "range" lines come before every node line.
    bool Ranges() {
        const uint32_t count = VXScene::RangeCount::Call(scene_);
        for (uint32_t r = 0; r < count; ++r) {
            VXAnimRange* range = VXScene::RangeAt::Call(scene_, r);
            if (!Ok(range != nullptr, "RangeAt")) return false;
            ranges_.push_back(range);
            Add("range " + RangeName(range));
        }
        return true;
    }

    // Reads the name field directly into a 260-byte buffer; the result of Get is not checked.
    static std::string RangeName(VXAnimRange* range) {
        char name[260];
        range->name.Get(name, sizeof name);
        return name;
    }

    // A node whose Parent query returns null fails the whole export, and nothing is written for
    // it. The lines come in a fixed order: the "under" line, the position, the transform keys,
    // then the attachment.
    void Node(VXScene* node) {
        const std::string name = Name(node);
        VXScene* parent = VXScene::Parent::Call(node);
        if (!Ok(parent != nullptr, "Parent")) return;
        Add("node " + name + " under " + Name(parent));
        MATRIX3D m;
        if (VXScene::GetMatrix::Call(node, &m, kVXMatrixNode) != 0) {
            // The position is elements 12 to 14 of the node matrix, and it is written only when
            // GetMatrix returns nonzero.
            Add(name + " at " + Point(POINT3D{float(m.m[12]), float(m.m[13]), float(m.m[14])}));
        }
        TransformAnimation(node, name);
        VXObject* object = VXScene::Attachment::Call(node);
        if (object != nullptr) Attachment(object, name);
    }

    // The type is tested for skin first, so a skin records its base object as a mesh and then its
    // influences. A failed BaseObject query is recorded but the skin lines are still read. Meshes
    // are recognised by IsKind, not by type number. Any other type leaves only the "attachment"
    // line, and a null type name prints "?".
    void Attachment(VXObject* object, const std::string& name) {
        const uint32_t type = VXObject::Type::Call(object);
        const char* typeName = VXObject::TypeName::Call(object);
        Add(name + " attachment " + std::to_string(type) + " " + (typeName ? typeName : "?"));
        if (type == kVXObjectSkin) {
            VXObject* base = VXSkin::BaseObject::Call(static_cast<VXSkin*>(object), 0, nullptr);
            if (Ok(base != nullptr, "BaseObject")) Mesh(base, name);
            Skin(static_cast<VXSkin*>(object), name);
        } else if (VXObject::IsKind::Call(object, kVXKindMesh) != 0) {
            Mesh(object, name);
        } else if (type == kVXObjectLight) {
            Light(static_cast<VXLight*>(object), name);
        } else if (type == kVXObjectCamera) {
            Camera(static_cast<VXCamera*>(object), name);
        }
    }

    // The request carries its own size and the mesh type name, and the host returns the copy in
    // request.mesh. A zero or negative result, or a null mesh, writes "mesh: none" without
    // failing. Otherwise the copy is released after its lines and UV channels are written, and a
    // refused release is recorded.
    void Mesh(VXObject* object, const std::string& name) {
        VXGeometryRequest request{};
        request.size = sizeof request;
        request.typeName = reinterpret_cast<uintptr_t>(kVXTypeMesh);
        request.flags = kVXGeometryRequestFlags;
        const int32_t got = VXObject::QueryGeometry::Call(object, &request, host_.Operation());
        auto* mesh = reinterpret_cast<VXMeshRecord*>(request.mesh);
        if (got <= 0 || mesh == nullptr) {
            Add(name + " mesh: none");
            return;
        }
        MeshLines(*mesh, name);
        UVChannels(static_cast<VXMesh*>(object), name);
        Ok(VXObject::ReleaseGeometry::Call(object, mesh) != 0, "ReleaseGeometry");
    }

    // The corner list flattens the vertex indices of every polygon. Two triangles 0 1 2 and 2 3 0
    // give "0 1 2 2 3 0". "with alpha" and "indexed" reflect only whether those arrays are
    // present.
    void MeshLines(const VXMeshRecord& mesh, const std::string& name) {
        std::string corners;
        for (uint32_t p = 0; p < mesh.polygonCount; ++p) {
            for (uint16_t c = 0; c < mesh.polygonSizes[p]; ++c) {
                corners += (corners.empty() ? "" : " ") + std::to_string(mesh.polygons[p][c]);
            }
        }
        Add(name + " mesh: " + std::to_string(mesh.vertexCount) + " vertices, " +
            std::to_string(mesh.polygonCount) + " polygons, " + std::to_string(mesh.normalCount) +
            " normals, " + std::to_string(mesh.colourCount) + " colours" +
            (mesh.colourAlphas != nullptr ? " with alpha" : "") +
            (mesh.colourIndices != nullptr ? " indexed" : ""));
        Add(name + " corners: " + corners);
        if (mesh.colourCount > 0) {
            // Reports the colour at index 1, plus its alpha when alphas exist.
            Add(name + " colour 1: " + Point(mesh.colours[1]) +
                (mesh.colourAlphas ? " alpha " + Number(mesh.colourAlphas[1]) : ""));
        }
        // Material() writes a material's detail lines the first time it sees it, and this happens
        // before the line that names it is added.
        if (mesh.material != nullptr) Add(name + " material: " + Material(mesh.material));
        if (mesh.polygonMaterials != nullptr) {
            std::string names;
            for (uint32_t p = 0; p < mesh.polygonCount; ++p) {
                // Each polygon names its own material, so repeats are kept, for example "Red Red
                // Red".
                names += (p ? " " : "") + Material(mesh.polygonMaterials[p]);
            }
            Add(name + " polygon materials: " + names);
        }
    }

    // Coordinates live in channel 1000+c and their indices in 900+c. Reading stops at the first c
    // where either one is missing, and at most 99 channels are checked. Each line reports the
    // coordinate count, the layer and the coordinate at index 1.
    void UVChannels(VXMesh* mesh, const std::string& name) {
        for (uint32_t c = 0; c < 99; ++c) {
            auto* coords = static_cast<VXMapChannel*>(VXMesh::Channel::Call(mesh, 1000 + c));
            auto* indices = static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(mesh, 900 + c));
            if (coords == nullptr || indices == nullptr) break;
            Add(name + " uv " + std::to_string(c) + ": " + std::to_string(coords->count) +
                " coordinates, layer " + std::to_string(indices->layer) + ", second (" +
                Number(coords->coords[1].u) + " " + Number(coords->coords[1].v) + ")");
        }
    }

    // Materials are matched by pointer, not by name. Only the first call for a given material
    // writes its detail lines, and every call returns the name.
    std::string Material(VXMaterial* m) {
        char name[260];
        m->name.Get(name, sizeof name);
        for (const VXMaterial* seen : materials_) {
            if (seen == m) return name;
        }
        materials_.push_back(m);
        MaterialLines(m, name);
        return name;
    }

    // Diffuse and opacity lines appear only when the host answers. The texture channels come next,
    // then the tracks for diffuse, opacity and texture 0's U offset. Track writes nothing for a
    // null track or for ranges without keys.
    void MaterialLines(VXMaterial* m, const std::string& name) {
        float colour[3] = {0, 0, 0}, value = 0;
        if (VXMaterial::GetValue::Call(m, kVXMaterialDiffuse, colour, kVXTypeInt) != 0) {
            Add(name + " diffuse " + Point(POINT3D{colour[0], colour[1], colour[2]}));
        }
        if (VXMaterial::GetValue::Call(m, kVXMaterialOpacity, &value, kVXTypeFloat) != 0) {
            Add(name + " opacity " + Number(value));
        }
        for (uint32_t t = 0; t < kVXTextureChannels; ++t) Texture(m, name, t);
        for (uint32_t number : {uint32_t(kVXMaterialDiffuse), uint32_t(kVXMaterialOpacity),
                                VXTextureValue(0, kVXTextureOffsetU)}) {
            Track(VXMaterial::Track::Call(m, number), name + " track " + std::to_string(number));
        }
    }

    // A channel with no texture path writes nothing. The map channel, flags and U scale are asked
    // for without checking the results, so a refused value prints its default: -1, -1 or 0.
    void Texture(VXMaterial* m, const std::string& name, uint32_t t) {
        vx_STRING file;
        if (VXMaterial::GetValue::Call(m, VXTextureValue(t, kVXTexturePath), &file, kVXTypeText) ==
            0) {
            return;
        }
        int32_t uvSet = -1, flags = -1;
        float scale = 0;
        VXMaterial::GetValue::Call(m, VXTextureValue(t, kVXTextureMapChannel), &uvSet, kVXTypeInt);
        VXMaterial::GetValue::Call(m, VXTextureValue(t, kVXTextureFlags), &flags, kVXTypeInt);
        VXMaterial::GetValue::Call(m, VXTextureValue(t, kVXTextureScaleU), &scale, kVXTypeFloat);
        char text[260];
        file.Get(text, sizeof text);
        Add(name + " texture " + std::to_string(t) + ": " + text + " uv " + std::to_string(uvSet) +
            " flags " + std::to_string(flags) + " scale " + Number(scale));
    }

    // Type, colour, intensity and cone are read straight from the light's fields, then the
    // intensity, cone and colour tracks are read.
    void Light(VXLight* light, const std::string& name) {
        Add(name + " light: type " + std::to_string(light->lightType) + " colour " +
            Point(light->colour) + " intensity " + Number(light->intensity) + " cone " +
            Number(light->coneAngle));
        for (uint32_t number :
             {kVXTrackLightIntensity, kVXTrackLightConeAngle, kVXTrackLightColour}) {
            Track(VXObject::Track::Call(light, number), name + " track " + std::to_string(number));
        }
    }

    // Both the field of view and its mode must be answered, or the failure is recorded and no
    // camera line is written. A null target prints "none"; any other target prints its node name.
    void Camera(VXCamera* camera, const std::string& name) {
        float fov = 0;
        uint32_t mode = 0;
        if (!Ok(VXCamera::GetFov::Call(camera, &fov) != 0, "GetFov") ||
            !Ok(VXCamera::GetFovMode::Call(camera, &mode) != 0, "GetFovMode")) {
            return;
        }
        VXScene* target = VXCamera::Target::Call(camera);
        Add(name + " camera: fov " + Number(fov) + " mode " + std::to_string(mode) + " target " +
            (target != nullptr ? Name(target) : "none"));
        for (uint32_t number : {uint32_t(kVXTrackCameraRoll), uint32_t(kVXTrackCameraFov)}) {
            Track(VXObject::Track::Call(camera, number), name + " track " + std::to_string(number));
        }
    }

    // A null base-vertex array is accepted only when the vertex count is zero. Each vertex line
    // lists the base position, then bone and weight pairs, for example "Cube skin vertex 0 (-1 -1
    // -1): Bone1 1". A refused influence abandons the rest of the skin, including the vertex line
    // being built.
    void Skin(VXSkin* skin, const std::string& name) {
        const uint32_t count = VXSkin::VertexCount::Call(skin);
        const POINT3D* base = VXSkin::BaseVertices::Call(skin);
        if (!Ok(base != nullptr || count == 0, "BaseVertices")) return;
        Add(name + " skin: " + std::to_string(count) + " vertices");
        for (uint32_t v = 0; v < count; ++v) {
            std::string text =
                name + " skin vertex " + std::to_string(v) + " " + Point(base[v]) + ":";
            // The influence count is asked again on every pass of the loop.
            for (uint32_t j = 0; j < VXSkin::InfluenceCount::Call(skin, v); ++j) {
                VXScene* bone = nullptr;
                float weight = 0;
                if (!Ok(VXSkin::Influence::Call(skin, v, j, &bone, &weight) != 0, "Influence"))
                    return;
                text += " " + Name(bone) + " " + Number(weight);
                // Bone matrix lines are added while the vertex line is still being built, so they
                // come before it in `lines`.
                BoneMatrix(bone);
            }
            Add(text);
        }
    }

    // The bind matrix is preferred, with the world matrix as the fallback. If neither is answered,
    // nothing is written. The whole of `lines` is scanned, so a bone used by many vertices gets
    // one line per distinct position.
    void BoneMatrix(VXScene* bone) {
        MATRIX3D m;
        const bool bind = VXScene::GetMatrix::Call(bone, &m, kVXMatrixBind) != 0;
        if (!bind && VXScene::GetMatrix::Call(bone, &m, kVXMatrixWorld) == 0) return;
        const std::string line = Name(bone) + (bind ? " bind" : " world") + " at " +
                                 Point(POINT3D{float(m.m[12]), float(m.m[13]), float(m.m[14])});
        for (const auto& l : lines) {
            if (l == line) return;
        }
        Add(line);
    }

    // Starts from the key time. Rotation keys use their stated form, and fall back to a quaternion
    // when the form is some other value or its getter refuses. If the quaternion also fails,
    // "rotation value" is recorded but the text is still returned. Other keys try a float first,
    // then a point.
    std::string KeyText(VXKey* key, bool rotation) {
        std::string text = "t=" + Number(VXKey::Time::Call(key));
        float tangent[3] = {0, 0, 0}, value = 0;
        POINT3D point{0, 0, 0};
        if (rotation) {
            const uint32_t form = VXKey::RotationForm::Call(key);
            ANGLEAXIS aa{0, {0, 0, 0}};
            QUAT q;
            if (form == kVXRotationEuler && VXKey::GetEuler::Call(key, &point) != 0) {
                text += " euler " + Point(point);
            } else if (form == kVXRotationAngleAxis && VXKey::GetValue::Call(key, &aa) != 0) {
                text += " angle " + Number(aa.angle) + " axis " + Point(aa.axis);
            } else if (VXKey::GetQuat::Call(key, &q) != 0) {
                text += " quat " + Point(POINT3D{q.x, q.y, q.z}) + " " + Number(q.w);
            } else {
                Ok(false, "rotation value");
            }
        } else if (VXKey::GetFloat::Call(key, &value) != 0) {
            text += " value " + Number(value);
        } else if (Ok(VXKey::GetValue::Call(key, &point) != 0, "GetKeyValue")) {
            text += " point " + Point(point);
        }
        // The tangent elements are printed in the order 1, 0, 2, so {a, b, c} prints "tcb b a c".
        if (Ok(VXKey::GetTangent::Call(key, tangent) != 0, "GetTangent")) {
            text +=
                " tcb " + Number(tangent[1]) + " " + Number(tangent[0]) + " " + Number(tangent[2]);
        }
        return text;
    }

    // Writes one line per range that has keys, for example "Lamp track 401 Take 001: [t=0 ...]
    // [t=1 ...]". Keys here are never read as rotations. A null key abandons the rest of this
    // track, including its unfinished line.
    void Track(VXTrack* track, const std::string& label) {
        if (track == nullptr) return;
        for (VXAnimRange* range : ranges_) {
            if (VXTrack::HasKeys::Call(track, range) == 0) continue;
            const uint32_t n = VXTrack::KeyCount::Call(track, range);
            std::string text = label + " " + RangeName(range) + ":";
            for (uint32_t i = 0; i < n; ++i) {
                VXKey* key = VXTrack::Key::Call(track, i, range);
                if (!Ok(key != nullptr, "Key")) return;
                text += " [" + KeyText(key, false) + "]";
            }
            Add(text);
        }
    }

    // A node without a transform track writes nothing and is not a failure, but a refused pivot is
    // recorded. The pivot line is repeated for each range that has keys. Every kind from position
    // to scale gets a line even with zero keys, such as "Cube Take 001 kind 2:".
    void TransformAnimation(VXScene* node, const std::string& name) {
        VXTransformTrack* track = VXScene::TransformTrack::Call(node, kVXTrackTransform);
        POINT3D pivot{0, 0, 0};
        if (track == nullptr ||
            !Ok(VXTransformTrack::GetPivot::Call(track, &pivot) != 0, "GetPivot")) {
            return;
        }
        for (VXAnimRange* range : ranges_) {
            if (VXTransformTrack::HasKeys::Call(track, range) == 0) continue;
            Add(name + " pivot " + Point(pivot));
            for (uint32_t kind = kVXKeyPosition; kind <= kVXKeyScale; ++kind) {
                const uint32_t n = VXTransformTrack::KeyCount::Call(track, kind, range);
                std::string text =
                    name + " " + RangeName(range) + " kind " + std::to_string(kind) + ":";
                for (uint32_t i = 0; i < n; ++i) {
                    VXKey* key = VXTransformTrack::Key::Call(track, kind, i, range);
                    if (!Ok(key != nullptr, "TransformKey")) return;
                    text += " [" + KeyText(key, kind == kVXKeyRotation) + "]";
                }
                Add(text);
            }
        }
    }

    // Must stay valid while Mesh runs, which passes host_.Operation() to geometry queries.
    VxMemoryHost& host_;
    VXScene* scene_;
    // Filled once by Ranges, and the order here decides the order of key lines.
    std::vector<VXAnimRange*> ranges_;
    // Compared by address only, to write each material's details once.
    std::vector<const VXMaterial*> materials_;
    // Empty while no query has failed; otherwise it holds the name of the first one that did.
    std::string failed_;
};
