/*
 * Implements the texture's property handler and the texture object that reads and writes its
 * settings through it. The handler declares the stored properties with their defaults and label
 * functions. The texture reaches them through handles built at construction, and adds the
 * animatable translation, rotation, scaling and alpha as created properties. Legacy mapping and
 * use values are kept in fields and converted into the unified properties each time they are set.
 * Default-transform setters write the property and then the default take's curve nodes. The video
 * link points at a video's properties object, and GetVideo walks back from it to the video.
 */
#include "scene/kfbxtexture.h"

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "model/kdatatype.h"
#include "scene/kfbxvideo.h"

KCLASS_IMPLEMENT(KFbxTextureProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxTexture, KFbxTakeNodeContainer)

namespace {

// Each table is indexed by its enumeration's value, so its order must follow the enumeration's.
// The COUNT enumerator sizes the array, and these are also the labels the enum properties show.
const char* const kUseLabels[KFbxTexture::eUSE6_COUNT] = {"Color",      "Spherical Reflection Map",
                                                          "Sphere Map", "Shadow Map",
                                                          "Light Map",  "Bump Map (NormalMap)"};
const char* const kBlendLabels[KFbxTexture::eBLEND_COUNT] = {"Translucent", "Additive", "Modulate",
                                                             "Modulate2"};
const char* const kMappingLabels[KFbxTexture::eUMT_COUNT] = {
    "UV",          "Z",          "X",   "Y",    "Spherical", "Cylindrical",
    "Environment", "Projection", "Box", "Face", "None"};
const char* const kWrapLabels[KFbxTexture::eWRAP_COUNT] = {"Repeat", "Clamp"};

// The bounds check makes a null label mean "outside the enumeration", and the setters use that as
// their validity test. For example, Label(kWrapLabels, 2, 2) gives null, so SetWrapMode with a
// mode of 2 is refused.
const char* Label(const char* const* labels, int count, int value) {
    return value >= 0 && value < count ? labels[value] : nullptr;
}

// The animatable properties, made by data type after the declared ones, with
// their defaults.
struct AnimatedProperty {
    const char* mName;
    const char* mTypeName;
    double mDefault[3];
    // How many entries of mDefault are used: 3 for the "Vector" entries, 1 for "Number".
    // SetDefault picks the vector or the single-value write from it.
    int mCount;
};
// Indexed by EAnimated (translation, rotation, scaling, alpha), so the rows must stay in that
// order. Scaling and alpha default to 1, the others to 0.
const AnimatedProperty kAnimated[] = {
    {"Translation", "Vector", {0.0, 0.0, 0.0}, 3},
    {"Rotation", "Vector", {0.0, 0.0, 0.0}, 3},
    {"Scaling", "Vector", {1.0, 1.0, 1.0}, 3},
    {"Texture alpha", "Number", {1.0, 0.0, 0.0}, 1},
};

// Used both when declaring "CurrentTextureBlendMode" and in Reset, so the two defaults cannot
// drift apart.
constexpr int kDefaultBlendMode = KFbxTexture::eADDITIVE;
constexpr const char* kDefaultVideoClipName = "TextureVideoClip";

// A declared property: its default first, then its name and owner, then listed.
template <class T>
void Declare(KFbxPropertyHandler& handler, KPropertyTemplate<T>& property, const char* name,
             T value) {
    property.SetStored(value);
    property.Init(name, &handler);
    handler.AddProperty(&property);
}

void DeclareEnum(KFbxPropertyHandler& handler, KPropertyTemplate<int>& property, const char* name,
                 int value, KEnumLabelFn labels) {
    // The enum kind and its label function are set before Declare, so they are in place when the
    // property is initialised and listed.
    property.SetValueKind(eKindEnum, labels);
    Declare(handler, property, name, value);
}

// The child of that name, made with the data type when missing; null when
// memory runs out.
KFCurveNode* FindOrAddChild(KFCurveNode& parent, const char* name, const KDataType* type) {
    // An existing child is reused, so repeated default writes update the same node instead of
    // adding a duplicate.
    if (KFCurveNode* child = parent.FindChild(name)) return child;
    KFCurveNode* child = KNew<KFCurveNode>(name, type);
    // When Add fails, the new node is deleted here, because the parent did not take it.
    if (child && parent.Add(child)) return child;
    KDelete(child);
    return nullptr;
}

// A null node, as from a failed FindOrAddChild, gives false. The value is narrowed to float, so
// the take channel holds less precision than the double kept in the property.
bool SetCurveDefault(KFCurveNode* node, double value) {
    KFCurve* curve = node ? node->CreateCurve() : nullptr;
    if (!curve) return false;
    curve->SetDefaultValue(static_cast<float>(value));
    return true;
}

}  // namespace

