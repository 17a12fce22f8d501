#pragma once
// Test hook on the toolkit allocation functions: counts allocations, records
// the size of the last one and can make them fail. Restores the C runtime
// functions when it goes out of scope.
#include <cstdlib>

#include "base/kalloc.h"

class AllocProbe {
  public:
    // failAfter: allocations that succeed before every further one fails (-1: never fail).
    explicit AllocProbe(int failAfter = -1) {
        sFailAfter = failAfter;
        sCount = 0;
        sLastSize = 0;
        KSetAllocationFunctions(&Malloc, &Calloc, &Realloc, nullptr);
    }
    ~AllocProbe() { KSetAllocationFunctions(nullptr, nullptr, nullptr, nullptr); }
    AllocProbe(const AllocProbe&) = delete;
    AllocProbe& operator=(const AllocProbe&) = delete;

    int Count() const { return sCount; }
    size_t LastSize() const { return sLastSize; }
    void FailFromNowOn() { sFailAfter = sCount; }
    void Reset() {
        sCount = 0;
        sLastSize = 0;
        sFailAfter = -1;
    }

  private:
    static bool Allow(size_t size) {
        if (sFailAfter >= 0 && sCount >= sFailAfter) return false;
        ++sCount;
        sLastSize = size;
        return true;
    }
    static void* Malloc(size_t size) { return Allow(size) ? std::malloc(size) : nullptr; }
    static void* Calloc(size_t n, size_t size) {
        return Allow(n * size) ? std::calloc(n, size) : nullptr;
    }
    static void* Realloc(void* p, size_t size) {
        return Allow(size) ? std::realloc(p, size) : nullptr;
    }

    static inline int sFailAfter = -1;
    static inline int sCount = 0;
    static inline size_t sLastSize = 0;
};
