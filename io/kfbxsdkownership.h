#pragma once
// Importers and exporters belong to the SDK manager that made them, though the
// manager sits in a lower layer and knows nothing of their classes: it keeps
// them as owned objects with the function that destroys them.
#include "base/kalloc.h"
#include "scene/kfbxsdkmanager.h"

// Hands `object` (made by KNew) to the manager; destroys it and answers null
// when the manager cannot hold it.
template <class T>
T* KFbxSdkAdopt(KFbxSdkManager& manager, T* object) {
    if (object && !manager.AdoptOwned(object, [](void* p) { KDelete(static_cast<T*>(p)); })) {
        KDelete(object);
        return nullptr;
    }
    return object;
}

// Destroys an object the manager holds; false with "Object not found" when it
// holds no such object.
template <class T>
bool KFbxSdkDestroy(KFbxSdkManager& manager, T* object) {
    return manager.DestroyOwned(object);
}
