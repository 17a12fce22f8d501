/*
 * Checks vectors and 4x4 transforms against independent references. Euler rotations are compared
 * with a closed form and with step-by-step Rodrigues rotations, then read back through GetRotation
 * in all six axis orders, gimbal lock included. The matrices use the row-vector convention:
 * translation sits in row 3, points transform as p times M, and a * b applies a first. The
 * scaling, quaternion and inverse tests rebuild a matrix from what they read out of it.
 * Comparisons are element by element, with tolerances sized to the values involved.
 */
#include "base/kgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr EEulerOrder kOrders[] = {EEulerOrder::XYZ, EEulerOrder::XZY, EEulerOrder::YZX,
                                   EEulerOrder::YXZ, EEulerOrder::ZXY, EEulerOrder::ZYX};
// The three order tables run in parallel. Entry o gives the order, its axes in the order they are
// applied (0 = x, 1 = y, 2 = z) and its name.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
constexpr const char* kOrderNames[6] = {"XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX"};

// Euler triples (x, y, z in degrees), including gimbal lock (+-90 on the middle
// axis of an order) and the edges of the angle ranges.
const KgeTVector kAngles[] = {
    {0, 0, 0},      {10, 20, 30},    {-45, 60, -120},     {170, -80, -170},
    {180, 45, -90}, {90, 0, 0},      {0, 90, 0},          {0, 0, 90},
    {30, 90, 20},   {-30, -90, 45},  {0, -90, 0},         {90, 90, 90},
    {-90, 90, -90}, {123, -90, -33}, {1e-4, 2e-4, -3e-4}, {179.9, 0.1, -179.9},
};

void ExpectMatrixNear(const KgeMatrix44& a, const KgeMatrix44& b, double eps = 1e-9) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], eps) << "[" << i << "][" << j << "]";
    }
}

void ExpectVectorNear(const KgeTVector& a, const KgeTVector& b, double eps = 1e-9) {
    // All four components are compared, so w must match too.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

// The largest absolute entry, used to scale the tolerance of the inverse checks.
double MaxMagnitude(const KgeMatrix44& m) {
    double largest = 0;
    for (const auto& row : m.mData) {
        for (double d : row) largest = std::fmax(largest, std::fabs(d));
    }
    return largest;
}

// Independent reference: right-handed rotation of v about a unit axis (Rodrigues).
KgeTVector RotateAbout(const KgeTVector& v, const KgeTVector& axis, double degrees) {
    // Rodrigues' formula: v cos + (k x v) sin + k (k . v)(1 - cos), for a unit axis k. w is passed
    // through unchanged.
    double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    KgeTVector cross = axis.CrossProduct(v);
    double along = axis.DotProduct(v) * (1.0 - c);
    return KgeTVector(v[0] * c + cross[0] * s + axis[0] * along,
                      v[1] * c + cross[1] * s + axis[1] * along,
                      v[2] * c + cross[2] * s + axis[2] * along, v[3]);
}

KgeTVector Axis(int i) {
    // A unit x, y or z direction with w 0; the comparisons convert to 1 or 0.
    return KgeTVector(i == 0, i == 1, i == 2, 0);
}

TEST(KgeTVector, Arithmetic) {
    KgeTVector a(1, 2, 3, 1), b(4, -5, 6, 0);
    // a + b gives w 1 + 0, but CrossProduct and ComponentProduct give w 1. The cross product is
    // (2*6 - 3*(-5), 3*4 - 1*6, 1*(-5) - 2*4) = (27, 6, -13).
    struct Case {
        KgeTVector got;
        double x, y, z, w;
    } cases[] = {
        {a + b, 5, -3, 9, 1},
        {a - b, -3, 7, -3, 1},
        {-a, -1, -2, -3, -1},
        {a * 2, 2, 4, 6, 2},
        {a / 4, 0.25, 0.5, 0.75, 0.25},
        {a.CrossProduct(b), 27, 6, -13, 1},
        {a.ComponentProduct(b), 4, -10, 18, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got[0], c.x);
        EXPECT_EQ(c.got[1], c.y);
        EXPECT_EQ(c.got[2], c.z);
        EXPECT_EQ(c.got[3], c.w);
    }
    // ((a + b) - a) * 3 / 2 equals b * 1.5 in all four components. The compound operators
    // therefore act on w too: 1 + 0 - 1 = 0 = 0 * 1.5.
    KgeTVector v = a;
    v += b;
    v -= a;
    v *= 3;
    v /= 2;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], b[i] * 1.5);
    EXPECT_EQ(a.DotProduct(b), 12);
    KgeTVector scaled(0, 0, 0, 7);
    a.Scale(-2, scaled);
    EXPECT_EQ(scaled[0], -2);
    EXPECT_EQ(scaled[2], -6);
    EXPECT_EQ(scaled[3], 7);  // w untouched
    // Length ignores w: sqrt(9 + 16 + 144) = 13 although w is 9.
    EXPECT_DOUBLE_EQ(KgeTVector(3, 4, 12, 9).Length(), 13);
    KgeTVector n(3, 0, -4, 5);
    // Normalize returns the old length 5 = sqrt(9 + 16) and leaves w at 5.
    EXPECT_DOUBLE_EQ(n.Normalize(), 5);
    EXPECT_DOUBLE_EQ(n.Length(), 1);
    EXPECT_EQ(n[3], 5);
    KgeTVector zero(0, 0, 0, 1);
    // A zero vector returns 0 and stays zero instead of being divided by its length.
    EXPECT_EQ(zero.Normalize(), 0);
    EXPECT_EQ(zero[0], 0);  // no NaN
}

