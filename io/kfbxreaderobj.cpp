// The OBJ reader: one pass over the mapped file collects the values and the
// faces in flat arrays (each face a record, each corner three indices), then
// every node's mesh is built from its faces. See io/kfbxobj.h for the mapping.
#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxobj.h"
#include "io/kfbxobjinternal.h"
#include "io/kfbxreader.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace {

// Cancellation is polled only on lines whose number is a multiple of this (65536), so the progress
// check costs little on large files.
constexpr int kLinesPerCancelCheck = 1 << 16;

// One face corner as parsed; the indices are already 0-based, but a positive one may still lie
// beyond the values read so far until CheckCorners tests it.
struct Corner {
    int mV, mT, mN;  // 0-based; -1 when the corner has none
};

// Each face keeps at least three corners: shorter `f` statements are dropped in ParseFace. Its
// corners are mCorners[mStart] through mCorners[mStart + mCount - 1].
struct Face {
    int mNode;
    int mMaterial;  // entry of the material names, or -1
    // The `s` number in force when the face was read; 0 stands for off.
    int mSmoothing;
    int mStart;  // first corner
    int mCount;
};

// A node to be made in Build. A parent is always a record created earlier, or -1, so Build can
// find the parent's node already made. mFaces counts the node's surviving faces and decides
// between a mesh and a null.
struct NodeRecord {
    int mParent;  // record, or -1 for the root
    // Span of the name in mNodeNames, which packs the names with no separators.
    int mNameStart, mNameLength;
    int mFaces;
};

// Read runs Parse over the whole file first, then Build. Every array below is filled by Parse and
// read by Build; the stamp arrays are used only while building.
class KFbxReaderObj final : public KFbxTextReader {
  public:
    explicit KFbxReaderObj(KFbxSdkManager& manager) : KFbxTextReader(manager) {}

    bool Read(KFbxScene& scene, KStreamOptions* options) override;

  private:
    bool FailAt(const char* what);
    bool Parse();
    bool ParseLine(KFbxTextSpan keyword);
    bool ParseValues(KFbxTextSpan keyword);
    bool ParseFace();
    bool ParseCorner(KFbxTextSpan token, Corner& corner);
    bool ResolveIndex(int value, int count, int& index);
    bool StartNode(KFbxTextSpan name, bool group);
    bool UseMaterial(KFbxTextSpan name);
    bool Build(KFbxScene& scene);
    bool AddNull(KFbxNode& node);
    bool BuildMesh(KFbxScene& scene, KFbxNode& node, int record, const int* faces, int count);
    bool FillMesh(KFbxMesh& mesh, const int* faces, int count);
    bool FillMaterials(KFbxScene& scene, KFbxMesh& mesh, const int* faces, int count);
    KFbxObjMaterialLibrary::Entry* EntryOf(KFbxScene& scene, int material);
    bool CheckCorners(const int* faces, int count, bool& uvs, bool& normals);
    bool FillPoints(KFbxMesh& mesh, const int* faces, int count, int stamp);
    bool FillUVs(KFbxMesh& mesh, const int* faces, int count, int stamp);
    bool FillNormals(KFbxMesh& mesh, const int* faces, int count);
    bool FillMaps(KFbxMesh& mesh, const int* faces, int count);
    bool FillSmoothing(KFbxMesh& mesh, const int* faces, int count);
    KFbxTextSpan NameOf(const KFbxArray<char>& pool, int start, int length) const {
        return KFbxTextSpan{pool.GetArray() + start, length};
    }
    void Clear();

    // Its line number is what FailAt reports, so it must stay on the line being parsed.
    KFbxTextCursor mCursor;

    KFbxArray<KgeTVector> mPositions;
    KFbxArray<KFbxVector2> mUVs;
    KFbxArray<KgeTVector> mNormals;
    KFbxArray<Corner> mCorners;
    KFbxArray<Face> mFaces;
    KFbxArray<NodeRecord> mNodes;
    KFbxArray<char> mNodeNames;
    KFbxNameIndex mNodeIndex;  // "parent/name" of each record
    KFbxArray<char> mMaterialNames;
    KFbxArray<int> mMaterialSpans;  // start, length per entry
    KFbxNameIndex mMaterialIndex;
    KFbxObjMaterialLibrary mLibrary;

