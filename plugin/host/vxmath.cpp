/*
 * Implements the header's point, matrix and quaternion maths in double precision and stores the
 * results as float. Quaternions and matrices both read Euler angles through one routine, which
 * works on a column-vector 3x3 rotation. Matrices reach that routine only after GetScale's row
 * lengths are divided out. Scale, Rotate and Offset each build a new identity-based matrix and
 * right-multiply it through Multiply, so the order of calls is the order in which points are
 * transformed.
 */
#include "plugin/host/vxmath.h"

#include <algorithm>
#include <cmath>

namespace {

// A 3x3 rotation in column-vector form: v' = R v, element r[row][column].
struct Rotation3 {
    double r[3][3];
};

// Axes of each rotation order, turned about first to last.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

const int* OrderAxes(int order) {
    // Out-of-range orders fall back to XYZ, as the header states.
    return kOrderAxes[(order >= 0 && order < 6) ? order : 0];
}

void SetAxis(POINT3D& p, int axis, double value) {
    float* v[3] = {&p.x, &p.y, &p.z};
    *v[axis] = static_cast<float>(value);
}

// Angles a, b, c about axes i, j, k with R = Rk(c) Rj(b) Ri(a). An odd
// permutation of the axes mirrors the handedness, which flips the sign terms.
POINT3D EulerFromRotation(const Rotation3& rot, int order) {
    const int* ax = OrderAxes(order);
    const int i = ax[0], j = ax[1], k = ax[2];
    // e is +1 when j follows i cyclically. For example, order 0 (i=0, j=1) gives +1 and order 1
    // (i=0, j=2) gives -1.
    const double e = (j == (i + 1) % 3) ? 1.0 : -1.0;
    const auto& r = rot.r;
    // For XYZ, R = Rz Ry Rx puts -sin b at r[2][0], so sb is sin b. The clamp keeps asin defined
    // when rounding pushes that entry just past ±1.
    const double sb = std::clamp(-e * r[k][i], -1.0, 1.0);
    double a, b = std::asin(sb), c;
    // A middle angle within about 1e-12 of ±pi/2 takes the gimbal-lock branch.
    if (std::fabs(sb) < 1.0 - 1e-12) {
        a = std::atan2(e * r[k][j], r[k][k]);
        c = std::atan2(e * r[j][i], r[i][i]);
    } else {  // gimbal lock: the first and last axes coincide; put it all in a
        a = std::atan2(-e * r[j][k], r[j][j]);
        c = 0.0;
    }
    POINT3D out{0.0f, 0.0f, 0.0f};
    SetAxis(out, i, a);
    SetAxis(out, j, b);
    SetAxis(out, k, c);
    return out;
}

// Row-vector rotation about one axis.
MATRIX3D AxisRotation(int axis, double angle) {
    MATRIX3D rot;
    const double c = std::cos(angle), s = std::sin(angle);
    // u and v are the other two axes in cyclic order. For axis 0 this sets m[5]=c, m[6]=s, m[9]=-s
    // and m[10]=c.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    rot.m[4 * u + u] = c;
    rot.m[4 * u + v] = s;
    rot.m[4 * v + u] = -s;
    rot.m[4 * v + v] = c;
    return rot;
}

// Determinant of the upper-left 3x3 only; translation and the last column are ignored.
double Det3(const double* m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

}  // namespace

QUAT::QUAT(const ANGLEAXIS& aa) {
    const double ax = aa.axis.x, ay = aa.axis.y, az = aa.axis.z;
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    // A zero or non-finite axis length leaves the identity defaults (w = 1).
    if (len == 0.0 || !std::isfinite(len)) return;
    // Dividing by len normalises the axis, so axes (0,0,2) and (0,0,1) give the same quaternion.
    const double s = std::sin(aa.angle * 0.5) / len;
    x = static_cast<float>(ax * s);
    y = static_cast<float>(ay * s);
    z = static_cast<float>(az * s);
    w = static_cast<float>(std::cos(aa.angle * 0.5));
}

POINT3D QUAT::GetEulerAngles(int order) const {
    double qx = x, qy = y, qz = z, qw = w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n == 0.0 || !std::isfinite(n)) return POINT3D{0.0f, 0.0f, 0.0f};
    // Normalising makes the matrix below a pure rotation even when the stored quaternion is not
    // unit length.
    qx /= n, qy /= n, qz /= n, qw /= n;
    const Rotation3 rot{
        {{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
         {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
         {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)}}};
    return EulerFromRotation(rot, order);
}

void MATRIX3D::IdentityMatrix() {
    // Indices 0, 5, 10 and 15 are the diagonal, the only ones with i % 5 == 0.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void MATRIX3D::Multiply(const MATRIX3D& other) {
    // The temporary lets other be this matrix itself without reading overwritten entries.
    double out[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += m[4 * r + k] * other.m[4 * k + c];
            out[4 * r + c] = sum;
        }
    }
    std::copy(out, out + 16, m);
}

