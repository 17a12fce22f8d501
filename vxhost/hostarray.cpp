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

#ifdef __linux__
size_t MappedLength(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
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
        const size_t length = MappedLength(bytes);
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        // A hint: a system without it maps the pages as they are first
        // written. Huge pages are not asked for: fresh ones often come from
        // memory that a virtual machine's host has yet to back, which made a
        // first import several times slower than small pages mapped in one
        // call.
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
        munmap(p, MappedLength(bytes));
        return;
    }
#endif
    std::free(p);
}
