// Materials to glTF's metallic-roughness materials.
//
//   base colour     the diffuse colour, alpha the opacity;
//   alpha mode      OPAQUE at opacity 1, BLEND below (the opacity is a
//                   uniform transparency, not a cut-out);
//   emissive        the emissive colour, each component clamped to 0..1
//                   (glTF's range);
//   metallic        0: the materials of these files are dielectric
//                   Lambert/Phong surfaces;
//   roughness       from the Phong exponent n ("Shininess", 0..128):
//                   a Blinn-Phong lobe of exponent n matches a microfacet
//                   distribution of width alpha = sqrt(2 / (n + 2)), and
//                   glTF's roughness r has alpha = r^2, so
//                       r = (2 / (n + 2))^(1/4)
//                   (n = 0 gives 1, the default 6.4 gives 0.70, 128 gives
//                   0.35); a "lambert" material has no highlight: r = 1.
// The ambient and specular colours, the reflectivity, the shininess and the
// shading model have no glTF counterpart and go into the material's extras.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gltf/kgltfinternal.h"
#include "gltf/kgltfwriter.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxtexture.h"

namespace {

tinygltf::Value ColorValue(const KgeRGBVector& c) {
    tinygltf::Value::Array a;
    for (int i = 0; i < 3; ++i) a.push_back(tinygltf::Value(c.mData[i]));
    return tinygltf::Value(std::move(a));
}

double Unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

bool IsLambert(const char* model) {
    return strcasecmp(model, "lambert") == 0;
}

void MaterialExtras(KFbxMaterial& m, tinygltf::Material& out) {
    tinygltf::Value::Object extras;
    extras["ambient"] = ColorValue(m.GetAmbient());
    extras["specular"] = ColorValue(m.GetSpecular());
    extras["reflectivity"] = tinygltf::Value(m.GetReflectivity());
    extras["shininess"] = tinygltf::Value(m.GetShininess() * KFbxMaterial::kShininessScale);
    extras["shadingModel"] = tinygltf::Value(std::string(m.GetShadingModel()));
    out.extras = tinygltf::Value(std::move(extras));
}

void FillMaterial(KFbxMaterial& m, tinygltf::Material& out) {
    out.name = m.GetNameOnly().Buffer();
    KgeRGBVector diffuse = m.GetDiffuse(), emissive = m.GetEmissive();
    double opacity = m.GetOpacity();
    out.pbrMetallicRoughness.baseColorFactor = {Unit(diffuse.mData[0]), Unit(diffuse.mData[1]),
                                                Unit(diffuse.mData[2]), opacity};
    out.alphaMode = opacity < 1.0 ? "BLEND" : "OPAQUE";
    out.emissiveFactor = {Unit(emissive.mData[0]), Unit(emissive.mData[1]),
                          Unit(emissive.mData[2])};
    out.pbrMetallicRoughness.metallicFactor = 0.0;
    out.pbrMetallicRoughness.roughnessFactor =
        IsLambert(m.GetShadingModel()) ? 1.0 : KGltfRoughness(m.GetShininess());
    MaterialExtras(m, out);
}

}  // namespace

double KGltfRoughness(double shininess) {
    double n = Unit(shininess) * KFbxMaterial::kShininessScale;
    return std::pow(2.0 / (n + 2.0), 0.25);
}

int KGltfMaterialOf(KGltfContext& c, KFbxMaterial* material, KFbxTexture* texture) {
    if (!material && !texture) return -1;
    std::pair<const void*, const void*> key(material, texture);
    auto found = c.mMaterials.find(key);
    if (found != c.mMaterials.end()) return found->second;
    tinygltf::Material out;
    if (material) {
        FillMaterial(*material, out);
    } else {
        out.name = "texture";
        out.pbrMetallicRoughness.metallicFactor = 0.0;
    }
    KGltfAttachTexture(c, texture, out);
    c.mModel.materials.push_back(std::move(out));
    int index = int(c.mModel.materials.size()) - 1;
    c.mMaterials[key] = index;
    return index;
}
