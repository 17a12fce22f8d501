/*
 * Dumps or copies the field tree of an open KFbx by walking each level's instances in file order
 * through KFbxAccess, which reaches the reader's private level state. DumpLevel and CopyLevel
 * select each instance in turn, handle its values, then recurse into its block between
 * FieldReadBlockBegin and FieldReadBlockEnd. Binary values are dispatched on their type code,
 * while ASCII values are classified from their text, so both encodings print alike and ASCII input
 * gets typed on copy. A block that fails with an error set, or an error on the output, stops the
 * walk with false.
 */
#include "io/fbxfile/kfbxtree.h"

#include <charconv>
#include <cstdio>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxinternal.h"

// Walks levels in file order and looks at value texts; friend of KFbx.
struct KFbxAccess {
    static KFbxState& State(KFbx& f) { return *f.mState; }
    // Selects the k-th instance of the current level in file order.
    static bool Select(KFbx& f, size_t k, std::string_view* name) {
        KFbxLevel* l = f.mState->Level();
        if (!l || k >= l->order.size()) return false;
        l->Select(uint32_t(k));
        *name = l->entries[l->order[k].entry].name;
        return true;
    }
    static size_t Count(KFbx& f) {
        KFbxLevel* l = f.mState->Level();
        return l ? l->order.size() : 0;
    }
    // Kind of the next ASCII value: '"' quoted, 'I' integer, 'D' other number,
    // 'W' other word; 0 past the last.
    static char AsciiKind(KFbx& f, std::string_view* text) {
        // Peeks the next value through a copy of the cursor, so a following FieldRead call still
        // reads the same value.
        KFbxLevel* l = f.mState->Level();
        const KFbxInstance* i = l ? l->Selected() : nullptr;
        if (!i || l->valueIndex >= i->count) return 0;
        const uint8_t* p = l->cursor;
        const uint8_t* end = i->values + i->length;
        std::string_view t;
        if (!KFbxAsciiNextValue(p, end, t)) return 0;
        if (text) *text = t;
        // A value is quoted when the character just before its text is '"'; the check on values
        // keeps the read inside the instance.
        if (t.data() > reinterpret_cast<const char*>(i->values) && t.data()[-1] == '"') return '"';
        return Classify(t);
    }
    // The sign is skipped before parsing, since from_chars rejects a leading '+'. Examples: "12"
    // gives 'I', "-0" and "1.5e3" give 'D', "1e999" gives 'D' because out of range still counts,
    // and "abc", "-" or "0x10" give 'W'.
    static char Classify(std::string_view t) {
        const char* b = t.data();
        const char* e = b + t.size();
        if (b < e && (*b == '-' || *b == '+')) ++b;
        if (b == e) return 'W';
        bool digits = true;
        for (const char* p = b; p < e; ++p)
            if (*p < '0' || *p > '9') digits = false;
        if (digits) {
            // "-0" keeps its sign only as a double.
            bool zero = t.find_first_not_of("+-0") == std::string_view::npos;
            return zero && t[0] == '-' ? 'D' : 'I';
        }
        double v;
        auto r = std::from_chars(b, e, v);
        return (r.ec == std::errc() || r.ec == std::errc::result_out_of_range) && r.ptr == e ? 'D'
                                                                                             : 'W';
    }
};

