/*
 * Describes the built-in value types of properties and keeps them in one name-sorted registry.
 * Each type's constructor registers it, so building the single KDataTypeBuiltins object fills the
 * registry. Base families are built first and record themselves, and the leaves then pass them as
 * their base. Number, the brace-enclosed component families and Time each reset, parse and print
 * raw value memory, and every text writer uses one decimal count read from the settings. Find and
 * every Get go through Builtins(), so the types exist whenever they are first asked for.
 */
#include "model/kdatatype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/kconfig.h"
#include "base/ktime.h"

namespace {

// Sorted by name; filled while the built-in types are constructed.
constinit const KDataType* gRegistry[KDataType::kRegistrySize] = {};
constinit int gRegistryCount = 0;

// Insertion sort: the new type walks down from the end, shifting each entry whose name compares
// greater one slot up. With "Bool" and "Color" listed, inserting "Action" shifts both and lands at
// index 0. Find's binary search relies on this order and on both sides comparing with strcmp.
void Register(const KDataType* type) {
    // A full registry refuses further types rather than writing past its end.
    if (gRegistryCount >= KDataType::kRegistrySize) return;
    int i = gRegistryCount++;
    while (i > 0 && strcmp(gRegistry[i - 1]->GetName(), type->GetName()) > 0) {
        gRegistry[i] = gRegistry[i - 1];
        --i;
    }
    gRegistry[i] = type;
}

// Label arrays handed to KDataTypeLabels; each count given with one must not exceed its length.
const char* const kXyz[] = {"x", "y", "z"};
const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kRgb[] = {"r", "g", "b"};
const char* const kRgba[] = {"r", "g", "b", "a"};
const char* const kUv[] = {"U", "V"};
const char* const kHsb[] = {"H", "S", "B"};

// Only checks that there is room for the terminator; a size of 1 passes and the writers leave an
// empty string.
bool Fits(char* buffer, int size) {
    return buffer && size >= 1;
}

// The base families, recorded as they are constructed so that the leaves built
// after them can name their family.
constinit const KDataType* gNumber = nullptr;
constinit const KDataType* gVector = nullptr;
constinit const KDataType* gVector4 = nullptr;
constinit const KDataType* gMatrix = nullptr;

// name is the family's own name: the type is the family itself (no base).
const KDataType* FamilyOf(const char* name, const char* family, const KDataType** slot) {
    // The slot is read while the leaf is being built, so its family must already have stored
    // itself there; were it still null, the constructor would turn the null base into this and the
    // leaf would become a family of its own.
    return strcmp(name, family) == 0 ? nullptr : *slot;
}

}  // namespace

// Examples of the clamp: "25" gives 17, "-3" gives 0, text strtol cannot read gives 0, and a
// missing setting keeps 2.
int KDataTypeGetDecimals() {
    static const int decimals = [] {
        char text[64];
        long n = 2;
        if (KGetApplicationSetting("NumericField", "Decimal", text, sizeof(text)))
            n = strtol(text, nullptr, 10);
        // A precision outside what a double carries would only print noise (or,
        // negative, an invalid format).
        return static_cast<int>(n < 0 ? 0 : (n > 17 ? 17 : n));
    }();
    return decimals;
}

// Register runs inside the root constructor and reads only the name, which is already stored at
// this point.
KDataType::KDataType(uint32_t size, uint32_t componentCount, const char* name,
                     const KDataType* base)
    : mSize(size), mComponentCount(componentCount), mName(name), mBaseType(base ? base : this) {
    Register(this);
}

bool KDataType::Reset(void*) const {
    return false;
}
bool KDataType::Parse(void*, const char*) const {
    return false;
}
bool KDataType::ToString(const void*, char*, int) const {
    return false;
}
const char* KDataType::GetComponentLabel(int) const {
    return nullptr;
}

// ---- Number ----

KDataTypeNumber::KDataTypeNumber(const char* name)
    : KDataType(sizeof(double), 1, name, FamilyOf(name, "Number", &gNumber)) {
    if (GetBaseType() == this) gNumber = this;
}

