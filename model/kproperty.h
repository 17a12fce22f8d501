#pragma once
// KProperty: a named, typed value that belongs to an owner object and is also a
// plug (it can be connected). A property carries a definition record (name,
// label, value kind, data type, flags, limits, enumeration labels), state flags
// and one stored value whose storage is fixed by its value kind when the
// property is made. KPropertyTemplate<T> adds typed access routed through an
// optional getter and setter of the owner.
//
// Every kind has safe storage: a conversion or a typed access that does not fit
// the property's storage is refused and changes nothing.
#include <cstdint>
#include <type_traits>

#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "base/kstringlist.h"
#include "base/ktime.h"
#include "model/kobject.h"
#include "model/kplug.h"

class KDataType;

// Value kinds; the numbers are stored and their names are written in files.
enum EPropertyKind {
    eKindUnknown = 0,
    eKindInt = 1,
    eKindBool = 2,
    eKindFloat = 3,
    eKindDouble = 4,
    eKindCharPtr = 5,
    eKindEnum = 6,
    eKindTime = 7,
    eKindString = 8,
    eKindObject = 9,
    eKindEvent = 10,
    eKindStringList = 11,
    eKindVector4 = 12,
    eKindVector3D = 13,
    eKindColorRGB = 14,
    eKindColorRGBA = 15,
    eKindAction = 16,
    eKindReference = 17,
    eKindCount = 18
};

// "unknown", "int", ... for kinds 0..17; null for others.
NVX_API const char* KPropertyKindGetName(int kind);
// The kind of that name (exact comparison); 0 ("unknown") for an unknown name.
NVX_API int KPropertyKindFromName(const char* name);

// Definition flags.
enum EPropertyDefinitionFlag : uint32_t {
    ePropertyNotifyAdd = 1,     // passed to the owner's notifications when added
    ePropertyAnimatable = 2,    // has a data type
    ePropertyObjectList = 8,    // an object reference admitting several objects
    ePropertyUserDefined = 64,  // a user property
    ePropertyEnumFunction = 512,
};

// State flags; changing one sends ePropertyStateChanged.
enum EPropertyStateFlag : uint32_t {
    ePropertyStateObjectRef = 1,
    ePropertyStateAnimated = 8,
    ePropertyStateTransient = 16,  // never written to files
    ePropertyStateOwnSetter = 32,
};

// How a kind's value is stored.
enum class EPropertyStore : uint8_t { eNone, eInt32, eByte, eDouble, eText, eTime, eVector, eLink };
NVX_API EPropertyStore KPropertyKindGetStore(int kind);

// One stored value. Text kinds own a copy of their text; the link kinds
// (object and reference) keep their value as a connection of the property and
// carry the linked plug here only while it is read or written.
class NVX_API KPropertyValue {
  public:
    explicit KPropertyValue(int kind = eKindUnknown);
    KPropertyValue(const KPropertyValue& other);
    KPropertyValue& operator=(const KPropertyValue& other);
    ~KPropertyValue();

    EPropertyStore GetStore() const { return mStore; }
    // Text of the text kinds; "" otherwise.
    const char* GetText() const;
    // False when memory runs out (or the store is not text).
    bool SetText(const char* text);
    // Exchanges the contents of two values; allocates nothing.
    void Swap(KPropertyValue& other);

    union {
        int32_t mInt;
        uint8_t mByte;
        double mDouble;
        int64_t mTime;
        double mVector[4];
        KPlug* mLink;
    };

  private:
    EPropertyStore mStore;
    KString* mText = nullptr;
};

using KEnumLabelFn = const char* (*)(int index);
using KGenericFn = void (*)();

struct NVX_API KPropertyDef {
    uint32_t mFlags = 0;
    const char* mName = "";
    char* mLabel = nullptr;  // owned
    const KDataType* mDataType = nullptr;
    KGenericFn mGetter = nullptr;
    KGenericFn mSetter = nullptr;
    double mMinimum = 0.0;
    double mMaximum = 0.0;
    int32_t mKind = eKindUnknown;
    KStringList* mEnumList = nullptr;  // owned, made on demand
    KEnumLabelFn mEnumLabelFn = nullptr;
};

