#pragma once
// The scene-object layer of the object model.
//
// KFbxObject is the base of every scene object (node, material, texture,
// video, deformer, pose, generic node ...): it has a name in the name space of
// its kind ("Model::Cube"), a list of property handles, the SDK manager that
// made it and a user word. Its properties live in a companion properties object
// derived from KFbxPropertyHandler; a KFbxPropertyRef is the object-level view
// of one of them.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "model/kobject.h"
#include "model/kplug.h"
#include "model/kproperty.h"

class KDataType;
class KFbxObject;
class KFbxSdkManager;

// A plug of the scene layer.
class NVX_API KFbxPlug : public KPlug {
    KCLASS_DECLARE(KFbxPlug)

  public:
    KFbxPlug() = default;
};

// The object-level handle of one property: the property (or null), the owning
// object and a name used while there is no property.
class NVX_API KFbxPropertyRef {
  public:
    // The public property types, each with the name used in files.
    enum EType { eUNIDENTIFIED, eBOOL, eREAL, eCOLOR, eINTEGER, eVECTOR, eENUM, eTYPE_COUNT };
    // "Unidentified", "Bool", "Real", "Color", "Integer", "Vector", "Enum";
    // null outside the enumeration.
    static const char* GetTypeName(int type);
    // Exact comparison; an unknown name gives eUNIDENTIFIED.
    static EType GetTypeFromName(const char* name);

    KFbxPropertyRef() = default;
    KFbxPropertyRef(KFbxObject* object, KProperty* property, const char* fallbackName = nullptr);
    // Leaves the owning object's handle list.
    ~KFbxPropertyRef();
    KFbxPropertyRef(const KFbxPropertyRef&) = delete;
    KFbxPropertyRef& operator=(const KFbxPropertyRef&) = delete;

    void Set(KFbxObject* object, KProperty* property, const char* fallbackName = nullptr);
    KProperty* GetProperty() const { return mProperty; }
    KFbxObject* GetObject() const { return mObject; }
    // The property's name, else the fallback name, else "".
    const char* GetName() const;
    // The public type of the property's value kind.
    EType GetType() const;

    // Reads give 0 / false without a property or for kinds that do not convert.
    double GetDouble() const;
    int GetInt() const;
    bool GetBool() const;
    // Writes return false when refused; each write, when done, is reported to
    // the owning object's PropertyChanged hook.
    bool SetDouble(double value);
    bool SetInt(int value);
    bool SetBool(bool value);
    // Three components of a Vector3D, ColorRGB or ColorRGBA property (the last
    // gets 1.0 as its fourth component).
    bool Set3(double x, double y, double z);
    bool Get3(double out[3]) const;

  private:
    friend class KFbxObject;
    bool Changed(bool done);

    KProperty* mProperty = nullptr;
    KFbxObject* mObject = nullptr;
    const char* mFallbackName = nullptr;
};

// The companion properties object of a scene object: a KObject that lists the
// properties and knows the scene object it serves.
class NVX_API KFbxPropertyHandler : public KObject {
    KCLASS_DECLARE(KFbxPropertyHandler)

  public:
    explicit KFbxPropertyHandler(KFbxObject* object = nullptr) : mFbxObject(object) {}
    KFbxObject* GetFbxObject() const { return mFbxObject; }
    void SetFbxObject(KFbxObject* object) { mFbxObject = object; }
    // The scene object's name.
    KString GetObjectName() const override;

    // Makes a dynamic property: the animatable flag is set when requested (and
    // kept only with a data type), the user-defined flag likewise.
    KProperty* CreateProperty(const char* name, const KDataType* type, int kind, bool animatable,
                              bool userDefined = false);
    // By data type name; an unknown name gives a property of kind 0.
    KProperty* CreateProperty(const char* name, const char* typeName, bool animatable,
                              bool userDefined = false);

  private:
    KFbxObject* mFbxObject;
};

class NVX_API KFbxObject : public KFbxPlug {
    KCLASS_DECLARE(KFbxObject)

