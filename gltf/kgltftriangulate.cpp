// Triangles of a concave polygon by ear clipping.
//
// The polygon is seen in the plane across the largest axis of its Newell
// normal, its winding taken from its signed area there. A corner is an ear
// when it turns the polygon's way and no other remaining corner lies in its
// triangle; ears are cut one by one, each triangle keeping the polygon's
// winding. A polygon that has no ear left (it crosses itself, or is
// degenerate) has the rest cut as a fan, as convex polygons are.
//
// Convex polygons (all corners turning one way, or not turning), and quads
// whose fan is right, answer false: the fan from their first corner is
// already right and cheaper.
// Polygons of more than kMaxCorners corners answer false as well: the cost
// grows with the cube of the corner count, and such polygons are caps that
// modelling tools keep convex.
#include <array>
#include <cmath>

#include "gltf/kgltfinternal.h"

namespace {

constexpr int kMaxCorners = 256;

struct Point2 {
    double x, y;
};

double Cross(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// Strictly inside triangle abc of winding `sign`.
bool Inside(const Point2& p, const Point2& a, const Point2& b, const Point2& c, double sign) {
    auto side = [&](const Point2& u, const Point2& v) {
        return sign * ((v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x));
    };
    return side(a, b) > 0.0 && side(b, c) > 0.0 && side(c, a) > 0.0;
}

// The corners in the plane across the Newell normal's largest axis, and
// the polygon's winding there (+1, -1; 0 for no area).
double Project(const KgeTVector* points, const int* corners, int size, Point2* out) {
    KgeTVector n = KGltfNewellNormal(points, corners, size);
    int axis = std::fabs(n[0]) > std::fabs(n[1]) ? (std::fabs(n[0]) > std::fabs(n[2]) ? 0 : 2)
                                                 : (std::fabs(n[1]) > std::fabs(n[2]) ? 1 : 2);
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int i = 0; i < size; ++i) out[i] = {points[corners[i]][u], points[corners[i]][v]};
    return n[axis] > 0.0 ? 1.0 : n[axis] < 0.0 ? -1.0 : 0.0;
}

// True when the fan from the first corner is right for a quad: both its
// triangles turn the quad's way about its normal (the cross product of its
// diagonals), so the diagonal from the first corner lies inside it. (A
// quad whose second or fourth corner is reflex passes too.) Every quad of
// a mesh passes here: kept to a few products, without the projection.
bool FanFitsQuad(const KgeTVector& a, const KgeTVector& b, const KgeTVector& c,
                 const KgeTVector& d) {
    auto minus = [](const KgeTVector& u, const KgeTVector& v) {
        return std::array<double, 3>{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
    };
    auto cross = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return std::array<double, 3>{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                     u[0] * v[1] - u[1] * v[0]};
    };
    auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    std::array<double, 3> ac = minus(c, a);
    std::array<double, 3> n = cross(ac, minus(d, b));
    return dot(cross(minus(b, a), ac), n) >= 0.0 && dot(cross(ac, minus(d, a)), n) >= 0.0;
}

bool Convex(const Point2* p, size_t n, double sign) {
    for (size_t h = n - 1, i = 0, j = 1; i < n; h = i, ++i, j = j + 1 == n ? 0 : j + 1)
        if (sign * Cross(p[h], p[i], p[j]) < 0.0) return false;
    return true;
}

bool IsEar(const Point2* p, const std::vector<int>& left, size_t i, double sign) {
    size_t n = left.size();
    const Point2& a = p[size_t(left[(i + n - 1) % n])];
    const Point2& b = p[size_t(left[i])];
    const Point2& c = p[size_t(left[(i + 1) % n])];
    if (sign * Cross(a, b, c) <= 0.0) return false;
    for (size_t k = 0; k < n; ++k) {
        if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
        if (Inside(p[size_t(left[k])], a, b, c, sign)) return false;
    }
    return true;
}

}  // namespace

namespace {

// Polygons of five corners or more, and quads that are not convex.
[[gnu::noinline]] bool CutEars(const KgeTVector* points, const int* corners, int size,
                               std::vector<int>& triangles) {
    Point2 p[kMaxCorners];  // (kept out of the quads' quick path: a large frame)
    double sign = Project(points, corners, size, p);
    if (sign == 0.0 || Convex(p, size_t(size), sign)) return false;
    std::vector<int> left(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) left[size_t(i)] = i;
    triangles.clear();
    while (left.size() > 3) {
        size_t n = left.size(), ear = 0;
        while (ear < n && !IsEar(p, left, ear, sign)) ++ear;
        if (ear == n) break;  // no ear: the rest as a fan
        triangles.insert(triangles.end(),
                         {left[(ear + n - 1) % n], left[ear], left[(ear + 1) % n]});
        left.erase(left.begin() + long(ear));
    }
    for (size_t i = 2; i < left.size(); ++i)
        triangles.insert(triangles.end(), {left[0], left[i - 1], left[i]});
    return true;
}

}  // namespace

KgeTVector KGltfNewellNormal(const KgeTVector* points, const int* corners, int size) {
    KgeTVector n(0.0, 0.0, 0.0);
    for (int i = 0, j = 1; i < size; ++i, j = j + 1 == size ? 0 : j + 1) {
        const KgeTVector& a = points[corners[i]];
        const KgeTVector& b = points[corners[j]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

bool KGltfEarClip(const KgeTVector* points, const int* corners, int size,
                  std::vector<int>& triangles) {
    if (size < 4 || size > kMaxCorners) return false;
    if (size == 4 &&
        FanFitsQuad(points[corners[0]], points[corners[1]], points[corners[2]], points[corners[3]]))
        return false;
    return CutEars(points, corners, size, triangles);
}
