// The vxhost program, run as a user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ::testing::HasSubstr;

// exitCode stays at -1 when the pipe cannot be opened or the program did not exit normally (for
// example when a signal ended it), so no case that expects 0, 1 or 2 can pass by accident.
struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// The program path is wrapped in single quotes so a path with spaces reaches the shell as one
// word; the arguments go in unquoted, which is why callers quote the module and file paths
// themselves. "2>&1" joins standard error onto the pipe, so messages from either stream land in
// output in the order the shell delivered them.
Outcome RunVxhost(const std::string& arguments) {
    Outcome o;
    const std::string command = std::string("'") + NVX_VXHOST_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.output.append(buffer, n);
    // pclose waits for the child and returns its wait status; the exit code is taken from it only
    // when the program exited normally.
    const int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// Exit codes follow one rule across the table: 2 for a request the program rejects before doing
// anything (no command, unknown command, unknown argument, a malformed or out-of-range
// OPTION=VALUE), 1 for a request that was understood but failed (module not loadable, no entry
// function, failed import, unwritable render file), 0 for success.
TEST(VxhostProgram, CommandsExitCodesAndMessages) {
    const std::string module = std::string("'") + NVX_PLUGIN_MODULE + "'";
    const struct {
        std::string arguments;
        int exitCode;
        std::vector<std::string> shown;
    } cases[] = {
        {"", 2, {"usage: vxhost info MODULE"}},
        {"info", 2, {"usage:"}},
        {"frobnicate " + module, 2, {"usage:"}},
        {"info /nonexistent/module.so", 1, {"vxhost: cannot load module '/nonexistent/module.so'"}},
        {std::string("info '") + NVX_NOENTRY_MODULE + "'", 1, {"has no entry function VXDLLFunc"}},
        {"info " + module,
         0,
         {"host interface:  149\n", "version:         5.6.2.3440 Release\n",
          "format:          Tarvik FBX\n", "short name:      FBX\n", "extension:       fbx\n",
          "format id:       {86080E78-8562-4187-B437-26A30153CB61}\n",
          "options id:      {7F36D0A9-F31D-4E80-9A89-E75B8324146F}\n",
          "flags:           0x00601C01\n", "icon:            FBX, 32x32, 32 bits per pixel\n",
          "[Common]", "Keyframe resampling FPS", "f_FPS", "default 30.0, range 1..1000",
          "default 1, range 1..100, enabled when i_NurbDefault!=1"}},
        {"import " + module + " /nonexistent/in.fbx f_FPS=24",
         1,
         {"scene\n", "nodes: 0\n", "import finished: no\n", "log error: ", "result: 0"}},
        {"import " + module + " /tmp/in.fbx --bogus", 2, {"unknown argument --bogus"}},
        {"import " + module + " /tmp/in.fbx --render", 2, {"unknown argument --render"}},
        {"import " + module + " /nonexistent/in.fbx --render /nonexistent/dir/out.png",
         1,
         {"cannot write /nonexistent/dir/out.png"}},
        {"import " + module + " /tmp/in.fbx f_FPS=5000", 2, {"outside 1..1000"}},
        {"import " + module + " /tmp/in.fbx f_FPS", 2, {"OPTION=VALUE"}},
        {"export " + module + " /tmp/out.fbx --render x.png", 2, {"unknown argument --render"}},
    };
    // Each case starts a fresh process, so no state carries over between rows.
    for (const auto& c : cases) {
        const Outcome o = RunVxhost(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.arguments << "\n" << o.output;
        // Every listed text must appear somewhere in the joined output; their order is not
        // checked. Texts ending in "\n" also pin that the value is the whole rest of its line.
        for (const auto& text : c.shown) EXPECT_THAT(o.output, HasSubstr(text)) << c.arguments;
    }
}

// A failed import still leaves a picture of what the host holds: here nothing,
// so every pixel is background.
TEST(VxhostProgram, RenderWritesAPictureEvenOfAFailedImport) {
    const std::string out = testing::TempDir() + "vxhost_cli_render.png";
    // Removing OUT first means a picture left by an earlier run cannot make this pass.
    std::remove(out.c_str());
    const Outcome o = RunVxhost(std::string("import '") + NVX_PLUGIN_MODULE +
                                "' /nonexistent/in.fbx --render '" + out + "'");
    EXPECT_EQ(o.exitCode, 1) << o.output;
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr) << o.output;
    // Only the first 8 bytes are compared against the PNG signature; the pixels themselves are not
    // read.
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(signature), 8), "\x89PNG\r\n\x1A\n");
    std::remove(out.c_str());
}

