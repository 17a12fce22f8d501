// Scene building and global transforms, each printed as a ratio against the
// same work on plain structs in the same run.
//   build       a scene of N nodes in a tree (eight children per node), each
//               with a null attribute and a take node whose nine translation,
//               rotation and scaling curves hold 10 keys
//   transforms  every node's global transform, after a change at the top has
//               dropped them all, nodes visited in creation order
//   chain       the same on a chain of 10,000 nodes, visited from the deepest
//               node up: each evaluation must reuse what the last one cached
// The plain baselines keep the same values in structs (keys in vectors) and
// compose each node's matrix with its parent's. The summary prints the ratios,
// the toolkit's bytes per node (counted through the toolkit's allocator) and
// the cost per node at 25k, 50k, 100k and 200k nodes relative to 100k: flat
// figures mean linear growth.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "base/kalloc.h"
#include "base/kgeometry.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

constexpr int kKeys = 10;
constexpr int kFanOut = 8;
constexpr int kChain = 10000;

// Live bytes allocated through the toolkit's allocator.
size_t gLive = 0;
void* CountMalloc(size_t n) {
    void* p = malloc(n);
    if (p) gLive += malloc_usable_size(p);
    return p;
}
void* CountCalloc(size_t c, size_t n) {
    void* p = calloc(c, n);
    if (p) gLive += malloc_usable_size(p);
    return p;
}
void* CountRealloc(void* p, size_t n) {
    size_t before = p ? malloc_usable_size(p) : 0;
    void* q = realloc(p, n);
    if (q || n == 0) gLive -= before;
    if (q) gLive += malloc_usable_size(q);
    return q;
}
void CountFree(void* p) {
    if (p) gLive -= malloc_usable_size(p);
    free(p);
}

KTime Second(double s) {
    KTime t;
    t.SetSecondDouble(s);
    return t;
}

double Value(int node, int curve, int key) {
    return std::sin(node * 0.01 + curve * 0.7 + key * 0.3) * (curve >= 6 ? 0.1 : 10.0) +
           (curve >= 6 ? 1.0 : 0.0);
}

// ---- The toolkit scene ----

struct Scene {
    KFbxSdkManager* mManager = KFbxSdkManager::Create();
    KFbxScene* mScene = mManager->CreateKFbxScene();
    std::vector<KFbxNode*> mNodes;
    ~Scene() { mManager->Destroy(); }
};

void FillCurves(KFbxNode* node, int index) {
    node->CreateTakeNode("Take");
    node->SetCurrentTakeNode(1);
    for (int c = 0; c < 9; ++c) {
        KFCurve* curve =
            node->GetTransformCurve(static_cast<KFbxNode::EChannel>(c / 3), c % 3, true);
        curve->ResizeKeyBuffer(kKeys);
        curve->KeyModifyBegin();
        for (int k = 0; k < kKeys; ++k)
            curve->KeySet(k, Second(k * 0.1), static_cast<float>(Value(index, c, k)));
        curve->KeyModifyEnd();
    }
}

// Nodes in a tree (parent of i: (i - 1) / kFanOut), or a chain.
void Build(Scene& s, int count, bool chain) {
    s.mNodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        KFbxNode* node = s.mManager->CreateKFbxNode("Node");
        node->SetNodeAttribute(s.mManager->CreateKFbxNull());
        node->SetDefaultT(KgeTVector(Value(i, 0, 0), Value(i, 1, 0), Value(i, 2, 0)));
        node->SetDefaultR(KgeTVector(Value(i, 3, 0), Value(i, 4, 0), Value(i, 5, 0)));
        node->SetDefaultS(KgeTVector(Value(i, 6, 0), Value(i, 7, 0), Value(i, 8, 0)));
        FillCurves(node, i);
        KFbxNode* parent =
            i == 0 ? s.mScene->GetRootNode() : s.mNodes[chain ? i - 1 : (i - 1) / kFanOut];
        parent->AddChild(node);
        s.mNodes.push_back(node);
    }
}

double gBytesPerNode = 0.0;

void BM_BuildScene(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        size_t before = gLive;
        auto* s = new Scene;
        Build(*s, count, false);
        gBytesPerNode = static_cast<double>(gLive - before) / count;
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.counters["bytes/node"] = gBytesPerNode;
}

// Drops every cached transform (a change at the top), then evaluates all.
double EvaluateAll(Scene& s, int round, bool reverse) {
    s.mScene->GetRootNode()->SetDefaultT(KgeTVector(round % 7, 0.0, 0.0));
    double sum = 0.0;
    int n = static_cast<int>(s.mNodes.size());
    for (int i = 0; i < n; ++i)
        sum += s.mNodes[reverse ? n - 1 - i : i]->GetGlobalTransform()[3][0];
    return sum;
}

void BM_SceneTransforms(benchmark::State& state) {
    Scene s;
    Build(s, static_cast<int>(state.range(0)), false);
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateAll(s, ++round, false));
}

