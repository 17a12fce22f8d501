#pragma once
// Helpers of the glTF tests: read a written file back through tinygltf,
// evaluate the world transforms of its nodes from their TRS (independently
// of the writer's own conversions), and list a mesh's triangles on both
// sides so that they can be compared.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/kgeometry.h"
#include "gltf/kgltfinternal.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace gltftest {

inline bool Load(const std::string& path, tinygltf::Model& model, std::string& error) {
    tinygltf::TinyGLTF loader;
    std::string warning;
    bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    return binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                  : loader.LoadASCIIFromFile(&model, &error, &warning, path);
}

// The values of an accessor of floats (T float) or unsigned shorts.
template <class T = float>
std::vector<T> Values(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors.at(size_t(accessor));
    const tinygltf::BufferView& v = m.bufferViews.at(size_t(a.bufferView));
    const T* p = reinterpret_cast<const T*>(m.buffers.at(size_t(v.buffer)).data.data() +
                                            v.byteOffset + a.byteOffset);
    size_t n = a.count * size_t(tinygltf::GetNumComponentsInType(uint32_t(a.type)));
    return std::vector<T>(p, p + n);
}
inline std::vector<float> Floats(const tinygltf::Model& m, int accessor) {
    return Values<float>(m, accessor);
}

// The local matrix of a TRS in the row-vector convention (p x M), the
// rotation written out from the quaternion by the textbook formula.
inline KgeMatrix44 RowMatrix(const double t[3], const double q[4], const double s[3]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    // Column-convention rotation c[i][j]; the row form is its transpose.
    double c[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    KgeMatrix44 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = c[j][i] * s[i];
    m.SetTranslation(KgeTVector(t[0], t[1], t[2]));
    return m;
}

inline KgeMatrix44 LocalOf(const tinygltf::Node& n) {
    double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    for (size_t i = 0; i < n.translation.size() && i < 3; ++i) t[i] = n.translation[i];
    for (size_t i = 0; i < n.rotation.size() && i < 4; ++i) q[i] = n.rotation[i];
    for (size_t i = 0; i < n.scale.size() && i < 3; ++i) s[i] = n.scale[i];
    return RowMatrix(t, q, s);
}

struct WorldNode {
    std::string mName;
    KgeMatrix44 mWorld;
    int mIndex;
};

// Every glTF node with its world matrix, depth-first from the scene's roots,
// children in order. `locals` may replace the nodes' own local matrices.
inline std::vector<WorldNode> Worlds(const tinygltf::Model& model,
                                     const std::vector<KgeMatrix44>* locals = nullptr) {
    std::vector<WorldNode> out;
    std::vector<std::pair<int, KgeMatrix44>> stack;
    const std::vector<int>& roots = model.scenes.at(0).nodes;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, KgeMatrix44()});
    while (!stack.empty()) {
        auto [index, parent] = stack.back();
        stack.pop_back();
        const tinygltf::Node& n = model.nodes.at(size_t(index));
        KgeMatrix44 local = locals ? (*locals)[size_t(index)] : LocalOf(n);
        KgeMatrix44 world = local * parent;
        out.push_back({n.name, world, index});
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            stack.push_back({*it, world});
    }
    return out;
}

inline bool IsHelperNode(const std::string& name) {
    auto ends = [&](const char* s) {
        std::string x(s);
        return name.size() >= x.size() && name.compare(name.size() - x.size(), x.size(), x) == 0;
    };
    return ends(":inherit") || ends(":geometry") || ends(":camera") || ends(":light") ||
           ends(":root");
}

// The scene's nodes below the root, depth-first, children in order.
inline std::vector<KFbxNode*> SceneNodes(KFbxScene& scene) {
    std::vector<KFbxNode*> out, stack;
    KFbxNode* root = scene.GetRootNode();
    for (int i = root->GetChildCount() - 1; i >= 0; --i) stack.push_back(root->GetChild(i));
    while (!stack.empty()) {
        KFbxNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (int i = n->GetChildCount() - 1; i >= 0; --i) stack.push_back(n->GetChild(i));
    }
    return out;
}

// Largest difference between two matrices, each element measured against
// max(1, |expected|).
inline double MatrixError(const KgeMatrix44& a, const KgeMatrix44& expected) {
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            worst = std::max(worst, std::fabs(a[i][j] - expected[i][j]) /
                                        std::max(1.0, std::fabs(expected[i][j])));
    return worst;
}

