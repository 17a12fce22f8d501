#pragma once
// Reading mesh layer elements for the host: one element index per polygon
// corner (normals, texture coordinates, colours) or per polygon (materials,
// textures).
#include <cstdint>

#include "scene/kfbxlayerarray.h"

class KFbxLayerElement;
class KFbxMesh;

// One index into the element's direct array per polygon corner, polygon
// after polygon. A corner whose index cannot be told
// (a short index array, a value outside the direct array) takes value 0, so
// every index handed on names a value when there is one. An indexed element
// whose index array is empty is read as direct, by control point (all the
// same for mapping 4). Answers false when memory runs out.
bool MapCorners(const KFbxMesh& mesh, const KFbxLayerElement& element, KFbxArray<uint32_t>& out);
// The same into `out`, which holds the mesh's corner count of items.
void MapCorners(const KFbxMesh& mesh, const KFbxLayerElement& element, uint32_t* out);

// One entry per polygon of an element mapped by polygon (3) or all the same
// (4): the item itself for a direct element, else its index array entry; -1
// where there is none (any other mapping, an entry beyond the index array).
// An indexed element whose index array is empty is read as direct. Answers
// false when memory runs out.
bool MapPolygons(const KFbxMesh& mesh, const KFbxLayerElement& element, KFbxArray<int>& out);

// Whether the element is indexed but has no indices, which the host is told
// about as an unsupported mapping.
bool HasEmptyIndexArray(const KFbxLayerElement& element);
