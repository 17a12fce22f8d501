// The DXF reader: one pass over the pairs collects faces (each with its
// corner positions), the pieces they make meshes of, the containers (layers
// and blocks) holding the pieces, and the inserts; then each layer's node is
// built, inserts building their block's content again below them. See
// io/kfbxdxf.h for the mapping.
#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxdxf.h"
#include "io/kfbxdxfinternal.h"
#include "io/kfbxreader.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Nesting limit of inserts: BuildInsert refuses depth 16 and Cost refuses a height above 16, so at
// most 16 levels of inserts lie below a layer.
constexpr int kMaxDepth = 16;
// Floor of the build budget, so a file with few faces may still build up to four million faces and
// insert nodes.
constexpr int64_t kMinBudget = 4000000;
// NextPair looks at cancellation and progress once per 65536 pairs.
constexpr int kPairsPerCancelCheck = 1 << 16;

// A 3DFACE or polyface face: mColour as written, BYLAYER and BYBLOCK resolved only when built;
// mCount is 3 or 4 corners.
struct Face {
    int mPiece;
    int mColour;
    int mLayer;  // container of the face's layer, for BYLAYER
    int mStart;  // first corner in mCorners
    int mCount;
};

// A group of faces that becomes one mesh: all 3DFACEs of a container share one piece, each
// polyface POLYLINE has its own; mFaces counts its faces for Cost.
struct Piece {
    int mContainer;
    bool mPolyface;
    int mFaces;
};

// A layer or a block, its name kept as an offset and length into mNames. mBase, a block's base
// point, is subtracted from corners built through its inserts; layers keep zero.
struct Container {
    int mNameStart, mNameLength;
    bool mBlock;
    KgeTVector mBase;
    int mFacePiece;  // the piece of its 3DFACEs, or -1
};

// An INSERT of a block by name, owned by the layer or block it appears in; mLayer is its layer's
// container, for BYLAYER.
struct Insert {
    int mContainer;
    int mNameStart, mNameLength;  // the block's name
    KgeTVector mPoint, mScale;
    double mRotation;
    int mColour, mLayer;
};

// What one entity says, by group code.
struct Entity {
    // mLayer and mName point into the file text; codes absent from the entity leave the defaults:
    // BYLAYER colour, scale 1, rotation and corners 0.
    KFbxTextSpan mLayer, mName;
    int mColour = kKFbxDxfByLayer;
    int mFlags = 0;
    int mIndex[4] = {0, 0, 0, 0};
    double mCorner[4][3] = {};
    double mScale[3] = {1, 1, 1};
    double mRotation = 0;
};

// Parse fills the flat arrays from the file's pairs; Build then groups them by owner, checks what
// inserts would build against the budget, and creates one node per used layer with meshes, nulls
// and insert nodes below.
class KFbxReaderDxf final : public KFbxTextReader {
  public:
    explicit KFbxReaderDxf(KFbxSdkManager& manager) : KFbxTextReader(manager) {}

    bool FileOpen(const char* path) override;
    bool Read(KFbxScene& scene, KStreamOptions* options) override;

  private:
    bool FailAt(const char* what);
    void Clear();
    // Parsing.
    bool Parse();
    bool NextPair();
    bool ParseSection(KFbxTextSpan name);
    bool ParseTables();
    bool ParseBlocks();
    bool ParseEntities(int block);
    bool ReadEntity(Entity& e);
    bool ReadCode(Entity& e);
    bool ParseEntity(KFbxTextSpan type, int block);
    bool ParsePolyface(const Entity& polyline, int container, int layer);
    bool AddFace(int piece, int colour, int layer, const KgeTVector* corners, int count);
    int ContainerOf(KFbxTextSpan name, bool block);
    int AddName(KFbxArray<char>& pool, KFbxTextSpan name);
    // A view of length characters at start in a name pool; the pool holds no terminators.
    KFbxTextSpan NameAt(const KFbxArray<char>& pool, int start, int length) const {
        return KFbxTextSpan{pool.GetArray() + start, length};
    }
    // Building.
    bool Build(KFbxScene& scene);
    int64_t Cost(int container, int& height);
    bool SortByOwner();
    bool BuildContainer(KFbxScene& scene, KFbxNode& node, int container, int byBlock,
                        const KgeTVector& base, int depth);
    bool BuildInsert(KFbxScene& scene, KFbxNode& parent, const Insert& insert, int byBlock,
                     int depth);
    bool BuildMesh(KFbxScene& scene, KFbxNode& node, int piece, int byBlock,
                   const KgeTVector& base);
    bool FillMaterials(KFbxScene& scene, KFbxMesh& mesh, const int* faces, int count, int byBlock);
    int ResolveColour(int colour, int layer, int byBlock) const;
    KFbxMaterial* MaterialOf(KFbxScene& scene, int colour);

