// Binary encoding of the field file: header, records, footers and sections.
#include <cctype>

#include <cstdio>

#include "io/fbxfile/kfbxinternal.h"

const uint8_t kFbxFooterMagic[16] = {248, 90,  140, 106, 222, 245, 217, 126,
                                     236, 233, 12,  227, 117, 143, 41,  11};
// The two tables of FileId and the footer code, shared with files written by
// other software (every binary file we have seen passes the check with them).
const uint8_t kFbxSeedTable[16] = {0x58, 0xab, 0xa9, 0xf0, 0x6c, 0xa2, 0xd8, 0x3f,
                                   0x4d, 0x47, 0x49, 0xa3, 0xb4, 0xb2, 0xe7, 0x3d};
const uint8_t kFbxCodeTable[16] = {0xe2, 0x4f, 0x7b, 0x5f, 0xcd, 0xe4, 0xc8, 0x6d,
                                   0xdb, 0xd8, 0xfb, 0xd7, 0x40, 0x58, 0xc6, 0x78};

namespace {
constexpr char kMagic[] = "Kaydara FBX Binary  ";

// Writes a 32-bit value in the file's byte order, byte-swapping it first when the file is
// big-endian.
void Put32(KFbxState& s, uint32_t v) {
    if (s.bigEndian) v = __builtin_bswap32(v);
    s.wr.sink.Write(&v, 4);
}

// Keeps only the first error: once one is set, later corruption reports leave it unchanged, so the
// message names the first bad offset found.
void Corrupt(KFbxState& s, const char* what, uint64_t pos) {
    if (!s.error.HasError())
        s.error.SetLastError(KFbx::eFileCorrupted, "%s at offset %llu", what,
                             (unsigned long long)pos);
}
}  // namespace

// Returns null both for data that is not binary and for a good binary header; the caller tells
// these apart by *isBinary. A message comes back only when the magic matched but the rest of the
// header is bad.
const char* KFbxBinaryDetect(const uint8_t* data, size_t size, bool* isBinary, bool* bigEndian,
                             int* version) {
    *isBinary = false;
    // Too short to hold the magic, so the data is treated as not binary and *isBinary stays false.
    if (size < 20) return nullptr;
    for (int i = 0; i < 20; ++i)  // the magic, without regard to case
        if (tolower(data[i]) != tolower(uint8_t(kMagic[i])))
            return nullptr;  // not binary: the ASCII detection decides
    *isBinary = true;
    // From here on *isBinary is already true, so each error below is reported as a bad binary
    // header rather than passed on to the ASCII detection.
    if (size < kFbxBinaryHeaderSize) return "Binary header shorter than 27 bytes";
    if (data[20] != 0) return "Binary header: byte 20 is not 0";
    // Byte 22 selects the byte order of every later number: 1 means big-endian, so the version at
    // byte 23 is then read big-endian too.
    if (data[22] > 1) return "Binary header: byte order flag is neither 0 nor 1";
    *bigEndian = data[22] != 0;
    *version = int32_t(KFbxLoad32(data + 23, *bigEndian));
    if (*version < 0) return "Binary header: negative version";
    return nullptr;
}

// Total bytes of the value at p, type byte included, or 0 for an unknown type or a value that does
// not fit before end. For example, an S whose length field holds 3 takes 5 + 3 = 8 bytes. p must
// be below end, since *p is read.
size_t KFbxBinaryValueSize(const uint8_t* p, const uint8_t* end, bool bigEndian) {
    size_t avail = size_t(end - p);
    size_t n;
    switch (*p) {
        case 'C':
            n = 2;
            break;
        case 'I':
        case 'F':
            n = 5;
            break;
        case 'D':
        case 'L':
            n = 9;
            break;
        case 'S':
        case 'R':
            // An S or R needs its 4-byte length before its size can be known.
            if (avail < 5) return 0;
            n = 5 + size_t(KFbxLoad32(p + 1, bigEndian));
            break;
        default:
            return 0;
    }
    return n <= avail ? n : 0;
}

