#pragma once
// KFbxIO: what the importer and the exporter share: the SDK manager that made
// them, the file name they are bound to and their error object. Failures
// leave a code of the table below and a detail text in GetError().
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"

class KFbxSdkManager;

class NVX_API KFbxIO {
  public:
    enum EError {
        eFileCorrupted,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eOutOfDiskSpace,
        eUninitializedFilename,
        eUnidentifiedError,
        eIndexOutOfRange,
        ePasswordError,
        eStreamOptionsNotSet,
        eErrorCount
    };

    explicit KFbxIO(KFbxSdkManager& manager);
    KFbxIO(const KFbxIO&) = delete;
    KFbxIO& operator=(const KFbxIO&) = delete;

    // Binds the object to a file; the base stores the name and succeeds.
    virtual bool Initialize(const char* fileName);
    virtual KString GetFileName() const;
    // Reports a progress step: `text`, after `prefix` and " - " when both are
    // given (either may be null).
    virtual void ProgressUpdate(const char* prefix, const char* text);
    virtual ~KFbxIO();

    // The version of the files this toolkit writes: 6.0.0.
    static void GetCurrentFileVersion(int& major, int& minor, int& revision);

    KError& GetError() { return mError; }
    const KError& GetError() const { return mError; }
    KFbxSdkManager& GetSdkManager() { return mManager; }

  protected:
    KFbxSdkManager& mManager;
    KString mFileName;
    KError mError;
};