    // Cursor over the file's group-code and value pairs; the spans it hands out point into the
    // file's data.
    KFbxDxfPairs mPairs{nullptr, 0};
    long mPairCount = 0;
    // Byte offset at which NextPair next reports a progress step; it moves on by 1 MiB per step.
    size_t mNextStep = 0;
    bool mMaterials = true;

    KFbxArray<Face> mFaces;
    KFbxArray<KgeTVector> mCorners;
    KFbxArray<Piece> mPieces;
    KFbxArray<Container> mContainers;
    KFbxArray<Insert> mInserts;
    KFbxArray<char> mNames;
    // Name to container, layers and blocks apart, so a layer and a block may share a name.
    KFbxNameIndex mLayerIndex, mBlockIndex;
    KFbxNameIndex mLayerColours;  // LAYER table: name to colour
    // Positions of the polyface mesh being read; its face indices count from 1 into this list.
    KFbxArray<KgeTVector> mPolyVertices;
    // Per piece its faces, per container its pieces and inserts, in order.
    KFbxArray<int> mFaceOrder, mFaceFirst, mPieceOrder, mPieceFirst, mInsertOrder, mInsertFirst;
    KFbxArray<int> mWeld;  // position hash table of the mesh being built
    // One material per resolved colour, made at first use and shared by every mesh of the read.
    KFbxMaterial* mColourMaterials[256] = {};
    KFbxArray<int64_t> mCost;  // per block: faces and nodes it builds; -1 unknown, -2 under way
    KFbxArray<int> mHeight;    // per block: the levels of inserts below it
    // How many faces and insert nodes may still be built; Build sets it, BuildInsert and BuildMesh
    // spend it.
    int64_t mBudget = 0;
};

bool KFbxReaderDxf::FailAt(const char* what) {
    // Errors found while parsing carry the line of the current pair.
    KString detail = KString::Format("Line %d: %s", mPairs.GetLineNumber(), what);
    return Fail(eFileCorrupted, detail.Buffer());
}

bool KFbxReaderDxf::FileOpen(const char* path) {
    if (!KFbxTextReader::FileOpen(path)) return false;
    // A binary file starts with a sentinel: a seven-letter producer name and a
    // space, then "Binary DXF", CR, LF and SUB.
    static const char kBinary[] = "Binary DXF\r\n\x1a";
    constexpr int64_t kAt = 8;
    // The size test comes first so the comparison never reads past the data; sizeof kBinary - 1
    // leaves out the terminating NUL, and offset 8 skips the seven letters and the space.
    if (mFile.GetSize() >= kAt + int64_t(sizeof kBinary - 1) &&
        memcmp(reinterpret_cast<const char*>(mFile.GetData()) + kAt, kBinary, sizeof kBinary - 1) ==
            0) {
        mFile.Close();
        return Fail(eFileVersionNotSupportedYet, "Binary DXF files are not read, only ASCII ones");
    }
    return true;
}

// Read calls this before parsing and again afterwards, success or not, so nothing of one file
// reaches the next read and the last scene's cached materials are dropped.
void KFbxReaderDxf::Clear() {
    mFaces.SetCount(0);
    mCorners.SetCount(0);
    mPieces.SetCount(0);
    mContainers.SetCount(0);
    mInserts.SetCount(0);
    mNames.SetCount(0);
    mLayerIndex.Clear();
    mBlockIndex.Clear();
    mLayerColours.Clear();
    mPolyVertices.SetCount(0);
    mWeld.SetCount(0);
    for (KFbxMaterial*& m : mColourMaterials) m = nullptr;
    mPairCount = 0;
}

bool KFbxReaderDxf::Read(KFbxScene& scene, KStreamOptions* options) {
    KStreamOptionsFbx* fbxOptions = BeginRead(options, "DXF");
    if (!fbxOptions) return false;
    mMaterials = fbxOptions->GetOption(KStreamOptionsFbx::eMaterials);
    Clear();
    // Parsing ends before any node is made, so a file that fails to parse adds nothing to the
    // scene; the progress is ended whatever the result.
    bool ok = Parse() && Step() && Build(scene);
    KProgress::Get().End();
    Clear();
    return ok;
}

// Parsing ----------------------------------------------------------------------------

bool KFbxReaderDxf::NextPair() {
    // Running out of pairs is always an error here, since a good file ends at its EOF record: a
    // malformed pair gets the line-numbered message, a plain end of data the missing-EOF one.
    if (!mPairs.Next()) {
        if (mPairs.Failed()) return FailAt("a group code is a number followed by a value line");
        return Fail(eFileCorrupted, "The file ends before its EOF mark");
    }
    // One step is reported when the current value lies at or past mNextStep; a check at 2.5 MiB
    // with mNextStep at 1 MiB steps once and moves it to 2 MiB, so the next check steps again.
    if (++mPairCount % kPairsPerCancelCheck == 0) {
        if (KProgress::Get().IsCancelled()) return Fail(eUnidentifiedError, "Operation canceled");
        const char* start = reinterpret_cast<const char*>(mFile.GetData());
        if (size_t(mPairs.Value().mData - start) >= mNextStep) {
            mNextStep += size_t(1) << 20;
            KProgress::Get().Step();
        }
    }
    return true;
}

