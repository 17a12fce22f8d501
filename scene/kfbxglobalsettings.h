#pragma once
// The global settings of a scene: lighting (ambient colour, fog, shadows),
// cameras (the producer cameras and the default camera) and time (mode,
// protocol, markers). Each has the defaults of a new scene and returns to them
// with RestoreDefaultSettings.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "base/ktime.h"

class KFbxCamera;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;

// A shadow plane: a point on it, its normal and whether it is used.
struct NVX_API KFbxShadowPlane {
    KgeTVector mOrigin{0.0, 0.0, 0.0};
    KgeTVector mNormal{0.0, 1.0, 0.0};
    bool mEnable = false;
};

class NVX_API KFbxGlobalLightSettings {
  public:
    enum EError { eIndexOutOfRange, eErrorCount };
    enum EFogMode { eLINEAR = 0, eEXPONENTIAL = 1, eSQUAREROOT_EXPONENTIAL = 2 };

    KFbxGlobalLightSettings();
    KError& GetError() { return mError; }
    void RestoreDefaultSettings();

    // (0.4, 0.4, 0.4, 0) by default.
    KgeRGBAVector GetAmbientColor() const { return mAmbientColor; }
    void SetAmbientColor(const KgeRGBAVector& color) { mAmbientColor = color; }

    bool GetFogEnable() const { return mFogEnable; }
    void SetFogEnable(bool on) { mFogEnable = on; }
    KgeRGBAVector GetFogColor() const { return mFogColor; }
    void SetFogColor(const KgeRGBAVector& color) { mFogColor = color; }
    EFogMode GetFogMode() const { return static_cast<EFogMode>(mFogMode); }
    void SetFogMode(EFogMode mode) { mFogMode = mode; }
    double GetFogStart() const { return mFogStart; }
    void SetFogStart(double start) { mFogStart = start; }
    double GetFogEnd() const { return mFogEnd; }
    void SetFogEnd(double end) { mFogEnd = end; }
    double GetFogDensity() const { return mFogDensity; }
    void SetFogDensity(double density) { mFogDensity = density; }

    bool GetShadowEnable() const { return mShadowEnable; }
    void SetShadowEnable(bool on) { mShadowEnable = on; }
    double GetShadowIntensity() const { return mShadowIntensity; }
    void SetShadowIntensity(double intensity) { mShadowIntensity = intensity; }
    int GetShadowPlaneCount() const { return mShadowPlanes.GetCount(); }
    // Null with "Index out of range." outside 0..count-1.
    KFbxShadowPlane* GetShadowPlane(int index);
    // False when memory runs out.
    bool AddShadowPlane(const KFbxShadowPlane& plane);
    void RemoveAllShadowPlanes() { mShadowPlanes.Clear(); }

  private:
    KgeRGBAVector mAmbientColor;
    bool mFogEnable = false;
    KgeRGBAVector mFogColor;
    int32_t mFogMode = eLINEAR;
    double mFogStart = 0.0;
    double mFogEnd = 0.0;
    double mFogDensity = 0.0;
    bool mShadowEnable = false;
    double mShadowIntensity = 0.0;
    KBlockArrayOf<KFbxShadowPlane> mShadowPlanes{16};
    KError mError;
};

// The scene's camera settings: the default camera's name and the seven
// producer cameras, each a camera hanging under an invisible node made through
// the manager, named in GetProducerCameraName order. The scene makes them
// (CreateProducerCameras) and the manager destroys them with the scene; they
// are not in the scene's tree.
class NVX_API KFbxGlobalCameraSettings {
  public:
    enum EError { eNullParameter, eUnknownCameraName, eErrorCount };
    enum EProducerCamera {
        ePERSPECTIVE,
        eTOP,
        eBOTTOM,
        eFRONT,
        eBACK,
        eRIGHT,
        eLEFT,
        ePRODUCER_CAMERA_COUNT
    };
    // "Producer Perspective", "Producer Top", "Producer Bottom", "Producer
    // Front", "Producer Back", "Producer Right", "Producer Left"; null otherwise.
    static const char* GetProducerCameraName(int index);
    // The index of a producer camera name, or -1 (with the error set: code 0
    // for null, 1 for another name).
    int FindProducerCamera(const char* name);

    KFbxGlobalCameraSettings(KFbxSdkManager* manager, KFbxScene* scene);
    KError& GetError() { return mError; }
    // The default camera name back to "Producer Perspective", and every
    // producer camera reset to a new camera's values.
    void RestoreDefaultSettings();
    // Makes, through the manager, each producer camera not made yet: an
    // invisible node of the camera's name with a new camera under it. False
    // when one could not be made (its slot then stays empty).
    bool CreateProducerCameras();

    // "Producer Perspective" by default. False, with error 0, for null.
    bool SetDefaultCamera(const char* name);
    const char* GetDefaultCamera() const { return mDefaultCamera.Buffer(); }
    // The node of a producer camera, or null (none made yet, or out of range).
    KFbxNode* GetProducerCameraNode(int index) const;
    // The camera under that node, or null.
    KFbxCamera* GetProducerCamera(int index) const;
    // Called when a node is destroyed: a producer slot holding it is emptied.
    void ForgetNode(const KFbxNode* node);

  private:
    KFbxSdkManager* mManager;
    KFbxScene* mScene;
    KString mDefaultCamera;
    KFbxNode* mProducerNodes[ePRODUCER_CAMERA_COUNT] = {};
    KError mError;
};

// A named time in the scene's time line.
struct NVX_API KFbxTimeMarker {
    KString mName;
    KTime mTime;
    bool mLoop = false;
};

class NVX_API KFbxGlobalTimeSettings {
  public:
    enum EError { eIndexOutOfRange, eErrorCount };

    KFbxGlobalTimeSettings();
    ~KFbxGlobalTimeSettings();
    KFbxGlobalTimeSettings(const KFbxGlobalTimeSettings&) = delete;
    KFbxGlobalTimeSettings& operator=(const KFbxGlobalTimeSettings&) = delete;
    KError& GetError() { return mError; }
    void RestoreDefaultSettings();

    // Stored mode 0 reads as the process-wide default mode, and as 6 when
    // that is 0 too. Default 6.
    int GetTimeMode() const;
    void SetTimeMode(int mode) { mTimeMode = mode; }
    // Stored protocol 2 reads as the process-wide default protocol, and as 1
    // when that is 2 too. Default 1.
    int GetTimeProtocol() const;
    void SetTimeProtocol(int protocol) { mTimeProtocol = protocol; }
    // The snap-on-frames mode word, 0 by default.
    int GetSnapOnFrameMode() const { return mSnapOnFrameMode; }
    void SetSnapOnFrameMode(int mode) { mSnapOnFrameMode = mode; }

    int GetTimeMarkerCount() const { return mMarkers.GetCount(); }
    // Null with "Index out of range." outside 0..count-1.
    KFbxTimeMarker* GetTimeMarker(int index);
    // False when memory runs out.
    bool AddTimeMarker(const KFbxTimeMarker& marker);
    void RemoveAllTimeMarkers();
    // -1 while none is selected.
    int GetCurrentTimeMarker() const { return mCurrentMarker; }
    // False, with "Index out of range.", outside 0..count-1; the selection
    // then stays as it was.
    bool SetCurrentTimeMarker(int index);

  private:
    int32_t mTimeMode = 6;
    int32_t mTimeProtocol = 1;
    int32_t mSnapOnFrameMode = 0;
    KBlockArrayOf<KFbxTimeMarker*> mMarkers{16};
    int mCurrentMarker = -1;
    KError mError;
};
