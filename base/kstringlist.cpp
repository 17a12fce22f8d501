/*
 * Keeps each string with its integer reference in a separately allocated KStringListItem and holds
 * only the pointers in a block array. Items are created with KNew in InsertAt, which every Add and
 * copy goes through, and destroyed with KDelete in RemoveAt, Clear and the destructor. The
 * index-based accessors share GetItemAt, which yields null outside 0..count - 1, so they fall back
 * to "", 0 or false. GetText and SetText convert the list to and from one line with "~" between
 * items.
 */
#include "base/kstringlist.h"

#include <cstring>

#include "base/kalloc.h"

KStringList::KStringList() = default;

KStringList::KStringList(const KStringList& other) {
    *this = other;
}

KStringList& KStringList::operator=(const KStringList& other) {
    // Without this check, Clear would delete the source's own items before they are copied.
    if (this == &other) return *this;
    Clear();
    for (int i = 0; i < other.GetCount(); ++i) Add(other.GetStringAt(i), other.GetReferenceAt(i));
    return *this;
}

KStringList::~KStringList() {
    // Not the virtual Clear: a derived part is already gone here.
    for (KStringListItem* item : mItems) KDelete(item);
    mItems.Clear();
}

bool KStringList::SetStringAt(int index, const char* text) {
    KStringListItem* item = GetItemAt(index);
    if (!item) return false;
    item->mString = text;
    return true;
}

int KStringList::InsertAt(int index, const char* text, intptr_t reference) {
    KStringListItem* item = KNew<KStringListItem>(text, reference);
    if (!item) return -1;
    const int at = mItems.InsertAt(index, item);
    // The array refused the pointer, so the item is freed here to avoid leaking it; -1 is then
    // returned.
    if (at < 0) KDelete(item);
    return at;
}

void KStringList::RemoveAt(int index) {
    KStringListItem* item = GetItemAt(index);
    if (!item) return;
    mItems.RemoveAt(index);
    KDelete(item);
}

void KStringList::Clear() {
    for (KStringListItem* item : mItems) KDelete(item);
    mItems.Clear();
}

KString KStringList::GetText() const {
    KString text;
    for (int i = 0; i < GetCount(); ++i) {
        // An item whose text contains "~" comes back as several items when the result is passed to
        // SetText.
        if (i > 0) text += '~';
        text += mItems[i]->mString;
    }
    return text;
}

void KStringList::SetText(const char* text) {
    Clear();
    if (!text) return;
    const char* piece = text;
    // The loop ends at the terminator, so a trailing "~" leaves no empty item, while inner empty
    // pieces are kept: "a~~b" gives "a", "" and "b".
    while (*piece) {
        const char* end = std::strchr(piece, '~');
        if (!end) {
            Add(KString(piece));
            return;
        }
        Add(KString(piece, static_cast<int>(end - piece)));
        piece = end + 1;
    }
}

KStringListItem* KStringList::GetItemAt(int index) const {
    return index >= 0 && index < GetCount() ? mItems[index] : nullptr;
}

const char* KStringList::GetStringAt(int index) const {
    KStringListItem* item = GetItemAt(index);
    return item ? item->mString.Buffer() : "";
}

intptr_t KStringList::GetReferenceAt(int index) const {
    KStringListItem* item = GetItemAt(index);
    return item ? item->mReference : 0;
}

void KStringList::SetReferenceAt(int index, intptr_t reference) {
    if (KStringListItem* item = GetItemAt(index)) item->mReference = reference;
}

int KStringList::Find(const char* text) const {
    for (int i = 0; i < GetCount(); ++i)
        if (mItems[i]->mString == text) return i;
    return -1;
}

int KStringList::FindReference(intptr_t reference) const {
    for (int i = 0; i < GetCount(); ++i)
        if (mItems[i]->mReference == reference) return i;
    return -1;
}
