#pragma once
// KFbxVideo: a media clip (a still image or a movie file) that textures show.
// The video keeps the clip's file names and, as properties, how the clip is
// played: frame rate, frame range, picture size, speed, time offset,
// interlacing and how frames are read. Textures refer to a video through their
// "VideoProperty" link.
#include "animation/kfbxtakenodecontainer.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"

class KFbxSdkManager;
class KFbxVideo;

// The video's properties, in the order they are listed and written.
class NVX_API KFbxVideoProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxVideoProperties)

  public:
    explicit KFbxVideoProperties(KFbxVideo* video = nullptr);
    // Sets every property to its default.
    void Reset();

    KPropertyTemplate<double> mFrameRate;
    KPropertyTemplate<int> mLastFrame;
    KPropertyTemplate<int> mWidth;
    KPropertyTemplate<int> mHeight;
    KPropertyTemplate<const char*> mPath;
    KPropertyTemplate<int> mStartFrame;
    KPropertyTemplate<int> mStopFrame;
    KPropertyTemplate<double> mPlaySpeed;
    KPropertyTemplate<KTime> mOffset;
    KPropertyTemplate<int> mInterlaceMode;  // enumeration, KFbxVideo::EInterlaceMode
    KPropertyTemplate<bool> mFreeRunning;
    KPropertyTemplate<bool> mLoop;
    KPropertyTemplate<int> mAccessMode;  // enumeration, KFbxVideo::EAccessMode
};

class NVX_API KFbxVideo : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxVideo)

  public:
    static constexpr int kObjectKind = 4;

    // How the frames of the clip are loaded.
    enum EInterlaceMode : int {
        eINTERLACE_DISK,
        eINTERLACE_MEMORY,
        eINTERLACE_DISK_ASYNC,
        eINTERLACE_COUNT
    };
    // Which fields of an interlaced frame are shown, and in which order.
    enum EAccessMode : int {
        eACCESS_NONE,
        eACCESS_FIELDS,
        eACCESS_HALF_FRAME_EVEN,
        eACCESS_HALF_FRAME_ODD,
        eACCESS_FULL_FRAME_EVEN,
        eACCESS_FULL_FRAME_ODD,
        eACCESS_FULL_FRAME_EVEN_ODD,
        eACCESS_FULL_FRAME_ODD_EVEN,
        eACCESS_COUNT
    };
    // "Disk", "Memory", "Disk Async"; null outside the enumeration.
    static const char* GetInterlaceModeLabel(int value);
    // "None", "Fields", "Half Frame Even", "Half Frame Odd", "Full Frame Even",
    // "Full Frame Odd", "Full Frame Even/Odd", "Full Frame Odd/Even"; null
    // outside the enumeration.
    static const char* GetAccessModeLabel(int value);

    // The manager may be null (an object made outside any manager). The name is
    // stored as "Video::" followed by name.
    KFbxVideo(KFbxSdkManager* manager, const char* name);

    int GetObjectKind() const override { return kObjectKind; }
    // Every property and field back to its default.
    void Reset();

    KFbxVideoProperties& GetProperties() { return mProperties; }

    // File names are stored as given (null counts as ""); they are resolved
    // against the file being read or written by the reader and the writer.
    void SetFileName(const char* name) { mFileName = name ? name : ""; }
    const char* GetFileName() const { return mFileName.Buffer(); }
    void SetRelativeFileName(const char* name) { mRelativeFileName = name ? name : ""; }
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }

    // Whether the clip is used with mip-maps (written as "UseMipMap").
    void SetUseMipMap(bool use) { mUseMipMap = use; }
    bool GetUseMipMap() const { return mUseMipMap; }

    // Property accessors.
    double GetFrameRate() { return mProperties.mFrameRate.Get(); }
    void SetFrameRate(double rate) { mProperties.mFrameRate.Set(rate); }
    int GetLastFrame() { return mProperties.mLastFrame.Get(); }
    void SetLastFrame(int frame) { mProperties.mLastFrame.Set(frame); }
    int GetWidth() { return mProperties.mWidth.Get(); }
    void SetWidth(int width) { mProperties.mWidth.Set(width); }
    int GetHeight() { return mProperties.mHeight.Get(); }
    void SetHeight(int height) { mProperties.mHeight.Set(height); }
    // The text is copied (null counts as ""); the pointer read back stays valid
    // until the next write.
    const char* GetPath() { return mProperties.mPath.Get(); }
    bool SetPath(const char* path) { return mProperties.mPath.Set(path ? path : ""); }
    int GetStartFrame() { return mProperties.mStartFrame.Get(); }
    void SetStartFrame(int frame) { mProperties.mStartFrame.Set(frame); }
    int GetStopFrame() { return mProperties.mStopFrame.Get(); }
    void SetStopFrame(int frame) { mProperties.mStopFrame.Set(frame); }
    double GetPlaySpeed() { return mProperties.mPlaySpeed.Get(); }
    void SetPlaySpeed(double speed) { mProperties.mPlaySpeed.Set(speed); }
    KTime GetOffset() { return mProperties.mOffset.Get(); }
    void SetOffset(KTime offset) { mProperties.mOffset.Set(offset); }
    EInterlaceMode GetInterlaceMode() {
        return static_cast<EInterlaceMode>(mProperties.mInterlaceMode.Get());
    }
    // False, and nothing changes, for a value outside the enumeration.
    bool SetInterlaceMode(EInterlaceMode mode);
    bool GetFreeRunning() { return mProperties.mFreeRunning.Get(); }
    void SetFreeRunning(bool on) { mProperties.mFreeRunning.Set(on); }
    bool GetLoop() { return mProperties.mLoop.Get(); }
    void SetLoop(bool on) { mProperties.mLoop.Set(on); }
    EAccessMode GetAccessMode() { return static_cast<EAccessMode>(mProperties.mAccessMode.Get()); }
    // False, and nothing changes, for a value outside the enumeration.
    bool SetAccessMode(EAccessMode mode);

  private:
    static constexpr int kPropertyCount = 13;

    KFbxVideoProperties mProperties;
    KFbxPropertyRef mRefs[kPropertyCount];
    KString mFileName;
    KString mRelativeFileName;
    bool mUseMipMap = false;
};
