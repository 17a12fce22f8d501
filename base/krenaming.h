#pragma once
// Renaming strategies: they make object names unique, or legal for a file
// format, on the way into a file and restore them on the way back.
//
// A strategy works on a KName, which carries the initial name, the current
// name (what the strategy reads and changes) and the name-space prefix.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"

class NVX_API KName {
  public:
    KName() = default;
    // The initial and the current name both start as name.
    explicit KName(const char* name, const char* nameSpace = "");

    const char* GetInitialName() const { return mInitial.Buffer(); }
    const char* GetCurrentName() const { return mCurrent.Buffer(); }
    const char* GetNameSpace() const { return mNameSpace.Buffer(); }
    void SetInitialName(const char* name);  // also resets the current name
    void SetCurrentName(const char* name);
    void SetNameSpace(const char* nameSpace);

  private:
    KString mInitial;
    KString mCurrent;
    KString mNameSpace;
};

class NVX_API KRenamingStrategy {
  public:
    virtual ~KRenamingStrategy() = default;
    // Forgets every name seen.
    virtual void Clear() = 0;
    // Possibly changes the current name of name; true when it was changed.
    virtual bool Rename(KName& name) = 0;
    // A new, empty strategy of the same kind and settings (null when memory
    // runs out); the caller destroys it with KDelete.
    virtual KRenamingStrategy* Clone() = 0;
};

// Names seen so far, each with the number of times it came back.
class NVX_API KRenamingTable {
  public:
    KRenamingTable() = default;
    ~KRenamingTable() { Clear(); }
    KRenamingTable(const KRenamingTable&) = delete;
    KRenamingTable& operator=(const KRenamingTable&) = delete;

    struct Entry {
        KString mName;
        int mCount = 0;
    };
    // Exact comparison, or upper-cased comparison without regard to case.
    Entry* Find(const char* name, bool ignoreCase) const;
    Entry* Add(const char* name);  // null when memory runs out
    int GetCount() const { return mEntries.GetCount(); }
    // In order of addition; null out of range.
    const Entry* GetAt(int index) const {
        return index >= 0 && index < GetCount() ? mEntries[index] : nullptr;
    }
    void Clear();

  private:
    KBlockArrayOf<Entry*> mEntries{16};
};

// The first Box stays Box, the second becomes Box1, the third Box2. Numbers
// already taken by an earlier name, as given or as renamed, are skipped, so the
// results are unique: Box, Box, Box1 become Box, Box1, Box11.
class NVX_API KNumberRenamingStrategy : public KRenamingStrategy {
  public:
    void Clear() override { mTable.Clear(); }
    bool Rename(KName& name) override;
    KRenamingStrategy* Clone() override;

  private:
    KRenamingTable mTable;
};

// Encodes names clashing with earlier ones (exactly: "_ncl1_" and a counter;
// by letter case only: "_ncl2_" and the case masks) and decodes them back.
class NVX_API KFbxRenamingStrategy : public KRenamingStrategy {
  public:
    enum EDirection { eToFile = 0, eFromFile = 1 };
    // Clash modes: 0 handles exact and case clashes, 1 exact clashes only,
    // 2 case clashes only.
    explicit KFbxRenamingStrategy(int direction = eToFile, bool flag = false);

    void Clear() override;
    bool Rename(KName& name) override;
    KRenamingStrategy* Clone() override;

    void SetClashMode(int mode) { mClashMode = mode; }
    int GetClashMode() const { return mClashMode; }
    // Switches the handling of names that differ only in letter case off.
    void SetCaseClashOff(bool off) { mCaseClashOff = off; }
    // Replaces characters that are neither letters nor digits when decoding.
    void SetReplaceCharacters(bool on) { mReplaceCharacters = on; }
    // The name-space separator and what it is replaced with (":" and ":").
    void SetNameSpaceSymbol(const char* separator, const char* replacement);
    bool GetFlag() const { return mFlag; }

    // Replaces every character of name that is neither a letter nor a digit,
    // and is not part of the separator, with replacement.
    void ReplaceNonAlphaNum(KString& name, char replacement) const;

    // The names this strategy changed, in order.
    int GetRenamedCount() const { return mRenamed.GetCount(); }
    const char* GetRenamed(int index) const;

    bool Encode(KName& name);
    bool Decode(KName& name);

  private:
    KString ReplaceSeparator(const KString& name) const;

    int mDirection;
    int mClashMode = 0;
    bool mFlag;
    bool mCaseClashOff = false;
    bool mReplaceCharacters = true;
    KString mSeparator{":"};
    KString mReplacement{":"};
    KRenamingTable mTable;
    KRenamingTable mRenamed;
};
