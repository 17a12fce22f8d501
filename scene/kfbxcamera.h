#pragma once
// KFbxCamera: the attribute of a camera (type 7, "Camera"). Its settings are
// the properties of a KFbxCameraProperties: the animatable values (field of
// view, focal length, optical centre, roll, background colour ...) are made by
// data type first, then the declared ones follow. While the camera hangs under
// a node, its animated channels are read from the node's default take and
// written to both the take and the property; its position is the node's
// default translation.
//
// Film (aperture) sizes are in inches, focal lengths in millimetres, angles
// in degrees.
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kproperty.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxCameraProperties : public KObject {
    KCLASS_DECLARE(KFbxCameraProperties)

  public:
    // The animatable properties, in the order they are made.
    enum EAnimated {
        eRoll,
        eFieldOfView,
        eFieldOfViewX,
        eFieldOfViewY,
        eFocalLength,
        eOpticalCenterX,
        eOpticalCenterY,
        eBackgroundColor,
        eTurnTable,
        eMotionBlurIntensity,
        eMagnifierZoom,
        eMagnifierX,
        eMagnifierY,
        eAnimatedCount
    };
    static const char* GetAnimatedName(EAnimated which);

    KFbxCameraProperties();

    // Null only when memory ran out.
    KProperty* Animated[eAnimatedCount] = {};

    // Declared, in the order they are listed and written; the int properties
    // below hold the KFbxCamera enumeration named beside them.
    KPropertyTemplate<bool> DisplayTurnTableIcon;
    KPropertyTemplate<bool> UseMotionBlur;
    KPropertyTemplate<bool> UseRealTimeMotionBlur;
    KPropertyTemplate<int> ResolutionMode;  // ECameraAspectRatioMode
    KPropertyTemplate<int> ApertureMode;    // ECameraApertureMode
    KPropertyTemplate<int> CameraFormat;    // ECameraFormat
    KPropertyTemplate<double> AspectW;
    KPropertyTemplate<double> AspectH;
    KPropertyTemplate<double> PixelAspectRatio;
    KPropertyTemplate<bool> UseFrameColor;
    KPropertyTemplate<KgeRGBVector> FrameColor;
    KPropertyTemplate<bool> ShowName;
    KPropertyTemplate<bool> ShowGrid;
    KPropertyTemplate<bool> ShowOpticalCenter;
    KPropertyTemplate<bool> ShowAzimut;
    KPropertyTemplate<bool> ShowTimeCode;
    KPropertyTemplate<double> NearPlane;
    KPropertyTemplate<double> FarPlane;
    KPropertyTemplate<double> FilmWidth;
    KPropertyTemplate<double> FilmHeight;
    KPropertyTemplate<double> FilmAspectRatio;
    KPropertyTemplate<double> FilmSqueezeRatio;
    KPropertyTemplate<int> FilmFormatIndex;  // ECameraApertureFormat
    KPropertyTemplate<bool> ViewFrustum;
    KPropertyTemplate<bool> ViewFrustumNearFarPlane;
    KPropertyTemplate<int> ViewFrustumBackPlaneMode;  // ECameraBackgroundDisplayMode
    KPropertyTemplate<double> BackPlaneDistance;
    KPropertyTemplate<int> BackPlaneDistanceMode;  // ECameraBackgroundDistanceMode
    KPropertyTemplate<bool> ViewCameraToLookAt;
    KPropertyTemplate<bool> LockMode;
    KPropertyTemplate<bool> LockInterestNavigation;
    KPropertyTemplate<bool> FitImage;
    KPropertyTemplate<bool> Crop;
    KPropertyTemplate<bool> Center;
    KPropertyTemplate<bool> KeepRatio;
    KPropertyTemplate<int> BackgroundMode;  // ECameraBackgroundDrawingMode
    KPropertyTemplate<double> BackgroundAlphaTreshold;
    KPropertyTemplate<bool> ForegroundTransparent;
    KPropertyTemplate<bool> DisplaySafeArea;
    KPropertyTemplate<int> SafeAreaDisplayStyle;  // ECameraSafeAreaStyle
    KPropertyTemplate<double> SafeAreaAspectRatio;
    KPropertyTemplate<bool> Use2DMagnifierZoom;
    KPropertyTemplate<int> CameraProjectionType;  // ECameraProjectionType
    KPropertyTemplate<bool> UseRealTimeDOFAndAA;
    KPropertyTemplate<bool> UseDepthOfField;
    KPropertyTemplate<int> FocusSource;  // ECameraFocusDistanceSource
    KPropertyTemplate<double> FocusAngle;
    KPropertyTemplate<double> FocusDistance;
    KPropertyTemplate<bool> UseAntialiasing;
    KPropertyTemplate<double> AntialiasingIntensity;
    KPropertyTemplate<bool> UseAccumulationBuffer;
    KPropertyTemplate<int> FrameSamplingCount;

  private:
    void CreateAnimated();
    void DeclareDisplay();
    void DeclareFilm();
    void DeclareBackground();
    void DeclareRendering();
};

