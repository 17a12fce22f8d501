// The COLLADA writer and reader together: the bundled sample scene and the
// corpus scenes read back with their node tree, transforms, geometry (UVs,
// normals, materials, textures), cameras, lights, skins and animation; an
// independent reader (assimp) agrees with what we write; the writer reports
// what it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "assimp_info.h"
#include "collada_test_util.h"
#include "geometrysummary.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"

namespace {

namespace gs = geometrysummary;
constexpr unsigned kAll = gs::kUVs | gs::kNormals | gs::kMaterials | gs::kTextures;

// The bundled sample scene, written by tools/fbxsample and read back.
KFbxScene* SampleScene(KFbxSdkManager& manager) {
    const std::string path = ColladaTempPath("walker.fbx");
    const std::string command = std::string(NVX_BINARY_DIR) + "/tools/fbxsample " + path;
    if (std::system(command.c_str()) != 0) return nullptr;
    KFbxScene* scene = manager.CreateKFbxScene();
    std::string error;
    return ImportFile(manager, *scene, path, &error) ? scene : nullptr;
}

// Each skin cluster: its node, bind matrix and weights.
std::string Skins(KFbxScene& scene) {
    std::string out;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxMesh* mesh = scene.GetNode(i)->GetMesh();
        for (int d = 0; mesh && d < mesh->GetDeformerCount(); ++d) {
            KFbxDeformer* cluster = mesh->GetDeformer(d);
            if (cluster->GetKind() != KFbxDeformer::eCLUSTER) continue;
            out += gs::Name(scene.GetNode(i)->GetNameOnly().Buffer()) + " on " +
                   cluster->GetLink()->GetNameOnly().Buffer() + ":";
            // What skinning uses: transform x inverse(link transform).
            KgeMatrix44 bind = cluster->GetMatrix(KFbxDeformer::eTRANSFORM) *
                               cluster->GetMatrix(KFbxDeformer::eTRANSFORM_LINK).Inverse();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) out += " " + gs::Fixed(bind[r][c], 4);
            // Weights by control point (the order within a cluster means nothing).
            std::set<std::pair<int, std::string>> weights;
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
                weights.insert({cluster->GetControlPointIndices()[k],
                                gs::Fixed(cluster->GetControlPointWeights()[k], 4)});
            for (const auto& [point, weight] : weights)
                out += " " + std::to_string(point) + "=" + weight;
            out += "\n";
        }
    }
    return out;
}

// The transform keys of the take on every node written with its transform
// elements (no pivots, pre- or post-rotation, XYZ order): time, value and
// interpolation of each key, and the value halfway to the next.
std::string Keys(KFbxScene& scene, const char* take) {
    std::string out;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxNode* node = scene.GetNode(i);
        if (node->GetPivotsInUse() || node->GetRotationsInUse() ||
            node->GetRotationOrder(KFbxNode::eSOURCE_SET) != eEULER_XYZ ||
            !node->SetCurrentTakeNode(take))
            continue;
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 3; ++k) {
                KFCurve* curve = node->GetTransformCurve(KFbxNode::EChannel(ch), k);
                if (!curve || curve->KeyGetCount() == 0) continue;
                out += gs::Name(node->GetNameOnly().Buffer()) + " " + "TRS"[ch] + "XYZ"[k] + ":";
                for (int key = 0; key < curve->KeyGetCount(); ++key) {
                    double t = curve->KeyGetTime(key).GetSecondDouble();
                    out += " " + gs::Fixed(t, 4) + "=" + gs::Fixed(curve->KeyGetValue(key), 3) +
                           "/" + std::to_string(curve->KeyGet(key).GetInterpolation());
                    if (key + 1 == curve->KeyGetCount()) continue;
                    KTime half;
                    half.SetSecondDouble((t + curve->KeyGetTime(key + 1).GetSecondDouble()) / 2);
                    out += " ~" + gs::Fixed(curve->Evaluate(half), 2);
                }
                out += "\n";
            }
    }
    return out;
}

