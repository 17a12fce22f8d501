#pragma once
// KFbx: the FBX field file. A file is a tree of named fields; each field has an
// ordered list of typed values (C, I, L, F, D, S, R) and optionally a block of
// child fields. The same interface reads and writes the ASCII and the binary
// encoding; the encoding is chosen on creation and detected on opening.
//
// Reading works over the bytes of the file in place: a disk file is mapped,
// a memory file or ProjectOpenMemory's buffer is parsed directly, and any other
// file kind is read once, after its header has been checked. Blocks are parsed
// only when entered. Writing goes through a KFile: a disk file is written
// beside its destination and renamed into place only when closing succeeds.
// Nothing here throws: failures leave a code and detail in GetError() (codes:
// KFbx::EError).
//
// Texts returned by the reads stay valid until the field is ended or another
// field is begun on the same level (so all values of one field can be held at
// once); names from FieldGetName stay valid until the level is left.
#include <cstddef>
#include <cstdint>

#include "base/kerror.h"
#include "base/kexport.h"
#include "base/ktime.h"

class KFile;
struct KFbxState;

// Caller-owned record filled by ProjectOpen and read by ProjectCreate.
struct NVX_API KFbxHeaderRecord {
    static constexpr size_t kTextSize = 256;  // texts longer than this are truncated

    bool mCameraResolutionPresent = false;
    char mCameraName[kTextSize] = {};
    char mCameraResolutionMode[kTextSize] = {};
    double mCameraResolutionW = 0.0;
    double mCameraResolutionH = 0.0;
    bool mTimeStampPresent = false;
    int mYear = 0, mMonth = 0, mDay = 0, mHour = 0, mMinute = 0, mSecond = 0, mMillisecond = 0;
    char mCreator[kTextSize] = {};
    bool mFlagPLE = false;
    int mFileVersion = 6000;
};

class NVX_API KFbx {
  public:
    enum EError {
        eFileCorrupted,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eDirectoryNotCreated,
        eCrcCheckFailed,
        eSectionDoesNotExist,
        eOperationCanceled,
        eCountError,
        eInvalidData,
        eNoSpaceLeftOnDevice,
        eReadError,
        eErrorCount
    };
    enum EMode { eModeNone = -1, eModeRead = 0, eModeWrite = 1, eModeReadWrite = 2 };

    // Deepest block nesting accepted when reading or writing. Real files nest
    // fewer than ten levels; deeper input is reported as corrupted.
    static constexpr int kMaxNesting = 64;
    static constexpr int kDefaultVersion = 6000;
    static constexpr const char* kCreator = "FBX SDK/FBX Korvane build 20051230";

    KFbx();
    ~KFbx();
    KFbx(const KFbx&) = delete;
    KFbx& operator=(const KFbx&) = delete;

    // Opening and closing ---------------------------------------------------
    // Opens with strict header checking; mode 2 when the file is writable, else 0.
    bool ProjectOpen(const char* path, KFbxHeaderRecord* header = nullptr);
    // Opens read-only without strict checking (unrecognised text is ASCII 1000).
    bool ProjectOpenDirect(const char* path, KFbxHeaderRecord* header = nullptr);
    // Parses `size` bytes at `data` (not copied: they must outlive the reading).
    bool ProjectOpenMemory(const void* data, size_t size, KFbxHeaderRecord* header = nullptr,
                           bool strict = true);
    // Reads an open file of any kind from its current position (not owned; a
    // memory or mapped file must stay open while reading).
    bool ProjectOpen(KFile* file, KFbxHeaderRecord* header, bool strict = true);
    bool ProjectCreate(const char* path, bool binary, bool encrypted,
                       KFbxHeaderRecord* header = nullptr);
    // Writes into an open file of any kind at its position (not owned, not
    // closed). Binary output patches earlier positions, so the file must seek.
    bool ProjectCreate(KFile* file, bool binary, bool encrypted,
                       KFbxHeaderRecord* header = nullptr);
    // Writes into memory instead of a file; see GetMemoryResult after closing.
    bool ProjectCreateMemory(bool binary, bool encrypted, KFbxHeaderRecord* header = nullptr);
    bool ProjectClose();
    // After ProjectClose of a memory project: the bytes written, owned by this
    // object until the next ProjectCreateMemory (which reuses the buffer).
    const uint8_t* GetMemoryResult(size_t* size) const;

    // Password of encrypted files, used by the next open or create.
    void SetPassword(const char* password);

    // Sections ---------------------------------------------------------------
    bool ProjectOpenSection(int n);
    bool ProjectCreateSection();
    // Ends the current section: a section being written gets its footer (as
    // closing does); a section being read is left, so that one can be created.
    bool ProjectCloseSection();
    int ProjectGetSectionCount() const;
    int ProjectGetSectionVersion(int n) const;
    int ProjectGetCurrentSection() const;
    // Known once section n has been opened (binary files): whether it ends in
    // a footer whose code was checked, and how many bytes after it belong to no
    // section.
    bool ProjectSectionHasFooter(int n) const;
    uint64_t ProjectGetSectionTrailingBytes(int n) const;

