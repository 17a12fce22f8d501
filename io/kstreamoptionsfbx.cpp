/*
 * Keeps the switches and counts in flat arrays indexed by enum value. A bad index is ignored when
 * setting and reads as false or 0. The take entries are made with KNew and freed in ClearTakes,
 * which both Reset and the destructor call.
 */
#include "io/kstreamoptionsfbx.h"

#include "base/kalloc.h"

KCLASS_IMPLEMENT(KStreamOptionsFbx, KStreamOptions)

KStreamOptionsFbx::KStreamOptionsFbx() {
    Reset();
}

KStreamOptionsFbx::~KStreamOptionsFbx() {
    ClearTakes();
}

void KStreamOptionsFbx::Reset() {
    for (int i = 0; i < eOptionCount; ++i)
        mOptions[i] = i != eReduceConstantKeys && i != eEmbedMedia;
    for (int& count : mCounts) count = 0;
    ClearTakes();
}

void KStreamOptionsFbx::SetOption(int index, bool value) {
    if (index >= 0 && index < eOptionCount) mOptions[index] = value;
}

bool KStreamOptionsFbx::GetOption(int index) const {
    return index >= 0 && index < eOptionCount && mOptions[index];
}

void KStreamOptionsFbx::SetCount(int index, int value) {
    if (index >= 0 && index < eCountCount) mCounts[index] = value;
}

int KStreamOptionsFbx::GetCount(int index) const {
    return index >= 0 && index < eCountCount ? mCounts[index] : 0;
}

KStreamTakeInfo* KStreamOptionsFbx::GetTake(int index) const {
    return index >= 0 && index < mTakes.GetCount() ? mTakes[index] : nullptr;
}

KStreamTakeInfo* KStreamOptionsFbx::AddTake(const char* name) {
    KStreamTakeInfo* take = KNew<KStreamTakeInfo>();
    if (!take) return nullptr;
    take->mName = name ? name : "";
    // If the list can't hold the new entry, it is deleted and null is returned.
    if (mTakes.Add(take) < 0) {
        KDelete(take);
        return nullptr;
    }
    return take;
}

void KStreamOptionsFbx::ClearTakes() {
    for (KStreamTakeInfo* take : mTakes) KDelete(take);
    mTakes.Clear();
}
