// The 3DS reader: opening, options, and the check and summary of the chunk
// tree (the scene is built in kfbxreader3dsscene.cpp).
#include "io/kfbxreader3ds.h"

#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxreader3dsinternal.h"
#include "io/kstreamoptionsfbx.h"

namespace k3ds {

// Text spans are not NUL-ended, so the length is compared before the bytes.
bool Text::Is(const char* text) const {
    return static_cast<int>(std::strlen(text)) == mLength && std::memcmp(mText, text, mLength) == 0;
}

namespace {

// Walks the chunk tree and fills the model; the first problem ends it.
class Parser {
  public:
    // mProblem refers to the caller's string, which receives the message of the first failure.
    Parser(const uint8_t* data, size_t size, Model& model, KString& problem)
        : mFile(data), mSize(size), mModel(model), mProblem(problem) {}
    bool Run();

  private:
    bool Fail(const Chunk& chunk, const char* what);
    bool Cancelled();
    bool Walked(const ChunkWalk& walk);
    bool Editor(const Chunk& editor);
    bool Material(const Chunk& entry);
    bool Color(const Chunk& chunk, KgeRGBVector& color);
    bool Percent(const Chunk& chunk, double& value);
    bool Map(const Chunk& chunk, MapInfo& map);
    bool Object(const Chunk& object);
    bool Mesh(const Chunk& mesh, ObjectInfo& info);
    bool FaceChildren(const Chunk& faces, int faceCount);
    bool Camera(const Chunk& camera, ObjectInfo& info);
    bool Light(const Chunk& light, ObjectInfo& info);
    bool Keyframer(const Chunk& keyframer);
    bool Node(const Chunk& chunk);
    bool Track(const Chunk& chunk, int values, TrackInfo& track);

