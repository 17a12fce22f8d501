#pragma once
// Internal state of KFbx shared by its encoding files. Not part of the API.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxcipher.h"

// std allocator over the toolkit allocation functions.
template <class T>
struct KFbxAlloc {
    using value_type = T;
    KFbxAlloc() = default;
    template <class U>
    KFbxAlloc(const KFbxAlloc<U>&) {}
    T* allocate(size_t n) {
        void* p = KMalloc(n * sizeof(T));
        if (!p) abort();  // the containers cannot report failure otherwise
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KFree(p); }
    template <class U>
    bool operator==(const KFbxAlloc<U>&) const {
        return true;
    }
};
template <class T>
using KFbxVec = std::vector<T, KFbxAlloc<T>>;

// Growable byte buffer.
struct KFbxBytes {
    uint8_t* p = nullptr;
    size_t size = 0;
    size_t cap = 0;
    KFbxBytes() = default;
    KFbxBytes(const KFbxBytes&) = delete;
    KFbxBytes& operator=(const KFbxBytes&) = delete;
    ~KFbxBytes() { Free(); }
    void Free() {
        KFree(p);
        p = nullptr;
        size = cap = 0;
    }
    bool Reserve(size_t n);
    bool Append(const void* data, size_t n) {
        if (cap - size < n && !Reserve(size + n)) return false;
        memcpy(p + size, data, n);
        size += n;
        return true;
    }
    bool Push(uint8_t b) {
        if (size == cap && !Reserve(size + 1)) return false;
        p[size++] = b;
        return true;
    }
};

// Output of a file being written: buffered, to a stdio file or to memory, with
// patching of earlier positions (binary record headers) and encryption of
// everything from a given position on.
class KFbxSink {
  public:
    ~KFbxSink() { Close(); }
    bool OpenFile(const char* path, const char* mode, bool append);
    // Writes into memory; the buffer of `reuse` (if any) is taken over, so that
    // repeated writes do not fault in fresh pages.
    void OpenMemory(KFbxBytes* reuse = nullptr);
    void Write(const void* data, size_t n) {
        if (mBuf.cap - mBuf.size >= n) {
            memcpy(mBuf.p + mBuf.size, data, n);
            mBuf.size += n;
            return;
        }
        WriteSlow(data, n);
    }
    void Put(char c) { Write(&c, 1); }
    // Room for `n` more bytes, to be filled by the caller; null on failure.
    uint8_t* Claim(size_t n) {
        if (mBuf.cap - mBuf.size >= n) {
            uint8_t* p = mBuf.p + mBuf.size;
            mBuf.size += n;
            return p;
        }
        return ClaimSlow(n);
    }
    // Gives back the last `n` claimed bytes that were not used.
    void Unclaim(size_t n) { mBuf.size -= n; }
    uint64_t Tell() const { return mBase + mBuf.size; }
    void Patch(uint64_t pos, const void* data, size_t n);
    // Bytes at or after `pos` are encrypted with `cipher` (not owned).
    void SetCipher(const KFbxCipher* cipher, uint64_t pos) {
        mCipher = cipher;
        mCipherStart = pos;
    }
    bool Flush();
    bool Failed() const { return mFailed; }
    bool IsMemory() const { return mFile == nullptr && mOpen; }
    bool IsOpen() const { return mOpen; }
    // Flushes and closes; a memory sink hands its bytes to `out`.
    bool Close(KFbxBytes* out = nullptr);
    FILE* File() const { return mFile; }

  private:
    void WriteSlow(const void* data, size_t n);
    uint8_t* ClaimSlow(size_t n);
    void EncryptRange(uint8_t* p, uint64_t pos, size_t n) const;
    FILE* mFile = nullptr;
    bool mOpen = false;
    bool mFailed = false;
    KFbxBytes mBuf;
    uint64_t mBase = 0;  // file position of mBuf.p[0]
    size_t mClean = 0;   // bytes of mBuf already encrypted (memory sink)
    const KFbxCipher* mCipher = nullptr;
    uint64_t mCipherStart = 0;
};

struct KFbxInstance {
    const uint8_t* values = nullptr;  // binary: first type byte; ASCII: value text
    uint32_t length = 0;              // bytes of the values
    uint32_t count = 0;               // number of values
    uint64_t blockPos = 0;            // absolute position of the block content, 0 none
    uint64_t blockEnd = 0;            // binary: the record's EndOffset
};

