/*
 * Tests for the camera node attribute, each building its own camera with a null owner argument.
 * The tests walk the property list, with the animatable entries first and then the declared ones
 * with their reset defaults. They also cover the enum label lookups, the film and resolution
 * presets that rewrite several properties at once, the focal length and field-of-view conversions
 * over the aperture, and the channels a camera adds to a take. The last test hangs a camera under
 * a node; positions then go to the node's translation, and channel values are read from the node's
 * default take rather than from the stored property values.
 */
#include "scene/kfbxcamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxnode.h"

namespace {

using C = KFbxCamera;
using P = KFbxCameraProperties;

// The focal length of a field of view over an aperture in millimetres,
// worked out independently of the camera.
double FocalLength(double fovDegrees, double apertureMm) {
    // Half the aperture over the tangent of half the angle in radians. Example: 40 degrees over
    // 0.612 inch (15.5448 mm) gives 7.7724 / tan(20°) ≈ 7.7724 / 0.36397 ≈ 21.354 mm, the value
    // the camera's own default focal length is checked against.
    return apertureMm / 2.0 / std::tan(fovDegrees / 2.0 * std::numbers::pi / 180.0);
}

// The first eAnimatedCount properties are the animatable ones, in the order of the EAnimated
// enumeration. The table must hold at least that many rows, since the loop indexes it by the
// enumeration count.
TEST(KFbxCamera, NewCameraMakesAnimatablePropertiesFirst) {
    KFbxCamera camera(nullptr);
    EXPECT_EQ(camera.GetAttributeType(), KFbxNodeAttribute::eCAMERA);
    EXPECT_STREQ(camera.GetTypeName(), "Camera");

    struct Expected {
        const char* name;
        const char* typeName;
        double value;  // component 0 for the colour
    };
    // Each row gives the property name, its data type name and its default. The FocalLength row is
    // derived from the 40-degree default field of view over the 0.612-inch default film height.
    const Expected expected[] = {
        {"Roll", "Roll", 0.0},
        {"FieldOfView", "FieldOfView", 40.0},
        {"FieldOfViewX", "FieldOfView", 1.0},
        {"FieldOfViewY", "FieldOfView", 1.0},
        {"FocalLength", "Real", FocalLength(40.0, 0.612 * 25.4)},
        {"OpticalCenterX", "Real", 0.0},
        {"OpticalCenterY", "Real", 0.0},
        {"BackgroundColor", "Color", 0.63},
        {"TurnTable", "Real", 0.0},
        {"Motion Blur Intensity", "Real", 1.0},
        {"2D Magnifier Zoom", "Real", 100.0},
        {"2D Magnifier X", "Real", 50.0},
        {"2D Magnifier Y", "Real", 50.0},
    };
    KObject* properties = camera.GetProperties();
    // Index i serves both as property position and as EAnimated value, so GetAnimatedName must
    // agree with the property list entry by entry.
    for (int i = 0; i < P::eAnimatedCount; ++i) {
        SCOPED_TRACE(expected[i].name);
        KProperty* p = properties->GetProperty(i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetName(), expected[i].name);
        EXPECT_STREQ(P::GetAnimatedName(static_cast<P::EAnimated>(i)), expected[i].name);
        EXPECT_STREQ(p->GetDataType()->GetName(), expected[i].typeName);
        EXPECT_TRUE(p->IsAnimatable());
        // Every animated entry reports both animatable and animated on a fresh camera.
        EXPECT_TRUE(p->IsAnimated());
        double v[4];
        // Vector-valued properties such as the colour fill v and return true; scalars fall back to
        // GetValueAsDouble, so one comparison covers both.
        double value = p->GetValueAsVector(v) ? v[0] : p->GetValueAsDouble();
        EXPECT_NEAR(value, expected[i].value, 1e-12);
    }
    // The same 21.354 mm worked out by the helper, now read through the camera's own getter.
    EXPECT_NEAR(camera.GetDefaultFocalLength(), 21.35, 0.01);
}

// The declared properties sit directly after the animatable ones, so the table is read at offset
// eAnimatedCount and the total count must equal both parts together; none of them is animatable.
TEST(KFbxCamera, DeclaredPropertiesFollowInOrderWithTheResetDefaults) {
    KFbxCamera camera(nullptr);
    struct Expected {
        const char* name;
        int kind;
        const char* text;
    };
    // Defaults are compared in their string forms: doubles print with six decimals, enums print
    // their label and the colour prints four braced components.
    const Expected expected[] = {
        {"DisplayTurnTableIcon", eKindBool, "True"},
        {"UseMotionBlur", eKindBool, "False"},
        {"UseRealTimeMotionBlur", eKindBool, "True"},
        {"ResolutionMode", eKindEnum, "Window Size"},
        {"ApertureMode", eKindEnum, "Vertical"},
        {"CameraFormat", eKindEnum, "Custom"},
        {"AspectW", eKindDouble, "320.000000"},
        {"AspectH", eKindDouble, "200.000000"},
        {"PixelAspectRatio", eKindDouble, "1.000000"},
        {"UseFrameColor", eKindBool, "False"},
        {"FrameColor", eKindColorRGB, "{0.300000,0.300000,0.300000,1.000000}"},
        {"ShowName", eKindBool, "True"},
        {"ShowGrid", eKindBool, "True"},
        {"ShowOpticalCenter", eKindBool, "False"},
        {"ShowAzimut", eKindBool, "True"},
        {"ShowTimeCode", eKindBool, "False"},
        {"NearPlane", eKindDouble, "10.000000"},
        {"FarPlane", eKindDouble, "4000.000000"},
        {"FilmWidth", eKindDouble, "0.816000"},
        {"FilmHeight", eKindDouble, "0.612000"},
        {"FilmAspectRatio", eKindDouble, "1.333333"},
        {"FilmSqueezeRatio", eKindDouble, "1.000000"},
        {"FilmFormatIndex", eKindEnum, "35mm TV Projection"},
        {"ViewFrustum", eKindBool, "True"},
        {"ViewFrustumNearFarPlane", eKindBool, "False"},
        {"ViewFrustumBackPlaneMode", eKindEnum, "When Media"},
        {"BackPlaneDistance", eKindDouble, "100.000000"},
        {"BackPlaneDistanceMode", eKindEnum, "Relative to Interest"},
        {"ViewCameraToLookAt", eKindBool, "True"},
        {"LockMode", eKindBool, "False"},
        {"LockInterestNavigation", eKindBool, "False"},
        {"FitImage", eKindBool, "False"},
        {"Crop", eKindBool, "False"},
        {"Center", eKindBool, "True"},
        {"KeepRatio", eKindBool, "True"},
        {"BackgroundMode", eKindEnum, "Background"},
        {"BackgroundAlphaTreshold", eKindDouble, "0.500000"},
        {"ForegroundTransparent", eKindBool, "True"},
        {"DisplaySafeArea", eKindBool, "False"},
        {"SafeAreaDisplayStyle", eKindEnum, "Square Safe Area"},
        {"SafeAreaAspectRatio", eKindDouble, "1.333333"},
        {"Use2DMagnifierZoom", eKindBool, "False"},
        {"CameraProjectionType", eKindEnum, "Perspective"},
        {"UseRealTimeDOFAndAA", eKindBool, "False"},
        {"UseDepthOfField", eKindBool, "False"},
        {"FocusSource", eKindEnum, "Camera Interest"},
        {"FocusAngle", eKindDouble, "3.500000"},
        {"FocusDistance", eKindDouble, "200.000000"},
        {"UseAntialiasing", eKindBool, "False"},
        {"AntialiasingIntensity", eKindDouble, "0.777770"},
        {"UseAccumulationBuffer", eKindBool, "False"},
        {"FrameSamplingCount", eKindInt, "7"},
    };
    KObject* properties = camera.GetProperties();
    // An extra or missing property fails here, before the per-entry loop can read past the end of
    // the list.
    ASSERT_EQ(properties->GetPropertyCount(),
              P::eAnimatedCount + static_cast<int>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        KProperty* p = properties->GetProperty(P::eAnimatedCount + static_cast<int>(i));
        EXPECT_STREQ(p->GetName(), expected[i].name);
        EXPECT_EQ(p->GetValueKind(), expected[i].kind);
        EXPECT_FALSE(p->IsAnimatable());
        EXPECT_STREQ(p->GetValueAsString().Buffer(), expected[i].text);
    }
    // Beyond the property list, the reset gives a y-up vector, an interest at the origin and empty
    // background file and media names.
    EXPECT_EQ(camera.GetUpVector(), KgeTVector(0.0, 1.0, 0.0));
    EXPECT_EQ(camera.GetInterestPosition(), KgeTVector(0.0, 0.0, 0.0));
    EXPECT_STREQ(camera.GetBackgroundFileName(), "");
    EXPECT_STREQ(camera.GetBackgroundMediaName(), "");
    EXPECT_EQ(camera.GetPosition(), KgeTVector(0.0, 0.0, 0.0));  // detached: no position
}

// Each label function takes a raw int and returns its label, or null for values outside its table;
// the format table also has a hole, since 9 has no label while 10 does.
TEST(KFbxCamera, EnumerationLabels) {
    struct Case {
        // All label lookups share this signature, so one table exercises them all through a
        // function pointer.
        const char* (*labels)(int);
        int value;
        const char* label;  // null: no label
    };
    const Case cases[] = {
        {&C::GetAspectRatioModeLabel, 0, "Window Size"},
        {&C::GetAspectRatioModeLabel, 3, "Fixed Width Resolution"},
        {&C::GetAspectRatioModeLabel, 4, "Fixed Height Resolution"},
        {&C::GetAspectRatioModeLabel, 5, nullptr},
        {&C::GetApertureModeLabel, 0, "Horizontal & Vertical"},
        {&C::GetApertureModeLabel, 3, nullptr},
        {&C::GetFormatLabel, 0, "Custom"},
        {&C::GetFormatLabel, 5, "HD"},
        {&C::GetFormatLabel, 8, "320x240"},
        {&C::GetFormatLabel, 9, nullptr},
        {&C::GetFormatLabel, 10, "Full Screen"},
        {&C::GetFormatLabel, 11, nullptr},
        {&C::GetFormatLabel, -1, nullptr},
        {&C::GetApertureFormatLabel, 6, "35mm 1.85 Projection"},
        {&C::GetApertureFormatLabel, 11, "Imax"},
        {&C::GetApertureFormatLabel, 12, nullptr},
        {&C::GetBackgroundDisplayModeLabel, 2, "When Media"},
        {&C::GetBackgroundDistanceModeLabel, 1, "Relative to Camera"},
        {&C::GetBackgroundDrawingModeLabel, 2, "Background & Forground"},
        {&C::GetSafeAreaStyleLabel, 0, "Round Safe Area"},
        {&C::GetProjectionTypeLabel, 1, "Orthographic"},
        {&C::GetFocusDistanceSourceLabel, 1, "Specific Distance"},
        {&C::GetFocusDistanceSourceLabel, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Null rows are checked with EXPECT_EQ against nullptr, the others by string content.
        if (c.label) {
            EXPECT_STREQ(c.labels(c.value), c.label);
        } else {
            EXPECT_EQ(c.labels(c.value), nullptr);
        }
    }
}

TEST(KFbxCamera, ApertureFormatsSetTheFilm) {
    struct Case {
        int format;
        int index;  // "FilmFormatIndex" afterwards
        double width, height, squeeze;
    };
    // A camera starts on format 4; values without film keep it and select 0.
    const Case cases[] = {
        {1, 1, 0.404, 0.295, 1.0},   {2, 2, 0.493, 0.292, 1.0},   {3, 3, 0.864, 0.630, 1.0},
        {4, 4, 0.816, 0.612, 1.0},   {5, 5, 0.980, 0.735, 1.0},   {6, 6, 0.825, 0.446, 1.0},
        {7, 7, 0.864, 0.732, 2.0},   {8, 8, 2.066, 0.906, 1.0},   {9, 9, 1.485, 0.991, 1.0},
        {10, 10, 2.080, 1.480, 1.0}, {11, 11, 2.772, 2.072, 1.0}, {0, 0, 0.816, 0.612, 1.0},
        {12, 0, 0.816, 0.612, 1.0},  {-3, 0, 0.816, 0.612, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A fresh camera per case, so no earlier format's film carries over.
        KFbxCamera camera(nullptr);
        camera.SetApertureFormat(c.format);
        EXPECT_EQ(camera.GetApertureFormat(), c.index);
        EXPECT_EQ(camera.GetApertureWidth(), c.width);
        EXPECT_EQ(camera.GetApertureHeight(), c.height);
        EXPECT_EQ(camera.GetSqueezeRatio(), c.squeeze);
        // Width, height and squeeze are compared exactly; the ratio uses EXPECT_DOUBLE_EQ since it
        // comes out of a division.
        EXPECT_DOUBLE_EQ(camera.GetFilmAspectRatio(), c.width / c.height);
    }
    // Going back to a plain format after the anamorphic one drops the squeeze.
    KFbxCamera camera(nullptr);
    // Anamorphic is the only row with squeeze 2.0, yet its film ratio 0.864 / 0.732 ≈ 1.1803
    // leaves the squeeze out.
    camera.SetApertureFormat(C::e35MM_ANAMORPHIC);
    EXPECT_DOUBLE_EQ(camera.GetFilmAspectRatio(), 0.864 / 0.732);
    // Switching to academy must set the squeeze back to 1.0, not keep the 2.0 from before.
    camera.SetApertureFormat(C::e35MM_ACADEMY);
    EXPECT_EQ(camera.GetSqueezeRatio(), 1.0);
}

// SetAspect stores the size according to the mode. In mode 0 it stores the size as given, even a
// negative height; otherwise sides that are ratios are raised to at least 0.001 and sides that are
// resolutions to at least 1. Mode 1 also forces the height to 1.0, e.g. (1.777, 9.0) is stored as
// (1.777, 1.0). Every accepted call switches the format to custom.
TEST(KFbxCamera, SetAspectStoresTheSizeTheModeKeeps) {
    struct Case {
        int mode;
        double width, height;
        double storedW, storedH;
    };
    const Case cases[] = {
        {0, 0.0, -2.0, 0.0, -2.0},  {0, 640.0, 480.0, 640.0, 480.0},
        {1, 0.0, 5.0, 0.001, 1.0},  {1, 1.777, 9.0, 1.777, 1.0},
        {2, 0.5, 0.0, 1.0, 1.0},    {2, 1920.0, 1080.0, 1920.0, 1080.0},
        {3, 0.0, 0.0, 1.0, 0.001},  {3, 800.0, 0.75, 800.0, 0.75},
        {4, -1.0, 0.5, 0.001, 1.0}, {4, 1.5, 600.0, 1.5, 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << " " << c.height);
        KFbxCamera camera(nullptr);
        // Starting from HD shows that SetAspect drops a preset format, rather than finding custom
        // already selected.
        camera.SetFormat(C::eHD);
        ASSERT_TRUE(camera.SetAspect(c.mode, c.width, c.height));
        EXPECT_EQ(camera.GetAspectWidth(), c.storedW);
        EXPECT_EQ(camera.GetAspectHeight(), c.storedH);
        EXPECT_EQ(camera.GetAspectRatioMode(), c.mode);
        EXPECT_EQ(camera.GetFormat(), C::eCUSTOM_FORMAT);
    }
    KFbxCamera camera(nullptr);
    // Modes outside 0 to 4 are refused and leave the reset state untouched: window-size mode with
    // width 320.
    for (int mode : {-1, 5, 1000}) {
        EXPECT_FALSE(camera.SetAspect(mode, 10.0, 10.0));
        EXPECT_EQ(camera.GetAspectRatioMode(), C::eWINDOW_SIZE);
        EXPECT_EQ(camera.GetAspectWidth(), 320.0);
    }
}

// SetFormat fills width, height and pixel ratio from the preset, then expresses them in the
// current resolution mode. Window-size mode 0 becomes mode 2 with plain pixel sizes; modes 1, 3
// and 4 keep their mode and turn one or both sides into ratios.
TEST(KFbxCamera, CameraFormatsInEveryResolutionMode) {
    struct Case {
        int format;
        int mode;  // resolution mode before
        double w, h, pixelRatio;
        int formatAfter, modeAfter;
    };
    // 4/3 × 486/720 = 648/720 = 0.9, the pixel ratio at which 720 by 486 pixels fill a 4:3 frame.
    const double ntscRatio = 4.0 / 3.0 * 486.0 / 720.0;  // 0.9
    const Case cases[] = {
        {C::eHD, 0, 1920.0, 1080.0, 1.0, C::eHD, 2},
        {C::eD1_NTSC, 0, 720.0, 486.0, ntscRatio, C::eD1_NTSC, 2},
        {C::eNTSC, 2, 640.0, 480.0, 1.0, C::eNTSC, 2},
        {C::ePAL, 0, 570.0, 486.0, 4.0 / 3.0 * 486.0 / 570.0, C::ePAL, 2},
        {C::eD1_PAL, 0, 720.0, 576.0, 4.0 / 3.0 * 576.0 / 720.0, C::eD1_PAL, 2},
        {C::e640x480, 0, 640.0, 480.0, 1.0, C::e640x480, 2},
        {C::e320x200, 0, 320.0, 200.0, 4.0 / 3.0 * 200.0 / 320.0, C::e320x200, 2},
        {C::e320x240, 0, 320.0, 240.0, 1.0, C::e320x240, 2},
        {C::eFULL_SCREEN, 0, 1280.0, 1024.0, 4.0 / 3.0 * 1024.0 / 1280.0, C::eFULL_SCREEN, 2},
        // The remembered mode turns the resolution into its ratio terms.
        {C::eD1_NTSC, 1, 720.0 / 486.0 * ntscRatio, 1.0, ntscRatio, C::eD1_NTSC, 1},
        {C::eHD, 3, 1920.0, 1080.0 / 1920.0, 1.0, C::eHD, 3},
        {C::eHD, 4, 1920.0 / 1080.0, 1080.0, 1.0, C::eHD, 4},
        // No resolution: only "Custom" is selected.
        {9, 0, 320.0, 200.0, 1.0, C::eCUSTOM_FORMAT, 0},
        {C::eCUSTOM_FORMAT, 0, 320.0, 200.0, 1.0, C::eCUSTOM_FORMAT, 0},
        {11, 3, 320.0, 200.0, 1.0, C::eCUSTOM_FORMAT, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " mode " << c.mode);
        KFbxCamera camera(nullptr);
        // The mode is written directly on the property; SetAspect would also store a size and
        // reset the format.
        camera.GetCameraProperties().ResolutionMode.Set(c.mode);
        camera.SetFormat(c.format);
        // Traced: D1 NTSC in mode 1 gives width 720/486 × 0.9 ≈ 1.3333 with height 1; HD in mode 3
        // gives height 1080/1920 = 0.5625, and in mode 4 gives width 1920/1080 ≈ 1.7778.
        EXPECT_DOUBLE_EQ(camera.GetAspectWidth(), c.w);
        EXPECT_DOUBLE_EQ(camera.GetAspectHeight(), c.h);
        EXPECT_DOUBLE_EQ(camera.GetPixelRatio(), c.pixelRatio);
        EXPECT_EQ(camera.GetFormat(), c.formatAfter);
        EXPECT_EQ(camera.GetAspectRatioMode(), c.modeAfter);
    }
    KFbxCamera camera(nullptr);
    camera.SetFormat(C::eD1_NTSC);
    // Also checked against the literal 0.9 with a tolerance, since 4/3 × 486/720 need not round to
    // exactly 0.9 in binary.
    EXPECT_NEAR(camera.GetPixelRatio(), 0.9, 1e-12);
}

// ComputeFocalLength and ComputeFieldOfView are inverses over the film size that the aperture mode
// selects; degenerate inputs give 0.
TEST(KFbxCamera, FocalLengthAndFieldOfViewFollowTheAperture) {
    KFbxCamera camera(nullptr);
    EXPECT_NEAR(camera.ComputeFocalLength(40.0), 21.354, 0.001);
    EXPECT_EQ(camera.ComputeFocalLength(0.0), 0.0);
    EXPECT_EQ(camera.ComputeFocalLength(360.0), 0.0);  // no finite lens
    // A round trip through both conversions recovers 55 degrees to within 1e-9.
    EXPECT_NEAR(camera.ComputeFieldOfView(camera.ComputeFocalLength(55.0)), 55.0, 1e-9);
    EXPECT_EQ(camera.ComputeFieldOfView(0.0), 0.0);
    // A zero or negative focal length gives a field of view of 0.
    EXPECT_EQ(camera.ComputeFieldOfView(-3.0), 0.0);

    // Horizontal modes span the squeezed film width.
    camera.SetApertureFormat(C::e35MM_ANAMORPHIC);
    camera.SetApertureMode(C::eHORIZONTAL);
    // With squeeze 2.0 the horizontal aperture is 0.864 × 25.4 × 2 = 43.8912 mm, and the
    // horizontal-and-vertical mode uses the same span.
    EXPECT_DOUBLE_EQ(camera.ComputeFocalLength(30.0), FocalLength(30.0, 0.864 * 25.4 * 2.0));
    camera.SetApertureMode(C::eHORIZONTAL_AND_VERTICAL);
    EXPECT_DOUBLE_EQ(camera.ComputeFocalLength(30.0), FocalLength(30.0, 0.864 * 25.4 * 2.0));
    camera.SetApertureMode(C::eVERTICAL);
    // Vertical mode uses the unsqueezed film height, 0.732 × 25.4 = 18.5928 mm.
    EXPECT_DOUBLE_EQ(camera.ComputeFocalLength(30.0), FocalLength(30.0, 0.732 * 25.4));

    // A reset gives the default focal length whatever film the camera had.
    camera.Reset();
    // After the anamorphic setup, Reset must bring back format 4 film, so the default focal length
    // again matches the 15.5448 mm height.
    EXPECT_DOUBLE_EQ(camera.GetDefaultFocalLength(), FocalLength(40.0, 0.612 * 25.4));
    EXPECT_EQ(camera.GetApertureFormat(), C::e35MM_TV_PROJECTION);
    EXPECT_EQ(camera.GetSqueezeRatio(), 1.0);
}

// Looks up a curve in the node's default take: the channel by name under the root, then, for a
// component of 0 or more, the child named by KFCurveNodeComponentName. Any missing level,
// including a take with no curve node, gives null.
KFCurve* DefaultCurve(KFbxNode& node, const char* channel, int component = -1) {
    KFCurveNode* root = node.GetDefaultTakeNode()->GetKFCurveNode();
    KFCurveNode* c = root ? root->FindChild(channel) : nullptr;
    if (c && component >= 0) c = c->FindChild(KFCurveNodeComponentName(component));
    return c ? c->GetCurve() : nullptr;
}

// CreateTakeNodeChannels fills a take root with one curve per scalar channel plus a colour node of
// three component curves, each default taken from the camera. The set defaults 2 to 7 are all
// distinct, so a value landing on the wrong channel shows.
TEST(KFbxCamera, TakeChannelsCarryEachValue) {
    KFbxCamera camera(nullptr);
    camera.SetDefaultFieldOfViewX(2.0);
    camera.SetDefaultFieldOfViewY(3.0);
    camera.SetDefaultOpticalCenterX(4.0);
    camera.SetDefaultOpticalCenterY(5.0);
    camera.SetDefaultRoll(6.0);
    camera.SetDefaultTurnTable(7.0);
    KFCurveNode root("Take 001");
    ASSERT_TRUE(camera.CreateTakeNodeChannels(&root));

    struct Expected {
        const char* name;
        float value;
        const KDataType* type;
    };
    // Channel order differs from property order: FieldOfView leads and Roll comes near the end.
    // Motion Blur Intensity and the three 2D Magnifier values get no channel.
    const Expected expected[] = {
        {"FieldOfView", 40.0f, KDataTypeFieldOfView::Get()},
        {"FieldOfViewX", 2.0f, KDataTypeFieldOfView::Get()},
        {"FieldOfViewY", 3.0f, KDataTypeFieldOfView::Get()},
        {"FocalLength", static_cast<float>(camera.GetDefaultFocalLength()), KDataTypeReal::Get()},
        {"OpticalCenterX", 4.0f, KDataTypeReal::Get()},
        {"OpticalCenterY", 5.0f, KDataTypeReal::Get()},
        {"Roll", 6.0f, KDataTypeRoll::Get()},
        {"TurnTable", 7.0f, KDataTypeReal::Get()},
    };
    // Eight scalar channels plus the colour node make nine children.
    ASSERT_EQ(root.GetCount(), static_cast<int>(std::size(expected)) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        KFCurveNode* channel = root.Get(static_cast<int>(i));
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(channel->GetName(), expected[i].name);
        EXPECT_EQ(channel->GetDataType(), expected[i].type);
        ASSERT_NE(channel->GetCurve(), nullptr);
        EXPECT_FLOAT_EQ(channel->GetCurve()->GetDefaultValue(), expected[i].value);
    }
    // The colour node comes last and carries its curves on three components, each starting at
    // 0.63.
    KFCurveNode* color = root.Get(static_cast<int>(std::size(expected)));
    EXPECT_STREQ(color->GetName(), "BackgroundColor");
    EXPECT_EQ(color->GetDataType(), KDataTypeColor::Get());
    ASSERT_EQ(color->GetCount(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_STREQ(color->Get(c)->GetName(), KFCurveNodeComponentName(c));
        EXPECT_FLOAT_EQ(color->Get(c)->GetCurve()->GetDefaultValue(), 0.63f);
    }
    // Channels that exist keep their values.
    root.FindChild("Roll")->GetCurve()->SetDefaultValue(-1.0f);
    // A second run over a filled root adds nothing and keeps the edited Roll default of -1, so
    // existing channels are reused rather than reset.
    ASSERT_TRUE(camera.CreateTakeNodeChannels(&root));
    EXPECT_EQ(root.GetCount(), 9);
    EXPECT_FLOAT_EQ(root.FindChild("Roll")->GetCurve()->GetDefaultValue(), -1.0f);
}

// Once attached, the camera's position is the node's default translation, and its channel values
// are read from and written to the node's default take.
TEST(KFbxCamera, AttachedCameraUsesTheNodeAndItsDefaultTake) {
    KFbxNode node(nullptr, "Camera");
    // Channels are created on the node's default take first, so the curve lookups below find a
    // curve node.
    ASSERT_TRUE(node.CreateTakeNodeChannels(node.GetDefaultTakeNode()));
    KFbxCamera camera(nullptr);
    camera.SetPosition(KgeTVector(1.0, 2.0, 3.0));  // detached: ignored
    node.SetNodeAttribute(&camera);
    // The SetPosition made while detached was dropped, so the attached camera reads the node's
    // zero translation.
    EXPECT_EQ(camera.GetPosition(), KgeTVector(0.0, 0.0, 0.0));

    camera.SetPosition(KgeTVector(1.0, 2.0, 3.0));
    EXPECT_EQ(node.GetDefaultT(), KgeTVector(1.0, 2.0, 3.0));
    // Reset moves the node to (0, 0, -50), and the camera reports that same point.
    camera.Reset();
    EXPECT_EQ(node.GetDefaultT(), KgeTVector(0.0, 0.0, -50.0));
    EXPECT_EQ(camera.GetPosition(), KgeTVector(0.0, 0.0, -50.0));

    ASSERT_NE(DefaultCurve(node, "FieldOfView"), nullptr);
    // Writing the curve directly changes what GetDefaultFieldOfView returns, so the getter reads
    // the channel.
    DefaultCurve(node, "FieldOfView")->SetDefaultValue(65.0f);
    EXPECT_DOUBLE_EQ(camera.GetDefaultFieldOfView(), 65.0);
    camera.SetDefaultRoll(12.5);
    EXPECT_FLOAT_EQ(DefaultCurve(node, "Roll")->GetDefaultValue(), 12.5f);
    camera.SetDefaultBackgroundColor(KgeRGBVector(0.1, 0.2, 0.3));
    EXPECT_FLOAT_EQ(DefaultCurve(node, "BackgroundColor", 2)->GetDefaultValue(), 0.3f);
    KProperty* fov = camera.GetCameraProperties().Animated[P::eFieldOfView];
    // The stored property value stays at the 40-degree reset default; only the channel saw 65.
    EXPECT_EQ(fov->GetStoredValue().mDouble, 40.0);

    // Values that are no channel live in their property alone.
    camera.SetAnimatedValue(P::eMagnifierZoom, 250.0);
    // Magnifier zoom has no channel, so the value round-trips through the property alone and no
    // curve named for it appears.
    EXPECT_EQ(camera.GetAnimatedValue(P::eMagnifierZoom), 250.0);
    EXPECT_EQ(DefaultCurve(node, "2D Magnifier Zoom"), nullptr);
    // The colour is no single value; out-of-range values are no value.
    EXPECT_EQ(camera.GetAnimatedValue(P::eBackgroundColor), 0.0);
    EXPECT_EQ(camera.GetAnimatedValue(static_cast<P::EAnimated>(99)), 0.0);
    camera.SetAnimatedValue(static_cast<P::EAnimated>(-1), 1.0);
}

}  // namespace
