/*
 * Describe resets the shared gDigits, then walks the root's properties, each top-level node
 * through Node, then materials, textures, poses, generic objects, scene information and takes.
 * Node passes each attribute that is a geometry to Geometry, and Geometry in turn calls Points,
 * Element and Deformer. Every line goes through Out::Line, which indents by depth, so nesting is
 * shown only by indentation. All numbers go through Num, which reads gDigits, so the last Describe
 * call decides the precision for any later Num call too.
 */
#pragma once
// A scene as text, object by object, property by property and key by key, for
// round-trip tests: two scenes hold the same content when their descriptions
// are equal, and a difference shows as the first differing line. Numbers are
// printed exactly ("%.17g"), so a description compares values bit for bit,
// unless fewer digits are asked for.
//
// What is described: the node tree (name, attribute type, visibility,
// shading, node and attribute properties, geometry: control points,
// polygons, layers with every element's modes, values and indices, materials
// and textures by name, deformers with indices, weights and matrices, shapes,
// NURBS and patch surfaces), the scene's materials, textures and videos, the
// poses, the generic objects (kind, full name, sub-type, properties, kept
// fields, connections), the scene information, the take information with
// its spans, and every take node's curves (default, extrapolation, every key
// with its flags and data). Global settings and producer cameras are left out.
#include <cstdio>
#include <string>
#include <vector>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxkeptfield.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace scenedescribe {

// Significant digits of the numbers described: 17 (exact) by default; 15 to
// compare with what an ASCII file carries (its numbers have 15).
inline int gDigits = 17;

// Uses %g with gDigits significant digits, so very large or small values use exponent form. For
// example, 0.1 prints "0.10000000000000001" at 17 digits and "0.1" at 15.
inline std::string Num(double v) {
    char b[40];
    snprintf(b, sizeof b, "%.*g", gDigits, v);
    return b;
}

// Prints "(a,b,...)" with no spaces; n = 0 gives "()".
inline std::string Vec(const double* v, int n) {
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + Num(v[i]);
    return s + ")";
}

// Four rows of four values, joined with no separator: "(..)(..)(..)(..)".
inline std::string Matrix(const KgeMatrix44& m) {
    std::string s;
    for (int r = 0; r < 4; ++r) s += Vec(m[r], 4);
    return s;
}

// Line indents two spaces per depth, so depth 2 gives four spaces.
struct Out {
    std::string text;
    void Line(int depth, const std::string& line) {
        text += std::string(size_t(depth) * 2, ' ') + line + "\n";
    }
};

// The flags read A for animatable, + for animated, U for user-defined, then "transient", followed
// by the value printed according to how the kind is stored.
inline void Property(Out& o, int d, KProperty& p) {
    const KDataType* type = p.GetDataType();
    std::string line = "property \"" + std::string(p.GetName()) + "\" kind " +
                       std::to_string(p.GetValueKind()) + " type " +
                       (type ? type->GetName() : "-") + (p.IsAnimatable() ? " A" : "") +
                       (p.IsAnimated() ? "+" : "") + (p.IsUserDefined() ? " U" : "") +
                       (p.GetFlag(ePropertyStateTransient) ? " transient" : "") + " = ";
    // Zeroed before use, and vectors always print four components.
    double v[4] = {0, 0, 0, 0};
    switch (KPropertyKindGetStore(p.GetValueKind())) {
        case EPropertyStore::eVector:
            p.GetValueAsVector(v);
            line += Vec(v, 4);
            break;
        case EPropertyStore::eTime:
            line += std::to_string(p.Read().mTime);
            break;
        case EPropertyStore::eText:
            line += "\"" + std::string(p.GetValueAsString().Buffer()) + "\"";
            break;
        case EPropertyStore::eDouble:
            line += Num(p.GetValueAsDouble());
            break;
        case EPropertyStore::eInt32:
        case EPropertyStore::eByte:
            line += std::to_string(p.GetValueAsInt());
            break;
        // Stores not listed here print "-", so their values take no part in comparisons.
        default:
            line += "-";
            break;
    }
    // Only user-defined properties add their minimum, maximum and enum text. A null enum list
    // prints empty quotes.
    if (p.IsUserDefined()) {
        KStringList* list = p.GetEnumList(false);
        line += " limits " + Num(p.GetMinimum()) + " " + Num(p.GetMaximum()) + " enum \"" +
                (list ? list->GetText().Buffer() : "") + "\"";
    }
    o.Line(d, line);
}

