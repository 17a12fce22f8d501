// The field interface of KFbx: writing and reading fields and values.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "base/kfile.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxinternal.h"

namespace {

bool ValueCheck(KFbxState& s) {
    if (!s.CanWrite()) return false;
    if (!s.fieldOpen || s.writeDepth < 0) {
        s.error.SetLastError(KFbx::eInvalidData, "Write field error : Field not opened");
        return false;
    }
    return true;
}

void AsciiNumber(KFbxState& s, const char* text, int n) {
    KFbxAsciiWriteValue(s, text, size_t(n), false);
    ++s.valuesWritten;
}

// One number value: a typed binary value, or its text in ASCII.
template <class T>
void WriteNumber(KFbxState& s, char code, T value) {
    if (s.binary) {
        KFbxBinaryWriteValue(s, code, &value, sizeof(T), false);
        ++s.valuesWritten;
        return;
    }
    char b[32];
    if constexpr (std::is_floating_point_v<T>)
        AsciiNumber(s, b, KFbxFormatDouble(value, b));
    else
        AsciiNumber(s, b, KFbxFormatInt(value, b));
}

// A run of binary values of one type, claimed from the sink in one piece.
template <class T, class U>
void WriteBinaryArray(KFbxState& s, char code, const T* values, int n) {
    constexpr size_t kItem = 1 + sizeof(U);
    uint8_t* p = s.sink.Claim(size_t(n) * kItem);
    if (!p) {
        s.CheckSink();
        return;
    }
    for (int i = 0; i < n; ++i, p += kItem) {
        U v;
        memcpy(&v, &values[i], sizeof(U));
        if (s.bigEndian) v = KSwapBytes(v);
        p[0] = uint8_t(code);
        memcpy(p + 1, &v, sizeof(U));
    }
    KFbxRecordSlot& r = s.records[s.writeDepth];
    r.count += uint32_t(n);
    r.length += uint32_t(n) * uint32_t(kItem);
    s.valuesWritten += uint32_t(n);
}

// Reads up to n binary values of one type code from the selected field,
// stopping at the first value of another type.
template <class T, class U>
int ReadBinaryRun(KFbxLevel& l, char code, bool swap, T* out, int n) {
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

}  // namespace

// Writing -------------------------------------------------------------------------

void KFbx::FieldWriteBegin(const char* name) {
    KFbxState& s = *mState;
    if (!s.CanWrite()) return;
    if (s.fieldOpen) s.error.SetLastError(eInvalidData, "Begin Field error last field not closed");
    if (!name) name = "";
    if (s.binary)
        KFbxBinaryWriteBegin(s, name);
    else
        KFbxAsciiWriteBegin(s, name);
    s.fieldOpen = true;
    s.valuesWritten = 0;
    s.CheckSink();
}

void KFbx::FieldWriteEnd() {
    KFbxState& s = *mState;
    if (!s.CanWrite()) return;
    if (!s.binary) s.sink.Put('\n');
    s.fieldOpen = false;
    s.valuesWritten = 0;
    s.CheckSink();
}

void KFbx::FieldWriteBlockBegin() {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    if (s.writeDepth >= kMaxNesting) {
        s.error.SetLastError(eInvalidData, "Blocks nested deeper than %d", kMaxNesting);
        return;
    }
    if (s.binary)
        KFbxBinaryWriteBlockBegin(s);
    else
        KFbxAsciiWriteBlockBegin(s);
    s.fieldOpen = false;
    s.CheckSink();
}

void KFbx::FieldWriteBlockEnd() {
    KFbxState& s = *mState;
    if (!s.CanWrite() || s.writeDepth <= 0) return;
    if (s.binary)
        KFbxBinaryWriteBlockEnd(s);
    else
        KFbxAsciiWriteBlockEnd(s);
    s.fieldOpen = true;  // the parent field waits for its FieldWriteEnd
    s.valuesWritten = 1;
    s.CheckSink();
}

void KFbx::FieldWriteChar(char value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    if (s.binary) {
        KFbxBinaryWriteValue(s, 'C', &value, 1, false);
        ++s.valuesWritten;
    } else {
        AsciiNumber(s, &value, 1);
    }
}

void KFbx::FieldWriteInt(int value) {
    if (ValueCheck(*mState)) WriteNumber(*mState, 'I', int32_t(value));
}

void KFbx::FieldWriteInt64(int64_t value) {
    if (ValueCheck(*mState)) WriteNumber(*mState, 'L', value);
}

void KFbx::FieldWriteDouble(double value) {
    if (ValueCheck(*mState)) WriteNumber(*mState, 'D', value);
}

void KFbx::FieldWriteDoubles(const double* values, int n) {
    KFbxState& s = *mState;
    if (n <= 0 || !ValueCheck(s)) return;
    if (s.binary) {
        WriteBinaryArray<double, uint64_t>(s, 'D', values, n);
        return;
    }
    KFbxAsciiWriteNumbers(s, values, nullptr, size_t(n));
    s.CheckSink();
}

void KFbx::FieldWriteInts(const int* values, int n) {
    KFbxState& s = *mState;
    if (n <= 0 || !ValueCheck(s)) return;
    if (s.binary) {
        WriteBinaryArray<int, uint32_t>(s, 'I', values, n);
        return;
    }
    KFbxAsciiWriteNumbers(s, nullptr, values, size_t(n));
    s.CheckSink();
}

void KFbx::FieldWriteString(const char* value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    if (!value) {
        s.error.SetLastError(eInvalidData, "Write field error : NULL value");
        return;
    }
    if (s.binary)
        KFbxBinaryWriteString(s, value);
    else
        KFbxAsciiWriteValue(s, value, strlen(value), true);
    ++s.valuesWritten;
    s.CheckSink();
}

void KFbx::FieldWriteRaw(const void* data, int size) {
    KFbxState& s = *mState;
    if (!ValueCheck(s) || !s.binary) return;
    if (size < 0 || (size > 0 && !data)) {
        s.error.SetLastError(eInvalidData, "Write field error : NULL value");
        return;
    }
    KFbxBinaryWriteValue(s, 'R', data, size_t(size), true);
    ++s.valuesWritten;
    s.CheckSink();
}

void KFbx::FieldWriteTime(KTime time) {
    KFbxState& s = *mState;
    int v = s.current >= 0 && s.current < int(s.sections.size()) ? s.sections[s.current].version
                                                                 : s.version;
    if (v > 2000)
        FieldWriteInt64(time.Get());
    else
        FieldWriteDouble(time.GetSecondDouble());
}

void KFbx::FieldWriteComment(const char* text) {
    KFbxState& s = *mState;
    if (!s.open || !s.sink.IsOpen()) {
        s.error.SetLastError(eFileNotOpened, "No file open for writing a comment");
        return;
    }
    if (!s.CanWrite() || s.binary) return;
    for (int i = 0; i < s.writeDepth; ++i) s.sink.Write("    ", 4);
    if (text && text[0]) {
        s.sink.Put(';');
        s.sink.Write(text, strlen(text));
    }
    s.sink.Put('\n');
    s.CheckSink();
}

bool KFbx::FieldWriteEmbeddedFile(const char* path) {
    KFbxState& s = *mState;
    if (!ValueCheck(s) || !s.binary) return false;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        s.error.SetLastError(eFileNotOpened, "Unable to open file %s", path ? path : "");
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > 0x7FFFFFF0ull) {
        fclose(f);
        s.error.SetLastError(eReadError, "Unable to read file %s", path);
        return false;
    }
    uint32_t size = uint32_t(st.st_size);
    // Type byte and length, then the content in chunks.
    KFbxRecordSlot& r = s.records[s.writeDepth];
    uint8_t head[5] = {'R'};
    memcpy(head + 1, &size, 4);
    s.sink.Write(head, 5);
    KFbxBytes chunk;
    bool ok = chunk.Reserve(524288);
    uint32_t left = size;
    while (ok && left) {
        size_t n = fread(chunk.p, 1, left < 524288 ? left : 524288, f);
        if (n == 0) ok = false;
        s.sink.Write(chunk.p, n);
        left -= uint32_t(n);
    }
    fclose(f);
    static const uint8_t kZeros[4096] = {};
    while (left) {  // keep the record consistent if the file shrank
        uint32_t k = left < sizeof kZeros ? left : uint32_t(sizeof kZeros);
        s.sink.Write(kZeros, k);
        left -= k;
    }
    r.count += 1;
    r.length += 5 + size;
    ++s.valuesWritten;
    if (!ok) s.error.SetLastError(eReadError, "Unable to read file %s", path);
    s.CheckSink();
    return ok && !s.error.HasError();
}

