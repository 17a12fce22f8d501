#include "plugin/fdstatus.h"

#include "plugin/pluginstate.h"

FDStatus FDStatus::Failure(uint32_t number, int32_t code, const char* sourceFile, int32_t line) {
    FDStatus status;
    status.ok = false;
    status.code = code;
    status.text.Set(PluginText(number));
    status.sourceFile.Set(sourceFile);
    status.line = line;
    return status;
}
