// The older geometry fields of meshes in the version 5 layout, read into
// layer elements.
//
// The Model block itself describes layer 0; each GeometryLayer block inside
// it describes the next layer, in file order (its value is not trusted as a
// layer number). In each of them:
//
//   MaterialAssignation  the mapping of the material element: "ByVertice",
//                        "ByPolygon", "AllSame", or "ByModel" (one material
//                        for the whole model, taken as AllSame); other names
//                        make no element
//   Materials            indices into the geometry's materials (reference
//                        IndexToDirect); AllSame without it uses material 0
//   TextureMode          the mapping of the texture element, named as above
//   TextureId            indices into the geometry's textures
//   LayerTextureInfo     block: TextureMode and TextureId (read when they are
//                        not beside it), BlendMode (a name of "Translucent",
//                        "Modulate", "Modulate2", "MaxBlend" or its number),
//                        TextureAlpha
//   UVs, the first form present of:
//     GeometryUVInfo     block as a UV layer element: MappingInformationType,
//                        ReferenceInformationType, UV, UVIndex
//     TexturePUV         UV pairs, one per polygon corner (ByPolygonVertex,
//                        Direct)
//     TextureUV          UV pairs, indexed by TextureUVVerticeIndex (one per
//                        polygon corner: ByPolygonVertex, IndexToDirect) or by
//                        TextureVertexIndex (one per control point: ByVertice,
//                        IndexToDirect), else one per control point
//                        (ByVertice, Direct)
//   VertexColorInfo      block as a vertex colour element:
//                        MappingInformationType, ReferenceInformationType,
//                        Colors (RGBA), ColorIndex
//   PolygonGroup         one group number per polygon (ByPolygon, Direct);
//                        taken only when it has exactly one value per polygon
//
// An element the layer already has (5.8 files may also carry LayerElement
// fields) is not read again. Arrays are sized by the values present.
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kfbxreaderfbxinternal.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"