// A null holder prints nothing, and null entries are skipped.
inline void Properties(Out& o, int d, KObject* holder) {
    for (int i = 0; holder && i < holder->GetPropertyCount(); ++i)
        if (KProperty* p = holder->GetProperty(i)) Property(o, d, *p);
}

// The header gives the default, then mode/count for pre- and post-extrapolation. Each key follows
// on its own line, one level deeper.
inline void Curve(Out& o, int d, const KFCurve& c) {
    o.Line(d, "curve default " + Num(c.GetDefaultValue()) + " pre " +
                  std::to_string(c.GetPreExtrapolation()) + "/" +
                  std::to_string(c.GetPreExtrapolationCount()) + " post " +
                  std::to_string(c.GetPostExtrapolation()) + "/" +
                  std::to_string(c.GetPostExtrapolationCount()));
    for (int k = 0; k < c.KeyGetCount(); ++k) {
        KFCurveKey key = c.KeyGet(k);
        std::string line = "key " + std::to_string(key.GetTime().Get()) + " " +
                           Num(key.GetValue()) + " flags " +
                           std::to_string(key.GetFlags() & ~KFCURVE_SELECT_ALL) + " data";
        // Data slots 0 and 1 print as floats, and slots 2 to 5 as raw fixed values.
        for (int i = 0; i < 2; ++i) line += " " + Num(key.GetDataFloat(i));
        for (int i = 2; i < 6; ++i) line += " " + std::to_string(key.GetDataFixedRaw(i));
        o.Line(d + 1, line);
    }
}

// A channel's curve is printed before its child channels, which go one level deeper.
inline void CurveNode(Out& o, int d, const KFCurveNode& n) {
    const KDataType* type = n.GetDataType();
    o.Line(d, "channel \"" + std::string(n.GetName()) + "\" type " +
                  (type ? type->GetName() : "-") + " user \"" + n.GetUserName() + "\"");
    if (n.GetCurve()) Curve(o, d + 1, *n.GetCurve());
    for (int i = 0; i < n.GetCount(); ++i) CurveNode(o, d + 1, *n.Get(i));
}

// The root curve node of a take gets no line; only its children are printed, one level deeper.
inline void Takes(Out& o, int d, KFbxTakeNodeContainer& c) {
    for (int i = 0; i < c.GetTakeNodeCount(); ++i) {
        KFbxTakeNode* take = c.GetTakeNode(i);
        o.Line(d, "take node \"" + std::string(take->GetName()) + "\"");
        if (KFCurveNode* root = take->GetKFCurveNode())
            for (int k = 0; k < root->GetCount(); ++k) CurveNode(o, d + 1, *root->Get(k));
    }
}

// Prints a header line, then a "direct" line whose contents depend on the element type, then an
// "index" line. Types not in the switch get a bare "direct".
inline void Element(Out& o, int d, const KFbxLayerElement& e) {
    o.Line(d, std::string(KFbxLayerElement::GetTypeFileName(e.GetType())) + " \"" + e.GetName() +
                  "\" mapping " + std::to_string(e.GetMappingMode()) + " reference " +
                  std::to_string(e.GetReferenceMode()));
    std::string direct = "direct";
    auto add = [&](const double* v, int n) { direct += " " + Vec(v, n); };
    switch (e.GetType()) {
        case KFbxLayerElement::eNORMAL:
            for (const KgeTVector& v :
                 static_cast<const KFbxLayerElementNormal&>(e).GetDirectArray())
                add(v.mData, 3);
            break;
        case KFbxLayerElement::eUV:
            for (const KFbxVector2& v : static_cast<const KFbxLayerElementUV&>(e).GetDirectArray())
                add(v.mData, 2);
            break;
        case KFbxLayerElement::eVERTEX_COLOR:
            for (const KgeRGBAVector& v :
                 static_cast<const KFbxLayerElementVertexColor&>(e).GetDirectArray())
                add(v.mData, 4);
            break;
        case KFbxLayerElement::eMATERIAL:
            for (KFbxMaterial* m : static_cast<const KFbxLayerElementMaterial&>(e).GetDirectArray())
                direct += m ? " " + std::string(m->GetName()) : " -";
            break;
        case KFbxLayerElement::eTEXTURE: {
            auto& t = static_cast<const KFbxLayerElementTexture&>(e);
            // Blend mode and alpha come before the texture names.
            direct += " blend " + std::to_string(t.GetBlendMode()) + " alpha " + Num(t.GetAlpha());
            for (KFbxTexture* x : t.GetDirectArray())
                direct += x ? " " + std::string(x->GetName()) : " -";
            break;
        }
        default:
            break;
    }
    o.Line(d + 1, direct);
    std::string index = "index";
    for (int i : e.GetIndexArray()) index += " " + std::to_string(i);
    o.Line(d + 1, index);
}