class NVX_API KFbxCamera : public KFbxNodeAttribute {
  public:
    using EAnimated = KFbxCameraProperties::EAnimated;

    enum ECameraAspectRatioMode {
        eWINDOW_SIZE,
        eFIXED_RATIO,
        eFIXED_RESOLUTION,
        eFIXED_WIDTH,
        eFIXED_HEIGHT,
        eASPECT_RATIO_MODE_COUNT
    };
    enum ECameraApertureMode {
        eHORIZONTAL_AND_VERTICAL,
        eHORIZONTAL,
        eVERTICAL,
        eAPERTURE_MODE_COUNT
    };
    // 9 has no name and no label.
    enum ECameraFormat {
        eCUSTOM_FORMAT = 0,
        eD1_NTSC = 1,
        eNTSC = 2,
        ePAL = 3,
        eD1_PAL = 4,
        eHD = 5,
        e640x480 = 6,
        e320x200 = 7,
        e320x240 = 8,
        eFULL_SCREEN = 10,
        eFORMAT_COUNT = 11
    };
    enum ECameraApertureFormat {
        eCUSTOM_APERTURE,
        e16MM_THEATRICAL,
        eSUPER_16MM,
        e35MM_ACADEMY,
        e35MM_TV_PROJECTION,
        e35MM_FULL_APERTURE,
        e35MM_185_PROJECTION,
        e35MM_ANAMORPHIC,
        e70MM_PROJECTION,
        eVISTAVISION,
        eDYNAVISION,
        eIMAX,
        eAPERTURE_FORMAT_COUNT
    };
    enum ECameraBackgroundDisplayMode { eDISABLED, eALWAYS, eWHEN_MEDIA, eDISPLAY_MODE_COUNT };
    enum ECameraBackgroundDistanceMode {
        eRELATIVE_TO_INTEREST,
        eRELATIVE_TO_CAMERA,
        eDISTANCE_MODE_COUNT
    };
    enum ECameraBackgroundDrawingMode {
        eBACKGROUND,
        eFOREGROUND,
        eBACKGROUND_AND_FOREGROUND,
        eDRAWING_MODE_COUNT
    };
    enum ECameraSafeAreaStyle { eROUND, eSQUARE, eSAFE_AREA_STYLE_COUNT };
    enum ECameraProjectionType { ePERSPECTIVE, eORTHOGONAL, ePROJECTION_TYPE_COUNT };
    enum ECameraFocusDistanceSource { eCAMERA_INTEREST, eSPECIFIC_DISTANCE, eFOCUS_SOURCE_COUNT };

