#pragma once
// The tables of operations the stand-in host hands out. Every table has
// kVxTableSize entries; the slots the host does not implement stop the program
// with a message naming the interface instead of jumping to null.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "plugin/host/vxinterfaces.h"

inline constexpr int kVxTableSize = 256;
using VxTable = std::array<VXSlotFn, kVxTableSize>;

// Interfaces by the number their unimplemented slots report.
enum VxInterfaceId {
    kVxIdHost,
    kVxIdFile,
    kVxIdOperation,
    kVxIdScene,
    kVxIdObject,
    kVxIdMaterial,
    kVxIdRange,
    kVxIdMesh,
    kVxIdLight,
    kVxIdCamera,
    kVxIdBone,
    kVxIdSkin,
    kVxIdTrack,
    kVxIdTransformTrack,
    kVxIdKey,
    kVxIdNodeList,
};

template <int Id>
void VXCALL VxUnimplemented() {
    static const char* const kNames[] = {
        "VXHost",      "VXFileContext",    "VXOperation", "VXScene",   "VXObject", "VXMaterial",
        "VXAnimRange", "VXMesh",           "VXLight",     "VXCamera",  "VXBone",   "VXSkin",
        "VXTrack",     "VXTransformTrack", "VXKey",       "VXNodeList"};
    std::fprintf(stderr,
                 "vxhost: the module called an operation of %s that the stand-in host "
                 "does not implement\n",
                 kNames[Id]);
    std::abort();
}

// A table with every slot unimplemented until `fill` puts operations in.
template <int Id, typename Fill>
VxTable VxFilledTable(Fill fill) {
    VxTable table;
    table.fill(&VxUnimplemented<Id>);
    fill(table.data());
    return table;
}
