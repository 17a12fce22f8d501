#include "scene/kfbxrender.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/kblockarray.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxglobalsettings.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxthumbnail.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Seen from above, in front and to the right when no camera direction is known.
const KgeTVector kFallbackDirection(-0.55, -0.45, -1.0, 0.0);
const KgeRGBVector kDefaultColour(0.72, 0.72, 0.72);

bool Finite(const KgeTVector& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

KgeTVector Direction(double x, double y, double z) {
    return KgeTVector(x, y, z, 0.0);
}

// The unit vector along v; false for a null or non-finite one.
bool Unit(KgeTVector v, KgeTVector& out) {
    v[3] = 0.0;
    const double length = v.Length();
    if (!std::isfinite(length) || length < 1e-12) return false;
    out = Direction(v[0] / length, v[1] / length, v[2] / length);
    return true;
}

// The meshes drawn: visible nodes carrying a mesh with polygons.
bool CollectMeshNodes(KFbxScene& scene, KBlockArrayOf<KFbxNode*>& meshes) {
    KBlockArrayOf<KFbxNode*> nodes(256);
    if (!scene.FillNodeArray(nodes)) return false;
    for (KFbxNode* node : nodes) {
        KFbxMesh* mesh = node->GetMesh();
        if (mesh && node->GetVisibility() && mesh->GetPolygonCount() > 0 && meshes.Add(node) < 0)
            return false;
    }
    return true;
}

// Bounds of every finite control point of the meshes, in scene space.
bool GeometryBounds(KBlockArrayOf<KFbxNode*>& meshes, KgeTVector& low, KgeTVector& high) {
    bool any = false;
    for (KFbxNode* node : meshes) {
        const KgeMatrix44& global = node->GetGlobalTransform();
        const KFbxMesh* mesh = node->GetMesh();
        const KgeTVector* points = mesh->GetControlPoints();
        for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
            KgeTVector p = global.TransformPoint(points[i]);
            if (!Finite(p)) continue;
            for (int k = 0; k < 3; ++k) {
                low[k] = any ? std::min(low[k], p[k]) : p[k];
                high[k] = any ? std::max(high[k], p[k]) : p[k];
            }
            any = true;
        }
    }
    return any;
}

// The node of the scene's default camera: a producer camera or a node of the
// tree with that name carrying a camera; null when there is none.
KFbxNode* DefaultCameraNode(KFbxScene& scene) {
    KFbxGlobalCameraSettings& settings = scene.GetGlobalCameraSettings();
    const char* name = settings.GetDefaultCamera();
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_CAMERA_COUNT; ++i)
        if (!strcmp(KFbxGlobalCameraSettings::GetProducerCameraName(i), name))
            return settings.GetProducerCameraNode(i);
    KBlockArrayOf<KFbxNode*> nodes(256);
    if (!scene.FillNodeArray(nodes)) return nullptr;
    for (KFbxNode* node : nodes)
        if (node->GetCamera() && node->GetNameOnly() == name) return node;
    return nullptr;
}

// Direction, up vector and field of view of the default camera, where it
// gives them.
void TakeCameraAim(KFbxScene& scene, KgeTVector& direction, KgeTVector& up, double& fov) {
    KFbxNode* node = DefaultCameraNode(scene);
    KFbxCamera* camera = node ? node->GetCamera() : nullptr;
    if (!camera) return;
    KgeTVector eye = node->GetGlobalTransform().GetTranslation();
    KgeTVector interest = node->GetTarget()
                              ? node->GetTarget()->GetGlobalTransform().GetTranslation()
                              : camera->GetInterestPosition();
    Unit(interest - eye, direction);
    Unit(camera->GetUpVector(), up);
    const double cameraFov = camera->GetDefaultFieldOfView();
    if (std::isfinite(cameraFov) && cameraFov >= 5.0 && cameraFov <= 150.0) fov = cameraFov;
}

// View space: x to the right, y up, z the distance in front of the eye.
struct ViewBasis {
    KgeTVector eye, right, up, forward;
    double scale;  // 1 / tan(half the field of view)
    int width, height;

