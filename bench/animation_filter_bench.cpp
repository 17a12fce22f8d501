// The curve filters on long curves. Each filter runs on curves of 25,000,
// 50,000, 100,000 and 200,000 keys (key sync on 10 such curves, unroll and the
// gimbal killer on 3, the matrix converter on 9); its time per input key is
// printed as a ratio to evaluating the curve once per key at the same size in
// the same run. A filter that is linear (or n log n) keeps about the same ratio
// at every size; a quadratic one doubles it with every doubling.
//
// Only the filter is timed: the curves are rebuilt before every iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "animation/kfcurvefilterconstantkeyreducer.h"
#include "animation/kfcurvefiltergimblekiller.h"
#include "animation/kfcurvefilterkeyreducer.h"
#include "animation/kfcurvefilterkeysync.h"
#include "animation/kfcurvefiltermatrixconverter.h"
#include "animation/kfcurvefilterresample.h"
#include "animation/kfcurvefiltertimeshiftandscale.h"
#include "animation/kfcurvefilterunroll.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"

namespace {

constexpr int64_t kSpacing = KTime::kTicksPerSecond / 30;  // one key per frame
constexpr int kSizes[] = {25000, 50000, 100000, 200000};

// A channel value at grid index i: smooth motion with held stretches (10
// frames out of every 60), so that every filter finds work.
float ChannelValue(int channel, int64_t i) {
    int64_t held = i % 60 < 10 ? i - i % 60 : i;
    return static_cast<float>(std::sin(held * 0.013 + channel) * 40.0 + channel * 3.0);
}

// A curve of `keys` cubic auto keys on the frame grid. With `skip` >= 0 the
// curve lacks every grid index i with i % 10 == skip (so ten such curves,
// skip 0..9, differ in a tenth of their key times).
void FillCurve(KFCurve& curve, int keys, int channel, int skip = -1,
               float (*value)(int, int64_t) = ChannelValue) {
    curve.KeyClear();
    curve.ResizeKeyBuffer(keys);
    curve.KeyModifyBegin();
    for (int64_t i = 0; curve.KeyGetCount() < keys; ++i) {
        if (skip >= 0 && i % 10 == skip) continue;
        curve.KeySet(curve.KeyGetCount(), KTime(i * kSpacing), value(channel, i),
                     KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO);
    }
    curve.KeyModifyEnd();
}

// Euler angles that keep winding through +-180 and now and then jump.
float Angle(int channel, int64_t i) {
    double a = std::fmod(i * (2.5 + channel) + (i % 97 == 0 ? 170.0 : 0.0), 360.0) - 180.0;
    return static_cast<float>(a);
}

// A node named `name` with children X, Y, Z holding curves.
KFCurveNode* AddVector(KFCurveNode& parent, const char* name, KFCurve* curves[3]) {
    KFCurveNode* node = KNew<KFCurveNode>(name);
    parent.Add(node);
    const char* axes[] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        KFCurveNode* axis = KNew<KFCurveNode>(axes[k]);
        node->Add(axis);
        curves[k] = axis->CreateCurve();
    }
    return node;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Runs `setup` untimed and `run` timed on every iteration; counts input keys.
// A run that reports failure stops the benchmark.
void Timed(benchmark::State& state, int64_t inputKeys, const std::function<void()>& setup,
           const std::function<bool()>& run) {
    for (auto _ : state) {
        setup();
        auto start = std::chrono::steady_clock::now();
        bool ok = run();
        state.SetIterationTime(Seconds(start));
        if (!ok) {
            state.SkipWithError("the filter failed");
            break;
        }
    }
    state.counters["keys"] = static_cast<double>(inputKeys);
}

void BM_Evaluate(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurve curve;
    FillCurve(curve, keys, 0);
    Timed(
        state, keys, [] {},
        [&] {
            int hint = 0;
            float sum = 0.0f;
            for (int64_t i = 0; i < keys; ++i) {
                sum += curve.Evaluate(KTime(i * kSpacing + kSpacing / 2), &hint);
            }
            benchmark::DoNotOptimize(sum);
            return true;
        });
}

void BM_ConstantKeyReducer(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurve curve;
    KFCurveFilterConstantKeyReducer filter;
    Timed(
        state, keys, [&] { FillCurve(curve, keys, 0); }, [&] { return filter.Apply(curve); });
}

void BM_KeyReducer(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurve curve;
    KFCurveFilterKeyReducer filter;
    filter.SetPrecision(0.01);
    Timed(
        state, keys, [&] { FillCurve(curve, keys, 0); }, [&] { return filter.Apply(curve); });
}

void BM_Resample(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurve curve;
    KFCurveFilterResample filter;
    filter.SetPeriodTime(KTime(kSpacing * 2 / 3));
    Timed(
        state, keys, [&] { FillCurve(curve, keys, 0); }, [&] { return filter.Apply(curve); });
}

void BM_TimeShiftAndScale(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurve curve;
    KFCurveFilterTimeShiftAndScale filter;
    filter.SetShift(KTIME_ONE_SECOND);
    filter.SetScale(1.5);
    Timed(
        state, keys, [&] { FillCurve(curve, keys, 0); },
        [&] {
            // Moving keys still answers false; only a recorded error is a failure.
            filter.Apply(curve);
            return !filter.GetError().HasError();
        });
}

void BM_KeySync(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<KFCurve>> owned;
    std::vector<KFCurve*> curves;
    for (int c = 0; c < 10; ++c) {
        owned.push_back(std::make_unique<KFCurve>());
        curves.push_back(owned.back().get());
    }
    KFCurveFilterKeySync filter;
    Timed(
        state, 10LL * keys,
        [&] {
            for (int c = 0; c < 10; ++c) FillCurve(*curves[c], keys, c, c);
        },
        [&] { return filter.Apply(curves.data(), 10); });
}

// A rotation node with X, Y, Z channels of winding angles, the three channels
// keyed on slightly different frames.
struct RotationTree {
    KFCurveNode root{"Root"};
    KFCurve* xyz[3];
    KFCurveNode* node = AddVector(root, "R", xyz);

