#pragma once
// What the two files behind the host scene's slots share (hostscene.cpp: the
// scene and its nodes; hostobjects.cpp: typed objects, materials, tracks and
// keys). Internal to the stand-in host.
#include <cstdint>
#include <memory>
#include <string>

#include "vxhost/hostscene.h"

// Longest name or type read from a module, in bytes.
inline constexpr size_t kVxMaxName = 4096;

template <typename Interface>
VxBound<Interface>* VxBoundOf(Interface* object) {
    return static_cast<VxBound<Interface>*>(object);
}

template <typename Interface>
VxMemoryHost& VxOwner(Interface* object) {
    return *VxBoundOf(object)->owner;
}

// Makes the interface object of a record, bound to record `index`.
template <typename Interface>
Interface* VxMakeInterface(VxMemoryHost& h, int index, std::unique_ptr<VxBound<Interface>>& slot,
                           const VXSlotFn* table) {
    slot = std::make_unique<VxBound<Interface>>();
    slot->slots = table;
    slot->owner = &h;
    slot->index = index;
    return slot.get();
}

// New records of the host scene; each returns the new record's index.
// VxNewObject returns -1 for a type name the host does not know.
int VxNewObject(VxMemoryHost& h, const std::string& type);
int VxNewMaterial(VxMemoryHost& h);
// The scene's default material, made on first request.
int VxDefaultMaterial(VxMemoryHost& h);
int VxNewTrack(VxMemoryHost& h, VxTrackOwner kind, int owner, uint32_t number, int values);

// The export's queries (hostqueries.cpp), put into the tables of hostobjects.cpp.
template <typename Interface>
void VxFillObjectQuerySlots(VXSlotFn* table);
void VxFillCameraQuerySlots(VXSlotFn* table);
void VxFillSkinQuerySlots(VXSlotFn* table);
void VxFillTrackQuerySlots(VXSlotFn* table);
void VxFillTransformTrackQuerySlots(VXSlotFn* table);
void VxFillKeyQuerySlots(VXSlotFn* table);
