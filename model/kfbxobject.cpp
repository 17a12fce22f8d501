/*
 * Links scene objects to their properties through handles, creates dynamic properties through a
 * companion handler, builds kind-prefixed names and keeps a process-wide object registry.
 * KFbxObject::CreateProperty asks the handler, which forwards to KObject::CreateProperty with
 * flags, then wraps the property in a handle the object owns. Writes through a handle report to
 * the object's PropertyChanged hook. A handle leaves its object's list when destroyed or moved to
 * another object. The object's destructor clears every handle's back pointer and deletes the
 * handles it owns.
 */
#include "model/kfbxobject.h"

#include <cstring>

#include "base/kalloc.h"
#include "model/kdatatype.h"

KCLASS_IMPLEMENT(KFbxPlug, KPlug)
KCLASS_IMPLEMENT(KFbxObject, KFbxPlug)
KCLASS_IMPLEMENT(KFbxPropertyHandler, KObject)

// ---- KFbxPropertyRef ----

namespace {
// Indexed by EType, so the order must follow the enumeration; GetTypeName and GetTypeFromName both
// depend on it.
const char* const kTypeNames[KFbxPropertyRef::eTYPE_COUNT] = {
    "Unidentified", "Bool", "Real", "Color", "Integer", "Vector", "Enum"};
}  // namespace

const char* KFbxPropertyRef::GetTypeName(int type) {
    return type >= 0 && type < eTYPE_COUNT ? kTypeNames[type] : nullptr;
}

KFbxPropertyRef::EType KFbxPropertyRef::GetTypeFromName(const char* name) {
    if (!name) return eUNIDENTIFIED;
    for (int t = 0; t < eTYPE_COUNT; ++t)
        if (strcmp(kTypeNames[t], name) == 0) return static_cast<EType>(t);
    return eUNIDENTIFIED;
}

KFbxPropertyRef::KFbxPropertyRef(KFbxObject* object, KProperty* property,
                                 const char* fallbackName) {
    Set(object, property, fallbackName);
}

KFbxPropertyRef::~KFbxPropertyRef() {
    if (mObject) mObject->DetachRef(this);
}

// Only a move to a different object leaves the old object's list; the new object lists the handle
// only through AddPropertyRef or CreateProperty.
void KFbxPropertyRef::Set(KFbxObject* object, KProperty* property, const char* fallbackName) {
    if (mObject && mObject != object) mObject->DetachRef(this);
    mObject = object;
    mProperty = property;
    mFallbackName = fallbackName;
}

const char* KFbxPropertyRef::GetName() const {
    if (mProperty) return mProperty->GetName();
    return mFallbackName ? mFallbackName : "";
}

KFbxPropertyRef::EType KFbxPropertyRef::GetType() const {
    // Float and double kinds both map to eREAL, and RGB and RGBA colours to eCOLOR; a null
    // property counts as an unknown kind.
    switch (mProperty ? mProperty->GetValueKind() : eKindUnknown) {
        case eKindBool:
            return eBOOL;
        case eKindFloat:
        case eKindDouble:
            return eREAL;
        case eKindColorRGB:
        case eKindColorRGBA:
            return eCOLOR;
        case eKindInt:
            return eINTEGER;
        case eKindVector3D:
            return eVECTOR;
        case eKindEnum:
            return eENUM;
        default:
            return eUNIDENTIFIED;
    }
}

double KFbxPropertyRef::GetDouble() const {
    return mProperty ? mProperty->GetValueAsDouble() : 0.0;
}
int KFbxPropertyRef::GetInt() const {
    return mProperty ? mProperty->GetValueAsInt() : 0;
}
bool KFbxPropertyRef::GetBool() const {
    return mProperty && mProperty->GetValueAsBool();
}

// Returns done unchanged so each setter can pass it on; a handle with no object notifies nobody.
bool KFbxPropertyRef::Changed(bool done) {
    if (done && mObject) mObject->PropertyChanged(this);
    return done;
}

