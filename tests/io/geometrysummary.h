#pragma once
// What a geometry-only format can carry of a scene, as text for round-trip
// tests: for each mesh node (by name, in node order), its polygons corner by
// corner in world space, with the UV, normal, material and texture maps each
// corner's polygon uses, as far as the format keeps them. Two scenes carry
// the same geometry when their summaries are equal; a difference shows as the
// first differing line. Polygons a writer cannot write (fewer than three
// corners, corners outside the control points) are left out here too.
#include <cmath>
#include <cstdio>
#include <string>

#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"

namespace geometrysummary {

enum : unsigned {
    kUVs = 1,
    kNormals = 2,
    kMaterials = 4,  // material name and diffuse colour
    kTextures = 8,   // the file of the texture of layers 0, 1 and 2
};

inline std::string Fixed(double v, int decimals) {
    char text[64];
    double rounded = std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    if (rounded == 0.0) rounded = 0.0;
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}

inline std::string Triple(double x, double y, double z, int decimals) {
    return Fixed(x, decimals) + " " + Fixed(y, decimals) + " " + Fixed(z, decimals);
}

// The object a polygon uses through a material or texture element mapped by
// polygon or all-same: the element's direct array when it has one, else the
// geometry's list. With `first`, a missing element or one that maps nothing
// gives the geometry's first object (as the renderer and the writers use it).
template <class T, class E, class Get>
T* PolygonObject(const E* element, int polygon, Get get, int count, bool first) {
    if (!element || element->GetMappingMode() == KFbxLayerElement::eNONE)
        return first && count > 0 ? get(0) : nullptr;
    int mapping = element->GetMappingMode();
    int item = mapping == KFbxLayerElement::eBY_POLYGON ? polygon
               : mapping == KFbxLayerElement::eALL_SAME ? 0
                                                        : -1;
    const auto& indices = element->GetIndexArray();
    if (item >= 0 && element->GetReferenceMode() != KFbxLayerElement::eDIRECT && !indices.IsEmpty())
        item = item < indices.GetCount() ? indices[item] : -1;
    const auto& direct = element->GetDirectArray();
    if (item < 0) return nullptr;
    if (!direct.IsEmpty()) return item < direct.GetCount() ? direct[item] : nullptr;
    return item < count ? get(item) : nullptr;
}

// A name as text formats write it: control characters become '_'.
inline std::string Name(const char* name) {
    std::string text = name;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    return text;
}

inline std::string TextureText(KFbxMesh& mesh, int layer, int polygon) {
    const KFbxLayer* l = mesh.GetLayer(layer);
    KFbxTexture* t = PolygonObject<KFbxTexture>(
        l ? l->GetTextures() : nullptr, polygon, [&](int i) { return mesh.GetTexture(i); },
        mesh.GetTextureCount(), layer == 0);
    if (!t) return "-";
    std::string file = *t->GetRelativeFileName() ? t->GetRelativeFileName() : t->GetFileName();
    return file + (t->GetTextureTypeUse() == KFbxTexture::eUSE6_BUMP_NORMAL_MAP ? "(bump)" : "");
}

inline std::string PolygonLook(KFbxMesh& mesh, int polygon, unsigned what) {
    std::string out;
    const KFbxLayer* layer = mesh.GetLayer(0);
    if (what & kMaterials) {
        KFbxMaterial* m = PolygonObject<KFbxMaterial>(
            layer ? layer->GetMaterials() : nullptr, polygon,
            [&](int i) { return mesh.GetMaterial(i); }, mesh.GetMaterialCount(), true);
        KgeRGBVector d = m ? m->GetDiffuse() : KgeRGBVector();
        out +=
            m ? " material " + Name(m->GetNameOnly().Buffer()) + " " + Triple(d[0], d[1], d[2], 4)
              : " no material";
    }
    if (what & kTextures)
        for (int l = 0; l < 3; ++l) out += " " + TextureText(mesh, l, polygon);
    return out;
}

inline std::string Mesh(KFbxNode& node, unsigned what) {
    KFbxMesh& mesh = *node.GetMesh();
    const KgeMatrix44& global = node.GetGlobalTransform();
    KgeMatrix44 inverse = global.Inverse(), normalMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) normalMatrix[r][c] = inverse[c][r];
    KFbxArray<int> uvs, normals;
    const KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementUV* uvElement = layer ? layer->GetUVs() : nullptr;
    const KFbxLayerElementNormal* normalElement = layer ? layer->GetNormals() : nullptr;
    if (uvElement) KFbxResolveCorners(mesh, *uvElement, uvs);
    if (normalElement) KFbxResolveCorners(mesh, *normalElement, normals);
    std::string out = "mesh " + Name(node.GetNameOnly().Buffer()) + "\n";
    const int points = mesh.GetControlPointsCount();
    int written = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        int size = mesh.GetPolygonSize(p), start = mesh.GetPolygonVertexIndex(p);
        bool valid = size >= 3;
        for (int k = 0; valid && k < size; ++k)
            valid = mesh.GetPolygonVertex(p, k) >= 0 && mesh.GetPolygonVertex(p, k) < points;
        if (!valid) continue;
        ++written;
        out += " polygon" + PolygonLook(mesh, p, what) + "\n";
        for (int k = 0; k < size; ++k) {
            const KgeTVector& c = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, k)];
            KgeTVector w = global.TransformPoint(KgeTVector(c[0], c[1], c[2]));
            out += "  " + Triple(w[0], w[1], w[2], 4);
            int uv = start + k < uvs.GetCount() ? uvs[start + k] : -1;
            if ((what & kUVs) && uv >= 0) {
                const KFbxVector2& t = uvElement->GetDirectArray()[uv];
                out += " uv " + Fixed(t[0], 4) + " " + Fixed(t[1], 4);
            }
            int n = start + k < normals.GetCount() ? normals[start + k] : -1;
            if ((what & kNormals) && n >= 0) {
                const KgeTVector& v = normalElement->GetDirectArray()[n];
                KgeTVector d = normalMatrix.TransformDirection(KgeTVector(v[0], v[1], v[2], 0));
                double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                if (l > 0) out += " n " + Triple(d[0] / l, d[1] / l, d[2] / l, 3);
            }
            out += "\n";
        }
    }
    return written ? out : "";  // a mesh with nothing to write is left out
}