void KFbx::FieldWriteC(const char* name, char value) {
    FieldWriteBegin(name);
    FieldWriteChar(value);
    FieldWriteEnd();
}
void KFbx::FieldWriteI(const char* name, int value) {
    FieldWriteBegin(name);
    FieldWriteInt(value);
    FieldWriteEnd();
}
void KFbx::FieldWriteL(const char* name, int64_t value) {
    FieldWriteBegin(name);
    FieldWriteInt64(value);
    FieldWriteEnd();
}
void KFbx::FieldWriteD(const char* name, double value) {
    FieldWriteBegin(name);
    FieldWriteDouble(value);
    FieldWriteEnd();
}
void KFbx::FieldWriteS(const char* name, const char* value) {
    FieldWriteBegin(name);
    FieldWriteString(value);
    FieldWriteEnd();
}
void KFbx::FieldWriteT(const char* name, KTime time) {
    FieldWriteBegin(name);
    FieldWriteTime(time);
    FieldWriteEnd();
}
void KFbx::FieldWriteDn(const char* name, const double* values, int n) {
    FieldWriteBegin(name);
    for (int i = 0; i < n; ++i) FieldWriteDouble(values[i]);
    FieldWriteEnd();
}

// Reading --------------------------------------------------------------------------

namespace {

const char* SetScratch(KFbxState& s, const void* p, size_t n) {
    s.scratch.size = 0;
    if (!s.scratch.Reserve(n + 1)) return "";
    if (n) memcpy(s.scratch.p, p, n);
    s.scratch.p[n] = 0;
    s.scratch.size = n;
    return reinterpret_cast<const char*>(s.scratch.p);
}

// Binary: the next value of the selected instance; null past the last.
const uint8_t* NextBinary(KFbxState& s, KFbxLevel& l, size_t* payload) {
    if (l.valueIndex >= l.selCount) return nullptr;
    const uint8_t* p = l.cursor;
    size_t n = KFbxBinaryValueSize(p, l.selEnd, s.bigEndian);  // checked on parse
    l.cursor += n;
    ++l.valueIndex;
    *payload = n - 1;
    return p;
}

// ASCII: the next value text; false past the last.
bool NextAscii(KFbxLevel& l, std::string_view& out) {
    const KFbxInstance* i = l.Selected();
    if (!i || l.valueIndex >= i->count) return false;
    if (!KFbxAsciiNextValue(l.cursor, i->values + i->length, out)) return false;
    ++l.valueIndex;
    return true;
}

// The first `width` payload bytes as an integer; shorter payloads are
// widened (C as its byte, I sign-extended, F as its bits) without reading
// past the value.
int64_t BinaryInteger(KFbxState& s, const uint8_t* v, size_t payload, size_t width) {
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

}  // namespace

bool KFbx::FieldReadBegin(const char* name) {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || !name) return false;
    KFbxEntry* e = l->Find(name);
    if (!e || e->next >= e->instances.size()) return false;
    l->Select(uint32_t(e - l->entries.data()), e->next);
    return true;
}

