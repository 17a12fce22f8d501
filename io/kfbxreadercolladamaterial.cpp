// The COLLADA reader's materials (through their profile_COMMON effects and
// the sampler2D, surface and image chain of their colour texture), cameras
// and lights.
#include <cstring>

#include "io/kfbxcolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace kcollada {

namespace {

// Answers an empty string rather than null when the node has no id, so the result can go straight
// into the "%s" of warnings and failures.
const char* IdOf(const xmlNode* n) {
    return Attr(n, "id") ? Attr(n, "id") : "";
}

// Copies text into buffer without its leading and trailing spaces, tabs and line breaks, and
// answers buffer. Text longer than size - 1 characters is cut there. Example: "  img1\n" skips two
// spaces, strlen gives 5, and the trailing newline brings n to 4, giving "img1".
const char* Trimmed(const char* text, char* buffer, size_t size) {
    while (*text == ' ' || *text == '\n' || *text == '\t' || *text == '\r') ++text;
    size_t n = strlen(text);
    while (n && (text[n - 1] == ' ' || text[n - 1] == '\n' || text[n - 1] == '\t' ||
                 text[n - 1] == '\r'))
        --n;
    // The length is clamped so the terminating zero always fits in buffer.
    n = n < size - 1 ? n : size - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return buffer;
}

// The <newparam> of that sid in the effect (at effect or profile level).
const xmlNode* NewParam(const xmlNode* effect, const xmlNode* profile, const char* sid) {
    // The profile is searched before the effect, so a profile-level newparam wins over an
    // effect-level one with the same sid. The first match in document order is answered, and null
    // when neither scope has one.
    for (const xmlNode* scope : {profile, effect})
        for (const xmlNode* p = Child(scope, "newparam"); p; p = NextNamed(p, "newparam"))
            if (Attr(p, "sid") && !strcmp(Attr(p, "sid"), sid)) return p;
    return nullptr;
}

// The <image> a <texture texture="..."> reaches: sampler2D, then surface, then
// image; or an image named directly.
const xmlNode* TextureImage(ReadContext& c, const xmlNode* effect, const xmlNode* profile,
                            const char* sampler) {
    // The one sid buffer serves both lookups, so references longer than 255 characters are cut.
    char sid[256];
    const xmlNode* param = NewParam(effect, profile, sampler);
    // When the named param is a sampler2D, its source names a surface param, and that surface's
    // init_from names the image id.
    const xmlNode* source = Path(param, "sampler2D/source");
    if (source) {
        param = NewParam(effect, profile, Trimmed(Text(source), sid, sizeof sid));
        const xmlNode* init = Path(param, "surface/init_from");
        if (init) return c.mIds.Find(Trimmed(Text(init), sid, sizeof sid), "image");
    }
    // Without a sampler2D source or a surface init_from, the texture attribute itself is taken as
    // an image id. Example: texture="s" whose sampler2D source is "f", whose surface init_from is
    // "img1", reaches the image "img1".
    return c.mIds.Find(sampler, "image");
}

// The file an image names, "file://" taken off.
void ImagePath(const xmlNode* image, KString& path) {
    // Paths longer than 4095 characters are cut by Trimmed.
    char buffer[4096];
    const char* file = Trimmed(Text(Child(image, "init_from")), buffer, sizeof buffer);
    if (!strncmp(file, "file://", 7)) file += 7;
    path = file;
}

KFbxTexture* MakeTexture(ReadContext& c, const xmlNode* image) {
    // The image's name is used when present and non-empty; otherwise its id is used.
    const char* name =
        Attr(image, "name") && *Attr(image, "name") ? Attr(image, "name") : IdOf(image);
    KFbxTexture* texture = c.mManager.CreateKFbxTexture(name);
    // The comma expression reports through OutOfMemory and then answers null.
    if (!texture) return c.OutOfMemory("a texture"), nullptr;
    KString path;
    ImagePath(image, path);
    // The same trimmed path is set as both the file name and the relative file name.
    texture->SetFileName(path.Buffer());
    texture->SetRelativeFileName(path.Buffer());
    // Each call makes and adds a new texture. ReadMaterial's cache keeps one material's effect
    // from being read twice.
    c.mScene.AddTexture(texture);
    return texture;
}

// Fills rgba from the slot's color element and answers whether it held at least three numbers,
// with alpha left at 1.0 when a fourth is absent. Example: "0.5 0.5 0.5" gives {0.5, 0.5, 0.5, 1}
// and true, while "0.5 0.5" answers false with rgba partly overwritten.
bool Color(const xmlNode* slot, double rgba[4]) {
    const xmlNode* color = Child(slot, "color");
    if (!color) return false;
    NumberReader numbers(color);
    rgba[3] = 1.0;
    for (int i = 0; i < 4; ++i)
        if (!numbers.Next(rgba[i])) return i >= 3;
    return true;
}

// Reads the number in technique/slot/float, with fallback standing for an absent value.
double Float(const xmlNode* technique, const char* slot, double fallback) {
    return Number(Child(Child(technique, slot), "float"), fallback);
}

// Colours and values of a phong, blinn, lambert or constant technique.
void ReadShading(const xmlNode* shading, KFbxMaterial& m) {
    double rgba[4];
    if (Color(Child(shading, "emission"), rgba)) m.SetEmissive(rgba[0], rgba[1], rgba[2]);
    if (Color(Child(shading, "ambient"), rgba)) m.SetAmbient(rgba[0], rgba[1], rgba[2]);
    if (Color(Child(shading, "diffuse"), rgba)) m.SetDiffuse(rgba[0], rgba[1], rgba[2]);
    if (Color(Child(shading, "specular"), rgba)) m.SetSpecular(rgba[0], rgba[1], rgba[2]);
    // The -1 fallback marks an absent value, so only non-negative values are applied. Shininess is
    // divided by kShininessScale before it is stored.
    double shininess = Float(shading, "shininess", -1.0);
    if (shininess >= 0.0) m.SetShininess(shininess / KFbxMaterial::kShininessScale);
    double reflectivity = Float(shading, "reflectivity", -1.0);
    if (reflectivity >= 0.0) m.SetReflectivity(reflectivity);
    // A_ONE (the default): opacity is the transparent colour's alpha times
    // the transparency.
    double transparency = Float(shading, "transparency", 1.0);
    // Example: a transparent alpha of 0.8 and a transparency of 0.5 give opacity 0.4. With neither
    // element present, opacity is 1.
    double alpha = Color(Child(shading, "transparent"), rgba) ? rgba[3] : 1.0;
    m.SetOpacity(alpha * transparency);
}

// Tries the models in the fixed order phong, blinn, lambert, constant and takes the first child
// present. model is written only on success.
const xmlNode* ShadingOf(const xmlNode* technique, const char*& model) {
    for (const char* name : {"phong", "blinn", "lambert", "constant"})
        if (const xmlNode* s = Child(technique, name)) return model = name, s;
    return nullptr;
}

// The colour texture of a technique (the diffuse slot), other texture slots
// reported.
bool ReadTextures(ReadContext& c, const xmlNode* effect, const xmlNode* profile,
                  const xmlNode* shading, KFbxTexture*& texture) {
    // Walks every child slot of the shading element. Only slots holding a texture child are acted
    // on.
    for (const xmlNode* slot = FirstElement(shading); slot; slot = NextElement(slot)) {
        const xmlNode* t = Child(slot, "texture");
        if (!t) continue;
        // Only the diffuse slot's texture is made. Textures in other slots give a warning and
        // reading goes on.
        if (!Is(slot, "diffuse")) {
            c.Warn("Effect \"%s\": the texture of its <%s> slot is left out", IdOf(effect),
                   Name(slot));
            continue;
        }
        const xmlNode* image =
            TextureImage(c, effect, profile, Attr(t, "texture") ? Attr(t, "texture") : "");
        // A diffuse texture that reaches no image fails the whole material.
        if (!image)
            return c.Fail("Effect \"%s\": texture \"%s\" leads to no <image>", IdOf(effect),
                          Attr(t, "texture") ? Attr(t, "texture") : "");
        // Each diffuse texture made overwrites texture, so the caller gets the last one read.
        if (!(texture = MakeTexture(c, image))) return false;
    }
    return true;
}

bool ReadEffect(ReadContext& c, const xmlNode* effect, KFbxMaterial& m, KFbxTexture*& texture) {
    const xmlNode* profile = Child(effect, "profile_COMMON");
    // A missing profile_COMMON is only warned about. The material is still made, with no texture.
    if (!profile) {
        c.Warn("Effect \"%s\" has no profile_COMMON; its material keeps the defaults",
               IdOf(effect));
        return true;
    }
    const char* model = "phong";
    const xmlNode* shading = ShadingOf(Child(profile, "technique"), model);
    // With no recognised shading model, the material keeps its defaults and no texture is read.
    if (!shading) return true;
    m.SetShadingModel(model);
    ReadShading(shading, m);
    // Our own documents keep the diffuse colour of a textured material here.
    for (const xmlNode* t = Path(profile, "technique/extra/technique"); t;
         t = NextNamed(t, "technique")) {
        double rgb[4];
        const char* name = Attr(t, "profile");
        NumberReader numbers(Child(t, "diffuse_color"));
        // Only an extra technique with this particular profile name and three numbers in
        // diffuse_color overrides the diffuse colour that ReadShading set. Later matches override
        // earlier ones.
        if (name && !strcmp(name, "NORVEX") && numbers.Next(rgb[0]) && numbers.Next(rgb[1]) &&
            numbers.Next(rgb[2]))
            m.SetDiffuse(rgb[0], rgb[1], rgb[2]);
    }
    // Textures are read last, after all colours are in place.
    return ReadTextures(c, effect, profile, shading, texture);
}

}  // namespace

