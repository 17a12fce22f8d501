/*
 * Maps an Objects field name and sub-type to a scene family and a default name prefix through a
 * small table, then builds generic objects from them. The constructor falls back to the constraint
 * family for kinds outside the table and prepends a prefix to the stored name. The family then
 * decides the object kind reported.
 */
#include "scene/kfbxgenericobject.h"

#include <cstring>

KCLASS_IMPLEMENT(KFbxGenericObjectProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxGenericObject, KFbxTakeNodeContainer)

namespace {

const char* const kErrorTexts[KFbxGenericObject::eErrorCount] = {"Error"};

// Null never matches, so a null kind or sub-type falls through to the no-match results.
bool Is(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}

// The kinds of the family, by Objects field name.
struct KGenericKind {
    const char* mField;
    int mFamily;
    const char* mPrefix;
};
// A kind name "CharacterPose" matches the last entry directly; "Pose" reaches it only through
// FindKind's special case.
constexpr KGenericKind kKinds[] = {
    {"Constraint", KFbxGenericObject::eCONSTRAINT, "Constraint::"},
    {"Character", KFbxGenericObject::eCONSTRAINT, "Character::"},
    {"ControlSetPlug", KFbxGenericObject::eCONTROL_SET_PLUG, "ControlSetPlug::"},
    {"CharacterPose", KFbxGenericObject::eCHARACTER_POSE, "Pose::"},
};

const KGenericKind* FindKind(const char* kindName, const char* subType) {
    // A "Pose" with any other sub-type, null included, is outside the family: family -1, prefix
    // "Constraint::".
    if (Is(kindName, "Pose")) return Is(subType, "CharacterPose") ? &kKinds[3] : nullptr;
    for (const KGenericKind& k : kKinds)
        if (Is(kindName, k.mField)) return &k;
    return nullptr;
}

}  // namespace

int KFbxGenericObject::GetFamily(const char* kindName, const char* subType) {
    const KGenericKind* kind = FindKind(kindName, subType);
    return kind ? kind->mFamily : -1;
}

const char* KFbxGenericObject::GetDefaultPrefix(const char* kindName, const char* subType) {
    // The sub-type check comes first, so kind "Constraint" with sub-type "Character" gives
    // "Character::".
    if (Is(subType, "Character")) return "Character::";
    const KGenericKind* kind = FindKind(kindName, subType);
    return kind ? kind->mPrefix : "Constraint::";
}

KFbxGenericObject::KFbxGenericObject(KFbxSdkManager* manager, const char* kindName,
                                     const char* name, const char* subType, const char* prefix)
    : KFbxTakeNodeContainer(manager, &mError),
      mError(kErrorTexts, eErrorCount),
      mProperties(this),
      mKindName(kindName ? kindName : ""),
      mSubType(subType ? subType : "") {
    SetPropertyHandler(&mProperties, false);
    const int family = GetFamily(kindName, subType);
    mFamily = family < 0 ? eCONSTRAINT : family;
    // E.g. kind "Constraint", name "Aim" and a null prefix give "Constraint::Aim"; an empty,
    // non-null prefix keeps the name bare.
    KString full(prefix ? prefix : GetDefaultPrefix(kindName, subType));
    full += name ? name : "";
    SetName(full.Buffer(), false);
}

int KFbxGenericObject::GetObjectKind() const {
    switch (mFamily) {
        case eCONTROL_SET_PLUG:
            return 12;
        case eCHARACTER_POSE:
            return 11;
        default:
            return 6;
    }
}

bool KFbxGenericObject::IsCharacter() const {
    return mKindName == "Character" || mSubType == "Character";
}