// Points print as index:weight pairs, with the weights read at the same positions as the indices.
inline void Deformer(Out& o, int d, KFbxDeformer& f) {
    KFbxNode* link = f.GetLink();
    o.Line(d, std::string(f.GetTypeName()) + " \"" + f.GetName() + "\" accuracy " +
                  Num(f.GetSkinningAccuracy()) + " mode " + std::to_string(f.GetLinkMode()) +
                  " link " + (link ? link->GetName() : "-") + " user \"" + f.GetUserDataID() +
                  "\" \"" + f.GetUserData() + "\"");
    std::string points = "points";
    for (int i = 0; i < f.GetControlPointIndicesCount(); ++i)
        points += " " + std::to_string(f.GetControlPointIndices()[i]) + ":" +
                  Num(f.GetControlPointWeights()[i]);
    o.Line(d + 1, points);
    // Only clusters print matrices, from eTRANSFORM through eTRANSFORM_PARENT inclusive, one line
    // each.
    if (f.GetKind() == KFbxDeformer::eCLUSTER)
        for (int m = KFbxDeformer::eTRANSFORM; m <= KFbxDeformer::eTRANSFORM_PARENT; ++m)
            o.Line(d + 1, "matrix " + std::to_string(m) + " " +
                              Matrix(f.GetMatrix(KFbxDeformer::EMatrix(m))));
    Properties(o, d + 1, f.GetPropertyHandler());
}

// Each control point prints all four components.
inline void Points(Out& o, int d, const KFbxGeometryBase& g) {
    std::string points = "control points";
    for (int i = 0; i < g.GetControlPointsCount(); ++i)
        points += " " + Vec(g.GetControlPoints()[i].mData, 4);
    o.Line(d, points);
}

