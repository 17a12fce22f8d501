/*
 * Turns a layer element's mapping and reference modes into one int per corner or per polygon.
 * MakeLookup reads the modes, the direct count and the index array once into a Lookup; the
 * template Value then maps one item through the reference, recording issue bits in that Lookup
 * instead of failing. FillCorners picks each corner's item from the mapping, with the reference
 * fixed at compile time so the per-corner loop has no reference switch; ValueOf does that switch
 * at run time for single items. Each entry point returns the issue bits gathered in its own
 * Lookup.
 */
#include "scene/kfbxlayerelementresolve.h"

#include "scene/kfbxmesh.h"

namespace {

using E = KFbxLayerElement;

// How items become values: the index array (when the reference uses it), the
// bound of values (the direct count; no bound for reference 1) and the
// conditions met so far.
struct Lookup {
    int mMapping;
    int mReference;
    const int* mIndex = nullptr;
    unsigned mIndexCount = 0;
    unsigned mDirectCount = 0;
    unsigned mIssues = 0;
};

// Direct elements stop here with no index array. Only references 1 and 2 with an empty index array
// go further: the empty-index bit is set, and with the option the reference becomes direct and
// mappings 1 to 3 become by-control-point; other mappings are left for the callers to reject.
Lookup MakeLookup(const E& element, unsigned options) {
    Lookup lookup{element.GetMappingMode(), element.GetReferenceMode()};
    lookup.mDirectCount = static_cast<unsigned>(element.GetDirectCount());
    if (lookup.mReference == E::eDIRECT) return lookup;
    const KFbxArray<int>& index = element.GetIndexArray();
    lookup.mIndex = index.GetArray();
    lookup.mIndexCount = static_cast<unsigned>(index.GetCount());
    if (lookup.mIndexCount > 0 ||
        (lookup.mReference != E::eINDEX && lookup.mReference != E::eINDEX_TO_DIRECT))
        return lookup;
    lookup.mIssues |= eRESOLVE_EMPTY_INDEX;
    if (!(options & eRESOLVE_EMPTY_INDEX_AS_DIRECT)) return lookup;
    bool mapped = lookup.mMapping >= E::eBY_CONTROL_POINT && lookup.mMapping <= E::eALL_SAME;
    if (mapped && lookup.mMapping != E::eALL_SAME) lookup.mMapping = E::eBY_CONTROL_POINT;
    lookup.mReference = E::eDIRECT;
    return lookup;
}

// The value of an item under reference kReference.
template <int kReference>
inline int Value(Lookup& l, int item) {
    // Casting to unsigned turns a negative item into a huge position, so one comparison rejects
    // both ends; e.g. item -1 under direct fails position < direct count.
    unsigned position = static_cast<unsigned>(item);
    if constexpr (kReference == E::eDIRECT) {
        if (position < l.mDirectCount) return item;
        l.mIssues |= eRESOLVE_OUT_OF_RANGE;
        return -1;
    } else {
        if (position >= l.mIndexCount) {
            l.mIssues |= eRESOLVE_SHORT_INDEX;
            return -1;
        }
        int value = l.mIndex[position];
        // Reference 1 accepts any non-negative index value with no upper bound; reference 2 also
        // needs it below the direct count, and the unsigned cast sends negatives out of range.
        bool inRange =
            kReference == E::eINDEX ? value >= 0 : static_cast<unsigned>(value) < l.mDirectCount;
        if (inRange) return value;
        l.mIssues |= eRESOLVE_OUT_OF_RANGE;
        return -1;
    }
}

template <int kReference>
void FillCorners(const KFbxMesh& mesh, Lookup& l, int* out) {
    const int* corners = mesh.GetPolygonVertices();
    const int count = mesh.GetPolygonVertexCount();
    switch (l.mMapping) {
        case E::eBY_POLYGON_VERTEX:
            for (int k = 0; k < count; ++k) out[k] = Value<kReference>(l, k);
            return;
        case E::eBY_CONTROL_POINT:
            for (int k = 0; k < count; ++k) out[k] = Value<kReference>(l, corners[k]);
            return;
        case E::eBY_POLYGON: {
            const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
                int value = Value<kReference>(l, p);
                // Polygon p owns the mSize corner slots from mStart, so each of them gets that
                // polygon's single value.
                int* first = out + polygons[p].mStart;
                for (int i = 0; i < polygons[p].mSize; ++i) first[i] = value;
            }
            return;
        }
        case E::eALL_SAME: {
            // Item 0 is resolved once; with no corners nothing is looked up and no issue is
            // recorded.
            int value = count > 0 ? Value<kReference>(l, 0) : -1;
            for (int k = 0; k < count; ++k) out[k] = value;
            return;
        }
        default:
            for (int k = 0; k < count; ++k) out[k] = -1;
            if (count > 0) l.mIssues |= eRESOLVE_NO_MAPPING;
    }
}

