#pragma once
// What an independent reader (the `assimp` command of assimp-utils) finds in a
// file: `assimp info PATH` reads the file with its default post-processing
// (polygons split into triangles, identical vertices joined) and prints its
// counts. Tests compare them with the scene they wrote; they skip with
// GTEST_SKIP when HaveAssimp() is false.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct AssimpCounts {
    bool ok = false;  // the command ran, succeeded and printed every count
    int meshes = -1;
    int vertices = -1;
    int faces = -1;  // triangles after assimp's triangulation
    int materials = -1;
    std::string output;  // everything the command printed, for failure messages
};

inline bool HaveAssimp() {
    return std::system("command -v assimp >/dev/null 2>&1") == 0;
}

// The number after "LABEL:" at the start of a line of `text`; -1 when absent.
// Only the first such line counts (the summary comes before the per-mesh list,
// which repeats "Meshes:").
inline int AssimpCount(const std::string& text, const char* label) {
    const std::string key = std::string("\n") + label + ":";
    const size_t at = ("\n" + text).find(key);
    if (at == std::string::npos) return -1;
    const char* p = text.c_str() + at + key.size() - 1;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return -1;
    return int(std::strtol(p, nullptr, 10));
}

inline AssimpCounts AssimpInfo(const std::string& path) {
    AssimpCounts counts;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen(("assimp info " + quoted + " 2>&1").c_str(), "r");
    if (!pipe) return counts;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        counts.output.append(buffer, n);
    const bool exited = pclose(pipe) == 0;
    counts.meshes = AssimpCount(counts.output, "Meshes");
    counts.vertices = AssimpCount(counts.output, "Vertices");
    counts.faces = AssimpCount(counts.output, "Faces");
    counts.materials = AssimpCount(counts.output, "Materials");
    counts.ok = exited && counts.meshes >= 0 && counts.vertices >= 0 && counts.faces >= 0 &&
                counts.materials >= 0;
    return counts;
}
