// The FBX 6 writer's generic objects (characters, constraints, control set
// plugs, character poses) and scene information: collecting, records, kept
// fields, relations and connections.
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriterfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxkeptfield.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace fbx6w {

KBlockArrayOf<KFbxGenericObject*>& Content::Generics(int family) {
    switch (family) {
        case KFbxGenericObject::eCONTROL_SET_PLUG:
            return mControlSetPlugs;
        case KFbxGenericObject::eCHARACTER_POSE:
            return mCharacterPoses;
        default:
            return mConstraints;
    }
}

namespace {

// Characters and their kin go with option 8, other constraints with 13.
bool Wanted(const Content& c, const KFbxGenericObject& object) {
    const bool constraint =
        object.GetFamily() == KFbxGenericObject::eCONSTRAINT && !object.IsCharacter();
    return c.Option(constraint ? KStreamOptionsFbx::eConstraints : KStreamOptionsFbx::eCharacters);
}

}  // namespace

bool CollectGeneric(Content& c) {
    c.mSceneInfo = c.mScene.GetSceneInfo();
    for (int family = 0; family < KFbxGenericObject::eFAMILY_COUNT; ++family) {
        for (int i = 0; i < c.mScene.GetGenericObjectCount(family); ++i) {
            KFbxGenericObject* object = c.mScene.GetGenericObject(family, i);
            if (object && Wanted(c, *object) && c.Generics(family).Add(object) < 0) return false;
        }
    }
    return true;
}

int CountGeneric(Content& c, const char* kindName) {
    int n = 0;
    for (int family = 0; family < KFbxGenericObject::eFAMILY_COUNT; ++family)
        for (KFbxGenericObject* object : c.Generics(family))
            if (std::strcmp(object->GetKindName(), kindName) == 0) ++n;
    return n;
}

int CountCharacters(Content& c, bool characters) {
    int n = 0;
    for (KFbxGenericObject* object : c.mConstraints)
        if (object->IsCharacter() == characters) ++n;
    return n;
}

// Kept fields ----------------------------------------------------------------

namespace {

void WriteKeptValue(KFbx& f, const KFbxKeptField::Value& v) {
    switch (v.mType) {
        case KFbxKeptField::eCHAR:
            // ASCII reads every value back as text: a character is written as
            // a one-character string there, so that it reads back the same.
            if (f.IsBinary()) {
                f.FieldWriteChar(char(v.mInteger));
            } else {
                const char text[2] = {char(v.mInteger), '\0'};
                f.FieldWriteString(text);
            }
            break;
        case KFbxKeptField::eINT:
            f.FieldWriteInt(int(v.mInteger));
            break;
        case KFbxKeptField::eINT64:
            f.FieldWriteInt64(v.mInteger);
            break;
        case KFbxKeptField::eDOUBLE:
            f.FieldWriteDouble(v.mDouble);
            break;
        case KFbxKeptField::eRAW:
            if (f.IsBinary()) f.FieldWriteRaw(v.mBytes, v.mSize);  // ASCII has no raw form
            break;
        default:
            f.FieldWriteString(v.mBytes ? v.mBytes : "");
            break;
    }
}

void WriteKeptList(KFbx& f, const KFbxKeptFieldList& list) {
    for (int i = 0; i < list.GetCount(); ++i) WriteKeptField(f, *list.Get(i));
}

}  // namespace

void WriteKeptField(KFbx& f, const KFbxKeptField& field) {
    f.FieldWriteBegin(field.GetName());
    for (int i = 0; i < field.GetValueCount(); ++i) WriteKeptValue(f, *field.GetValue(i));
    if (field.HasBlock()) {
        f.FieldWriteBlockBegin();
        WriteKeptList(f, field.GetChildren());
        f.FieldWriteBlockEnd();
    }
    f.FieldWriteEnd();
}

// Records ----------------------------------------------------------------------

namespace {

void BeginRecord(KFbx& f, const char* kind, const char* fullName, const char* type) {
    f.FieldWriteBegin(kind);
    f.FieldWriteString(fullName);
    f.FieldWriteString(type);
    f.FieldWriteBlockBegin();
}

void EndRecord(KFbx& f) {
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteGenericProperties(KFbx& f, KFbxGenericObject& object) {
    WriteTypedProperties(f, object.GetPropertyHandler(), nullptr, &object.GetKeptProperties());
}

}  // namespace

// The default layout: `Type`, `MultiLayer` 0, Properties60, then for
// characters the link table fields; an object read from a file keeps its own layout.
void WriteGenericObject(Content& c, KFbxGenericObject& object) {
    KFbx& f = c.mFile;
    BeginRecord(f, object.GetKindName(), object.GetFullName(), object.GetSubType());
    const KFbxKeptFieldList& fields = object.GetFields();
    const int at = object.GetPropertiesPosition();
    if (at < 0) {
        f.FieldWriteS("Type", object.GetSubType());
        if (object.GetFamily() != KFbxGenericObject::eCHARACTER_POSE)
            f.FieldWriteI("MultiLayer", 0);
        WriteGenericProperties(f, object);
        if (object.IsCharacter()) {
            f.FieldWriteI("CHARACTERIZE", 1);
            f.FieldWriteI("LOCK_XFORM", 0);
            f.FieldWriteI("LOCK_PICK", 0);
        }
        WriteKeptList(f, fields);
    } else {
        for (int i = 0; i < fields.GetCount(); ++i) {
            if (i == at) WriteGenericProperties(f, object);
            WriteKeptField(f, *fields.Get(i));
        }
        if (at >= fields.GetCount()) WriteGenericProperties(f, object);
    }
    EndRecord(f);
}

void WriteSceneInfo(Content& c, KFbxSceneInfo& info) {
    KFbx& f = c.mFile;
    BeginRecord(f, "SceneInfo", info.GetFullName(), info.GetType());
    f.FieldWriteS("Type", info.GetType());
    f.FieldWriteI("Version", info.GetVersion());
    const KFbxSceneMetaData& m = info.GetMetaData();
    f.FieldWriteBegin("MetaData");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", m.mVersion);
    f.FieldWriteS("Title", m.mTitle.Buffer());
    f.FieldWriteS("Subject", m.mSubject.Buffer());
    f.FieldWriteS("Author", m.mAuthor.Buffer());
    f.FieldWriteS("Keywords", m.mKeywords.Buffer());
    f.FieldWriteS("Revision", m.mRevision.Buffer());
    f.FieldWriteS("Comment", m.mComment.Buffer());
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    WriteTypedProperties(f, info.GetPropertyHandler(), nullptr, &info.GetKeptProperties());
    WriteKeptList(f, info.GetFields());
    EndRecord(f);
}

void WriteGenericRelations(Content& c) {
    KFbx& f = c.mFile;
    for (int family = 0; family < KFbxGenericObject::eFAMILY_COUNT; ++family) {
        for (KFbxGenericObject* object : c.Generics(family)) {
            BeginRecord(f, object->GetKindName(), object->GetFullName(), object->GetSubType());
            EndRecord(f);
        }
    }
}

// Connections ----------------------------------------------------------------

namespace {

// One end of a connection: the full name of a written object, and the name
// of one of its properties for a property end.
struct End {
    KString mObject;
    const char* mProperty = nullptr;
};

template <class T>
bool Listed(const KBlockArrayOf<T*>& list, const T* object) {
    for (const T* o : list)
        if (o == object) return true;
    return false;
}

// The name the file gives an object; false for an object the file does not
// have (a connection to it is then not written).
bool WrittenName(Content& c, KFbxObject& object, KString& name) {
    if (auto* node = dynamic_cast<KFbxNode*>(&object)) {
        if (node == c.mScene.GetRootNode()) {
            name = "Model::Scene";
            return true;
        }
        if (!Listed(c.mModels, static_cast<const KFbxNode*>(node))) return false;
    } else if (auto* generic = dynamic_cast<KFbxGenericObject*>(&object)) {
        if (!Listed(c.Generics(generic->GetFamily()),
                    static_cast<const KFbxGenericObject*>(generic)))
            return false;
        name = generic->GetFullName();
        return true;
    } else if (auto* info = dynamic_cast<KFbxSceneInfo*>(&object)) {
        if (info != c.mSceneInfo) return false;
        name = info->GetFullName();
        return true;
    } else if (auto* deformer = dynamic_cast<KFbxDeformer*>(&object)) {
        for (int i = 0; i < c.mDeformers.GetCount(); ++i) {
            if (c.mDeformers[i].mDeformer != deformer) continue;
            name = DeformerName(c, i);
            return true;
        }
        return false;
    } else if (auto* material = dynamic_cast<KFbxMaterial*>(&object)) {
        if (!Listed(c.mMaterials, static_cast<const KFbxMaterial*>(material))) return false;
    } else if (auto* texture = dynamic_cast<KFbxTexture*>(&object)) {
        if (!Listed(c.mTextures, static_cast<const KFbxTexture*>(texture))) return false;
    } else if (auto* video = dynamic_cast<KFbxVideo*>(&object)) {
        if (!Listed(c.mVideos, static_cast<const KFbxVideo*>(video))) return false;
    } else if (auto* pose = dynamic_cast<KFbxPose*>(&object)) {
        if (!Listed(c.mPoses, static_cast<const KFbxPose*>(pose))) return false;
    } else {
        return false;
    }
    name = ObjectName(object);
    return true;
}

// The object behind a plug: the object itself, the object served by a
// properties object, or, for a property, the object of its properties object
// (with the property's name). A property of anything else (a node
// attribute's) has no name in files: null.
KFbxObject* ObjectOf(KPlug* plug, const char** property) {
    *property = nullptr;
    if (auto* p = dynamic_cast<KProperty*>(plug)) {
        auto* handler = dynamic_cast<KFbxPropertyHandler*>(p->GetOwner());
        if (!handler) return nullptr;
        *property = p->GetName();
        return handler->GetFbxObject();
    }
    if (auto* object = dynamic_cast<KFbxObject*>(plug)) return object;
    if (auto* handler = dynamic_cast<KFbxPropertyHandler*>(plug)) return handler->GetFbxObject();
    return nullptr;
}

bool Resolve(Content& c, KPlug* plug, End& end, KFbxObject** object) {
    KFbxObject* o = ObjectOf(plug, &end.mProperty);
    if (object) *object = o;
    return o && WrittenName(c, *o, end.mObject);
}

// Objects that write their own connections as sources.
bool WritesOwn(KFbxObject* object) {
    return dynamic_cast<KFbxGenericObject*>(object) || dynamic_cast<KFbxSceneInfo*>(object);
}

void WriteRecord(KFbx& f, const End& src, const End& dst) {
    char type[3] = {src.mProperty ? 'P' : 'O', dst.mProperty ? 'P' : 'O', '\0'};
    f.FieldWriteBegin("Connect");
    f.FieldWriteString(type);
    f.FieldWriteString(src.mObject.Buffer());
    if (src.mProperty) f.FieldWriteString(src.mProperty);
    f.FieldWriteString(dst.mObject.Buffer());
    if (dst.mProperty) f.FieldWriteString(dst.mProperty);
    f.FieldWriteEnd();
}

// The connections of one plug of a generic object: all those where it is the
// source, and those where it is the destination of an object that does not
// write its own.
void WritePlugConnections(Content& c, KPlug& plug, const End& self) {
    for (int i = 0; i < plug.GetDstCount(); ++i) {
        End other;
        if (Resolve(c, plug.GetDst(i), other, nullptr)) WriteRecord(c.mFile, self, other);
    }
    for (int i = 0; i < plug.GetSrcCount(); ++i) {
        End other;
        KFbxObject* object = nullptr;
        if (Resolve(c, plug.GetSrc(i), other, &object) && !WritesOwn(object))
            WriteRecord(c.mFile, other, self);
    }
}

void WriteObjectConnections(Content& c, KFbxObject& object, const char* fullName) {
    End self;
    self.mObject = fullName;
    WritePlugConnections(c, object, self);
    KFbxPropertyHandler* handler = object.GetPropertyHandler();
    if (!handler) return;
    WritePlugConnections(c, *handler, self);
    for (int i = 0; i < handler->GetPropertyCount(); ++i) {
        KProperty* property = handler->GetProperty(i);
        if (!property) continue;
        End end;
        end.mObject = fullName;
        end.mProperty = property->GetName();
        WritePlugConnections(c, *property, end);
    }
}

}  // namespace

void WriteGenericConnections(Content& c) {
    if (c.mSceneInfo) WriteObjectConnections(c, *c.mSceneInfo, c.mSceneInfo->GetFullName());
    for (int family : {KFbxGenericObject::eCHARACTER_POSE, KFbxGenericObject::eCONTROL_SET_PLUG,
                       KFbxGenericObject::eCONSTRAINT})
        for (KFbxGenericObject* object : c.Generics(family))
            WriteObjectConnections(c, *object, object->GetFullName());
}

}  // namespace fbx6w
