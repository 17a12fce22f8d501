// The COLLADA writer's materials, effects and images, geometries, cameras
// and lights.
#include <cstring>

#include "io/kfbxwritercolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"

namespace kcollada {

namespace {

// The material or texture object of polygon p through a material or texture
// element (null for none). Indices number the mesh's own list unless the
// element has a direct array of its own.
template <class E, class Object>
Object* PolygonObject(KFbxMesh& mesh, const E* e, int p, Object* (KFbxGeometry::*listed)(int),
                      int listCount) {
    // Without an element (or one that maps nothing) the mesh's first object
    // applies, as when the scene is drawn.
    if (!e || e->GetMappingMode() == KFbxLayerElement::eNONE)
        return listCount > 0 ? (mesh.*listed)(0) : nullptr;
    // Mapping by polygon reads entry p; any other mapping mode reads entry 0, so one object
    // applies to every polygon.
    int item = e->GetMappingMode() == KFbxLayerElement::eBY_POLYGON ? p : 0;
    const auto& direct = e->GetDirectArray();
    const auto& index = e->GetIndexArray();
    int v = item;
    // With direct reference the entry itself is the value index; otherwise it goes through the
    // index array, and an entry past that array yields null.
    if (e->GetReferenceMode() != KFbxLayerElement::eDIRECT) {
        if (item >= index.GetCount()) return nullptr;
        v = index[item];
    }
    if (v < 0) return nullptr;
    // Direct and index-to-direct references read the element's own direct array when it has
    // entries; pure index reference, or an empty direct array, reads the mesh's own list.
    bool throughDirect = e->GetReferenceMode() != KFbxLayerElement::eINDEX && !direct.IsEmpty();
    if (throughDirect) return v < direct.GetCount() ? direct[v] : nullptr;
    return v < listCount ? (mesh.*listed)(v) : nullptr;
}

KFbxMaterial* PolygonMaterial(KFbxMesh& mesh, int p) {
    // Only layer 0 decides materials and textures.
    KFbxLayer* layer = mesh.GetLayer(0);
    return PolygonObject(mesh, layer ? layer->GetMaterials() : nullptr, p,
                         &KFbxGeometry::GetMaterial, mesh.GetMaterialCount());
}

KFbxTexture* PolygonTexture(KFbxMesh& mesh, int p) {
    KFbxLayer* layer = mesh.GetLayer(0);
    return PolygonObject(mesh, layer ? layer->GetTextures() : nullptr, p, &KFbxGeometry::GetTexture,
                         mesh.GetTextureCount());
}

bool AddMaterial(WriteContext& c, KFbxMaterial* m) {
    // Null and already-collected materials count as success, so duplicates across meshes and the
    // scene keep one index.
    if (!m || c.MaterialIndex(m) >= 0) return true;
    // mMaterialTextures grows with mMaterials so both share an index, starting with no texture.
    return c.AddMaterial(m) && c.mMaterialTextures.Add(nullptr) >= 0;
}

// Pairs each material with the texture its polygons carry.
bool PairTextures(WriteContext& c, KFbxMesh& mesh) {
    bool unpaired = false;
    // The first texture seen on a material's polygons becomes its texture; any later different
    // texture, or a texture on a polygon without a written material, only raises the warning.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        KFbxTexture* t = PolygonTexture(mesh, p);
        if (!t) continue;
        KFbxMaterial* m = PolygonMaterial(mesh, p);
        int i = c.MaterialIndex(m);
        if (i < 0) {
            unpaired = true;
            continue;
        }
        if (!c.mMaterialTextures[i]) c.mMaterialTextures[i] = t;
        if (c.mMaterialTextures[i] != t) unpaired = true;
        // The texture joins the image list even when it conflicts with the material's pairing.
        if (c.TextureIndex(t) < 0 && !c.AddTexture(t)) return false;
    }
    if (unpaired)
        c.Warn("Mesh of \"%s\": textures not carried by exactly one material each are left out",
               mesh.GetNode() ? mesh.GetNode()->GetNameOnly().Buffer() : "");
    return true;
}

void Color(Output& out, const char* slot, const KgeRGBVector& rgb, double alpha = 1.0) {
    out << "<" << slot << "><color>" << rgb[0] << " " << rgb[1] << " " << rgb[2] << " " << alpha
        << "</color></" << slot << ">\n";
}

void Float(Output& out, const char* slot, double value) {
    out << "<" << slot << "><float>" << value << "</float></" << slot << ">\n";
}

const char* ShadingModel(const KFbxMaterial& m) {
    // Comparison is exact, so any other shading model name is written as phong.
    for (const char* model : {"phong", "blinn", "lambert", "constant"})
        if (!strcmp(m.GetShadingModel(), model)) return model;
    return "phong";
}

void WriteEffect(WriteContext& c, int i) {
    Output& out = c.mOut;
    KFbxMaterial& m = *c.mMaterials[i];
    KFbxTexture* t = c.mMaterialTextures[i];
    out << "<effect id=\"effect-" << i << "\"><profile_COMMON>\n";
    if (t) {
        int image = c.TextureIndex(t);
        out << "<newparam sid=\"surface-" << i << "\"><surface type=\"2D\"><init_from>image-"
            << image << "</init_from></surface></newparam>\n"
            << "<newparam sid=\"sampler-" << i << "\"><sampler2D><source>surface-" << i
            << "</source></sampler2D></newparam>\n";
    }
    const char* model = ShadingModel(m);
    out << "<technique sid=\"common\"><" << model << ">\n";
    Color(out, "emission", m.GetEmissive());
    // A constant effect takes only emission; lambert gets ambient and diffuse but no specular or
    // shininess, which phong and blinn also get.
    if (strcmp(model, "constant") != 0) {
        Color(out, "ambient", m.GetAmbient());
        if (t)
            out << "<diffuse><texture texture=\"sampler-" << i
                << "\" texcoord=\"UVSET0\"/></diffuse>\n";
        else
            Color(out, "diffuse", m.GetDiffuse());
    }
    if (!strcmp(model, "phong") || !strcmp(model, "blinn")) {
        Color(out, "specular", m.GetSpecular());
        // Shininess is multiplied by KFbxMaterial::kShininessScale before writing.
        Float(out, "shininess", m.GetShininess() * KFbxMaterial::kShininessScale);
    }
    Float(out, "reflectivity", m.GetReflectivity());
    // With A_ONE and a white transparent colour, the transparency float alone carries the
    // material's opacity.
    out << "<transparent opaque=\"A_ONE\"><color>1 1 1 1</color></transparent>\n";
    Float(out, "transparency", m.GetOpacity());
    out << "</" << model << ">\n";
    // The diffuse slot holds the texture; the colour beside it is kept here.
    if (t) {
        KgeRGBVector d = m.GetDiffuse();
        out << "<extra><technique profile=\"NORVEX\"><diffuse_color>" << d[0] << " " << d[1] << " "
            << d[2] << "</diffuse_color></technique></extra>\n";
    }
    out << "</technique></profile_COMMON></effect>\n";
}

}  // namespace

