// fbxtool: looks into FBX field files.
//   fbxtool dump FILE [--full] [--section N] [--password P]
//   fbxtool validate FILE [--password P]
//   fbxtool recode IN OUT --ascii|--binary [--version 5800|6000] [--password P]
// Exit codes: 0 success, 1 the file failed (error printed), 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage(const char* why) {
    if (why) fprintf(stderr, "fbxtool: %s\n", why);
    fprintf(stderr,
            "usage:\n"
            "  fbxtool dump FILE [--full] [--section N] [--password P]\n"
            "      prints the field tree; long value lists are shortened unless --full\n"
            "  fbxtool validate FILE [--password P]\n"
            "      checks header, version, sections, footer codes and (encrypted) CRC\n"
            "  fbxtool recode IN OUT --ascii|--binary [--version 5800|6000] [--password P]\n"
            "      copies the field tree into a new file of the other encoding\n");
    return kUsage;
}

int Fail(const KFbx& f, const char* what, const char* path) {
    const KError& e = f.GetError();
    fprintf(stderr, "fbxtool: %s %s: %s (%s)\n", what, path, e.GetLastErrorString(),
            e.GetLastErrorDetail());
    return kFailed;
}

struct Options {
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    bool full = false;
    int section = 0;
    const char* password = nullptr;
    int encoding = -1;  // 0 ASCII, 1 binary
    int version = 6000;
};

bool ParseInt(const char* s, int* out) {
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 1000000) return false;
    *out = int(v);
    return true;
}

const char* ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        bool hasValue = i + 1 < argc;
        if (!strcmp(a, "--full")) {
            o.full = true;
        } else if (!strcmp(a, "--ascii")) {
            o.encoding = 0;
        } else if (!strcmp(a, "--binary")) {
            o.encoding = 1;
        } else if (!strcmp(a, "--section")) {
            if (!hasValue || !ParseInt(argv[++i], &o.section)) return "--section needs a number";
        } else if (!strcmp(a, "--version")) {
            if (!hasValue || !ParseInt(argv[++i], &o.version) ||
                (o.version != 5800 && o.version != 6000))
                return "--version must be 5800 or 6000";
        } else if (!strcmp(a, "--password")) {
            if (!hasValue) return "--password needs a value";
            o.password = argv[++i];
        } else if (a[0] == '-' && a[1]) {
            return "unknown option";
        } else if (o.fileCount < 2) {
            o.files[o.fileCount++] = a;
        } else {
            return "too many file names";
        }
    }
    return nullptr;
}

void ToStdout(void*, const char* text, size_t n) {
    fwrite(text, 1, n, stdout);
}
void ToNowhere(void*, const char*, size_t) {}

bool Open(KFbx& f, const Options& o, const char* path, KFbxHeaderRecord* h) {
    if (o.password) f.SetPassword(o.password);
    return f.ProjectOpen(path, h);
}

int Dump(const Options& o) {
    KFbx f;
    KFbxHeaderRecord h;
    const char* path = o.files[0];
    if (!Open(f, o, path, &h)) return Fail(f, "cannot open", path);
    if (o.section != 0 && !f.ProjectOpenSection(o.section)) return Fail(f, "cannot read", path);
    KFbxDumpOptions d;
    d.full = o.full;
    if (!KFbxDump(f, ToStdout, nullptr, d)) return Fail(f, "cannot read", path);
    return 0;
}

int Validate(const Options& o) {
    KFbx f;
    KFbxHeaderRecord h;
    const char* path = o.files[0];
    if (!Open(f, o, path, &h)) {
        Fail(f, "invalid:", path);
        printf("verdict: invalid\n");
        return kFailed;
    }
    int v = f.GetVersion();
    printf("file: %s\nencoding: %s%s%s\nversion: %d (%d.%d.%d)\ncreator: %s\nsections: %d\n", path,
           f.IsBinary() ? "binary" : "ASCII", f.IsBigEndian() ? ", big-endian" : "",
           f.IsEncrypted() ? ", encrypted (CRC checked)" : "", v, v / 1000, v % 1000 / 100, v % 100,
           h.mCreator, f.ProjectGetSectionCount());
    for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
        bool ok = f.ProjectOpenSection(s) && KFbxDump(f, ToNowhere, nullptr, KFbxDumpOptions());
        printf("section %d: version %d, %s\n", s, f.ProjectGetSectionVersion(s),
               ok ? (f.IsBinary() ? "footer code ok, fields ok" : "fields ok") : "INVALID");
        if (!ok) {
            Fail(f, "invalid:", path);
            printf("verdict: invalid\n");
            return kFailed;
        }
    }
    printf("verdict: valid\n");
    return 0;
}

int Recode(const Options& o) {
    if (o.fileCount != 2 || o.encoding < 0)
        return Usage("recode needs IN, OUT and --ascii or --binary");
    KFbx in;
    KFbxHeaderRecord h;
    if (!Open(in, o, o.files[0], &h)) return Fail(in, "cannot open", o.files[0]);
    h.mFileVersion = o.version;
    KFbx out;
    if (!out.ProjectCreate(o.files[1], o.encoding == 1, false, &h))
        return Fail(out, "cannot create", o.files[1]);
    int sections = in.ProjectGetSectionCount();
    if (o.encoding == 0 && sections > 1)
        fprintf(stderr, "fbxtool: ASCII holds one section; %d later section(s) left out\n",
                sections - 1);
    for (int s = 0; s < sections; ++s) {
        if (o.encoding == 0 && s > 0) break;
        fprintf(stderr, "recoding section %d of %d\n", s + 1, sections);
        if (s > 0 && (!in.ProjectOpenSection(s) || !out.ProjectCloseSection() ||
                      !out.ProjectCreateSection()))
            return in.GetError().HasError() ? Fail(in, "cannot read", o.files[0])
                                            : Fail(out, "cannot write", o.files[1]);
        if (!KFbxCopyTree(in, out)) {
            if (in.GetError().HasError()) return Fail(in, "cannot read", o.files[0]);
            return Fail(out, "cannot write", o.files[1]);
        }
    }
    if (!out.ProjectClose()) return Fail(out, "cannot write", o.files[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    std::string cmd = argv[1];
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        Usage(nullptr);
        return 0;
    }
    Options o;
    if (const char* why = ParseOptions(argc, argv, o)) return Usage(why);
    if (o.fileCount < 1) return Usage("no file given");
    if (cmd == "dump" && o.fileCount == 1) return Dump(o);
    if (cmd == "validate" && o.fileCount == 1) return Validate(o);
    if (cmd == "recode") return Recode(o);
    return Usage("unknown command or wrong number of files");
}
