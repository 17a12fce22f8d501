/*
 * Keeps a fixed table of up to 256 class records, filled by registrar constructors during static
 * initialisation. Name lookups scan the table linearly, while class tests follow mParent links.
 */
#include "model/kclass.h"

#include <cstring>

namespace {

constexpr int kMaxClasses = 256;
constinit const KClassInfo* gClasses[kMaxClasses] = {};
constinit int gClassCount = 0;

}  // namespace

constinit const KClassInfo KClassAny{"", nullptr};

KClassRegistrar::KClassRegistrar(const KClassInfo* info) {
    // Null records, duplicates and any record past the 256th are dropped without notice.
    if (!info || gClassCount >= kMaxClasses) return;
    for (int i = 0; i < gClassCount; ++i)
        if (gClasses[i] == info) return;
    gClasses[gClassCount++] = info;
}

bool KClassIsA(const KClassInfo* cls, const KClassInfo* base) {
    // KClassAny matches every class even though no record names it as a parent.
    if (base == &KClassAny) return true;
    for (; cls; cls = cls->mParent)
        if (cls == base) return true;
    return false;
}

const KClassInfo* KClassFind(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < gClassCount; ++i)
        if (strcmp(gClasses[i]->mName, name) == 0) return gClasses[i];
    return nullptr;
}

int KClassGetCount() {
    return gClassCount;
}

const KClassInfo* KClassGetAt(int index) {
    return index >= 0 && index < gClassCount ? gClasses[index] : nullptr;
}