    KgeTVector ToView(const KgeTVector& p) const {
        KgeTVector d = p - eye;
        d[3] = 0.0;
        return KgeTVector(d.DotProduct(right), d.DotProduct(up), d.DotProduct(forward));
    }
};

bool MakeBasis(const KFbxRenderView& view, int width, int height, ViewBasis& b) {
    KgeTVector up;
    if (!Unit(view.mTarget - view.mEye, b.forward) || !Unit(view.mUp, up)) return false;
    if (!Unit(b.forward.CrossProduct(up), b.right) &&
        !Unit(b.forward.CrossProduct(Direction(0.0, 0.0, 1.0)), b.right))
        return false;
    Unit(b.right.CrossProduct(b.forward), b.up);
    b.eye = view.mEye;
    const double fov = std::clamp(view.mFieldOfView, 1.0, 170.0);
    b.scale = 1.0 / std::tan(fov * kPi / 360.0);
    b.width = width;
    b.height = height;
    return Finite(b.eye);
}

// One triangle corner in view space and on the picture.
struct Corner {
    KgeTVector view;
    double sx = 0.0, sy = 0.0, invZ = 0.0;
};

void Project(const ViewBasis& b, Corner& c) {
    c.invZ = 1.0 / c.view[2];
    const double half = 0.5 * std::min(b.width, b.height);
    c.sx = 0.5 * b.width + c.view[0] * b.scale * c.invZ * half;
    c.sy = 0.5 * b.height - c.view[1] * b.scale * c.invZ * half;
}

// Pixel tests allowed for one picture: scenes of many large overlapping
// triangles stop being drawn there instead of taking unbounded time.
constexpr int64_t kPixelBudget = int64_t(1) << 26;

struct Canvas {
    KFbxThumbnail& image;
    KBlockArrayOf<double>& depth;  // 1 / z of the nearest surface drawn, 0 for none
    int64_t budget = kPixelBudget;
};

double Edge(const Corner& a, const Corner& b, double x, double y) {
    return (b.sx - a.sx) * (y - a.sy) - (b.sy - a.sy) * (x - a.sx);
}

void FillTriangle(Canvas& canvas, const Corner& a, const Corner& b, const Corner& c,
                  const uint8_t colour[3]) {
    const double area = Edge(a, b, c.sx, c.sy);
    if (!std::isfinite(area) || std::fabs(area) < 1e-12) return;
    const int w = canvas.image.GetWidth(), h = canvas.image.GetHeight();
    const double x0 = std::max(0.0, std::floor(std::min({a.sx, b.sx, c.sx})));
    const double x1 = std::min(double(w - 1), std::ceil(std::max({a.sx, b.sx, c.sx})));
    const double y0 = std::max(0.0, std::floor(std::min({a.sy, b.sy, c.sy})));
    const double y1 = std::min(double(h - 1), std::ceil(std::max({a.sy, b.sy, c.sy})));
    if (x0 > x1 || y0 > y1) return;
    canvas.budget -= int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1);
    if (canvas.budget < 0) return;
    const int samples = canvas.image.GetSamplesPerPixel();
    for (int y = int(y0); y <= int(y1); ++y) {
        for (int x = int(x0); x <= int(x1); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double wa = Edge(b, c, px, py) / area, wb = Edge(c, a, px, py) / area;
            const double wc = 1.0 - wa - wb;
            if (wa < 0.0 || wb < 0.0 || wc < 0.0) continue;
            const double invZ = wa * a.invZ + wb * b.invZ + wc * c.invZ;
            double& nearest = canvas.depth[y * w + x];
            if (invZ <= nearest) continue;
            nearest = invZ;
            memcpy(canvas.image.GetRow(y) + size_t(x) * size_t(samples), colour, 3);
        }
    }
}

