#pragma once
// KFbxWriterFbx6: writes a scene as an FBX 6 field file (ASCII, binary or
// encrypted binary). The file is laid out as definitions, objects, relations,
// connections, takes and global settings, followed in binary files by a
// content summary in a section of its own. A disk file only appears at its
// destination when the whole write and the close succeed.
#include "base/kexport.h"
#include "base/kstring.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriter.h"

class KStreamOptionsFbx;

class NVX_API KFbxWriterFbx6 : public KFbxWriter {
  public:
    KFbxWriterFbx6(KFbxSdkManager& manager, int fileMode);
    ~KFbxWriterFbx6() override;

    bool FileCreate(const char* path) override;
    // Closes the file; false when the close failed or the write before it did
    // (then nothing is left at the destination).
    bool FileClose() override;
    bool IsFileOpen() override;
    KStreamOptions* GetWriteOptions() override;

    int GetFileMode() const { return mFileMode; }
    // The field file written through (for tests and the exporter's checks).
    KFbx& GetFbx() { return mFbx; }

  protected:
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;
    // The version the file is created with.
    virtual int GetFileVersion() const { return 6000; }
    // The FBX options to write with, once the file is created (a protected
    // file is created only now, with the options' password); null with the
    // error set otherwise.
    KStreamOptionsFbx* BeginWrite(KStreamOptions* options);
    // Sets the error code with the detail, marks the write failed (the close
    // then leaves nothing at the destination) and answers false.
    bool Fail(int code, const char* detail);

  private:
    bool Create(const char* path, const char* password);

    KFbx mFbx;
    int mFileMode;
    bool mWriteFailed = false;
    KString mPendingPath;  // an encrypted file not created yet
};
