// Meshes: control points, polygons and the layers of vertex colours, normals
// and texture coordinates, read from a copy of the host mesh.
#include <algorithm>
#include <vector>

#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"

namespace {

// Releases a host mesh record when the conversion is done with it.
class MeshRecordHold {
  public:
    MeshRecordHold(VXObject* source, VXMeshRecord* record) : mSource(source), mRecord(record) {}
    ~MeshRecordHold() {
        if (mRecord != nullptr) VXObject::ReleaseGeometry::Call(mSource, mRecord);
    }
    MeshRecordHold(const MeshRecordHold&) = delete;
    MeshRecordHold& operator=(const MeshRecordHold&) = delete;

  private:
    VXObject* mSource;
    VXMeshRecord* mRecord;
};

// The layer of that number, made with those before it when missing.
KFbxLayer* LayerAt(KFbxMesh& mesh, int index) {
    while (mesh.GetLayerCount() <= index)
        if (mesh.CreateLayer() < 0) return nullptr;
    return mesh.GetLayer(index);
}

uint32_t CornerCount(const VXMeshRecord& r) {
    uint32_t corners = 0;
    for (uint32_t p = 0; p < r.polygonCount; ++p) corners += r.polygonSizes[p];
    return corners;
}

// Appends, polygon by polygon, the entries of per-polygon index lists (-1 for
// a polygon without a list), writing into the array in place.
void AppendCornerIndices(const VXMeshRecord& r, uint32_t* const* lists, KFbxArray<int>& out) {
    const int start = out.GetCount();
    // Every new item is written below, so the array is not filled first.
    if (!out.SetCountWith(start + static_cast<int>(CornerCount(r)), [](int&) {})) return;
    int* at = out.GetArray() + start;
    for (uint32_t p = 0; p < r.polygonCount; ++p) {
        const uint16_t size = r.polygonSizes[p];
        for (uint16_t c = 0; c < size; ++c)
            *at++ = lists[p] != nullptr ? static_cast<int>(lists[p][c]) : -1;
    }
}

int CornerVertex(const VXMeshRecord& r, uint32_t p, uint16_t c) {
    if (r.polygons[p] == nullptr) return 0;
    return static_cast<int>(std::min<uint32_t>(r.polygons[p][c], INT32_MAX));
}

// One BeginPolygon(-1, -1, -1) and AddPolygon(v, -1) per corner.
void AddPolygonsOneByOne(const VXMeshRecord& r, KFbxMesh& mesh) {
    for (uint32_t p = 0; p < r.polygonCount; ++p) {
        mesh.BeginPolygon(-1, -1, -1);
        for (uint16_t c = 0; c < r.polygonSizes[p]; ++c) mesh.AddPolygon(CornerVertex(r, p, c), -1);
        mesh.EndPolygon();
    }
}

// The same polygons appended at once in the mesh's stored form (a corner on
// vertex v is v, the last corner of a polygon ~v). That form has no empty
// polygon: a mesh with one is built polygon by polygon, so that the polygons
// keep their numbers.
void FillPolygons(const VXMeshRecord& r, KFbxMesh& mesh) {
    const uint32_t corners = CornerCount(r);
    mesh.ReservePolygons(static_cast<int>(r.polygonCount), static_cast<int>(corners));
    KFbxArray<int> stored;
    if (!stored.SetCountWith(static_cast<int>(corners), [](int&) {})) return;
    int* at = stored.GetArray();
    for (uint32_t p = 0; p < r.polygonCount; ++p) {
        const uint16_t size = r.polygonSizes[p];
        if (size == 0) return AddPolygonsOneByOne(r, mesh);
        for (uint16_t c = 0; c < size; ++c) {
            const int v = CornerVertex(r, p, c);
            *at++ = c + 1 < size ? v : ~v;
        }
    }
    bool open = false;
    mesh.AddStoredPolygons(stored.GetArray(), stored.GetCount(), open);
}

void FillColours(const VXMeshRecord& r, KFbxMesh& mesh) {
    if (r.colourCount == 0 || r.colours == nullptr || r.colourIndices == nullptr) return;
    KFbxLayer* layer = LayerAt(mesh, 0);
    KFbxLayerElementVertexColor* colours = layer != nullptr ? layer->CreateVertexColors() : nullptr;
    if (colours == nullptr) return;
    colours->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    colours->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    auto& direct = colours->GetDirectArray();
    direct.Reserve(static_cast<int>(r.colourCount));
    for (uint32_t i = 0; i < r.colourCount; ++i) {
        const POINT3D& c = r.colours[i];
        const double alpha = r.colourAlphas != nullptr ? r.colourAlphas[i] : 1.0;
        direct.Add(KgeRGBAVector(c.x, c.y, c.z, alpha));
    }
    AppendCornerIndices(r, r.colourIndices, colours->GetIndexArray());
}

// True when the normal indices are those of the corners' vertices.
bool NormalsFollowVertices(const VXMeshRecord& r) {
    if (r.normalIndices == nullptr) return true;
    for (uint32_t p = 0; p < r.polygonCount; ++p)
        for (uint16_t c = 0; c < r.polygonSizes[p]; ++c)
            if (r.normalIndices[p] == nullptr || r.polygons[p] == nullptr ||
                r.normalIndices[p][c] != r.polygons[p][c])
                return false;
    return true;
}

// Normals per vertex when they follow the vertices; per corner through the
// host's normal indices when those say otherwise; per corner directly when
// there is one normal per corner and no indices.
void FillNormals(const VXMeshRecord& r, KFbxMesh& mesh) {
    if (r.normalCount == 0 || r.normals == nullptr) {
        mesh.ComputeVertexNormals(false);
        return;
    }
    KFbxLayer* layer = LayerAt(mesh, 0);
    KFbxLayerElementNormal* normals = layer != nullptr ? layer->CreateNormals() : nullptr;
    if (normals == nullptr) return;
    auto& direct = normals->GetDirectArray();
    const POINT3D* normal = r.normals;
    direct.SetCount(0);  // filled in order from the first item
    const bool sized =
        direct.SetCountWith(static_cast<int>(r.normalCount), [&normal](KgeTVector& out) {
            out = KgeTVector(normal->x, normal->y, normal->z, 1.0);
            ++normal;
        });
    if (!sized) return;
    normals->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    normals->SetReferenceMode(KFbxLayerElement::eDIRECT);
    if (!NormalsFollowVertices(r)) {
        normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
        normals->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
        AppendCornerIndices(r, r.normalIndices, normals->GetIndexArray());
    } else if (r.normalCount != r.vertexCount && r.normalIndices == nullptr &&
               r.normalCount == CornerCount(r)) {
        normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    }
}

void FillChannel(const VXMeshRecord& r, const VXMapChannel& coords, const VXMapIndexChannel& index,
                 KFbxMesh& mesh) {
    KFbxLayer* layer = LayerAt(mesh, static_cast<int>(index.layer));
    KFbxLayerElementUV* uvs = layer != nullptr ? layer->CreateUVs() : nullptr;
    if (uvs == nullptr) return;
    uvs->SetName("");
    uvs->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    uvs->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    auto& direct = uvs->GetDirectArray();
    const uint32_t count = coords.coords != nullptr ? coords.count : 0;
    const VXUV* uv = coords.coords;
    direct.SetCount(0);  // filled in order from the first item
    const bool sized = direct.SetCountWith(static_cast<int>(std::min<uint32_t>(count, INT32_MAX)),
                                           [&uv](KFbxVector2& out) {
                                               out = KFbxVector2(uv->u, uv->v);
                                               ++uv;
                                           });
    if (!sized) return;
    VXMeshRecord limited = r;
    limited.polygonCount = std::min(r.polygonCount, index.polygonCount);
    if (index.indices != nullptr) AppendCornerIndices(limited, index.indices, uvs->GetIndexArray());
}

void FillChannels(VXObject* source, const VXMeshRecord& r, KFbxMesh& mesh) {
    auto* hostMesh = static_cast<VXMesh*>(source);
    for (uint32_t c = 0; c <= kVXMaxMapChannel; ++c) {
        const auto* coords = static_cast<const VXMapChannel*>(
            VXMesh::Channel::Call(hostMesh, kVXMapChannelBase + c));
        const auto* index = static_cast<const VXMapIndexChannel*>(
            VXMesh::Channel::Call(hostMesh, kVXMapIndexChannelBase + c));
        if (coords == nullptr || index == nullptr) return;
        if (index->layer <= kVXMaxMapChannel) FillChannel(r, *coords, *index, mesh);
    }
}

// A record whose arrays the conversion can walk: polygons need their sizes
// and corner lists.
bool Usable(const VXMeshRecord& r) {
    return r.vertexCount > 0 && r.vertices != nullptr &&
           (r.polygonCount == 0 || (r.polygonSizes != nullptr && r.polygons != nullptr)) &&
           r.vertexCount <= INT32_MAX && r.polygonCount <= INT32_MAX;
}

}  // namespace