TEST(KgeTVector, ToleranceEquality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases bracket the tolerance. Each of x, y and z may differ by 9e-7 but not by 2e-6, w is
    // ignored, and a NaN difference makes the vectors unequal. != must be the exact negation of
    // ==.
    struct Case {
        KgeTVector delta;
        bool equal;
    } cases[] = {
        {{1e-7, 0, 0, 0}, true},  {{2e-6, 0, 0, 0}, false}, {{0, -2e-6, 0, 0}, false},
        {{0, 0, 2e-6, 0}, false}, {{0, 0, 0, 5}, true},     {{-9e-7, 9e-7, 9e-7, 0}, true},
        {{nan, 0, 0, 0}, false},
    };
    KgeTVector base(10, -20, 30, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(base + c.delta == base, c.equal) << c.delta[0] << " " << c.delta[1];
        EXPECT_EQ(base + c.delta != base, !c.equal);
    }
}

// XYZ against the closed form, written out independently of the composition.
TEST(KgeMatrix44, EulerXYZClosedForm) {
    for (const KgeTVector& e : kAngles) {
        double r = M_PI / 180.0;
        double cx = std::cos(e[0] * r), sx = std::sin(e[0] * r), cy = std::cos(e[1] * r),
               sy = std::sin(e[1] * r), cz = std::cos(e[2] * r), sz = std::sin(e[2] * r);
        const double expected[3][3] = {
            {cz * cy, sz * cy, -sy},
            {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx},
            {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx},
        };
        KgeMatrix44 m;
        m[3][0] = 7;  // translation and fourth column stay
        m[1][3] = 0.5;
        m.SetRotation(e);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-15);
        }
        // SetRotation writes only the upper 3x3 block.
        EXPECT_EQ(m[3][0], 7);
        EXPECT_EQ(m[1][3], 0.5);
        EXPECT_EQ(m[3][3], 1);
    }
}

// Each order rotates a point about its first axis, then its second, then its third.
TEST(KgeMatrix44, EulerOrdersApplyAxesInOrder) {
    const KgeTVector point(0.3, -1.2, 2.5, 1);
    for (int o = 0; o < 6; ++o) {
        for (const KgeTVector& e : kAngles) {
            SCOPED_TRACE(testing::Message()
                         << kOrderNames[o] << " " << e[0] << "," << e[1] << "," << e[2]);
            KgeMatrix44 m;
            m.SetRotation(e, kOrders[o]);
            KgeTVector expected = point;
            // Each step rotates about a fixed world axis, so the matrix must apply the first axis,
            // then the second, then the third.
            for (int axis : kOrderAxes[o]) expected = RotateAbout(expected, Axis(axis), e[axis]);
            ExpectVectorNear(m.TransformPoint(point), expected, 1e-12);
        }
    }
}