    const uint8_t* mFile;
    size_t mSize;
    Model& mModel;
    KString& mProblem;
};

// Always false, so callers can end with return Fail(...); the message names the chunk's id in hex
// and its offset.
bool Parser::Fail(const Chunk& chunk, const char* what) {
    mProblem = KString::Format("%s in chunk 0x%04X at offset %zu", what, chunk.mId, chunk.mOffset);
    return false;
}

// True, with the problem set, once the progress is cancelled.
bool Parser::Cancelled() {
    if (!KProgress::Get().IsCancelled()) return false;
    mProblem = "Operation canceled";
    return true;
}

// A walk stops either at its end or at a malformed chunk; this copies the walk's problem and is
// true only for a clean end.
bool Parser::Walked(const ChunkWalk& walk) {
    if (!walk.Problem().IsEmpty()) mProblem = walk.Problem();
    return walk.Problem().IsEmpty();
}

bool Parser::Run() {
    // Names, arrays and key spans in the model point into this buffer, so the data must stay valid
    // as long as the model.
    mModel.mFile = mFile;
    ChunkWalk top(mFile, mFile, mFile + mSize);
    Chunk main;
    // Only the first top-level chunk is examined; an empty buffer and a malformed header are told
    // apart by the walk's problem.
    if (!top.Next(main)) {
        mProblem = top.Problem().IsEmpty() ? KString("empty file") : top.Problem();
        return false;
    }
    if (main.mId != eMain) return Fail(main, "not a 3DS file: the top chunk is not 0x4D4D");
    // The third argument is how many bytes of the chunk's own data come before its sub-chunks:
    // none for container chunks, the name for objects, fixed fields for cameras and lights.
    ChunkWalk walk(mFile, main, 0);
    Chunk chunk;
    // Only the editor and keyframer sections are read; other chunks are passed over, and
    // cancellation is polled once per chunk.
    while (walk.Next(chunk)) {
        if (Cancelled()) return false;
        if (chunk.mId == eEditor && !Editor(chunk)) return false;
        if (chunk.mId == eKeyframer && !Keyframer(chunk)) return false;
    }
    return Walked(walk);
}

// Materials -------------------------------------------------------------------------------------

bool Parser::Editor(const Chunk& editor) {
    ChunkWalk walk(mFile, editor, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        if (Cancelled()) return false;
        if (chunk.mId == eMaterial && !Material(chunk)) return false;
        if (chunk.mId == eObject && !Object(chunk)) return false;
    }
    return Walked(walk);
}

// The first colour sub-chunk found sets `color` and ends the loop; later ones are ignored.
bool Parser::Color(const Chunk& parent, KgeRGBVector& color) {
    ChunkWalk walk(mFile, parent, 0);
    Chunk chunk;
    bool found = false;
    while (!found && walk.Next(chunk)) {
        Data data = chunk.Body();
        if (chunk.mId == eColorF || chunk.mId == eLinColorF) {
            for (double& c : color.mData) c = data.F32();
        } else if (chunk.mId == eColor24 || chunk.mId == eLinColor24) {
            // Byte colours scale to 0..1: 255 gives 1.0 and 51 gives 0.2. A body of fewer than
            // three bytes clears mOk and fails below.
            if (data.Has(3))
                for (int i = 0; i < 3; ++i) color[i] = data.mAt[i] / 255.0;
        } else {
            continue;
        }
        if (!data.mOk) return Fail(chunk, "truncated colour");
        found = true;
    }
    return Walked(walk);
}

// Unlike Color, every percentage sub-chunk is read and the last one wins.
bool Parser::Percent(const Chunk& parent, double& value) {
    ChunkWalk walk(mFile, parent, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        // The integer form is signed hundredths: 50 gives 0.5, and 0xFFCE, read as -50, gives
        // -0.5.
        if (chunk.mId == ePercentI)
            value = static_cast<int16_t>(data.U16()) / 100.0;
        else if (chunk.mId == ePercentF)  // a fraction, as writers of the format use it
            value = data.F32();
        else
            continue;
        if (!data.mOk) return Fail(chunk, "truncated percentage");
    }
    return Walked(walk);
}

bool Parser::Map(const Chunk& parent, MapInfo& map) {
    // A map chunk counts as present even when it holds no settings.
    map.mPresent = true;
    const struct {
        uint16_t mId;
        double* mValue;
    } numbers[] = {{eMapUScale, &map.mUScale},
                   {eMapVScale, &map.mVScale},
                   {eMapUOffset, &map.mUOffset},
                   {eMapVOffset, &map.mVOffset},
                   {eMapAngle, &map.mAngle}};
    ChunkWalk walk(mFile, parent, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        if (chunk.mId == eMapName) map.mFile.mText = data.Name(map.mFile.mLength);
        if (chunk.mId == eMapTiling) map.mTiling = data.U16();
        // Each of the five numeric settings is found through the table; a repeated chunk
        // overwrites the earlier value.
        for (const auto& number : numbers)
            if (chunk.mId == number.mId) *number.mValue = data.F32();
        if (!data.mOk) return Fail(chunk, "truncated map setting");
    }
    if (!map.mFile.mText) map.mFile = Text();
    return Walked(walk);
}

bool Parser::Material(const Chunk& entry) {
    // Settings collect in a local MaterialInfo, which joins the model only when the whole entry
    // parsed.
    MaterialInfo info;
    ChunkWalk walk(mFile, entry, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        bool ok = true;
        switch (chunk.mId) {
            case eMatName:
                info.mName.mText = data.Name(info.mName.mLength);
                ok = data.mOk;
                break;
            case eMatAmbient:
                ok = Color(chunk, info.mAmbient);
                break;
            case eMatDiffuse:
                ok = Color(chunk, info.mDiffuse);
                break;
            case eMatSpecular:
                ok = Color(chunk, info.mSpecular);
                break;
            case eMatShininess:
                ok = Percent(chunk, info.mShininess);
                break;
            case eMatTransparency:
                ok = Percent(chunk, info.mTransparency);
                break;
            case eMatShading:
                info.mShading = data.U16();
                ok = data.mOk;
                break;
            default:
                // Map sub-chunks are found through kMapChunks, whose position is the map's slot;
                // other ids leave ok true and are skipped.
                for (int m = 0; m < eMapCount; ++m)
                    if (chunk.mId == kMapChunks[m]) ok = Map(chunk, info.mMaps[m]);
        }
        // Color, Percent and Map set their own problem before failing; only failures read directly
        // here, such as the name or the shading value, still need the generic message.
        if (!ok) return mProblem.IsEmpty() ? Fail(chunk, "truncated material setting") : false;
    }
    if (!info.mName.mText) info.mName = Text();
    // The walk is checked before adding, so a malformed entry adds nothing.
    return Walked(walk) && (mModel.mMaterials.Add(info) >= 0 || Fail(entry, "out of memory"));
}

// Objects ---------------------------------------------------------------------------------------

bool Parser::Object(const Chunk& object) {
    ObjectInfo info;
    // An object's body starts with its NUL-ended name; the sub-chunks begin after the name and its
    // terminator, hence the length plus one below.
    Data data = object.Body();
    info.mName.mText = data.Name(info.mName.mLength);
    if (!data.mOk) return Fail(object, "object name not ended");
    ChunkWalk walk(mFile, object, static_cast<size_t>(info.mName.mLength) + 1);
    Chunk chunk;
    bool found = false;
    // The first mesh, camera or light sub-chunk decides the object's kind and ends the loop; an
    // object with none of these is left out without an error.
    while (!found && walk.Next(chunk)) {
        found = true;
        if (chunk.mId == eTriMesh) {
            if (!Mesh(chunk, info)) return false;
        } else if (chunk.mId == eCamera) {
            if (!Camera(chunk, info)) return false;
        } else if (chunk.mId == eLight) {
            if (!Light(chunk, info)) return false;
        } else {
            found = false;
        }
    }
    if (!Walked(walk)) return false;
    return !found || mModel.mObjects.Add(info) >= 0 || Fail(object, "out of memory");
}

// The array of a counted chunk: a 16-bit count, then count items of `item`
// bytes, all inside the chunk.
bool CountedArray(const Chunk& chunk, size_t item, const uint8_t*& items, int& count) {
    // `items` points into the file data. The count is at most 65535; for points (12 bytes each) a
    // count of 10 needs 120 bytes after it.
    Data data = chunk.Body();
    count = data.U16();
    items = data.mAt;
    return data.Has(item * static_cast<size_t>(count));
}

bool Parser::Mesh(const Chunk& mesh, ObjectInfo& info) {
    info.mKind = eObjectMesh;
    ChunkWalk walk(mFile, mesh, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        bool ok = true;
        if (chunk.mId == ePoints) {
            ok = CountedArray(chunk, 12, info.mPoints, info.mPointCount);
        } else if (chunk.mId == eUVs) {
            ok = CountedArray(chunk, 8, info.mUVs, info.mUVCount);
        } else if (chunk.mId == eFaces) {
            ok = CountedArray(chunk, 8, info.mFaces, info.mFaceCount);
            // Kept so a bad corner found after the loop can be reported against the face chunk;
            // face sub-chunks are only walked once the array is known to fit.
            info.mFaceChunk = chunk;
            if (ok && !FaceChildren(chunk, info.mFaceCount)) return false;
        } else if (chunk.mId == eMeshMatrix) {
            Data data = chunk.Body();
            // Four rows of three floats, 48 bytes; a short body clears mOk.
            for (int row = 0; row < 4; ++row)
                for (int i = 0; i < 3; ++i) info.mAxes[row][i] = data.F32();
            ok = data.mOk;
        }
        if (!ok) return Fail(chunk, "count beyond the chunk's data");
    }
    if (!Walked(walk)) return false;
    // Every face corner must name a vertex.
    for (int f = 0; f < info.mFaceCount; ++f) {
        const uint8_t* face = info.mFaces + 8 * f;
        for (int c = 0; c < 3; ++c)
            if ((face[2 * c] | face[2 * c + 1] << 8) >= info.mPointCount)
                return Fail(info.mFaceChunk, "face on a vertex that does not exist");
    }
    return true;
}

bool Parser::FaceChildren(const Chunk& faces, int faceCount) {
    // Sub-chunks follow the 2-byte count and the 8-byte face records: with 3 faces they start 26
    // bytes in.
    ChunkWalk walk(mFile, faces, 2 + 8 * static_cast<size_t>(faceCount));
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        // A material group holds a name, a count and that many face numbers, each below faceCount;
        // the loop stops once the data runs out and the check below reports it.
        if (chunk.mId == eFaceMaterial) {
            int length;
            data.Name(length);
            const int count = data.U16();
            for (int i = 0; i < count && data.mOk; ++i)
                if (data.U16() >= faceCount && data.mOk)
                    return Fail(chunk, "material on a face that does not exist");
        } else if (chunk.mId == eSmoothing) {
            // Only the size is checked: 4 bytes per face must be present.
            data.Has(4 * static_cast<size_t>(faceCount));
        }
        if (!data.mOk) return Fail(chunk, "count beyond the chunk's data");
    }
    return Walked(walk);
}

bool Parser::Camera(const Chunk& camera, ObjectInfo& info) {
    info.mKind = eObjectCamera;
    // The fixed part is 32 bytes: position and target (12 each), roll and lens, which is why
    // sub-chunks start at 32.
    Data data = camera.Body();
    info.mPosition = data.Vector();
    info.mTarget = data.Vector();
    info.mRoll = data.F32();
    info.mLens = data.F32();
    if (!data.mOk) return Fail(camera, "truncated camera");
    ChunkWalk walk(mFile, camera, 32);
    Chunk chunk;
    while (walk.Next(chunk)) {
        // Only the ranges sub-chunk is read; a repeated one overwrites.
        if (chunk.mId != eCameraRanges) continue;
        Data ranges = chunk.Body();
        info.mNear = ranges.F32();
        info.mFar = ranges.F32();
        if (!ranges.mOk) return Fail(chunk, "truncated camera ranges");
    }
    return Walked(walk);
}

bool Parser::Light(const Chunk& light, ObjectInfo& info) {
    info.mKind = eObjectLight;
    // A light's fixed part is its 12-byte position, after which its sub-chunks start.
    Data data = light.Body();
    info.mPosition = data.Vector();
    if (!data.mOk) return Fail(light, "truncated light");
    ChunkWalk walk(mFile, light, 12);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data body = chunk.Body();
        if (chunk.mId == eColorF) {
            for (double& c : info.mColor.mData) c = body.F32();
        } else if (chunk.mId == eColor24) {
            if (body.Has(3))
                for (int i = 0; i < 3; ++i) info.mColor[i] = body.mAt[i] / 255.0;
        } else if (chunk.mId == eSpotlight) {
            // A spotlight chunk adds a target and the hotspot and falloff values to the light.
            info.mSpot = true;
            info.mTarget = body.Vector();
            info.mHotspot = body.F32();
            info.mFalloff = body.F32();
        } else if (chunk.mId == eLightMultiplier) {
            info.mMultiplier = body.F32();
        } else if (chunk.mId == eLightOff) {
            // The off flag needs no data; its presence is enough.
            info.mOff = true;
        }
        if (!body.mOk) return Fail(chunk, "truncated light setting");
    }
    return Walked(walk);
}

