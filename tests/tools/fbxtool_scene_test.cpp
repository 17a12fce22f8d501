// fbxtool's scene commands from the outside: `info` and `convert` over the
// sample scene that fbxsample writes (as FBX 6 and as FBX 5.8), their errors
// and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs a shell command line with standard error joined to standard output
// (neither is a terminal); returns the exit code and what it printed.
int RunJoined(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kTool = NVX_FBXTOOL;

TEST(FbxToolScene, BadRequestsAndMissingFiles) {
    struct Case {
        std::string args;
        int code;
        std::string text;
    };
    const std::string missing = testing::TempDir() + "no-such-file.fbx";
    const Case cases[] = {
        {"info", 2, "no file given"},
        {"convert " + missing, 2, "usage"},
        {"info " + missing + " --bogus", 2, "unknown option"},
        {"info " + missing, 1, "cannot open " + missing},
        {"convert " + missing + " " + testing::TempDir() + "out.fbx", 1, "cannot open"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunJoined(kTool + " " + c.args, &output), c.code) << c.args;
        EXPECT_NE(output.find(c.text), std::string::npos) << c.args << "\n" << output;
    }
}

TEST(FbxToolScene, SampleConvertsAndReports) {
    const std::string ascii = testing::TempDir() + "sample-ascii.fbx";
    const std::string binary = testing::TempDir() + "sample-binary.fbx";
    std::string output;
    ASSERT_EQ(RunJoined(std::string(NVX_FBXSAMPLE) + " " + ascii + " --ascii", &output), 0)
        << output;
    // No progress bar when the output is not a terminal: nothing is printed.
    ASSERT_EQ(RunJoined(kTool + " convert " + ascii + " " + binary + " --binary", &output), 0)
        << output;
    EXPECT_EQ(output, "");

    ASSERT_EQ(RunJoined(kTool + " info " + binary, &output), 0) << output;
    for (const char* text :
         {"version: 6.0.0", "encoding: binary", "sections: 2", "Hips [skeleton (Root)]",
          "    Spine [skeleton (LimbNode)]", "materials: 1", "textures: 1", "poses: 1", "takes: 1",
          "Walk: ", "Body [mesh]", "meshes: 1"})
        EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    ASSERT_EQ(RunJoined(kTool + " info " + ascii + " --json", &output), 0) << output;
    for (const char* text : {"\"encoding\": \"ascii\"", "\"name\": \"Hips\"", "\"counts\": {",
                             "\"takes\": [{\"name\": \"Walk\""})
        EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
}

// convert --version 5800 writes an FBX 5.8 file in either encoding, which
// reads back with the same tree, objects and takes.
TEST(FbxToolScene, SampleConvertsToFbx58) {
    const std::string ascii = testing::TempDir() + "sample58-source.fbx";
    std::string output;
    ASSERT_EQ(RunJoined(std::string(NVX_FBXSAMPLE) + " " + ascii + " --ascii", &output), 0)
        << output;
    for (const char* encoding : {"--ascii", "--binary"}) {
        const std::string out = testing::TempDir() + "sample58" + encoding + ".fbx";
        ASSERT_EQ(
            RunJoined(kTool + " convert " + ascii + " " + out + " " + encoding + " --version 5800",
                      &output),
            0)
            << output;
        ASSERT_EQ(RunJoined(kTool + " info " + out, &output), 0) << output;
        for (const char* text :
             {"version: 5.8.0", "Hips [skeleton (Root)]", "    Spine [skeleton (LimbNode)]",
              "materials: 1", "textures: 1", "poses: 1", "takes: 1", "Walk: ", "Body [mesh]"})
            EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        std::remove(out.c_str());
    }
    EXPECT_EQ(RunJoined(kTool + " convert " + ascii + " x.fbx --version 7000", &output), 2);
    EXPECT_NE(output.find("--version must be 6000 or 5800"), std::string::npos) << output;
    EXPECT_EQ(
        RunJoined(kTool + " convert " + ascii + " x.fbx --version 5800 --encrypt-with pw", &output),
        2);
    EXPECT_NE(output.find("an FBX 5.8 file cannot be password-protected"), std::string::npos)
        << output;
    std::remove(ascii.c_str());
}

// convert picks the writer by the output's extension: the sample goes from
// FBX into every other format and from each of them into every format
// (FBX included), keeping its mesh; what a format leaves out is printed as
// warnings. Formats whose writer is not built yet are left out of the pairs.
TEST(FbxToolScene, ConvertsBetweenEveryPairOfFormats) {
    const std::string dir = testing::TempDir();
    std::string output;
    ASSERT_EQ(RunJoined(std::string(NVX_FBXSAMPLE) + " " + dir + "pairs.fbx --binary", &output), 0)
        << output;
    std::vector<std::string> formats = {"fbx"};
    for (const char* ext : {"obj", "dxf", "3ds", "dae"}) {
        const std::string out = dir + "pairs." + ext;
        int code = RunJoined(kTool + " convert " + dir + "pairs.fbx " + out, &output);
        if (output.find("not available yet") != std::string::npos) continue;
        ASSERT_EQ(code, 0) << ext << "\n" << output;
        if (std::string(ext) == "obj" || std::string(ext) == "dxf") {  // no skins, no takes
            EXPECT_NE(output.find("warning: "), std::string::npos) << ext << "\n" << output;
        }
        formats.push_back(ext);
    }
    ASSERT_GE(formats.size(), 2u) << "the OBJ writer at least";
    for (const std::string& from : formats)
        for (const std::string& to : formats) {
            const std::string out = dir + "pair-" + from + "." + to;
            ASSERT_EQ(RunJoined(kTool + " convert " + dir + "pairs." + from + " " + out, &output),
                      0)
                << from << " to " << to << "\n"
                << output;
            ASSERT_EQ(RunJoined(kTool + " info " + out, &output), 0) << output;
            EXPECT_NE(output.find("meshes: 1"), std::string::npos) << from << " to " << to << "\n"
                                                                   << output;
        }
    EXPECT_EQ(
        RunJoined(kTool + " convert " + dir + "pairs.fbx " + dir + "x.obj --version 5800", &output),
        2)
        << output;
}

}  // namespace