// Decodes one record header (end offset, value count, value byte length, name length, then the
// name) and checks it against bound. On success, name and inst point into the file data without
// copying, and next is the record's end offset, or 0 for the null record that ends a level.
bool KFbxBinaryParseRecord(KFbxState& s, uint64_t pos, uint64_t bound, std::string_view& name,
                           KFbxInstance& inst, uint64_t& next) {
    const uint8_t* d = s.rd.data;
    bool sw = s.bigEndian;
    // Tested in this order so that bound - pos cannot underflow and the header bytes read next lie
    // inside the data.
    if (bound > s.rd.size || pos > bound || bound - pos < kFbxNullRecordSize) {
        Corrupt(s, "Record header past the end of its block", pos);
        return false;
    }
    uint64_t endOffset = KFbxLoad32(d + pos, sw);
    uint32_t numProps = KFbxLoad32(d + pos + 4, sw);
    uint32_t propLen = KFbxLoad32(d + pos + 8, sw);
    uint8_t nameLen = d[pos + 12];
    // The null record is recognised before the name and values are checked, so it needs only its
    // fixed header bytes.
    if (endOffset == 0) {  // null record
        next = 0;
        return true;
    }
    uint64_t valuesAt = pos + kFbxNullRecordSize + nameLen;
    // Requiring the end to lie past pos makes every step of ParseLevel's loop move forward, so a
    // loop of records cannot repeat.
    if (endOffset <= pos) {
        Corrupt(s, "Record end offset points backwards", pos);
        return false;
    }
    if (endOffset > bound) {
        Corrupt(s, "Record end offset outside its block", pos);
        return false;
    }
    // The first test keeps endOffset - valuesAt from underflowing when the name runs past the
    // record end.
    if (valuesAt > endOffset || endOffset - valuesAt < propLen) {
        Corrupt(s, "Record values past the record end", pos);
        return false;
    }
    name = std::string_view(reinterpret_cast<const char*>(d + valuesAt - nameLen), nameLen);
    if (name.find('\0') != std::string_view::npos) {  // no caller could ask for it by name
        Corrupt(s, "Field name holds a NUL byte", pos);
        return false;
    }
    inst.values = d + valuesAt;
    inst.length = propLen;
    // Walk the type bytes: every value must be known and fit inside the list.
    const uint8_t* p = inst.values;
    const uint8_t* e = p + propLen;
    uint32_t count = 0;
    while (p < e) {
        // Runs of one fixed-size type (long number lists) in a tight loop.
        uint8_t t = *p;
        size_t w = (t == 'D' || t == 'L') ? 9 : (t == 'I' || t == 'F') ? 5 : 0;
        if (w) {
            // Stops once fewer than w bytes remain, leaving a cut-off value for the general path
            // below, which reports it.
            while (size_t(e - p) >= w && *p == t) {
                p += w;
                ++count;
            }
            // The list ended exactly after the run, so no partial value is left to check.
            if (p == e) break;
        }
        size_t n = KFbxBinaryValueSize(p, e, sw);
        // A known type byte with 0 size means the value was cut off; any other byte is an unknown
        // type.
        if (!n) {
            if (*p == 'C' || *p == 'I' || *p == 'F' || *p == 'D' || *p == 'L' || *p == 'S' ||
                *p == 'R')
                Corrupt(s, "Value length past the end of the record", uint64_t(p - d));
            else
                Corrupt(s, "Unknown value type byte", uint64_t(p - d));
            return false;
        }
        p += n;
        ++count;
    }
    // Only a warning: later reads use the count of values actually found in the byte length, not
    // the header's count.
    if (count != numProps) {  // the values the length holds are what counts
        KFbxWarn(s, "Record value count %u differs from the %u values it holds at offset %llu",
                 numProps, count, (unsigned long long)pos);
    }
    inst.count = count;
    uint64_t after = valuesAt + propLen;
    // Nested records start right after the values. For example, valuesAt 100 and propLen 20 give
    // 120; with endOffset 133 the block is 120 to 133, and with endOffset 120 blockPos is 0,
    // meaning no nested block.
    inst.blockPos = after < endOffset ? after : 0;
    inst.blockEnd = endOffset;
    next = endOffset;
    return true;
}

