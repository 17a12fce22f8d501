// KFbx: opening, creating, sections and closing. The file's bytes come from a
// file kind of base/ (mapped when it is a disk file), output goes through a
// KFile (disk, growing memory buffer, or an encryption layer over either).
#include "io/fbxfile/kfbx.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "base/kchainedfile.h"
#include "base/kfilesystem.h"
#include "base/kmappedfile.h"
#include "io/fbxfile/kencryptedfile.h"
#include "io/fbxfile/kfbxinternal.h"

namespace {
const char* const kErrorTexts[] = {"File is corrupted",
                                   "File version is not supported yet",
                                   "File version is not supported anymore",
                                   "File not opened",
                                   "File not created",
                                   "Directory not created",
                                   "CRC check failed",
                                   "Section does not exist",
                                   "Operation canceled",
                                   "Count error",
                                   "Invalid data",
                                   "No space left on device",
                                   "Read error"};
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == KFbx::eErrorCount);

// Binary offsets are 32 bits: nothing past 4 GiB can be addressed.
constexpr uint64_t kMaxBinarySize = 0xFFFFFFFFull;
constexpr size_t kCrcSize = 4;
}  // namespace

// Hands the error-text table to the error object, so each KFbx error code is shown with its entry
// in kErrorTexts.
KFbxState::KFbxState() : error(kErrorTexts, KFbx::eErrorCount) {}

// memoryResult is the buffer of the last memory write. It outlives ProjectClose so that
// GetMemoryResult can still return it, and it is freed only here.
KFbxState::~KFbxState() {
    KDelete(memoryResult);
}

// Reports a sink failure only when no error is recorded yet, so the first cause stays visible. The
// message depends on whether the output is a memory buffer or a disk file.
void KFbxState::CheckSink() {
    if (!wr.sink.Failed() || error.HasError()) return;
    if (wr.memory)
        error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Out of memory writing %s", Path());
    else
        error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Out of disk space writing %s", Path());
}

// Keeps any earlier error. The code follows the mode: eModeWrite gives eNoSpaceLeftOnDevice, and
// opening or reading gives eReadError.
void KFbxState::OutOfMemory(const char* what) {
    if (error.HasError()) return;
    int code = mode == KFbx::eModeWrite ? KFbx::eNoSpaceLeftOnDevice : KFbx::eReadError;
    error.SetLastError(code, "Out of memory %s (%s)", what, Path());
}

// Picks the version in this order: the section being read, then the section being written, then
// the file version.
int KFbxState::SectionVersion() const {
    if (rd.current >= 0 && size_t(rd.current) < rd.sections.size())
        return rd.sections[size_t(rd.current)].version;
    if (wr.sectionOpen) return wr.sectionVersion;
    return version;
}

// Counts every warning but keeps only the latest text, truncated to the size of lastWarning.
void KFbxWarn(KFbxState& s, const char* format, ...) {
    ++s.rd.warnings;
    va_list args;
    va_start(args, format);
    vsnprintf(s.rd.lastWarning, sizeof s.rd.lastWarning, format, args);
    va_end(args);
}

// Frees every table of the level and deselects it. ResetRead uses this; opening a section only
// calls Clear.
void KFbxLevel::Release() {
    entries.Free();
    order.Free();
    byName.Free();
    table.Free();
    strings.Free();
    names.Free();
    Deselect();
}

KFbx::KFbx() {
    // KFbxState lives in mStorage by placement new, so these checks stop a build where the state
    // no longer fits or needs alignment stricter than 16.
    static_assert(sizeof(KFbxState) <= sizeof mStorage, "grow KFbx::mStorage");
    static_assert(alignof(KFbxState) <= 16);
    mState = new (mStorage) KFbxState();
}

KFbx::~KFbx() {
    // Closes first, so an unfinished write is completed (renamed or removed) before the state is
    // destroyed. The destructor is called by hand because the state was built by placement new.
    ProjectClose();
    mState->~KFbxState();
}

KError& KFbx::GetError() {
    return mState->error;
}
const KError& KFbx::GetError() const {
    return mState->error;
}
int KFbx::GetVersion() const {
    return mState->version;
}
int KFbx::GetMode() const {
    return mState->mode;
}
bool KFbx::IsBinary() const {
    return mState->binary;
}
bool KFbx::IsBigEndian() const {
    return mState->bigEndian;
}
bool KFbx::IsEncrypted() const {
    return mState->encrypted;
}
bool KFbx::IsWrongPassword() const {
    return mState->wrongPassword;
}
bool KFbx::IsOpen() const {
    return mState->open;
}
int KFbx::GetWarningCount() const {
    return mState->rd.warnings;
}
const char* KFbx::GetLastWarning() const {
    return mState->rd.lastWarning;
}
int KFbx::ProjectGetSectionCount() const {
    return int(mState->rd.sections.size());
}
int KFbx::ProjectGetCurrentSection() const {
    return mState->rd.current;
}
// An out-of-range n gives 0 rather than an error; the two getters below do the same with false and
// 0.
int KFbx::ProjectGetSectionVersion(int n) const {
    if (n < 0 || size_t(n) >= mState->rd.sections.size()) return 0;
    return mState->rd.sections[size_t(n)].version;
}
bool KFbx::ProjectSectionHasFooter(int n) const {
    if (n < 0 || size_t(n) >= mState->rd.sections.size()) return false;
    return mState->rd.sections[size_t(n)].footer;
}
uint64_t KFbx::ProjectGetSectionTrailingBytes(int n) const {
    if (n < 0 || size_t(n) >= mState->rd.sections.size()) return 0;
    return mState->rd.sections[size_t(n)].trailing;
}

void KFbx::SetPassword(const char* password) {
    KFbxState& s = *mState;
    // A null password, or one that cannot be stored, leaves havePassword false. An encrypted
    // create then fails with "no password".
    s.havePassword = password != nullptr && s.password.Set(password);
}

