// The OBJ reader and writer: a hand-written file maps onto the scene as
// documented, hostile files end in clear errors, scenes (built here and from
// the corpus) survive a round trip as far as OBJ carries them, the writer
// says what it left out, an independent reader (assimp) agrees with what we
// write, and files written by another program read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assimp_info.h"
#include "base/kprogress.h"
#include "geometrysummary.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "otherformats_io.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace {

namespace gs = geometrysummary;
using otherformats::Child;
using otherformats::Import;

std::string TempPath(const std::string& name) {
    return testing::TempDir() + name;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes `scene` as OBJ; the warnings, or "error: " and the detail.
std::string Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    return otherformats::Export(manager, scene, path, eKFbxWriterObj);
}

KFbxTexture* LayerTexture(KFbxMesh& mesh, int layer) {
    const KFbxLayer* l = mesh.GetLayer(layer);
    const KFbxLayerElementTexture* e = l ? l->GetTextures() : nullptr;
    if (!e || e->GetIndexArray().IsEmpty()) return nullptr;
    int i = e->GetIndexArray()[0];
    return i >= 0 && i < mesh.GetTextureCount() ? mesh.GetTexture(i) : nullptr;
}

const char* const kPartsObj = R"(# two objects, groups, negative indices
mtllib parts.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
vt 0 0
vt 1 0
vt 1 1
vn 0 0 1
o Box
g top
usemtl red
s 1
f 1/1/1 2/2/1 3/3/1 4/1/1
g side
usemtl blue
s off
f -5/-3/-1 -4/-2/-1 -1/-1/-1
f 1 2 5 4 3
o Plane Two
f 2 3 4
g top
)";

const char* const kPartsMtl = R"(newmtl red
Kd 1 0 0
Ns 64
d 0.5
map_Kd -s 1 1 1 red map.png
map_Ks shine.png
bump -bm 0.5 bumps.png
newmtl blue
Kd 0 0 1
illum 1
)";

TEST(KFbxReaderObj, MapsObjectsGroupsFacesAndMaterials) {
    WriteFile(TempPath("parts.obj"), kPartsObj);
    WriteFile(TempPath("parts.mtl"), kPartsMtl);
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *scene, TempPath("parts.obj")), "");
    KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 2);
    KFbxNode* box = Child(root, "Box");
    KFbxNode* plane = Child(root, "Plane Two");
    ASSERT_TRUE(box && plane);
    EXPECT_NE(box->GetNull(), nullptr);
    KFbxNode* top = Child(box, "top");
    KFbxNode* side = Child(box, "side");
    ASSERT_TRUE(top && side && top->GetMesh() && side->GetMesh() && plane->GetMesh());
    ASSERT_NE(Child(plane, "top"), nullptr);
    EXPECT_EQ(Child(plane, "top")->GetMesh(), nullptr);

    KFbxMesh& t = *top->GetMesh();
    EXPECT_EQ(t.GetControlPointsCount(), 4);
    ASSERT_EQ(t.GetPolygonCount(), 1);
    EXPECT_EQ(t.GetPolygonSize(0), 4);
    EXPECT_EQ(gs::Mesh(*top, gs::kUVs | gs::kNormals),
              "mesh top\n polygon\n"
              "  0.0000 0.0000 0.0000 uv 0.0000 0.0000 n 0.000 0.000 1.000\n"
              "  1.0000 0.0000 0.0000 uv 1.0000 0.0000 n 0.000 0.000 1.000\n"
              "  1.0000 1.0000 0.0000 uv 1.0000 1.0000 n 0.000 0.000 1.000\n"
              "  0.0000 1.0000 0.0000 uv 0.0000 0.0000 n 0.000 0.000 1.000\n");
    ASSERT_EQ(t.GetMaterialCount(), 1);
    KFbxMaterial* red = t.GetMaterial(0);
    EXPECT_EQ(red->GetNameOnly(), "red");
    EXPECT_DOUBLE_EQ(red->GetDiffuse()[0], 1.0);
    EXPECT_DOUBLE_EQ(red->GetShininess(), 0.5);
    EXPECT_DOUBLE_EQ(red->GetOpacity(), 0.5);
    ASSERT_TRUE(LayerTexture(t, 0) && LayerTexture(t, 1) && LayerTexture(t, 2));
    EXPECT_STREQ(LayerTexture(t, 0)->GetRelativeFileName(), "red map.png");
    EXPECT_STREQ(LayerTexture(t, 1)->GetRelativeFileName(), "shine.png");
    EXPECT_EQ(LayerTexture(t, 2)->GetTextureTypeUse(), KFbxTexture::eUSE6_BUMP_NORMAL_MAP);
    EXPECT_EQ(t.GetLayer(0)->GetPolygonGroups()->GetIndexArray()[0], 1);

    // Negative indices count back from the values defined so far; a face
    // without texture coordinates or normals leaves its corners without.
    KFbxMesh& s = *side->GetMesh();
    EXPECT_EQ(s.GetControlPointsCount(), 5);
    ASSERT_EQ(s.GetPolygonCount(), 2);
    EXPECT_EQ(s.GetPolygonSize(1), 5);
    EXPECT_EQ(gs::Mesh(*side, gs::kUVs | gs::kMaterials),
              "mesh side\n polygon material blue 0.0000 0.0000 1.0000\n"
              "  0.0000 0.0000 0.0000 uv 0.0000 0.0000\n"
              "  1.0000 0.0000 0.0000 uv 1.0000 0.0000\n"
              "  0.0000 0.0000 1.0000 uv 1.0000 1.0000\n"
              " polygon material blue 0.0000 0.0000 1.0000\n"
              "  0.0000 0.0000 0.0000\n  1.0000 0.0000 0.0000\n  0.0000 0.0000 1.0000\n"
              "  0.0000 1.0000 0.0000\n  1.0000 1.0000 0.0000\n");
    EXPECT_STREQ(s.GetMaterial(0)->GetShadingModel(), "lambert");
    EXPECT_EQ(s.GetLayer(0)->GetPolygonGroups()->GetIndexArray()[1], 0);
    // `usemtl` lasts across objects.
    EXPECT_EQ(plane->GetMesh()->GetMaterial(0), s.GetMaterial(0));
    EXPECT_EQ(scene->GetMaterialCount(), 2);
    EXPECT_EQ(scene->GetTextureCount(), 3);
}

