#pragma once
// KFbxReader: the base of every file-format reader the importer drives. A
// reader is opened on one file, answers what the file holds (its read
// options, filled from a content summary) and reads it into a scene. Failures
// leave a code of the reader error table and a detail in GetError().
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"

class KFbxScene;
class KFbxSdkManager;
class KStreamOptions;

class NVX_API KFbxReader {
  public:
    // The reader error table; the codes are what the importer maps.
    enum EError {
        eFileCorrupted,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eWrongPassword,
        eStreamOptionsNotSet,
        eUnidentifiedError,
        eErrorCount
    };

    explicit KFbxReader(KFbxSdkManager& manager);
    virtual ~KFbxReader();
    KFbxReader(const KFbxReader&) = delete;
    KFbxReader& operator=(const KFbxReader&) = delete;

    virtual bool FileOpen(const char* path) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    // The options to read with, filled from the file's content summary (take
    // list, content counts); owned by the reader. Null on failure.
    virtual KStreamOptions* GetReadOptions() = 0;
    // Reads the file into `scene` with `options` (an options object of the
    // reader's format); false on failure with the error set.
    virtual bool Read(KFbxScene& scene, KStreamOptions* options) = 0;

    // What an open file says about itself. The version of the file (major,
    // minor, revision); false when the reader does not know it (no file open).
    virtual bool GetFileVersion(int& major, int& minor, int& revision) {
        major = minor = revision = 0;
        return false;
    }
    // The default camera resolution of the file's header: true with the
    // camera name, resolution mode, width and height when the file has one
    // (non-empty name, non-zero width and height).
    virtual bool GetDefaultCameraResolution(KString& camera, KString& mode, double& width,
                                            double& height) {
        (void)camera, (void)mode;
        width = height = 0.0;
        return false;
    }
    // The take information of the file (its content summary) is the take
    // list of the options GetReadOptions returns.

    // The password of encrypted files, used by the next FileOpen.
    void SetPassword(const char* password) { mPassword = password ? password : ""; }
    const char* GetPassword() const { return mPassword.Buffer(); }

    KError& GetError() { return mError; }
    KFbxSdkManager& GetSdkManager() { return mManager; }

  private:
    KFbxSdkManager& mManager;
    KString mPassword;
    KError mError;
};
