// Host materials of mesh polygons, with their textures.
#include <algorithm>
#include <map>

#include "plugin/fbximporter.h"
#include "plugin/fbximporterinternal.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxtexture.h"

namespace {

// The host texture channel of each "TextureTypeUse": colour 0, spherical
// reflection 6, sphere map 7, shadow and light maps 3, bump map 1.
constexpr int kChannelOfUse[KFbxTexture::eUSE6_COUNT] = {0, 6, 7, 3, 3, 1};

// The host takes single floats, so the double is narrowed before its address is passed.
bool SetFloat(VXMaterial& material, uint32_t number, double value) {
    const float f = static_cast<float>(value);
    return VXMaterial::SetValue::Call(&material, number, &f, kVXTypeFloat) != 0;
}

bool SetColour(VXMaterial& material, uint32_t number, const KgeRGBVector& colour) {
    const POINT3D c = ToPoint(colour);
    const float values[3] = {c.x, c.y, c.z};
    return VXMaterial::SetValue::Call(&material, number, values, kVXTypeInt) != 0;
}

bool SetInt(VXMaterial& material, uint32_t number, int32_t value) {
    return VXMaterial::SetValue::Call(&material, number, &value, kVXTypeInt) != 0;
}

// Bit 0: clamped in U; bit 1: clamped in V; bit 3: modulating blend.
int32_t TextureFlags(const KFbxTexture& texture) {
    // Example: a texture clamped in U with a modulating blend gives 1 | 8 = 9.
    int32_t flags = 0;
    if (texture.GetWrapModeU() == KFbxTexture::eCLAMP) flags |= 1;
    if (texture.GetWrapModeV() == KFbxTexture::eCLAMP) flags |= 2;
    if (texture.GetBlendMode() == KFbxTexture::eMODULATE) flags |= 8;
    return flags;
}

}  // namespace

FDStatus FBXImporter::AssignDefaultMaterial(VXMesh& host, size_t count) {
    if (count == 0) return FDStatus::Ok();
    VXMaterial* defaultMaterial = VXScene::DefaultMaterial::Call(mScene);
    // Every one of the first `count` polygons gets the same default material pointer.
    std::fill_n(host.polygonMaterials, count, defaultMaterial);
    return FDStatus::Ok();
}

FDStatus FBXImporter::AssignMaterials(VXMesh& host, size_t polygons) {
    if (host.polygonMaterials == nullptr) return FDStatus::Ok();
    // Without materials (no records made) every polygon takes the default one.
    if (mPolygons.empty())
        return AssignDefaultMaterial(host, std::min<size_t>(host.polygonCount, polygons));
    // Polygons with equal records share one host material: a mesh of a
    // million polygons in one material makes one material, not a million.
    std::map<PolygonRecord, VXMaterial*> made;
    // The default material is fetched from the scene only once, and only if some polygon has no
    // material.
    VXMaterial* defaultMaterial = nullptr;
    bool haveDefault = false;
    const PolygonRecord* last = nullptr;
    VXMaterial* lastMaterial = nullptr;
    // Polygons beyond the shorter of the two counts are not written here.
    const size_t count = std::min<size_t>(host.polygonCount, mPolygons.size());
    for (size_t p = 0; p < count; ++p) {
        const PolygonRecord& record = mPolygons[p];
        if (record.material == nullptr) {
            if (!haveDefault) defaultMaterial = VXScene::DefaultMaterial::Call(mScene);
            haveDefault = true;
            host.polygonMaterials[p] = defaultMaterial;
            continue;
        }
        // Runs of equal records reuse the last material without a map lookup. Example: records A A
        // B A make two materials, with A reused from the last record, then B made, then A found in
        // the map.
        if (last == nullptr || !(*last == record)) {
            const auto it = made.find(record);
            if (it != made.end()) {
                lastMaterial = it->second;
            } else {
                FDStatus status = MakeMaterial(record, lastMaterial);
                if (!status.ok) return status;
                made.emplace(record, lastMaterial);
            }
            last = &record;
        }
        host.polygonMaterials[p] = lastMaterial;
    }
    return FDStatus::Ok();
}

