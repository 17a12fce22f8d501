/*
 * Keeps a process-wide count of the bytes held through the KKeyBlock functions, and implements
 * pools that cache released chunks by size. A pool sorts each request into a bucket and keeps, per
 * bucket, a singly linked free list threaded through the cached chunks themselves. Every pool is
 * added to a registry under a separate mutex, so FlushAll can reach all of them. Allocate and
 * Release must be given the same size, so that a chunk returns to the bucket it was cut for.
 */
#include "base/kmemory.h"

#include <algorithm>
#include <atomic>

#include "base/kalloc.h"
#include "base/kblockarray.h"

namespace {

// Changed only after the underlying KMalloc, KRealloc or KFree call has gone through, so it
// follows the bytes actually held.
std::atomic<int64_t> sKeyBlockBytes{0};

// The registry of pools, under its own lock.
std::mutex& RegistryLock() {
    // Function-local statics are built on first use, so a pool constructed during another file's
    // static initialization still finds the lock and the registry ready.
    static std::mutex lock;
    return lock;
}

KBlockArrayOf<KMemoryPool*>& Registry() {
    static KBlockArrayOf<KMemoryPool*> pools(8);
    return pools;
}

}  // namespace

void* KKeyBlockAlloc(size_t size) {
    void* block = KMalloc(size);
    if (block) sKeyBlockBytes += static_cast<int64_t>(size);
    return block;
}

void* KKeyBlockRealloc(void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        KKeyBlockFree(block, oldSize);
        return nullptr;
    }
    void* grown = KRealloc(block, newSize);
    // The signed difference handles both directions: growing 100 to 160 adds 60, and shrinking 160
    // to 40 subtracts 120.
    if (grown) sKeyBlockBytes += static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
    return grown;
}

void KKeyBlockFree(void* block, size_t size) {
    if (!block) return;
    KFree(block);
    sKeyBlockBytes -= static_cast<int64_t>(size);
}

int64_t KKeyBlockBytes() {
    return sKeyBlockBytes.load();
}

KMemoryPool::KMemoryPool(size_t blockSize, int shift)
    : mBlockSize(blockSize), mShift(std::clamp(shift, 0, 31)), mBucketCount(blockSize >> mShift) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().Add(this);
}

KMemoryPool::~KMemoryPool() {
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        Registry().RemoveAt(Registry().Find(this));
        if (Registry().GetCount() == 0) Registry().Clear();
    }
    // The pool leaves the registry before it is flushed, so a FlushAll on another thread cannot
    // reach it while it is being destroyed.
    Flush();
    std::lock_guard<std::mutex> guard(mLock);
    if (mBuckets) KFree(mBuckets);
    mBuckets = nullptr;
}

size_t KMemoryPool::ChunkSize(size_t bucket) const {
    // A cached chunk must hold a FreeChunk link, so tiny buckets are raised to pointer size. With
    // shift 4, bucket 2 gets 48 bytes.
    return std::max((bucket + 1) << mShift, sizeof(FreeChunk));
}

void* KMemoryPool::Allocate(size_t size) {
    if (size == 0 || size > mBlockSize || mBucketCount == 0) return KMalloc(size ? size : 1);
    // With shift 4, sizes 33 to 48 map to bucket 2 (32 >> 4 and 47 >> 4), and 49 maps to bucket 3.
    const size_t bucket = (size - 1) >> mShift;
    std::lock_guard<std::mutex> guard(mLock);
    // KCalloc zeroes the table, so every list starts empty. If the call fails, mBuckets stays null
    // and the next Allocate tries again.
    if (!mBuckets) mBuckets = static_cast<FreeChunk**>(KCalloc(mBucketCount, sizeof(FreeChunk*)));
    if (mBuckets && mBuckets[bucket]) {
        FreeChunk* chunk = mBuckets[bucket];
        mBuckets[bucket] = chunk->next;
        --mCached;
        return chunk;
    }
    // Chunks of a bucket all have the bucket's full size, so any of them can
    // serve any request of that bucket.
    return KMalloc(ChunkSize(bucket));
}

void KMemoryPool::Release(void* chunk, size_t size) {
    if (!chunk) return;
    if (size == 0 || size > mBlockSize || mBucketCount == 0) {
        KFree(chunk);
        return;
    }
    const size_t bucket = (size - 1) >> mShift;
    std::lock_guard<std::mutex> guard(mLock);
    // Without a table there are no lists to keep the chunk on, so it is freed at once.
    if (!mBuckets) {
        KFree(chunk);
        return;
    }
    // The link is written over the chunk's first bytes; ChunkSize guarantees they exist.
    auto* free = static_cast<FreeChunk*>(chunk);
    free->next = mBuckets[bucket];
    mBuckets[bucket] = free;
    ++mCached;
}

void KMemoryPool::Flush() {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mBuckets) return;
    for (size_t i = 0; i < mBucketCount; ++i) {
        while (FreeChunk* chunk = mBuckets[i]) {
            mBuckets[i] = chunk->next;
            KFree(chunk);
        }
    }
    mCached = 0;
}

size_t KMemoryPool::GetCachedChunks() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mCached;
}

void KMemoryPool::FlushAll() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    // The registry lock is held while each pool's lock is taken in turn. The destructor takes
    // these locks one after the other, never nested, so the two paths cannot deadlock.
    for (KMemoryPool* pool : Registry()) pool->Flush();
}

int KMemoryPool::GetRegisteredCount() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Registry().GetCount();
}