// A triangle as its three corner positions (floats) and its material's base
// colour; comparable and sortable.
using Triangle = std::array<float, 13>;

inline std::vector<Triangle> GltfTriangles(const tinygltf::Model& model, int meshIndex) {
    std::vector<Triangle> out;
    for (const tinygltf::Primitive& p : model.meshes.at(size_t(meshIndex)).primitives) {
        const tinygltf::Accessor& pos = model.accessors.at(size_t(p.attributes.at("POSITION")));
        const tinygltf::BufferView& pv = model.bufferViews.at(size_t(pos.bufferView));
        const float* points = reinterpret_cast<const float*>(
            model.buffers.at(size_t(pv.buffer)).data.data() + pv.byteOffset + pos.byteOffset);
        const tinygltf::Accessor& ia = model.accessors.at(size_t(p.indices));
        const tinygltf::BufferView& iv = model.bufferViews.at(size_t(ia.bufferView));
        const unsigned char* raw =
            model.buffers.at(size_t(iv.buffer)).data.data() + iv.byteOffset + ia.byteOffset;
        auto index = [&](size_t k) -> uint32_t {
            if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
                return reinterpret_cast<const uint16_t*>(raw)[k];
            return reinterpret_cast<const uint32_t*>(raw)[k];
        };
        float color[4] = {-1, -1, -1, -1};
        if (p.material >= 0) {
            const auto& f =
                model.materials.at(size_t(p.material)).pbrMetallicRoughness.baseColorFactor;
            for (int k = 0; k < 4; ++k) color[k] = float(f[size_t(k)]);
        }
        for (size_t t = 0; t + 2 < ia.count; t += 3) {
            Triangle tri;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    tri[size_t(3 * c + k)] = points[3 * index(t + size_t(c)) + size_t(k)];
            for (int k = 0; k < 4; ++k) tri[size_t(9 + k)] = color[k];
            out.push_back(tri);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The mesh's polygons cut into triangles, with the diffuse colour and
// opacity of each polygon's material (-1 for none).
inline std::vector<Triangle> SceneTriangles(KFbxMesh& mesh) {
    std::vector<Triangle> out;
    KFbxLayer* layer = mesh.GetLayer(0);
    KFbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    const KFbxArray<KFbxMaterial*>* direct = element ? &element->GetDirectArray() : nullptr;
    int count = direct && direct->GetCount() ? direct->GetCount() : mesh.GetMaterialCount();
    const KgeTVector* points = mesh.GetControlPoints();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        int size = mesh.GetPolygonSize(p);
        bool usable = size >= 3;
        for (int i = 0; i < size; ++i) {
            int v = mesh.GetPolygonVertex(p, i);
            usable = usable && v >= 0 && v < mesh.GetControlPointsCount();
        }
        if (!usable) continue;
        KFbxMaterial* material = nullptr;
        if (!element && mesh.GetMaterialCount()) material = mesh.GetMaterial(0);
        if (element) {
            // By polygon or all-same, through the index array when there is one.
            int item = element->GetMappingMode() == 3 ? p : element->GetMappingMode() == 4 ? 0 : -1;
            const KFbxArray<int>& index = element->GetIndexArray();
            int v = item >= 0 && element->GetReferenceMode() != 0 && index.GetCount()
                        ? (item < index.GetCount() ? index[item] : -1)
                        : item;
            if (v >= 0 && v < count)
                material = direct->GetCount() ? (*direct)[v] : mesh.GetMaterial(v);
        }
        // Fans, but concave polygons as the writer's ear clipping cuts them.
        const int* ids = mesh.GetPolygonVertices() + mesh.GetPolygonVertexIndex(p);
        std::vector<int> order;
        if (!KGltfEarClip(points, ids, size, order))
            for (int i = 2; i < size; ++i) order.insert(order.end(), {0, i - 1, i});
        for (size_t t = 0; t < order.size(); t += 3) {
            Triangle tri;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) {
                    double x = points[ids[order[t + size_t(c)]]][k];
                    tri[size_t(3 * c + k)] = std::isfinite(x) ? float(x) : 0.0f;
                }
            KgeRGBVector d = material ? material->GetDiffuse() : KgeRGBVector();
            for (int k = 0; k < 3; ++k)
                tri[size_t(9 + k)] = material ? float(std::clamp(d.mData[k], 0.0, 1.0)) : -1.0f;
            tri[12] = material ? float(material->GetOpacity()) : -1.0f;
            out.push_back(tri);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace gltftest
