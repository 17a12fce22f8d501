/*
 * Keeps an object's ordered list of property pointers, where some entries are owned and some are
 * only listed. A property counts as owned when its mOwnedByObject is set; owned properties are
 * deleted on removal or with the object. AddProperty and RemoveProperty surround each list change
 * with a pair of notifications. These go through Notify, which hands them to Dispatch with the
 * original sender. CreateProperty builds a typed property through MakeProperty and lists it
 * through AddProperty. The destructor first marks the object as destroying, so that tearing down
 * the list sends nothing.
 */
#include "model/kobject.h"

#include <cstring>

#include "base/kalloc.h"
#include "model/kdatatype.h"
#include "model/kproperty.h"

KCLASS_IMPLEMENT(KObject, KPlug)

KObject::KObject(KObject* owner) : KPlug(owner) {}

KObject::~KObject() {
    // Nothing is sent from here on. Owned properties are destroyed (each takes
    // itself off the list); properties owned elsewhere forget this object.
    SetPlugFlag(ePlugDestroying, true);
    // The list is emptied from the end. Deleting an owned property runs its destructor, which
    // calls DetachProperty to take itself off this list.
    while (int n = mProperties.GetCount()) {
        KProperty* property = mProperties[n - 1];
        if (property->mOwnedByObject) {
            KDelete(property);
            // If the count is still n, the property did not take itself off, so the entry is
            // removed here to keep the loop moving.
            if (mProperties.GetCount() == n) mProperties.RemoveAt(n - 1);
        } else {
            // Clearing the owner means this property, when it is destroyed later, will not call
            // DetachProperty on a destroyed object.
            property->SetOwner(nullptr);
            mProperties.RemoveAt(n - 1);
        }
    }
}

int KObject::IndexOf(const KProperty* property) const {
    for (int i = 0; i < mProperties.GetCount(); ++i)
        if (mProperties[i] == property) return i;
    return -1;
}

bool KObject::AddProperty(KProperty* property) {
    if (!property || IndexOf(property) >= 0) return false;
    KObject* previous = property->GetOwner();
    // A property moving from another object leaves that list silently: the previous owner gets no
    // removal notifications.
    if (previous && previous != this) previous->DetachProperty(property);
    // arg1 of both add notifications is non-null only when the property's definition carries
    // ePropertyNotifyAdd.
    void* notifyFlag = reinterpret_cast<void*>(
        static_cast<uintptr_t>(property->GetDefinitionFlags() & ePropertyNotifyAdd));
    if (!IsDestroying()) Notify(ePropertyAdding, property, notifyFlag, nullptr);
    if (mProperties.Add(property) < 0) return false;
    property->SetOwner(this);
    if (!IsDestroying()) Notify(ePropertyAdded, property, notifyFlag, nullptr);
    return true;
}

bool KObject::RemoveProperty(KProperty* property) {
    if (!property || IndexOf(property) < 0) return false;
    if (!IsDestroying()) Notify(ePropertyRemoving, property, nullptr, nullptr);
    int index = IndexOf(property);  // a receiver may have changed the list
    if (index < 0) return false;
    mProperties.RemoveAt(index);
    if (!IsDestroying()) Notify(ePropertyRemoved, property, nullptr, nullptr);
    // The owner is cleared before KDelete, so the property's destructor finds no owner to detach
    // from; its entry is already gone.
    property->SetOwner(nullptr);
    if (property->mOwnedByObject) KDelete(property);
    return true;
}

void KObject::DetachProperty(KProperty* property) {
    int index = IndexOf(property);
    if (index >= 0) mProperties.RemoveAt(index);
}

KProperty* KObject::GetProperty(int index) const {
    return index >= 0 && index < mProperties.GetCount() ? mProperties[index] : nullptr;
}

KProperty* KObject::FindProperty(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < mProperties.GetCount(); ++i)
        if (strcmp(mProperties[i]->GetName(), name) == 0) return mProperties[i];
    return nullptr;
}

namespace {

// A property of the typed class that matches the kind's storage.
KProperty* MakeProperty(int kind) {
    // Each kind gets the template whose storage fits it. Kinds not listed here, such as Vector4D,
    // event or stringlist, get a plain KProperty built with the kind.
    switch (kind) {
        case eKindInt:
        case eKindEnum:
            return KNew<KPropertyTemplate<int>>();
        case eKindBool:
        case eKindAction:
            return KNew<KPropertyTemplate<bool>>();
        case eKindFloat:
        case eKindDouble:
            return KNew<KPropertyTemplate<double>>();
        case eKindCharPtr:
            return KNew<KPropertyTemplate<const char*>>();
        case eKindString:
            return KNew<KPropertyTemplate<KString>>();
        case eKindTime:
            return KNew<KPropertyTemplate<KTime>>();
        case eKindObject:
            return KNew<KPropertyTemplate<KObject*>>();
        case eKindReference:
            return KNew<KPropertyTemplate<KProperty*>>();
        case eKindVector3D:
            return KNew<KPropertyTemplate<KgeTVector>>();
        case eKindColorRGB:
            return KNew<KPropertyTemplate<KgeRGBVector>>();
        case eKindColorRGBA:
            return KNew<KPropertyTemplate<KgeRGBAVector>>();
        default:
            return KNew<KProperty>(kind);
    }
}

}  // namespace

KProperty* KObject::CreateProperty(const char* name, const KDataType* type, int kind,
                                   uint32_t definitionFlags) {
    // A data type overrides the kind argument, even when the type maps to eKindUnknown.
    if (type) kind = KProperty::KindFromDataType(type);
    if (kind < 0 || kind >= eKindCount) kind = eKindUnknown;
    KProperty* property = MakeProperty(kind);
    if (!property) return nullptr;
    property->SetValueKind(kind);
    property->mDef.mDataType = type;
    property->mDef.mFlags = definitionFlags;
    // Properties without a data type are never animatable, whatever definitionFlags held.
    if (!type) property->SetDefinitionFlag(ePropertyAnimatable, false);
    property->mOwnedByObject = true;
    // The name is copied into memory the property owns. If that copy or the listing fails, the
    // half-built property is deleted and nothing stays listed.
    if (!property->InitCopy(name, nullptr) || !AddProperty(property)) {
        KDelete(property);
        return nullptr;
    }
    return property;
}

bool KObject::Notify(int code, KPlug* sender, void* arg1, void* arg2) {
    return Dispatch(code, sender, arg1, arg2);
}
