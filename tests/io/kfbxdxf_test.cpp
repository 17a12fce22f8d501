// The DXF reader and writer: a hand-written file maps onto the scene as
// documented (layers, 3DFACE, polyface meshes, inserts of nested blocks,
// colours), hostile files end in clear errors before anything large is
// built, scenes survive a round trip as far as DXF carries them, the writer
// says what it left out, assimp agrees with what we write, and a file
// written by another program reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assimp_info.h"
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

namespace {

namespace gs = geometrysummary;
using otherformats::Child;
using otherformats::Import;

std::string TempPath(const std::string& name) {
    return testing::TempDir() + name;
}

std::string Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path) {
    return otherformats::Export(manager, scene, path, eKFbxWriterDxf);
}

// Pairs written one per line from "code value" items separated by '|'.
std::string Dxf(const std::string& items) {
    std::string out;
    size_t start = 0;
    while (start <= items.size()) {
        size_t end = items.find('|', start);
        if (end == std::string::npos) end = items.size();
        std::string item = items.substr(start, end - start);
        size_t space = item.find(' ');
        out += item.substr(0, space) + "\n" +
               (space == std::string::npos ? "" : item.substr(space + 1)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string Face(const char* layer, int colour, const std::string& corners) {
    return std::string("0 3DFACE|8 ") + layer + "|62 " + std::to_string(colour) + "|" + corners +
           "|";
}

const std::string kSquare = "10 0|20 0|30 0|11 1|21 0|31 0|12 1|22 1|32 0|13 0|23 1|33 0";
const std::string kTriangle = "10 1|20 0|30 0|11 2|21 0|31 0|12 1|22 1|32 0|13 1|23 1|33 0";

std::string Sample() {
    return Dxf(
        "0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|0 ENDSEC|"
        "0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 LAYER|2 Walls|70 0|62 1|0 ENDTAB|0 ENDSEC|"
        "0 SECTION|2 BLOCKS|"
        "0 BLOCK|2 Leg|10 0|20 0|30 0|" +
        Face("0", 0, kTriangle) + "0 ENDBLK|0 BLOCK|2 Chair|10 1|20 0|30 0|" +
        Face("0", 3, kSquare) +
        "0 INSERT|2 Leg|62 0|10 0|20 0|30 5|0 ENDBLK|0 ENDSEC|"
        "0 SECTION|2 ENTITIES|" +
        Face("Walls", 256, kSquare) + Face("Walls", 5, kTriangle) +
        "0 LINE|8 Walls|10 0|20 0|30 0|11 9|21 9|31 9|"
        "0 POLYLINE|8 Roof|66 1|70 64|71 4|72 2|"
        "0 VERTEX|8 Roof|10 0|20 0|30 3|70 192|0 VERTEX|8 Roof|10 1|20 0|30 3|70 192|"
        "0 VERTEX|8 Roof|10 1|20 1|30 3|70 192|0 VERTEX|8 Roof|10 0|20 1|30 3|70 192|"
        "0 VERTEX|8 Roof|10 0|20 0|30 0|70 128|71 1|72 -2|73 3|"
        "0 VERTEX|8 Roof|10 0|20 0|30 0|70 128|71 1|72 3|73 4|0 SEQEND|"
        "0 INSERT|8 Furniture|2 Chair|10 10|20 0|30 0|41 2|42 2|43 2|50 90|62 4|"
        "0 ENDSEC|0 EOF");
}

TEST(KFbxReaderDxf, MapsLayersFacesPolyfacesInsertsAndColours) {
    std::ofstream(TempPath("sample.dxf")) << Sample();
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *scene, TempPath("sample.dxf")), "");
    KFbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 3);  // Walls, Roof, Furniture (layer "0" only inside blocks)
    KFbxNode* walls = Child(root, "Walls");
    ASSERT_TRUE(walls && walls->GetMesh());
    KFbxMesh& w = *walls->GetMesh();
    EXPECT_EQ(w.GetPolygonCount(), 2);
    EXPECT_EQ(w.GetPolygonSize(0), 4);
    EXPECT_EQ(w.GetPolygonSize(1), 3);
    EXPECT_EQ(w.GetControlPointsCount(), 5);  // the shared corners are welded
    // BYLAYER takes the layer's red; 5 is blue.
    ASSERT_EQ(w.GetMaterialCount(), 2);
    EXPECT_EQ(w.GetMaterial(0)->GetNameOnly(), "Colour 1");
    EXPECT_EQ(w.GetMaterial(0)->GetDiffuse(), KgeRGBVector(1, 0, 0));
    EXPECT_EQ(w.GetMaterial(1)->GetDiffuse(), KgeRGBVector(0, 0, 1));

    KFbxNode* roof = Child(root, "Roof");
    ASSERT_TRUE(roof && roof->GetNull());
    KFbxNode* roofMesh = Child(roof, "Roof mesh");
    ASSERT_TRUE(roofMesh && roofMesh->GetMesh());
    EXPECT_EQ(roofMesh->GetMesh()->GetControlPointsCount(), 4);
    EXPECT_EQ(roofMesh->GetMesh()->GetPolygonCount(), 2);

    // The insert: its transform, the block's faces from its base point, the
    // nested insert below it, BYBLOCK taking the insert's colour (4, cyan).
    KFbxNode* chair = Child(Child(root, "Furniture"), "Chair");
    ASSERT_TRUE(chair && chair->GetMesh());
    EXPECT_EQ(chair->GetDefaultT(), KgeTVector(10, 0, 0));
    EXPECT_EQ(chair->GetDefaultR(), KgeTVector(0, 0, 90));
    EXPECT_EQ(chair->GetDefaultS(), KgeTVector(2, 2, 2));
    EXPECT_EQ(chair->GetMesh()->GetControlPoints()[0], KgeTVector(-1, 0, 0));
    KFbxNode* leg = Child(chair, "Leg");
    ASSERT_TRUE(leg && leg->GetMesh());
    EXPECT_EQ(leg->GetDefaultT(), KgeTVector(0, 0, 5));
    EXPECT_EQ(leg->GetMesh()->GetMaterial(0)->GetDiffuse(), KgeRGBVector(0, 1, 1));
}