// Each dynamic_cast block runs on its own, so mesh polygons, NURBS and patch data are added only
// for geometries of those types. Polygons print as "[v0 v1 v2]".
inline void Geometry(Out& o, int d, KFbxGeometry& g) {
    Points(o, d, g);
    if (auto* mesh = dynamic_cast<KFbxMesh*>(&g)) {
        std::string polygons = "polygons";
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            polygons += " [";
            for (int k = 0; k < mesh->GetPolygonSize(p); ++k)
                polygons += (k ? " " : "") + std::to_string(mesh->GetPolygonVertex(p, k));
            polygons += "]";
        }
        o.Line(d, polygons);
    }
    if (auto* nurb = dynamic_cast<KFbxNurb*>(&g)) {
        std::string line =
            "nurb order " + std::to_string(nurb->GetUOrder()) + " " +
            std::to_string(nurb->GetVOrder()) + " count " + std::to_string(nurb->GetUCount()) +
            " " + std::to_string(nurb->GetVCount()) + " type " +
            std::to_string(nurb->GetNurbUType()) + " " + std::to_string(nurb->GetNurbVType()) +
            " step " + std::to_string(nurb->GetUStep()) + " " + std::to_string(nurb->GetVStep()) +
            " mode " + std::to_string(nurb->GetSurfaceMode());
        // The U and V knot vectors are joined with no separator, and " /" separates U
        // multiplicities from V multiplicities.
        line += " knots " + Vec(nurb->GetUKnotVector(), nurb->GetUKnotCount()) +
                Vec(nurb->GetVKnotVector(), nurb->GetVKnotCount()) + " multiplicity";
        for (int i = 0; i < nurb->GetUMultiplicityCount(); ++i)
            line += " " + std::to_string(nurb->GetUMultiplicityVector()[i]);
        line += " /";
        for (int i = 0; i < nurb->GetVMultiplicityCount(); ++i)
            line += " " + std::to_string(nurb->GetVMultiplicityVector()[i]);
        o.Line(d, line);
    }
    if (auto* patch = dynamic_cast<KFbxPatch*>(&g)) {
        // The closed and capped flags are joined with no separator; closed U=1, V=0 prints "closed
        // 10".
        o.Line(d, "patch count " + std::to_string(patch->GetUCount()) + " " +
                      std::to_string(patch->GetVCount()) + " type " +
                      std::to_string(patch->GetPatchUType()) + " " +
                      std::to_string(patch->GetPatchVType()) + " step " +
                      std::to_string(patch->GetUStep()) + " " + std::to_string(patch->GetVStep()) +
                      " closed " + std::to_string(patch->GetUClosed()) +
                      std::to_string(patch->GetVClosed()) + " capped " +
                      std::to_string(patch->GetUCappedBottom()) +
                      std::to_string(patch->GetUCappedTop()) +
                      std::to_string(patch->GetVCappedBottom()) +
                      std::to_string(patch->GetVCappedTop()) + " mode " +
                      std::to_string(patch->GetSurfaceMode()));
    }
    for (int l = 0; l < g.GetLayerCount(); ++l) {
        o.Line(d, "layer " + std::to_string(l));
        // Element types run from 1 to eTYPE_COUNT-1, as in the layer loops elsewhere.
        for (int t = 1; t < KFbxLayerElement::eTYPE_COUNT; ++t)
            if (const KFbxLayerElement* e = g.GetLayer(l)->GetLayerElement(t))
                Element(o, d + 1, *e);
    }
    for (int i = 0; i < g.GetMaterialCount(); ++i)
        o.Line(d, "material " + std::string(g.GetMaterial(i)->GetName()));
    for (int i = 0; i < g.GetTextureCount(); ++i)
        o.Line(d, "texture " + std::string(g.GetTexture(i)->GetName()));
    for (int i = 0; i < g.GetDeformerCount(); ++i) Deformer(o, d, *g.GetDeformer(i));
    for (int i = 0; i < g.GetShapeCount(); ++i) {
        o.Line(d, "shape \"" + std::string(g.GetShapeName(i)) + "\"");
        // A shape's points are printed only when the shape exists.
        if (g.GetShape(i)) Points(o, d + 1, *g.GetShape(i));
    }
}

// Under the header come the node's properties, the attribute's properties and geometry, the takes,
// then the child nodes, each one level deeper.
inline void Node(Out& o, int d, KFbxNode& n) {
    KFbxNodeAttribute* a = n.GetNodeAttribute();
    o.Line(d, "node " + std::string(n.GetName()) + " [" + (a ? a->GetTypeName() : "-") +
                  "] visible " + std::to_string(n.GetVisibility()) + " shading " +
                  std::to_string(n.GetShadingMode()));
    Properties(o, d + 1, n.GetPropertyHandler());
    if (a) {
        Properties(o, d + 1, a->GetProperties());
        if (auto* g = dynamic_cast<KFbxGeometry*>(a)) Geometry(o, d + 1, *g);
    }
    Takes(o, d + 1, n);
    for (int i = 0; i < n.GetChildCount(); ++i) Node(o, d + 1, *n.GetChild(i));
}