// Top level: 999 comments are skipped, each section opens with 0 SECTION then 2 and its name, and
// 0 EOF ends the file with success.
bool KFbxReaderDxf::Parse() {
    mPairs = KFbxDxfPairs(reinterpret_cast<const char*>(mFile.GetData()), size_t(mFile.GetSize()));
    mNextStep = size_t(1) << 20;
    for (;;) {
        if (!NextPair()) return false;
        if (mPairs.Code() == 999) continue;  // comment
        if (mPairs.Code() != 0) return FailAt("a section starts with group code 0");
        if (mPairs.Value().Equals("EOF")) return true;
        if (!mPairs.Value().Equals("SECTION")) return FailAt("expected SECTION or EOF");
        if (!NextPair()) return false;
        if (mPairs.Code() != 2) return FailAt("a section's name has group code 2");
        if (!ParseSection(mPairs.Value())) return false;
    }
}

bool KFbxReaderDxf::ParseSection(KFbxTextSpan name) {
    if (name.Equals("TABLES")) return ParseTables();
    if (name.Equals("BLOCKS")) return ParseBlocks();
    if (name.Equals("ENTITIES")) return ParseEntities(-1);
    // Any other section is skipped pair by pair up to its 0 ENDSEC.
    for (;;) {  // HEADER, CLASSES, OBJECTS ...: not read
        if (!NextPair()) return false;
        if (mPairs.Code() == 0 && mPairs.Value().Equals("ENDSEC")) return true;
    }
}

// The LAYER table's colours; the rest of the tables is not read.
bool KFbxReaderDxf::ParseTables() {
    KFbxTextSpan layer;
    bool inLayer = false;
    for (;;) {
        if (!NextPair()) return false;
        const int code = mPairs.Code();
        if (code == 0) {
            if (mPairs.Value().Equals("ENDSEC")) return true;
            // Every 0 record starts over: only 0 LAYER entries are read, and the table's own 0
            // TABLE record does not count.
            inLayer = mPairs.Value().Equals("LAYER");
            layer = KFbxTextSpan{};
        } else if (inLayer && code == 2) {
            layer = mPairs.Value();
        } else if (inLayer && code == 62 && !layer.IsEmpty()) {
            // A 62 before the entry's 2 is ignored, since no name is known yet.
            int colour = 0;
            if (!mPairs.Int(colour)) return FailAt("a colour index is a number");
            if (colour < 0) colour = -colour;  // a layer turned off keeps its colour
            // When a layer name is listed twice, its first colour is kept.
            if (mLayerColours.Find(layer) < 0 && !mLayerColours.Add(layer, colour))
                return Fail(eUnidentifiedError, "Out of memory");
        }
    }
}

// Pairs outside 0 BLOCK records are skipped; each BLOCK's own codes give its name and, in
// 10/20/30, its base point, and its entities follow up to ENDBLK.
bool KFbxReaderDxf::ParseBlocks() {
    for (;;) {
        if (!NextPair()) return false;
        if (mPairs.Code() != 0) continue;
        if (mPairs.Value().Equals("ENDSEC")) return true;
        if (!mPairs.Value().Equals("BLOCK")) continue;
        Entity header;
        if (!ReadEntity(header)) return false;
        if (header.mName.IsEmpty()) return FailAt("a block has a name (group code 2)");
        // Checked before ContainerOf, which would otherwise hand back the existing block and merge
        // the two.
        if (mBlockIndex.Find(header.mName) >= 0) return FailAt("a block name is used twice");
        int block = ContainerOf(header.mName, true);
        if (block < 0) return false;
        mContainers[block].mBase =
            KgeTVector(header.mCorner[0][0], header.mCorner[0][1], header.mCorner[0][2]);
        if (!ParseEntities(block)) return false;
    }
}

// Entities up to ENDSEC (of the section) or ENDBLK (of a block).
bool KFbxReaderDxf::ParseEntities(int block) {
    for (;;) {
        if (!NextPair()) return false;
        if (mPairs.Code() != 0) continue;
        KFbxTextSpan type = mPairs.Value();
        // block < 0 reads the ENTITIES section, ended by ENDSEC; a block is ended by ENDBLK.
        if (type.Equals(block < 0 ? "ENDSEC" : "ENDBLK")) {
            if (block >= 0) {
                // ENDBLK's own codes are consumed so the caller's next pair is the next group code
                // 0.
                Entity end;  // ENDBLK's own codes
                return ReadEntity(end);
            }
            return true;
        }
        // EOF, or the other terminator, means the expected one is missing: ENDSEC inside a block,
        // or ENDBLK in the ENTITIES section.
        if (type.Equals("EOF") || type.Equals("ENDSEC") || type.Equals("ENDBLK"))
            return FailAt(block < 0 ? "the ENTITIES section has no ENDSEC"
                                    : "a block ends without ENDBLK");
        if (!ParseEntity(type, block)) return false;
    }
}

