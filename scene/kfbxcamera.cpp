/*
 * Builds a camera attribute's property set, its defaults, its film and resolution formats and its
 * lens maths. KFbxCameraProperties creates the animatable properties by data type name from
 * kAnimated, then declares the others in four groups. KFbxCamera owns one such set and reads or
 * writes it. Animatable values go through KFbxReadAttributeValue and KFbxWriteAttributeValue, so
 * while the camera is attached they follow the default take; the rest are plain stored properties.
 * Reset has to run its steps in order, because the focal length is computed from a field of view
 * and a film that earlier steps set.
 */
#include "scene/kfbxcamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/kdatatype.h"
#include "scene/kfbxattributechannel.h"
#include "scene/kfbxnode.h"

KCLASS_IMPLEMENT(KFbxCameraProperties, KObject)

namespace {

using P = KFbxCameraProperties;

// Name and data type name of each animatable property, in EAnimated order.
struct AnimatedSpec {
    const char* mName;
    const char* mTypeName;
};
// Indexed by EAnimated, so each enum entry needs a row at the same position; the size is
// eAnimatedCount, so extra rows fail to compile, but missing ones are zero-filled. The three
// field-of-view values share the data type "FieldOfView".
const AnimatedSpec kAnimated[P::eAnimatedCount] = {
    {"Roll", "Roll"},
    {"FieldOfView", "FieldOfView"},
    {"FieldOfViewX", "FieldOfView"},
    {"FieldOfViewY", "FieldOfView"},
    {"FocalLength", "Real"},
    {"OpticalCenterX", "Real"},
    {"OpticalCenterY", "Real"},
    {"BackgroundColor", "Color"},
    {"TurnTable", "Real"},
    {"Motion Blur Intensity", "Real"},
    {"2D Magnifier Zoom", "Real"},
    {"2D Magnifier X", "Real"},
    {"2D Magnifier Y", "Real"},
};

// The animatable values that are take channels, in the order they are made.
const P::EAnimated kChannels[] = {P::eFieldOfView, P::eFieldOfViewX,   P::eFieldOfViewY,
                                  P::eFocalLength, P::eOpticalCenterX, P::eOpticalCenterY,
                                  P::eRoll,        P::eTurnTable,      P::eBackgroundColor};

// Only the background colour has three components (the X, Y, Z children of its channel); every
// other animatable value is a single curve.
int ComponentCount(P::EAnimated which) {
    return which == P::eBackgroundColor ? 3 : 1;
}

// Checks the value against the enum count: GetFormatLabel(9) yields its null entry, and -1 or 11
// yield null.
const char* Label(const char* const* labels, int count, int value) {
    return value >= 0 && value < count ? labels[value] : nullptr;
}

// Film width and height (inches) and squeeze ratio of aperture formats 1..11.
struct Film {
    double mWidth, mHeight, mSqueeze;
};
// Indexed by ECameraApertureFormat; row 0 (custom) is a placeholder that GetApertureFormatFilm
// never returns. Only format 7 has a squeeze of 2, which doubles its horizontal aperture in
// ApertureMillimetres.
const Film kFilms[KFbxCamera::eAPERTURE_FORMAT_COUNT] = {
    {0.0, 0.0, 1.0},     {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.630, 1.0},
    {0.816, 0.612, 1.0}, {0.980, 0.735, 1.0}, {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0},
    {2.066, 0.906, 1.0}, {1.485, 0.991, 1.0}, {2.080, 1.480, 1.0}, {2.772, 2.072, 1.0},
};

// Resolution and display aspect of camera formats 0..10; 0 and 9 are empty.
struct Resolution {
    int mWidth, mHeight;
    double mDisplayAspect;
};
// Indexed by ECameraFormat; a zero width marks a row without a resolution, which
// GetFormatResolution rejects. For example, format 5 gives 1920x1080 at a display aspect of 16/9.
const Resolution kResolutions[KFbxCamera::eFORMAT_COUNT] = {
    {0, 0, 0.0},           {720, 486, 4.0 / 3.0},  {640, 480, 4.0 / 3.0},
    {570, 486, 4.0 / 3.0}, {720, 576, 4.0 / 3.0},  {1920, 1080, 16.0 / 9},
    {640, 480, 4.0 / 3.0}, {320, 200, 4.0 / 3.0},  {320, 240, 4.0 / 3.0},
    {0, 0, 0.0},           {1280, 1024, 4.0 / 3.0}};

// Init names the property and binds it to the owner before AddProperty adds it to that owner.
template <class T>
void Declare(KObject& owner, KPropertyTemplate<T>& property, const char* name) {
    property.Init(name, &owner);
    owner.AddProperty(&property);
}

void DeclareEnum(KObject& owner, KPropertyTemplate<int>& property, const char* name,
                 KEnumLabelFn labels) {
    // Marks the property as an enumeration whose value labels come from the given function, then
    // declares it like any other.
    property.SetValueKind(eKindEnum, labels);
    Declare(owner, property, name);
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

// Properties ---------------------------------------------------------------------------

const char* KFbxCameraProperties::GetAnimatedName(EAnimated which) {
    // Out-of-range values, eAnimatedCount included, give null.
    return which >= 0 && which < eAnimatedCount ? kAnimated[which].mName : nullptr;
}

KFbxCameraProperties::KFbxCameraProperties() {
    // Nothing gets a value here; KFbxCamera::Reset sets every default.
    CreateAnimated();
    DeclareDisplay();
    DeclareFilm();
    DeclareBackground();
    DeclareRendering();
}

void KFbxCameraProperties::CreateAnimated() {
    for (int i = 0; i < eAnimatedCount; ++i) {
        // The data type is looked up by name from kAnimated, and the property is made animatable.
        KProperty* property =
            CreateProperty(kAnimated[i].mName, KDataType::Find(kAnimated[i].mTypeName),
                           eKindUnknown, ePropertyAnimatable);
        // A null result is stored as is, so Animated keeps one slot per EAnimated value.
        if (property) property->SetFlag(ePropertyStateAnimated, true);
        Animated[i] = property;
    }
}

void KFbxCameraProperties::DeclareDisplay() {
    Declare(*this, DisplayTurnTableIcon, "DisplayTurnTableIcon");
    Declare(*this, UseMotionBlur, "UseMotionBlur");
    Declare(*this, UseRealTimeMotionBlur, "UseRealTimeMotionBlur");
    DeclareEnum(*this, ResolutionMode, "ResolutionMode", &KFbxCamera::GetAspectRatioModeLabel);
    DeclareEnum(*this, ApertureMode, "ApertureMode", &KFbxCamera::GetApertureModeLabel);
    DeclareEnum(*this, CameraFormat, "CameraFormat", &KFbxCamera::GetFormatLabel);
    Declare(*this, AspectW, "AspectW");
    Declare(*this, AspectH, "AspectH");
    Declare(*this, PixelAspectRatio, "PixelAspectRatio");
    Declare(*this, UseFrameColor, "UseFrameColor");
    Declare(*this, FrameColor, "FrameColor");
    Declare(*this, ShowName, "ShowName");
    Declare(*this, ShowGrid, "ShowGrid");
    Declare(*this, ShowOpticalCenter, "ShowOpticalCenter");
    Declare(*this, ShowAzimut, "ShowAzimut");
    Declare(*this, ShowTimeCode, "ShowTimeCode");
}

void KFbxCameraProperties::DeclareFilm() {
    Declare(*this, NearPlane, "NearPlane");
    Declare(*this, FarPlane, "FarPlane");
    Declare(*this, FilmWidth, "FilmWidth");
    Declare(*this, FilmHeight, "FilmHeight");
    Declare(*this, FilmAspectRatio, "FilmAspectRatio");
    Declare(*this, FilmSqueezeRatio, "FilmSqueezeRatio");
    DeclareEnum(*this, FilmFormatIndex, "FilmFormatIndex", &KFbxCamera::GetApertureFormatLabel);
}

void KFbxCameraProperties::DeclareBackground() {
    Declare(*this, ViewFrustum, "ViewFrustum");
    Declare(*this, ViewFrustumNearFarPlane, "ViewFrustumNearFarPlane");
    DeclareEnum(*this, ViewFrustumBackPlaneMode, "ViewFrustumBackPlaneMode",
                &KFbxCamera::GetBackgroundDisplayModeLabel);
    Declare(*this, BackPlaneDistance, "BackPlaneDistance");
    DeclareEnum(*this, BackPlaneDistanceMode, "BackPlaneDistanceMode",
                &KFbxCamera::GetBackgroundDistanceModeLabel);
    Declare(*this, ViewCameraToLookAt, "ViewCameraToLookAt");
    Declare(*this, LockMode, "LockMode");
    Declare(*this, LockInterestNavigation, "LockInterestNavigation");
    Declare(*this, FitImage, "FitImage");
    Declare(*this, Crop, "Crop");
    Declare(*this, Center, "Center");
    Declare(*this, KeepRatio, "KeepRatio");
    DeclareEnum(*this, BackgroundMode, "BackgroundMode",
                &KFbxCamera::GetBackgroundDrawingModeLabel);
    Declare(*this, BackgroundAlphaTreshold, "BackgroundAlphaTreshold");
    Declare(*this, ForegroundTransparent, "ForegroundTransparent");
}

void KFbxCameraProperties::DeclareRendering() {
    Declare(*this, DisplaySafeArea, "DisplaySafeArea");
    DeclareEnum(*this, SafeAreaDisplayStyle, "SafeAreaDisplayStyle",
                &KFbxCamera::GetSafeAreaStyleLabel);
    Declare(*this, SafeAreaAspectRatio, "SafeAreaAspectRatio");
    Declare(*this, Use2DMagnifierZoom, "Use2DMagnifierZoom");
    DeclareEnum(*this, CameraProjectionType, "CameraProjectionType",
                &KFbxCamera::GetProjectionTypeLabel);
    Declare(*this, UseRealTimeDOFAndAA, "UseRealTimeDOFAndAA");
    Declare(*this, UseDepthOfField, "UseDepthOfField");
    DeclareEnum(*this, FocusSource, "FocusSource", &KFbxCamera::GetFocusDistanceSourceLabel);
    Declare(*this, FocusAngle, "FocusAngle");
    Declare(*this, FocusDistance, "FocusDistance");
    Declare(*this, UseAntialiasing, "UseAntialiasing");
    Declare(*this, AntialiasingIntensity, "AntialiasingIntensity");
    Declare(*this, UseAccumulationBuffer, "UseAccumulationBuffer");
    Declare(*this, FrameSamplingCount, "FrameSamplingCount");
}

// Enumerations and tables --------------------------------------------------------------

const char* KFbxCamera::GetAspectRatioModeLabel(int value) {
    static const char* const kLabels[] = {"Window Size", "Fixed Ratio", "Fixed Resolution",
                                          "Fixed Width Resolution", "Fixed Height Resolution"};
    return Label(kLabels, eASPECT_RATIO_MODE_COUNT, value);
}
const char* KFbxCamera::GetApertureModeLabel(int value) {
    static const char* const kLabels[] = {"Horizontal & Vertical", "Horizontal", "Vertical"};
    return Label(kLabels, eAPERTURE_MODE_COUNT, value);
}
const char* KFbxCamera::GetFormatLabel(int value) {
    static const char* const kLabels[] = {"Custom",  "D1 NTSC", "NTSC",       "PAL",
                                          "D1 PAL",  "HD",      "640x480",    "320x200",
                                          "320x240", nullptr,   "Full Screen"};
    return Label(kLabels, eFORMAT_COUNT, value);
}
const char* KFbxCamera::GetApertureFormatLabel(int value) {
    static const char* const kLabels[] = {"Custom",
                                          "16mm Theatrical",
                                          "Super 16mm",
                                          "35mm Academy",
                                          "35mm TV Projection",
                                          "35mm Full Aperture",
                                          "35mm 1.85 Projection",
                                          "35mm Anamorphic",
                                          "70mm Projection",
                                          "VistaVision",
                                          "Dynavision",
                                          "Imax"};
    return Label(kLabels, eAPERTURE_FORMAT_COUNT, value);
}
const char* KFbxCamera::GetBackgroundDisplayModeLabel(int value) {
    static const char* const kLabels[] = {"Disabled", "Always", "When Media"};
    return Label(kLabels, eDISPLAY_MODE_COUNT, value);
}
const char* KFbxCamera::GetBackgroundDistanceModeLabel(int value) {
    static const char* const kLabels[] = {"Relative to Interest", "Relative to Camera"};
    return Label(kLabels, eDISTANCE_MODE_COUNT, value);
}
const char* KFbxCamera::GetBackgroundDrawingModeLabel(int value) {
    static const char* const kLabels[] = {"Background", "Foreground", "Background & Forground"};
    return Label(kLabels, eDRAWING_MODE_COUNT, value);
}
const char* KFbxCamera::GetSafeAreaStyleLabel(int value) {
    static const char* const kLabels[] = {"Round Safe Area", "Square Safe Area"};
    return Label(kLabels, eSAFE_AREA_STYLE_COUNT, value);
}
const char* KFbxCamera::GetProjectionTypeLabel(int value) {
    static const char* const kLabels[] = {"Perspective", "Orthographic"};
    return Label(kLabels, ePROJECTION_TYPE_COUNT, value);
}
const char* KFbxCamera::GetFocusDistanceSourceLabel(int value) {
    static const char* const kLabels[] = {"Camera Interest", "Specific Distance"};
    return Label(kLabels, eFOCUS_SOURCE_COUNT, value);
}

bool KFbxCamera::GetApertureFormatFilm(int format, double& width, double& height, double& squeeze) {
    // Rejects 0 (custom) as well as out-of-range values, so the placeholder row of kFilms is never
    // returned; on false the outputs are left untouched.
    if (format <= eCUSTOM_APERTURE || format >= eAPERTURE_FORMAT_COUNT) return false;
    width = kFilms[format].mWidth;
    height = kFilms[format].mHeight;
    squeeze = kFilms[format].mSqueeze;
    return true;
}

bool KFbxCamera::GetFormatResolution(int format, int& width, int& height, double& displayAspect) {
    // Both 0 and 9 fail, 0 through the range test and 9 through its zero width; the outputs then
    // stay as the caller set them.
    if (format <= eCUSTOM_FORMAT || format >= eFORMAT_COUNT || kResolutions[format].mWidth == 0)
        return false;
    width = kResolutions[format].mWidth;
    height = kResolutions[format].mHeight;
    displayAspect = kResolutions[format].mDisplayAspect;
    return true;
}

// Construction and reset -----------------------------------------------------------------

KFbxCamera::KFbxCamera(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {
    Reset();
}

void KFbxCamera::Reset() {
    // SetPosition writes the node's default translation, so while the camera is detached this step
    // changes nothing.
    SetPosition(KgeTVector(0.0, 0.0, -50.0));
    mUpVector = KgeTVector(0.0, 1.0, 0.0);
    mInterestPosition = KgeTVector(0.0, 0.0, 0.0);
    mProperties.CameraProjectionType.Set(ePERSPECTIVE);
    ResetAnimated();
    ResetDeclared();
    // The film must be in place before the focal length is computed: aperture format 4 in vertical
    // mode spans 0.612 in, which is 15.5448 mm.
    ResetFilmAndPlanes();
    ResetBackgroundAndRendering();
    // The focal length follows from the field of view over the default film,
    // so it is computed once the film is in place.
    SetDefaultFocalLength(ComputeFocalLength(GetDefaultFieldOfView()));
    // The magnifier values have no named setters, so they are set by index.
    SetAnimatedValue(KFbxCameraProperties::eMagnifierZoom, 100.0);
    SetAnimatedValue(KFbxCameraProperties::eMagnifierX, 50.0);
    SetAnimatedValue(KFbxCameraProperties::eMagnifierY, 50.0);
    mBackgroundFileName = "";
    mBackgroundMediaName = "";
}

void KFbxCamera::ResetAnimated() {
    // This 40 degrees is the field of view that Reset later turns into the default focal length.
    SetDefaultFieldOfView(40.0);
    SetDefaultFieldOfViewX(1.0);
    SetDefaultFieldOfViewY(1.0);
    SetDefaultOpticalCenterX(0.0);
    SetDefaultOpticalCenterY(0.0);
    SetDefaultBackgroundColor(KgeRGBVector(0.63, 0.63, 0.63));
    SetDefaultRoll(0.0);
    SetDefaultTurnTable(0.0);
    // Motion blur intensity has no named setter, so it is set by index.
    SetAnimatedValue(KFbxCameraProperties::eMotionBlurIntensity, 1.0);
}

void KFbxCamera::ResetDeclared() {
    KFbxCameraProperties& p = mProperties;
    p.DisplayTurnTableIcon.Set(true);
    p.UseMotionBlur.Set(false);
    p.UseRealTimeMotionBlur.Set(true);
    // The mode and format are stored directly rather than through SetAspect, so AspectW and
    // AspectH below are kept as given.
    p.ResolutionMode.Set(eWINDOW_SIZE);
    p.CameraFormat.Set(eCUSTOM_FORMAT);
    p.AspectW.Set(320.0);
    p.AspectH.Set(200.0);
    p.PixelAspectRatio.Set(1.0);
    p.UseFrameColor.Set(false);
    p.FrameColor.Set(KgeRGBVector(0.3, 0.3, 0.3));
    p.ShowName.Set(true);
    p.ShowGrid.Set(true);
    p.ShowOpticalCenter.Set(false);
    p.ShowAzimut.Set(true);
    p.ShowTimeCode.Set(false);
}

void KFbxCamera::ResetFilmAndPlanes() {
    KFbxCameraProperties& p = mProperties;
    // SetApertureFormat then overwrites the squeeze (1.0 for format 4) along with the film width,
    // height and aspect ratio.
    p.FilmSqueezeRatio.Set(1.0);
    SetApertureFormat(e35MM_TV_PROJECTION);
    // The vertical mode makes ApertureMillimetres use the film height rather than the squeezed
    // width.
    p.ApertureMode.Set(eVERTICAL);
    p.NearPlane.Set(10.0);
    p.FarPlane.Set(4000.0);
}

void KFbxCamera::ResetBackgroundAndRendering() {
    KFbxCameraProperties& p = mProperties;
    p.ViewFrustum.Set(true);
    p.ViewFrustumNearFarPlane.Set(false);
    p.ViewFrustumBackPlaneMode.Set(eWHEN_MEDIA);
    p.BackPlaneDistance.Set(100.0);
    p.BackPlaneDistanceMode.Set(eRELATIVE_TO_INTEREST);
    p.ViewCameraToLookAt.Set(true);
    p.LockMode.Set(false);
    p.LockInterestNavigation.Set(false);
    p.FitImage.Set(false);
    p.Crop.Set(false);
    p.Center.Set(true);
    p.KeepRatio.Set(true);
    p.BackgroundMode.Set(eBACKGROUND);
    p.BackgroundAlphaTreshold.Set(0.5);
    p.ForegroundTransparent.Set(true);
    p.DisplaySafeArea.Set(false);
    p.SafeAreaDisplayStyle.Set(eSQUARE);
    p.SafeAreaAspectRatio.Set(4.0 / 3.0);
    p.Use2DMagnifierZoom.Set(false);
    p.UseRealTimeDOFAndAA.Set(false);
    p.UseDepthOfField.Set(false);
    p.FocusSource.Set(eCAMERA_INTEREST);
    p.FocusAngle.Set(3.5);
    p.FocusDistance.Set(200.0);
    p.UseAntialiasing.Set(false);
    p.AntialiasingIntensity.Set(0.77777);
    p.UseAccumulationBuffer.Set(false);
    p.FrameSamplingCount.Set(7);
}

// Position ---------------------------------------------------------------------------------

KgeTVector KFbxCamera::GetPosition() const {
    // A detached camera reads the origin; the position is not kept anywhere else.
    return GetNode() ? GetNode()->GetDefaultT() : KgeTVector(0.0, 0.0, 0.0);
}

void KFbxCamera::SetPosition(const KgeTVector& position) {
    // Without a node the write is dropped.
    if (GetNode()) GetNode()->SetDefaultT(position);
}

// Formats and aspect -------------------------------------------------------------------------

void KFbxCamera::SetApertureFormat(int format) {
    double width = 0.0, height = 0.0, squeeze = 1.0;
    // On a custom or unknown format only the index changes; the film width, height, squeeze and
    // aspect stay as they were.
    if (!GetApertureFormatFilm(format, width, height, squeeze)) {
        mProperties.FilmFormatIndex.Set(eCUSTOM_APERTURE);
        return;
    }
    mProperties.FilmFormatIndex.Set(format);
    mProperties.FilmWidth.Set(width);
    mProperties.FilmHeight.Set(height);
    mProperties.FilmSqueezeRatio.Set(squeeze);
    // Aspect is width over height; for example, format 1 gives 0.404 / 0.295 ≈ 1.369.
    mProperties.FilmAspectRatio.Set(width / height);
}

KFbxCamera::ECameraApertureFormat KFbxCamera::GetApertureFormat() const {
    // The stored int is cast back as is, so a value stored outside the enum comes back unchanged.
    return static_cast<ECameraApertureFormat>(mProperties.FilmFormatIndex.GetStored());
}

// Mode 0 takes the size as given; the others keep each stored dimension at
// least 1 (a pixel count) or 0.001 (a ratio term); a fixed ratio keeps the
// ratio as the width over a height of 1.
bool KFbxCamera::SetAspect(int mode, double width, double height) {
    // For example, fixed ratio with (1.5, 9) stores 1.5 and 1, and with (0, 9) stores 0.001 and 1.
    switch (mode) {
        case eWINDOW_SIZE:
            break;
        case eFIXED_RATIO:
            width = std::fmax(width, 0.001);
            height = 1.0;
            break;
        case eFIXED_RESOLUTION:
            width = std::fmax(width, 1.0);
            height = std::fmax(height, 1.0);
            break;
        case eFIXED_WIDTH:
            width = std::fmax(width, 1.0);
            height = std::fmax(height, 0.001);
            break;
        case eFIXED_HEIGHT:
            width = std::fmax(width, 0.001);
            height = std::fmax(height, 1.0);
            break;
        default:
            // An unknown mode returns before any property is touched.
            return false;
    }
    mProperties.AspectW.Set(width);
    mProperties.AspectH.Set(height);
    // Any explicit aspect drops the named camera format back to custom, and the mode is stored
    // last.
    mProperties.CameraFormat.Set(eCUSTOM_FORMAT);
    mProperties.ResolutionMode.Set(mode);
    return true;
}

KFbxCamera::ECameraAspectRatioMode KFbxCamera::GetAspectRatioMode() const {
    return static_cast<ECameraAspectRatioMode>(mProperties.ResolutionMode.GetStored());
}

// The format's resolution is stored as a fixed resolution; the mode that was
// in force is then restored, turning the resolution into the ratio terms that
// mode keeps. A window-size mode stays a fixed resolution.
void KFbxCamera::SetFormat(int format) {
    // The mode is read before SetAspect below overwrites it with fixed resolution.
    int mode = mProperties.ResolutionMode.GetStored();
    int width = 0, height = 0;
    double displayAspect = 0.0;
    // A format without a resolution only resets the format to custom; aspect, pixel ratio and mode
    // are untouched.
    if (!GetFormatResolution(format, width, height, displayAspect)) {
        mProperties.CameraFormat.Set(eCUSTOM_FORMAT);
        return;
    }
    SetAspect(eFIXED_RESOLUTION, width, height);
    // Pixel ratio is display aspect times height over width: D1 NTSC gives 4/3 × 486 / 720 = 0.9
    // and HD gives 16/9 × 1080 / 1920 = 1.0. The max with 1 keeps the divisor nonzero.
    mProperties.PixelAspectRatio.Set(displayAspect * std::max(height, 1) / std::max(width, 1));
    // Set after SetAspect, because SetAspect resets the format to custom.
    mProperties.CameraFormat.Set(format);
    double w = mProperties.AspectW.GetStored(), h = mProperties.AspectH.GetStored();
    switch (mode) {
        case eFIXED_RATIO:
            // Fixed ratio keeps the display ratio over a height of 1; for D1 NTSC that is 720 /
            // 486 × 0.9 ≈ 1.333.
            mProperties.AspectW.Set(w / h * mProperties.PixelAspectRatio.GetStored());
            mProperties.AspectH.Set(1.0);
            break;
        case eFIXED_WIDTH:
            // Fixed width keeps the pixel width and stores the height as a ratio term; for
            // example, format 6 gives 480 / 640 = 0.75.
            mProperties.AspectH.Set(h / w);
            break;
        case eFIXED_HEIGHT:
            // Fixed height keeps the pixel height and stores the width as a ratio term; for
            // example, format 6 gives 640 / 480 ≈ 1.333.
            mProperties.AspectW.Set(w / h);
            break;
        // Window size and fixed resolution both stay at the fixed resolution that SetAspect
        // stored.
        default:
            return;
    }
    mProperties.ResolutionMode.Set(mode);
}

KFbxCamera::ECameraFormat KFbxCamera::GetFormat() const {
    return static_cast<ECameraFormat>(mProperties.CameraFormat.GetStored());
}

// Film ----------------------------------------------------------------------------------------

void KFbxCamera::SetApertureWidth(double inches) {
    mProperties.FilmWidth.Set(inches);
}

void KFbxCamera::SetApertureHeight(double inches) {
    mProperties.FilmHeight.Set(inches);
}

KFbxCamera::ECameraApertureMode KFbxCamera::GetApertureMode() const {
    return static_cast<ECameraApertureMode>(mProperties.ApertureMode.GetStored());
}

double KFbxCamera::ApertureMillimetres() const {
    // One inch is 25.4 mm. The vertical mode spans the film height; every other mode spans the
    // squeezed width, so format 7 gives 0.864 × 25.4 × 2 ≈ 43.89 mm.
    if (GetApertureMode() == eVERTICAL) return mProperties.FilmHeight.GetStored() * 25.4;
    return mProperties.FilmWidth.GetStored() * 25.4 * mProperties.FilmSqueezeRatio.GetStored();
}

double KFbxCamera::ComputeFocalLength(double fieldOfView) const {
    if (fieldOfView == 0.0) return 0.0;
    double tangent = std::tan(Radians(fieldOfView) / 2.0);
    // A negative angle, or one between 180 and 360 degrees, makes the tangent negative, so 0 is
    // returned instead of a negative length.
    if (!std::isfinite(tangent) || tangent <= 0.0) return 0.0;
    // Half the aperture over the tangent of half the angle: 40 degrees across 15.5448 mm gives
    // 7.7724 / 0.36397 ≈ 21.35 mm.
    return 0.5 * ApertureMillimetres() / tangent;
}

double KFbxCamera::ComputeFieldOfView(double focalLength) const {
    // Written as a negated test so that NaN also yields 0.
    if (!(focalLength > 0.0)) return 0.0;
    // Inverse of ComputeFocalLength, converted back to degrees: 21.35 mm on the default film
    // returns about 40.
    return 2.0 * std::atan(0.5 * ApertureMillimetres() / focalLength) * 180.0 / std::numbers::pi;
}

// Animatable values -----------------------------------------------------------------------------

double KFbxCamera::GetAnimatedValue(EAnimated which) const {
    // Indexes out of range read 0.
    if (which < 0 || which >= KFbxCameraProperties::eAnimatedCount) return 0.0;
    // The background colour has three components and is refused here; GetDefaultBackgroundColor
    // reads it instead.
    if (ComponentCount(which) != 1) return 0.0;
    return KFbxReadAttributeValue(*this, mProperties.Animated[which]);
}

void KFbxCamera::SetAnimatedValue(EAnimated which, double value) {
    if (which < 0 || which >= KFbxCameraProperties::eAnimatedCount) return;
    if (ComponentCount(which) != 1) return;
    KFbxWriteAttributeValue(*this, mProperties.Animated[which], value);
}

KgeRGBVector KFbxCamera::GetDefaultBackgroundColor() const {
    KgeRGBVector color;
    // The three components are read straight into the colour's data array, the property first and
    // then any X, Y, Z curve.
    KFbxReadAttributeValue(*this, mProperties.Animated[KFbxCameraProperties::eBackgroundColor],
                           color.mData, 3);
    return color;
}

void KFbxCamera::SetDefaultBackgroundColor(const KgeRGBVector& color) {
    KFbxWriteAttributeValue(*this, mProperties.Animated[KFbxCameraProperties::eBackgroundColor],
                            color.mData, 3);
}

bool KFbxCamera::CreateTakeNodeChannels(KFCurveNode* takeRoot) {
    // Channels are added in kChannels order, and the first failure returns false with the earlier
    // channels left in place. Motion blur intensity and the magnifier values are not in kChannels,
    // so they get no take channel.
    for (EAnimated which : kChannels) {
        if (!KFbxAddAttributeChannel(*this, takeRoot, mProperties.Animated[which],
                                     ComponentCount(which)))
            return false;
    }
    return true;
}
