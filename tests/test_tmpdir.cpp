// Gives every test process a temporary folder of its own. ctest runs the tests
// of one binary as separate processes, in parallel; tests that write files
// under testing::TempDir() by fixed names would otherwise read each other's
// files. The folder is made before any test runs and removed when the process
// that made it ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct OwnTempDir {
    std::string path;
    pid_t owner = getpid();

    OwnTempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvx-test-XXXXXX";
        if (!mkdtemp(pattern.data())) return;  // keep the default folder
        path = pattern;
        setenv("TEST_TMPDIR", (path + "/").c_str(), 1);
    }
    ~OwnTempDir() {
        if (path.empty() || getpid() != owner) return;  // not in forked children
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const OwnTempDir gTempDir;

}  // namespace
