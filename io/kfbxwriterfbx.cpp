// The FBX 5.8 writer: the older property form (FieldWriteProperty), the Model
// record of the version 5 layout with its Pivots and Limits blocks, and the
// order of the sections.
#include "io/kfbxwriterfbx.h"

#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxfbx5layout.h"
#include "io/kfbxformats.h"
#include "io/kfbxwriterfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"

using namespace fbx6w;
using fbx5layout::FieldProperty;

namespace {

// The value kind written: an animatable property's data type decides.
int ValueKind(KProperty& p) {
    if (p.IsAnimatable() && p.GetDataType()) {
        const int kind = KProperty::KindFromDataType(p.GetDataType());
        if (kind != eKindUnknown) return kind;
    }
    return p.GetValueKind();
}

void WriteVectorValue(KFbx& f, KProperty& p, int n) {
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    p.GetValueAsVector(v);
    f.FieldWriteDoubles(v, n);
}

// A name the older form can carry as a field name, and that is not the
// block's own Version field.
bool IsCarriable(const char* name) {
    const size_t length = std::strlen(name);
    return length > 0 && length <= 255 && !std::strpbrk(name, "\"{}") &&
           std::strcmp(name, "Version") != 0;
}

}  // namespace

namespace fbx6w {

// One property of the older form: a field named after the property holding
// only its value. The kinds without a value in the table of the form (float,
// charptr, Action) are written as double, string and int, which the reader
// reads back, rather than losing their value.
void FieldWriteProperty(KFbx& f, KProperty& p) {
    f.FieldWriteBegin(p.GetName());
    switch (ValueKind(p)) {
        case eKindInt:
        case eKindEnum:
            f.FieldWriteInt(p.GetValueAsInt());
            break;
        case eKindBool:
        case eKindAction:
            f.FieldWriteInt(p.GetValueAsBool() ? 1 : 0);
            break;
        case eKindFloat:
        case eKindDouble:
            f.FieldWriteDouble(p.GetValueAsDouble());
            break;
        case eKindTime:
            f.FieldWriteTime(KTime(p.Read().mTime));
            break;
        case eKindCharPtr:
        case eKindString:
            f.FieldWriteString(p.GetValueAsString().Buffer());
            break;
        case eKindVector4:
        case eKindColorRGBA:
            WriteVectorValue(f, p, 4);
            break;
        case eKindVector3D:
        case eKindColorRGB:
            WriteVectorValue(f, p, 3);
            break;
        default:
            break;  // objects, references and kinds without a value form
    }
    f.FieldWriteEnd();
}

namespace {

void WriteFieldsOf(KFbx& f, KObject* holder) {
    if (!holder) return;
    for (int i = 0; i < holder->GetPropertyCount(); ++i) {
        KProperty* p = holder->GetProperty(i);
        if (p && !p->GetFlag(ePropertyStateTransient) && IsCarriable(p->GetName()))
            FieldWriteProperty(f, *p);
    }
}

}  // namespace

void WritePropertiesBlock(KFbx& f, KObject* first, KObject* second) {
    f.FieldWriteBegin("Properties");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 100);
    WriteFieldsOf(f, first);
    WriteFieldsOf(f, second);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace fbx6w

namespace {

constexpr int kDashes = 66;
constexpr int kTakesDashes = 52;

void BeginBlock(KFbx& f, const char* name) {
    f.FieldWriteBegin(name);
    f.FieldWriteBlockBegin();
}

void EndBlock(KFbx& f) {
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

KProperty& PropertyOf(KFbxNode& node, const char* name) {
    // Every name of the layout tables is a declared node property.
    return *node.GetProperties().FindProperty(name);
}

void WriteVectorField(KFbx& f, const char* field, KProperty& p) {
    f.FieldWriteBegin(field);
    WriteVectorValue(f, p, 3);
    f.FieldWriteEnd();
}

void WritePivots(KFbx& f, KFbxNode& node) {
    BeginBlock(f, "Pivots");
    f.FieldWriteI("Version", 100);
    f.FieldWriteI("Package", 0);
    f.FieldWriteI("PivotEnabled", 1);
    for (const FieldProperty& map : fbx5layout::kPivotVectors)
        WriteVectorField(f, map.mField, PropertyOf(node, map.mProperty));
    EndBlock(f);
}

// <letter><axis>Default: minimum on, minimum, maximum on, maximum.
void WriteAxisLimit(KFbx& f, KFbxNode& node, const fbx5layout::LimitChannel& channel, int axis) {
    const KString base(channel.mBase);
    const char letter[2] = {fbx5layout::kAxes[axis], '\0'};
    double minimum[4] = {0.0, 0.0, 0.0, 0.0}, maximum[4] = {0.0, 0.0, 0.0, 0.0};
    PropertyOf(node, base + "Min").GetValueAsVector(minimum);
    PropertyOf(node, base + "Max").GetValueAsVector(maximum);
    const double values[4] = {
        PropertyOf(node, base + "Min" + letter).GetValueAsBool() ? 1.0 : 0.0, minimum[axis],
        PropertyOf(node, base + "Max" + letter).GetValueAsBool() ? 1.0 : 0.0, maximum[axis]};
    const char field[] = {channel.mLetter, letter[0], 'D', 'e', 'f', 'a', 'u', 'l', 't', '\0'};
    f.FieldWriteDn(field, values, 4);
}

void WriteLimits(KFbx& f, KFbxNode& node) {
    BeginBlock(f, "Limits");
    for (const char* automatic : {"TAuto", "RAuto", "SAuto"}) f.FieldWriteI(automatic, 0);
    for (const FieldProperty& map : fbx5layout::kLimitScalars) {
        KProperty& p = PropertyOf(node, map.mProperty);
        if (p.GetValueKind() == eKindDouble)
            f.FieldWriteD(map.mField, p.GetValueAsDouble());
        else
            f.FieldWriteI(map.mField, p.GetValueAsInt());
    }
    for (const fbx5layout::LimitChannel& channel : fbx5layout::kLimitChannels)
        for (int axis = 0; axis < 3; ++axis) WriteAxisLimit(f, node, channel, axis);
    f.FieldWriteI("RClampType", 0);
    for (const char* axis : {"RXAxis", "RYAxis", "RZAxis"}) f.FieldWriteI(axis, 0);
    EndBlock(f);
}

const char* ModelType(const KFbxNode& node) {
    const KFbxNodeAttribute* a = node.GetNodeAttribute();
    const char* name = a ? a->GetTypeName() : "";
    return name && *name ? name : "Null";
}

void WriteModel5(Content& c, KFbxNode& node) {
    KFbx& f = c.mFile;
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    const bool withAttribute = attribute && c.Option(KStreamOptionsFbx::eNodeAttributes);
    f.FieldWriteBegin("Model");
    f.FieldWriteString(ObjectName(node).Buffer());
    f.FieldWriteString(ModelType(node));
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 196);
    WritePropertiesBlock(f, node.GetPropertyHandler(),
                         withAttribute ? attribute->GetProperties() : nullptr);
    f.FieldWriteI("MultiLayer", 0);
    f.FieldWriteI("MultiTake", 1);
    if (!node.GetVisibility()) f.FieldWriteS("Hidden", "True");
    const char shading = KFbxNode::ShadingModeLetter(node.GetShadingMode());
    if (shading) f.FieldWriteC("Shading", shading);
    f.FieldWriteS("Culling", "CullingOff");
    WritePivots(f, node);
    WriteLimits(f, node);
    if (withAttribute) {
        WriteAttributeContent(c, *attribute);
        WriteShapes(c, *attribute);
    }
    EndBlock(f);
    c.mProgress.Step("Storing models");
}

void WriteObjects(Content& c) {
    KFbx& f = c.mFile;
    WriteBanner(f, " Object properties", kDashes);
    c.mProgress.SetText("Storing models");
    BeginBlock(f, "Objects");
    for (int i = 0; i < c.mModels.GetCount(); ++i) WriteModel5(c, *c.mModels[i]);
    // Generic nodes, the scene information and the generic objects take the
    // records of the FBX 6 writer, with their properties in the older form;
    // the layout has no summary, so the scene information is written here only.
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
    EndBlock(f);
}

bool Healthy(const Content& c) {
    return !c.mFile.GetError().HasError() && !c.mProgress.IsCancelled();
}

// The one section; false as soon as the field file reports an error.
bool WriteSection(Content& c) {
    WriteDefinitionsSection(c);
    WriteObjects(c);
    if (!Healthy(c)) return false;
    WriteConnectionsSection(c);
    if (!Healthy(c)) return false;
    if (c.Option(KStreamOptionsFbx::eAnimation)) {
        WriteBanner(c.mFile, "Takes and animation section", kTakesDashes);
        WriteTakes(c);
        if (!Healthy(c)) return false;
    }
    if (c.Option(KStreamOptionsFbx::eGlobalSettings)) WriteGlobalSettingsSection(c);
    return Healthy(c) && c.mFile.ProjectCloseSection();
}

}  // namespace

KFbxWriterFbx::KFbxWriterFbx(KFbxSdkManager& manager, int fileMode)
    : KFbxWriterFbx6(manager, fileMode == eASCII ? eASCII : eBINARY) {}

bool KFbxWriterFbx::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    KStreamOptionsFbx* fbxOptions = BeginWrite(options);
    if (!fbxOptions) return false;
    KProgress& progress = KProgress::Get();
    Content c{GetFbx(), scene, *fbxOptions, progress};
    if (!Collect(c) || !CollectDeformers(c) || !CollectGeneric(c))
        return Fail(eUnidentifiedError, "Out of memory collecting the scene");
    progress.Begin(c.mModels.GetCount() + scene.GetTakeInfoCount(), "Storing models");
    const bool written = WriteSection(c);
    progress.End();
    if (written) return true;
    const char* detail = GetFbx().GetError().HasError() ? GetFbx().GetError().GetLastErrorDetail()
                         : progress.IsCancelled()       ? "Operation canceled"
                                                        : "Write failed";
    return Fail(eOutOfDiskSpace, detail);
}

KFbxWriter* KFbxCreateWriterFbx(KFbxSdkManager& manager, int fileMode) {
    return KNew<KFbxWriterFbx>(manager, fileMode);
}
