// The field interface of KFbx: writing and reading fields and values.
#include <cstdio>

#include "base/kfile.h"
#include "base/kfilesystem.h"
#include "base/kmappedfile.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxinternal.h"

namespace {

// Values may only be written between FieldWriteBegin and FieldWriteEnd; when CanWrite fails, this
// returns false without setting a further error.
bool ValueCheck(KFbxState& s) {
    if (!s.CanWrite()) return false;
    if (!s.wr.fieldOpen || s.wr.depth < 0) {
        s.error.SetLastError(KFbx::eInvalidData, "Write field error : Field not opened");
        return false;
    }
    return true;
}

// Counts one value written and checks the sink.
void Wrote(KFbxState& s, uint32_t n = 1) {
    // valuesWritten counts the values of the open field; the sink is checked after each value so a
    // write failure is reported right away.
    s.wr.valuesWritten += n;
    s.CheckSink();
}

}  // namespace

// Writing -------------------------------------------------------------------------

void KFbx::FieldWriteBegin(const char* name) {
    KFbxState& s = *mState;
    if (!s.CanWrite()) return;
    // A second Begin before FieldWriteEnd is an error and leaves the open field as it is.
    if (s.wr.fieldOpen) {
        s.error.SetLastError(eInvalidData, "Begin Field error last field not closed");
        return;
    }
    // A null name is written as an empty name; the field counts as open only when the encoder
    // accepted its header.
    if (!s.wr.enc->Begin(s, name ? name : "")) return;
    s.wr.fieldOpen = true;
    s.wr.valuesWritten = 0;
    s.CheckSink();
}

void KFbx::FieldWriteEnd() {
    KFbxState& s = *mState;
    if (!s.CanWrite()) return;
    s.wr.enc->End(s);
    // Clearing the flag and count lets the next FieldWriteBegin succeed.
    s.wr.fieldOpen = false;
    s.wr.valuesWritten = 0;
    s.CheckSink();
}

void KFbx::FieldWriteBlockBegin() {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    // A block can only open inside an open field, and nesting stops at kMaxNesting.
    if (s.wr.depth >= kMaxNesting) {
        s.error.SetLastError(eInvalidData, "Blocks nested deeper than %d", kMaxNesting);
        return;
    }
    s.wr.enc->BlockBegin(s);
    // Cleared so that the child fields of the block can be begun.
    s.wr.fieldOpen = false;
    s.CheckSink();
}

void KFbx::FieldWriteBlockEnd() {
    KFbxState& s = *mState;
    if (!s.CanWrite() || s.wr.depth <= 0) return;
    s.wr.enc->BlockEnd(s);
    s.wr.fieldOpen = true;  // the parent field waits for its FieldWriteEnd
    // The finished block counts as the one value written so far in the parent field.
    s.wr.valuesWritten = 1;
    s.CheckSink();
}

void KFbx::FieldWriteChar(char value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    s.wr.enc->Char(s, value);
    Wrote(s);
}

void KFbx::FieldWriteInt(int value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    s.wr.enc->Int(s, int32_t(value));
    Wrote(s);
}

void KFbx::FieldWriteInt64(int64_t value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    s.wr.enc->Int64(s, value);
    Wrote(s);
}

void KFbx::FieldWriteDouble(double value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    s.wr.enc->Double(s, value);
    Wrote(s);
}

void KFbx::FieldWriteDoubles(const double* values, int n) {
    KFbxState& s = *mState;
    // A null array or a count of zero or less writes nothing and sets no error.
    if (n <= 0 || !values || !ValueCheck(s)) return;
    s.wr.enc->Doubles(s, values, size_t(n));
    s.CheckSink();
}

void KFbx::FieldWriteInts(const int* values, int n) {
    KFbxState& s = *mState;
    if (n <= 0 || !values || !ValueCheck(s)) return;
    s.wr.enc->Ints(s, values, size_t(n));
    s.CheckSink();
}

void KFbx::FieldWriteString(const char* value) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    if (!value) {
        s.error.SetLastError(eInvalidData, "Write field error : NULL value");
        return;
    }
    s.wr.enc->String(s, value);
    Wrote(s);
}

