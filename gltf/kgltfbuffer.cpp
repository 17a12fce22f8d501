// The one binary buffer of a write, its views and accessors.
#include <algorithm>
#include <cstring>
#include <limits>

#include "gltf/kgltfinternal.h"

int KGltfAddView(KGltfContext& c, const void* data, size_t bytes, int target, int stride) {
    std::vector<unsigned char>& bin = c.Bin();
    bin.resize((bin.size() + 3) & ~size_t(3), 0);
    size_t offset = bin.size();
    bin.resize(offset + bytes);
    if (bytes) std::memcpy(bin.data() + offset, data, bytes);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    view.byteStride = size_t(stride);
    view.target = target;
    c.mModel.bufferViews.push_back(view);
    return int(c.mModel.bufferViews.size()) - 1;
}

namespace {

int TypeOf(int components) {
    switch (components) {
        case 1:
            return TINYGLTF_TYPE_SCALAR;
        case 2:
            return TINYGLTF_TYPE_VEC2;
        case 3:
            return TINYGLTF_TYPE_VEC3;
        case 4:
            return TINYGLTF_TYPE_VEC4;
        default:
            return TINYGLTF_TYPE_MAT4;
    }
}

int AddAccessor(KGltfContext& c, int view, size_t count, int componentType, int components) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.byteOffset = 0;
    a.componentType = componentType;
    a.count = count;
    a.type = TypeOf(components);
    c.mModel.accessors.push_back(a);
    return int(c.mModel.accessors.size()) - 1;
}

}  // namespace

int KGltfAddFloats(KGltfContext& c, const std::vector<float>& values, int components, int target,
                   bool bounds) {
    size_t count = values.size() / size_t(components);
    int view = KGltfAddView(c, values.data(), values.size() * sizeof(float), target);
    int index = AddAccessor(c, view, count, TINYGLTF_COMPONENT_TYPE_FLOAT, components);
    if (bounds && count) {
        tinygltf::Accessor& a = c.mModel.accessors[size_t(index)];
        a.minValues.assign(size_t(components), std::numeric_limits<double>::max());
        a.maxValues.assign(size_t(components), std::numeric_limits<double>::lowest());
        for (size_t i = 0; i < values.size(); ++i) {
            size_t k = i % size_t(components);
            a.minValues[k] = std::min(a.minValues[k], double(values[i]));
            a.maxValues[k] = std::max(a.maxValues[k], double(values[i]));
        }
    }
    return index;
}

int KGltfAddIndices(KGltfContext& c, const std::vector<uint32_t>& indices) {
    uint32_t largest = 0;
    for (uint32_t i : indices) largest = std::max(largest, i);
    if (largest < 65535) {
        std::vector<uint16_t> narrow(indices.begin(), indices.end());
        int view =
            KGltfAddView(c, narrow.data(), narrow.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        return AddAccessor(c, view, narrow.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 1);
    }
    int view =
        KGltfAddView(c, indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    return AddAccessor(c, view, indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 1);
}

int KGltfAddJoints(KGltfContext& c, const std::vector<uint16_t>& joints) {
    int view = KGltfAddView(c, joints.data(), joints.size() * 2, TINYGLTF_TARGET_ARRAY_BUFFER);
    return AddAccessor(c, view, joints.size() / 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 4);
}