bool KFbxPropertyRef::SetDouble(double value) {
    return Changed(mProperty && mProperty->SetValueFromDouble(value));
}
bool KFbxPropertyRef::SetInt(int value) {
    return Changed(mProperty && mProperty->SetValueFromInt(value));
}
bool KFbxPropertyRef::SetBool(bool value) {
    return Changed(mProperty && mProperty->SetValueFromBool(value));
}

bool KFbxPropertyRef::Set3(double x, double y, double z) {
    if (!mProperty) return false;
    int kind = mProperty->GetValueKind();
    if (kind != eKindVector3D && kind != eKindColorRGB && kind != eKindColorRGBA) return false;
    // One four-entry array serves both the three- and the four-component kinds.
    const double v[4] = {x, y, z, 1.0};
    return Changed(mProperty->SetValueFromVector(v));
}

bool KFbxPropertyRef::Get3(double out[3]) const {
    // Reads into a four-entry temporary and copies the first three; out is left untouched when the
    // read fails.
    double v[4];
    if (!out || !mProperty || !mProperty->GetValueAsVector(v)) return false;
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    return true;
}

// ---- KFbxPropertyHandler ----

KString KFbxPropertyHandler::GetObjectName() const {
    return mFbxObject ? KString(mFbxObject->GetName()) : KString();
}

KProperty* KFbxPropertyHandler::CreateProperty(const char* name, const KDataType* type, int kind,
                                               bool animatable, bool userDefined) {
    uint32_t flags = 0;
    if (animatable) flags |= ePropertyAnimatable;
    if (userDefined) flags |= ePropertyUserDefined;
    return KObject::CreateProperty(name, type, kind, flags);
}

KProperty* KFbxPropertyHandler::CreateProperty(const char* name, const char* typeName,
                                               bool animatable, bool userDefined) {
    return CreateProperty(name, KDataType::Find(typeName), eKindUnknown, animatable, userDefined);
}

// ---- KFbxObject ----

KFbxObject::KFbxObject(KFbxSdkManager* manager) : mManager(manager) {}

KFbxObject::~KFbxObject() {
    SetPlugFlag(ePlugDestroying, true);
    // Each entry leaves the list before its handle is touched, and the back pointer is cleared
    // before an owned handle is deleted. Its destructor therefore skips DetachRef on this object
    // while it is being destroyed, and the loop ends once the list is empty.
    while (int n = mRefs.GetCount()) {
        RefEntry entry = mRefs[n - 1];
        mRefs.RemoveAt(n - 1);
        entry.mRef->mObject = nullptr;
        if (entry.mOwned) KDelete(entry.mRef);
    }
    // A handler not passed as owned is left alive.
    if (mHandlerOwned) KDelete(mHandler);
}

const char* KFbxObject::GetNameSpacePrefix(int kind) {
    switch (kind) {
        case 1:
            return "Model::";
        case 2:
            return "Texture::";
        case 3:
            return "Material::";
        case 4:
        case 5:
            return "Video::";
        case 6:
        case 8:
        case 13:
            return "Constraint::";
        case 7:
            return "MarkerSet::";
        case 9:
        case 11:
            return "Pose::";
        case 10:
            return "";
        case 12:
            return "ControlSetPlug::";
        default:
            return nullptr;
    }
}

void KFbxObject::SetName(const char* name, bool withPrefix) {
    const char* prefix = withPrefix ? GetNameSpacePrefix() : nullptr;
    KString full(prefix ? prefix : "");
    full += name ? name : "";
    mName = full;
}

// Example for kind 1: "Model::Cube" gives "Cube"; "Texture::Wood" lacks the prefix and falls back
// to the first "::", giving "Wood"; "Cube" stays whole. Kind 10's prefix is empty, so its names go
// straight to the "::" search.
KString KFbxObject::GetNameOnly() const {
    const char* prefix = GetNameSpacePrefix();
    size_t prefixLen = prefix ? strlen(prefix) : 0;
    if (prefixLen && strncmp(mName.Buffer(), prefix, prefixLen) == 0)
        return mName.Mid(static_cast<int>(prefixLen));
    int sep = mName.Find("::");
    return sep >= 0 ? mName.Mid(sep + 2) : mName;
}

