/*
 * Tests the importer: the published reader and writer tables, the error strings, progress text,
 * and how a file's format is chosen from a set format, its extension or its header. It also covers
 * which reader a version goes to, how reader failures become importer error codes, which import
 * options carry over to the next file, and the manager's ownership of importers. FBX 6 files open
 * through the fake reader of FakeFormats, which records the path, password, reads and options, so
 * its lastPath shows whether that reader was reached. FBX 5 files and the other formats use real
 * readers.
 */
#include "io/kfbximporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/kprogress.h"
#include "fake_formats.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxformats.h"
#include "io/kfbxreader.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Fields initialise in declaration order: the manager exists before the importer is made from it,
// and `fbx6` is written once per test as an FBX 6.1 header, which reports as 610.
struct ImporterTest : testing::Test {
    KFbxSdkManager manager;
    FakeFormats fakes;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    std::string fbx6 = WriteTempFile("importer6.fbx", FbxHeaderText(6100).c_str());

    void ExpectError(int code, const char* detail) {
        EXPECT_EQ(importer->GetError().GetLastErrorID(), code);
        EXPECT_STREQ(importer->GetError().GetLastErrorDetail(), detail);
    }
};

TEST(KFbxFileFormatTable, TablesAsPublished) {
    // The writer table has two FBX 5.0 rows (3 and 4) that the reader table lacks, so DXF is
    // writer row 5 but reader row 3.
    const KFbxFileFormat writers[] = {
        {"FBX binary (*.fbx)", "fbx"},    {"FBX ascii (*.fbx)", "fbx"},
        {"FBX encrypted (*.fbx)", "fbx"}, {"FBX 5.0 binary (*.fbx)", "fbx"},
        {"FBX 5.0 ascii (*.fbx)", "fbx"}, {"Drafton DXF (*.dxf)", "dxf"},
        {"Modelum 3DS (*.3ds)", "3ds"},   {"Varlen OBJ (*.obj)", "obj"},
        {"Collada (*.dae)", "dae"}};
    const KFbxFileFormat readers[] = {
        {"FBX binary (*.fbx)", "fbx"},    {"FBX ascii (*.fbx)", "fbx"},
        {"FBX encrypted (*.fbx)", "fbx"}, {"Drafton DXF (*.dxf)", "dxf"},
        {"Modelum 3DS (*.3ds)", "3ds"},   {"Varlen OBJ (*.obj)", "obj"},
        {"COLLADA DAE (*.dae)", "dae"}};
    ASSERT_EQ(KFbxFileFormatTable::GetWriterFormatCount(), 9);
    ASSERT_EQ(KFbxFileFormatTable::GetReaderFormatCount(), 7);
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(KFbxFileFormatTable::GetWriterFormat(i)->mDescription,
                     writers[i].mDescription);
        EXPECT_STREQ(KFbxFileFormatTable::GetWriterFormat(i)->mExtension, writers[i].mExtension);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(KFbxFileFormatTable::GetReaderFormat(i)->mDescription,
                     readers[i].mDescription);
        EXPECT_STREQ(KFbxFileFormatTable::GetReaderFormat(i)->mExtension, readers[i].mExtension);
    }
    // Indices past either end, high or negative, give null rather than failing.
    EXPECT_EQ(KFbxFileFormatTable::GetWriterFormat(9), nullptr);
    EXPECT_EQ(KFbxFileFormatTable::GetReaderFormat(-1), nullptr);
    EXPECT_EQ(KFbxFileFormatTable::FindReaderFormatByExtension("obj"), 5);
    EXPECT_EQ(KFbxFileFormatTable::FindReaderFormatByExtension("OBJ"), -1);
}

