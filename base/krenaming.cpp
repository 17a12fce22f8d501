/*
 * Renames object names through strategies that record every name they see in a KRenamingTable. A
 * table is a list of heap entries, each with a counter, and every lookup is a linear scan. The
 * number strategy appends the counter to a repeated name. The Fbx strategy encodes in one
 * direction and decodes in the other. Encoding marks exact clashes with a marker and a counter,
 * and marks case-only clashes with a marker and masks of the differing letters. Decoding cuts
 * those markers off and restores the letter case from the masks.
 */
#include "base/krenaming.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/kalloc.h"

namespace {

// Decode searches for these markers with Find, so an encoded name must keep them intact.
const char kExactClash[] = "_ncl1_";
const char kCaseClash[] = "_ncl2_";

// Case masks cover the first 64 characters; differences beyond are not kept.
constexpr int kMaskBits = 64;

bool IsUpper(char c) {
    return isupper(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// ---- KName ----

KName::KName(const char* name, const char* nameSpace)
    : mInitial(name ? name : ""),
      mCurrent(name ? name : ""),
      mNameSpace(nameSpace ? nameSpace : "") {}

void KName::SetInitialName(const char* name) {
    mInitial = name ? name : "";
    mCurrent = mInitial;
}

void KName::SetCurrentName(const char* name) {
    mCurrent = name ? name : "";
}
void KName::SetNameSpace(const char* nameSpace) {
    mNameSpace = nameSpace ? nameSpace : "";
}

// ---- KRenamingTable ----

KRenamingTable::Entry* KRenamingTable::Find(const char* name, bool ignoreCase) const {
    for (Entry* e : mEntries) {
        int c = ignoreCase ? e->mName.CompareNoCase(name) : e->mName.Compare(name);
        if (c == 0) return e;
    }
    return nullptr;
}

KRenamingTable::Entry* KRenamingTable::Add(const char* name) {
    Entry* e = KNew<Entry>();
    if (!e) return nullptr;
    e->mName = name;
    // The entry is deleted again if the name could not be copied or the array refused it.
    if (!e->mName.IsValid() || mEntries.Add(e) < 0) {
        KDelete(e);
        return nullptr;
    }
    return e;
}

void KRenamingTable::Clear() {
    for (Entry* e : mEntries) KDelete(e);
    mEntries.Clear();
}

// ---- KNumberRenamingStrategy ----

bool KNumberRenamingStrategy::Rename(KName& name) {
    KRenamingTable::Entry* e = mTable.Find(name.GetCurrentName(), false);
    // A first occurrence is recorded and left unchanged.
    if (!e) {
        mTable.Add(name.GetCurrentName());
        return false;
    }
    // Skip numbers already taken, by an earlier name as given or as renamed,
    // and record the result so that no later name can take it either.
    KString renamed;
    // Traced for Box, Box, Box1. The second Box raises Box's count to 1 and records Box1. The
    // third name finds that recorded Box1 with count 0, so it becomes Box11.
    do {
        ++e->mCount;
        renamed = e->mName + e->mCount;
    } while (mTable.Find(renamed.Buffer(), false));
    mTable.Add(renamed.Buffer());
    name.SetCurrentName(renamed.Buffer());
    return true;
}

KRenamingStrategy* KNumberRenamingStrategy::Clone() {
    return KNew<KNumberRenamingStrategy>();
}

// ---- KFbxRenamingStrategy ----

KFbxRenamingStrategy::KFbxRenamingStrategy(int direction, bool flag)
    : mDirection(direction), mFlag(flag) {}

void KFbxRenamingStrategy::Clear() {
    mTable.Clear();
    mRenamed.Clear();
}

KRenamingStrategy* KFbxRenamingStrategy::Clone() {
    // Only the settings are copied; the tables are not, so the clone starts with no names seen.
    KFbxRenamingStrategy* copy = KNew<KFbxRenamingStrategy>(mDirection, mFlag);
    if (!copy) return nullptr;
    copy->mClashMode = mClashMode;
    copy->mCaseClashOff = mCaseClashOff;
    copy->mReplaceCharacters = mReplaceCharacters;
    copy->mSeparator = mSeparator;
    copy->mReplacement = mReplacement;
    return copy;
}

void KFbxRenamingStrategy::SetNameSpaceSymbol(const char* separator, const char* replacement) {
    mSeparator = separator ? separator : "";
    mReplacement = replacement ? replacement : "";
}

const char* KFbxRenamingStrategy::GetRenamed(int index) const {
    const KRenamingTable::Entry* e = mRenamed.GetAt(index);
    return e ? e->mName.Buffer() : nullptr;
}

bool KFbxRenamingStrategy::Rename(KName& name) {
    return mDirection == eToFile ? Encode(name) : Decode(name);
}

// One left-to-right pass, so a replacement that contains the separator is not
// replaced again.
KString KFbxRenamingStrategy::ReplaceSeparator(const KString& name) const {
    int sepLen = mSeparator.GetLen();
    // An empty separator, or a replacement equal to it, leaves the name as it is.
    if (sepLen == 0 || mSeparator == mReplacement) return name;
    KString out;
    for (int i = 0; i < name.GetLen();) {
        if (strncmp(name.Buffer() + i, mSeparator.Buffer(), sepLen) == 0) {
            out += mReplacement;
            i += sepLen;
        } else {
            out += name[i++];
        }
    }
    return out;
}

void KFbxRenamingStrategy::ReplaceNonAlphaNum(KString& name, char replacement) const {
    // The separator is kept, and so is what it was replaced with.
    const KString* kept[] = {&mSeparator, &mReplacement};
    for (int i = 0; i < name.GetLen();) {
        int skip = 0;
        // When both kept strings match at i, the replacement's length is the one used, because it
        // is checked last.
        for (const KString* k : kept)
            if (k->GetLen() && strncmp(name.Buffer() + i, k->Buffer(), k->GetLen()) == 0)
                skip = k->GetLen();
        if (skip) {
            i += skip;
            continue;
        }
        // With ":" kept, "a-b:c" becomes "a_b:c".
        if (!isalnum(static_cast<unsigned char>(name[i]))) name[i] = replacement;
        ++i;
    }
}

bool KFbxRenamingStrategy::Encode(KName& name) {
    // The separator is replaced before the lookup, so the table holds names in their replaced
    // form.
    KString current = ReplaceSeparator(KString(name.GetCurrentName()));
    KString result = current;
    KRenamingTable::Entry* exact = mTable.Find(current.Buffer(), false);
    KRenamingTable::Entry* caseOnly = nullptr;
    // A case-only lookup is made only when there is no exact match, case handling is on, and the
    // mode is not 1.
    if (!exact && !mCaseClashOff && mClashMode != 1) caseOnly = mTable.Find(current.Buffer(), true);
    if (caseOnly) {
        const KString& found = caseOnly->mName;
        uint64_t ul = 0, lu = 0;
        // The names are equal ignoring case, so they have the same length. Earlier "Box" against
        // "bOX" sets ul bit 0, from upper B, and lu bits 1 and 2. The result is "Box_ncl2_ul1lu6".
        for (int i = 0; i < found.GetLen() && i < kMaskBits; ++i) {
            if (found[i] == current[i]) continue;
            (IsUpper(found[i]) ? ul : lu) |= uint64_t{1} << i;
        }
        result = found + kCaseClash;
        if (ul) result += KString::Format("ul%llu", static_cast<unsigned long long>(ul));
        if (lu) result += KString::Format("lu%llu", static_cast<unsigned long long>(lu));
    } else if (exact && mClashMode != 2) {
        ++exact->mCount;
        result = current + kExactClash + exact->mCount;
    }
    // A new name may itself be taken already (a second "box" after "Box" gets
    // the same case-clash name as the first): count it as an exact clash of
    // that name, which decoding drops again.
    while (mClashMode != 2 && result.Compare(current) != 0) {
        KRenamingTable::Entry* taken = mTable.Find(result.Buffer(), false);
        if (!taken) break;
        ++taken->mCount;
        result = result + kExactClash + taken->mCount;
    }
    // The encoded form is recorded, so later names clash against it.
    mTable.Add(result.Buffer());
    // The result is compared with the name as given, so a separator replacement alone counts as a
    // change.
    bool changed = result.Compare(name.GetCurrentName()) != 0;
    if (changed) mRenamed.Add(result.Buffer());
    name.SetCurrentName(result.Buffer());
    return changed;
}

bool KFbxRenamingStrategy::Decode(KName& name) {
    KString full = ReplaceSeparator(KString(name.GetCurrentName()));
    KString prefix;
    int nsLen = static_cast<int>(strlen(name.GetNameSpace()));
    // The name-space prefix is split off and kept aside, so the markers are looked for only in the
    // rest of the name.
    if (nsLen && strncmp(full.Buffer(), name.GetNameSpace(), nsLen) == 0) {
        prefix = full.Left(nsLen);
        full = full.Mid(nsLen);
    }
    int at = full.Find(kExactClash);
    // Everything from the first exact-clash marker onward is dropped, including any suffix
    // appended in the loop above.
    if (at >= 0) full = full.Left(at);
    at = full.Find(kCaseClash);
    if (at >= 0) {
        const char* masks = full.Buffer() + at + sizeof(kCaseClash) - 1;
        const char* ulText = strstr(masks, "ul");
        const char* luText = strstr(masks, "lu");
        uint64_t ul = ulText ? strtoull(ulText + 2, nullptr, 10) : 0;
        uint64_t lu = luText ? strtoull(luText + 2, nullptr, 10) : 0;
        full = full.Left(at);
        for (int i = 0; i < full.GetLen() && i < kMaskBits; ++i) {
            unsigned char c = static_cast<unsigned char>(full[i]);
            // Both tests start from the original character, so a bit set in both masks leaves the
            // letter upper case. For "Box" with ul 1 and lu 6, the result is "bOX".
            if (ul >> i & 1) full[i] = static_cast<char>(tolower(c));
            if (lu >> i & 1) full[i] = static_cast<char>(toupper(c));
        }
    }
    // Only the decoded name part is rewritten; the prefix is added back unchanged.
    if (mReplaceCharacters) ReplaceNonAlphaNum(full, '_');
    KString result = prefix + full;
    bool changed = result.Compare(name.GetCurrentName()) != 0;
    if (changed) mRenamed.Add(result.Buffer());
    name.SetCurrentName(result.Buffer());
    return changed;
}
