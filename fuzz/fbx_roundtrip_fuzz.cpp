// Fuzz target of both writers. Any input is opened leniently and every section
// is copied through the binary writer (all sections) and the ASCII writer (one
// file per section). Each copy is read back strictly and compared with what
// was written into it: no writer may produce a file that its own reader reads
// differently. A writer that refuses (error set) is fine; input that cannot
// be read to its end is not copied.
//
// What was written is known from the binary copy read back: its values carry
// their types. The binary copy must read as the input does (value by value
// and, inside every top-level block, in file order); the input must read,
// type by type, as the values the copy holds; the ASCII copy must read the
// same values by the same typed reads, within what text can carry: doubles as
// their "%.15g" text reads back (subnormals as 0), raw values not at all.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fbx_fuzz_walk.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"

namespace {

struct Value {
    char type = 0;  // C, I, L, D, S, R
    int64_t i = 0;
    double d = 0.0;
    std::string s;
};

struct Field {
    std::string name;
    std::vector<Value> values;
    bool block = false;
    std::vector<Field> children;
};

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Mismatch(const std::string& where, const char* what) {
    fprintf(stderr, "round trip mismatch at %s: %s\n", where.c_str(), what);
    __builtin_trap();
}

// The fields the writer puts at the top of every section itself, which the
// copy leaves out of the input.
bool IsPreamble(const std::string& name) {
    return name == "FBXHeaderExtension" || name == "FileId" || name == "CreationTime" ||
           name == "Creator";
}

// The fields of the current level in reading order (by name, then instance),
// preamble left out at the top.
std::vector<std::pair<std::string, int>> Instances(KFbx& f, int depth) {
    std::vector<std::pair<std::string, int>> out;
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        if (depth == 0 && IsPreamble(name)) continue;
        int instances = f.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k) out.emplace_back(name, k);
    }
    return out;
}

Value ReadTyped(KFbx& f) {
    Value v;
    v.type = f.FieldGetValueType();
    int size = 0;
    switch (v.type) {
        case 'C':
            v.i = f.FieldReadChar();
            break;
        case 'I':
            v.i = f.FieldReadInt();
            break;
        case 'L':
            v.i = f.FieldReadInt64();
            break;
        case 'F':
        case 'D':
            v.type = 'D';  // floats are copied as doubles
            v.d = f.FieldReadDouble();
            break;
        case 'S':
            v.s = f.FieldReadString();
            break;
        default: {
            v.type = 'R';
            const void* p = f.FieldReadRaw(&size);
            if (p && size > 0) v.s.assign(static_cast<const char*>(p), size_t(size));
        }
    }
    return v;
}

// The typed tree of the current level of a binary file.
std::vector<Field> ReadTree(KFbx& f, int depth) {
    std::vector<Field> level;
    for (const auto& [name, k] : Instances(f, depth)) {
        if (!f.FieldReadBegin(name.c_str(), k)) Mismatch(name, "instance cannot be selected");
        Field field;
        field.name = name;
        for (int n = f.FieldGetValueCount(); n > 0; --n) field.values.push_back(ReadTyped(f));
        if (f.FieldReadBlockBegin()) {
            field.block = true;
            field.children = ReadTree(f, depth + 1);
            f.FieldReadBlockEnd();
        }
        f.FieldReadEnd();
        level.push_back(std::move(field));
    }
    return level;
}

// How a file holds the values written into it.
struct Rules {
    bool ascii;     // raw values are left out; every value is text
    bool viaText;   // doubles went through their "%.15g" text
    bool sameType;  // a binary file's type codes must match too
};