    KFbxArray<KFbxObjMaterialLibrary::Entry*> mMaterialEntries;  // per name, once looked up
    // A stamp is a node record number. Each record is built only once, so a stamp that differs
    // from the current record means the position is new to this mesh, and the arrays never need
    // clearing between meshes.
    KFbxArray<int> mStamp, mLocal;  // per position: node that last used it, its control point
    KFbxArray<int> mUVStamp, mUVLocal;
    KFbxArray<int> mMaterialStamp, mMaterialLocal;
    // Taken from the options in Read; when false, FillMaterials and FillMaps do nothing.
    bool mMaterials = true;
    int mObject = -1;  // record of the current `o`
    int mNode = -1;    // record faces go to
    int mMaterial = -1;
    int mSmoothing = 0;
    // Set once any nonzero `s` appears anywhere in the file; only then does any mesh get a polygon
    // group element.
    bool mAnySmoothing = false;
};

bool KFbxReaderObj::FailAt(const char* what) {
    KString detail = KString::Format("Line %d: %s", mCursor.GetLineNumber(), what);
    return Fail(eFileCorrupted, detail.Buffer());
}

// BeginRead gives no options on failure, and the read stops there. The library is reset with this
// read's path and option flags before parsing starts.
bool KFbxReaderObj::Read(KFbxScene& scene, KStreamOptions* options) {
    KStreamOptionsFbx* fbxOptions = BeginRead(options, "OBJ");
    if (!fbxOptions) return false;
    mMaterials = fbxOptions->GetOption(KStreamOptionsFbx::eMaterials);
    mLibrary.Reset(GetSdkManager(), mPath.Buffer(), mMaterials,
                   fbxOptions->GetOption(KStreamOptionsFbx::eTextures));
    // Cleared before so nothing from an earlier read carries over, and again afterwards whatever
    // the outcome; progress is ended in either case.
    Clear();
    bool ok = Parse() && Step() && Build(scene);
    KProgress::Get().End();
    Clear();
    return ok;
}

// Parsing ----------------------------------------------------------------------------

bool KFbxReaderObj::Parse() {
    // The whole file is parsed in place from its mapped bytes; spans point into it and are not
    // copied.
    const char* start = reinterpret_cast<const char*>(mFile.GetData());
    mCursor = KFbxTextCursor(start, size_t(mFile.GetSize()));
    // One progress step per mebibyte of input (1 << 20 bytes), measured by the cursor's offset.
    size_t nextStep = size_t(1) << 20;
    while (mCursor.NextLine()) {
        KFbxTextSpan keyword = mCursor.Token();
        // Blank lines and lines whose first token starts with '#' are skipped.
        if (!keyword.IsEmpty() && keyword.mData[0] != '#' && !ParseLine(keyword)) return false;
        if (mCursor.GetLineNumber() % kLinesPerCancelCheck == 0 && KProgress::Get().IsCancelled())
            return Fail(eUnidentifiedError, "Operation canceled");
        if (mCursor.GetOffset(start) >= nextStep) {
            nextStep += size_t(1) << 20;
            if (!Step()) return false;
        }
    }
    return true;
}

// Any keyword that starts with 'v' goes to ParseValues, which ignores the ones it does not know.
bool KFbxReaderObj::ParseLine(KFbxTextSpan keyword) {
    if (keyword.mData[0] == 'v') return ParseValues(keyword);
    if (keyword.Equals("f")) return ParseFace();
    // `o` takes the rest of the line as its name, so the name may contain spaces; `g` takes only
    // its first token, and further group names on the line are ignored.
    if (keyword.Equals("o")) return StartNode(mCursor.Rest(), false);
    if (keyword.Equals("g")) return StartNode(mCursor.Token(), true);
    if (keyword.Equals("usemtl")) return UseMaterial(mCursor.Rest());
    if (keyword.Equals("mtllib")) {
        // Each token names an MTL file. The first that fails to load stops the whole read.
        for (KFbxTextSpan name = mCursor.Token(); !name.IsEmpty(); name = mCursor.Token())
            if (!mLibrary.Load(name, GetError())) return false;
        return true;
    }
    if (keyword.Equals("s")) {
        KFbxTextSpan value = mCursor.Token();
        // "off" in any case, or no value, means group 0. A negative or non-numeric value fails the
        // read.
        if (value.EqualsNoCase("off") || value.IsEmpty())
            mSmoothing = 0;
        else if (!KFbxParseInt(value, mSmoothing) || mSmoothing < 0)
            return FailAt("a smoothing group is a number or off");
        mAnySmoothing = mAnySmoothing || mSmoothing != 0;
        return true;
    }
    return true;  // other statements (l, p, curves, ...) carry no surface
}

