// Property blocks of the FBX 6 reader, the object index and the number reads
// shared by its parts.
#include <cstring>

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6internal.h"
#include "model/kdatatype.h"
#include "model/kfbxobject.h"
#include "model/kobject.h"
#include "model/kproperty.h"
#include "scene/kfbxkeptfield.h"

// ---- Number reads ----

double KFbxReadNumber(KFbx& fbx) {
    switch (fbx.FieldGetValueType()) {
        case 'I':
            return fbx.FieldReadInt();
        case 'L':
            return static_cast<double>(fbx.FieldReadInt64());
        case 'C':
            return fbx.FieldReadChar();
        default:
            return fbx.FieldReadDouble();
    }
}

int KFbxReadInteger(KFbx& fbx) {
    switch (fbx.FieldGetValueType()) {
        case 'D':
        case 'F': {
            double d = fbx.FieldReadDouble();
            if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
            return static_cast<int>(d);
        }
        case 'L':
            return static_cast<int>(fbx.FieldReadInt64());
        case 'C':
            return fbx.FieldReadChar();
        default:
            return fbx.FieldReadInt();
    }
}

namespace {

// Reads up to n of the remaining values: runs of the wanted type (and ASCII
// text) through the leading-run forms, other values one at a time. Answers
// the number read.
template <class T, class ReadRun, class ReadOne>
int ReadRuns(KFbx& fbx, T* out, int n, ReadRun readRun, ReadOne readOne) {
    int done = 0;
    while (done < n && fbx.FieldGetRemainingValueCount() > 0) {
        const int got = readRun(out + done, n - done);
        if (got > 0)
            done += got;
        else
            out[done++] = readOne();
    }
    return done;
}

}  // namespace

int KFbxReadDoubles(KFbx& fbx, double* out, int n) {
    return ReadRuns(
        fbx, out, n, [&](double* p, int k) { return fbx.FieldReadDoubleRun(p, k); },
        [&] { return KFbxReadNumber(fbx); });
}

int KFbxReadInts(KFbx& fbx, int* out, int n) {
    return ReadRuns(
        fbx, out, n, [&](int* p, int k) { return fbx.FieldReadIntRun(p, k); },
        [&] { return KFbxReadInteger(fbx); });
}

bool KFbxEnterBlock(KFbx& fbx, const char* name) {
    if (!fbx.FieldReadBegin(name)) return false;
    if (fbx.FieldReadBlockBegin()) return true;
    fbx.FieldReadEnd();
    return false;
}

void KFbxLeaveBlock(KFbx& fbx) {
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
}

bool KFbxReadDoubleArray(KFbx& fbx, KBlockArrayOf<double>& out) {
    const int remaining = fbx.FieldGetRemainingValueCount();
    if (!out.SetCount(remaining)) return false;
    return out.SetCount(remaining > 0 ? KFbxReadDoubles(fbx, &out[0], remaining) : 0);
}

bool KFbxReadIntArray(KFbx& fbx, KBlockArrayOf<int>& out) {
    const int remaining = fbx.FieldGetRemainingValueCount();
    if (!out.SetCount(remaining)) return false;
    return out.SetCount(remaining > 0 ? KFbxReadInts(fbx, &out[0], remaining) : 0);
}

// ---- Object index ----

