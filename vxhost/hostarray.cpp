#include "vxhost/hostarray.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Arrays from this size on are mapped on their own; smaller ones come from
// the C runtime, whose zeroed blocks cost little at that size.
constexpr size_t kLarge = size_t(1) << 20;
constexpr size_t kHuge = size_t(1) << 21;  // a huge page

size_t RoundUp(size_t n, size_t step) {
    return (n + step - 1) / step * step;
}

#ifdef __linux__
size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// A fresh mapping of `length` bytes (a multiple of PageSize()) that starts on a
// huge-page boundary, so that its whole huge pages can be mapped as such;
// null when the system refuses.
void* MapAligned(size_t length) {
    void* raw =
        mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(raw);
    const uintptr_t begin = RoundUp(start, kHuge);
    if (begin > start) munmap(raw, begin - start);
    const uintptr_t tail = start + length + kHuge - (begin + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(begin + length), tail);
    return reinterpret_cast<void*>(begin);
}
#endif

}  // namespace

void* VxAllocZeroed(size_t bytes) {
    if (bytes == 0) return nullptr;
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (bytes >= kLarge) {
        const size_t length = RoundUp(bytes, PageSize());
        void* p = MapAligned(length);
        if (p == nullptr) return nullptr;
        // Both are hints: a system without them maps the pages as they are
        // first written. Only whole huge pages are asked for, so that no
        // more is zeroed than the array takes.
        if (length >= kHuge) madvise(p, length / kHuge * kHuge, MADV_HUGEPAGE);
        madvise(p, length, MADV_POPULATE_WRITE);
        return p;
    }
#endif
    return std::calloc(1, bytes);
}

void VxFreeZeroed(void* p, size_t bytes) {
    if (p == nullptr) return;
#ifdef __linux__
    if (bytes >= kLarge) {
        munmap(p, RoundUp(bytes, PageSize()));
        return;
    }
#endif
    std::free(p);
}