TEST_F(ImporterTest, ErrorTableAndCurrentVersion) {
    // Error IDs are positions in this list; the mappings tested below use 4 (not created), 7
    // (unidentified), 8 (index out of range) and 9 (password).
    const char* texts[] = {"File is corrupted",
                           "File version is not supported yet",
                           "File version is not supported anymore",
                           "File not opened",
                           "File not created",
                           "Out of disk space",
                           "Uninitialized filename, use method Initialize(char* pFilename) first",
                           "Unidentified error",
                           "Index out of range",
                           "Password error",
                           "Stream options not set"};
    ASSERT_EQ(importer->GetError().GetErrorCount(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(importer->GetError().GetErrorString(i), texts[i]);
    int major, minor, revision;
    KFbxIO::GetCurrentFileVersion(major, minor, revision);
    // Version 6.0.0 packs as 6 * 100 + 0 * 10 + 0 = 600.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 600);
}

TEST_F(ImporterTest, ProgressStepsJoinPrefixAndText) {
    struct Case {
        const char* prefix;
        const char* text;
        const char* shown;
    };
    // A null or empty part is dropped along with the " - " joiner, so only both present give
    // "Reading - models".
    const Case cases[] = {{"Reading", "models", "Reading - models"},
                          {nullptr, "models", "models"},
                          {"Reading", nullptr, "Reading"},
                          {"", "takes", "takes"}};
    KProgress& progress = KProgress::Get();
    // Updates are only checked inside Begin and End; each call must advance the step by exactly
    // one.
    progress.Begin(10, "start");
    for (const Case& c : cases) {
        int step = progress.GetStep();
        importer->ProgressUpdate(c.prefix, c.text);
        EXPECT_STREQ(progress.GetText().Buffer(), c.shown);
        EXPECT_EQ(progress.GetStep(), step + 1);
    }
    progress.End();
}

TEST_F(ImporterTest, InitializeOpensTheFileWithTheFbx6Reader) {
    // The current take and the password are set before Initialize, which is where the fake reader
    // receives them.
    fakes.Script().currentTake = "Run";
    importer->SetPassword("pw");
    ASSERT_TRUE(importer->Initialize(fbx6.c_str())) << importer->GetError().GetLastErrorDetail();
    EXPECT_EQ(fakes.Script().lastPath, fbx6);
    EXPECT_EQ(fakes.Script().password, "pw");
    EXPECT_STREQ(importer->GetFileName().Buffer(), fbx6.c_str());
    int major, minor, revision;
    importer->GetFileVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 610);
    KString camera, mode;
    double width = 0, height = 0;
    ASSERT_TRUE(importer->GetDefaultRenderResolution(camera, mode, width, height));
    EXPECT_STREQ(camera.Buffer(), "Producer Perspective");
    EXPECT_EQ(width * height, 640.0 * 480.0);
    // Two takes are reported, indices 0 and 1; index 2 is past the end and gives null.
    ASSERT_EQ(importer->GetTakeCount(), 2);
    EXPECT_STREQ(importer->GetTakeInfo(1)->mName.Buffer(), "Run");
    EXPECT_EQ(importer->GetTakeInfo(2), nullptr);

    KFbxScene* scene = manager.CreateKFbxScene();
    // Only Import makes the reader read, once, and the scene's current take comes from the reader.
    ASSERT_TRUE(importer->Import(*scene));
    EXPECT_EQ(fakes.Script().reads, 1);
    EXPECT_STREQ(scene->GetCurrentTakeName(), "Run");
}

TEST_F(ImporterTest, FormatDetectionByExtension) {
    std::string noExtension = WriteTempFile("importer_noext", FbxHeaderText(6000).c_str());
    std::string capitals = WriteTempFile("importer_caps.FBX", FbxHeaderText(6000).c_str());
    // With detection on, a missing or upper-case ".FBX" extension is refused before any reader
    // opens; naming the format explicitly lets the same file open.
    for (const std::string& path : {noExtension, capitals}) {
        // Resets to detection each round, because the previous round set ascii.
        importer->SetFileFormat(-1);
        EXPECT_FALSE(importer->Initialize(path.c_str())) << path;
        EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::eUnidentifiedError);
        EXPECT_EQ(fakes.Script().lastPath, "") << "no reader may be opened for " << path;
        ASSERT_TRUE(importer->SetFileFormat(eKFbxReaderFbxAscii));
        EXPECT_TRUE(importer->Initialize(path.c_str())) << path;
        EXPECT_EQ(fakes.Script().lastPath, path);
        fakes.Script().lastPath.clear();
    }
}