namespace {

struct Printer {
    KFbxTextOut out;
    void* ctx;
    void Put(const char* t, size_t n) { out(ctx, t, n); }
    void Put(const char* t) { out(ctx, t, strlen(t)); }
    void Indent(int d) {
        // Four spaces per level of depth.
        for (int i = 0; i < d; ++i) Put("    ", 4);
    }
};

// Prints one value and moves past it. ASCII numbers are reformatted from their text, so "1.50"
// prints "1.5" and "007" prints "7", matching what the binary branch prints for the same values.
// FieldReadString is called in every ASCII case so the value is consumed.
void PrintValue(KFbx& f, Printer& p) {
    char b[64];
    if (!f.IsBinary()) {
        std::string_view t;
        char k = KFbxAccess::AsciiKind(f, &t);
        const char* text = f.FieldReadString();
        if (k == '"') {
            p.Put("\"");
            p.Put(text);
            p.Put("\"");
        } else if (k == 'I') {
            p.Put(b, size_t(KFbxFormatInt(KFbxAsciiToInt64(t), b)));
        } else if (k == 'D') {
            p.Put(b, size_t(KFbxFormatDouble(KFbxAsciiToDouble(t), b)));
        } else {
            p.Put(text);
        }
        return;
    }
    switch (f.FieldGetValueType()) {
        case 'C': {
            char c = f.FieldReadChar();
            p.Put(&c, 1);
            break;
        }
        case 'I':
            p.Put(b, size_t(KFbxFormatInt(f.FieldReadInt(), b)));
            break;
        case 'L':
            p.Put(b, size_t(KFbxFormatInt(f.FieldReadInt64(), b)));
            break;
        case 'F':
        case 'D':
            p.Put(b, size_t(KFbxFormatDouble(f.FieldReadDouble(), b)));
            break;
        case 'S': {
            const char* t = f.FieldReadString();
            p.Put("\"");
            p.Put(t);
            p.Put("\"");
            break;
        }
        // Any other type code prints only its byte count; FieldReadRaw still consumes the value.
        default: {
            int n = 0;
            f.FieldReadRaw(&n);
            snprintf(b, sizeof b, "<raw %d bytes>", n);
            p.Put(b);
        }
    }
}

// The dump passes false and so still prints CreationTime and Creator; the copy passes true.
bool IsPreamble(std::string_view n, bool withTime) {
    return n == "FBXHeaderExtension" || n == "FileId" ||
           (withTime && (n == "CreationTime" || n == "Creator"));
}

bool DumpLevel(KFbx& f, Printer& p, const KFbxDumpOptions& o, int depth) {
    size_t count = KFbxAccess::Count(f);
    for (size_t k = 0; k < count; ++k) {
        std::string_view name;
        KFbxAccess::Select(f, k, &name);
        // Preamble fields are skipped only at the top level; a nested field of the same name is
        // printed.
        if (depth == 0 && IsPreamble(name, false)) continue;
        p.Indent(depth);
        p.Put(name.data(), name.size());
        p.Put(":");
        int n = f.FieldGetValueCount();
        // With maxValues 12 and 20 values, 12 are printed followed by ", ... (20 values)".
        int shown = (o.full || n <= o.maxValues) ? n : o.maxValues;
        for (int v = 0; v < shown; ++v) {
            p.Put(v ? ", " : " ");
            PrintValue(f, p);
        }
        if (shown < n) {
            char b[64];
            snprintf(b, sizeof b, ", ... (%d values)", n);
            p.Put(b);
        }
        // False here means either no block or a parse failure, which the error state tells apart.
        // BlockEnd runs before ok is checked, so every successful BlockBegin is paired.
        if (f.FieldReadBlockBegin()) {
            p.Put(" {\n");
            bool ok = DumpLevel(f, p, o, depth + 1);
            f.FieldReadBlockEnd();
            if (!ok) return false;
            p.Indent(depth);
            p.Put("}");
        } else if (f.GetError().HasError()) {
            return false;
        }
        p.Put("\n");
    }
    return true;
}

// Two passes: the cursor and value index are saved, values are read until one classifies as 'D',
// then both are restored so the second pass starts at the first value again. "1, 2.5, 3" writes
// three doubles and "1, 2, 3" three ints; quoted texts and words stay text in either case.
void CopyAsciiValues(KFbx& in, KFbx& out) {
    // Pass 1: decide whether the numbers of this instance are doubles.
    int n = in.FieldGetValueCount();
    KFbxState& s = KFbxAccess::State(in);
    KFbxLevel* l = s.Level();
    const uint8_t* save = l->cursor;
    uint32_t saveIndex = l->valueIndex;
    bool doubles = false;
    for (int v = 0; v < n && !doubles; ++v) {
        if (KFbxAccess::AsciiKind(in, nullptr) == 'D') doubles = true;
        in.FieldReadString();
    }
    l->cursor = save;
    l->valueIndex = saveIndex;
    for (int v = 0; v < n; ++v) {
        std::string_view t;
        char k = KFbxAccess::AsciiKind(in, &t);
        if (k == '"' || k == 'W') {
            const char* text = in.FieldReadString();
            // A one-character word such as Y becomes a char; longer words become strings.
            if (k == 'W' && t.size() == 1)
                out.FieldWriteChar(text[0]);
            else
                out.FieldWriteString(text);
        } else if (doubles) {
            out.FieldWriteDouble(in.FieldReadDouble());
        } else {
            int64_t x = in.FieldReadInt64();
            // Integers outside the 32-bit range are written as int64 instead.
            if (x >= INT32_MIN && x <= INT32_MAX)
                out.FieldWriteInt(int(x));
            else
                out.FieldWriteInt64(x);
        }
    }
}

// 'F' and 'D' both go through FieldReadDouble, so float values are written as doubles; any other
// code is copied raw by its size.
void CopyBinaryValues(KFbx& in, KFbx& out) {
    int n = in.FieldGetValueCount();
    for (int v = 0; v < n; ++v) {
        switch (in.FieldGetValueType()) {
            case 'C':
                out.FieldWriteChar(in.FieldReadChar());
                break;
            case 'I':
                out.FieldWriteInt(in.FieldReadInt());
                break;
            case 'L':
                out.FieldWriteInt64(in.FieldReadInt64());
                break;
            case 'F':
            case 'D':
                out.FieldWriteDouble(in.FieldReadDouble());
                break;
            case 'S':
                out.FieldWriteString(in.FieldReadString());
                break;
            default: {
                int size = 0;
                const void* raw = in.FieldReadRaw(&size);
                out.FieldWriteRaw(raw, size);
            }
        }
    }
}

bool CopyLevel(KFbx& in, KFbx& out, int depth) {
    size_t count = KFbxAccess::Count(in);
    for (size_t k = 0; k < count; ++k) {
        std::string_view name;
        KFbxAccess::Select(in, k, &name);
        if (depth == 0 && IsPreamble(name, true)) continue;
        // The name view has no terminating 0, while FieldWriteBegin takes a C string, so the name
        // is copied into a local buffer with a 0 appended.
        KFbxBytes n;
        if (!n.Append(name.data(), name.size()) || !n.Push(0)) return false;
        out.FieldWriteBegin(reinterpret_cast<const char*>(n.p));
        if (in.IsBinary())
            CopyBinaryValues(in, out);
        else
            CopyAsciiValues(in, out);
        if (in.FieldReadBlockBegin()) {
            out.FieldWriteBlockBegin();
            bool ok = CopyLevel(in, out, depth + 1);
            in.FieldReadBlockEnd();
            if (!ok) return false;
            out.FieldWriteBlockEnd();
        } else if (in.GetError().HasError()) {
            return false;
        }
        out.FieldWriteEnd();
        // Checking the output after each field stops the copy at the field whose write failed.
        if (out.GetError().HasError()) return false;
    }
    return true;
}

}  // namespace

bool KFbxDump(KFbx& file, KFbxTextOut out, void* context, const KFbxDumpOptions& options) {
    Printer p{out, context};
    return DumpLevel(file, p, options, 0);
}

bool KFbxCopyTree(KFbx& in, KFbx& out) {
    return CopyLevel(in, out, 0);
}
