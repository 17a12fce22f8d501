// Fuzz target of the DXF reader and writer: an ASCII DXF file (see
// text_format_fuzz.h; a DXF file names no side file).
#include "io/kfbxformats.h"
#include "text_format_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTextFormat(data, size, ".dxf", eKFbxReaderDxf, eKFbxWriterDxf, "unused");
    return 0;
}