// Codes 10–13, 20–23 and 30–33 are x, y and z of corners 0–3 (21 is corner 1's y), 41–43 the
// scales, 50 the rotation, 62 the colour, 70 the flags, 71–74 the face indices, 8 the layer, 2 the
// name. Other codes are ignored; a repeated code overwrites the earlier value.
bool KFbxReaderDxf::ReadCode(Entity& e) {
    const int code = mPairs.Code();
    double* target = nullptr;
    if (code >= 10 && code <= 13) target = &e.mCorner[code - 10][0];
    if (code >= 20 && code <= 23) target = &e.mCorner[code - 20][1];
    if (code >= 30 && code <= 33) target = &e.mCorner[code - 30][2];
    if (code >= 41 && code <= 43) target = &e.mScale[code - 41];
    if (code == 50) target = &e.mRotation;
    if (target && !mPairs.Double(*target)) return FailAt("a coordinate is a number");
    int* integer = code == 62 ? &e.mColour : code == 70 ? &e.mFlags : nullptr;
    if (code >= 71 && code <= 74) integer = &e.mIndex[code - 71];
    if (integer && !mPairs.Int(*integer)) return FailAt("an index or flag is a whole number");
    if (code == 8) e.mLayer = mPairs.Value();
    if (code == 2) e.mName = mPairs.Value();
    return true;
}

// The pairs of one entity, up to the next group code 0 (left to be read).
bool KFbxReaderDxf::ReadEntity(Entity& e) {
    for (;;) {
        if (!NextPair()) return false;
        if (mPairs.Code() == 0) {
            // The 0 pair is put back so the caller reads it as the next record's type.
            mPairs.PutBack();
            return true;
        }
        if (!ReadCode(e)) return false;
    }
}

bool KFbxReaderDxf::ParseEntity(KFbxTextSpan type, int block) {
    Entity e;
    if (!ReadEntity(e)) return false;
    // An entity without code 8 is on layer "0".
    KFbxTextSpan layerName = e.mLayer.IsEmpty() ? KFbxTextSpan{"0", 1} : e.mLayer;
    // The layer's container is made even for entities in blocks, where it only serves BYLAYER.
    int layer = ContainerOf(layerName, false);
    if (layer < 0) return false;
    // Inside a block the entity belongs to the block, otherwise to its layer.
    const int container = block >= 0 ? block : layer;
    if (type.Equals("3DFACE")) {
        Container& c = mContainers[container];
        // The container's first 3DFACE makes the piece that all its later 3DFACEs join.
        if (c.mFacePiece < 0) {
            c.mFacePiece = mPieces.GetCount();
            if (mPieces.Add(Piece{container, false, 0}) < 0)
                return Fail(eUnidentifiedError, "Out of memory");
        }
        KgeTVector corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = KgeTVector(e.mCorner[i][0], e.mCorner[i][1], e.mCorner[i][2]);
        // Exact equality makes a triangle: corners (0,0,0), (1,0,0), (1,1,0), (1,1,0) give 3
        // corners.
        bool triangle = corners[3] == corners[2];
        return AddFace(mContainers[container].mFacePiece, e.mColour, layer, corners,
                       triangle ? 3 : 4);
    }
    // Only polyface polylines (flag 64) are read; another POLYLINE's VERTEX and SEQEND records
    // reach ParseEntities as entity types that are not read.
    if (type.Equals("POLYLINE") && (e.mFlags & 64)) return ParsePolyface(e, container, layer);
    if (type.Equals("INSERT")) {
        if (e.mName.IsEmpty()) return FailAt("an INSERT names its block (group code 2)");
        Insert insert{container,
                      0,
                      0,
                      KgeTVector(e.mCorner[0][0], e.mCorner[0][1], e.mCorner[0][2]),
                      KgeTVector(e.mScale[0], e.mScale[1], e.mScale[2]),
                      e.mRotation,
                      e.mColour,
                      layer};
        // The block name is copied into mNames, where BuildInsert and Cost take it from.
        insert.mNameStart = AddName(mNames, e.mName);
        insert.mNameLength = e.mName.mLength;
        if (insert.mNameStart < 0 || mInserts.Add(insert) < 0)
            return Fail(eUnidentifiedError, "Out of memory");
    }
    return true;  // other entities are not read
}

