/*
 * Shares the pieces the line-based text readers and writers use. KFbxTextCursor walks a mapped
 * file line by line, splits each line into blank-separated tokens and parses numbers in place,
 * while KFbxTextReader maps the file, resets the options and starts progress in BeginRead.
 * KFbxTextOutput fills a buffer, flushes it to a temporary file beside the destination, and only
 * Commit renames that file into place; Discard and the destructor remove it. KFbxNameIndex is an
 * open-addressing hash table that keeps all name bytes in one array, and the scene walks count
 * mesh nodes and resolve the material or texture of each polygon.
 */
#include <charconv>
#include <cstring>

#include "base/kalloc.h"
#include "base/kfilesystem.h"
#include "base/kprogress.h"
#include "io/kfbxtextformatinternal.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace {

// One MiB: Put splits longer text into pieces of at most this size, and Room refuses any single
// request larger than this.
constexpr size_t kOutputBufferSize = size_t(1) << 20;

// Line ends are not blanks because NextLine has already cut them off the line.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// ASCII-only lowering, so the comparison does not depend on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

// Spans and numbers --------------------------------------------------------------

bool KFbxTextSpan::Equals(const char* text) const {
    size_t n = strlen(text);
    // Lengths are compared first, and memcmp is skipped for length zero, so an empty span with
    // null data is never passed to it.
    return size_t(mLength) == n && (n == 0 || memcmp(mData, text, n) == 0);
}

bool KFbxTextSpan::EqualsNoCase(const char* text) const {
    size_t n = strlen(text);
    if (size_t(mLength) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(mData[i]) != Lower(text[i])) return false;
    return true;
}

bool KFbxParseDouble(KFbxTextSpan span, double& value) {
    const char* first = span.mData;
    const char* last = first + span.mLength;
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    auto [end, ec] = std::from_chars(first, last, value);
    // Success needs a non-empty span, no parse error (out of range included) and every byte
    // consumed: "1.5x" and " 2" fail, and so does a lone "+", because first has reached last.
    return first != last && ec == std::errc() && end == last;
}

bool KFbxParseInt(KFbxTextSpan span, int& value) {
    const char* first = span.mData;
    const char* last = first + span.mLength;
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // Same rules as for doubles; "12.0" fails because parsing stops at the '.'.
    return first != last && ec == std::errc() && end == last;
}

// Cursor ---------------------------------------------------------------------------

bool KFbxTextCursor::NextLine() {
    // False once every byte is consumed, so a file ending in a newline yields no extra empty line.
    if (mNext >= mEnd) return false;
    mLine = mNext;
    const char* p = mNext;
    while (p < mEnd && *p != '\n' && *p != '\r') ++p;
    mLineEnd = p;
    // Each of CR, LF and CRLF ends one line: "a\r\nb" gives "a" then "b", while "a\r\rb" gives
    // "a", an empty line, then "b".
    if (p < mEnd && *p == '\r') ++p;
    if (p < mEnd && *p == '\n') ++p;
    mNext = p;
    // The count starts at 0 and is raised before the first line is handed out, so lines are
    // numbered from 1.
    ++mLineNumber;
    return true;
}

void KFbxTextCursor::SkipBlanks() {
    while (mLine < mLineEnd && IsBlank(*mLine)) ++mLine;
}

bool KFbxTextCursor::AtLineEnd() {
    SkipBlanks();
    return mLine >= mLineEnd;
}

KFbxTextSpan KFbxTextCursor::Rest() {
    SkipBlanks();
    const char* end = mLineEnd;
    while (end > mLine && IsBlank(end[-1])) --end;
    KFbxTextSpan span{mLine, int(end - mLine)};
    // The whole line is consumed, so a following Token returns an empty span.
    mLine = mLineEnd;
    return span;
}

// For "  v 1 2" successive calls give "v", "1", "2", then an empty span that points at the line
// end.
KFbxTextSpan KFbxTextCursor::Token() {
    SkipBlanks();
    const char* start = mLine;
    while (mLine < mLineEnd && !IsBlank(*mLine)) ++mLine;
    return KFbxTextSpan{start, int(mLine - start)};
}

bool KFbxTextCursor::Double(double& value) {
    // The token is consumed even when it is not a number.
    return KFbxParseDouble(Token(), value);
}

bool KFbxTextCursor::Int(int& value) {
    return KFbxParseInt(Token(), value);
}

KString KFbxTextName(const KString& name, const char* fallback) {
    KString text = name;
    for (int i = 0; i < text.GetLen(); ++i)
        if (uint8_t(text[i]) < 0x20 || text[i] == 0x7f) text[i] = '_';
    text.Trim();
    return text.IsEmpty() ? KString(fallback) : text;
}