TEST(KgeMatrix44, EulerRoundTripAllOrders) {
    for (int o = 0; o < 6; ++o) {
        const int first = kOrderAxes[o][0], middle = kOrderAxes[o][1], last = kOrderAxes[o][2];
        for (const KgeTVector& e : kAngles) {
            SCOPED_TRACE(testing::Message()
                         << kOrderNames[o] << " " << e[0] << "," << e[1] << "," << e[2]);
            KgeMatrix44 m;
            m.SetRotation(e, kOrders[o]);
            KgeTVector back = m.GetRotation(kOrders[o]);
            // GetRotation returns w 0.
            EXPECT_EQ(back[3], 0);
            KgeMatrix44 again;
            again.SetRotation(back, kOrders[o]);
            // Triples outside the principal ranges need not come back unchanged, so for every
            // triple the rebuilt matrix is what must match.
            ExpectMatrixNear(again, m, 1e-12);
            if (std::fabs(e[middle]) == 90) {
                // Gimbal lock: the middle angle is kept, the last folds into the first.
                EXPECT_NEAR(back[middle], e[middle], 1e-12);
                EXPECT_EQ(back[last], 0);
            } else if (std::fabs(e[middle]) < 90 && std::fabs(e[first]) < 180 &&
                       std::fabs(e[last]) < 180) {
                // Inside the principal ranges the angles themselves come back.
                ExpectVectorNear(back, KgeTVector(e[0], e[1], e[2], 0), 1e-9);
            }
        }
    }
}

TEST(KgeMatrix44, GimbalThresholds) {
    KgeMatrix44 m;
    m.SetRotation(KgeTVector(0, 90, 0));
    // For XYZ, m[0][2] = -sin y, so 90 degrees on y gives -1.
    EXPECT_NEAR(m[0][2], -1, 1e-15);
    KgeTVector e = m.GetRotation();
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 90);
    EXPECT_EQ(e[2], 0);
    EXPECT_EQ(e[3], 0);
    // Within 0.999999 of the pole the middle angle snaps to +-90.
    for (double y : {89.95, -89.95}) {
        // sin 89.95 degrees is about 0.9999996, above the threshold, so the middle angle snaps to
        // 90 and the z turn folds into x.
        m.SetRotation(KgeTVector(10, y, 20));
        e = m.GetRotation();
        EXPECT_EQ(e[1], y > 0 ? 90 : -90);
        EXPECT_EQ(e[2], 0);
    }
    // sin 89.9 degrees is about 0.9999985, below the threshold, so the angles come back to within
    // 1e-6.
    m.SetRotation(KgeTVector(10, 89.9, 20));
    ExpectVectorNear(m.GetRotation(), KgeTVector(10, 89.9, 20, 0), 1e-6);
}

TEST(KgeMatrix44, ScalingAndMirroring) {
    const KgeTVector t(1, -2, 3), r(10, 20, 30);
    struct Case {
        KgeTVector scaling, expected;
    } cases[] = {
        {{2, 3, 4}, {2, 3, 4}},
        {{2, -3, 4}, {-2, -3, -4}},  // one negative scale: all three negated
        {{-2, -3, -4}, {-2, -3, -4}},
        {{-1, -1, 1}, {1, 1, 1}},  // two negatives are a rotation
    };
    for (const Case& c : cases) {
        for (int o = 0; o < 6; ++o) {
            SCOPED_TRACE(testing::Message() << kOrderNames[o] << " " << c.scaling[0] << ","
                                            << c.scaling[1] << "," << c.scaling[2]);
            // The constructor takes translation, rotation, scaling and order.
            KgeMatrix44 m(t, r, c.scaling, kOrders[o]);
            ExpectVectorNear(m.GetScaling(), c.expected);
            ExpectVectorNear(m.GetTranslation(), KgeTVector(1, -2, 3, 1));
            // The read-back rotation absorbs any sign moved out of the scales, so rebuilding from
            // it and GetScaling must reproduce m.
            KgeMatrix44 rebuilt(t, m.GetRotation(kOrders[o]), m.GetScaling(), kOrders[o]);
            ExpectMatrixNear(rebuilt, m);
            // Only where the scales came back unchanged must the Euler angles come back too.
            if (c.scaling == c.expected)
                ExpectVectorNear(m.GetRotation(kOrders[o]), {10, 20, 30, 0});
        }
    }
    // A zero x scale makes the matrix singular; GetRotation must still return finite angles.
    KgeMatrix44 flat(t, r, KgeTVector(0, 1, 1));
    KgeTVector e = flat.GetRotation();
    EXPECT_TRUE(std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]));
}