class NVX_API KProperty : public KPlug {
    KCLASS_DECLARE(KProperty)

  public:
    explicit KProperty(int kind = eKindUnknown);
    ~KProperty() override;

    // Names the property and sets its owner. The name is not copied: it must
    // outlive the property (declared properties use literals).
    void Init(const char* name, KObject* owner);
    // Same, keeping a copy of the name.
    bool InitCopy(const char* name, KObject* owner);
    // Makes this an object reference admitting objects of class cls: it accepts
    // sources only.
    void InitObjectReference(const KClassInfo* cls, bool severalObjects = false);

    const char* GetName() const { return mDef.mName; }
    const char* GetLabel() const { return mDef.mLabel; }
    // An empty or null text clears the label.
    void SetLabel(const char* label);

    int GetValueKind() const { return mDef.mKind; }
    // Changes the kind among those stored the same way (int and enum; bool and
    // action; float and double; charptr and string; the four vector kinds).
    // False, and nothing changes, for a kind stored otherwise.
    bool SetValueKind(int kind, KEnumLabelFn labels = nullptr);
    const KDataType* GetDataType() const { return mDef.mDataType; }
    // The data type, or for a property without one, the type of its kind
    // (4 "Number", 7 "Time", 12 "Vector4", 13 "Vector", 14 "Color",
    // 15 "ColorAndAlpha"), else null.
    const KDataType* GetDataTypeOrKindType() const;
    // The kind of a data type: "Action" 16, "Bool" 2, "Integer" 1, "Color" 14,
    // "ColorAndAlpha" 15, "Enum" 6, else by family: Time 7, Number 4, Vector 13,
    // Vector4 12; 0 for null or other types.
    static int KindFromDataType(const KDataType* type);
    static const KDataType* DataTypeFromKind(int kind);

    uint32_t GetDefinitionFlags() const { return mDef.mFlags; }
    bool HasDefinitionFlag(uint32_t flag) const { return (mDef.mFlags & flag) == flag; }
    void SetDefinitionFlag(uint32_t flag, bool on);
    uint32_t GetFlags() const { return mStateFlags; }
    bool GetFlag(uint32_t flag) const { return (mStateFlags & flag) == flag; }
    // Sends ePropertyStateChanged when the flags change.
    void SetFlag(uint32_t flag, bool on);
    bool IsAnimatable() const { return HasDefinitionFlag(ePropertyAnimatable); }
    bool IsAnimated() const { return GetFlag(ePropertyStateAnimated); }
    bool IsUserDefined() const { return HasDefinitionFlag(ePropertyUserDefined); }
    bool IsNumeric() const;
    bool IsVector() const;

    double GetMinimum() const { return mDef.mMinimum; }
    double GetMaximum() const { return mDef.mMaximum; }
    // Sends ePropertyStateChanged unless both limits are unchanged.
    void SetLimits(double minimum, double maximum);

    // Conversions; an unsupported kind gives 0, false, 0.0, "?" or a refusal.
    int GetValueAsInt();
    bool GetValueAsBool();
    double GetValueAsDouble();
    bool SetValueFromInt(int value);
    bool SetValueFromBool(bool value);
    bool SetValueFromDouble(double value);
    KString GetValueAsString();
    bool SetValueFromString(const char* text);
    // Components of a vector kind (the fourth as stored); false otherwise.
    bool GetValueAsVector(double out[4]);
    // Sets a vector kind; 13 and 14 keep their fourth component at 1.0.
    bool SetValueFromVector(const double value[4]);
    // The plug a link kind (object, reference) is connected to, or null.
    KPlug* GetLinked() const;

    const char* GetEnumLabel(int index);
    // The enumeration list; an empty one is made when create is set.
    KStringList* GetEnumList(bool create);