TEST(KFbxReaderObj, HostileFilesEndInClearErrors) {
    struct Case {
        const char* obj;
        const char* detail;
    };
    const Case cases[] = {
        {"f 1 2 3\n", "A face refers to a value the file does not define (vertex 1 of 0"},
        {"v 0 0 0\nf 0 1 1\n", "Line 2: indices count from 1 (0 is not an index)"},
        {"v 0 0 0\nf -2 1 1\n", "Line 2: a negative index goes back beyond the first value"},
        {"v 0 0\n", "Line 1: a vertex needs three coordinates"},
        {"v 0 0 zero\n", "Line 1: a vertex needs three coordinates"},
        {"vn 0 0\n", "Line 1: a normal needs three coordinates"},
        {"vt u\n", "Line 1: a texture coordinate needs a value"},
        {"v 0 0 0\nf 1/1/1/1 1 1\n", "Line 2: a face corner has at most three indices"},
        {"v 0 0 0\nf 1/x 1 1\n", "Line 2: a texture coordinate index is a number"},
        {"v 0 0 0\nf 99999999999 1 1\n", "Line 2: a face corner starts with a vertex index"},
        {"\n\ns maybe\n", "Line 3: a smoothing group is a number or off"},
        {"mtllib bad.mtl\n", "bad.mtl line 2: a colour is one or three numbers"},
        {"mtllib bad.mtl\r\nv 1 2\r\n", "bad.mtl line 2: a colour is one or three numbers"},
    };
    WriteFile(TempPath("bad.mtl"), "newmtl a\nKd 1 x 1\n");
    for (const Case& c : cases) {
        WriteFile(TempPath("hostile.obj"), c.obj);
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        std::string error = Import(manager, *scene, TempPath("hostile.obj"));
        EXPECT_NE(error.find(c.detail), std::string::npos) << c.obj << " gave: " << error;
    }
}

// OBJ cannot go back to no material once a polygon has one: the writer gives
// such polygons the material "default".
std::string WithoutDefault(std::string text) {
    const std::string from = " polygon material default 0.8000 0.8000 0.8000";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), " polygon no material");
    return text;
}

