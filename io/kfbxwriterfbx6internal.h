#pragma once
// Shared between the parts of the FBX 6 writer: the objects of one write in
// file order, and the record writers of each topic.
#include "base/kblockarray.h"
#include "base/kstring.h"

class KFbx;
class KFbxDeformer;
class KFbxGenericObject;
class KFbxKeptField;
class KFbxKeptFieldList;
class KFbxSceneInfo;
class KFbxGenericNode;
struct KFbxTakeInfo;
class KFbxLink;
class KFbxMaterial;
class KFbxPose;
class KFbxNode;
class KFbxObject;
class KTime;
class KFbxNodeAttribute;
class KFbxScene;
class KFbxTexture;
class KFbxVideo;
class KObject;
class KProgress;
class KProperty;
class KStreamOptionsFbx;

namespace fbx6w {

// One deformer record: a deformer of a geometry, or a skin made for a
// geometry's links (link and deformer null) and a cluster per link.
struct DeformerEntry {
    KFbxNode* mModel;
    KFbxDeformer* mDeformer;
    KFbxLink* mLink;
    int mSkin;  // the entry of the skin a cluster belongs to; -1 for none
};

// What one write puts in the file, collected before anything is written so
// that definitions, objects, relations and connections agree.
struct Content {
    KFbx& mFile;
    KFbxScene& mScene;
    KStreamOptionsFbx& mOptions;
    KProgress& mProgress;
    KBlockArrayOf<KFbxNode*> mModels{64};  // depth first, root excluded
    // Generic nodes have no place in a scene: the manager's are written.
    KBlockArrayOf<KFbxGenericNode*> mGenericNodes{16};
    KBlockArrayOf<KFbxMaterial*> mMaterials{16};
    KBlockArrayOf<KFbxTexture*> mTextures{16};
    KBlockArrayOf<KFbxVideo*> mVideos{16};
    KBlockArrayOf<KFbxPose*> mPoses{16};
    KBlockArrayOf<DeformerEntry> mDeformers{16};
    // The scene's generic objects written, one list per family
    // (KFbxGenericObject::EFamily), and its scene information (or null).
    KBlockArrayOf<KFbxGenericObject*> mConstraints{16};
    KBlockArrayOf<KFbxGenericObject*> mControlSetPlugs{16};
    KBlockArrayOf<KFbxGenericObject*> mCharacterPoses{16};
    KFbxSceneInfo* mSceneInfo = nullptr;

    bool Option(int index) const;
    KBlockArrayOf<KFbxGenericObject*>& Generics(int family);
    bool Binary() const;
};

// Fills the object lists; false when memory runs out.
bool Collect(Content& c);

// The full name written for an object: its kind prefix, "::" and its name.
KString ObjectName(const KFbxObject& object);
// Generic nodes take no prefix of their own; they are written under their kind.
KString GenericNodeName(const KFbxGenericNode& node);
void WriteGenericNode(Content& c, KFbxGenericNode& node);

// The current take written ("Default" when the scene has none) and the time
// span of a take over every animated object.
const char* CurrentTakeName(const Content& c);
void TakeInterval(Content& c, const char* takeName, KTime& start, KTime& stop);

// Four comments: empty, the title, a dash line of `dashes`, empty.
void WriteBanner(KFbx& f, const char* title, int dashes);

// Properties60 of one or two property holders (either may be null), then the
// property records kept whole in `kept`, when given; in a file below version
// 6000 the older Properties block instead.
void WriteProperties60(KFbx& f, KObject* first, KObject* second = nullptr,
                       const KFbxKeptFieldList* kept = nullptr);
// The Properties60 block whatever the file's version: objects whose every
// property is their own (generic nodes and objects, the scene information)
// keep it in 5.8 files too, since the older form cannot say a property's type
// and reading it back needs properties the object already has.
void WriteTypedProperties(KFbx& f, KObject* first, KObject* second = nullptr,
                          const KFbxKeptFieldList* kept = nullptr);
// The older Properties block (kfbxwriterfbx.cpp): Version 100, then one
// field per property, named after it, holding only its value.
void WritePropertiesBlock(KFbx& f, KObject* first, KObject* second = nullptr);
// One field of that block.
void FieldWriteProperty(KFbx& f, KProperty& property);

// Sections written alike by the FBX 6 and the FBX 5 writer.
void WriteDefinitionsSection(Content& c);
void WriteConnectionsSection(Content& c);
void WriteGlobalSettingsSection(Content& c);  // the Version5 block

// Object records.
void WriteModel(Content& c, KFbxNode& node);
void WriteMaterial(Content& c, KFbxMaterial& material);
void WriteTexture(Content& c, KFbxTexture& texture);
void WriteVideo(Content& c, KFbxVideo& video);

// Deformers and poses: collected (false when memory runs out), written as
// records, and connected to their geometry, skin and link nodes.
bool CollectDeformers(Content& c);
KString DeformerName(const Content& c, int entry);
const char* DeformerType(const Content& c, int entry);
void WriteDeformer(Content& c, int entry);
void WriteDeformerConnections(Content& c);
void WritePose(Content& c, KFbxPose& pose);
// The Shape blocks of a geometry inside its Model record.
void WriteShapes(Content& c, KFbxNodeAttribute& attribute);

// The attribute content inside a Model block (geometry, camera, light ...).
void WriteAttributeContent(Content& c, KFbxNodeAttribute& attribute);

// Generic objects and the scene information (kfbxwriterfbx6generic.cpp):
// collected as the options allow (false when memory runs out), counted by
// kind name for the definitions, written as records and relations, and
// connected (OO, OP, PO, PP) to the written objects at their other ends. A
// kept field is written as it was read.
bool CollectGeneric(Content& c);
int CountGeneric(Content& c, const char* kindName);
int CountCharacters(Content& c, bool characters);
void WriteKeptField(KFbx& f, const KFbxKeptField& field);
void WriteGenericObject(Content& c, KFbxGenericObject& object);
void WriteSceneInfo(Content& c, KFbxSceneInfo& info);
void WriteGenericRelations(Content& c);
void WriteGenericConnections(Content& c);

// The Takes block.
void WriteTakes(Content& c);
// The local and reference spans written for a take: those of its take
// information when set, else the span of its keys (the reference span then
// the local one).
void TakeSpans(Content& c, const KFbxTakeInfo& info, KTime spans[4]);
// The take's file name: blanks and tabs turned into "_", then ".tak".
KString TakeFileName(const char* takeName);

}  // namespace fbx6w
