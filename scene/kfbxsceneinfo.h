#pragma once
// KFbxSceneInfo: the scene information object ("SceneInfo" in files, Parts
// 4.4, 4.5, 5.1): a type word ("UserData"), a version, the document metadata
// (title, subject, author, keywords, revision, comment) and properties (the
// document's address, the application that made and last saved it ...).
// Property records of types the property model does not know ("Compound",
// "DateTime") and fields of the block other than Type, Version, MetaData and
// Properties60 are kept whole so that they are written back as read.
//
// A scene holds at most one (KFbxScene::SetSceneInfo); the SDK manager makes
// and destroys it. Its stored name is its full name ("SceneInfo::GlobalInfo").
#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "scene/kfbxkeptfield.h"

class NVX_API KFbxSceneInfoProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxSceneInfoProperties)

  public:
    explicit KFbxSceneInfoProperties(KFbxObject* object) : KFbxPropertyHandler(object) {}
};

// The MetaData block.
struct NVX_API KFbxSceneMetaData {
    int mVersion = 100;
    KString mTitle;
    KString mSubject;
    KString mAuthor;
    KString mKeywords;
    KString mRevision;
    KString mComment;
};

class NVX_API KFbxSceneInfo : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxSceneInfo)

  public:
    static constexpr const char* kPrefix = "SceneInfo::";
    static constexpr const char* kDefaultName = "GlobalInfo";
    enum EError { eError, eErrorCount };

    // Stored as "SceneInfo::" followed by the name (null: "GlobalInfo").
    KFbxSceneInfo(KFbxSdkManager* manager, const char* name = nullptr);

    const char* GetFullName() const { return GetName(); }
    // The type word, also written as the object's sub-type ("UserData").
    const char* GetType() const { return mType.Buffer(); }
    void SetType(const char* type) { mType = type ? type : ""; }
    int GetVersion() const { return mVersion; }
    void SetVersion(int version) { mVersion = version; }

    KFbxSceneMetaData& GetMetaData() { return mMetaData; }
    const KFbxSceneMetaData& GetMetaData() const { return mMetaData; }

    KFbxSceneInfoProperties& GetProperties() { return mProperties; }
    // As for KFbxGenericObject: unknown property records, and other fields of
    // the block (written after Properties60).
    KFbxKeptFieldList& GetKeptProperties() { return mKeptProperties; }
    const KFbxKeptFieldList& GetKeptProperties() const { return mKeptProperties; }
    KFbxKeptFieldList& GetFields() { return mFields; }
    const KFbxKeptFieldList& GetFields() const { return mFields; }

  private:
    KError mError;
    KFbxSceneInfoProperties mProperties;
    KString mType{"UserData"};
    int mVersion = 100;
    KFbxSceneMetaData mMetaData;
    KFbxKeptFieldList mKeptProperties;
    KFbxKeptFieldList mFields;
};
