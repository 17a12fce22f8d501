/*
 * Builds a plain-text report of what a module handed to the memory host: scene values, the node
 * tree with each node's objects and tracks, the materials with their values and texture channels,
 * and the animation ranges. Reporter appends the sections to one string in a fixed order, and Line
 * handles indentation. Numbers go through Num, so tiny values print as 0, and names and texts are
 * converted to UTF-8 and quoted.
 */
#include "vxhost/report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "plugin/host/vxprotocol.h"
#include "vxhost/memoryhost.h"
#include "vxhost/text.h"

namespace {

constexpr double kDegrees = 180.0 / 3.141592653589793;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...) {
    // vsnprintf truncates output longer than 511 characters and still terminates the buffer; a
    // long node name passed through %s in Skin is cut there.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Num(double v) {
    // With %.6g, -1e-9 would print as -1e-09; the clamp makes it 0, while 5e-7 itself still
    // prints.
    if (std::fabs(v) < 5e-7) v = 0.0;  // no "-0" and no rounding noise around zero
    return Format("%.6g", v);
}

std::string Vec(const POINT3D& p, double scale = 1.0) {
    return Num(p.x * scale) + " " + Num(p.y * scale) + " " + Num(p.z * scale);
}

std::string Quoted(const std::u16string& text) {
    // Appended piece by piece: GCC 12 warns (wrongly) on "text" + std::string
    // at -O2 and above.
    std::string quoted(1, '"');
    quoted += VxToUtf8(text);
    quoted += '"';
    return quoted;
}

std::string Transform(const MATRIX3D& m) {
    // Translation is read from elements 12 to 14, where the renderer's Transformed also takes it.
    // The rotation is turned into degrees through the scale argument of Vec.
    const POINT3D t{float(m.m[12]), float(m.m[13]), float(m.m[14])};
    return "translation " + Vec(t) + ", rotation " + Vec(m.GetEulerAngles(0), kDegrees) +
           ", scaling " + Vec(m.GetScale());
}

bool IsIdentity(const MATRIX3D& m) {
    const MATRIX3D identity;
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m.m[i] - identity.m[i]) > 1e-12) return false;
    }
    return true;
}

class Reporter {
  public:
    explicit Reporter(const VxMemoryHost& host) : host_(host), scene_(host.scene) {}

    std::string Run() {
        Scene();
        Nodes();
        Materials();
        Ranges();
        out_ += Format("import finished: %s\n", host_.importFinished > 0 ? "yes" : "no");
        return out_;
    }

  private:
    // Indents by depth; deeper than kMaxIndent levels the depth is written out
    // instead, so a deep hierarchy does not make the text grow with its square.
    void Line(int depth, const std::string& text) {
        constexpr int kMaxIndent = 32;
        // At depth 40 the line gets 64 spaces, the cap of 32 levels, followed by "[depth 40] ".
        out_ += std::string(size_t(std::min(depth, kMaxIndent)) * 2, ' ');
        if (depth > kMaxIndent) out_ += Format("[depth %d] ", depth);
        out_ += text + "\n";
    }

    std::string NodeName(int node) const {
        // Out-of-range indices, including -1, print as (none), and an empty name prints as
        // (unnamed).
        if (node < 0 || size_t(node) >= scene_.nodes.size()) return "(none)";
        const auto& name = scene_.nodes[size_t(node)].name;
        return name.empty() ? "(unnamed)" : Quoted(name);
    }

    void Scene() {
        out_ += "scene\n";
        for (const VxValue& v : host_.values) {
            // Only scene-level values, those with object -1, are reported. An ambient colour needs
            // exactly three floats, and every failure text present is listed in order.
            if (v.object == -1 && v.number == kVXSceneAmbientColour.number &&
                v.floats.size() == 3) {
                Line(1, "ambient colour " + Vec(POINT3D{v.floats[0], v.floats[1], v.floats[2]}));
            }
            if (v.object == -1 && v.number == kVXSceneFailureText.number) {
                Line(1, "failure " + Quoted(v.text));
            }
        }
    }

