#pragma once
// Host scenes for the export tests, built through the stand-in host's slot
// tables the way a module builds them, and what the export made of them.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/fdstatus.h"
#include "plugin/host/vxinterfaces.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/plugin/plugin_host.h"

// Builds host objects in a stand-in host.
class HostBuilder {
  public:
    explicit HostBuilder(VxMemoryHost& host) : mHost(host) {}

    // A node under `parent` (the scene when null).
    VXScene* Node(const char* name, VXScene* parent = nullptr);
    void SetMatrix(VXScene* node, const MATRIX3D& matrix);
    // A mesh attached to `node`: vertices and polygons (as vertex index lists).
    VXMesh* Mesh(VXScene* node, const std::vector<POINT3D>& vertices,
                 const std::vector<std::vector<uint32_t>>& polygons);
    // Coordinates of channel k, indexed per corner like the polygons.
    void MapChannel(VXMesh* mesh, uint32_t k, const std::vector<VXUV>& coords);
    VXMaterial* Material(const char* name);
    // A texture on channel `channel` of a material, using coordinate set `uvSet`.
    void Texture(VXMaterial* material, uint32_t channel, const char* file, int32_t uvSet);
    VXLight* Light(VXScene* node, uint32_t type);
    VXCamera* Camera(VXScene* node);
    VXObject* Bone(VXScene* node);
    VXSkin* Skin(VXScene* node);
    VXAnimRange* Range(const char16_t* name);
    // A transform key of `kind` with Euler, point or float values.
    VXKey* TransformKey(VXScene* node, VXAnimRange* range, uint32_t kind, float seconds);
    VXKey* ChannelKey(VXObject* object, uint32_t number, VXAnimRange* range, float seconds);
    VXKey* ChannelKey(VXMaterial* material, uint32_t number, VXAnimRange* range, float seconds);

  private:
    VxMemoryHost& mHost;
};

// The unit cube as host vertices and quadrilaterals.
extern const std::vector<POINT3D> kHostCubeVertices;
extern const std::vector<std::vector<uint32_t>> kHostCubeQuads;

// A toolkit scene of its own.
struct ToolkitScene {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    // The node of that name (without "Model::"), or null.
    KFbxNode* Node(const char* name) const;
};

// Runs the export converter in this process on the plugin's host scene into
// `out` (no file), with the plugin's host string table and log.
FDStatus ExportInProcess(LoadedPlugin& plugin, ToolkitScene& out);

// A new path in the test's temporary directory.
std::string TempFbxPath(const char* stem);

// Exports the plugin's host scene to `path` through the module.
uintptr_t ExportThroughModule(LoadedPlugin& plugin, const std::string& path);

// Reads a file with the toolkit's importer; false when it cannot.
bool ReadToolkit(const std::string& path, ToolkitScene& out);
