#pragma once
// Small FBX files for the import tests, built through the toolkit's scene API
// and written by its exporter, and what the stand-in host made of them.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/fdstatus.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/plugin/plugin_host.h"

class KFCurve;
class KFbxMesh;
class KFbxNodeAttribute;

class FbxFixture {
  public:
    FbxFixture();
    KFbxSdkManager& Manager() { return mManager; }
    KFbxScene& Scene() { return *mScene; }

    // A node named `name` under `parent` (the root when null), carrying `attribute`.
    KFbxNode* AddNode(const char* name, KFbxNodeAttribute* attribute = nullptr,
                      KFbxNode* parent = nullptr);
    // A take of the scene, with a take node in every node made so far.
    void AddTake(const char* name);
    // The curve of component (0..2) of transform channel (0 T, 1 R, 2 S) of a node
    // in a take, with keys at `times` (seconds) of `values`.
    KFCurve* Keys(KFbxNode* node, const char* take, int channel, int component,
                  const std::vector<double>& times, const std::vector<float>& values);
    // Writes the scene to a new temporary file; returns its path.
    std::string Write(bool binary = false);

  private:
    KFbxSdkManager mManager;
    KFbxScene* mScene;
};

// The unit cube: 8 control points, 6 quadrilaterals, one layer.
KFbxMesh* MakeCubeMesh(KFbxSdkManager& manager);
extern const int kCubeQuads[6][4];

// Keys linear between (times[i], values[i]).
void SetLinearKeys(KFCurve* curve, const std::vector<double>& times,
                   const std::vector<float>& values);

// Loads the module, points the host at `path`, sets the options given as
// "name=value" and imports; the plugin stays for inspection.
uintptr_t ImportInto(LoadedPlugin& plugin, const std::string& path,
                     const std::vector<std::string>& options = {});

// Runs the import converter in this process on the fixture's scene as it is
// (no file between), against the plugin's host, whose string table and log it
// uses; for scenes a file cannot carry and for the statuses themselves.
FDStatus ImportInProcess(LoadedPlugin& plugin, FbxFixture& fixture,
                         const std::vector<std::string>& options = {});

// The host node of that name, or -1.
int HostNodeNamed(const VxMemoryHost& host, const std::u16string& name);
// Keys of a track, in order.
std::vector<const VxHostKey*> TrackKeys(const VxMemoryHost& host, int track);