    // The stored value, read through the getter when there is one.
    const KPropertyValue& Read();
    // Writes a value of this property's storage: sends ePropertyValueChanging
    // (arg1 the new value, arg2 the stored one), hands it to the setter or
    // stores it, then sends ePropertyValueChanged. A value that is refused
    // (wrong storage, a text that cannot be copied, a link that is not
    // accepted) is refused before anything is sent or changed, so the two
    // notifications always come as a pair.
    bool Write(const KPropertyValue& value);
    // Stores a value directly: no setter, no notification. A refused value
    // leaves the stored value and every connection as they were.
    bool Store(const KPropertyValue& value);
    const KPropertyValue& GetStoredValue() const { return mValue; }

  protected:
    // Typed subclasses route reads and writes through the owner's accessors.
    virtual void PullFromGetter() {}
    // True when a setter took the value.
    virtual bool PushToSetter(const KPropertyValue&) { return false; }
    // Whether PushToSetter will take a value.
    virtual bool HasSetter() const { return false; }

    KPropertyDef mDef;

  private:
    friend class KObject;
    bool IsStoreKind(int kind) const;
    // Everything in a store that can refuse: copies value into staged and, for
    // a link, asks whether the connection is accepted. Changes nothing.
    bool PrepareStore(const KPropertyValue& value, KPropertyValue& staged);
    // Makes a prepared value the stored one. Fails only when memory runs out
    // for a new connection, and then changes nothing.
    bool CommitStore(KPropertyValue& staged);

    uint32_t mStateFlags = 0;
    KPropertyValue mValue;
    char* mOwnedName = nullptr;
    bool mOwnedByObject = false;  // made by KObject::CreateProperty
};

// ---- Typed access ----

// Maps a value type to its kind and moves it in and out of a KPropertyValue.
template <class T, class Enable = void>
struct KPropertyTraits;

template <>
struct KPropertyTraits<bool> {
    static constexpr int kKind = eKindBool;
    static void Put(KPropertyValue& v, bool x) { v.mByte = x ? 1 : 0; }
    static bool Take(const KPropertyValue& v) { return v.mByte != 0; }
};
template <>
struct KPropertyTraits<int> {
    static constexpr int kKind = eKindInt;
    static void Put(KPropertyValue& v, int x) { v.mInt = x; }
    static int Take(const KPropertyValue& v) { return v.mInt; }
};
template <class E>
struct KPropertyTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr int kKind = eKindEnum;
    static void Put(KPropertyValue& v, E x) { v.mInt = static_cast<int32_t>(x); }
    static E Take(const KPropertyValue& v) { return static_cast<E>(v.mInt); }
};
template <>
struct KPropertyTraits<double> {
    static constexpr int kKind = eKindDouble;
    static void Put(KPropertyValue& v, double x) { v.mDouble = x; }
    static double Take(const KPropertyValue& v) { return v.mDouble; }
};
// The text is copied; the pointer read back stays valid until the next write.
template <>
struct KPropertyTraits<const char*> {
    static constexpr int kKind = eKindCharPtr;
    static void Put(KPropertyValue& v, const char* x) { v.SetText(x); }
    static const char* Take(const KPropertyValue& v) { return v.GetText(); }
};
template <>
struct KPropertyTraits<KString> {
    static constexpr int kKind = eKindString;
    static void Put(KPropertyValue& v, const KString& x) { v.SetText(x.Buffer()); }
    static KString Take(const KPropertyValue& v) { return KString(v.GetText()); }
};
template <>
struct KPropertyTraits<KTime> {
    static constexpr int kKind = eKindTime;
    static void Put(KPropertyValue& v, KTime x) { v.mTime = x.Get(); }
    static KTime Take(const KPropertyValue& v) { return KTime(v.mTime); }
};
template <>
struct KPropertyTraits<KObject*> {
    static constexpr int kKind = eKindObject;
    static void Put(KPropertyValue& v, KObject* x) { v.mLink = x; }
    static KObject* Take(const KPropertyValue& v) {
        return v.mLink && v.mLink->IsA(&KObject::ClassInfo) ? static_cast<KObject*>(v.mLink)
                                                            : nullptr;
    }
};
template <>
struct KPropertyTraits<KProperty*> {
    static constexpr int kKind = eKindReference;
    static void Put(KPropertyValue& v, KProperty* x) { v.mLink = x; }
    static KProperty* Take(const KPropertyValue& v) {
        return v.mLink && v.mLink->IsA(&KProperty::ClassInfo) ? static_cast<KProperty*>(v.mLink)
                                                              : nullptr;
    }
};