// Keyframer -------------------------------------------------------------------------------------

bool Parser::Keyframer(const Chunk& keyframer) {
    ChunkWalk walk(mFile, keyframer, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        // The header's first 16-bit value is skipped; a name that cannot be read only leaves the
        // take unnamed and is not a failure.
        if (chunk.mId == eKfHeader) {
            data.U16();
            mModel.mTakeName.mText = data.Name(mModel.mTakeName.mLength);
            if (!data.mOk) mModel.mTakeName = Text();
        } else if (chunk.mId == eKfSegment) {
            mModel.mStart = static_cast<int32_t>(data.U32());
            mModel.mEnd = static_cast<int32_t>(data.U32());
            if (!data.mOk) return Fail(chunk, "truncated segment");
        } else if (chunk.mId >= eNodeObject && chunk.mId <= eNodeSpot && !Node(chunk)) {
            return false;
        }
    }
    return Walked(walk);
}

bool Parser::Node(const Chunk& node) {
    NodeInfo info;
    info.mTag = node.mId;
    ChunkWalk walk(mFile, node, 0);
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        bool ok = true;
        switch (chunk.mId) {
            case eNodeId:
                info.mId = data.U16();
                break;
            case eNodeHeader:
                info.mName.mText = data.Name(info.mName.mLength);
                // Two 16-bit values are skipped before the parent number.
                data.U16();
                data.U16();
                info.mParent = data.U16();
                break;
            case eInstanceName:
                info.mInstance.mText = data.Name(info.mInstance.mLength);
                break;
            case ePivot:
                info.mPivot = data.Vector();
                break;
            case eTrackPosition:
                ok = Track(chunk, 3, info.mTracks[eSlotPos]);
                break;
            case eTrackRotation:
                ok = Track(chunk, 4, info.mTracks[eSlotRot]);
                break;
            case eTrackScale:
                ok = Track(chunk, 3, info.mTracks[eSlotScale]);
                break;
            default:
                break;
        }
        // Track has already set the problem, so no new message is made.
        if (!ok) return false;
        if (!data.mOk) return Fail(chunk, "truncated node setting");
    }
    if (!info.mName.mText) info.mName = Text();
    if (!info.mInstance.mText) info.mInstance = Text();
    // A node without an id chunk takes its position in the list, cut to 16 bits: the fourth node
    // gets 3.
    if (info.mId < 0) info.mId = mModel.mNodes.GetCount() & 0xFFFF;
    return Walked(walk) && (mModel.mNodes.Add(info) >= 0 || Fail(node, "out of memory"));
}

