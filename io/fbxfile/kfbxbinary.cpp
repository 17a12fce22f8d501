// Binary encoding of the field file: header, records, footers and sections.
#include <strings.h>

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

void Put32(KFbxState& s, uint32_t v) {
    if (s.bigEndian) v = __builtin_bswap32(v);
    s.sink.Write(&v, 4);
}

void Corrupt(KFbxState& s, const char* what, uint64_t pos) {
    if (!s.error.HasError())
        s.error.SetLastError(KFbx::eFileCorrupted, "%s at offset %llu", what,
                             (unsigned long long)pos);
}
}  // namespace

bool KFbxBinaryDetect(const uint8_t* data, size_t size, bool* bigEndian, int* version) {
    if (size < kFbxBinaryHeaderSize) return false;
    if (strncasecmp(reinterpret_cast<const char*>(data), kMagic, 20) != 0 || data[20] != 0)
        return false;
    *bigEndian = data[22] != 0;
    *version = int32_t(KFbxLoad32(data + 23, *bigEndian));
    return true;
}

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
            if (avail < 5) return 0;
            n = 5 + size_t(KFbxLoad32(p + 1, bigEndian));
            break;
        default:
            return 0;
    }
    return n <= avail ? n : 0;
}

bool KFbxBinaryParseRecord(KFbxState& s, uint64_t pos, uint64_t bound, std::string_view& name,
                           KFbxInstance& inst, uint64_t& next) {
    const uint8_t* d = s.data;
    bool sw = s.bigEndian;
    if (bound > s.size || pos > bound || bound - pos < kFbxNullRecordSize) {
        Corrupt(s, "Record header past the end of its block", pos);
        return false;
    }
    uint64_t endOffset = KFbxLoad32(d + pos, sw);
    uint32_t numProps = KFbxLoad32(d + pos + 4, sw);
    uint32_t propLen = KFbxLoad32(d + pos + 8, sw);
    uint8_t nameLen = d[pos + 12];
    if (endOffset == 0) {  // null record
        next = 0;
        return true;
    }
    uint64_t valuesAt = pos + kFbxNullRecordSize + nameLen;
    if (endOffset <= pos) {
        Corrupt(s, "Record end offset points backwards", pos);
        return false;
    }
    if (endOffset > bound) {
        Corrupt(s, "Record end offset outside its block", pos);
        return false;
    }
    if (valuesAt > endOffset || endOffset - valuesAt < propLen) {
        Corrupt(s, "Record values past the record end", pos);
        return false;
    }
    name = std::string_view(reinterpret_cast<const char*>(d + valuesAt - nameLen), nameLen);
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
            while (size_t(e - p) >= w && *p == t) {
                p += w;
                ++count;
            }
            if (p == e) break;
        }
        size_t n = KFbxBinaryValueSize(p, e, sw);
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
    if (count != numProps) {
        Corrupt(s, "Value count does not match the record", pos);
        return false;
    }
    inst.count = count;
    uint64_t after = valuesAt + propLen;
    inst.blockPos = after < endOffset ? after : 0;
    inst.blockEnd = endOffset;
    next = endOffset;
    return true;
}

bool KFbxBinaryParseLevel(KFbxState& s, uint64_t pos, uint64_t bound, KFbxLevel& level,
                          uint64_t* levelEnd) {
    level.Clear();
    for (;;) {
        std::string_view name;
        KFbxInstance inst;
        uint64_t next = 0;
        if (!KFbxBinaryParseRecord(s, pos, bound, name, inst, next)) return false;
        if (next == 0) {
            if (levelEnd) *levelEnd = pos + kFbxNullRecordSize;
            return true;
        }
        KFbxEntry& e = level.Add(name);
        level.order.emplace_back(uint32_t(&e - level.entries.data()), uint32_t(e.instances.size()));
        e.instances.push_back(inst);
        pos = next;
    }
}

// Writing ---------------------------------------------------------------------

void KFbxBinaryWriteHeader(KFbxState& s) {
    uint8_t h[kFbxBinaryHeaderSize] = {};
    memcpy(h, kMagic, 20);
    h[21] = 0x1A;
    h[22] = 0;
    uint32_t v = uint32_t(s.version < 6000 ? 3000 : s.version);
    memcpy(h + 23, &v, 4);
    s.sink.Write(h, sizeof h);
}

