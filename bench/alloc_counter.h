#pragma once
// Counts the toolkit's live allocations and their peak through the replaceable
// allocation functions: install with
//   KSetAllocationFunctions(CountMalloc, CountCalloc, CountRealloc, CountFree)
// and read gLive / gPeak. Each block carries its size in a 16-byte header.
#include <cstdlib>
#include <cstring>

namespace {

size_t gLive = 0, gPeak = 0;

void* CountMalloc(size_t n) {
    auto* p = static_cast<size_t*>(malloc(n + 16));
    if (!p) return nullptr;
    *p = n;
    gLive += n;
    if (gLive > gPeak) gPeak = gLive;
    return reinterpret_cast<char*>(p) + 16;
}

void CountFree(void* q) {
    if (!q) return;
    auto* p = reinterpret_cast<size_t*>(static_cast<char*>(q) - 16);
    gLive -= *p;
    free(p);
}

void* CountCalloc(size_t c, size_t n) {
    void* p = CountMalloc(c * n);
    if (p) memset(p, 0, c * n);
    return p;
}

void* CountRealloc(void* q, size_t n) {
    if (!q) return CountMalloc(n);
    size_t old = *reinterpret_cast<size_t*>(static_cast<char*>(q) - 16);
    void* p = CountMalloc(n);
    if (!p) return nullptr;
    memcpy(p, q, old < n ? old : n);
    CountFree(q);
    return p;
}

}  // namespace
