// A mesh of 1,000,000 control points and 1,000,000 quads (a 1000 x 1000 torus
// grid) with UVs mapped by polygon corner through an index array:
//   build     control points, UVs and polygons through BeginPolygon/AddPolygon
//             (sizes reserved first, as a reader knowing its counts does);
//             "no reserve" grows the arrays as it goes
//   resolve   the normal and UV layers turned into one value per corner
//   normals   ComputeVertexNormals
// Each is printed as a ratio to a plain-array loop doing the same work in
// the same run, followed by the bytes the mesh holds per control point and
// per polygon corner (counted through the toolkit's allocation functions)
// against those of the plain arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "bench/ratio_reporter.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmesh.h"

namespace {

constexpr int kSide = 1000;
constexpr int kPoints = kSide * kSide;
constexpr int kQuads = kSide * kSide;
constexpr int kCorners = 4 * kQuads;

// Wraps both indices modulo kSide, which closes the grid into a torus. That is why kQuads equals
// kPoints rather than (kSide-1)^2. For example, quad 999 gets corners 999, 1999, 1000 and 0.
int PointIndex(int i, int j) {
    return (i % kSide) * kSide + (j % kSide);
}

// The row index sets the angle u around the main ring and the column sets v around the tube, with
// radii 3 and 1. Point 0 is (4, 0, 0, 1), and the fourth component is always 1.
void TorusPoint(int index, double out[4]) {
    double u = 2 * std::numbers::pi * (index / kSide) / kSide;
    double v = 2 * std::numbers::pi * (index % kSide) / kSide;
    double ring = 3.0 + std::cos(v);
    out[0] = ring * std::cos(u);
    out[1] = ring * std::sin(u);
    out[2] = std::sin(v);
    out[3] = 1.0;
}

void QuadCorners(int quad, int out[4]) {
    int i = quad / kSide, j = quad % kSide;
    out[0] = PointIndex(i, j);
    out[1] = PointIndex(i + 1, j);
    out[2] = PointIndex(i + 1, j + 1);
    out[3] = PointIndex(i, j + 1);
}

// The toolkit mesh -----------------------------------------------------------------

std::unique_ptr<KFbxMesh> BuildMesh(bool reserve) {
    // The mesh is constructed directly with a null argument rather than through a manager. It is
    // owned by the unique_ptr, so each benchmark iteration also times its destruction.
    auto mesh = std::make_unique<KFbxMesh>(nullptr);
    mesh->InitControlPoints(kPoints);
    KgeTVector* points = mesh->GetControlPoints();
    for (int p = 0; p < kPoints; ++p) TorusPoint(p, points[p].mData);
    mesh->InitTextureUVIndices(KFbxLayerElement::eBY_POLYGON_VERTEX);
    mesh->InitTextureUV(kPoints);
    KFbxVector2* uvs = mesh->GetTextureUV();
    for (int p = 0; p < kPoints; ++p)
        uvs[p] = KFbxVector2(double(p / kSide) / kSide, double(p % kSide) / kSide);
    // Reserving sizes the polygon storage and the UV index array for all 4,000,000 corners before
    // the loop. That way neither array grows while polygons are added.
    if (reserve) {
        mesh->ReservePolygons(kQuads, kCorners);
        mesh->GetLayer(0)->GetUVs()->GetIndexArray().Reserve(kCorners);
    }
    for (int q = 0; q < kQuads; ++q) {
        int corners[4];
        QuadCorners(q, corners);
        mesh->BeginPolygon(-1, -1, -1);
        // Passes the control point index twice. The plain mesh matches this by storing the same
        // index in both corners and uvIndex.
        for (int c : corners) mesh->AddPolygon(c, c);
    }
    return mesh;
}

void BM_BuildMesh(benchmark::State& state) {
    for (auto _ : state) {
        auto mesh = BuildMesh(true);
        benchmark::DoNotOptimize(mesh->GetPolygonVertices());
    }
}

void BM_BuildMeshNoReserve(benchmark::State& state) {
    for (auto _ : state) {
        auto mesh = BuildMesh(false);
        benchmark::DoNotOptimize(mesh->GetPolygonVertices());
    }
}

void BM_ResolveLayers(benchmark::State& state) {
    auto mesh = BuildMesh(true);
    // Computes normals once, outside the timed loop, so the normal layer has values to resolve.
    // Only the two KFbxResolveCorners calls are timed.
    mesh->ComputeVertexNormals();
    KFbxLayer* layer = mesh->GetLayer(0);
    // These output arrays are reused across iterations, so after the first pass the timing covers
    // resolving rather than first allocation.
    KFbxArray<int> normals, uvs;
    for (auto _ : state) {
        unsigned issues = KFbxResolveCorners(*mesh, *layer->GetNormals(), normals);
        issues |= KFbxResolveCorners(*mesh, *layer->GetUVs(), uvs);
        benchmark::DoNotOptimize(issues);
        benchmark::DoNotOptimize(normals.GetArray());
        benchmark::DoNotOptimize(uvs.GetArray());
    }
}

void BM_ComputeNormals(benchmark::State& state) {
    auto mesh = BuildMesh(true);
    for (auto _ : state) {
        // Recomputes the normals of the same mesh on every iteration, matching BM_PlainNormals,
        // which reuses its normals buffer.
        mesh->ComputeVertexNormals();
        benchmark::DoNotOptimize(mesh->GetNormals());
    }
}

// The plain arrays -----------------------------------------------------------------

struct PlainMesh {
    double* points = nullptr;   // 4 per point
    double* uvs = nullptr;      // 2 per point
    int* corners = nullptr;     // control point per corner
    int* uvIndex = nullptr;     // UV per corner
    // Holds kQuads + 1 entries: polygon q uses corners starts[q] up to, but not including,
    // starts[q+1]. The last entry equals kCorners.
    int* starts = nullptr;      // first corner per polygon, and the end
    double* normals = nullptr;  // 4 per point
    // Frees all six arrays. normals stays null until PlainNormals runs, and std::free ignores
    // null.
    ~PlainMesh() {
        for (void* p :
             {static_cast<void*>(points), static_cast<void*>(uvs), static_cast<void*>(corners),
              static_cast<void*>(uvIndex), static_cast<void*>(starts), static_cast<void*>(normals)})
            std::free(p);
    }
    // Counts points, UVs and normals per point plus the two per-corner index arrays and starts.
    // That is 1e6 * 80 + 4e6 * 8 + 1,000,001 * 4 = 116,000,004 bytes, so it assumes normals have
    // been allocated.
    static size_t Bytes() {
        return size_t(kPoints) * (4 + 2 + 4) * sizeof(double) + size_t(kCorners) * 2 * sizeof(int) +
               size_t(kQuads + 1) * sizeof(int);
    }
};

template <class T>
T* Allocate(size_t count) {
    // Returns uninitialized storage, which every caller here fills completely before reading.
    return static_cast<T*>(std::malloc(count * sizeof(T)));
}

std::unique_ptr<PlainMesh> BuildPlain() {
    auto m = std::make_unique<PlainMesh>();
    m->points = Allocate<double>(size_t(kPoints) * 4);
    m->uvs = Allocate<double>(size_t(kPoints) * 2);
    m->corners = Allocate<int>(kCorners);
    m->uvIndex = Allocate<int>(kCorners);
    m->starts = Allocate<int>(kQuads + 1);
    for (int p = 0; p < kPoints; ++p) TorusPoint(p, m->points + 4 * size_t(p));
    for (int p = 0; p < kPoints; ++p) {
        m->uvs[2 * size_t(p)] = double(p / kSide) / kSide;
        m->uvs[2 * size_t(p) + 1] = double(p % kSide) / kSide;
    }
    int k = 0;
    for (int q = 0; q < kQuads; ++q) {
        int corners[4];
        QuadCorners(q, corners);
        m->starts[q] = k;
        for (int c : corners) {
            m->corners[k] = c;
            m->uvIndex[k++] = c;
        }
    }
    m->starts[kQuads] = k;
    return m;
}

// Allocates normals on the first call and reuses them afterwards, so later calls only recompute.
// For each corner it adds the cross product of (next - current) and (previous - current) into that
// point's sum, and counts the corner in s[3].
void PlainNormals(PlainMesh& m) {
    if (!m.normals) m.normals = Allocate<double>(size_t(kPoints) * 4);
    double* sums = m.normals;
    std::memset(sums, 0, size_t(kPoints) * 4 * sizeof(double));
    for (int q = 0; q < kQuads; ++q) {
        const int* v = m.corners + m.starts[q];
        int size = m.starts[q + 1] - m.starts[q];
        for (int i = 0; i < size; ++i) {
            const double* p = m.points + 4 * size_t(v[(i + size - 1) % size]);
            const double* c = m.points + 4 * size_t(v[i]);
            const double* n = m.points + 4 * size_t(v[(i + 1) % size]);
            double a[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            double b[3] = {n[0] - c[0], n[1] - c[1], n[2] - c[2]};
            double* s = sums + 4 * size_t(v[i]);
            s[0] += b[1] * a[2] - b[2] * a[1];
            s[1] += b[2] * a[0] - b[0] * a[2];
            s[2] += b[0] * a[1] - b[1] * a[0];
            s[3] += 1.0;
        }
    }
    // On this torus every point is a corner of exactly four quads, so s[3] is 4 before the divide.
    // The sum is averaged, then scaled to unit length, and w is reset to 1.
    for (int p = 0; p < kPoints; ++p) {
        double* s = sums + 4 * size_t(p);
        double x = s[0] / s[3], y = s[1] / s[3], z = s[2] / s[3];
        double length = std::sqrt(x * x + y * y + z * z);
        s[0] = x / length;
        s[1] = y / length;
        s[2] = z / length;
        s[3] = 1.0;
    }
}

void BM_PlainBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto m = BuildPlain();
        benchmark::DoNotOptimize(m->corners);
    }
}