int ValueOf(Lookup& l, int item) {
    switch (l.mReference) {
        case E::eDIRECT:
            return Value<E::eDIRECT>(l, item);
        case E::eINDEX:
            return Value<E::eINDEX>(l, item);
        case E::eINDEX_TO_DIRECT:
            return Value<E::eINDEX_TO_DIRECT>(l, item);
        default:
            l.mIssues |= eRESOLVE_NO_MAPPING;
            return -1;
    }
}

}  // namespace

unsigned KFbxResolveCorners(const KFbxMesh& mesh, const KFbxLayerElement& element, int* values,
                            unsigned options) {
    Lookup lookup = MakeLookup(element, options);
    switch (lookup.mReference) {
        case E::eDIRECT:
            FillCorners<E::eDIRECT>(mesh, lookup, values);
            break;
        case E::eINDEX:
            FillCorners<E::eINDEX>(mesh, lookup, values);
            break;
        case E::eINDEX_TO_DIRECT:
            FillCorners<E::eINDEX_TO_DIRECT>(mesh, lookup, values);
            break;
        default:
            for (int k = 0; k < mesh.GetPolygonVertexCount(); ++k) values[k] = -1;
            lookup.mIssues |= eRESOLVE_NO_MAPPING;
    }
    return lookup.mIssues;
}

unsigned KFbxResolveCorners(const KFbxMesh& mesh, const KFbxLayerElement& element,
                            KFbxArray<int>& values, unsigned options) {
    // SetCount sizes the array to exactly the corner count; on failure values is left unchanged
    // and only the out-of-memory bit is returned.
    if (!values.SetCount(mesh.GetPolygonVertexCount())) return eRESOLVE_OUT_OF_MEMORY;
    return KFbxResolveCorners(mesh, element, values.GetArray(), options);
}

int KFbxResolveCorner(const KFbxMesh& mesh, const KFbxLayerElement& element, int polygon,
                      int corner, unsigned options, unsigned* issues) {
    Lookup lookup = MakeLookup(element, options);
    int vertex = mesh.GetPolygonVertex(polygon, corner);
    int value = -1;
    // The range is checked only when GetPolygonVertex answers -1, so any other vertex counts as a
    // valid corner.
    if (vertex == -1 && (polygon < 0 || polygon >= mesh.GetPolygonCount() || corner < 0 ||
                         corner >= mesh.GetPolygonSize(polygon))) {
        lookup.mIssues |= eRESOLVE_OUT_OF_RANGE;
    } else {
        int item = -1;
        switch (lookup.mMapping) {
            case E::eBY_POLYGON_VERTEX:
                // The corner's position across the whole mesh: e.g. corner 2 of a polygon whose
                // first corner is 6 gives item 8.
                item = mesh.GetPolygonVertexIndex(polygon) + corner;
                break;
            case E::eBY_CONTROL_POINT:
                item = vertex;
                break;
            case E::eBY_POLYGON:
                item = polygon;
                break;
            case E::eALL_SAME:
                item = 0;
                break;
            default:
                lookup.mIssues |= eRESOLVE_NO_MAPPING;
        }
        if (!(lookup.mIssues & eRESOLVE_NO_MAPPING)) value = ValueOf(lookup, item);
    }
    if (issues) *issues = lookup.mIssues;
    return value;
}

unsigned KFbxResolvePolygons(const KFbxMesh& mesh, const KFbxLayerElement& element,
                             KFbxArray<int>& values, unsigned options) {
    int count = mesh.GetPolygonCount();
    if (!values.SetCount(count)) return eRESOLVE_OUT_OF_MEMORY;
    Lookup lookup = MakeLookup(element, options);
    bool byPolygon = lookup.mMapping == E::eBY_POLYGON;
    if (!byPolygon && lookup.mMapping != E::eALL_SAME) {
        for (int p = 0; p < count; ++p) values[p] = -1;
        if (count > 0) lookup.mIssues |= eRESOLVE_NO_MAPPING;
        return lookup.mIssues;
    }
    // For all-same, item 0 is resolved once and copied to every polygon; e.g. 3 polygons under
    // index-to-direct with index {5} and direct count 6 give {5, 5, 5}.
    int same = count > 0 && !byPolygon ? ValueOf(lookup, 0) : -1;
    for (int p = 0; p < count; ++p) values[p] = byPolygon ? ValueOf(lookup, p) : same;
    return lookup.mIssues;
}
