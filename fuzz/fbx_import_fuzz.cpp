// Fuzz target of the whole import and export: any bytes are read into a scene
// by the reader the importer would pick (the FBX 5 reader below version 6,
// else the FBX 6 reader); a scene read without error is written back by the
// FBX 6 and the FBX 5.8 writer in both encodings and the result must read
// again without error (no writer may produce a file its own reader refuses).
// Failures to read the input are fine; crashes, sanitizer reports and
// unreadable output are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/kalloc.h"
#include "fuzz/fbx_fuzz_read.h"
#include "io/kfbxreaderfbx.h"
#include "io/kfbxwriterfbx.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Writes the scene to `path` with the FBX 6 writer, or the FBX 5.8 one;
// false when the writer refused it.
bool WriteScene(KFbxSdkManager& manager, KFbxScene& scene, int mode, bool fbx5,
                const std::string& path) {
    KFbxWriterFbx6 writer6(manager, mode);
    KFbxWriterFbx writer5(manager, mode);
    KFbxWriterFbx6& writer = fbx5 ? writer5 : writer6;
    KStreamOptions* options = writer.GetWriteOptions();
    bool ok = options && writer.FileCreate(path.c_str()) && writer.Write(scene, options);
    ok = writer.FileClose() && ok;
    KDelete(options);
    return ok;
}

// Reads the file at `path` into a new scene; the reader's own output must read.
void ReadBack(const std::string& path, bool fbx5) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxReaderFbx reader5(manager);
    KFbxReaderFbx6 reader6(manager);
    KFbxReaderFbx6& reader = fbx5 ? reader5 : reader6;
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
    if (!scene || !FuzzReadScene(manager, *scene, data, size)) return 0;
    static const std::string base = "/tmp/fbx_import_fuzz." + std::to_string(getpid());
    for (bool fbx5 : {false, true})
        for (int mode : {KFbxWriter::eBINARY, KFbxWriter::eASCII}) {
            std::string path = base + (mode == KFbxWriter::eBINARY ? ".bin.fbx" : ".asc.fbx");
            if (WriteScene(manager, *scene, mode, fbx5, path)) ReadBack(path, fbx5);
            remove(path.c_str());
        }
    return 0;
}
