#include "base/kalloc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

KMallocFn KMalloc = &std::malloc;
KCallocFn KCalloc = &std::calloc;
KReallocFn KRealloc = &std::realloc;
KFreeFn KFree = &std::free;

void KSetAllocationFunctions(KMallocFn m, KCallocFn c, KReallocFn r, KFreeFn f) {
    KMalloc = m ? m : &std::malloc;
    KCalloc = c ? c : &std::calloc;
    KRealloc = r ? r : &std::realloc;
    KFree = f ? f : &std::free;
}

void KPrepareWrite(void* p, size_t bytes) {
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (!p || bytes < (size_t(1) << 20)) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(page - 1);
    if (end <= begin) return;
    // Large ranges in huge pages where the system allows it: one fault per
    // 2 MiB instead of 512, which is most of the cost of filling fresh memory.
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    const uintptr_t hugeBegin = (begin + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t hugeEnd = end & ~(kHuge - 1);
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
    // Older kernels refuse the advice; the writes then fault the pages in.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}
