// Connections, takes and global settings of the FBX 6 reader.
#include <algorithm>
#include <cstring>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvenode.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kobject.h"
#include "model/kproperty.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

// A connection's end: an object, and a property of it when named.
struct KEnd {
    KFbxReadObject* mObject = nullptr;
    KProperty* mProperty = nullptr;
};

KFbxGeometry* GeometryOf(KFbxNode& node) {
    if (KFbxMesh* mesh = node.GetMesh()) return mesh;
    if (KFbxNurb* nurb = node.GetNurb()) return nurb;
    if (KFbxPatch* patch = node.GetPatch()) return patch;
    return nullptr;
}

// Properties link to the properties object of the object at the other end
// (what object-reference properties accept), else to the object itself.
KPlug* PlugOf(const KEnd& end) {
    if (end.mProperty) return end.mProperty;
    if (!end.mObject) return nullptr;
    if (end.mObject->mProperties) return end.mObject->mProperties;
    return end.mObject->mObject;
}

}  // namespace

namespace {

bool IsKind(const KFbxReadObject& o, int kind, KFbxDeformer::EKind deformer) {
    return o.mKind == kind && static_cast<KFbxDeformer*>(o.mObject)->GetKind() == deformer;
}

// Materials and textures go to the geometry of the model they are connected
// to; a model without geometry keeps none.
bool ConnectToModel(KFbxReadObject& src, KFbxNode& node) {
    KFbxGeometry* geometry = GeometryOf(node);
    if (src.mKind == eReadMaterial)
        return !geometry || geometry->AddMaterial(static_cast<KFbxMaterial*>(src.mObject)) >= 0;
    if (src.mKind == eReadTexture)
        return !geometry || geometry->AddTexture(static_cast<KFbxTexture*>(src.mObject)) >= 0;
    // A skin joins its geometry with its clusters once every connection is known.
    if (IsKind(src, eReadDeformer, KFbxDeformer::eSKIN)) src.mGeometry = geometry;
    return true;
}

// Object to object: a model under a model (or the root) becomes its child, a
// video under a texture becomes its clip; other pairs are kept as plain
// connections between the objects.
bool ConnectObjects(KFbxReadObject& src, KFbxReadObject& dst, bool& cycle) {
    cycle = false;
    // Generic objects and the scene information keep every connection as it
    // is, to whatever object is at the other end (the root node included).
    if (src.mKind == eReadGenericObject || dst.mKind == eReadGenericObject ||
        src.mKind == eReadSceneInfo || dst.mKind == eReadSceneInfo)
        return src.mObject && dst.mObject && src.mObject->ConnectDst(dst.mObject);
    if (src.mNode && dst.mNode) {
        if (src.mOutsideTree || src.mKind == eReadRoot) return true;
        if (dst.mNode->AddChild(src.mNode)) return true;
        cycle = true;
        return false;
    }
    if (src.mKind == eReadVideo && dst.mKind == eReadTexture)
        return static_cast<KFbxTexture*>(dst.mObject)
            ->SetVideo(static_cast<KFbxVideo*>(src.mObject));
    if (dst.mNode) return ConnectToModel(src, *dst.mNode);
    if (src.mNode && IsKind(dst, eReadDeformer, KFbxDeformer::eCLUSTER))
        return static_cast<KFbxDeformer*>(dst.mObject)->SetLink(src.mNode);
    if (src.mKind == eReadModel || src.mKind == eReadRoot) return true;
    return src.mObject && dst.mObject && src.mObject->ConnectDst(dst.mObject);
}

}  // namespace