namespace {

uint32_t HashName(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KMalloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

KFbxReaderObjectIndex::~KFbxReaderObjectIndex() {
    Clear();
}

void KFbxReaderObjectIndex::Clear() {
    for (KFbxReadObject& o : mObjects) KFree(o.mFullName);
    mObjects.Clear();
    mBuckets.Clear();
}

bool KFbxReaderObjectIndex::Grow() {
    int size = mBuckets.GetCount() ? mBuckets.GetCount() * 2 : 1024;
    KBlockArrayOf<int32_t> buckets(size);
    if (!buckets.SetCount(size)) return false;
    const uint32_t mask = static_cast<uint32_t>(size - 1);
    for (int i = 0; i < mObjects.GetCount(); ++i) {
        uint32_t slot = HashName(mObjects[i].mFullName) & mask;
        while (buckets[static_cast<int>(slot)] != 0) slot = (slot + 1) & mask;
        buckets[static_cast<int>(slot)] = i + 1;
    }
    mBuckets.Raw() = std::move(buckets.Raw());
    return true;
}

bool KFbxReaderObjectIndex::Add(const char* fullName, const KFbxReadObject& object) {
    if ((mObjects.GetCount() + 1) * 2 > mBuckets.GetCount() && !Grow()) return false;
    KFbxReadObject entry = object;
    entry.mFullName = CopyText(fullName);
    if (!entry.mFullName) return false;
    if (mObjects.Add(entry) < 0) {
        KFree(entry.mFullName);
        return false;
    }
    const uint32_t mask = static_cast<uint32_t>(mBuckets.GetCount() - 1);
    uint32_t slot = HashName(fullName) & mask;
    while (mBuckets[static_cast<int>(slot)] != 0) slot = (slot + 1) & mask;
    mBuckets[static_cast<int>(slot)] = mObjects.GetCount();
    return true;
}

KFbxReadObject* KFbxReaderObjectIndex::Find(const char* fullName) {
    if (!fullName || mBuckets.GetCount() == 0) return nullptr;
    const uint32_t mask = static_cast<uint32_t>(mBuckets.GetCount() - 1);
    // Probing finds names in the order they were added, so the first object
    // of a repeated name is the one found.
    for (uint32_t slot = HashName(fullName) & mask;; slot = (slot + 1) & mask) {
        int32_t i = mBuckets[static_cast<int>(slot)];
        if (i == 0) return nullptr;
        if (std::strcmp(mObjects[i - 1].mFullName, fullName) == 0) return &mObjects[i - 1];
    }
}

// ---- Properties60 ----

void KFbxReadPropertyValue(KFbx& fbx, KProperty& property, int kind) {
    switch (kind) {
        case eKindInt:
        case eKindEnum:
            property.SetValueFromInt(KFbxReadInteger(fbx));
            break;
        case eKindBool:
        case eKindAction:
            property.SetValueFromBool(KFbxReadInteger(fbx) != 0);
            break;
        case eKindFloat:
        case eKindDouble:
            property.SetValueFromDouble(KFbxReadNumber(fbx));
            break;
        case eKindCharPtr:
        case eKindString:
            property.SetValueFromString(fbx.FieldReadString());
            break;
        case eKindTime: {
            KPropertyValue value(eKindTime);
            value.mTime = fbx.FieldReadTime().Get();
            property.Write(value);
            break;
        }
        case eKindVector3D:
        case eKindColorRGB:
        case eKindColorRGBA: {
            double v[4] = {0.0, 0.0, 0.0, 1.0};
            const int n = kind == eKindColorRGBA ? 4 : 3;
            for (int i = 0; i < n; ++i) v[i] = KFbxReadNumber(fbx);
            property.SetValueFromVector(v);
            break;
        }
        default:
            break;  // no value form: the value is left as it is
    }
}

namespace {

// The properties of one owner by name, for the records of one block: a small
// hash table of each name's first property, so that a block of n records
// costs n look-ups rather than n scans. Owners with more properties than the
// table holds are scanned instead.
class KPropertyTable {
  public:
    explicit KPropertyTable(KObject* owner) : mOwner(owner) {
        for (int16_t& slot : mSlots) slot = 0;
        mUsable = owner && owner->GetPropertyCount() <= kSlots / 2;
        for (int i = 0; mUsable && i < owner->GetPropertyCount(); ++i) Add(i);
    }
    // The first property of that name, or null.
    KProperty* Find(const char* name) const {
        if (!mOwner) return nullptr;
        if (!mUsable) return mOwner->FindProperty(name);
        for (uint32_t at = Hash(name);; at = (at + 1) % kSlots) {
            if (mSlots[at] == 0) return nullptr;
            KProperty* p = mOwner->GetProperty(mSlots[at] - 1);
            if (std::strcmp(p->GetName(), name) == 0) return p;
        }
    }
    // The owner's last property was just made: it joins the table.
    void Appended() {
        const int count = mOwner->GetPropertyCount();
        if (mUsable && count > kSlots / 2) mUsable = false;
        if (mUsable) Add(count - 1);
    }

  private:
    static constexpr int kSlots = 256;
    static uint32_t Hash(const char* name) { return HashName(name) % kSlots; }
    void Add(int index) {
        const char* name = mOwner->GetProperty(index)->GetName();
        for (uint32_t at = Hash(name);; at = (at + 1) % kSlots) {
            if (mSlots[at] == 0) {
                mSlots[at] = static_cast<int16_t>(index + 1);
                return;
            }
            // A later property of a name already held is never the one found.
            if (std::strcmp(mOwner->GetProperty(mSlots[at] - 1)->GetName(), name) == 0) return;
        }
    }
    KObject* mOwner;
    bool mUsable;
    int16_t mSlots[kSlots];
};

struct KPropertyOwners {
    KObject& mOwner;
    KFbxObject* mObject;
    KPropertyTable mFirst;  // the attribute's properties, looked up first
    KPropertyTable mOwn;
    KFbxKeptFieldList* mUnknown;  // records of unknown types kept whole, when given
};

KProperty* FindOrCreate(KPropertyOwners& o, const char* name, const KDataType* type, int kind,
                        bool animatable, bool user) {
    if (KProperty* p = o.mFirst.Find(name)) return p;
    if (KProperty* p = o.mOwn.Find(name)) return p;
    KProperty* made = nullptr;
    if (o.mObject && o.mObject->GetPropertyHandler() == &o.mOwner) {
        KFbxPropertyRef* ref = o.mObject->CreateProperty(name, type, kind, animatable, user);
        made = ref ? ref->GetProperty() : nullptr;
    } else {
        uint32_t flags = (animatable ? uint32_t{ePropertyAnimatable} : 0u) |
                         (user ? uint32_t{ePropertyUserDefined} : 0u);
        made = o.mOwner.CreateProperty(name, type, kind, flags);
    }
    if (made) o.mOwn.Appended();
    return made;
}

// One Property record: name, type name, flags, value(s), then for user
// properties the enumeration list or the limits.
void ReadPropertyRecord(KFbx& fbx, KPropertyOwners& owners) {
    KString name = fbx.FieldReadString();
    KString typeName = fbx.FieldReadString();
    KString flags = fbx.FieldReadString();
    if (name.IsEmpty()) return;
    const bool animatable = flags.Find('A') >= 0;
    const bool user = flags.Find('U') >= 0;
    const KDataType* type = animatable ? KDataType::Find(typeName) : nullptr;
    const int kind =
        animatable ? KProperty::KindFromDataType(type) : KPropertyKindFromName(typeName);
    if (kind == eKindUnknown && owners.mUnknown && !owners.mFirst.Find(name) &&
        !owners.mOwn.Find(name)) {
        // A property of no kind could hold no value: the record is kept as read.
        KFbxKeptField* kept = owners.mUnknown->Add("Property");
        if (kept && kept->AddString(name) && kept->AddString(typeName) && kept->AddString(flags))
            KFbxKeepValues(fbx, *kept);
        return;
    }
    KProperty* property = FindOrCreate(owners, name, type, kind, animatable, user);
    if (!property) return;
    KFbxReadPropertyValue(fbx, *property, property->GetValueKind());
    if (flags.Find('+') >= 0) property->SetFlag(ePropertyStateAnimated, true);
    if (!user) return;
    if (type && std::strcmp(type->GetName(), "Enum") == 0) {
        if (KStringList* list = property->GetEnumList(true)) list->SetText(fbx.FieldReadString());
    } else if (fbx.FieldGetRemainingValueCount() >= 2) {
        double minimum = KFbxReadNumber(fbx);
        double maximum = KFbxReadNumber(fbx);
        property->SetLimits(minimum, maximum);
    }
}

// A block without Property records: each field is the property of its name.
void ReadPropertyFields(KFbx& fbx, KObject& owner, KObject* first) {
    for (int i = 0; i < fbx.FieldGetCount(); ++i) {
        KString name = fbx.FieldGetName(i);
        KProperty* property = first ? first->FindProperty(name) : nullptr;
        if (!property) property = owner.FindProperty(name);
        if (!property || !fbx.FieldReadBegin(name)) continue;
        KFbxReadPropertyValue(fbx, *property, property->GetValueKind());
        fbx.FieldReadEnd();
    }
}

}  // namespace

namespace {

// The older form (files of the version 5 layout): a Properties block whose
// Version is at least 100, holding one field per property named after it
// with only its value. Properties the object does not have are skipped: the
// form does not say their type.
bool ReadOlderProperties(KFbx& fbx, KObject& owner, KObject* first) {
    if (!fbx.FieldReadBegin("Properties")) return true;
    if (!fbx.FieldReadBlockBegin()) {
        fbx.FieldReadEnd();
        return fbx.GetError().GetLastErrorID() < 0;
    }
    if (fbx.FieldReadI("Version", 0) >= 100) ReadPropertyFields(fbx, owner, first);
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    return true;
}

}  // namespace

bool KFbxReadProperties60(KFbx& fbx, KObject& owner, KFbxObject* object, KObject* first,
                          KFbxKeptFieldList* unknown) {
    if (!fbx.FieldReadBegin("Properties60")) return ReadOlderProperties(fbx, owner, first);
    if (!fbx.FieldReadBlockBegin()) {
        fbx.FieldReadEnd();
        return fbx.GetError().GetLastErrorID() < 0;
    }
    const int count = fbx.FieldGetInstanceCount("Property");
    if (count == 0) ReadPropertyFields(fbx, owner, first);
    KPropertyOwners owners{owner, object, KPropertyTable(first), KPropertyTable(&owner), unknown};
    for (int i = 0; i < count && fbx.FieldReadBegin("Property"); ++i) {
        ReadPropertyRecord(fbx, owners);
        fbx.FieldReadEnd();
    }
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    return true;
}
