// Fuzz target of the COLLADA reader and writer: any bytes are read as a
// COLLADA document, written back and read again (see format_roundtrip_fuzz.h).
#include "format_roundtrip_fuzz.h"
#include "io/kfbxreadercollada.h"
#include "io/kfbxwritercollada.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReadWriteRead<KFbxReaderCollada, KFbxWriterCollada>(data, size, ".dae");
    return 0;
}
