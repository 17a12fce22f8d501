// The COLLADA writer's geometries (control points, normals, UV and colour
// sets by polygon vertex, one primitive per material), cameras and lights,
// and the report of what it leaves out.
#include <cstring>

#include "io/kfbxwritercolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace kcollada {

// Declared here and defined in the materials file, so that primitives group polygons by the same
// per-polygon material that material collection used.
KFbxMaterial* PolygonMaterialOf(KFbxMesh& mesh, int p);

namespace {

// One per-corner input: its semantic, set, values (stride numbers each) and
// the value index of every corner.
struct CornerInput {
    // The COLLADA semantic written on the primitive's input: NORMAL, TEXCOORD or COLOR.
    const char* mSemantic;
    // The layer number for TEXCOORD and COLOR; normals, taken only from layer 0, get 0.
    int mSet;
    int mStride;
    // The element's direct array flattened, stride doubles per entry.
    KFbxArray<double> mValues;
    // One entry per polygon corner, indexing entries of mValues; negative marks a corner the
    // element does not reach.
    KFbxArray<int> mIndices;
};

// The float_array holds count * stride numbers, and each character of params becomes one accessor
// param, so "XYZ" gives params X, Y and Z with stride 3.
void FloatSource(Output& out, const char* id, const double* values, int count, int stride,
                 const char* params) {
    out << "<source id=\"" << id << "\"><float_array id=\"" << id << "-array\" count=\""
        << count * stride << "\">";
    for (int i = 0; i < count * stride; ++i) out << (i ? " " : "") << values[i];
    out << "</float_array><technique_common><accessor source=\"#" << id << "-array\" count=\""
        << count << "\" stride=\"" << stride << "\">";
    for (const char* p = params; *p; ++p) {
        char name[2] = {*p, 0};
        out << "<param name=\"" << name << "\" type=\"float\"/>";
    }
    out << "</accessor></technique_common></source>\n";
}

// The values of a layer element resolved per corner; false when it resolves
// nowhere.
template <class E, class Put>
bool Resolve(KFbxMesh& mesh, const E* e, int stride, CornerInput& in, Put put) {
    // Sized to the mesh's polygon vertex count so that a corner's position in the polygon vertex
    // list is its index here; fails with no element or when memory runs out.
    if (!e || !in.mIndices.SetCount(mesh.GetPolygonVertexCount())) return false;
    // Fills one direct-array index per corner, following the element's mapping and reference
    // modes.
    KFbxResolveCorners(mesh, *e, in.mIndices.GetArray());
    const auto& direct = e->GetDirectArray();
    in.mStride = stride;
    // Every direct entry is converted, even one no corner uses, so the source's entry numbers stay
    // the element's own.
    if (!in.mValues.SetCount(direct.GetCount() * stride)) return false;
    for (int i = 0; i < direct.GetCount(); ++i) put(direct[i], in.mValues.GetArray() + i * stride);
    // One resolving corner is enough to keep the input; polygons where some corner fails lose it
    // later through PolygonInputs.
    for (int index : in.mIndices)
        if (index >= 0) return true;
    return false;  // resolves nowhere
}

struct GeometryInputs {
    // Room for layer 0's normals plus a UV and a colour set for each of at most 8 layers, so 17
    // slots, which also fit the bit masks.
    CornerInput mItems[1 + 2 * 8];
    int mCount = 0;
};

void CollectInputs(KFbxMesh& mesh, GeometryInputs& g) {
    // Layers past the eighth are ignored, which keeps mCount within mItems.
    for (int l = 0; l < mesh.GetLayerCount() && l < 8; ++l) {
        KFbxLayer* layer = mesh.GetLayer(l);
        // The slot being filled moves on only after a successful Resolve; a failed one leaves its
        // partial data to be overwritten by the next element.
        CornerInput* in = &g.mItems[g.mCount];
        if (l == 0 &&
            Resolve(mesh, layer->GetNormals(), 3, *in,
                    [](const KgeTVector& v, double* o) { o[0] = v[0], o[1] = v[1], o[2] = v[2]; }))
            in->mSemantic = "NORMAL", in->mSet = 0, in = &g.mItems[++g.mCount];
        if (Resolve(mesh, layer->GetUVs(), 2, *in,
                    [](const KFbxVector2& v, double* o) { o[0] = v.mData[0], o[1] = v.mData[1]; }))
            in->mSemantic = "TEXCOORD", in->mSet = l, in = &g.mItems[++g.mCount];
        if (Resolve(mesh, layer->GetVertexColors(), 4, *in, [](const KgeRGBAVector& v, double* o) {
                o[0] = v[0], o[1] = v[1], o[2] = v[2], o[3] = v[3];
            }))
            in->mSemantic = "COLOR", in->mSet = l, ++g.mCount;
    }
}

// The inputs (bits) that resolve at every corner of a polygon.
unsigned PolygonInputs(KFbxMesh& mesh, const GeometryInputs& g, int p) {
    unsigned mask = 0;
    int start = mesh.GetPolygonVertexIndex(p), size = mesh.GetPolygonSize(p);
    for (int i = 0; i < g.mCount; ++i) {
        bool all = true;
        for (int k = 0; k < size && all; ++k) all = g.mItems[i].mIndices[start + k] >= 0;
        if (all) mask |= 1u << i;
    }
    return mask;
}

// One <polylist> (or <triangles>) of polygons of one material and inputs.
void WritePrimitive(WriteContext& c, KFbxMesh& mesh, const GeometryInputs& g, const char* id,
                    KFbxMaterial* m, unsigned mask, const KFbxArray<int>& polygons) {
    // Writes <triangles> when every polygon has three corners, because COLLADA then needs no
    // <vcount>; otherwise <polylist>.
    Output& out = c.mOut;
    bool triangles = true;
    for (int p : polygons) triangles = triangles && mesh.GetPolygonSize(p) == 3;
    out << (triangles ? "<triangles" : "<polylist") << " count=\"" << polygons.GetCount() << "\"";
    // Without a written material the primitive gets no material attribute.
    if (m) out << " material=\"material-" << c.MaterialIndex(m) << "\"";
    out << ">\n<input semantic=\"VERTEX\" source=\"#" << id << "-vertices\" offset=\"0\"/>\n";
    // VERTEX takes offset 0, and each input in the mask takes the next offset in mItems order,
    // e.g. normals and UVs give offsets 1 and 2.
    int offset = 1;
    for (int i = 0; i < g.mCount; ++i)
        if (mask & (1u << i))
            out << "<input semantic=\"" << g.mItems[i].mSemantic << "\" source=\"#" << id << "-"
                << i << "\" offset=\"" << offset++ << "\" set=\"" << g.mItems[i].mSet << "\"/>\n";
    if (!triangles) {
        out << "<vcount>";
        for (int k = 0; k < polygons.GetCount(); ++k)
            out << (k ? " " : "") << mesh.GetPolygonSize(polygons[k]);
        out << "</vcount>\n";
    }
    // Per corner, the control point index followed by each masked input's index in the same order
    // as the inputs, so with two inputs each corner writes three numbers.
    out << "<p>";
    // The polygon vertex array holds control point indices, indexed by the same corner position as
    // mIndices.
    const int* corners = mesh.GetPolygonVertices();
    bool first = true;
    for (int p : polygons) {
        int start = mesh.GetPolygonVertexIndex(p);
        for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
            int corner = start + k;
            out << (first ? "" : " ") << corners[corner];
            first = false;
            for (int i = 0; i < g.mCount; ++i)
                if (mask & (1u << i)) out << " " << g.mItems[i].mIndices[corner];
        }
    }
    out << "</p>\n" << (triangles ? "</triangles>\n" : "</polylist>\n");
}