bool KFbx::FieldReadBegin(const char* name, int instance) {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || !name || instance < 0) return false;
    KFbxEntry* e = l->Find(name);
    if (!e || size_t(instance) >= e->instances.size()) return false;
    e->next = uint32_t(instance);
    return FieldReadBegin(name);
}

void KFbx::FieldReadEnd() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || l->selEntry < 0) return;
    KFbxEntry& e = l->entries[l->selEntry];
    if (e.next < e.instances.size()) ++e.next;
    l->Deselect();
}

bool KFbx::FieldReadBlockBegin() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    if (!i || !i->blockPos) return false;
    if (s.depth >= kMaxNesting) {
        s.error.SetLastError(eFileCorrupted, "Blocks nested deeper than %d", kMaxNesting);
        return false;
    }
    KFbxLevel& child = s.levels[s.depth + 1];
    ++s.depth;
    bool ok = s.binary ? KFbxBinaryParseLevel(s, i->blockPos, i->blockEnd, child, nullptr)
                       : KFbxAsciiParseLevel(s, i->blockPos, child);
    if (!ok) {
        child.Clear();
        --s.depth;
        if (!s.error.HasError()) s.error.SetLastError(eFileCorrupted, "Block cannot be parsed");
        return false;
    }
    return true;
}

void KFbx::FieldReadBlockEnd() {
    KFbxState& s = *mState;
    if (s.depth <= 0) return;
    s.levels[s.depth].Clear();
    --s.depth;
}

char KFbx::FieldReadChar() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return 0;
    if (s.binary) {
        size_t n;
        const uint8_t* v = NextBinary(s, *l, &n);
        return v && *v == 'C' ? char(v[1]) : 0;
    }
    std::string_view t;
    return NextAscii(*l, t) && !t.empty() ? t[0] : 0;
}

