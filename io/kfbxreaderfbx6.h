#pragma once
// KFbxReaderFbx6: reads FBX 6 files (ASCII or binary) into a scene.
//
// Reading goes section by section in the order the writer produces them:
// definitions, the objects with their properties, the connections between
// them, the takes and the global settings. Objects are indexed by their full
// name ("Model::Cube") as they are made, so that connections can find them;
// a connection that names no object, or that would close a cycle in the node
// tree, is left out and counted as a mend.
//
// The reader answers content questions without reading the whole scene: the
// content summary (object counts and the take list, from the file's summary
// section or from a scan of its content) and the default camera resolution of
// the header. Failures leave a code of the reader error table and a detail
// naming the object or field in GetError(); nothing here throws.
//
// A password-protected file opened without its password stays open locked:
// its header (version, camera resolution) answers, its content summary is
// empty, and Read unlocks it with the password of the read options (else the
// reader's own), failing with eWrongPassword when that does not open it.
#include <cstddef>

#include "base/kexport.h"
#include "base/kstring.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxreader.h"

class KFbxNode;
class KFbxObject;
class KObject;
class KStreamOptionsFbx;
struct KFbxObjectReadContext;
struct KFbxReaderObjectIndex;
struct KFbxReadClusterPair;
template <class T>
class KFbxArray;

class NVX_API KFbxReaderFbx6 : public KFbxReader {
  public:
    explicit KFbxReaderFbx6(KFbxSdkManager& manager);
    ~KFbxReaderFbx6() override;

    bool FileOpen(const char* path) override;
    // Reads `size` bytes at `data` (not copied: they must outlive the reader's
    // use of them) as if they were a file.
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override;
    // The content summary, without a preview.
    KStreamOptions* GetReadOptions() override;
    bool Read(KFbxScene& scene, KStreamOptions* options) override;

    // Fills the options with the content summary (object counts and the take
    // list); null with an error when no file is open.
    KStreamOptionsFbx* GetReadOptions(bool previewOnly);
    // Reads the scene; false on failure with the error set.
    bool ReadScene(KFbxScene& scene, KStreamOptions* options);

    // The default camera resolution of the header: true and the four values
    // when the header had a camera name and a non-zero width and height.
    bool GetDefaultCameraResolution(KString& cameraName, KString& mode, double& width,
                                    double& height) override;
    // The version of section 0 split into its parts; false with no file open.
    bool GetFileVersion(int& major, int& minor, int& revision) override;

    // The path of the file open; empty when it was opened from memory.
    const char* GetFilePath() const { return mPath.Buffer(); }

    // Repairs made while reading (connections left out, cycles refused, counts
    // cut to the values present), with the text of the last one.
    int GetMendCount() const { return mMendCount; }
    const char* GetLastMend() const { return mLastMend.Buffer(); }

    // For the parts of the reader: sets the error code with the detail
    // "<what> <name>" and answers false; records a mend "<what> <name>".
    bool Fail(int code, const char* what, const char* name = nullptr);
    // Shows `text`, or steps the progress when null; false (error
    // "Operation canceled") once the user asked to stop.
    bool StepProgress(const char* text);
    void Mend(const char* what, const char* name);

    // What the older (version 5) object layout adds to the sections read
    // here; the FBX 6 layout has none of it, so these read nothing. Called
    // for each model after its attribute content, for each object of a kind
    // not read here (its block entered), and once after the Objects block
    // at the top level of the section. False with the error set when the
    // file cannot be read.
    virtual bool ReadModelExtras(KFbxObjectReadContext& context, KFbxNode& node,
                                 const char* fullName);
    virtual bool ReadOtherObject(KFbxObjectReadContext& context, const char* fieldName,
                                 const char* fullName, const char* subType);
    virtual bool ReadSceneExtras(KFbxObjectReadContext& context);

  private:
    bool FinishOpen(bool opened);
    // Opens a locked file with `password`; false with the error set.
    bool Unlock(const char* password);
    bool ReadDefinitions();
    bool ReadObjects(KFbxScene& scene);
    bool ReadExtras(KFbxScene& scene);
    bool ReadConnections();
    // One Connect record; clusters under skins are gathered in `clusters`.
    bool ReadConnection(int order, KFbxArray<KFbxReadClusterPair>& clusters);
    bool ReadGlobalSettings(KFbxScene& scene);
    bool ReadTakes(KFbxScene& scene);
    bool ReadTakeObjects(const char* takeName);
    void ReadSummary(KStreamOptionsFbx& options);
    // The thumbnails of the summary section into the scene's takes
    // (kfbxreaderfbx6media.cpp).
    void ReadThumbnails(KFbxScene& scene);
    void ScanContent(KStreamOptionsFbx& options);
    void ReadTakeList(KStreamOptionsFbx& options);

    KFbx mFbx;
    KFbxHeaderRecord mHeader;
    // The path of the file open (empty when read from memory); a protected
    // file waiting for its password is opened again from it, or from its
    // bytes when it was opened from memory.
    KString mPath;
    bool mLocked = false;
    const void* mLockedData = nullptr;
    size_t mLockedSize = 0;
    KStreamOptionsFbx* mOptions = nullptr;
    KStreamOptionsFbx* mReadOptions = nullptr;
    KFbxReaderObjectIndex* mIndex = nullptr;
    int mDefinitionCount = 0;
    int mMendCount = 0;
    KString mLastMend;
};
