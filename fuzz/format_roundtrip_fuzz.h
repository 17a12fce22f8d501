#pragma once
// The fuzzing of a binary or XML format's reader and writer: any bytes are
// read from memory by the format's reader with its own options; a scene read
// without error is written back by the format's writer, which must succeed,
// and what it wrote must read again. Failures to read the input are fine;
// crashes, sanitizer reports, a writer failure and unreadable output are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/kalloc.h"
#include "model/kstreamoptions.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

template <class Reader, class Writer>
void FuzzWriteAndReadBack(KFbxSdkManager& manager, KFbxScene& scene, const char* extension) {
    static const std::string path =
        "/tmp/format_roundtrip_fuzz." + std::to_string(getpid()) + extension;
    Writer writer(manager);
    KStreamOptions* options = writer.GetWriteOptions();
    const bool written = options && writer.FileCreate(path.c_str()) && writer.Write(scene, options);
    const bool closed = writer.FileClose();
    KDelete(options);
    if (!written || !closed) {
        fprintf(stderr, "writer failed: %s\n", writer.GetError().GetLastErrorDetail());
        __builtin_trap();
    }
    KFbxScene* back = manager.CreateKFbxScene();
    Reader reader(manager);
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

template <class Reader, class Writer>
void FuzzReadWriteRead(const uint8_t* data, size_t size, const char* extension) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    Reader reader(manager);
    if (!scene || !reader.FileOpenMemory(data, size)) return;
    KStreamOptions* options = reader.GetReadOptions();
    if (!options || !reader.Read(*scene, options)) return;
    FuzzWriteAndReadBack<Reader, Writer>(manager, *scene, extension);
}