int KFbx::FieldReadInt() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return 0;
    if (s.binary) {
        if (l->valueIndex < l->selCount && *l->cursor == 'I') {  // the common case
            const uint8_t* v = l->cursor;
            l->cursor = v + 5;
            ++l->valueIndex;
            return int32_t(KFbxLoad32(v + 1, s.bigEndian));
        }
        size_t n;
        const uint8_t* v = NextBinary(s, *l, &n);
        return v ? int(int32_t(uint32_t(BinaryInteger(s, v, n, 4)))) : 0;
    }
    std::string_view t;
    return NextAscii(*l, t) ? int(int32_t(uint32_t(uint64_t(KFbxAsciiToInt64(t))))) : 0;
}

int64_t KFbx::FieldReadInt64() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return 0;
    if (s.binary) {
        size_t n;
        const uint8_t* v = NextBinary(s, *l, &n);
        return v ? BinaryInteger(s, v, n, 8) : 0;
    }
    std::string_view t;
    return NextAscii(*l, t) ? KFbxAsciiToInt64(t) : 0;
}

double KFbx::FieldReadDouble() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return 0.0;
    if (s.binary) {
        if (l->valueIndex < l->selCount && *l->cursor == 'D') {  // the common case
            uint64_t b = KFbxLoad64(l->cursor + 1, s.bigEndian);
            l->cursor += 9;
            ++l->valueIndex;
            double d;
            memcpy(&d, &b, 8);
            return d;
        }
        size_t n;
        const uint8_t* v = NextBinary(s, *l, &n);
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
    std::string_view t;
    return NextAscii(*l, t) ? KFbxAsciiToDouble(t) : 0.0;
}

int KFbx::FieldReadDoubles(double* out, int n) {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || n <= 0) return 0;
    int k = 0;
    if (s.binary) {
        k = ReadBinaryRun<double, uint64_t>(*l, 'D', s.bigEndian, out, n);
    } else {
        k = KFbxAsciiReadDoubles(*l, out, n);
    }
    while (k < n && FieldGetRemainingValueCount() > 0) out[k++] = FieldReadDouble();
    return k;
}

int KFbx::FieldReadInts(int* out, int n) {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || n <= 0) return 0;
    int k = 0;
    if (s.binary) {
        k = ReadBinaryRun<int, uint32_t>(*l, 'I', s.bigEndian, out, n);
    } else {
        int64_t wide[256];
        for (int got = 1; k < n && got > 0; k += got) {
            got = KFbxAsciiReadInts(*l, wide, n - k < 256 ? n - k : 256);
            for (int j = 0; j < got; ++j) out[k + j] = int(int32_t(uint32_t(uint64_t(wide[j]))));
        }
    }
    while (k < n && FieldGetRemainingValueCount() > 0) out[k++] = FieldReadInt();
    return k;
}

const char* KFbx::FieldReadString() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return "";
    if (!s.binary) {
        std::string_view t;
        if (!NextAscii(*l, t)) return "";
        return SetScratch(s, t.data(), t.size());
    }
    size_t n;
    const uint8_t* v = NextBinary(s, *l, &n);
    if (!v || *v != 'S') return "";
    const uint8_t* p = v + 5;
    size_t len = n - 4;
    // Name, 0x00, 0x01, Class reads back as Class::Name.
    for (size_t k = 0; k + 1 < len; ++k) {
        if (p[k] == 0 && p[k + 1] == 1) {
            s.scratch.size = 0;
            if (!s.scratch.Reserve(len + 1)) return "";
            s.scratch.Append(p + k + 2, len - k - 2);
            s.scratch.Append("::", 2);
            s.scratch.Append(p, k);
            s.scratch.p[s.scratch.size] = 0;
            return reinterpret_cast<const char*>(s.scratch.p);
        }
    }
    return SetScratch(s, p, len);
}

const void* KFbx::FieldReadRaw(int* size) {
    KFbxState& s = *mState;
    if (size) *size = 0;
    KFbxLevel* l = s.Level();
    if (!l || !s.binary) return nullptr;
    size_t n;
    const uint8_t* v = NextBinary(s, *l, &n);
    if (!v || (*v != 'R' && *v != 'S') || n <= 4) return nullptr;
    if (size) *size = int(n - 4);
    return v + 5;
}

KTime KFbx::FieldReadTime() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l) return KTime();
    bool ticks;
    if (s.binary) {
        const KFbxInstance* i = l->Selected();
        ticks = i && l->valueIndex < i->count && *l->cursor == 'L';
    } else {
        int v = s.current >= 0 ? s.sections[s.current].version : s.version;
        ticks = v > 2000;
    }
    if (ticks) return KTime(FieldReadInt64());
    KTime t;
    t.SetSecondDouble(FieldReadDouble());
    return t;
}