// Reads the keys of a span: frame, spline flags, the spline values the flags
// name, then `values` floats. False when the span ends first.
bool WalkKeys(Data& data, int count, int values, KFbxArray<Key>* keys, bool& animated) {
    // Used twice: by Track with `keys` null to check the span and detect animation, and by
    // ReadKeys to fill the keys. Each of flag bits 0 to 4 says one float follows; only the first
    // three are kept. With flags 0x5 a position key takes 4 + 2 + 8 + 12 = 26 bytes.
    for (int k = 0; k < count && data.mOk; ++k) {
        Key key;
        key.mFrame = static_cast<int32_t>(data.U32());
        const uint16_t flags = data.U16();
        float spline[5] = {0, 0, 0, 0, 0};
        for (int bit = 0; bit < 5; ++bit)
            if (flags & (1u << bit)) spline[bit] = data.F32();
        key.mTension = spline[0];
        key.mContinuity = spline[1];
        key.mBias = spline[2];
        for (int v = 0; v < values; ++v) key.mValue[v] = data.F32();
        // A key at any frame other than 0 counts as animation.
        if (key.mFrame != 0) animated = true;
        if (data.mOk && keys && keys->Add(key) < 0) return false;
    }
    return data.mOk;
}

bool Parser::Track(const Chunk& chunk, int values, TrackInfo& track) {
    Data data = chunk.Body();
    // A 16-bit value and two 32-bit values are skipped before the 32-bit key count.
    data.U16();
    data.U32();
    data.U32();
    const uint32_t count = data.U32();
    if (!data.mOk) return Fail(chunk, "truncated track header");
    // A key takes at least 6 bytes plus its values: the count cannot claim
    // more keys than the chunk holds.
    if (count > data.Left() / (6 + 4 * static_cast<size_t>(values)))
        return Fail(chunk, "key count beyond the chunk's data");
    // The span and count are kept so ReadKeys can decode the keys later without walking the chunks
    // again.
    track.mKeys = data.mAt;
    track.mSize = data.Left();
    track.mCount = static_cast<int>(count);
    bool animated = false;
    if (!WalkKeys(data, track.mCount, values, nullptr, animated))
        return Fail(chunk, "keys beyond the chunk's data");
    // More than one key also counts as animation, even when all sit at frame 0.
    if (animated || count > 1) mModel.mAnimated = true;
    return true;
}

}  // namespace