// One primitive per run of polygons of one material and the same inputs, so
// that the polygons keep their order.
// Polygons of fewer than three corners, or with corners outside the control
// points, are not written.
bool Writable(const KFbxMesh& mesh, int p) {
    // Also checks every corner against the control point count, so the <p> list never names a
    // position outside the positions source.
    int size = mesh.GetPolygonSize(p);
    for (int k = 0; k < size; ++k) {
        int point = mesh.GetPolygonVertex(p, k);
        if (point < 0 || point >= mesh.GetControlPointsCount()) return false;
    }
    return size >= 3;
}

// Each run of consecutive writable polygons with one material and one input mask becomes one
// primitive, keeping polygon order.
void WritePrimitives(WriteContext& c, KFbxMesh& mesh, const GeometryInputs& g, const char* id) {
    KFbxArray<int> run;
    KFbxMaterial* runMaterial = nullptr;
    unsigned runMask = 0;
    int skipped = 0;
    // The extra pass with p equal to the polygon count is a sentinel that ends and writes the last
    // run.
    for (int p = 0; p <= mesh.GetPolygonCount(); ++p) {
        KFbxMaterial* m = nullptr;
        unsigned mask = 0;
        // A skipped polygon does not end the run, so polygons on either side of it can share a
        // primitive.
        if (p < mesh.GetPolygonCount() && !Writable(mesh, p)) {
            ++skipped;
            continue;
        }
        if (p < mesh.GetPolygonCount()) {
            m = PolygonMaterialOf(mesh, p);
            // A material that was not collected, for example when materials are not exported,
            // counts as none.
            m = c.MaterialIndex(m) < 0 ? nullptr : m;
            mask = PolygonInputs(mesh, g, p);
        }
        // A change of material or mask flushes the run collected so far before the current polygon
        // starts a new one.
        bool ends = p == mesh.GetPolygonCount() || m != runMaterial || mask != runMask;
        if (ends && !run.IsEmpty()) {
            WritePrimitive(c, mesh, g, id, runMaterial, runMask, run);
            run.Clear();
        }
        runMaterial = m, runMask = mask;
        // When the run cannot grow, the rest of the mesh's primitives and the skipped-polygon
        // warning are not written.
        if (p < mesh.GetPolygonCount() && run.Add(p) < 0) return;
    }
    if (skipped)
        c.Warn(
            "Mesh \"%s\": %d polygons with fewer than three corners or corners outside its "
            "control points are left out",
            id + strlen("geom-"), skipped);
}