// Returns the finished buffer of the last ProjectCreateMemory, or null with size 0 when there is
// none. The next ProjectCreateMemory reuses that buffer.
const uint8_t* KFbx::GetMemoryResult(size_t* size) const {
    const KBufferFile* m = static_cast<const KBufferFile*>(mState->memoryResult);
    if (size) *size = m ? m->GetSize() : 0;
    return m ? m->GetData() : nullptr;
}

// Opening ---------------------------------------------------------------------

namespace {

// Brings reading back to the no-file state, where depth and current of -1 mean no level and no
// section. Deleting the mapping also drops data, size and pager, since they may point into it.
void ResetRead(KFbxState& s) {
    for (auto& l : s.rd.levels) l.Release();
    s.rd.depth = -1;
    s.rd.current = -1;
    s.rd.sections.Free();
    s.rd.warnings = 0;
    s.rd.lastWarning[0] = 0;
    s.rd.owned.Free();
    KDelete(s.rd.mapped);
    s.rd.mapped = nullptr;
    s.rd.pager = nullptr;
    s.rd.data = nullptr;
    s.rd.size = 0;
    s.rd.enc = nullptr;
}

void CopyText(char* dst, size_t cap, const char* src) {
    // Null becomes an empty string, and longer text is cut to cap-1 characters.
    snprintf(dst, cap, "%s", src ? src : "");
}

// The block is optional. When it is absent the header record is left untouched, and
// mCameraResolutionPresent is set only after the block opened.
void ReadCameraResolution(KFbx& f, KFbxHeaderRecord* h) {
    if (!f.FieldReadBegin("CurrentCameraResolution")) return;
    if (f.FieldReadBlockBegin()) {
        CopyText(h->mCameraName, sizeof h->mCameraName, f.FieldReadS("CameraName"));
        CopyText(h->mCameraResolutionMode, sizeof h->mCameraResolutionMode,
                 f.FieldReadS("CameraResolutionMode"));
        h->mCameraResolutionW = f.FieldReadD("CameraResolutionW");
        h->mCameraResolutionH = f.FieldReadD("CameraResolutionH");
        h->mCameraResolutionPresent = true;
        f.FieldReadBlockEnd();
    }
    f.FieldReadEnd();
}

void ReadTimeStamp(KFbx& f, KFbxHeaderRecord* h) {
    if (!f.FieldReadBegin("CreationTimeStamp")) return;
    if (f.FieldReadBlockBegin()) {
        // The time stamp is taken only from a block whose Version is at least 1000, and
        // WriteTimeStamp writes exactly 1000. Other blocks are skipped, and mTimeStampPresent
        // stays as it was.
        if (f.FieldReadI("Version", 0) >= 1000) {
            h->mYear = f.FieldReadI("Year");
            h->mMonth = f.FieldReadI("Month");
            h->mDay = f.FieldReadI("Day");
            h->mHour = f.FieldReadI("Hour");
            h->mMinute = f.FieldReadI("Minute");
            h->mSecond = f.FieldReadI("Second");
            h->mMillisecond = f.FieldReadI("Millisecond");
            h->mTimeStampPresent = true;
        }
        f.FieldReadBlockEnd();
    }
    f.FieldReadEnd();
}

void ReadHeaderFields(KFbx& f, int hv, KFbxHeaderRecord* h) {
    // The header version hv decides which optional fields are expected, so older headers skip the
    // fields their version lacks.
    if (KFbxVersion::HasCameraResolution(hv)) ReadCameraResolution(f, h);
    if (KFbxVersion::HasTimeStamp(hv)) ReadTimeStamp(f, h);
    CopyText(h->mCreator, sizeof h->mCreator, f.FieldReadS("Creator"));
    if (KFbxVersion::HasOtherFlags(hv) && f.FieldReadBegin("OtherFlags")) {
        if (f.FieldReadBlockBegin()) {
            // Only a stored value of exactly 1 sets the flag; a missing field reads as 0.
            h->mFlagPLE = f.FieldReadI("FlagPLE", 0) == 1;
            f.FieldReadBlockEnd();
        }
        f.FieldReadEnd();
    }
}

// Reads FBXHeaderExtension from the current top level into `h` (may be null).
bool ReadHeaderExtension(KFbx& f, KFbxState& s, KFbxHeaderRecord* h) {
    // A file without a header extension is not an error: the version and encryption found so far
    // stay in effect.
    if (!f.FieldReadBegin("FBXHeaderExtension")) return true;
    if (!f.FieldReadBlockBegin()) return false;
    int hv = f.FieldReadI("FBXHeaderVersion", 0);
    // The extension's FBXVersion replaces the version detected from the file header; when it is
    // missing, the detected one is kept as the default.
    s.version = f.FieldReadI("FBXVersion", s.version);
    if (s.binary) {
        // EncryptionType is read only from binary files. Values other than 0 (plain) and 1
        // (encrypted) are refused as a newer format.
        int enc = f.FieldReadI("EncryptionType", 0);
        if (enc != 0 && enc != 1) {
            s.error.SetLastError(KFbx::eFileVersionNotSupportedYet,
                                 "Encryption type %d is not supported", enc);
            return false;
        }
        s.encrypted = enc == 1;
    }
    // With h null, the header fields are skipped, but the version and the encryption flag above
    // are still taken.
    if (h) {
        ReadHeaderFields(f, hv, h);
        h->mFileVersion = s.version;
    }
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    // Any read above that recorded an error turns this into a failure, even though the block was
    // closed.
    return !s.error.HasError();
}

// Checks a version as a number, e.g. 7400 is shown as 7.4.0 (7400/1000 = 7, 400/100 = 4, 7400%100
// = 0). A negative version counts as corruption, not as an unsupported version.
bool CheckVersion(KFbxState& s) {
    int v = s.version;
    if (v < 0) {
        s.error.SetLastError(KFbx::eFileCorrupted, "File is corrupted %s: negative version %d",
                             s.Path(), v);
        return false;
    }
    if (!KFbxVersion::IsSupported(v)) {
        s.error.SetLastError(KFbx::eFileVersionNotSupportedYet,
                             "FBX file version %d.%d.%d is not supported in this product", v / 1000,
                             (v % 1000) / 100, v % 100);
        return false;
    }
    return true;
}

// Encrypted content: a CRC trailer over everything, an authenticator before
// it, the cipher block right after the header extension. The CRC is checked
// first, then the password, then the authenticator (any change to the file is
// refused as tampered); only then is the content decrypted into an owned copy.
bool Decrypt(KFbxState& s, uint64_t blockAt) {
    const uint8_t* d = s.rd.data;
    size_t size = s.rd.size;
    KCrcFile crc;
    // The CRC runs over the whole file, trailer included, so an intact file yields the fixed valid
    // residue. A file shorter than the trailer is not run through the CRC.
    uint32_t residue = size >= kCrcSize ? crc.Update(KCrcFile::kInitial, d, size) : 0;
    if (residue != KCrcFile::kValidResidue) {
        s.error.SetLastError(KFbx::eCrcCheckFailed, "CRC check of %s failed", s.Path());
        return false;
    }
    // tagAt is used only after the size test guards it. Example: size 1000 gives tagAt = 1000-4-32
    // = 964; with blockAt 300 the block fills 300..460 and the encrypted content 460..964. The
    // block must fit entirely before the authenticator.
    size_t tagAt = size - kCrcSize - KEncryptedFile::kTagSize;
    if (size < kCrcSize + KEncryptedFile::kTagSize || blockAt > tagAt ||
        tagAt - blockAt < KEncryptedFile::kBlockSize) {
        s.error.SetLastError(KFbx::eFileCorrupted, "Encryption block missing in %s", s.Path());
        return false;
    }
    // The wrongPassword flag lets a caller tell "needs a password" apart from real damage; Failed
    // keeps it across the close.
    if (!s.havePassword) {
        s.wrongPassword = true;
        s.error.SetLastError(KFbx::eInvalidData, "%s is password protected", s.Path());
        return false;
    }
    // The view covers only the bytes before the authenticator, so the key stream can never run
    // into the tag or CRC. The layer does not own the view.
    KMemoryFile view;
    view.Open(const_cast<uint8_t*>(d), tagAt);
    KEncryptedFile layer(&view, false, s.password.Get());
    // Any failure to reach or accept the block is reported as a wrong password, including a block
    // that cannot be read.
    if (!layer.AttachOpen(false) || !layer.SeekFromStart(int64_t(blockAt)) || !layer.OpenBlock()) {
        s.wrongPassword = true;
        s.error.SetLastError(KFbx::eInvalidData, "Wrong password for %s", s.Path());
        return false;
    }
    // The authenticator covers the clear header, the block and the ciphertext, and is checked
    // before any byte is decrypted.
    if (!layer.CheckAuthenticator(d, tagAt, d + tagAt)) {
        s.error.SetLastError(KFbx::eFileCorrupted,
                             "%s has been tampered with: its authenticator does not match",
                             s.Path());
        return false;
    }
    // start is the offset of the first encrypted byte, just after the block.
    size_t start = size_t(blockAt) + KEncryptedFile::kBlockSize;
    KFbxBytes plain;
    if (!plain.Reserve(tagAt ? tagAt : 1)) {
        s.OutOfMemory("decrypting");
        return false;
    }
    // The clear header and the block are copied unchanged, so every offset in the plain copy
    // matches the file. Decrypted content then goes in place after them, and the tag and CRC (36
    // bytes) are left out of the copy.
    plain.Append(d, start);
    plain.size = tagAt;
    // OpenBlock left the layer positioned right after the block, so this single read decrypts
    // start..tagAt.
    if (layer.Read(plain.p + start, tagAt - start) != tagAt - start) {
        s.error.SetLastError(KFbx::eReadError, "Unable to decrypt %s", s.Path());
        return false;
    }
    // Ownership moves to rd.owned by hand; plain is emptied so that it no longer refers to the
    // buffer. Reading then continues on the decrypted copy.
    s.rd.owned.Free();
    s.rd.owned.p = plain.p;
    s.rd.owned.size = plain.size;
    s.rd.owned.cap = plain.cap;
    plain.p = nullptr;
    plain.size = plain.cap = 0;
    s.rd.data = s.rd.owned.p;
    s.rd.size = s.rd.owned.size;
    return true;
}

// The header extension of a binary file: the single record after the header.
bool OpenBinaryHeader(KFbx& f, KFbxState& s, KFbxHeaderRecord* h, uint64_t* start) {
    // Parses one record at *start and looks at it. If the record is not FBXHeaderExtension, or
    // next is 0, the file is taken as having no extension and *start is left unchanged.
    std::string_view name;
    KFbxInstance inst;
    uint64_t next = 0;
    if (!KFbxBinaryParseRecord(s, *start, s.rd.size, name, inst, next)) return false;
    if (!next || name != "FBXHeaderExtension") return true;
    KFbxLevel& top = s.rd.levels[0];
    // A temporary top level holding only this record lets the FieldRead calls in
    // ReadHeaderExtension work. It is cleared again so that section 0 can be opened from a clean
    // state.
    s.rd.depth = 0;
    top.Clear();
    if (top.Add(name, inst) < 0 || !top.Finish()) {
        s.OutOfMemory("reading the header");
        return false;
    }
    bool ok = ReadHeaderExtension(f, s, h);
    top.Clear();
    s.rd.depth = -1;
    *start = next;
    return ok;
}

// Checks the size, then the version twice: once as detected from the header, and again after the
// extension may have replaced it.
bool OpenBinary(KFbx& f, KFbxState& s, KFbxHeaderRecord* h) {
    s.binary = true;
    s.rd.enc = &KFbxBinaryReader();
    if (s.rd.size > kMaxBinarySize) {
        s.error.SetLastError(KFbx::eReadError,
                             "%s is larger than the 4 GiB a binary file's offsets can address",
                             s.Path());
        return false;
    }
    if (!CheckVersion(s)) return false;
    uint64_t start = kFbxBinaryHeaderSize;
    if (!OpenBinaryHeader(f, s, h, &start) || !CheckVersion(s)) return false;
    // The cipher block sits right after the extension record, so section scanning starts past the
    // block, in the decrypted copy made by Decrypt.
    if (s.encrypted) {
        if (!Decrypt(s, start)) return false;
        start += KEncryptedFile::kBlockSize;
    }
    s.rd.headerEnd = start;
    KFbxBinaryFindSections(s, start, s.version);
    return !s.error.HasError();
}

bool OpenAscii(KFbx& f, KFbxState& s, KFbxHeaderRecord* h, bool strict) {
    // A negative result means the first line is no FBX header. Lenient opening then reads the text
    // as version 1000.
    int v = KFbxAsciiDetect(s.rd.data, s.rd.size);
    if (v < 0) {
        if (strict) {
            s.error.SetLastError(KFbx::eFileCorrupted,
                                 "File is corrupted %s: the first line is not an FBX header "
                                 "(\"; FBX x.y.z project file\") nor is the file binary",
                                 s.Path());
            return false;
        }
        v = 1000;
    }
    s.binary = false;
    s.rd.enc = &KFbxAsciiReader();
    s.version = v;
    // ASCII has one section, starting at offset 0. Opening it parses the text once, and the
    // extension read there may replace the version, which is then stored back into the section.
    if (!s.rd.sections.Push(KFbxSection{0, v})) {
        s.OutOfMemory("listing sections");
        return false;
    }
    if (!f.ProjectOpenSection(0) || !ReadHeaderExtension(f, s, h)) return false;
    s.rd.sections[0].version = s.version;
    return CheckVersion(s);
}

bool OpenParsed(KFbx& f, KFbxState& s, KFbxHeaderRecord* h, bool strict) {
    // open is set first because ProjectOpenSection requires it, and so that Failed's ProjectClose
    // resets everything that was begun.
    s.open = true;
    bool isBinary = false, big = false;
    int version = 0;
    // A non-null reason means the leading bytes are neither a valid binary header nor acceptable
    // text.
    const char* why = KFbxBinaryDetect(s.rd.data, s.rd.size, &isBinary, &big, &version);
    if (why) {
        s.error.SetLastError(KFbx::eFileCorrupted, "File is corrupted %s: %s", s.Path(), why);
        return false;
    }
    s.bigEndian = big;
    s.version = version;
    if (!(isBinary ? OpenBinary(f, s, h) : OpenAscii(f, s, h, strict))) return false;
    // Binary reaches here with no section open (current is -1), so section 0 is opened and must
    // exist. ASCII already has section 0 open from OpenAscii.
    if (s.rd.current != 0) return f.ProjectOpenSection(0);
    s.rd.levels[0].Rewind();  // ASCII: parsed once, read again from the start
    return true;
}

// Reads a file kind that cannot show its bytes in place: the first bytes are
// checked before anything else is read or allocated.
bool ReadWhole(KFbxState& s, KFile* file) {
    // Reads from the current position to the end. Example: 10000 bytes from position 0 give 64
    // head bytes, a reservation of 10001 bytes, and a second read of 9936.
    int64_t at = file->Tell();
    if (!file->Seek(KFile::eEND, 0)) return false;
    int64_t end = file->Tell();
    if (end < at || !file->SeekFromStart(at)) return false;
    uint64_t size = uint64_t(end - at);
    uint8_t head[64];
    size_t n = file->Read(head, size < sizeof head ? size_t(size) : sizeof head);
    bool isBinary = false, big = false;
    int version = 0;
    // A short read of the head fails; the caller then records a generic read error. Only the
    // binary flag of the detection is used here.
    if (n != (size < sizeof head ? size_t(size) : sizeof head)) return false;
    KFbxBinaryDetect(head, n, &isBinary, &big, &version);
    // An oversized binary file is refused before the large allocation below is tried.
    if (isBinary && size > kMaxBinarySize) {
        s.error.SetLastError(KFbx::eReadError,
                             "%s is larger than the 4 GiB a binary file's offsets can address",
                             s.Path());
        return false;
    }
    // Sizes above SIZE_MAX/2 are reported as out of memory without trying to reserve them.
    if (size > SIZE_MAX / 2 || !s.rd.owned.Reserve(size_t(size) + 1)) {
        s.OutOfMemory("reading the file");
        return false;
    }
    s.rd.owned.Append(head, n);
    size_t left = size_t(size) - n;
    if (left && file->Read(s.rd.owned.p + n, left) != left) return false;
    s.rd.owned.size = size_t(size);
    s.rd.data = s.rd.owned.p;
    s.rd.size = s.rd.owned.size;
    return true;
}

// ProjectClose clears the error and the flags, so they are saved and put back, letting the caller
// see why opening failed. It always returns false, so it can end a `||` chain.
bool Failed(KFbx& f, KFbxState& s) {
    KError keep = s.error;
    bool wrong = s.wrongPassword, encrypted = s.encrypted;
    f.ProjectClose();
    s.error = keep;
    s.wrongPassword = wrong;
    s.encrypted = encrypted;  // a protected file stays recognisable after a failure
    return false;
}

// Closes any previous file, finishing its write first, clears the error and flags of the last
// open, and records the name used in every message.
void BeginOpen(KFbx& f, KFbxState& s, const char* name) {
    f.ProjectClose();
    s.error.ClearLastError();
    s.wrongPassword = false;
    s.encrypted = false;
    s.path.Set(name);
}

bool OpenPath(KFbx& f, KFbxState& s, const char* path, KFbxHeaderRecord* h, bool strict,
              bool allowWrite) {
    BeginOpen(f, s, path);
    KFileStatus st = KGetFileStatus(path);
    // Directories and other non-regular files are refused with a reason before anything is mapped.
    if (st.kind != KFileKind::eRegular) {
        const char* why = st.kind == KFileKind::eDirectory ? "Is a directory"
                          : st.kind == KFileKind::eOther   ? "Not a regular file"
                                                           : st.reason;
        s.error.SetLastError(KFbx::eFileNotOpened, "Unable to open file %s: %s", s.Path(), why);
        return false;
    }
    KMappedFile* m = KNew<KMappedFile>();
    if (!m) {
        s.OutOfMemory("opening the file");
        return false;
    }
    // Stored before Open is checked, so ResetRead deletes the mapping on every failure path.
    s.rd.mapped = m;
    if (!m->Open(path, "rb")) {
        s.error.SetLastError(KFbx::eFileNotOpened, "Unable to open file %s: %s", s.Path(),
                             m->GetOpenError());
        return Failed(f, s);
    }
    s.rd.data = m->GetData();
    s.rd.size = size_t(m->GetSize());
    s.rd.pager = m;
    // Mode 2 only promises that a section can be appended later; the file is
    // not changed unless that happens (and then only by replacing it whole).
    s.mode = allowWrite && st.writable ? KFbx::eModeReadWrite : KFbx::eModeRead;
    return OpenParsed(f, s, h, strict) || Failed(f, s);
}

}  // namespace