// Writes a small field file of each kind through the field file itself.
std::string WriteFieldFile(const char* name, bool binary, bool encrypted) {
    // Returns an empty path when creating or closing the field file fails, which callers assert
    // on.
    std::string path = testing::TempDir() + name;
    KFbx fbx;
    fbx.SetPassword("pw");
    if (!fbx.ProjectCreate(path.c_str(), binary, encrypted)) return "";
    fbx.FieldWriteS("Comment", "small");
    return fbx.ProjectClose() ? path : "";
}

TEST_F(ImporterTest, FormatDetectionByHeader) {
    struct Case {
        const char* name;
        bool binary, encrypted;
        int format;
    };
    // Detection reads the header, so the encrypted flag must win over plain binary for the third
    // case.
    const Case cases[] = {{"detect_binary.fbx", true, false, eKFbxReaderFbxBinary},
                          {"detect_ascii.fbx", false, false, eKFbxReaderFbxAscii},
                          {"detect_encrypted.fbx", true, true, eKFbxReaderFbxEncrypted}};
    for (const Case& c : cases) {
        std::string path = WriteFieldFile(c.name, c.binary, c.encrypted);
        ASSERT_FALSE(path.empty()) << c.name;
        ASSERT_TRUE(importer->Initialize(path.c_str()))
            << importer->GetError().GetLastErrorDetail();
        EXPECT_EQ(importer->GetFileFormat(), c.format) << c.name;
    }
    // A format that was set is kept whatever the file is.
    ASSERT_TRUE(importer->SetFileFormat(eKFbxReaderFbxAscii));
    // The file is binary, yet the format set just before is kept.
    ASSERT_TRUE(importer->Initialize(WriteFieldFile("detect_binary.fbx", true, false).c_str()));
    EXPECT_EQ(importer->GetFileFormat(), eKFbxReaderFbxAscii);
}

TEST_F(ImporterTest, Version58IsSixUnlessItUsesTheVersion5Layout) {
    const std::string header = FbxHeaderText(5800);
    struct Case {
        const char* objects;
        int reported;
    };
    // The first object uses the version 6 layout (a type name after the model name, Properties60),
    // so 5.8 reports as 600; the second keeps the version 5 layout and reports 580.
    const Case cases[] = {
        {"Objects:  {\n\tModel: \"Model::A\", \"Null\" {\n\t\tProperties60:  {\n\t\t}\n\t}\n}\n",
         600},
        {"Objects:  {\n\tModel: \"Model::A\" {\n\t\tProperties:  {\n\t\t}\n\t}\n}\n", 580},
    };
    for (const Case& c : cases) {
        std::string path = WriteTempFile("importer58.fbx", (header + c.objects).c_str());
        bool opened = importer->Initialize(path.c_str());
        int major, minor, revision;
        importer->GetFileVersion(major, minor, revision);
        EXPECT_EQ(major * 100 + minor * 10 + revision, c.reported);
        // The version 5 layout goes to the FBX 5 reader, the other to the
        // FBX 6 reader (here the fake one, which records the path).
        EXPECT_TRUE(opened) << importer->GetError().GetLastErrorDetail();
        EXPECT_EQ(fakes.Script().lastPath, c.reported == 600 ? path : "");
        // Cleared so the next case starts with no recorded path.
        fakes.Script().lastPath = "";
    }
}

