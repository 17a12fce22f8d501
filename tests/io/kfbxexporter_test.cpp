/*
 * Tests the exporter against the fake FBX writers from FakeFormats: switch defaults, format
 * selection and extension lookup, the file mode each FBX format hands its writer, and how create
 * and write failures become exporter error codes. The rows past FBX are checked to build their own
 * writers, so the fake writer counts no writes for them. Every test gets a fresh manager, fake
 * set, exporter and empty scene from the fixture, and must call Initialize before Export, or
 * Export fails with eUninitializedFilename.
 */
#include "io/kfbxexporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_formats.h"
#include "io/kfbxformats.h"
#include "io/kfbxwriter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// Fields are initialised in declaration order, so the manager is built before CreateKFbxExporter
// and CreateKFbxScene use it; moving `manager` below them would hand those calls an unbuilt
// object.
struct ExporterTest : testing::Test {
    KFbxSdkManager manager;
    FakeFormats fakes;
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    std::string path = testing::TempDir() + "exporter.fbx";

    // Checks both the numeric error ID and the exact detail text, so a right code with another
    // message still fails.
    void ExpectError(int code, const char* detail) {
        EXPECT_EQ(exporter->GetError().GetLastErrorID(), code);
        EXPECT_STREQ(exporter->GetError().GetLastErrorDetail(), detail);
    }
};

TEST_F(ExporterTest, SwitchesAndFormats) {
    // Every switch starts on except index 3.
    for (int i = 0; i < KFbxExporter::kSwitchCount; ++i) EXPECT_EQ(exporter->GetSwitch(i), i != 3);
    exporter->SetSwitch(3, true);
    exporter->SetSwitch(0, false);
    exporter->SetSwitch(7, true);
    EXPECT_TRUE(exporter->GetSwitch(3));
    EXPECT_FALSE(exporter->GetSwitch(0));
    // Switch 7 reads false even after being set true, unlike 0 and 3.
    EXPECT_FALSE(exporter->GetSwitch(7));

    // Format 0 is FBX binary; SetFileModeBinary only toggles between rows 0 and 1.
    EXPECT_EQ(exporter->GetFileFormat(), 0);
    exporter->SetFileModeBinary(false);
    EXPECT_EQ(exporter->GetFileFormat(), 1);
    exporter->SetFileModeBinary(true);
    EXPECT_EQ(exporter->GetFileFormat(), 0);
    // The writer table has nine rows (0 to 8), so 9 is one past the end; a refused format leaves
    // the current one at 0.
    for (int bad : {-1, 9}) {
        EXPECT_FALSE(exporter->SetFileFormat(bad));
        EXPECT_EQ(exporter->GetError().GetLastErrorID(), KFbxIO::eIndexOutOfRange);
    }
    EXPECT_EQ(exporter->GetFileFormat(), 0);
    EXPECT_EQ(KFbxFileFormatTable::FindWriterFormatByExtension("fbx"), 0);
    // The writer table lists "obj" at 7, while the reader table lists it at 5, because the writer
    // table has two more FBX rows before it.
    EXPECT_EQ(KFbxFileFormatTable::FindWriterFormatByExtension("obj"), 7);
    EXPECT_EQ(KFbxFileFormatTable::FindWriterFormatByExtension("dae"), 8);
    // Lookup is case-sensitive, and a null extension gives -1 rather than failing.
    EXPECT_EQ(KFbxFileFormatTable::FindWriterFormatByExtension("OBJ"), -1);
    EXPECT_EQ(KFbxFileFormatTable::FindWriterFormatByExtension(nullptr), -1);
    KStreamOptions* options = exporter->GetExportOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->IsA(&KStreamOptionsFbx::ClassInfo));
    EXPECT_EQ(exporter->GetExportOptions(), options);
}

TEST_F(ExporterTest, EachFbxFormatGetsItsFileMode) {
    // Indexed by format: 0 binary, 1 ascii, 2 encrypted.
    const int modes[] = {KFbxWriter::eBINARY, KFbxWriter::eASCII, KFbxWriter::eENCRYPTED};
    for (int format = 0; format < 3; ++format) {
        ASSERT_TRUE(exporter->Initialize(path.c_str()));
        ASSERT_TRUE(exporter->SetFileFormat(format));
        EXPECT_TRUE(exporter->Export(*scene)) << exporter->GetError().GetLastErrorDetail();
        EXPECT_EQ(fakes.Script().fileMode, modes[format]) << format;
        EXPECT_EQ(fakes.Script().lastPath, path);
    }
    EXPECT_EQ(fakes.Script().writes, 3);
}

// Every writer row past FBX makes its own writer: the empty scene is written
// as a file of that format, none of it through the FBX writer.
TEST_F(ExporterTest, OtherRowsMakeTheirWriters) {
    const char* extensions[] = {"dxf", "3ds", "obj", "dae"};
    // format - 5 picks the extension, e.g. 7 - 5 = 2 gives "obj".
    for (int format = 5; format < 9; ++format) {
        std::string out = testing::TempDir() + "exporter_row." + extensions[format - 5];
        ASSERT_TRUE(exporter->Initialize(out.c_str()));
        ASSERT_TRUE(exporter->SetFileFormat(format));
        EXPECT_TRUE(exporter->Export(*scene))
            << format << ": " << exporter->GetError().GetLastErrorDetail();
        EXPECT_TRUE(std::filesystem::exists(out)) << format;
    }
    EXPECT_EQ(fakes.Script().writes, 0);
}

TEST_F(ExporterTest, FailuresMapToExporterErrors) {
    EXPECT_FALSE(exporter->Export(*scene));
    EXPECT_EQ(exporter->GetError().GetLastErrorID(), KFbxIO::eUninitializedFilename);

    // A failed open: writer error 0 stays 0, 2 becomes 4, any other 7.
    const int expected[KFbxWriter::eErrorCount] = {0, 7, 4, 7, 7, 7};
    // Each writer create code is scripted in turn; the detail is the fake's own text whatever the
    // code becomes.
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    for (int code = 0; code < KFbxWriter::eErrorCount; ++code) {
        fakes.Script().createError = code;
        EXPECT_FALSE(exporter->Export(*scene)) << code;
        ExpectError(expected[code], "create said no");
    }
    // -1 clears the scripted create failure, so this export reaches the write step, where a
    // corrupt-file code becomes eOutOfDiskSpace.
    fakes.Script().createError = -1;
    fakes.Script().writeError = KFbxWriter::eFileCorrupted;
    EXPECT_FALSE(exporter->Export(*scene));
    ExpectError(KFbxIO::eOutOfDiskSpace, "write said no");
    fakes.Script().writeError = -1;
    // A successful export leaves no error from the failed one before it.
    EXPECT_TRUE(exporter->Export(*scene));
    EXPECT_FALSE(exporter->GetError().HasError());
}

TEST_F(ExporterTest, WarningsOfTheLastExportOnly) {
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    fakes.Script().warning = "Animation left out";
    ASSERT_TRUE(exporter->Export(*scene));
    EXPECT_STREQ(exporter->GetWarnings(), "Animation left out");
    // With no warning scripted, the previous text is gone and an empty string is returned, not
    // null.
    fakes.Script().warning = nullptr;
    ASSERT_TRUE(exporter->Export(*scene));
    EXPECT_STREQ(exporter->GetWarnings(), "");
}

}  // namespace