inline void Kept(Out& o, int d, const KFbxKeptField& f) {
    std::string line = std::string(f.GetName()) + ":";
    for (int i = 0; i < f.GetValueCount(); ++i) {
        const KFbxKeptField::Value& v = *f.GetValue(i);
        line += std::string(" ") + v.mType;
        // Strings and raw values are copied by their stored size, so bytes after an embedded zero
        // are kept.
        if (v.mType == KFbxKeptField::eSTRING || v.mType == KFbxKeptField::eRAW)
            line += "\"" + std::string(v.mBytes, size_t(v.mSize)) + "\"";
        else if (v.mType == KFbxKeptField::eDOUBLE)
            line += Num(v.mDouble);
        else
            line += std::to_string(v.mInteger);
    }
    // A trailing " {" marks a field that has a block. Its children print one level deeper.
    o.Line(d, line + (f.HasBlock() ? " {" : ""));
    for (int i = 0; i < f.GetChildren().GetCount(); ++i) Kept(o, d + 1, *f.GetChildren().Get(i));
}

inline void KeptList(Out& o, int d, const KFbxKeptFieldList& list) {
    for (int i = 0; i < list.GetCount(); ++i) Kept(o, d, *list.Get(i));
}

// The connections of a plug, as the names of the plugs at the other ends.
inline std::string PlugName(KPlug* plug) {
    // A property prints as owner-object-name.property-name, with "?" when the owner is not a
    // property handler or has no object. A property handler prints as name.*.
    if (auto* p = dynamic_cast<KProperty*>(plug)) {
        auto* h = dynamic_cast<KFbxPropertyHandler*>(p->GetOwner());
        KFbxObject* o = h ? h->GetFbxObject() : nullptr;
        return std::string(o ? o->GetName() : "?") + "." + p->GetName();
    }
    if (auto* o = dynamic_cast<KFbxObject*>(plug)) return o->GetName();
    if (auto* h = dynamic_cast<KFbxPropertyHandler*>(plug))
        return std::string(h->GetFbxObject() ? h->GetFbxObject()->GetName() : "?") + ".*";
    return "?";
}

// Sources print as "src -> self" and destinations as "self -> dst".
inline void Connections(Out& o, int d, const std::string& self, KPlug& plug) {
    for (int i = 0; i < plug.GetSrcCount(); ++i)
        o.Line(d, "connection " + PlugName(plug.GetSrc(i)) + " -> " + self);
    for (int i = 0; i < plug.GetDstCount(); ++i)
        o.Line(d, "connection " + self + " -> " + PlugName(plug.GetDst(i)));
}

// Covers the object's own connections, those of its property handler as "name.*", and those of
// each property as "name.property".
inline void ObjectConnections(Out& o, int d, KFbxObject& object) {
    Connections(o, d, object.GetName(), object);
    if (KFbxPropertyHandler* h = object.GetPropertyHandler()) {
        Connections(o, d, std::string(object.GetName()) + ".*", *h);
        for (int i = 0; i < h->GetPropertyCount(); ++i)
            Connections(o, d, std::string(object.GetName()) + "." + h->GetProperty(i)->GetName(),
                        *h->GetProperty(i));
    }
}

inline void Generic(Out& o, int d, KFbxGenericObject& g) {
    o.Line(d, "generic " + std::to_string(g.GetFamily()) + " " + g.GetKindName() + " \"" +
                  g.GetFullName() + "\" \"" + g.GetSubType() + "\" properties at " +
                  std::to_string(g.GetPropertiesPosition()));
    Properties(o, d + 1, g.GetPropertyHandler());
    KeptList(o, d + 1, g.GetKeptProperties());
    KeptList(o, d + 1, g.GetFields());
    ObjectConnections(o, d + 1, g);
    Takes(o, d + 1, g);
}

