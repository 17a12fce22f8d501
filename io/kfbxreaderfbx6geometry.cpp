// Geometry and the other large attributes of models in the FBX 6 reader:
// meshes with their layer elements and layers, cameras and lights.
//
// Every array is sized by the values actually present in its field, never by
// a count the file states; tuples cut short at the end of a field are dropped.
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"

namespace {

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

bool ReadDoubles(KFbx& fbx, const char* name, KBlockArrayOf<double>& out) {
    out.SetCount(0);
    if (!fbx.FieldReadBegin(name)) return true;
    bool ok = KFbxReadDoubleArray(fbx, out);
    fbx.FieldReadEnd();
    return ok;
}

bool ReadInts(KFbx& fbx, const char* name, KBlockArrayOf<int>& out) {
    out.SetCount(0);
    if (!fbx.FieldReadBegin(name)) return true;
    bool ok = KFbxReadIntArray(fbx, out);
    fbx.FieldReadEnd();
    return ok;
}

// The whole tuples of `width` values of the selected field, one at a time,
// read through a small buffer so that no copy of the whole list is held
// beside its destination.
class TupleSource {
  public:
    TupleSource(KFbx& fbx, int width) : mFbx(fbx), mWidth(width) {}
    // The next tuple's values, or null once they run out.
    const double* Next() {
        if (mHeld - mAt < mWidth && !Refill()) return nullptr;
        const double* tuple = mBuffer + mAt;
        mAt += mWidth;
        return tuple;
    }

  private:
    bool Refill() {
        const int rest = mHeld - mAt;
        for (int k = 0; k < rest; ++k) mBuffer[k] = mBuffer[mAt + k];
        mAt = 0;
        mHeld = rest;
        while (mHeld < mWidth) {
            const int got = KFbxReadDoubles(mFbx, mBuffer + mHeld, kChunk - mHeld);
            if (got < 1) return false;
            mHeld += got;
        }
        return true;
    }