void KFbx::FieldWriteRaw(const void* data, int size) {
    KFbxState& s = *mState;
    if (!ValueCheck(s)) return;
    // A size of zero with null data writes an empty raw value; a negative size or missing bytes
    // are refused.
    if (size < 0 || (size > 0 && !data)) {
        s.error.SetLastError(eInvalidData, "Write field error : NULL value");
        return;
    }
    // The value is counted only when the encoder accepted it.
    if (s.wr.enc->Raw(s, data, size_t(size))) Wrote(s);
}

void KFbx::FieldWriteTime(KTime time) {
    // The section version decides whether a time is stored as seconds in a double or as ticks in
    // an int64; FieldReadTime tells the two apart when reading.
    if (KFbxVersion::TimesAsSeconds(mState->SectionVersion()))
        FieldWriteDouble(time.GetSecondDouble());
    else
        FieldWriteInt64(time.Get());
}

void KFbx::FieldWriteComment(const char* text) {
    KFbxState& s = *mState;
    // Unlike values, a comment needs no open field and is not counted; without an open file it
    // reports eFileNotOpened before CanWrite is checked.
    if (!s.open || !s.wr.sink.IsOpen()) {
        s.error.SetLastError(eFileNotOpened, "No file open for writing a comment");
        return;
    }
    if (!s.CanWrite()) return;
    s.wr.enc->Comment(s, text);
    s.CheckSink();
}

namespace {

// Copies `size` bytes of `in` into the sink in chunks; a file that shrank
// while being copied is padded so the record stays consistent.
bool CopyContent(KFbxState& s, KFile& in, uint64_t size) {
    KFbxBytes chunk;
    // If the 512 KiB buffer cannot be reserved, nothing is read and the whole size is written as
    // zeros.
    bool ok = chunk.Reserve(524288);
    uint64_t left = size;
    while (ok && left) {
        size_t n = in.Read(chunk.p, left < 524288 ? size_t(left) : 524288);
        // For size 1,000,000 in a file that shrank to 600,000 bytes, reads give 524288 and 75712
        // bytes, the third gives 0, and the remaining 400,000 bytes are written as zeros.
        if (n == 0) ok = false;
        s.wr.sink.Write(chunk.p, n);
        left -= n;
    }
    static const uint8_t kZeros[4096] = {};
    while (left) {
        size_t k = left < sizeof kZeros ? size_t(left) : sizeof kZeros;
        s.wr.sink.Write(kZeros, k);
        left -= k;
    }
    return ok;
}

}  // namespace

bool KFbx::FieldWriteEmbeddedFile(const char* path) {
    KFbxState& s = *mState;
    // Embedded files are only written in binary files.
    if (!ValueCheck(s) || !s.binary) return false;
    KFileStatus st = KGetFileStatus(path);
    KFile in;
    if (st.kind != KFileKind::eRegular || !in.Open(path, "rb")) {
        // The reason given is, in order, that the path is a directory, the reason from the file
        // status, or the last system error.
        s.error.SetLastError(eFileNotOpened, "Unable to open file %s: %s", path ? path : "",
                             st.kind == KFileKind::eDirectory ? "Is a directory"
                             : st.reason[0]                   ? st.reason
                                                              : KLastSystemError());
        return false;
    }
    // The header declares st.size bytes, so CopyContent must write exactly that many, padding when
    // the file yields fewer.
    if (!s.wr.enc->RawHead(s, st.size)) return false;
    bool ok = CopyContent(s, in, st.size);
    // Counted even after a failed read, since the padded bytes are already in the sink.
    Wrote(s);
    if (!ok) s.error.SetLastError(eReadError, "Unable to read file %s", path);
    // An error set earlier in the sink also makes the result false.
    return ok && !s.error.HasError();
}

void KFbx::FieldWriteC(const char* name, char value) {
    // Each of these one-call forms writes a whole field with a single value.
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
    // Each double becomes a separate value, unlike FieldWriteDoubles; a count of zero or less
    // gives a field with no values.
    for (int i = 0; i < n; ++i) FieldWriteDouble(values[i]);
    FieldWriteEnd();
}

// Reading --------------------------------------------------------------------------

