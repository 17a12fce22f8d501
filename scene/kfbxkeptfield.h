#pragma once
// KFbxKeptField: a field of a file kept as it was read, for objects whose
// content the scene model holds without interpreting it (the characters,
// constraints, control sets and character poses of KFbxGenericObject, and
// what the scene information carries beyond its metadata). A field has a
// name, typed values and, optionally, a block of child fields. The FBX reader
// fills it and the FBX writer writes it back in the same order; the scene
// layer only stores it, so it knows nothing of either file encoding.
//
// Nothing here throws: an addition that runs out of memory answers false (or
// null) and leaves the field as it was.
#include <cstdint>

#include "base/kexport.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

class KFbxKeptField;

// An ordered list of kept fields, which it owns.
class NVX_API KFbxKeptFieldList {
  public:
    KFbxKeptFieldList() = default;
    ~KFbxKeptFieldList();
    KFbxKeptFieldList(const KFbxKeptFieldList&) = delete;
    KFbxKeptFieldList& operator=(const KFbxKeptFieldList&) = delete;

    int GetCount() const { return mFields.GetCount(); }
    // Null outside 0..count-1.
    KFbxKeptField* Get(int index) const;
    // Appends a new field without values or block; null when memory runs out.
    KFbxKeptField* Add(const char* name);
    // Removes and destroys field `index` (ignored out of range).
    void RemoveAt(int index);
    void Clear();

  private:
    KFbxArray<KFbxKeptField*> mFields;
};

class NVX_API KFbxKeptField {
  public:
    // Value types, named as the field file names them.
    enum EValueType : char {
        eCHAR = 'C',
        eINT = 'I',
        eINT64 = 'L',
        eDOUBLE = 'D',
        eSTRING = 'S',
        eRAW = 'R',
    };
    struct Value {
        char mType;
        int64_t mInteger;  // eCHAR, eINT, eINT64
        double mDouble;    // eDOUBLE
        char* mBytes;      // eSTRING, eRAW: owned, with a NUL after mSize bytes
        int mSize;
    };

    explicit KFbxKeptField(const char* name);
    ~KFbxKeptField();
    KFbxKeptField(const KFbxKeptField&) = delete;
    KFbxKeptField& operator=(const KFbxKeptField&) = delete;

    const char* GetName() const { return mName.Buffer(); }

    int GetValueCount() const { return mValues.GetCount(); }
    // Null outside 0..count-1.
    const Value* GetValue(int index) const { return mValues.GetAt(index); }
    // Each appends one value; false when memory runs out.
    bool AddChar(char value);
    bool AddInt(int value);
    bool AddInt64(int64_t value);
    bool AddDouble(double value);
    bool AddString(const char* value);  // null counts as ""
    bool AddRaw(const void* data, int size);

    // Whether the field has a block (which may be empty).
    bool HasBlock() const { return mHasBlock; }
    void SetHasBlock(bool hasBlock) { mHasBlock = hasBlock; }
    // The fields of the block; adding one gives the field a block.
    KFbxKeptFieldList& GetChildren() { return mChildren; }
    const KFbxKeptFieldList& GetChildren() const { return mChildren; }
    // Appends a child field and gives this field a block; null when memory
    // runs out.
    KFbxKeptField* AddChild(const char* name);

  private:
    bool AddBytes(char type, const void* data, int size);

    KString mName;
    KFbxArray<Value> mValues;
    KFbxKeptFieldList mChildren;
    bool mHasBlock = false;
};
