// The FBX 6 writer's object records: collecting the objects, Properties60,
// and the Model, Material, Texture and Video records.
#include <cstring>

#include "base/kfile.h"
#include "base/kprogress.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriterfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kdatatype.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxkeptfield.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace fbx6w {

bool Content::Option(int index) const {
    return mOptions.GetOption(index);
}

bool Content::Binary() const {
    return mFile.IsBinary();
}

// Nothing is inserted between prefix and name, so any separator must come with the prefix. A null
// prefix gives the bare name.
KString ObjectName(const KFbxObject& object) {
    const char* prefix = object.GetNameSpacePrefix();
    KString name(prefix ? prefix : "");
    name += object.GetNameOnly();
    return name;
}

namespace {

template <class T>
bool AddOnce(KBlockArrayOf<T*>& list, T* object) {
    // A null object is skipped and counts as success. False comes only from a failed Add, and an
    // object already present is not added twice, using a linear search.
    if (!object) return true;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i] == object) return true;
    return list.Add(object) >= 0;
}

bool CollectNodes(Content& c, KFbxNode& node) {
    // Depth first, each child before its own children; the root itself is never added. Root→A→B
    // and root→C give A, B, C.
    for (int i = 0; i < node.GetChildCount(); ++i) {
        KFbxNode* child = node.GetChild(i);
        // Tree nodes are appended with Add, without the duplicate check that AddOnce makes.
        if (c.mModels.Add(child) < 0 || !CollectNodes(c, *child)) return false;
    }
    return true;
}

// Materials and textures used by geometry count even when the scene's own
// lists do not hold them.
bool CollectGeometryUse(Content& c, KFbxNode& node) {
    // Nodes without an attribute, or with one that is not geometry, contribute nothing.
    auto* geometry = dynamic_cast<KFbxGeometry*>(node.GetNodeAttribute());
    if (!geometry) return true;
    for (int i = 0; i < geometry->GetMaterialCount(); ++i)
        if (!AddOnce(c.mMaterials, geometry->GetMaterial(i))) return false;
    for (int i = 0; i < geometry->GetTextureCount(); ++i)
        if (!AddOnce(c.mTextures, geometry->GetTexture(i))) return false;
    return true;
}

}  // namespace

// The camera switcher and the producer cameras hang outside the node tree;
// they are written as models around it.
bool CollectSceneCameras(Content& c) {
    KFbxNode* root = c.mScene.GetRootNode();
    KFbxNode* switcher = c.mScene.GetCameraSwitcher();
    // The order is switcher, then tree, then producer cameras. A switcher or producer camera with
    // a parent is left out here.
    if (switcher && !switcher->GetParent() && !AddOnce(c.mModels, switcher)) return false;
    if (root && !CollectNodes(c, *root)) return false;
    KFbxGlobalCameraSettings& cameras = c.mScene.GetGlobalCameraSettings();
    // The loop runs until the producer camera name for index i is null; a camera without a node is
    // skipped.
    for (int i = 0; KFbxGlobalCameraSettings::GetProducerCameraName(i); ++i) {
        KFbxNode* node = cameras.GetProducerCameraNode(i);
        if (node && !node->GetParent() && !AddOnce(c.mModels, node)) return false;
    }
    return true;
}

bool Collect(Content& c) {
    if (!CollectSceneCameras(c)) return false;
    if (KFbxSdkManager* manager = c.mScene.GetFbxSdkManager())
        for (int i = 0; i < manager->GetGenericNodeCount(); ++i)
            if (!AddOnce(c.mGenericNodes, manager->GetGenericNode(i))) return false;
    // Scene-listed materials and textures come before those found only through geometry, which
    // follow in model order.
    for (int i = 0; i < c.mScene.GetMaterialCount(); ++i)
        if (!AddOnce(c.mMaterials, c.mScene.GetMaterial(i))) return false;
    for (int i = 0; i < c.mScene.GetTextureCount(); ++i)
        if (!AddOnce(c.mTextures, c.mScene.GetTexture(i))) return false;
    for (int i = 0; i < c.mModels.GetCount(); ++i)
        if (!CollectGeometryUse(c, *c.mModels[i])) return false;
    // The options are applied after collecting, so a disabled kind ends up empty however it was
    // found.
    if (!c.Option(KStreamOptionsFbx::eMaterials)) c.mMaterials.Clear();
    if (!c.Option(KStreamOptionsFbx::eTextures)) c.mTextures.Clear();
    // Videos come from the texture list after the texture option has been applied, so with
    // textures off no videos are collected. Textures without a video give null, which AddOnce
    // skips.
    for (int i = 0; i < c.mTextures.GetCount(); ++i)
        if (!AddOnce(c.mVideos, c.mTextures[i]->GetVideo())) return false;
    if (!c.Option(KStreamOptionsFbx::eMedia)) c.mVideos.Clear();
    return true;
}

