// Fuzz target of the whole import and export: any bytes are read into a scene
// by the FBX 6 reader; a scene read without error is written back by the FBX 6
// writer in both encodings and the result must read again without error (no
// writer may produce a file its own reader refuses). Failures to read the
// input are fine; crashes, sanitizer reports and unreadable output are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/kalloc.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxwriterfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Writes the scene to `path`; false when the writer refused it.
bool WriteScene(KFbxSdkManager& manager, KFbxScene& scene, int mode, const std::string& path) {
    KFbxWriterFbx6 writer(manager, mode);
    KStreamOptions* options = writer.GetWriteOptions();
    bool ok = options && writer.FileCreate(path.c_str()) && writer.Write(scene, options);
    ok = writer.FileClose() && ok;
    KDelete(options);
    return ok;
}

// Reads the file at `path` into a new scene; the reader's own output must read.
void ReadBack(const std::string& path) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxReaderFbx6 reader(manager);
    KStreamOptionsFbx* options = nullptr;
    bool ok = scene && reader.FileOpen(path.c_str()) &&
              (options = reader.GetReadOptions(false)) != nullptr && reader.Read(*scene, options);
    if (!ok) {
        fprintf(stderr, "written file does not read back: %s\n",
                reader.GetError().GetLastErrorDetail());
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxReaderFbx6 reader(manager);
    if (!scene || !reader.FileOpenMemory(data, size)) return 0;
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    if (!options || !reader.Read(*scene, options)) return 0;
    static const std::string base = "/tmp/fbx_import_fuzz." + std::to_string(getpid());
    for (int mode : {KFbxWriter::eBINARY, KFbxWriter::eASCII}) {
        std::string path = base + (mode == KFbxWriter::eBINARY ? ".bin.fbx" : ".asc.fbx");
        if (WriteScene(manager, *scene, mode, path)) ReadBack(path);
        remove(path.c_str());
    }
    return 0;
}
