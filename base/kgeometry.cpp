/*
 * Implements the vector, quaternion and 4x4 matrix arithmetic declared in the header, using the
 * row-vector convention throughout. Euler angles become a matrix by multiplying one axis rotation
 * per angle in the order's sequence. They are read back by renaming the axes so that any order
 * reduces to an XYZ decomposition. Rotation readers first divide out the row lengths from
 * GetScaling, so scaled or mirrored matrices still yield clean angles and quaternions. Inversion
 * scales every row to a largest magnitude of 1, runs Gauss-Jordan elimination and then undoes that
 * row scaling.
 */
#include "base/kgeometry.h"

#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------
// KgeTVector

KgeTVector KgeTVector::operator+(const KgeTVector& v) const {
    return KgeTVector(mData[0] + v.mData[0], mData[1] + v.mData[1], mData[2] + v.mData[2],
                      mData[3] + v.mData[3]);
}

KgeTVector KgeTVector::operator-(const KgeTVector& v) const {
    return KgeTVector(mData[0] - v.mData[0], mData[1] - v.mData[1], mData[2] - v.mData[2],
                      mData[3] - v.mData[3]);
}

KgeTVector KgeTVector::operator-() const {
    return KgeTVector(-mData[0], -mData[1], -mData[2], -mData[3]);
}

KgeTVector KgeTVector::operator*(double factor) const {
    return KgeTVector(mData[0] * factor, mData[1] * factor, mData[2] * factor, mData[3] * factor);
}

KgeTVector KgeTVector::operator/(double divisor) const {
    // A divisor of 0 gives a reciprocal of infinity, so the components become infinite or NaN
    // rather than failing.
    return *this * (1.0 / divisor);
}

KgeTVector& KgeTVector::operator+=(const KgeTVector& v) {
    return *this = *this + v;
}
KgeTVector& KgeTVector::operator-=(const KgeTVector& v) {
    return *this = *this - v;
}
KgeTVector& KgeTVector::operator*=(double factor) {
    return *this = *this * factor;
}
KgeTVector& KgeTVector::operator/=(double divisor) {
    return *this = *this / divisor;
}

bool KgeTVector::operator==(const KgeTVector& v) const {
    for (int i = 0; i < 3; ++i) {
        // Written as !(<=) so that a NaN in either vector makes them unequal.
        if (!(std::fabs(mData[i] - v.mData[i]) <= 1e-6)) return false;
    }
    return true;
}

double KgeTVector::DotProduct(const KgeTVector& v) const {
    return mData[0] * v.mData[0] + mData[1] * v.mData[1] + mData[2] * v.mData[2];
}

KgeTVector KgeTVector::CrossProduct(const KgeTVector& v) const {
    // Example: X (1, 0, 0) cross Y (0, 1, 0) gives (0, 0, 1), which is Z.
    return KgeTVector(mData[1] * v.mData[2] - mData[2] * v.mData[1],
                      mData[2] * v.mData[0] - mData[0] * v.mData[2],
                      mData[0] * v.mData[1] - mData[1] * v.mData[0], 1.0);
}

void KgeTVector::Scale(double factor, KgeTVector& result) const {
    for (int i = 0; i < 3; ++i) result.mData[i] = mData[i] * factor;
}

KgeTVector KgeTVector::ComponentProduct(const KgeTVector& v) const {
    return KgeTVector(mData[0] * v.mData[0], mData[1] * v.mData[1], mData[2] * v.mData[2],
                      mData[3]);
}

double KgeTVector::Length() const {
    // Length covers x, y and z only, because DotProduct ignores w.
    return std::sqrt(DotProduct(*this));
}

double KgeTVector::Normalize() {
    double length = Length();
    if (length > 0.0) {
        for (int i = 0; i < 3; ++i) mData[i] /= length;
    }
    return length;
}

// ---------------------------------------------------------------------------
// KgeQuat

KgeQuat KgeQuat::operator*(const KgeQuat& q) const {
    const double* a = mData;
    const double* b = q.mData;
    // The vector part is a.w * b.v + b.w * a.v + a.v cross b.v, and the scalar part is a.w * b.w -
    // a.v dot b.v.
    return KgeQuat(a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]),
                   a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]),
                   a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]),
                   a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
}

double KgeQuat::Length() const {
    return std::sqrt(mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2] +
                     mData[3] * mData[3]);
}

double KgeQuat::Normalize() {
    double length = Length();
    if (length > 0.0) {
        // Unlike KgeTVector::Normalize, this scales all four components, w included.
        for (double& d : mData) d /= length;
    }
    return length;
}

// ---------------------------------------------------------------------------
// Rotations

