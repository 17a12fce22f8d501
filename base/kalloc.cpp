#include "base/kalloc.h"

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
