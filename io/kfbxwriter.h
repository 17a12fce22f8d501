#pragma once
// KFbxWriter: the base of every file-format writer the exporter drives. A
// writer is created for one file mode, opened on one file, writes one scene
// and is closed. Failures leave a code of the writer error table and a detail
// in GetError().
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"

class KFbxScene;
class KFbxSdkManager;
class KStreamOptions;

class NVX_API KFbxWriter {
  public:
    // The writer error table; the codes are what the exporter maps.
    enum EError {
        eFileCorrupted,
        eFileNotOpened,
        eFileNotCreated,
        eOutOfDiskSpace,
        eStreamOptionsNotSet,
        eUnidentifiedError,
        eErrorCount
    };
    // How an FBX writer writes its file.
    enum EFileMode { eASCII = 0, eBINARY = 1, eENCRYPTED = 2 };

    explicit KFbxWriter(KFbxSdkManager& manager);
    virtual ~KFbxWriter();
    KFbxWriter(const KFbxWriter&) = delete;
    KFbxWriter& operator=(const KFbxWriter&) = delete;

    virtual bool FileCreate(const char* path) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    // A new options object of the writer's format with its defaults; the
    // caller owns it (KDelete). Null when memory runs out.
    virtual KStreamOptions* GetWriteOptions() = 0;
    // Writes `scene` with `options`: prepares the scene, writes it, and undoes
    // what the preparation changed, whatever the outcome.
    bool Write(KFbxScene& scene, KStreamOptions* options);

    KError& GetError() { return mError; }
    KFbxSdkManager& GetSdkManager() { return mManager; }
    // What the last Write left out because the format cannot carry it
    // (animation, UVs, cameras ...), one line each; empty when the file holds
    // everything. Write clears it when it starts.
    const char* GetWarnings() const { return mWarnings.Buffer(); }

  protected:
    // Adds a line to the warnings and shows it as the progress text.
    void AddWarning(const char* text);
    // Adapts the scene to what the format can hold; RestoreScene undoes it.
    virtual bool PrepareScene(KFbxScene& scene, KStreamOptions* options);
    virtual void RestoreScene(KFbxScene& scene);
    virtual bool WriteScene(KFbxScene& scene, KStreamOptions* options) = 0;

  private:
    KFbxSdkManager& mManager;
    KError mError;
    KString mWarnings;
};
