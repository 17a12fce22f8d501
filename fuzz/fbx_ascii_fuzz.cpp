// Fuzz target of the ASCII reader (any bytes; unrecognised headers read as ASCII).
#include "fuzz/fbx_fuzz_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOpenAndWalk(data, size, false);
    return 0;
}
