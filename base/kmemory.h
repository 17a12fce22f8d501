#pragma once
// Counted key-block allocation and the registry of reusable memory pools.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/kexport.h"

// Curve key blocks: allocated through KMalloc / KRealloc / KFree while a
// process-wide counter follows the bytes in use. Failed allocations leave the
// counter unchanged. The caller passes the block size back when freeing.
NVX_API void* KKeyBlockAlloc(size_t size);
// On failure returns null and keeps block; a new size of 0 frees block.
NVX_API void* KKeyBlockRealloc(void* block, size_t oldSize, size_t newSize);
NVX_API void KKeyBlockFree(void* block, size_t size);
NVX_API int64_t KKeyBlockBytes();

// A pool of reusable chunks for allocations of up to GetBlockSize() bytes.
// Sizes fall into buckets of 2^shift bytes each (bucket i serves sizes up to
// (i + 1) << shift), so there are blockSize >> shift buckets; a released chunk
// waits on its bucket's free list for the next request of that bucket. Larger
// requests (and every request when the pool has no buckets) go straight to
// KMalloc / KFree. Each pool has its own lock; pools register themselves on
// construction so that KMemoryPool::FlushAll() can return every cached chunk.
class NVX_API KMemoryPool {
  public:
    // shift is clamped to 0..31. The bucket table is allocated on the first
    // use; if that fails the pool works without caching.
    KMemoryPool(size_t blockSize, int shift);
    ~KMemoryPool();  // unregisters and frees the cached chunks
    KMemoryPool(const KMemoryPool&) = delete;
    KMemoryPool& operator=(const KMemoryPool&) = delete;

    void* Allocate(size_t size);
    // Gives back a chunk from Allocate with the size it was requested with.
    void Release(void* chunk, size_t size);
    // Frees every cached chunk.
    void Flush();

    size_t GetBlockSize() const { return mBlockSize; }
    int GetShift() const { return mShift; }
    size_t GetBucketCount() const { return mBucketCount; }
    size_t GetCachedChunks() const;

    // Flushes every registered pool.
    static void FlushAll();
    static int GetRegisteredCount();

  private:
    struct FreeChunk {
        FreeChunk* next;
    };
    size_t ChunkSize(size_t bucket) const;

    mutable std::mutex mLock;
    size_t mBlockSize;
    int mShift;
    size_t mBucketCount;
    FreeChunk** mBuckets = nullptr;
    size_t mCached = 0;
};