// Every node as "parent/name" with its local transform, depth first.
std::string Tree(KFbxScene& scene) {
    std::string out;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxNode* node = scene.GetNode(i);
        KgeMatrix44 local = node->GetLocalTransform();
        out += gs::Name(node->GetParent()->GetNameOnly().Buffer()) + "/" +
               gs::Name(node->GetNameOnly().Buffer());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) out += " " + gs::Fixed(local[r][c], 4);
        out += "\n";
    }
    return out;
}

KFbxScene* RoundTrip(KFbxSdkManager& manager, KFbxScene& scene, const std::string& name,
                     std::string* warnings = nullptr) {
    const std::string path = ColladaTempPath(name);
    if (!ExportFile(manager, scene, path, eKFbxWriterCollada, warnings)) return nullptr;
    KFbxScene* back = manager.CreateKFbxScene();
    std::string error;
    EXPECT_TRUE(ImportFile(manager, *back, path, &error)) << error;
    return back;
}

// The mesh primitives we write: one per run of polygons of one material.
int Primitives(KFbxScene& scene) {
    int count = 0;
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        KFbxMesh* mesh = scene.GetNode(i)->GetMesh();
        std::string previous;
        for (int p = 0; mesh && p < mesh->GetPolygonCount(); ++p) {
            std::string look = gs::PolygonLook(*mesh, p, gs::kMaterials);
            count += p == 0 || look != previous;
            previous = look;
        }
    }
    return count;
}

// What assimp finds in a document we wrote. `exact`: one mesh per primitive
// and every triangle; otherwise at most those, since assimp's default
// processing merges meshes of equal content and drops degenerate triangles.
void ExpectAssimpAgrees(const std::string& path, KFbxScene& scene, bool exact) {
    if (!HaveAssimp() || gs::Triangles(scene) == 0) return;  // assimp refuses a meshless file
    AssimpCounts counts = AssimpInfo(path);
    ASSERT_TRUE(counts.ok) << counts.output;
    int materials = std::max(1, scene.GetMaterialCount());
    if (exact) {
        EXPECT_EQ(counts.meshes, Primitives(scene)) << path;
        EXPECT_EQ(counts.faces, gs::Triangles(scene)) << path;
        EXPECT_EQ(counts.materials, materials) << path;
        EXPECT_EQ(AssimpCount(counts.output, "Animations"), scene.GetTakeInfoCount() > 0 ? 1 : 0);
        int clusters = 0;
        for (int i = 0; i < scene.GetNodeCount(); ++i)
            for (int d = 0;
                 scene.GetNode(i)->GetMesh() && d < scene.GetNode(i)->GetMesh()->GetDeformerCount();
                 ++d)
                clusters += scene.GetNode(i)->GetMesh()->GetDeformer(d)->GetKind() ==
                            KFbxDeformer::eCLUSTER;
        EXPECT_EQ(AssimpCount(counts.output, "Bones"), clusters) << path;
        return;
    }
    EXPECT_GE(counts.meshes, 1) << path;
    // Degenerate triangles become meshes of lines or points.
    EXPECT_LE(counts.meshes, 3 * Primitives(scene)) << path;
    EXPECT_LE(counts.faces, gs::Triangles(scene)) << path;
    EXPECT_GT(counts.faces, gs::Triangles(scene) / 3) << path;
    EXPECT_LE(counts.materials, materials + 1) << path;  // assimp's default one
}