bool KFbx::FieldReadBegin(const char* name) {
    KFbxLevel* l = mState->Level();
    if (!l || !name) return false;
    // An entry groups all instances of one name; byName lists them in order from entry.first, and
    // next is the cursor that FieldReadEnd advances. With three fields of one name, the fourth
    // Begin/End pair finds next equal to count and fails.
    int e = l->Find(name);
    if (e < 0) return false;
    const KFbxEntry& entry = l->entries[size_t(e)];
    if (entry.next >= entry.count) return false;
    l->Select(l->byName[entry.first + entry.next]);
    return true;
}

bool KFbx::FieldReadBegin(const char* name, int instance) {
    KFbxLevel* l = mState->Level();
    if (!l || !name || instance < 0) return false;
    int e = l->Find(name);
    if (e < 0 || uint32_t(instance) >= l->entries[size_t(e)].count) return false;
    // Moves the cursor, so after FieldReadEnd the following Begin for this name selects instance +
    // 1.
    l->entries[size_t(e)].next = uint32_t(instance);
    return FieldReadBegin(name);
}

void KFbx::FieldReadEnd() {
    KFbxLevel* l = mState->Level();
    // Without a selected field this does nothing, so an extra call does not skip an instance.
    if (!l || l->selEntry < 0) return;
    KFbxEntry& e = l->entries[size_t(l->selEntry)];
    if (e.next < e.count) ++e.next;
    l->Deselect();
}

bool KFbx::FieldReadBlockBegin() {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    // Only a selected instance that has a block can be entered.
    if (!i || !i->blockPos) return false;
    if (s.rd.depth >= kMaxNesting) {
        s.error.SetLastError(eFileCorrupted, "Blocks nested deeper than %d", kMaxNesting);
        return false;
    }
    KFbxLevel& child = s.rd.levels[s.rd.depth + 1];
    // The depth goes up before parsing and back down on failure, so a block that fails to parse
    // leaves the reader at the parent level.
    ++s.rd.depth;
    if (!s.rd.enc->ParseLevel(s, i->blockPos, i->blockEnd, child, nullptr)) {
        child.Clear();
        --s.rd.depth;
        // A generic error is set only when the parser did not report a more precise one.
        if (!s.error.HasError()) s.error.SetLastError(eFileCorrupted, "Block cannot be parsed");
        return false;
    }
    return true;
}

namespace {

// Blocks at least this large give their mapped pages back once read, so that
// reading a large file does not keep all of it resident beside what is built
// from it.
constexpr uint64_t kReleaseBlockBytes = uint64_t(1) << 22;

void ReleaseBlockPages(KFbxReadState& rd) {
    // Called before the depth goes down, so the parent level's selected instance is the block
    // being left.
    const KFbxInstance* i = rd.depth > 0 ? rd.levels[rd.depth - 1].Selected() : nullptr;
    // Only bytes read in place from the mapping (not a decrypted copy).
    if (!i || !rd.pager || rd.data != rd.pager->GetData()) return;
    // Blocks below 4 MiB keep their pages; a block of 3 MiB stays resident.
    if (i->blockEnd - i->blockPos >= kReleaseBlockBytes)
        rd.pager->ReleasePages(size_t(i->blockPos), size_t(i->blockEnd - i->blockPos));
}

}  // namespace

void KFbx::FieldReadBlockEnd() {
    KFbxState& s = *mState;
    if (s.rd.depth <= 0) return;
    ReleaseBlockPages(s.rd);
    // The parent field stays selected; the caller still ends it with FieldReadEnd.
    s.rd.levels[s.rd.depth].Clear();
    --s.rd.depth;
}

char KFbx::FieldReadChar() {
    KFbxLevel* l = mState->Level();
    return l ? mState->rd.enc->ReadChar(*mState, *l) : 0;
}

int KFbx::FieldReadInt() {
    KFbxLevel* l = mState->Level();
    // The encoder reads a 4-byte-wide integer, which is then narrowed to int.
    return l ? int(mState->rd.enc->ReadInteger(*mState, *l, 4)) : 0;
}

int64_t KFbx::FieldReadInt64() {
    KFbxLevel* l = mState->Level();
    return l ? mState->rd.enc->ReadInteger(*mState, *l, 8) : 0;
}

