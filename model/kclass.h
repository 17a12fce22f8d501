#pragma once
// The process-wide class registry of the object model. Every class registers
// once, at load time, with its name and its parent; the identity of a class is
// the address of its constant KClassInfo record. A filter or a class test then
// walks the parent chain.
//
// Declare a class with KCLASS_DECLARE(Class) in its body and define its record
// with KCLASS_IMPLEMENT(Class, Parent) in its source file.
#include "base/kexport.h"

struct NVX_API KClassInfo {
    const char* mName;
    const KClassInfo* mParent;  // null for a root class
};

// The "any" identity: a filter holding it accepts every plug.
extern NVX_API const KClassInfo KClassAny;

// True when cls is base or derives from it; every class is of KClassAny.
NVX_API bool KClassIsA(const KClassInfo* cls, const KClassInfo* base);
// The registered class of that name (exact comparison), or null.
NVX_API const KClassInfo* KClassFind(const char* name);
// Number of registered classes and access by index (null out of range).
NVX_API int KClassGetCount();
NVX_API const KClassInfo* KClassGetAt(int index);

// Adds a class to the registry once; a full registry ignores further classes.
struct NVX_API KClassRegistrar {
    explicit KClassRegistrar(const KClassInfo* info);
};

// Root of everything the class registry can identify.
class NVX_API IKObject {
  public:
    virtual ~IKObject() = default;
    virtual const KClassInfo* GetClassInfo() const = 0;
    bool IsA(const KClassInfo* cls) const { return KClassIsA(GetClassInfo(), cls); }
};

#define KCLASS_DECLARE(Class)                         \
  public:                                             \
    static const KClassInfo ClassInfo;                \
    const KClassInfo* GetClassInfo() const override { \
        return &ClassInfo;                            \
    }

#define KCLASS_IMPLEMENT(Class, Parent)                                      \
    constinit const KClassInfo Class::ClassInfo{#Class, &Parent::ClassInfo}; \
    static const KClassRegistrar s##Class##Registrar(&Class::ClassInfo);
