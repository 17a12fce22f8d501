// Base library figures, each printed as a ratio against a standard-library or
// plain-loop baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/kchainedfile.h"
#include "base/kfile.h"
#include "base/kstring.h"
#include "bench/ratio_reporter.h"

namespace {

const char* const kName = "Model::Character_LeftUpLeg_Roll";  // a typical short name

void BM_StdStringCopy(benchmark::State& state) {
    // Each iteration both builds s from kName and copies it into t, so the figure covers a
    // construction plus a copy; passing t's data to DoNotOptimize keeps the copy from being
    // dropped as unused.
    for (auto _ : state) {
        std::string s(kName);
        std::string t = s;
        benchmark::DoNotOptimize(t.data());
    }
}

void BM_KStringCopy(benchmark::State& state) {
    for (auto _ : state) {
        KString s(kName);
        KString t = s;
        benchmark::DoNotOptimize(t.Buffer());
    }
}

// Appends one character at a time; KString grows to the exact size each time
// it leaves its buffer, std::string geometrically.
void BM_StdStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        // state.range(0) is the 256 given by Arg(256), so each iteration makes 256 one-character
        // appends starting from an empty string.
        for (int i = 0; i < state.range(0); ++i) s += 'x';
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_KStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        KString s;
        for (int i = 0; i < state.range(0); ++i) s += 'x';
        benchmark::DoNotOptimize(s.Buffer());
    }
}

// Fills the buffer with a fixed pattern, so every run reads the same bytes; for example, i = 0
// gives 7 and i = 1 gives 38.
std::vector<char> Bytes(size_t n) {
    std::vector<char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

void BM_MemcpyInt32(benchmark::State& state) {
    std::vector<char> bytes = Bytes(64 * 1024);
    for (auto _ : state) {
        int64_t sum = 0;
        // The bound at + 4 <= size reads only whole 4-byte values; 64 KiB gives 16384 reads and
        // leaves no tail.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            int32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_MemoryFileReadInt32(benchmark::State& state) {
    std::vector<char> bytes = Bytes(64 * 1024);
    KMemoryFile file;
    file.Open(bytes.data(), bytes.size());
    KFile& f = file;  // through the interface, as the field file reads
    for (auto _ : state) {
        // Going back to offset 0 at the start of each iteration means every pass reads the same
        // 16384 values that the memcpy loop reads.
        f.Seek(0, 0);
        int64_t sum = 0;
        int32_t v;
        for (size_t n = bytes.size() / 4; n > 0; --n) sum += f.ReadInt32(v);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ByteSum(benchmark::State& state) {
    std::vector<char> bytes = Bytes(1 << 20);
    for (auto _ : state) {
        uint32_t sum = 0;
        // Every byte feeds the running hash, so the loop cannot be skipped; the cast keeps bytes
        // in 0..255, and uint32_t wraps modulo 2^32.
        for (char c : bytes) sum = sum * 33 + static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    // Reporting bytes per iteration turns both 1 MiB runs into throughput figures that can be set
    // against each other.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Crc32(benchmark::State& state) {
    std::vector<char> bytes = Bytes(1 << 20);
    KCrcFile crc;
    // Each iteration starts again from kInitial, so it processes the full 1 MiB.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.Update(KCrcFile::kInitial, bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK(BM_StdStringCopy);
BENCHMARK(BM_KStringCopy);
BENCHMARK(BM_StdStringAppend)->Arg(256);
BENCHMARK(BM_KStringAppend)->Arg(256);
BENCHMARK(BM_MemcpyInt32);
BENCHMARK(BM_MemoryFileReadInt32);
BENCHMARK(BM_ByteSum);
BENCHMARK(BM_Crc32);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The names must match the registered names exactly, including the /256 suffix that Arg adds.
    reporter.PrintRatio("BM_KStringCopy", "BM_StdStringCopy");
    reporter.PrintRatio("BM_KStringAppend/256", "BM_StdStringAppend/256");
    reporter.PrintRatio("BM_MemoryFileReadInt32", "BM_MemcpyInt32");
    reporter.PrintRatio("BM_Crc32", "BM_ByteSum");
    benchmark::Shutdown();
    return 0;
}
