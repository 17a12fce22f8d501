#pragma once
// Internal state of KFbx shared by its encoding files. Not part of the API.
//
// The state is split into what reading needs (the bytes of the file, its
// sections and the parsed levels) and what writing needs (the output sink and
// the open records). Each encoding is one reader and one writer implementation
// behind the interfaces below, chosen once when a file is opened or created.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/kalloc.h"
#include "base/kfile.h"
#include "base/kfilesystem.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxcipher.h"
#include "io/fbxfile/kfbxnumber.h"

// Growable array of trivially copyable values over the toolkit allocation
// functions. Growth reports failure instead of throwing or aborting.
template <class T>
class KFbxFieldArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    KFbxFieldArray() = default;
    KFbxFieldArray(const KFbxFieldArray&) = delete;
    KFbxFieldArray& operator=(const KFbxFieldArray&) = delete;
    ~KFbxFieldArray() { KFree(mP); }

    bool Reserve(size_t n) {
        if (n <= mCap) return true;
        size_t c = mCap ? mCap : 8;
        while (c < n) c = c > SIZE_MAX / 4 / sizeof(T) ? n : c * 2;
        if (c > SIZE_MAX / sizeof(T)) return false;
        void* q = KRealloc(mP, c * sizeof(T));
        if (!q) return false;
        mP = static_cast<T*>(q);
        mCap = c;
        return true;
    }
    bool Push(const T& v) {
        if (mSize == mCap && !Reserve(mSize + 1)) return false;
        mP[mSize++] = v;
        return true;
    }
    // Sets the size; new elements are left as they are (uninitialised).
    bool Resize(size_t n) {
        if (!Reserve(n)) return false;
        mSize = n;
        return true;
    }
    void Clear() { mSize = 0; }
    void Free() {
        KFree(mP);
        mP = nullptr;
        mSize = mCap = 0;
    }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T* data() { return mP; }
    const T* data() const { return mP; }
    T& operator[](size_t i) { return mP[i]; }
    const T& operator[](size_t i) const { return mP[i]; }
    T& back() { return mP[mSize - 1]; }

  private:
    T* mP = nullptr;
    size_t mSize = 0;
    size_t mCap = 0;
};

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
        if (n == 0) return true;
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

// Texts handed to callers: allocated in chunks that never move, so every text
// stays valid until the arena is reset.
class KFbxArena {
  public:
    KFbxArena() = default;
    KFbxArena(const KFbxArena&) = delete;
    KFbxArena& operator=(const KFbxArena&) = delete;
    ~KFbxArena() { Free(); }
    // A NUL-terminated copy of n bytes; null when memory runs out.
    const char* Copy(const void* p, size_t n);
    // The same with `a` then `b` joined.
    const char* Join(const void* a, size_t na, const void* b, size_t nb, const void* c, size_t nc);
    // Forgets the texts; keeps the first chunk for reuse.
    void Reset();
    void Free();

  private:
    char* Room(size_t n);
    KFbxFieldArray<char*> mChunks;
    size_t mUsed = 0;   // bytes used in the last chunk
    size_t mLast = 0;   // size of the last chunk
    size_t mFirst = 0;  // size of the first chunk
};