bool KDataTypeNumber::Reset(void* value) const {
    if (!value) return false;
    *static_cast<double*>(value) = 0.0;
    return true;
}

// atof returns 0.0 for text that does not start with a number, so any non-null text is accepted
// and stored.
bool KDataTypeNumber::Parse(void* value, const char* text) const {
    if (!value || !text) return false;
    *static_cast<double*>(value) = atof(text);
    return true;
}

bool KDataTypeNumber::ToString(const void* value, char* buffer, int size) const {
    if (!Fits(buffer, size) || !value) return false;
    snprintf(buffer, size, "%.*f", KDataTypeGetDecimals(), *static_cast<const double*>(value));
    return true;
}

// ---- Brace-enclosed families ----

KDataTypeComponents::KDataTypeComponents(uint32_t count, const char* name, const KDataType* base,
                                         KDataTypeLabels labels)
    : KDataType(count * sizeof(double), count, name, base), mLabels(labels) {}

bool KDataTypeComponents::Reset(void* value) const {
    if (!value) return false;
    double* v = static_cast<double*>(value);
    for (uint32_t i = 0; i < GetComponentCount(); ++i) v[i] = 0.0;
    return true;
}

// Expects "{", then one number per component split by commas, then "}". strtod skips leading
// whitespace, so "{1, 2, 3}" reads while "{1 ,2,3}" fails at the space. Components are stored as
// they are read, and text after the closing brace is not checked.
bool KDataTypeComponents::Parse(void* value, const char* text) const {
    if (!value || !text || *text != '{') return false;
    double* v = static_cast<double*>(value);
    const char* p = text + 1;
    uint32_t count = GetComponentCount();
    for (uint32_t i = 0; i < count; ++i) {
        char* end = nullptr;
        double d = strtod(p, &end);
        if (end == p) return false;
        v[i] = d;
        if (*end != (i + 1 < count ? ',' : '}')) return false;
        p = end + 1;
    }
    return true;
}

bool KDataTypeComponents::ToString(const void* value, char* buffer, int size) const {
    if (!Fits(buffer, size) || !value) return false;
    const double* v = static_cast<const double*>(value);
    int decimals = KDataTypeGetDecimals();
    int used = 0;
    buffer[0] = '\0';
    // snprintf returns the length it wanted, so used can pass size-1; the loop then stops and the
    // closing brace is left out. Example: size 8, 2 decimals, {1,2,3}: "{1.00" uses 5, ",2.00"
    // fits only ",2", used becomes 10, and the buffer holds "{1.00,2". The answer is still true.
    for (uint32_t i = 0; i < GetComponentCount() && used < size - 1; ++i) {
        int n = snprintf(buffer + used, size - used, "%s%.*f", i ? "," : "{", decimals, v[i]);
        if (n < 0) break;
        used += n;
    }
    if (used < size - 1) snprintf(buffer + used, size - used, "}");
    return true;
}

// A leaf may have fewer labels than components: Translation UV has three components and two
// labels, so index 2 answers "?". Matrix passes no labels and answers null for every index.
const char* KDataTypeComponents::GetComponentLabel(int index) const {
    if (!mLabels.mLabels) return nullptr;
    return index >= 0 && index < mLabels.mCount ? mLabels.mLabels[index] : "?";
}

// A leaf that gives no labels gets x, y, z here, as Vector4 leaves get x, y, z, w.
KDataTypeVector::KDataTypeVector(const char* name, KDataTypeLabels labels)
    : KDataTypeComponents(3, name, FamilyOf(name, "Vector", &gVector),
                          labels.mLabels ? labels : KDataTypeLabels{kXyz, 3}) {
    if (GetBaseType() == this) gVector = this;
}

KDataTypeVector4::KDataTypeVector4(const char* name, KDataTypeLabels labels)
    : KDataTypeComponents(4, name, FamilyOf(name, "Vector4", &gVector4),
                          labels.mLabels ? labels : KDataTypeLabels{kXyzw, 4}) {
    if (GetBaseType() == this) gVector4 = this;
}

KDataTypeMatrix::KDataTypeMatrix(const char* name)
    : KDataTypeComponents(16, name, FamilyOf(name, "Matrix", &gMatrix), {}) {
    if (GetBaseType() == this) gMatrix = this;
}

