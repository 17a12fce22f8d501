#pragma once
// Toolkit allocation. Every allocation of the toolkit (strings, arrays, files,
// objects) goes through these four process-wide function pointers, so that a
// program (or a test) can replace them, for example to make an allocation fail.
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"

using KMallocFn = void* (*)(size_t size);
using KCallocFn = void* (*)(size_t count, size_t size);
using KReallocFn = void* (*)(void* ptr, size_t size);
using KFreeFn = void (*)(void* ptr);

// Initialised to the C runtime malloc, calloc, realloc and free.
extern NVX_API KMallocFn KMalloc;
extern NVX_API KCallocFn KCalloc;
extern NVX_API KReallocFn KRealloc;
extern NVX_API KFreeFn KFree;

// Replaces the four functions at once; a null argument restores the C runtime one.
NVX_API void KSetAllocationFunctions(KMallocFn m, KCallocFn c, KReallocFn r, KFreeFn f);

// Asks the system to map, in one call, the pages of a large range about to be
// written (a fresh array being filled) instead of taking one fault per page as
// the writes first touch them, in huge pages where the system offers them for
// the asking. A hint: ranges under 1 MiB, and systems without the calls, are
// left alone; the contents are not changed.
NVX_API void KPrepareWrite(void* p, size_t bytes);

#include <new>
#include <type_traits>
#include <utility>

// Creates a T in memory from KMalloc; returns null when the allocation fails
// (the constructor must not throw).
template <class T, class... Args>
T* KNew(Args&&... args) {
    void* mem = KMalloc(sizeof(T));
    if (!mem) return nullptr;
    return new (mem) T(std::forward<Args>(args)...);
}

// Destroys an object made by KNew (also through a pointer to a polymorphic base).
template <class T>
void KDelete(T* p) {
    if (!p) return;
    void* mem = const_cast<void*>(static_cast<const void*>(p));
    if constexpr (std::is_polymorphic_v<T>) mem = const_cast<void*>(dynamic_cast<const void*>(p));
    p->~T();
    KFree(mem);
}