// Output of a file being written: buffered in front of a KFile, with patching
// of earlier positions (binary record headers). Encryption, when wanted, is a
// layer of the target file.
class KFbxSink {
  public:
    ~KFbxSink() { Close(); }
    // Writes at the target's current position; the target is not owned.
    bool Open(KFile* target);
    void Write(const void* data, size_t n) {
        if (mBuf.cap - mBuf.size >= n) {
            if (n) memcpy(mBuf.p + mBuf.size, data, n);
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
    bool Flush();
    bool Failed() const { return mFailed; }
    bool IsOpen() const { return mTarget != nullptr; }
    // Flushes and detaches from the target (which stays open).
    bool Close();
    KFile* Target() const { return mTarget; }

  private:
    void WriteSlow(const void* data, size_t n);
    uint8_t* ClaimSlow(size_t n);
    bool WriteTarget(const void* data, size_t n);
    KFile* mTarget = nullptr;
    bool mFailed = false;
    KFbxBytes mBuf;
    uint64_t mBase = 0;  // file position of mBuf.p[0]
};

struct KFbxInstance {
    const uint8_t* values = nullptr;  // binary: first type byte; ASCII: value text
    uint32_t length = 0;              // bytes of the values
    uint32_t count = 0;               // number of values
    uint64_t blockPos = 0;            // absolute position of the block content, 0 none
    uint64_t blockEnd = 0;            // binary: the record's EndOffset
    uint32_t entry = 0;               // index of its name in the level's entries
};

struct KFbxEntry {
    std::string_view name;
    uint32_t hash = 0;
    uint32_t count = 0;           // instances of this name
    uint32_t first = 0;           // start of its instances in KFbxLevel::byName
    uint32_t next = 0;            // cursor: next instance to read
    const char* cname = nullptr;  // NUL-terminated name, made when first asked for
};

// One parsed level: its names and instances, and the reading cursor.
struct KFbxLevel {
    KFbxFieldArray<KFbxEntry> entries;
    KFbxFieldArray<KFbxInstance> order;  // every instance in file order
    KFbxFieldArray<uint32_t> byName;     // instance indices grouped by entry (after Finish)
    KFbxFieldArray<uint32_t> table;      // open-addressing index: entry + 1, 0 when empty
    KFbxArena strings;                   // texts of the selected field
    KFbxArena names;                     // field names asked for on this level
    // Selected instance and its value cursor.
    int selEntry = -1;
    int selInstance = -1;  // index in `order`
    uint32_t valueIndex = 0;
    const uint8_t* cursor = nullptr;
    uint32_t selCount = 0;            // values of the selected instance
    const uint8_t* selEnd = nullptr;  // end of its values

    void Clear();
    void Deselect() {
        selEntry = selInstance = -1;
        valueIndex = 0;
        cursor = nullptr;
        selCount = 0;
        selEnd = nullptr;
        strings.Reset();
    }
    void Select(uint32_t index) {
        const KFbxInstance& i = order[index];
        strings.Reset();
        selEntry = int(i.entry);
        selInstance = int(index);
        valueIndex = 0;
        cursor = i.values;
        selCount = i.count;
        selEnd = i.values + i.length;
    }
    int Find(std::string_view name) const;
    // Appends an instance under `name`; its index, or -1 when memory runs out.
    int64_t Add(std::string_view name, const KFbxInstance& inst);
    // Groups the instances by name; false when memory runs out.
    bool Finish();
    const KFbxInstance* Selected() const { return selInstance < 0 ? nullptr : &order[selInstance]; }
    // Clear, and gives the memory back.
    void Release();
    // Every name's cursor back to its first instance.
    void Rewind() {
        for (size_t i = 0; i < entries.size(); ++i) entries[i].next = 0;
        Deselect();
    }

  private:
    bool Grow();
};

struct KFbxSection {
    uint64_t start = 0;
    int version = 0;
    // Known once the section has been opened (binary): whether it ends in a
    // checked footer code, and how many bytes after it no section accounts for.
    bool footer = false;
    uint64_t trailing = 0;
};

struct KFbxRecordSlot {  // binary writer: the record started at one depth
    uint64_t pos = 0;
    uint64_t count = 0;
    uint64_t length = 0;
    bool open = false;
};

using KFbxTimeStamp = KLocalTime;

// An owned NUL-terminated text of any length.
class KFbxText {
  public:
    KFbxText() = default;
    KFbxText(const KFbxText&) = delete;
    KFbxText& operator=(const KFbxText&) = delete;
    ~KFbxText() { KFree(mP); }
    bool Set(const char* text);
    const char* Get() const { return mP ? mP : ""; }
    bool Empty() const { return !mP || !mP[0]; }

  private:
    char* mP = nullptr;
};

struct KFbxState;
class KFbxEncodingReader;
class KFbxEncodingWriter;
class KMappedFile;

// Reading: the bytes of the file (decrypted when encrypted) and the levels.
struct KFbxReadState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    KFbxBytes owned;               // file contents when they had to be copied (decrypted, read)
    KFile* mapped = nullptr;       // the open file kind holding `data`, when this object opened it
    KMappedFile* pager = nullptr;  // a mapping `data` may lie in, whose pages can be let go
    KFbxFieldArray<KFbxSection> sections;
    int current = -1;
    uint64_t headerEnd = 0;  // position after the header extension record (binary)
    KFbxLevel levels[KFbx::kMaxNesting + 1];
    int depth = -1;  // index of the current read level, -1 when none
    int warnings = 0;
    char lastWarning[256] = {};
    const KFbxEncodingReader* enc = nullptr;

    KFbxLevel* Level() { return depth >= 0 ? &levels[depth] : nullptr; }
    const KFbxLevel* Level() const { return depth >= 0 ? &levels[depth] : nullptr; }
};

// Writing: the sink in front of the output file and the open records.
struct KFbxWriteState {
    KFbxSink sink;
    KFile* file = nullptr;  // the output (disk or memory)
    bool ownsFile = false;  // ours to close (and, on disk, to rename into place)
    KFile* top = nullptr;   // what the sink writes to: `file` or its cipher layer
    KFbxText tempPath;      // disk output is written here and renamed on success
    bool memory = false;
    bool fieldOpen = false;
    uint32_t valuesWritten = 0;
    int depth = 0;
    int wrapIndent = 0;
    int column = 0;
    KFbxRecordSlot records[KFbx::kMaxNesting + 1];
    KFbxTimeStamp created;
    bool sectionOpen = false;  // a section being written has no footer yet
    uint64_t sectionStart = 0;
    int sectionVersion = 0;
    const KFbxEncodingWriter* enc = nullptr;
};

struct KFbxState {
    KFbxState();
    ~KFbxState();
    KError error;

