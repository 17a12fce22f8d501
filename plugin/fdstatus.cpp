/*
 * Builds failed FDStatus values that carry a code, message text and source location; Failure looks
 * the message up by string number, while FailureText takes it as given.
 */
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

FDStatus FDStatus::HostFailure(uint32_t number, int32_t code, const char* sourceFile, int32_t line,
                               int32_t hostResult) {
    // Every field except hostResult comes from Failure, so hostResult is the only difference.
    FDStatus status = Failure(number, code, sourceFile, line);
    status.hostResult = hostResult;
    return status;
}

FDStatus FDStatus::FailureText(const char* text, int32_t code, const char* sourceFile,
                               int32_t line) {
    FDStatus status;
    status.ok = false;
    status.code = code;
    status.text.Set(text);
    status.sourceFile.Set(sourceFile);
    status.line = line;
    return status;
}