  public:
    explicit KFbxObject(KFbxSdkManager* manager = nullptr);
    ~KFbxObject() override;

    // The kind number of the scene class; it selects the name-space prefix.
    virtual int GetObjectKind() const { return 0; }
    // "Model::" for 1, "Texture::" 2, "Material::" 3, "Video::" 4 and 5,
    // "Constraint::" 6, 8 and 13, "MarkerSet::" 7, "Pose::" 9 and 11, "" for 10,
    // "ControlSetPlug::" 12; null (no prefix) for any other kind.
    static const char* GetNameSpacePrefix(int kind);
    const char* GetNameSpacePrefix() const { return GetNameSpacePrefix(GetObjectKind()); }

    // Stores the kind's prefix followed by name when withPrefix is set, else
    // name unchanged. A null name counts as "".
    void SetName(const char* name, bool withPrefix = true);
    const char* GetName() const { return mName.Buffer(); }
    // The name without prefix: the part after the kind's prefix, or else after
    // the first "::", or else the whole name.
    KString GetNameOnly() const;

    // Handles: adding ignores null and handles already listed, then calls
    // PropertyAdded. The object does not own handles added this way.
    void AddPropertyRef(KFbxPropertyRef* ref);
    int GetPropertyRefCount() const { return mRefs.GetCount(); }
    KFbxPropertyRef* GetPropertyRef(int index) const;
    KFbxPropertyRef* FindPropertyRef(const KProperty* property) const;
    // The first handle whose name equals name exactly; null when none does.
    KFbxPropertyRef* FindProperty(const char* name) const;

    // Makes a dynamic property in the properties object and an owned handle
    // for it. Null without a properties object or when memory runs out.
    KFbxPropertyRef* CreateProperty(const char* name, const KDataType* type, int kind,
                                    bool animatable, bool userDefined);

    KFbxPropertyHandler* GetPropertyHandler() const { return mHandler; }
    KFbxSdkManager* GetFbxSdkManager() const { return mManager; }
    intptr_t GetUserData() const { return mUserData; }
    void SetUserData(intptr_t data) { mUserData = data; }

    // Hooks for subclasses: a handle was added; a value was written through one.
    virtual void PropertyAdded(KFbxPropertyRef*) {}
    virtual void PropertyChanged(KFbxPropertyRef*) {}

  protected:
    // Subclasses make their properties object and announce it here; an owned
    // one is destroyed with this object, one that is not must live at least as
    // long as this object (a member of the subclass does).
    void SetPropertyHandler(KFbxPropertyHandler* handler, bool owned = false);

  private:
    friend class KFbxPropertyRef;
    struct RefEntry {
        KFbxPropertyRef* mRef;
        bool mOwned;
    };
    int IndexOf(const KFbxPropertyRef* ref) const;
    void DetachRef(KFbxPropertyRef* ref);

    KString mName;
    KBlockArrayOf<RefEntry> mRefs{16};
    KFbxSdkManager* mManager;
    intptr_t mUserData = 0;
    KFbxPropertyHandler* mHandler = nullptr;
    bool mHandlerOwned = false;
};

// Interface of registries that take entries tagged with an interface identifier.
class NVX_API IRegister {
  public:
    virtual ~IRegister() = default;
    virtual bool Register(uint32_t interfaceId, IKObject* entry) = 0;
    virtual bool Unregister(IKObject* entry) = 0;
};

// The process-wide object registry, made on first use. It accepts only
// registrations carrying kObjectRegistryId; new entries go to the front.
class NVX_API KFbxObjectManager : public ICallback, public IRegister {
  public:
    static constexpr uint32_t kObjectRegistryId = 0x4B4F524Du;
    static KFbxObjectManager& Get();

    bool Register(uint32_t interfaceId, IKObject* entry) override;
    bool Unregister(IKObject* entry) override;
    int GetCount() const { return mEntries.GetCount(); }
    IKObject* GetAt(int index) const;

  private:
    KFbxObjectManager() = default;
    KBlockArrayOf<IKObject*> mEntries{16};
};
