#include "plugin/importlayers.h"

#include <algorithm>

#include "scene/kfbxlayer.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmesh.h"

bool HasEmptyIndexArray(const KFbxLayerElement& element) {
    const int mapping = element.GetMappingMode();
    return element.GetReferenceMode() != KFbxLayerElement::eDIRECT &&
           mapping >= KFbxLayerElement::eBY_CONTROL_POINT &&
           mapping <= KFbxLayerElement::eALL_SAME && element.GetIndexArray().IsEmpty();
}

bool MapCorners(const KFbxMesh& mesh, const KFbxLayerElement& element, KFbxArray<uint32_t>& out) {
    // Every item is written by MapCorners, so the array is not filled first.
    if (!out.SetCountWith(mesh.GetPolygonVertexCount(), [](uint32_t&) {})) return false;
    MapCorners(mesh, element, out.GetArray());
    return true;
}

namespace {

using E = KFbxLayerElement;

// The common layouts in one pass each, without the resolver's second pass
// over the corners: values by control point, and values by corner through an
// index array. False for any other layout.
bool MapCommonLayout(const KFbxMesh& mesh, const KFbxLayerElement& element, uint32_t* out) {
    const int count = mesh.GetPolygonVertexCount();
    const uint32_t directCount = static_cast<uint32_t>(std::max(element.GetDirectCount(), 0));
    const int mapping = element.GetMappingMode();
    const int reference = element.GetReferenceMode();
    if (mapping == E::eBY_CONTROL_POINT && reference == E::eDIRECT) {
        const int* corners = mesh.GetPolygonVertices();
        for (int k = 0; k < count; ++k) {
            const uint32_t v = static_cast<uint32_t>(corners[k]);
            out[k] = v < directCount ? v : 0u;
        }
        return true;
    }
    const KFbxArray<int>& index = element.GetIndexArray();
    if (mapping != E::eBY_POLYGON_VERTEX || reference != E::eINDEX_TO_DIRECT || index.IsEmpty())
        return false;
    const int indexed = std::min(count, index.GetCount());
    const int* values = index.GetArray();
    for (int k = 0; k < indexed; ++k) {
        const uint32_t v = static_cast<uint32_t>(values[k]);
        out[k] = v < directCount ? v : 0u;
    }
    std::fill(out + indexed, out + count, 0u);
    return true;
}

}  // namespace

void MapCorners(const KFbxMesh& mesh, const KFbxLayerElement& element, uint32_t* out) {
    const int count = mesh.GetPolygonVertexCount();
    if (count <= 0 || MapCommonLayout(mesh, element, out)) return;
    // The resolver writes ints; the host takes unsigned indices of the same
    // size, and -1 (no value) is beyond every direct count once unsigned.
    KFbxResolveCorners(mesh, element, reinterpret_cast<int*>(out), eRESOLVE_EMPTY_INDEX_AS_DIRECT);
    const uint32_t directCount = static_cast<uint32_t>(std::max(element.GetDirectCount(), 0));
    for (int k = 0; k < count; ++k)
        if (out[k] >= directCount) out[k] = 0;
}

bool MapPolygons(const KFbxMesh& mesh, const KFbxLayerElement& element, KFbxArray<int>& out) {
    const int count = mesh.GetPolygonCount();
    if (!out.SetCount(count)) return false;
    const int mapping = element.GetMappingMode();
    const KFbxArray<int>& indices = element.GetIndexArray();
    const bool direct =
        element.GetReferenceMode() == KFbxLayerElement::eDIRECT || indices.IsEmpty();
    for (int p = 0; p < count; ++p) {
        const int item = mapping == KFbxLayerElement::eBY_POLYGON ? p
                         : mapping == KFbxLayerElement::eALL_SAME ? 0
                                                                  : -1;
        if (item < 0 || direct)
            out[p] = item;
        else
            out[p] = item < indices.GetCount() ? indices[item] : -1;
    }
    return true;
}