// Every reader row past FBX makes its own reader, chosen by the extension
// when no format is set: an empty DXF or OBJ file reads as an empty scene,
// and what a 3DS or COLLADA reader refuses it refuses in its own words.
TEST_F(ImporterTest, OtherRowsMakeTheirReaders) {
    struct Case {
        const char* name;
        const char* text;
        int format;  // expected, detected from the extension
        bool reads;
    };
    // An empty OBJ file and a DXF file holding only the EOF mark read as empty scenes, while the
    // 3DS and COLLADA readers refuse text that is not their format.
    const Case cases[] = {
        {"importer.dxf", "0\nEOF\n", eKFbxReaderDxf, true},
        {"importer.obj", "", eKFbxReaderObj, true},
        {"importer.3ds", "not 3DS", eKFbxReader3ds, false},
        {"importer.dae", "not XML", eKFbxReaderCollada, false},
    };
    for (const Case& c : cases) {
        std::string path = WriteTempFile(c.name, c.text);
        // -1 turns detection back on and is accepted, unlike other out-of-range values.
        ASSERT_TRUE(importer->SetFileFormat(-1));
        KFbxScene* scene = manager.CreateKFbxScene();
        bool read = importer->Initialize(path.c_str()) && importer->Import(*scene);
        EXPECT_EQ(read, c.reads) << c.name << ": " << importer->GetError().GetLastErrorDetail();
        EXPECT_EQ(importer->GetFileFormat(), c.format) << c.name;
        // Each reader row has a reader, so no failure may say a reader is not available.
        EXPECT_EQ(std::string(importer->GetError().GetLastErrorDetail()).find("not available"),
                  std::string::npos);
    }
    // The reader table has seven rows (0 to 6), so 7 is refused.
    EXPECT_FALSE(importer->SetFileFormat(7));
    EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::eIndexOutOfRange);
}

TEST_F(ImporterTest, EmptyFileNameIsRefused) {
    EXPECT_FALSE(importer->Initialize(""));
    EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::eUninitializedFilename);
    KFbxScene* scene = manager.CreateKFbxScene();
    // Import after a refused Initialize fails with the same uninitialized-filename error.
    EXPECT_FALSE(importer->Import(*scene));
    EXPECT_EQ(importer->GetError().GetLastErrorID(), KFbxIO::eUninitializedFilename);
}

TEST_F(ImporterTest, VersionsOtherThanSix) {
    struct Case {
        int version;
        int reported;  // major * 100 + minor * 10 + revision
        std::string detail;
    };
    std::string path = testing::TempDir() + "importer_version.fbx";
    // 7100 is refused but still reports 710; 3000 and 5000 both report 500 because older files are
    // handled by the FBX 5 reader.
    const Case cases[] = {
        {7100, 710, "FBX File version 7 is not supported in this product"},
        {3000, 500, ""},  // files below 6 open with the FBX 5 reader
        {5000, 500, ""},
    };
    for (const Case& c : cases) {
        WriteTempFile("importer_version.fbx", FbxHeaderText(c.version).c_str());
        EXPECT_EQ(importer->Initialize(path.c_str()), c.detail.empty()) << c.version;
        if (!c.detail.empty()) ExpectError(KFbxIO::eFileVersionNotSupportedYet, c.detail.c_str());
        int major, minor, revision;
        importer->GetFileVersion(major, minor, revision);
        EXPECT_EQ(major * 100 + minor * 10 + revision, c.reported) << c.version;
    }
    // Neither refused nor older files reach the fake FBX 6 reader.
    EXPECT_EQ(fakes.Script().lastPath, "");
}

