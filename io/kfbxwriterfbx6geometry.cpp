// The FBX 6 writer's attribute content inside a Model record: meshes with
// their layer elements, NURBS, patches, cameras, lights and the small
// attributes.
#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriterfbx6internal.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"

namespace fbx6w {
namespace {

// Streams a list of values without a copy of the whole list.
template <class Fn>
void WriteDoubles(KFbx& f, const char* name, int count, int width, Fn value) {
    // Values are gathered into a 256-double buffer and flushed each time it fills. For example,
    // count 100 with width 3 gives 300 values: the buffer is flushed at value 256 (point 85,
    // component 0), and the last 44 go out after the loop.
    f.FieldWriteBegin(name);
    double chunk[256];
    int filled = 0;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < width; ++k) {
            chunk[filled++] = value(i, k);
            if (filled == 256) {
                f.FieldWriteDoubles(chunk, filled);
                filled = 0;
            }
        }
    // Flushes whatever is left. This can be zero values, when count is 0 or the total is a
    // multiple of 256, so the field is still opened and closed with an empty tail.
    f.FieldWriteDoubles(chunk, filled);
    f.FieldWriteEnd();
}

// A single-field list of ints. The caller owns `values`, which must hold `count` entries.
void WriteInts(KFbx& f, const char* name, const int* values, int count) {
    f.FieldWriteBegin(name);
    f.FieldWriteInts(values, count);
    f.FieldWriteEnd();
}

void WritePoints(KFbx& f, const char* name, const KgeTVector* points, int count, int width) {
    // Component k of point i. Width 3 writes x, y and z; the NURBS writer passes 4, so a fourth
    // component of each KgeTVector is written too.
    WriteDoubles(f, name, count, width, [points](int i, int k) { return points[i][k]; });
}

// Polygon corners with the last of each polygon written as its complement.
void WritePolygonVertexIndex(KFbx& f, const KFbxMesh& mesh) {
    f.FieldWriteBegin("PolygonVertexIndex");
    const int* corners = mesh.GetPolygonVertices();
    int chunk[256];
    int filled = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // Where polygon p's corners start in the flat corner array; the corners of p follow it for
        // GetPolygonSize(p) entries.
        int start = mesh.GetPolygonVertexIndex(p);
        int size = mesh.GetPolygonSize(p);
        for (int k = 0; k < size; ++k) {
            int v = corners[start + k];
            // The bitwise complement marks where a polygon ends and stays negative even for vertex
            // 0. A triangle 0, 1, 2 is written as 0, 1, -3, and vertex 0 closing a polygon becomes
            // -1.
            chunk[filled++] = k == size - 1 ? ~v : v;
            if (filled == 256) {
                f.FieldWriteInts(chunk, filled);
                filled = 0;
            }
        }
    }
    f.FieldWriteInts(chunk, filled);
    f.FieldWriteEnd();
}

// Opens an element block that EndElement must close. Mapping and reference come from the caller
// rather than the element because normals, materials and textures are written with modes other
// than their own.
void BeginElement(KFbx& f, const KFbxLayerElement& e, int typedIndex, int mapping, int reference) {
    f.FieldWriteBegin(KFbxLayerElement::GetTypeFileName(e.GetType()));
    f.FieldWriteInt(typedIndex);
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 101);
    f.FieldWriteS("Name", e.GetName());
    f.FieldWriteS("MappingInformationType", KFbxLayerElement::GetMappingModeName(mapping));
    f.FieldWriteS("ReferenceInformationType", KFbxLayerElement::GetReferenceModeName(reference));
}

