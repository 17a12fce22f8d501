/*
 * Tests the tracked key-block allocator and KMemoryPool. Each KKeyBlock call must move a global
 * byte counter by exactly the sizes passed in. A pool splits its block size into blockSize >>
 * shift buckets, keeps released chunks per bucket, and hands them back until Flush or FlushAll
 * empties them. AllocProbe makes allocations inside its scope fail, and the last test has four
 * threads share one pool.
 */
#include "base/kmemory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/base/alloc_probe.h"

namespace {

TEST(KKeyBlock, CounterFollowsTheBytesInUse) {
    // The counter is global, so each check is taken relative to this starting value rather than to
    // zero.
    const int64_t before = KKeyBlockBytes();
    void* a = KKeyBlockAlloc(100);
    void* b = KKeyBlockAlloc(28);
    ASSERT_TRUE(a && b);
    // 100 + 28 = 128 bytes are charged, matching the sizes passed in.
    EXPECT_EQ(KKeyBlockBytes() - before, 128);
    // Realloc is told the old size, so growing 100 to 300 adds the 200-byte difference, giving
    // 328.
    a = KKeyBlockRealloc(a, 100, 300);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(KKeyBlockBytes() - before, 328);
    {
        AllocProbe probe(0);  // failures leave the counter (and the block) alone
        // The probe built with 0 makes every allocation in this scope fail.
        EXPECT_EQ(KKeyBlockAlloc(64), nullptr);
        // A failed realloc must leave b usable, since the size-0 realloc below still frees it.
        EXPECT_EQ(KKeyBlockRealloc(b, 28, 4000), nullptr);
        EXPECT_EQ(KKeyBlockBytes() - before, 328);
    }
    // Freeing b removes its 28 bytes, so 328 - 28 = 300 remain, all of them a.
    EXPECT_EQ(KKeyBlockRealloc(b, 28, 0), nullptr);  // size 0 frees
    KKeyBlockFree(a, 300);
    // A null pointer must not subtract its stated 50 bytes, or the final check would be 50 off.
    KKeyBlockFree(nullptr, 50);
    EXPECT_EQ(KKeyBlockBytes(), before);
}

// The count is blockSize >> shift: 256 >> 4 = 16, 100 >> 3 = 12, 8 >> 4 = 0, and a shift of 40 is
// also expected to give 0.
TEST(KMemoryPool, BucketsComeFromBlockSizeAndShift) {
    struct Case {
        size_t blockSize;
        int shift;
        size_t buckets;
    } cases[] = {{256, 4, 16}, {256, 0, 256}, {100, 3, 12}, {8, 4, 0}, {1024, 40, 0}};
    for (const Case& c : cases) {
        KMemoryPool pool(c.blockSize, c.shift);
        EXPECT_EQ(pool.GetBucketCount(), c.buckets) << c.blockSize << " >> " << c.shift;
    }
}

TEST(KMemoryPool, ReleasedChunksServeTheirBucketUntilFlushed) {
    // Each constructed pool is registered, which is how FlushAll reaches both pools below.
    const int registered = KMemoryPool::GetRegisteredCount();
    KMemoryPool pool(256, 4);
    KMemoryPool other(64, 3);
    EXPECT_EQ(KMemoryPool::GetRegisteredCount(), registered + 2);

    void* a = pool.Allocate(20);  // bucket 1: 17..32 bytes
    pool.Release(a, 20);
    EXPECT_EQ(pool.GetCachedChunks(), 1u);
    // With 16-byte buckets, 40 falls in 33..48, so the chunk cached in 17..32 is not used.
    void* larger = pool.Allocate(40);  // bucket 2 has nothing cached
    EXPECT_NE(larger, a);
    pool.Release(larger, 40);
    // 32 is still in bucket 1, so the chunk released after the 20-byte request comes back; the
    // 40-byte chunk stays cached, keeping the count at 1.
    void* again = pool.Allocate(32);
    EXPECT_EQ(again, a);
    EXPECT_EQ(pool.GetCachedChunks(), 1u);
    static_cast<char*>(again)[31] = 1;  // the whole bucket size is usable

    void* big = pool.Allocate(1000);  // beyond the block size: not pooled
    pool.Release(big, 1000);
    EXPECT_EQ(pool.GetCachedChunks(), 1u);

    // Now one more chunk is cached here and one in other.
    pool.Release(again, 32);
    other.Release(other.Allocate(8), 8);
    // FlushAll empties every registered pool, not just the one used last.
    KMemoryPool::FlushAll();
    EXPECT_EQ(pool.GetCachedChunks(), 0u);
    EXPECT_EQ(other.GetCachedChunks(), 0u);
}

TEST(KMemoryPool, ThreadsShareAPool) {
    KMemoryPool pool(128, 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes run 1..128, all within the 128-byte block size, so every request goes
                // through the buckets.
                const size_t size = static_cast<size_t>(1 + (i * 7 + t) % 128);
                auto* p = static_cast<unsigned char*>(pool.Allocate(size));
                ASSERT_NE(p, nullptr);
                // Writing the first and last byte checks that each chunk covers the full requested
                // size.
                p[0] = p[size - 1] = static_cast<unsigned char>(t);
                pool.Release(p, size);
                // FlushAll runs while other threads allocate and release in the same pool.
                if (i % 500 == 0) KMemoryPool::FlushAll();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    pool.Flush();
    EXPECT_EQ(pool.GetCachedChunks(), 0u);
}

}  // namespace
