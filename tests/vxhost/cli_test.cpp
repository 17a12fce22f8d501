// The vxhost program, run as a user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using ::testing::HasSubstr;

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

Outcome RunVxhost(const std::string& arguments) {
    Outcome o;
    const std::string command = std::string("'") + NVX_VXHOST_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.output.append(buffer, n);
    const int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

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
        {"import " + module + " /tmp/in.fbx f_FPS=24",
         1,
         {"log error: There is an error occured:\"An unknown error occured!\"", "result: 0"}},
        {"import " + module + " /tmp/in.fbx f_FPS=5000", 2, {"outside 1..1000"}},
        {"import " + module + " /tmp/in.fbx f_FPS", 2, {"OPTION=VALUE"}},
        {"export " + module + " /tmp/out.fbx", 1, {"log error: There is an error", "result: 0"}},
    };
    for (const auto& c : cases) {
        const Outcome o = RunVxhost(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.arguments << "\n" << o.output;
        for (const auto& text : c.shown) EXPECT_THAT(o.output, HasSubstr(text)) << c.arguments;
    }
}

}  // namespace
