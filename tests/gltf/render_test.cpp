// A converted file looks like its source: the scene is rebuilt from the
// written glTF file alone (each primitive a mesh placed by its node's world
// transform, coloured by its material's base colour) and drawn by the
// toolkit's renderer from the same view as the source scene; the mean
// absolute difference of the two pictures' samples stays small.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "io/kfbximporter.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxrender.h"
#include "scene/kfbxthumbnail.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

namespace fs = std::filesystem;

// A node counts as shown unless its extras hold a "visible" key set to false.
bool Hidden(const tinygltf::Node& n) {
    return n.extras.Has("visible") && !n.extras.Get("visible").Get<bool>();
}

// One mesh per primitive, its points moved to world space.
void AddPrimitive(KFbxSdkManager& manager, KFbxScene& scene, const tinygltf::Model& model,
                  const tinygltf::Primitive& p, const KgeMatrix44& world) {
    std::vector<float> points = gltftest::Floats(model, p.attributes.at("POSITION"));
    std::vector<uint32_t> indices;
    // p.indices must name an accessor; a primitive without indices (-1) becomes a huge index, and
    // at() throws.
    const tinygltf::Accessor& ia = model.accessors.at(size_t(p.indices));
    if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        // 16-bit indices are widened one by one, so both branches yield the same uint32 vector.
        for (uint16_t i : gltftest::Values<uint16_t>(model, p.indices)) indices.push_back(i);
    } else {
        indices = gltftest::Values<uint32_t>(model, p.indices);
    }
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    mesh->InitControlPoints(int(points.size() / 3));
    // Points are moved to world space here, so the node created below needs no transform of its
    // own.
    for (size_t i = 0; i < points.size() / 3; ++i)
        mesh->GetControlPoints()[i] =
            world.TransformPoint(KgeTVector(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
    // Each run of three indices is one triangle, and a remainder is dropped: 7 indices give t = 0
    // and 3, two triangles, and index 6 is ignored.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        mesh->BeginPolygon();
        for (size_t k = 0; k < 3; ++k) mesh->AddPolygon(int(indices[t + k]));
    }
    // Only the RGB of the base colour is carried over. A primitive without a material gets none,
    // and the renderer's default applies.
    if (p.material >= 0) {
        const auto& f = model.materials[size_t(p.material)].pbrMetallicRoughness.baseColorFactor;
        KFbxMaterial* material = manager.CreateKFbxMaterial("Base");
        material->SetDiffuse(f[0], f[1], f[2]);
        mesh->AddMaterial(material);
    }
    KFbxNode* node = manager.CreateKFbxNode("Primitive");
    node->SetNodeAttribute(mesh);
    scene.GetRootNode()->AddChild(node);
}

KFbxScene* Rebuild(KFbxSdkManager& manager, const tinygltf::Model& model) {
    KFbxScene* scene = manager.CreateKFbxScene();
    // Hidden flags are indexed by node. A ":geometry" child is marked while its parent is visited,
    // so it is skipped only if it is visited after its parent.
    std::vector<bool> hidden(model.nodes.size(), false);
    for (const auto& w : gltftest::Worlds(model)) {
        const tinygltf::Node& n = model.nodes[size_t(w.mIndex)];
        if (Hidden(n)) hidden[size_t(w.mIndex)] = true;
        for (int child : n.children)  // a ":geometry" node shows its node's mesh
            if (Hidden(n) && model.nodes[size_t(child)].name == n.name + ":geometry")
                hidden[size_t(child)] = true;
        // Nodes without a mesh, and hidden nodes, add nothing, but their children are still
        // visited through Worlds.
        if (n.mesh < 0 || hidden[size_t(w.mIndex)]) continue;
        for (const auto& p : model.meshes[size_t(n.mesh)].primitives)
            AddPrimitive(manager, *scene, model, p, w.mWorld);
    }
    return scene;
}

// The share of pixels that are not the background (the picture shows the scene).
double Covered(KFbxThumbnail& image) {
    size_t covered = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* p = image.GetRow(y) + 3 * x;
            // A pixel is covered if any of its three bytes differs from the background colour.
            covered += p[0] != kFbxRenderBackground[0] || p[1] != kFbxRenderBackground[1] ||
                       p[2] != kFbxRenderBackground[2];
        }
    // Example: on a 256x256 picture, 1311 covered pixels give about 0.02, the test's lower limit.
    return double(covered) / double(image.GetWidth() * image.GetHeight());
}

double MeanDifference(KFbxThumbnail& a, KFbxThumbnail& b) {
    double sum = 0.0;
    // Every byte of every row counts once, using a's size, so both pictures must share dimensions.
    // The bytes become ints before subtracting, so a difference never wraps.
    size_t count = a.GetRowSize() * size_t(a.GetHeight());
    for (int y = 0; y < a.GetHeight(); ++y)
        for (size_t x = 0; x < a.GetRowSize(); ++x)
            sum += std::abs(a.GetRow(y)[x] - b.GetRow(y)[x]);
    return sum / double(count);
}

TEST(GltfRender, ConvertedCorpusFilesLookLikeTheirSources) {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    // A set, non-empty NVX_CORPUS_DIR overrides the built-in corpus folder.
    fs::path corpus(env && *env ? env : NVX_CORPUS_DIR);
    // Files with meshes, materials, a hierarchy, and geometric transforms.
    const char* files[] = {"unity2-islanddemo__heli.fbx", "lerpz-level__Spaceship.fbx",
                           "mechadrone1__ship1.fbx", "unity-fps-tutorial__crateAndPalette.fbx"};
    int compared = 0;
    for (const char* file : files) {
        fs::path input = corpus / file;
        // Missing corpus files are skipped silently; compared counts only the files actually
        // checked.
        if (!fs::exists(input)) continue;
        SCOPED_TRACE(file);
        gltftest::SceneFixture source;
        KFbxImporter* importer = CreateKFbxImporter(source.manager);
        ASSERT_TRUE(importer->Initialize(input.c_str()) && importer->Import(*source.scene));
        // The glTF is written under the file's stem and read back into source.model, which is all
        // the rebuild uses.
        source.WriteAndRead(fs::path(file).stem().string() + ".glb");
        // The rebuilt scene gets its own manager, so it shares no objects with the source scene.
        KFbxSdkManager manager;
        KFbxScene* rebuilt = Rebuild(manager, source.model);
        KFbxRenderView view;
        // The view is framed once from the source and reused for both renders, so any difference
        // comes from geometry or colour, not the camera.
        ASSERT_TRUE(KFbxFrameDefaultView(*source.scene, view));
        KFbxThumbnail before, after;
        ASSERT_TRUE(before.SetSize(256, 256) && after.SetSize(256, 256));
        ASSERT_TRUE(KFbxRenderScene(*source.scene, view, before));
        ASSERT_TRUE(KFbxRenderScene(*rebuilt, view, after));
        double difference = MeanDifference(before, after);
        printf("%s: mean absolute difference %.3f of 255, %.0f%% of the picture covered\n", file,
               difference, 100.0 * Covered(before));
        // This guards against an empty framing, where both pictures are all background and the
        // difference is trivially zero.
        EXPECT_GT(Covered(before), 0.02);
        RecordProperty(file, std::to_string(difference));
        EXPECT_LE(difference, 1.0);
        ++compared;
    }
    // Skipped rather than passed when no corpus file was found.
    if (!compared) GTEST_SKIP() << "no corpus at " << corpus;
}

}  // namespace