namespace {

// Reading -------------------------------------------------------------------------

// The next value of the selected instance; null past the last.
const uint8_t* NextValue(const KFbxState& s, KFbxLevel& l, size_t* payload) {
    // The value size cannot be 0 here, because ParseRecord already checked every value of the
    // instance against its end; payload excludes the type byte.
    if (l.valueIndex >= l.selCount) return nullptr;
    const uint8_t* p = l.cursor;
    size_t n = KFbxBinaryValueSize(p, l.selEnd, s.bigEndian);  // checked on parse
    l.cursor += n;
    ++l.valueIndex;
    *payload = n - 1;
    return p;
}

// The first `width` payload bytes as an integer; shorter payloads are
// widened (C as its byte, I sign-extended, F as its bits) without reading
// past the value.
int64_t Integer(const KFbxState& s, const uint8_t* v, size_t payload, size_t width) {
    const uint8_t* p = v + 1;
    if (*v == 'S' || *v == 'R') payload = 4;
    if (payload >= width) {
        return width == 4 ? int64_t(int32_t(KFbxLoad32(p, s.bigEndian)))
                          : int64_t(KFbxLoad64(p, s.bigEndian));
    }
    if (payload == 1) return int64_t(p[0]);
    uint32_t w = KFbxLoad32(p, s.bigEndian);
    return *v == 'I' ? int64_t(int32_t(w)) : int64_t(w);
}

// Reads up to n values of one type code from the selected field, stopping at
// the first value of another type.
template <class T, class U>
int ReadRun(KFbxLevel& l, char code, bool swap, T* out, int n) {
    uint32_t left = l.selCount - l.valueIndex;
    uint32_t want = uint32_t(n) < left ? uint32_t(n) : left;
    const uint8_t* p = l.cursor;
    uint32_t k = 0;
    for (; k < want && *p == uint8_t(code); ++k, p += 1 + sizeof(U)) {
        U v;
        memcpy(&v, p + 1, sizeof(U));
        if (swap) v = KSwapBytes(v);
        memcpy(&out[k], &v, sizeof(U));
    }
    l.cursor = p;
    l.valueIndex += k;
    return int(k);
}

// Reads values from the file image in place through the level's cursor and valueIndex. A read that
// meets a value of another type still consumes it and returns 0, 0.0 or an empty string.
class BinaryReader final : public KFbxEncodingReader {
  public:
    // Adds sibling records from pos to level until the null record, and sets *levelEnd just past
    // that null record. A block without a null record fails once pos reaches bound, through
    // ParseRecord's size check.
    bool ParseLevel(KFbxState& s, uint64_t pos, uint64_t bound, KFbxLevel& level,
                    uint64_t* levelEnd) const override {
        level.Clear();
        for (;;) {
            std::string_view name;
            KFbxInstance inst;
            uint64_t next = 0;
            if (!KFbxBinaryParseRecord(s, pos, bound, name, inst, next)) return false;
            if (next == 0) {
                if (levelEnd) *levelEnd = pos + kFbxNullRecordSize;
                break;
            }
            if (level.Add(name, inst) < 0) {
                s.OutOfMemory("reading a level");
                return false;
            }
            pos = next;
        }
        if (!level.Finish()) {
            s.OutOfMemory("reading a level");
            return false;
        }
        return true;
    }

    char ReadChar(KFbxState& s, KFbxLevel& l) const override {
        size_t n;
        const uint8_t* v = NextValue(s, l, &n);
        return v && *v == 'C' ? char(v[1]) : 0;
    }

    int64_t ReadInteger(KFbxState& s, KFbxLevel& l, int width) const override {
        if (width == 4 && l.valueIndex < l.selCount && *l.cursor == 'I') {  // the common case
            const uint8_t* v = l.cursor;
            l.cursor = v + 5;
            ++l.valueIndex;
            return int32_t(KFbxLoad32(v + 1, s.bigEndian));
        }
        size_t n;
        const uint8_t* v = NextValue(s, l, &n);
        return v ? Integer(s, v, n, size_t(width)) : 0;
    }

    double ReadDouble(KFbxState& s, KFbxLevel& l) const override {
        size_t n;
        const uint8_t* v = NextValue(s, l, &n);
        if (!v) return 0.0;
        if (*v == 'D') {
            uint64_t b = KFbxLoad64(v + 1, s.bigEndian);
            double d;
            memcpy(&d, &b, 8);
            return d;
        }
        if (*v == 'F') {
            uint32_t b = KFbxLoad32(v + 1, s.bigEndian);
            float f;
            memcpy(&f, &b, 4);
            return double(f);
        }
        return 0.0;
    }

