#pragma once
// FormatProc, the format callback the module registers with the host.
#include <cstdint>

#include "plugin/host/vxinterfaces.h"

// Operations of FormatProc.
enum : uint32_t { kOpImport = 1, kOpExport = 2, kOpOptionsResource = 14 };

// Import (1) and export (2) return 1 on success and 0 on failure; operation 14
// returns the address of the 8-bit text "XML|FBX_INFO"; any other returns 0.
uintptr_t VXCALL FormatProc(uint32_t operation, VXFileContext* file, VXScene* scene,
                            VXOperation* context);
