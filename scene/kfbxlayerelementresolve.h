#pragma once
// Resolving a layer element on a mesh: one value per polygon corner (or per
// polygon), whatever the element's mapping and reference modes. The reader,
// the writer and the plug-in all read per-corner data through this.
//
// For corner k of the mesh (counting polygon after polygon, corner after
// corner) the mapping gives an item: k for by-polygon-corner (2), the
// corner's control point for by-control-point (1), the polygon's number for
// by-polygon (3), 0 for all-same (4). The reference turns the item into the
// value:
//   direct (0)           the item itself, a position in the direct array;
//   index (1)            index[item], taken as the value itself (a material
//                        or texture number of the geometry's lists);
//   index to direct (2)  index[item], a position in the direct array.
// What is answered when the element does not hold what it should, corner by
// corner (never reading outside an array):
//   - mapping 0 or unknown, or an unknown reference: -1 (eRESOLVE_NO_MAPPING);
//   - an item beyond the index array, or an indexed element whose index
//     array is empty: -1 (eRESOLVE_SHORT_INDEX, and eRESOLVE_EMPTY_INDEX
//     for an empty one);
//   - a value that is negative, or for references 0 and 2 not below the
//     direct count (elements without a direct array, polygon groups, have
//     none): -1 (eRESOLVE_OUT_OF_RANGE).
// So a value other than -1 is always safe to use as a position in the direct
// array (references 0 and 2).
//
// With eRESOLVE_EMPTY_INDEX_AS_DIRECT, an indexed element whose index array
// is empty is read as if it were direct and mapped by control point
// (mappings 1, 2, 3) or direct and all-same (mapping 4); eRESOLVE_EMPTY_INDEX
// is still reported. That is how the plug-in reads such elements.
#include "base/kexport.h"
#include "scene/kfbxlayer.h"

class KFbxMesh;

// Conditions met while resolving (bits; 0 when every corner resolved).
enum EFbxResolveIssue : unsigned {
    eRESOLVE_NO_MAPPING = 1,
    eRESOLVE_EMPTY_INDEX = 2,
    eRESOLVE_SHORT_INDEX = 4,
    eRESOLVE_OUT_OF_RANGE = 8,
    eRESOLVE_OUT_OF_MEMORY = 16,  // the output array could not be sized
};
// Options (bits).
enum EFbxResolveOption : unsigned { eRESOLVE_EMPTY_INDEX_AS_DIRECT = 1 };

// Fills values[0 .. mesh.GetPolygonVertexCount()) and answers the issues met.
NVX_API unsigned KFbxResolveCorners(const KFbxMesh& mesh, const KFbxLayerElement& element,
                                    int* values, unsigned options = 0);
// Same into an array resized to the corner count.
NVX_API unsigned KFbxResolveCorners(const KFbxMesh& mesh, const KFbxLayerElement& element,
                                    KFbxArray<int>& values, unsigned options = 0);
// The value of one corner: -1 for a polygon or corner out of range and in
// the cases above. `issues`, when given, receives the conditions met.
NVX_API int KFbxResolveCorner(const KFbxMesh& mesh, const KFbxLayerElement& element, int polygon,
                              int corner, unsigned options = 0, unsigned* issues = nullptr);
// One value per polygon, for elements mapped by polygon (3) or all-same (4)
// such as materials and textures; other mappings give -1 for every polygon
// (eRESOLVE_NO_MAPPING).
NVX_API unsigned KFbxResolvePolygons(const KFbxMesh& mesh, const KFbxLayerElement& element,
                                     KFbxArray<int>& values, unsigned options = 0);
