// Meshes: fans of triangles, one primitive per material, equal corners
// merged, V flipped, unusable polygons and normals reported; and the
// writer's failures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxshape.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

using gltftest::Floats;
using gltftest::SceneFixture;

// A unit quad (material 0) and a triangle beside it (material 1), a
// polygon of two corners and one naming a missing control point; normals
// per corner, one of them zero; UVs per corner.
KFbxMesh* TwoMaterialMesh(SceneFixture& f) {
    KFbxMesh* mesh = f.manager.CreateKFbxMesh();
    const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    mesh->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        mesh->GetControlPoints()[i] = KgeTVector(points[i][0], points[i][1], points[i][2]);
    for (const char* name : {"Red", "Blue"}) {
        KFbxMaterial* m = f.manager.CreateKFbxMaterial(name);
        m->SetDiffuse(name[0] == 'R', 0, name[0] == 'B');
        mesh->AddMaterial(m);
    }
    mesh->InitMaterialIndices(3);
    mesh->InitTextureUVIndices(2);
    mesh->AddTextureUV(0.25, 0.25);
    const int polygons[4][4] = {{0, 1, 2, 3}, {1, 4, 2, -1}, {0, 1, -1, -1}, {0, 1, 9, -1}};
    for (int p = 0; p < 4; ++p) {
        mesh->BeginPolygon(p == 1 ? 1 : 0);
        for (int c = 0; c < 4 && polygons[p][c] >= 0; ++c) mesh->AddPolygon(polygons[p][c], 0);
    }
    mesh->InitNormals(mesh->GetPolygonVertexCount());
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i)
        mesh->GetNormals()[i] = i == 5 ? KgeTVector(0, 0, 0) : KgeTVector(0, 0, 2);
    return mesh;
}

TEST(GltfMesh, PrimitivesPerMaterialWithMergedCorners) {
    SceneFixture f;
    KFbxNode* node = f.AddNode("Plate");
    node->SetNodeAttribute(TwoMaterialMesh(f));
    f.WriteAndRead("plate.glb");
    ASSERT_EQ(f.model.meshes.size(), 1u);
    const auto& primitives = f.model.meshes[0].primitives;
    ASSERT_EQ(primitives.size(), 2u);
    // The quad: four vertices (its corners agree in normal and UV with no
    // other corner of the primitive), two triangles.
    EXPECT_EQ(f.model.accessors[size_t(primitives[0].attributes.at("POSITION"))].count, 4u);
    EXPECT_EQ(f.model.accessors[size_t(primitives[0].indices)].count, 6u);
    EXPECT_EQ(f.model.accessors[size_t(primitives[1].indices)].count, 3u);
    const auto& red = f.model.materials[size_t(primitives[0].material)];
    const auto& blue = f.model.materials[size_t(primitives[1].material)];
    EXPECT_EQ(red.name, "Red");
    EXPECT_EQ(blue.pbrMetallicRoughness.baseColorFactor, (std::vector<double>{0, 0, 1, 1}));
    // Normals are unit length (the zero one replaced by the face's +Z), V flipped.
    for (float n : Floats(f.model, primitives[1].attributes.at("NORMAL")))
        EXPECT_TRUE(n == 0.0f || n == 1.0f);
    EXPECT_EQ(Floats(f.model, primitives[0].attributes.at("TEXCOORD_0"))[1], 0.75f);
    EXPECT_TRUE(f.Noted("2 polygon(s)"));
    EXPECT_TRUE(f.Noted("1 corner normal(s)"));
}

TEST(GltfMesh, NonFiniteCoordinatesAreWrittenAsZeroAndNoted) {
    SceneFixture f;
    KFbxMesh* mesh = f.manager.CreateKFbxMesh();
    mesh->InitControlPoints(3);
    mesh->GetControlPoints()[1] = KgeTVector(std::numeric_limits<double>::quiet_NaN(), 1, 0);
    mesh->GetControlPoints()[2] = KgeTVector(0, std::numeric_limits<double>::infinity(), 1);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    f.AddNode("Broken")->SetNodeAttribute(mesh);
    f.WriteAndRead("broken.glb");
    for (float v : Floats(f.model, f.model.meshes[0].primitives[0].attributes.at("POSITION")))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(f.Noted("not finite"));
}