// Values go to flat arrays in file order; face indices refer to them by position.
bool KFbxReaderObj::ParseValues(KFbxTextSpan keyword) {
    double x = 0, y = 0, z = 0;
    if (keyword.Equals("v")) {
        if (!mCursor.Double(x) || !mCursor.Double(y) || !mCursor.Double(z))
            return FailAt("a vertex needs three coordinates");
        return mPositions.Add(KgeTVector(x, y, z)) >= 0 ||
               Fail(eUnidentifiedError, "Out of memory");
    }
    if (keyword.Equals("vt")) {
        if (!mCursor.Double(x)) return FailAt("a texture coordinate needs a value");
        // A `vt` with a single value keeps v at 0; anything after the second value is not read.
        if (!mCursor.AtLineEnd() && !mCursor.Double(y))
            return FailAt("a texture coordinate is a number");
        return mUVs.Add(KFbxVector2(x, y)) >= 0 || Fail(eUnidentifiedError, "Out of memory");
    }
    if (keyword.Equals("vn")) {
        if (!mCursor.Double(x) || !mCursor.Double(y) || !mCursor.Double(z))
            return FailAt("a normal needs three coordinates");
        return mNormals.Add(KgeTVector(x, y, z, 1.0)) >= 0 ||
               Fail(eUnidentifiedError, "Out of memory");
    }
    return true;  // vp (curve parameters) is not read
}

// A positive index is only made 0-based here, since it may point forward; CheckCorners tests it
// after the whole file is read.
bool KFbxReaderObj::ResolveIndex(int value, int count, int& index) {
    if (value > 0) {
        index = value - 1;  // checked against the final count when building
        return true;
    }
    // A negative index counts back from the values read so far: with count 10, -1 gives 9 and -10
    // gives 0, while -11 fails. The negation is done in 64 bits so INT_MIN cannot overflow.
    if (value < 0 && -int64_t(value) <= count) {
        index = count + value;
        return true;
    }
    return FailAt(value == 0 ? "indices count from 1 (0 is not an index)"
                             : "a negative index goes back beyond the first value");
}

// Splits on '/': "7//3" gives the parts "7", "" and "3", so the texture index stays -1. A third
// slash fails.
bool KFbxReaderObj::ParseCorner(KFbxTextSpan token, Corner& corner) {
    corner = Corner{-1, -1, -1};
    KFbxTextSpan parts[3];
    int part = 0;
    parts[0].mData = token.mData;
    for (int i = 0; i < token.mLength; ++i) {
        if (token.mData[i] != '/') {
            ++parts[part].mLength;
        } else if (++part == 3) {
            return FailAt("a face corner has at most three indices");
        } else {
            parts[part].mData = token.mData + i + 1;
        }
    }
    int value = 0;
    int* targets[3] = {&corner.mV, &corner.mT, &corner.mN};
    // Counts are taken now, so negative indices resolve against the values defined before this
    // line.
    const int counts[3] = {mPositions.GetCount(), mUVs.GetCount(), mNormals.GetCount()};
    static const char* const kNotNumbers[3] = {"a face corner starts with a vertex index",
                                               "a texture coordinate index is a number",
                                               "a normal index is a number"};
    for (int i = 0; i < 3; ++i) {
        // Only the texture and normal parts may be empty; an empty vertex part fails as not a
        // number.
        if (i > 0 && parts[i].IsEmpty()) continue;
        if (!KFbxParseInt(parts[i], value)) return FailAt(kNotNumbers[i]);
        if (!ResolveIndex(value, counts[i], *targets[i])) return false;
    }
    return true;
}

