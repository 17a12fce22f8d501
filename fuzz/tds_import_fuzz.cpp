// Fuzz target of the 3DS reader and writer: any bytes are read as a 3DS file
// and a scene read is written back and must read again (see
// format_roundtrip_fuzz.h).
#include "format_roundtrip_fuzz.h"
#include "io/kfbxreader3ds.h"
#include "io/kfbxwriter3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReadWriteRead<KFbxReader3ds, KFbxWriter3ds>(data, size, ".3ds");
    return 0;
}