// Caches each material element in c.mMaterials and its texture in c.mTextures. A material bound by
// several primitives or meshes is therefore made, added to the scene and textured once. texture is
// cleared first, so a material without a diffuse texture reports none.
KFbxMaterial* ReadMaterial(ReadContext& c, const xmlNode* material, KFbxTexture*& texture) {
    texture = nullptr;
    if (KFbxMaterial** found = c.mMaterials.Find(material)) {
        KFbxTexture** t = c.mTextures.Find(material);
        texture = t ? *t : nullptr;
        return *found;
    }
    const char* name =
        Attr(material, "name") && *Attr(material, "name") ? Attr(material, "name") : IdOf(material);
    KFbxMaterial* m = c.mManager.CreateKFbxMaterial(name);
    if (!m) return c.OutOfMemory("a material"), nullptr;
    const char* url = Attr(Child(material, "instance_effect"), "url");
    // The instance_effect url is looked up among the ids as an effect. The failure message prints
    // an empty string for a missing url.
    const xmlNode* effect = c.mIds.Find(url, "effect");
    if (!effect)
        return c.Fail("Material \"%s\" refers to \"%s\", which is no <effect>", IdOf(material),
                      url ? url : ""),
               nullptr;
    // On failure the new material is neither added to the scene nor cached.
    if (!ReadEffect(c, effect, *m, texture)) return nullptr;
    c.mScene.AddMaterial(m);
    // Both maps must take the entry. A null texture is stored as well, so a later cache hit also
    // answers null.
    if (!c.mMaterials.Put(material, m) || !c.mTextures.Put(material, texture))
        return c.OutOfMemory("a material"), nullptr;
    return m;
}