    // len is the string's byte length: the payload minus its 4-byte length field. Strings returned
    // are owned by l.strings.
    const char* ReadString(KFbxState& s, KFbxLevel& l) const override {
        size_t n;
        const uint8_t* v = NextValue(s, l, &n);
        if (!v || *v != 'S') return "";
        const uint8_t* p = v + 5;
        size_t len = n - 4;
        const char* out = nullptr;
        // Name, 0x00, 0x01, Class reads back as Class::Name.
        const uint8_t* sep = len > 1 ? static_cast<const uint8_t*>(memchr(p, 0, len - 1)) : nullptr;
        while (sep && sep[1] != 1)
            sep = static_cast<const uint8_t*>(memchr(sep + 1, 0, size_t(p + len - 1 - (sep + 1))));
        if (sep) {
            size_t k = size_t(sep - p);
            // Joins class, "::", then name. For example, "Cube",0,1,"Model" (len 11, k 4) reads
            // back as "Model::Cube".
            out = l.strings.Join(p + k + 2, len - k - 2, "::", 2, p, k);
        } else {
            out = l.strings.Copy(p, len);
        }
        if (!out) s.OutOfMemory("reading a string");
        return out ? out : "";
    }

    const void* ReadRaw(KFbxState& s, KFbxLevel& l, size_t* size) const override {
        size_t n;
        const uint8_t* v = NextValue(s, l, &n);
        // An S is accepted as raw bytes too; an empty value (n of 4) returns null, like a missing
        // one.
        if (!v || (*v != 'R' && *v != 'S') || n <= 4) return nullptr;
        *size = n - 4;
        return v + 5;
    }

    bool NextIsTicks(const KFbxState&, const KFbxLevel& l) const override {
        return l.valueIndex < l.selCount && *l.cursor == 'L';
    }

    int ReadDoubles(KFbxState& s, KFbxLevel& l, double* out, int n) const override {
        return ReadRun<double, uint64_t>(l, 'D', s.bigEndian, out, n);
    }

    int ReadInts(KFbxState& s, KFbxLevel& l, int* out, int n) const override {
        return ReadRun<int, uint32_t>(l, 'I', s.bigEndian, out, n);
    }

    char ValueType(const KFbxState&, const KFbxLevel& l) const override {
        // Past the last value, S is reported as the type.
        return l.valueIndex < l.selCount ? char(*l.cursor) : 'S';
    }

    // Counts the run of same-type values at the cursor without consuming them; a limit of 0 or
    // below means no limit.
    int RunLength(const KFbxState& s, const KFbxLevel& l, int limit) const override {
        uint32_t left = l.selCount - l.valueIndex;
        uint32_t want = limit > 0 && uint32_t(limit) < left ? uint32_t(limit) : left;
        if (want == 0) return 0;
        const uint8_t* p = l.cursor;
        const uint8_t type = *p;
        uint32_t k = 0;
        // Every size was checked when the level was parsed; fixed-size values
        // (the long number lists) are stepped over without decoding them.
        size_t w = (type == 'D' || type == 'L') ? 9 : (type == 'I' || type == 'F') ? 5 : 0;
        if (w) {
            for (; k < want && *p == type; ++k) p += w;
            return int(k);
        }
        for (; k < want && *p == type; ++k) p += KFbxBinaryValueSize(p, l.selEnd, s.bigEndian);
        return int(k);
    }
};

// Writing -------------------------------------------------------------------------

// Bytes a binary file can address: offsets and lengths are 32 bits.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;

// Sets an error only when none is set yet, and returns true so the caller skips the write.
bool TooLarge(KFbxState& s, uint64_t value) {
    if (value <= kMaxOffset) return false;
    if (!s.error.HasError())
        s.error.SetLastError(KFbx::eInvalidData,
                             "Binary output past 4 GiB cannot be addressed by its 32-bit offsets "
                             "(%s)",
                             s.Path());
    return true;
}

// Appends one value and adds it to the open record at the current depth; these totals are patched
// into the header by KFbxBinaryCloseRecord. If the sink cannot supply space, nothing is counted.
void WriteValue(KFbxState& s, char type, const void* payload, size_t n) {
    KFbxRecordSlot& r = s.wr.records[s.wr.depth];
    uint8_t* p = s.wr.sink.Claim(1 + n);
    if (!p) return;
    p[0] = uint8_t(type);
    if (n == 8) {  // fixed sizes, so the copies compile to moves
        uint64_t v;
        memcpy(&v, payload, 8);
        if (s.bigEndian) v = __builtin_bswap64(v);
        memcpy(p + 1, &v, 8);
    } else if (n == 4) {
        uint32_t v;
        memcpy(&v, payload, 4);
        if (s.bigEndian) v = __builtin_bswap32(v);
        memcpy(p + 1, &v, 4);
    } else {
        memcpy(p + 1, payload, n);
    }
    r.count += 1;
    r.length += 1 + n;
}

// Type byte and 32-bit length of an S or R value.
bool WriteHead(KFbxState& s, char type, size_t n) {
    if (TooLarge(s, n)) return false;
    uint8_t head[5] = {uint8_t(type)};
    uint32_t len = uint32_t(n);
    if (s.bigEndian) len = __builtin_bswap32(len);
    memcpy(head + 1, &len, 4);
    s.wr.sink.Write(head, 5);
    KFbxRecordSlot& r = s.wr.records[s.wr.depth];
    r.count += 1;
    r.length += 5 + n;
    return true;
}

// A run of values of one type, claimed from the sink in one piece.
template <class T, class U>
void WriteArray(KFbxState& s, char code, const T* values, size_t n) {
    constexpr size_t kItem = 1 + sizeof(U);
    if (n > SIZE_MAX / kItem) return;
    uint8_t* p = s.wr.sink.Claim(n * kItem);
    if (!p) {
        s.CheckSink();
        return;
    }
    for (size_t i = 0; i < n; ++i, p += kItem) {
        U v;
        memcpy(&v, &values[i], sizeof(U));
        if (s.bigEndian) v = KSwapBytes(v);
        p[0] = uint8_t(code);
        memcpy(p + 1, &v, sizeof(U));
    }
    KFbxRecordSlot& r = s.wr.records[s.wr.depth];
    r.count += n;
    r.length += n * kItem;
}

// Each record header is written as zeros and patched by KFbxBinaryCloseRecord when the next
// sibling begins, its block ends, or the section finishes. s.wr.records holds one open slot per
// nesting depth.
class BinaryWriter final : public KFbxEncodingWriter {
  public:
    // Byte 20 is left 0 and byte 22 holds 0 or 1, the two values KFbxBinaryDetect accepts.
    void Header(KFbxState& s) const override {
        uint8_t h[kFbxBinaryHeaderSize] = {};
        memcpy(h, kMagic, 20);
        h[21] = 0x1A;
        h[22] = s.bigEndian ? 1 : 0;
        uint32_t v = uint32_t(KFbxVersion::BinaryHeaderVersion(s.version));
        if (s.bigEndian) v = __builtin_bswap32(v);
        memcpy(h + 23, &v, 4);
        s.wr.sink.Write(h, sizeof h);
    }