void BM_SceneChain(benchmark::State& state) {
    Scene s;
    Build(s, kChain, true);
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateAll(s, ++round, true));
}

// ---- Plain structs ----

struct PlainKey {
    double mTime;
    float mValue;
};

struct PlainNode {
    int mParent;
    double mT[3], mR[3], mS[3];
    std::vector<PlainKey> mCurves[9];
    KgeMatrix44 mGlobal;
};

void BuildPlain(std::vector<PlainNode>& nodes, int count, bool chain) {
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlainNode n;
        n.mParent = i == 0 ? -1 : chain ? i - 1 : (i - 1) / kFanOut;
        for (int c = 0; c < 3; ++c) {
            n.mT[c] = Value(i, c, 0);
            n.mR[c] = Value(i, 3 + c, 0);
            n.mS[c] = Value(i, 6 + c, 0);
        }
        for (int c = 0; c < 9; ++c) {
            n.mCurves[c].reserve(kKeys);
            for (int k = 0; k < kKeys; ++k)
                n.mCurves[c].push_back(PlainKey{k * 0.1, static_cast<float>(Value(i, c, k))});
        }
        nodes.push_back(std::move(n));
    }
}

void BM_BuildPlain(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto* nodes = new std::vector<PlainNode>;
        BuildPlain(*nodes, count, false);
        benchmark::DoNotOptimize(nodes->data());
        state.PauseTiming();
        delete nodes;
        state.ResumeTiming();
    }
}

double EvaluatePlain(std::vector<PlainNode>& nodes, int round, bool reverse) {
    // Parents come before their children, so one pass in order is enough; the
    // chain's reverse visit order does not change that work.
    (void)reverse;
    double sum = 0.0;
    for (PlainNode& n : nodes) {
        KgeMatrix44 local(KgeTVector(n.mT[0] + (n.mParent < 0 ? round % 7 : 0), n.mT[1], n.mT[2]),
                          KgeTVector(n.mR[0], n.mR[1], n.mR[2]),
                          KgeTVector(n.mS[0], n.mS[1], n.mS[2]));
        n.mGlobal = n.mParent < 0 ? local : local * nodes[n.mParent].mGlobal;
        sum += n.mGlobal[3][0];
    }
    return sum;
}

void BM_PlainTransforms(benchmark::State& state) {
    std::vector<PlainNode> nodes;
    BuildPlain(nodes, static_cast<int>(state.range(0)), false);
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(EvaluatePlain(nodes, ++round, false));
}

void BM_PlainChain(benchmark::State& state) {
    std::vector<PlainNode> nodes;
    BuildPlain(nodes, kChain, true);
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(EvaluatePlain(nodes, ++round, true));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {25000, 50000, 100000, 200000}) b->Arg(n);
}

BENCHMARK(BM_BuildPlain)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
// One build per size: 200,000 nodes take several gigabytes.
BENCHMARK(BM_BuildScene)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainTransforms)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTransforms)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneChain)->Unit(benchmark::kMicrosecond);

// Keeps each run's CPU time for the summary (the machine is shared; wall
// time is noisier).
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            mSeconds[name] = run.GetAdjustedCPUTime();
            auto it = run.counters.find("bytes/node");
            if (it != run.counters.end()) mBytes[name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double At(const std::string& name) const {
        auto it = mSeconds.find(name);
        return it == mSeconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> mSeconds, mBytes;
};

void PrintSummary(const Collector& c) {
    const std::string build = "BM_BuildScene/", eval = "BM_SceneTransforms/";
    std::printf("\nscene / plain structs, same work, same run:\n");
    if (c.At("BM_BuildPlain/100000") > 0.0)
        std::printf("  build, 100k nodes       %8.2fx\n",
                    c.At(build + "100000") / c.At("BM_BuildPlain/100000"));
    if (c.At("BM_PlainTransforms/100000") > 0.0)
        std::printf("  transforms, 100k nodes  %8.2fx\n",
                    c.At(eval + "100000") / c.At("BM_PlainTransforms/100000"));
    if (c.At("BM_PlainChain") > 0.0)
        std::printf("  chain of 10,000         %8.2fx\n",
                    c.At("BM_SceneChain") / c.At("BM_PlainChain"));
    for (const auto& [name, bytes] : c.mBytes)
        std::printf("bytes per node (toolkit allocator), %s: %.0f\n", name.c_str(), bytes);
    std::printf("cost per node relative to 100k (build, transforms):\n");
    double b100 = c.At(build + "100000") / 100000;
    double e100 = c.At(eval + "100000") / 100000;
    for (int n : {25000, 50000, 100000, 200000}) {
        std::string k = std::to_string(n);
        std::printf("  %6d nodes  %6.2f  %6.2f\n", n, c.At(build + k) / n / b100,
                    c.At(eval + k) / n / e100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    KSetAllocationFunctions(CountMalloc, CountCalloc, CountRealloc, CountFree);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector);
    benchmark::Shutdown();
    return 0;
}
