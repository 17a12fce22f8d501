#pragma once
// KFbxExporter: writes a scene to a file. Bind it to a file with Initialize,
// optionally choose the format (or just binary or ASCII FBX) and change the
// write options, then Export. Initialize may be called again for another
// file. Create and destroy it through CreateKFbxExporter and
// DestroyKFbxExporter, which let the SDK manager own it.
#include "base/kexport.h"
#include "io/kfbxio.h"

class KFbxScene;
class KFbxWriter;
class KStreamOptions;

class NVX_API KFbxExporter : public KFbxIO {
  public:
    static constexpr int kSwitchCount = 7;

    explicit KFbxExporter(KFbxSdkManager& manager);
    ~KFbxExporter() override;

    // Forgets the previous file and stores the name; the file is created by
    // Export.
    bool Initialize(const char* fileName) override;

    // The writer format (an index of the writer table; 0, FBX binary, by
    // default). Setting it drops the writer already made; false with "Index
    // out of range" outside the table.
    int GetFileFormat() const { return mFileFormat; }
    bool SetFileFormat(int format);
    // True selects FBX binary (format 0), false FBX ASCII (format 1).
    void SetFileModeBinary(bool binary) { SetFileFormat(binary ? 0 : 1); }
    bool GetFileModeBinary() const { return mFileFormat != 1 && mFileFormat != 4; }

    // The exporter's own switches 0 to 6, all on by default except 3; an
    // index out of range is ignored when setting and reads as false.
    void SetSwitch(int index, bool value);
    bool GetSwitch(int index) const;

    // The write options of the chosen format, made on first use and owned by
    // the exporter (one options class serves every format); null when memory
    // runs out.
    KStreamOptions* GetExportOptions();

    // Writes `scene` with `options`, or the exporter's own write options when
    // null; false with the error set. The file is complete when this returns
    // true; a failed export leaves nothing at the destination.
    bool Export(KFbxScene& scene, KStreamOptions* options = nullptr);
    // What the last Export left out of its file because the format cannot
    // carry it (the writer's warnings: one line each); empty when the file
    // holds the whole scene.
    const char* GetWarnings() const { return mWarnings.Buffer(); }

  private:
    void DestroyWriter();
    void DestroyOptions();
    bool CreateWriter();
    bool OpenWriter();
    bool WriteAndClose(KFbxScene& scene, KStreamOptions* options);

    int mFileFormat = 0;
    KFbxWriter* mWriter = nullptr;
    KStreamOptions* mOptions = nullptr;
    bool mSwitches[kSwitchCount];
    KString mWarnings;
};

// A new exporter owned by `manager` (destroyed with it at the latest); null
// when memory runs out.
NVX_API KFbxExporter* CreateKFbxExporter(KFbxSdkManager& manager);
// Destroys an exporter made by CreateKFbxExporter; false with "Object not
// found" in the manager's error for one it does not hold.
NVX_API bool DestroyKFbxExporter(KFbxSdkManager& manager, KFbxExporter* exporter);
