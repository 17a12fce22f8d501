// KFbx: opening, creating, sections and the field interface shared by both
// encodings.
#include "io/fbxfile/kfbx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <new>

#include "base/kchainedfile.h"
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

void CopyText(char* dst, size_t cap, const char* src) {
    snprintf(dst, cap, "%s", src ? src : "");
}

void NowLocal(KFbxTimeStamp& t) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm lt{};
    localtime_r(&secs, &lt);
    t.year = lt.tm_year + 1900;
    t.month = lt.tm_mon + 1;
    t.day = lt.tm_mday;
    t.hour = lt.tm_hour;
    t.minute = lt.tm_min;
    t.second = lt.tm_sec;
    t.millisecond = int(ts.tv_nsec / 1000000);
}

bool LoadFile(KFbxState& s, const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long len = ok ? ftell(f) : -1;
    ok = ok && len >= 0 && fseek(f, 0, SEEK_SET) == 0;
    s.owned.Free();
    if (ok && len > 0) ok = s.owned.Reserve(size_t(len));
    if (ok && len > 0) ok = fread(s.owned.p, 1, size_t(len), f) == size_t(len);
    fclose(f);
    if (!ok) return false;
    s.owned.size = size_t(len);
    s.data = s.owned.p;
    s.size = s.owned.size;
    return true;
}
}  // namespace

KFbxEntry& KFbxLevel::Add(std::string_view name) {
    auto it = index.find(name);
    if (it != index.end()) return entries[it->second];
    index.emplace(name, uint32_t(entries.size()));
    entries.emplace_back();
    entries.back().name = name;
    return entries.back();
}

KFbxState::KFbxState() : error(kErrorTexts, KFbx::eErrorCount) {}

void KFbxState::CheckSink() {
    if (sink.Failed() && !error.HasError())
        error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Write to %s failed", path);
}

KFbx::KFbx() {
    void* p = KMalloc(sizeof(KFbxState));
    mState = p ? new (p) KFbxState() : nullptr;
    if (!mState) abort();
}