// The VERTEX records of a polyface mesh up to its SEQEND: positions (flags
// 64 and 128) first, then faces (flag 128 alone) of up to four indices from
// 1, negative for an invisible edge.
bool KFbxReaderDxf::ParsePolyface(const Entity& polyline, int container, int layer) {
    // Each polyface mesh is a new piece, made even if it ends with no faces.
    const int piece = mPieces.GetCount();
    if (mPieces.Add(Piece{container, true, 0}) < 0)
        return Fail(eUnidentifiedError, "Out of memory");
    // Vertex indices are local to this polyline, so its positions start from an empty list.
    mPolyVertices.SetCount(0);
    for (;;) {
        if (!NextPair()) return false;
        if (mPairs.Code() != 0) return FailAt("expected a VERTEX or SEQEND");
        KFbxTextSpan type = mPairs.Value();
        Entity v;
        if (!ReadEntity(v)) return false;
        // SEQEND's own codes have been read, so the next pair starts the next entity.
        if (type.Equals("SEQEND")) return true;
        if (!type.Equals("VERTEX")) return FailAt("a polyface mesh holds VERTEX records only");
        if (v.mFlags & 64) {
            KgeTVector p(v.mCorner[0][0], v.mCorner[0][1], v.mCorner[0][2]);
            if (mPolyVertices.Add(p) < 0) return Fail(eUnidentifiedError, "Out of memory");
            continue;
        }
        KgeTVector corners[4];
        int count = 0;
        // Zero indices are unused slots: 1, 2, 3, 0 make a triangle of positions 0, 1 and 2, and
        // -2 names position 1 with a hidden edge, the hiding not kept.
        for (int index : v.mIndex) {
            if (index == 0) continue;
            // Negating in 64 bits makes the most negative int 2147483647 after the -1, which then
            // fails the range check.
            int i = (index < 0 ? -int64_t(index) : index) - 1;
            // A face may only use positions defined before it.
            if (i < 0 || i >= mPolyVertices.GetCount())
                return FailAt("a polyface face refers to a vertex the mesh does not define");
            corners[count++] = mPolyVertices[i];
        }
        // A BYLAYER face takes the polyline's colour, which may itself be BYLAYER.
        int colour = v.mColour == kKFbxDxfByLayer ? polyline.mColour : v.mColour;
        // Faces of fewer than three corners are dropped.
        if (count >= 3 && !AddFace(piece, colour, layer, corners, count)) return false;
    }
}

// The corners are appended to mCorners and the face records where they start, so each face's
// corners are contiguous.
bool KFbxReaderDxf::AddFace(int piece, int colour, int layer, const KgeTVector* corners,
                            int count) {
    Face face{piece, colour, layer, mCorners.GetCount(), count};
    for (int i = 0; i < count; ++i)
        if (mCorners.Add(corners[i]) < 0) return Fail(eUnidentifiedError, "Out of memory");
    ++mPieces[piece].mFaces;
    return mFaces.Add(face) >= 0 || Fail(eUnidentifiedError, "Out of memory");
}

// Returns the name's offset in the pool, or -1 when room cannot be made; no terminator is stored,
// the caller keeps the length.
int KFbxReaderDxf::AddName(KFbxArray<char>& pool, KFbxTextSpan name) {
    int start = pool.GetCount();
    if (!pool.MakeRoom(name.mLength)) return -1;
    for (int i = 0; i < name.mLength; ++i) pool.Add(name.mData[i]);
    return start;
}

// The container of a layer or block name, made when new; -1 when memory runs out.
int KFbxReaderDxf::ContainerOf(KFbxTextSpan name, bool block) {
    KFbxNameIndex& index = block ? mBlockIndex : mLayerIndex;
    int found = index.Find(name);
    if (found >= 0) return found;
    // mFacePiece stays -1 until the container's first 3DFACE.
    Container c{AddName(mNames, name), name.mLength, block, KgeTVector(0, 0, 0), -1};
    int container = mContainers.GetCount();
    if (c.mNameStart < 0 || mContainers.Add(c) < 0 || !index.Add(name, container)) {
        Fail(eUnidentifiedError, "Out of memory");
        return -1;
    }
    return container;
}

// Building ---------------------------------------------------------------------------

// A counting sort: for each owner, its items in file order.
template <class Item, class OwnerOf>
bool GroupBy(const KFbxArray<Item>& items, int owners, OwnerOf ownerOf, KFbxArray<int>& first,
             KFbxArray<int>& order) {
    // first gets owners+1 entries; afterwards owner o's items are order[first[o]] up to
    // order[first[o+1]]. Owners 1, 0, 1 for items 0, 1, 2 give first = 0, 1, 3 and order = 1, 0,
    // 2.
    if (!first.SetCount(owners + 1, 0) || !order.SetCount(items.GetCount())) return false;
    // Counts land one slot up, at owner + 1, so the prefix sum turns first[o] into the start of
    // owner o.
    for (const Item& item : items) ++first[ownerOf(item) + 1];
    for (int i = 0; i < owners; ++i) first[i + 1] += first[i];
    // fill[o] counts owner o's items placed so far; items are taken in index order, so each group
    // keeps file order.
    KFbxArray<int> fill;
    if (!fill.SetCount(owners, 0)) return false;
    for (int i = 0; i < items.GetCount(); ++i) {
        int owner = ownerOf(items[i]);
        order[first[owner] + fill[owner]++] = i;
    }
    return true;
}

