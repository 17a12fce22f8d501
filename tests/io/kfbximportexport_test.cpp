// The importer and exporter over the toolkit's own FBX 6 reader and writer:
// what each writer format puts on disk and what reading it back gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/kchainedfile.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// A scene of two nulls, one under the other, the parent looking at the child
// with the root's other child as its up-vector target.
KFbxScene* SmallScene(KFbxSdkManager& manager) {
    // Each object comes from the manager, and the null check on all four runs before any of them
    // is used; a failed creation gives nullptr, which the callers assert against.
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* parent = manager.CreateKFbxNode("Parent");
    KFbxNode* child = manager.CreateKFbxNode("Child");
    KFbxNode* up = manager.CreateKFbxNode("Up");
    if (!scene || !parent || !child || !up) return nullptr;
    // Only Parent and Child get null attributes; Up stays a plain node that is used only as a
    // target.
    parent->SetNodeAttribute(manager.CreateKFbxNull());
    child->SetNodeAttribute(manager.CreateKFbxNull());
    scene->GetRootNode()->AddChild(parent);
    // Up is added after Parent, so the root's children are Parent at index 0 and Up at index 1,
    // the order the reading tests check.
    scene->GetRootNode()->AddChild(up);
    parent->AddChild(child);
    // The look-at target is Parent's own child and the up target is Parent's sibling, so a reader
    // has to resolve links both down and across the tree.
    parent->SetTarget(child);
    parent->SetTargetUp(up);
    return scene;
}

TEST(KFbxImportExport, EachFbxWriterFormatWritesWhatItSaysAndReadsBack) {
    struct Case {
        int format;
        bool binary, encrypted;
    };
    // Each case gives a writer format and the header flags the file should carry: binary alone,
    // neither, or binary and encrypted.
    const Case cases[] = {{eKFbxWriterFbxBinary, true, false},
                          {eKFbxWriterFbxAscii, false, false},
                          {eKFbxWriterFbxEncrypted, true, true}};
    for (const Case& c : cases) {
        KFbxSdkManager manager;
        KFbxScene* scene = SmallScene(manager);
        ASSERT_NE(scene, nullptr);
        // The format number is part of the file name, so the three cases never overwrite each
        // other's file.
        std::string path = testing::TempDir() + "importexport" + std::to_string(c.format) + ".fbx";
        KFbxExporter* exporter = CreateKFbxExporter(manager);
        ASSERT_TRUE(exporter->Initialize(path.c_str()));
        ASSERT_TRUE(exporter->SetFileFormat(c.format));
        // The export options are cast to the FBX options to set a password; every format gets it,
        // but only the encrypted case is expected to report encryption.
        auto* options = static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions());
        options->SetPassword("pw");
        ASSERT_TRUE(exporter->Export(*scene)) << exporter->GetError().GetLastErrorDetail();

        // The low-level reader opens the file apart from the importer, so the header flags and
        // version 6000 are checked on what is actually on disk.
        KFbx fbx;
        // The password is set before ProjectOpen so that the encrypted case opens as well.
        fbx.SetPassword("pw");
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str())) << fbx.GetError().GetLastErrorDetail();
        EXPECT_EQ(fbx.IsBinary(), c.binary) << c.format;
        EXPECT_EQ(fbx.IsEncrypted(), c.encrypted) << c.format;
        EXPECT_EQ(fbx.GetVersion(), 6000);
        fbx.ProjectClose();

        KFbxImporter* importer = CreateKFbxImporter(manager);
        // The importer is given the password before Initialize.
        importer->SetPassword("pw");
        ASSERT_TRUE(importer->Initialize(path.c_str()))
            << importer->GetError().GetLastErrorDetail();
        // The expected reader format comes from the flags: encrypted gives 2, binary 0, ASCII 1;
        // encrypted is tested first because the encrypted file is also binary.
        EXPECT_EQ(importer->GetFileFormat(), c.encrypted ? 2 : c.binary ? 0 : 1);
        KFbxScene* back = manager.CreateKFbxScene();
        ASSERT_TRUE(importer->Import(*back)) << importer->GetError().GetLastErrorDetail();
        KFbxNode* root = back->GetRootNode();
        // Two children means Parent and Up, the same order as in SmallScene.
        ASSERT_EQ(root->GetChildCount(), 2) << c.format;
        KFbxNode* parent = root->GetChild(0);
        EXPECT_STREQ(parent->GetNameOnly().Buffer(), "Parent");
        ASSERT_EQ(parent->GetChildCount(), 1);
        EXPECT_STREQ(parent->GetChild(0)->GetNameOnly().Buffer(), "Child");
        // The targets are compared with nodes of the read scene, so a pointer kept from the
        // written scene would fail here.
        EXPECT_EQ(parent->GetTarget(), parent->GetChild(0)) << "look-at target kept";
        EXPECT_EQ(parent->GetTargetUp(), root->GetChild(1)) << "up-vector target kept";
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
    // With short-circuit evaluation, Import runs only if Initialize succeeds; either step may be
    // the one that fails, and the error is read from the importer in both cases.
    bool ok = importer->Initialize(path.c_str()) && importer->Import(*back);
    EXPECT_FALSE(ok);
    EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::ePasswordError);
    EXPECT_STREQ(importer->GetError().GetLastErrorDetail(),
                 "File is password protected and the provided password is wrong.");
}