double KFbx::FieldReadDouble() {
    KFbxLevel* l = mState->Level();
    return l ? mState->rd.enc->ReadDouble(*mState, *l) : 0.0;
}

int KFbx::FieldReadDoubles(double* out, int n) {
    KFbxLevel* l = mState->Level();
    if (!l || n <= 0 || !out) return 0;
    // The encoder gives as many doubles as it can in one run; any further values are read one by
    // one until n is reached or the field has none left. For n of 5 with a run of 3, the last two
    // come from FieldReadDouble.
    int k = mState->rd.enc->ReadDoubles(*mState, *l, out, n);
    while (k < n && FieldGetRemainingValueCount() > 0) out[k++] = FieldReadDouble();
    return k;
}

int KFbx::FieldReadDoubleRun(double* out, int n) {
    KFbxLevel* l = mState->Level();
    // Unlike FieldReadDoubles, only the run is read, with no one-by-one fallback.
    return l && n > 0 && out ? mState->rd.enc->ReadDoubles(*mState, *l, out, n) : 0;
}

int KFbx::FieldReadIntRun(int* out, int n) {
    KFbxLevel* l = mState->Level();
    return l && n > 0 && out ? mState->rd.enc->ReadInts(*mState, *l, out, n) : 0;
}

int KFbx::FieldReadInts(int* out, int n) {
    KFbxLevel* l = mState->Level();
    if (!l || n <= 0 || !out) return 0;
    int k = mState->rd.enc->ReadInts(*mState, *l, out, n);
    while (k < n && FieldGetRemainingValueCount() > 0) out[k++] = FieldReadInt();
    return k;
}

const char* KFbx::FieldReadString() {
    KFbxLevel* l = mState->Level();
    return l ? mState->rd.enc->ReadString(*mState, *l) : "";
}

const void* KFbx::FieldReadRaw(int* size) {
    size_t n = 0;
    const void* p = FieldReadRaw(&n);
    // Zeroed first, so a value too long for an int yields a null pointer and size 0.
    if (size) *size = 0;
    if (n > size_t(INT32_MAX)) {
        mState->error.SetLastError(eInvalidData, "Raw value of %zu bytes is too long for an int",
                                   n);
        return nullptr;
    }
    if (size) *size = int(n);
    return p;
}

const void* KFbx::FieldReadRaw(size_t* size) {
    if (size) *size = 0;
    KFbxLevel* l = mState->Level();
    size_t n = 0;
    const void* p = l ? mState->rd.enc->ReadRaw(*mState, *l, &n) : nullptr;
    if (size) *size = n;
    return p;
}

KTime KFbx::FieldReadTime() {
    KFbxLevel* l = mState->Level();
    if (!l) return KTime();
    // Mirrors FieldWriteTime: ticks are read as an int64 and seconds as a double.
    if (mState->rd.enc->NextIsTicks(*mState, *l)) return KTime(FieldReadInt64());
    KTime t;
    t.SetSecondDouble(FieldReadDouble());
    return t;
}

namespace {

// The one-call forms: the first value of the named field, or the default when
// the field is absent.
template <class T>
T ReadFirst(KFbx& f, const char* name, T def, T (KFbx::*read)()) {
    // Only the first value is read, and FieldReadEnd moves the cursor. With two fields named
    // "Version", FieldReadI("Version", 0) returns the first, then the second, then 0.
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
        // An absent field gives the defaults, or zeros when def is null.
        for (int i = 0; i < n; ++i) out[i] = def ? def[i] : 0.0;
        return;
    }
    // Each of the n values is read one by one with FieldReadDouble.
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
    // An empty base name, as from "dir/", or "." or ".." is refused, so the file cannot land
    // outside the folder.
    if (!base[0] || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) return nullptr;
    return base;
}
}  // namespace