// Concave polygons (an L whose notch the fan from its first corner would
// cover; a dart started at each of its corners, its reflex corner first,
// second, third and fourth) are cut into triangles that tile them: all
// facing the polygon's way, their areas adding up to its own.
TEST(GltfMesh, ConcavePolygonsAreTiled) {
    const struct {
        std::vector<std::array<double, 2>> corners;
        double area;
    } cases[] = {
        {{{1, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}, {1, 1}}, 3.0},
        {{{0.5, 1}, {0, 0}, {2, 1}, {0, 2}}, 1.5},
        {{{0, 2}, {0.5, 1}, {0, 0}, {2, 1}}, 1.5},
        {{{2, 1}, {0, 2}, {0.5, 1}, {0, 0}}, 1.5},
        {{{0, 0}, {2, 1}, {0, 2}, {0.5, 1}}, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corners.size());
        SCOPED_TRACE(c.corners[0][0]);
        SceneFixture f;
        KFbxMesh* mesh = f.manager.CreateKFbxMesh();
        int size = int(c.corners.size());
        mesh->InitControlPoints(size);
        mesh->BeginPolygon();
        for (int i = 0; i < size; ++i) {
            mesh->GetControlPoints()[i] =
                KgeTVector(c.corners[size_t(i)][0], c.corners[size_t(i)][1], 0);
            mesh->AddPolygon(i);
        }
        f.AddNode("Concave")->SetNodeAttribute(mesh);
        f.WriteAndRead("concave.glb");
        std::vector<gltftest::Triangle> triangles = gltftest::GltfTriangles(f.model, 0);
        ASSERT_EQ(triangles.size(), size_t(size - 2));
        double total = 0.0;
        for (const gltftest::Triangle& t : triangles) {
            double area = 0.5 * ((t[3] - t[0]) * (t[7] - t[1]) - (t[4] - t[1]) * (t[6] - t[0]));
            EXPECT_GT(area, 0.0);
            total += area;
        }
        EXPECT_DOUBLE_EQ(total, c.area);
    }
}

// The bytes of an accessor's view.
std::vector<unsigned char> ViewBytes(const tinygltf::Model& m, size_t accessor) {
    const tinygltf::BufferView& v = m.bufferViews.at(size_t(m.accessors.at(accessor).bufferView));
    const unsigned char* p = m.buffers.at(size_t(v.buffer)).data.data() + v.byteOffset;
    return std::vector<unsigned char>(p, p + v.byteLength);
}

// The trailing spaces of a .glb's JSON chunk (the room a streamed write left
// for its JSON beyond what it needed).
size_t JsonPadding(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint32_t header[5] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    std::string json(header[3], '\0');
    in.read(json.data(), std::streamsize(json.size()));
    return json.size() - (json.find_last_not_of(' ') + 1);
}

// A buffer streamed to the file as it is made reads back the same as one
// written whole: when the room left for the JSON suffices, and when it does
// not (hundreds of morph targets added after the meshes) and the buffer is
// moved back in the file.
TEST(GltfWriter, StreamedBuffersReadBackAsWholeOnes) {
    for (int shapes : {0, 600}) {
        SCOPED_TRACE(shapes);
        SceneFixture f;
        f.AddNode("Plate")->SetNodeAttribute(TwoMaterialMesh(f));
        KFbxMesh* face = f.manager.CreateKFbxMesh();
        face->InitControlPoints(3);
        face->GetControlPoints()[1] = KgeTVector(1, 0, 0);
        face->BeginPolygon();
        for (int i = 0; i < 3; ++i) face->AddPolygon(i);
        for (int s = 0; s < shapes; ++s) {
            KFbxShape* shape = f.manager.CreateKFbxShape();
            shape->InitControlPoints(3);
            shape->GetControlPoints()[2] = KgeTVector(0, 0, s);
            ASSERT_GE(face->AddShape(shape, ("S" + std::to_string(s)).c_str()), 0);
        }
        f.AddNode("Face")->SetNodeAttribute(face);
        f.WriteAndRead("whole.glb");
        tinygltf::Model whole = f.model;
        f.writer.SetStreamThreshold(0);
        f.WriteAndRead("streamed.glb");
        ASSERT_EQ(f.model.accessors.size(), whole.accessors.size());
        for (size_t a = 0; a < whole.accessors.size(); ++a)
            EXPECT_EQ(ViewBytes(f.model, a), ViewBytes(whole, a)) << "accessor " << a;
        EXPECT_EQ(f.model.meshes.at(1).primitives.at(0).targets.size(), size_t(shapes));
        size_t padding = JsonPadding(testing::TempDir() + "streamed.glb");
        if (shapes)
            EXPECT_LT(padding, 4u);  // moved: the JSON fills its chunk
        else
            EXPECT_GT(padding, 1000u);  // the room left sufficed
    }
}

TEST(GltfWriter, FailuresLeaveNoFile) {
    SceneFixture f;
    f.AddNode("Lonely");
    EXPECT_FALSE(f.writer.Write(*f.scene, ""));
    EXPECT_EQ(f.writer.GetError().GetLastErrorID(), KGltfWriter::eBAD_FILE_NAME);
    std::string missing = testing::TempDir() + "no/such/folder/out.gltf";
    EXPECT_FALSE(f.writer.Write(*f.scene, missing.c_str()));
    EXPECT_EQ(f.writer.GetError().GetLastErrorID(), KGltfWriter::eWRITE_FAILED);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(KGltfWriter::IsGltfFileName("a.GLB"));
    EXPECT_FALSE(KGltfWriter::IsGltfFileName("a.fbx"));
}

}  // namespace