// Properties ---------------------------------------------------------------------------

KFbxTextureProperties::KFbxTextureProperties(KFbxTexture* texture) : KFbxPropertyHandler(texture) {
    // The declaration order here is the order in which the properties are listed and written.
    DeclareEnum(*this, mTextureTypeUse, "TextureTypeUse", KFbxTexture::eUSE6_COLOR,
                &KFbxTexture::GetTextureUseLabel);
    DeclareEnum(*this, mCurrentTextureBlendMode, "CurrentTextureBlendMode", kDefaultBlendMode,
                &KFbxTexture::GetBlendModeLabel);
    Declare(*this, mUseMaterial, "UseMaterial", false);
    Declare(*this, mUseMipMap, "UseMipMap", false);
    DeclareEnum(*this, mCurrentMappingType, "CurrentMappingType", KFbxTexture::eUMT_UV,
                &KFbxTexture::GetMappingTypeLabel);
    Declare(*this, mUVSwap, "UVSwap", false);
    DeclareEnum(*this, mWrapModeU, "WrapModeU", KFbxTexture::eREPEAT,
                &KFbxTexture::GetWrapModeLabel);
    DeclareEnum(*this, mWrapModeV, "WrapModeV", KFbxTexture::eREPEAT,
                &KFbxTexture::GetWrapModeLabel);
    Declare(*this, mTextureRotationPivot, "TextureRotationPivot", KgeTVector());
    Declare(*this, mTextureScalingPivot, "TextureScalingPivot", KgeTVector());
    // The link takes the properties object of a video, nothing else.
    mVideoProperty.Init("VideoProperty", this);
    // The video link has no stored default. It is limited to objects of the KFbxVideoProperties
    // class, which SetVideo and GetVideo both depend on.
    mVideoProperty.InitObjectReference(&KFbxVideoProperties::ClassInfo);
    AddProperty(&mVideoProperty);
}

// Enumerations and conversions ---------------------------------------------------------

const char* KFbxTexture::GetTextureUseLabel(int value) {
    return Label(kUseLabels, eUSE6_COUNT, value);
}
const char* KFbxTexture::GetBlendModeLabel(int value) {
    return Label(kBlendLabels, eBLEND_COUNT, value);
}
const char* KFbxTexture::GetMappingTypeLabel(int value) {
    return Label(kMappingLabels, eUMT_COUNT, value);
}
const char* KFbxTexture::GetWrapModeLabel(int value) {
    return Label(kWrapLabels, eWRAP_COUNT, value);
}

// Planar mapping is resolved by its axis: planar with ePLANAR_NORMAL_Y gives eUMT_Y, and planar
// with an axis outside X, Y and Z gives eUMT_NONE. eMAPPING_NULL falls to the default and also
// gives eUMT_NONE. No legacy type yields eUMT_PROJECTION.
KFbxTexture::EUnifiedMappingType KFbxTexture::ConvertMappingType(EMappingType type,
                                                                 EPlanarMappingNormal axis) {
    switch (type) {
        case eMAPPING_PLANAR:
            if (axis == ePLANAR_NORMAL_X) return eUMT_X;
            if (axis == ePLANAR_NORMAL_Y) return eUMT_Y;
            return axis == ePLANAR_NORMAL_Z ? eUMT_Z : eUMT_NONE;
        case eMAPPING_SPHERICAL:
            return eUMT_SPHERICAL;
        case eMAPPING_CYLINDRICAL:
            return eUMT_CYLINDRICAL;
        case eMAPPING_BOX:
            return eUMT_BOX;
        case eMAPPING_FACE:
            return eUMT_FACE;
        case eMAPPING_UV:
            return eUMT_UV;
        case eMAPPING_ENVIRONMENT:
            return eUMT_ENVIRONMENT;
        default:
            return eUMT_NONE;
    }
}