// ---- Time ----

KDataTypeTime::KDataTypeTime() : KDataType(sizeof(KTime), 0, "Time", nullptr) {}

bool KDataTypeTime::Reset(void* value) const {
    if (!value) return false;
    *static_cast<KTime*>(value) = KTime(0);
    return true;
}

bool KDataTypeTime::Parse(void* value, const char* text) const {
    if (!value || !text) return false;
    static_cast<KTime*>(value)->SetTimeString(text);
    return true;
}

bool KDataTypeTime::ToString(const void* value, char* buffer, int size) const {
    if (!Fits(buffer, size) || !value) return false;
    static_cast<const KTime*>(value)->GetTimeString(buffer, static_cast<size_t>(size));
    return true;
}

// Time has no components, so every index answers "?" rather than null.
const char* KDataTypeTime::GetComponentLabel(int) const {
    return "?";
}

// ---- The built-in set ----

#define KDATATYPE_LEAVES(X)                                                    \
    X(KDataTypeReal, KDataTypeNumber, ("Real"))                                \
    X(KDataTypeInteger, KDataTypeNumber, ("Integer"))                          \
    X(KDataTypeAction, KDataTypeNumber, ("Action"))                            \
    X(KDataTypeIntensity, KDataTypeNumber, ("Intensity"))                      \
    X(KDataTypeConeAngle, KDataTypeNumber, ("Cone angle"))                     \
    X(KDataTypeFog, KDataTypeNumber, ("Fog"))                                  \
    X(KDataTypeShape, KDataTypeNumber, ("Shape"))                              \
    X(KDataTypeFieldOfView, KDataTypeNumber, ("FieldOfView"))                  \
    X(KDataTypeFieldOfViewX, KDataTypeNumber, ("FieldOfViewX"))                \
    X(KDataTypeFieldOfViewY, KDataTypeNumber, ("FieldOfViewY"))                \
    X(KDataTypeOpticalCenterX, KDataTypeNumber, ("OpticalCenterX"))            \
    X(KDataTypeOpticalCenterY, KDataTypeNumber, ("OpticalCenterY"))            \
    X(KDataTypeRoll, KDataTypeNumber, ("Roll"))                                \
    X(KDataTypeCameraIndex, KDataTypeNumber, ("Camera Index"))                 \
    X(KDataTypeTimeWarp, KDataTypeNumber, ("TimeWarp"))                        \
    X(KDataTypeVisibility, KDataTypeNumber, ("Visibility"))                    \
    X(KDataTypeBool, KDataTypeNumber, ("Bool"))                                \
    X(KDataTypeEnum, KDataTypeNumber, ("Enum"))                                \
    X(KDataTypeOcclusion, KDataTypeNumber, ("Occlusion"))                      \
    X(KDataTypeWeight, KDataTypeNumber, ("Weight"))                            \
    X(KDataTypeIKReachTranslation, KDataTypeNumber, ("IK Reach Translation"))  \
    X(KDataTypeIKReachRotation, KDataTypeNumber, ("IK Reach Rotation"))        \
    X(KDataTypeColor, KDataTypeVector, ("Color", {kRgb, 3}))                   \
    X(KDataTypeTranslationUV, KDataTypeVector, ("Translation UV", {kUv, 2}))   \
    X(KDataTypeScalingUV, KDataTypeVector, ("Scaling UV", {kUv, 2}))           \
    X(KDataTypeColorHSB, KDataTypeVector, ("ColorHSB", {kHsb, 3}))             \
    X(KDataTypeTranslation, KDataTypeVector, ("Translation"))                  \
    X(KDataTypeScaling, KDataTypeVector, ("Scaling"))                          \
    X(KDataTypeRotation, KDataTypeVector, ("Rotation"))                        \
    X(KDataTypeLclTranslation, KDataTypeVector, ("Lcl Translation"))           \
    X(KDataTypeLclScaling, KDataTypeVector, ("Lcl Scaling"))                   \
    X(KDataTypeLclRotation, KDataTypeVector, ("Lcl Rotation"))                 \
    X(KDataTypeOrientation, KDataTypeVector, ("Orientation"))                  \
    X(KDataTypeLookAt, KDataTypeVector, ("Look at"))                           \
    X(KDataTypeColorAndAlpha, KDataTypeVector4, ("ColorAndAlpha", {kRgba, 4})) \
    X(KDataTypeQuaternion, KDataTypeVector4, ("Quaternion"))                   \
    X(KDataTypeLclQuaternion, KDataTypeVector4, ("Lcl Quaternion"))            \
    X(KDataTypeMatrixTranslation, KDataTypeMatrix, ("Matrix Translation"))     \
    X(KDataTypeMatrixScaling, KDataTypeMatrix, ("Matrix Scaling"))             \
    X(KDataTypeMatrixRotation, KDataTypeMatrix, ("Matrix Rotation"))           \
    X(KDataTypeMatrixTransformation, KDataTypeMatrix, ("Matrix Transformation"))

