// Object model figures, each printed as a ratio against a plain-code baseline
// measured in the same run: typed property writes (with their notifications),
// property lookup by name, and data type lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "model/kdatatype.h"
#include "model/kobject.h"
#include "model/kproperty.h"

namespace {

constexpr int kProperties = 80;  // about what a node declares

// Produces PropertyName0 to PropertyName79. The lookups below ask for the last one, so the strcmp
// baseline compares all 80 names.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < kProperties; ++i) names.push_back("PropertyName" + std::to_string(i));
    return names;
}

struct Plain {
    double value = 0;
};

void BM_PlainDoubleWrite(benchmark::State& state) {
    Plain p;
    double v = 0;
    // Each pass stores a new value. DoNotOptimize and ClobberMemory force that store to happen,
    // giving a baseline for the notifying Set.
    for (auto _ : state) {
        p.value = v += 1.0;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
}

void BM_PropertySet(benchmark::State& state) {
    KObject owner;
    KPropertyTemplate<double> p;
    // The property is initialized with its owner and added to it, so Set runs with an owner
    // attached.
    p.Init("Intensity", &owner);
    owner.AddProperty(&p);
    double v = 0;
    for (auto _ : state) {
        p.Set(v += 1.0);
        benchmark::ClobberMemory();
    }
}

void BM_StrcmpScan(benchmark::State& state) {
    std::vector<std::string> names = Names();
    std::vector<const char*> table;
    for (auto& n : names) table.push_back(n.c_str());
    const char* wanted = table.back();
    // Searches with a separate copy of the name, as BM_FindProperty does, so the match is found by
    // comparing characters.
    std::string key = wanted;
    for (auto _ : state) {
        const char* found = nullptr;
        for (const char* n : table)
            if (strcmp(n, key.c_str()) == 0) {
                found = n;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

void BM_FindProperty(benchmark::State& state) {
    std::vector<std::string> names = Names();
    KObject owner;
    // Creates the same 80 names as double properties, so the lookup faces the same table size as
    // the scan.
    for (auto& n : names) owner.CreateProperty(n.c_str(), nullptr, eKindDouble);
    std::string key = names.back();
    for (auto _ : state) benchmark::DoNotOptimize(owner.FindProperty(key.c_str()));
}

// Eight names, so each timed pass performs eight lookups in both BM_StdMapFind and
// BM_DataTypeFind.
const char* const kTypeNames[] = {"Lcl Translation", "Color",      "Intensity",       "FieldOfView",
                                  "Visibility",      "Cone angle", "Matrix Rotation", "Trigger"};

void BM_StdMapFind(benchmark::State& state) {
    std::map<std::string, int> map;
    // Builds a map of 46 filler entries plus the eight looked-up names, 54 keys in all.
    for (int i = 0; i < 46; ++i) map["Type" + std::to_string(i)] = i;
    for (const char* n : kTypeNames) map[n] = 1;
    for (auto _ : state)
        for (const char* n : kTypeNames) benchmark::DoNotOptimize(map.find(n));
}

void BM_DataTypeFind(benchmark::State& state) {
    for (auto _ : state)
        for (const char* n : kTypeNames) benchmark::DoNotOptimize(KDataType::Find(n));
}

BENCHMARK(BM_PlainDoubleWrite);
BENCHMARK(BM_PropertySet);
BENCHMARK(BM_StrcmpScan);
BENCHMARK(BM_FindProperty);
BENCHMARK(BM_StdMapFind);
BENCHMARK(BM_DataTypeFind);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Prints three ratios, each toolkit benchmark against its plain baseline.
    reporter.PrintRatio("BM_PropertySet", "BM_PlainDoubleWrite");
    reporter.PrintRatio("BM_FindProperty", "BM_StrcmpScan");
    reporter.PrintRatio("BM_DataTypeFind", "BM_StdMapFind");
    benchmark::Shutdown();
    return 0;
}