// gDigits stays set after return. The root's properties go at depth 1 and its children at depth 0;
// the root node itself gets no "node" line.
inline std::string Describe(KFbxScene& scene, int digits = 17) {
    gDigits = digits;
    Out o;
    KFbxNode* root = scene.GetRootNode();
    Properties(o, 1, root->GetPropertyHandler());
    for (int i = 0; i < root->GetChildCount(); ++i) Node(o, 0, *root->GetChild(i));
    for (int i = 0; i < scene.GetMaterialCount(); ++i) {
        KFbxMaterial* m = scene.GetMaterial(i);
        o.Line(0, "material " + std::string(m->GetName()) + " " + m->GetShadingModel() + " " +
                      std::to_string(m->GetMultiLayer()));
        Properties(o, 1, m->GetPropertyHandler());
        Takes(o, 1, *m);
    }
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        KFbxTexture* t = scene.GetTexture(i);
        // Holds the u and v translation, then the u and v scaling.
        double uv[4];
        t->GetUVTranslation(uv[0], uv[1]);
        t->GetUVScaling(uv[2], uv[3]);
        int crop[4];
        // The four crop values print with no separator; 1, 0, 2, 0 prints "1020".
        t->GetCropping(crop[0], crop[1], crop[2], crop[3]);
        KFbxVideo* v = t->GetVideo();
        o.Line(0, "texture " + std::string(t->GetName()) + " file \"" + t->GetFileName() + "\" \"" +
                      t->GetRelativeFileName() + "\" uv " + Vec(uv, 4) + " alpha " +
                      std::to_string(t->GetAlphaSource()) + " crop " + std::to_string(crop[0]) +
                      std::to_string(crop[1]) + std::to_string(crop[2]) + std::to_string(crop[3]));
        Properties(o, 1, t->GetPropertyHandler());
        Takes(o, 1, *t);
        // A video line and its properties appear only when the texture has a video.
        if (v) {
            o.Line(1, "video " + std::string(v->GetName()) + " \"" + v->GetFileName() + "\" \"" +
                          v->GetRelativeFileName() + "\" mipmap " +
                          std::to_string(v->GetUseMipMap()));
            Properties(o, 2, v->GetPropertyHandler());
        }
    }
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        KFbxPose* p = scene.GetPose(i);
        o.Line(0, "pose " + std::string(p->GetName()) + " " + p->GetTypeName());
        for (int k = 0; k < p->GetCount(); ++k)
            o.Line(1, std::string("entry ") + p->GetNodeName(k) + " " + Matrix(p->GetMatrix(k)) +
                          " local " + std::to_string(p->IsLocalMatrix(k)));
    }
    // Generic objects are listed family by family, from 0 up to eFAMILY_COUNT-1.
    for (int family = 0; family < KFbxGenericObject::eFAMILY_COUNT; ++family)
        for (int i = 0; i < scene.GetGenericObjectCount(family); ++i)
            Generic(o, 0, *scene.GetGenericObject(family, i));
    if (KFbxSceneInfo* info = scene.GetSceneInfo()) {
        const KFbxSceneMetaData& m = info->GetMetaData();
        o.Line(0, "scene info \"" + std::string(info->GetFullName()) + "\" " + info->GetType() +
                      " " + std::to_string(info->GetVersion()) + " meta " +
                      std::to_string(m.mVersion) + " \"" + m.mTitle.Buffer() + "\" \"" +
                      m.mSubject.Buffer() + "\" \"" + m.mAuthor.Buffer() + "\" \"" +
                      m.mKeywords.Buffer() + "\" \"" + m.mRevision.Buffer() + "\" \"" +
                      m.mComment.Buffer() + "\"");
        Properties(o, 1, info->GetPropertyHandler());
        KeptList(o, 1, info->GetKeptProperties());
        KeptList(o, 1, info->GetFields());
    }
    o.Line(0, "current take \"" + std::string(scene.GetCurrentTakeName()) + "\"");
    for (int i = 0; i < scene.GetTakeInfoCount(); ++i) {
        KFbxTakeInfo* t = scene.GetTakeInfo(i);
        // A span prints as "start..stop" in raw KTime values, or "unset" when mSet is false.
        auto span = [](const KFbxTakeTimeSpan& s) {
            return s.mSet ? std::to_string(s.mStart.Get()) + ".." + std::to_string(s.mStop.Get())
                          : std::string("unset");
        };
        o.Line(0, "take \"" + std::string(t->mName.Buffer()) + "\" \"" + t->mDescription.Buffer() +
                      "\" local " + span(t->mLocalTimeSpan) + " reference " +
                      span(t->mReferenceTimeSpan));
    }
    return o.text;
}

}  // namespace scenedescribe
