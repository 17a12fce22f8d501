// Meshes: vertices, polygons and the layer elements (normals, texture
// coordinates, colours, materials and textures); NURBS surfaces and patches
// through the toolkit's geometry converter.
#include <algorithm>

#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/importlayers.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The corner arrays of polygon p of a host per-polygon array, or null.
uint32_t* PolygonArray(uint32_t** arrays, uint32_t p) {
    return arrays != nullptr ? arrays[p] : nullptr;
}

// The number of corners the host gave polygon p.
uint32_t HostPolygonSize(const VXMesh& host, uint32_t p) {
    return host.polygonSizes != nullptr ? host.polygonSizes[p] : host.polygonSize;
}

// Copies one index per corner into the first `polygons` polygons of a host
// per-polygon array, as far as both the indices and the host's arrays go.
void FillPerCorner(const VXMesh& host, uint32_t polygons, uint32_t** arrays,
                   const KFbxArray<uint32_t>& indices) {
    if (arrays == nullptr) return;
    const uint32_t total = static_cast<uint32_t>(indices.GetCount());
    uint32_t k = 0;
    for (uint32_t p = 0; p < polygons && k < total; ++p) {
        uint32_t* corners = PolygonArray(arrays, p);
        const uint32_t size = std::min(HostPolygonSize(host, p), total - k);
        if (corners != nullptr)
            std::copy(indices.GetArray() + k, indices.GetArray() + k + size, corners);
        k += size;
    }
}

// The host's arrays of the first `polygons` polygons as one run of `corners`
// items, when they lie one after another in its memory (each polygon's right
// after the one before, `corners` in all); else null.
uint32_t* OneRun(const VXMesh& host, uint32_t polygons, uint32_t** arrays, size_t corners) {
    if (arrays == nullptr) return nullptr;
    uint32_t* run = nullptr;
    uint32_t* next = nullptr;
    size_t items = 0;
    for (uint32_t p = 0; p < polygons; ++p) {
        const uint32_t size = HostPolygonSize(host, p);
        if (size == 0) continue;
        if (run == nullptr) run = next = arrays[p];
        if (arrays[p] != next || next == nullptr) return nullptr;
        next += size;
        items += size;
    }
    return items == corners ? run : nullptr;
}

// Writes one index per corner of an element into the first `polygons`
// polygons of a host per-polygon array: straight into the host's arrays when
// they make one run of the mesh's corners, else through `scratch`.
bool FillCornerIndices(const KFbxMesh& mesh, const KFbxLayerElement& element, const VXMesh& host,
                       uint32_t polygons, uint32_t** arrays, KFbxArray<uint32_t>& scratch) {
    const int corners = mesh.GetPolygonVertexCount();
    if (corners <= 0 || arrays == nullptr) return true;
    uint32_t* run = OneRun(host, polygons, arrays, static_cast<size_t>(corners));
    if (run != nullptr) {
        MapCorners(mesh, element, run);
        return true;
    }
    if (!MapCorners(mesh, element, scratch)) return false;
    FillPerCorner(host, polygons, arrays, scratch);
    return true;
}

void WarnUnsupportedMapping() {
    PluginLog(kVXLogWarning, PluginText(kTextUnsupportedMapping));
}

// The warning for an element that says it is indexed but has no indices.
void WarnOfEmptyIndices(const KFbxLayerElement& element) {
    if (HasEmptyIndexArray(element)) WarnUnsupportedMapping();
}

// How a mesh's polygons lie: the size all share (-1 when they differ, 0 for
// no polygons), and whether they follow one another from the start of the
// corner array.
struct PolygonLayout {
    int32_t shared;
    bool inCornerOrder;
};

PolygonLayout LayoutOf(const KFbxMesh::Polygon* polygons, int32_t count) {
    PolygonLayout layout{count > 0 ? polygons[0].mSize : 0, true};
    int64_t start = 0;
    for (int32_t p = 0; p < count; ++p) {
        if (polygons[p].mSize != layout.shared) return {-1, false};
        layout.inCornerOrder = layout.inCornerOrder && polygons[p].mStart == start;
        start += polygons[p].mSize;
    }
    return layout;
}

// Copies a polygon's corners. A corner on a control point the mesh does not
// have would send the host outside its vertices: it goes to the first vertex
// instead.
void CopyCorners(const int* in, int32_t size, int32_t vertexCount, uint32_t* out) {
    const uint32_t limit = static_cast<uint32_t>(std::max(vertexCount, 0));
    for (int32_t c = 0; c < size; ++c) {
        const uint32_t v = static_cast<uint32_t>(in[c]);
        out[c] = v < limit ? v : 0u;
    }
}

