#pragma once
// Helpers shared by the export's conversion files.
#include <cstddef>
#include <cstdint>

#include "plugin/fbxexporter.h"
#include "plugin/fbxformat.h"
#include "plugin/fdstatus.h"

// Host names and take names are copied into buffers of this many bytes.
inline constexpr size_t kExportNameBytes = 260;

// "Error in Norvex function": a host query the step needs failed.
inline FDStatus ExportHostError(int32_t line, int32_t hostResult = 0) {
    return FDStatus::HostFailure(kTextHostFunctionError, 1, kExporterSource, line, hostResult);
}

// "Error in FBX SDK function": the toolkit refused to make an object or take node.
inline FDStatus ExportToolkitError(int32_t line) {
    return FDStatus::Failure(kTextToolkitFunctionError, 1, kExporterSource, line);
}

// Radians (a host float) to degrees, in 64-bit arithmetic.
inline double RadiansToDegrees(float radians) {
    return radians * 180.0 / kFDPi;
}