// The caller's bytes are read in place and must stay valid and unchanged while the file is open;
// only an encrypted file is copied. Null data is read as an empty buffer of size 0.
bool KFbx::ProjectOpenMemory(const void* data, size_t size, KFbxHeaderRecord* header, bool strict) {
    KFbxState& s = *mState;
    BeginOpen(*this, s, "(memory)");
    s.rd.data = data ? static_cast<const uint8_t*>(data) : reinterpret_cast<const uint8_t*>("");
    s.rd.size = data ? size : 0;
    s.mode = eModeRead;
    return OpenParsed(*this, s, header, strict) || Failed(*this, s);
}

bool KFbx::ProjectOpen(KFile* file, KFbxHeaderRecord* header, bool strict) {
    KFbxState& s = *mState;
    // The KFile itself is not kept by the reader, so it stays the caller's to close.
    BeginOpen(*this, s, file ? file->GetFileName() : "");
    if (!file || !file->IsOpen()) {
        s.error.SetLastError(eFileNotOpened, "Unable to open file %s: not open", s.Path());
        return false;
    }
    s.mode = eModeRead;
    // Memory-backed files are read in place. The pager is set only when the file is also a mapped
    // file; any other kind is read whole into an owned copy, from its current position.
    if (auto* m = dynamic_cast<KMemoryFile*>(file)) {  // bytes in place
        s.rd.data = static_cast<const uint8_t*>(m->GetBuffer());
        s.rd.size = size_t(m->GetSize());
        s.rd.pager = dynamic_cast<KMappedFile*>(file);
    } else if (!ReadWhole(s, file)) {
        // ReadWhole fails without an error on seek and read faults, so a generic read error is
        // supplied here.
        if (!s.error.HasError())
            s.error.SetLastError(eReadError, "Unable to read file %s", s.Path());
        return Failed(*this, s);
    }
    return OpenParsed(*this, s, header, strict) || Failed(*this, s);
}