int KFbxObject::IndexOf(const KFbxPropertyRef* ref) const {
    for (int i = 0; i < mRefs.GetCount(); ++i)
        if (mRefs[i].mRef == ref) return i;
    return -1;
}

// Drops the entry without deleting the handle; a handle that is not listed is ignored.
void KFbxObject::DetachRef(KFbxPropertyRef* ref) {
    int index = IndexOf(ref);
    if (index >= 0) mRefs.RemoveAt(index);
}

void KFbxObject::AddPropertyRef(KFbxPropertyRef* ref) {
    if (!ref || IndexOf(ref) >= 0) return;
    // The entry is added before the handle is re-pointed, so a failed add leaves the handle with
    // its old object and calls no hook. Set then removes the handle from any previous object's
    // list.
    if (mRefs.Add(RefEntry{ref, false}) < 0) return;
    if (ref->mObject != this) ref->Set(this, ref->mProperty, ref->mFallbackName);
    PropertyAdded(ref);
}

KFbxPropertyRef* KFbxObject::GetPropertyRef(int index) const {
    return index >= 0 && index < mRefs.GetCount() ? mRefs[index].mRef : nullptr;
}

KFbxPropertyRef* KFbxObject::FindPropertyRef(const KProperty* property) const {
    if (!property) return nullptr;
    for (int i = 0; i < mRefs.GetCount(); ++i)
        if (mRefs[i].mRef->GetProperty() == property) return mRefs[i].mRef;
    return nullptr;
}

KFbxPropertyRef* KFbxObject::FindProperty(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < mRefs.GetCount(); ++i)
        if (strcmp(mRefs[i].mRef->GetName(), name) == 0) return mRefs[i].mRef;
    return nullptr;
}

KFbxPropertyRef* KFbxObject::CreateProperty(const char* name, const KDataType* type, int kind,
                                            bool animatable, bool userDefined) {
    if (!mHandler) return nullptr;
    KProperty* property = mHandler->CreateProperty(name, type, kind, animatable, userDefined);
    if (!property) return nullptr;
    KFbxPropertyRef* ref = KNew<KFbxPropertyRef>(this, property);
    // On failure the property is removed from the handler again, so no property is left without a
    // handle. Deleting the handle runs its destructor, whose DetachRef finds nothing because the
    // handle was never listed.
    if (!ref || mRefs.Add(RefEntry{ref, true}) < 0) {
        KDelete(ref);
        mHandler->RemoveProperty(property);
        return nullptr;
    }
    PropertyAdded(ref);
    return ref;
}

void KFbxObject::SetPropertyHandler(KFbxPropertyHandler* handler, bool owned) {
    // The previous owned handler is deleted unless the same one is passed again, so announcing a
    // handler twice does not destroy it.
    if (mHandlerOwned && mHandler != handler) KDelete(mHandler);
    mHandler = handler;
    // Ownership is recorded only for a non-null handler.
    mHandlerOwned = handler && owned;
    if (handler) handler->SetFbxObject(this);
}

// ---- KFbxObjectManager ----

KFbxObjectManager& KFbxObjectManager::Get() {
    // Function-local static, built on the first call to Get.
    static KFbxObjectManager manager;
    return manager;
}

bool KFbxObjectManager::Register(uint32_t interfaceId, IKObject* entry) {
    if (interfaceId != kObjectRegistryId || !entry) return false;
    // Insertion at index 0 puts the newest entry first; an entry already listed is not checked for
    // and can appear twice.
    return mEntries.InsertAt(0, entry) >= 0;
}

bool KFbxObjectManager::Unregister(IKObject* entry) {
    int index = mEntries.Find(entry);
    if (index < 0) return false;
    mEntries.RemoveAt(index);
    return true;
}

IKObject* KFbxObjectManager::GetAt(int index) const {
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index] : nullptr;
}
