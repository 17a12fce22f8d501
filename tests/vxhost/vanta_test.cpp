// The host's value types: vx_STRING, MATRIX3D, QUAT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plugin/host/vxmath.h"
#include "plugin/host/vxstring.h"

namespace {

// Pi to double precision, used for test angles and the reference rotations.
constexpr double kPi = 3.141592653589793;

// Get's size includes the terminating NUL; it returns the bytes written before it and stops before
// any character whose UTF-8 bytes would not fit. With size 5, four bytes are free: "caf" takes
// three and é needs two, so 3 is returned. Size 8 leaves seven, exactly caf, é and Ж.
TEST(VxString, GetEncodesUtf8AndCutsOnlyAtCharacterBoundaries) {
    vx_STRING s("caf\xE9");  // not UTF-8: read as Latin-1
    EXPECT_EQ(std::u16string(s.GetBuffer()), u"caf\u00E9");
    s.Add(u"\u0416!");
    const struct {
        uint32_t size;
        uint32_t written;
        const char* text;
    } cases[] = {{1, 0, ""},
                 {3, 2, "ca"},
                 {5, 3, "caf"},  // the two bytes of U+00E9 do not fit in four
                 {6, 5, "caf\xC3\xA9"},
                 {7, 5, "caf\xC3\xA9"},
                 {8, 7, "caf\xC3\xA9\xD0\x96"},
                 {64, 8, "caf\xC3\xA9\xD0\x96!"}};
    for (const auto& c : cases) {
        char buffer[80];
        // Filling with 'Z' makes any write beyond the allowed size show up in the check on
        // buffer[c.size].
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(s.Get(buffer, c.size), c.written) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the buffer of " << c.size;
    }
    // With size 0 Get writes nothing, not even a terminator, and returns 0.
    char untouched = 'Z';
    EXPECT_EQ(s.Get(&untouched, 0), 0u);
    EXPECT_EQ(untouched, 'Z');
}

// Valid UTF-8 is decoded, and four-byte sequences become a surrogate pair. A byte that does not
// start a valid sequence (cut, overlong, surrogate or above U+10FFFF) is read as one Latin-1
// character, which Get writes back as two UTF-8 bytes. The choice is made per sequence, as the
// mixed case shows.
TEST(VxString, Utf8RoundTripsAndOtherBytesReadAsLatin1) {
    const struct {
        const char* in;
        std::u16string wide;
        const char* out;  // what Get gives back
    } cases[] = {
        {"Bone_01", u"Bone_01", "Bone_01"},
        {"R\xC3\xBC"
         "cken \xE9\xAA\xA8",
         u"R\u00FCcken \u9AA8",
         "R\xC3\xBC"
         "cken \xE9\xAA\xA8"},
        {"\xF0\x9F\x98\x80x", u"\xD83D\xDE00x", "\xF0\x9F\x98\x80x"},         // beyond the BMP
        {"\xE4rmel", u"\u00E4rmel", "\xC3\xA4rmel"},                          // Latin-1
        {"\xC3", u"\u00C3", "\xC3\x83"},                                      // cut sequence
        {"\xC0\xAF", u"\u00C0\u00AF", "\xC3\x80\xC2\xAF"},                    // overlong
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080", "\xC3\xAD\xC2\xA0\xC2\x80"},  // surrogate
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080",
         "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},                   // above U+10FFFF
        {"\xC3\xA4\xE4", u"\u00E4\u00E4", "\xC3\xA4\xC3\xA4"},  // mixed
    };
    for (const auto& c : cases) {
        const vx_STRING s(c.in);
        EXPECT_EQ(std::u16string(s.GetBuffer()), c.wide) << c.in;
        char buffer[64];
        s.Get(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
        // Reading Get's output again must give the same UTF-16 text, so one round trip makes the
        // string stable.
        EXPECT_EQ(std::u16string(vx_STRING(buffer).GetBuffer()), c.wide) << "second trip " << c.in;
    }
    // A lone low surrogate has no partner to encode, and Get writes U+FFFD in its place.
    char buffer[8];
    vx_STRING(
        u"a\xDC00"
        u"b")
        .Get(buffer, sizeof buffer);  // lone surrogate
    EXPECT_STREQ(buffer,
                 "a\xEF\xBF\xBD"
                 "b");
}

// "ab" plus itself is "abab", and appending its own tail from index 1 adds "bab", giving
// "ababbab". Setting from index 2 of its own buffer then gives "abbab". So Add and Set must cope
// with a source that points into the string being changed.
TEST(VxString, NullEmptySelfAppendCopyAndMove) {
    vx_STRING s;
    EXPECT_EQ(std::u16string(s.GetBuffer()), u"");
    // Null pointers to Set and Add are accepted and leave the string empty.
    s.Set(static_cast<const char*>(nullptr));
    s.Add(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
    s.Set(u"ab");
    s.Add(s);
    s.Add(s.GetBuffer() + 1);  // a tail of itself
    EXPECT_EQ(std::u16string(s.GetBuffer()), u"ababbab");
    s.Set(s.GetBuffer() + 2);
    EXPECT_EQ(std::u16string(s.GetBuffer()), u"abbab");
    vx_STRING copy(s);
    vx_STRING moved(std::move(s));
    EXPECT_EQ(std::u16string(copy.GetBuffer()), u"abbab");
    EXPECT_EQ(std::u16string(moved.GetBuffer()), u"abbab");
    copy = moved;
    EXPECT_EQ(copy.Length(), 5u);
}

// Only ASCII letters are folded: É and é stay different, and 0xC9 below 0xE9 gives a negative
// result. A null argument compares like an empty string, and a prefix sorts before the longer
// string.
TEST(VxString, CompareNoCaseFoldsAsciiLetters) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {{u"Take 001", u"take 001", 0}, {u"abc", u"ABD", -1}, {u"b", u"A", 1},
                 {u"ab", u"abc", -1},           {u"", nullptr, 0},    {u"\u00C9", u"\u00E9", -1}};
    for (const auto& c : cases) {
        const int r = vx_STRING(c.a).CompareNoCase(c.b);
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1 first.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << static_cast<int>(c.a[0]);
    }
}

// Rotation of v by `angle` about the unit axis k (Rodrigues), an independent
// reference for the matrix and quaternion code.
POINT3D Rodrigues(const POINT3D& v, double angle, const double k[3]) {
    // Computes v cos θ + (k × v) sin θ + k (k · v)(1 − cos θ) in double and narrows to float at
    // the end. k must be unit length, which callers meet by passing kAxes rows or a normalised
    // axis.
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = k[0] * v.x + k[1] * v.y + k[2] * v.z;
    const double cross[3] = {k[1] * v.z - k[2] * v.y, k[2] * v.x - k[0] * v.z,
                             k[0] * v.y - k[1] * v.x};
    const double in[3] = {v.x, v.y, v.z};
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = in[i] * c + cross[i] * s + k[i] * dot * (1 - c);
    return POINT3D{float(out[0]), float(out[1]), float(out[2])};
}

// Unit x, y and z axes, indexed by the axis numbers 0, 1 and 2 used in kOrders.
const double kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Axes turned about, first to last, per rotation order.
const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
// The third probe lies off every axis, so errors that mix components show up.
const POINT3D kProbes[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -0.5f, 0.8f}};

// The tolerance of 2e-5 allows for float arithmetic in the code under test against the double
// reference.
void ExpectNear(const POINT3D& a, const POINT3D& b, double tolerance = 2e-5) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

float Component(const POINT3D& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// A matrix turning about the axes of `order` in turn by the matching components of `angles`.
MATRIX3D InOrder(const POINT3D& angles, int order) {
    // One Rotate per axis, each with only that axis's angle nonzero, relies on each call applying
    // after the earlier ones, as the next test checks.
    MATRIX3D m;
    for (const int axis : kOrders[order]) {
        POINT3D one{0, 0, 0};
        (axis == 0 ? one.x : axis == 1 ? one.y : one.z) = Component(angles, axis);
        m.Rotate(one);
    }
    return m;
}

TEST(Matrix3D, ScaleRotateOffsetApplyInThatOrder) {
    MATRIX3D m;
    m.Scale({2, 3, 4});
    m.Rotate({0, 0, float(kPi / 2)});
    m.Offset({10, 20, 30});
    // (1,1,1) scaled is (2,3,4), and a quarter turn about z maps (x,y) to (-y,x), giving (-3,2,4).
    // The offset then yields (7,22,34).
    ExpectNear(m.PointTransform({1, 1, 1}), {7, 22, 34});
    // The offset is stored in m[12] to m[14] for x to z.
    EXPECT_EQ(m.m[12], 10);
    EXPECT_EQ(m.m[14], 30);
    POINT3D points[2] = {{1, 1, 1}, {0, 0, 0}};
    m.TransformPoints(points, 2);
    ExpectNear(points[0], {7, 22, 34});
    ExpectNear(points[1], {10, 20, 30});
    // A null array with a non-zero count is accepted without effect.
    m.TransformPoints(nullptr, 5);
}

// Each reference step turns about a fixed world axis, so Rotate must apply x, then y, then z about
// world axes.
TEST(Matrix3D, RotateTurnsAboutXThenYThenZ) {
    const POINT3D angleSets[] = {{float(kPi / 2), 0, 0}, {0.3f, -1.1f, 2.5f}, {-2.0f, 0.7f, -0.4f}};
    for (const POINT3D& a : angleSets) {
        MATRIX3D m;
        m.Rotate(a);
        for (const POINT3D& v : kProbes) {
            const POINT3D expected =
                Rodrigues(Rodrigues(Rodrigues(v, a.x, kAxes[0]), a.y, kAxes[1]), a.z, kAxes[2]);
            ExpectNear(m.PointTransform(v), expected);
        }
    }
}

// The scale applied before the rotation must not disturb the angles: rebuilding from them without
// scale must reproduce r on every probe.
TEST(Matrix3D, EulerAnglesRecoverTheRotationInEveryOrder) {
    const POINT3D angleSets[] = {{0.3f, -1.1f, 2.5f}, {-2.9f, 1.2f, 0.1f}, {0.0f, 0.0f, -3.0f}};
    for (int order = 0; order < 6; ++order) {
        for (const POINT3D& a : angleSets) {
            SCOPED_TRACE(order);
            const MATRIX3D r = InOrder(a, order);
            MATRIX3D m;
            m.Scale({2.0f, 0.5f, 3.0f});
            m.Multiply(r);
            const POINT3D e = m.GetEulerAngles(order);
            // The middle angle of each order stays within ±π/2, which picks one of the two angle
            // sets that give the same rotation.
            EXPECT_LE(std::fabs(Component(e, kOrders[order][1])), kPi / 2 + 1e-6);
            const MATRIX3D back = InOrder(e, order);
            for (const POINT3D& v : kProbes)
                ExpectNear(back.PointTransform(v), r.PointTransform(v));
        }
    }
    // Order 0 undoes Rotate (middle angle within range); values outside 0..5 are order 0.
    MATRIX3D m;
    m.Rotate({0.3f, -1.1f, 2.5f});
    ExpectNear(m.GetEulerAngles(0), {0.3f, -1.1f, 2.5f});
    // Order 17 is outside 0..5 and is read as order 0.
    ExpectNear(m.GetEulerAngles(17), {0.3f, -1.1f, 2.5f});
}

// Scale and angles read back rebuild the same transform, also for a mirror
// and at gimbal lock, where the angles themselves are not unique.
TEST(Matrix3D, ScaleAndAnglesRebuildTheTransform) {
    const struct {
        POINT3D scale;
        POINT3D angles;
    } cases[] = {{{1, 1, 1}, {0.3f, float(kPi / 2), 0.2f}},
                 {{1, 1, 1}, {0.3f, float(-kPi / 2), 0.2f}},
                 {{-1, 1, 1}, {0.4f, 0.5f, 0.6f}},
                 {{2, -3, 4}, {-1.0f, 0.2f, 2.0f}}};
    // The middle angle of ±π/2 is gimbal lock, and negative scales are mirrors. Only the
    // transforms are compared, since there several scale and angle sets give the same result.
    for (const auto& c : cases) {
        MATRIX3D m;
        m.Scale(c.scale);
        m.Rotate(c.angles);
        MATRIX3D rebuilt;
        rebuilt.Scale(m.GetScale());
        rebuilt.Rotate(m.GetEulerAngles(0));
        for (const POINT3D& v : kProbes) ExpectNear(rebuilt.PointTransform(v), m.PointTransform(v));
    }
    MATRIX3D m;
    m.Scale({2, 3, 4});
    m.Rotate({1, 2, 3});
    // Without a mirror, GetScale returns the per-axis factors even after a rotation.
    ExpectNear(m.GetScale(), {2, 3, 4});
}

TEST(Matrix3D, InvertUndoesTheTransformAndRefusesSingular) {
    MATRIX3D m;
    m.Scale({2, 3, 4});
    m.Rotate({0.5f, -0.7f, 1.9f});
    m.Offset({5, -6, 7});
    MATRIX3D inverse = m;
    ASSERT_TRUE(inverse.Invert());
    // The inverse applied after m must give each probe back.
    for (const POINT3D& v : kProbes) ExpectNear(inverse.PointTransform(m.PointTransform(v)), v);

    MATRIX3D flat;
    // A zero y scale flattens space to a plane, so no inverse exists.
    flat.Scale({1, 0, 1});
    const MATRIX3D before = flat;
    EXPECT_FALSE(flat.Invert());
    // On failure Invert leaves every element bytewise unchanged.
    EXPECT_EQ(std::memcmp(flat.m, before.m, sizeof flat.m), 0);
}

// The axes are not all unit length, and only the reference normalises them. So the quaternion must
// rotate by the same angle whatever the axis length.
TEST(Quat, EulerAnglesMatchTheAngleAxisRotation) {
    const struct {
        float angle;
        POINT3D axis;
    } cases[] = {{float(kPi / 2), {1, 0, 0}},
                 {1.3f, {0, 2, 0}},
                 {-2.2f, {1, -2, 0.5f}},
                 {0.4f, {0.2f, 0.3f, -0.9f}}};
    for (const auto& c : cases) {
        const QUAT q(ANGLEAXIS{c.angle, c.axis});
        const double len = std::sqrt(double(c.axis.x) * c.axis.x + double(c.axis.y) * c.axis.y +
                                     double(c.axis.z) * c.axis.z);
        const double k[3] = {c.axis.x / len, c.axis.y / len, c.axis.z / len};
        for (int order = 0; order < 6; ++order) {
            SCOPED_TRACE(order);
            // For every order, the angles read from the quaternion and rebuilt with InOrder must
            // match the angle-axis rotation.
            const MATRIX3D m = InOrder(q.GetEulerAngles(order), order);
            for (const POINT3D& v : kProbes)
                ExpectNear(m.PointTransform(v), Rodrigues(v, c.angle, k));
        }
    }
    // A zero axis and an all-zero quaternion have no direction, and both must give zero angles.
    ExpectNear(QUAT(ANGLEAXIS{1.0f, {0, 0, 0}}).GetEulerAngles(0), {0, 0, 0});
    ExpectNear(QUAT(0, 0, 0, 0).GetEulerAngles(0), {0, 0, 0});
}

}  // namespace
