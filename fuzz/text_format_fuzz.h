#pragma once
// The fuzzing of a text format's reader and writer: the input is one file of
// the format, optionally followed by a NUL byte and the content of a side
// file it names (an OBJ file's "fuzz.mtl"). The file is read through the
// importer; a scene read without error is written back by the format's
// writer, which must succeed, and the result must read again. Failures to
// read the input are fine; crashes, sanitizer reports, a writer failure and
// unreadable output are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

inline bool FuzzImport(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
                       int readerRow) {
    KFbxImporter importer(manager);
    return importer.SetFileFormat(readerRow) && importer.Initialize(path.c_str()) &&
           importer.Import(scene);
}

inline void FuzzTextFormat(const uint8_t* data, size_t size, const char* extension, int readerRow,
                           int writerRow, const char* sideName) {
    static const std::string folder = "/tmp/text_format_fuzz." + std::to_string(getpid()) + "/";
    static const bool made = (void(std::system(("mkdir -p " + folder).c_str())), true);
    (void)made;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = memchr(data, 0, size);
    size_t mainSize = nul ? size_t(static_cast<const char*>(nul) - text) : size;
    const std::string input = folder + "input" + extension;
    const std::string side = folder + sideName;
    std::ofstream(input, std::ios::binary).write(text, std::streamsize(mainSize));
    if (nul)
        std::ofstream(side, std::ios::binary)
            .write(text + mainSize + 1, std::streamsize(size - mainSize - 1));
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    if (scene && FuzzImport(manager, *scene, input, readerRow)) {
        const std::string output = folder + "output" + extension;
        KFbxExporter exporter(manager);
        if (!exporter.Initialize(output.c_str()) || !exporter.SetFileFormat(writerRow) ||
            !exporter.Export(*scene)) {
            fprintf(stderr, "writer failed: %s\n", exporter.GetError().GetLastErrorDetail());
            __builtin_trap();
        }
        KFbxScene* back = manager.CreateKFbxScene();
        if (!FuzzImport(manager, *back, output, readerRow)) {
            fprintf(stderr, "written file does not read back\n");
            __builtin_trap();
        }
    }
    remove(input.c_str());
    remove(side.c_str());
}
