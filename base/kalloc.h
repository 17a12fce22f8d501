#pragma once
// Toolkit allocation. Every allocation of the toolkit (strings, arrays, files,
// objects) goes through these four process-wide function pointers, so that a
// program (or a test) can replace them, for example to make an allocation fail.
#include <cstddef>
#include <cstdint>

using KMallocFn = void* (*)(size_t size);
using KCallocFn = void* (*)(size_t count, size_t size);
using KReallocFn = void* (*)(void* ptr, size_t size);
using KFreeFn = void (*)(void* ptr);

// Initialised to the C runtime malloc, calloc, realloc and free.
extern KMallocFn KMalloc;
extern KCallocFn KCalloc;
extern KReallocFn KRealloc;
extern KFreeFn KFree;

// Replaces the four functions at once; a null argument restores the C runtime one.
void KSetAllocationFunctions(KMallocFn m, KCallocFn c, KReallocFn r, KFreeFn f);