void WriteGeometry(WriteContext& c, KFbxNode& node, KFbxMesh& mesh) {
    Output& out = c.mOut;
    // "geom-" plus the node id; the skin controller's source and the primitives' source references
    // use the same string.
    KString id("geom-");
    id += c.NodeId(&node);
    out << "<geometry id=\"" << id.Buffer() << "\" name=\"";
    out.Escaped(node.GetNameOnly().Buffer()) << "\"><mesh>\n";
    KString positions = id;
    positions += "-positions";
    const KgeTVector* points = mesh.GetControlPoints();
    KFbxArray<double> xyz;
    // Control points are copied as x, y, z triples so FloatSource can take a flat array.
    xyz.SetCount(mesh.GetControlPointsCount() * 3);
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i)
        for (int k = 0; k < 3; ++k) xyz[i * 3 + k] = points[i][k];
    FloatSource(out, positions.Buffer(), xyz.GetArray(), mesh.GetControlPointsCount(), 3, "XYZ");
    GeometryInputs g;
    CollectInputs(mesh, g);
    for (int i = 0; i < g.mCount; ++i) {
        char sourceId[400];
        // Source i is named id-i, matching the source each primitive input names for bit i.
        snprintf(sourceId, sizeof sourceId, "%s-%d", id.Buffer(), i);
        const CornerInput& in = g.mItems[i];
        // The entry count is the value count divided by the stride; the stride also chooses the
        // params: 2 for ST, 3 for XYZ, otherwise RGBA.
        FloatSource(out, sourceId, in.mValues.GetArray(), in.mValues.GetCount() / in.mStride,
                    in.mStride,
                    in.mStride == 2   ? "ST"
                    : in.mStride == 3 ? "XYZ"
                                      : "RGBA");
    }
    out << "<vertices id=\"" << id.Buffer() << "-vertices\"><input semantic=\"POSITION\" "
        << "source=\"#" << positions.Buffer() << "\"/></vertices>\n";
    WritePrimitives(c, mesh, g, id.Buffer());
    out << "</mesh></geometry>\n";
}

