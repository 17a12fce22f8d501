#pragma once
// Helpers of the field-file tests: writing into memory and reading back.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"

using Bytes = std::vector<uint8_t>;

// Creates a file in memory, lets `body` write fields, closes it and returns the bytes.
inline Bytes WriteMemory(bool binary, const std::function<void(KFbx&)>& body, int version = 6000,
                         const char* password = nullptr) {
    KFbx f;
    KFbxHeaderRecord h;
    h.mFileVersion = version;
    if (password) f.SetPassword(password);
    if (!f.ProjectCreateMemory(binary, password != nullptr, &h)) return {};
    body(f);
    if (!f.ProjectClose()) return {};
    size_t n = 0;
    const uint8_t* p = f.GetMemoryResult(&n);
    return Bytes(p, p + n);
}

inline std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

inline std::string DumpText(KFbx& f, bool full = true) {
    std::string s;
    KFbxDumpOptions o;
    o.full = full;
    bool ok = KFbxDump(
        f, [](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); }, &s,
        o);
    if (!ok) s += "\n<dump failed>";
    return s;
}

inline uint32_t Le32(const Bytes& b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