bool SameBits(double a, double b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// A double written as "%.15g" text and read back: the number of that text,
// and 0 for a subnormal. Either reading of the smallest normal binade is taken.
bool SameViaText(double written, double read) {
    char text[40];
    snprintf(text, sizeof text, "%.15g", written);
    double expect = strtod(text, nullptr);
    if (std::isnan(expect)) return std::isnan(read);
    if (read == expect) return true;
    return read == 0.0 && std::fabs(expect) < 0x1p-1020;
}

bool SameValue(KFbx& f, const Value& v, const Rules& r) {
    if (r.sameType) {
        char t = f.FieldGetValueType();
        if (t != v.type && !(t == 'F' && v.type == 'D')) return false;
    }
    int size = 0;
    switch (v.type) {
        case 'C':
            return f.FieldReadChar() == char(v.i);
        case 'I':
            return f.FieldReadInt() == int(v.i);
        case 'L':
            return f.FieldReadInt64() == v.i;
        case 'D': {
            double d = f.FieldReadDouble();
            return r.viaText ? SameViaText(v.d, d) : SameBits(v.d, d);
        }
        case 'S':
            return v.s == f.FieldReadString();
        default: {
            const void* p = f.FieldReadRaw(&size);
            return size_t(size) == v.s.size() && (!size || !memcmp(p, v.s.data(), v.s.size()));
        }
    }
}

void CompareValues(KFbx& f, const Field& e, const Rules& r, const std::string& where) {
    int expected = 0;
    for (const Value& v : e.values) expected += !(r.ascii && v.type == 'R');
    if (f.FieldGetValueCount() != expected) Mismatch(where, "value count");
    for (size_t n = 0; n < e.values.size(); ++n) {
        if (r.ascii && e.values[n].type == 'R') continue;
        if (!SameValue(f, e.values[n], r))
            Mismatch(where,
                     ("value " + std::to_string(n) + " of type " + e.values[n].type).c_str());
    }
}

// The current level of `f` must read as `expected`, name by name, instance
// by instance, value by value.
void CompareLevel(KFbx& f, const std::vector<Field>& expected, const Rules& r, int depth,
                  const std::string& path) {
    auto got = Instances(f, depth);
    if (got.size() != expected.size()) Mismatch(path, "field count");
    for (size_t n = 0; n < got.size(); ++n) {
        const Field& e = expected[n];
        std::string where = path + "/" + e.name + "[" + std::to_string(got[n].second) + "]";
        if (got[n].first != e.name) Mismatch(where, "field name");
        if (!f.FieldReadBegin(e.name.c_str(), got[n].second)) Mismatch(where, "cannot select");
        CompareValues(f, e, r, where);
        bool block = f.FieldReadBlockBegin();
        if (block != e.block) Mismatch(where, "block presence");
        if (block) {
            CompareLevel(f, e.children, r, depth + 1, where);
            f.FieldReadBlockEnd();
        }
        f.FieldReadEnd();
    }
}

std::string Dump(KFbx& f) {
    std::string s;
    KFbxDumpOptions o;
    o.full = true;
    auto append = [](void* c, const char* t, size_t n) {
        static_cast<std::string*>(c)->append(t, n);
    };
    if (!KFbxDump(f, append, &s, o)) s += "\n<dump failed>";
    return s;
}

// File order inside every top-level block: the full dumps must be equal.
void CompareOrder(KFbx& a, KFbx& b) {
    for (const auto& [name, k] : Instances(a, 0)) {
        a.FieldReadBegin(name.c_str(), k);
        b.FieldReadBegin(name.c_str(), k);
        bool ba = a.FieldReadBlockBegin(), bb = b.FieldReadBlockBegin();
        if (ba && bb && Dump(a) != Dump(b)) Mismatch(name, "file order in the block");
        if (ba) a.FieldReadBlockEnd();
        if (bb) b.FieldReadBlockEnd();
        a.FieldReadEnd();
        b.FieldReadEnd();
    }
}

// Copies the sections [first, last) of `in`; returns the bytes, or nothing
// when the input cannot be read to its end or the writer refuses.
bool Copy(KFbx& in, int first, int last, bool binary, KFbxHeaderRecord h, Bytes* out) {
    KFbx w;
    if (!w.ProjectCreateMemory(binary, false, &h)) return false;
    for (int s = first; s < last; ++s) {
        in.GetError().ClearLastError();
        if (!in.ProjectOpenSection(s)) return false;
        if (s > first && (!w.ProjectCloseSection() || !w.ProjectCreateSection())) return false;
        if (!KFbxCopyTree(in, w) || in.GetError().HasError()) return false;
    }
    if (!w.ProjectClose() || w.GetError().HasError()) return false;
    size_t n = 0;
    const uint8_t* p = w.GetMemoryResult(&n);
    out->assign(p, p + n);
    return true;
}

void CompareCamera(const KFbxHeaderRecord& h, const KFbxHeaderRecord& got, bool viaText) {
    if (!h.mCameraResolutionPresent || !h.mCameraName[0]) return;
    if (!got.mCameraResolutionPresent || strcmp(h.mCameraName, got.mCameraName) ||
        strcmp(h.mCameraResolutionMode, got.mCameraResolutionMode))
        Mismatch("header", "camera resolution texts");
    bool w = viaText ? SameViaText(h.mCameraResolutionW, got.mCameraResolutionW)
                     : SameBits(h.mCameraResolutionW, got.mCameraResolutionW);
    bool hh = viaText ? SameViaText(h.mCameraResolutionH, got.mCameraResolutionH)
                      : SameBits(h.mCameraResolutionH, got.mCameraResolutionH);
    if (!w || !hh) Mismatch("header", "camera resolution size");
}

// Opens a copy strictly: what a writer finished must read.
void OpenCopy(KFbx& f, const Bytes& b, KFbxHeaderRecord* h, const char* what) {
    if (!f.ProjectOpenMemory(b.data(), b.size(), h, true)) {
        fprintf(stderr, "%s\n", f.GetError().GetLastErrorDetail());
        Mismatch(what, "the copy cannot be opened");
    }
}

void OpenSection(KFbx& f, int s, const char* what) {
    f.GetError().ClearLastError();
    if (!f.ProjectOpenSection(s)) Mismatch(what, "a section of the copy cannot be read");
}

// The ASCII copy of section s must read as the binary copy's section s.
void CheckAscii(KFbx& in, int s, const KFbxHeaderRecord& h, const std::vector<Field>& written) {
    Bytes ascii;
    if (!Copy(in, s, s + 1, false, h, &ascii)) return;
    KFbx a;
    KFbxHeaderRecord ha;
    OpenCopy(a, ascii, &ha, "ASCII copy");
    CompareCamera(h, ha, true);
    CompareLevel(a, written, Rules{true, true, false}, 0, "ASCII copy");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KFbx in;
    KFbxHeaderRecord h;
    if (!in.ProjectOpenMemory(data, size, &h, false)) return 0;
    int sections = in.ProjectGetSectionCount();
    Bytes binary;
    if (!Copy(in, 0, sections, true, h, &binary)) return 0;
    KFbx b;
    KFbxHeaderRecord hb;
    OpenCopy(b, binary, &hb, "binary copy");
    CompareCamera(h, hb, false);
    if (b.ProjectGetSectionCount() != sections) Mismatch("binary copy", "section count");
    for (int s = 0; s < sections; ++s) {
        OpenSection(in, s, "input");
        OpenSection(b, s, "binary copy");
        std::vector<Field> written = ReadTree(b, 0);
        // The input, read by the types the copy holds, gives the same values.
        CompareLevel(in, written, Rules{!in.IsBinary(), false, in.IsBinary()}, 0, "input");
        if (in.IsBinary()) CompareOrder(in, b);
        CheckAscii(in, s, h, written);
    }
    return 0;
}
