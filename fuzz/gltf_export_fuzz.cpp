// Fuzz target of the glTF writer: any bytes are read into a scene as the
// importer would read them (the FBX 5 reader below version 6, else the FBX 6
// reader) and a scene read without error is written as .glb, whole and
// streamed (every mesh's buffer sent to the file as it is made, the JSON's
// room then often too small), and as .gltf. A write may refuse the scene
// (error set); crashes, sanitizer reports and a .glb that is not one are
// failures.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fbx_fuzz_read.h"
#include "gltf/kgltfwriter.h"

namespace {

// The 12-byte header and the chunks of a .glb must add up to its size.
void CheckGlb(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) __builtin_trap();
    uint32_t header[3] = {};
    bool ok = fread(header, sizeof header, 1, f) == 1 && header[0] == 0x46546C67u;
    uint64_t at = 12;
    while (ok && at < header[2]) {
        uint32_t chunk[2] = {};
        ok = fread(chunk, sizeof chunk, 1, f) == 1 && chunk[0] % 4 == 0 &&
             fseek(f, long(chunk[0]), SEEK_CUR) == 0;
        at += 8 + uint64_t(chunk[0]);
    }
    ok = ok && at == header[2] && fseek(f, 0, SEEK_END) == 0 && uint64_t(ftell(f)) == at;
    fclose(f);
    if (!ok) {
        fprintf(stderr, "%s is not a well-formed .glb\n", path.c_str());
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!scene || !FuzzReadScene(manager, *scene, data, size)) return 0;
    static const std::string base = "/tmp/gltf_export_fuzz." + std::to_string(getpid());
    for (size_t threshold : {SIZE_MAX, size_t(0)}) {
        KGltfWriter writer(manager);
        writer.SetStreamThreshold(threshold);
        std::string path = base + ".glb";
        if (writer.Write(*scene, path.c_str())) CheckGlb(path);
        remove(path.c_str());
    }
    KGltfWriter writer(manager);
    std::string path = base + ".gltf";
    writer.Write(*scene, path.c_str());
    remove(path.c_str());
    remove((base + ".bin").c_str());
    return 0;
}
