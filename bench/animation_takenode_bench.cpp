// Reading and writing take nodes: a "Transform" tree (T, R, S with X, Y, Z
// curves of 100 keys each) per object, as a take holds one per animated model.
//   curves only   baseline: the same blocks entered and their curves read into
//                 one reused curve, without building a tree
//   retrieve      KFbxTakeNode::FbxRetrieve of every object's block
//   store         KFbxTakeNode::FbxStore of every object into a memory file
// Each figure is printed as a ratio to the baseline of the same run, in both
// encodings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "ratio_reporter.h"

namespace {

// Each file holds 64 "Model" blocks, each with a full copy of the take; every curve gets 100 keys,
// so one take carries 9 curves and 900 keys.
constexpr int kObjects = 64;
constexpr int kKeys = 100;

std::unique_ptr<KFbxTakeNode> MakeTake() {
    auto take = std::make_unique<KFbxTakeNode>("Take 001");
    KFCurveNode* transform = KNew<KFCurveNode>("Transform");
    take->GetKFCurveNode()->Add(transform);
    for (const char* channel : {"T", "R", "S"}) {
        KFCurveNode* node = KNew<KFCurveNode>(channel);
        transform->Add(node);
        for (const char* component : {"X", "Y", "Z"}) {
            KFCurveNode* leaf = KNew<KFCurveNode>(component);
            node->Add(leaf);
            KFCurve* curve = leaf->CreateCurve();
            curve->ResizeKeyBuffer(kKeys);
            for (int k = 0; k < kKeys; ++k) {
                // 1539538600 is kTicksPerSecond / 30 (46186158000 / 30), so keys sit one frame
                // apart at 30 fps; values repeat the pattern 0, 0.5, ... 3.0 every 7 keys.
                curve->KeySet(k, KTime(int64_t(k) * 1539538600), float(k % 7) * 0.5f,
                              KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO);
            }
        }
    }
    return take;
}

// Builds the whole file, kObjects "Model::Cube" blocks each wrapping one FbxStore of the same
// take, and returns a copy of the memory result.
std::vector<uint8_t> WriteTakes(const KFbxTakeNode& take, bool binary) {
    KFbx f;
    f.ProjectCreateMemory(binary, false);
    for (int i = 0; i < kObjects; ++i) {
        f.FieldWriteBegin("Model");
        f.FieldWriteString("Model::Cube");
        f.FieldWriteBlockBegin();
        take.FbxStore(&f);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    f.ProjectClose();
    size_t n = 0;
    const uint8_t* p = f.GetMemoryResult(&n);
    return std::vector<uint8_t>(p, p + n);
}

// Walks every "Channel" at the current level and recurses into nested channel blocks, so T, R, S
// and their X, Y, Z leaves are all reached. Only blocks with a "Default" field are read as curves,
// and all of them go into the one reused curve.
void CurvesOnly(KFbx& f, KFCurve& curve) {
    for (int i = 0; i < f.FieldGetInstanceCount("Channel"); ++i) {
        if (!f.FieldReadBegin("Channel", i)) continue;
        if (f.FieldReadBlockBegin()) {
            if (f.FieldGetInstanceCount("Default") > 0) curve.FbxRetrieve(&f);
            CurvesOnly(f, curve);
            f.FieldReadBlockEnd();
        }
        // Runs even when the block could not be entered, pairing the FieldReadBegin that
        // succeeded.
        f.FieldReadEnd();
    }
}

// The bytes are written once, outside the timed loop; each iteration opens a new KFbx over them,
// so only reading is timed.
template <bool kTree>
void Read(benchmark::State& state, bool binary) {
    std::vector<uint8_t> bytes = WriteTakes(*MakeTake(), binary);
    for (auto _ : state) {
        KFbx f;
        f.ProjectOpenMemory(bytes.data(), bytes.size());
        KFCurve curve;
        for (int i = 0; i < kObjects; ++i) {
            // Return values go unchecked: the layout is the one WriteTakes produced.
            f.FieldReadBegin("Model", i);
            f.FieldReadBlockBegin();
            if (kTree) {
                // A new take per object, so every retrieve starts from an empty tree.
                KFbxTakeNode take("Take 001");
                benchmark::DoNotOptimize(take.FbxRetrieve(&f));
            } else {
                CurvesOnly(f, curve);
            }
            f.FieldReadBlockEnd();
            f.FieldReadEnd();
        }
    }
    // Throughput is counted in file bytes: iterations times the size of the written file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The take is built once; each iteration writes all 64 objects into a new memory file, and the
// size keeps the result alive.
void Store(benchmark::State& state, bool binary) {
    auto take = MakeTake();
    for (auto _ : state) benchmark::DoNotOptimize(WriteTakes(*take, binary).size());
}

void BM_CurvesOnlyAscii(benchmark::State& s) {
    Read<false>(s, false);
}
void BM_RetrieveAscii(benchmark::State& s) {
    Read<true>(s, false);
}
void BM_StoreAscii(benchmark::State& s) {
    Store(s, false);
}
void BM_CurvesOnlyBinary(benchmark::State& s) {
    Read<false>(s, true);
}
void BM_RetrieveBinary(benchmark::State& s) {
    Read<true>(s, true);
}
void BM_StoreBinary(benchmark::State& s) {
    Store(s, true);
}

BENCHMARK(BM_CurvesOnlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvesOnlyBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreBinary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each encoding is divided by its own curves-only baseline, so ASCII and binary figures are
    // not mixed.
    reporter.PrintRatio("BM_RetrieveAscii", "BM_CurvesOnlyAscii");
    reporter.PrintRatio("BM_StoreAscii", "BM_CurvesOnlyAscii");
    reporter.PrintRatio("BM_RetrieveBinary", "BM_CurvesOnlyBinary");
    reporter.PrintRatio("BM_StoreBinary", "BM_CurvesOnlyBinary");
    benchmark::Shutdown();
    return 0;
}