    bool Begin(KFbxState& s, const char* name) const override {
        // Closes the previous sibling at this depth first, since its end offset is only now known.
        KFbxBinaryCloseRecord(s, s.wr.depth);
        size_t len = strlen(name);
        // For example, "abc" with its quotes (5 bytes) is stored as the 3 bytes abc; a lone quote
        // gives an empty name.
        if (len && name[0] == '"') {  // a quoted name is stored without its quotes
            ++name;
            len = len >= 2 ? len - 2 : 0;
        }
        // The name length is stored in one header byte.
        if (len > 255) {
            s.error.SetLastError(KFbx::eInvalidData,
                                 "Field name of %zu bytes is longer than the 255 a binary file "
                                 "holds",
                                 len);
            return false;
        }
        KFbxRecordSlot& r = s.wr.records[s.wr.depth];
        // The position of this header, where the close patches in the end offset, count and
        // length.
        r.pos = s.wr.sink.Tell();
        r.count = r.length = 0;
        r.open = true;
        uint8_t h[kFbxNullRecordSize] = {};
        h[12] = uint8_t(len);
        s.wr.sink.Write(h, sizeof h);
        s.wr.sink.Write(name, len);
        return true;
    }

    void End(KFbxState&) const override {}

    // The new depth's slot starts closed, so a BlockEnd with no child writes only the null record.
    void BlockBegin(KFbxState& s) const override {
        ++s.wr.depth;
        s.wr.records[s.wr.depth].open = false;
    }

    // Closes the last child, then writes the null record. The parent stays open, so its end
    // offset, written when it closes, covers the whole block.
    void BlockEnd(KFbxState& s) const override {
        KFbxBinaryCloseRecord(s, s.wr.depth);
        uint8_t z[kFbxNullRecordSize] = {};
        s.wr.sink.Write(z, sizeof z);
        --s.wr.depth;
    }

