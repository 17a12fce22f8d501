#pragma once
// The host's geometric value types: POINT3D, MATRIX3D, QUAT and ANGLEAXIS. On
// the host platform they come from the host's core library; this is our own
// implementation of them, linked into both the module and the stand-in host.
//
// Conventions:
// - Angles are in radians.
// - MATRIX3D is a row-vector matrix: a point p maps to p * M, element
//   (row r, column c) is m[4 * r + c], and the translation is in m[12..14].
// - Scale, Rotate and Offset append their transform after what the matrix
//   already does (M = M * T). Identity, Scale, Rotate, Offset therefore scales
//   a point first, then rotates it, then moves it.
// - Rotate(a) turns a point about the X axis by a.x first, then about Y by a.y,
//   then about Z by a.z (rotation order 0, "XYZ"). Positive angles turn
//   counter-clockwise looking down the axis toward the origin.
// - Rotation orders name the axis turned about first: 0 XYZ, 1 XZY, 2 YZX,
//   3 YXZ, 4 ZXY, 5 ZYX; other values are taken as 0. GetEulerAngles(order)
//   returns the angles that, applied in that order, give the rotation, with the
//   middle angle in [-pi/2, pi/2]; GetEulerAngles(0) undoes Rotate.
#include <cstdint>

struct POINT3D {
    float x;
    float y;
    float z;
};

struct ANGLEAXIS {
    float angle;   // radians, counter-clockwise about `axis`
    POINT3D axis;  // need not be unit length
};

struct QUAT {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    QUAT() = default;
    QUAT(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    // The rotation by `aa.angle` about `aa.axis`; a zero axis gives no rotation.
    explicit QUAT(const ANGLEAXIS& aa);
    POINT3D GetEulerAngles(int order) const;
};

class MATRIX3D {
  public:
    double m[16];

    MATRIX3D() { IdentityMatrix(); }
    void IdentityMatrix();
    // Replaces the matrix by its inverse; false (matrix unchanged) when singular.
    bool Invert();
    // this = this * other.
    void Multiply(const MATRIX3D& other);
    void Offset(const POINT3D& t);
    void Rotate(const POINT3D& angles);
    void Scale(const POINT3D& s);
    // Length of each of the first three rows; all three negated when the matrix
    // mirrors (negative determinant).
    POINT3D GetScale() const;
    // The rotation with the scale of GetScale divided out.
    POINT3D GetEulerAngles(int order) const;
    POINT3D PointTransform(const POINT3D& p) const;
    void TransformPoints(POINT3D* points, uint32_t count) const;
};