// The two numberings differ. For example, legacy eUSE_SHADOW_MAP (1) becomes eUSE6_SHADOW_MAP (3).
// eUSE_COLOR and every unknown value take the default branch and become colour.
KFbxTexture::ETextureUse6 KFbxTexture::ConvertTextureUse(ETextureUse use) {
    switch (use) {
        case eUSE_SHADOW_MAP:
            return eUSE6_SHADOW_MAP;
        case eUSE_LIGHT_MAP:
            return eUSE6_LIGHT_MAP;
        case eUSE_SPHERICAL_REFLECTION_MAP:
            return eUSE6_SPHERICAL_REFLECTION_MAP;
        case eUSE_SPHERE_MAP:
            return eUSE6_SPHERE_MAP;
        case eUSE_BUMP_NORMAL_MAP:
            return eUSE6_BUMP_NORMAL_MAP;
        default:
            return eUSE6_COLOR;
    }
}

// Construction -------------------------------------------------------------------------

KFbxTexture::KFbxTexture(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager), mProperties(this), mVideoClipName(kDefaultVideoClipName) {
    SetName(name);
    SetPropertyHandler(&mProperties);
    // The handles refer to the members themselves, so that they work even when
    // memory ran out while the properties were being listed.
    KFbxTextureProperties& p = mProperties;
    // The order must match EProperty, because mRefs is indexed by it. A swapped entry would make,
    // for example, SetBlendMode write a different property.
    KProperty* const declared[eDeclaredCount] = {&p.mTextureTypeUse,
                                                 &p.mCurrentTextureBlendMode,
                                                 &p.mUseMaterial,
                                                 &p.mUseMipMap,
                                                 &p.mCurrentMappingType,
                                                 &p.mUVSwap,
                                                 &p.mWrapModeU,
                                                 &p.mWrapModeV,
                                                 &p.mTextureRotationPivot,
                                                 &p.mTextureScalingPivot,
                                                 &p.mVideoProperty};
    for (int i = 0; i < eDeclaredCount; ++i) {
        mRefs[i].Set(this, declared[i]);
        AddPropertyRef(&mRefs[i]);
    }
    // Reset comes last because it writes through mRefs and mAnimated. It ignores SetDefault's
    // results, so a missing default take only records the error.
    CreateAnimatedProperties();
    Reset();
}

void KFbxTexture::CreateAnimatedProperties() {
    for (int i = 0; i < eAnimatedCount; ++i) {
        const AnimatedProperty& animated = kAnimated[i];
        // A null handle is kept as null. The getters then fall back to the table defaults, and
        // SetDefault skips the property write.
        mAnimated[i] = CreateProperty(animated.mName, KDataType::Find(animated.mTypeName),
                                      eKindUnknown, true, false);
        if (mAnimated[i]) mAnimated[i]->GetProperty()->SetFlag(ePropertyStateAnimated, true);
    }
}

void KFbxTexture::Reset() {
    mRefs[ePropTextureTypeUse].SetInt(eUSE6_COLOR);
    mRefs[ePropBlendMode].SetInt(kDefaultBlendMode);
    mRefs[ePropUseMaterial].SetBool(false);
    mRefs[ePropUseMipMap].SetBool(false);
    mRefs[ePropUVSwap].SetBool(false);
    mRefs[ePropWrapModeU].SetInt(eREPEAT);
    mRefs[ePropWrapModeV].SetInt(eREPEAT);
    mRefs[ePropRotationPivot].Set3(0.0, 0.0, 0.0);
    mRefs[ePropScalingPivot].Set3(0.0, 0.0, 0.0);
    SetVideo(nullptr);
    for (int i = 0; i < eAnimatedCount; ++i)
        SetDefault(static_cast<EAnimated>(i), kAnimated[i].mDefault, kAnimated[i].mCount);
    mFileName = "";
    mRelativeFileName = "";
    mVideoClipName = kDefaultVideoClipName;
    mPlanarMappingNormal = ePLANAR_NORMAL_X;
    mTextureUse = eUSE_COLOR;
    SetMappingType(eMAPPING_UV);
    SetUVScaling(1.0, 1.0);
    SetUVTranslation(0.0, 0.0);
    SetCropping(0, 0, 0, 0);
    mAlphaSource = 0;
}

// Mapping and use ----------------------------------------------------------------------

void KFbxTexture::ApplyMappingType() {
    // Recomputed from both legacy fields every time, so the property always reflects the latest
    // type and axis pair.
    mRefs[ePropMappingType].SetInt(ConvertMappingType(mMappingType, mPlanarMappingNormal));
}

void KFbxTexture::SetMappingType(EMappingType type) {
    mMappingType = type;
    ApplyMappingType();
}