void KFbxBinaryCloseRecord(KFbxState& s, int depth) {
    KFbxRecordSlot& r = s.records[depth];
    if (!r.open) return;
    uint32_t w[3] = {uint32_t(s.sink.Tell()), r.count, r.length};
    if (s.bigEndian)
        for (uint32_t& x : w) x = __builtin_bswap32(x);
    s.sink.Patch(r.pos, w, sizeof w);
    r.open = false;
}

void KFbxBinaryWriteBegin(KFbxState& s, const char* name) {
    KFbxBinaryCloseRecord(s, s.writeDepth);
    size_t len = strlen(name);
    if (len && name[0] == '"') {  // a quoted name is stored without its quotes
        ++name;
        len = len >= 2 ? len - 2 : 0;
    }
    if (len > 255) len = 255;
    KFbxRecordSlot& r = s.records[s.writeDepth];
    r.pos = s.sink.Tell();
    r.count = r.length = 0;
    r.open = true;
    uint8_t h[kFbxNullRecordSize] = {};
    h[12] = uint8_t(len);
    s.sink.Write(h, sizeof h);
    s.sink.Write(name, len);
}

void KFbxBinaryWriteValue(KFbxState& s, char type, const void* payload, size_t n, bool withLength) {
    KFbxRecordSlot& r = s.records[s.writeDepth];
    size_t total = 1 + n + (withLength ? 4 : 0);
    if (withLength) {
        uint8_t head[5] = {uint8_t(type)};
        uint32_t len = uint32_t(n);
        if (s.bigEndian) len = __builtin_bswap32(len);
        memcpy(head + 1, &len, 4);
        s.sink.Write(head, 5);
        s.sink.Write(payload, n);
    } else {
        uint8_t* p = s.sink.Claim(1 + n);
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
    }
    r.count += 1;
    r.length += uint32_t(total);
}

void KFbxBinaryWriteString(KFbxState& s, const char* text) {
    size_t len = strlen(text);
    const char* sep = strstr(text, "::");
    if (!sep) {
        KFbxBinaryWriteValue(s, 'S', text, len, true);
        return;
    }
    // "Class::Name" is stored as Name, 0x00, 0x01, Class.
    size_t classLen = size_t(sep - text);
    size_t nameLen = len - classLen - 2;
    KFbxBytes b;
    if (!b.Reserve(len) || !b.Append(sep + 2, nameLen) || !b.Push(0) || !b.Push(1) ||
        !b.Append(text, classLen)) {
        s.error.SetLastError(KFbx::eNoSpaceLeftOnDevice, "Out of memory writing a string");
        return;
    }
    KFbxBinaryWriteValue(s, 'S', b.p, b.size, true);
}

void KFbxBinaryWriteBlockBegin(KFbxState& s) {
    ++s.writeDepth;
    s.records[s.writeDepth].open = false;
}

void KFbxBinaryWriteBlockEnd(KFbxState& s) {
    KFbxBinaryCloseRecord(s, s.writeDepth);
    uint8_t z[kFbxNullRecordSize] = {};
    s.sink.Write(z, sizeof z);
    --s.writeDepth;
}

// Footer code and FileId -------------------------------------------------------

void KFbxMix(uint8_t buf[16], const uint8_t text[16]) {
    uint8_t c = 0x40;
    for (int i = 0; i < 16; ++i) {
        c = uint8_t(text[i] ^ buf[i] ^ c);
        buf[i] = c;
    }
}

void KFbxUnmix(uint8_t buf[16], const uint8_t text[16]) {
    uint8_t c = 0x40;
    for (int i = 0; i < 16; ++i) {
        uint8_t old = buf[i];
        buf[i] = uint8_t(text[i] ^ old ^ c);
        c = old;
    }
}

void KFbxMakeTimeText(const KFbxTimeStamp& t, uint8_t text[16]) {
    char b[96];
    snprintf(b, sizeof b, "%02d%02d%02d%02d%02d%04d%02d", t.second, t.month, t.hour, t.day,
             t.millisecond / 10, t.year, t.minute);
    memset(text, 0, 16);
    size_t n = strlen(b);
    memcpy(text, b, n < 16 ? n : 16);
}