    RotationTree() { node->SetLayerType(KFCN_LAYER_ROTATION); }
    void Fill(int keys) {
        for (int k = 0; k < 3; ++k) FillCurve(*xyz[k], keys, k, k, Angle);
    }
};

void BM_Unroll(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    RotationTree tree;
    KFCurveFilterUnroll filter;
    Timed(
        state, 3LL * keys, [&] { tree.Fill(keys); }, [&] { return filter.Apply(*tree.node); });
}

void BM_GimbalKiller(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    RotationTree tree;
    KFCurveFilterGimbleKiller filter;
    Timed(
        state, 3LL * keys, [&] { tree.Fill(keys); }, [&] { return filter.Apply(*tree.node); });
}

void BM_MatrixConverter(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    KFCurveNode root("Transform");
    KFCurve* curves[9];
    AddVector(root, "T", curves);
    AddVector(root, "R", curves + 3)->SetLayerType(KFCN_LAYER_ROTATION);
    AddVector(root, "S", curves + 6);
    KFCurveMatrixSet source, destination;
    source.mBefore.SetTranslation(KgeTVector(1, 2, 3));
    destination.mOrder = EEulerOrder::ZXY;
    KFCurveFilterMatrixConverter filter;
    filter.SetSourceMatrices(source);
    filter.SetDestinationMatrices(destination);
    Timed(
        state, 9LL * keys,
        [&] {
            for (int c = 0; c < 9; ++c)
                FillCurve(*curves[c], keys, c, c % 3, c / 3 == 1 ? Angle : ChannelValue);
        },
        [&] { return filter.Apply(root); });
}

const char* const kFilters[] = {"BM_ConstantKeyReducer", "BM_KeyReducer",     "BM_Resample",
                                "BM_TimeShiftAndScale",  "BM_KeySync",        "BM_Unroll",
                                "BM_GimbalKiller",       "BM_MatrixConverter"};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
}

BENCHMARK(BM_Evaluate)->Apply(Sizes);
BENCHMARK(BM_ConstantKeyReducer)->Apply(Sizes);
BENCHMARK(BM_KeyReducer)->Apply(Sizes);
BENCHMARK(BM_Resample)->Apply(Sizes);
BENCHMARK(BM_TimeShiftAndScale)->Apply(Sizes);
BENCHMARK(BM_KeySync)->Apply(Sizes);
BENCHMARK(BM_Unroll)->Apply(Sizes);
BENCHMARK(BM_GimbalKiller)->Apply(Sizes);
BENCHMARK(BM_MatrixConverter)->Apply(Sizes);

// Keeps each run's time per iteration and its input key count.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            auto keys = run.counters.find("keys");
            if (keys == run.counters.end()) continue;
            // "BM_Name/size/..." is kept as "BM_Name/size".
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/', name.find('/') + 1));
            perKey[name] = run.GetAdjustedRealTime() / keys->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perKey;
};

void PrintSummary(std::map<std::string, double>& perKey) {
    std::printf("\ntime per input key / time of one evaluation per key (same size):\n");
    std::printf("%-24s", "filter");
    for (int n : kSizes) std::printf(" %9d", n);
    std::printf("\n");
    for (const char* filter : kFilters) {
        std::printf("%-24s", filter + 3);
        for (int n : kSizes) {
            std::string suffix = "/" + std::to_string(n);
            double base = perKey["BM_Evaluate" + suffix];
            double own = perKey[std::string(filter) + suffix];
            std::printf(" %9.1f", base > 0.0 ? own / base : 0.0);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector.perKey);
    benchmark::Shutdown();
    return 0;
}