    // Enumeration labels; null for a value without one.
    static const char* GetAspectRatioModeLabel(int value);
    static const char* GetApertureModeLabel(int value);
    static const char* GetFormatLabel(int value);
    static const char* GetApertureFormatLabel(int value);
    static const char* GetBackgroundDisplayModeLabel(int value);
    static const char* GetBackgroundDistanceModeLabel(int value);
    static const char* GetBackgroundDrawingModeLabel(int value);
    static const char* GetSafeAreaStyleLabel(int value);
    static const char* GetProjectionTypeLabel(int value);
    static const char* GetFocusDistanceSourceLabel(int value);

    // The film of an aperture format 1..11 (false for any other value).
    static bool GetApertureFormatFilm(int format, double& width, double& height, double& squeeze);
    // The resolution and display aspect of a camera format of the table
    // (false for 0, 9 and any other value).
    static bool GetFormatResolution(int format, int& width, int& height, double& displayAspect);

    explicit KFbxCamera(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eCAMERA; }
    const char* GetTypeName() const override { return "Camera"; }
    KObject* GetProperties() override { return &mProperties; }
    KFbxCameraProperties& GetCameraProperties() { return mProperties; }

    // Every value back to its default, in this order: position (0, 0, -50),
    // up vector, interest, projection, the animatable values, the declared
    // properties, aperture format 4 with the vertical aperture mode, the focal
    // length of the default field of view, the magnifier values.
    void Reset();

    // Position, up vector, interest ----------------------------------------------
    // The node's default translation; a detached camera has no position: it
    // reads the origin and ignores writes.
    KgeTVector GetPosition() const;
    void SetPosition(const KgeTVector& position);
    KgeTVector GetUpVector() const { return mUpVector; }
    void SetUpVector(const KgeTVector& up) { mUpVector = up; }
    KgeTVector GetInterestPosition() const { return mInterestPosition; }
    void SetInterestPosition(const KgeTVector& interest) { mInterestPosition = interest; }

    // Formats and aspect -----------------------------------------------------------
    // Values 1..11 set the film of the table, its squeeze and aspect ratio;
    // any other value selects "Custom" (0) and keeps the film.
    void SetApertureFormat(int format);
    ECameraApertureFormat GetApertureFormat() const;
    // Stores the width and height as the mode asks (see the .cpp), selects the
    // "Custom" camera format, then the mode. False, with nothing changed, for
    // a mode outside 0..4.
    bool SetAspect(int mode, double width, double height);
    ECameraAspectRatioMode GetAspectRatioMode() const;
    double GetAspectWidth() const { return mProperties.AspectW.GetStored(); }
    double GetAspectHeight() const { return mProperties.AspectH.GetStored(); }
    // A format of the table sets its resolution and pixel ratio in the
    // current aspect mode; 0, 9 and unknown values only select "Custom".
    void SetFormat(int format);
    ECameraFormat GetFormat() const;
    double GetPixelRatio() const { return mProperties.PixelAspectRatio.GetStored(); }
    void SetPixelRatio(double ratio) { mProperties.PixelAspectRatio.Set(ratio); }

    // Film --------------------------------------------------------------------------
    double GetApertureWidth() const { return mProperties.FilmWidth.GetStored(); }
    void SetApertureWidth(double inches);
    double GetApertureHeight() const { return mProperties.FilmHeight.GetStored(); }
    void SetApertureHeight(double inches);
    double GetFilmAspectRatio() const { return mProperties.FilmAspectRatio.GetStored(); }
    double GetSqueezeRatio() const { return mProperties.FilmSqueezeRatio.GetStored(); }
    void SetSqueezeRatio(double ratio) { mProperties.FilmSqueezeRatio.Set(ratio); }
    ECameraApertureMode GetApertureMode() const;
    void SetApertureMode(ECameraApertureMode mode) { mProperties.ApertureMode.Set(mode); }

    // Field of view and focal length ----------------------------------------------------
    // The focal length that gives a field of view (degrees) across the
    // aperture the aperture mode selects; 0 for a field of view of 0 (or one
    // whose tangent is not finite and positive).
    double ComputeFocalLength(double fieldOfView) const;
    // The inverse: the field of view of a focal length; 0 for a focal length
    // not above 0.
    double ComputeFieldOfView(double focalLength) const;