void KFbxBinaryWriteFooter(KFbxState& s, uint64_t sectionStart, int version,
                           const KFbxTimeStamp& t) {
    uint8_t text[16], code[16];
    KFbxMakeTimeText(t, text);
    memcpy(code, kFbxSeedTable, 16);
    KFbxMix(code, text);
    KFbxMix(code, kFbxCodeTable);
    KFbxMix(code, text);
    s.sink.Write(code, 16);
    uint8_t zeros[128] = {};
    size_t pad = 16 - size_t(s.sink.Tell() % 16);
    s.sink.Write(zeros, pad);
    uint64_t here = s.sink.Tell();
    Put32(s, uint32_t(sectionStart ? here - sectionStart : 0));
    Put32(s, uint32_t(version));
    s.sink.Write(zeros, 120);
    s.sink.Write(kFbxFooterMagic, 16);
}

// Sections ----------------------------------------------------------------------

void KFbxBinaryFindSections(KFbxState& s, uint64_t section0, int version0) {
    s.sections.clear();
    KFbxVec<KFbxSection> later;
    uint64_t e = s.size;
    int v0 = version0;
    for (;;) {
        uint64_t aligned = e & ~uint64_t(15);
        if (aligned < 144 + section0) break;
        uint64_t block = aligned - 144;
        if (memcmp(s.data + block + 128, kFbxFooterMagic, 16) != 0) break;
        uint32_t dist = KFbxLoad32(s.data + block, s.bigEndian);
        int ver = int32_t(KFbxLoad32(s.data + block + 4, s.bigEndian));
        if (dist == 0) {
            if (ver) v0 = ver;
            break;
        }
        if (dist > block) break;
        uint64_t start = block - dist;
        if (start >= e || start <= section0) break;  // must move towards section 0
        later.insert(later.begin(), KFbxSection{start, ver ? ver : 4000});
        e = start;
    }
    s.sections.push_back(KFbxSection{section0, v0});
    for (auto& x : later) s.sections.push_back(x);
}

bool KFbxBinaryCheckSection(KFbxState& s, int n, uint64_t levelEnd) {
    KFbxLevel& top = s.levels[0];
    const KFbxEntry* id = top.Find("FileId");
    const KFbxEntry* source = id ? nullptr : top.Find("Source");
    const KFbxEntry* when = top.Find("CreationTime");
    bool haveId = (id && !id->instances.empty()) || (source && !source->instances.empty());
    bool haveTime = when && !when->instances.empty();
    uint64_t after = levelEnd <= s.size ? s.size - levelEnd : 0;
    if (!haveId && !haveTime) {
        if (n + 1 < int(s.sections.size()) || after < 16) return true;
        Corrupt(s, "Section has a footer but no FileId", levelEnd);
        return false;
    }
    if (!haveId || !haveTime) {
        Corrupt(s, "Section has only one of FileId and CreationTime", levelEnd);
        return false;
    }
    if (after < 16) {
        Corrupt(s, "Section footer code missing", levelEnd);
        return false;
    }
    // The id bytes: the R value of FileId, or the first 16 bytes of Source.
    uint8_t fileId[16] = {};
    const KFbxInstance& ii = id ? id->instances[0] : source->instances[0];
    if (ii.count > 0 && (ii.values[0] == 'R' || ii.values[0] == 'S')) {
        uint32_t len = KFbxLoad32(ii.values + 1, s.bigEndian);
        memcpy(fileId, ii.values + 5, len < 16 ? len : 16);
    }
    KFbxTimeStamp t;
    const KFbxInstance& ti = when->instances[0];
    char text[64] = {};
    if (ti.count > 0 && ti.values[0] == 'S') {
        uint32_t len = KFbxLoad32(ti.values + 1, s.bigEndian);
        memcpy(text, ti.values + 5, len < 63 ? len : 63);
    }
    sscanf(text, "%d-%d-%d %d:%d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
           &t.millisecond);
    uint8_t tt[16], code[16];
    KFbxMakeTimeText(t, tt);
    memcpy(code, s.data + levelEnd, 16);
    KFbxUnmix(code, tt);
    KFbxUnmix(code, kFbxCodeTable);
    KFbxUnmix(code, tt);
    KFbxUnmix(fileId, tt);
    if (memcmp(code, fileId, 16) != 0) {
        Corrupt(s, "Section footer code does not match its FileId", levelEnd);
        return false;
    }
    return true;
}
