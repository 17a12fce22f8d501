// Fuzz target of the binary reader. Inputs that do not start with the binary
// magic get it prepended, so that mutations spend their time on records.
#include <cstring>
#include <vector>

#include "fuzz/fbx_fuzz_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kMagic[] = "Kaydara FBX Binary  ";
    if (size >= 20 && memcmp(data, kMagic, 20) == 0) {
        FuzzOpenAndWalk(data, size, true);
        return 0;
    }
    std::vector<uint8_t> b(27 + size);
    memcpy(b.data(), kMagic, 20);
    b[20] = 0;
    b[21] = 0x1A;
    b[22] = size ? data[0] & 1 : 0;  // both byte orders
    uint32_t version = 6000;
    memcpy(b.data() + 23, &version, 4);
    if (size) memcpy(b.data() + 27, data, size);
    FuzzOpenAndWalk(b.data(), b.size(), true);
    return 0;
}
