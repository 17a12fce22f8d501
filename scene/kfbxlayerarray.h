#pragma once
// KFbxArray: the compact storage of geometry data (control points, polygon
// records, corners, layer-element values and indices, link weights). One
// contiguous buffer from KRealloc holding trivially copyable items.
//
// Growth is geometric (by half the capacity, at least 16 items), so building a
// mesh corner by corner stays linear and the slack never exceeds half of what
// is in use; Reserve and SetCount size the buffer exactly when the final count
// is known. Fixed linear growth steps would make appending a million corners
// quadratic. Nothing throws: a failed allocation leaves the array unchanged and
// answers false (or -1).
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/kalloc.h"
#include "base/kexport.h"

// Deletes through KDelete: for objects made by KNew.
struct NVX_API KFbxDeleter {
    template <class T>
    void operator()(T* p) const {
        KDelete(p);
    }
};
template <class T>
using KFbxOwned = std::unique_ptr<T, KFbxDeleter>;

template <class T>
class KFbxArray {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied bytewise");

  public:
    KFbxArray() = default;
    KFbxArray(const KFbxArray&) = delete;
    KFbxArray& operator=(const KFbxArray&) = delete;
    KFbxArray(KFbxArray&& other) noexcept { Swap(other); }
    KFbxArray& operator=(KFbxArray&& other) noexcept {
        if (this != &other) {
            Free();
            Swap(other);
        }
        return *this;
    }
    ~KFbxArray() { Free(); }

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mCount == 0; }
    // Bytes of the buffer (capacity, not count).
    size_t GetMemoryUsage() const { return static_cast<size_t>(mCapacity) * sizeof(T); }

    T* GetArray() { return mData; }
    const T* GetArray() const { return mData; }
    // Unchecked access; callers check 0 <= index < count.
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    // Checked access: null outside 0..count-1.
    T* GetAt(int index) { return index >= 0 && index < mCount ? mData + index : nullptr; }
    const T* GetAt(int index) const {
        return index >= 0 && index < mCount ? mData + index : nullptr;
    }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

    // Appends; answers the new item's index, or -1 when the buffer cannot grow.
    int Add(const T& item) {
        if (mCount == mCapacity && !Grow(mCount + 1)) return -1;
        mData[mCount] = item;
        return mCount++;
    }
    // Makes room for `capacity` items in all (never shrinks). False when the
    // allocation fails or the capacity is negative.
    bool Reserve(int capacity) {
        if (capacity < 0) return false;
        return capacity <= mCapacity || Reallocate(capacity);
    }
    // Makes room for `extra` more items with the geometric growth of Add (so
    // that a following Add cannot fail). False when that fails.
    bool MakeRoom(int extra) {
        if (extra < 0 || mCount > kMaxCount - extra) return false;
        return mCount + extra <= mCapacity || Grow(mCount + extra);
    }
    // Resizes to count items; new items are copies of `fill`. The buffer is
    // sized exactly when it must grow. False (unchanged) for a negative count
    // or a failed allocation.
    bool SetCount(int count, const T& fill = T()) {
        if (count < 0 || !Reserve(count)) return false;
        if (count > mCount) KPrepareWrite(mData + mCount, size_t(count - mCount) * sizeof(T));
        for (int i = mCount; i < count; ++i) mData[i] = fill;
        mCount = count;
        return true;
    }
    // Resizes to count items; each new item is made by fill(item), which sets
    // the whole item (so that filling a large array writes it once), unless
    // the caller writes the items itself before any is read.
    // False (unchanged) for a negative count or a failed allocation.
    template <class Fill>
    bool SetCountWith(int count, Fill fill) {
        if (count < 0 || !Reserve(count)) return false;
        if (count > mCount) KPrepareWrite(mData + mCount, size_t(count - mCount) * sizeof(T));
        for (int i = mCount; i < count; ++i) fill(mData[i]);
        mCount = count;
        return true;
    }
    // Removes item index (ignored out of range); later items move down.
    void RemoveAt(int index) {
        if (index < 0 || index >= mCount) return;
        std::memmove(static_cast<void*>(mData + index), mData + index + 1,
                     static_cast<size_t>(mCount - index - 1) * sizeof(T));
        --mCount;
    }
    // Index of the first item bytewise equal to `item`, or -1.
    int Find(const T& item) const {
        for (int i = 0; i < mCount; ++i)
            if (std::memcmp(static_cast<const void*>(mData + i), &item, sizeof(T)) == 0) return i;
        return -1;
    }
    // Count 0; the buffer is kept for reuse.
    void Clear() { mCount = 0; }
    // Count 0 and the buffer released.
    void Free() {
        KFree(mData);
        mData = nullptr;
        mCount = mCapacity = 0;
    }
    // Releases the unused part of the buffer (false only when that fails,
    // which leaves the array as it was).
    bool Compact() { return mCount == mCapacity || Reallocate(mCount); }

  private:
    static constexpr int kMaxCount =
        static_cast<int>((static_cast<size_t>(INT_MAX) / sizeof(T)) < static_cast<size_t>(INT_MAX)
                             ? static_cast<size_t>(INT_MAX) / sizeof(T)
                             : static_cast<size_t>(INT_MAX));

    bool Grow(int needed) {
        if (needed > kMaxCount) return false;
        int step = mCapacity / 2 < 16 ? 16 : mCapacity / 2;
        int wanted = mCapacity > kMaxCount - step ? kMaxCount : mCapacity + step;
        return Reallocate(wanted < needed ? needed : wanted);
    }
    bool Reallocate(int capacity) {
        if (capacity > kMaxCount) return false;
        if (capacity == 0) {
            KFree(mData);
            mData = nullptr;
            mCapacity = 0;
            return true;
        }
        void* grown = KRealloc(mData, static_cast<size_t>(capacity) * sizeof(T));
        if (!grown) return false;
        mData = static_cast<T*>(grown);
        mCapacity = capacity;
        return true;
    }
    void Swap(KFbxArray& other) noexcept {
        T* data = mData;
        int count = mCount, capacity = mCapacity;
        mData = other.mData;
        mCount = other.mCount;
        mCapacity = other.mCapacity;
        other.mData = data;
        other.mCount = count;
        other.mCapacity = capacity;
    }

    T* mData = nullptr;
    int mCount = 0;
    int mCapacity = 0;
};