struct KFbxEntry {
    std::string_view name;
    KFbxVec<KFbxInstance> instances;
    uint32_t next = 0;  // cursor: next instance to read
};

struct KFbxNameHash {
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct KFbxLevel {
    KFbxVec<KFbxEntry> entries;
    // (entry, instance) of every instance in file order.
    KFbxVec<std::pair<uint32_t, uint32_t>> order;
    std::unordered_map<std::string_view, uint32_t, KFbxNameHash, std::equal_to<std::string_view>,
                       KFbxAlloc<std::pair<const std::string_view, uint32_t>>>
        index;
    // Selected instance and its value cursor.
    int selEntry = -1;
    int selInstance = -1;
    uint32_t valueIndex = 0;
    const uint8_t* cursor = nullptr;
    uint32_t selCount = 0;            // values of the selected instance
    const uint8_t* selEnd = nullptr;  // end of its values

    void Clear() {
        entries.clear();
        order.clear();
        index.clear();
        Deselect();
    }
    void Deselect() {
        selEntry = selInstance = -1;
        valueIndex = 0;
        cursor = nullptr;
        selCount = 0;
        selEnd = nullptr;
    }
    void Select(uint32_t entry, uint32_t instance) {
        const KFbxInstance& i = entries[entry].instances[instance];
        selEntry = int(entry);
        selInstance = int(instance);
        valueIndex = 0;
        cursor = i.values;
        selCount = i.count;
        selEnd = i.values + i.length;
    }
    KFbxEntry* Find(std::string_view name) {
        auto it = index.find(name);
        return it == index.end() ? nullptr : &entries[it->second];
    }
    const KFbxEntry* Find(std::string_view name) const {
        auto it = index.find(name);
        return it == index.end() ? nullptr : &entries[it->second];
    }
    KFbxEntry& Add(std::string_view name);
    const KFbxInstance* Selected() const {
        if (selEntry < 0) return nullptr;
        return &entries[selEntry].instances[selInstance];
    }
};

struct KFbxSection {
    uint64_t start = 0;
    int version = 0;
};

struct KFbxRecordSlot {  // binary writer: the record started at one depth
    uint64_t pos = 0;
    uint32_t count = 0;
    uint32_t length = 0;
    bool open = false;
};

struct KFbxTimeStamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct KFbxState {
    KFbxState();
    KError error;

    int version = KFbx::kDefaultVersion;
    int mode = KFbx::eModeNone;
    bool binary = false;
    bool bigEndian = false;
    bool encrypted = false;
    bool open = false;

    // Reading: the bytes of the file (decrypted when encrypted).
    const uint8_t* data = nullptr;
    size_t size = 0;
    KFbxBytes owned;  // file contents when this object loaded them
    char path[1024] = {};
    char password[256] = {};
    bool havePassword = false;

    KFbxVec<KFbxSection> sections;
    int current = -1;
    uint64_t headerEnd = 0;  // position after the header extension record (binary)
    KFbxLevel levels[KFbx::kMaxNesting + 1];
    int depth = -1;  // index of the current read level, -1 when none

    // Scratch for texts handed to the caller.
    KFbxBytes scratch;

    // Writing.
    KFbxSink sink;
    KFbxBytes memoryResult;
    bool fieldOpen = false;
    uint32_t valuesWritten = 0;
    int writeDepth = 0;
    int wrapIndent = 0;
    int column = 0;
    KFbxRecordSlot records[KFbx::kMaxNesting + 1];
    KFbxTimeStamp created;
    bool sectionOpen = false;  // a section being written has no footer yet
    uint64_t sectionStart = 0;
    int sectionVersion = 0;
    bool appendNeedsFooter = false;  // mode 2: existing content lacks a footer
    KFbxCipher cipher;

