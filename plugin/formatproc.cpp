#include "plugin/formatproc.h"

#include <exception>
#include <type_traits>

#include "plugin/failurereport.h"
#include "plugin/fbxformat.h"
#include "plugin/fdstatus.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"

static_assert(std::is_same_v<decltype(&FormatProc), VXFormatProcFn>);

namespace {

constexpr char kConverterSource[] = "FbxNorvexConverter.cpp";

// The toolkit scene that an import reads into and an export writes from is not
// part of this module yet, so neither operation can start: each reports an
// unknown error to the host and fails.
uintptr_t RunImport(VXFileContext* /*file*/, VXScene* scene, VXOperation* /*context*/) {
    ReportFailure(FDStatus::Failure(kTextUnknownError, 1, kConverterSource, __LINE__), scene);
    return 0;
}

uintptr_t RunExport(VXFileContext* /*file*/, VXScene* scene, VXOperation* /*context*/) {
    ReportFailure(FDStatus::Failure(kTextUnknownError, 1, kConverterSource, __LINE__), scene);
    return 0;
}

uintptr_t Dispatch(uint32_t operation, VXFileContext* file, VXScene* scene, VXOperation* context) {
    switch (operation) {
        case kVXOpImport:
            return RunImport(file, scene, context);
        case kVXOpExport:
            return RunExport(file, scene, context);
        case kVXOpOptionsResource:
            return reinterpret_cast<uintptr_t>(kFbxOptionsResource);
        default:
            return 0;
    }
}

}  // namespace

uintptr_t VXCALL FormatProc(uint32_t operation, VXFileContext* file, VXScene* scene,
                            VXOperation* context) {
    // Nothing may unwind into the host: a standard exception is logged with its
    // own text, anything else as an unknown error.
    try {
        return Dispatch(operation, file, scene, context);
    } catch (const std::exception& e) {
        PluginLog(kVXLogError, PluginText(kTextErrorReturned));
        PluginLog(kVXLogError, e.what());
    } catch (...) {
        PluginLog(kVXLogError, PluginText(kTextErrorReturned));
        PluginLog(kVXLogError, PluginText(kTextUnknownError));
    }
    return 0;
}