// Faces by piece, pieces by container, inserts by container; BuildContainer, BuildMesh and Cost
// walk these ranges.
bool KFbxReaderDxf::SortByOwner() {
    return GroupBy(
               mFaces, mPieces.GetCount(), [](const Face& f) { return f.mPiece; }, mFaceFirst,
               mFaceOrder) &&
           GroupBy(
               mPieces, mContainers.GetCount(), [](const Piece& p) { return p.mContainer; },
               mPieceFirst, mPieceOrder) &&
           GroupBy(
               mInserts, mContainers.GetCount(), [](const Insert& i) { return i.mContainer; },
               mInsertFirst, mInsertOrder);
}

bool KFbxReaderDxf::Build(KFbxScene& scene) {
    // Every container's cost is set to -1, unknown, before Cost runs.
    if (!SortByOwner() || !mCost.SetCount(0) || !mCost.SetCount(mContainers.GetCount(), -1) ||
        !mHeight.SetCount(mContainers.GetCount(), 0))
        return Fail(eUnidentifiedError, "Out of memory");
    // 64 per face with a floor: 100000 faces give 6400000, 1000 faces give kMinBudget.
    mBudget = 64 * int64_t(mFaces.GetCount());
    if (mBudget < kMinBudget) mBudget = kMinBudget;
    // What the inserts would build is known before anything is built.
    int64_t total = 0;
    // Blocks are costed only through inserts reached from layers, so a block no layer reaches is
    // never costed nor built. Building then spends the same mBudget, so a total within it bounds
    // the spending checks in BuildInsert and BuildMesh as well.
    for (int c = 0; c < mContainers.GetCount(); ++c) {
        int height = 0;
        int64_t cost = mContainers[c].mBlock ? 0 : Cost(c, height);
        if (cost < 0) return false;
        if ((total += cost) > mBudget)
            return Fail(eFileCorrupted, "Inserts of blocks would build too many faces and nodes");
    }
    for (int c = 0; c < mContainers.GetCount(); ++c) {
        const Container& container = mContainers[c];
        if (container.mBlock) continue;
        // Owner c's items lie between first[c] and first[c+1].
        bool used = mPieceFirst[c + 1] > mPieceFirst[c] || mInsertFirst[c + 1] > mInsertFirst[c];
        if (!used) continue;  // a layer only named by entities inside blocks
        KString name = NameAt(mNames, container.mNameStart, container.mNameLength).ToString();
        KFbxNode* node = GetSdkManager().CreateKFbxNode(name.Buffer());
        if (!node || !scene.GetRootNode()->AddChild(node))
            return Fail(eUnidentifiedError, "Out of memory");
        // A layer has no enclosing insert: BYBLOCK resolves to white, nothing is subtracted, and
        // inserts start at depth 0.
        if (!BuildContainer(scene, *node, c, kKFbxDxfWhite, KgeTVector(0, 0, 0), 0)) return false;
        if (!Step()) return false;
    }
    return true;
}

bool KFbxReaderDxf::BuildContainer(KFbxScene& scene, KFbxNode& node, int container, int byBlock,
                                   const KgeTVector& base, int depth) {
    KFbxSdkManager& manager = GetSdkManager();
    // Pieces in file order; a polyface gets its own child named after the node plus " mesh", while
    // the container's one 3DFACE piece puts its mesh on the node itself.
    for (int k = mPieceFirst[container]; k < mPieceFirst[container + 1]; ++k) {
        const int piece = mPieceOrder[k];
        KFbxNode* target = &node;
        if (mPieces[piece].mPolyface) {
            KString name = node.GetNameOnly() + " mesh";
            target = manager.CreateKFbxNode(name.Buffer());
            if (!target || !node.AddChild(target)) return Fail(eUnidentifiedError, "Out of memory");
        }
        if (!BuildMesh(scene, *target, piece, byBlock, base)) return false;
    }
    // A node left without a mesh gets a null attribute.
    if (!node.GetNodeAttribute()) {
        KFbxNull* null = manager.CreateKFbxNull();
        if (!null) return Fail(eUnidentifiedError, "Out of memory");
        node.SetNodeAttribute(null);
    }
    // Inserts become children of the node after its meshes.
    for (int k = mInsertFirst[container]; k < mInsertFirst[container + 1]; ++k)
        if (!BuildInsert(scene, node, mInserts[mInsertOrder[k]], byBlock, depth)) return false;
    return true;
}