void WriteBanner(KFbx& f, const char* title, int dashes) {
    char line[128];
    // The dash count is clamped to 127 so the line and its terminator fit in 128 bytes. A request
    // for 200 dashes gives 127.
    int n = dashes < int(sizeof line) - 1 ? dashes : int(sizeof line) - 1;
    memset(line, '-', size_t(n));
    line[n] = '\0';
    f.FieldWriteComment("");
    f.FieldWriteComment(title);
    f.FieldWriteComment(line);
    f.FieldWriteComment("");
}

// Properties60 -------------------------------------------------------------

namespace {

int ValueKind(KProperty& p) {
    // An animatable property with a data type takes its kind from that type. Otherwise, or when
    // that kind is unknown, the property's own value kind is used.
    if (p.IsAnimatable() && p.GetDataType()) {
        int kind = KProperty::KindFromDataType(p.GetDataType());
        if (kind != eKindUnknown) return kind;
    }
    return p.GetValueKind();
}

const char* TypeName(KProperty& p) {
    if (p.IsAnimatable() && p.GetDataType()) return p.GetDataType()->GetName();
    // An unnamed value kind gives an empty type string.
    const char* name = KPropertyKindGetName(p.GetValueKind());
    return name ? name : "";
}

void Flags(KProperty& p, char out[4]) {
    // At most three letters plus the terminator, so out[4] is enough: "", "U", "A", "A+", "AU" or
    // "A+U". '+' appears only next to 'A'.
    int n = 0;
    if (p.IsAnimatable() && p.GetDataType()) {
        out[n++] = 'A';
        if (p.IsAnimated()) out[n++] = '+';
    }
    if (p.IsUserDefined()) out[n++] = 'U';
    out[n] = '\0';
}

void WriteValue(KFbx& f, KProperty& p, int kind) {
    // Zeroed so that components the property does not fill are written as 0.
    double v[4] = {0, 0, 0, 0};
    switch (kind) {
        case eKindInt:
        case eKindEnum:
            f.FieldWriteInt(p.GetValueAsInt());
            break;
        case eKindBool:
        case eKindAction:
            f.FieldWriteInt(p.GetValueAsBool() ? 1 : 0);
            break;
        case eKindDouble:
            f.FieldWriteDouble(p.GetValueAsDouble());
            break;
        case eKindCharPtr:
        case eKindString:
            f.FieldWriteString(p.GetValueAsString().Buffer());
            break;
        case eKindTime:
            f.FieldWriteTime(KTime(p.Read().mTime));
            break;
        case eKindVector4:
        case eKindColorRGBA:
            p.GetValueAsVector(v);
            // Four-component kinds write all of v; the 3D and RGB kinds below write only the first
            // three.
            for (double x : v) f.FieldWriteDouble(x);
            break;
        case eKindVector3D:
        case eKindColorRGB:
            p.GetValueAsVector(v);
            for (int i = 0; i < 3; ++i) f.FieldWriteDouble(v[i]);
            break;
        default:
            break;  // kinds without a value form: the record ends here
    }
}

void WriteUserExtras(KFbx& f, KProperty& p) {
    const KDataType* type = p.GetDataTypeOrKindType();
    // User-defined enums end with their item list text, or "" without one; every other user
    // property ends with its minimum and maximum.
    if (type && strcmp(type->GetName(), "Enum") == 0) {
        KStringList* list = p.GetEnumList(false);
        f.FieldWriteString(list ? list->GetText().Buffer() : "");
        return;
    }
    f.FieldWriteDouble(p.GetMinimum());
    f.FieldWriteDouble(p.GetMaximum());
}

void WriteProperty(KFbx& f, KProperty& p) {
    char flags[4];
    Flags(p, flags);
    // The fields are name, type name, flags, the value in its kind's form, then the user extras.
    f.FieldWriteBegin("Property");
    f.FieldWriteString(p.GetName());
    f.FieldWriteString(TypeName(p));
    f.FieldWriteString(flags);
    WriteValue(f, p, ValueKind(p));
    if (p.IsUserDefined()) WriteUserExtras(f, p);
    f.FieldWriteEnd();
}

void WritePropertiesOf(KFbx& f, KObject* holder) {
    if (!holder) return;
    for (int i = 0; i < holder->GetPropertyCount(); ++i) {
        KProperty* p = holder->GetProperty(i);
        // A null holder or null property writes nothing, and transient properties are skipped.
        if (p && !p->GetFlag(ePropertyStateTransient)) WriteProperty(f, *p);
    }
}

}  // namespace