bool KFbx::ProjectOpen(const char* path, KFbxHeaderRecord* header) {
    // Strict opening, with appending allowed: a writable file opens in eModeReadWrite, so
    // ProjectCreateSection can add a section.
    return OpenPath(*this, *mState, path, header, true, true);
}

bool KFbx::ProjectOpenDirect(const char* path, KFbxHeaderRecord* header) {
    // Lenient and read-only: a file whose first line is not a header is still read as ASCII
    // version 1000.
    return OpenPath(*this, *mState, path, header, false, false);
}

bool KFbx::ProjectOpenSection(int n) {
    KFbxState& s = *mState;
    if (!s.open || !s.rd.enc) {
        s.error.SetLastError(eFileNotOpened, "No file open for reading");
        return false;
    }
    if (n < 0 || size_t(n) >= s.rd.sections.size()) {
        s.error.SetLastError(eSectionDoesNotExist, "Section %d does not exist", n);
        return false;
    }
    // Only the levels up to the current depth hold anything, so only those are cleared.
    for (int i = 0; i <= s.rd.depth; ++i) s.rd.levels[i].Clear();
    s.rd.depth = 0;
    s.rd.current = n;
    uint64_t start = s.rd.sections[size_t(n)].start;
    bool last = size_t(n) + 1 >= s.rd.sections.size();
    // A section ends where the next one starts, or at the end of the data for the last one.
    // Example: sections at 27 and 5000 in 9000 bytes give the bounds 5000 and 9000.
    uint64_t bound = last ? s.rd.size : s.rd.sections[size_t(n) + 1].start;
    uint64_t levelEnd = 0;
    // Binary sections must also end correctly after their top level; KFbxBinaryCheckSection gets
    // levelEnd to check that.
    bool ok = s.rd.enc->ParseLevel(s, start, bound, s.rd.levels[0], &levelEnd) &&
              (!s.binary || KFbxBinaryCheckSection(s, n, levelEnd));
    if (!ok) {
        // On failure no section is current, so the next read call cannot run on a half-parsed
        // level.
        s.rd.levels[0].Clear();
        s.rd.depth = -1;
        s.rd.current = -1;
        if (!s.error.HasError()) s.error.SetLastError(eFileCorrupted, "Section %d is corrupted", n);
    }
    return ok;
}