// A mesh belongs to one node, and once that node's mesh is converted nothing
// reads its polygons or layers again (the second pass reads its control
// points and skin links): they are released, so that a large file does not
// hold its meshes twice and the host's arrays of the meshes after it can take
// the memory they leave.
void ReleaseConverted(KFbxMesh& mesh, const KFbxNode* node) {
    if (mesh.GetNode() != node) return;
    mesh.ClearPolygons();
    mesh.ClearLayers();
}

}  // namespace

// Surfaces ---------------------------------------------------------------------------------

FDStatus FBXImporter::ConvertSurface(KFbxNode* node, VXScene* hostNode, bool nurb) {
    KFbxGeometryConverter* converter = mManager->CreateKFbxGeometryConverter();
    if (converter == nullptr)
        return FDStatus::FailureText(mManager->GetError().GetLastErrorDetail(), 0, kImporterSource,
                                     __LINE__);
    const char* useDefault = nurb ? "i_NurbDefault" : "i_PatchDefault";
    const char* stepName = nurb ? "i_NurbStep" : "i_PatchStep";
    if (IntOption(useDefault, 1) != 1) {
        const int32_t uStep = IntOption(stepName, 1);
        const int32_t vStep = IntOption(stepName, 1);
        if (nurb && node->GetNurb() != nullptr) node->GetNurb()->SetStep(uStep, vStep);
        if (!nurb && node->GetPatch() != nullptr) node->GetPatch()->SetStep(uStep, vStep);
    }
    const bool converted = converter->ConvertSurfaceToMesh(node);
    mManager->DestroyKFbxGeometryConverter(converter);
    if (!converted) return ToolkitError(__LINE__);
    return ConvertMesh(node, hostNode);
}

// Meshes -----------------------------------------------------------------------------------

FDStatus FBXImporter::ConvertMesh(KFbxNode* node, VXScene* hostNode) {
    KFbxMesh* mesh = node->GetMesh();
    if (mesh == nullptr) return ToolkitError(__LINE__);
    VXObject* object = VXScene::CreateObject::Call(mScene, kVXTypeMesh);
    if (object == nullptr) return HostError(__LINE__);
    const int32_t attached = VXScene::Attach::Call(hostNode, object);
    if (attached == 0) return HostError(__LINE__, attached);
    VXObject::AddRef::Call(object);
    auto& host = *static_cast<VXMesh*>(object);

    const int32_t vertexCount = mesh->GetControlPointsCount();
    const int32_t allocated = VXMesh::AllocVertices::Call(&host, vertexCount, 0);
    if (allocated < 0) return HostError(__LINE__, allocated);
    const KgeTVector* points = mesh->GetControlPoints();
    for (int32_t i = 0; i < vertexCount && host.vertices != nullptr; ++i)
        host.vertices[i] = ToPoint(points[i]);

    FDStatus status = FillPolygons(*mesh, host);
    if (status.ok && mesh->GetLayerCount() > 0) status = FillLayers(*mesh, host);
    if (status.ok) ReleaseConverted(*mesh, node);
    return status;
}