TEST(ColladaRoundTrip, SampleSceneReadsBack) {
    KFbxSdkManager manager;
    KFbxScene* scene = SampleScene(manager);
    ASSERT_TRUE(scene);
    std::string warnings;
    KFbxScene* back = RoundTrip(manager, *scene, "walker.dae", &warnings);
    ASSERT_TRUE(back);
    EXPECT_EQ(gs::FirstDifference(Tree(*back), Tree(*scene)), "");
    EXPECT_EQ(gs::FirstDifference(gs::Describe(*back, gs::kUVs | gs::kNormals),
                                  gs::Describe(*scene, gs::kUVs | gs::kNormals)),
              "");
    // The cube's material element maps nothing, so its first material and
    // texture apply to every polygon; they are written and read back so.
    KFbxMesh* body = FindNode(*back, "Body")->GetMesh();
    ASSERT_EQ(body->GetMaterialCount(), 1);
    EXPECT_STREQ(body->GetMaterial(0)->GetNameOnly().Buffer(), "Skin");
    EXPECT_EQ(body->GetMaterial(0)->GetDiffuse(), KgeRGBVector(0.8, 0.6, 0.5));
    ASSERT_EQ(body->GetTextureCount(), 1);
    EXPECT_STREQ(body->GetTexture(0)->GetFileName(), "checker.png");
    KFbxArray<int> materials;
    KFbxResolvePolygons(*body, *body->GetLayer(0)->GetMaterials(), materials);
    for (int m : materials) EXPECT_EQ(m, 0);
    KFbxNode* camera = FindNode(*back, "Camera");
    ASSERT_TRUE(camera && camera->GetCamera());
    EXPECT_NEAR(camera->GetCamera()->GetDefaultFieldOfView(),
                FindNode(*scene, "Camera")->GetCamera()->GetDefaultFieldOfView(), 1e-9);
    KFbxNode* lamp = FindNode(*back, "Lamp");
    ASSERT_TRUE(lamp && lamp->GetLight());
    EXPECT_EQ(lamp->GetLight()->GetLightType(), KFbxLight::eSPOT);
    EXPECT_TRUE(FindNode(*back, "Hips")->GetSkeleton());
    ASSERT_NE(Skins(*scene), "");
    EXPECT_EQ(gs::FirstDifference(Skins(*back), Skins(*scene)), "");
    ASSERT_EQ(back->GetPoseCount(), 1);
    EXPECT_TRUE(back->GetPose(0)->IsBindPose());
    // The walk: its keys at their times, with their interpolation.
    ASSERT_EQ(back->GetTakeInfoCount(), 1);
    EXPECT_STREQ(back->GetTakeInfo(0)->mName.Buffer(), "Walk");
    ASSERT_NE(Keys(*scene, "Walk"), "");
    EXPECT_EQ(gs::FirstDifference(Keys(*back, "Walk"), Keys(*scene, "Walk")), "");
    ExpectAssimpAgrees(ColladaTempPath("walker.dae"), *back, true);
}

TEST(ColladaRoundTrip, CorpusScenesReadBackAndAgreeWithAssimp) {
    const std::string corpus = NVX_CORPUS_DIR;
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".fbx") continue;
        SCOPED_TRACE(entry.path().string());
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        if (!ImportFile(manager, *scene, entry.path().string())) continue;
        KFbxScene* back = RoundTrip(manager, *scene, "corpus.dae");
        ASSERT_TRUE(back);
        EXPECT_EQ(gs::FirstDifference(Tree(*back), Tree(*scene)), "");
        EXPECT_EQ(gs::FirstDifference(gs::Describe(*back, kAll), gs::Describe(*scene, kAll)), "");
        EXPECT_EQ(gs::FirstDifference(Skins(*back), Skins(*scene)), "");
        if (back->GetTakeInfoCount() > 0) {
            // One take is written: the current one (else the first).
            const char* take = back->GetTakeInfo(0)->mName.Buffer();
            EXPECT_EQ(gs::FirstDifference(Keys(*back, take), Keys(*scene, take)), "");
        }
        ExpectAssimpAgrees(ColladaTempPath("corpus.dae"), *back, false);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST(ColladaRoundTrip, WriterReportsWhatItLeavesOut) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* pivoted = manager.CreateKFbxNode("Pivoted");
    KFbxNode* line = manager.CreateKFbxNode("Line");
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    ASSERT_TRUE(scene->GetRootNode()->AddChild(pivoted) && scene->GetRootNode()->AddChild(line));
    pivoted->SetPreRotation(KFbxNode::eSOURCE_SET, KgeTVector(0, 90, 0));
    mesh->InitControlPoints(3);
    mesh->BeginPolygon();
    mesh->AddPolygon(0);
    mesh->AddPolygon(1);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    line->SetNodeAttribute(mesh);
    for (const char* take : {"First", "Second"}) {
        KFbxTakeInfo info;
        info.mName = take;
        ASSERT_TRUE(scene->SetTakeInfo(info));
        ASSERT_TRUE(pivoted->CreateTakeNode(take));
    }
    scene->SetCurrentTake("Second");
    KFCurve* curve = pivoted->GetTransformCurve(KFbxNode::eTranslation, 0, true);
    ASSERT_TRUE(curve && curve->KeyInsert(KTime(0)) >= 0);
    // A light whose intensity is animated: the document has no place for it.
    KFbxNode* lamp = manager.CreateKFbxNode("Lamp");
    ASSERT_TRUE(scene->GetRootNode()->AddChild(lamp));
    lamp->SetNodeAttribute(manager.CreateKFbxLight());
    ASSERT_TRUE(lamp->CreateTakeNode("Second"));
    KFCurveNode* intensity =
        lamp->GetTakeNode(lamp->FindTakeNode("Second"))->GetKFCurveNode()->FindChild("Intensity");
    ASSERT_TRUE(intensity && intensity->GetCurve());
    for (int k = 0; k < 2; ++k)
        ASSERT_GE(intensity->GetCurve()->KeyInsert(KTime(KTime::kTicksPerSecond * k)), 0);
    std::string warnings;
    ASSERT_TRUE(
        ExportFile(manager, *scene, ColladaTempPath("leftout.dae"), eKFbxWriterCollada, &warnings));
    for (const char* expected :
         {"Take \"First\" is left out", "Node \"Pivoted\": its animation is left out",
          "1 polygons with fewer than three corners",
          "Node \"Lamp\": its animation other than the node transform is left out"})
        EXPECT_NE(warnings.find(expected), std::string::npos) << expected << " in " << warnings;
    // The pivoted node keeps its whole transform as a matrix.
    KFbxScene* back = manager.CreateKFbxScene();
    ASSERT_TRUE(ImportFile(manager, *back, ColladaTempPath("leftout.dae")));
    EXPECT_EQ(gs::FirstDifference(Tree(*back), Tree(*scene)), "");
    EXPECT_EQ(FindNode(*back, "Line")->GetMesh()->GetPolygonCount(), 1);
}

