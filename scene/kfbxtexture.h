#pragma once
// KFbxTexture: an image placed on a surface. Meshes refer to textures through
// their texture layers; a texture names its image file, shows a video clip
// (KFbxVideo) through its "VideoProperty" link, and says how the image is
// used (colour, bump map ...), blended, mapped (UV, planar, spherical ...),
// wrapped and transformed. Its translation, rotation, scaling and alpha are
// animatable: their defaults live both in the properties and in the default
// take's channels.
//
// Older files describe mapping and use with legacy numbers; setting those
// converts them into the unified "CurrentMappingType" and "TextureTypeUse".
#include "animation/kfbxtakenodecontainer.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"

class KDataType;
class KFbxSdkManager;
class KFbxTexture;
class KFbxVideo;

// The texture's declared properties, in the order they are listed and
// written. The enumerations are stored as their numbers (value kind enum).
class NVX_API KFbxTextureProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxTextureProperties)

  public:
    explicit KFbxTextureProperties(KFbxTexture* texture = nullptr);

    KPropertyTemplate<int> mTextureTypeUse;           // KFbxTexture::ETextureUse6
    KPropertyTemplate<int> mCurrentTextureBlendMode;  // KFbxTexture::EBlendMode
    KPropertyTemplate<bool> mUseMaterial;
    KPropertyTemplate<bool> mUseMipMap;
    KPropertyTemplate<int> mCurrentMappingType;  // KFbxTexture::EUnifiedMappingType
    KPropertyTemplate<bool> mUVSwap;
    KPropertyTemplate<int> mWrapModeU;  // KFbxTexture::EWrapMode
    KPropertyTemplate<int> mWrapModeV;  // KFbxTexture::EWrapMode
    KPropertyTemplate<KgeTVector> mTextureRotationPivot;
    KPropertyTemplate<KgeTVector> mTextureScalingPivot;
    // Links the properties object of the texture's video (KFbxVideoProperties).
    KPropertyTemplate<KObject*> mVideoProperty;
};