    // Walks the tree depth first without recursion, so that a deep hierarchy
    // costs no stack.
    void Nodes() {
        out_ += Format("nodes: %zu\n", scene_.nodes.size());
        std::vector<std::vector<int>> children(scene_.nodes.size());
        std::vector<std::pair<int, int>> stack;  // node, depth
        for (size_t i = scene_.nodes.size(); i-- > 0;) {
            const int parent = scene_.nodes[i].parent;
            // Only a parent with a smaller index is linked, so every node lies under a
            // lower-numbered ancestor and the walk cannot loop. A node whose parent is negative,
            // itself or later is reported as a root.
            if (parent >= 0 && size_t(parent) < i) {
                children[size_t(parent)].push_back(int(i));
            } else {
                // Roots are pushed from the last index down, so the lowest-numbered root is popped
                // first.
                stack.emplace_back(int(i), 1);
            }
        }
        // For node 0 with children 1 and 2, children[0] holds 2 then 1; pushing in that order
        // leaves 1 on top.
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            Node(node, depth);
            // Children were gathered last first: pushed in that order, the
            // first comes off the stack first.
            for (const int child : children[size_t(node)]) stack.emplace_back(child, depth + 1);
        }
    }

    void Node(int index, int depth) {
        const VxHostNode& n = scene_.nodes[size_t(index)];
        Line(depth, "node " + NodeName(index));
        Line(depth + 1, "transform: " + Transform(n.matrix[kVXMatrixNode]));
        // The geometric matrix is shown only when it differs from the default matrix, while the
        // node matrix is always shown.
        if (!IsIdentity(n.matrix[kVXMatrixGeometric])) {
            Line(depth + 1, "geometric: " + Transform(n.matrix[kVXMatrixGeometric]));
        }
        if (n.rollSet) Line(depth + 1, "roll: " + Num(n.roll * kDegrees) + " degrees");
        if (n.bindMatrixSet) Line(depth + 1, "bind matrix: " + Transform(n.bindMatrix));
        if (n.object >= 0) Object(n.object, depth + 1);
        if (n.transformTrack >= 0) TransformTrack(n.transformTrack, depth + 1);
    }

    void Object(int index, int depth) {
        const VxHostObject& o = scene_.objects[size_t(index)];
        std::string text = o.type + ":";
        if (o.type == kVXTypeMesh) text += Mesh(o.mesh);
        if (o.type == kVXTypeLight) text += Light(*o.lightIface);
        if (o.type == kVXTypeCamera) text += Camera(o.camera);
        if (o.type == kVXTypeBone) text += Format(" flags %u", unsigned(o.boneIface->flags));
        if (o.type == kVXTypeSkin) text += Skin(o.skin);
        Line(depth, text);
        // Modifiers print as nested objects one level deeper, followed by each object track's key
        // count.
        for (const int m : o.modifiers) Object(m, depth + 1);
        for (const auto& [number, track] : o.tracks) {
            Line(depth + 1, Format("track %u: %zu keys", unsigned(number),
                                   scene_.tracks[size_t(track)].keys.size()));
        }
    }

    static std::string Mesh(const VxHostMesh& m) {
        // Polygons are counted by the sizes list, and corners by the total of the corner lists.
        const size_t corners = m.corners.total;
        std::string text = Format(" %zu vertices, %zu polygons, %zu corners, %zu normals",
                                  m.vertices.size(), m.sizes.size(), corners, m.normals.size());
        if (!m.normalIndices.Empty()) text += " (indexed per corner)";
        text += Format(", %zu UV channels", m.channels.size());
        for (const auto& [k, c] : m.channels) {
            text += Format(" [%u: %zu coordinates%s]", unsigned(k), c->coords.size(),
                           c->hasIndices ? ", indexed" : "");
        }
        text += Format(", %zu colours", m.colours.size());
        if (!m.alphas.empty()) text += " with alpha";
        if (!m.colourIndices.Empty()) text += " (indexed per corner)";
        std::set<const VXMaterial*> materials(m.materials.begin(), m.materials.end());
        // Distinct materials are counted through a set. Erasing null reports whether any polygon
        // lacks a material, without counting null as one.
        const size_t unset = materials.erase(nullptr);
        text += Format(", %zu materials", materials.size());
        if (unset > 0) text += " and polygons without one";
        return text;
    }

    static std::string Light(const VXLight& l) {
        static const char* const kTypes[] = {"point", "spot", "directional"};
        // A light type outside 0..2 prints as unknown, which keeps the lookup inside the
        // three-entry table.
        const char* type = l.lightType < 3 ? kTypes[l.lightType] : "unknown";
        return Format(" %s, colour ", type) + Vec(l.colour) + ", intensity " + Num(l.intensity) +
               ", cone angle " + Num(l.coneAngle * kDegrees) + " degrees";
    }

    std::string Camera(const VxHostCamera& c) const {
        std::string text;
        if (c.eyeSet) text += " eye " + Vec(c.eye) + ",";
        if (c.localPointSet) text += " local point " + Vec(c.localPoint) + ",";
        if (c.targetSet) text += " target " + Vec(c.target) + ",";
        if (c.fovSet) text += " field of view " + Num(c.fov * kDegrees) + " degrees,";
        if (c.fovModeSet) {
            text += c.fovMode == kVXFovHorizontal ? " horizontal," : " vertical,";
        }
        if (c.aspectSet) text += " aspect " + Num(c.aspect) + ",";
        if (c.targetNode >= 0) text += " looks at " + NodeName(c.targetNode) + ",";
        // Each present part ends with a comma, and the last comma is removed. A camera with
        // nothing set adds no text after the colon.
        if (!text.empty()) text.pop_back();
        return text;
    }

    std::string Skin(const VxHostSkin& s) const {
        std::map<int, size_t> perBone;
        // The map orders bones by node index and counts weights per bone; a node index outside the
        // scene prints as (none).
        for (const auto& w : s.weights) ++perBone[w.node];
        std::string text = Format(" %zu weights on %zu bones", s.weights.size(), perBone.size());
        for (const auto& [node, count] : perBone) {
            text += Format(" [%s: %zu]", NodeName(node).c_str(), count);
        }
        if (s.bindSet) text += Format(", bind pose of %zu vertices", s.bindVertices.size());
        text += s.finished ? ", finished" : ", not finished";
        return text;
    }

    void TransformTrack(int index, int depth) {
        const VxHostTrack& t = scene_.tracks[size_t(index)];
        std::string text = Format("transform track: %zu keys", t.keys.size());
        if (t.pivotSet) text += ", pivot " + Vec(t.pivot);
        Line(depth, text);
    }

    void Materials() {
        out_ += Format("materials: %zu\n", scene_.materials.size());
        for (size_t i = 0; i < scene_.materials.size(); ++i) Material(i);
    }

    void Material(size_t index) {
        const VxHostMaterial& m = scene_.materials[index];
        Line(1, Format("material %zu ", index) + Quoted(m.Name()) +
                    (m.isDefault ? " (the scene's default)" : ""));
        // Named values print in this fixed order, each with all its floats, whatever order the
        // material stores them in.
        static const std::pair<uint32_t, const char*> kNamed[] = {
            {kVXMaterialAmbient, "ambient"},          {kVXMaterialDiffuse, "diffuse"},
            {kVXMaterialSpecular, "specular"},        {kVXMaterialEmissive, "emissive"},
            {kVXMaterialOpacity, "opacity"},          {kVXMaterialShininess, "shininess"},
            {kVXMaterialReflectivity, "reflectivity"}};
        std::string values;
        for (const auto& [number, name] : kNamed) {
            const auto it = m.values.find(number);
            if (it == m.values.end()) continue;
            values += std::string(values.empty() ? "" : ", ") + name;
            for (const float f : it->second.floats) {
                values += ' ';
                values += Num(f);
            }
        }
        if (!values.empty()) Line(2, values);
        Textures(m);
        for (const auto& [number, track] : m.tracks) {
            Line(2, Format("track %u: %zu keys", unsigned(number),
                           scene_.tracks[size_t(track)].keys.size()));
        }
    }

    static std::string TextureValue(const VxMaterialValue& v, uint32_t part) {
        switch (part) {
            case kVXTextureFile:
                return "file " + Quoted(v.text);
            case kVXTexturePath:
                return "path " + Quoted(v.text);
            case kVXTextureMapChannel:
                return Format("UV channel %d", int(v.integer));
            case kVXTextureFlags:
                return Format("flags 0x%X", unsigned(v.integer));
            default:
                break;
        }
        static const char* const kFloats[] = {"scale U", "scale V", "offset U", "offset V",
                                              "angle"};
        const float f = v.floats.empty() ? 0.0f : v.floats[0];
        // The remaining parts are float values, indexed from kVXTextureScaleU, so the part one
        // above it prints as "scale V".
        return std::string(kFloats[part - kVXTextureScaleU]) + " " + Num(f);
    }

    void TextureChannel(const VxHostMaterial& m, uint32_t channel) {
        std::string text;
        for (const auto& [number, value] : m.values) {
            // Numbers from 0x4000 up are split by kVXTextureChannelStep into a channel and a part:
            // 0x4000 + 2 × step + 3 belongs to channel 2 with part 0x4000 + 3. Lower numbers are
            // skipped.
            if (number < 0x4000 || (number - 0x4000) / kVXTextureChannelStep != channel) continue;
            const uint32_t part = 0x4000 + (number - 0x4000) % kVXTextureChannelStep;
            text += (text.empty() ? "" : ", ") + TextureValue(value, part);
        }
        if (!text.empty()) Line(2, Format("texture channel %u: ", unsigned(channel)) + text);
    }

    void Textures(const VxHostMaterial& m) {
        // Channels are listed in order, and a channel with no values prints no line.
        for (uint32_t channel = 0; channel < kVXTextureChannels; ++channel) {
            TextureChannel(m, channel);
        }
    }

    std::string TrackOwner(const VxHostTrack& t) const {
        switch (t.ownerKind) {
            case VxTrackOwner::Node:
                return "node " + NodeName(t.owner) + " transform";
            case VxTrackOwner::Object: {
                // An object track's owner is an object index, so it is shown through the node that
                // the object sits on.
                const VxHostObject& o = scene_.objects[size_t(t.owner)];
                return o.type + " on node " + NodeName(o.node) +
                       Format(" value %u", unsigned(t.number));
            }
            case VxTrackOwner::Material:
                return Format("material %d ", t.owner) +
                       Quoted(scene_.materials[size_t(t.owner)].Name()) +
                       Format(" value %u", unsigned(t.number));
        }
        return {};
    }

    void Ranges() {
        out_ += Format("animation ranges: %zu\n", scene_.ranges.size());
        for (size_t r = 0; r < scene_.ranges.size(); ++r) {
            const VxHostRange& range = scene_.ranges[r];
            Line(1, "range " + Quoted(range.name) + Format(": %zu tracks", range.tracks.size()));
            // Each track in a range is reported with only the keys that belong to that range.
            for (const int track : range.tracks) RangeTrack(int(r), track);
        }
    }

    void RangeTrack(int range, int track) {
        const VxHostTrack& t = scene_.tracks[size_t(track)];
        size_t counts[4] = {0, 0, 0, 0};
        float first = 0.0f, last = 0.0f;
        bool any = false;
        for (const int k : t.keys) {
            const VxHostKey& key = scene_.keys[size_t(k)];
            if (key.range != range) continue;
            // Kinds 0 to 3 are counted in their own slot, and any higher kind is counted in slot
            // 0.
            ++counts[key.kind < 4 ? key.kind : 0];
            // The first key in the range seeds both ends, and later keys widen them, so keys out
            // of time order still give the true earliest and latest times.
            first = any ? std::fmin(first, key.time) : key.time;
            last = any ? std::fmax(last, key.time) : key.time;
            any = true;
        }
        std::string text = TrackOwner(t) + ":";
        if (t.ownerKind == VxTrackOwner::Node) {
            text += Format(" %zu position, %zu rotation, %zu scale keys", counts[kVXKeyPosition],
                           counts[kVXKeyRotation], counts[kVXKeyScale]);
        } else {
            // Tracks owned by objects and materials report slot 0 only, the slot shared by kind 0
            // and unknown kinds.
            text += Format(" %zu keys", counts[0]);
        }
        if (any) text += ", " + Num(first) + " to " + Num(last) + " s";
        Line(2, text);
    }

    const VxMemoryHost& host_;
    const VxHostScene& scene_;
    std::string out_;
};

}  // namespace

std::string VxSceneReport(const VxMemoryHost& host) {
    // The Reporter is temporary; its references to the host and scene are used only during Run.
    return Reporter(host).Run();
}
