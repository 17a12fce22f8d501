// The chunk layer and the rotation arithmetic shared by the 3DS reader and
// writer (see io/kfbx3dsinternal.h).
#include <cmath>
#include <cstring>

#include "base/kalloc.h"
#include "io/kfbx3dsinternal.h"

namespace k3ds {

// Reading ---------------------------------------------------------------------------------------

const char* Data::Name(int& length) {
    // Zeroed first so callers see length 0 on every failure.
    length = 0;
    if (!mOk) return nullptr;
    // The terminator is searched only within what is left of the span; the returned name points
    // into the file data. "Box" followed by 0 gives length 3 and moves mAt by 4.
    const void* zero = std::memchr(mAt, 0, Left());
    if (!zero) {
        mOk = false;
        return nullptr;
    }
    const char* name = reinterpret_cast<const char*>(mAt);
    length = static_cast<int>(static_cast<const uint8_t*>(zero) - mAt);
    mAt += length + 1;
    return name;
}

KgeTVector Data::Vector() {
    // Each declarator is sequenced, so the floats are read as x, y, z in file order; a short span
    // yields zeros with mOk false.
    double x = F32(), y = F32(), z = F32();
    return KgeTVector(x, y, z);
}

// Clamping skip to the body size makes an oversized skip an empty walk instead of a start past the
// body.
ChunkWalk::ChunkWalk(const uint8_t* file, const Chunk& parent, size_t skip)
    : mFile(file),
      mAt(parent.mBody + (skip < parent.mSize ? skip : parent.mSize)),
      mEnd(parent.mBody + parent.mSize) {}

// The length counts the 6-byte header: length 6 is an empty body, and length 20 gives 14 body
// bytes with the next sibling 20 bytes on. Once a problem is recorded, every later call returns
// false.
bool ChunkWalk::Next(Chunk& chunk) {
    if (mAt == mEnd || !mProblem.IsEmpty()) return false;
    Data data{mAt, mEnd};
    const size_t offset = static_cast<size_t>(mAt - mFile);
    chunk.mId = data.U16();
    const uint32_t length = data.U32();
    if (!data.mOk) {
        mProblem = KString::Format("truncated chunk header at offset %zu", offset);
        return false;
    }
    const size_t room = static_cast<size_t>(mEnd - mAt);
    // Below 6 the chunk could not hold its own header; beyond room it would overrun its parent.
    if (length < 6 || length > room) {
        mProblem = KString::Format(
            "chunk 0x%04X at offset %zu has length %u, but its parent has %zu bytes left",
            chunk.mId, offset, length, room);
        return false;
    }
    chunk.mOffset = offset;
    chunk.mBody = mAt + 6;
    chunk.mSize = length - 6;
    mAt += length;
    return true;
}

// Writing ---------------------------------------------------------------------------------------

Output::~Output() {
    KFree(mData);
}

// Capacity starts at 4096 and then grows by half (4096, 6144, 9216), or to exactly the need when
// that is larger. After a failure mOk stays false, the old buffer is kept and every later write is
// dropped.
bool Output::Grow(size_t extra) {
    if (!mOk) return false;
    if (mSize + extra <= mCapacity) return true;
    size_t wanted = mCapacity < 4096 ? 4096 : mCapacity + mCapacity / 2;
    if (wanted < mSize + extra) wanted = mSize + extra;
    auto* data = static_cast<uint8_t*>(KRealloc(mData, wanted));
    if (!data) {
        mOk = false;
        return false;
    }
    mData = data;
    mCapacity = wanted;
    return true;
}

// The size advances at once; the bytes hold nothing meaningful until the caller writes them.
uint8_t* Output::Reserve(size_t size) {
    if (!Grow(size)) return nullptr;
    uint8_t* at = mData + mSize;
    mSize += size;
    return at;
}

void Output::Bytes(const void* data, size_t size) {
    if (uint8_t* at = Reserve(size)) std::memcpy(at, data, size);
}

void Output::U16(uint16_t value) {
    // Bytes are stored little-endian whatever the host order.
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    Bytes(b, 2);
}

void Output::U32(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                          uint8_t(value >> 24)};
    Bytes(b, 4);
}

void Output::F32(double value) {
    // The value is narrowed to a 32-bit float, and that float's bits are stored.
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
}

void Output::Vector(const KgeTVector& v) {
    for (int i = 0; i < 3; ++i) F32(v[i]);
}

void Output::Name(const char* text) {
    Bytes(text, std::strlen(text) + 1);
}

// Pushes the chunk's start offset and writes a zero length that End fills in; a failed push clears
// mOk.
void Output::Begin(uint16_t id) {
    if (mOpen.Add(mSize) < 0) mOk = false;
    U16(id);
    U32(0);
}