// The plain form of resolving is a copy of the per-corner indices, one array for normals and one
// for UVs. This matches the one value per corner that KFbxResolveCorners produces.
void BM_PlainResolve(benchmark::State& state) {
    auto m = BuildPlain();
    std::unique_ptr<int[]> normals(new int[kCorners]), uvs(new int[kCorners]);
    for (auto _ : state) {
        for (int k = 0; k < kCorners; ++k) normals[k] = m->corners[k];
        for (int k = 0; k < kCorners; ++k) uvs[k] = m->uvIndex[k];
        benchmark::DoNotOptimize(normals.get());
        benchmark::DoNotOptimize(uvs.get());
    }
}

void BM_PlainNormals(benchmark::State& state) {
    auto m = BuildPlain();
    for (auto _ : state) {
        PlainNormals(*m);
        benchmark::DoNotOptimize(m->normals);
    }
}

BENCHMARK(BM_PlainBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMeshNoReserve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainResolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeNormals)->Unit(benchmark::kMillisecond);

// Memory ---------------------------------------------------------------------------

// Allocation functions that keep the live byte count in a header before
// each block.
struct Counting {
    // Each block gets a 16-byte header, which keeps the pointer handed out at the alignment malloc
    // gave the block, up to 16. The header stores the requested size, and sLive sums those sizes
    // over all live blocks.
    static constexpr size_t kHeader = 16;
    static inline size_t sLive = 0;

