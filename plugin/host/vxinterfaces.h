#pragma once
// The host interfaces the module calls, as slot-numbered tables of operations.
// Each interface object starts with a pointer to its table; each operation takes
// the object as its first argument. Slot numbers count from 0.
//
// The slot numbers below are the host's. Where the host leaves an argument or
// result type open, the choice made here is marked "(host's choice)"; it was
// made once, here, and both the module and the stand-in host follow it.
// Interfaces grow by adding `using Name = VXSlot<N, signature>` lines; a host
// provides tables of at least kSlotCount entries.
//
// Texts are UTF-16 (char16_t) unless the operation says 8-bit (char).
#include "plugin/host/formatinfo.h"
#include "plugin/host/vxbase.h"
#include "plugin/host/vxprotocol.h"

// Host objects whose operations are declared by the conversions that call them.
struct VXObject {
    const VXSlotFn* slots;
};
struct VXMaterial {
    const VXSlotFn* slots;
};
struct VXAnimRange {
    const VXSlotFn* slots;
};

// Handle of a module's string table, returned by VXHost::OpenStringTable;
// pointer-sized, 0 when the module has no string table (host's choice).
using VXStringTable = uintptr_t;

// Message levels of the host log.
enum : uint32_t { kVXLogError = 1, kVXLogWarning = 2 };

// The host application, handed to the module by registration and kept for the
// module's life.
struct VXHost {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 72;

    // Opens the string table of the module named by the registration argument.
    using OpenStringTable = VXSlot<2, VXStringTable(VXCALL*)(VXHost*, uint32_t module)>;
    // Text of string `number` of that table; owned by the host, valid while it
    // runs; null when the table has no such string (host's choice).
    using LookUpString =
        VXSlot<3, const char16_t*(VXCALL*)(VXHost*, VXStringTable table, uint32_t number)>;
    // Registers a format; the record is read during the call (the host copies
    // what it keeps).
    using RegisterFormat = VXSlot<10, void(VXCALL*)(VXHost*, const FORMATINFO* format)>;
    // Registers the icon resource `name` of the module for a format; the GUID is
    // passed by address (host's choice).
    using RegisterIcon = VXSlot<12, void(VXCALL*)(VXHost*, uint32_t module, const char16_t* name,
                                                  const VXGUID* formatId)>;
    using Log = VXSlot<70, void(VXCALL*)(VXHost*, uint32_t level, const char* text)>;
    using LogWide = VXSlot<71, void(VXCALL*)(VXHost*, uint32_t level, const char16_t* text)>;
};

// The file an import reads or an export writes.
struct VXFileContext {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 37;

    // Called once before an export writes the file; returns nonzero when the
    // host is ready (host's choice; the module does not rely on the result).
    using PrepareWrite = VXSlot<32, int32_t(VXCALL*)(VXFileContext*)>;
    // Fills `buffer` (of `size` bytes) with the NUL-terminated 8-bit path.
    // `flags` 1 asks for the full path. Returns nonzero on success (host's choice).
    using GetPath =
        VXSlot<36, int32_t(VXCALL*)(VXFileContext*, char* buffer, uint32_t size, uint32_t flags)>;
};

// The running import or export: progress, option values and the cancel flag.
struct VXOperation {
    const VXSlotFn* slots;
    // Words before the cancel flag; the flag is the fourth 32-bit word of the
    // object whatever the pointer width.
    uint32_t reserved[(12 - sizeof(void*)) / 4];
    // Nonzero once the user asks to stop; the host may raise it at any time.
    volatile int32_t cancel;
    static constexpr int kSlotCount = 19;

    // Reports `current` of `total` steps; the module passes 0 as `reserved`.
    // Signed 32-bit counts (host's choice).
    using Progress =
        VXSlot<8, void(VXCALL*)(VXOperation*, int32_t current, int32_t total, int32_t reserved)>;
    // Option values of the options set `optionsId` (by address, host's choice);
    // `fallback` when the host has none.
    using IntOption = VXSlot<14, int32_t(VXCALL*)(VXOperation*, const VXGUID* optionsId,
                                                  const char* name, int32_t fallback)>;
    using FloatOption = VXSlot<18, float(VXCALL*)(VXOperation*, const VXGUID* optionsId,
                                                  const char* name, float fallback)>;
};
static_assert(offsetof(VXOperation, cancel) == 12);

// The host scene. Host nodes share this table layout: the scene is the root
// node, and a node's child nodes are created through its own slot 46.
struct VXScene {
    const VXSlotFn* slots;
    static constexpr int kSlotCount = 159;

    // Sets value `number` of the object. `type` says what `value` points to
    // (the scene's values are listed in vxprotocol.h). Returns nonzero when
    // accepted (host's choice).
    using SetValue =
        VXSlot<9, int32_t(VXCALL*)(VXScene*, uint32_t number, const void* value, uint32_t type)>;
    // Creates a child node; the module passes 0 for all three arguments (their
    // types are the host's choice). Null on failure.
    using CreateChildNode = VXSlot<46, VXScene*(VXCALL*)(VXScene*, uintptr_t reserved1,
                                                         uintptr_t reserved2, uint32_t reserved3)>;
    // Creates a typed host object ("vx_mesh", "vx_bone", "vx_light", "vx_camera",
    // "vx_skin"). Null on failure.
    using CreateObject = VXSlot<80, VXObject*(VXCALL*)(VXScene*, const char* typeName)>;
    // Creates a material. Null on failure.
    using CreateMaterial = VXSlot<81, VXMaterial*(VXCALL*)(VXScene*)>;
    // Tells the host that the import has created everything.
    using ImportFinished = VXSlot<86, void(VXCALL*)(VXScene*)>;
    // The animation range named `takeName`, created when it does not exist yet.
    // Null on failure.
    using AnimRange = VXSlot<158, VXAnimRange*(VXCALL*)(VXScene*, const char16_t* takeName)>;
};

// Reads the cancel flag of an operation (null: never cancelled).
inline bool VXCancelRequested(const VXOperation* operation) {
    return operation != nullptr && operation->cancel != 0;
}

// The module's two entry points.
// VXDLLFunc(command, host, argument): the module's only exported function,
// exported as kVXEntrySymbol; the commands are VXCommand.
using VXDLLFuncFn = uint32_t(VXCALL*)(uint32_t command, void* host, uint32_t argument);
// The format callback registered in FORMATINFO: (operation, file, scene,
// operation context); the operations are VXFormatOperation.
using VXFormatProcFn = uintptr_t(VXCALL*)(uint32_t operation, VXFileContext* file, VXScene* scene,
                                          VXOperation* context);