    void Char(KFbxState& s, char value) const override { WriteValue(s, 'C', &value, 1); }
    void Int(KFbxState& s, int32_t value) const override { WriteValue(s, 'I', &value, 4); }
    void Int64(KFbxState& s, int64_t value) const override { WriteValue(s, 'L', &value, 8); }
    void Double(KFbxState& s, double value) const override { WriteValue(s, 'D', &value, 8); }
    void Doubles(KFbxState& s, const double* values, size_t n) const override {
        WriteArray<double, uint64_t>(s, 'D', values, n);
    }
    void Ints(KFbxState& s, const int* values, size_t n) const override {
        WriteArray<int, uint32_t>(s, 'I', values, n);
    }

    // Splits at the first "::". For example, "Model::Cube" (len 11, classLen 5, nameLen 4) is
    // written as "Cube",0,1,"Model", also 11 bytes, so one length serves both forms.
    void String(KFbxState& s, const char* text) const override {
        size_t len = strlen(text);
        const char* sep = strstr(text, "::");
        if (!sep) {
            if (WriteHead(s, 'S', len)) s.wr.sink.Write(text, len);
            return;
        }
        // "Class::Name" is stored as Name, 0x00, 0x01, Class.
        size_t classLen = size_t(sep - text);
        size_t nameLen = len - classLen - 2;
        if (!WriteHead(s, 'S', len)) return;
        static const uint8_t kSep[2] = {0, 1};
        s.wr.sink.Write(sep + 2, nameLen);
        s.wr.sink.Write(kSep, 2);
        s.wr.sink.Write(text, classLen);
    }

    bool Raw(KFbxState& s, const void* data, size_t n) const override {
        if (!WriteHead(s, 'R', n)) return false;
        s.wr.sink.Write(data, n);
        return true;
    }

    bool RawHead(KFbxState& s, size_t n) const override { return WriteHead(s, 'R', n); }

    // Binary files have nowhere to hold comments.
    void Comment(KFbxState&, const char*) const override {}

    // Closes the last top-level record and ends the top level with a null record; the footer must
    // follow right after, since KFbxBinaryCheckSection reads the footer code at that level end.
    void FinishSection(KFbxState& s) const override {
        KFbxBinaryCloseRecord(s, 0);
        uint8_t z[kFbxNullRecordSize] = {};
        s.wr.sink.Write(z, sizeof z);
        KFbxBinaryWriteFooter(s, s.wr.sectionStart, s.wr.sectionVersion, s.wr.created);
    }

    // FileId is the seed table mixed with the creation time text; KFbxBinaryCheckSection later
    // unmixes both FileId and footer code back to the same bytes.
    void Preamble(KFbx& f, KFbxState& s) const override {
        uint8_t text[16], id[16];
        KFbxMakeTimeText(s.wr.created, text);
        memcpy(id, kFbxSeedTable, 16);
        KFbxMix(id, text);
        f.FieldWriteBegin("FileId");
        f.FieldWriteRaw(id, 16);
        f.FieldWriteEnd();
    }
};

const BinaryReader kReader;
const BinaryWriter kWriter;

}  // namespace

const KFbxEncodingReader& KFbxBinaryReader() {
    return kReader;
}
const KFbxEncodingWriter& KFbxBinaryWriter() {
    return kWriter;
}

// Calling again for a slot already closed does nothing. When a value does not fit 32 bits, an
// error is set and the header keeps its zeros.
void KFbxBinaryCloseRecord(KFbxState& s, int depth) {
    KFbxRecordSlot& r = s.wr.records[depth];
    if (!r.open) return;
    r.open = false;
    uint64_t end = s.wr.sink.Tell();
    if (TooLarge(s, end) || TooLarge(s, r.length) || TooLarge(s, r.count)) return;
    uint32_t w[3] = {uint32_t(end), uint32_t(r.count), uint32_t(r.length)};
    if (s.bigEndian)
        for (uint32_t& x : w) x = __builtin_bswap32(x);
    s.wr.sink.Patch(r.pos, w, sizeof w);
}

// Footer code and FileId -------------------------------------------------------

void KFbxMix(uint8_t buf[16], const uint8_t text[16]) {
    uint8_t c = 0x40;
    for (int i = 0; i < 16; ++i) {
        c = uint8_t(text[i] ^ buf[i] ^ c);
        buf[i] = c;
    }
}

