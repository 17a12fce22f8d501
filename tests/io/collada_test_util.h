#pragma once
// Reading and writing COLLADA documents in the tests: through the importer
// and exporter (the format chosen by extension and row), or through the
// reader itself where a test reads its warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kfbxreadercollada.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

inline std::string ColladaTempPath(const std::string& name) {
    return testing::TempDir() + "collada_" + std::to_string(getpid()) + "_" + name;
}

inline std::string WriteColladaText(const std::string& name, const std::string& text) {
    std::string path = ColladaTempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Imports `path` (any format, by extension) into `scene`; the importer's
// error detail in `error` on failure.
inline bool ImportFile(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
                       std::string* error = nullptr) {
    KFbxImporter* importer = CreateKFbxImporter(manager);
    bool ok = importer && importer->Initialize(path.c_str()) && importer->Import(scene);
    if (!ok && error && importer) *error = importer->GetError().GetLastErrorDetail();
    if (importer) DestroyKFbxImporter(manager, importer);
    return ok;
}

// Exports `scene` to `path` with writer row `format`; the exporter's
// warnings in `warnings`.
inline bool ExportFile(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
                       int format, std::string* warnings = nullptr) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    bool ok = exporter && exporter->Initialize(path.c_str()) && exporter->SetFileFormat(format) &&
              exporter->Export(scene);
    if (!ok && exporter) ADD_FAILURE() << exporter->GetError().GetLastErrorDetail();
    if (warnings && exporter) *warnings = exporter->GetWarnings();
    if (exporter) DestroyKFbxExporter(manager, exporter);
    return ok;
}

// Reads a document with the reader itself, for its warnings.
inline bool ReadCollada(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
                        std::string& warnings, std::string* error = nullptr) {
    KFbxReaderCollada reader(manager);
    KStreamOptions* options = nullptr;
    bool ok = reader.FileOpen(path.c_str()) && (options = reader.GetReadOptions()) != nullptr &&
              reader.Read(scene, options);
    warnings = reader.GetWarnings();
    if (!ok && error) *error = reader.GetError().GetLastErrorDetail();
    return ok;
}

inline KFbxNode* FindNode(KFbxScene& scene, const char* name) {
    return scene.GetRootNode()->FindChild(name);
}