TEST(KgeMatrix44, Quaternions) {
    KgeMatrix44 m;
    m[3][1] = 4;
    // A zero quaternion gives the identity rotation and leaves the translation row untouched.
    m.SetRotation(KgeQuat(0, 0, 0, 0));
    ExpectMatrixNear(m, [] {
        KgeMatrix44 i;
        i[3][1] = 4;
        return i;
    }());

    struct Case {
        KgeTVector axis;
        double degrees;
    } cases[] = {
        {{0, 0, 1, 0}, 90},  {{1, 0, 0, 0}, -30}, {{0, 1, 0, 0}, 180},
        {{1, 2, -2, 0}, 75}, {{0, 0, 1, 0}, 0},   {{-3, 1, 1, 0}, 179.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        KgeTVector axis = c.axis;
        axis.Normalize();
        double half = c.degrees * M_PI / 360.0;
        // The unit quaternion for the axis and angle: (axis sin(theta/2), cos(theta/2)), with w
        // last.
        KgeQuat q(axis[0] * std::sin(half), axis[1] * std::sin(half), axis[2] * std::sin(half),
                  std::cos(half));
        // The scaled copy must give the same matrix, so the length of the quaternion does not
        // affect the rotation.
        KgeQuat scaled(q[0] * 3, q[1] * 3, q[2] * 3, q[3] * 3);
        KgeMatrix44 a, b;
        a.SetRotation(q);
        b.SetRotation(scaled);
        ExpectMatrixNear(a, b, 1e-14);
        // Each rotated basis vector must match Rodrigues about the same axis, a right-handed turn
        // for positive degrees.
        for (int i = 0; i < 3; ++i)
            ExpectVectorNear(a.TransformDirection(Axis(i)), RotateAbout(Axis(i), axis, c.degrees));
        // Back to a quaternion (q or -q) through a scaled, translated matrix.
        KgeMatrix44 trs(KgeTVector(5, 6, 7), a.GetRotation(), KgeTVector(2, 2, 0.5));
        KgeQuat back = trs.GetQuaternion();
        // q and -q are the same rotation, so the sign of their 4D dot product picks which one to
        // compare against.
        double sign =
            back[3] * q[3] + back[0] * q[0] + back[1] * q[1] + back[2] * q[2] < 0 ? -1 : 1;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i] * sign, q[i], 1e-9);
    }
    // Row-vector convention: the rotation of a * b is b's followed by a's.
    KgeQuat a(0.1, 0.7, -0.2, 0.5), b(-0.4, 0.1, 0.3, 0.8);
    a.Normalize();
    b.Normalize();
    KgeMatrix44 ma, mb, mab;
    ma.SetRotation(a);
    mb.SetRotation(b);
    mab.SetRotation(a * b);
    ExpectMatrixNear(mab, mb * ma, 1e-12);
    KgeMatrix44 identity;
    KgeMatrix44 mc;
    // A unit quaternion times its conjugate is the identity rotation, which is why a was
    // normalised.
    mc.SetRotation(a * a.Conjugate());
    ExpectMatrixNear(mc, identity, 1e-12);
}

