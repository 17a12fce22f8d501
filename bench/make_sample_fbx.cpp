// Writes a mesh scene of about the asked size as a field file, for the
// whole-process comparisons in bench/ (validate_vs_cat.sh).
//   make_sample_fbx OUT binary|ascii MEGABYTES
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"

namespace {

// Each mesh reuses one vertex array of kPoints points, which is 300,000 doubles, and one index
// array, so the file size grows in steps of one whole mesh.
constexpr int kPoints = 100000;  // per mesh

// Writes one Model block for mesh k. Meshes differ only in their name and in the third translation
// value, which is k. Vertices and PolygonVertexIndex are the same shared arrays for every mesh.
void WriteMesh(KFbx& f, int k, const std::vector<double>& vertices,
               const std::vector<int>& indices) {
    std::string name = "Model::Mesh" + std::to_string(k);
    f.FieldWriteBegin("Model");
    f.FieldWriteString(name.c_str());
    f.FieldWriteString("Mesh");
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 232);
    f.FieldWriteBegin("Property");
    f.FieldWriteString("Lcl Translation");
    f.FieldWriteString("Lcl Translation");
    f.FieldWriteString("A+");
    for (double v : {1.5, -2.25, double(k)}) f.FieldWriteDouble(v);
    f.FieldWriteEnd();
    f.FieldWriteBegin("Vertices");
    f.FieldWriteDoubles(vertices.data(), int(vertices.size()));
    f.FieldWriteEnd();
    f.FieldWriteBegin("PolygonVertexIndex");
    f.FieldWriteInts(indices.data(), int(indices.size()));
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[2], "binary") != 0 && strcmp(argv[2], "ascii") != 0)) {
        fprintf(stderr, "usage: make_sample_fbx OUT binary|ascii MEGABYTES\n");
        return 2;
    }
    bool binary = strcmp(argv[2], "binary") == 0;
    double bytes = atof(argv[3]) * 1e6;
    // Gives a rough size of one mesh in each format, used only to choose how many meshes to write.
    // For example, 50 MB binary is 50e6 / 4.7e6 = 10.6, which rounds to 11 meshes.
    double perMesh = double(kPoints) * (binary ? 47.0 : 84.0);  // approximate
    // A size at or below one mesh's worth still writes one mesh. This includes a MEGABYTES that
    // atof reads as 0.
    int meshes = bytes > perMesh ? int(bytes / perMesh + 0.5) : 1;
    std::vector<double> vertices(size_t(kPoints) * 3);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = std::sin(double(i) * 0.001) * 100.0 + double(i % 97) / 7.0;
    std::vector<int> indices;
    // Builds overlapping quads q, q+1, q+2, q+3 for q up to 99,996, giving 99,997 polygons and
    // 399,988 indices. The last corner of each is stored as -(index)-1, which is the FBX mark that
    // closes a polygon.
    for (int q = 0; q + 3 < kPoints; ++q)
        for (int v : {q, q + 1, q + 2, -(q + 3) - 1}) indices.push_back(v);
    KFbx f;
    if (!f.ProjectCreate(argv[1], binary, false)) {
        fprintf(stderr, "make_sample_fbx: cannot create %s\n", argv[1]);
        return 1;
    }
    // All meshes go inside one Objects block. Each BlockBegin/Begin is closed by its BlockEnd/End
    // in reverse order.
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    for (int k = 0; k < meshes; ++k) WriteMesh(f, k, vertices, indices);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    // Create and close failures both exit with 1. Status 2 is used only for bad arguments.
    if (!f.ProjectClose()) {
        fprintf(stderr, "make_sample_fbx: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