class NVX_API KFbxTexture : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxTexture)

  public:
    static constexpr int kObjectKind = 2;

    // What the texture is used for ("TextureTypeUse").
    enum ETextureUse6 : int {
        eUSE6_COLOR,
        eUSE6_SPHERICAL_REFLECTION_MAP,
        eUSE6_SPHERE_MAP,
        eUSE6_SHADOW_MAP,
        eUSE6_LIGHT_MAP,
        eUSE6_BUMP_NORMAL_MAP,
        eUSE6_COUNT
    };
    // The legacy numbering of the same uses.
    enum ETextureUse : int {
        eUSE_COLOR,
        eUSE_SHADOW_MAP,
        eUSE_LIGHT_MAP,
        eUSE_SPHERICAL_REFLECTION_MAP,
        eUSE_SPHERE_MAP,
        eUSE_BUMP_NORMAL_MAP
    };
    enum EBlendMode : int { eTRANSLUCENT, eADDITIVE, eMODULATE, eMODULATE2, eBLEND_COUNT };
    // How texture coordinates are made ("CurrentMappingType").
    enum EUnifiedMappingType : int {
        eUMT_UV,
        eUMT_Z,
        eUMT_X,
        eUMT_Y,
        eUMT_SPHERICAL,
        eUMT_CYLINDRICAL,
        eUMT_ENVIRONMENT,
        eUMT_PROJECTION,
        eUMT_BOX,
        eUMT_FACE,
        eUMT_NONE,
        eUMT_COUNT
    };
    // The legacy mapping types; planar mapping also needs an axis.
    enum EMappingType : int {
        eMAPPING_NULL,
        eMAPPING_PLANAR,
        eMAPPING_SPHERICAL,
        eMAPPING_CYLINDRICAL,
        eMAPPING_BOX,
        eMAPPING_FACE,
        eMAPPING_UV,
        eMAPPING_ENVIRONMENT
    };
    enum EPlanarMappingNormal : int { ePLANAR_NORMAL_X, ePLANAR_NORMAL_Y, ePLANAR_NORMAL_Z };
    enum EWrapMode : int { eREPEAT, eCLAMP, eWRAP_COUNT };

    // Labels of the enumerations; null outside them.
    // "Color", "Spherical Reflection Map", "Sphere Map", "Shadow Map",
    // "Light Map", "Bump Map (NormalMap)".
    static const char* GetTextureUseLabel(int value);
    // "Translucent", "Additive", "Modulate", "Modulate2".
    static const char* GetBlendModeLabel(int value);
    // "UV", "Z", "X", "Y", "Spherical", "Cylindrical", "Environment",
    // "Projection", "Box", "Face", "None".
    static const char* GetMappingTypeLabel(int value);
    // "Repeat", "Clamp".
    static const char* GetWrapModeLabel(int value);

    // The unified mapping of a legacy type: planar by its axis (X, Y, Z),
    // spherical, cylindrical, box, face, UV and environment to their
    // namesakes, anything else to eUMT_NONE.
    static EUnifiedMappingType ConvertMappingType(EMappingType type, EPlanarMappingNormal axis);
    // The use of a legacy use number; anything outside the legacy numbering is
    // colour.
    static ETextureUse6 ConvertTextureUse(ETextureUse use);

    // The manager may be null (an object made outside any manager). The name is
    // stored as "Texture::" followed by name.
    KFbxTexture(KFbxSdkManager* manager, const char* name);

    int GetObjectKind() const override { return kObjectKind; }
    // Every property and field back to its default; the default take's
    // channels get the default translation, rotation, scaling and alpha.
    void Reset();

    KFbxTextureProperties& GetProperties() { return mProperties; }

    // File names are stored as given (null counts as ""). The relative one is
    // written as "RelativeFilename".
    void SetFileName(const char* name) { mFileName = name ? name : ""; }
    const char* GetFileName() const { return mFileName.Buffer(); }
    void SetRelativeFileName(const char* name) { mRelativeFileName = name ? name : ""; }
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }

    // Legacy mapping: setting the type (eMAPPING_UV by default) or, for planar
    // mapping, the axis (X by default) sets "CurrentMappingType" to the
    // converted value.
    void SetMappingType(EMappingType type);
    EMappingType GetMappingType() const { return mMappingType; }
    void SetPlanarMappingNormal(EPlanarMappingNormal axis);
    EPlanarMappingNormal GetPlanarMappingNormal() const { return mPlanarMappingNormal; }
    EUnifiedMappingType GetUnifiedMappingType() const;

    // Legacy use (colour by default); setting it sets "TextureTypeUse" to the
    // converted value.
    void SetTextureUse(ETextureUse use);
    ETextureUse GetTextureUse() const { return mTextureUse; }
    // "TextureTypeUse" itself; false, and nothing changes, outside the
    // enumeration.
    bool SetTextureTypeUse(ETextureUse6 use);
    ETextureUse6 GetTextureTypeUse() const;

    // False, and nothing changes, outside the enumeration.
    bool SetBlendMode(EBlendMode mode);
    EBlendMode GetBlendMode() const;
    // False, and nothing changes, when either mode is outside the enumeration.
    bool SetWrapMode(EWrapMode u, EWrapMode v);
    EWrapMode GetWrapModeU() const;
    EWrapMode GetWrapModeV() const;
    void SetSwapUV(bool swap);
    bool GetSwapUV() const;
    void SetUseMaterial(bool use);
    bool GetUseMaterial() const;
    void SetUseMipMap(bool use);
    bool GetUseMipMap() const;

    // Where the alpha channel comes from ("Texture_Alpha_Source"); 0 is none.
    void SetAlphaSource(int source) { mAlphaSource = source; }
    int GetAlphaSource() const { return mAlphaSource; }
    // The cropped margins of the image in pixels ("Cropping", in this order).
    void SetCropping(int left, int top, int right, int bottom);
    void GetCropping(int& left, int& top, int& right, int& bottom) const;

    // Default transform: written as single-precision values into the default
    // take's channels "Translation", "Rotation", "Scaling" (components "X",
    // "Y", "Z") and "Texture alpha", and as doubles into the properties of the
    // same names, which the getters read. False, with the property written and
    // the take node error set, when a channel cannot be made.
    bool SetDefaultT(double x, double y, double z);
    KgeTVector GetDefaultT() const;
    bool SetDefaultR(double x, double y, double z);
    KgeTVector GetDefaultR() const;
    bool SetDefaultS(double x, double y, double z);
    KgeTVector GetDefaultS() const;
    bool SetDefaultAlpha(double alpha);
    double GetDefaultAlpha() const;

    // UV scaling, (1, 1) by default ("ModelUVScaling"), and translation, (0, 0)
    // by default ("ModelUVTranslation").
    void SetUVScaling(double u, double v);
    void GetUVScaling(double& u, double& v) const;
    void SetUVTranslation(double u, double v);
    void GetUVTranslation(double& u, double& v) const;

    // The video clip the texture shows; null unlinks. Destroying the video
    // unlinks it too.
    bool SetVideo(KFbxVideo* video);
    KFbxVideo* GetVideo() const;
    // The clip name of older files, "TextureVideoClip" by default.
    void SetVideoClipName(const char* name) { mVideoClipName = name ? name : ""; }
    const char* GetVideoClipName() const { return mVideoClipName.Buffer(); }

  private:
    enum EProperty {
        ePropTextureTypeUse,
        ePropBlendMode,
        ePropUseMaterial,
        ePropUseMipMap,
        ePropMappingType,
        ePropUVSwap,
        ePropWrapModeU,
        ePropWrapModeV,
        ePropRotationPivot,
        ePropScalingPivot,
        ePropVideo,
        eDeclaredCount
    };
    enum EAnimated { eTranslation, eRotation, eScaling, eAlpha, eAnimatedCount };

    void CreateAnimatedProperties();
    void ApplyMappingType();
    // Writes count components into the property and the default take.
    bool SetDefault(EAnimated which, const double* values, int count);
    bool WriteDefaultChannel(EAnimated which, const double* values, int count);
    KgeTVector GetDefaultVector(EAnimated which) const;

    KFbxTextureProperties mProperties;
    KFbxPropertyRef mRefs[eDeclaredCount];
    // Handles of the animatable properties, owned by the object (null when
    // memory ran out at construction).
    KFbxPropertyRef* mAnimated[eAnimatedCount] = {};
    KString mFileName;
    KString mRelativeFileName;
    KString mVideoClipName;
    EMappingType mMappingType = eMAPPING_UV;
    EPlanarMappingNormal mPlanarMappingNormal = ePLANAR_NORMAL_X;
    ETextureUse mTextureUse = eUSE_COLOR;
    double mUVScaling[2] = {1.0, 1.0};
    double mUVTranslation[2] = {0.0, 0.0};
    int mCropping[4] = {};
    int mAlphaSource = 0;
};
