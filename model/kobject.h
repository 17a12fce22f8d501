#pragma once
// KObject: a plug that owns an ordered list of properties and receives their
// notifications through its notification entry.
//
// Properties declared as members of an object are listed but not owned;
// properties made by CreateProperty are owned and destroyed with the object
// (or when removed). The list order is the order of addition, which is also
// the order in which properties are written to files.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "model/kplug.h"

class KDataType;
class KProperty;

class NVX_API KObject : public KPlug {
    KCLASS_DECLARE(KObject)

  public:
    explicit KObject(KObject* owner = nullptr);
    ~KObject() override;

    // Sends ePropertyAdding, appends, sends ePropertyAdded. False for null, for
    // a property already listed or when memory runs out. The property's owner
    // becomes this object.
    bool AddProperty(KProperty* property);
    // Sends ePropertyRemoving, removes, sends ePropertyRemoved; a property made
    // by CreateProperty is then destroyed. False when it is not listed.
    bool RemoveProperty(KProperty* property);

    int GetPropertyCount() const { return mProperties.GetCount(); }
    // Null outside 0..count-1.
    KProperty* GetProperty(int index) const;
    // The first property, in order of addition, whose name equals name.
    KProperty* FindProperty(const char* name) const;

    // Makes, lists and owns a property. With a data type the value kind is
    // derived from it (and kind is ignored); without one, kind is used (0 when
    // out of range). definitionFlags are set on the new property; the animatable
    // flag is kept only with a data type. Null when memory runs out.
    KProperty* CreateProperty(const char* name, const KDataType* type, int kind,
                              uint32_t definitionFlags = 0);

    // The name shown for this object where a property refers to it.
    virtual KString GetObjectName() const { return KString(); }

    // Passes every notification on from this object (to its owner or its
    // callbacks) with the original sender; subclasses override to react.
    bool Notify(int code, KPlug* sender, void* arg1, void* arg2) override;

  private:
    friend class KProperty;
    // Silent removal, used by a property being destroyed.
    void DetachProperty(KProperty* property);
    int IndexOf(const KProperty* property) const;

    KBlockArrayOf<KProperty*> mProperties{16};
};