// Reads the whole file as raw bytes. A missing file gives an empty string, and substr(0, 18) on
// that is empty rather than throwing.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An export writes OUT only when it succeeded; a failed one leaves what was
// there and no partial file.
TEST(VxhostProgram, ExportWritesTheFileOnlyOnSuccess) {
    const std::string module = std::string("'") + NVX_PLUGIN_MODULE + "' ";
    const std::string cubePath = std::string(NVX_CORPUS_DIR) + "/xexuxjy-xna__UnitCube.fbx";
    const std::string cube = "'" + cubePath + "'";
    // Without the corpus the cases that read its cube are left out.
    const bool haveCube = std::ifstream(cubePath).good();
    const std::string out = testing::TempDir() + "vxhost_cli_export.fbx";
    const struct {
        // written true means OUT must start with the binary FBX header afterwards; false means it
        // must still hold exactly the "old" placed there before the run.
        std::string arguments;  // after "export MODULE OUT"
        int exitCode;
        bool written;
        std::vector<std::string> shown;
    } cases[] = {
        {"--demo", 0, true, {"export " + out + "\n", "progress: 19 reports", "result: 1\n"}},
        {"--from " + cube, 0, true, {"import ", "xexuxjy-xna__UnitCube.fbx\n", "result: 1\n"}},
        {"--from " + cube + " f_FPS=12", 0, true, {"result: 1\n"}},
        {"", 0, true, {"result: 1\n"}},  // the empty scene
        {"--from /nonexistent/in.fbx", 1, false, {"import /nonexistent/in.fbx", "result: 0"}},
        {"--demo --from " + cube, 2, false, {"unknown argument --from"}},
        {"--demo --demo", 2, false, {"unknown argument --demo"}},
        {"--from", 2, false, {"unknown argument --from"}},
        {"--from " + cube + " f_FPS=0", 2, false, {"outside 1..1000"}},
    };
    for (const auto& c : cases) {
        // Without the cube, any row that names it is skipped; the other rows still run.
        if (!haveCube && c.arguments.find(cube) != std::string::npos) continue;
        {
            // Each case first plants "old" in OUT so a run that must not write leaves visible
            // proof. The inner block closes the stream before vxhost opens the file.
            std::ofstream old(out, std::ios::binary);
            old << "old";
        }
        const Outcome o = RunVxhost("export " + module + "'" + out + "' " + c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.arguments << "\n" << o.output;
        for (const auto& text : c.shown) EXPECT_THAT(o.output, HasSubstr(text)) << c.arguments;
        const std::string written = FileText(out);
        if (c.written) {
            EXPECT_EQ(written.substr(0, 18), "Kaydara FBX Binary") << c.arguments;
        } else {
            EXPECT_EQ(written, "old") << c.arguments;
        }
        // Neither a success nor a failure may leave OUT.part beside OUT.
        EXPECT_FALSE(std::filesystem::exists(out + ".part")) << c.arguments;
    }
    std::remove(out.c_str());

    // With an output directory that does not exist, the demo export fails with 1 and leaves no
    // .part file there either.
    const Outcome o = RunVxhost("export " + module + "/nonexistent/dir/out.fbx --demo");
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/dir/out.fbx.part"));
}

// Export and import through the module pick the format by the file's
// extension; the export's files (an OBJ file with its MTL file) appear only
// when it succeeds. Formats whose writer is not built yet are skipped.
TEST(VxhostProgram, OtherFormatsByExtension) {
    const std::string module = std::string("'") + NVX_PLUGIN_MODULE + "' ";
    int exported = 0;
    for (const char* ext : {"obj", "dxf", "3ds", "dae"}) {
        const std::string out = testing::TempDir() + "vxhost_formats." + ext;
        const Outcome e = RunVxhost("export " + module + "'" + out + "' --demo");
        // A format whose writer reports "not available yet" is skipped and does not count toward
        // exported.
        if (e.output.find("not available yet") != std::string::npos) continue;
        ++exported;
        ASSERT_EQ(e.exitCode, 0) << ext << "\n" << e.output;
        // The file must not carry the binary FBX header, which shows the extension chose the
        // writer rather than a default.
        EXPECT_NE(FileText(out).substr(0, 18), "Kaydara FBX Binary") << ext;
        EXPECT_FALSE(std::filesystem::exists(out + ".part")) << ext;
        // The exported file is read back through the same module; it must import with a vx_mesh
        // and result 1.
        const Outcome i = RunVxhost("import " + module + "'" + out + "'");
        EXPECT_EQ(i.exitCode, 0) << ext << "\n" << i.output;
        EXPECT_THAT(i.output, HasSubstr("vx_mesh: ")) << ext;
        EXPECT_THAT(i.output, HasSubstr("result: 1")) << ext;
    }
    EXPECT_GE(exported, 1) << "the OBJ writer at least";
    // The OBJ export leaves an MTL file with the same stem next to it.
    EXPECT_TRUE(std::filesystem::exists(testing::TempDir() + "vxhost_formats.mtl"));
}

}  // namespace
