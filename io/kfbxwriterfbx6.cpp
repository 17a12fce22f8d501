// The FBX 6 writer: opening and closing the file, and the order of the
// sections with their banners, definitions, relations, connections, global
// settings and the content summary.
#include "io/kfbxwriterfbx6.h"

#include <cstdio>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxformats.h"
#include "io/kfbxthumbnailblock.h"
#include "io/kfbxwriterfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxglobalsettings.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxrender.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

using namespace fbx6w;

namespace {

// These are the dash counts passed to WriteBanner; the takes banner is drawn with fewer.
constexpr int kDashes = 66;
constexpr int kTakesDashes = 52;

// Sums the collected objects for the Definitions Count field; materials, textures and videos count
// only when their option is on, and the scene information counts as one when present.
int CountDefinitions(const Content& c) {
    int n = c.mModels.GetCount() + c.mGenericNodes.GetCount();
    if (c.Option(KStreamOptionsFbx::eMaterials)) n += c.mMaterials.GetCount();
    if (c.Option(KStreamOptionsFbx::eTextures)) n += c.mTextures.GetCount();
    if (c.Option(KStreamOptionsFbx::eMedia)) n += c.mVideos.GetCount();
    n += c.mConstraints.GetCount() + c.mControlSetPlugs.GetCount() + c.mCharacterPoses.GetCount();
    return n + c.mDeformers.GetCount() + c.mPoses.GetCount() + (c.mSceneInfo ? 1 : 0);
}

void WriteObjectType(KFbx& f, const char* kind, int count) {
    // Zero or negative counts write nothing, so a kind with no objects gets no ObjectType entry.
    if (count <= 0) return;
    f.FieldWriteBegin("ObjectType");
    f.FieldWriteString(kind);
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Count", count);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteDefinitions(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, " Object definitions", kDashes);
    f.FieldWriteBegin("Definitions");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 100);
    f.FieldWriteI("Count", CountDefinitions(c));
    WriteObjectType(f, "Model", c.mModels.GetCount());
    WriteObjectType(f, "GenericNode", c.mGenericNodes.GetCount());
    if (c.Option(KStreamOptionsFbx::eMaterials))
        WriteObjectType(f, "Material", c.mMaterials.GetCount());
    if (c.Option(KStreamOptionsFbx::eTextures))
        WriteObjectType(f, "Texture", c.mTextures.GetCount());
    if (c.Option(KStreamOptionsFbx::eMedia)) WriteObjectType(f, "Video", c.mVideos.GetCount());
    WriteObjectType(f, "SceneInfo", c.mSceneInfo ? 1 : 0);
    WriteObjectType(f, "Deformer", c.mDeformers.GetCount());
    // Generic objects of kind "Pose" are counted together with the scene's poses under one entry.
    WriteObjectType(f, "Pose", c.mPoses.GetCount() + CountGeneric(c, "Pose"));
    // Generic objects by their kind's name; kinds other files may use last.
    for (const char* kind : {"ControlSetPlug", "Constraint", "Character", "CharacterPose"})
        WriteObjectType(f, kind, CountGeneric(c, kind));
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// Writes one record per collected object: models first, then generic nodes, scene information,
// poses, character poses, materials, deformers, videos, textures, control set plugs and
// constraints.
void WriteObjects(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, " Object properties", kDashes);
    c.mProgress.SetText("Storing models");
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    for (int i = 0; i < c.mModels.GetCount(); ++i) WriteModel(c, *c.mModels[i]);
    for (KFbxGenericNode* node : c.mGenericNodes) WriteGenericNode(c, *node);
    if (c.mSceneInfo) WriteSceneInfo(c, *c.mSceneInfo);
    for (int i = 0; i < c.mPoses.GetCount(); ++i) WritePose(c, *c.mPoses[i]);
    for (KFbxGenericObject* pose : c.mCharacterPoses) WriteGenericObject(c, *pose);
    for (int i = 0; i < c.mMaterials.GetCount(); ++i) WriteMaterial(c, *c.mMaterials[i]);
    for (int i = 0; i < c.mDeformers.GetCount(); ++i) WriteDeformer(c, i);
    for (int i = 0; i < c.mVideos.GetCount(); ++i) WriteVideo(c, *c.mVideos[i]);
    for (int i = 0; i < c.mTextures.GetCount(); ++i) WriteTexture(c, *c.mTextures[i]);
    for (KFbxGenericObject* plug : c.mControlSetPlugs) WriteGenericObject(c, *plug);
    for (KFbxGenericObject* constraint : c.mConstraints) WriteGenericObject(c, *constraint);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// One empty relation record per object, in the order of the Objects block.
void WriteRelation(KFbx& f, const char* kind, const KString& fullName, const char* type) {
    f.FieldWriteBegin(kind);
    f.FieldWriteString(fullName.Buffer());
    f.FieldWriteString(type);
    f.FieldWriteBlockBegin();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// It is declared ahead because WriteRelations uses it before its definition below.
const char* AttributeTypeName(const KFbxNode& node);

void WriteRelations(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, " Object relations", kDashes);
    f.FieldWriteBegin("Relations");
    f.FieldWriteBlockBegin();
    for (int i = 0; i < c.mModels.GetCount(); ++i)
        WriteRelation(f, "Model", ObjectName(*c.mModels[i]), AttributeTypeName(*c.mModels[i]));
    for (KFbxGenericNode* node : c.mGenericNodes)
        WriteRelation(f, "GenericNode", GenericNodeName(*node), "");
    for (int i = 0; i < c.mPoses.GetCount(); ++i)
        WriteRelation(f, "Pose", ObjectName(*c.mPoses[i]), c.mPoses[i]->GetTypeName());
    // Materials, videos and textures are gated on the same options as in the Definitions block.
    if (c.Option(KStreamOptionsFbx::eMaterials))
        for (int i = 0; i < c.mMaterials.GetCount(); ++i)
            WriteRelation(f, "Material", ObjectName(*c.mMaterials[i]), "");
    for (int i = 0; i < c.mDeformers.GetCount(); ++i)
        WriteRelation(f, "Deformer", DeformerName(c, i), DeformerType(c, i));
    if (c.Option(KStreamOptionsFbx::eMedia))
        for (int i = 0; i < c.mVideos.GetCount(); ++i)
            WriteRelation(f, "Video", ObjectName(*c.mVideos[i]), "Clip");
    if (c.Option(KStreamOptionsFbx::eTextures))
        for (int i = 0; i < c.mTextures.GetCount(); ++i)
            WriteRelation(f, "Texture", ObjectName(*c.mTextures[i]), "TextureVideoClip");
    WriteGenericRelations(c);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// The result is "Null" when the node has no attribute or the attribute's type name is null or
// empty.
const char* AttributeTypeName(const KFbxNode& node) {
    const KFbxNodeAttribute* a = node.GetNodeAttribute();
    const char* name = a ? a->GetTypeName() : "";
    return name && *name ? name : "Null";
}

// An "OO" record links two objects by their full names, source first: WriteModelConnections passes
// the node and then its parent, and WriteGeometryConnections passes the material or texture and
// then the model.
void WriteConnect(KFbx& f, const KString& source, const KString& destination) {
    f.FieldWriteBegin("Connect");
    f.FieldWriteString("OO");
    f.FieldWriteString(source.Buffer());
    f.FieldWriteString(destination.Buffer());
    f.FieldWriteEnd();
}

// Models outside the node tree (producer cameras, the camera switcher) are
// not connected.
void WriteModelConnections(Content& c, KFbxNode& node) {
    KFbxNode* parent = node.GetParent();
    // A node without a parent writes nothing.
    if (!parent) return;
    KString parentName =
        parent && parent != c.mScene.GetRootNode() ? ObjectName(*parent) : KString("Model::Scene");
    WriteConnect(c.mFile, ObjectName(node), parentName);
}

// It is declared ahead for WriteConnections, which comes before its definition.
void WriteGeometryConnections(Content& c, KFbxNode& node);

// A node's look-at and up-vector targets: the target model to the node's
// property, when the target is written too.
void WriteTargetConnection(Content& c, KFbxNode& node, KFbxNode* target, const char* property) {
    if (!target) return;
    bool written = false;
    // This is a linear search of the written models that stops at the first match; a target
    // outside c.mModels gets no record.
    for (int i = 0; i < c.mModels.GetCount() && !written; ++i) written = c.mModels[i] == target;
    if (!written) return;
    KFbx& f = c.mFile;
    f.FieldWriteBegin("Connect");
    // "OP" links an object to a property: the target, then the node, then the name of the node's
    // property.
    f.FieldWriteString("OP");
    f.FieldWriteString(ObjectName(*target).Buffer());
    f.FieldWriteString(ObjectName(node).Buffer());
    f.FieldWriteString(property);
    f.FieldWriteEnd();
}

// The order is: parent links of the models, their materials and textures, their look-at and
// up-vector targets, deformers, texture videos and generic connections.
void WriteConnections(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, " Object connections", kDashes);
    f.FieldWriteBegin("Connections");
    f.FieldWriteBlockBegin();
    for (int i = 0; i < c.mModels.GetCount(); ++i) WriteModelConnections(c, *c.mModels[i]);
    for (int i = 0; i < c.mModels.GetCount(); ++i) WriteGeometryConnections(c, *c.mModels[i]);
    for (int i = 0; i < c.mModels.GetCount(); ++i) {
        WriteTargetConnection(c, *c.mModels[i], c.mModels[i]->GetTarget(), "LookAtProperty");
        WriteTargetConnection(c, *c.mModels[i], c.mModels[i]->GetTargetUp(), "UpVectorProperty");
    }
    WriteDeformerConnections(c);
    for (int i = 0; i < c.mTextures.GetCount(); ++i) {
        KFbxVideo* video = c.mTextures[i]->GetVideo();
        // A texture's video is linked only with the media option on, matching the gating of
        // Definitions and Relations.
        if (video && c.Option(KStreamOptionsFbx::eMedia))
            WriteConnect(f, ObjectName(*video), ObjectName(*c.mTextures[i]));
    }
    WriteGenericConnections(c);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// Material and texture connections of a model whose geometry uses them.
void WriteGeometryConnections(Content& c, KFbxNode& node) {
    // Only geometry attributes carry materials and textures; a model with another attribute or
    // none gets no such records.
    auto* geometry = dynamic_cast<KFbxGeometry*>(node.GetNodeAttribute());
    if (!geometry) return;
    KString model = ObjectName(node);
    if (c.Option(KStreamOptionsFbx::eMaterials))
        for (int i = 0; i < geometry->GetMaterialCount(); ++i)
            WriteConnect(c.mFile, ObjectName(*geometry->GetMaterial(i)), model);
    if (c.Option(KStreamOptionsFbx::eTextures))
        for (int i = 0; i < geometry->GetTextureCount(); ++i)
            WriteConnect(c.mFile, ObjectName(*geometry->GetTexture(i)), model);
}

void WriteColor4(KFbx& f, const char* name, const KgeRGBAVector& color) {
    // The colour is copied into a double array for FieldWriteDn.
    double v[4] = {color[0], color[1], color[2], color[3]};
    f.FieldWriteDn(name, v, 4);
}

// Writes the ambient, fog and shadow-plane blocks in that order; the ShadowPlanes block is always
// empty.
void WriteLightSettings(KFbx& f, KFbxGlobalLightSettings& light) {
    f.FieldWriteBegin("AmbientRenderSettings");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 101);
    WriteColor4(f, "AmbientLightColor", light.GetAmbientColor());
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBegin("FogOptions");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("FlogEnable", light.GetFogEnable() ? 1 : 0);
    f.FieldWriteI("FogMode", int(light.GetFogMode()));
    f.FieldWriteD("FogDensity", light.GetFogDensity());
    f.FieldWriteD("FogStart", light.GetFogStart());
    f.FieldWriteD("FogEnd", light.GetFogEnd());
    WriteColor4(f, "FogColor", light.GetFogColor());
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBegin("ShadowPlanes");
    f.FieldWriteBlockBegin();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteTimeSettings(KFbx& f, KFbxGlobalTimeSettings& time) {
    char rate[32];
    // %g keeps the rate short: 30 gives "30" and 29.97 gives "29.97"; the rate is then written as
    // a string field.
    snprintf(rate, sizeof rate, "%g", KTime::GetFrameRate(time.GetTimeMode()));
    f.FieldWriteBegin("Settings");
    f.FieldWriteBlockBegin();
    f.FieldWriteS("FrameRate", rate);
    f.FieldWriteI("TimeFormat", time.GetTimeProtocol());
    f.FieldWriteI("SnapOnFrames", time.GetSnapOnFrameMode());
    f.FieldWriteI("ReferenceTimeIndex", time.GetCurrentTimeMarker());
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// Nests the light, time and renderer settings inside one Version5 block under its banner.
void WriteVersion5(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, "Version 5 settings", kDashes);
    f.FieldWriteBegin("Version5");
    f.FieldWriteBlockBegin();
    WriteLightSettings(f, c.mScene.GetGlobalLightSettings());
    WriteTimeSettings(f, c.mScene.GetGlobalTimeSettings());
    f.FieldWriteBegin("RendererSetting");
    f.FieldWriteBlockBegin();
    f.FieldWriteS("DefaultCamera", c.mScene.GetGlobalCameraSettings().GetDefaultCamera());
    f.FieldWriteI("DefaultViewingMode", 0);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// A take without a thumbnail of its own gets a rendering of the scene from
// its default camera, made once per file.
const KFbxThumbnail& TakeThumbnail(Content& c, const KFbxTakeInfo& info, KFbxThumbnail& rendered) {
    // A take's own thumbnail takes precedence; a rendering is made only while rendered is still
    // empty, and WriteSummary keeps rendered across all takes.
    if (!info.mThumbnail.IsEmpty()) return info.mThumbnail;
    if (rendered.IsEmpty()) KFbxRenderThumbnail(c.mScene, rendered, KFbxThumbnail::kDefaultSize);
    return rendered;
}

void WriteSummaryTake(Content& c, const KFbxTakeInfo& info, KFbxThumbnail& rendered) {
    KFbx& f = c.mFile;
    KTime spans[4];
    TakeSpans(c, info, spans);
    f.FieldWriteBegin("Take");
    f.FieldWriteString(info.mName.Buffer());
    f.FieldWriteBlockBegin();
    f.FieldWriteS("Comments", info.mDescription.Buffer());
    f.FieldWriteBegin("LocalTime");
    f.FieldWriteTime(spans[0]);
    f.FieldWriteTime(spans[1]);
    f.FieldWriteEnd();
    f.FieldWriteBegin("ReferenceTime");
    f.FieldWriteTime(spans[2]);
    f.FieldWriteTime(spans[3]);
    f.FieldWriteEnd();
    KFbxWriteThumbnailBlock(f, TakeThumbnail(c, info, rendered));
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteContentCount(Content& c) {
    KFbx& f = c.mFile;
    f.FieldWriteBegin("ContentCount");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 100);
    f.FieldWriteI("Model", c.mModels.GetCount());
    // Device and Actor are always written as 0.
    f.FieldWriteI("Device", 0);
    f.FieldWriteI("Character", CountCharacters(c, true));
    f.FieldWriteI("Actor", 0);
    f.FieldWriteI("Constraint", CountCharacters(c, false));
    // Media counts the videos only when the media option is on.
    f.FieldWriteI("Media", c.Option(KStreamOptionsFbx::eMedia) ? c.mVideos.GetCount() : 0);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteSummary(Content& c) {
    KFbx& f = c.mFile;
    f.FieldWriteBegin("Summary");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 101);
    f.FieldWriteI("Template", 0);
    // This flag reflects whether the field file is encrypted, which Create decides from whether a
    // password was given.
    f.FieldWriteI("PasswordProtection", f.IsEncrypted() ? 1 : 0);
    WriteContentCount(c);
    if (c.mSceneInfo) WriteSceneInfo(c, *c.mSceneInfo);
    f.FieldWriteBegin("Takes");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 101);
    f.FieldWriteS("Current", CurrentTakeName(c));
    // One rendered thumbnail is shared by every take, so takes without a thumbnail of their own
    // reuse a single rendering.
    KFbxThumbnail rendered;
    for (int i = 0; i < c.mScene.GetTakeInfoCount(); ++i)
        WriteSummaryTake(c, *c.mScene.GetTakeInfo(i), rendered);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// Returns false once the field file holds an error or the progress reports a cancel.
bool Healthy(const Content& c) {
    return !c.mFile.GetError().HasError() && !c.mProgress.IsCancelled();
}

// The main section; false as soon as the field file reports an error.
bool WriteMainSection(Content& c) {
    // There is no check between Definitions and Objects: an error from either is caught by the
    // check after Objects.
    WriteDefinitions(c);
    WriteObjects(c);
    if (!Healthy(c)) return false;
    WriteRelations(c);
    if (!Healthy(c)) return false;
    WriteConnections(c);
    if (!Healthy(c)) return false;
    if (c.Option(KStreamOptionsFbx::eAnimation)) {
        WriteBanner(c.mFile, "Takes and animation section", kTakesDashes);
        WriteTakes(c);
        if (!Healthy(c)) return false;
    }
    // Global settings go last, after the takes, and the section is closed only if nothing failed.
    if (c.Option(KStreamOptionsFbx::eGlobalSettings)) WriteVersion5(c);
    return Healthy(c) && c.mFile.ProjectCloseSection();
}

bool WriteSummarySection(Content& c) {
    // ASCII files get no summary section, and the write still counts as a success.
    if (!c.mFile.IsBinary()) return true;
    if (!c.mFile.ProjectCreateSection()) {
        // A file that cannot take another section is written without summary.
        c.mFile.GetError().ClearLastError();
        return true;
    }
    WriteSummary(c);
    return Healthy(c) && c.mFile.ProjectCloseSection();
}

}  // namespace

// The sections the FBX 5 writer writes the same way.
namespace fbx6w {

// Each wrapper forwards to the anonymous-namespace function for the same section, which cannot be
// named from another file.
void WriteDefinitionsSection(Content& c) {
    WriteDefinitions(c);
}

void WriteConnectionsSection(Content& c) {
    WriteConnections(c);
}

void WriteGlobalSettingsSection(Content& c) {
    WriteVersion5(c);
}

}  // namespace fbx6w

KFbxWriterFbx6::KFbxWriterFbx6(KFbxSdkManager& manager, int fileMode)
    : KFbxWriter(manager), mFileMode(fileMode) {}

// Closing here applies FileClose's commit-or-drop handling to a file still open or pending when
// the writer is destroyed.
KFbxWriterFbx6::~KFbxWriterFbx6() {
    if (IsFileOpen()) FileClose();
}

// Setting mWriteFailed makes the next FileClose drop the output.
bool KFbxWriterFbx6::Fail(int code, const char* detail) {
    GetError().SetLastError(code, "%s", detail);
    mWriteFailed = true;
    return false;
}

bool KFbxWriterFbx6::FileCreate(const char* path) {
    // An earlier file is closed first, and it is committed or dropped according to its own state.
    if (IsFileOpen()) FileClose();
    GetError().ClearLastError();
    mWriteFailed = false;
    if (!path || !*path) {
        GetError().SetLastError(eFileNotCreated, "No file name given");
        return false;
    }
    // A protected file needs the password that comes with the options: it is
    // created when the scene is written.
    if (mFileMode == eENCRYPTED) {
        mPendingPath = path;
        // Creation is deferred to BeginWrite; here the path is only recorded, and the call returns
        // true.
        return !mPendingPath.IsEmpty();
    }
    // Without a password, the file is created unprotected.
    return Create(path, nullptr);
}

bool KFbxWriterFbx6::Create(const char* path, const char* password) {
    KFbxHeaderRecord header;
    // GetFileVersion is virtual, so the FBX 5 writer puts 5800 in the header through this same
    // code.
    header.mFileVersion = GetFileVersion();
    mFbx.SetPassword(password);
    // The file is binary for every mode other than eASCII, and encrypted exactly when a password
    // is given.
    if (mFbx.ProjectCreate(path, mFileMode != eASCII, password != nullptr, &header)) return true;
    GetError().SetLastError(eFileNotCreated, "%s", mFbx.GetError().GetLastErrorDetail());
    return false;
}

bool KFbxWriterFbx6::FileClose() {
    bool pending = !mPendingPath.IsEmpty();
    mPendingPath = "";
    // With no field file open, the close succeeds only for a still-pending path with no recorded
    // failure; closing a writer with nothing open returns false.
    if (!mFbx.IsOpen()) return pending && !mWriteFailed;
    // An error left in the field file makes the close drop the temporary file
    // instead of moving it into place.
    if (mWriteFailed && !mFbx.GetError().HasError())
        mFbx.GetError().SetLastError(KFbx::eOperationCanceled, "The write did not complete");
    // A successful ProjectClose still reports failure when the write had failed, and clearing
    // mWriteFailed afterwards lets the next file start clean.
    bool ok = mFbx.ProjectClose() && !mWriteFailed;
    mWriteFailed = false;
    // The writer's error is set only if none is recorded, so an earlier, more specific detail is
    // kept.
    if (!ok && !GetError().HasError())
        GetError().SetLastError(eOutOfDiskSpace, "%s", mFbx.GetError().GetLastErrorDetail());
    return ok;
}

bool KFbxWriterFbx6::IsFileOpen() {
    // A pending path counts as open, so BeginWrite and the destructor handle a protected file that
    // is not yet created.
    return mFbx.IsOpen() || !mPendingPath.IsEmpty();
}

KStreamOptions* KFbxWriterFbx6::GetWriteOptions() {
    return KNew<KStreamOptionsFbx>();
}

// Runs before any write: it checks the option type, creates a deferred protected file with the
// options' password, and confirms that the field file is open; on any failure it returns null with
// the error set.
KStreamOptionsFbx* KFbxWriterFbx6::BeginWrite(KStreamOptions* options) {
    auto* fbxOptions = dynamic_cast<KStreamOptionsFbx*>(options);
    if (!fbxOptions) {
        Fail(eStreamOptionsNotSet, "Stream options not set");
        return nullptr;
    }
    if (!mPendingPath.IsEmpty()) {
        bool created = Create(mPendingPath.Buffer(), fbxOptions->GetPassword());
        // The path is cleared whether or not creation worked, so a failed create is not retried by
        // a later write.
        mPendingPath = "";
        if (!created) {
            // Create has already recorded the detail; mWriteFailed is set directly because Fail
            // would overwrite that detail.
            mWriteFailed = true;
            return nullptr;
        }
    }
    if (!mFbx.IsOpen()) {
        Fail(eFileNotCreated, "The file is not created");
        return nullptr;
    }
    return fbxOptions;
}

bool KFbxWriterFbx6::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    KStreamOptionsFbx* fbxOptions = BeginWrite(options);
    if (!fbxOptions) return false;
    KProgress& progress = KProgress::Get();
    Content c{mFbx, scene, *fbxOptions, progress};
    // Collection failures are reported as out of memory before any section is written.
    if (!Collect(c) || !CollectDeformers(c) || !CollectGeneric(c))
        return Fail(eUnidentifiedError, "Out of memory collecting the scene");
    // The progress has one unit per model and one per take.
    progress.Begin(c.mModels.GetCount() + scene.GetTakeInfoCount(), "Storing models");
    // The summary section is attempted only after the main section succeeds.
    bool written = WriteMainSection(c) && WriteSummarySection(c);
    progress.End();
    if (!written) {
        // The detail prefers the field file's error, then a cancel, then a generic text; every
        // failure is reported as eOutOfDiskSpace, and Fail marks the write as failed so that
        // FileClose drops the file.
        const char* detail = mFbx.GetError().HasError() ? mFbx.GetError().GetLastErrorDetail()
                             : progress.IsCancelled()   ? "Operation canceled"
                                                        : "Write failed";
        return Fail(eOutOfDiskSpace, detail);
    }
    return true;
}

KFbxWriter* KFbxCreateWriterFbx6(KFbxSdkManager& manager, int fileMode) {
    return KNew<KFbxWriterFbx6>(manager, fileMode);
}