namespace {

// Each geometry lists its skins in the order of the objects, each followed by
// its clusters in the order of their connections. The pairs are sorted by
// skin (entries of one index array, so their addresses follow the objects'
// order) and walked once beside the objects.
bool AttachSkins(KFbxReaderObjectIndex& index, KFbxArray<KFbxReadClusterPair>& pairs) {
    std::sort(pairs.begin(), pairs.end(),
              [](const KFbxReadClusterPair& a, const KFbxReadClusterPair& b) {
                  return a.mSkin != b.mSkin ? a.mSkin < b.mSkin : a.mOrder < b.mOrder;
              });
    int next = 0;
    for (int i = 0; i < index.GetCount(); ++i) {
        KFbxReadObject& skin = index.Get(i);
        const int first = next;
        while (next < pairs.GetCount() && pairs[next].mSkin == &skin) ++next;
        if (!skin.mGeometry) continue;
        if (skin.mGeometry->AddDeformer(static_cast<KFbxDeformer*>(skin.mObject)) < 0) return false;
        for (int k = first; k < next; ++k)
            if (skin.mGeometry->AddDeformer(
                    static_cast<KFbxDeformer*>(pairs[k].mCluster->mObject)) < 0)
                return false;
    }
    return true;
}

}  // namespace

namespace {

// One Connect record: its type and the names of its ends.
struct KConnectRecord {
    KString mType;
    KString mNames[4];
    bool mSrcProperty = false;
    bool mDstProperty = false;
};

void ReadConnectRecord(KFbx& fbx, KConnectRecord& r) {
    r.mType = fbx.FieldReadString();
    r.mSrcProperty = r.mType == "PO" || r.mType == "PP";
    r.mDstProperty = r.mType == "OP" || r.mType == "PP";
    const int values = 2 + r.mSrcProperty + r.mDstProperty;
    for (int v = 0; v < values; ++v) r.mNames[v] = fbx.FieldReadString();
}

// Finds both ends; answers null, or the mend text when the record is left
// out (`name` then names what is missing).
const char* ResolveEnds(KFbxReaderObjectIndex& index, const KConnectRecord& r, KEnd& src, KEnd& dst,
                        const char*& name) {
    name = r.mType;
    if (r.mType != "OO" && !r.mSrcProperty && !r.mDstProperty)
        return "Connection of unknown type left out:";
    const char* dstName = r.mNames[r.mSrcProperty ? 2 : 1];
    src.mObject = index.Find(r.mNames[0]);
    dst.mObject = index.Find(dstName);
    name = src.mObject ? dstName : r.mNames[0].Buffer();
    if (!src.mObject || !dst.mObject) return "Connection to a missing object left out:";
    if (r.mSrcProperty && src.mObject->mProperties)
        src.mProperty = src.mObject->mProperties->FindProperty(r.mNames[1]);
    if (r.mDstProperty && dst.mObject->mProperties)
        dst.mProperty = dst.mObject->mProperties->FindProperty(r.mNames[r.mSrcProperty ? 3 : 2]);
    name = r.mNames[0];
    if ((r.mSrcProperty && !src.mProperty) || (r.mDstProperty && !dst.mProperty))
        return "Connection to a missing property left out:";
    return nullptr;
}

}  // namespace

// One record: property links, a cluster under its skin (kept for later), or
// objects joined by their kinds.
bool KFbxReaderFbx6::ReadConnection(int order, KFbxArray<KFbxReadClusterPair>& clusters) {
    KConnectRecord r;
    ReadConnectRecord(mFbx, r);
    KEnd src, dst;
    const char* name = nullptr;
    if (const char* mend = ResolveEnds(*mIndex, r, src, dst, name)) {
        Mend(mend, name);
        return true;
    }
    if (r.mSrcProperty || r.mDstProperty) {
        KPlug* a = PlugOf(src);
        if (!a || !a->ConnectDst(PlugOf(dst))) Mend("Connection refused:", name);
        return true;
    }
    if (IsKind(*src.mObject, eReadDeformer, KFbxDeformer::eCLUSTER) &&
        IsKind(*dst.mObject, eReadDeformer, KFbxDeformer::eSKIN))
        return clusters.Add(KFbxReadClusterPair{src.mObject, dst.mObject, order}) >= 0 ||
               Fail(eUnidentifiedError, "Out of memory reading connection", name);
    bool cycle = false;
    if (!ConnectObjects(*src.mObject, *dst.mObject, cycle))
        Mend(cycle ? "Connection closing a cycle refused:" : "Connection refused:", name);
    return true;
}

