#pragma once
// Reading and writing a scene through the importer and exporter in the
// tests of the other formats, and finding a child node by name.
#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace otherformats {

// Reads `path` into `scene` (the reader chosen by the extension); "" or the
// importer's error detail.
inline std::string Import(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    KFbxImporter importer(manager);
    if (!importer.Initialize(path.c_str()) || !importer.Import(scene))
        return importer.GetError().GetLastErrorDetail();
    return "";
}

// Writes `scene` with writer `format`; the warnings, or "error: " and the
// exporter's error detail.
inline std::string Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
                          int format) {
    KFbxExporter exporter(manager);
    if (!exporter.Initialize(path.c_str()) || !exporter.SetFileFormat(format) ||
        !exporter.Export(scene))
        return std::string("error: ") + exporter.GetError().GetLastErrorDetail();
    return exporter.GetWarnings();
}

inline KFbxNode* Child(KFbxNode* parent, const char* name) {
    for (int i = 0; parent && i < parent->GetChildCount(); ++i)
        if (parent->GetChild(i)->GetNameOnly() == name) return parent->GetChild(i);
    return nullptr;
}

}  // namespace otherformats