// Flat shading: a light at the eye, a little above and to the left, lighting
// both faces so that meshes of either winding show.
void ShadeColour(const KgeTVector& a, const KgeTVector& b, const KgeTVector& c,
                 const KgeRGBVector& base, uint8_t out[3]) {
    KgeTVector normal;
    static const KgeTVector light(-0.29104, 0.48507, -0.82462, 0.0);  // unit length
    double lit = 0.6;
    if (Unit((b - a).CrossProduct(c - a), normal)) lit = std::fabs(normal.DotProduct(light));
    const double intensity = 0.25 + 0.75 * lit;
    for (int k = 0; k < 3; ++k)
        out[k] = uint8_t(std::lround(std::clamp(base[k] * intensity, 0.0, 1.0) * 255.0));
}

constexpr double kNear = 1e-6;

// Clips the triangle to the part in front of the near plane (at most four
// corners) before it is projected.
int ClipNear(const Corner in[3], double nearZ, Corner out[4]) {
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const Corner& p = in[i];
        const Corner& q = in[(i + 1) % 3];
        const bool pIn = p.view[2] >= nearZ, qIn = q.view[2] >= nearZ;
        if (pIn) out[n++] = p;
        if (pIn != qIn) {
            const double t = (nearZ - p.view[2]) / (q.view[2] - p.view[2]);
            out[n].view = p.view + (q.view - p.view) * t;
            out[n].view[3] = 1.0;
            ++n;
        }
    }
    return n;
}

void DrawTriangle(Canvas& canvas, const ViewBasis& b, Corner tri[3], const KgeRGBVector& base) {
    uint8_t colour[3];
    ShadeColour(tri[0].view, tri[1].view, tri[2].view, base, colour);
    Corner clipped[4];
    const int n = ClipNear(tri, kNear, clipped);
    for (int i = 0; i < n; ++i) Project(b, clipped[i]);
    for (int i = 2; i < n; ++i)
        FillTriangle(canvas, clipped[0], clipped[i - 1], clipped[i], colour);
}

KgeRGBVector MeshColour(KFbxMesh& mesh) {
    KFbxMaterial* material = mesh.GetMaterialCount() > 0 ? mesh.GetMaterial(0) : nullptr;
    if (!material) return kDefaultColour;
    KgeRGBVector c = material->GetDiffuse();
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(c[k])) return kDefaultColour;
    return c;
}

// A triangle whose corners are all in front of the near plane and whose
// screen box holds no pixel centre draws nothing: most triangles of a large
// mesh in a small picture.
bool CoversNoPixel(const Corner& a, const Corner& b, const Corner& c) {
    const double x0 = std::min({a.sx, b.sx, c.sx}), x1 = std::max({a.sx, b.sx, c.sx});
    const double y0 = std::min({a.sy, b.sy, c.sy}), y1 = std::max({a.sy, b.sy, c.sy});
    return std::floor(x1 - 0.5) < std::ceil(x0 - 0.5) || std::floor(y1 - 0.5) < std::ceil(y0 - 0.5);
}

// Each control point moved into view space (and onto the picture when in
// front) once, instead of once per corner that uses it. The node's placement
// and the view are both affine: their product is taken once, from the images
// of the origin and the three axes.
bool ViewPoints(const ViewBasis& b, KFbxNode& node, KFbxMesh& mesh, KBlockArrayOf<Corner>& out) {
    const KgeMatrix44& global = node.GetGlobalTransform();
    const KgeTVector o = b.ToView(global.TransformPoint(KgeTVector(0.0, 0.0, 0.0)));
    KgeTVector axis[3];
    for (int k = 0; k < 3; ++k) {
        KgeTVector unit(0.0, 0.0, 0.0);
        unit[k] = 1.0;
        axis[k] = b.ToView(global.TransformPoint(unit)) - o;
    }
    const KgeTVector* points = mesh.GetControlPoints();
    if (!out.SetCount(mesh.GetControlPointsCount())) return false;
    for (int i = 0; i < out.GetCount(); ++i) {
        Corner& c = out[i];
        const KgeTVector& p = points[i];
        for (int k = 0; k < 3; ++k)
            c.view[k] = o[k] + p[0] * axis[0][k] + p[1] * axis[1][k] + p[2] * axis[2][k];
        c.view[3] = Finite(c.view) ? 1.0 : 0.0;  // 0 marks a point that cannot be drawn
        if (c.view[3] != 0.0 && c.view[2] >= kNear) Project(b, c);
    }
    return true;
}

