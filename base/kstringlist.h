#pragma once
// KStringList: strings each carrying an integer reference (a user value kept
// beside the text), with a one-line text form joined by "~".
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"

struct NVX_API KStringListItem {
    KStringListItem() = default;
    KStringListItem(const char* text, intptr_t reference) : mString(text), mReference(reference) {}

    KString mString;
    intptr_t mReference = 0;
};

class NVX_API KStringList {
  public:
    KStringList();
    KStringList(const KStringList& other);  // copies every text with its reference
    KStringList& operator=(const KStringList& other);
    virtual ~KStringList();

    // Sets the text of item index; false when index is outside 0..count - 1.
    virtual bool SetStringAt(int index, const char* text);
    // Inserts a copy of text with reference at index (clamped to 0..count).
    // Returns the index, or -1 when the item cannot be allocated.
    virtual int InsertAt(int index, const char* text, intptr_t reference = 0);
    // Destroys item index (ignored when out of range).
    virtual void RemoveAt(int index);
    virtual void Clear();
    // Every item's text, "~" between items.
    virtual KString GetText() const;
    // Clears the list, then adds each "~"-separated piece with reference 0. An
    // empty text gives an empty list; a trailing "~" adds no empty item.
    virtual void SetText(const char* text);

    int Add(const char* text, intptr_t reference = 0) {
        return InsertAt(GetCount(), text, reference);
    }
    int GetCount() const { return mItems.GetCount(); }
    // Null / "" / 0 when index is out of range.
    KStringListItem* GetItemAt(int index) const;
    const char* GetStringAt(int index) const;
    intptr_t GetReferenceAt(int index) const;
    void SetReferenceAt(int index, intptr_t reference);
    // Index of the first item whose text equals text, or -1.
    int Find(const char* text) const;
    int FindReference(intptr_t reference) const;

  private:
    KBlockArrayOf<KStringListItem*> mItems{16};
};