// Each entry of the leaf list names the class, its family and the parenthesised constructor
// arguments. The list is expanded for the constructors, the builtins members and the Get
// functions, so one entry here covers all three.
#define KDATATYPE_DEFINE_CTOR(Class, Family, Args) \
    Class::Class() : Family Args {}
KDATATYPE_LEAVES(KDATATYPE_DEFINE_CTOR)

// Every built-in type, constructed (and so registered) once, base families
// first so that the leaves find them.
struct KDataTypeBuiltins {
    // Members are constructed in declaration order, so the five families exist and have stored
    // their pointers before any leaf asks FamilyOf. The 5 families and 41 leaves take 46 of the
    // kRegistrySize slots.
    KDataTypeNumber number;
    KDataTypeVector vector;
    KDataTypeVector4 vector4;
    KDataTypeTime time;
    KDataTypeMatrix matrix;
#define KDATATYPE_MEMBER(Class, Family, Args) Class m##Class;
    KDATATYPE_LEAVES(KDATATYPE_MEMBER)
#undef KDATATYPE_MEMBER
};

namespace {

// Never destroyed: types stay valid until the very end of the process, even for
// objects destroyed by other static destructors.
KDataTypeBuiltins& Builtins() {
    // Placement new into static storage registers no destructor, so pointers from Get and Find
    // stay valid during static destruction. The pointer is initialised once, on the first call.
    alignas(KDataTypeBuiltins) static unsigned char storage[sizeof(KDataTypeBuiltins)];
    static KDataTypeBuiltins* builtins = new (storage) KDataTypeBuiltins;
    return *builtins;
}

// Builds the registry while the program loads.
[[maybe_unused]] const KDataTypeBuiltins& gLoaded = Builtins();

}  // namespace

const KDataTypeNumber* KDataTypeNumber::Get() {
    return &Builtins().number;
}
const KDataTypeVector* KDataTypeVector::Get() {
    return &Builtins().vector;
}
const KDataTypeVector4* KDataTypeVector4::Get() {
    return &Builtins().vector4;
}
const KDataTypeTime* KDataTypeTime::Get() {
    return &Builtins().time;
}
const KDataTypeMatrix* KDataTypeMatrix::Get() {
    return &Builtins().matrix;
}

#define KDATATYPE_DEFINE_GET(Class, Family, Args) \
    const Class* Class::Get() {                   \
        return &Builtins().m##Class;              \
    }
KDATATYPE_LEAVES(KDATATYPE_DEFINE_GET)

const KDataType* KDataType::Find(const char* name) {
    if (!name) return nullptr;
    // "Trigger" is answered before the search because no type registers under that name.
    if (strcmp(name, "Trigger") == 0) return KDataTypeAction::Get();
    // Builds the types, and with them the registry, even when Find runs during another file's
    // static initialisation, before gLoaded is set.
    Builtins();
    // Binary search in the strcmp order Register keeps. A name that differs only in case or
    // spacing, such as "camera index", finds nothing.
    int lo = 0;
    int hi = gRegistryCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = strcmp(name, gRegistry[mid]->GetName());
        if (c == 0) return gRegistry[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}
