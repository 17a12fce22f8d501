// Runs saved inputs (files, or every file of the folders given) through a
// fuzz target without libFuzzer, so that the seed corpus and every crash once
// found are replayed by ctest.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(argv[i]);
        }
        for (const auto& p : files) {
            std::ifstream in(p, std::ios::binary);
            if (!in) {
                fprintf(stderr, "cannot read %s\n", p.c_str());
                return 1;
            }
            std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(b.data(), b.size());
            ++runs;
        }
    }
    printf("replayed %d input(s)\n", runs);
    return runs > 0 ? 0 : 1;
}
