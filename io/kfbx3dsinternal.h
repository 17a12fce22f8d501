#pragma once
// What the 3DS reader and writer share: the chunk ids they use, a bounded
// walk over the chunk tree of a file held in memory, and a growing buffer
// that writes chunks with their lengths filled in when they close.
//
// A 3DS file is a tree of chunks, all little-endian: a 16-bit id, a 32-bit
// length that counts the 6-byte header, then the body (the chunk's own data
// followed by its child chunks).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/kgeometry.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

namespace k3ds {

enum EChunk : uint16_t {
    eMain = 0x4D4D,
    eVersion = 0x0002,
    eColorF = 0x0010,
    eColor24 = 0x0011,
    eLinColor24 = 0x0012,
    eLinColorF = 0x0013,
    ePercentI = 0x0030,
    ePercentF = 0x0031,
    eMasterScale = 0x0100,
    eEditor = 0x3D3D,
    eMeshVersion = 0x3D3E,
    eObject = 0x4000,
    eObjectHidden = 0x4010,
    eTriMesh = 0x4100,
    ePoints = 0x4110,
    eFaces = 0x4120,
    eFaceMaterial = 0x4130,
    eUVs = 0x4140,
    eSmoothing = 0x4150,
    eMeshMatrix = 0x4160,
    eLight = 0x4600,
    eSpotlight = 0x4610,
    eLightOff = 0x4620,
    eLightMultiplier = 0x465B,
    eCamera = 0x4700,
    eCameraRanges = 0x4720,
    eMaterial = 0xAFFF,
    eMatName = 0xA000,
    eMatAmbient = 0xA010,
    eMatDiffuse = 0xA020,
    eMatSpecular = 0xA030,
    eMatShininess = 0xA040,
    eMatShinStrength = 0xA041,
    eMatTransparency = 0xA050,
    eMatShading = 0xA100,
    eMapName = 0xA300,
    eMapTiling = 0xA351,
    eMapUScale = 0xA354,
    eMapVScale = 0xA356,
    eMapUOffset = 0xA358,
    eMapVOffset = 0xA35A,
    eMapAngle = 0xA35C,
    eKeyframer = 0xB000,
    eNodeObject = 0xB002,
    eNodeCamera = 0xB003,
    eNodeCameraTarget = 0xB004,
    eNodeLight = 0xB005,
    eNodeLightTarget = 0xB006,
    eNodeSpot = 0xB007,
    eKfSegment = 0xB008,
    eKfCurrentTime = 0xB009,
    eKfHeader = 0xB00A,
    eNodeHeader = 0xB010,
    eInstanceName = 0xB011,
    ePivot = 0xB013,
    eTrackPosition = 0xB020,
    eTrackRotation = 0xB021,
    eTrackScale = 0xB022,
    eNodeId = 0xB030,
};

// The texture maps of a material, in the order the scene's layers hold them.
enum EMap { eMapDiffuse, eMapSpecular, eMapBump, eMapOpacity, eMapReflection, eMapCount };
// The chunk id of each map.
constexpr uint16_t kMapChunks[eMapCount] = {0xA200, 0xA204, 0xA230, 0xA210, 0xA220};
// The names the scene's texture layer elements carry for each map.
constexpr const char* kMapNames[eMapCount] = {"Diffuse", "Specular", "Bump", "Opacity",
                                              "Reflection"};

// The format's limits: 16-bit counts, and name lengths without the ending 0.
constexpr int kMaxCount = 65535;
constexpr int kMaxObjectName = 10;
constexpr int kMaxMaterialName = 16;
// The keyframer counts frames at this rate.
constexpr int64_t kTicksPerFrame = 1539538600;  // KTime ticks of 1/30 s
inline int64_t FrameTicks(int32_t frame) {
    return frame * kTicksPerFrame;
}
// The parent id of a keyframer node at the top.
constexpr uint16_t kNoParent = 0xFFFF;

// Little-endian reads of a span of bytes; a read past the end returns 0 and
// clears mOk, so a run of reads is checked once.
struct Data {
    const uint8_t* mAt;
    const uint8_t* mEnd;
    bool mOk = true;