// Closes the innermost open chunk; the length runs from its start to the current end, header and
// children included. Begin at 100 plus 10 data bytes gives size 116, so 16 goes into bytes 102 to
// 105. An End without a Begin is ignored, and one after a failure still pops so nesting stays
// balanced.
void Output::End() {
    if (mOpen.IsEmpty()) return;
    const size_t start = mOpen[mOpen.GetCount() - 1];
    mOpen.RemoveAt(mOpen.GetCount() - 1);
    if (!mOk) return;
    const size_t length = mSize - start;
    if (length > UINT32_MAX) {
        mOk = false;
        return;
    }
    for (int i = 0; i < 4; ++i) mData[start + 2 + i] = uint8_t(length >> (8 * i));
}

// Rotations -------------------------------------------------------------------------------------

void AxisAngleToMatrix(double angle, const KgeTVector& axis, KgeMatrix44& rotation) {
    // Normalizes a copy so the caller's axis is untouched; a zero axis leaves the identity.
    KgeTVector a(axis[0], axis[1], axis[2]);
    rotation.SetIdentity();
    if (a.Normalize() <= 0.0) return;
    const double s = std::sin(angle / 2.0);
    rotation.SetRotation(KgeQuat(a[0] * s, a[1] * s, a[2] * s, std::cos(angle / 2.0)));
}

// Negating the quaternion to w >= 0 keeps the angle in [0, pi], and clamping w to 1 keeps acos
// defined under rounding. 90 degrees about Z gives q = (0, 0, 0.7071, 0.7071), angle
// 2*acos(0.7071) = pi/2 and axis (0, 0, 1). A near-zero rotation yields angle 0 about Z.
void MatrixToAxisAngle(const KgeMatrix44& rotation, double& angle, KgeTVector& axis) {
    KgeQuat q = rotation.GetQuaternion();
    if (q[3] < 0.0)
        for (double& c : q.mData) c = -c;
    const double w = q[3] > 1.0 ? 1.0 : q[3];
    angle = 2.0 * std::acos(w);
    const double s = std::sqrt(1.0 - w * w);
    axis = s > 1e-12 ? KgeTVector(q[0] / s, q[1] / s, q[2] / s) : KgeTVector(0.0, 0.0, 1.0);
    if (s <= 1e-12) angle = 0.0;
}

KgeMatrix44 RotationOf(const KgeMatrix44& m) {
    KgeMatrix44 r;
    r.SetRotation(m.GetQuaternion());
    return r;
}

// Only the 3x3 part is computed; the rest of r stays as KgeMatrix44 constructs it.
KgeMatrix44 Rotate(const KgeMatrix44& a, const KgeMatrix44& b) {
    KgeMatrix44 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

KgeMatrix44 Transposed(const KgeMatrix44& m) {
    KgeMatrix44 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[j][i];
    return r;
}

namespace {

KgeTVector Row(const KgeMatrix44& m, int row) {
    return KgeTVector(m[row][0], m[row][1], m[row][2]);
}

void SetRow(KgeMatrix44& m, int row, const KgeTVector& v) {
    for (int i = 0; i < 3; ++i) m[row][i] = v[i];
}

// The unit look direction and the upright up vector across it.
void Upright(const KgeTVector& direction, KgeTVector& look, KgeTVector& up) {
    look = KgeTVector(direction[0], direction[1], direction[2]);
    if (look.Normalize() <= 0.0) look = KgeTVector(1.0, 0.0, 0.0);
    KgeTVector world = std::fabs(look[2]) > 0.999 ? KgeTVector(0, 1, 0) : KgeTVector(0, 0, 1);
    up = world - look * world.DotProduct(look);
    up.Normalize();
}

}  // namespace

KgeMatrix44 AimRotation(bool light, const KgeTVector& direction, double roll) {
    KgeTVector look, up0;
    Upright(direction, look, up0);
    const double r = roll * M_PI / 180.0;
    // Turns up0 about look by roll; because up0 is perpendicular to look, cos and sin of the cross
    // product suffice.
    KgeTVector up = up0 * std::cos(r) + look.CrossProduct(up0) * std::sin(r);
    KgeMatrix44 m;
    // A light's row 1 is -look, so its -Y axis points along the direction; row 0 completes a
    // right-handed frame.
    if (light) {
        SetRow(m, 1, -look);
        SetRow(m, 2, up);
        SetRow(m, 0, (-look).CrossProduct(up));
    } else {
        SetRow(m, 0, look);
        SetRow(m, 1, up);
        SetRow(m, 2, look.CrossProduct(up));
    }
    return m;
}

double RollOf(bool light, const KgeTVector& direction, const KgeMatrix44& rotation) {
    KgeTVector look, up0;
    Upright(direction, look, up0);
    const KgeTVector up = Row(rotation, light ? 2 : 1);
    // The sine is the cross product projected on look, so atan2 returns the signed angle in
    // degrees, inverting AimRotation: roll 30 comes back as 30.
    const double sine = up0.CrossProduct(up).DotProduct(look);
    return std::atan2(sine, up0.DotProduct(up)) * 180.0 / M_PI;
}

KgeTVector AimDirection(bool light, const KgeMatrix44& rotation) {
    // Reads back the row AimRotation set from look, negated for lights.
    return light ? -Row(rotation, 1) : Row(rotation, 0);
}

}  // namespace k3ds
