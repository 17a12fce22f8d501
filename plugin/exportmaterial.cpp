// Materials and textures of meshes, with their animated channels.
//
// Texture placement (the host's offset, angle and scale of a channel): each
// value the host has becomes the default of the texture's Translation (U, V),
// Rotation (Z, in degrees; the host keeps radians) or Scaling (U, V); a value
// the host lacks leaves the texture's default (no offset, no rotation, scale 1).
#include <algorithm>
#include <vector>

#include "plugin/exportanimation.h"
#include "plugin/exporthost.h"
#include "plugin/exportinternal.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace {

bool GetFloat(VXMaterial* material, uint32_t number, float& value) {
    // The answer is whether the host has a float for this material value number.
    return VXMaterial::GetValue::Call(material, number, &value, kVXTypeFloat) != 0;
}

bool GetInt(VXMaterial* material, uint32_t number, int32_t& value) {
    return VXMaterial::GetValue::Call(material, number, &value, kVXTypeInt) != 0;
}

bool GetColour(VXMaterial* material, uint32_t number, float (&rgb)[3]) {
    return VXMaterial::GetValue::Call(material, number, rgb, kVXTypeInt) != 0;
}

bool HasTexture(VXMaterial* material, uint32_t channel, vx_STRING& file) {
    // The presence of a path for the channel is what makes a texture exist for it.
    return VXMaterial::GetValue::Call(material, VXTextureValue(channel, kVXTexturePath), &file,
                                      kVXTypeText) != 0;
}

std::string Utf8(const vx_STRING& text) {
    // The same 260-byte buffer limit as host names applies, so at most 259 bytes are returned.
    char buffer[kExportNameBytes] = {};
    text.Get(buffer, sizeof(buffer));
    return buffer;
}

// The texture use of a host texture channel; -1 keeps the texture's default.
int TextureUseOf(uint32_t channel) {
    // Channels 1, 3 and 7 get bump, light and sphere uses. Other channels up to 9, for example 5,
    // become colour textures. Channel 12 gives -1.
    switch (channel) {
        case 1:
            return KFbxTexture::eUSE6_BUMP_NORMAL_MAP;
        case 3:
            return KFbxTexture::eUSE6_LIGHT_MAP;
        case 7:
            return KFbxTexture::eUSE6_SPHERE_MAP;
        default:
            return channel <= 9 ? KFbxTexture::eUSE6_COLOR : -1;
    }
}

void SetColours(VXMaterial* source, KFbxMaterial& material) {
    float c[3];
    // Each colour is set only when the host gives it. Otherwise the material keeps the toolkit's
    // default.
    if (GetColour(source, kVXMaterialAmbient, c)) material.SetAmbient(c[0], c[1], c[2]);
    if (GetColour(source, kVXMaterialDiffuse, c)) material.SetDiffuse(c[0], c[1], c[2]);
    if (GetColour(source, kVXMaterialSpecular, c)) material.SetSpecular(c[0], c[1], c[2]);
    if (GetColour(source, kVXMaterialEmissive, c)) material.SetEmissive(c[0], c[1], c[2]);
}

// A value the host lacks keeps the material's default (an opacity of 0 for
// a material without one would make it invisible).
void SetScalars(VXMaterial* source, KFbxMaterial& material) {
    float f = 0.0f;
    if (GetFloat(source, kVXMaterialOpacity, f)) material.SetOpacity(f);
    if (GetFloat(source, kVXMaterialShininess, f)) material.SetShininess(f);
    if (GetFloat(source, kVXMaterialReflectivity, f)) material.SetReflectivity(f);
}

void SetPlacement(VXMaterial* source, uint32_t channel, KFbxTexture& texture,
                  const FDValueFunctorBase& toDegrees) {
    // The starting values match the texture's own defaults: no offset, no angle, scale 1 on both
    // axes.
    float u = 0.0f, v = 0.0f, angle = 0.0f, su = 1.0f, sv = 1.0f;
    GetFloat(source, VXTextureValue(channel, kVXTextureOffsetU), u);
    GetFloat(source, VXTextureValue(channel, kVXTextureOffsetV), v);
    GetFloat(source, VXTextureValue(channel, kVXTextureAngle), angle);
    GetFloat(source, VXTextureValue(channel, kVXTextureScaleU), su);
    GetFloat(source, VXTextureValue(channel, kVXTextureScaleV), sv);
    // The third component stays 0 for translation and 1 for scaling. Rotation is only about Z,
    // converted by toDegrees; 0.5236 radians becomes about 30.
    texture.SetDefaultT(u, v, 0.0);
    texture.SetDefaultR(0.0, 0.0, toDegrees.ApplyFloat(angle));
    texture.SetDefaultS(su, sv, 1.0);
}

}  // namespace