KFbx::~KFbx() {
    ProjectClose();
    mState->~KFbxState();
    KFree(mState);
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
bool KFbx::IsOpen() const {
    return mState->open;
}
int KFbx::ProjectGetSectionCount() const {
    return int(mState->sections.size());
}
int KFbx::ProjectGetCurrentSection() const {
    return mState->current;
}
int KFbx::ProjectGetSectionVersion(int n) const {
    if (n < 0 || n >= int(mState->sections.size())) return 0;
    return mState->sections[n].version;
}

void KFbx::SetPassword(const char* password) {
    KFbxState& s = *mState;
    s.havePassword = password != nullptr;
    CopyText(s.password, sizeof s.password, password);
}

const uint8_t* KFbx::GetMemoryResult(size_t* size) const {
    if (size) *size = mState->memoryResult.size;
    return mState->memoryResult.p;
}

// Opening ---------------------------------------------------------------------

namespace {

void ResetRead(KFbxState& s) {
    for (auto& l : s.levels) {
        l.Clear();
        l.entries.shrink_to_fit();
    }
    s.depth = -1;
    s.current = -1;
    s.sections.clear();
}

// Reads FBXHeaderExtension from the current top level into `h` (may be null).
bool ReadHeaderExtension(KFbx& f, KFbxState& s, KFbxHeaderRecord* h) {
    if (!f.FieldReadBegin("FBXHeaderExtension")) return true;
    if (!f.FieldReadBlockBegin()) return false;
    int hv = f.FieldReadI("FBXHeaderVersion", 0);
    int v = f.FieldReadI("FBXVersion", s.version);
    s.version = v;
    if (s.binary) {
        int enc = f.FieldReadI("EncryptionType", 0);
        if (enc != 0 && enc != 1) {
            s.error.SetLastError(KFbx::eFileVersionNotSupportedYet,
                                 "Encryption type is not supported");
            return false;
        }
        s.encrypted = enc == 1;
    }
    if (h) {
        if (hv > 1000 && f.FieldReadBegin("CurrentCameraResolution")) {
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
        if (hv > 1001 && f.FieldReadBegin("CreationTimeStamp")) {
            if (f.FieldReadBlockBegin()) {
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
        CopyText(h->mCreator, sizeof h->mCreator, f.FieldReadS("Creator"));
        if (hv > 1002 && f.FieldReadBegin("OtherFlags")) {
            if (f.FieldReadBlockBegin()) {
                h->mFlagPLE = f.FieldReadI("FlagPLE", 0) == 1;
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
        h->mFileVersion = v;
    }
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    return !s.error.HasError();
}

bool CheckVersion(KFbxState& s) {
    int v = s.version;
    if (v / 1000 > 6) {
        s.error.SetLastError(KFbx::eFileVersionNotSupportedYet,
                             "FBX file version %d.%d.%d is not supported in this product", v / 1000,
                             (v % 1000) / 100, v % 100);
        return false;
    }
    return true;
}

// Checks the CRC trailer, then checks the password and decrypts everything
// after the 160-byte block into an owned copy.
bool Decrypt(KFbxState& s, uint64_t blockAt) {
    KCrcFile crc;
    if (s.size < 4 || !crc.OpenMemory(const_cast<uint8_t*>(s.data), s.size) || !crc.IsValid()) {
        s.error.SetLastError(KFbx::eCrcCheckFailed, "CRC check of %s failed", s.path);
        return false;
    }
    size_t size = s.size - 4;
    if (blockAt > size || size - blockAt < KFbxCipher::kBlockSize) {
        s.error.SetLastError(KFbx::eFileCorrupted, "Encryption block missing in %s", s.path);
        return false;
    }
    if (!s.havePassword) {
        s.error.SetLastError(KFbx::eInvalidData, "%s is password protected", s.path);
        return false;
    }
    if (!s.cipher.Open(s.password, s.data + blockAt)) {
        s.error.SetLastError(KFbx::eInvalidData, "Wrong password for %s", s.path);
        return false;
    }
    if (s.data != s.owned.p) {  // memory input: decrypt a copy
        KFbxBytes copy;
        if (!copy.Append(s.data, size)) {
            s.error.SetLastError(KFbx::eReadError, "Out of memory reading %s", s.path);
            return false;
        }
        s.owned.Free();
        s.owned.p = copy.p;
        s.owned.size = copy.size;
        s.owned.cap = copy.cap;
        copy.p = nullptr;
        copy.size = copy.cap = 0;
    }
    s.owned.size = size;
    uint64_t start = blockAt + KFbxCipher::kBlockSize;
    s.cipher.Apply(s.owned.p + start, size - start, 0);
    s.data = s.owned.p;
    s.size = size;
    return true;
}

}  // namespace

static bool OpenParsed(KFbx& f, KFbxState& s, KFbxHeaderRecord* h, bool strict) {
    if (s.size > 0xFFFFFFFFull) {
        s.error.SetLastError(KFbx::eFileCorrupted, "File is corrupted %s (larger than 4 GiB)",
                             s.path);
        return false;
    }
    s.open = true;
    bool big = false;
    int version = 0;
    if (KFbxBinaryDetect(s.data, s.size, &big, &version)) {
        s.binary = true;
        s.bigEndian = big;
        s.version = version;
        if (!CheckVersion(s)) return false;
        // The header extension is the single record after the file header.
        std::string_view name;
        KFbxInstance inst;
        uint64_t next = 0;
        uint64_t start = kFbxBinaryHeaderSize;
        if (!KFbxBinaryParseRecord(s, start, s.size, name, inst, next)) return false;
        if (next && name == "FBXHeaderExtension") {
            s.depth = 0;
            s.levels[0].Clear();
            s.levels[0].Add(name).instances.push_back(inst);
            if (!ReadHeaderExtension(f, s, h)) return false;
            s.levels[0].Clear();
            s.depth = -1;
            start = next;
        }
        if (!CheckVersion(s)) return false;
        if (s.encrypted) {
            if (!Decrypt(s, start)) return false;
            start += KFbxCipher::kBlockSize;
        }
        s.headerEnd = start;
        KFbxBinaryFindSections(s, start, s.version);
    } else {
        int v = KFbxAsciiDetect(s.data, s.size);
        if (v < 0) {
            if (strict) {
                s.error.SetLastError(KFbx::eFileCorrupted, "File is corrupted %s", s.path);
                return false;
            }
            v = 1000;
        }
        s.binary = false;
        s.version = v;
        s.sections.push_back(KFbxSection{0, v});
        if (!f.ProjectOpenSection(0)) return false;
        if (!ReadHeaderExtension(f, s, h)) return false;
        s.sections[0].version = s.version;
        if (!CheckVersion(s)) return false;
    }
    return f.ProjectOpenSection(0);
}

bool KFbx::ProjectOpenMemory(const void* data, size_t size, KFbxHeaderRecord* header, bool strict) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    CopyText(s.path, sizeof s.path, "(memory)");
    s.data = static_cast<const uint8_t*>(data);
    s.size = data ? size : 0;
    s.mode = eModeRead;
    if (!OpenParsed(*this, s, header, strict)) {
        ProjectClose();
        return false;
    }
    return true;
}

static bool OpenPath(KFbx& f, KFbxState& s, const char* path, KFbxHeaderRecord* h, bool strict,
                     bool allowWrite) {
    f.ProjectClose();
    s.error.ClearLastError();
    CopyText(s.path, sizeof s.path, path);
    if (!path || !LoadFile(s, path)) {
        s.error.SetLastError(KFbx::eFileNotOpened, "Unable to open file %s", s.path);
        return false;
    }
    // Mode 2 only promises that a section can be appended later; the file is
    // not opened for writing (nor changed) unless that happens.
    s.mode = allowWrite && access(path, W_OK) == 0 ? KFbx::eModeReadWrite : KFbx::eModeRead;
    if (!OpenParsed(f, s, h, strict)) {
        KError keep = s.error;
        f.ProjectClose();
        s.error = keep;
        return false;
    }
    return true;
}

bool KFbx::ProjectOpen(const char* path, KFbxHeaderRecord* header) {
    return OpenPath(*this, *mState, path, header, true, true);
}

bool KFbx::ProjectOpenDirect(const char* path, KFbxHeaderRecord* header) {
    return OpenPath(*this, *mState, path, header, false, false);
}

bool KFbx::ProjectOpenSection(int n) {
    KFbxState& s = *mState;
    if (!s.open || s.mode == eModeWrite) {
        s.error.SetLastError(eFileNotOpened, "No file open for reading");
        return false;
    }
    if (n < 0 || n >= int(s.sections.size())) {
        s.error.SetLastError(eSectionDoesNotExist, "Section %d does not exist", n);
        return false;
    }
    for (int i = 0; i <= s.depth; ++i) s.levels[i].Clear();
    s.depth = 0;
    s.current = n;
    bool ok;
    if (s.binary) {
        uint64_t bound = n + 1 < int(s.sections.size()) ? s.sections[n + 1].start : s.size;
        uint64_t levelEnd = 0;
        ok = KFbxBinaryParseLevel(s, s.sections[n].start, bound, s.levels[0], &levelEnd) &&
             KFbxBinaryCheckSection(s, n, levelEnd);
    } else {
        ok = KFbxAsciiParseLevel(s, s.sections[n].start, s.levels[0]);
    }
    if (!ok) {
        s.levels[0].Clear();
        s.depth = -1;
        s.current = -1;
        if (!s.error.HasError()) s.error.SetLastError(eFileCorrupted, "Section %d is corrupted", n);
    }
    return ok;
}

// Creating ----------------------------------------------------------------------

namespace {

void WritePreamble(KFbx& f, KFbxState& s) {
    if (s.binary) {
        uint8_t text[16], id[16];
        KFbxMakeTimeText(s.created, text);
        memcpy(id, kFbxSeedTable, 16);
        KFbxMix(id, text);
        f.FieldWriteBegin("FileId");
        f.FieldWriteRaw(id, 16);
        f.FieldWriteEnd();
    }
    char when[96];
    const KFbxTimeStamp& t = s.created;
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
             t.hour, t.minute, t.second, t.millisecond);
    f.FieldWriteS("CreationTime", when);
    f.FieldWriteS("Creator", KFbx::kCreator);
}

void WriteHeaderExtension(KFbx& f, KFbxState& s, const KFbxHeaderRecord* h) {
    f.FieldWriteBegin("FBXHeaderExtension");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("FBXHeaderVersion", 1003);
    f.FieldWriteI("FBXVersion", s.version);
    if (s.binary) f.FieldWriteI("EncryptionType", s.encrypted ? 1 : 0);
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
    const KFbxTimeStamp& t = s.created;
    f.FieldWriteBegin("CreationTimeStamp");
    f.FieldWriteBlockBegin();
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
    f.FieldWriteS("Creator", KFbx::kCreator);
    f.FieldWriteBegin("OtherFlags");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("FlagPLE", 0);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace

static bool CreateCommon(KFbx& f, KFbxState& s, bool binary, bool encrypted,
                         const KFbxHeaderRecord* h) {
    s.binary = binary;
    s.encrypted = binary && encrypted;
    s.bigEndian = false;
    int v = h ? h->mFileVersion : KFbx::kDefaultVersion;
    s.version = (v == 6000 || v == 5800) ? v : KFbx::kDefaultVersion;
    s.mode = KFbx::eModeWrite;
    s.open = true;
    s.writeDepth = 0;
    s.fieldOpen = false;
    s.valuesWritten = 0;
    for (auto& r : s.records) r = KFbxRecordSlot();
    NowLocal(s.created);
    if (s.encrypted && !s.havePassword) {
        s.error.SetLastError(KFbx::eFileNotCreated, "Unable to create file %s: no password",
                             s.path);
        return false;
    }
    if (binary)
        KFbxBinaryWriteHeader(s);
    else
        KFbxAsciiWriteHeader(s);
    WriteHeaderExtension(f, s, h);
    if (binary) KFbxBinaryCloseRecord(s, 0);
    if (s.encrypted) {
        uint8_t block[KFbxCipher::kBlockSize];
        if (!s.cipher.Create(s.password, block)) {
            s.error.SetLastError(KFbx::eFileNotCreated, "Unable to set up encryption for %s",
                                 s.path);
            return false;
        }
        s.sink.Write(block, sizeof block);
        s.sink.SetCipher(&s.cipher, s.sink.Tell());
    }
    s.sections.clear();
    s.sections.push_back(KFbxSection{s.sink.Tell(), s.version});
    s.sectionStart = 0;  // section 0: footer distance 0
    s.sectionVersion = s.version;
    s.sectionOpen = true;
    s.current = 0;
    WritePreamble(f, s);
    s.CheckSink();
    return !s.error.HasError();
}

bool KFbx::ProjectCreate(const char* path, bool binary, bool encrypted, KFbxHeaderRecord* header) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    CopyText(s.path, sizeof s.path, path);
    if (!path || !s.sink.OpenFile(path, binary ? "w+b" : "w+", false)) {
        s.error.SetLastError(eFileNotCreated, "Unable to create file %s", s.path);
        return false;
    }
    if (!CreateCommon(*this, s, binary, encrypted, header)) {
        KError keep = s.error;
        ProjectClose();
        s.error = keep;
        return false;
    }
    return true;
}

bool KFbx::ProjectCreateMemory(bool binary, bool encrypted, KFbxHeaderRecord* header) {
    ProjectClose();
    KFbxState& s = *mState;
    s.error.ClearLastError();
    CopyText(s.path, sizeof s.path, "(memory)");
    s.sink.OpenMemory(&s.memoryResult);
    if (!CreateCommon(*this, s, binary, encrypted, header)) {
        KError keep = s.error;
        ProjectClose();
        s.error = keep;
        return false;
    }
    return true;
}

bool KFbx::ProjectCloseSection() {
    KFbxState& s = *mState;
    if (s.open && !s.sink.IsOpen() && s.current >= 0) {  // reading: leave the section
        for (int i = 0; i <= s.depth; ++i) s.levels[i].Clear();
        s.depth = -1;
        s.current = -1;
        return true;
    }
    if (!s.open || !s.sink.IsOpen() || !s.sectionOpen) return false;
    while (s.writeDepth > 0) {  // close blocks left open
        if (s.binary)
            KFbxBinaryWriteBlockEnd(s);
        else
            KFbxAsciiWriteBlockEnd(s);
        s.fieldOpen = false;
    }
    if (s.binary) {
        KFbxBinaryCloseRecord(s, 0);
        uint8_t z[kFbxNullRecordSize] = {};
        s.sink.Write(z, sizeof z);
        KFbxBinaryWriteFooter(s, s.sectionStart, s.sectionVersion, s.created);
    }
    s.sectionOpen = false;
    s.current = -1;
    s.CheckSink();
    return !s.error.HasError();
}

bool KFbx::ProjectCreateSection() {
    KFbxState& s = *mState;
    if (!s.open || !s.binary || s.current >= 0 || s.sectionOpen ||
        (s.mode != eModeWrite && s.mode != eModeReadWrite) ||
        (s.mode == eModeReadWrite && s.encrypted)) {
        if (!s.error.HasError())
            s.error.SetLastError(eInvalidData, "Cannot create a section in %s", s.path);
        return false;
    }
    if (s.mode == eModeReadWrite && !s.sink.IsOpen()) {
        if (!s.sink.OpenFile(s.path, "r+b", true)) {
            s.error.SetLastError(eFileNotOpened, "Unable to open file %s", s.path);
            return false;
        }
        bool endsInFooter = s.size >= 144 && s.size % 16 == 0 &&
                            memcmp(s.data + s.size - 16, kFbxFooterMagic, 16) == 0;
        if (!endsInFooter) {  // give the existing content its footer first
            KFbxTimeStamp t;
            KFbxBinaryWriteFooter(s, 0, s.version, t);
        }
    }
    for (auto& r : s.records) r = KFbxRecordSlot();
    s.writeDepth = 0;
    s.fieldOpen = false;
    NowLocal(s.created);
    uint64_t start = s.sink.Tell();
    s.sections.push_back(KFbxSection{start, s.version});
    s.sectionStart = start;
    s.sectionVersion = s.version;
    s.sectionOpen = true;
    s.current = int(s.sections.size()) - 1;
    WritePreamble(*this, s);
    s.CheckSink();
    return !s.error.HasError();
}

bool KFbx::ProjectClose() {
    KFbxState& s = *mState;
    bool ok = true;
    if (s.sink.IsOpen()) {
        if (s.sectionOpen) ok = ProjectCloseSection();
        bool memory = s.sink.IsMemory();
        if (!s.sink.Close(memory ? &s.memoryResult : nullptr)) ok = false;
        if (ok && s.encrypted && s.mode == eModeWrite) {
            // Trailer: the complemented CRC of everything, most significant byte first.
            if (memory) {
                KCrcFile crc;
                uint32_t c = ~crc.Update(KCrcFile::kInitial, s.memoryResult.p, s.memoryResult.size);
                uint8_t b[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
                ok = s.memoryResult.Append(b, 4);
            } else {
                // The CRC layer appends its trailer when closed after writing.
                KFile disk;
                KCrcFile crc(&disk, false);
                ok = disk.Open(s.path, "r+b") && crc.AttachOpen(true);
                if (!crc.Close()) ok = false;
            }
        }
        if (!ok && !s.error.HasError())
            s.error.SetLastError(eNoSpaceLeftOnDevice, "Write to %s failed", s.path);
    }
    ResetRead(s);
    s.owned.Free();
    s.scratch.Free();
    s.data = nullptr;
    s.size = 0;
    s.open = false;
    s.mode = eModeNone;
    s.binary = s.bigEndian = s.encrypted = false;
    s.sectionOpen = false;
    s.writeDepth = 0;
    s.fieldOpen = false;
    s.cipher.Reset();
    return ok;
}
