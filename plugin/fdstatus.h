#pragma once
// FDStatus, the result of every step of an import or export.
#include <cstdint>

#include "plugin/host/vxstring.h"

struct FDStatus {
    int32_t hostResult = 0;  // result of the failed host call, when one failed
    vx_STRING text;          // user-visible message; empty when ok
    vx_STRING sourceFile;    // source unit that produced the failure
    int32_t line = 0;        // line within that unit, shown to the user
    bool ok = true;
    int32_t code = 0;  // 1 for almost every failure; carried along, never examined

    static FDStatus Ok() { return FDStatus(); }
    // A failure whose text is string `number` of the string table, looked up now.
    static FDStatus Failure(uint32_t number, int32_t code, const char* sourceFile, int32_t line);
    // The same, made from a host operation that answered `hostResult`.
    static FDStatus HostFailure(uint32_t number, int32_t code, const char* sourceFile, int32_t line,
                                int32_t hostResult);
    // A failure whose text is given as 8-bit text (a toolkit error text).
    static FDStatus FailureText(const char* text, int32_t code, const char* sourceFile,
                                int32_t line);
};