bool KFbxTextReader::Fail(int code, const char* detail) {
    // Always returns false, so callers can write "return Fail(...)".
    GetError().SetLastError(code, "%s", detail);
    return false;
}

bool KFbxTextReader::FileOpen(const char* path) {
    // Any earlier file is closed and the last error cleared first; mPath changes only on success.
    FileClose();
    GetError().ClearLastError();
    KString error;
    if (!KFbxMapTextFile(mFile, path, error)) return Fail(eFileNotOpened, error.Buffer());
    mPath = path;
    return true;
}

bool KFbxTextReader::FileClose() {
    mFile.Close();
    return true;
}

KStreamOptions* KFbxTextReader::GetReadOptions() {
    if (!mFile.IsOpen()) {
        Fail(eFileNotOpened, "No file is open");
        return nullptr;
    }
    // The options are reset to their defaults on each call and stay owned by the reader.
    mOptions.Reset();
    return &mOptions;
}

bool KFbxTextReader::Step() {
    KProgress& progress = KProgress::Get();
    progress.Step();
    // A cancellation is reported as eUnidentifiedError with the detail text.
    return !progress.IsCancelled() || Fail(eUnidentifiedError, "Operation canceled");
}

KStreamOptionsFbx* KFbxTextReader::BeginRead(KStreamOptions* options, const char* format) {
    GetError().ClearLastError();
    // The comma operator records the error and then yields null.
    if (!mFile.IsOpen()) return Fail(eFileNotOpened, "No file is open"), nullptr;
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo)) {
        KString detail = KString::Format("The read options are not %s read options", format);
        return Fail(eStreamOptionsNotSet, detail.Buffer()), nullptr;
    }
    KString text = KString::Format("Reading %s", format);
    // The progress total is the file size in whole MiB plus 2: a 5 MiB file gives 7 steps, and any
    // file under 1 MiB gives 2.
    KProgress::Get().Begin(int(mFile.GetSize() >> 20) + 2, text.Buffer());
    return static_cast<KStreamOptionsFbx*>(options);
}

bool KFbxMapTextFile(KMappedFile& file, const char* path, KString& error) {
    if (!path || !*path) {
        error = "No file name given";
        return false;
    }
    if (file.Open(path, "rb")) return true;
    error = KString::Format("Cannot open %s: %s", path, file.GetOpenError());
    return false;
}

// Output ---------------------------------------------------------------------------

KFbxTextOutput::KFbxTextOutput() = default;

KFbxTextOutput::~KFbxTextOutput() {
    Discard();
}

// Each Create drops earlier output and its error state before anything else.
bool KFbxTextOutput::Create(const char* destination) {
    Discard();
    mFailed = false;
    mErrorText = "";
    char temporary[4096];
    if (!destination || !*destination) {
        mErrorText = "No file name given";
        return false;
    }
    if (!KTemporaryNameBeside(destination, temporary, sizeof temporary)) {
        mErrorText = KString::Format("The file name %s is too long", destination);
        return false;
    }
    mBuffer = static_cast<char*>(KMalloc(kOutputBufferSize));
    // On failure Discard frees the buffer; mTemporary is still empty, so nothing is removed from
    // disk.
    if (!mBuffer || !mFile.Open(temporary, "wb")) {
        mErrorText = KString::Format("Cannot create %s: %s", destination,
                                     mBuffer ? KLastSystemError() : "out of memory");
        Discard();
        return false;
    }
    mDestination = destination;
    mTemporary = temporary;
    return true;
}

bool KFbxTextOutput::Flush() {
    // Once mFailed is set it stays set and later buffered data is dropped; mErrorText keeps the
    // first write failure.
    if (mUsed > 0 && !mFailed && mFile.Write(mBuffer, mUsed) != mUsed) {
        mFailed = true;
        mErrorText =
            KString::Format("Cannot write %s: %s", mDestination.Buffer(), KLastSystemError());
    }
    mUsed = 0;
    return !mFailed;
}

bool KFbxTextOutput::Commit() {
    if (!mFile.IsOpen()) return false;
    bool ok = Flush();
    // Close runs even after a failed flush because it comes before "&& ok".
    ok = mFile.Close() && ok;
    if (ok && !KRenameFile(mTemporary.Buffer(), mDestination.Buffer())) {
        mErrorText = KString::Format("Cannot move the file into place at %s: %s",
                                     mDestination.Buffer(), KLastSystemError());
        ok = false;
    }
    // The generic message covers the one case with no text yet, a failed close.
    if (!ok && !mFailed && mErrorText.IsEmpty())
        mErrorText = KString::Format("Cannot write %s", mDestination.Buffer());
    mFailed = !ok;
    if (!ok) KRemoveFile(mTemporary.Buffer());
    // mTemporary is cleared after success too, so a later Discard or the destructor never removes
    // the renamed file.
    mTemporary = "";
    if (mBuffer) KFree(mBuffer);
    mBuffer = nullptr;
    return ok;
}