namespace {

using E = KFbxLayerElement;

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

int OlderMapping(const char* name) {
    return Is(name, "ByModel") ? int(E::eALL_SAME) : E::GetMappingModeFromName(name);
}

// The values of the selected field into the element's index array.
bool ReadSelectedIndices(KFbx& fbx, E& element) {
    KFbxArray<int>& out = element.GetIndexArray();
    const int count = fbx.FieldGetRemainingValueCount();
    return out.SetCount(count) &&
           (count == 0 || out.SetCount(KFbxReadInts(fbx, out.GetArray(), count)));
}

bool ReadIndices(KFbx& fbx, const char* name, E& element) {
    if (!fbx.FieldReadBegin(name)) return true;
    const bool ok = ReadSelectedIndices(fbx, element);
    fbx.FieldReadEnd();
    return ok;
}

// Whole tuples of `width` numbers into a direct array.
template <class T>
bool ReadTuples(KFbx& fbx, const char* name, int width, KFbxArray<T>& out, const T& fill) {
    if (!fbx.FieldReadBegin(name)) return true;
    KBlockArrayOf<double> values(4096);
    bool ok = KFbxReadDoubleArray(fbx, values);
    fbx.FieldReadEnd();
    const int count = values.GetCount() / width;
    ok = ok && out.SetCount(count, fill);
    for (int i = 0; ok && i < count; ++i)
        for (int k = 0; k < width; ++k) out[i].mData[k] = values[i * width + k];
    return ok;
}

// ---- Materials and textures ----

// The mapping named by `modeField` makes the element, read with its indices.
bool ReadAssignment(KFbx& fbx, KFbxLayer& layer, int type, const char* modeField,
                    const char* indexField) {
    const bool existing = layer.GetLayerElement(type) != nullptr;
    if (!fbx.FieldReadBegin(modeField)) return true;
    const int mapping = OlderMapping(fbx.FieldReadString());
    fbx.FieldReadEnd();
    if (mapping == E::eNONE || existing) return true;
    E* element = layer.CreateLayerElement(type);
    if (!element) return false;
    element->SetMappingMode(mapping);
    element->SetReferenceMode(E::eINDEX_TO_DIRECT);
    if (!ReadIndices(fbx, indexField, *element)) return false;
    KFbxArray<int>& indices = element->GetIndexArray();
    return mapping != E::eALL_SAME || indices.GetCount() > 0 || indices.Add(0) >= 0;
}

void ReadBlend(KFbx& fbx, KFbxLayerElementTexture& texture) {
    if (fbx.FieldReadBegin("BlendMode")) {
        static const char* const kBlends[] = {"Translucent", "Modulate", "Modulate2", "MaxBlend"};
        if (fbx.FieldGetValueType() != 'S') {
            const int mode = KFbxReadInteger(fbx);
            if (mode >= 0 && mode < 4) texture.SetBlendMode(mode);
        } else {
            const KString name = fbx.FieldReadString();
            for (int i = 0; i < 4; ++i)
                if (name == kBlends[i]) texture.SetBlendMode(i);
        }
        fbx.FieldReadEnd();
    }
    texture.SetAlpha(fbx.FieldReadD("TextureAlpha", texture.GetAlpha()));
}

bool ReadTextures(KFbx& fbx, KFbxLayer& layer) {
    const bool existing = layer.GetTextures() != nullptr;
    if (!existing && !ReadAssignment(fbx, layer, E::eTEXTURE, "TextureMode", "TextureId"))
        return false;
    if (!KFbxEnterBlock(fbx, "LayerTextureInfo")) return true;
    bool ok = existing || ReadAssignment(fbx, layer, E::eTEXTURE, "TextureMode", "TextureId");
    if (ok && !existing)
        if (KFbxLayerElementTexture* texture = layer.GetTextures()) ReadBlend(fbx, *texture);
    KFbxLeaveBlock(fbx);
    return ok;
}

// ---- UVs and colours ----

void ReadModes(KFbx& fbx, E& element) {
    element.SetMappingMode(E::GetMappingModeFromName(fbx.FieldReadS("MappingInformationType", "")));
    element.SetReferenceMode(
        E::GetReferenceModeFromName(fbx.FieldReadS("ReferenceInformationType", "Direct")));
}

bool ReadUVInfo(KFbx& fbx, KFbxLayerElementUV& uv) {
    ReadModes(fbx, uv);
    return ReadTuples(fbx, "UV", 2, uv.GetDirectArray(), KFbxVector2()) &&
           ReadIndices(fbx, "UVIndex", uv);
}

// TextureUV with its index field, or TexturePUV.
bool ReadTextureUV(KFbx& fbx, KFbxLayerElementUV& uv) {
    const bool perCorner = fbx.FieldGetInstanceCount("TextureUV") == 0;
    if (perCorner) {
        uv.SetMappingMode(E::eBY_POLYGON_VERTEX);
        uv.SetReferenceMode(E::eDIRECT);
        return ReadTuples(fbx, "TexturePUV", 2, uv.GetDirectArray(), KFbxVector2());
    }
    const bool byCorner = fbx.FieldGetInstanceCount("TextureUVVerticeIndex") > 0;
    const bool byPoint = !byCorner && fbx.FieldGetInstanceCount("TextureVertexIndex") > 0;
    uv.SetMappingMode(byCorner ? E::eBY_POLYGON_VERTEX : E::eBY_CONTROL_POINT);
    uv.SetReferenceMode(byCorner || byPoint ? E::eINDEX_TO_DIRECT : E::eDIRECT);
    const char* indexField = byCorner  ? "TextureUVVerticeIndex"
                             : byPoint ? "TextureVertexIndex"
                                       : nullptr;
    return ReadTuples(fbx, "TextureUV", 2, uv.GetDirectArray(), KFbxVector2()) &&
           (!indexField || ReadIndices(fbx, indexField, uv));
}

bool ReadUVs(KFbx& fbx, KFbxLayer& layer) {
    if (layer.GetUVs()) return true;
    const bool info = fbx.FieldGetInstanceCount("GeometryUVInfo") > 0;
    if (!info && fbx.FieldGetInstanceCount("TextureUV") == 0 &&
        fbx.FieldGetInstanceCount("TexturePUV") == 0)
        return true;
    KFbxLayerElementUV* uv = layer.CreateUVs();
    if (!uv) return false;
    if (!info) return ReadTextureUV(fbx, *uv);
    if (!KFbxEnterBlock(fbx, "GeometryUVInfo")) return true;
    const bool ok = ReadUVInfo(fbx, *uv);
    KFbxLeaveBlock(fbx);
    return ok;
}

bool ReadColors(KFbx& fbx, KFbxLayer& layer) {
    if (layer.GetVertexColors() || !KFbxEnterBlock(fbx, "VertexColorInfo")) return true;
    KFbxLayerElementVertexColor* colors = layer.CreateVertexColors();
    bool ok = colors != nullptr;
    if (ok) {
        ReadModes(fbx, *colors);
        ok = ReadTuples(fbx, "Colors", 4, colors->GetDirectArray(),
                        KgeRGBAVector(0.0, 0.0, 0.0, 1.0)) &&
             ReadIndices(fbx, "ColorIndex", *colors);
    }
    KFbxLeaveBlock(fbx);
    return ok;
}

// ---- Polygon groups ----

bool ReadPolygonGroups(KFbxObjectReadContext& c, KFbxMesh& mesh, KFbxLayer& layer,
                       const char* fullName) {
    KFbx& fbx = c.mFbx;
    if (layer.GetPolygonGroups() || !fbx.FieldReadBegin("PolygonGroup")) return true;
    bool ok = true;
    if (fbx.FieldGetValueCount() != mesh.GetPolygonCount()) {
        c.mReader.Mend("PolygonGroup without one value per polygon left out of", fullName);
    } else if (KFbxLayerElementPolygonGroup* groups = layer.CreatePolygonGroups()) {
        groups->SetMappingMode(E::eBY_POLYGON);
        groups->SetReferenceMode(E::eDIRECT);
        ok = ReadSelectedIndices(fbx, *groups);
    } else {
        ok = false;
    }
    fbx.FieldReadEnd();
    return ok;
}

KFbxLayer* LayerOf(KFbxMesh& mesh, int n) {
    while (mesh.GetLayerCount() <= n)
        if (mesh.CreateLayer() < 0) return nullptr;
    return mesh.GetLayer(n);
}

// Whether the current level has any of the older fields.
bool HasOlderFields(KFbx& fbx) {
    static const char* const kFields[] = {"MaterialAssignation", "TextureMode", "LayerTextureInfo",
                                          "GeometryUVInfo",      "TextureUV",   "TexturePUV",
                                          "VertexColorInfo",     "PolygonGroup"};
    for (const char* name : kFields)
        if (fbx.FieldGetInstanceCount(name) > 0) return true;
    return false;
}

// The older fields of the current level into layer n.
bool ReadLayerFields(KFbxObjectReadContext& c, KFbxMesh& mesh, int n, const char* fullName) {
    KFbxLayer* layer = LayerOf(mesh, n);
    return layer &&
           ReadAssignment(c.mFbx, *layer, E::eMATERIAL, "MaterialAssignation", "Materials") &&
           ReadTextures(c.mFbx, *layer) && ReadUVs(c.mFbx, *layer) && ReadColors(c.mFbx, *layer) &&
           ReadPolygonGroups(c, mesh, *layer, fullName);
}

}  // namespace

bool KFbxReadOlderGeometry(KFbxObjectReadContext& c, KFbxMesh& mesh, const char* fullName) {
    KFbx& fbx = c.mFbx;
    // Layer 0 is made only when the Model block has something for it.
    bool ok = !HasOlderFields(fbx) || ReadLayerFields(c, mesh, 0, fullName);
    const int layers = fbx.FieldGetInstanceCount("GeometryLayer");
    for (int i = 0; ok && i < layers && fbx.FieldReadBegin("GeometryLayer", i); ++i) {
        if (fbx.FieldReadBlockBegin()) {
            ok = ReadLayerFields(c, mesh, i + 1, fullName);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
    return ok || c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}