FDStatus FBXImporter::FillPolygons(const KFbxMesh& mesh, VXMesh& host) {
    const int32_t count = mesh.GetPolygonCount();
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    // Polygons all of one size take the host's shared size: no call per polygon.
    const PolygonLayout layout = LayoutOf(polygons, count);
    const int32_t shared = layout.shared;
    int32_t result = VXMesh::AllocPolygons::Call(&host, count, shared, 1);
    if (result < 0) return HostError(__LINE__, result);
    const int32_t vertexCount = mesh.GetControlPointsCount();
    const int* corners = mesh.GetPolygonVertices();
    // Polygons of one size in corner order, into host arrays that make one
    // run: one copy of all the corners.
    if (shared > 0 && layout.inCornerOrder) {
        const size_t total = static_cast<size_t>(count) * static_cast<size_t>(shared);
        uint32_t* run = OneRun(host, static_cast<uint32_t>(count), host.polygons, total);
        if (run != nullptr && total <= static_cast<size_t>(mesh.GetPolygonVertexCount())) {
            CopyCorners(corners, static_cast<int32_t>(total), vertexCount, run);
            return FDStatus::Ok();
        }
    }
    for (int32_t p = 0; p < count; ++p) {
        const int32_t size = polygons[p].mSize;
        if (shared < 0) {
            result = VXMesh::SetPolygonSize::Call(&host, static_cast<uint32_t>(p),
                                                  static_cast<uint32_t>(size));
            if (result < 0) return HostError(__LINE__, result);
        }
        uint32_t* out = PolygonArray(host.polygons, static_cast<uint32_t>(p));
        if (out != nullptr) CopyCorners(corners + polygons[p].mStart, size, vertexCount, out);
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::FillLayers(KFbxMesh& mesh, VXMesh& host) {
    const KFbxLayer* layer0 = mesh.GetLayer(0);
    if (layer0 == nullptr) return ToolkitError(__LINE__);
    // Made by ReadMaterials, for a mesh with materials only.
    mPolygons.clear();
    const int32_t prepared = VXMesh::PrepareLayers::Call(&host);
    if (prepared < 0) return HostError(__LINE__, prepared);

    FDStatus status = FillNormals(mesh, *layer0, host);
    if (!status.ok) return status;
    ReadMaterials(mesh, *layer0);
    ReadTextures(mesh, *layer0, 0);
    status = FillCoordinates(mesh, *layer0, 0, host);
    if (!status.ok) return status;
    status = FillColours(mesh, *layer0, host);
    if (!status.ok) return status;
    // The host has channels 0..kVXMaxMapChannel; later layers have nowhere to go.
    const int layers = std::min(mesh.GetLayerCount(), static_cast<int>(kVXMaxMapChannel) + 1);
    for (int k = 1; k < layers; ++k) {
        const KFbxLayer* layer = mesh.GetLayer(k);
        if (layer == nullptr) continue;
        status = FillCoordinates(mesh, *layer, static_cast<uint32_t>(k), host);
        if (!status.ok) return status;
        ReadTextures(mesh, *layer, static_cast<uint32_t>(k));
    }
    return AssignMaterials(host, static_cast<size_t>(mesh.GetPolygonCount()));
}

FDStatus FBXImporter::FillNormals(const KFbxMesh& mesh, const KFbxLayer& layer, VXMesh& host) {
    const KFbxLayerElementNormal* element = layer.GetNormals();
    if (element == nullptr) return FDStatus::Ok();
    const KFbxArray<KgeTVector>& normals = element->GetDirectArray();
    const int32_t result = VXMesh::AllocNormals::Call(&host, normals.GetCount(), 0);
    if (result < 0) return HostError(__LINE__, result);
    for (int i = 0; i < normals.GetCount() && host.normals != nullptr; ++i)
        host.normals[i] = ToPoint(normals[i]);
    // A skinned mesh gets its normals but no indices: the skin moves the
    // vertices and the host computes the corners' normals itself. Indices
    // into no normals at all would name nothing.
    if (CountSkinLinks(const_cast<KFbxMesh&>(mesh)) > 0 || normals.IsEmpty()) return FDStatus::Ok();
    WarnOfEmptyIndices(*element);
    const int32_t sized = VXMesh::AllocNormalIndices::Call(&host, 1, 0);
    if (sized < 0) return HostError(__LINE__, sized);
    if (!FillCornerIndices(mesh, *element, host, host.polygonCount, host.normalIndices,
                           mCornerScratch))
        return ToolkitError(__LINE__);
    return FDStatus::Ok();
}

FDStatus FBXImporter::FillCoordinates(const KFbxMesh& mesh, const KFbxLayer& layer, uint32_t k,
                                      VXMesh& host) {
    const KFbxLayerElementUV* element = layer.GetUVs();
    if (element == nullptr || element->GetDirectArray().IsEmpty()) return FDStatus::Ok();
    const KFbxArray<KFbxVector2>& uvs = element->GetDirectArray();
    int32_t result = VXMesh::CreateMapChannel::Call(&host, k, uvs.GetCount(), 0);
    if (result == 0) return HostError(__LINE__, result);
    result = VXMesh::CreateMapIndexChannel::Call(&host, k, 1, 0);
    if (result == 0) return HostError(__LINE__, result);
    auto* channel = static_cast<VXMapChannel*>(VXMesh::Channel::Call(&host, kVXMapChannelBase + k));
    if (channel == nullptr) return HostError(__LINE__);
    auto* indexChannel =
        static_cast<VXMapIndexChannel*>(VXMesh::Channel::Call(&host, kVXMapIndexChannelBase + k));
    if (indexChannel == nullptr) return HostError(__LINE__);
    const uint32_t count = std::min(channel->count, static_cast<uint32_t>(uvs.GetCount()));
    for (uint32_t i = 0; i < count && channel->coords != nullptr; ++i)
        channel->coords[i] = {static_cast<float>(uvs[static_cast<int>(i)][0]),
                              static_cast<float>(uvs[static_cast<int>(i)][1])};
    WarnOfEmptyIndices(*element);
    if (!FillCornerIndices(mesh, *element, host,
                           std::min(host.polygonCount, indexChannel->polygonCount),
                           indexChannel->indices, mCornerScratch))
        return ToolkitError(__LINE__);
    return FDStatus::Ok();
}

FDStatus FBXImporter::FillColours(const KFbxMesh& mesh, const KFbxLayer& layer, VXMesh& host) {
    const KFbxLayerElementVertexColor* element = layer.GetVertexColors();
    if (element == nullptr || element->GetDirectArray().IsEmpty()) return FDStatus::Ok();
    const KFbxArray<KgeRGBAVector>& colours = element->GetDirectArray();
    int32_t result = VXMesh::AllocColours::Call(&host, colours.GetCount(), 0);
    if (result < 0) return HostError(__LINE__, result);
    result = VXMesh::AllocColourAlphas::Call(&host);
    if (result < 0) return HostError(__LINE__, result);
    for (int i = 0; i < colours.GetCount(); ++i) {
        const KgeRGBAVector& c = colours[i];
        if (host.colours != nullptr)
            host.colours[i] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                               static_cast<float>(c[2])};
        if (host.colourAlphas != nullptr) host.colourAlphas[i] = static_cast<float>(c[3]);
    }
    WarnOfEmptyIndices(*element);
    result = VXMesh::AllocColourIndices::Call(&host, 1);
    if (result < 0) return HostError(__LINE__, result);
    if (!FillCornerIndices(mesh, *element, host, host.polygonCount, host.colourIndices,
                           mCornerScratch))
        return ToolkitError(__LINE__);
    return FDStatus::Ok();
}

// Per-polygon records ------------------------------------------------------------------------

// Materials and textures are looked up in the element's direct array when it
// has one, else in the geometry's own list, which is where files of version 6
// keep them (the element holds only their numbers).
void FBXImporter::ReadMaterials(KFbxMesh& mesh, const KFbxLayer& layer) {
    const KFbxLayerElementMaterial* element = layer.GetMaterials();
    if (element == nullptr) return;
    const KFbxArray<KFbxMaterial*>& direct = element->GetDirectArray();
    const int count = direct.IsEmpty() ? mesh.GetMaterialCount() : direct.GetCount();
    if (count == 0) return;
    if (HasEmptyIndexArray(*element)) WarnUnsupportedMapping();
    mPolygons.assign(static_cast<size_t>(mesh.GetPolygonCount()), PolygonRecord());
    KFbxArray<int> entries;
    if (!MapPolygons(mesh, *element, entries)) return;
    for (int p = 0; p < entries.GetCount() && p < static_cast<int>(mPolygons.size()); ++p) {
        const int entry = entries[p];
        if (entry < 0 || entry >= count) continue;
        mPolygons[static_cast<size_t>(p)].material =
            direct.IsEmpty() ? mesh.GetMaterial(entry) : direct[entry];
    }
}

void FBXImporter::ReadTextures(KFbxMesh& mesh, const KFbxLayer& layer, uint32_t k) {
    const KFbxLayerElementTexture* element = layer.GetTextures();
    if (element == nullptr) return;
    const KFbxArray<KFbxTexture*>& direct = element->GetDirectArray();
    const int count = direct.IsEmpty() ? mesh.GetTextureCount() : direct.GetCount();
    if (HasEmptyIndexArray(*element)) WarnUnsupportedMapping();
    KFbxArray<int> entries;
    if (count == 0 || !MapPolygons(mesh, *element, entries)) return;
    const KFbxLayerElementUV* uvs = layer.GetUVs();
    const uint32_t channel = uvs != nullptr && !uvs->GetDirectArray().IsEmpty() ? k : 0;
    for (int p = 0; p < entries.GetCount() && p < static_cast<int>(mPolygons.size()); ++p) {
        const int entry = entries[p];
        if (entry < 0 || entry >= count) continue;
        KFbxTexture* texture = direct.IsEmpty() ? mesh.GetTexture(entry) : direct[entry];
        if (texture == nullptr) continue;
        PolygonRecord& record = mPolygons[static_cast<size_t>(p)];
        record.textures.push_back(texture);
        record.channels.push_back(channel);
    }
}
