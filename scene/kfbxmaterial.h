#pragma once
// KFbxMaterial: the surface description that meshes refer to through their
// material layers: four colours (emissive, ambient, diffuse, specular), the
// opacity, reflectivity and shininess, and the name of the shading model.
// The setters keep opacity, reflectivity and shininess within 0..1 (a NaN
// becomes 0); shininess is stored on the 0..128 scale of the "Shininess"
// property and read back on the 0..1 scale.
#include "animation/kfbxtakenodecontainer.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"

class KFbxSdkManager;
class KFbxMaterial;

// The material's properties, in the order they are listed and written.
class NVX_API KFbxMaterialProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxMaterialProperties)

  public:
    explicit KFbxMaterialProperties(KFbxMaterial* material = nullptr);

    KPropertyTemplate<KgeRGBVector> mEmissive;
    KPropertyTemplate<KgeRGBVector> mAmbient;
    KPropertyTemplate<KgeRGBVector> mDiffuse;
    KPropertyTemplate<KgeRGBVector> mSpecular;
    KPropertyTemplate<double> mOpacity;
    KPropertyTemplate<double> mReflectivity;
    KPropertyTemplate<double> mShininess;  // on the 0..128 scale
};

class NVX_API KFbxMaterial : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxMaterial)

  public:
    static constexpr int kObjectKind = 3;
    // "Shininess" holds the shininess of the setter multiplied by this.
    static constexpr double kShininessScale = 128.0;

    // The manager may be null (an object made outside any manager). The name is
    // stored as "Material::" followed by name.
    KFbxMaterial(KFbxSdkManager* manager, const char* name);

    int GetObjectKind() const override { return kObjectKind; }
    // Every property and field back to its default: emissive (0, 0, 0), ambient
    // and specular (0.2, 0.2, 0.2), diffuse (0.8, 0.8, 0.8), opacity 1.0,
    // reflectivity 0.3, "Shininess" 6.4, shading model "phong", multi-layer 0.
    void Reset();

    KFbxMaterialProperties& GetProperties() { return mProperties; }

    // Colours are stored as given (not clamped).
    void SetEmissive(double r, double g, double b);
    KgeRGBVector GetEmissive() const;
    void SetAmbient(double r, double g, double b);
    KgeRGBVector GetAmbient() const;
    void SetDiffuse(double r, double g, double b);
    KgeRGBVector GetDiffuse() const;
    void SetSpecular(double r, double g, double b);
    KgeRGBVector GetSpecular() const;

    // Clamped into 0..1; a NaN becomes 0.
    void SetOpacity(double opacity);
    double GetOpacity() const;
    void SetReflectivity(double reflectivity);
    double GetReflectivity() const;
    // Clamped into 0..1 (a NaN becomes 0), then stored as shininess × 128.
    void SetShininess(double shininess);
    // "Shininess" ÷ 128, clamped into 0..1 (a NaN becomes 0).
    double GetShininess() const;

    // The name of the shading model, "phong" by default; null counts as "".
    void SetShadingModel(const char* model) { mShadingModel = model ? model : ""; }
    const char* GetShadingModel() const { return mShadingModel.Buffer(); }

    // Written as the material's "MultiLayer" value; 0 by default.
    void SetMultiLayer(int multiLayer) { mMultiLayer = multiLayer; }
    int GetMultiLayer() const { return mMultiLayer; }

    // x clamped into 0..1; a NaN gives 0.
    static double ClampUnit(double x);

  private:
    enum EProperty {
        eEmissive,
        eAmbient,
        eDiffuse,
        eSpecular,
        eOpacity,
        eReflectivity,
        eShininess,
        eCount
    };
    void SetColor(EProperty which, double r, double g, double b);
    KgeRGBVector GetColor(EProperty which) const;

    KFbxMaterialProperties mProperties;
    KFbxPropertyRef mRefs[eCount];
    KString mShadingModel;
    int mMultiLayer = 0;
};
