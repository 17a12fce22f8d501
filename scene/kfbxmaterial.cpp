/*
 * Implements materials through a property handler. It declares seven properties, each with its
 * default. The material then binds one property reference to each, in the order of its private
 * EProperty enum. Every getter and setter goes through those references, indexed by the enum.
 */
#include "scene/kfbxmaterial.h"

KCLASS_IMPLEMENT(KFbxMaterialProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxMaterial, KFbxTakeNodeContainer)

namespace {

const KgeRGBVector kDefaultEmissive(0.0, 0.0, 0.0);
const KgeRGBVector kDefaultAmbient(0.2, 0.2, 0.2);
const KgeRGBVector kDefaultDiffuse(0.8, 0.8, 0.8);
const KgeRGBVector kDefaultSpecular(0.2, 0.2, 0.2);
constexpr double kDefaultOpacity = 1.0;
constexpr double kDefaultReflectivity = 0.3;
constexpr double kDefaultShininess = 6.4;  // "Shininess" itself, on the 0..128 scale

// A declared property: its default first, then its name and owner, then listed.
template <class T>
void Declare(KFbxPropertyHandler& handler, KPropertyTemplate<T>& property, const char* name,
             T value) {
    property.SetStored(value);
    property.Init(name, &handler);
    handler.AddProperty(&property);
}

}  // namespace

KFbxMaterialProperties::KFbxMaterialProperties(KFbxMaterial* material)
    : KFbxPropertyHandler(material) {
    // The order of these calls is the order in which the properties are listed.
    Declare(*this, mEmissive, "Emissive", kDefaultEmissive);
    Declare(*this, mAmbient, "Ambient", kDefaultAmbient);
    Declare(*this, mDiffuse, "Diffuse", kDefaultDiffuse);
    Declare(*this, mSpecular, "Specular", kDefaultSpecular);
    Declare(*this, mOpacity, "Opacity", kDefaultOpacity);
    Declare(*this, mReflectivity, "Reflectivity", kDefaultReflectivity);
    Declare(*this, mShininess, "Shininess", kDefaultShininess);
}

KFbxMaterial::KFbxMaterial(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager), mProperties(this), mShadingModel("phong") {
    SetName(name);
    SetPropertyHandler(&mProperties);
    // The handles refer to the members themselves, so that they work even when
    // memory ran out while the properties were being listed.
    KFbxMaterialProperties& p = mProperties;
    // This array is indexed by EProperty, so its order must match the enum: eEmissive first,
    // eShininess last.
    KProperty* const declared[eCount] = {&p.mEmissive, &p.mAmbient,      &p.mDiffuse,  &p.mSpecular,
                                         &p.mOpacity,  &p.mReflectivity, &p.mShininess};
    for (int i = 0; i < eCount; ++i) {
        mRefs[i].Set(this, declared[i]);
        AddPropertyRef(&mRefs[i]);
    }
    // Reset writes through mRefs, so it can run only after every reference has been bound above.
    Reset();
}

void KFbxMaterial::Reset() {
    const KgeRGBVector* colors[] = {&kDefaultEmissive, &kDefaultAmbient, &kDefaultDiffuse,
                                    &kDefaultSpecular};
    // The colour table starts at index 0 because eEmissive is 0, so index i picks the default for
    // property i.
    for (int i = eEmissive; i <= eSpecular; ++i) {
        const KgeRGBVector& c = *colors[i];
        SetColor(static_cast<EProperty>(i), c[0], c[1], c[2]);
    }
    // The defaults are stored directly, without ClampUnit, so Shininess starts at 6.4 on the
    // 0..128 scale. GetShininess reads this back as 6.4 / 128 = 0.05.
    mRefs[eOpacity].SetDouble(kDefaultOpacity);
    mRefs[eReflectivity].SetDouble(kDefaultReflectivity);
    mRefs[eShininess].SetDouble(kDefaultShininess);
    mShadingModel = "phong";
    mMultiLayer = 0;
}

double KFbxMaterial::ClampUnit(double x) {
    // For example, -0.5 gives 0, 1.7 gives 1 and 0.4 gives 0.4.
    if (!(x >= 0.0)) return 0.0;  // negative or NaN
    return x > 1.0 ? 1.0 : x;
}

void KFbxMaterial::SetColor(EProperty which, double r, double g, double b) {
    mRefs[which].Set3(r, g, b);
}

KgeRGBVector KFbxMaterial::GetColor(EProperty which) const {
    double c[3] = {};
    mRefs[which].Get3(c);
    return KgeRGBVector(c[0], c[1], c[2]);
}

void KFbxMaterial::SetEmissive(double r, double g, double b) {
    SetColor(eEmissive, r, g, b);
}
KgeRGBVector KFbxMaterial::GetEmissive() const {
    return GetColor(eEmissive);
}
void KFbxMaterial::SetAmbient(double r, double g, double b) {
    SetColor(eAmbient, r, g, b);
}
KgeRGBVector KFbxMaterial::GetAmbient() const {
    return GetColor(eAmbient);
}
void KFbxMaterial::SetDiffuse(double r, double g, double b) {
    SetColor(eDiffuse, r, g, b);
}
KgeRGBVector KFbxMaterial::GetDiffuse() const {
    return GetColor(eDiffuse);
}
void KFbxMaterial::SetSpecular(double r, double g, double b) {
    SetColor(eSpecular, r, g, b);
}
KgeRGBVector KFbxMaterial::GetSpecular() const {
    return GetColor(eSpecular);
}

void KFbxMaterial::SetOpacity(double opacity) {
    mRefs[eOpacity].SetDouble(ClampUnit(opacity));
}
double KFbxMaterial::GetOpacity() const {
    return mRefs[eOpacity].GetDouble();
}
void KFbxMaterial::SetReflectivity(double reflectivity) {
    mRefs[eReflectivity].SetDouble(ClampUnit(reflectivity));
}
double KFbxMaterial::GetReflectivity() const {
    return mRefs[eReflectivity].GetDouble();
}
void KFbxMaterial::SetShininess(double shininess) {
    // For example, 0.5 is stored as 64, and 2.0 is first clamped to 1 and stored as 128.
    mRefs[eShininess].SetDouble(ClampUnit(shininess) * kShininessScale);
}
double KFbxMaterial::GetShininess() const {
    // For example, a stored 64 reads as 0.5, and a stored 256 reads as 1.
    return ClampUnit(mRefs[eShininess].GetDouble() / kShininessScale);
}