// Creating ----------------------------------------------------------------------

namespace {

void WritePreamble(KFbx& f, KFbxState& s) {
    s.wr.enc->Preamble(f, s);
    char when[96];
    const KFbxTimeStamp& t = s.wr.created;
    // Zero-padded date and time with three-digit milliseconds; 96 bytes leave room even for
    // out-of-range values.
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
             t.hour, t.minute, t.second, t.millisecond);
    f.FieldWriteS("CreationTime", when);
    f.FieldWriteS("Creator", KFbx::kCreator);
}

void WriteTimeStamp(KFbx& f, const KFbxTimeStamp& t) {
    f.FieldWriteBegin("CreationTimeStamp");
    f.FieldWriteBlockBegin();
    // Version 1000 is the value ReadTimeStamp needs before it takes the fields.
    f.FieldWriteI("Version", 1000);
    f.FieldWriteI("Year", t.year);
    f.FieldWriteI("Month", t.month);
    f.FieldWriteI("Day", t.day);
    f.FieldWriteI("Hour", t.hour);
    f.FieldWriteI("Minute", t.minute);
    f.FieldWriteI("Second", t.second);
    f.FieldWriteI("Millisecond", t.millisecond);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteHeaderExtension(KFbx& f, KFbxState& s, const KFbxHeaderRecord* h) {
    f.FieldWriteBegin("FBXHeaderExtension");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("FBXHeaderVersion", 1003);
    f.FieldWriteI("FBXVersion", s.version);
    // Written only for binary files, matching ReadHeaderExtension, which reads EncryptionType only
    // when binary.
    if (s.binary) f.FieldWriteI("EncryptionType", s.encrypted ? 1 : 0);
    // The camera block is written only when the header marks it present and gives a non-empty
    // camera name.
    if (h && h->mCameraResolutionPresent && h->mCameraName[0]) {
        f.FieldWriteBegin("CurrentCameraResolution");
        f.FieldWriteBlockBegin();
        f.FieldWriteS("CameraName", h->mCameraName);
        f.FieldWriteS("CameraResolutionMode", h->mCameraResolutionMode);
        f.FieldWriteD("CameraResolutionW", h->mCameraResolutionW);
        f.FieldWriteD("CameraResolutionH", h->mCameraResolutionH);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    WriteTimeStamp(f, s.wr.created);
    f.FieldWriteS("Creator", KFbx::kCreator);
    f.FieldWriteBegin("OtherFlags");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("FlagPLE", 0);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void ResetWrite(KFbxState& s) {
    // Each section starts its field nesting from depth 0 with no record slots in use.
    s.wr.depth = 0;
    s.wr.fieldOpen = false;
    s.wr.valuesWritten = 0;
    for (auto& r : s.wr.records) r = KFbxRecordSlot();
}

// From here on everything written is encrypted: the cipher block is written
// in clear and the sink continues on the encryption layer.
bool StartEncryption(KFbxState& s) {
    // Closing the sink flushes the clear header to the file first, so the block is written right
    // after the extension record, where Decrypt looks for it.
    if (!s.wr.sink.Close()) return false;
    KEncryptedFile* layer = KNew<KEncryptedFile>(s.wr.file, false, s.password.Get());
    if (!layer) return false;
    // Stored in wr.top before set-up can fail, so CloseWrite deletes the layer on every path; the
    // layer does not own wr.file.
    s.wr.top = layer;
    if (!layer->AttachOpen(true) || !layer->CreateBlock()) {
        s.error.SetLastError(KFbx::eFileNotCreated, "Unable to set up encryption for %s", s.Path());
        return false;
    }
    return s.wr.sink.Open(layer);
}

bool CreateCommon(KFbx& f, KFbxState& s, bool binary, bool encrypted, const KFbxHeaderRecord* h) {
    s.binary = binary;
    // Encryption exists only for binary output: an ASCII request ignores the flag.
    s.encrypted = binary && encrypted;
    s.bigEndian = false;
    s.wr.enc = binary ? &KFbxBinaryWriter() : &KFbxAsciiWriter();
    int v = h ? h->mFileVersion : KFbx::kDefaultVersion;
    // A version the writer cannot produce falls back to kDefaultVersion instead of failing.
    s.version = KFbxVersion::IsWritable(v) ? v : KFbx::kDefaultVersion;
    s.mode = KFbx::eModeWrite;
    s.open = true;
    ResetWrite(s);
    s.wr.created = KGetLocalTime();
    // Checked after open is set, so CreateFailed's ProjectClose undoes the state set so far.
    if (s.encrypted && !s.havePassword) {
        s.error.SetLastError(KFbx::eFileNotCreated, "Unable to create file %s: no password",
                             s.Path());
        return false;
    }
    if (!s.wr.sink.Open(s.wr.top)) {
        s.CheckSink();
        return false;
    }
    s.wr.enc->Header(s);
    WriteHeaderExtension(f, s, h);
    // Closes the extension record as the top-level record before any cipher block or section
    // follows it.
    if (binary) KFbxBinaryCloseRecord(s, 0);
    if (s.encrypted && !StartEncryption(s)) {
        s.CheckSink();
        return false;
    }
    s.rd.sections.Clear();
    // Section 0 starts at the sink position after the header, and after the block when encrypted.
    if (!s.rd.sections.Push(KFbxSection{s.wr.sink.Tell(), s.version})) {
        s.OutOfMemory("listing sections");
        return false;
    }
    // sectionStart 0 for section 0 means a footer distance of 0; later sections record their real
    // start.
    s.wr.sectionStart = 0;  // section 0: footer distance 0
    s.wr.sectionVersion = s.version;
    s.wr.sectionOpen = true;
    s.rd.current = 0;
    WritePreamble(f, s);
    s.CheckSink();
    return !s.error.HasError();
}

bool CreateFailed(KFbx& f, KFbxState& s) {
    // Keeps the error across ProjectClose; unlike Failed, the password flags are not kept.
    KError keep = s.error;
    f.ProjectClose();
    s.error = keep;
    return false;
}

}  // namespace

bool KFbx::ProjectCreate(const char* path, bool binary, bool encrypted, KFbxHeaderRecord* header) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    s.path.Set(path);
    // The temporary name must fit in 4096 bytes, or creation fails.
    char temp[4096];
    KFile* disk = KNew<KFile>();
    if (!disk) {
        s.OutOfMemory("creating the file");
        return false;
    }
    // Owned by this KFbx: CloseWrite closes it, renames the temporary file into place or removes
    // it, and then deletes it.
    s.wr.file = s.wr.top = disk;
    s.wr.ownsFile = true;
    // Written beside the destination and renamed into place when closed, so
    // that a failed or abandoned write never leaves a file that looks whole.
    if (!path || !KTemporaryNameBeside(path, temp, sizeof temp) || !s.wr.tempPath.Set(temp) ||
        !disk->Open(temp, "w+b")) {
        s.error.SetLastError(eFileNotCreated, "Unable to create file %s: %s", s.Path(),
                             path ? KLastSystemError() : "no name");
        return CreateFailed(*this, s);
    }
    return CreateCommon(*this, s, binary, encrypted, header) || CreateFailed(*this, s);
}

bool KFbx::ProjectCreate(KFile* file, bool binary, bool encrypted, KFbxHeaderRecord* header) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    s.path.Set(file ? file->GetFileName() : "");
    if (!file || !file->IsOpen()) {
        s.error.SetLastError(eFileNotCreated, "Unable to create file %s: not open", s.Path());
        return false;
    }
    s.wr.file = s.wr.top = file;  // the caller's: not owned, not closed, not renamed
    s.wr.ownsFile = false;
    return CreateCommon(*this, s, binary, encrypted, header) || CreateFailed(*this, s);
}