namespace {

// The one-call forms: the first value of the named field, or the default when
// the field is absent.
template <class T>
T ReadFirst(KFbx& f, const char* name, T def, T (KFbx::*read)()) {
    if (!f.FieldReadBegin(name)) return def;
    T v = (f.*read)();
    f.FieldReadEnd();
    return v;
}

}  // namespace

char KFbx::FieldReadC(const char* name, char def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadChar);
}
int KFbx::FieldReadI(const char* name, int def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadInt);
}
int64_t KFbx::FieldReadL(const char* name, int64_t def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadInt64);
}
double KFbx::FieldReadD(const char* name, double def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadDouble);
}
const char* KFbx::FieldReadS(const char* name, const char* def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadString);
}
KTime KFbx::FieldReadT(const char* name, KTime def) {
    return ReadFirst(*this, name, def, &KFbx::FieldReadTime);
}
void KFbx::FieldReadDn(const char* name, double* out, const double* def, int n) {
    if (!FieldReadBegin(name)) {
        for (int i = 0; i < n; ++i) out[i] = def ? def[i] : 0.0;
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = FieldReadDouble();
    FieldReadEnd();
}

// Embedded files --------------------------------------------------------------

namespace {
// Base name of `name` when it is safe to create inside the ".fbm" folder.
const char* SafeBaseName(const char* name) {
    if (!name || !name[0]) return nullptr;
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    if (!base[0] || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) return nullptr;
    return base;
}
}  // namespace

bool KFbx::FieldReadEmbeddedFile(const char* fileName, char* outPath, size_t outSize) {
    KFbxState& s = *mState;
    const char* base = SafeBaseName(fileName);
    if (!base) {
        s.error.SetLastError(eInvalidData, "Embedded file name '%s' refused",
                             fileName ? fileName : "");
        return false;
    }
    // Folder: the FBX path with its extension replaced by ".fbm".
    char folder[1100];
    snprintf(folder, sizeof folder, "%s", s.path);
    char* slash = strrchr(folder, '/');
    char* dot = strrchr(folder, '.');
    if (dot && (!slash || dot > slash)) *dot = 0;
    size_t fl = strlen(folder);
    snprintf(folder + fl, sizeof folder - fl, ".fbm");
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
        s.error.SetLastError(eDirectoryNotCreated, "Unable to create directory %s", folder);
        return false;
    }
    char path[1400];
    snprintf(path, sizeof path, "%s/%s", folder, base);
    int size = 0;
    const void* bytes = FieldReadRaw(&size);
    FILE* f = fopen(path, "wb");
    if (!f) {
        s.error.SetLastError(eFileNotCreated, "Unable to create file %s", path);
        return false;
    }
    bool ok = size == 0 || fwrite(bytes, 1, size_t(size), f) == size_t(size);
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        s.error.SetLastError(eNoSpaceLeftOnDevice, "Write to %s failed", path);
        return false;
    }
    if (outPath && outSize) snprintf(outPath, outSize, "%s", path);
    return true;
}

// Queries ------------------------------------------------------------------------

int KFbx::FieldGetCount() const {
    const KFbxLevel* l = mState->Level();
    return l ? int(l->entries.size()) : 0;
}

const char* KFbx::FieldGetName(int i) const {
    KFbxState& s = *mState;
    const KFbxLevel* l = s.Level();
    if (!l || i < 0 || i >= int(l->entries.size())) return "";
    std::string_view n = l->entries[i].name;
    return SetScratch(s, n.data(), n.size());
}

int KFbx::FieldGetInstanceCount(const char* name) const {
    const KFbxLevel* l = mState->Level();
    const KFbxEntry* e = l && name ? l->Find(name) : nullptr;
    return e ? int(e->instances.size()) : 0;
}

int KFbx::FieldGetValueCount() const {
    const KFbxLevel* l = mState->Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    return i ? int(i->count) : 0;
}

int KFbx::FieldGetRemainingValueCount() const {
    const KFbxLevel* l = mState->Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    return i ? int(i->count - l->valueIndex) : 0;
}

char KFbx::FieldGetValueType() const {
    const KFbxState& s = *mState;
    const KFbxLevel* l = s.Level();
    if (!s.binary || !l || l->valueIndex >= l->selCount) return 'S';
    return char(*l->cursor);
}

int KFbx::FieldGetLevel() const {
    return mState->depth;
}
