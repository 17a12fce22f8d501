// Fuzz target of the OBJ reader and writer: an OBJ file, then after a NUL
// byte the material library "fuzz.mtl" it may name (see text_format_fuzz.h).
#include "io/kfbxformats.h"
#include "text_format_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTextFormat(data, size, ".obj", eKFbxReaderObj, eKFbxWriterObj, "fuzz.mtl");
    return 0;
}