bool KFbxReaderObj::ParseFace() {
    // A face before any `o` or `g` starts a node named after the file.
    if (mNode < 0 && !StartNode(KFbxTextSpan{}, false)) return false;
    Face face{mNode, mMaterial, mSmoothing, mCorners.GetCount(), 0};
    for (KFbxTextSpan token = mCursor.Token(); !token.IsEmpty(); token = mCursor.Token()) {
        Corner corner;
        if (!ParseCorner(token, corner)) return false;
        if (mCorners.Add(corner) < 0) return Fail(eUnidentifiedError, "Out of memory");
        ++face.mCount;
    }
    // Truncating mCorners back to mStart removes this face's corners, so mCorners holds only the
    // corners of kept faces.
    if (face.mCount < 3) {  // a point or a line: no surface
        mCorners.SetCount(face.mStart);
        return true;
    }
    ++mNodes[mNode].mFaces;
    return mFaces.Add(face) >= 0 || Fail(eUnidentifiedError, "Out of memory");
}

// A node record for an `o` (under the root) or a `g` (under the current
// object); a name met again under the same parent picks its record up again.
// An empty name stands for the file's own name.
bool KFbxReaderObj::StartNode(KFbxTextSpan name, bool group) {
    // Keeps the file-name buffer alive while `name` points into it.
    KString fallback;
    if (name.IsEmpty()) {
        fallback = KFbxObjBaseName(mPath.Buffer(), false);
        name = KFbxTextSpan{fallback.Buffer(), fallback.GetLen()};
    }
    // A `g` goes under the current `o`, or under the root when no `o` has been seen yet.
    const int parent = group ? mObject : -1;
    // The key joins the parent record and the name: "-1/body" for an `o`, "3/body" for a group
    // under record 3. This keeps the same name apart under different parents.
    KString key = KString::Format("%d/", parent);
    key.Append(name.mData, name.mLength);
    KFbxTextSpan keySpan{key.Buffer(), key.GetLen()};
    int record = mNodeIndex.Find(keySpan);
    if (record < 0) {
        record = mNodes.GetCount();
        NodeRecord r{parent, mNodeNames.GetCount(), name.mLength, 0};
        // Room is made first so that the character adds below need no check.
        if (!mNodeNames.MakeRoom(name.mLength) || mNodes.Add(r) < 0 ||
            !mNodeIndex.Add(keySpan, record))
            return Fail(eUnidentifiedError, "Out of memory");
        for (int i = 0; i < name.mLength; ++i) mNodeNames.Add(name.mData[i]);
    }
    // A `g` never changes the current object, so later groups still go under the same `o`.
    if (!group) mObject = record;
    mNode = record;
    return true;
}

// Names are interned: a name seen before gets its old entry back. A new name's entry is the number
// of pairs in mMaterialSpans, so the third distinct name gets 2 and its span sits at positions 4
// and 5.
bool KFbxReaderObj::UseMaterial(KFbxTextSpan name) {
    mMaterial = mMaterialIndex.Find(name);
    if (mMaterial >= 0) return true;
    mMaterial = mMaterialSpans.GetCount() / 2;
    int start = mMaterialNames.GetCount();
    if (!mMaterialNames.MakeRoom(name.mLength) || mMaterialSpans.Add(start) < 0 ||
        mMaterialSpans.Add(name.mLength) < 0 || !mMaterialIndex.Add(name, mMaterial))
        return Fail(eUnidentifiedError, "Out of memory");
    for (int i = 0; i < name.mLength; ++i) mMaterialNames.Add(name.mData[i]);
    return true;
}

// Building ---------------------------------------------------------------------------