TEST(KFbxReaderDxf, HostileFilesEndInClearErrors) {
    std::string blocks = "0 SECTION|2 BLOCKS|0 BLOCK|2 B0|" + Face("0", 1, kSquare) + "0 ENDBLK|";
    for (int b = 1; b <= 12; ++b)  // each block inserts the one before four times
        blocks += "0 BLOCK|2 B" + std::to_string(b) + "|" +
                  std::string(4 * 1, ' ').replace(0, 4, "") + "0 INSERT|2 B" +
                  std::to_string(b - 1) + "|0 INSERT|2 B" + std::to_string(b - 1) +
                  "|0 INSERT|2 B" + std::to_string(b - 1) + "|0 INSERT|2 B" +
                  std::to_string(b - 1) + "|0 ENDBLK|";
    struct Case {
        std::string dxf;
        const char* detail;
    };
    const Case cases[] = {
        {Dxf("0 SECTION|2 ENTITIES|0 ENDSEC"), "The file ends before its EOF mark"},
        {"zero\nSECTION\n", "Line 1: a group code is a number followed by a value line"},
        {"0\n", "Line 1: a group code is a number followed by a value line"},
        {Dxf("0 SECTION|2 ENTITIES|0 3DFACE|10 x|0 ENDSEC|0 EOF"),
         "Line 8: a coordinate is a number"},
        {Dxf("0 SECTION|2 ENTITIES|0 POLYLINE|70 64|0 VERTEX|70 128|71 1|72 2|73 3|0 SEQEND|0 "
             "ENDSEC|0 EOF"),
         "a polyface face refers to a vertex the mesh does not define"},
        {Dxf("0 SECTION|2 ENTITIES|0 INSERT|2 Nothing|0 ENDSEC|0 EOF"),
         "An INSERT names the block Nothing, which the file does not define"},
        {Dxf("0 SECTION|2 BLOCKS|0 BLOCK|2 Self|0 INSERT|2 Self|0 ENDBLK|0 ENDSEC|"
             "0 SECTION|2 ENTITIES|0 INSERT|2 Self|0 ENDSEC|0 EOF"),
         "Blocks insert blocks more than 16 levels deep (or insert themselves)"},
        {Dxf(blocks + "0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 B12|0 ENDSEC|0 EOF"),
         "Inserts of blocks would build too many"},
        {Dxf("0 SECTION|2 ENTITIES|0 3DFACE|0 EOF"), "the ENTITIES section has no ENDSEC"},
        // The binary sentinel: a seven-letter producer name, a space, "Binary
        // DXF", CR LF SUB.
        {"Product Binary DXF\r\n\x1a", "Binary DXF files are not read, only ASCII ones"},
    };
    for (const Case& c : cases) {
        std::ofstream(TempPath("hostile.dxf"), std::ios::binary) << c.dxf;
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        std::string error = Import(manager, *scene, TempPath("hostile.dxf"));
        EXPECT_NE(error.find(c.detail), std::string::npos) << c.dxf << "gave: " << error;
    }
}