// Every mesh node of the scene, depth first.
inline std::string Describe(KFbxScene& scene, unsigned what) {
    std::string out;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxNode* node = scene.GetNode(i);
        if (node && node->GetMesh()) out += Mesh(*node, what);
    }
    return out;
}

// "" when the summaries are equal, else the first line that differs in each.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t start = 0;
    while (start < a.size() && start < b.size()) {
        size_t ea = a.find('\n', start), eb = b.find('\n', start);
        if (ea != eb || a.compare(start, ea - start, b, start, eb - start) != 0) break;
        if (ea == std::string::npos) return "";  // equal up to the end
        start = ea + 1;
    }
    if (a.size() == b.size() && start >= a.size()) return "";
    auto line = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return "first difference: [" + line(a) + "] vs [" + line(b) + "]";
}

// The number of triangles the scene's writable polygons split into.
inline int Triangles(KFbxScene& scene) {
    int count = 0;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxMesh* mesh = scene.GetNode(i) ? scene.GetNode(i)->GetMesh() : nullptr;
        for (int p = 0; mesh && p < mesh->GetPolygonCount(); ++p) {
            int size = mesh->GetPolygonSize(p);
            bool valid = size >= 3;
            for (int k = 0; valid && k < size; ++k)
                valid = mesh->GetPolygonVertex(p, k) >= 0 &&
                        mesh->GetPolygonVertex(p, k) < mesh->GetControlPointsCount();
            if (valid) count += size - 2;
        }
    }
    return count;
}

}  // namespace geometrysummary