// Materials ------------------------------------------------------------------------------------

FDStatus FBXExporter::MaterialOf(VXMaterial* material, KFbxMaterial*& result) {
    // One toolkit material is made per host material, and it is shared by every mesh and polygon
    // that uses it.
    const auto known = mMaterials.find(material);
    if (known != mMaterials.end()) {
        result = known->second;
        return FDStatus::Ok();
    }
    FDStatus status = ExportMaterial(material, result);
    // Only successes are cached, so a failed material is tried again on its next use.
    if (status.ok) mMaterials.emplace(material, result);
    return status;
}

FDStatus FBXExporter::ExportMaterial(VXMaterial* source, KFbxMaterial*& result) {
    // The lambda supplies the candidate name: the host's name, or "Default" when that is empty.
    // The material is created with the name Unique returns.
    const std::string& name = mMaterialNames.Unique(source, [source] {
        const std::string hostName = Utf8(source->name);
        return hostName.empty() ? std::string("Default") : hostName;
    });
    result = mManager->CreateKFbxMaterial(name.c_str());
    if (result == nullptr) return ExportToolkitError(__LINE__);
    SetColours(source, *result);
    SetScalars(source, *result);
    // Defaults are read after SetColours and SetScalars. Each animated channel therefore starts
    // from the exported value, or from the toolkit default where the host had none.
    const KgeRGBVector emissive = result->GetEmissive(), ambient = result->GetAmbient(),
                       diffuse = result->GetDiffuse(), specular = result->GetSpecular();
    const KFbxMaterial& m = *result;
    const FDChannel kChannels[] = {
        {kVXMaterialOpacity, "Opacity", nullptr, false, &mIdentity, {m.GetOpacity()}},
        {kVXMaterialReflectivity,
         "Reflectivity",
         nullptr,
         false,
         &mIdentity,
         {m.GetReflectivity()}},
        {kVXMaterialShininess, "Shininess", nullptr, false, &mIdentity, {m.GetShininess()}},
        {kVXMaterialEmissive,
         "Emissive",
         nullptr,
         true,
         &mIdentity,
         {emissive[0], emissive[1], emissive[2]}},
        {kVXMaterialAmbient,
         "Ambient",
         nullptr,
         true,
         &mIdentity,
         {ambient[0], ambient[1], ambient[2]}},
        {kVXMaterialDiffuse,
         "Diffuse",
         nullptr,
         true,
         &mIdentity,
         {diffuse[0], diffuse[1], diffuse[2]}},
        {kVXMaterialSpecular,
         "Specular",
         nullptr,
         true,
         &mIdentity,
         {specular[0], specular[1], specular[2]}},
    };
    // The first channel that fails stops the material; those after it are not animated.
    for (const FDChannel& channel : kChannels) {
        FDStatus status = AnimateChannel(source, *result, channel);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

// Textures -------------------------------------------------------------------------------------

FDStatus FBXExporter::TextureOf(VXMaterial* material, uint32_t channel, KFbxTexture*& result) {
    // The key is the material and the channel together. Two channels of one material get separate
    // textures, while a repeated pair reuses the first.
    const auto key = std::make_pair(static_cast<const VXMaterial*>(material), channel);
    const auto known = mTextures.find(key);
    if (known != mTextures.end()) {
        result = known->second;
        return FDStatus::Ok();
    }
    FDStatus status = ExportTexture(material, channel, result);
    if (status.ok) mTextures.emplace(key, result);
    return status;
}

FDStatus FBXExporter::ExportTexture(VXMaterial* source, uint32_t channel, KFbxTexture*& result) {
    vx_STRING file;
    // A channel with no path is a host error. LayTextures asks only for channels that have one.
    if (!HasTexture(source, channel, file)) return ExportHostError(__LINE__);
    // The texture is created with a placeholder name and renamed once its path is known.
    result = mManager->CreateKFbxTexture("temp");
    if (result == nullptr) return ExportToolkitError(__LINE__);
    // Textures are found by name in files: each gets a name of its own.
    const std::string path = Utf8(file);
    const std::string& name = mTextureNames.Unique(result, [&path] {
        // The base name is whatever follows the last slash or backslash; "maps\wood.png" gives
        // "wood.png". A path without a separator is used whole.
        const size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    });
    result->SetName(name.c_str(), true);
    result->SetFileName(path.c_str());
    const int use = TextureUseOf(channel);
    if (use >= 0) result->SetTextureTypeUse(static_cast<KFbxTexture::ETextureUse6>(use));
    int32_t flags = 0;
    GetInt(source, VXTextureValue(channel, kVXTextureFlags), flags);
    // Bit 1 clamps U and bit 2 clamps V, otherwise each repeats. Flags 9, for example, give
    // clamped U, repeating V and modulate blending.
    result->SetWrapMode((flags & 1) != 0 ? KFbxTexture::eCLAMP : KFbxTexture::eREPEAT,
                        (flags & 2) != 0 ? KFbxTexture::eCLAMP : KFbxTexture::eREPEAT);
    if ((flags & 8) != 0) result->SetBlendMode(KFbxTexture::eMODULATE);
    // Placement is set before the defaults are read back, so the keyed curves start from the
    // host's placement.
    SetPlacement(source, channel, *result, mRadianToGrad);
    // The host keeps the angle in radians, the texture in degrees.
    const KgeTVector t = result->GetDefaultT(), r = result->GetDefaultR(),
                     s = result->GetDefaultS();
    // Each placement value gets its own curve: U to component X and V to Y. All three defaults are
    // given so that a newly made vector channel starts at the texture's current values.
    const FDChannel kChannels[] = {
        {VXTextureValue(channel, kVXTextureOffsetU),
         "Translation",
         "X",
         false,
         &mIdentity,
         {t[0], t[1], t[2]}},
        {VXTextureValue(channel, kVXTextureOffsetV),
         "Translation",
         "Y",
         false,
         &mIdentity,
         {t[0], t[1], t[2]}},
        {VXTextureValue(channel, kVXTextureAngle),
         "Rotation",
         "Z",
         false,
         &mRadianToGrad,
         {r[0], r[1], r[2]}},
        {VXTextureValue(channel, kVXTextureScaleU),
         "Scaling",
         "X",
         false,
         &mIdentity,
         {s[0], s[1], s[2]}},
        {VXTextureValue(channel, kVXTextureScaleV),
         "Scaling",
         "Y",
         false,
         &mIdentity,
         {s[0], s[1], s[2]}},
    };
    for (const FDChannel& c : kChannels) {
        FDStatus status = AnimateChannel(source, *result, c);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

// Material and texture layers of a mesh -----------------------------------------------------------

namespace {

// The number of leading layers with texture coordinates.
int UVLayerCount(const KFbxMesh& mesh) {
    // Counting stops at the first layer without texture coordinates. Layers with, without and with
    // UVs count 1.
    int count = 0;
    while (count < mesh.GetLayerCount() && mesh.GetLayer(count)->GetUVs() != nullptr) ++count;
    return count;
}

KFbxLayer* LayerAt(KFbxMesh& mesh, int index) {
    // Layers are created until the index exists. A failed creation gives null, which callers
    // report as a toolkit error.
    while (mesh.GetLayerCount() <= index)
        if (mesh.CreateLayer() < 0) return nullptr;
    return mesh.GetLayer(index);
}

// The texture element of a layer, made on first use: one index for the whole
// mesh, or one per polygon (-1, no texture, until a polygon gets one).
KFbxLayerElementTexture* TextureElement(KFbxLayer& layer, int polygons) {
    if (KFbxLayerElementTexture* existing = layer.GetTextures(); existing != nullptr)
        return existing;
    KFbxLayerElementTexture* element = layer.CreateTextures();
    if (element == nullptr) return nullptr;
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    // A negative polygon count means one index, 0, for the whole mesh. Otherwise there is one
    // index per polygon, each starting at -1; 4 polygons give -1, -1, -1, -1.
    const bool whole = polygons < 0;
    element->SetMappingMode(whole ? KFbxLayerElement::eALL_SAME : KFbxLayerElement::eBY_POLYGON);
    auto& indices = element->GetIndexArray();
    indices.Reserve(whole ? 1 : polygons);
    for (int i = 0; i < (whole ? 1 : polygons); ++i) indices.Add(whole ? 0 : -1);
    return element;
}

}  // namespace

FDStatus FBXExporter::LayTextures(VXMaterial* material, KFbxMesh& mesh, int polygon, int polygons) {
    const int uvLayers = UVLayerCount(mesh);
    // Each entry marks a UV set that has already claimed the layer of its own index.
    std::vector<bool> used(static_cast<size_t>(uvLayers), false);
    int spare = uvLayers;
    for (uint32_t t = 0; t < kVXTextureChannels; ++t) {
        vx_STRING file;
        if (!HasTexture(material, t, file)) continue;
        KFbxTexture* texture = nullptr;
        FDStatus status = TextureOf(material, t, texture);
        if (!status.ok) return status;
        int32_t uvSet = 0;
        GetInt(material, VXTextureValue(t, kVXTextureMapChannel), uvSet);
        // The UV set is kept in range; -1 becomes 0.
        uvSet = std::clamp<int32_t>(uvSet, 0, static_cast<int32_t>(kVXMaxMapChannel));
        if (used.size() <= static_cast<size_t>(uvSet)) used.resize(static_cast<size_t>(uvSet) + 1);
        // The first texture on a UV set uses layer uvSet, and later ones take spare layers after
        // the UV layers. With 2 UV layers, textures on sets 0, 0 and 1 go to layers 0, 2 and 1.
        int layerIndex = spare;
        if (!used[static_cast<size_t>(uvSet)]) {
            used[static_cast<size_t>(uvSet)] = true;
            layerIndex = uvSet;
        } else {
            ++spare;
        }
        KFbxLayer* layer = LayerAt(mesh, layerIndex);
        KFbxLayerElementTexture* element = layer ? TextureElement(*layer, polygons) : nullptr;
        if (element == nullptr) return ExportToolkitError(__LINE__);
        // A texture is added to the mesh only once, however many polygons or layers use it.
        if (mesh.GetTextureIndex(texture) < 0) mesh.AddTexture(texture);
        // The new direct entry's index is stored for the given polygon. For the whole mesh
        // (polygon -1) the single index stays 0.
        const int entry = element->GetDirectArray().Add(texture);
        if (polygon >= 0 && polygon < element->GetIndexArray().GetCount())
            element->GetIndexArray()[polygon] = entry;
    }
    return FDStatus::Ok();
}

FDStatus FBXExporter::ExportMaterials(const VXMeshRecord& r, KFbxMesh& mesh) {
    const bool perPolygon = r.polygonMaterials != nullptr;
    // A mesh with neither per-polygon nor whole-mesh material gets no material layer.
    if (!perPolygon && r.material == nullptr) return FDStatus::Ok();
    KFbxLayer* layer = LayerAt(mesh, 0);
    KFbxLayerElementMaterial* element = layer != nullptr ? layer->CreateMaterials() : nullptr;
    if (element == nullptr) return ExportToolkitError(__LINE__);
    element->SetMappingMode(perPolygon ? KFbxLayerElement::eBY_POLYGON
                                       : KFbxLayerElement::eALL_SAME);
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    const int polygons = perPolygon ? static_cast<int>(r.polygonCount) : 1;
    element->GetDirectArray().Reserve(polygons);
    element->GetIndexArray().Reserve(polygons);
    for (int p = 0; p < polygons; ++p) {
        VXMaterial* source = perPolygon ? r.polygonMaterials[p] : r.material;
        // A null material falls back to the scene's default material. When that is also null, the
        // export stops with a host error.
        if (source == nullptr) source = VXScene::DefaultMaterial::Call(mScene);
        KFbxMaterial* material = nullptr;
        FDStatus status =
            source != nullptr ? MaterialOf(source, material) : ExportHostError(__LINE__);
        if (!status.ok) return status;
        if (mesh.GetMaterialIndex(material) < 0) mesh.AddMaterial(material);
        // Each polygon appends its material to the direct array and that entry's index to the
        // index array, so index p points to entry p.
        element->GetIndexArray().Add(element->GetDirectArray().Add(material));
        // Textures are laid per polygon with its index, or once for the whole mesh with -1 for
        // both values.
        status = LayTextures(source, mesh, perPolygon ? p : -1, perPolygon ? polygons : -1);
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}
