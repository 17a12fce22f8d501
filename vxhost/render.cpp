/*
 * Renders the host scene in software. CollectTriangles turns every mesh node into world-space
 * coloured triangles, then a camera view or a framing view is chosen, and Rasteriser draws each
 * triangle into an RGB image with a per-pixel depth buffer. Each point goes to view space through
 * ToView, is clipped against the near plane, projected with a perspective divide, and filled by
 * barycentric tests at pixel centres. The Rasteriser holds references to the image and the view,
 * so both must outlive it, as they do inside VxRenderScene. VxWritePng saves the buffer through
 * libpng's simplified API.
 */
#include "vxhost/render.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "plugin/host/vxprotocol.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDefaultFov = 45.0 * kPi / 180.0;  // vertical, of the framing view

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
Vec3 Normalized(Vec3 a) {
    const double l = Length(a);
    return l > 0 ? a * (1.0 / l) : a;
}
bool Finite(Vec3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Treats p as a row vector times a 4×4 matrix that keeps its translation in elements 12 to 14; the
// fourth column is ignored, so no perspective divide happens here.
Vec3 Transformed(const MATRIX3D& m, const POINT3D& p) {
    const double x = p.x, y = p.y, z = p.z;
    return {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12],
            x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
            x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
}

struct Triangle {
    Vec3 p[3];
    Vec3 colour;  // 0..1
};

// The colour a polygon's material gives it: its diffuse value, else grey.
Vec3 MaterialColour(const VxHostScene& scene, const VXMaterial* material) {
    // A material pointer is mapped back to its scene index. An unknown pointer gives a negative
    // index and falls through to grey, as does a diffuse value without exactly three floats.
    const int m = material != nullptr ? scene.MaterialOf(material) : -1;
    if (m >= 0) {
        const auto& values = scene.materials[size_t(m)].values;
        const auto it = values.find(kVXMaterialDiffuse);
        if (it != values.end() && it->second.floats.size() == 3) {
            const auto& f = it->second.floats;
            return {std::clamp<double>(f[0], 0, 1), std::clamp<double>(f[1], 0, 1),
                    std::clamp<double>(f[2], 0, 1)};
        }
    }
    return {0.75, 0.75, 0.75};
}

// Average vertex colour of a polygon's corners, or white without colours.
Vec3 CornerColour(const VxHostMesh& mesh, size_t polygon) {
    // Polygons beyond the colour index lists, and corners whose index lies outside the colour
    // array, add no tint. A polygon with one valid red corner and one valid blue corner averages
    // to (0.5, 0, 0.5).
    if (mesh.colourIndices.Count() <= polygon) return {1, 1, 1};
    Vec3 sum;
    int n = 0;
    for (const uint32_t c : mesh.colourIndices.List(polygon)) {
        if (c >= mesh.colours.size()) continue;
        sum = sum + Vec3{mesh.colours[c].r, mesh.colours[c].g, mesh.colours[c].b};
        ++n;
    }
    return n > 0 ? sum * (1.0 / n) : Vec3{1, 1, 1};
}

// The skin on a mesh object whose bind pose replaces its vertices, or null.
const VxHostSkin* BindPose(const VxHostScene& scene, const VxHostObject& mesh) {
    for (const int m : mesh.modifiers) {
        const VxHostSkin& skin = scene.objects[size_t(m)].skin;
        // Takes the first skin among the mesh's modifiers that has a bind pose with exactly as
        // many vertices as the mesh, so the mesh's corner indices address the bind pose as they
        // would its vertices.
        if (skin.bindSet && skin.bindVertices.size() == mesh.mesh.vertices.size()) return &skin;
    }
    return nullptr;
}

// Each bone's move from its bind pose to where it is now: the inverse of its
// bind matrix, then its world matrix. A bone without a bind matrix stays put.
std::vector<MATRIX3D> BoneMoves(const VxHostScene& scene) {
    // Only nodes named by some skin weight are computed. A node whose bind matrix is missing or
    // cannot be inverted keeps a default-constructed matrix.
    std::vector<MATRIX3D> moves(scene.nodes.size());
    std::vector<bool> used(scene.nodes.size(), false);
    for (const VxHostObject& o : scene.objects) {
        for (const VxSkinWeight& w : o.skin.weights) {
            if (w.node >= 0 && size_t(w.node) < used.size()) used[size_t(w.node)] = true;
        }
    }
    for (size_t n = 0; n < scene.nodes.size(); ++n) {
        MATRIX3D move = scene.nodes[n].bindMatrix;
        if (!used[n] || !scene.nodes[n].bindMatrixSet || !move.Invert()) continue;
        move.Multiply(VxWorldMatrix(scene, int(n)));
        moves[n] = move;
    }
    return moves;
}

// The bind pose moved along with the bones by the skin's weights; a vertex
// without weights keeps its bind position.
std::vector<Vec3> Deformed(const VxHostScene& scene, const VxHostSkin& skin) {
    const std::vector<MATRIX3D> moves = BoneMoves(scene);
    std::vector<Vec3> sum(skin.bindVertices.size());
    std::vector<double> total(skin.bindVertices.size(), 0.0);
    for (const VxSkinWeight& w : skin.weights) {
        if (w.vertex >= sum.size() || w.node < 0 || size_t(w.node) >= moves.size()) continue;
        const Vec3 moved = Transformed(moves[size_t(w.node)], skin.bindVertices[w.vertex]);
        sum[w.vertex] = sum[w.vertex] + moved * w.weight;
        total[w.vertex] += w.weight;
    }
    for (size_t v = 0; v < sum.size(); ++v) {
        const POINT3D& p = skin.bindVertices[v];
        // Dividing by the total normalises the weights: weights 0.3 and 0.5 on one vertex act as
        // 0.375 and 0.625. A vertex whose weights sum to zero keeps its bind position.
        sum[v] = total[v] != 0 ? sum[v] * (1.0 / total[v]) : Vec3{p.x, p.y, p.z};
    }
    return sum;
}

void AddMesh(const VxHostScene& scene, int node, const VxHostObject& object,
             std::vector<Triangle>& out) {
    const VxHostMesh& mesh = object.mesh;
    MATRIX3D placed = scene.nodes[size_t(node)].matrix[kVXMatrixGeometric];
    placed.Multiply(VxWorldMatrix(scene, node));
    // A skinned mesh is placed by its bind pose, moved with the bones.
    const VxHostSkin* skin = BindPose(scene, object);
    std::vector<Vec3> positions;
    if (skin != nullptr) {
        // The deformed positions are already in world space through the bones' world matrices, so
        // the placed matrix is not applied to them.
        positions = Deformed(scene, *skin);
    } else {
        positions.reserve(mesh.vertices.size());
        for (const POINT3D& p : mesh.vertices) positions.push_back(Transformed(placed, p));
    }
    for (size_t p = 0; p < mesh.corners.Count(); ++p) {
        const auto corners = mesh.corners.List(p);
        const VXMaterial* material = p < mesh.materials.size() ? mesh.materials[p] : nullptr;
        const Vec3 base = MaterialColour(scene, material);
        const Vec3 tint = CornerColour(mesh, p);
        const Vec3 colour{base.x * tint.x, base.y * tint.y, base.z * tint.z};
        // Fan triangulation from the first corner: corners 0 to 4 give (0,1,2), (0,2,3) and
        // (0,3,4), and a polygon with fewer than three corners gives none.
        for (size_t i = 1; i + 1 < corners.size(); ++i) {
            const uint32_t a = corners[0], b = corners[i], c = corners[i + 1];
            if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
            Triangle t{{positions[a], positions[b], positions[c]}, colour};
            if (Finite(t.p[0]) && Finite(t.p[1]) && Finite(t.p[2])) out.push_back(t);
        }
    }
}

std::vector<Triangle> CollectTriangles(const VxHostScene& scene) {
    std::vector<Triangle> triangles;
    for (size_t n = 0; n < scene.nodes.size(); ++n) {
        const int o = scene.nodes[n].object;
        // A mesh object referenced by several nodes is drawn once per node, each time with that
        // node's placement.
        if (o >= 0 && scene.objects[size_t(o)].type == kVXTypeMesh) {
            AddMesh(scene, int(n), scene.objects[size_t(o)], triangles);
        }
    }
    return triangles;
}

struct View {
    Vec3 eye, forward, right, up;
    double fovY = kDefaultFov;
    double near = 1e-3;
};

// Orients a view from `eye` toward `target`; false when they coincide.
bool LookAt(View& view, Vec3 eye, Vec3 target) {
    const Vec3 forward = target - eye;
    if (!Finite(forward) || Length(forward) < 1e-9) return false;
    view.eye = eye;
    view.forward = Normalized(forward);
    // Right is forward crossed with +Y. When the view looks almost straight along Y, that product
    // vanishes, so +Z is used instead. Up, perpendicular to both unit vectors, comes out unit
    // length.
    Vec3 right = Cross(view.forward, Vec3{0, 1, 0});
    if (Length(right) < 1e-6) right = Cross(view.forward, Vec3{0, 0, 1});
    view.right = Normalized(right);
    view.up = Cross(view.right, view.forward);
    return true;
}

// Turns the view about its viewing axis by `radians` (counter-clockwise as
// the viewer sees the picture turn).
void Roll(View& view, double radians) {
    if (!std::isfinite(radians) || radians == 0) return;
    const double c = std::cos(radians), s = std::sin(radians);
    // Rotates right and up together in their plane; the new right goes into a temporary because
    // updating up still needs the old right.
    const Vec3 right = view.right * c + view.up * s;
    view.up = view.up * c - view.right * s;
    view.right = right;
}

void Bounds(const std::vector<Triangle>& triangles, Vec3& centre, double& radius) {
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const auto& t : triangles) {
        for (const Vec3& p : t.p) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    // With no triangles the box collapses to the origin, and the radius floor of 1e-6 keeps the
    // framing distance positive.
    if (triangles.empty()) lo = hi = Vec3{};
    centre = (lo + hi) * 0.5;
    radius = std::max(Length(hi - lo) * 0.5, 1e-6);
}

View FramingView(const std::vector<Triangle>& triangles) {
    Vec3 centre;
    double radius = 1;
    Bounds(triangles, centre, radius);
    View view;
    // This is the distance at which a sphere of that radius fits the vertical field of view, plus
    // 10% margin: a radius of 1 gives 1 / sin 22.5° × 1.1 ≈ 2.87.
    const double distance = radius / std::sin(kDefaultFov / 2) * 1.1;
    LookAt(view, centre + Normalized(Vec3{0.6, 0.5, 1.0}) * distance, centre);
    view.near = distance * 1e-4;
    return view;
}

// The view of the scene's first camera on a node, when it gives one.
bool CameraView(const VxHostScene& scene, double aspect, View& view) {
    for (const VxHostObject& o : scene.objects) {
        // Cameras not attached to a node, or with neither a target node nor a target point, are
        // passed over, and the next camera is tried.
        if (o.type != kVXTypeCamera || o.node < 0) continue;
        const VxHostCamera& c = o.camera;
        const Vec3 eye = Transformed(VxWorldMatrix(scene, o.node), POINT3D{0, 0, 0});
        Vec3 target;
        if (c.targetNode >= 0) {
            target = Transformed(VxWorldMatrix(scene, c.targetNode), POINT3D{0, 0, 0});
        } else if (c.targetSet) {
            target = Vec3{c.target.x, c.target.y, c.target.z};
        } else {
            continue;
        }
        if (!LookAt(view, eye, target)) continue;
        Roll(view, scene.nodes[size_t(o.node)].roll);
        // A horizontal field of view is converted with the image's aspect: 90° across an image
        // twice as wide as tall gives 2·atan(tan 45° / 2) ≈ 53.1° vertical. A value outside the
        // open range just inside 0..180° keeps the default.
        if (c.fovSet && c.fov > 1e-3 && c.fov < kPi - 1e-3) {
            view.fovY =
                c.fovMode == kVXFovVertical ? c.fov : 2 * std::atan(std::tan(c.fov / 2) / aspect);
        }
        view.near = Length(target - eye) * 1e-4;
        return true;
    }
    return false;
}

// A point in view space: x right, y up, z the depth along the view.
Vec3 ToView(const View& v, Vec3 p) {
    const Vec3 d = p - v.eye;
    return {Dot(d, v.right), Dot(d, v.up), Dot(d, v.forward)};
}

// Cuts a view-space triangle by the near plane; returns 0, 3 or 4 points.
int ClipNear(const Vec3 in[3], double near, Vec3 out[4]) {
    int n = 0;
    // Each edge is walked once: an inside start point is kept, and an edge that crosses the plane
    // adds the point where it meets z = near. One point inside gives 3 points, two inside give 4,
    // and none gives 0.
    for (int i = 0; i < 3; ++i) {
        const Vec3 a = in[i], b = in[(i + 1) % 3];
        const bool aIn = a.z >= near, bIn = b.z >= near;
        if (aIn) out[n++] = a;
        if (aIn != bIn) out[n++] = a + (b - a) * ((near - a.z) / (b.z - a.z));
    }
    return n;
}

class Rasteriser {
  public:
    // The focal length is in pixels per unit at depth 1: a 480-pixel-high image with a 45° view
    // gives 240 / tan 22.5° ≈ 579.
    Rasteriser(VxImage& image, const View& view)
        : image_(image),
          view_(view),
          depth_(size_t(image.width) * size_t(image.height), 0.0),
          focal_(image.height * 0.5 / std::tan(view.fovY / 2)) {}

    void Draw(const Triangle& t) {
        const Vec3 normal = Normalized(Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        // A light over the viewer's shoulder; both faces lit.
        const Vec3 light = Normalized(view_.right * 0.3 + view_.up * 0.5 - view_.forward);
        // The absolute value lights both faces. Shade runs from 0.25, when the face is edge-on to
        // the light, up to 1, when it faces the light. A degenerate triangle has a zero normal and
        // gets 0.25.
        const double shade = 0.25 + 0.75 * std::fabs(Dot(normal, light));
        const Vec3 colour = t.colour * shade;
        const Vec3 v[3] = {ToView(view_, t.p[0]), ToView(view_, t.p[1]), ToView(view_, t.p[2])};
        Vec3 clipped[4];
        const int n = ClipNear(v, view_.near, clipped);
        for (int i = 1; i + 1 < n; ++i) Fill(clipped[0], clipped[i], clipped[i + 1], colour);
    }

  private:
    // Screen position (x, y) and 1/depth in z.
    Vec3 Project(Vec3 p) const {
        // Screen y is flipped because image rows run top to bottom. 1/z is kept because it
        // interpolates linearly across the screen, while z does not.
        return {image_.width * 0.5 + p.x / p.z * focal_, image_.height * 0.5 - p.y / p.z * focal_,
                1.0 / p.z};
    }

    void Fill(Vec3 a3, Vec3 b3, Vec3 c3, Vec3 colour) {
        const Vec3 a = Project(a3), b = Project(b3), c = Project(c3);
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // The negated comparison also rejects a NaN area. The area's sign only reflects winding,
        // which the division in Pixel cancels out.
        if (!(std::fabs(area) > 1e-12)) return;
        if (!Finite(a) || !Finite(b) || !Finite(c)) return;
        // Clamped before the conversion: far-off points must not overflow an int.
        const auto column = [&](double x) {
            return int(std::clamp(x, -1.0, double(image_.width)));
        };
        const auto row = [&](double y) { return int(std::clamp(y, -1.0, double(image_.height))); };
        const int x0 = std::max(0, column(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(image_.width - 1, column(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, row(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(image_.height - 1, row(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) Pixel(x, y, a, b, c, area, colour);
        }
    }

    void Pixel(int x, int y, Vec3 a, Vec3 b, Vec3 c, double area, Vec3 colour) {
        const double px = x + 0.5, py = y + 0.5;
        // Edge functions divided by the signed area give barycentric weights, which are all
        // non-negative only inside the triangle, whatever its winding.
        const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0) return;
        const double inverseDepth = wa * a.z + wb * b.z + wc * c.z;
        const size_t at = size_t(y) * size_t(image_.width) + size_t(x);
        // A larger inverse depth is nearer. The initial 0 loses to any point in front of the eye,
        // and an equal value keeps the earlier triangle.
        if (inverseDepth <= depth_[at]) return;
        depth_[at] = inverseDepth;
        uint8_t* rgb = &image_.rgb[at * 3];
        // Adding 0.5 before truncating rounds to nearest: a channel of 0.5 becomes 128.
        rgb[0] = uint8_t(std::clamp(colour.x, 0.0, 1.0) * 255 + 0.5);
        rgb[1] = uint8_t(std::clamp(colour.y, 0.0, 1.0) * 255 + 0.5);
        rgb[2] = uint8_t(std::clamp(colour.z, 0.0, 1.0) * 255 + 0.5);
    }

    VxImage& image_;
    const View& view_;
    std::vector<double> depth_;  // 1/depth of the nearest surface; 0 nothing yet
    double focal_;
};

}  // namespace

VxImage VxRenderScene(const VxHostScene& scene, int width, int height) {
    VxImage image;
    // The clamped sizes bound the buffer at 8192 × 8192 × 3 bytes and keep it non-empty, so the
    // aspect below never divides by zero.
    image.width = std::clamp(width, 1, 8192);
    image.height = std::clamp(height, 1, 8192);
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = kVxBackground[i % 3];
    const std::vector<Triangle> triangles = CollectTriangles(scene);
    View view;
    if (!CameraView(scene, double(image.width) / image.height, view)) {
        view = FramingView(triangles);
    }
    Rasteriser rasteriser(image, view);
    for (const Triangle& t : triangles) rasteriser.Draw(t);
    return image;
}

bool VxWritePng(const VxImage& image, const std::string& path, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // A buffer whose size does not match the dimensions is refused before libpng reads it. In that
    // case png.message is still zeroed, and the error names only the path.
    if (image.rgb.size() != size_t(image.width) * size_t(image.height) * 3 ||
        png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3,
                                nullptr) == 0) {
        error =
            "cannot write " + path + (png.message[0] != 0 ? ": " + std::string(png.message) : "");
        png_image_free(&png);
        return false;
    }
    return true;
}