bool KFbx::ProjectCreateMemory(bool binary, bool encrypted, KFbxHeaderRecord* header) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    s.path.Set("(memory)");
    // The previous result's buffer is reused, so repeated writes do not fault
    // in fresh pages.
    size_t size = 0, cap = 0;
    KBufferFile* old = static_cast<KBufferFile*>(s.memoryResult);
    // Takes the old buffer's memory and reopens it with the same capacity and a size of 0.
    // memoryResult is null while writing, so GetMemoryResult returns nothing until CloseWrite puts
    // it back.
    uint8_t* reuse = old ? old->Release(&size, &cap) : nullptr;
    KBufferFile* buffer = old ? old : KNew<KBufferFile>();
    s.memoryResult = nullptr;
    if (!buffer) {
        KFree(reuse);
        s.OutOfMemory("creating the file");
        return false;
    }
    buffer->OpenBuffer(reuse, cap);
    s.wr.file = s.wr.top = buffer;
    s.wr.ownsFile = true;
    s.wr.memory = true;
    return CreateCommon(*this, s, binary, encrypted, header) || CreateFailed(*this, s);
}

bool KFbx::ProjectCloseSection() {
    KFbxState& s = *mState;
    // In reading, closing a section only leaves it; nothing is written.
    if (s.open && !s.wr.sink.IsOpen() && s.rd.current >= 0) {  // reading: leave the section
        for (int i = 0; i <= s.rd.depth; ++i) s.rd.levels[i].Clear();
        s.rd.depth = -1;
        s.rd.current = -1;
        return true;
    }
    if (!s.open || !s.wr.sink.IsOpen() || !s.wr.sectionOpen) return false;
    // Closes blocks until wr.depth is back to 0, so the section is finished even if the caller
    // left blocks open.
    while (s.wr.depth > 0) {  // close blocks left open
        s.wr.enc->BlockEnd(s);
        s.wr.fieldOpen = false;
    }
    s.wr.enc->FinishSection(s);
    s.wr.sectionOpen = false;
    s.rd.current = -1;
    s.CheckSink();
    return !s.error.HasError();
}