// A scene with what OBJ carries and what it leaves out: a cube with UVs,
// normals, a textured material and smoothing groups below a null, a second
// mesh without layers, a camera-less null, and a take.
KFbxScene* BuildScene(KFbxSdkManager& manager) {
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* holder = manager.CreateKFbxNode("Holder");
    holder->SetNodeAttribute(manager.CreateKFbxNull());
    holder->SetDefaultT(KgeTVector(0, 5, 0));
    holder->SetDefaultR(KgeTVector(0, 90, 0));
    scene->GetRootNode()->AddChild(holder);
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                     {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    KFbxMesh* cube = manager.CreateKFbxMesh();
    cube->InitControlPoints(9);  // the last point is used by no polygon
    for (int i = 0; i < 8; ++i)
        cube->SetControlPointAt(KgeTVector(i & 1 ? 1 : -1, i & 4 ? 2 : 0, i & 2 ? 1 : -1), i);
    cube->InitTextureUVIndices(2);
    for (double u : {0.0, 0.5, 1.0}) cube->AddTextureUV(u, 1.0 - u);
    KFbxMaterial* material = manager.CreateKFbxMaterial("Skin Tone");
    material->SetDiffuse(0.8, 0.6, 0.5);
    KFbxTexture* texture = manager.CreateKFbxTexture("Checker");
    texture->SetRelativeFileName("checker.png");
    cube->AddMaterial(material);
    cube->AddTexture(texture);
    scene->AddMaterial(material);
    scene->AddTexture(texture);
    for (const auto& face : kFaces) {
        cube->BeginPolygon(0, 0);
        for (int corner = 0; corner < 4; ++corner) cube->AddPolygon(face[corner], corner % 3);
    }
    cube->BeginPolygon(0, 0);  // a line: not a surface, left out
    cube->AddPolygon(0, 0);
    cube->AddPolygon(1, 0);
    cube->ComputeVertexNormals();
    KFbxLayerElementPolygonGroup* groups = cube->GetLayer(0)->CreatePolygonGroups();
    groups->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
    for (int p = 0; p < 7; ++p) groups->GetIndexArray().Add(p < 3 ? 1 : 2);
    KFbxNode* cubeNode = manager.CreateKFbxNode("Cube");
    cubeNode->SetNodeAttribute(cube);
    cubeNode->SetDefaultS(KgeTVector(2, 2, 2));
    holder->AddChild(cubeNode);

    KFbxMesh* plain = manager.CreateKFbxMesh();
    plain->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) plain->SetControlPointAt(KgeTVector(i, i * i, 1), i);
    plain->BeginPolygon();
    for (int i = 0; i < 3; ++i) plain->AddPolygon(i);
    KFbxNode* plainNode = manager.CreateKFbxNode("Plain");
    plainNode->SetNodeAttribute(plain);
    scene->GetRootNode()->AddChild(plainNode);
    KFbxTakeInfo take;
    take.mName = "Walk";
    scene->SetTakeInfo(take);
    return scene;
}

TEST(KFbxObjRoundTrip, KeepsGeometryAndSaysWhatItLeftOut) {
    KFbxSdkManager manager;
    KFbxScene* scene = BuildScene(manager);
    const std::string path = TempPath("roundtrip.obj");
    std::string warnings = Export(manager, *scene, path);
    for (const char* expected : {"1 meshes below other nodes", "1 nodes without a mesh",
                                 "1 takes left out", "1 polygons with fewer than three corners"})
        EXPECT_NE(warnings.find(expected), std::string::npos) << warnings;
    const unsigned all = gs::kUVs | gs::kNormals | gs::kMaterials | gs::kTextures;
    KFbxScene* back = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *back, path), "");
    EXPECT_EQ(
        gs::FirstDifference(WithoutDefault(gs::Describe(*back, all)), gs::Describe(*scene, all)),
        "");
    if (HaveAssimp()) {
        // assimp makes a mesh of each object and material: the cube's and the plain one's.
        AssimpCounts counts = AssimpInfo(path);
        ASSERT_TRUE(counts.ok) << counts.output;
        EXPECT_EQ(counts.meshes, 2);
        EXPECT_EQ(counts.faces, gs::Triangles(*scene));
        EXPECT_GE(counts.materials, 1);  // assimp merges the default material with its own
        EXPECT_LE(counts.materials, 2);
    }
    // The smoothing groups come back by polygon (the line was left out).
    const KFbxMesh* cube = back->GetRootNode()->GetChild(0)->GetMesh();
    ASSERT_TRUE(cube && cube->GetLayer(0)->GetPolygonGroups());
    EXPECT_EQ(cube->GetLayer(0)->GetPolygonGroups()->GetIndexArray()[5], 2);

    // A scene OBJ carries fully gives no warning.
    EXPECT_EQ(Export(manager, *back, TempPath("again.obj")), "");
}