    static void* Malloc(size_t size) {
        char* block = static_cast<char*>(std::malloc(size + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof(size));
        sLive += size;
        return block + kHeader;
    }
    static void* Calloc(size_t count, size_t size) {
        void* block = Malloc(count * size);
        if (block) std::memset(block, 0, count * size);
        return block;
    }
    static size_t SizeOf(void* p) {
        size_t size;
        std::memcpy(&size, static_cast<char*>(p) - kHeader, sizeof(size));
        return size;
    }
    static void Free(void* p) {
        if (!p) return;
        sLive -= SizeOf(p);
        std::free(static_cast<char*>(p) - kHeader);
    }
    // Reads the old size before calling realloc, because the old block may be moved or freed. On
    // failure it returns null and leaves both the old block and sLive unchanged.
    static void* Realloc(void* p, size_t size) {
        if (!p) return Malloc(size);
        size_t old = SizeOf(p);
        char* block =
            static_cast<char*>(std::realloc(static_cast<char*>(p) - kHeader, size + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof(size));
        sLive = sLive - old + size;
        return block + kHeader;
    }
};

void PrintMemory(bool reserve) {
    // The counting functions are installed before the mesh is built, so every toolkit allocation
    // made for it carries a header and is added to sLive.
    KSetAllocationFunctions(Counting::Malloc, Counting::Calloc, Counting::Realloc, Counting::Free);
    {
        auto mesh = BuildMesh(reserve);
        mesh->ComputeVertexNormals();
        KFbxLayer* layer = mesh->GetLayer(0);
        // Per-point bytes are the control points (count times element size) plus the normal and UV
        // direct arrays. Everything else counted in sLive, including polygon records, corner and
        // UV indices and overhead, goes to the per-corner figure.
        size_t perPoint = mesh->GetControlPointsCount() * sizeof(KgeTVector);
        perPoint += layer->GetNormals()->GetDirectArray().GetMemoryUsage();
        perPoint += layer->GetUVs()->GetDirectArray().GetMemoryUsage();
        size_t total = Counting::sLive;
        size_t perCorner = total - perPoint;  // corners, polygon records, UV indices, the rest
        size_t plainPerPoint = (4 + 2 + 4) * sizeof(double);
        // The plain mesh's per-corner bytes are two ints plus starts spread over the corners: 8 +
        // 4,000,004 / 4,000,000, about 9.00.
        double plainPerCorner = 2.0 * sizeof(int) + double(kQuads + 1) * sizeof(int) / kCorners;
        std::printf("%s\n", reserve ? "memory, sizes reserved:" : "memory, grown as built:");
        std::printf("  bytes per control point  %6.2f   plain %6.2f\n", double(perPoint) / kPoints,
                    double(plainPerPoint));
        std::printf("  bytes per polygon corner %6.2f   plain %6.2f\n",
                    double(perCorner) / kCorners, plainPerCorner);
        std::printf("  whole mesh %.1f MB, %.2fx the plain arrays\n", total / 1e6,
                    double(total) / double(PlainMesh::Bytes()));
    }
    KSetAllocationFunctions(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Each toolkit figure is compared with the plain loop that does the same work, both measured
    // in this run by the reporter.
    reporter.PrintRatio("BM_BuildMesh", "BM_PlainBuild");
    reporter.PrintRatio("BM_BuildMeshNoReserve", "BM_PlainBuild");
    reporter.PrintRatio("BM_ResolveLayers", "BM_PlainResolve");
    reporter.PrintRatio("BM_ComputeNormals", "BM_PlainNormals");
    std::printf("\n");
    // The memory report runs after the timings, first with sizes reserved and then grown as built.
    PrintMemory(true);
    PrintMemory(false);
    benchmark::Shutdown();
    return 0;
}