bool KFbxReaderObj::Build(KFbxScene& scene) {
    KFbxSdkManager& manager = GetSdkManager();
    // The faces of each node together, in file order: a counting sort.
    KFbxArray<int> first, order;
    // Counting sort: first[n] is where node n's faces start in `order`. For face counts 2, 0 and
    // 3, first is 0, 2, 2, 5.
    if (!first.SetCount(mNodes.GetCount() + 1, 0) || !order.SetCount(mFaces.GetCount()))
        return Fail(eUnidentifiedError, "Out of memory");
    for (int n = 0; n < mNodes.GetCount(); ++n) first[n + 1] = first[n] + mNodes[n].mFaces;
    {
        KFbxArray<int> fill;
        if (!fill.SetCount(mNodes.GetCount(), 0)) return Fail(eUnidentifiedError, "Out of memory");
        // Faces are visited in ascending order, so each node's faces keep their file order.
        for (int f = 0; f < mFaces.GetCount(); ++f) {
            int n = mFaces[f].mNode;
            order[first[n] + fill[n]++] = f;
        }
    }
    KFbxArray<KFbxNode*> nodes;
    if (!nodes.SetCount(mNodes.GetCount(), nullptr))
        return Fail(eUnidentifiedError, "Out of memory");
    // Records are made in creation order, so nodes[r.mParent] already exists when a child needs
    // it.
    for (int n = 0; n < mNodes.GetCount(); ++n) {
        const NodeRecord& r = mNodes[n];
        KString name = NameOf(mNodeNames, r.mNameStart, r.mNameLength).ToString();
        KFbxNode* node = nodes[n] = manager.CreateKFbxNode(name.Buffer());
        KFbxNode* parent = r.mParent < 0 ? scene.GetRootNode() : nodes[r.mParent];
        if (!node || !parent->AddChild(node)) return Fail(eUnidentifiedError, "Out of memory");
        bool ok = r.mFaces > 0 ? BuildMesh(scene, *node, n, order.GetArray() + first[n], r.mFaces)
                               : AddNull(*node);
        // A failure that set no error of its own, such as a failed allocation inside the SDK, is
        // reported as out of memory.
        if (!ok && !GetError().HasError()) Fail(eUnidentifiedError, "Out of memory");
        if (!ok) return false;
        if (!Step()) return false;
    }
    return true;
}

bool KFbxReaderObj::AddNull(KFbxNode& node) {
    KFbxNull* null = GetSdkManager().CreateKFbxNull();
    if (!null) return false;
    node.SetNodeAttribute(null);
    return true;
}

// The record number is the stamp for FillPoints and FillUVs. The order matters: CheckCorners must
// come first because the fills index arrays without checks. FillPoints makes the polygons whose
// corner count FillUVs and FillNormals reserve. FillMaterials fills the entries that FillMaps
// reads.
bool KFbxReaderObj::BuildMesh(KFbxScene& scene, KFbxNode& node, int record, const int* faces,
                              int count) {
    KFbxMesh* mesh = GetSdkManager().CreateKFbxMesh();
    if (!mesh) return false;
    node.SetNodeAttribute(mesh);
    bool uvs = false, normals = false;
    return CheckCorners(faces, count, uvs, normals) && FillPoints(*mesh, faces, count, record) &&
           (!uvs || FillUVs(*mesh, faces, count, record)) &&
           (!normals || FillNormals(*mesh, faces, count)) &&
           (!mMaterials || FillMaterials(scene, *mesh, faces, count)) &&
           FillMaps(*mesh, faces, count) && (!mAnySmoothing || FillSmoothing(*mesh, faces, count));
}

// mLibrary is not touched here; Read resets it.
void KFbxReaderObj::Clear() {
    mPositions.SetCount(0);
    mUVs.SetCount(0);
    mNormals.SetCount(0);
    mCorners.SetCount(0);
    mFaces.SetCount(0);
    mNodes.SetCount(0);
    mNodeNames.SetCount(0);
    mNodeIndex.Clear();
    mMaterialNames.SetCount(0);
    mMaterialSpans.SetCount(0);
    mMaterialIndex.Clear();
    mMaterialEntries.SetCount(0);
    mStamp.SetCount(0);
    mLocal.SetCount(0);
    mUVStamp.SetCount(0);
    mUVLocal.SetCount(0);
    mMaterialStamp.SetCount(0);
    mMaterialLocal.SetCount(0);
    mObject = mNode = mMaterial = -1;
    mSmoothing = 0;
    mAnySmoothing = false;
}

// Every index of the node's faces within what the file defines (positive
// indices may point forward, so they are checked once all is read).
bool KFbxReaderObj::CheckCorners(const int* faces, int count, bool& uvs, bool& normals) {
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k) {
            const Corner& c = mCorners[k];
            if (c.mV >= mPositions.GetCount() || c.mT >= mUVs.GetCount() ||
                c.mN >= mNormals.GetCount()) {
                KString detail = KString::Format(
                    "A face refers to a value the file does not define (vertex %d of %d, texture "
                    "coordinate %d of %d, normal %d of %d)",
                    c.mV + 1, mPositions.GetCount(), c.mT + 1, mUVs.GetCount(), c.mN + 1,
                    mNormals.GetCount());
                return Fail(eFileCorrupted, detail.Buffer());
            }
            uvs = uvs || c.mT >= 0;
            normals = normals || c.mN >= 0;
        }
    }
    return true;
}