void KFbxTextOutput::Discard() {
    // Each step checks its own state, so Discard after Commit or a second Discard does nothing
    // more.
    if (mFile.IsOpen()) mFile.Close();
    if (!mTemporary.IsEmpty()) KRemoveFile(mTemporary.Buffer());
    mTemporary = "";
    if (mBuffer) KFree(mBuffer);
    mBuffer = nullptr;
    mUsed = 0;
}

// A pointer with `length` free bytes, flushing first when they do not fit: with 1048000 bytes
// used, a request of 1000 flushes and returns the buffer start.
char* KFbxTextOutput::Room(size_t length) {
    if (!mBuffer || mFailed) return nullptr;
    if (mUsed + length > kOutputBufferSize && !Flush()) return nullptr;
    return length <= kOutputBufferSize ? mBuffer + mUsed : nullptr;
}

KFbxTextOutput& KFbxTextOutput::Put(const char* text, size_t length) {
    // A failure stops the loop silently; callers see it through HasFailed or Commit.
    while (length > 0 && mBuffer && !mFailed) {
        size_t part = length < kOutputBufferSize ? length : kOutputBufferSize;
        char* room = Room(part);
        if (!room) break;
        memcpy(room, text, part);
        mUsed += part;
        text += part;
        length -= part;
    }
    return *this;
}

KFbxTextOutput& KFbxTextOutput::Put(const char* text) {
    return text ? Put(text, strlen(text)) : *this;
}

KFbxTextOutput& KFbxTextOutput::Put(char c) {
    if (char* room = Room(1)) {
        *room = c;
        ++mUsed;
    }
    return *this;
}

KFbxTextOutput& KFbxTextOutput::Put(int value) {
    // 16 bytes hold any 32-bit int, which is at most 11 characters.
    if (char* room = Room(16)) mUsed += size_t(std::to_chars(room, room + 16, value).ptr - room);
    return *this;
}

KFbxTextOutput& KFbxTextOutput::Put(double value) {
    // value != value is true only for NaN, and value - value is NaN for either infinity, so all of
    // them are written as 0.
    if (value != value || value - value != 0.0) value = 0.0;  // NaN and infinities have no text
    // -0.0 compares equal to 0.0, so the assignment replaces it with positive zero.
    if (value == 0.0) value = 0.0;                            // no "-0"
    // The shortest round-trip text of a double is at most 24 characters, within the 32 reserved.
    if (char* room = Room(32)) mUsed += size_t(std::to_chars(room, room + 32, value).ptr - room);
    return *this;
}

// Name index -----------------------------------------------------------------------

uint32_t KFbxNameIndex::Hash(KFbxTextSpan name) {
    // 32-bit FNV-1a: each byte is XORed in and then multiplied by the prime.
    uint32_t h = 2166136261u;
    for (int i = 0; i < name.mLength; ++i) h = (h ^ uint8_t(name.mData[i])) * 16777619u;
    return h;
}

int KFbxNameIndex::Find(KFbxTextSpan name) const {
    int size = mSlots.GetCount();
    if (size == 0) return -1;
    uint32_t h = Hash(name);
    // The size is 64 times a power of two, so the mask wraps the probe; Add keeps at least half of
    // the slots free, so the probe always reaches a free slot and ends.
    for (int i = int(h & uint32_t(size - 1));; i = (i + 1) & (size - 1)) {
        const Slot& s = mSlots[i];
        if (s.mOffset < 0) return -1;
        if (s.mHash == h && s.mLength == name.mLength &&
            (name.mLength == 0 ||
             memcmp(mNames.GetArray() + s.mOffset, name.mData, size_t(name.mLength)) == 0))
            return s.mValue;
    }
}

void KFbxNameIndex::Clear() {
    mSlots.SetCount(0);
    mNames.SetCount(0);
    mCount = 0;
}