// A protected file written by the exporter with the password "right".
std::string WriteProtected(KFbxSdkManager& manager, const char* name) {
    // Any failure, whether creating the scene, initializing or choosing the format, gives an empty
    // path, which callers assert against.
    KFbxScene* scene = SmallScene(manager);
    std::string path = testing::TempDir() + name;
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (!scene || !exporter->Initialize(path.c_str()) ||
        !exporter->SetFileFormat(eKFbxWriterFbxEncrypted))
        return "";
    static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions())->SetPassword("right");
    // The path is returned only when Export succeeded.
    return exporter->Export(*scene) ? path : "";
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode, so no byte is translated.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Truncates the file, so a shorter damaged copy leaves none of an earlier, longer one behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A new CRC trailer over everything before it, so that only the
// authenticator can tell the change.
void ResealCrc(std::string& bytes) {
    KCrcFile crc;
    // The last four bytes are the trailer; the CRC covers everything before them. The caller
    // passes more than 400 bytes, so n does not wrap.
    size_t n = bytes.size() - 4;
    // The stored value is the bitwise complement of the running CRC started at kInitial.
    uint32_t c = ~crc.Update(KCrcFile::kInitial, bytes.data(), n);
    // The trailer is written most significant byte first: for c = 0x12345678, the bytes are 0x12,
    // 0x34, 0x56, 0x78.
    for (int i = 0; i < 4; ++i) bytes[n + size_t(i)] = char(c >> (24 - 8 * i));
}

// The password travels in the read options: the file initializes without
// it (its header is clear), and the import gives the password error until
// the options carry the right one.
TEST(KFbxImportExport, AProtectedFileImportsOnlyWithThePasswordOfItsOptions) {
    KFbxSdkManager manager;
    std::string path = WriteProtected(manager, "importexport_options_password.fbx");
    ASSERT_FALSE(path.empty());
    // nullptr leaves the options untouched, "" and "wrong" are wrong passwords, and only "right"
    // matches what WriteProtected used.
    const char* const passwords[] = {nullptr, "", "wrong", "right"};
    for (const char* password : passwords) {
        // Each password gets a fresh importer, destroyed at the end of the pass, so nothing from
        // an earlier attempt carries over.
        KFbxImporter* importer = CreateKFbxImporter(manager);
        ASSERT_TRUE(importer->Initialize(path.c_str()))
            << importer->GetError().GetLastErrorDetail();
        // The encrypted format and major version 6 are known after Initialize alone, with no
        // password set yet.
        EXPECT_EQ(importer->GetFileFormat(), eKFbxReaderFbxEncrypted);
        int major = 0, minor = 0, revision = 0;
        importer->GetFileVersion(major, minor, revision);
        EXPECT_EQ(major, 6);
        auto* options = static_cast<KStreamOptionsFbx*>(importer->GetImportOptions());
        ASSERT_NE(options, nullptr);
        // The password is set on the import options after Initialize, not through SetPassword on
        // the importer.
        if (password) options->SetPassword(password);
        KFbxScene* back = manager.CreateKFbxScene();
        bool right = password && !strcmp(password, "right");
        EXPECT_EQ(importer->Import(*back), right) << (password ? password : "(none)");
        if (right) {
            EXPECT_EQ(back->GetRootNode()->GetChildCount(), 2);
        } else {
            EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::ePasswordError);
            EXPECT_STREQ(importer->GetError().GetLastErrorDetail(),
                         "File is password protected and the provided password is wrong.");
            // A failed import leaves the root of the target scene without children.
            EXPECT_EQ(back->GetRootNode()->GetChildCount(), 0);
        }
        DestroyKFbxImporter(manager, importer);
    }
}