namespace {

// Appending to a file opened for reading: the file is copied beside itself,
// the new section written after the copy, and the copy renamed over the
// original on closing.
bool StartAppend(KFbxState& s) {
    // The whole original is copied into a temporary file beside it; the original is not touched
    // until the rename on closing.
    char temp[4096];
    KFile* disk = KNew<KFile>();
    if (!disk) return false;
    s.wr.file = s.wr.top = disk;
    s.wr.ownsFile = true;
    if (!KTemporaryNameBeside(s.Path(), temp, sizeof temp) || !s.wr.tempPath.Set(temp) ||
        !disk->Open(temp, "w+b")) {
        s.error.SetLastError(KFbx::eFileNotOpened, "Unable to write beside %s: %s", s.Path(),
                             KLastSystemError());
        return false;
    }
    // Appending is only allowed on binary files, so the binary writer is used.
    s.wr.enc = &KFbxBinaryWriter();
    if (!s.wr.sink.Open(disk)) return false;
    s.wr.sink.Write(s.rd.data, s.rd.size);
    // An existing footer is recognised only at a 16-aligned end whose last 16 bytes equal the
    // footer magic; otherwise a footer is written first.
    bool endsInFooter = s.rd.size >= kFbxFooterSize && s.rd.size % 16 == 0 &&
                        memcmp(s.rd.data + s.rd.size - 16, kFbxFooterMagic, 16) == 0;
    if (!endsInFooter) {  // give the existing content its footer first
        KFbxTimeStamp t;
        KFbxBinaryWriteFooter(s, 0, s.version, t);
    }
    return !s.wr.sink.Failed();
}

}  // namespace

