// fbxtool over protected files and take thumbnails: convert --encrypt-with
// and --password, the thumbnail command, and the picture our writer renders
// for the sample scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "io/fbxfile/kfbx.h"

namespace {

// Adds 2>&1 so that stderr lands in the same captured text as stdout; returns the exit code, or -1
// if popen fails or the child did not exit normally, for example when it was killed by a signal.
int RunJoined(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The NVX_FBXTOOL macro supplies the command that starts fbxtool.
const std::string kTool = NVX_FBXTOOL;

// testing::TempDir() ends with a separator, so the name is joined directly. A failed sample run is
// only recorded with EXPECT, and the path is still returned, so later steps then fail on their
// own.
std::string Sample(const char* name) {
    const std::string path = testing::TempDir() + name;
    std::string output;
    EXPECT_EQ(RunJoined(std::string(NVX_FBXSAMPLE) + " " + path + " --binary", &output), 0)
        << output;
    return path;
}

// Gives an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FbxToolMedia, ProtectedFilesConvertWithTheirPassword) {
    const std::string sample = Sample("media-sample.fbx");
    const std::string locked = testing::TempDir() + "media-locked.fbx";
    const std::string back = testing::TempDir() + "media-unlocked.fbx";
    std::string output;
    ASSERT_EQ(
        RunJoined(kTool + " convert " + sample + " " + locked + " --encrypt-with sesame", &output),
        0)
        << output;
    struct Case {
        std::string args;
        int code;
        const char* text;
    };
    // The cases run in order: the third writes `back` unprotected, and the fourth reads it without
    // a password. No password and a wrong password fail with exit 1 and different messages.
    // Encrypting ASCII output and --encrypt-with with no value are usage errors, exit 2.
    const Case cases[] = {
        {"info " + locked, 1, "Password error"},
        {"info " + locked + " --password open", 1,
         "File is password protected and the provided password is wrong."},
        {"convert " + locked + " " + back + " --password sesame", 0, ""},
        {"info " + back, 0, "Walk"},
        {"info " + locked + " --password sesame", 0, "Walk"},
        {"convert " + sample + " " + back + " --ascii --encrypt-with sesame", 2, "ASCII"},
        {"convert " + sample + " " + back + " --encrypt-with", 2, "--encrypt-with needs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunJoined(kTool + " " + c.args, &output), c.code) << c.args << "\n" << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << c.args << "\n" << output;
    }
    // The protected file is not readable without the password, even as fields.
    KFbx fbx;
    // Without SetPassword the open fails, and IsWrongPassword tells this failure apart from
    // others.
    EXPECT_FALSE(fbx.ProjectOpen(locked.c_str()));
    EXPECT_TRUE(fbx.IsWrongPassword());
}

// The Thumbnail block of the first take in the summary section of `path`.
std::string ThumbnailBytes(const std::string& path, int* size, int* format) {
    // The last section is used, and only when there are at least two. If any of the four nested
    // blocks is missing, an empty string is returned and size and format keep the caller's values.
    KFbx fbx;
    std::string bytes;
    if (!fbx.ProjectOpen(path.c_str()) || fbx.ProjectGetSectionCount() < 2 ||
        !fbx.ProjectOpenSection(fbx.ProjectGetSectionCount() - 1))
        return bytes;
    for (const char* name : {"Summary", "Takes", "Take", "Thumbnail"}) {
        if (!fbx.FieldReadBegin(name) || !fbx.FieldReadBlockBegin()) return bytes;
    }
    *size = fbx.FieldReadI("Size", 0);
    *format = fbx.FieldReadI("Format", -1);
    if (fbx.FieldReadBegin("ImageData")) {
        size_t n = 0;
        // FieldReadRaw reports the length through n; a null pointer leaves the result empty.
        const void* data = fbx.FieldReadRaw(&n);
        if (data) bytes.assign(static_cast<const char*>(data), n);
    }
    return bytes;
}

// The sample scene's take gets a rendering of its cube: the corners show the
// background, the middle mostly the cube.
TEST(FbxToolMedia, TheSampleTakeThumbnailShowsTheScene) {
    const std::string sample = Sample("media-sample-picture.fbx");
    int size = 0, format = -1;
    const std::string pixels = ThumbnailBytes(sample, &size, &format);
    ASSERT_EQ(size, 64);
    ASSERT_EQ(format, 0);
    // 64 by 64 pixels at 3 bytes each makes 12288 bytes.
    ASSERT_EQ(pixels.size(), 64u * 64u * 3u);
    const unsigned char background[3] = {46, 52, 64};
    auto isBackground = [&](int x, int y) {
        // Pixel (x, y) starts at (y*64+x)*3; the last corner, (63, 63), starts at 12285.
        return memcmp(pixels.data() + (y * 64 + x) * 3, background, 3) == 0;
    };
    for (int corner : {0, 63}) {
        EXPECT_TRUE(isBackground(corner, 0));
        EXPECT_TRUE(isBackground(corner, 63));
    }
    // The central 32 by 32 square holds 1024 pixels, and more than 768 of them must differ from
    // the background.
    int drawn = 0;
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x) drawn += !isBackground(x, y);
    EXPECT_GT(drawn, 32 * 32 * 3 / 4);
}

TEST(FbxToolMedia, ThumbnailsAreExtractedAsTiffAndKeptByConvert) {
    const std::string sample = Sample("media-sample-tiff.fbx");
    const std::string tiff = testing::TempDir() + "media-walk.tiff";
    std::string output;
    ASSERT_EQ(RunJoined(kTool + " thumbnail " + sample + " --take Walk " + tiff, &output), 0)
        << output;
    // Exit code 127 means the shell found no tiffinfo, and the format checks are then skipped.
    if (RunJoined("tiffinfo " + tiff, &output) != 127) {
        EXPECT_NE(output.find("Image Width: 64 Image Length: 64"), std::string::npos) << output;
        EXPECT_NE(output.find("Photometric Interpretation: RGB color"), std::string::npos);
    }
    // Converted, protected and unprotected again, the picture is the same.
    const std::string locked = testing::TempDir() + "media-tiff-locked.fbx";
    ASSERT_EQ(RunJoined(kTool + " convert " + sample + " " + locked + " --encrypt-with k", &output),
              0)
        << output;
    const std::string again = testing::TempDir() + "media-walk-again.tiff";
    // Run without --take on the protected copy, the command must produce a file byte-for-byte
    // equal to the Walk extraction.
    ASSERT_EQ(RunJoined(kTool + " thumbnail " + locked + " " + again + " --password k", &output), 0)
        << output;
    EXPECT_EQ(ReadFile(again), ReadFile(tiff));

    const std::string deflated = testing::TempDir() + "media-walk-deflate.tiff";
    ASSERT_EQ(
        RunJoined(kTool + " thumbnail " + sample + " " + deflated + " --deflate --ycbcr", &output),
        0)
        << output;
    if (RunJoined("tiffinfo " + deflated, &output) != 127) {
        EXPECT_NE(output.find("AdobeDeflate"), std::string::npos) << output;
        EXPECT_NE(output.find("YCbCr"), std::string::npos) << output;
    }
    // An unknown take exits with 1 and names the missing take.
    EXPECT_EQ(RunJoined(kTool + " thumbnail " + sample + " --take Run " + tiff, &output), 1);
    EXPECT_NE(output.find("take Run does not exist"), std::string::npos) << output;
}

}  // namespace