namespace {

struct Mat3 {
    double m[3][3];
};

Mat3 Identity3() {
    return Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

Mat3 Multiply3(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return r;
}

// Row-vector rotation about one axis: the axis after it turns toward the one
// after that (X toward Y about Z, Y toward Z about X, Z toward X about Y).
Mat3 AxisRotation(int axis, double degrees) {
    double radians = degrees * KGE_DEG_TO_RAD;
    double c = std::cos(radians), s = std::sin(radians);
    // j and k are the two other axes in cyclic order. For Z (2), j = 0 and k = 1, so the row
    // vector (1, 0, 0) becomes (cos, sin, 0); at 90 degrees that is (0, 1, 0).
    int j = (axis + 1) % 3, k = (axis + 2) % 3;
    Mat3 r = Identity3();
    r.m[j][j] = c;
    r.m[j][k] = s;
    r.m[k][j] = -s;
    r.m[k][k] = c;
    return r;
}

// Axes in the order they apply, per EEulerOrder value.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

int OrderIndex(EEulerOrder order) {
    int index = static_cast<int>(order);
    // Any value outside 0-5 is read as XYZ.
    return index >= 0 && index < 6 ? index : 0;
}

Mat3 EulerToMatrix(const KgeTVector& euler, EEulerOrder order) {
    const int* axes = kOrderAxes[OrderIndex(order)];
    // Each angle is read at its own axis index, so euler keeps x, y, z positions whatever the
    // order. Multiplying in apply order puts the first rotation leftmost.
    Mat3 r = AxisRotation(axes[0], euler[axes[0]]);
    r = Multiply3(r, AxisRotation(axes[1], euler[axes[1]]));
    return Multiply3(r, AxisRotation(axes[2], euler[axes[2]]));
}

// Angles (first, middle, last) in degrees of r = Rx x Ry x Rz.
void DecomposeXYZ(const Mat3& r, double angles[3]) {
    const auto& m = r.m;
    // Row 0 of Rx x Ry x Rz is (cos b cos c, cos b sin c, -sin b), so m[0][2] is minus the sine of
    // the middle angle. Beyond 0.999999 (within about 0.08 degrees of -90) the first and last
    // angles cannot be separated, so the last is set to 0.
    if (m[0][2] >= 0.999999) {
        angles[0] = std::atan2(-m[2][1], -m[2][0]) * KGE_RAD_TO_DEG;
        angles[1] = -90.0;
        angles[2] = 0.0;
    } else if (m[0][2] <= -0.999999) {
        angles[0] = std::atan2(m[1][0], m[1][1]) * KGE_RAD_TO_DEG;
        angles[1] = 90.0;
        angles[2] = 0.0;
    } else {
        angles[0] = std::atan2(m[1][2], m[2][2]) * KGE_RAD_TO_DEG;
        // asin returns -90 to 90 degrees, so the middle angle stays in that range and the atan2
        // angles span -180 to 180.
        angles[1] = -std::asin(m[0][2]) * KGE_RAD_TO_DEG;
        angles[2] = std::atan2(m[0][1], m[0][0]) * KGE_RAD_TO_DEG;
    }
}

// Any order reduces to XYZ by renaming the axes so that the order's axes become
// X, Y, Z. An even renaming keeps rotations as they are; an odd one mirrors the
// frame, which turns every angle into its negative.
KgeTVector MatrixToEuler(const Mat3& r, EEulerOrder order) {
    int index = OrderIndex(order);
    const int* axes = kOrderAxes[index];
    Mat3 renamed{};
    for (int i = 0; i < 3; ++i) {
        // Renamed row and column i is the order's i-th axis. For ZYX, renamed[0][1] is r[2][1].
        for (int j = 0; j < 3; ++j) renamed.m[i][j] = r.m[axes[i]][axes[j]];
    }
    double angles[3];
    DecomposeXYZ(renamed, angles);
    double sign = index % 2 == 0 ? 1.0 : -1.0;
    KgeTVector euler(0.0, 0.0, 0.0, 0.0);
    // Exact zeros are kept as +0 so an odd order does not produce -0.0. Angles go back to their
    // own axis slots, matching how EulerToMatrix reads them.
    for (int i = 0; i < 3; ++i) euler[axes[i]] = angles[i] == 0.0 ? 0.0 : sign * angles[i];
    return euler;
}

// Rows 0-2 divided by the scaling of GetScaling (a zero row is kept as is).
Mat3 RotationRows(const KgeMatrix44& matrix) {
    KgeTVector scaling = matrix.GetScaling();
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        // A zero-length row has nothing to normalize, so it is copied instead of dividing by zero.
        double divisor = scaling[i] != 0.0 ? scaling[i] : 1.0;
        for (int j = 0; j < 3; ++j) r.m[i][j] = matrix[i][j] / divisor;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// KgeMatrix44

KgeMatrix44::KgeMatrix44(const KgeTVector& translation, const KgeTVector& rotation,
                         const KgeTVector& scaling, EEulerOrder order) {
    SetTRS(translation, rotation, scaling, order);
}

void KgeMatrix44::SetIdentity() {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) mData[i][j] = i == j ? 1.0 : 0.0;
    }
}

void KgeMatrix44::SetTRS(const KgeTVector& translation, const KgeTVector& rotation,
                         const KgeTVector& scaling, EEulerOrder order) {
    // Resetting first clears the old translation and the fourth column, which SetRotation and the
    // scaling loop do not touch.
    SetIdentity();
    SetRotation(rotation, order);
    for (int i = 0; i < 3; ++i) {
        // Row i times scaling[i] is S x R, which scales before rotating in the row-vector
        // convention. For scaling (2, 1, 1) and no rotation, row 0 becomes (2, 0, 0).
        for (int j = 0; j < 3; ++j) mData[i][j] *= scaling[i];
    }
    SetTranslation(translation);
}

void KgeMatrix44::SetTranslation(const KgeTVector& translation) {
    for (int j = 0; j < 3; ++j) mData[3][j] = translation[j];
}

KgeTVector KgeMatrix44::GetTranslation() const {
    return KgeTVector(mData[3][0], mData[3][1], mData[3][2], 1.0);
}

void KgeMatrix44::SetRotation(const KgeTVector& euler, EEulerOrder order) {
    Mat3 r = EulerToMatrix(euler, order);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) mData[i][j] = r.m[i][j];
    }
}

