#pragma once
// What the benchmarks measure with: the calling thread's CPU time (the
// machine is shared, so wall time would count other processes) and file sizes.
#include <cstdio>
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
