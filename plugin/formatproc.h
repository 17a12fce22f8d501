#pragma once
// FormatProc, the format callback the module registers with the host.
#include <cstdint>

#include "plugin/host/vxinterfaces.h"

// Import and export (VXFormatOperation) return 1 on success and 0 on failure;
// the options-resource operation returns the address of the 8-bit text
// "XML|FBX_INFO"; any other operation returns 0.
uintptr_t VXCALL FormatProc(uint32_t operation, VXFileContext* file, VXScene* scene,
                            VXOperation* context);