namespace {

// The folder of embedded files: the FBX path with its extension replaced by
// ".fbm"; false when it does not fit.
bool EmbeddedFolder(const char* fbxPath, char* out, size_t cap) {
    int n = snprintf(out, cap, "%s", fbxPath);
    // It needs room for ".fbm" and the terminating NUL, hence the 5.
    if (n < 0 || size_t(n) + 5 > cap) return false;
    char* slash = strrchr(out, '/');
    char* dot = strrchr(out, '.');
    // The extension is cut only when the last dot follows the last '/': "/x/scene.fbx" gives
    // "/x/scene.fbm" and "/a.b/scene" gives "/a.b/scene.fbm".
    if (dot && (!slash || dot > slash)) *dot = 0;
    strcat(out, ".fbm");
    return true;
}

// Written beside the destination and renamed into place, so that a failed
// extraction never leaves a cut file under the expected name.
bool WriteWhole(const char* path, const void* bytes, size_t size) {
    // The buffer is larger than the 8192-byte destination path, leaving room for the temporary
    // suffix.
    char temp[8300];
    if (!KTemporaryNameBeside(path, temp, sizeof temp)) return false;
    KFile f;
    if (!f.Open(temp, "wb")) return false;
    // A size of zero writes an empty file; the Close result counts, and the rename happens only
    // when the write and Close succeeded.
    bool ok = size == 0 || f.Write(bytes, size) == size;
    ok = f.Close() && ok && KRenameFile(temp, path);
    if (!ok) KRemoveFile(temp);
    return ok;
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
    char folder[4096], path[8192];
    if (!EmbeddedFolder(s.Path(), folder, sizeof folder) ||
        size_t(snprintf(path, sizeof path, "%s/%s", folder, base)) >= sizeof path) {
        s.error.SetLastError(eFileNotCreated, "Path of embedded file '%s' is too long", base);
        return false;
    }
    if (!KMakeDirectory(folder)) {
        s.error.SetLastError(eDirectoryNotCreated, "Unable to create directory %s: %s", folder,
                             KLastSystemError());
        return false;
    }
    size_t size = 0;
    // The bytes come from the raw value of the field selected now, so a FieldReadBegin must
    // precede this call.
    const void* bytes = FieldReadRaw(&size);
    if (!WriteWhole(path, bytes, size)) {
        s.error.SetLastError(eFileNotCreated, "Unable to write file %s: %s", path,
                             KLastSystemError());
        return false;
    }
    // The written path is returned, cut to fit outSize.
    if (outPath && outSize) snprintf(outPath, outSize, "%s", path);
    return true;
}

// Queries ------------------------------------------------------------------------

int KFbx::FieldGetCount() const {
    const KFbxLevel* l = mState->Level();
    // This counts distinct names, not instances.
    return l ? int(l->entries.size()) : 0;
}

const char* KFbx::FieldGetName(int i) const {
    KFbxState& s = *mState;
    KFbxLevel* l = s.Level();
    if (!l || i < 0 || i >= int(l->entries.size())) return "";
    KFbxEntry& e = l->entries[size_t(i)];
    // A NUL-terminated copy of the name is made in the level's name pool on first request and kept
    // for later calls.
    if (!e.cname) e.cname = l->names.Copy(e.name.data(), e.name.size());
    if (!e.cname) s.OutOfMemory("reading a name");
    return e.cname ? e.cname : "";
}

int KFbx::FieldGetInstanceCount(const char* name) const {
    const KFbxLevel* l = mState->Level();
    int e = l && name ? l->Find(name) : -1;
    return e >= 0 ? int(l->entries[size_t(e)].count) : 0;
}

int KFbx::FieldGetValueCount() const {
    const KFbxLevel* l = mState->Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    return i ? int(i->count) : 0;
}

int KFbx::FieldGetRemainingValueCount() const {
    const KFbxLevel* l = mState->Level();
    const KFbxInstance* i = l ? l->Selected() : nullptr;
    // valueIndex is how many values of the selected instance have been read; the remainder is
    // count minus that.
    return i ? int(i->count - l->valueIndex) : 0;
}

char KFbx::FieldGetValueType() const {
    const KFbxLevel* l = mState->Level();
    // Without a level, 'S' is returned.
    return l ? mState->rd.enc->ValueType(*mState, *l) : 'S';
}

int KFbx::FieldGetValueRunLength(int limit) const {
    const KFbxLevel* l = mState->Level();
    return l && limit > 0 ? mState->rd.enc->RunLength(*mState, *l, limit) : 0;
}

int KFbx::FieldGetLevel() const {
    return mState->rd.depth;
}