void WriteCamera(WriteContext& c, KFbxNode& node, KFbxCamera& camera) {
    Output& out = c.mOut;
    out << "<camera id=\"camera-" << c.NodeId(&node) << "\"><optics><technique_common>";
    // An orthographic camera gets a fixed xmag of 1; a perspective one gets its field of view as
    // yfov or xfov by aperture mode.
    bool ortho = camera.GetCameraProjectionType() == KFbxCamera::eORTHOGONAL;
    out << (ortho ? "<orthographic><xmag>1</xmag>" : "<perspective>");
    if (!ortho) {
        bool vertical = camera.GetApertureMode() == KFbxCamera::eVERTICAL;
        out << (vertical ? "<yfov>" : "<xfov>") << camera.GetDefaultFieldOfView()
            << (vertical ? "</yfov>" : "</xfov>");
    }
    double w = camera.GetAspectWidth(), h = camera.GetAspectHeight();
    // The aspect ratio is written only when both aspect sizes are positive, which avoids a
    // division by zero.
    if (w > 0 && h > 0) out << "<aspect_ratio>" << w / h << "</aspect_ratio>";
    out << "<znear>" << camera.GetNearPlane() << "</znear><zfar>" << camera.GetFarPlane()
        << "</zfar>" << (ortho ? "</orthographic>" : "</perspective>")
        << "</technique_common></optics></camera>\n";
}

void WriteLight(Output& out, const char* id, const char* kind, const KgeRGBVector& color,
                double cone) {
    out << "<light id=\"" << id << "\"><technique_common><" << kind << "><color>" << color[0] << " "
        << color[1] << " " << color[2] << "</color>";
    // Only a positive cone angle writes a falloff angle, so directional, point and ambient lights
    // pass 0.
    if (cone > 0) out << "<falloff_angle>" << cone << "</falloff_angle>";
    out << "</" << kind << "></technique_common></light>\n";
}

}  // namespace

void WriteGeometries(WriteContext& c) {
    bool any = false;
    for (KFbxNode* node : c.mNodes) {
        KFbxMesh* mesh = node->GetMesh();
        if (!mesh) continue;
        // The library element is opened on the first mesh, so a scene without meshes writes none.
        if (!any) c.mOut << "<library_geometries>\n";
        any = true;
        WriteGeometry(c, *node, *mesh);
        if (mesh->GetShapeCount() > 0)
            c.Warn("Mesh of \"%s\": its shapes are left out", node->GetNameOnly().Buffer());
    }
    if (any) c.mOut << "</library_geometries>\n";
}

void WriteCamerasLights(WriteContext& c) {
    Output& out = c.mOut;
    bool cameras = false;
    for (KFbxNode* node : c.mNodes)
        if (KFbxCamera* camera = node->GetCamera()) {
            if (!cameras) out << "<library_cameras>\n";
            cameras = true;
            WriteCamera(c, *node, *camera);
        }
    if (cameras) out << "</library_cameras>\n";
    // Unlike the other libraries, <library_lights> is written even when it ends up empty.
    out << "<library_lights>\n";
    KgeRGBAVector ambient = c.mScene.GetGlobalLightSettings().GetAmbientColor();
    // The scene's ambient colour becomes its own light only when it is not black; its alpha is
    // dropped.
    if (ambient[0] != 0 || ambient[1] != 0 || ambient[2] != 0)
        WriteLight(out, "light-ambient", "ambient",
                   KgeRGBVector(ambient[0], ambient[1], ambient[2]), 0);
    for (KFbxNode* node : c.mNodes)
        if (KFbxLight* light = node->GetLight()) {
            KString id("light-");
            id += c.NodeId(node);
            int type = light->GetLightType();
            // Light types other than directional and spot are written as point lights.
            WriteLight(out, id.Buffer(),
                       type == KFbxLight::eDIRECTIONAL ? "directional"
                       : type == KFbxLight::eSPOT      ? "spot"
                                                       : "point",
                       light->GetDefaultColor(),
                       type == KFbxLight::eSPOT ? light->GetDefaultConeAngle() : 0);
        }
    out << "</library_lights>\n";
}

}  // namespace kcollada