    // Animatable values (read from the default take while attached).
    double GetAnimatedValue(EAnimated which) const;
    void SetAnimatedValue(EAnimated which, double value);
    double GetDefaultFieldOfView() const {
        return GetAnimatedValue(KFbxCameraProperties::eFieldOfView);
    }
    void SetDefaultFieldOfView(double degrees) {
        SetAnimatedValue(KFbxCameraProperties::eFieldOfView, degrees);
    }
    double GetDefaultFieldOfViewX() const {
        return GetAnimatedValue(KFbxCameraProperties::eFieldOfViewX);
    }
    void SetDefaultFieldOfViewX(double v) {
        SetAnimatedValue(KFbxCameraProperties::eFieldOfViewX, v);
    }
    double GetDefaultFieldOfViewY() const {
        return GetAnimatedValue(KFbxCameraProperties::eFieldOfViewY);
    }
    void SetDefaultFieldOfViewY(double v) {
        SetAnimatedValue(KFbxCameraProperties::eFieldOfViewY, v);
    }
    double GetDefaultFocalLength() const {
        return GetAnimatedValue(KFbxCameraProperties::eFocalLength);
    }
    void SetDefaultFocalLength(double mm) {
        SetAnimatedValue(KFbxCameraProperties::eFocalLength, mm);
    }
    double GetDefaultOpticalCenterX() const {
        return GetAnimatedValue(KFbxCameraProperties::eOpticalCenterX);
    }
    void SetDefaultOpticalCenterX(double v) {
        SetAnimatedValue(KFbxCameraProperties::eOpticalCenterX, v);
    }
    double GetDefaultOpticalCenterY() const {
        return GetAnimatedValue(KFbxCameraProperties::eOpticalCenterY);
    }
    void SetDefaultOpticalCenterY(double v) {
        SetAnimatedValue(KFbxCameraProperties::eOpticalCenterY, v);
    }
    double GetDefaultRoll() const { return GetAnimatedValue(KFbxCameraProperties::eRoll); }
    void SetDefaultRoll(double degrees) { SetAnimatedValue(KFbxCameraProperties::eRoll, degrees); }
    double GetDefaultTurnTable() const {
        return GetAnimatedValue(KFbxCameraProperties::eTurnTable);
    }
    void SetDefaultTurnTable(double v) { SetAnimatedValue(KFbxCameraProperties::eTurnTable, v); }
    KgeRGBVector GetDefaultBackgroundColor() const;
    void SetDefaultBackgroundColor(const KgeRGBVector& color);

    // Planes ---------------------------------------------------------------------------
    double GetNearPlane() const { return mProperties.NearPlane.GetStored(); }
    void SetNearPlane(double distance) { mProperties.NearPlane.Set(distance); }
    double GetFarPlane() const { return mProperties.FarPlane.GetStored(); }
    void SetFarPlane(double distance) { mProperties.FarPlane.Set(distance); }

    // Text fields ------------------------------------------------------------------------
    const char* GetBackgroundFileName() const { return mBackgroundFileName.Buffer(); }
    void SetBackgroundFileName(const char* name) { mBackgroundFileName = name ? name : ""; }
    const char* GetBackgroundMediaName() const { return mBackgroundMediaName.Buffer(); }
    void SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name ? name : ""; }

    // "FieldOfView", "FieldOfViewX", "FieldOfViewY", "FocalLength",
    // "OpticalCenterX", "OpticalCenterY", "Roll", "TurnTable" and
    // "BackgroundColor" (with "X", "Y", "Z"), each with its own current value.
    bool CreateTakeNodeChannels(KFCurveNode* takeRoot) override;

    // The other declared properties, by value (enumerations as their numbers).