// Perspective is preferred when both projections are present.
bool ReadCamera(ReadContext& c, const xmlNode* element, KFbxCamera& camera) {
    const xmlNode* optics = Path(element, "optics/technique_common");
    const xmlNode* perspective = Child(optics, "perspective");
    const xmlNode* ortho = Child(optics, "orthographic");
    const xmlNode* projection = perspective ? perspective : ortho;
    if (!projection)
        return c.Fail("Camera \"%s\" has neither <perspective> nor <orthographic>", IdOf(element));
    // Near and far planes keep the camera's current values when their elements are absent.
    camera.SetNearPlane(Number(Child(projection, "znear"), camera.GetNearPlane()));
    camera.SetFarPlane(Number(Child(projection, "zfar"), camera.GetFarPlane()));
    double aspect = Number(Child(projection, "aspect_ratio"), 0.0);
    // The aspect is applied only when positive, as a fixed ratio over a height of 1.
    if (aspect > 0.0) camera.SetAspect(KFbxCamera::eFIXED_RATIO, aspect, 1.0);
    // For an orthographic camera only the planes and aspect are read.
    if (ortho) {
        camera.SetCameraProjectionType(KFbxCamera::eORTHOGONAL);
        c.Warn("Camera \"%s\": the orthographic magnification is left out", IdOf(element));
        return true;
    }
    camera.SetCameraProjectionType(KFbxCamera::ePERSPECTIVE);
    double xfov = Number(Child(perspective, "xfov"), 0.0);
    double yfov = Number(Child(perspective, "yfov"), 0.0);
    if (xfov > 0.0) camera.SetDefaultFieldOfViewX(xfov);
    if (yfov > 0.0) camera.SetDefaultFieldOfViewY(yfov);
    // Both fields of view given selects horizontal-and-vertical, yfov only selects vertical, and
    // anything else selects horizontal. Example: xfov 0 and yfov 45 give vertical with a default
    // field of view of 45.
    bool vertical = yfov > 0.0;
    camera.SetApertureMode(xfov > 0.0 && yfov > 0.0 ? KFbxCamera::eHORIZONTAL_AND_VERTICAL
                           : vertical               ? KFbxCamera::eVERTICAL
                                                    : KFbxCamera::eHORIZONTAL);
    // The single default field of view prefers yfov whenever it is given.
    if (xfov > 0.0 || yfov > 0.0) camera.SetDefaultFieldOfView(vertical ? yfov : xfov);
    return true;
}

