// The importer and exporter over the toolkit's own FBX 6 reader and writer:
// what each writer format puts on disk and what reading it back gives.
#include <gtest/gtest.h>

#include <string>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// A scene of two nulls, one under the other.
KFbxScene* SmallScene(KFbxSdkManager& manager) {
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* parent = manager.CreateKFbxNode("Parent");
    KFbxNode* child = manager.CreateKFbxNode("Child");
    if (!scene || !parent || !child) return nullptr;
    parent->SetNodeAttribute(manager.CreateKFbxNull());
    child->SetNodeAttribute(manager.CreateKFbxNull());
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(child);
    return scene;
}

TEST(KFbxImportExport, EachFbxWriterFormatWritesWhatItSaysAndReadsBack) {
    struct Case {
        int format;
        bool binary, encrypted;
    };
    const Case cases[] = {{eKFbxWriterFbxBinary, true, false},
                          {eKFbxWriterFbxAscii, false, false},
                          {eKFbxWriterFbxEncrypted, true, true}};
    for (const Case& c : cases) {
        KFbxSdkManager manager;
        KFbxScene* scene = SmallScene(manager);
        ASSERT_NE(scene, nullptr);
        std::string path = testing::TempDir() + "importexport" + std::to_string(c.format) + ".fbx";
        KFbxExporter* exporter = CreateKFbxExporter(manager);
        ASSERT_TRUE(exporter->Initialize(path.c_str()));
        ASSERT_TRUE(exporter->SetFileFormat(c.format));
        auto* options = static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions());
        options->SetPassword("pw");
        ASSERT_TRUE(exporter->Export(*scene)) << exporter->GetError().GetLastErrorDetail();

        KFbx fbx;
        fbx.SetPassword("pw");
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str())) << fbx.GetError().GetLastErrorDetail();
        EXPECT_EQ(fbx.IsBinary(), c.binary) << c.format;
        EXPECT_EQ(fbx.IsEncrypted(), c.encrypted) << c.format;
        EXPECT_EQ(fbx.GetVersion(), 6000);
        fbx.ProjectClose();

        KFbxImporter* importer = CreateKFbxImporter(manager);
        importer->SetPassword("pw");
        ASSERT_TRUE(importer->Initialize(path.c_str()))
            << importer->GetError().GetLastErrorDetail();
        EXPECT_EQ(importer->GetFileFormat(), c.encrypted ? 2 : c.binary ? 0 : 1);
        KFbxScene* back = manager.CreateKFbxScene();
        ASSERT_TRUE(importer->Import(*back)) << importer->GetError().GetLastErrorDetail();
        KFbxNode* root = back->GetRootNode();
        ASSERT_EQ(root->GetChildCount(), 1) << c.format;
        EXPECT_STREQ(root->GetChild(0)->GetNameOnly().Buffer(), "Parent");
        ASSERT_EQ(root->GetChild(0)->GetChildCount(), 1);
        EXPECT_STREQ(root->GetChild(0)->GetChild(0)->GetNameOnly().Buffer(), "Child");
    }
}

TEST(KFbxImportExport, AWrongPasswordIsAPasswordError) {
    KFbxSdkManager manager;
    KFbxScene* scene = SmallScene(manager);
    ASSERT_NE(scene, nullptr);
    std::string path = testing::TempDir() + "importexport_password.fbx";
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    ASSERT_TRUE(exporter->SetFileFormat(eKFbxWriterFbxEncrypted));
    static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions())->SetPassword("right");
    ASSERT_TRUE(exporter->Export(*scene)) << exporter->GetError().GetLastErrorDetail();

    KFbxImporter* importer = CreateKFbxImporter(manager);
    importer->SetPassword("wrong");
    KFbxScene* back = manager.CreateKFbxScene();
    bool ok = importer->Initialize(path.c_str()) && importer->Import(*back);
    EXPECT_FALSE(ok);
    EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::ePasswordError);
    EXPECT_STREQ(importer->GetError().GetLastErrorDetail(),
                 "File is password protected and the provided password is wrong.");
}

}  // namespace