KgeTVector KgeMatrix44::GetRotation(EEulerOrder order) const {
    return MatrixToEuler(RotationRows(*this), order);
}

KgeTVector KgeMatrix44::GetScaling() const {
    KgeTVector rows[3];
    for (int i = 0; i < 3; ++i) rows[i] = KgeTVector(mData[i][0], mData[i][1], mData[i][2]);
    // The triple product is the determinant of the 3x3 part. A zero determinant counts as
    // positive, and a negative one (mirroring) negates all three lengths, for example (-1, -1, -1)
    // for a point reflection.
    double sign = rows[0].CrossProduct(rows[1]).DotProduct(rows[2]) >= 0.0 ? 1.0 : -1.0;
    return KgeTVector(sign * rows[0].Length(), sign * rows[1].Length(), sign * rows[2].Length(),
                      1.0);
}

void KgeMatrix44::SetRotation(const KgeQuat& q) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double norm = x * x + y * y + z * z + w * w;
    // Dividing by the squared norm lets a non-unit quaternion still give a pure rotation. A zero
    // quaternion makes s 0, which leaves the 3x3 part as the identity.
    double s = norm > 0.0 ? 2.0 / norm : 0.0;
    double xs = x * s, ys = y * s, zs = z * s;
    mData[0][0] = 1.0 - y * ys - z * zs;
    // These entries are the transpose of the column-vector rotation matrix, as the row-vector
    // convention requires.
    mData[0][1] = x * ys + w * zs;
    mData[0][2] = x * zs - w * ys;
    mData[1][0] = x * ys - w * zs;
    mData[1][1] = 1.0 - x * xs - z * zs;
    mData[1][2] = y * zs + w * xs;
    mData[2][0] = x * zs + w * ys;
    mData[2][1] = y * zs - w * xs;
    mData[2][2] = 1.0 - x * xs - y * ys;
}

KgeQuat KgeMatrix44::GetQuaternion() const {
    const Mat3 rows = RotationRows(*this);
    const auto& m = rows.m;
    double trace = m[0][0] + m[1][1] + m[2][2];
    KgeQuat q;
    // Solve for the largest component first so that the divisor is well away
    // from zero.
    if (trace > 0.0) {
        // Identity: trace 3, s = sqrt(4) * 2 = 4, w = 0.25 * 4 = 1, and the off-diagonal
        // differences give x = y = z = 0.
        double s = std::sqrt(trace + 1.0) * 2.0;  // 4w
        q = KgeQuat((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s,
                    0.25 * s);
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;  // 4x
        q = KgeQuat(0.25 * s, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s,
                    (m[1][2] - m[2][1]) / s);
    } else if (m[1][1] >= m[2][2]) {
        double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;  // 4y
        q = KgeQuat((m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s,
                    (m[2][0] - m[0][2]) / s);
    } else {
        double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;  // 4z
        q = KgeQuat((m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s,
                    (m[0][1] - m[1][0]) / s);
    }
    // Written as !(>) so a NaN length is also caught.
    if (!(q.Normalize() > 0.0)) q = KgeQuat();  // degenerate or NaN input
    return q;
}

bool KgeMatrix44::NearlyEquals(const KgeMatrix44& other, double tolerance) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(mData[r][c] - other.mData[r][c]) >
                tolerance * (1.0 + std::fabs(mData[r][c])))
                return false;
    return true;
}

KgeMatrix44 KgeMatrix44::operator*(const KgeMatrix44& m) const {
    // Starts as the identity, but every entry is overwritten below.
    KgeMatrix44 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += mData[i][k] * m.mData[k][j];
            r.mData[i][j] = sum;
        }
    }
    return r;
}