    int version = KFbx::kDefaultVersion;
    int mode = KFbx::eModeNone;
    bool binary = false;
    bool bigEndian = false;
    bool encrypted = false;
    bool open = false;
    bool wrongPassword = false;
    KFbxText path;
    KFbxText password;
    bool havePassword = false;

    KFbxReadState rd;
    KFbxWriteState wr;
    KFile* memoryResult = nullptr;  // bytes of the last memory project (a KBufferFile)

    KFbxLevel* Level() { return rd.Level(); }
    const KFbxLevel* Level() const { return rd.Level(); }
    const char* Path() const { return path.Get(); }
    bool CanWrite() const {
        return open && (mode == KFbx::eModeWrite || mode == KFbx::eModeReadWrite) &&
               wr.sink.IsOpen() && !error.HasError();
    }
    void CheckSink();
    void OutOfMemory(const char* what);
    // Version of the section being read or written.
    int SectionVersion() const;
};

// Counts a warning of the file being read and keeps its text.
void KFbxWarn(KFbxState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The version rules of the format, by name.
namespace KFbxVersion {
// Times are stored as seconds (D) up to this version, as ticks (L) above.
inline bool TimesAsSeconds(int version) {
    return version <= 2000;
}
// Versions this reader accepts: from 0 up to the last 6.x.
inline bool IsSupported(int version) {
    return version >= 0 && version / 1000 <= 6;
}
// Binary headers of files below 6000 carry 3000.
inline int BinaryHeaderVersion(int version) {
    return version < 6000 ? 3000 : version;
}
// Header extension features by FBXHeaderVersion.
inline bool HasCameraResolution(int headerVersion) {
    return headerVersion > 1000;
}
inline bool HasTimeStamp(int headerVersion) {
    return headerVersion > 1001;
}
inline bool HasOtherFlags(int headerVersion) {
    return headerVersion > 1002;
}
// The versions a new file can be written in.
inline bool IsWritable(int version) {
    return version == 6000 || version == 5800;
}
}  // namespace KFbxVersion

// One encoding's reading.
class KFbxEncodingReader {
  public:
    virtual ~KFbxEncodingReader() = default;
    // Parses one level from `pos` (binary: up to a null record within `bound`).
    virtual bool ParseLevel(KFbxState& s, uint64_t pos, uint64_t bound, KFbxLevel& level,
                            uint64_t* levelEnd) const = 0;
    virtual char ReadChar(KFbxState& s, KFbxLevel& l) const = 0;
    // An integer of `width` bytes (4 or 8), widened or cut as the value requires.
    virtual int64_t ReadInteger(KFbxState& s, KFbxLevel& l, int width) const = 0;
    virtual double ReadDouble(KFbxState& s, KFbxLevel& l) const = 0;
    // Text valid until the field is left or another one selected on the level.
    virtual const char* ReadString(KFbxState& s, KFbxLevel& l) const = 0;
    virtual const void* ReadRaw(KFbxState& s, KFbxLevel& l, size_t* size) const = 0;
    virtual bool NextIsTicks(const KFbxState& s, const KFbxLevel& l) const = 0;
    virtual int ReadDoubles(KFbxState& s, KFbxLevel& l, double* out, int n) const = 0;
    virtual int ReadInts(KFbxState& s, KFbxLevel& l, int* out, int n) const = 0;
    virtual char ValueType(const KFbxState& s, const KFbxLevel& l) const = 0;
    // How many of the next values (at most `limit`) share the next one's type.
    virtual int RunLength(const KFbxState& s, const KFbxLevel& l, int limit) const = 0;
};

// One encoding's writing.
class KFbxEncodingWriter {
  public:
    virtual ~KFbxEncodingWriter() = default;
    virtual void Header(KFbxState& s) const = 0;
    // False (error set) when the name cannot be stored in this encoding.
    virtual bool Begin(KFbxState& s, const char* name) const = 0;
    virtual void End(KFbxState& s) const = 0;
    virtual void BlockBegin(KFbxState& s) const = 0;
    virtual void BlockEnd(KFbxState& s) const = 0;
    virtual void Char(KFbxState& s, char value) const = 0;
    virtual void Int(KFbxState& s, int32_t value) const = 0;
    virtual void Int64(KFbxState& s, int64_t value) const = 0;
    virtual void Double(KFbxState& s, double value) const = 0;
    virtual void Doubles(KFbxState& s, const double* values, size_t n) const = 0;
    virtual void Ints(KFbxState& s, const int* values, size_t n) const = 0;
    virtual void String(KFbxState& s, const char* text) const = 0;
    // Raw bytes; false when the encoding cannot carry them (nothing written).
    virtual bool Raw(KFbxState& s, const void* data, size_t n) const = 0;
    // Type and length of a raw value whose `n` bytes the caller writes next.
    virtual bool RawHead(KFbxState& s, size_t n) const = 0;
    virtual void Comment(KFbxState& s, const char* text) const = 0;
    // Ends the records of the section being written and writes its footer.
    virtual void FinishSection(KFbxState& s) const = 0;
    // Starts a section: the file identity fields.
    virtual void Preamble(KFbx& f, KFbxState& s) const = 0;
};

const KFbxEncodingReader& KFbxAsciiReader();
const KFbxEncodingReader& KFbxBinaryReader();
const KFbxEncodingWriter& KFbxAsciiWriter();
const KFbxEncodingWriter& KFbxBinaryWriter();

// ASCII helpers used outside the encoding file --------------------------------
// Detects the first-line header; returns the version or -1.
int KFbxAsciiDetect(const uint8_t* data, size_t size);
// Next value text of an instance; false at the end.
bool KFbxAsciiNextValue(const uint8_t*& p, const uint8_t* end, std::string_view& out);

// Binary helpers ----------------------------------------------------------------
constexpr size_t kFbxBinaryHeaderSize = 27;
constexpr size_t kFbxNullRecordSize = 13;
constexpr size_t kFbxFooterSize = 144;  // distance, version, padding and magic
extern const uint8_t kFbxFooterMagic[16];
extern const uint8_t kFbxSeedTable[16];
extern const uint8_t kFbxCodeTable[16];
// Parses the single record at `pos`; fills `name`, `inst` and `next` (its EndOffset).
bool KFbxBinaryParseRecord(KFbxState& s, uint64_t pos, uint64_t bound, std::string_view& name,
                           KFbxInstance& inst, uint64_t& next);
// Outcome of the binary header check: the reason when the header is wrong.
const char* KFbxBinaryDetect(const uint8_t* data, size_t size, bool* isBinary, bool* bigEndian,
                             int* version);
// Size in bytes of the value at `p` (type byte included), 0 when unknown or
// past `end`.
size_t KFbxBinaryValueSize(const uint8_t* p, const uint8_t* end, bool bigEndian);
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
