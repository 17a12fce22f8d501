#pragma once
// Shared first step of the fuzz targets that start from a scene: any bytes
// are read by the reader the importer would pick (the FBX 5 reader below
// version 6, else the FBX 6 reader).
#include <cstddef>
#include <cstdint>

#include "io/kfbxreaderfbx.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

// True when the bytes read into `scene` without error.
inline bool FuzzReadScene(KFbxSdkManager& manager, KFbxScene& scene, const uint8_t* data,
                          size_t size) {
    KFbxReaderFbx6 reader6(manager);
    KFbxReaderFbx reader5(manager);
    if (!reader6.FileOpenMemory(data, size)) return false;
    int major = 0, minor = 0, revision = 0;
    reader6.GetFileVersion(major, minor, revision);
    KFbxReaderFbx6& reader = major < 6 ? reader5 : reader6;
    if (major < 6 && !reader5.FileOpenMemory(data, size)) return false;
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    return options && reader.Read(scene, options);
}