// Each polygon as a fan of triangles from its first corner.
void DrawMesh(Canvas& canvas, const ViewBasis& b, KFbxNode& node, KBlockArrayOf<Corner>& viewed) {
    KFbxMesh& mesh = *node.GetMesh();
    if (!ViewPoints(b, node, mesh, viewed)) return;
    const KgeRGBVector colour = MeshColour(mesh);
    const int* corners = mesh.GetPolygonVertices();
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    const int pointCount = viewed.GetCount();
    auto corner = [&](int at, Corner& out) {
        const int index = corners[at];
        if (index < 0 || index >= pointCount || viewed[index].view[3] == 0.0) return false;
        out = viewed[index];
        return true;
    };
    for (int p = 0; p < mesh.GetPolygonCount() && canvas.budget >= 0; ++p) {
        const KFbxMesh::Polygon& polygon = polygons[p];
        Corner tri[3];
        if (polygon.mSize < 3 || !corner(polygon.mStart, tri[0])) continue;
        for (int i = 2; i < polygon.mSize; ++i) {
            if (!corner(polygon.mStart + i - 1, tri[1]) || !corner(polygon.mStart + i, tri[2]))
                continue;
            const bool front =
                tri[0].view[2] >= kNear && tri[1].view[2] >= kNear && tri[2].view[2] >= kNear;
            if (front && CoversNoPixel(tri[0], tri[1], tri[2])) continue;
            DrawTriangle(canvas, b, tri, colour);
        }
    }
}

void FillBackground(KFbxThumbnail& image) {
    const int samples = image.GetSamplesPerPixel();
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* row = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, row += samples) {
            memcpy(row, kFbxRenderBackground, 3);
            if (samples == 4) row[3] = 255;
        }
    }
}

}  // namespace

bool KFbxFrameDefaultView(KFbxScene& scene, KFbxRenderView& view) {
    KBlockArrayOf<KFbxNode*> meshes(64);
    KgeTVector low, high;
    if (!CollectMeshNodes(scene, meshes) || !GeometryBounds(meshes, low, high)) return false;
    KgeTVector direction = kFallbackDirection, up = Direction(0.0, 1.0, 0.0);
    double fov = 40.0;
    Unit(kFallbackDirection, direction);
    TakeCameraAim(scene, direction, up, fov);
    const KgeTVector centre = (low + high) * 0.5;
    KgeTVector extent = high - low;
    extent[3] = 0.0;
    const double radius = std::max(extent.Length() * 0.5, 1e-3);
    const double distance = radius / std::sin(fov * kPi / 360.0) * 1.05;
    view.mTarget = KgeTVector(centre[0], centre[1], centre[2]);
    view.mEye = view.mTarget - direction * distance;
    view.mEye[3] = 1.0;
    view.mUp = up;
    view.mFieldOfView = fov;
    return true;
}

bool KFbxRenderScene(KFbxScene& scene, const KFbxRenderView& view, KFbxThumbnail& image) {
    if (image.IsEmpty()) return false;
    FillBackground(image);
    ViewBasis basis;
    if (!MakeBasis(view, image.GetWidth(), image.GetHeight(), basis)) return true;
    KBlockArrayOf<double> depth(4096);
    KBlockArrayOf<KFbxNode*> meshes(64);
    if (!depth.SetCount(image.GetWidth() * image.GetHeight()) || !CollectMeshNodes(scene, meshes))
        return false;
    Canvas canvas{image, depth};
    KBlockArrayOf<Corner> viewed(4096);  // reused from mesh to mesh
    for (KFbxNode* node : meshes) DrawMesh(canvas, basis, *node, viewed);
    return true;
}

bool KFbxRenderThumbnail(KFbxScene& scene, KFbxThumbnail& image, int size) {
    if (!image.SetSize(size, size, KFbxThumbnail::eRGB_24)) return false;
    KFbxRenderView view;
    if (!KFbxFrameDefaultView(scene, view)) {
        FillBackground(image);
        return true;
    }
    return KFbxRenderScene(scene, view, image);
}