    int GetVersion() const;
    int GetMode() const;
    bool IsBinary() const;
    bool IsBigEndian() const;
    // Stays true after a failed open of a protected file.
    bool IsEncrypted() const;
    // The last open failed for a missing or wrong password.
    bool IsWrongPassword() const;
    bool IsOpen() const;
    // Oddities met while reading that do not stop it (values outside any
    // field, a record whose value count disagrees with its values), counted
    // as they are met, with the text of the last one.
    int GetWarningCount() const;
    const char* GetLastWarning() const;

    KError& GetError();
    const KError& GetError() const;

    // Writing ------------------------------------------------------------------
    // Names that an encoding cannot carry are refused with an error: in binary
    // names over 255 bytes, in ASCII names holding '"', '{' or '}'.
    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    void FieldWriteChar(char value);
    void FieldWriteInt(int value);
    void FieldWriteInt64(int64_t value);
    void FieldWriteDouble(double value);
    void FieldWriteString(const char* value);
    void FieldWriteRaw(const void* data, int size);
    // Ticks as L when the section version is above 2000, else seconds as D.
    void FieldWriteTime(KTime time);
    // Array forms: n values, as n calls of FieldWriteDouble / FieldWriteInt.
    void FieldWriteDoubles(const double* values, int n);
    void FieldWriteInts(const int* values, int n);
    void FieldWriteComment(const char* text);
    bool FieldWriteEmbeddedFile(const char* path);

    // One-call forms: begin, one value, end.
    void FieldWriteC(const char* name, char value);
    void FieldWriteI(const char* name, int value);
    void FieldWriteL(const char* name, int64_t value);
    void FieldWriteD(const char* name, double value);
    void FieldWriteS(const char* name, const char* value);
    void FieldWriteT(const char* name, KTime time);
    void FieldWriteDn(const char* name, const double* values, int n);

    // Reading -----------------------------------------------------------------
    bool FieldReadBegin(const char* name);
    bool FieldReadBegin(const char* name, int instance);
    void FieldReadEnd();
    bool FieldReadBlockBegin();
    void FieldReadBlockEnd();
    char FieldReadChar();
    int FieldReadInt();
    int64_t FieldReadInt64();
    double FieldReadDouble();
    // The text stays valid until the field is ended (see above).
    const char* FieldReadString();
    // Returns the bytes of an R value and its length in *size (null, 0 when none).
    const void* FieldReadRaw(size_t* size);
    // The same; a value longer than INT32_MAX is an error.
    const void* FieldReadRaw(int* size);
    // An L value as ticks, anything else as seconds (ASCII: by section version).
    KTime FieldReadTime();

    // Array forms: the next values (at most n) of the selected instance into
    // `out`, each as FieldReadDouble / FieldReadInt would give it; returns the
    // number read. Much faster than one call per value for long lists.
    int FieldReadDoubles(double* out, int n);
    int FieldReadInts(int* out, int n);
    // Leading-run forms: like the array forms, but they stop at the first
    // value not stored as a 64-bit float (D) / 32-bit integer (I), so that a
    // caller can convert other types its own way. Every ASCII value is text
    // and is read as a number.
    int FieldReadDoubleRun(double* out, int n);
    int FieldReadIntRun(int* out, int n);

    // One-call forms with a default for an absent field.
    char FieldReadC(const char* name, char def = 0);
    int FieldReadI(const char* name, int def = 0);
    int64_t FieldReadL(const char* name, int64_t def = 0);
    double FieldReadD(const char* name, double def = 0.0);
    const char* FieldReadS(const char* name, const char* def = "");
    KTime FieldReadT(const char* name, KTime def = KTime());
    // All n values of one field into `out`; `def` (n values) copied when absent.
    void FieldReadDn(const char* name, double* out, const double* def, int n);

    // Extracts an R value into the folder "<file without extension>.fbm"
    // under the base name `fileName`; returns the path written via `outPath`.
    bool FieldReadEmbeddedFile(const char* fileName, char* outPath, size_t outSize);

    // Queries on the current level and the selected instance.
    int FieldGetCount() const;
    // Valid until the level is left.
    const char* FieldGetName(int i) const;
    int FieldGetInstanceCount(const char* name) const;
    int FieldGetValueCount() const;
    int FieldGetRemainingValueCount() const;
    char FieldGetValueType() const;
    // How many of the next values of the selected instance (at most `limit`)
    // have the next value's type ('S' for every ASCII value), so that a run
    // can be read through the array forms without converting other types.
    int FieldGetValueRunLength(int limit) const;

    // Depth of the current read level (0 at a section's top level).
    int FieldGetLevel() const;

  private:
    friend struct KFbxAccess;
    KFbxState* mState;
    // The state lives inside the object, so constructing one cannot fail.
    alignas(16) unsigned char mStorage[24576];
};
