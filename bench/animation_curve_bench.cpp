// Sampling a function curve, the importer's hot loop: a cubic curve sampled at
// 30 frames per second across its whole key range.
//   hinted      one hint variable passed through the whole run
//   no hint     Evaluate without a hint (the curve keeps its own last index)
//   fresh hint  a new hint (0) for every sample: each search walks from key 0
//   polynomial  baseline: one plain cubic polynomial evaluation per sample
// The summary prints each figure as a ratio to the baseline of the same run, and
// the hinted run at 1/4, 1/2, 1 and 2 times the key count as cost per
// (sample + key) relative to the 10,000-key run: flat figures mean linear growth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "animation/kfcurve.h"

namespace {

constexpr double kKeySpacing = 0.1;  // seconds between keys
constexpr double kRate = 30.0;       // samples per second

std::unique_ptr<KFCurve> MakeCurve(int keys) {
    auto curve = std::make_unique<KFCurve>();
    curve->ResizeKeyBuffer(keys);
    curve->KeyModifyBegin();
    for (int i = 0; i < keys; ++i) {
        KTime time;
        time.SetSecondDouble(i * kKeySpacing);
        curve->KeySet(i, time, static_cast<float>(std::sin(i * 0.37) * 10.0),
                      KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO);
    }
    curve->KeyModifyEnd();
    return curve;
}

int64_t SampleCount(int keys) {
    return static_cast<int64_t>((keys - 1) * kKeySpacing * kRate) + 1;
}

KTime SampleTime(int64_t i) {
    KTime time;
    time.SetSecondDouble(i / kRate);
    return time;
}

enum class Hint { Shared, None, Fresh };

template <Hint kHint>
void BM_Sample(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    auto curve = MakeCurve(keys);
    int64_t samples = SampleCount(keys);
    for (auto _ : state) {
        int hint = 0;
        float sum = 0.0f;
        for (int64_t i = 0; i < samples; ++i) {
            KTime t = SampleTime(i);
            if (kHint == Hint::Shared) {
                sum += curve->Evaluate(t, &hint);
            } else if (kHint == Hint::None) {
                sum += curve->Evaluate(t);
            } else {
                int fresh = 0;
                sum += curve->Evaluate(t, &fresh);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.SetItemsProcessed(state.iterations() * samples);
}

void BM_Polynomial(benchmark::State& state) {
    int keys = static_cast<int>(state.range(0));
    int64_t samples = SampleCount(keys);
    double c[4] = {0.5, -1.25, 2.0, 0.75};
    benchmark::DoNotOptimize(c);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int64_t i = 0; i < samples; ++i) {
            double t = SampleTime(i).GetSecondDouble() * 0.001;
            sum += static_cast<float>(((c[3] * t + c[2]) * t + c[1]) * t + c[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

BENCHMARK(BM_Polynomial)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sample<Hint::Shared>)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sample<Hint::None>)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sample<Hint::Fresh>)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps the CPU time per run of every benchmark for the summary (the machine is
// shared, so wall time is noisier).
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

void PrintSummary(const std::map<std::string, double>& t) {
    auto at = [&](const std::string& name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    double base = at("BM_Polynomial/10000");
    double hinted = at("BM_Sample<Hint::Shared>/10000");
    if (base <= 0.0 || hinted <= 0.0) return;
    std::printf("\nper sample, relative to one cubic polynomial evaluation:\n");
    std::printf("  hinted      %8.2f\n", hinted / base);
    std::printf("  no hint     %8.2f\n", at("BM_Sample<Hint::None>/10000") / base);
    std::printf("  fresh hint  %8.2f\n", at("BM_Sample<Hint::Fresh>/10000") / base);
    std::printf("fresh hint / hinted: %.1f\n", at("BM_Sample<Hint::Fresh>/10000") / hinted);
    std::printf("hinted cost per (sample + key), relative to 10,000 keys:\n");
    double unit = hinted / static_cast<double>(SampleCount(10000) + 10000);
    for (int keys : {2500, 5000, 10000, 20000}) {
        double run = at("BM_Sample<Hint::Shared>/" + std::to_string(keys));
        std::printf("  %6d keys  %6.2f\n", keys,
                    run / static_cast<double>(SampleCount(keys) + keys) / unit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector.seconds);
    benchmark::Shutdown();
    return 0;
}