TEST_F(ImporterTest, ReaderOpenErrorsMapToImporterErrors) {
    // Reader codes 0 to 3 keep their code; a wrong password is a password
    // error, as when reading; any other is "Unidentified error".
    const int expected[KFbxReader::eErrorCount] = {0, 1, 2, 3, 7, 9, 7, 7};
    // Each reader open code is scripted in turn against the same FBX 6 file; only the
    // wrong-password code, which maps to 9, replaces the fake's detail with a fixed message.
    for (int code = 0; code < KFbxReader::eErrorCount; ++code) {
        fakes.Script().openError = code;
        EXPECT_FALSE(importer->Initialize(fbx6.c_str())) << code;
        ExpectError(expected[code], code == KFbxReader::eWrongPassword
                                        ? "File is password protected and the provided "
                                          "password is wrong."
                                        : "open said no");
    }
}

TEST_F(ImporterTest, ImportErrors) {
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_TRUE(importer->Initialize(fbx6.c_str()));
    // Read failures map like open failures: a wrong password becomes ePasswordError with the fixed
    // text, and another code becomes eUnidentifiedError with the reader's own detail.
    fakes.Script().readError = KFbxReader::eWrongPassword;
    EXPECT_FALSE(importer->Import(*scene));
    ExpectError(KFbxIO::ePasswordError,
                "File is password protected and the provided password is wrong.");
    fakes.Script().readError = KFbxReader::eFileCorrupted;
    EXPECT_FALSE(importer->Import(*scene));
    ExpectError(KFbxIO::eUnidentifiedError, "read said no");

    // Resets every scripted field; noOptions makes Import fail with "no summary" before any read
    // happens.
    fakes.Script() = FakeScript{};
    fakes.Script().noOptions = true;
    ASSERT_TRUE(importer->Initialize(fbx6.c_str()));
    EXPECT_FALSE(importer->Import(*scene));
    ExpectError(KFbxIO::eUnidentifiedError, "no summary");
    EXPECT_EQ(fakes.Script().reads, 0);
}

TEST_F(ImporterTest, SwitchesUsedByTheLastImportCarryOverToTheNextFile) {
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_TRUE(importer->Initialize(fbx6.c_str()));
    auto* options = static_cast<KStreamOptionsFbx*>(importer->GetImportOptions());
    ASSERT_NE(options, nullptr);
    // Materials and constant-key reduction carry over to the next Initialize, while media returns
    // to on and animation stays at its default.
    options->SetOption(KStreamOptionsFbx::eMaterials, false);
    options->SetOption(KStreamOptionsFbx::eReduceConstantKeys, true);
    options->SetOption(KStreamOptionsFbx::eMedia, false);  // not carried over
    ASSERT_TRUE(importer->Import(*scene));

    ASSERT_TRUE(importer->Initialize(fbx6.c_str()));
    options = static_cast<KStreamOptionsFbx*>(importer->GetImportOptions());
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->GetOption(KStreamOptionsFbx::eMaterials));
    EXPECT_TRUE(options->GetOption(KStreamOptionsFbx::eReduceConstantKeys));
    EXPECT_TRUE(options->GetOption(KStreamOptionsFbx::eMedia));
    EXPECT_TRUE(options->GetOption(KStreamOptionsFbx::eAnimation));
    // The options object is rebuilt for the new file, so its take list is the new file's two
    // takes.
    EXPECT_EQ(options->GetTakeCount(), 2) << "the take list is the new file's";
}

TEST(KFbxImporterOwnership, TheManagerOwnsImportersAndExporters) {
    KFbxSdkManager manager;
    KFbxImporter* kept = CreateKFbxImporter(manager);
    KFbxImporter* destroyed = CreateKFbxImporter(manager);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(manager.GetOwnedCount(), 2);
    EXPECT_TRUE(DestroyKFbxImporter(manager, destroyed));
    // A second destroy of the same importer returns false and leaves "Object not found" on the
    // manager, and the owned count drops only once.
    EXPECT_FALSE(DestroyKFbxImporter(manager, destroyed));
    EXPECT_STREQ(manager.GetError().GetLastErrorString(), "Object not found");
    EXPECT_EQ(manager.GetOwnedCount(), 1);
    // `kept` goes with the manager; the sanitizers report it if it does not.
}

}  // namespace
