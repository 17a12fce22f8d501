#include "plugin/importlayers.h"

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
    const int directCount = element.GetDirectCount();
    const int count = mesh.GetPolygonVertexCount();
    // Every item is written below, so the array is not filled first.
    if (!out.SetCountWith(count, [](uint32_t&) {})) return false;
    // The resolver writes ints; the host takes unsigned indices of the same size.
    int* values = reinterpret_cast<int*>(out.GetArray());
    if (count > 0) KFbxResolveCorners(mesh, element, values, eRESOLVE_EMPTY_INDEX_AS_DIRECT);
    for (int k = 0; k < count; ++k)
        if (values[k] < 0 || values[k] >= directCount) values[k] = 0;
    return true;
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
