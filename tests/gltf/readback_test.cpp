// What the glTF writer writes, read back through tinygltf, matches the scene
// it came from: node names and world transforms, each mesh's triangles with
// their material colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gltf/kgltfwriter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/gltf/gltf_animation.h"

namespace {

namespace fs = std::filesystem;
using gltftest::Triangle;

std::string TempDir() {
    return testing::TempDir();
}

// FBX 6 files of the corpus (the MANIFEST's version column) and the sample.
std::vector<std::string> Inputs() {
    std::vector<std::string> files;
    std::string sample = TempDir() + "walker.fbx";
    // The sample is made by running the NVX_FBXSAMPLE command with its path, and it is included
    // only when that command exits with 0.
    if (std::system((std::string(NVX_FBXSAMPLE) + " " + sample).c_str()) == 0)
        files.push_back(sample);
    const char* env = std::getenv("NVX_CORPUS_DIR");
    // A non-empty NVX_CORPUS_DIR overrides the built-in corpus path.
    fs::path corpus(env && *env ? env : NVX_CORPUS_DIR);
    FILE* manifest = fopen((corpus / "MANIFEST.tsv").c_str(), "r");
    char line[4096];
    // Without a manifest the loop never runs and only the sample is tested.
    while (manifest && fgets(line, sizeof line, manifest)) {
        std::vector<std::string> cells(1);
        for (char* c = line; *c && *c != '\n'; ++c) {
            if (*c == '\t')
                cells.emplace_back();
            else
                cells.back().push_back(*c);
        }
        // Column 0 is the file's path within the corpus. An empty version cell reads its
        // terminating null, which is not '6', so that row is skipped.
        if (cells.size() > 7 && cells[7][0] == '6') files.push_back((corpus / cells[0]).string());
    }
    if (manifest) fclose(manifest);
    return files;
}

bool Import(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    KFbxImporter* importer = CreateKFbxImporter(manager);
    // The checks short-circuit: a null importer or a failed Initialize reports failure without
    // importing.
    return importer && importer->Initialize(path.c_str()) && importer->Import(scene);
}

// The glTF node holding the mesh of the node written as `inner`.
int MeshOf(const tinygltf::Model& model, int inner) {
    const tinygltf::Node& n = model.nodes[size_t(inner)];
    // The mesh is either on the node itself or on its child named with the :geometry suffix, one
    // of the helper nodes that CompareScene leaves out.
    if (n.mesh >= 0) return n.mesh;
    for (int child : n.children)
        if (model.nodes[size_t(child)].name == n.name + ":geometry")
            return model.nodes[size_t(child)].mesh;
    return -1;
}

void CompareScene(KFbxScene& scene, const tinygltf::Model& model) {
    std::vector<KFbxNode*> nodes = gltftest::SceneNodes(scene);
    std::vector<gltftest::WorldNode> worlds;
    for (const auto& w : gltftest::Worlds(model))
        if (!gltftest::IsHelperNode(w.mName)) worlds.push_back(w);
    // With helper nodes dropped, both lists run depth-first in the same order. Equal sizes and
    // equal names at each index then pair every scene node with its glTF node.
    ASSERT_EQ(worlds.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(worlds[i].mName);
        ASSERT_EQ(worlds[i].mName, nodes[i]->GetNameOnly().Buffer());
        EXPECT_LE(gltftest::MatrixError(worlds[i].mWorld, nodes[i]->GetGlobalTransform()), 1e-5);
        if (!nodes[i]->GetMesh()) continue;
        int mesh = MeshOf(model, worlds[i].mIndex);
        std::vector<Triangle> expected = gltftest::SceneTriangles(*nodes[i]->GetMesh());
        // A mesh with no usable polygons has nothing to compare and may have no glTF mesh.
        if (expected.empty()) continue;
        ASSERT_GE(mesh, 0);
        // Both lists are sorted, so primitive and triangle order do not matter, but positions and
        // colours must match exactly.
        EXPECT_TRUE(gltftest::GltfTriangles(model, mesh) == expected);
    }
}

TEST(GltfReadBack, CorpusAndSampleMatchTheirScenes) {
    std::vector<std::string> inputs = Inputs();
    // A failed sample command together with a missing corpus leaves nothing to test, and that
    // fails here.
    ASSERT_FALSE(inputs.empty());
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        ASSERT_TRUE(Import(manager, *scene, input));
        // Each input is written in both forms with a fresh writer, and each file is read back
        // before the next write reuses the name.
        for (const char* ext : {".glb", ".gltf"}) {
            std::string out = TempDir() + fs::path(input).stem().string() + ext;
            KGltfWriter writer(manager);
            ASSERT_TRUE(writer.Write(*scene, out.c_str()))
                << writer.GetError().GetLastErrorDetail();
            tinygltf::Model model;
            std::string error;
            ASSERT_TRUE(gltftest::Load(out, model, error)) << error;
            CompareScene(*scene, model);
            // Every take, at 30 frames per second, from its own curves.
            for (const tinygltf::Animation& a : model.animations) {
                SCOPED_TRACE(a.name);
                // Each take is checked against the scene's own curves with a looser tolerance than
                // the static 1e-5.
                EXPECT_LE(gltftest::AnimationError(*scene, model, a, 30.0), 1e-4);
            }
        }
    }
}

}  // namespace