bool KFbxNameIndex::Grow() {
    // The table starts at 64 slots and doubles; a size that is not positive is refused.
    int size = mSlots.GetCount() ? mSlots.GetCount() * 2 : 64;
    KFbxArray<Slot> slots;
    if (size <= 0 || !slots.SetCount(size, Slot{0, -1, 0, -1})) return false;
    for (const Slot& s : mSlots) {
        if (s.mOffset < 0) continue;
        // Entries move by their stored hash, and their name offsets stay valid because mNames is
        // left untouched.
        int i = int(s.mHash & uint32_t(size - 1));
        while (slots[i].mOffset >= 0) i = (i + 1) & (size - 1);
        slots[i] = s;
    }
    mSlots = std::move(slots);
    return true;
}

bool KFbxNameIndex::Add(KFbxTextSpan name, int value) {
    // At most half of the slots are used: 32 names fit in 64 slots, and the 33rd grows the table
    // to 128 first.
    if ((mCount + 1) * 2 > mSlots.GetCount() && !Grow()) return false;
    int offset = mNames.GetCount();
    // Room is reserved before the byte loop so the copy cannot fail halfway; Add does not look for
    // the name, so adding a name twice leaves two slots.
    if (!mNames.MakeRoom(name.mLength)) return false;
    for (int i = 0; i < name.mLength; ++i) mNames.Add(name.mData[i]);
    int size = mSlots.GetCount();
    uint32_t h = Hash(name);
    int i = int(h & uint32_t(size - 1));
    while (mSlots[i].mOffset >= 0) i = (i + 1) & (size - 1);
    mSlots[i] = Slot{h, offset, name.mLength, value};
    ++mCount;
    return true;
}

// Scene walks ----------------------------------------------------------------------

bool KFbxGeometryScene::Collect(KFbxScene& scene) {
    KBlockArrayOf<KFbxNode*> nodes{256};
    if (!scene.FillNodeArray(nodes)) return false;
    for (KFbxNode* node : nodes) {
        KFbxMesh* mesh = node->GetMesh();
        if (!mesh) {
            ++mOtherNodes;
            continue;
        }
        if (mMeshNodes.Add(node) < 0) return false;
        // A mesh node counts as nested when its parent is not the root node.
        if (node->GetParent() != scene.GetRootNode()) ++mNestedMeshes;
        if (mesh->GetDeformerCount() > 0 || mesh->GetShapeCount() > 0 || mesh->GetLinkCount() > 0)
            ++mSkinnedMeshes;
    }
    mTakes = scene.GetTakeInfoCount();
    return true;
}

namespace {

// The entry of a polygon in an element mapped by polygon or all-same; -1 for
// any other mapping or an index array too short.
int PolygonEntry(const KFbxLayerElement& element, int polygon) {
    // By-polygon uses the polygon number, all-same uses 0, and any other mapping gives -1.
    int item = element.GetMappingMode() == KFbxLayerElement::eBY_POLYGON ? polygon
               : element.GetMappingMode() == KFbxLayerElement::eALL_SAME ? 0
                                                                         : -1;
    const KFbxArray<int>& indices = element.GetIndexArray();
    if (item < 0 || element.GetReferenceMode() == KFbxLayerElement::eDIRECT || indices.IsEmpty())
        return item;
    // Through the index array: with by-polygon mapping, polygon 3 and indices {0,0,1,1}, the entry
    // is 1.
    return item < indices.GetCount() ? indices[item] : -1;
}

template <class T, class Element, class List>
T* PolygonObject(const Element* element, int polygon, List list, int listCount, bool first) {
    if (!element || element->GetMappingMode() == KFbxLayerElement::eNONE)
        return first && listCount > 0 ? list(0) : nullptr;
    int entry = PolygonEntry(*element, polygon);
    const KFbxArray<T*>& direct = element->GetDirectArray();
    if (entry < 0) return nullptr;
    // A non-empty direct array takes precedence; otherwise the same entry indexes the mesh's own
    // list through the callback.
    if (!direct.IsEmpty()) return entry < direct.GetCount() ? direct[entry] : nullptr;
    return entry < listCount ? list(entry) : nullptr;
}

}  // namespace

KFbxMaterial* KFbxPolygonMaterial(KFbxMesh& mesh, const KFbxLayerElementMaterial* element,
                                  int polygon, bool firstWhenUnmapped) {
    return PolygonObject<KFbxMaterial>(
        element, polygon, [&](int i) { return mesh.GetMaterial(i); }, mesh.GetMaterialCount(),
        firstWhenUnmapped);
}

KFbxTexture* KFbxPolygonTexture(KFbxMesh& mesh, const KFbxLayerElementTexture* element, int polygon,
                                bool firstWhenUnmapped) {
    return PolygonObject<KFbxTexture>(
        element, polygon, [&](int i) { return mesh.GetTexture(i); }, mesh.GetTextureCount(),
        firstWhenUnmapped);
}