#define KFBXCAMERA_ACCESSORS(Type, Name)     \
    Type Get##Name() const {                 \
        return mProperties.Name.GetStored(); \
    }                                        \
    void Set##Name(Type value) {             \
        mProperties.Name.Set(value);         \
    }
    KFBXCAMERA_ACCESSORS(bool, DisplayTurnTableIcon)
    KFBXCAMERA_ACCESSORS(bool, UseMotionBlur)
    KFBXCAMERA_ACCESSORS(bool, UseRealTimeMotionBlur)
    KFBXCAMERA_ACCESSORS(bool, UseFrameColor)
    KFBXCAMERA_ACCESSORS(KgeRGBVector, FrameColor)
    KFBXCAMERA_ACCESSORS(bool, ShowName)
    KFBXCAMERA_ACCESSORS(bool, ShowGrid)
    KFBXCAMERA_ACCESSORS(bool, ShowOpticalCenter)
    KFBXCAMERA_ACCESSORS(bool, ShowAzimut)
    KFBXCAMERA_ACCESSORS(bool, ShowTimeCode)
    KFBXCAMERA_ACCESSORS(bool, ViewFrustum)
    KFBXCAMERA_ACCESSORS(bool, ViewFrustumNearFarPlane)
    KFBXCAMERA_ACCESSORS(int, ViewFrustumBackPlaneMode)
    KFBXCAMERA_ACCESSORS(double, BackPlaneDistance)
    KFBXCAMERA_ACCESSORS(int, BackPlaneDistanceMode)
    KFBXCAMERA_ACCESSORS(bool, ViewCameraToLookAt)
    KFBXCAMERA_ACCESSORS(bool, LockMode)
    KFBXCAMERA_ACCESSORS(bool, LockInterestNavigation)
    KFBXCAMERA_ACCESSORS(bool, FitImage)
    KFBXCAMERA_ACCESSORS(bool, Crop)
    KFBXCAMERA_ACCESSORS(bool, Center)
    KFBXCAMERA_ACCESSORS(bool, KeepRatio)
    KFBXCAMERA_ACCESSORS(int, BackgroundMode)
    KFBXCAMERA_ACCESSORS(double, BackgroundAlphaTreshold)
    KFBXCAMERA_ACCESSORS(bool, ForegroundTransparent)
    KFBXCAMERA_ACCESSORS(bool, DisplaySafeArea)
    KFBXCAMERA_ACCESSORS(int, SafeAreaDisplayStyle)
    KFBXCAMERA_ACCESSORS(double, SafeAreaAspectRatio)
    KFBXCAMERA_ACCESSORS(bool, Use2DMagnifierZoom)
    KFBXCAMERA_ACCESSORS(int, CameraProjectionType)
    KFBXCAMERA_ACCESSORS(bool, UseRealTimeDOFAndAA)
    KFBXCAMERA_ACCESSORS(bool, UseDepthOfField)
    KFBXCAMERA_ACCESSORS(int, FocusSource)
    KFBXCAMERA_ACCESSORS(double, FocusAngle)
    KFBXCAMERA_ACCESSORS(double, FocusDistance)
    KFBXCAMERA_ACCESSORS(bool, UseAntialiasing)
    KFBXCAMERA_ACCESSORS(double, AntialiasingIntensity)
    KFBXCAMERA_ACCESSORS(bool, UseAccumulationBuffer)
    KFBXCAMERA_ACCESSORS(int, FrameSamplingCount)
#undef KFBXCAMERA_ACCESSORS

  private:
    void ResetAnimated();
    void ResetDeclared();
    void ResetFilmAndPlanes();
    void ResetBackgroundAndRendering();
    // The aperture the focal length spans, in millimetres.
    double ApertureMillimetres() const;

    KFbxCameraProperties mProperties;
    KgeTVector mUpVector;
    KgeTVector mInterestPosition;
    KString mBackgroundFileName;
    KString mBackgroundMediaName;
};
