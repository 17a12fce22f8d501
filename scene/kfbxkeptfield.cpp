/*
 * Stores file fields without interpreting them. A list owns its fields through pointers, and each
 * field owns its values and a nested list of children. String and raw values are heap copies with
 * a trailing NUL, freed in the field's destructor.
 */
#include "scene/kfbxkeptfield.h"

#include <cstring>

#include "base/kalloc.h"

// List ----------------------------------------------------------------------

KFbxKeptFieldList::~KFbxKeptFieldList() {
    Clear();
}

KFbxKeptField* KFbxKeptFieldList::Get(int index) const {
    KFbxKeptField* const* field = mFields.GetAt(index);
    return field ? *field : nullptr;
}

KFbxKeptField* KFbxKeptFieldList::Add(const char* name) {
    // Room is reserved before allocating, so the append after a successful allocation cannot fail
    // and leak the field.
    if (!mFields.MakeRoom(1)) return nullptr;
    KFbxKeptField* field = KNew<KFbxKeptField>(name);
    if (field) mFields.Add(field);  // room was made: cannot fail
    return field;
}

void KFbxKeptFieldList::RemoveAt(int index) {
    KFbxKeptField* field = Get(index);
    // Get validates the index, so an out-of-range index removes nothing.
    if (!field) return;
    mFields.RemoveAt(index);
    KDelete(field);
}

void KFbxKeptFieldList::Clear() {
    for (KFbxKeptField* field : mFields) KDelete(field);
    mFields.Free();
}

// Field ---------------------------------------------------------------------

KFbxKeptField::KFbxKeptField(const char* name) : mName(name ? name : "") {}

KFbxKeptField::~KFbxKeptField() {
    for (Value& v : mValues) KFree(v.mBytes);
}

namespace {

// Zeroes every member, so the members a type does not use are still defined.
KFbxKeptField::Value Plain(char type) {
    KFbxKeptField::Value v;
    v.mType = type;
    v.mInteger = 0;
    v.mDouble = 0.0;
    v.mBytes = nullptr;
    v.mSize = 0;
    return v;
}

}  // namespace

bool KFbxKeptField::AddChar(char value) {
    Value v = Plain(eCHAR);
    v.mInteger = value;
    return mValues.Add(v) >= 0;
}

bool KFbxKeptField::AddInt(int value) {
    Value v = Plain(eINT);
    v.mInteger = value;
    return mValues.Add(v) >= 0;
}

bool KFbxKeptField::AddInt64(int64_t value) {
    Value v = Plain(eINT64);
    v.mInteger = value;
    return mValues.Add(v) >= 0;
}

bool KFbxKeptField::AddDouble(double value) {
    Value v = Plain(eDOUBLE);
    v.mDouble = value;
    return mValues.Add(v) >= 0;
}

bool KFbxKeptField::AddString(const char* value) {
    if (!value) value = "";
    const size_t n = std::strlen(value);
    // mSize is an int, so strings of INT32_MAX bytes or more are refused; the NUL is not counted
    // in mSize.
    return n < size_t(INT32_MAX) && AddBytes(eSTRING, value, int(n));
}

bool KFbxKeptField::AddRaw(const void* data, int size) {
    // Null data is accepted only with size 0, which stores an empty value.
    return size >= 0 && (data || size == 0) && AddBytes(eRAW, data, size);
}

bool KFbxKeptField::AddBytes(char type, const void* data, int size) {
    Value v = Plain(type);
    // Allocates one extra byte for the NUL, raw data included; size 0 allocates just that byte.
    v.mBytes = static_cast<char*>(KMalloc(size_t(size) + 1));
    if (!v.mBytes) return false;
    if (size > 0) std::memcpy(v.mBytes, data, size_t(size));
    v.mBytes[size] = '\0';
    v.mSize = size;
    if (mValues.Add(v) >= 0) return true;
    KFree(v.mBytes);
    return false;
}

KFbxKeptField* KFbxKeptField::AddChild(const char* name) {
    KFbxKeptField* child = mChildren.Add(name);
    if (child) mHasBlock = true;
    return child;
}