// Answers false and leaves the scene untouched when there is no technique_common/ambient.
// Otherwise the scene's global ambient RGB is set from it, keeping the existing alpha. When Color
// finds no colour element, the white defaults stay.
bool ApplyAmbient(ReadContext& c, const xmlNode* element) {
    const xmlNode* ambient = Path(element, "technique_common/ambient");
    double rgba[4] = {1, 1, 1, 1};
    if (!ambient) return false;
    Color(ambient, rgba);
    KFbxGlobalLightSettings& settings = c.mScene.GetGlobalLightSettings();
    double alpha = settings.GetAmbientColor()[3];
    settings.SetAmbientColor(KgeRGBAVector(rgba[0], rgba[1], rgba[2], alpha));
    return true;
}

bool ReadLight(ReadContext& c, const xmlNode* element, KFbxLight& light, bool& skipped) {
    // An ambient light is written into the scene's settings instead of the light. skipped tells
    // the caller this light node carries nothing else.
    skipped = ApplyAmbient(c, element);
    if (skipped) return true;
    // Only the first element child of technique_common decides the light's kind.
    const xmlNode* kind = FirstElement(Child(element, "technique_common"));
    double rgba[4] = {1, 1, 1, 1};
    // The colour is read before the kind is checked and is applied only once the kind is accepted.
    bool colored = Color(kind, rgba);
    if (Is(kind, "directional"))
        light.SetLightType(KFbxLight::eDIRECTIONAL);
    else if (Is(kind, "point"))
        light.SetLightType(KFbxLight::ePOINT);
    else if (Is(kind, "spot")) {
        light.SetLightType(KFbxLight::eSPOT);
        // The cone angle comes from falloff_angle, and is 180 when that is absent.
        light.SetDefaultConeAngle(Number(Child(kind, "falloff_angle"), 180.0));
    } else {
        return c.Fail("Light \"%s\" has no ambient, directional, point or spot light",
                      IdOf(element));
    }
    // With a missing or short colour, the light keeps its own default colour.
    if (colored) light.SetDefaultColor(rgba[0], rgba[1], rgba[2]);
    return true;
}

}  // namespace kcollada