void WriteProperties60(KFbx& f, KObject* first, KObject* second, const KFbxKeptFieldList* kept) {
    // Files below version 6000 get the older block, and the kept fields are not written in that
    // case.
    if (f.GetVersion() < 6000) {
        WritePropertiesBlock(f, first, second);
        return;
    }
    WriteTypedProperties(f, first, second, kept);
}

void WriteTypedProperties(KFbx& f, KObject* first, KObject* second, const KFbxKeptFieldList* kept) {
    f.FieldWriteBegin("Properties60");
    f.FieldWriteBlockBegin();
    // The first holder's properties, then the second's, then the kept fields as read. Nothing
    // merges entries that share a name.
    WritePropertiesOf(f, first);
    WritePropertiesOf(f, second);
    for (int i = 0; kept && i < kept->GetCount(); ++i) WriteKeptField(f, *kept->Get(i));
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

// Records ------------------------------------------------------------------

namespace {

// Kind, full name, type, then an open block that EndRecord must close.
void BeginRecord(KFbx& f, const char* kind, const KString& fullName, const char* type) {
    f.FieldWriteBegin(kind);
    f.FieldWriteString(fullName.Buffer());
    f.FieldWriteString(type);
    f.FieldWriteBlockBegin();
}

void EndRecord(KFbx& f) {
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

const char* ModelType(const KFbxNode& node) {
    const KFbxNodeAttribute* a = node.GetNodeAttribute();
    const char* name = a ? a->GetTypeName() : "";
    // No attribute, or an attribute with a null or empty type name, is written as "Null".
    return name && *name ? name : "Null";
}

}  // namespace

void WriteModel(Content& c, KFbxNode& node) {
    KFbx& f = c.mFile;
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    // With node attributes turned off in the options, the attribute's properties, content and
    // shapes are all left out.
    bool withAttribute = attribute && c.Option(KStreamOptionsFbx::eNodeAttributes);
    BeginRecord(f, "Model", ObjectName(node), ModelType(node));
    f.FieldWriteI("Version", 232);
    WriteProperties60(f, node.GetPropertyHandler(),
                      withAttribute ? attribute->GetProperties() : nullptr);
    f.FieldWriteI("MultiLayer", 0);
    f.FieldWriteI("MultiTake", 1);
    // Hidden is written only for invisible nodes, and Shading only when the mode maps to a nonzero
    // letter.
    if (!node.GetVisibility()) f.FieldWriteS("Hidden", "True");
    char shading = KFbxNode::ShadingModeLetter(node.GetShadingMode());
    if (shading) f.FieldWriteC("Shading", shading);
    f.FieldWriteS("Culling", "CullingOff");
    if (withAttribute) {
        WriteAttributeContent(c, *attribute);
        WriteShapes(c, *attribute);
    }
    EndRecord(f);
    // The progress advances once per Model record written.
    c.mProgress.Step("Storing models");
}

KString GenericNodeName(const KFbxGenericNode& node) {
    // A fixed "GenericNode::" prefix is used instead of the node's namespace prefix.
    KString name("GenericNode::");
    name += node.GetNameOnly();
    return name;
}

void WriteGenericNode(Content& c, KFbxGenericNode& node) {
    KFbx& f = c.mFile;
    BeginRecord(f, "GenericNode", GenericNodeName(node), "");
    f.FieldWriteI("Version", 100);
    // Properties60 is written whatever the file's version.
    WriteTypedProperties(f, node.GetPropertyHandler());
    EndRecord(f);
}

void WriteMaterial(Content& c, KFbxMaterial& material) {
    KFbx& f = c.mFile;
    BeginRecord(f, "Material", ObjectName(material), "");
    f.FieldWriteI("Version", 101);
    f.FieldWriteS("ShadingModel", material.GetShadingModel());
    f.FieldWriteI("MultiLayer", material.GetMultiLayer());
    WriteProperties60(f, material.GetPropertyHandler());
    EndRecord(f);
}

namespace {

// Sources 1 and 2 have names; any other value is written as "None".
const char* AlphaSourceName(int source) {
    switch (source) {
        case 1:
            return "RGB_Intensity";
        case 2:
            return "Black";
        default:
            return "None";
    }
}

void WriteTextureTail(KFbx& f, KFbxTexture& texture) {
    double uv[2];
    // uv is reused: the translation is written before the scaling overwrites it.
    texture.GetUVTranslation(uv[0], uv[1]);
    f.FieldWriteDn("ModelUVTranslation", uv, 2);
    texture.GetUVScaling(uv[0], uv[1]);
    f.FieldWriteDn("ModelUVScaling", uv, 2);
    f.FieldWriteS("Texture_Alpha_Source", AlphaSourceName(texture.GetAlphaSource()));
    int crop[4];
    texture.GetCropping(crop[0], crop[1], crop[2], crop[3]);
    f.FieldWriteBegin("Cropping");
    f.FieldWriteInts(crop, 4);
    f.FieldWriteEnd();
}

}  // namespace

void WriteTexture(Content& c, KFbxTexture& texture) {
    KFbx& f = c.mFile;
    // The full name appears twice, as the record name and as TextureName.
    BeginRecord(f, "Texture", ObjectName(texture), "TextureVideoClip");
    f.FieldWriteS("Type", "TextureVideoClip");
    f.FieldWriteI("Version", 202);
    f.FieldWriteS("TextureName", ObjectName(texture).Buffer());
    WriteProperties60(f, texture.GetPropertyHandler());
    KFbxVideo* video = texture.GetVideo();
    // A texture without a video names the bare "Video::" prefix.
    f.FieldWriteS("Media", video ? ObjectName(*video).Buffer() : "Video::");
    f.FieldWriteS("FileName", texture.GetFileName());
    f.FieldWriteS("RelativeFilename", texture.GetRelativeFileName());
    WriteTextureTail(f, texture);
    EndRecord(f);
}

namespace {

// The media file's content, in binary files when embedding is asked for. A
// file that cannot be read is written without content.
void WriteVideoContent(Content& c, KFbxVideo& video) {
    // Content is written only for binary files with embedding enabled.
    if (!c.Binary() || !c.Option(KStreamOptionsFbx::eEmbedMedia)) return;
    KFbx& f = c.mFile;
    f.FieldWriteBegin("Content");
    // When the media file cannot be opened, that error is cleared so the write goes on with an
    // empty Content field. Any other error is left in place.
    if (!f.FieldWriteEmbeddedFile(video.GetFileName()) && f.GetError().HasError() &&
        f.GetError().GetLastErrorID() == KFbx::eFileNotOpened)
        f.GetError().ClearLastError();
    f.FieldWriteEnd();
}

}  // namespace

void WriteVideo(Content& c, KFbxVideo& video) {
    KFbx& f = c.mFile;
    // The file name is written as both OriginalFilename and Filename, and OriginalFormat is always
    // empty.
    BeginRecord(f, "Video", ObjectName(video), "Clip");
    f.FieldWriteS("Type", "Clip");
    WriteProperties60(f, video.GetPropertyHandler());
    f.FieldWriteI("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    f.FieldWriteI("Version", 101);
    f.FieldWriteS("OriginalFormat", "");
    f.FieldWriteS("OriginalFilename", video.GetFileName());
    f.FieldWriteS("Filename", video.GetFileName());
    f.FieldWriteS("RelativeFilename", video.GetRelativeFileName());
    WriteVideoContent(c, video);
    EndRecord(f);
}

}  // namespace fbx6w
