// Field-file speed: parsing and writing a large mesh file in both encodings,
// each reported as a ratio to copying the same bytes in memory in the same
// run (vs_memcpy: 1.0 would be memcpy speed), and the peak toolkit memory
// while reading relative to the file size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/kalloc.h"
#include "bench/alloc_counter.h"
#include "bench/bench_clock.h"
#include "io/fbxfile/kfbx.h"

namespace {

constexpr int kMeshes = 8;
constexpr int kPoints = 300000;  // per mesh; about 100 MB of binary in all

struct MeshData {
    std::vector<double> vertices;
    std::vector<int> indices;
};

const MeshData& Mesh() {
    static MeshData m = [] {
        MeshData d;
        d.vertices.resize(size_t(kPoints) * 3);
        for (size_t i = 0; i < d.vertices.size(); ++i)
            d.vertices[i] = std::sin(double(i) * 0.001) * 100.0 + double(i % 97) / 7.0;
        for (int q = 0; q + 3 < kPoints; q += 1) {  // quads over a strip
            d.indices.push_back(q);
            d.indices.push_back(q + 1);
            d.indices.push_back(q + 2);
            d.indices.push_back(-(q + 3) - 1);
        }
        return d;
    }();
    return m;
}

void WriteScene(KFbx& f) {
    const MeshData& m = Mesh();
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    for (int k = 0; k < kMeshes; ++k) {
        f.FieldWriteBegin("Model");
        f.FieldWriteString("Model::Mesh");
        f.FieldWriteString("Mesh");
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Vertices");
        f.FieldWriteDoubles(m.vertices.data(), int(m.vertices.size()));
        f.FieldWriteEnd();
        f.FieldWriteBegin("PolygonVertexIndex");
        f.FieldWriteInts(m.indices.data(), int(m.indices.size()));
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

std::vector<uint8_t> Written(bool binary) {
    KFbx f;
    f.ProjectCreateMemory(binary, false);
    WriteScene(f);
    f.ProjectClose();
    size_t n = 0;
    const uint8_t* p = f.GetMemoryResult(&n);
    return std::vector<uint8_t>(p, p + n);
}

const std::vector<uint8_t>& File(bool binary) {
    static std::vector<uint8_t> b = Written(true), a = Written(false);
    return binary ? b : a;
}

// Walks every level and reads every value.
double WalkLevel(KFbx& f) {
    double sum = 0;
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        bool doubles = name == "Vertices";
        bool ints = name == "PolygonVertexIndex";
        while (f.FieldReadBegin(name.c_str())) {
            int n = f.FieldGetValueCount();
            // Number lists through the array forms, in chunks.
            double d[1024];
            int k[1024];
            while (doubles && f.FieldGetRemainingValueCount() > 0) {
                int got = f.FieldReadDoubles(d, 1024);
                benchmark::DoNotOptimize(d);
                sum += d[got - 1];
            }
            while (ints && f.FieldGetRemainingValueCount() > 0) {
                int got = f.FieldReadInts(k, 1024);
                benchmark::DoNotOptimize(k);
                sum += k[got - 1];
            }
            n = f.FieldGetRemainingValueCount();
            for (int v = 0; v < n; ++v) {
                char t = f.FieldGetValueType();
                if (doubles || t == 'D')
                    sum += f.FieldReadDouble();
                else if (ints || t == 'I')
                    sum += f.FieldReadInt();
                else
                    sum += double(strlen(f.FieldReadString()));
            }
            if (f.FieldReadBlockBegin()) {
                sum += WalkLevel(f);
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
    return sum;
}

// Thread CPU time: steadier than wall time on a shared machine.
double MemcpySeconds(size_t bytes) {
    static std::vector<uint8_t> src, dst;
    src.assign(bytes, 1);
    dst.assign(bytes, 0);
    double t0 = ThreadSeconds();
    memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    return ThreadSeconds() - t0;
}

void Report(benchmark::State& state, double opSeconds, double copySeconds, size_t bytes) {
    state.counters["vs_memcpy"] = copySeconds / opSeconds;
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void Read(benchmark::State& state, bool binary) {
    const auto& file = File(binary);
    double op = 0, copy = 0;
    for (auto _ : state) {
        copy += MemcpySeconds(file.size());
        double t0 = ThreadSeconds();
        KFbx f;
        if (!f.ProjectOpenMemory(file.data(), file.size())) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(WalkLevel(f));
        auto t = ThreadSeconds() - t0;
        op += t;
        state.SetIterationTime(t);
    }
    Report(state, op, copy, file.size());
}

void Write(benchmark::State& state, bool binary) {
    double op = 0, copy = 0;
    size_t bytes = 0;
    // Steady state: every timed write reuses the same (already paged-in)
    // buffer, as the memcpy baseline does. The first untimed write grows the
    // buffer by reallocation, which may move its pages; on virtual machines
    // moved pages are slow to touch again, so a second untimed write settles
    // them before timing.
    KFbx f;
    for (int warm = 0; warm < 2; ++warm) {
        f.ProjectCreateMemory(binary, false);
        WriteScene(f);
        f.ProjectClose();
    }
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        f.ProjectCreateMemory(binary, false);
        WriteScene(f);
        f.ProjectClose();
        auto t = ThreadSeconds() - t0;
        f.GetMemoryResult(&bytes);
        op += t;
        state.SetIterationTime(t);
        copy += MemcpySeconds(bytes);
    }
    Report(state, op, copy, bytes);
}

// Opening from disk (the file is loaded) and walking everything.
void PeakMemory(benchmark::State& state, bool binary) {
    const auto& file = File(binary);
    std::string path = std::string("/tmp/kfbx_bench_") + (binary ? "b" : "a") + ".fbx";
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), fp);
    fclose(fp);
    for (auto _ : state) {
        KSetAllocationFunctions(CountMalloc, CountCalloc, CountRealloc, CountFree);
        gLive = gPeak = 0;
        double t0 = ThreadSeconds();
        {
            KFbx f;
            if (!f.ProjectOpen(path.c_str())) state.SkipWithError("open failed");
            benchmark::DoNotOptimize(WalkLevel(f));
        }
        state.SetIterationTime(ThreadSeconds() - t0);
        KSetAllocationFunctions(nullptr, nullptr, nullptr, nullptr);
    }
    remove(path.c_str());
    state.counters["peak_vs_file"] = double(gPeak) / double(file.size());
}

void BM_ReadBinary(benchmark::State& s) {
    Read(s, true);
}
void BM_ReadAscii(benchmark::State& s) {
    Read(s, false);
}
void BM_WriteBinary(benchmark::State& s) {
    Write(s, true);
}
void BM_WriteAscii(benchmark::State& s) {
    Write(s, false);
}
void BM_PeakMemoryBinary(benchmark::State& s) {
    PeakMemory(s, true);
}
void BM_PeakMemoryAscii(benchmark::State& s) {
    PeakMemory(s, false);
}

}  // namespace

BENCHMARK(BM_ReadBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeakMemoryBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemoryAscii)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