bool ParseFile(const uint8_t* data, size_t size, Model& model, KString& problem) {
    return Parser(data, size, model, problem).Run();
}

bool ReadKeys(const TrackInfo& track, int values, KFbxArray<Key>& keys) {
    // Reads from the span stored by Track, whose count was already bounded by the chunk, so the
    // Reserve stays within that size.
    Data data{track.mKeys, track.mKeys + track.mSize};
    bool animated = false;
    keys.Clear();
    return keys.Reserve(track.mCount) && WalkKeys(data, track.mCount, values, &keys, animated);
}

}  // namespace k3ds

// The reader -----------------------------------------------------------------------------------

KFbxReader3ds::KFbxReader3ds(KFbxSdkManager& manager) : KFbxReader(manager) {}

// FileClose drops the model first, whose spans point into the file data, then closes the file.
KFbxReader3ds::~KFbxReader3ds() {
    FileClose();
    KDelete(mOptions);
}

void KFbxReader3ds::DropModel() {
    KDelete(mModel);
    mModel = nullptr;
}

bool KFbxReader3ds::Parse() {
    // The parsed model is cached: GetReadOptions and Read use the same one until DropModel.
    if (mModel) return true;
    if (!(mModel = KNew<k3ds::Model>())) {
        GetError().SetLastError(eUnidentifiedError, "Out of memory reading the 3DS file");
        return false;
    }
    KString problem;
    if (k3ds::ParseFile(mData, mSize, *mModel, problem)) return true;
    // Cancellation is reported as eUnidentifiedError, not as a corrupt file. The model is dropped
    // on failure so a later call parses again.
    GetError().SetLastError(problem == "Operation canceled" ? eUnidentifiedError : eFileCorrupted,
                            "%s", problem.Buffer());
    DropModel();
    return false;
}