    size_t Left() const { return static_cast<size_t>(mEnd - mAt); }
    bool Has(size_t bytes) {
        if (mOk && Left() >= bytes) return true;
        mOk = false;
        return false;
    }
    uint16_t U16() {
        if (!Has(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(mAt[0] | (mAt[1] << 8));
        mAt += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return 0;
        const uint32_t v = uint32_t(mAt[0]) | uint32_t(mAt[1]) << 8 | uint32_t(mAt[2]) << 16 |
                           uint32_t(mAt[3]) << 24;
        mAt += 4;
        return v;
    }
    float F32() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? v : 0.0f;
    }
    // A 0-terminated name inside the span; null (and mOk false) when the
    // span ends first. `length` gets its length.
    const char* Name(int& length);
    KgeTVector Vector();
};

// One chunk: its id, where it starts in the file, and its body.
struct Chunk {
    uint16_t mId = 0;
    size_t mOffset = 0;
    const uint8_t* mBody = nullptr;
    size_t mSize = 0;
    Data Body() const { return Data{mBody, mBody + mSize}; }
};

// Walks the child chunks of a span. A child whose length is below the header
// or beyond what its parent has left ends the walk with a problem text.
class ChunkWalk {
  public:
    ChunkWalk(const uint8_t* file, const uint8_t* begin, const uint8_t* end)
        : mFile(file), mAt(begin), mEnd(end) {}
    // The children of a chunk, after `skip` bytes of its own data.
    ChunkWalk(const uint8_t* file, const Chunk& parent, size_t skip);
    // False at the end, or on a bad child (then Problem() is not empty).
    bool Next(Chunk& chunk);
    const KString& Problem() const { return mProblem; }

  private:
    const uint8_t* mFile;
    const uint8_t* mAt;
    const uint8_t* mEnd;
    KString mProblem;
};

// A memory buffer that chunks are written into.
class Output {
  public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens a chunk; its length is written when it closes.
    void Begin(uint16_t id);
    void End();
    void U8(uint8_t value) { Bytes(&value, 1); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void F32(double value);
    void Vector(const KgeTVector& v);
    // The text and its ending 0.
    void Name(const char* text);
    void Bytes(const void* data, size_t size);
    // Room for `size` bytes written later through the pointer (null after a
    // failure).
    uint8_t* Reserve(size_t size);
    // Makes room for about `size` more bytes at once, so that a large part
    // written piece by piece does not grow the buffer step by step.
    void Expect(size_t size) { Grow(size); }

    // False when memory ran out or a chunk grew beyond 32-bit lengths.
    bool IsOk() const { return mOk; }
    const uint8_t* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }

  private:
    bool Grow(size_t extra);

    uint8_t* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    KFbxArray<size_t> mOpen;
    bool mOk = true;
};

// Rotations of keyframer keys: an angle (radians) about an axis, each key
// turning on from the one before.
void AxisAngleToMatrix(double angle, const KgeTVector& axis, KgeMatrix44& rotation);
void MatrixToAxisAngle(const KgeMatrix44& rotation, double& angle, KgeTVector& axis);
// The rotation part of a matrix, without its scaling.
KgeMatrix44 RotationOf(const KgeMatrix44& m);
// The 3x3 product a x b (row vectors: a first).
KgeMatrix44 Rotate(const KgeMatrix44& a, const KgeMatrix44& b);
KgeMatrix44 Transposed(const KgeMatrix44& m);

// Cameras and lights are placed by a position and a target. The scene's
// camera looks along its +X axis, its lights along -Y; `roll` (degrees) turns
// the node about that axis from the upright pose (world Z up, or Y when the
// target is straight above or below).
KgeMatrix44 AimRotation(bool light, const KgeTVector& direction, double roll);
// The roll of a node rotation aimed along `direction`.
double RollOf(bool light, const KgeTVector& direction, const KgeMatrix44& rotation);
// The direction an aimed node looks along in its parent's space.
KgeTVector AimDirection(bool light, const KgeMatrix44& rotation);

}  // namespace k3ds