bool KFbxReaderFbx6::ReadConnections() {
    if (!mFbx.FieldReadBegin("Connections", 0)) return true;
    if (!mFbx.FieldReadBlockBegin()) {
        mFbx.FieldReadEnd();
        return !mFbx.GetError().HasError() ||
               Fail(eFileCorrupted, "Unreadable block", "Connections");
    }
    const int count = mFbx.FieldGetInstanceCount("Connect");
    KFbxArray<KFbxReadClusterPair> clusters;
    bool ok = true;
    for (int i = 0; ok && i < count && mFbx.FieldReadBegin("Connect"); ++i) {
        ok = ReadConnection(i, clusters);
        mFbx.FieldReadEnd();
    }
    mFbx.FieldReadBlockEnd();
    mFbx.FieldReadEnd();
    return ok && (AttachSkins(*mIndex, clusters) ||
                  Fail(eUnidentifiedError, "Out of memory attaching skins of", "the scene"));
}

// ---- Takes ----

namespace {

// The take node of `name` on an object, made (with a node's channels) when
// the object has none yet.
KFbxTakeNode* TakeNodeOf(KFbxReadObject& object, const char* name) {
    auto* container = static_cast<KFbxTakeNodeContainer*>(object.mObject);
    const int at = container->FindTakeNode(name);
    if (at >= 0) return container->GetTakeNode(at);
    if (object.mNode) return object.mNode->CreateTakeNode(name);
    return container->AddTakeNode(name);
}

// The transform channels of a node's take, with constant keys reduced.
void ReduceTransformKeys(KFbxTakeNode& take) {
    KFCurveNode* root = take.GetKFCurveNode();
    KFCurveNode* transform = root ? root->FindChild("Transform") : nullptr;
    if (!transform) return;
    KFCurveFilterConstantKeyReducer reducer;
    for (const char* channel : {"T", "R", "S"})
        if (KFCurveNode* node = transform->FindChild(channel)) reducer.Apply(*node);
}

// The channels of a generic object's take name the properties they animate;
// the file does not carry their data types, so they take their property's.
void TypeGenericChannels(KFbxReadObject& object, KFbxTakeNode& take) {
    KFCurveNode* root = take.GetKFCurveNode();
    if (object.mKind != eReadGenericObject || !root || !object.mProperties) return;
    for (int i = 0; i < root->GetCount(); ++i) {
        KFCurveNode* channel = root->Get(i);
        KProperty* property = object.mProperties->FindProperty(channel->GetName());
        if (!channel->GetDataType() && property && property->IsAnimatable())
            channel->SetDataType(property->GetDataType());
    }
}

// The field names of animated objects in a take; the generic objects'
// animation is written under their kind's name.
const char* const kAnimatedKinds[] = {"Model",          "GenericNode", "Texture",
                                      "Material",       "Constraint",  "Character",
                                      "ControlSetPlug", "Pose",        "CharacterPose"};

// LocalTime or ReferenceTime of a Take: a start and a stop.
void ReadTakeSpan(KFbx& fbx, const char* name, KFbxTakeTimeSpan& span) {
    if (!fbx.FieldReadBegin(name)) return;
    if (fbx.FieldGetRemainingValueCount() >= 2) {
        const KTime start = fbx.FieldReadTime();
        const KTime stop = fbx.FieldReadTime();
        span.Set(start, stop);
    }
    fbx.FieldReadEnd();
}

}  // namespace

