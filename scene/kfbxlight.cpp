/*
 * Declares a light's properties and keeps their defaults. KFbxLightProperties registers the five
 * typed properties and the gobo object reference on itself, and creates Color, Intensity, Cone
 * angle and Fog as animatable properties marked animated; KFbxLight's constructor then runs Reset
 * to set each default. The default getters and setters go through KFbxReadAttributeValue and
 * KFbxWriteAttributeValue on those four properties, and CreateTakeNodeChannels adds a channel for
 * each of them to a take.
 */
#include "scene/kfbxlight.h"

#include "model/kdatatype.h"
#include "scene/kfbxattributechannel.h"

KCLASS_IMPLEMENT(KFbxLightProperties, KObject)

namespace {

template <class T>
void Declare(KObject& owner, KPropertyTemplate<T>& property, const char* name) {
    // Init names the property and ties it to the owner before AddProperty registers it on that
    // owner.
    property.Init(name, &owner);
    owner.AddProperty(&property);
}

KProperty* CreateAnimated(KObject& owner, const char* name) {
    // The data type is looked up by the property's own name; a null property is answered as is, so
    // Color and the others stay null when creation fails.
    KProperty* property =
        owner.CreateProperty(name, KDataType::Find(name), eKindUnknown, ePropertyAnimatable);
    if (property) property->SetFlag(ePropertyStateAnimated, true);
    return property;
}

}  // namespace

KFbxLightProperties::KFbxLightProperties() {
    // The enum's labels come from GetLightTypeLabel, set before the property is declared.
    LightType.SetValueKind(eKindEnum, &KFbxLight::GetLightTypeLabel);
    Declare(*this, LightType, "LightType");
    Declare(*this, CastLightOnObject, "CastLightOnObject");
    Declare(*this, DrawVolumetricLight, "DrawVolumetricLight");
    Declare(*this, DrawGroundProjection, "DrawGroundProjection");
    Declare(*this, DrawFrontFacingVolumetricLight, "DrawFrontFacingVolumetricLight");
    GoboProperty.Init("GoboProperty", this);
    GoboProperty.InitObjectReference(&KFbxLightProperties::ClassInfo);
    AddProperty(&GoboProperty);
    Color = CreateAnimated(*this, "Color");
    Intensity = CreateAnimated(*this, "Intensity");
    ConeAngle = CreateAnimated(*this, "Cone angle");
    Fog = CreateAnimated(*this, "Fog");
}

const char* KFbxLight::GetLightTypeLabel(int type) {
    static const char* const kLabels[eLIGHT_TYPE_COUNT] = {"Point Light", "Infinite Light",
                                                           "Spot Light"};
    // Types outside 0..eLIGHT_TYPE_COUNT-1 answer null instead of indexing the table.
    return type >= 0 && type < eLIGHT_TYPE_COUNT ? kLabels[type] : nullptr;
}

KFbxLight::KFbxLight(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {
    Reset();
}

void KFbxLight::Reset() {
    mProperties.LightType.Set(ePOINT);
    mProperties.CastLightOnObject.Set(true);
    mProperties.DrawVolumetricLight.Set(true);
    mProperties.DrawGroundProjection.Set(true);
    mProperties.DrawFrontFacingVolumetricLight.Set(false);
    mProperties.GoboProperty.Set(nullptr);
    SetDefaultColor(1.0, 1.0, 1.0);
    SetDefaultIntensity(100.0);
    SetDefaultConeAngle(45.0);
    SetDefaultFog(50.0);
    mGoboFileName = "";
}

KFbxLight::ELightType KFbxLight::GetLightType() const {
    return static_cast<ELightType>(mProperties.LightType.GetStored());
}

void KFbxLight::SetDefaultColor(double red, double green, double blue) {
    const double color[3] = {red, green, blue};
    KFbxWriteAttributeValue(*this, mProperties.Color, color, 3);
}

void KFbxLight::GetDefaultColor(double& red, double& green, double& blue) const {
    double color[3] = {0.0, 0.0, 0.0};
    // Starting at zero gives each component a defined value even when the read leaves it
    // untouched.
    KFbxReadAttributeValue(*this, mProperties.Color, color, 3);
    red = color[0];
    green = color[1];
    blue = color[2];
}

KgeRGBVector KFbxLight::GetDefaultColor() const {
    KgeRGBVector color;
    GetDefaultColor(color[0], color[1], color[2]);
    return color;
}

void KFbxLight::SetDefaultIntensity(double intensity) {
    KFbxWriteAttributeValue(*this, mProperties.Intensity, intensity);
}
double KFbxLight::GetDefaultIntensity() const {
    return KFbxReadAttributeValue(*this, mProperties.Intensity);
}
void KFbxLight::SetDefaultConeAngle(double degrees) {
    KFbxWriteAttributeValue(*this, mProperties.ConeAngle, degrees);
}
double KFbxLight::GetDefaultConeAngle() const {
    return KFbxReadAttributeValue(*this, mProperties.ConeAngle);
}
void KFbxLight::SetDefaultFog(double fog) {
    KFbxWriteAttributeValue(*this, mProperties.Fog, fog);
}
double KFbxLight::GetDefaultFog() const {
    return KFbxReadAttributeValue(*this, mProperties.Fog);
}

bool KFbxLight::CreateTakeNodeChannels(KFCurveNode* takeRoot) {
    // The && chain stops at the first channel that fails, so later properties get no channel and
    // false is returned; Color takes 3 components, the others 1.
    return KFbxAddAttributeChannel(*this, takeRoot, mProperties.Color, 3) &&
           KFbxAddAttributeChannel(*this, takeRoot, mProperties.Intensity, 1) &&
           KFbxAddAttributeChannel(*this, takeRoot, mProperties.ConeAngle, 1) &&
           KFbxAddAttributeChannel(*this, takeRoot, mProperties.Fog, 1);
}