bool KFbxReaderDxf::BuildInsert(KFbxScene& scene, KFbxNode& parent, const Insert& insert,
                                int byBlock, int depth) {
    // Cost has already rejected missing blocks reached from layers; the name is looked up again
    // here.
    KFbxTextSpan name = NameAt(mNames, insert.mNameStart, insert.mNameLength);
    int block = mBlockIndex.Find(name);
    KString text = name.ToString();
    if (block < 0) {
        KString detail = KString::Format(
            "An INSERT names the block %s, which the file does not define", text.Buffer());
        return Fail(eFileCorrupted, detail.Buffer());
    }
    if (depth >= kMaxDepth)
        return Fail(eFileCorrupted,
                    "Blocks insert blocks more than 16 levels deep (or insert themselves)");
    // Each insert node spends one unit of the budget.
    if (--mBudget < 0) return Fail(eFileCorrupted, "Inserts of blocks would build too many nodes");
    KFbxNode* node = GetSdkManager().CreateKFbxNode(text.Buffer());
    if (!node || !parent.AddChild(node)) return Fail(eUnidentifiedError, "Out of memory");
    // The insert's point, its rotation as the Z component and its scales become the node's default
    // transform.
    node->SetDefaultT(insert.mPoint);
    node->SetDefaultR(KgeTVector(0, 0, insert.mRotation));
    node->SetDefaultS(insert.mScale);
    // The insert's resolved colour is what BYBLOCK means inside it: a BYBLOCK insert within a
    // block inserted with colour 3 passes 3 on.
    int colour = ResolveColour(insert.mColour, insert.mLayer, byBlock);
    return BuildContainer(scene, *node, block, colour, mContainers[block].mBase, depth + 1);
}

// The faces and insert nodes a container builds, its blocks' content
// included; -1 (with the error set) for a block that is missing or inserts
// itself, or inserts nested too deep. Counts stop growing past the budget.
int64_t KFbxReaderDxf::Cost(int container, int& height) {
    // A block inserted many times is costed once and its cost added per insert: 1000 inserts of a
    // 500-face block add 1000 × 501.
    if (mCost[container] >= 0) {
        height = mHeight[container];
        return mCost[container];
    }
    // -2 means this block's cost is still being computed further up the recursion, so the block
    // inserts itself.
    if (mCost[container] == -2)
        return Fail(eFileCorrupted,
                    "Blocks insert blocks more than 16 levels deep (or insert themselves)"),
               -1;
    mCost[container] = -2;
    int64_t cost = 0;
    height = 0;
    // Each face of the container's pieces counts one.
    for (int k = mPieceFirst[container]; k < mPieceFirst[container + 1]; ++k)
        cost += mPieces[mPieceOrder[k]].mFaces;
    for (int k = mInsertFirst[container]; k < mInsertFirst[container + 1]; ++k) {
        const Insert& insert = mInserts[mInsertOrder[k]];
        KFbxTextSpan name = NameAt(mNames, insert.mNameStart, insert.mNameLength);
        int block = mBlockIndex.Find(name);
        if (block < 0) {
            KString detail =
                KString::Format("An INSERT names the block %s, which the file does not define",
                                name.ToString().Buffer());
            return Fail(eFileCorrupted, detail.Buffer()), -1;
        }
        int below = 0;
        int64_t inner = Cost(block, below);
        if (inner < 0) return -1;
        // The height is one more than the tallest block below: layer inserts A, A inserts B, B
        // inserts nothing gives B 0, A 1, the layer 2.
        if (below + 1 > height) height = below + 1;
        if (height > kMaxDepth)
            return Fail(eFileCorrupted,
                        "Blocks insert blocks more than 16 levels deep (or insert themselves)"),
                   -1;
        cost += 1 + inner;
        // Capping at mBudget + 1 keeps the sums from overflowing however deep inserts multiply,
        // and is still enough for Build to fail.
        if (cost > mBudget) cost = mBudget + 1;
    }
    mCost[container] = cost;
    mHeight[container] = height;
    return cost;
}

// BYBLOCK takes the enclosing insert's already resolved colour; BYLAYER takes the layer table's,
// white when the layer has none or 0; a negative colour is made positive and one outside 1 to 255
// becomes white, so -5 gives 5 and 300 gives white.
int KFbxReaderDxf::ResolveColour(int colour, int layer, int byBlock) const {
    if (colour == kKFbxDxfByBlock) return byBlock;
    if (colour == kKFbxDxfByLayer) {
        const Container& c = mContainers[layer];
        int layerColour = mLayerColours.Find(NameAt(mNames, c.mNameStart, c.mNameLength));
        colour = layerColour > 0 ? layerColour : kKFbxDxfWhite;
    }
    if (colour < 0) colour = -colour;
    return colour >= 1 && colour <= 255 ? colour : kKFbxDxfWhite;
}

KFbxMaterial* KFbxReaderDxf::MaterialOf(KFbxScene& scene, int colour) {
    // A reference into the cache, so a new material stays stored for later meshes.
    KFbxMaterial*& material = mColourMaterials[colour];
    if (!material) {
        KString name = KString::Format("Colour %d", colour);
        material = GetSdkManager().CreateKFbxMaterial(name.Buffer());
        if (!material) return nullptr;
        // The diffuse colour comes from KFbxDxfColour for the index; the material is added to the
        // scene once.
        KgeRGBVector c = KFbxDxfColour(colour);
        material->SetDiffuse(c[0], c[1], c[2]);
        scene.AddMaterial(material);
    }
    return material;
}