// A cancel seen at the first progress step ends the write and the read with
// "Operation canceled", and the write leaves no file.
TEST(KFbxObjRoundTrip, CancelEndsWriteAndRead) {
    KFbxSdkManager manager;
    KFbxScene* scene = BuildScene(manager);
    const std::string written = TempPath("cancel_source.obj");
    ASSERT_EQ(Export(manager, *scene, written).rfind("error", 0), std::string::npos);
    KProgress::Get().SetDisplay(
        [](void*, const KProgress::State& state) {
            if (state.mStep >= 1) KProgress::Get().Cancel();
        },
        nullptr);
    const std::string path = TempPath("cancelled.obj");
    EXPECT_EQ(Export(manager, *scene, path), "error: Operation canceled");
    EXPECT_FALSE(std::filesystem::exists(path));
    KFbxScene* back = manager.CreateKFbxScene();
    EXPECT_EQ(Import(manager, *back, written), "Operation canceled");
    KProgress::Get().SetDisplay(nullptr, nullptr);
}

TEST(KFbxObjRoundTrip, FailedWriteLeavesNothing) {
    KFbxSdkManager manager;
    KFbxScene* scene = BuildScene(manager);
    std::string error = Export(manager, *scene, TempPath("no/such/folder/x.obj"));
    EXPECT_EQ(error.rfind("error: Cannot create", 0), 0u) << error;
}

// Corpus scenes as OBJ: what the format carries reads back, and assimp finds
// the meshes, faces and materials we wrote.
TEST(KFbxObjRoundTrip, CorpusScenesAgreeWithUsAndWithAssimp) {
    const std::string corpus = NVX_CORPUS_DIR;
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const unsigned all = gs::kUVs | gs::kNormals | gs::kMaterials | gs::kTextures;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".fbx") continue;
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        if (!Import(manager, *scene, entry.path().string()).empty()) continue;  // not FBX 5 or 6
        const std::string path = TempPath("corpus.obj");
        ASSERT_EQ(Export(manager, *scene, path).rfind("error", 0), std::string::npos);
        KFbxScene* back = manager.CreateKFbxScene();
        ASSERT_EQ(Import(manager, *back, path), "") << entry.path();
        EXPECT_EQ(gs::FirstDifference(WithoutDefault(gs::Describe(*back, all)),
                                      gs::Describe(*scene, all)),
                  "")
            << entry.path();
        ++compared;
        if (!HaveAssimp() || gs::Triangles(*scene) == 0) continue;
        AssimpCounts counts = AssimpInfo(path);
        ASSERT_TRUE(counts.ok) << counts.output;
        EXPECT_EQ(counts.faces, gs::Triangles(*back)) << entry.path();
        // assimp merges materials of equal values, so it may count fewer.
        EXPECT_LE(counts.materials, std::max(1, back->GetMaterialCount())) << entry.path();
        EXPECT_GE(counts.materials, 1) << entry.path();
    }
    EXPECT_GT(compared, 0);
}

// A file another program wrote: `assimp export hand_parts.obj assimp_parts.obj`
// (tests/data/other), which splits objects by material into groups.
TEST(KFbxReaderObj, ReadsFilesOfAnotherWriter) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *scene, std::string(NVX_TEST_DATA) + "/other/assimp_parts.obj"), "");
    KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 3);
    for (const char* name : {"Box", "blue", "Tri"}) EXPECT_NE(Child(root, name), nullptr) << name;
    EXPECT_EQ(gs::Triangles(*scene), 5);
    EXPECT_EQ(scene->GetMaterialCount(), 2);  // the unused default material is not listed
    KFbxMesh* box = Child(root, "Box")->GetMesh();
    ASSERT_NE(LayerTexture(*box, 0), nullptr);
    EXPECT_STREQ(LayerTexture(*box, 0)->GetRelativeFileName(), "red.png");
}

}  // namespace