FDStatus FBXImporter::MakeMaterial(const PolygonRecord& record, VXMaterial*& material) {
    material = VXScene::CreateMaterial::Call(mScene);
    if (material == nullptr) return HostError(__LINE__);
    // The host material is named after the source material's GetNameOnly, converted to UTF-16.
    material->name.Set(record.material->GetNameOnly().Buffer());
    FDStatus status = SetMaterialValues(*record.material, *material);
    if (!status.ok) return status;
    status = AnimateMaterial(*record.material, *material);
    // Textures are applied in record order, and the first failure ends the loop. record.channels
    // is indexed alongside record.textures.
    for (size_t i = 0; status.ok && i < record.textures.size(); ++i) {
        KFbxTexture& texture = *record.textures[i];
        const int use = texture.GetTextureTypeUse();
        // A texture whose "TextureTypeUse" falls outside kChannelOfUse is left off the material.
        if (use < 0 || use >= KFbxTexture::eUSE6_COUNT) continue;
        const auto channel = static_cast<uint32_t>(kChannelOfUse[use]);
        status = SetTextureValues(texture, channel, record.channels[i], *material);
        if (status.ok) status = AnimateTexture(texture, channel, *material);
    }
    return status;
}

FDStatus FBXImporter::SetMaterialValues(KFbxMaterial& source, VXMaterial& material) {
    // The && chain stops at the first value the host refuses, so later values are not set.
    const bool set = SetColour(material, kVXMaterialAmbient, source.GetAmbient()) &&
                     SetColour(material, kVXMaterialDiffuse, source.GetDiffuse()) &&
                     SetColour(material, kVXMaterialSpecular, source.GetSpecular()) &&
                     SetColour(material, kVXMaterialEmissive, source.GetEmissive()) &&
                     SetFloat(material, kVXMaterialOpacity, source.GetOpacity()) &&
                     SetFloat(material, kVXMaterialShininess, source.GetShininess()) &&
                     SetFloat(material, kVXMaterialReflectivity, source.GetReflectivity());
    return set ? FDStatus::Ok() : HostError(__LINE__);
}

FDStatus FBXImporter::SetTextureValues(KFbxTexture& texture, uint32_t channel, uint32_t mapChannel,
                                       VXMaterial& material) {
    // The file name is converted to UTF-16 through vx_STRING's UTF-8 decoding, with the Latin-1
    // fallback for invalid bytes.
    const vx_STRING file(texture.GetFileName());
    const KgeTVector t = texture.GetDefaultT();
    const KgeTVector r = texture.GetDefaultR();
    const KgeTVector s = texture.GetDefaultS();
    // The host keeps the texture's angle in radians.
    const float angle = mGradToRadian.ApplyFloat(static_cast<float>(r[2]));
    // Translation X and Y become the U and V offsets, rotation Z becomes the angle, and scaling X
    // and Y become the U and V scales. These are the same components that AnimateTexture keys.
    const bool set =
        VXMaterial::SetValue::Call(&material, VXTextureValue(channel, kVXTextureFile),
                                   file.GetBuffer(), kVXTypeText) != 0 &&
        SetInt(material, VXTextureValue(channel, kVXTextureMapChannel),
               static_cast<int32_t>(mapChannel)) &&
        SetInt(material, VXTextureValue(channel, kVXTextureFlags), TextureFlags(texture)) &&
        SetFloat(material, VXTextureValue(channel, kVXTextureOffsetU), t[0]) &&
        SetFloat(material, VXTextureValue(channel, kVXTextureOffsetV), t[1]) &&
        SetFloat(material, VXTextureValue(channel, kVXTextureAngle), angle) &&
        SetFloat(material, VXTextureValue(channel, kVXTextureScaleU), s[0]) &&
        SetFloat(material, VXTextureValue(channel, kVXTextureScaleV), s[1]);
    return set ? FDStatus::Ok() : HostError(__LINE__);
}