// A mesh skinned through links (as the plug-in's export hands it over) is
// written with its skin, and the scene is left as it was.
TEST(ColladaRoundTrip, LinksAreWrittenAsASkin) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* bone = manager.CreateKFbxNode("Bone");
    KFbxNode* body = manager.CreateKFbxNode("Body");
    ASSERT_TRUE(scene->GetRootNode()->AddChild(bone) && scene->GetRootNode()->AddChild(body));
    bone->SetNodeAttribute(manager.CreateKFbxSkeleton());
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    mesh->InitControlPoints(3);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    mesh->EndPolygon();
    body->SetNodeAttribute(mesh);
    KFbxLink* link = manager.CreateKFbxLink();
    link->SetLink(bone);
    for (int i = 0; i < 3; ++i) link->AddControlPointIndex(i, 0.25 * (i + 1));
    KgeMatrix44 boneBind;
    boneBind.SetTranslation(KgeTVector(0, 1, 0));
    link->SetTransformLinkMatrix(boneBind);
    ASSERT_GE(mesh->AddLink(link), 0);
    std::string warnings;
    const std::string path = ColladaTempPath("links.dae");
    ASSERT_TRUE(ExportFile(manager, *scene, path, eKFbxWriterCollada, &warnings));
    EXPECT_EQ(warnings.find("links"), std::string::npos) << warnings;
    EXPECT_EQ(mesh->GetDeformerCount(), 0);  // the clusters made for the write are gone
    KFbxScene* back = manager.CreateKFbxScene();
    ASSERT_TRUE(ImportFile(manager, *back, path));
    EXPECT_EQ(Skins(*back),
              "Body on Bone: 1.0000 0.0000 0.0000 0.0000 0.0000 1.0000 0.0000 0.0000 0.0000 "
              "0.0000 1.0000 0.0000 0.0000 -1.0000 0.0000 1.0000 0=0.2500 1=0.5000 2=0.7500\n");
}

TEST(ColladaRoundTrip, FailedWriteLeavesAnErrorAndNothingElse) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    const std::string path = ColladaTempPath("no/such/folder/x.dae");
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    ASSERT_TRUE(exporter->SetFileFormat(eKFbxWriterCollada));
    EXPECT_FALSE(exporter->Export(*scene));
    EXPECT_NE(std::string(exporter->GetError().GetLastErrorDetail()).find("Cannot create"),
              std::string::npos)
        << exporter->GetError().GetLastErrorDetail();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
