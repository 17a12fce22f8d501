// fbxtool from the outside: command lines run in order over small files
// written here, each with its exit code and a text its output must (or must
// not) hold. Covers validation of every value, standard output that cannot be
// written, refused requests and what recoding does with a protected file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"

namespace {

namespace fs = std::filesystem;

constexpr int kValues = 1000;  // numbers in the long list of the fixtures
constexpr const char* kPassword = "open sesame";

bool WriteFile(const fs::path& path, bool binary, const char* password,
               const std::function<void(KFbx&)>& body) {
    KFbx f;
    if (password) f.SetPassword(password);
    if (!f.ProjectCreate(path.c_str(), binary, password != nullptr)) return false;
    body(f);
    return f.ProjectClose();
}

// A block holding one long list of doubles and a few other values.
void Content(KFbx& f) {
    std::vector<double> v;
    for (int i = 0; i < kValues; ++i) v.push_back(i * 0.25 - 3.0);
    f.FieldWriteBegin("Model");
    f.FieldWriteString("Model::Box");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 232);
    f.FieldWriteDn("Vertices", v.data(), kValues);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command line; returns the exit code and what it printed.
int RunCommand(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FbxTool : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / "fbxtool_cli";
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(WriteFile(dir / "plain.fbx", true, nullptr, Content));
        ASSERT_TRUE(WriteFile(dir / "plain_ascii.fbx", false, nullptr, Content));
        ASSERT_TRUE(WriteFile(dir / "secret.fbx", true, kPassword, Content));
        // A value near the end of the long list loses its type byte.
        std::string bytes = Slurp(dir / "plain.fbx");
        double last = (kValues - 1) * 0.25 - 3.0;
        size_t at = bytes.rfind(std::string(reinterpret_cast<const char*>(&last), 8));
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes[at - 10], 'D');
        bytes[at - 10] = 'Q';
        std::ofstream(dir / "damaged.fbx", std::ios::binary) << bytes;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

struct Step {
    const char* args;  // after the tool; {D} stands for the fixture folder
    int exitCode;
    const char* shows;      // a text the output holds (stdout and stderr together)
    const char* not_shows;  // a text it must not hold, or null
};

std::string Expand(std::string s, const fs::path& dir) {
    for (size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir.string());
    return s;
}

TEST_F(FbxTool, CommandLinesAndTheirExitCodes) {
    // A binary section's count is its preamble (FileId, CreationTime, Creator)
    // and the content: 3 + 1 + 1 + 1000 values.
    const Step steps[] = {
        // validate reads every value; a damaged one near the end is found
        {"validate {D}/plain.fbx", 0, "1005 values ok\nverdict: valid", nullptr},
        {"validate {D}/plain_ascii.fbx", 0, "values ok\nverdict: valid", nullptr},
        {"validate {D}/damaged.fbx", 1, "verdict: invalid", "verdict: valid"},
        // standard output that cannot be written is a failure, not a success
        {"dump {D}/plain.fbx --full 2>&1 >/dev/full", 1,
         "cannot write standard output: No space left on device", nullptr},
        {"validate {D}/plain.fbx 2>&1 >/dev/full", 1, "cannot write standard output", nullptr},
        {"dump {D}/plain.fbx --full", 0, "Vertices: -3, -2.75", nullptr},
        // FBX 5.8 output is refused until a conversion exists
        {"recode {D}/plain.fbx {D}/v5.fbx --binary --version 5800", 2, "5800 is refused", nullptr},
        {"validate {D}/v5.fbx", 1, "verdict: invalid", nullptr},
        {"recode {D}/plain.fbx {D}/v6.fbx --ascii --version 6000", 0, "", nullptr},
        {"recode {D}/plain.fbx {D}/v7.fbx --ascii --version 7000", 2, "must be 6000", nullptr},
        // a protected input stays protected unless --decrypt is given
        {"recode {D}/secret.fbx {D}/kept.fbx --binary --password 'open sesame'", 0,
         "protected with the input's password", nullptr},
        {"validate {D}/kept.fbx --password 'open sesame'", 0, "encrypted", nullptr},
        {"validate {D}/kept.fbx", 1, "verdict: invalid", nullptr},
        {"recode {D}/secret.fbx {D}/open.fbx --ascii --password 'open sesame'", 2, "--decrypt",
         nullptr},
        {"validate {D}/open.fbx", 1, "verdict: invalid", nullptr},
        {"recode {D}/secret.fbx {D}/open.fbx --ascii --password 'open sesame' --decrypt", 0, "",
         "protected"},
        {"dump {D}/open.fbx", 0, "Model: \"Model::Box\" {", nullptr},
        {"recode {D}/secret.fbx {D}/open.bin --binary --password 'open sesame' --decrypt", 0, "",
         "protected"},
        {"validate {D}/open.bin", 0, "1005 values ok", "encrypted"},
        // an unprotected input is not protected because a password was given
        {"recode {D}/plain.fbx {D}/plain2.fbx --binary --password x", 0, "", "protected"},
        {"validate {D}/plain2.fbx", 0, "verdict: valid", "encrypted"},
        // usage
        {"", 2, "usage:", nullptr},
        {"dump {D}/plain.fbx --fast", 2, "unknown option", nullptr},
        {"recode {D}/plain.fbx {D}/x.fbx", 2, "--ascii or --binary", nullptr},
        {"dump {D}/missing.fbx", 1, "cannot open", nullptr},
    };
    for (const Step& s : steps) {
        std::string args = Expand(s.args, dir);
        std::string command = std::string(NVX_FBXTOOL) + " " + args;
        if (args.find("2>&1") == std::string::npos) command += " 2>&1";
        std::string out;
        EXPECT_EQ(RunCommand(command, &out), s.exitCode) << args << "\n" << out;
        EXPECT_NE(out.find(s.shows), std::string::npos) << args << "\n" << out;
        if (s.not_shows) {
            EXPECT_EQ(out.find(s.not_shows), std::string::npos) << args << "\n" << out;
        }
    }
}

}  // namespace
