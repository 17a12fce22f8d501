// Fuzz target of the COLLADA reader and writer: any bytes are read as a
// COLLADA document (from memory, with the reader's own options); a scene read
// without error is written back by the COLLADA writer, which must succeed,
// and what it wrote must read again. Failures to read the input are fine;
// crashes, sanitizer reports, a writer failure and unreadable output are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/kalloc.h"
#include "io/kfbxreadercollada.h"
#include "io/kfbxwritercollada.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

void WriteAndReadBack(KFbxSdkManager& manager, KFbxScene& scene) {
    static const std::string path = "/tmp/collada_import_fuzz." + std::to_string(getpid()) + ".dae";
    KFbxWriterCollada writer(manager);
    KStreamOptions* options = writer.GetWriteOptions();
    const bool written = options && writer.FileCreate(path.c_str()) && writer.Write(scene, options);
    const bool closed = writer.FileClose();
    KDelete(options);
    if (!written || !closed) {
        fprintf(stderr, "writer failed: %s\n", writer.GetError().GetLastErrorDetail());
        __builtin_trap();
    }
    KFbxScene* back = manager.CreateKFbxScene();
    KFbxReaderCollada reader(manager);
    KStreamOptions* readOptions = nullptr;
    if (!back || !reader.FileOpen(path.c_str()) || !(readOptions = reader.GetReadOptions()) ||
        !reader.Read(*back, readOptions)) {
        fprintf(stderr, "written file does not read back: %s\n",
                reader.GetError().GetLastErrorDetail());
        __builtin_trap();
    }
    reader.FileClose();
    remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxReaderCollada reader(manager);
    if (!scene || !reader.FileOpenMemory(data, size)) return 0;
    KStreamOptions* options = reader.GetReadOptions();
    if (!options || !reader.Read(*scene, options)) return 0;
    WriteAndReadBack(manager, *scene);
    return 0;
}