// The axis matters only to planar mapping, but it must take effect whichever of
// the two is set first.
void KFbxTexture::SetPlanarMappingNormal(EPlanarMappingNormal axis) {
    mPlanarMappingNormal = axis;
    if (mMappingType == eMAPPING_PLANAR) ApplyMappingType();
}

// Reads the stored property rather than converting the legacy fields, so it returns whatever was
// last written to "CurrentMappingType".
KFbxTexture::EUnifiedMappingType KFbxTexture::GetUnifiedMappingType() const {
    return static_cast<EUnifiedMappingType>(mRefs[ePropMappingType].GetInt());
}

void KFbxTexture::SetTextureUse(ETextureUse use) {
    mTextureUse = use;
    mRefs[ePropTextureTypeUse].SetInt(ConvertTextureUse(use));
}

bool KFbxTexture::SetTextureTypeUse(ETextureUse6 use) {
    // The label check short-circuits, so an out-of-range value never reaches the property. A
    // failing SetInt also gives false.
    return GetTextureUseLabel(use) && mRefs[ePropTextureTypeUse].SetInt(use);
}

KFbxTexture::ETextureUse6 KFbxTexture::GetTextureTypeUse() const {
    return static_cast<ETextureUse6>(mRefs[ePropTextureTypeUse].GetInt());
}

// Settings -----------------------------------------------------------------------------

bool KFbxTexture::SetBlendMode(EBlendMode mode) {
    return GetBlendModeLabel(mode) && mRefs[ePropBlendMode].SetInt(mode);
}
KFbxTexture::EBlendMode KFbxTexture::GetBlendMode() const {
    return static_cast<EBlendMode>(mRefs[ePropBlendMode].GetInt());
}

bool KFbxTexture::SetWrapMode(EWrapMode u, EWrapMode v) {
    // Both modes are checked before either is written, so an invalid V leaves U unchanged. If
    // writing V fails after U succeeded, U stays changed.
    if (!GetWrapModeLabel(u) || !GetWrapModeLabel(v)) return false;
    return mRefs[ePropWrapModeU].SetInt(u) && mRefs[ePropWrapModeV].SetInt(v);
}
KFbxTexture::EWrapMode KFbxTexture::GetWrapModeU() const {
    return static_cast<EWrapMode>(mRefs[ePropWrapModeU].GetInt());
}
KFbxTexture::EWrapMode KFbxTexture::GetWrapModeV() const {
    return static_cast<EWrapMode>(mRefs[ePropWrapModeV].GetInt());
}

void KFbxTexture::SetSwapUV(bool swap) {
    mRefs[ePropUVSwap].SetBool(swap);
}
bool KFbxTexture::GetSwapUV() const {
    return mRefs[ePropUVSwap].GetBool();
}
void KFbxTexture::SetUseMaterial(bool use) {
    mRefs[ePropUseMaterial].SetBool(use);
}
bool KFbxTexture::GetUseMaterial() const {
    return mRefs[ePropUseMaterial].GetBool();
}
void KFbxTexture::SetUseMipMap(bool use) {
    mRefs[ePropUseMipMap].SetBool(use);
}
bool KFbxTexture::GetUseMipMap() const {
    return mRefs[ePropUseMipMap].GetBool();
}

void KFbxTexture::SetCropping(int left, int top, int right, int bottom) {
    mCropping[0] = left;
    mCropping[1] = top;
    mCropping[2] = right;
    mCropping[3] = bottom;
}

void KFbxTexture::GetCropping(int& left, int& top, int& right, int& bottom) const {
    left = mCropping[0];
    top = mCropping[1];
    right = mCropping[2];
    bottom = mCropping[3];
}

void KFbxTexture::SetUVScaling(double u, double v) {
    mUVScaling[0] = u;
    mUVScaling[1] = v;
}
void KFbxTexture::GetUVScaling(double& u, double& v) const {
    u = mUVScaling[0];
    v = mUVScaling[1];
}
void KFbxTexture::SetUVTranslation(double u, double v) {
    mUVTranslation[0] = u;
    mUVTranslation[1] = v;
}
void KFbxTexture::GetUVTranslation(double& u, double& v) const {
    u = mUVTranslation[0];
    v = mUVTranslation[1];
}

// Default transform --------------------------------------------------------------------