// Inverts KFbxMix by taking the previous mixed byte as the chain value: 0x02^0x43^0x40 gives back
// 0x01.
void KFbxUnmix(uint8_t buf[16], const uint8_t text[16]) {
    uint8_t c = 0x40;
    for (int i = 0; i < 16; ++i) {
        uint8_t old = buf[i];
        buf[i] = uint8_t(text[i] ^ old ^ c);
        c = old;
    }
}

// The fields in order second, month, hour, day, centiseconds, year, minute give 2+2+2+2+2+4+2 = 16
// digits when each is in range. A wider field pushes the last digits past the 16 kept, and shorter
// text is padded with zeros.
void KFbxMakeTimeText(const KFbxTimeStamp& t, uint8_t text[16]) {
    char b[96];
    snprintf(b, sizeof b, "%02d%02d%02d%02d%02d%04d%02d", t.second, t.month, t.hour, t.day,
             t.millisecond / 10, t.year, t.minute);
    memset(text, 0, 16);
    size_t n = strlen(b);
    memcpy(text, b, n < 16 ? n : 16);
}

// The code is the seed table mixed with the time text, then the code table, then the text again;
// KFbxBinaryCheckSection undoes these in reverse order.
void KFbxBinaryWriteFooter(KFbxState& s, uint64_t sectionStart, int version,
                           const KFbxTimeStamp& t) {
    KFbxSink& out = s.wr.sink;
    uint8_t text[16], code[16];
    KFbxMakeTimeText(t, text);
    memcpy(code, kFbxSeedTable, 16);
    KFbxMix(code, text);
    KFbxMix(code, kFbxCodeTable);
    KFbxMix(code, text);
    out.Write(code, 16);
    uint8_t zeros[128] = {};
    // Pads 1 to 16 bytes, never 0: for example, Tell 1016 gives 8 bytes and reaches 1024, while an
    // aligned Tell gets a full 16.
    size_t pad = 16 - size_t(out.Tell() % 16);
    out.Write(zeros, pad);
    uint64_t here = out.Tell();
    // The tail starts on a multiple of 16; the distance back to the section start is 0 for a
    // section at offset 0.
    uint64_t distance = sectionStart ? here - sectionStart : 0;
    // Checked before any tail byte is written, so an oversized file gets no partial tail.
    if (TooLarge(s, here + kFbxFooterSize)) return;
    // The tail is 4 + 4 + 120 + 16 bytes, putting the magic 128 bytes after its start, where the
    // section search looks for it.
    Put32(s, uint32_t(distance));
    Put32(s, uint32_t(version));
    out.Write(zeros, 120);
    out.Write(kFbxFooterMagic, 16);
}

// Sections ----------------------------------------------------------------------

void KFbxBinaryFindSections(KFbxState& s, uint64_t section0, int version0) {
    KFbxFieldArray<KFbxSection>& list = s.rd.sections;
    list.Clear();
    const uint8_t* d = s.rd.data;
    // Later sections are found from the file end backwards: each footer gives
    // the distance back to the start of its section.
    KFbxSection later[64];
    int nLater = 0;
    uint64_t e = s.rd.size;
    int v0 = version0;
    while (nLater < 64) {
        // A tail starts on a multiple of 16, so its end is rounded down to one. For example, size
        // 5000 gives 4992, and with a distance of 848 the section starts at 4992 - kFbxFooterSize
        // - 848.
        uint64_t aligned = e & ~uint64_t(15);
        if (aligned < kFbxFooterSize + section0) break;
        uint64_t block = aligned - kFbxFooterSize;
        if (memcmp(d + block + 128, kFbxFooterMagic, 16) != 0) break;
        uint32_t dist = KFbxLoad32(d + block, s.bigEndian);
        int ver = int32_t(KFbxLoad32(d + block + 4, s.bigEndian));
        // A distance of 0 marks section 0's own footer; a positive version there replaces
        // version0.
        if (dist == 0) {
            if (ver > 0) v0 = ver;
            break;
        }
        if (dist > block) break;
        uint64_t start = block - dist;
        // Each start must lie strictly between section0 and the previous start, so the walk always
        // moves back and ends.
        if (start >= e || start <= section0) break;  // must move towards section 0
        // A later section whose footer version is 0 or negative is given 4000.
        later[nLater++] = KFbxSection{start, ver > 0 ? ver : 4000};
        e = start;
    }
    KFbxSection first{section0, v0};
    if (!list.Push(first)) return s.OutOfMemory("listing sections");
    for (int i = nLater - 1; i >= 0; --i)
        if (!list.Push(later[i])) return s.OutOfMemory("listing sections");
}

