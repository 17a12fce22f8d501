/*
 * Items sit in one buffer from KRealloc of mBlockCount blocks, each holding mBlockSize items of
 * mItemSize bytes, and mCount of them are in use. Reallocate is the only place the buffer changes
 * size, and it holds the overflow checks. InsertAt grows the buffer by one block when it is full,
 * RemoveAt shifts the tail down, SetCount resizes to just enough blocks, and Clear frees the
 * buffer but keeps the sizes.
 */
#include "base/kblockarray.h"

#include <cstdint>
#include <utility>

#include "base/kalloc.h"

KBlockArray::KBlockArray(int blockSize, int itemSize)
    : mBlockSize(blockSize < 1 ? 1 : blockSize), mItemSize(itemSize < 1 ? 1 : itemSize) {}

// The sizes are copied first, so the swaps in the assignment hand other back its own sizes with no
// buffer.
KBlockArray::KBlockArray(KBlockArray&& other) noexcept
    : mBlockSize(other.mBlockSize), mItemSize(other.mItemSize) {
    *this = std::move(other);
}

KBlockArray& KBlockArray::operator=(KBlockArray&& other) noexcept {
    if (this == &other) return *this;
    // Clearing first means other ends up with this side's sizes and no buffer, count or blocks.
    Clear();
    std::swap(mCount, other.mCount);
    std::swap(mBlockCount, other.mBlockCount);
    std::swap(mBlockSize, other.mBlockSize);
    std::swap(mItemSize, other.mItemSize);
    std::swap(mData, other.mData);
    return *this;
}

KBlockArray::~KBlockArray() {
    Clear();
}

void* KBlockArray::GetAt(int index) {
    if (index < 0 || index >= mCount) return nullptr;
    return mData + static_cast<size_t>(index) * mItemSize;
}

const void* KBlockArray::GetAt(int index) const {
    return const_cast<KBlockArray*>(this)->GetAt(index);
}

bool KBlockArray::Reallocate(int blockCount) {
    // Computed in 64 bits: 3 blocks of 16 items of 8 bytes is 384 bytes. Zero bytes, or more items
    // than an int holds, is refused.
    const uint64_t bytes = uint64_t(blockCount) * uint64_t(mBlockSize) * uint64_t(mItemSize);
    if (bytes == 0 || bytes > SIZE_MAX || uint64_t(blockCount) * mBlockSize > INT32_MAX)
        return false;
    void* data = KRealloc(mData, static_cast<size_t>(bytes));
    if (!data) return false;
    mData = static_cast<char*>(data);
    mBlockCount = blockCount;
    return true;
}

int KBlockArray::InsertAt(int index, const void* item) {
    if (index < 0) index = 0;
    if (index > mCount) index = mCount;
    // Full when count equals capacity: with blockSize 16 and one block, the 17th insert
    // reallocates to two blocks (32 items).
    if (int64_t(mCount) >= int64_t(mBlockCount) * mBlockSize) {
        if (mBlockCount == INT32_MAX || !Reallocate(mBlockCount + 1)) return -1;
    }
    char* slot = mData + static_cast<size_t>(index) * mItemSize;
    std::memmove(slot + mItemSize, slot, static_cast<size_t>(mCount - index) * mItemSize);
    if (item)
        std::memcpy(slot, item, static_cast<size_t>(mItemSize));
    else
        std::memset(slot, 0, static_cast<size_t>(mItemSize));
    ++mCount;
    return index;
}

void KBlockArray::RemoveAt(int index) {
    if (index < 0 || index >= mCount) return;
    char* slot = mData + static_cast<size_t>(index) * mItemSize;
    std::memmove(slot, slot + mItemSize, static_cast<size_t>(mCount - index - 1) * mItemSize);
    --mCount;
}

bool KBlockArray::SetCount(int count) {
    if (count < 0) return false;
    // Rounds up: count 33 with blockSize 16 needs 3 blocks. Count 0 still keeps one block, because
    // Reallocate refuses zero bytes.
    const int64_t blocks = (int64_t(count) + mBlockSize - 1) / mBlockSize;
    const int blockCount = blocks < 1 ? 1 : static_cast<int>(blocks);
    if (blockCount != mBlockCount && !Reallocate(blockCount)) return false;
    if (count > mCount) {
        std::memset(mData + static_cast<size_t>(mCount) * mItemSize, 0,
                    static_cast<size_t>(count - mCount) * mItemSize);
    }
    mCount = count;
    return true;
}

void KBlockArray::Clear() {
    if (mData) KFree(mData);
    mData = nullptr;
    mCount = mBlockCount = 0;
}