bool KFbxTexture::SetDefaultT(double x, double y, double z) {
    const double v[3] = {x, y, z};
    return SetDefault(eTranslation, v, 3);
}
bool KFbxTexture::SetDefaultR(double x, double y, double z) {
    const double v[3] = {x, y, z};
    return SetDefault(eRotation, v, 3);
}
bool KFbxTexture::SetDefaultS(double x, double y, double z) {
    const double v[3] = {x, y, z};
    return SetDefault(eScaling, v, 3);
}
bool KFbxTexture::SetDefaultAlpha(double alpha) {
    return SetDefault(eAlpha, &alpha, 1);
}

KgeTVector KFbxTexture::GetDefaultT() const {
    return GetDefaultVector(eTranslation);
}
KgeTVector KFbxTexture::GetDefaultR() const {
    return GetDefaultVector(eRotation);
}
KgeTVector KFbxTexture::GetDefaultS() const {
    return GetDefaultVector(eScaling);
}
double KFbxTexture::GetDefaultAlpha() const {
    // Without a handle, this returns the table default of 1.
    return mAnimated[eAlpha] ? mAnimated[eAlpha]->GetDouble() : kAnimated[eAlpha].mDefault[0];
}

KgeTVector KFbxTexture::GetDefaultVector(EAnimated which) const {
    // The array is seeded with the table defaults, so a missing handle yields them, and Get3
    // overwrites them when the handle exists.
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = kAnimated[which].mDefault[i];
    if (mAnimated[which]) mAnimated[which]->Get3(v);
    return KgeTVector(v[0], v[1], v[2]);
}

bool KFbxTexture::SetDefault(EAnimated which, const double* values, int count) {
    // The property is written before the channel, whatever happens to the channel. So a false
    // result still leaves the new value in the property.
    if (KFbxPropertyRef* ref = mAnimated[which]) {
        if (count == 3)
            ref->Set3(values[0], values[1], values[2]);
        else
            ref->SetDouble(values[0]);
    }
    if (WriteDefaultChannel(which, values, count)) return true;
    // The message names the channel, for example "Texture alpha".
    GetError().SetLastError(eTakeNodeError, "Cannot write the default take channel \"%s\"",
                            kAnimated[which].mName);
    return false;
}

// The channel is a node named after the property under the default take's root;
// a vector channel keeps one curve per component ("X", "Y", "Z"), a single
// value channel its own curve.
bool KFbxTexture::WriteDefaultChannel(EAnimated which, const double* values, int count) {
    // For example, count 3 for rotation gives the node "Rotation" under the take root, with one
    // child per component name for indices 0 to 2. Count 1 for alpha puts the curve on "Texture
    // alpha" itself.
    KFbxTakeNode* take = GetTakeNodeCount() > 0 ? GetDefaultTakeNode() : nullptr;
    KFCurveNode* root = take ? take->GetKFCurveNode() : nullptr;
    if (!root) return false;
    const KProperty* property = mAnimated[which] ? mAnimated[which]->GetProperty() : nullptr;
    const KDataType* type = property ? property->GetDataType() : nullptr;
    KFCurveNode* channel = FindOrAddChild(*root, kAnimated[which].mName, type);
    if (!channel) return false;
    if (count == 1) return SetCurveDefault(channel, values[0]);
    bool done = true;
    for (int i = 0; i < count; ++i) {
        KFCurveNode* component = FindOrAddChild(*channel, KFCurveNodeComponentName(i), nullptr);
        // The call comes before "&& done", so every component is still written after an earlier
        // failure. Swapped, the short-circuit would skip the remaining components.
        done = SetCurveDefault(component, values[i]) && done;
    }
    return done;
}

// Video link ---------------------------------------------------------------------------

bool KFbxTexture::SetVideo(KFbxVideo* video) {
    // The link targets the video's properties object, not the video, matching the class the
    // reference was limited to at declaration.
    KObject* target = video ? &video->GetProperties() : nullptr;
    return mProperties.mVideoProperty.Set(target);
}

KFbxVideo* KFbxTexture::GetVideo() const {
    KPlug* linked = mProperties.mVideoProperty.GetLinked();
    // Each step is checked with IsA before its cast, so a link to any other kind of object gives
    // null rather than a wrong pointer.
    if (!linked || !linked->IsA(&KFbxVideoProperties::ClassInfo)) return nullptr;
    KFbxObject* object = static_cast<KFbxVideoProperties*>(linked)->GetFbxObject();
    return object && object->IsA(&KFbxVideo::ClassInfo) ? static_cast<KFbxVideo*>(object) : nullptr;
}