// A well-mixed hash of a position's bits (coordinates are often whole
// numbers, whose low bits are all zero).
uint64_t PositionHash(const KgeTVector& p) {
    auto mix = [](uint64_t x) {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    uint64_t bits[3];
    // Hashes the raw bits of the three coordinates; -0 and 0 have different bits, hence the + 0.0
    // in BuildMesh.
    memcpy(bits, p.mData, sizeof bits);
    return mix(mix(mix(bits[0]) ^ bits[1]) ^ bits[2]);
}

// Exact comparison with no tolerance: only equal coordinates weld.
bool SamePosition(const KgeTVector& a, const KgeTVector& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A mesh of the piece's faces, corners at equal positions welded into one
// control point through a hash table of positions.
bool KFbxReaderDxf::BuildMesh(KFbxScene& scene, KFbxNode& node, int piece, int byBlock,
                              const KgeTVector& base) {
    // The piece's faces in file order, from SortByOwner's grouping.
    const int* faces = mFaceOrder.GetArray() + mFaceFirst[piece];
    const int count = mFaceFirst[piece + 1] - mFaceFirst[piece];
    int corners = 0;
    for (int f = 0; f < count; ++f) corners += mFaces[faces[f]].mCount;
    // The faces are spent from the budget before the mesh is made.
    if ((mBudget -= count) < 0)
        return Fail(eFileCorrupted, "Inserts of blocks would build too many faces");
    // A power of two at least twice the corner count, minimum 16: 100 corners give 256. At most
    // corners points are stored, so the table stays at most half full and probing always reaches
    // an empty slot.
    int size = 16;
    while (size < 2 * corners) size *= 2;
    KFbxMesh* mesh = GetSdkManager().CreateKFbxMesh();
    // mWeld is emptied and refilled with -1, marking every slot empty.
    if (!mesh || !mWeld.SetCount(0) || !mWeld.SetCount(size, -1) ||
        !mesh->ReserveControlPoints(corners) || !mesh->ReservePolygons(count, corners))
        return Fail(eUnidentifiedError, "Out of memory");
    node.SetNodeAttribute(mesh);
    int points = 0;
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        if (!mesh->BeginPolygon()) return Fail(eUnidentifiedError, "Out of memory");
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k) {
            // Positions are taken relative to the base point, so a block's base point lands at its
            // insert node's origin.
            const KgeTVector& c = mCorners[k];
            // Adding 0 turns -0 into 0, so that equal positions hash alike.
            KgeTVector p(c[0] - base[0] + 0.0, c[1] - base[1] + 0.0, c[2] - base[2] + 0.0);
            // The mask works because size is a power of two.
            int slot = int(PositionHash(p) & uint64_t(size - 1));
            const KgeTVector* existing = mesh->GetControlPoints();
            // Linear probing: the next slot, wrapping to 0, until an empty slot or the same
            // position.
            while (mWeld[slot] >= 0 && !SamePosition(existing[mWeld[slot]], p))
                slot = (slot + 1) & (size - 1);
            // A new position becomes the next control point; an equal one reuses the index stored
            // in its slot.
            if (mWeld[slot] < 0) {
                mWeld[slot] = points++;
                if (!mesh->SetControlPointAt(p, mWeld[slot]))
                    return Fail(eUnidentifiedError, "Out of memory");
            }
            if (!mesh->AddPolygon(mWeld[slot])) return Fail(eUnidentifiedError, "Out of memory");
        }
    }
    // Materials are filled only when the materials option is on.
    return !mMaterials || FillMaterials(scene, *mesh, faces, count, byBlock);
}

bool KFbxReaderDxf::FillMaterials(KFbxScene& scene, KFbxMesh& mesh, const int* faces, int count,
                                  int byBlock) {
    // Per mesh, colour to material index on this mesh, -1 until the colour is first used; 256
    // entries cover colours 1 to 255.
    int local[256];
    for (int& l : local) l = -1;
    if (!mesh.InitMaterialIndices(KFbxLayerElement::eBY_POLYGON)) return false;
    KFbxArray<int>* indices = mesh.GetMaterialIndices();
    if (!indices || !indices->Reserve(count)) return Fail(eUnidentifiedError, "Out of memory");
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        // BYBLOCK and BYLAYER are resolved here, so equal resolved colours share one material.
        int colour = ResolveColour(face.mColour, face.mLayer, byBlock);
        if (local[colour] < 0) {
            KFbxMaterial* material = MaterialOf(scene, colour);
            if (!material || (local[colour] = mesh.AddMaterial(material)) < 0)
                return Fail(eUnidentifiedError, "Out of memory");
        }
        indices->Add(local[colour]);
    }
    return true;
}

}  // namespace

// Makes the reader with KNew; the caller gets it as a KFbxReader.
KFbxReader* KFbxCreateReaderDxf(KFbxSdkManager& manager) {
    return KNew<KFbxReaderDxf>(manager);
}