// Each animated object's curve-node block, matched to the object by name; an
// object the file does not have is skipped.
bool KFbxReaderFbx6::ReadTakeObjects(const char* takeName) {
    for (const char* kind : kAnimatedKinds) {
        const int count = mFbx.FieldGetInstanceCount(kind);
        for (int i = 0; i < count && mFbx.FieldReadBegin(kind, i); ++i) {
            KString name = mFbx.FieldReadString();
            KFbxReadObject* object = mIndex->Find(name);
            bool ok = true;
            if (!object || !object->mObject) {
                Mend("Animation of a missing object left out:", name);
            } else if (mFbx.FieldReadBlockBegin()) {
                KFbxTakeNode* take = TakeNodeOf(*object, takeName);
                ok = take ? take->FbxRetrieve(&mFbx)
                          : Fail(eUnidentifiedError, "Out of memory reading the take of", name);
                if (ok && object->mNode &&
                    mOptions->GetOption(KStreamOptionsFbx::eReduceConstantKeys))
                    ReduceTransformKeys(*take);
                if (ok) TypeGenericChannels(*object, *take);
                if (take && !ok)
                    Fail(eFileCorrupted, KString::Format("Unreadable take %s of", takeName), name);
                mFbx.FieldReadBlockEnd();
            }
            mFbx.FieldReadEnd();
            if (!ok) return false;
        }
    }
    return true;
}

bool KFbxReaderFbx6::ReadTakes(KFbxScene& scene) {
    if (!mFbx.FieldReadBegin("Takes", 0)) return true;
    if (!mFbx.FieldReadBlockBegin()) {
        mFbx.FieldReadEnd();
        return !mFbx.GetError().HasError() || Fail(eFileCorrupted, "Unreadable block", "Takes");
    }
    KString current = mFbx.FieldReadS("Current", "");
    const int count = mFbx.FieldGetInstanceCount("Take");
    bool ok = true;
    for (int i = 0; ok && i < count && mFbx.FieldReadBegin("Take", i); ++i) {
        KFbxTakeInfo info;
        info.mName = mFbx.FieldReadString();
        info.mImportName = info.mName;
        KString text("Retrieving take ");
        text += info.mName;
        ok = StepProgress(text.Buffer());
        if (ok && mFbx.FieldReadBlockBegin()) {
            info.mDescription = mFbx.FieldReadS("Comments", "");
            ReadTakeSpan(mFbx, "LocalTime", info.mLocalTimeSpan);
            ReadTakeSpan(mFbx, "ReferenceTime", info.mReferenceTimeSpan);
            if (!info.mName.IsEmpty()) ok = ReadTakeObjects(info.mName);
            mFbx.FieldReadBlockEnd();
        }
        mFbx.FieldReadEnd();
        if (ok && !info.mName.IsEmpty() && !scene.SetTakeInfo(info))
            ok = Fail(eUnidentifiedError, "Out of memory reading take", info.mName);
    }
    mFbx.FieldReadBlockEnd();
    mFbx.FieldReadEnd();
    if (ok && !current.IsEmpty() && scene.GetTakeInfo(current)) scene.SetCurrentTake(current);
    return ok;
}

// ---- Global settings ----

