#pragma once
// What the benchmarks measure with: the calling thread's CPU time (the
// machine is shared, so wall time would count other processes), file sizes
// and the process's memory figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// Thread CPU time in seconds.
inline double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The size of a file in bytes; 0 when it cannot be read.
inline size_t FileBytes(const std::string& path) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return 0;
    std::fseek(fp, 0, SEEK_END);
    const long n = std::ftell(fp);
    std::fclose(fp);
    return n > 0 ? size_t(n) : 0;
}

// A "Vm...:" or "Rss...:" figure of /proc/self/status in bytes, or 0.
inline size_t StatusBytes(const char* key) {
    FILE* fp = std::fopen("/proc/self/status", "r");
    if (!fp) return 0;
    char line[256];
    size_t kb = 0, len = std::strlen(key);
    while (std::fgets(line, sizeof line, fp))
        if (!std::strncmp(line, key, len)) kb = std::strtoull(line + len, nullptr, 10);
    std::fclose(fp);
    return kb * 1024;
}