void EndElement(KFbx& f) {
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteIndexArray(KFbx& f, const char* name, const KFbxLayerElement& e) {
    // The element's index list as written, without any remapping.
    WriteInts(f, name, e.GetIndexArray().GetArray(), e.GetIndexArray().GetCount());
}

// Normals have no index list in this layout: indexed normals are written
// one per polygon corner, resolved.
void WriteNormals(KFbx& f, const KFbxMesh* mesh, const KFbxLayerElementNormal& e, int index) {
    const auto& direct = e.GetDirectArray();
    // Direct normals are written as they stand. Normals of a geometry that is not a mesh are
    // written the same way, with the reference recorded as direct and no index list written.
    if (e.GetReferenceMode() == KFbxLayerElement::eDIRECT || !mesh) {
        BeginElement(f, e, index, e.GetMappingMode(), KFbxLayerElement::eDIRECT);
        WritePoints(f, "Normals", direct.GetArray(), direct.GetCount(), 3);
        EndElement(f);
        return;
    }
    KFbxArray<int> corners;
    // The corner list sets how many normals are written. Each entry is a position in the direct
    // array; a negative entry is written as a zero normal (0, 0, 0).
    KFbxResolveCorners(*mesh, e, corners);
    BeginElement(f, e, index, KFbxLayerElement::eBY_POLYGON_VERTEX, KFbxLayerElement::eDIRECT);
    WriteDoubles(f, "Normals", corners.GetCount(), 3, [&](int i, int k) {
        int at = corners[i];
        return at < 0 ? 0.0 : direct[at][k];
    });
    EndElement(f);
}

// Material and texture numbers refer to the geometry's own lists.
template <class E, class Find>
void WriteObjectIndices(KFbx& f, const char* name, const E& e, Find find) {
    const auto& index = e.GetIndexArray();
    const auto& direct = e.GetDirectArray();
    // Objects are turned into geometry list numbers only when the element carries objects to look
    // up. With eINDEX or an empty direct array, the stored numbers are written unchanged.
    bool throughDirect = e.GetReferenceMode() != KFbxLayerElement::eINDEX && direct.GetCount() > 0;
    f.FieldWriteBegin(name);
    int count =
        e.GetReferenceMode() == KFbxLayerElement::eDIRECT ? direct.GetCount() : index.GetCount();
    for (int i = 0; i < count; ++i) {
        int item = e.GetReferenceMode() == KFbxLayerElement::eDIRECT ? i : index[i];
        bool valid = item >= 0 && item < direct.GetCount();
        // There are three outcomes: the raw number, the looked-up number of the referenced object,
        // or -1 for an index outside the direct array. For example, index [1, 0], direct [B, A]
        // and a geometry list [A, B] give 0, 1.
        f.FieldWriteInt(!throughDirect ? item : valid ? find(direct[item]) : -1);
    }
    f.FieldWriteEnd();
}

const char* BlendModeName(int mode) {
    static const char* const kNames[] = {"Translucent", "Modulate", "Modulate2", "MaxBlend"};
    // A mode outside 0..3 falls back to the first name. Mode 7, for example, is written as
    // "Translucent".
    return mode >= 0 && mode < 4 ? kNames[mode] : kNames[0];
}

void WriteMaterialValues(KFbx& f, KFbxGeometry& g, const KFbxLayerElement& e) {
    WriteObjectIndices(f, "Materials", static_cast<const KFbxLayerElementMaterial&>(e),
                       [&](KFbxMaterial* m) { return g.GetMaterialIndex(m); });
}

void WriteTextureValues(KFbx& f, KFbxGeometry& g, const KFbxLayerElement& e) {
    const auto& t = static_cast<const KFbxLayerElementTexture&>(e);
    // BlendMode and TextureAlpha come before the TextureId list inside the element block.
    f.FieldWriteS("BlendMode", BlendModeName(t.GetBlendMode()));
    f.FieldWriteD("TextureAlpha", t.GetAlpha());
    WriteObjectIndices(f, "TextureId", t, [&](KFbxTexture* x) { return g.GetTextureIndex(x); });
}

// The direct values, `width` numbers each, then the index list when the
// element is indexed.
template <class E>
void WriteDirectAndIndex(KFbx& f, const KFbxLayerElement& e, const char* values,
                         const char* indices, int width) {
    const auto& direct = static_cast<const E&>(e).GetDirectArray();
    // Each direct value is widened to double, `width` components per entry: 2 for UVs and 4 for
    // colours.
    WriteDoubles(f, values, direct.GetCount(), width,
                 [&](int i, int k) { return double(direct[i][k]); });
    // Only indexed elements carry the index list after the values.
    if (e.GetReferenceMode() != KFbxLayerElement::eDIRECT) WriteIndexArray(f, indices, e);
}

void WriteElement(KFbx& f, KFbxGeometry& g, const KFbxLayerElement& e, int index) {
    const int type = e.GetType();
    // Normals take their own path because they may be resolved per corner. The dynamic_cast yields
    // null for geometry that is not a mesh, and WriteNormals handles that case.
    if (type == KFbxLayerElement::eNORMAL) {
        WriteNormals(f, dynamic_cast<const KFbxMesh*>(&g),
                     static_cast<const KFbxLayerElementNormal&>(e), index);
        return;
    }
    // Material and texture numbers always index the geometry's own lists.
    bool byObject = type == KFbxLayerElement::eMATERIAL || type == KFbxLayerElement::eTEXTURE;
    // Material and texture elements are always declared index-to-direct, because
    // WriteObjectIndices writes numbers into the geometry's lists whatever the element's own
    // reference mode is.
    BeginElement(f, e, index, e.GetMappingMode(),
                 byObject ? int(KFbxLayerElement::eINDEX_TO_DIRECT) : e.GetReferenceMode());
    if (type == KFbxLayerElement::eMATERIAL) WriteMaterialValues(f, g, e);
    if (type == KFbxLayerElement::eTEXTURE) WriteTextureValues(f, g, e);
    // Polygon groups write only their index list. Element types not matched below get the header
    // block and no values.
    if (type == KFbxLayerElement::ePOLYGON_GROUP) WriteIndexArray(f, "PolygonGroup", e);
    if (type == KFbxLayerElement::eUV)
        WriteDirectAndIndex<KFbxLayerElementUV>(f, e, "UV", "UVIndex", 2);
    if (type == KFbxLayerElement::eVERTEX_COLOR)
        WriteDirectAndIndex<KFbxLayerElementVertexColor>(f, e, "Colors", "ColorIndex", 4);
    EndElement(f);
}

// The elements of every layer, numbered per type, then one Layer block per
// layer naming them.
void WriteLayers(KFbx& f, KFbxGeometry& g) {
    // One counter per element type across all layers. Layers 0 and 1 each holding a UV element
    // give those elements typed indices 0 and 1.
    int typed[KFbxLayerElement::eTYPE_COUNT] = {};
    // Type 0 is skipped in both passes.
    for (int l = 0; l < g.GetLayerCount(); ++l)
        for (int t = 1; t < KFbxLayerElement::eTYPE_COUNT; ++t)
            if (const KFbxLayerElement* e = g.GetLayer(l)->GetLayerElement(t))
                WriteElement(f, g, *e, typed[t]++);
    // The second pass repeats the first pass's order, so each LayerElement's TypedIndex matches
    // the number its element was written under.
    int next[KFbxLayerElement::eTYPE_COUNT] = {};
    for (int l = 0; l < g.GetLayerCount(); ++l) {
        f.FieldWriteBegin("Layer");
        f.FieldWriteInt(l);
        f.FieldWriteBlockBegin();
        f.FieldWriteI("Version", 100);
        for (int t = 1; t < KFbxLayerElement::eTYPE_COUNT; ++t) {
            if (!g.GetLayer(l)->GetLayerElement(t)) continue;
            f.FieldWriteBegin("LayerElement");
            f.FieldWriteBlockBegin();
            f.FieldWriteS("Type", KFbxLayerElement::GetTypeFileName(t));
            f.FieldWriteI("TypedIndex", next[t]++);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        }
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
}

void WriteMesh(KFbx& f, KFbxMesh& mesh) {
    // Control points, then polygon corners, then the version, then the layer elements and Layer
    // blocks.
    WritePoints(f, "Vertices", mesh.GetControlPoints(), mesh.GetControlPointsCount(), 3);
    WritePolygonVertexIndex(f, mesh);
    f.FieldWriteI("GeometryVersion", 124);
    WriteLayers(f, mesh);
}

void WriteIntPair(KFbx& f, const char* name, int a, int b) {
    int v[2] = {a, b};
    WriteInts(f, name, v, 2);
}

const char* NurbFormName(int type) {
    switch (type) {
        case KFbxNurb::ePERIODIC:
            return "Periodic";
        case KFbxNurb::eCLOSED:
            return "Closed";
        default:
            return "Open";
    }
}

void WriteNurb(KFbx& f, KFbxNurb& nurb) {
    f.FieldWriteI("NurbVersion", 200);
    // The U and V steps appear both here and in the Step field below.
    int display[3] = {nurb.GetSurfaceMode(), nurb.GetUStep(), nurb.GetVStep()};
    WriteInts(f, "SurfaceDisplay", display, 3);
    WriteIntPair(f, "NurbOrder", nurb.GetUOrder(), nurb.GetVOrder());
    WriteIntPair(f, "Dimensions", nurb.GetUCount(), nurb.GetVCount());
    WriteIntPair(f, "Step", nurb.GetUStep(), nurb.GetVStep());
    f.FieldWriteBegin("Form");
    // Any U or V type other than periodic or closed is written as "Open".
    f.FieldWriteString(NurbFormName(nurb.GetNurbUType()));
    f.FieldWriteString(NurbFormName(nurb.GetNurbVType()));
    f.FieldWriteEnd();
    // Four components per control point, unlike meshes and patches, which write three.
    WritePoints(f, "Points", nurb.GetControlPoints(), nurb.GetControlPointsCount(), 4);
    WriteInts(f, "MultiplicityU", nurb.GetUMultiplicityVector(), nurb.GetUMultiplicityCount());
    WriteInts(f, "MultiplicityV", nurb.GetVMultiplicityVector(), nurb.GetVMultiplicityCount());
    f.FieldWriteBegin("KnotVectorU");
    // Knot vectors go out in one call, without the chunking WriteDoubles uses.
    f.FieldWriteDoubles(nurb.GetUKnotVector(), nurb.GetUKnotCount());
    f.FieldWriteEnd();
    f.FieldWriteBegin("KnotVectorV");
    f.FieldWriteDoubles(nurb.GetVKnotVector(), nurb.GetVKnotCount());
    f.FieldWriteEnd();
    WriteLayers(f, nurb);
}

const char* PatchTypeName(int type) {
    static const char* const kNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline",
                                         "Linear"};
    // Any type outside 0..4 is written as "Linear", which is the same as type 4.
    return type >= 0 && type < 5 ? kNames[type] : "Linear";
}

void WritePatch(KFbx& f, KFbxPatch& patch) {
    f.FieldWriteI("PatchVersion", 100);
    int display[3] = {patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep()};
    WriteInts(f, "SurfaceDisplay", display, 3);
    f.FieldWriteBegin("PatchType");
    f.FieldWriteString(PatchTypeName(patch.GetPatchUType()));
    f.FieldWriteString(PatchTypeName(patch.GetPatchVType()));
    f.FieldWriteEnd();
    WriteIntPair(f, "Dimensions", patch.GetUCount(), patch.GetVCount());
    WriteIntPair(f, "Step", patch.GetUStep(), patch.GetVStep());
    // Closed and capped flags are written as int pairs: U then V, or bottom then top.
    WriteIntPair(f, "Closed", patch.GetUClosed(), patch.GetVClosed());
    WriteIntPair(f, "UCapped", patch.GetUCappedBottom(), patch.GetUCappedTop());
    WriteIntPair(f, "VCapped", patch.GetVCappedBottom(), patch.GetVCappedTop());
    WritePoints(f, "Points", patch.GetControlPoints(), patch.GetControlPointsCount(), 3);
    WriteLayers(f, patch);
}

void WriteVector(KFbx& f, const char* name, const KgeTVector& v) {
    double d[3] = {v[0], v[1], v[2]};
    f.FieldWriteDn(name, d, 3);
}

void WriteCamera(KFbx& f, KFbxCamera& camera) {
    // Only Position, Up and LookAt come from the camera; every other field here is a fixed value.
    f.FieldWriteI("GeometryVersion", 124);
    WriteVector(f, "Position", camera.GetPosition());
    WriteVector(f, "Up", camera.GetUpVector());
    WriteVector(f, "LookAt", camera.GetInterestPosition());
    f.FieldWriteI("ShowInfoOnMoving", 1);
    f.FieldWriteI("ShowAudio", 0);
    double audio[3] = {0, 1, 0};
    f.FieldWriteDn("AudioColor", audio, 3);
    f.FieldWriteD("CameraOrthoZoom", 1.0);
}

void WriteCameraSwitcher(KFbx& f, KFbxCameraSwitcher& switcher) {
    // The name and the empty CameraName are fixed. CameraId is the switcher's default camera
    // index, and CameraIndexName is an empty field.
    f.FieldWriteI("Version", 101);
    f.FieldWriteS("Name", "Model::Camera Switcher");
    f.FieldWriteI("CameraId", switcher.GetDefaultCameraIndex());
    f.FieldWriteS("CameraName", "");
    f.FieldWriteBegin("CameraIndexName");
    f.FieldWriteEnd();
}

// All flags go into one TypeFlags field as consecutive strings.
void WriteTypeFlags(KFbx& f, const char* const* flags, int count) {
    f.FieldWriteBegin("TypeFlags");
    for (int i = 0; i < count; ++i) f.FieldWriteString(flags[i]);
    f.FieldWriteEnd();
}

}  // namespace