// Vectors and colours: three-component kinds keep a fourth component of 1.0.
template <>
struct KPropertyTraits<KgeTVector> {
    static constexpr int kKind = eKindVector3D;
    static void Put(KPropertyValue& v, const KgeTVector& x) {
        for (int i = 0; i < 3; ++i) v.mVector[i] = x.mData[i];
        v.mVector[3] = 1.0;
    }
    static KgeTVector Take(const KPropertyValue& v) {
        return KgeTVector(v.mVector[0], v.mVector[1], v.mVector[2], 1.0);
    }
};
template <>
struct KPropertyTraits<KgeRGBVector> {
    static constexpr int kKind = eKindColorRGB;
    static void Put(KPropertyValue& v, const KgeRGBVector& x) {
        for (int i = 0; i < 3; ++i) v.mVector[i] = x.mData[i];
        v.mVector[3] = 1.0;
    }
    static KgeRGBVector Take(const KPropertyValue& v) {
        return KgeRGBVector(v.mVector[0], v.mVector[1], v.mVector[2]);
    }
};
template <>
struct KPropertyTraits<KgeRGBAVector> {
    static constexpr int kKind = eKindColorRGBA;
    static void Put(KPropertyValue& v, const KgeRGBAVector& x) {
        for (int i = 0; i < 4; ++i) v.mVector[i] = x.mData[i];
    }
    static KgeRGBAVector Take(const KPropertyValue& v) {
        return KgeRGBAVector(v.mVector[0], v.mVector[1], v.mVector[2], v.mVector[3]);
    }
};

template <class T>
class KPropertyTemplate : public KProperty {
  public:
    using Traits = KPropertyTraits<T>;
    using Getter = T (*)(KObject* owner);
    using Setter = void (*)(KObject* owner, T value);

    KPropertyTemplate() : KProperty(Traits::kKind) {}

    void Init(const char* name, KObject* owner, Setter setter = nullptr, Getter getter = nullptr) {
        KProperty::Init(name, owner);
        mDef.mSetter = reinterpret_cast<KGenericFn>(setter);
        mDef.mGetter = reinterpret_cast<KGenericFn>(getter);
    }

    // Through the getter when there is one (its result is stored too).
    T Get() { return Traits::Take(Read()); }
    // Notifies, hands the value to the setter (or stores it), notifies.
    bool Set(T value) {
        KPropertyValue v(GetValueKind());
        Traits::Put(v, value);
        return Write(v);
    }
    // Direct access to the stored value: no accessor, no notification.
    T GetStored() const { return Traits::Take(GetStoredValue()); }
    void SetStored(T value) {
        KPropertyValue v(GetValueKind());
        Traits::Put(v, value);
        Store(v);
    }

  protected:
    void PullFromGetter() override {
        if (!mDef.mGetter || !GetOwner()) return;
        SetStored(reinterpret_cast<Getter>(mDef.mGetter)(GetOwner()));
    }
    bool HasSetter() const override { return mDef.mSetter && GetOwner(); }
    bool PushToSetter(const KPropertyValue& value) override {
        if (!HasSetter()) return false;
        reinterpret_cast<Setter>(mDef.mSetter)(GetOwner(), Traits::Take(value));
        return true;
    }
};