// Damage is told apart from a wrong password, before any content is parsed:
// a cut file or a flipped byte fails its CRC; a change that keeps the CRC
// right fails the authenticator as a corrupted file. The right password does
// not help.
TEST(KFbxImportExport, ADamagedProtectedFileFailsWithoutBeingParsed) {
    KFbxSdkManager manager;
    std::string path = WriteProtected(manager, "importexport_damaged.fbx");
    ASSERT_FALSE(path.empty());
    const std::string good = ReadBytes(path);
    // More than 400 bytes makes sure the cut, the middle byte and the four-byte trailer all lie
    // inside the file.
    ASSERT_GT(good.size(), 400u);
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        const char* detail;
    };
    // Dropping the last 37 bytes also removes the whole four-byte trailer.
    std::string cut = good.substr(0, good.size() - 37);
    std::string flipped = good;
    // Flips bit 4 of the middle byte; the trailer is unchanged, so the CRC no longer matches.
    flipped[good.size() / 2] ^= 0x10;
    std::string resealed = flipped;
    // The resealed copy carries the same flipped byte, so the CRC check passes and only a later
    // check can catch the change.
    ResealCrc(resealed);
    const Case cases[] = {
        {"truncated", cut, KFbxIO::eUnidentifiedError, "CRC check"},
        {"flipped byte", flipped, KFbxIO::eUnidentifiedError, "CRC check"},
        {"flipped byte, CRC resealed", resealed, KFbxIO::eFileCorrupted, "tampered"},
    };
    // Every case is written to one copy, overwritten each pass, so the good file at path stays
    // intact.
    std::string damaged = testing::TempDir() + "importexport_damaged_copy.fbx";
    for (const Case& c : cases) {
        WriteBytes(damaged, c.bytes);
        KFbxImporter* importer = CreateKFbxImporter(manager);
        // The right password is set, so a failure cannot be put down to the password.
        importer->SetPassword("right");
        // Failing at Initialize shows the damage is found before Import parses any content.
        EXPECT_FALSE(importer->Initialize(damaged.c_str())) << c.what;
        EXPECT_EQ(importer->GetError().GetLastErrorID(), c.code) << c.what;
        // The detail only has to contain the case's fragment, not match it in full.
        EXPECT_NE(strstr(importer->GetError().GetLastErrorDetail(), c.detail), nullptr)
            << c.what << ": " << importer->GetError().GetLastErrorDetail();
        DestroyKFbxImporter(manager, importer);
    }
    std::remove(damaged.c_str());
}

}  // namespace

namespace {

// Generic nodes have no place in the node tree: the writer writes the
// manager's, and they read back by name in both encodings.
TEST(KFbxImportExport, GenericNodesAreWrittenAndReadBack) {
    // The same scene is written and read in binary and then in ASCII.
    for (const bool binary : {true, false}) {
        // Both passes use one path, and the second overwrites the first.
        std::string path = testing::TempDir() + "importexport_generic.fbx";
        {
            KFbxSdkManager manager;
            KFbxScene* scene = SmallScene(manager);
            ASSERT_NE(scene, nullptr);
            // Only the manager creates the generic node; it is attached to no node of the scene
            // that is exported.
            ASSERT_NE(manager.CreateKFbxGenericNode("Settings"), nullptr);
            KFbxExporter* exporter = CreateKFbxExporter(manager);
            ASSERT_TRUE(exporter->Initialize(path.c_str()));
            ASSERT_TRUE(
                exporter->SetFileFormat(binary ? eKFbxWriterFbxBinary : eKFbxWriterFbxAscii));
            ASSERT_TRUE(exporter->Export(*scene)) << exporter->GetError().GetLastErrorDetail();
        }
        KFbxSdkManager manager;
        KFbxImporter* importer = CreateKFbxImporter(manager);
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        KFbxScene* back = manager.CreateKFbxScene();
        ASSERT_TRUE(importer->Import(*back)) << importer->GetError().GetLastErrorDetail();
        // The reading manager starts empty, so exactly one generic node means the file's one node
        // was read once.
        EXPECT_EQ(manager.GetGenericNodeCount(), 1) << binary;
        EXPECT_NE(manager.FindGenericNode("Settings"), nullptr) << binary;
        // The generic node adds no child to the tree; the root keeps just Parent and Up.
        EXPECT_EQ(back->GetRootNode()->GetChildCount(), 2) << binary;
    }
}

}  // namespace
