#pragma once
// KFbxGenericObject: an object of the characters, constraints and control-sets
// family (subsystem 8), held generically. The scene model gives these objects
// no behaviour of their own; it keeps what a file says of them so that it can
// be written back:
// - the kind: the name of the object's field in the Objects block
//   ("Constraint", "Character", "ControlSetPlug", "Pose" for a character pose,
//   "CharacterPose"), and its sub-type (the field's second value: "Position
//   From Positions", "Character", "CharacterPose" ...);
// - its full name as the file gives it, prefix included ("Constraint::Aim",
//   "Character::Hero": a character is a "Constraint" field whose name has the
//   prefix "Character::");
// - its Properties60 properties, user properties included, as properties of
//   the object, and the property records whose type the property
//   model does not know, kept whole;
// - every other field of its block, kept as read (KFbxKeptField), with the
//   place of Properties60 among them;
// - its connections, as connections of the object, its properties object and
//   its properties, and its take nodes.
//
// Where the scene holds them: the scene's three object arrays, one
// per family: constraints and characters, control set plugs, character poses
// (see KFbxScene::AddGenericObject). The SDK manager makes, owns and destroys
// them like every other scene object.
#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "scene/kfbxkeptfield.h"

class NVX_API KFbxGenericObjectProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxGenericObjectProperties)

  public:
    explicit KFbxGenericObjectProperties(KFbxObject* object) : KFbxPropertyHandler(object) {}
};

class NVX_API KFbxGenericObject : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxGenericObject)

  public:
    // The scene arrays, one per family.
    enum EFamily { eCONSTRAINT, eCONTROL_SET_PLUG, eCHARACTER_POSE, eFAMILY_COUNT };
    enum EError { eError, eErrorCount };

    // The family of an Objects field of that name and sub-type; -1 for a
    // field outside the family (a "Pose" is a character pose only with the
    // sub-type "CharacterPose").
    static int GetFamily(const char* kindName, const char* subType);
    // The prefix of a full name made without one: "Character::" for a
    // character (kind "Character", or sub-type "Character"), "Constraint::"
    // for other constraints, "ControlSetPlug::", "Pose::".
    static const char* GetDefaultPrefix(const char* kindName, const char* subType);

    // The stored name is `prefix` followed by `name`; a null prefix takes the
    // kind's default one. Null texts count as "". An object of a kind outside
    // the family is kept with the constraints.
    KFbxGenericObject(KFbxSdkManager* manager, const char* kindName, const char* name,
                      const char* subType, const char* prefix = nullptr);

    // 6 ("Constraint::") for constraints and characters, 12 for control set
    // plugs, 11 ("Pose::") for character poses.
    int GetObjectKind() const override;
    // The stored name is the full name written in files.
    const char* GetFullName() const { return GetName(); }

    const char* GetKindName() const { return mKindName.Buffer(); }
    const char* GetSubType() const { return mSubType.Buffer(); }
    void SetSubType(const char* subType) { mSubType = subType ? subType : ""; }
    int GetFamily() const { return mFamily; }
    // A character: kind "Character" or sub-type "Character".
    bool IsCharacter() const;

    KFbxGenericObjectProperties& GetProperties() { return mProperties; }

    // The fields of the object's block other than Properties60, in order.
    KFbxKeptFieldList& GetFields() { return mFields; }
    const KFbxKeptFieldList& GetFields() const { return mFields; }
    // Where Properties60 stands among the fields (0 before the first). -1, the
    // default, while the object keeps no layout of its own: the writer then
    // writes `Type` (the sub-type), `MultiLayer` 0 (not for poses),
    // Properties60 and, for a character, `CHARACTERIZE` 1, `LOCK_XFORM` 0 and
    // `LOCK_PICK` 0, then the fields. Values above the field count mean the end.
    int GetPropertiesPosition() const { return mPropertiesPosition; }
    void SetPropertiesPosition(int position) {
        mPropertiesPosition = position < -1 ? -1 : position;
    }

    // Property records of types the property model does not know, kept whole
    // (one "Property" field each) and written after the object's properties.
    KFbxKeptFieldList& GetKeptProperties() { return mKeptProperties; }
    const KFbxKeptFieldList& GetKeptProperties() const { return mKeptProperties; }

  private:
    KError mError;
    KFbxGenericObjectProperties mProperties;
    KString mKindName;
    KString mSubType;
    int mFamily;
    int mPropertiesPosition = -1;
    KFbxKeptFieldList mFields;
    KFbxKeptFieldList mKeptProperties;
};
