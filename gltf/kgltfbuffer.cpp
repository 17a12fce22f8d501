// The one binary buffer of a write, its views and accessors.
#include <algorithm>
#include <cstring>
#include <limits>

#include "gltf/kgltfinternal.h"

namespace {

// Room for `bytes` at the end of the buffer, 4-byte aligned, as a new view
// starting at `offset`.
int AddRoom(KGltfContext& c, size_t bytes, int target, int stride, size_t& offset) {
    std::vector<unsigned char>& bin = c.Bin();
    // Zero padding brings the start of the new view to a multiple of 4, counted from c.BinSize():
    // a size of 10 adds (4 - 2) % 4 = 2 bytes and the view starts at 12, while a size of 12 adds
    // none.
    bin.resize(bin.size() + (4 - c.BinSize() % 4) % 4, 0);
    offset = c.BinSize();
    // The new bytes are zeroed by resize; callers fill them through the returned offset.
    bin.resize(bin.size() + bytes);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    view.byteStride = size_t(stride);
    view.target = target;
    c.mModel.bufferViews.push_back(view);
    return int(c.mModel.bufferViews.size()) - 1;
}

// Any component count other than 1 to 4 is taken as a 4x4 matrix, so 16 gives MAT4.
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

// The arrays hold at most 16 components, the size of MAT4. Starting each minimum at the largest
// float and each maximum at the lowest lets the first element replace both, so callers must pass a
// non-zero count.
void SetBounds(tinygltf::Accessor& a, const float* values, size_t count, int components) {
    float low[16], high[16];
    std::fill(low, low + components, std::numeric_limits<float>::max());
    std::fill(high, high + components, std::numeric_limits<float>::lowest());
    for (size_t i = 0; i < count; ++i, values += components)
        for (int k = 0; k < components; ++k) {
            low[k] = std::min(low[k], values[k]);
            high[k] = std::max(high[k], values[k]);
        }
    a.minValues.assign(low, low + components);
    a.maxValues.assign(high, high + components);
}

}  // namespace

int KGltfAddView(KGltfContext& c, const void* data, size_t bytes, int target, int stride) {
    size_t offset = 0;
    int view = AddRoom(c, bytes, target, stride, offset);
    // The copy is skipped for an empty view, so `data` may then be null.
    if (bytes) std::memcpy(c.BinAt(offset), data, bytes);
    return view;
}

// Only the space is reserved here. The caller writes the floats at BinAt(offset) and only then
// calls KGltfSetFloatBounds, which reads them back from the buffer.
int KGltfAddFloatRoom(KGltfContext& c, size_t count, int components, size_t& offset) {
    int view = AddRoom(c, count * size_t(components) * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                       0, offset);
    return AddAccessor(c, view, count, TINYGLTF_COMPONENT_TYPE_FLOAT, components);
}

void KGltfSetFloatBounds(KGltfContext& c, int accessor, size_t offset) {
    tinygltf::Accessor& a = c.mModel.accessors[size_t(accessor)];
    // The number of components comes back from the accessor's type, so the caller need not pass it
    // again.
    int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    if (a.count) SetBounds(a, reinterpret_cast<const float*>(c.BinAt(offset)), a.count, components);
}

int KGltfAddFloats(KGltfContext& c, const std::vector<float>& values, int components, int target,
                   bool bounds) {
    // Values that do not fill a whole element are copied but not counted: 7 values with 3
    // components give a count of 2.
    size_t count = values.size() / size_t(components);
    int view = KGltfAddView(c, values.data(), values.size() * sizeof(float), target);
    int index = AddAccessor(c, view, count, TINYGLTF_COMPONENT_TYPE_FLOAT, components);
    if (bounds && count)
        SetBounds(c.mModel.accessors[size_t(index)], values.data(), count, components);
    return index;
}

int KGltfAddIndices(KGltfContext& c, const std::vector<uint32_t>& indices) {
    uint32_t largest = 0;
    for (uint32_t i : indices) largest = std::max(largest, i);
    // Indices narrow to 16 bits only below 65535, because glTF does not allow an index equal to
    // its type's largest value. An empty list also takes the 16-bit path with an empty view.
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
    // Joints come in fours per vertex, so 12 values give 3 VEC4 elements.
    return AddAccessor(c, view, joints.size() / 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 4);
}
