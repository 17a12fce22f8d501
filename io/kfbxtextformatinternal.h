#pragma once
// What the readers and writers of the line-based text formats (OBJ, MTL, DXF)
// share: a cursor over a mapped file that hands out lines and tokens without
// copying them, a buffered output that writes beside its destination and moves
// into place only when complete, a name index for the names a file repeats,
// and the scene walks both writers need.
#include <cstddef>
#include <cstdint>

#include "base/kfile.h"
#include "base/kgeometry.h"
#include "base/kmappedfile.h"
#include "base/kstring.h"
#include "io/kfbxreader.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxlayerarray.h"

class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxTexture;
class KFbxLayerElementMaterial;
class KFbxLayerElementTexture;

// A piece of the mapped file: not terminated, valid while the file is open.
struct KFbxTextSpan {
    const char* mData = nullptr;
    int mLength = 0;

    bool IsEmpty() const { return mLength == 0; }
    bool Equals(const char* text) const;
    bool EqualsNoCase(const char* text) const;
    KString ToString() const { return KString(mData ? mData : "", mLength); }
};

// Splits the bytes of a text file into lines (LF, CRLF or CR ends) and a line
// into tokens separated by blanks. Nothing is copied; numbers are parsed in
// place, so a pass over the file costs no allocation.
class KFbxTextCursor {
  public:
    KFbxTextCursor() = default;
    KFbxTextCursor(const char* data, size_t size) : mNext(data), mEnd(data + size) {}

    // The next line into the line cursor (the end of line excluded); false at
    // the end of the bytes.
    bool NextLine();
    // The line number of the current line, from 1.
    int GetLineNumber() const { return mLineNumber; }
    // The rest of the current line, blanks trimmed at both ends.
    KFbxTextSpan Rest();
    // The next token of the current line; empty at its end.
    KFbxTextSpan Token();
    // The next token as a number; false (and nothing consumed past the token)
    // when it is missing or not a number in full.
    bool Double(double& value);
    bool Int(int& value);
    bool AtLineEnd();
    // Where the file's bytes are, for progress.
    size_t GetOffset(const char* start) const { return size_t(mNext - start); }

  private:
    void SkipBlanks();

    const char* mNext = nullptr;
    const char* mEnd = nullptr;
    const char* mLine = nullptr;
    const char* mLineEnd = nullptr;
    int mLineNumber = 0;
};

// A number in a span, entirely; false for anything else (blanks included).
bool KFbxParseDouble(KFbxTextSpan span, double& value);
bool KFbxParseInt(KFbxTextSpan span, int& value);

// A text file written through a buffer to a temporary file beside its
// destination; Commit moves it into place, anything else removes it, so a
// failed write leaves the destination as it was.
class KFbxTextOutput {
  public:
    KFbxTextOutput();
    ~KFbxTextOutput();
    KFbxTextOutput(const KFbxTextOutput&) = delete;
    KFbxTextOutput& operator=(const KFbxTextOutput&) = delete;

    // False with the reason in GetErrorText() when the file cannot be made.
    bool Create(const char* destination);
    bool IsOpen() const { return mFile.IsOpen(); }
    // Flushes, closes and renames; false (the file removed) on a write error.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();
    bool HasFailed() const { return mFailed; }
    const char* GetErrorText() const { return mErrorText.Buffer(); }
    const char* GetDestination() const { return mDestination.Buffer(); }

    KFbxTextOutput& Put(const char* text);
    KFbxTextOutput& Put(const char* text, size_t length);
    KFbxTextOutput& Put(char c);
    KFbxTextOutput& Put(int value);
    // The shortest text that reads back as the same double.
    KFbxTextOutput& Put(double value);

  private:
    bool Flush();
    char* Room(size_t length);

    KFile mFile;
    KString mDestination;
    KString mTemporary;
    KString mErrorText;
    char* mBuffer = nullptr;
    size_t mUsed = 0;
    bool mFailed = false;
};

// Names to numbers in constant time per look-up: the readers meet the same
// names (groups, materials, layers, blocks) again and again.
class KFbxNameIndex {
  public:
    KFbxNameIndex() = default;
    KFbxNameIndex(const KFbxNameIndex&) = delete;
    KFbxNameIndex& operator=(const KFbxNameIndex&) = delete;

    // The value stored for `name`, or -1.
    int Find(KFbxTextSpan name) const;
    // Stores `value` (0 or more) for a name not yet stored; false when memory
    // runs out.
    bool Add(KFbxTextSpan name, int value);
    void Clear();

  private:
    struct Slot {
        uint32_t mHash;
        int mOffset;  // in mNames; -1 for a free slot
        int mLength;
        int mValue;
    };
    static uint32_t Hash(KFbxTextSpan name);
    bool Grow();

    KFbxArray<Slot> mSlots;
    KFbxArray<char> mNames;
    int mCount = 0;
};

// The mesh nodes of a scene in depth-first order, and what the rest of it
// holds that a geometry-only format cannot carry, for the writers' warnings.
struct KFbxGeometryScene {
    KFbxArray<KFbxNode*> mMeshNodes;
    int mOtherNodes = 0;     // nodes with no mesh (nulls, cameras, lights ...)
    int mNestedMeshes = 0;   // mesh nodes below another node
    int mSkinnedMeshes = 0;  // meshes with deformers or shapes
    int mTakes = 0;          // takes (animation)

    // False when memory runs out.
    bool Collect(KFbxScene& scene);
};

// The material and the texture polygon `polygon` of a mesh uses through a
// layer element mapped by polygon or all-same: looked up in the element's
// direct array when it has one, else in the geometry's own list (where files
// of version 6 keep them). Null when it has none. With `firstWhenUnmapped`, a
// missing element or one that maps nothing gives the geometry's first material
// or texture, as the renderer uses it.
KFbxMaterial* KFbxPolygonMaterial(KFbxMesh& mesh, const KFbxLayerElementMaterial* element,
                                  int polygon, bool firstWhenUnmapped);
KFbxTexture* KFbxPolygonTexture(KFbxMesh& mesh, const KFbxLayerElementTexture* element, int polygon,
                                bool firstWhenUnmapped);

// A name as a line-based file can hold it: control characters (line breaks
// among them) become '_', blanks at the ends go, and an empty name becomes
// `fallback`.
KString KFbxTextName(const KString& name, const char* fallback);

// What the text format readers share: the mapped file, its path, the read
// options (no takes: these formats have no animation), failures and progress.
class KFbxTextReader : public KFbxReader {
  public:
    explicit KFbxTextReader(KFbxSdkManager& manager) : KFbxReader(manager) {}

    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mFile.IsOpen(); }
    KStreamOptions* GetReadOptions() override;

  protected:
    bool Fail(int code, const char* detail);
    // Steps the progress; false with "Operation canceled" when cancelled.
    bool Step();
    // The options a Read was given, or null with the error set when no file
    // is open or they are not of the options class; starts the progress of
    // reading `format`.
    KStreamOptionsFbx* BeginRead(KStreamOptions* options, const char* format);

    KMappedFile mFile;
    KString mPath;
    KStreamOptionsFbx mOptions;
};

// Opens a file for reading and maps it; false with the reason in `error`.
bool KFbxMapTextFile(KMappedFile& file, const char* path, KString& error);
