#pragma once
// KFbxLight: the attribute of a light (type 9, "Light"). Its settings are the
// properties of a KFbxLightProperties; colour, intensity, cone angle and fog
// are animatable: while the light hangs under a node they are read from the
// node's default take and written to both the take and the property.
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kproperty.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxLightProperties : public KObject {
    KCLASS_DECLARE(KFbxLightProperties)

  public:
    KFbxLightProperties();

    // Declared, in the order they are listed and written.
    KPropertyTemplate<int> LightType;  // KFbxLight::ELightType
    KPropertyTemplate<bool> CastLightOnObject;
    KPropertyTemplate<bool> DrawVolumetricLight;
    KPropertyTemplate<bool> DrawGroundProjection;
    KPropertyTemplate<bool> DrawFrontFacingVolumetricLight;
    // Links another light's properties object (the gobo light).
    KPropertyTemplate<KObject*> GoboProperty;

    // Made by data type after the declared ones, animated from creation; null
    // only when memory ran out.
    KProperty* Color = nullptr;      // "Color" (r, g, b)
    KProperty* Intensity = nullptr;  // "Intensity", percent
    KProperty* ConeAngle = nullptr;  // "Cone angle", degrees
    KProperty* Fog = nullptr;        // "Fog"
};

class NVX_API KFbxLight : public KFbxNodeAttribute {
  public:
    enum ELightType { ePOINT = 0, eDIRECTIONAL = 1, eSPOT = 2, eLIGHT_TYPE_COUNT };
    // "Point Light", "Infinite Light", "Spot Light"; null for other values.
    static const char* GetLightTypeLabel(int type);

    explicit KFbxLight(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eLIGHT; }
    const char* GetTypeName() const override { return "Light"; }
    KObject* GetProperties() override { return &mProperties; }
    KFbxLightProperties& GetLightProperties() { return mProperties; }

    // Point light casting light, volumetric and ground projection on, front
    // facing volumetric off, no gobo; white, 100, 45 degrees, fog 50.
    void Reset();

    ELightType GetLightType() const;
    void SetLightType(ELightType type) { mProperties.LightType.Set(type); }
    bool GetCastLight() const { return mProperties.CastLightOnObject.GetStored(); }
    void SetCastLight(bool on) { mProperties.CastLightOnObject.Set(on); }
    bool GetDrawVolumetricLight() const { return mProperties.DrawVolumetricLight.GetStored(); }
    void SetDrawVolumetricLight(bool on) { mProperties.DrawVolumetricLight.Set(on); }
    bool GetDrawGroundProjection() const { return mProperties.DrawGroundProjection.GetStored(); }
    void SetDrawGroundProjection(bool on) { mProperties.DrawGroundProjection.Set(on); }
    bool GetDrawFrontFacingVolumetricLight() const {
        return mProperties.DrawFrontFacingVolumetricLight.GetStored();
    }
    void SetDrawFrontFacingVolumetricLight(bool on) {
        mProperties.DrawFrontFacingVolumetricLight.Set(on);
    }

    // The animatable values (see the top of the file).
    void SetDefaultColor(double red, double green, double blue);
    void SetDefaultColor(const KgeRGBVector& color) {
        SetDefaultColor(color[0], color[1], color[2]);
    }
    KgeRGBVector GetDefaultColor() const;
    void GetDefaultColor(double& red, double& green, double& blue) const;
    void SetDefaultIntensity(double intensity);
    double GetDefaultIntensity() const;
    void SetDefaultConeAngle(double degrees);
    double GetDefaultConeAngle() const;
    void SetDefaultFog(double fog);
    double GetDefaultFog() const;

    const char* GetFileName() const { return mGoboFileName.Buffer(); }
    void SetFileName(const char* name) { mGoboFileName = name ? name : ""; }

    // "Color" (with "X", "Y", "Z"), "Intensity", "Cone angle" and "Fog", with
    // the light's current values as defaults.
    bool CreateTakeNodeChannels(KFCurveNode* takeRoot) override;

  private:
    KFbxLightProperties mProperties;
    KString mGoboFileName;
};