TEST(KgeMatrix44, ProductAndTransform) {
    KgeMatrix44 a(KgeTVector(1, 2, 3), KgeTVector(10, -20, 30), KgeTVector(1, 2, 3));
    KgeMatrix44 b(KgeTVector(-4, 0, 2), KgeTVector(0, 45, 0), KgeTVector(0.5, 0.5, 2),
                  EEulerOrder::ZYX);
    const KgeTVector p(0.5, -1, 2);
    // The product a * b applies a first, then b.
    ExpectVectorNear((a * b).TransformPoint(p), b.TransformPoint(a.TransformPoint(p)), 1e-12);
    // Scaling first, then rotation, then translation.
    KgeTVector expected = p.ComponentProduct(KgeTVector(1, 2, 3));
    KgeMatrix44 rotation;
    rotation.SetRotation(KgeTVector(10, -20, 30));
    expected = rotation.TransformDirection(expected) + KgeTVector(1, 2, 3, 0);
    expected[3] = 1;
    ExpectVectorNear(a.TransformPoint(p), expected, 1e-12);
    // TransformDirection skips the translation, so it equals the point transform minus the
    // translation.
    ExpectVectorNear(a.TransformDirection(p), a.TransformPoint(p) - a.GetTranslation(), 1e-12);
    KgeMatrix44 projective;
    projective[0][3] = 1;  // w' = x + 1
    // (3, 4, 8) gives w' = 4, and dividing by it gives (0.75, 1, 2, 1).
    ExpectVectorNear(projective.TransformPoint(KgeTVector(3, 4, 8)), KgeTVector(0.75, 1, 2, 1));
}

TEST(KgeMatrix44, Inverse) {
    KgeMatrix44 general;
    const double values[4][4] = {{0, 2, 1, 0}, {3, 0, 0, 1}, {1, 1, 0, 4}, {0, 5, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) general[i][j] = values[i][j];
    }
    const KgeMatrix44 invertible[] = {
        KgeMatrix44(),
        KgeMatrix44(KgeTVector(1, 2, 3), KgeTVector(10, 20, 30), KgeTVector(1, 1, 1)),
        KgeMatrix44(KgeTVector(-5, 0, 9), KgeTVector(-45, 90, 12), KgeTVector(2, -3, 0.25),
                    EEulerOrder::YZX),
        KgeMatrix44(KgeTVector(1e4, 1e4, 1e4), KgeTVector(0, 0, 0), KgeTVector(1e-5, 1e3, 1)),
        KgeMatrix44(KgeTVector(1e9, -1e9, 3), KgeTVector(1, 2, 3), KgeTVector(1e-4, 1e-4, 1e-4)),
        general,  // zero first pivot: needs a row exchange
    };
    KgeMatrix44 identity;
    for (const KgeMatrix44& m : invertible) {
        KgeMatrix44 inverse;
        ASSERT_TRUE(m.GetInverse(inverse));
        // Rounding grows with the magnitudes that cancel in the products.
        double eps = 1e-14 * MaxMagnitude(m) * MaxMagnitude(inverse) + 1e-12;
        ExpectMatrixNear(m * inverse, identity, eps);
        ExpectMatrixNear(inverse * m, identity, eps);
        // Inverse() must equal GetInverse's result exactly, with tolerance 0.
        ExpectMatrixNear(m.Inverse(), inverse, 0);
    }

    // The singular cases are all zeros, a row equal to 2*row0 - row3, a zero y scale and a NaN
    // entry.
    KgeMatrix44 zero, duplicate = general,
                      flat(KgeTVector(1, 2, 3), KgeTVector(5, 6, 7), KgeTVector(1, 0, 1)),
                      nan = general;
    for (auto& row : zero.mData) {
        for (double& d : row) d = 0;
    }
    for (int j = 0; j < 4; ++j) duplicate[2][j] = 2 * duplicate[0][j] - duplicate[3][j];
    nan[1][1] = std::numeric_limits<double>::quiet_NaN();
    for (const KgeMatrix44& m : {zero, duplicate, flat, nan}) {
        // inverse starts as general, so finding the identity afterwards shows that GetInverse
        // overwrote it on failure. Inverse() returns the identity as well.
        KgeMatrix44 inverse = general;
        EXPECT_FALSE(m.GetInverse(inverse));
        ExpectMatrixNear(inverse, identity, 0);
        ExpectMatrixNear(m.Inverse(), identity, 0);
    }
}

}  // namespace
