#pragma once
// Geometry types: a four-double vector (positions, Euler rotations in degrees,
// scalings, normals), colour vectors, a 4x4 double matrix and a quaternion.
//
// Matrices use the row-vector convention: a point p transforms as p x M, rows
// 0-2 are the images of the X, Y and Z axes (rotation and scale), row 3 is the
// translation and the fourth column is (0, 0, 0, 1) for affine matrices. So
// A x B applies A first, then B.
#include "base/kexport.h"

inline constexpr double KGE_DEG_TO_RAD = 0.017453292519943295;
inline constexpr double KGE_RAD_TO_DEG = 57.29577951308232;

// Euler rotation orders, named by the order in which the axis rotations apply:
// XYZ rotates about X first, then Y, then Z, so its matrix is Rx x Ry x Rz.
// The values match the node's rotation-order property; any other value (such as
// the node's "Spheric XYZ") is handled as XYZ.
enum class EEulerOrder : int { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5 };

class NVX_API KgeTVector {
  public:
    double mData[4];

    constexpr KgeTVector() : mData{0.0, 0.0, 0.0, 1.0} {}
    constexpr KgeTVector(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}

    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }

    // All four components.
    KgeTVector operator+(const KgeTVector& v) const;
    KgeTVector operator-(const KgeTVector& v) const;
    KgeTVector operator-() const;
    KgeTVector operator*(double factor) const;
    KgeTVector operator/(double divisor) const;  // multiplies by the reciprocal
    KgeTVector& operator+=(const KgeTVector& v);
    KgeTVector& operator-=(const KgeTVector& v);
    KgeTVector& operator*=(double factor);
    KgeTVector& operator/=(double divisor);

    // Equal when x, y and z each differ by at most 1e-6; w is ignored.
    bool operator==(const KgeTVector& v) const;
    bool operator!=(const KgeTVector& v) const { return !(*this == v); }

    // x, y and z only.
    double DotProduct(const KgeTVector& v) const;
    KgeTVector CrossProduct(const KgeTVector& v) const;  // w of the result is 1
    // Writes x, y and z times `factor` into `result`, which keeps its w.
    void Scale(double factor, KgeTVector& result) const;
    // x, y and z multiplied component by component; w is kept.
    KgeTVector ComponentProduct(const KgeTVector& v) const;
    double Length() const;
    // Scales x, y and z to unit length and returns the previous length; a zero
    // vector is left unchanged.
    double Normalize();
};

class NVX_API KgeRGBVector {
  public:
    double mData[3];

    constexpr KgeRGBVector() : mData{0.0, 0.0, 0.0} {}
    constexpr KgeRGBVector(double red, double green, double blue) : mData{red, green, blue} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const KgeRGBVector&) const = default;
};

class NVX_API KgeRGBAVector {
  public:
    double mData[4];

    constexpr KgeRGBAVector() : mData{0.0, 0.0, 0.0, 0.0} {}
    constexpr KgeRGBAVector(double red, double green, double blue, double alpha)
        : mData{red, green, blue, alpha} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const KgeRGBAVector&) const = default;
};

class NVX_API KgeQuat {
  public:
    double mData[4];  // x, y, z (vector part), w

    constexpr KgeQuat() : mData{0.0, 0.0, 0.0, 1.0} {}
    constexpr KgeQuat(double x, double y, double z, double w) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }

    // Hamilton product. In the row-vector convention the rotation of a * b is
    // the rotation of b followed by the rotation of a.
    KgeQuat operator*(const KgeQuat& q) const;
    KgeQuat Conjugate() const { return KgeQuat(-mData[0], -mData[1], -mData[2], mData[3]); }
    double Length() const;
    // Scales to unit length and returns the previous length; zero stays zero.
    double Normalize();
};

class NVX_API KgeMatrix44 {
  public:
    double mData[4][4];  // [row][column]

    KgeMatrix44() { SetIdentity(); }
    // Scaling first, then rotation (Euler angles in degrees), then translation.
    KgeMatrix44(const KgeTVector& translation, const KgeTVector& rotation,
                const KgeTVector& scaling, EEulerOrder order = EEulerOrder::XYZ);

    double* operator[](int row) { return mData[row]; }
    const double* operator[](int row) const { return mData[row]; }
    bool operator==(const KgeMatrix44&) const = default;  // exact
    // Every entry within `tolerance` of the other's, relative to its size
    // (|a - b| <= tolerance * (1 + |a|)).
    bool NearlyEquals(const KgeMatrix44& other, double tolerance = 1e-6) const;

    void SetIdentity();
    void SetTRS(const KgeTVector& translation, const KgeTVector& rotation,
                const KgeTVector& scaling, EEulerOrder order = EEulerOrder::XYZ);

    // Row 3. The returned vector has w = 1.
    void SetTranslation(const KgeTVector& translation);
    KgeTVector GetTranslation() const;

    // Writes the rotation of Euler angles (x, y, z in degrees; w not read) into
    // the 3x3 part; translation and the fourth column are left as they are.
    void SetRotation(const KgeTVector& euler, EEulerOrder order = EEulerOrder::XYZ);
    // Euler angles in degrees (w = 0) of the rotation part, after removing the
    // scaling (see GetScaling). In gimbal lock (middle angle at +-90 degrees) the
    // last angle is 0 and the first carries the whole turn.
    KgeTVector GetRotation(EEulerOrder order = EEulerOrder::XYZ) const;
    // Lengths of rows 0-2 (w = 1). When the rows are left-handed (a mirroring
    // transform) all three are negated, so that the rows divided by them form a
    // rotation.
    KgeTVector GetScaling() const;

    // Writes the rotation of `q` into the 3x3 part (translation and the fourth
    // column untouched). The zero quaternion gives the identity.
    void SetRotation(const KgeQuat& q);
    // Unit quaternion of the rotation part (scaling removed as in GetRotation).
    KgeQuat GetQuaternion() const;

    KgeMatrix44 operator*(const KgeMatrix44& m) const;

    // Inverse by Gauss-Jordan elimination with partial pivoting, after scaling
    // every row to a largest magnitude of 1. A matrix whose best pivot on those
    // scaled rows is 1e-12 or less (or that has a zero row or a non-finite
    // element) counts as singular: `result` becomes the identity and false is
    // returned.
    bool GetInverse(KgeMatrix44& result) const;
    KgeMatrix44 Inverse() const;  // identity when singular

    // p x M with p = (x, y, z, 1); the result is divided by its w when w is
    // neither 0 nor 1, and has w = 1.
    KgeTVector TransformPoint(const KgeTVector& point) const;
    // v x M with the translation ignored (w of v treated as 0); result w = 0.
    KgeTVector TransformDirection(const KgeTVector& direction) const;
};
