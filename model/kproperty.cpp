/*
 * Describes property values and the properties that hold them. Each value kind has a name and a
 * storage class, and kinds that share a storage class convert into one another. KPropertyValue
 * holds a block of four doubles together with the other scalar fields, plus an optional heap
 * KString used only by text storage. KProperty joins a definition (kind, data type, flags, limits,
 * label, enum labels) to one current value. Read first pulls from a getter; for link storage it
 * then takes the first source connection as the value. Write checks the new value through
 * PrepareStore, sends ePropertyValueChanging, commits through CommitStore and sends
 * ePropertyValueChanged. Link values are kept as source connections rather than as stored
 * pointers. The typed getters and setters all go through Read and Write.
 */
#include "model/kproperty.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/kalloc.h"
#include "model/kdatatype.h"

KCLASS_IMPLEMENT(KProperty, KPlug)

namespace {

// Indexed by kind. KPropertyKindFromName compares names exactly and case-sensitively.
const char* const kKindNames[eKindCount] = {
    "unknown",  "int",      "bool",     "float",     "double", "charptr",
    "enum",     "KTime",    "KString",  "object",    "event",  "stringlist",
    "Vector4D", "Vector3D", "ColorRGB", "ColorRGBA", "Action", "Reference"};

// Returns a copy that the caller frees with KFree, or null when allocation fails; text must not be
// null.
char* CopyText(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(KMalloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

// Truncation toward zero that stays defined for every double.
int ClampToInt(double d) {
    // NaN gives 0 and out-of-range values saturate. For example, 3e9 gives 2147483647 and -2.7
    // truncates to -2.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

// Decimal text to int, saturating instead of overflowing.
int TextToInt(const char* text) {
    // strtoll reads only the leading decimal part, so "12abc" gives 12, text with no digits gives
    // 0, and "99999999999" saturates to 2147483647.
    long long v = strtoll(text, nullptr, 10);
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483648LL) return -2147483647 - 1;
    return static_cast<int>(v);
}

// These kinds share int conversion; bool and action keep their value in the byte field.
bool IsIntegerKind(int kind) {
    return kind == eKindInt || kind == eKindBool || kind == eKindEnum || kind == eKindAction;
}

}  // namespace

const char* KPropertyKindGetName(int kind) {
    return kind >= 0 && kind < eKindCount ? kKindNames[kind] : nullptr;
}

int KPropertyKindFromName(const char* name) {
    if (!name) return eKindUnknown;
    for (int k = 0; k < eKindCount; ++k)
        if (strcmp(kKindNames[k], name) == 0) return k;
    return eKindUnknown;
}

// Kinds with storage eNone (unknown, event, stringlist and anything out of range) can never be
// written, because Write and PrepareStore refuse eNone.
EPropertyStore KPropertyKindGetStore(int kind) {
    switch (kind) {
        case eKindInt:
        case eKindEnum:
            return EPropertyStore::eInt32;
        case eKindBool:
        case eKindAction:
            return EPropertyStore::eByte;
        case eKindFloat:
        case eKindDouble:
            return EPropertyStore::eDouble;
        case eKindCharPtr:
        case eKindString:
            return EPropertyStore::eText;
        case eKindTime:
            return EPropertyStore::eTime;
        case eKindVector4:
        case eKindVector3D:
        case eKindColorRGB:
        case eKindColorRGBA:
            return EPropertyStore::eVector;
        case eKindObject:
        case eKindReference:
            return EPropertyStore::eLink;
        default:
            return EPropertyStore::eNone;
    }
}

// ---- KPropertyValue ----

KPropertyValue::KPropertyValue(int kind)
    : mVector{0, 0, 0, 0}, mStore(KPropertyKindGetStore(kind)) {
    // The three-component kinds and Vector4D keep a fourth component of 1.0.
    if (kind == eKindVector4 || kind == eKindVector3D || kind == eKindColorRGB) mVector[3] = 1.0;
    // A link value starts out pointing at nothing.
    if (mStore == EPropertyStore::eLink) mLink = nullptr;
}

KPropertyValue::KPropertyValue(const KPropertyValue& other) : mVector{0, 0, 0, 0} {
    // Starting as eNone makes the assignment below always adopt the other value's storage class.
    mStore = EPropertyStore::eNone;
    *this = other;
}

// Copies the vector block in every case, then deep-copies the text when the storage is text.
KPropertyValue& KPropertyValue::operator=(const KPropertyValue& other) {
    if (this == &other) return *this;
    memcpy(mVector, other.mVector, sizeof(mVector));
    // A change of storage class drops any text held under the old class.
    if (mStore != other.mStore) {
        KDelete(mText);
        mText = nullptr;
        mStore = other.mStore;
    }
    if (mStore == EPropertyStore::eText) SetText(other.GetText());
    return *this;
}

KPropertyValue::~KPropertyValue() {
    KDelete(mText);
}

// A value with no text yet reads as an empty string, never as null.
const char* KPropertyValue::GetText() const {
    return mText ? mText->Buffer() : "";
}

// Text is refused for other storage classes, and null is taken as empty. If the KString is invalid
// after assignment, it is reset to empty and false is returned.
bool KPropertyValue::SetText(const char* text) {
    if (mStore != EPropertyStore::eText) return false;
    if (!text) text = "";
    if (!mText) mText = KNew<KString>();
    if (!mText) return false;
    *mText = text;
    if (mText->IsValid()) return true;
    *mText = "";
    return false;
}

// Text is exchanged by pointer, not copied. After CommitStore swaps, the old value sits in the
// staged copy and is freed with it.
void KPropertyValue::Swap(KPropertyValue& other) {
    double vector[4];
    memcpy(vector, mVector, sizeof(vector));
    memcpy(mVector, other.mVector, sizeof(vector));
    memcpy(other.mVector, vector, sizeof(vector));
    std::swap(mStore, other.mStore);
    std::swap(mText, other.mText);
}

// ---- KProperty ----

KProperty::KProperty(int kind) : mValue(kind) {
    // Kinds out of range become eKindUnknown; the value itself was already set up from the
    // unclamped kind.
    mDef.mKind = kind >= 0 && kind < eKindCount ? kind : eKindUnknown;
}

KProperty::~KProperty() {
    // Marking the property as destroying first means the detach and the teardown in the base
    // destructors send nothing.
    SetPlugFlag(ePlugDestroying, true);
    if (GetOwner()) GetOwner()->DetachProperty(this);
    KFree(mDef.mLabel);
    KFree(mOwnedName);
    KDelete(mDef.mEnumList);
}

void KProperty::Init(const char* name, KObject* owner) {
    mDef.mName = name ? name : "";
    SetOwner(owner);
}

// The old owned name is freed only after the new copy succeeds, so a failure leaves the name as it
// was.
bool KProperty::InitCopy(const char* name, KObject* owner) {
    char* copy = CopyText(name ? name : "");
    if (!copy) return false;
    KFree(mOwnedName);
    mOwnedName = copy;
    Init(copy, owner);
    return true;
}

// The property accepts only sources of class cls and no destinations. Clearing ePlugSkipOther
// means the linked object's own acceptance is asked too.
void KProperty::InitObjectReference(const KClassInfo* cls, bool severalObjects) {
    SetFilter(KPlugFilter(cls));
    SetPlugFlag(ePlugAcceptSrc, true);
    SetPlugFlag(ePlugAcceptDst | ePlugSkipOther, false);
    mStateFlags |= ePropertyStateObjectRef;
    SetDefinitionFlag(ePropertyObjectList, severalObjects);
}

void KProperty::SetLabel(const char* label) {
    // An empty label is stored as null. The copy is made before the old label is freed, so passing
    // the current label works.
    char* copy = label && *label ? CopyText(label) : nullptr;
    KFree(mDef.mLabel);
    mDef.mLabel = copy;
}

bool KProperty::SetValueKind(int kind, KEnumLabelFn labels) {
    if (kind < 0 || kind >= eKindCount) return false;
    // The kind may change only within one storage class: int to enum passes, while int to double
    // is refused.
    if (KPropertyKindGetStore(kind) != mValue.GetStore()) return false;
    mDef.mKind = kind;
    if (labels) {
        mDef.mEnumLabelFn = labels;
        mDef.mFlags |= ePropertyEnumFunction;
    }
    return true;
}

// Exact types are tried first and then the base family, so a type derived from the number type
// yields eKindDouble.
int KProperty::KindFromDataType(const KDataType* type) {
    if (!type) return eKindUnknown;
    if (type == KDataTypeAction::Get()) return eKindAction;
    if (type == KDataTypeBool::Get()) return eKindBool;
    if (type == KDataTypeInteger::Get()) return eKindInt;
    if (type == KDataTypeColor::Get()) return eKindColorRGB;
    if (type == KDataTypeColorAndAlpha::Get()) return eKindColorRGBA;
    if (type == KDataTypeEnum::Get()) return eKindEnum;
    const KDataType* family = type->GetBaseType();
    if (family == KDataTypeTime::Get()) return eKindTime;
    if (family == KDataTypeNumber::Get()) return eKindDouble;
    if (family == KDataTypeVector::Get()) return eKindVector3D;
    if (family == KDataTypeVector4::Get()) return eKindVector4;
    return eKindUnknown;
}

// This is the reverse mapping only for kinds that have a data type; any other kind gives null.
const KDataType* KProperty::DataTypeFromKind(int kind) {
    switch (kind) {
        case eKindDouble:
            return KDataTypeNumber::Get();
        case eKindTime:
            return KDataTypeTime::Get();
        case eKindVector4:
            return KDataTypeVector4::Get();
        case eKindVector3D:
            return KDataTypeVector::Get();
        case eKindColorRGB:
            return KDataTypeColor::Get();
        case eKindColorRGBA:
            return KDataTypeColorAndAlpha::Get();
        default:
            return nullptr;
    }
}

const KDataType* KProperty::GetDataTypeOrKindType() const {
    return mDef.mDataType ? mDef.mDataType : DataTypeFromKind(mDef.mKind);
}

void KProperty::SetDefinitionFlag(uint32_t flag, bool on) {
    mDef.mFlags = on ? (mDef.mFlags | flag) : (mDef.mFlags & ~flag);
}

// The state-changed notification is sent only when a flag actually changes.
void KProperty::SetFlag(uint32_t flag, bool on) {
    uint32_t flags = on ? (mStateFlags | flag) : (mStateFlags & ~flag);
    if (flags == mStateFlags) return;
    mStateFlags = flags;
    Emit(ePropertyStateChanged);
}

bool KProperty::IsNumeric() const {
    int k = mDef.mKind;
    return IsIntegerKind(k) || k == eKindFloat || k == eKindDouble;
}

bool KProperty::IsVector() const {
    return mValue.GetStore() == EPropertyStore::eVector;
}

void KProperty::SetLimits(double minimum, double maximum) {
    // Setting the same limits again sends nothing.
    if (minimum == mDef.mMinimum && maximum == mDef.mMaximum) return;
    mDef.mMinimum = minimum;
    mDef.mMaximum = maximum;
    Emit(ePropertyStateChanged);
}

// ---- Reading and writing ----

KPlug* KProperty::GetLinked() const {
    // A link value is always the first source connection.
    return GetSrc(0);
}

// Calls PullFromGetter before returning the value, then refreshes a link value from the current
// connection.
const KPropertyValue& KProperty::Read() {
    PullFromGetter();
    if (mValue.GetStore() == EPropertyStore::eLink) mValue.mLink = GetLinked();
    return mValue;
}

// Checks a new value into staged without touching mValue or the connections.
bool KProperty::PrepareStore(const KPropertyValue& value, KPropertyValue& staged) {
    if (value.GetStore() != mValue.GetStore() || value.GetStore() == EPropertyStore::eNone)
        return false;
    staged = value;
    if (staged.GetStore() == EPropertyStore::eText)
        return strcmp(staged.GetText(), value.GetText()) == 0;
    if (staged.GetStore() != EPropertyStore::eLink) return true;
    KPlug* target = staged.mLink;
    // Clearing the link, or keeping the sole current link, needs no approval. Any other target
    // must pass the filter and CanConnectSrc, which asks both owners.
    if (!target || (GetSrcCount() == 1 && GetSrc(0) == target)) return true;
    return GetFilter().Accepts(target) && CanConnectSrc(target);
}

bool KProperty::CommitStore(KPropertyValue& staged) {
    if (staged.GetStore() != EPropertyStore::eLink) {
        mValue.Swap(staged);
        return true;
    }
    // The new connection is recorded before the old ones are undone, so that
    // a failure leaves the old link in place.
    KPlug* target = staged.mLink;
    // LinkSrc succeeds at once for a target already connected. For example, with sources {A, B}
    // and target A, only B is disconnected afterwards.
    if (target && !LinkSrc(target)) return false;
    for (int i = GetSrcCount() - 1; i >= 0; --i)
        if (GetSrc(i) != target) DisconnectSrc(GetSrc(i));
    return true;
}

bool KProperty::Store(const KPropertyValue& value) {
    KPropertyValue staged;
    return PrepareStore(value, staged) && CommitStore(staged);
}

bool KProperty::Write(const KPropertyValue& value) {
    if (value.GetStore() != mValue.GetStore() || value.GetStore() == EPropertyStore::eNone)
        return false;
    auto* newValue = const_cast<KPropertyValue*>(&value);
    // With a setter the value goes straight to PushToSetter without PrepareStore, and the write
    // always reports success.
    if (HasSetter()) {
        Emit(ePropertyValueChanging, newValue, &mValue);
        PushToSetter(value);
        Emit(ePropertyValueChanged);
        return true;
    }
    KPropertyValue staged;
    if (!PrepareStore(value, staged)) return false;
    // arg1 carries the incoming value and arg2 the current one, so receivers can compare them
    // before anything changes.
    Emit(ePropertyValueChanging, newValue, &mValue);
    // Only running out of memory for a new connection can still fail here; the
    // value is then unchanged, and the change is closed all the same.
    bool stored = CommitStore(staged);
    Emit(ePropertyValueChanged);
    return stored;
}

// Kinds that are not integer kinds read as 0.
int KProperty::GetValueAsInt() {
    switch (mDef.mKind) {
        case eKindInt:
        case eKindEnum:
            return Read().mInt;
        case eKindBool:
        case eKindAction:
            return Read().mByte;
        default:
            return 0;
    }
}

double KProperty::GetValueAsDouble() {
    // Integer kinds go through the int path, so a true bool reads as 1.0.
    if (IsIntegerKind(mDef.mKind)) return GetValueAsInt();
    if (mDef.mKind == eKindFloat || mDef.mKind == eKindDouble) return Read().mDouble;
    return 0.0;
}

bool KProperty::GetValueAsBool() {
    return GetValueAsDouble() != 0.0;
}

bool KProperty::SetValueFromInt(int value) {
    // The value is built in the storage of the current kind; bool and action keep only 0 or 1.
    KPropertyValue v(mDef.mKind);
    switch (mDef.mKind) {
        case eKindInt:
        case eKindEnum:
            v.mInt = value;
            break;
        case eKindBool:
        case eKindAction:
            v.mByte = value != 0;
            break;
        case eKindFloat:
        case eKindDouble:
            v.mDouble = value;
            break;
        default:
            return false;
    }
    return Write(v);
}

bool KProperty::SetValueFromBool(bool value) {
    return SetValueFromInt(value ? 1 : 0);
}

bool KProperty::SetValueFromDouble(double value) {
    // Integer kinds take the truncated and saturated value. For example, 2.9 stores 2 in an int
    // property and true in a bool property.
    if (IsIntegerKind(mDef.mKind)) return SetValueFromInt(ClampToInt(value));
    if (mDef.mKind != eKindFloat && mDef.mKind != eKindDouble) return false;
    KPropertyValue v(mDef.mKind);
    v.mDouble = value;
    return Write(v);
}

bool KProperty::GetValueAsVector(double out[4]) {
    if (!out || !IsVector()) return false;
    memcpy(out, Read().mVector, sizeof(double) * 4);
    return true;
}

bool KProperty::SetValueFromVector(const double value[4]) {
    if (!value || !IsVector()) return false;
    KPropertyValue v(mDef.mKind);
    memcpy(v.mVector, value, sizeof(double) * 4);
    // The fourth component of three-component kinds is always kept at 1.0, whatever the caller
    // passed.
    if (mDef.mKind == eKindVector3D || mDef.mKind == eKindColorRGB) v.mVector[3] = 1.0;
    return Write(v);
}

KString KProperty::GetValueAsString() {
    switch (mDef.mKind) {
        case eKindInt:
            return KString(GetValueAsInt());
        case eKindBool:
        case eKindAction:
            return KString(GetValueAsInt() ? "True" : "False");
        case eKindFloat:
        case eKindDouble:
            return KString(GetValueAsDouble());
        case eKindCharPtr:
        case eKindString:
            return KString(Read().GetText());
        case eKindEnum: {
            const char* label = GetEnumLabel(GetValueAsInt());
            return KString(label ? label : "");
        }
        case eKindTime: {
            char buffer[KTIME_STRING_SIZE];
            return KString(KTime(Read().mTime).GetTimeString(buffer, sizeof(buffer)));
        }
        case eKindObject: {
            KObject* object = KPropertyTraits<KObject*>::Take(Read());
            if (object) return object->GetObjectName();
            return KString(HasDefinitionFlag(ePropertyObjectList) ? "ObjectList!" : "Object!");
        }
        case eKindVector3D: {
            const double* v = Read().mVector;
            return KString::Format("{%f,%f,%f}", v[0], v[1], v[2]);
        }
        case eKindVector4:
        case eKindColorRGB:
        case eKindColorRGBA: {
            const double* v = Read().mVector;
            // ColorRGB always prints a fourth component of 1.0.
            double w = mDef.mKind == eKindColorRGB ? 1.0 : v[3];
            return KString::Format("{%f,%f,%f,%f}", v[0], v[1], v[2], w);
        }
        default:
            return KString("?");
    }
}

// Only int, bool, float, double, text and time kinds can be parsed; the others return false
// without writing.
bool KProperty::SetValueFromString(const char* text) {
    if (!text) return false;
    KPropertyValue v(mDef.mKind);
    switch (mDef.mKind) {
        case eKindInt:
            v.mInt = TextToInt(text);
            break;
        case eKindBool:
            // Only the exact lowercase words "true" and "false" are accepted.
            if (strcmp(text, "true") != 0 && strcmp(text, "false") != 0) return false;
            v.mByte = text[0] == 't';
            break;
        case eKindFloat:
        case eKindDouble:
            v.mDouble = atof(text);
            break;
        case eKindCharPtr:
        case eKindString:
            if (!v.SetText(text)) return false;
            break;
        case eKindTime: {
            // The text is parsed onto a copy of the current time value and written only if parsing
            // succeeds.
            KTime t(Read().mTime);
            if (!t.SetTimeString(text)) return false;
            v.mTime = t.Get();
            break;
        }
        default:
            return false;
    }
    return Write(v);
}

// ---- Enumerations ----

const char* KProperty::GetEnumLabel(int index) {
    // The label function serves properties that are not user defined; user-defined ones read their
    // own list, and out-of-range indexes give null.
    if (!IsUserDefined() && mDef.mEnumLabelFn) return mDef.mEnumLabelFn(index);
    if (mDef.mEnumList && index >= 0 && index < mDef.mEnumList->GetCount())
        return mDef.mEnumList->GetStringAt(index);
    return nullptr;
}

KStringList* KProperty::GetEnumList(bool create) {
    // The list is created only on request; the property owns it and deletes it in its destructor.
    if (!mDef.mEnumList && create) mDef.mEnumList = KNew<KStringList>();
    return mDef.mEnumList;
}
