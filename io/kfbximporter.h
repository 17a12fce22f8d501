#pragma once
// KFbxImporter: reads a file into a scene. Bind it to a file with Initialize
// (which detects the format from the extension and, for FBX, from the file's
// header, creates the reader and opens the file), optionally look at what the
// file holds (version, takes, default camera resolution, read options), then
// Import into a scene. Initialize may be called again for another file.
// Create and destroy it through CreateKFbxImporter and DestroyKFbxImporter,
// which let the SDK manager own it.
#include "base/kexport.h"
#include "io/kfbxio.h"
#include "io/kstreamoptionsfbx.h"

class KFbx;
class KFbxReader;
class KFbxScene;
class KStreamOptions;
class KStreamOptionsFbx;
struct KStreamTakeInfo;

class NVX_API KFbxImporter : public KFbxIO {
  public:
    explicit KFbxImporter(KFbxSdkManager& manager);
    ~KFbxImporter() override;

    // Forgets the previous file, stores the name, creates the reader and
    // opens the file; false with the error set.
    bool Initialize(const char* fileName) override;

    // The reader format (an index of the reader table): the one set, else the
    // one detected from the file by the last Initialize, else -1. Setting -1
    // asks for detection; setting drops the reader already made. False with
    // "Index out of range" outside -1..count-1.
    int GetFileFormat() const { return mFileFormat >= 0 ? mFileFormat : mDetectedFormat; }
    bool SetFileFormat(int format);

    // The version of the file; a file of major version 1 to 4 is reported as
    // 5.0.0, and an unknown version as 0.0.0.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    // The default camera resolution the file's header names; false when none.
    bool GetDefaultRenderResolution(KString& camera, KString& mode, double& width,
                                    double& height) const;

    // The password of an encrypted file: opens it at the next Initialize (so
    // that its content summary can be read) and goes into the read options
    // that carry none. Without it a protected file still initializes; Import
    // then needs the password in its options, else fails with ePasswordError.
    void SetPassword(const char* password) { mPassword = password ? password : ""; }

    // The read options, made on first use from the file's content summary
    // (the reader owns them); null with the error set when that fails. The
    // switches used by the last Import (all but media and embedding) carry
    // over into the options of the next file.
    KStreamOptions* GetImportOptions();
    // The takes the file holds (from its content summary) and the one to
    // make current in the scene after Import. Null or 0 when not known.
    int GetTakeCount();
    const KStreamTakeInfo* GetTakeInfo(int index);
    const char* GetCurrentTakeName();
    bool SetCurrentTakeName(const char* name);

    // Reads the file into `scene` with `options`, or the importer's own read
    // options when null; false with the error set.
    bool Import(KFbxScene& scene, KStreamOptions* options = nullptr);

  private:
    void Reset();
    void DestroyReader();
    bool CreateReader();
    bool DetectFormat(int& format);
    bool ProbeFbxFile(int& format);
    bool ProbeFailed(KFbx& fbx);
    bool CreateFbxReader();
    bool CreateOtherReader(int format);
    bool OpenReader();
    void SetVersion(int version);
    void TakeReaderVersion();
    void SetPasswordError();
    KStreamOptionsFbx* GetFbxOptions();
    void KeepSwitches(const KStreamOptions* options);
    void RestoreSwitches(KStreamOptions* options) const;

    int mFileFormat = -1;
    int mDetectedFormat = -1;
    KFbxReader* mReader = nullptr;
    int mMajor = 0, mMinor = 0, mRevision = 0;
    bool mHasResolution = false;
    KString mCameraName, mResolutionMode;
    double mResolutionWidth = 0.0, mResolutionHeight = 0.0;
    KString mPassword;
    KStreamOptions* mOptions = nullptr;  // the reader's
    bool mHaveKeptSwitches = false;
    bool mKeptSwitches[KStreamOptionsFbx::eOptionCount] = {};
};

// A new importer owned by `manager` (destroyed with it at the latest); null
// when memory runs out.
NVX_API KFbxImporter* CreateKFbxImporter(KFbxSdkManager& manager);
// Destroys an importer made by CreateKFbxImporter; false with "Object not
// found" in the manager's error for one it does not hold.
NVX_API bool DestroyKFbxImporter(KFbxSdkManager& manager, KFbxImporter* importer);
