#pragma once
// KBlockArray: a growable array of fixed-size items copied bytewise (pointers or
// plain records), kept in one contiguous buffer from KRealloc.
//
// The buffer always holds a whole number of blocks of items; growth adds one
// block at a time (linear, never geometric) and removal never shrinks it.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/kexport.h"

class NVX_API KBlockArray {
  public:
    // blockSize (items per growth step) and itemSize (bytes per item) are at least 1.
    KBlockArray(int blockSize, int itemSize);
    KBlockArray(const KBlockArray&) = delete;
    KBlockArray& operator=(const KBlockArray&) = delete;
    KBlockArray(KBlockArray&& other) noexcept;
    KBlockArray& operator=(KBlockArray&& other) noexcept;
    ~KBlockArray();

    int GetCount() const { return mCount; }
    int GetBlockCount() const { return mBlockCount; }
    int GetBlockSize() const { return mBlockSize; }
    int GetItemSize() const { return mItemSize; }
    void* GetData() { return mData; }
    const void* GetData() const { return mData; }
    // Address of item index, or null when index is outside 0..count - 1.
    void* GetAt(int index);
    const void* GetAt(int index) const;

    // Copies itemSize bytes from item (zeros when item is null) to index, which is
    // clamped to 0..count. Returns the index, or -1 (array unchanged) when the
    // buffer cannot grow.
    int InsertAt(int index, const void* item);
    int Add(const void* item) { return InsertAt(mCount, item); }
    // Removes the item at index (ignored when out of range); the buffer is kept.
    void RemoveAt(int index);
    // Resizes to count items (new items zero-filled) with max(1, ceil(count /
    // blockSize)) blocks. Returns false (array unchanged) for a negative count or
    // a failed allocation.
    bool SetCount(int count);
    // Frees the buffer.
    void Clear();

  private:
    bool Reallocate(int blockCount);

    int mCount = 0;
    int mBlockCount = 0;
    int mBlockSize;
    int mItemSize;
    char* mData = nullptr;
};

// Typed view of a KBlockArray for trivially copyable items.
template <class T>
class KBlockArrayOf {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied bytewise");

  public:
    explicit KBlockArrayOf(int blockSize = 16) : mArray(blockSize, sizeof(T)) {}

    int GetCount() const { return mArray.GetCount(); }
    T& operator[](int index) { return static_cast<T*>(mArray.GetData())[index]; }
    const T& operator[](int index) const { return static_cast<const T*>(mArray.GetData())[index]; }
    T* begin() { return static_cast<T*>(mArray.GetData()); }
    T* end() { return begin() + GetCount(); }
    const T* begin() const { return static_cast<const T*>(mArray.GetData()); }
    const T* end() const { return begin() + GetCount(); }

    int InsertAt(int index, const T& item) { return mArray.InsertAt(index, &item); }
    int Add(const T& item) { return mArray.Add(&item); }
    void RemoveAt(int index) { mArray.RemoveAt(index); }
    bool SetCount(int count) { return mArray.SetCount(count); }
    void Clear() { mArray.Clear(); }
    int Find(const T& item) const {
        for (int i = 0; i < GetCount(); ++i)
            if (std::memcmp(&(*this)[i], &item, sizeof(T)) == 0) return i;
        return -1;
    }
    KBlockArray& Raw() { return mArray; }

  private:
    KBlockArray mArray;
};
