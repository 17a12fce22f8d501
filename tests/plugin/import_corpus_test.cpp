// Every FBX 6 file of the corpus of files written by other software imports
// through the module into the stand-in host, and the host scene holds as many
// nodes, meshes, vertices, polygons, materials, lights, cameras, bones and
// animation ranges as the toolkit scene of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/kfbximporter.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnodeattribute.h"
#include "tests/plugin/import_fixture.h"

namespace {
namespace fs = std::filesystem;

// The NVX_CORPUS_DIR environment variable wins when it is set and non-empty; otherwise the
// directory fixed at build time is used.
fs::path CorpusDir() {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

// The corpus files whose version column says FBX 6.
std::vector<std::string> Fbx6Files() {
    // Reads the manifest as tab-separated rows and discards the first line as the header. Rows
    // with fewer than 8 columns are skipped. Column 7 holds a version number, and dividing it by
    // 1000 must give 6; for example, 6100 / 1000 = 6 is kept while 7400 is not. A missing manifest
    // yields an empty list, and the test then skips.
    std::vector<std::string> out;
    std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> col;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
        if (col.size() >= 8 && std::atoi(col[7].c_str()) / 1000 == 6) out.push_back(col[0]);
    }
    return out;
}

// The defaulted == compares every field, and the operator<< below prints all of them when the
// comparison fails.
struct Counts {
    size_t nodes = 0, meshes = 0, vertices = 0, polygons = 0, materials = 0, lights = 0,
           cameras = 0, bones = 0, ranges = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "nodes " << c.nodes << ", meshes " << c.meshes << ", vertices " << c.vertices
              << ", polygons " << c.polygons << ", materials " << c.materials << ", lights "
              << c.lights << ", cameras " << c.cameras << ", bones " << c.bones << ", ranges "
              << c.ranges;
}

// The material of each polygon of a mesh by its layer 0 element, read
// directly from the element's numbers into the mesh's material list.
std::set<KFbxMaterial*> UsedMaterials(KFbxMesh& mesh) {
    // Collects the distinct materials that the polygons actually reference.
    std::set<KFbxMaterial*> used;
    const KFbxLayer* layer = mesh.GetLayerCount() > 0 ? mesh.GetLayer(0) : nullptr;
    const KFbxLayerElementMaterial* e = layer != nullptr ? layer->GetMaterials() : nullptr;
    if (e == nullptr) return used;
    const KFbxArray<int>& index = e->GetIndexArray();
    // An empty index array is treated like direct reference, so the element's number is used as
    // the material index itself.
    const bool direct = e->GetReferenceMode() == KFbxLayerElement::eDIRECT || index.IsEmpty();
    // By-polygon mapping uses the polygon number and all-same uses 0. Any other mapping yields -1
    // and adds nothing. For example, all-same with index [2] gives item 0, then index[0] = 2,
    // which selects material 2 only if the mesh has at least 3 materials.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        int item = e->GetMappingMode() == KFbxLayerElement::eBY_POLYGON ? p
                   : e->GetMappingMode() == KFbxLayerElement::eALL_SAME ? 0
                                                                        : -1;
        if (item >= 0 && !direct) item = item < index.GetCount() ? index[item] : -1;
        if (item >= 0 && item < mesh.GetMaterialCount()) used.insert(mesh.GetMaterial(item));
    }
    return used;
}

// What the toolkit reads of a file; surfaces counted as the meshes they become.
Counts ToolkitCounts(const std::string& path) {
    // The node count comes from FillNodeArray. Each node's attribute type, or -1 when it has none,
    // picks the light, camera and bone counts.
    Counts c;
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxImporter* importer = CreateKFbxImporter(manager);
    EXPECT_TRUE(importer->Initialize(path.c_str()));
    EXPECT_TRUE(importer->Import(*scene));
    KBlockArrayOf<KFbxNode*> nodes;
    scene->FillNodeArray(nodes);
    KFbxGeometryConverter converter(&manager);
    c.nodes = static_cast<size_t>(nodes.GetCount());
    for (KFbxNode* node : nodes) {
        const KFbxNodeAttribute* a = node->GetNodeAttribute();
        const int type = a != nullptr ? a->GetAttributeType() : -1;
        // NURBS and patches are converted before GetMesh is called, so they count as meshes just
        // as the host sees them.
        if (type == KFbxNodeAttribute::eNURB || type == KFbxNodeAttribute::ePATCH) {
            EXPECT_TRUE(converter.ConvertSurfaceToMesh(node));
        }
        // Each comparison adds 0 or 1.
        c.lights += type == KFbxNodeAttribute::eLIGHT;
        c.cameras += type == KFbxNodeAttribute::eCAMERA;
        c.bones += type == KFbxNodeAttribute::eSKELETON;
        if (KFbxMesh* mesh = node->GetMesh()) {
            ++c.meshes;
            c.vertices += static_cast<size_t>(mesh->GetControlPointsCount());
            c.polygons += static_cast<size_t>(mesh->GetPolygonCount());
            c.materials += UsedMaterials(*mesh).size();
        }
    }
    // Each take counts as one range, to match the host's one range per take.
    c.ranges = static_cast<size_t>(scene->GetTakeInfoCount());
    return c;
}

// What the host holds; materials counted per mesh, the default one left out.
Counts HostCounts(const VxHostScene& s) {
    // The host keeps node and object lists directly, so counting needs no traversal.
    Counts c;
    c.nodes = s.nodes.size();
    for (const VxHostObject& o : s.objects) {
        c.lights += o.type == kVXTypeLight;
        c.cameras += o.type == kVXTypeCamera;
        c.bones += o.type == kVXTypeBone;
        if (o.type != kVXTypeMesh) continue;
        ++c.meshes;
        c.vertices += o.mesh.vertices.size();
        c.polygons += o.mesh.sizes.size();
        std::set<const VXMaterial*> used;
        // A material the scene cannot find (MaterialOf below 0) is skipped, as is the default one.
        // The set makes a material used on many polygons count once per mesh.
        for (const VXMaterial* m : o.mesh.materials) {
            const int index = s.MaterialOf(m);
            if (index >= 0 && !s.materials[static_cast<size_t>(index)].isDefault) used.insert(m);
        }
        c.materials += used.size();
    }
    c.ranges = s.ranges.size();
    return c;
}

TEST(ImportCorpus, EveryFbx6FileImportsWithTheToolkitScenesCounts) {
    const std::vector<std::string> files = Fbx6Files();
    // With no FBX 6 rows the test is skipped rather than passed.
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    size_t meshes = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = (CorpusDir() / name).string();
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, path), 1u);
        EXPECT_EQ(p.host.importFinished, 1);
        // The host must record no problems and must finish the import exactly once per file.
        EXPECT_TRUE(p.host.problems.empty());
        const Counts expected = ToolkitCounts(path);
        EXPECT_EQ(HostCounts(p.host.scene), expected);
        meshes += expected.meshes;
    }
    // Without at least one mesh across the corpus, the vertex, polygon and material comparisons
    // would prove nothing.
    EXPECT_GT(meshes, 0u);
}

}  // namespace