KFbxMaterial* PolygonMaterialOf(KFbxMesh& mesh, int p) {
    return PolygonMaterial(mesh, p);
}

// With materials off nothing is collected, so every MaterialIndex is -1 and geometry is written
// without materials; mesh materials come first in node order, then any remaining scene materials.
bool CollectMaterials(WriteContext& c) {
    if (!c.mOptions.GetOption(KStreamOptionsFbx::eMaterials)) return true;
    for (KFbxNode* node : c.mNodes) {
        KFbxMesh* mesh = node->GetMesh();
        if (!mesh) continue;
        for (int i = 0; i < mesh->GetMaterialCount(); ++i)
            if (!AddMaterial(c, mesh->GetMaterial(i))) return false;
        // Textures are paired only when materials are exported, since a texture reaches the
        // document only through a material's effect.
        if (c.mOptions.GetOption(KStreamOptionsFbx::eTextures) && !PairTextures(c, *mesh))
            return false;
    }
    for (int i = 0; i < c.mScene.GetMaterialCount(); ++i)
        if (!AddMaterial(c, c.mScene.GetMaterial(i))) return false;
    return true;
}

void WriteImagesEffectsMaterials(WriteContext& c) {
    Output& out = c.mOut;
    if (!c.mTextures.IsEmpty()) {
        out << "<library_images>\n";
        for (int i = 0; i < c.mTextures.GetCount(); ++i) {
            KFbxTexture& t = *c.mTextures[i];
            // The relative file name is preferred when it is not empty.
            const char* file = *t.GetRelativeFileName() ? t.GetRelativeFileName() : t.GetFileName();
            out << "<image id=\"image-" << i << "\" name=\"";
            out.Escaped(t.GetNameOnly().Buffer()) << "\"><init_from>";
            out.Escaped(file) << "</init_from></image>\n";
        }
        out << "</library_images>\n";
    }
    if (c.mMaterials.IsEmpty()) return;
    out << "<library_effects>\n";
    // Effect i, material i and the effect it instantiates all share the collected material's
    // index.
    for (int i = 0; i < c.mMaterials.GetCount(); ++i) WriteEffect(c, i);
    out << "</library_effects>\n<library_materials>\n";
    for (int i = 0; i < c.mMaterials.GetCount(); ++i) {
        out << "<material id=\"material-" << i << "\" name=\"";
        out.Escaped(c.mMaterials[i]->GetNameOnly().Buffer())
            << "\"><instance_effect url=\"#effect-" << i << "\"/></material>\n";
    }
    out << "</library_materials>\n";
}

void WriteBindMaterial(WriteContext& c, KFbxMesh& mesh) {
    Output& out = c.mOut;
    bool any = false;
    for (int i = 0; i < c.mMaterials.GetCount(); ++i) {
        // Only materials the mesh lists are bound; the symbol equals the material id that
        // WritePrimitive puts in each primitive's material attribute.
        if (mesh.GetMaterialIndex(c.mMaterials[i]) < 0) continue;
        out << (any ? "" : "<bind_material><technique_common>\n");
        any = true;
        out << "<instance_material symbol=\"material-" << i << "\" target=\"#material-" << i
            << "\"><bind_vertex_input semantic=\"UVSET0\" input_semantic=\"TEXCOORD\" "
               "input_set=\"0\"/></instance_material>\n";
    }
    if (any) out << "</technique_common></bind_material>\n";
}

}  // namespace kcollada