// Gives `index` the next local number when the node `stamp` meets it first.
inline int LocalOf(KFbxArray<int>& stamps, KFbxArray<int>& locals, int index, int stamp,
                   int& next) {
    if (stamps[index] != stamp) {
        stamps[index] = stamp;
        locals[index] = next++;
    }
    return locals[index];
}

bool KFbxReaderObj::FillPoints(KFbxMesh& mesh, const int* faces, int count, int stamp) {
    const int n = mPositions.GetCount();
    // Sized on the first mesh only, because the position count is fixed once parsing ends. The -1
    // fill never matches a record number.
    if ((mStamp.GetCount() != n && (!mStamp.SetCount(n, -1) || !mLocal.SetCount(n, 0))))
        return false;
    int points = 0, corners = 0;
    // The first pass numbers the control points in order of first use and counts the corners, so
    // the mesh can be sized before any polygon is added.
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        corners += face.mCount;
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k)
            LocalOf(mStamp, mLocal, mCorners[k].mV, stamp, points);
    }
    if (!mesh.InitControlPoints(points) || !mesh.ReservePolygons(count, corners)) return false;
    KgeTVector* out = mesh.GetControlPoints();
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        if (!mesh.BeginPolygon()) return false;
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k) {
            int v = mCorners[k].mV, local = mLocal[v];
            // A shared position is written once for each corner that uses it, always with the same
            // value.
            out[local] = mPositions[v];
            if (!mesh.AddPolygon(local)) return false;
        }
    }
    return true;
}

bool KFbxReaderObj::FillUVs(KFbxMesh& mesh, const int* faces, int count, int stamp) {
    const int n = mUVs.GetCount();
    if (mUVStamp.GetCount() != n && (!mUVStamp.SetCount(n, -1) || !mUVLocal.SetCount(n, 0)))
        return false;
    KFbxLayerElementUV* element = mesh.GetLayer(0)->CreateUVs();
    if (!element) return false;
    element->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    KFbxArray<KFbxVector2>& direct = element->GetDirectArray();
    KFbxArray<int>& indices = element->GetIndexArray();
    if (!indices.Reserve(mesh.GetPolygonVertexCount())) return false;
    int next = 0;
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k) {
            int t = mCorners[k].mT;
            // Corners without a UV get index -1.
            int local = t < 0 ? -1 : LocalOf(mUVStamp, mUVLocal, t, stamp, next);
            // local equals the direct array's count only when LocalOf has just given a new number,
            // so the direct array grows in first-use order and holds each UV once per mesh.
            if (local == direct.GetCount() && direct.Add(mUVs[t]) < 0) return false;
            indices.Add(local);
        }
    }
    return true;
}

// One normal per corner, with no sharing; a corner without a normal gets (0, 0, 0, 1).
bool KFbxReaderObj::FillNormals(KFbxMesh& mesh, const int* faces, int count) {
    KFbxLayerElementNormal* element = mesh.GetLayer(0)->CreateNormals();
    if (!element) return false;
    element->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
    element->SetReferenceMode(KFbxLayerElement::eDIRECT);
    KFbxArray<KgeTVector>& direct = element->GetDirectArray();
    if (!direct.Reserve(mesh.GetPolygonVertexCount())) return false;
    for (int f = 0; f < count; ++f) {
        const Face& face = mFaces[faces[f]];
        for (int k = face.mStart; k < face.mStart + face.mCount; ++k) {
            int n = mCorners[k].mN;
            direct.Add(n < 0 ? KgeTVector(0, 0, 0, 1) : mNormals[n]);
        }
    }
    return true;
}

// The library entry of a `usemtl` name; a name no MTL file defines gets a
// material with the defaults.
KFbxObjMaterialLibrary::Entry* KFbxReaderObj::EntryOf(KFbxScene& scene, int material) {
    // Sized lazily to the number of usemtl names; null marks a name not yet looked up.
    if (mMaterialEntries.GetCount() != mMaterialSpans.GetCount() / 2 &&
        !mMaterialEntries.SetCount(mMaterialSpans.GetCount() / 2, nullptr))
        return nullptr;
    KFbxObjMaterialLibrary::Entry*& entry = mMaterialEntries[material];
    if (!entry) {
        KFbxTextSpan name =
            NameOf(mMaterialNames, mMaterialSpans[2 * material], mMaterialSpans[2 * material + 1]);
        entry = mLibrary.Find(name);
        if (!entry) entry = mLibrary.AddDefault(name);
        // The entry is cached, so each material is added to the scene at most once per read. The
        // result is null only when no entry could be made.
        if (entry) mLibrary.AddToScene(*entry, scene);
    }
    return entry;
}