    static constexpr int kChunk = 3 * 4 * 256;  // a multiple of every width used
    KFbx& mFbx;
    int mWidth;
    int mHeld = 0, mAt = 0;
    double mBuffer[kChunk];
};

// ---- Mesh topology ----

bool ReadVertices(KFbx& fbx, KFbxMesh& mesh) {
    if (!fbx.FieldReadBegin("Vertices")) return true;
    // Each point is written once, straight from the file's values.
    TupleSource values(fbx, 3);
    bool ok = mesh.InitControlPointsWith(fbx.FieldGetRemainingValueCount() / 3, [&](KgeTVector& p) {
        const double* v = values.Next();
        p = v ? KgeTVector(v[0], v[1], v[2]) : KgeTVector(0.0, 0.0, 0.0, 1.0);
    });
    fbx.FieldReadEnd();
    return ok;
}

// A value of 0 or more adds that control point to the current polygon; a
// negative one adds its complement and ends the polygon.
bool ReadPolygons(KFbx& fbx, KFbxMesh& mesh) {
    if (!fbx.FieldReadBegin("PolygonVertexIndex")) return true;
    const int count = fbx.FieldGetRemainingValueCount();
    bool ok = mesh.ReservePolygons(count / 3 + 1, count);
    bool open = false;
    int buffer[4096];
    for (int got; ok && (got = KFbxReadInts(fbx, buffer, 4096)) > 0;)
        ok = mesh.AddStoredPolygons(buffer, got, open);
    fbx.FieldReadEnd();
    return ok;
}

// ---- Layer elements ----

void ReadModes(KFbx& fbx, KFbxLayerElement& element) {
    element.SetName(fbx.FieldReadS("Name", ""));
    element.SetMappingMode(
        KFbxLayerElement::GetMappingModeFromName(fbx.FieldReadS("MappingInformationType", "")));
    element.SetReferenceMode(KFbxLayerElement::GetReferenceModeFromName(
        fbx.FieldReadS("ReferenceInformationType", "Direct")));
}

bool ReadIndices(KFbx& fbx, const char* name, KFbxLayerElement& element) {
    if (!fbx.FieldReadBegin(name)) return true;
    KFbxArray<int>& out = element.GetIndexArray();
    const int count = fbx.FieldGetRemainingValueCount();
    // The items are read in place (not filled first), then the array is
    // shrunk to what was read, so no unread item stays.
    bool ok = out.SetCount(0) && out.SetCountWith(count, [](int&) {});
    if (ok && count > 0) ok = out.SetCount(KFbxReadInts(fbx, out.GetArray(), count));
    fbx.FieldReadEnd();
    return ok;
}

// Tuples of `width` doubles into a direct array of vectors; missing
// components of a tuple take `fill`'s.
template <class T>
bool ReadTuples(KFbx& fbx, const char* name, int width, KFbxArray<T>& out, const T& fill) {
    if (!fbx.FieldReadBegin(name)) return true;
    TupleSource values(fbx, width);
    bool ok = out.SetCount(0) &&
              out.SetCountWith(fbx.FieldGetRemainingValueCount() / width, [&](T& item) {
                  item = fill;
                  if (const double* v = values.Next())
                      for (int k = 0; k < width; ++k) item.mData[k] = v[k];
              });
    fbx.FieldReadEnd();
    return ok;
}

bool ReadElement(KFbx& fbx, KFbxLayer& layer, int type) {
    KFbxLayerElement* element = layer.CreateLayerElement(type);
    if (!element) return false;
    ReadModes(fbx, *element);
    switch (type) {
        case KFbxLayerElement::eNORMAL:
            return ReadTuples(fbx, "Normals", 3,
                              static_cast<KFbxLayerElementNormal*>(element)->GetDirectArray(),
                              KgeTVector()) &&
                   ReadIndices(fbx, "NormalsIndex", *element);
        case KFbxLayerElement::eMATERIAL:
            return ReadIndices(fbx, "Materials", *element);
        case KFbxLayerElement::eTEXTURE: {
            auto* texture = static_cast<KFbxLayerElementTexture*>(element);
            KString blend = fbx.FieldReadS("BlendMode", "Translucent");
            static const char* const kBlends[] = {"Translucent", "Modulate", "Modulate2",
                                                  "MaxBlend"};
            for (int i = 0; i < 4; ++i)
                if (blend == kBlends[i]) texture->SetBlendMode(i);
            texture->SetAlpha(fbx.FieldReadD("TextureAlpha", 1.0));
            return ReadIndices(fbx, "TextureId", *element);
        }
        case KFbxLayerElement::ePOLYGON_GROUP:
            return ReadIndices(fbx, "PolygonGroup", *element);
        case KFbxLayerElement::eUV:
            return ReadTuples(fbx, "UV", 2,
                              static_cast<KFbxLayerElementUV*>(element)->GetDirectArray(),
                              KFbxVector2()) &&
                   ReadIndices(fbx, "UVIndex", *element);
        case KFbxLayerElement::eVERTEX_COLOR:
            return ReadTuples(fbx, "Colors", 4,
                              static_cast<KFbxLayerElementVertexColor*>(element)->GetDirectArray(),
                              KgeRGBAVector(0.0, 0.0, 0.0, 1.0)) &&
                   ReadIndices(fbx, "ColorIndex", *element);
        default:
            return true;
    }
}

// The element field `typeName` whose value is `typedIndex`, read into the
// layer. An element that is missing leaves the layer without it.
bool ReadTypedElement(KFbx& fbx, KFbxLayer& layer, const char* typeName, int typedIndex) {
    const int type = KFbxLayerElement::GetTypeFromFileName(typeName);
    if (type == KFbxLayerElement::eUNDEFINED) return true;
    const int count = fbx.FieldGetInstanceCount(typeName);
    for (int i = 0; i < count; ++i) {
        if (!fbx.FieldReadBegin(typeName, i)) break;
        bool ok = true;
        if (KFbxReadInteger(fbx) == typedIndex && fbx.FieldReadBlockBegin()) {
            ok = ReadElement(fbx, layer, type);
            fbx.FieldReadBlockEnd();
            fbx.FieldReadEnd();
            return ok;
        }
        fbx.FieldReadEnd();
    }
    return true;
}

struct KLayerEntry {
    int mType;
    int mTypedIndex;
};

// The (type, typed index) pairs of one Layer block.
bool ReadLayerEntries(KFbx& fbx, KBlockArrayOf<KLayerEntry>& entries) {
    entries.SetCount(0);
    const int count = fbx.FieldGetInstanceCount("LayerElement");
    for (int i = 0; i < count && fbx.FieldReadBegin("LayerElement", i); ++i) {
        if (fbx.FieldReadBlockBegin()) {
            KLayerEntry e{KFbxLayerElement::GetTypeFromFileName(fbx.FieldReadS("Type", "")),
                          fbx.FieldReadI("TypedIndex", 0)};
            fbx.FieldReadBlockEnd();
            if (e.mType != KFbxLayerElement::eUNDEFINED && entries.Add(e) < 0) {
                fbx.FieldReadEnd();
                return false;
            }
        }
        fbx.FieldReadEnd();
    }
    return true;
}

// Layer n (made when missing; building the polygons may have made layer 0).
bool ReadLayer(KFbx& fbx, KFbxLayerContainer& mesh, int n, KBlockArrayOf<KLayerEntry>& entries) {
    while (mesh.GetLayerCount() <= n)
        if (mesh.CreateLayer() < 0) return false;
    const int index = n;
    if (!fbx.FieldReadBegin("Layer", n)) return true;
    bool ok = true;
    if (fbx.FieldReadBlockBegin()) {
        ok = ReadLayerEntries(fbx, entries);
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    for (int i = 0; ok && i < entries.GetCount(); ++i) {
        const char* name = KFbxLayerElement::GetTypeFileName(entries[i].mType);
        ok = ReadTypedElement(fbx, *mesh.GetLayer(index), name, entries[i].mTypedIndex);
    }
    return ok;
}

// Layers as the Layer fields describe them; without any, element i of each
// type goes to layer i.
}  // namespace

bool KFbxReadLayers(KFbx& fbx, KFbxLayerContainer& mesh) {
    const int layers = fbx.FieldGetInstanceCount("Layer");
    KBlockArrayOf<KLayerEntry> entries(16);
    for (int n = 0; n < layers; ++n)
        if (!ReadLayer(fbx, mesh, n, entries)) return false;
    if (layers > 0) return true;
    for (int type = KFbxLayerElement::eNORMAL; type < KFbxLayerElement::eTYPE_COUNT; ++type) {
        const char* name = KFbxLayerElement::GetTypeFileName(type);
        const int count = fbx.FieldGetInstanceCount(name);
        for (int i = 0; i < count; ++i) {
            while (mesh.GetLayerCount() <= i)
                if (mesh.CreateLayer() < 0) return false;
            if (!ReadTypedElement(fbx, *mesh.GetLayer(i), name, i)) return false;
        }
    }
    return true;
}

namespace {

bool ReadMesh(KFbx& fbx, KFbxMesh& mesh) {
    return ReadVertices(fbx, mesh) && ReadPolygons(fbx, mesh) && KFbxReadLayers(fbx, mesh);
}

// ---- Shapes ----

// One Shape block: the geometry's points moved by the offsets given for the
// listed points; pairs whose index is out of range are left out.
bool ReadShape(KFbxObjectReadContext& c, KFbxGeometry& geometry, const char* name,
               const char* fullName) {
    KBlockArrayOf<int> indices(1024);
    KBlockArrayOf<double> offsets(4096);
    if (!ReadInts(c.mFbx, "Indexes", indices) || !ReadDoubles(c.mFbx, "Vertices", offsets))
        return false;
    KFbxShape* shape = c.mManager.CreateKFbxShape();
    const int count = geometry.GetControlPointsCount();
    if (!shape || !shape->InitControlPoints(count)) return false;
    KgeTVector* points = shape->GetControlPoints();
    for (int i = 0; i < count; ++i) points[i] = geometry.GetControlPoints()[i];
    const int pairs =
        indices.GetCount() < offsets.GetCount() / 3 ? indices.GetCount() : offsets.GetCount() / 3;
    if (pairs != indices.GetCount() || pairs * 3 != offsets.GetCount())
        c.mReader.Mend("Shape offsets cut to the indices given in", fullName);
    for (int i = 0; i < pairs; ++i) {
        const int at = indices[i];
        if (at < 0 || at >= count) continue;
        for (int k = 0; k < 3; ++k) points[at].mData[k] += offsets[3 * i + k];
    }
    if (geometry.AddShape(shape, name) < 0) c.mReader.Mend("Shape left out (name in use):", name);
    return true;
}

bool ReadShapes(KFbxObjectReadContext& c, KFbxGeometry& geometry, const char* fullName) {
    const int count = c.mFbx.FieldGetInstanceCount("Shape");
    for (int i = 0; i < count && c.mFbx.FieldReadBegin("Shape", i); ++i) {
        KString name = c.mFbx.FieldReadString();
        bool ok = true;
        if (c.mFbx.FieldReadBlockBegin()) {
            ok = ReadShape(c, geometry, name, fullName);
            c.mFbx.FieldReadBlockEnd();
        }
        c.mFbx.FieldReadEnd();
        if (!ok) return false;
    }
    return true;
}

// ---- Cameras and lights ----

KgeTVector ReadVector(KFbx& fbx, const char* name, const KgeTVector& def) {
    double v[3];
    fbx.FieldReadDn(name, v, def.mData, 3);
    return KgeTVector(v[0], v[1], v[2]);
}

void ReadCamera(KFbx& fbx, KFbxCamera& camera) {
    camera.SetPosition(ReadVector(fbx, "Position", camera.GetPosition()));
    camera.SetUpVector(ReadVector(fbx, "Up", camera.GetUpVector()));
    camera.SetInterestPosition(ReadVector(fbx, "LookAt", camera.GetInterestPosition()));
}

}  // namespace

KFbxNodeAttribute* KFbxMakeGeometryAttribute(KFbxSdkManager& manager, const char* subType) {
    if (Is(subType, "Mesh")) return manager.CreateKFbxMesh();
    if (Is(subType, "Nurb")) return manager.CreateKFbxNurb();
    if (Is(subType, "Patch")) return manager.CreateKFbxPatch();
    if (Is(subType, "Camera")) return manager.CreateKFbxCamera();
    if (Is(subType, "Light")) return manager.CreateKFbxLight();
    return nullptr;
}

bool KFbxReadAttributeContent(KFbxObjectReadContext& c, KFbxNodeAttribute& attribute,
                              const char* fullName) {
    bool ok = true;
    switch (attribute.GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
            ok = ReadMesh(c.mFbx, static_cast<KFbxMesh&>(attribute));
            break;
        case KFbxNodeAttribute::eCAMERA:
            ReadCamera(c.mFbx, static_cast<KFbxCamera&>(attribute));
            break;
        case KFbxNodeAttribute::eCAMERA_SWITCHER: {
            // Cameras are counted from 1; other values keep the default.
            const int index = c.mFbx.FieldReadI("CameraId", 0);
            if (index >= 1)
                static_cast<KFbxCameraSwitcher&>(attribute).SetDefaultCameraIndex(index);
            break;
        }
        case KFbxNodeAttribute::eNURB:
            if (!KFbxReadNurb(c, static_cast<KFbxNurb&>(attribute), fullName)) return false;
            break;
        case KFbxNodeAttribute::ePATCH:
            if (!KFbxReadPatch(c, static_cast<KFbxPatch&>(attribute), fullName)) return false;
            break;
        default:
            break;
    }
    auto* geometry = dynamic_cast<KFbxGeometry*>(&attribute);
    if (ok && geometry && c.mOptions.GetOption(KStreamOptionsFbx::eShapes))
        ok = ReadShapes(c, *geometry, fullName);
    return ok || c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}