bool KFbxReader3ds::FileOpen(const char* path) {
    // Any previous file is closed first, so a failed open leaves the reader closed.
    FileClose();
    if (!mFile.Open(path, "rb")) {
        GetError().SetLastError(eFileNotOpened, "Cannot open %s: %s", path ? path : "",
                                mFile.GetOpenError());
        return false;
    }
    mData = mFile.GetData();
    mSize = mFile.GetSize();
    return CheckTop();
}

bool KFbxReader3ds::FileOpenMemory(const void* data, size_t size) {
    FileClose();
    // The buffer is used in place and must stay valid until FileClose. A null buffer is replaced
    // by an empty one so that mData is not null while open.
    mData = static_cast<const uint8_t*>(data);
    mSize = size;
    if (!mData) mData = reinterpret_cast<const uint8_t*>("");
    return CheckTop();
}

// The file must start with the main chunk, whose length fits the file.
bool KFbxReader3ds::CheckTop() {
    // Only the first chunk header is checked here; the full parse waits for GetReadOptions or
    // Read. On failure the reader is closed, which leaves mData null.
    k3ds::ChunkWalk top(mData, mData, mData + mSize);
    k3ds::Chunk main;
    const char* problem = nullptr;
    if (!top.Next(main))
        problem = top.Problem().IsEmpty() ? "the file is empty" : top.Problem().Buffer();
    else if (main.mId != k3ds::eMain)
        problem = "the top chunk is not 0x4D4D";
    if (!problem) return true;
    GetError().SetLastError(eFileCorrupted, "Not a 3DS file: %s", problem);
    FileClose();
    return false;
}

bool KFbxReader3ds::FileClose() {
    DropModel();
    mFile.Close();
    mData = nullptr;
    mSize = 0;
    return true;
}

KStreamOptions* KFbxReader3ds::GetReadOptions() {
    if (!mOptions && !(mOptions = KNew<KStreamOptionsFbx>())) {
        GetError().SetLastError(eUnidentifiedError, "Out of memory making the read options");
        return nullptr;
    }
    // The same options object is reset and refilled on each call.
    mOptions->Reset();
    // A file that does not parse gives options without a take; reading it
    // then tells what is wrong.
    if (!mData || !Parse() || !mModel->mAnimated) return mOptions;
    const k3ds::Model& model = *mModel;
    // Without a take name in the keyframer header the take is called "Take 001".
    KString name = model.mTakeName.mLength ? model.mTakeName.Get() : KString("Take 001");
    if (KStreamTakeInfo* take = mOptions->AddTake(name)) {
        KTime start, stop;
        // The segment's start and end frames become both the local and the reference range of the
        // take.
        start.Set(k3ds::FrameTicks(model.mStart));
        stop.Set(k3ds::FrameTicks(model.mEnd));
        take->mLocalStart = take->mReferenceStart = start;
        take->mLocalStop = take->mReferenceStop = stop;
        mOptions->SetCurrentTakeName(name);
    }
    return mOptions;
}

bool KFbxReader3ds::Read(KFbxScene& scene, KStreamOptions* options) {
    // Options of any other class, or none, are refused.
    auto* fbx = options && options->IsA(&KStreamOptionsFbx::ClassInfo)
                    ? static_cast<KStreamOptionsFbx*>(options)
                    : nullptr;
    if (!fbx) {
        GetError().SetLastError(eStreamOptionsNotSet, "The 3DS reader needs its read options");
        return false;
    }
    if (!mData) {
        GetError().SetLastError(eFileNotOpened, "No 3DS file is open");
        return false;
    }
    KProgress& progress = KProgress::Get();
    // Two progress steps, parsing and building; Parse reuses a model already made by
    // GetReadOptions.
    progress.Begin(2, "Reading 3DS chunks");
    bool ok = Parse();
    progress.Step("Building the 3DS scene");
    ok = ok && k3ds::BuildScene(*mModel, scene, *fbx, GetError());
    // The model is dropped even after success, so the next Read parses the file again.
    DropModel();
    progress.End();
    return ok;
}

KFbxReader* KFbxCreateReader3ds(KFbxSdkManager& manager) {
    return KNew<KFbxReader3ds>(manager);
}