namespace {

// Divides every row by its largest magnitude so that the pivot threshold does
// not depend on how rows are scaled (a large translation next to a small
// scaling). Returns false for a zero row or a non-finite element.
bool EquilibrateRows(double (&a)[4][4], double (&rowScale)[4]) {
    for (int i = 0; i < 4; ++i) {
        double largest = 0.0;
        for (double d : a[i]) {
            if (!std::isfinite(d)) return false;
            largest = std::fmax(largest, std::fabs(d));
        }
        // Written as !(>) so that both a zero row and a NaN largest value fail.
        if (!(largest > 0.0)) return false;
        // Example: the row (0, 0, 0.5, 100) has largest magnitude 100, so its scale is 0.01 and it
        // becomes (0, 0, 0.005, 1).
        rowScale[i] = 1.0 / largest;
        for (double& d : a[i]) d *= rowScale[i];
    }
    return true;
}

// Gauss-Jordan elimination of `a` (rows of magnitude at most 1) carrying the
// same operations into `inverse`, which starts as the identity.
bool Eliminate(double (&a)[4][4], double (&inverse)[4][4]) {
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // The 1e-12 threshold is absolute, which works because equilibration has bounded every row
        // by 1. The !(>) form also rejects NaN.
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        // Swapping the same rows of inverse keeps the two matrices in step, so inverse always
        // holds the product of the row operations applied to a.
        std::swap(a[pivot], a[col]);
        std::swap(inverse[pivot], inverse[col]);
        double scale = 1.0 / a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] *= scale;
            inverse[col][j] *= scale;
        }
        // Every other row, above and below, is cleared in this column, so no back substitution
        // follows. Rows whose factor is already 0 are skipped.
        for (int r = 0; r < 4; ++r) {
            double factor = a[r][col];
            if (r == col || factor == 0.0) continue;
            for (int j = 0; j < 4; ++j) {
                a[r][j] -= factor * a[col][j];
                inverse[r][j] -= factor * inverse[col][j];
            }
        }
    }
    return true;
}

}  // namespace

bool KgeMatrix44::GetInverse(KgeMatrix44& result) const {
    double a[4][4], rowScale[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) a[i][j] = mData[i][j];
    }
    KgeMatrix44 inverse;  // identity
    // On failure the result is the identity and the original matrix is not changed.
    if (!EquilibrateRows(a, rowScale) || !Eliminate(a, inverse.mData)) {
        result.SetIdentity();
        return false;
    }
    // inverse = (D x M)^-1 with D the row scaling; M^-1 = (D x M)^-1 x D.
    for (int i = 0; i < 4; ++i) {
        // Right-multiplying by the diagonal D scales column j by rowScale[j].
        for (int j = 0; j < 4; ++j) inverse.mData[i][j] *= rowScale[j];
    }
    result = inverse;
    return true;
}

KgeMatrix44 KgeMatrix44::Inverse() const {
    KgeMatrix44 result;
    // The success flag is dropped; a singular matrix gives the identity that GetInverse wrote.
    GetInverse(result);
    return result;
}

KgeTVector KgeMatrix44::TransformPoint(const KgeTVector& point) const {
    double r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] =
            point[0] * mData[0][j] + point[1] * mData[1][j] + point[2] * mData[2][j] + mData[3][j];
    }
    // Affine matrices give w = 1 and skip the division. A w of 0 is left undivided rather than
    // producing infinities.
    if (r[3] != 0.0 && r[3] != 1.0) {
        for (int j = 0; j < 3; ++j) r[j] /= r[3];
    }
    return KgeTVector(r[0], r[1], r[2], 1.0);
}

KgeTVector KgeMatrix44::TransformDirection(const KgeTVector& direction) const {
    double r[3];
    for (int j = 0; j < 3; ++j) {
        // Row 3 (translation) and the fourth column are never read.
        r[j] = direction[0] * mData[0][j] + direction[1] * mData[1][j] + direction[2] * mData[2][j];
    }
    return KgeTVector(r[0], r[1], r[2], 0.0);
}