namespace {

// Where the footer after a section's records ends: its 16 code bytes, padding
// to a multiple of 16, then the 144-byte tail ending in the magic; 0 when
// there is none.
uint64_t FooterEnd(const KFbxState& s, uint64_t levelEnd, uint64_t limit) {
    for (uint64_t block = (levelEnd + 16 + 15) & ~uint64_t(15);
         block <= levelEnd + 48 && block + kFbxFooterSize <= limit; block += 16)
        if (memcmp(s.rd.data + block + 128, kFbxFooterMagic, 16) == 0)
            return block + kFbxFooterSize;
    return 0;
}

// The FileId bytes and creation time of a section's top level; false when
// the section has neither (a bare section).
bool SectionIdentity(KFbxState& s, uint64_t levelEnd, uint8_t fileId[16], KFbxTimeStamp& t,
                     bool& bare) {
    KFbxLevel& top = s.rd.levels[0];
    int id = top.Find("FileId");
    int source = id >= 0 ? -1 : top.Find("Source");
    int when = top.Find("CreationTime");
    bool haveId = id >= 0 || source >= 0;
    bool haveTime = when >= 0;
    bare = !haveId && !haveTime;
    if (bare) return false;
    if (!haveId || !haveTime) {
        Corrupt(s, "Section has only one of FileId and CreationTime", levelEnd);
        return false;
    }
    // The id bytes: the R value of FileId, or the first 16 bytes of Source.
    const KFbxEntry& ie = top.entries[id >= 0 ? id : source];
    const KFbxInstance& ii = top.order[top.byName[ie.first]];
    memset(fileId, 0, 16);
    if (ii.count > 0 && (ii.values[0] == 'R' || ii.values[0] == 'S')) {
        uint32_t len = KFbxLoad32(ii.values + 1, s.bigEndian);
        memcpy(fileId, ii.values + 5, len < 16 ? len : 16);
    }
    const KFbxInstance& ti = top.order[top.byName[top.entries[when].first]];
    char text[64] = {};
    if (ti.count > 0 && ti.values[0] == 'S') {
        uint32_t len = KFbxLoad32(ti.values + 1, s.bigEndian);
        memcpy(text, ti.values + 5, len < 63 ? len : 63);
    }
    t = KFbxTimeStamp();
    sscanf(text, "%d-%d-%d %d:%d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
           &t.millisecond);
    return true;
}

}  // namespace

// limit is the next section's start, or the file end for the last section. trailing counts the
// bytes after the footer, or after the records when no footer tail was found.
bool KFbxBinaryCheckSection(KFbxState& s, int n, uint64_t levelEnd) {
    KFbxSection& sec = s.rd.sections[size_t(n)];
    bool last = n + 1 >= int(s.rd.sections.size());
    uint64_t limit = last ? s.rd.size : s.rd.sections[size_t(n) + 1].start;
    sec.footer = false;
    sec.trailing = 0;
    uint64_t end = FooterEnd(s, levelEnd, limit);
    sec.trailing = limit - (end ? end : levelEnd);
    uint8_t fileId[16];
    KFbxTimeStamp t;
    bool bare = false;
    if (!SectionIdentity(s, levelEnd, fileId, t, bare)) {
        if (!bare) return false;
        // A bare section passes, except the last one with at least 16 bytes after its records,
        // which would hold a footer code without a FileId to check it against.
        if (!last || limit - levelEnd < 16) return true;
        Corrupt(s, "Section has a footer but no FileId", levelEnd);
        return false;
    }
    if (limit - levelEnd < 16) {
        Corrupt(s, "Section footer code missing", levelEnd);
        return false;
    }
    uint8_t tt[16], code[16];
    KFbxMakeTimeText(t, tt);
    memcpy(code, s.rd.data + levelEnd, 16);
    // Undoing the footer's mixing in reverse order, and the FileId's with the time text, should
    // leave both as the seed table, so equal bytes mean the code matches.
    KFbxUnmix(code, tt);
    KFbxUnmix(code, kFbxCodeTable);
    KFbxUnmix(code, tt);
    KFbxUnmix(fileId, tt);
    if (memcmp(code, fileId, 16) != 0) {
        Corrupt(s, "Section footer code does not match its FileId", levelEnd);
        return false;
    }
    // A matching code with no magic tail still passes, but footer is left false.
    sec.footer = end != 0;  // the code checked and the tail after it present
    return true;
}