namespace {

KgeRGBAVector ReadColor(KFbx& fbx, const char* name, const KgeRGBAVector& def) {
    KgeRGBAVector color = def;
    if (!fbx.FieldReadBegin(name)) return color;
    for (int i = 0; i < 4 && fbx.FieldGetRemainingValueCount() > 0; ++i)
        color.mData[i] = KFbxReadNumber(fbx);
    fbx.FieldReadEnd();
    return color;
}

void ReadLightSettings(KFbx& fbx, KFbxGlobalLightSettings& light) {
    if (KFbxEnterBlock(fbx, "AmbientRenderSettings")) {
        light.SetAmbientColor(ReadColor(fbx, "AmbientLightColor", light.GetAmbientColor()));
        KFbxLeaveBlock(fbx);
    }
    if (KFbxEnterBlock(fbx, "FogOptions")) {
        light.SetFogEnable(fbx.FieldReadI("FlogEnable", light.GetFogEnable()) != 0);
        const int mode = fbx.FieldReadI("FogMode", light.GetFogMode());
        if (mode >= 0 && mode <= 2)
            light.SetFogMode(static_cast<KFbxGlobalLightSettings::EFogMode>(mode));
        light.SetFogDensity(fbx.FieldReadD("FogDensity", light.GetFogDensity()));
        light.SetFogStart(fbx.FieldReadD("FogStart", light.GetFogStart()));
        light.SetFogEnd(fbx.FieldReadD("FogEnd", light.GetFogEnd()));
        light.SetFogColor(ReadColor(fbx, "FogColor", light.GetFogColor()));
        KFbxLeaveBlock(fbx);
    }
}

void ReadShadowPlanes(KFbx& fbx, KFbxGlobalLightSettings& light) {
    if (!KFbxEnterBlock(fbx, "ShadowPlanes")) return;
    // Only the Plane fields present count, whatever Count says.
    const int count = fbx.FieldGetInstanceCount("Plane");
    for (int i = 0; i < count && fbx.FieldReadBegin("Plane"); ++i) {
        KFbxShadowPlane plane;
        double v[6] = {0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
        for (int k = 0; k < 6 && fbx.FieldGetRemainingValueCount() > 0; ++k)
            v[k] = KFbxReadNumber(fbx);
        plane.mOrigin = KgeTVector(v[0], v[1], v[2]);
        plane.mNormal = KgeTVector(v[3], v[4], v[5]);
        if (fbx.FieldGetRemainingValueCount() > 0) plane.mEnable = KFbxReadInteger(fbx) != 0;
        fbx.FieldReadEnd();
        light.AddShadowPlane(plane);
    }
    light.SetShadowEnable(fbx.FieldReadI("UseShadow", 0) != 0);
    light.SetShadowIntensity(fbx.FieldReadD("ShadowIntensity", light.GetShadowIntensity()));
    KFbxLeaveBlock(fbx);
}

void ReadTimeSettings(KFbx& fbx, KFbxGlobalTimeSettings& time) {
    if (!KFbxEnterBlock(fbx, "Settings")) return;
    if (fbx.FieldReadBegin("FrameRate")) {
        KString rate = fbx.FieldGetValueType() == 'S' ? KString(fbx.FieldReadString())
                                                      : KString::Format("%g", KFbxReadNumber(fbx));
        time.SetTimeMode(KTime::GetTimeModeFromName(rate));
        fbx.FieldReadEnd();
    }
    time.SetTimeProtocol(fbx.FieldReadI("TimeFormat", time.GetTimeProtocol()));
    time.SetSnapOnFrameMode(fbx.FieldReadI("SnapOnFrames", time.GetSnapOnFrameMode()));
    KFbxLeaveBlock(fbx);
}

}  // namespace

bool KFbxReaderFbx6::ReadGlobalSettings(KFbxScene& scene) {
    // Instance 0: the top level's cursors may have moved on in an earlier read.
    if (!mFbx.FieldReadBegin("Version5", 0)) return true;
    if (!mFbx.FieldReadBlockBegin()) {
        mFbx.FieldReadEnd();
        return !mFbx.GetError().HasError() || Fail(eFileCorrupted, "Unreadable block", "Version5");
    }
    ReadLightSettings(mFbx, scene.GetGlobalLightSettings());
    ReadShadowPlanes(mFbx, scene.GetGlobalLightSettings());
    ReadTimeSettings(mFbx, scene.GetGlobalTimeSettings());
    if (KFbxEnterBlock(mFbx, "RendererSetting")) {
        KString camera = mFbx.FieldReadS("DefaultCamera", "");
        if (!camera.IsEmpty()) scene.GetGlobalCameraSettings().SetDefaultCamera(camera);
        KFbxLeaveBlock(mFbx);
    }
    return true;
}