void WriteAttributeContent(Content& c, KFbxNodeAttribute& a) {
    KFbx& f = c.mFile;
    // Each static_cast relies on the attribute type matching the class. Attribute types not listed
    // write nothing inside the Model record.
    switch (a.GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
            WriteMesh(f, static_cast<KFbxMesh&>(a));
            break;
        case KFbxNodeAttribute::eNURB:
            WriteNurb(f, static_cast<KFbxNurb&>(a));
            break;
        case KFbxNodeAttribute::ePATCH:
            WritePatch(f, static_cast<KFbxPatch&>(a));
            break;
        case KFbxNodeAttribute::eCAMERA:
            WriteCamera(f, static_cast<KFbxCamera&>(a));
            break;
        case KFbxNodeAttribute::eCAMERA_SWITCHER:
            WriteCameraSwitcher(f, static_cast<KFbxCameraSwitcher&>(a));
            break;
        case KFbxNodeAttribute::eLIGHT:
            // Lights write only their type flag and geometry version here.
            f.FieldWriteS("TypeFlags", "Light");
            f.FieldWriteI("GeometryVersion", 124);
            break;
        case KFbxNodeAttribute::eSKELETON: {
            const char* const* flags = nullptr;
            // The count returned and the flag array filled in are passed straight on as the
            // TypeFlags strings.
            int n = static_cast<KFbxSkeleton&>(a).GetTypeFlags(&flags);
            WriteTypeFlags(f, flags, n);
            break;
        }
        case KFbxNodeAttribute::eNULL:
            f.FieldWriteS("TypeFlags", "Null");
            break;
        default:
            break;
    }
}

}  // namespace fbx6w