bool KFbxReaderObj::FillMaterials(KFbxScene& scene, KFbxMesh& mesh, const int* faces, int count) {
    const int n = mMaterialSpans.GetCount() / 2;
    bool any = false;
    // A mesh whose faces never saw `usemtl` gets no material element.
    for (int f = 0; f < count && !any; ++f) any = mFaces[faces[f]].mMaterial >= 0;
    if (!any) return true;
    if (mMaterialStamp.GetCount() != n &&
        (!mMaterialStamp.SetCount(n, -1) || !mMaterialLocal.SetCount(n, 0)))
        return false;
    if (!mesh.InitMaterialIndices(KFbxLayerElement::eBY_POLYGON)) return false;
    KFbxArray<int>* indices = mesh.GetMaterialIndices();
    if (!indices || !indices->Reserve(count)) return false;
    // Every face passed here belongs to one node, so the first face's node serves as the stamp.
    const int stamp = mFaces[faces[0]].mNode;
    for (int f = 0; f < count; ++f) {
        int material = mFaces[faces[f]].mMaterial, local = -1;
        if (material >= 0) {
            // Each material is added to a mesh once, the first time one of its faces uses it; its
            // mesh index is kept for the faces that follow.
            if (mMaterialStamp[material] != stamp) {
                KFbxObjMaterialLibrary::Entry* entry = EntryOf(scene, material);
                if (!entry) return false;
                mMaterialStamp[material] = stamp;
                mMaterialLocal[material] = mesh.AddMaterial(entry->mMaterial);
            }
            local = mMaterialLocal[material];
        }
        // Faces before any `usemtl` get -1.
        indices->Add(local);
    }
    return true;
}

// One texture element per map kind (layer 0 diffuse, 1 specular, 2 bump),
// made when a material of the mesh has such a map.
bool KFbxReaderObj::FillMaps(KFbxMesh& mesh, const int* faces, int count) {
    // Empty when FillMaterials found no material in any mesh built so far.
    if (!mMaterials || mMaterialEntries.IsEmpty()) return true;
    for (int map = 0; map < eKFbxObjMapCount; ++map) {
        KFbxLayerElementTexture* element = nullptr;
        for (int f = 0; f < count; ++f) {
            int material = mFaces[faces[f]].mMaterial;
            KFbxObjMaterialLibrary::Entry* entry =
                material >= 0 ? mMaterialEntries[material] : nullptr;
            KFbxTexture* texture = entry ? entry->mMaps[map] : nullptr;
            if (!texture) continue;
            if (!element) {
                // Layers up to the map's number are created, so a bump map alone still makes
                // layers 0 and 1.
                while (mesh.GetLayerCount() <= map)
                    if (mesh.CreateLayer() < 0) return false;
                element = mesh.GetLayer(map)->CreateTextures();
                // Faces whose material lacks this map keep -1.
                if (!element || !element->GetIndexArray().SetCount(count, -1)) return false;
                element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
                element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
            }
            // A texture shared by several materials is added to the mesh only once.
            int local = mesh.GetTextureIndex(texture);
            if (local < 0 && (local = mesh.AddTexture(texture)) < 0) return false;
            element->GetIndexArray()[f] = local;
        }
    }
    return true;
}

// One group per polygon, including 0 for faces with smoothing off; called only when the file had a
// nonzero group somewhere.
bool KFbxReaderObj::FillSmoothing(KFbxMesh& mesh, const int* faces, int count) {
    KFbxLayerElementPolygonGroup* element = mesh.GetLayer(0)->CreatePolygonGroups();
    if (!element || !element->GetIndexArray().Reserve(count)) return false;
    element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
    element->SetReferenceMode(KFbxLayerElement::eDIRECT);
    for (int f = 0; f < count; ++f) element->GetIndexArray().Add(mFaces[faces[f]].mSmoothing);
    return true;
}

}  // namespace

// Creates the OBJ reader for the manager.
KFbxReader* KFbxCreateReaderObj(KFbxSdkManager& manager) {
    return KNew<KFbxReaderObj>(manager);
}