    KFbxLevel* Level() { return depth >= 0 ? &levels[depth] : nullptr; }
    const KFbxLevel* Level() const { return depth >= 0 ? &levels[depth] : nullptr; }
    bool CanWrite() const {
        return open && (mode == KFbx::eModeWrite || mode == KFbx::eModeReadWrite) &&
               sink.IsOpen() && !error.HasError();
    }
    void CheckSink();
};

// Number text ---------------------------------------------------------------
// Writes `v` as "%.15g" would; returns the length (buffer of at least 32).
int KFbxFormatDouble(double v, char* out);
int KFbxFormatInt(int64_t v, char* out);

// ASCII encoding --------------------------------------------------------------
// Parses one level of text starting at `pos` into `level`.
bool KFbxAsciiParseLevel(KFbxState& s, uint64_t pos, KFbxLevel& level);
// Detects the first-line header; returns the version or -1.
int KFbxAsciiDetect(const uint8_t* data, size_t size);
// Next value text of an instance; false at the end.
bool KFbxAsciiNextValue(const uint8_t*& p, const uint8_t* end, std::string_view& out);
// Reads up to n values of the selected instance as the single reads would;
// returns how many were read.
int KFbxAsciiReadDoubles(KFbxLevel& l, double* out, int n);
int KFbxAsciiReadInts(KFbxLevel& l, int64_t* out, int n);
double KFbxAsciiToDouble(std::string_view t);
int64_t KFbxAsciiToInt64(std::string_view t);
void KFbxAsciiWriteBegin(KFbxState& s, const char* name);
void KFbxAsciiWriteValue(KFbxState& s, const char* text, size_t n, bool isString);
// Writes n numbers (doubles from d, else ints from i) as the value writes do.
void KFbxAsciiWriteNumbers(KFbxState& s, const double* d, const int* i, size_t n);
void KFbxAsciiWriteBlockBegin(KFbxState& s);
void KFbxAsciiWriteBlockEnd(KFbxState& s);
void KFbxAsciiWriteHeader(KFbxState& s);

// Binary encoding -------------------------------------------------------------
constexpr size_t kFbxBinaryHeaderSize = 27;
constexpr size_t kFbxNullRecordSize = 13;
extern const uint8_t kFbxFooterMagic[16];
extern const uint8_t kFbxSeedTable[16];
extern const uint8_t kFbxCodeTable[16];
// Parses the records from `pos` up to a null record, all within `bound`.
// `levelEnd` receives the position after the null record.
bool KFbxBinaryParseLevel(KFbxState& s, uint64_t pos, uint64_t bound, KFbxLevel& level,
                          uint64_t* levelEnd);
// Parses the single record at `pos`; fills `name`, `inst` and `next` (its EndOffset).
bool KFbxBinaryParseRecord(KFbxState& s, uint64_t pos, uint64_t bound, std::string_view& name,
                           KFbxInstance& inst, uint64_t& next);
bool KFbxBinaryDetect(const uint8_t* data, size_t size, bool* bigEndian, int* version);
// Size in bytes of the value at `p` (type byte included), 0 when unknown or
// past `end`.
size_t KFbxBinaryValueSize(const uint8_t* p, const uint8_t* end, bool bigEndian);
void KFbxBinaryWriteHeader(KFbxState& s);
void KFbxBinaryWriteBegin(KFbxState& s, const char* name);
void KFbxBinaryWriteValue(KFbxState& s, char type, const void* payload, size_t n, bool withLength);
void KFbxBinaryWriteString(KFbxState& s, const char* text);
void KFbxBinaryWriteBlockBegin(KFbxState& s);
void KFbxBinaryWriteBlockEnd(KFbxState& s);
void KFbxBinaryCloseRecord(KFbxState& s, int depth);
void KFbxBinaryWriteFooter(KFbxState& s, uint64_t sectionStart, int version,
                           const KFbxTimeStamp& t);
void KFbxBinaryFindSections(KFbxState& s, uint64_t section0, int version0);
bool KFbxBinaryCheckSection(KFbxState& s, int n, uint64_t levelEnd);
void KFbxMakeTimeText(const KFbxTimeStamp& t, uint8_t text[16]);
void KFbxMix(uint8_t buf[16], const uint8_t text[16]);
void KFbxUnmix(uint8_t buf[16], const uint8_t text[16]);

inline uint32_t KFbxLoad32(const uint8_t* p, bool swap) {
    uint32_t v;
    memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}
inline uint64_t KFbxLoad64(const uint8_t* p, bool swap) {
    uint64_t v;
    memcpy(&v, p, 8);
    return swap ? __builtin_bswap64(v) : v;
}