FDStatus FBXExporter::ConvertAttribute(VXScene* object, KFbxNode* node) {
    VXObject* attachment = HostAttachment(object);
    if (attachment == nullptr) return FDStatus::Ok();
    if (HostAttachmentType(attachment) == kExportTypeBone) {
        KFbxSkeleton* skeleton = mManager->CreateKFbxSkeleton();
        if (skeleton == nullptr) return ExportToolkitError(__LINE__);
        node->SetNodeAttribute(skeleton);
        return FDStatus::Ok();
    }
    VXObject* source = nullptr;
    if (HostIsSkin(attachment))
        source = HostSkinBase(attachment);
    else if (HostHasMesh(attachment))
        source = attachment;
    else
        return FDStatus::Ok();
    KFbxMesh* mesh = mManager->CreateKFbxMesh();
    if (mesh == nullptr) return ExportToolkitError(__LINE__);
    node->SetNodeAttribute(mesh);
    return source != nullptr ? ConvertMesh(source, *mesh) : FDStatus::Ok();
}

FDStatus FBXExporter::ConvertMesh(VXObject* source, KFbxMesh& mesh) {
    // The request record is the host's 48-byte record on a 32-bit platform;
    // on a 64-bit one its pointer fields are 8 bytes wide (56 bytes in all),
    // and its size field says which layout the host is handed, as the format
    // record's does (VXGeometryRequest).
    VXGeometryRequest request{};
    request.size = sizeof(request);
    request.typeName = reinterpret_cast<uintptr_t>(kVXTypeMesh);
    request.flags = kVXGeometryRequestFlags;
    const int32_t answered = VXObject::QueryGeometry::Call(source, &request, mOperation);
    auto* record = reinterpret_cast<VXMeshRecord*>(static_cast<uintptr_t>(request.mesh));
    const MeshRecordHold hold(source, record);
    if (answered <= 0 || record == nullptr || !Usable(*record)) return FDStatus::Ok();
    const VXMeshRecord& r = *record;
    const POINT3D* vertex = r.vertices;
    const bool placed =
        mesh.InitControlPointsWith(static_cast<int>(r.vertexCount), [&vertex](KgeTVector& point) {
            point = KgeTVector(vertex->x, vertex->y, vertex->z, 1.0);
            ++vertex;
        });
    if (!placed) return ExportToolkitError(__LINE__);
    FillPolygons(r, mesh);
    FillColours(r, mesh);
    FillNormals(r, mesh);
    FillChannels(source, r, mesh);
    return ExportMaterials(r, mesh);
}