bool MATRIX3D::Invert() {
    // Gauss-Jordan elimination with partial pivoting on [M | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * r + c];
            a[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // The negated test also rejects NaN pivots. It returns before m is written, so the matrix
        // is left unchanged.
        if (!(std::fabs(a[pivot][col]) > 1e-300)) return false;
        std::swap(a[col], a[pivot]);
        const double inv = 1.0 / a[col][col];
        for (double& v : a[col]) v *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[4 * r + c] = a[r][c + 4];
    }
    return true;
}

void MATRIX3D::Offset(const POINT3D& t) {
    MATRIX3D move;
    // Translation goes in row 3 because points multiply as row vectors.
    move.m[12] = t.x;
    move.m[13] = t.y;
    move.m[14] = t.z;
    Multiply(move);
}

void MATRIX3D::Rotate(const POINT3D& angles) {
    // Under right multiplication, points turn about X first, then Y, then Z.
    Multiply(AxisRotation(0, angles.x));
    Multiply(AxisRotation(1, angles.y));
    Multiply(AxisRotation(2, angles.z));
}

void MATRIX3D::Scale(const POINT3D& s) {
    MATRIX3D scale;
    scale.m[0] = s.x;
    scale.m[5] = s.y;
    scale.m[10] = s.z;
    Multiply(scale);
}

POINT3D MATRIX3D::GetScale() const {
    double len[3];
    for (int r = 0; r < 3; ++r) {
        len[r] = std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] +
                           m[4 * r + 2] * m[4 * r + 2]);
    }
    // A negative determinant negates all three lengths. For example, identity after Scale(-1,1,1)
    // reads back as (-1,-1,-1).
    const double sign = Det3(m) < 0.0 ? -1.0 : 1.0;
    return POINT3D{static_cast<float>(sign * len[0]), static_cast<float>(sign * len[1]),
                   static_cast<float>(sign * len[2])};
}

POINT3D MATRIX3D::GetEulerAngles(int order) const {
    const POINT3D s = GetScale();
    const double scale[3] = {s.x, s.y, s.z};
    Rotation3 rot{};
    for (int r = 0; r < 3; ++r) {
        // A zero scale leaves that column zero instead of dividing by zero.
        const double f = scale[r] != 0.0 ? 1.0 / scale[r] : 0.0;
        // Row r of the row-vector matrix is column r of the column-vector one.
        for (int c = 0; c < 3; ++c) rot.r[c][r] = m[4 * r + c] * f;
    }
    return EulerFromRotation(rot, order);
}

POINT3D MATRIX3D::PointTransform(const POINT3D& p) const {
    const double x = p.x, y = p.y, z = p.z;
    // Computes p * M with w = 1: output c sums m[c], m[4+c] and m[8+c] weighted by x, y and z,
    // then adds m[12+c]. Column 3 is not used.
    return POINT3D{static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]),
                   static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]),
                   static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14])};
}

void MATRIX3D::TransformPoints(POINT3D* points, uint32_t count) const {
    // Points are replaced in place; a null pointer or a count of 0 does nothing.
    if (points == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) points[i] = PointTransform(points[i]);
}