bool KFbx::ProjectCreateSection() {
    KFbxState& s = *mState;
    // Appending works only on a file opened for writing and reading, and not when it is encrypted.
    // Another section cannot be started while one is still open or being read, so section 0 of a
    // new file must be closed first.
    bool appending = s.mode == eModeReadWrite;
    if (!s.open || !s.binary || s.wr.sectionOpen || s.rd.current >= 0 ||
        (s.mode != eModeWrite && !appending) || (appending && s.encrypted)) {
        if (!s.error.HasError())
            s.error.SetLastError(eInvalidData, "Cannot create a section in %s", s.Path());
        return false;
    }
    // The copy is made once, at the first appended section; later sections go on writing to the
    // same sink.
    if (appending && !s.wr.sink.IsOpen() && !StartAppend(s)) {
        s.CheckSink();
        if (!s.error.HasError())
            s.error.SetLastError(eFileNotOpened, "Unable to append to %s", s.Path());
        return false;
    }
    ResetWrite(s);
    s.wr.created = KGetLocalTime();
    // The new section starts at the current end of output, and its index is the last entry in the
    // section list.
    uint64_t start = s.wr.sink.Tell();
    if (!s.rd.sections.Push(KFbxSection{start, s.version})) {
        s.OutOfMemory("adding a section");
        return false;
    }
    s.rd.current = int(s.rd.sections.size()) - 1;
    s.wr.sectionStart = start;
    s.wr.sectionVersion = s.version;
    s.wr.sectionOpen = true;
    WritePreamble(*this, s);
    s.CheckSink();
    return !s.error.HasError();
}

// Closing -------------------------------------------------------------------------

namespace {

// The CRC trailer of an encrypted file: the complemented CRC of everything
// before it, most significant byte first.
bool AppendCrc(KFile& file) {
    // Reads the whole file back from the start in 64 KiB chunks; Decrypt checks the result as a
    // residue over the file with this trailer.
    KCrcFile crc;
    uint8_t chunk[65536];
    if (!file.SeekFromStart(0)) return false;
    uint32_t c = KCrcFile::kInitial;
    for (size_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) c = crc.Update(c, chunk, n);
    c = ~c;
    uint8_t b[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    return file.Seek(KFile::eEND, 0) && file.Write(b, 4) == 4;
}

bool FinishOutput(KFbxState& s) {
    // The sink must be closed, and so flushed, before anything is read back from the file.
    bool ok = s.wr.sink.Close() && !s.error.HasError();
    // Only a new encrypted file gets these trailers. The authenticator is appended before the CRC,
    // so that the CRC also covers the authenticator.
    if (ok && s.encrypted && s.mode == KFbx::eModeWrite) {
        auto* layer = s.wr.top != s.wr.file ? static_cast<KEncryptedFile*>(s.wr.top) : nullptr;
        ok = layer && layer->WriteAuthenticator() && AppendCrc(*s.wr.file);
    }
    if (!ok) s.CheckSink();
    if (!ok && !s.error.HasError())
        s.error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Write to %s failed", s.Path());
    return ok;
}

// Disk output: closed, then renamed into place on success, removed otherwise.
bool FinishDisk(KFbxState& s, bool ok) {
    // A close error is reported only when nothing failed before it, so the first cause stays
    // visible.
    if (!s.wr.file->Close() && ok) {
        s.error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Closing %s failed: %s", s.Path(),
                             KLastSystemError());
        ok = false;
    }
    if (ok && !KRenameFile(s.wr.tempPath.Get(), s.Path())) {
        s.error.SetLastError(KFbx::eFileNotCreated, "Unable to move the new file into %s: %s",
                             s.Path(), KLastSystemError());
        ok = false;
    }
    // On any failure the temporary file is removed, so no partial file is left and the destination
    // is unchanged.
    if (!ok) KRemoveFile(s.wr.tempPath.Get());
    return ok;
}

bool CloseWrite(KFbx& f, KFbxState& s) {
    bool ok = true;
    // The section result is combined with the output result, so a failure in either makes closing
    // fail.
    if (s.wr.sectionOpen) ok = f.ProjectCloseSection();
    ok = FinishOutput(s) && ok;
    if (s.wr.top != s.wr.file) {  // the encryption layer: the file stays open
        // Detach marks the layer closed, so deleting it leaves the underlying file open for the
        // steps below.
        static_cast<KEncryptedFile*>(s.wr.top)->Detach();
        KDelete(s.wr.top);
    }
    s.wr.top = nullptr;
    if (s.wr.memory) {
        s.memoryResult = s.wr.file;
        // The memory result is kept even after a failure, but emptied, so GetMemoryResult returns
        // a size of 0.
        if (!ok) static_cast<KBufferFile*>(s.memoryResult)->SetSize(0);
    } else if (s.wr.ownsFile) {
        ok = FinishDisk(s, ok);
        KDelete(s.wr.file);
    }
    s.wr.file = nullptr;
    s.wr.ownsFile = false;
    s.wr.memory = false;
    return ok;
}

}  // namespace

bool KFbx::ProjectClose() {
    KFbxState& s = *mState;
    bool ok = true;
    // Only the write side can fail. With nothing open, this just resets and returns true.
    if (s.wr.top || s.wr.file) ok = CloseWrite(*this, s);
    ResetRead(s);
    s.open = false;
    s.mode = eModeNone;
    s.binary = s.bigEndian = s.encrypted = false;
    s.wr.sectionOpen = false;
    s.wr.enc = nullptr;
    ResetWrite(s);
    return ok;
}