// A scene with quads, triangles, a pentagon, two materials, UVs, a nested
// mesh and a take: the faces come back (the pentagon as three triangles),
// the colours as their nearest palette entries, and the writer names what it
// left out.
TEST(KFbxDxfRoundTrip, KeepsFacesAndColoursAndSaysWhatItLeftOut) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* group = manager.CreateKFbxNode("Group");
    group->SetNodeAttribute(manager.CreateKFbxNull());
    group->SetDefaultT(KgeTVector(0, 0, 3));
    scene->GetRootNode()->AddChild(group);
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    mesh->InitControlPoints(6);
    const double xy[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}};
    for (int i = 0; i < 6; ++i) mesh->SetControlPointAt(KgeTVector(xy[i][0], xy[i][1], 0), i);
    KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
    red->SetDiffuse(0.9, 0.1, 0.05);
    KFbxMaterial* blue = manager.CreateKFbxMaterial("Blue");
    blue->SetDiffuse(0, 0, 1);
    mesh->AddMaterial(red);
    mesh->AddMaterial(blue);
    mesh->InitMaterialIndices(KFbxLayerElement::eBY_POLYGON);
    const int polygons[3][5] = {{0, 1, 2, 3, -1}, {1, 4, 5, -1, -1}, {0, 1, 4, 5, 3}};
    for (int p = 0; p < 3; ++p) {
        mesh->BeginPolygon(p == 1 ? 1 : 0);
        for (int v : polygons[p])
            if (v >= 0) mesh->AddPolygon(v);
    }
    mesh->InitTextureUVIndices(1);
    KFbxNode* node = manager.CreateKFbxNode("Panel");
    node->SetNodeAttribute(mesh);
    group->AddChild(node);
    KFbxTakeInfo take;
    take.mName = "Wave";
    scene->SetTakeInfo(take);

    const std::string path = TempPath("roundtrip.dxf");
    std::string warnings = Export(manager, *scene, path);
    for (const char* expected : {"UVs, normals or textures: those of 1 meshes", "1 meshes below",
                                 "1 nodes without a mesh", "1 takes left out"})
        EXPECT_NE(warnings.find(expected), std::string::npos) << warnings;
    KFbxScene* back = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *back, path), "");
    KFbxNode* panel = Child(back->GetRootNode(), "Panel");
    ASSERT_TRUE(panel && panel->GetMesh());
    KFbxMesh& m = *panel->GetMesh();
    EXPECT_EQ(m.GetControlPointsCount(), 6);
    ASSERT_EQ(m.GetPolygonCount(), 5);
    EXPECT_EQ(gs::Triangles(*back), gs::Triangles(*scene));
    EXPECT_EQ(m.GetControlPoints()[0], KgeTVector(0, 0, 3));  // in world space
    EXPECT_EQ(m.GetMaterialCount(), 2);
    EXPECT_EQ(m.GetMaterial(0)->GetDiffuse(), KgeRGBVector(1, 0, 0));
    EXPECT_EQ(m.GetMaterial(1)->GetNameOnly(), "Colour 5");
    // The first two polygons come back as written: same corners, same order.
    EXPECT_EQ(gs::FirstDifference(gs::Describe(*back, 0).substr(0, 200),
                                  gs::Describe(*scene, 0).substr(0, 200)),
              "");
    if (HaveAssimp()) {
        AssimpCounts counts = AssimpInfo(path);
        ASSERT_TRUE(counts.ok) << counts.output;
        EXPECT_EQ(counts.faces, gs::Triangles(*scene));
    }
}

// Corpus scenes as DXF: the meshes keep their triangles and positions, and
// assimp counts the faces we wrote.
TEST(KFbxDxfRoundTrip, CorpusScenesKeepTheirFaces) {
    const std::string corpus = NVX_CORPUS_DIR;
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".fbx") continue;
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        if (!Import(manager, *scene, entry.path().string()).empty()) continue;  // not FBX 5 or 6
        const std::string path = TempPath("corpus.dxf");
        ASSERT_EQ(Export(manager, *scene, path).rfind("error", 0), std::string::npos);
        KFbxScene* back = manager.CreateKFbxScene();
        ASSERT_EQ(Import(manager, *back, path), "") << entry.path();
        EXPECT_EQ(gs::Triangles(*back), gs::Triangles(*scene)) << entry.path();
        ++compared;
        if (!HaveAssimp() || gs::Triangles(*scene) == 0) continue;
        AssimpCounts counts = AssimpInfo(path);
        ASSERT_TRUE(counts.ok) << counts.output;
        EXPECT_EQ(counts.faces, gs::Triangles(*scene)) << entry.path();
    }
    EXPECT_GT(compared, 0);
}

// tests/data/other/dxfwriter_faces.dxf was written by the dxf-writer package
// (dxfwriter_faces.js beside it): two layers of 3DFACEs and a line.
TEST(KFbxReaderDxf, ReadsFilesOfAnotherWriter) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_EQ(Import(manager, *scene, std::string(NVX_TEST_DATA) + "/other/dxfwriter_faces.dxf"),
              "");
    KFbxNode* box = Child(scene->GetRootNode(), "Box");
    KFbxNode* tri = Child(scene->GetRootNode(), "Tri");
    ASSERT_TRUE(box && box->GetMesh() && tri && tri->GetMesh());
    EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 2);
    EXPECT_EQ(box->GetMesh()->GetControlPointsCount(), 8);
    EXPECT_EQ(tri->GetMesh()->GetPolygonSize(0), 3);
    EXPECT_EQ(box->GetMesh()->GetMaterial(0)->GetDiffuse(), KgeRGBVector(1, 0, 0));
}

}  // namespace
