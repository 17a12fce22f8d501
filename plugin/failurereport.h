#pragma once
// Showing a failed import or export to the user.
#include <cstddef>
#include <cstdint>

#include "plugin/fdstatus.h"
#include "plugin/host/vxinterfaces.h"

// Bound of every text of the failure report, NUL included.
inline constexpr size_t kReportBytes = 1024;

// Formats `format` into `out` (of `size` bytes, always NUL-terminated when
// size > 0, truncated to fit) the way the report's format string is written:
// its first, second and third conversions take `text`, `source` and `line`,
// which must be "%s", "%s" and "%d"; "%%" is a percent sign. Any other
// conversion, or one that does not match its argument, is copied as written.
// The format comes from the string table, so it is never handed to printf.
void FormatReport(char* out, size_t size, const char* format, const char* text, const char* source,
                  int32_t line);

// Builds the report text from string 17 and the status, hands it to `scene` as
// its failure text (kVXSceneFailureText) and writes it to the host log as an
// error.
void ReportFailure(const FDStatus& status, VXScene* scene);
