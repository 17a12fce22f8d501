// fbxtool: looks into FBX files.
//   fbxtool info FILE [--json] [--password P]
//   fbxtool convert IN OUT [--ascii|--binary] [--version 5800] [--password P] [--encrypt-with P]
//   fbxtool thumbnail FILE [--take NAME] OUT.tiff [--password P] [--deflate] [--ycbcr]
//   fbxtool dump FILE [--full] [--section N] [--password P]
//   fbxtool validate FILE [--password P]
//   fbxtool recode IN OUT --ascii|--binary [--version 6000] [--password P [--decrypt]]
// Exit codes: 0 success, 1 the file failed or the output could not be written
// (error printed), 2 usage error or a refused request.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"
#include "tools/scenecommands.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// One entry per command, each starting "  fbxtool NAME"; `fbxtool NAME --help`
// prints that entry, and a bad command line prints it after the complaint.
constexpr char kUsageText[] =
    "  fbxtool info FILE [--json] [--password P]\n"
    "      reads the file into a scene and tells its version, encoding, creator,\n"
    "      sections, object counts, node tree, takes and default camera resolution\n"
    "  fbxtool convert IN OUT [--ascii|--binary] [--version 5800] [--password P]\n"
    "                 [--encrypt-with P]\n"
    "      reads IN into a scene and writes it as an FBX 6 file (binary by default;\n"
    "      --encrypt-with protects the output with a password), or with\n"
    "      --version 5800 as an FBX 5.8 file in the version 5 layout; an OUT ending\n"
    "      in .obj, .dxf, .3ds or .dae is written in that format instead\n"
    "  fbxtool thumbnail FILE [--take NAME] OUT.tiff [--password P] [--deflate] [--ycbcr]\n"
    "      writes the thumbnail of a take (the current one by default) as a TIFF file\n"
    "  fbxtool dump FILE [--full] [--section N] [--password P]\n"
    "      prints the field tree; long value lists are shortened unless --full\n"
    "  fbxtool validate FILE [--password P]\n"
    "      checks header, version, sections, footer codes, (encrypted) CRC and\n"
    "      decodes every value of every field\n"
    "  fbxtool recode IN OUT --ascii|--binary [--version 6000] [--password P [--decrypt]]\n"
    "      copies the field tree into a new file of the other encoding; a\n"
    "      password-protected input gives an output protected by the same password\n"
    "      (binary only) unless --decrypt asks for an unprotected copy\n";

// The command being run, once it is known to be one.
const char* gCommand = nullptr;

// "usage:" and every entry, or only the entries of `command` when given.
std::string UsageText(const char* command) {
    const std::string all = kUsageText;
    const std::string head = command ? std::string("  fbxtool ") + command + " " : "";
    std::string text = "usage:\n";
    for (size_t at = 0; at < all.size();) {
        size_t next = all.find("\n  fbxtool ", at);
        next = next == std::string::npos ? all.size() : next + 1;
        if (all.compare(at, head.size(), head) == 0) text += all.substr(at, next - at);
        at = next;
    }
    return text;
}

// Whether the usage of `command` names `option` ("--json", ...).
bool TakesOption(const char* command, const char* option) {
    const std::string text = UsageText(command);
    const size_t n = strlen(option);
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const char next = at + n < text.size() ? text[at + n] : ' ';
        if (next != '-' && (next < 'a' || next > 'z')) return true;
    }
    return false;
}

int Usage(const char* why) {
    if (why) fprintf(stderr, "fbxtool: %s\n", why);
    fputs(UsageText(gCommand).c_str(), stderr);
    return kUsage;
}

// A request that is understood but not carried out: the reason, no usage text.
int Refuse(const char* why) {
    fprintf(stderr, "fbxtool: %s\n", why);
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
    bool decrypt = false;
    bool json = false;
    int section = 0;
    const char* password = nullptr;
    const char* encryptWith = nullptr;
    const char* take = nullptr;
    bool deflate = false;
    bool ycbcr = false;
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

// Options that take a value; returns the complaint or null.
const char* ParseValueOption(const char* a, const char* value, Options& o) {
    if (!strcmp(a, "--section")) {
        if (!value || !ParseInt(value, &o.section)) return "--section needs a number";
    } else if (!strcmp(a, "--version")) {
        if (!value || !ParseInt(value, &o.version) || (o.version != 5800 && o.version != 6000))
            return "--version must be 6000 or 5800";
    } else if (!value) {
        return !strcmp(a, "--take")           ? "--take needs a name"
               : !strcmp(a, "--encrypt-with") ? "--encrypt-with needs a password"
                                              : "--password needs a value";
    } else if (!strcmp(a, "--encrypt-with")) {
        if (!*value) return "--encrypt-with needs a password";
        o.encryptWith = value;
    } else if (!strcmp(a, "--take")) {
        o.take = value;
    } else {
        o.password = value;
    }
    return nullptr;
}

const char* ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        // An option of another command is a bad argument here.
        if (gCommand && a[0] == '-' && a[1] == '-' && !TakesOption(gCommand, a) &&
            TakesOption(nullptr, a)) {
            static std::string why;
            why = std::string(a) + " is not an option of " + gCommand;
            return why.c_str();
        }
        if (!strcmp(a, "--full")) {
            o.full = true;
        } else if (!strcmp(a, "--json")) {
            o.json = true;
        } else if (!strcmp(a, "--ascii")) {
            o.encoding = 0;
        } else if (!strcmp(a, "--binary")) {
            o.encoding = 1;
        } else if (!strcmp(a, "--decrypt")) {
            o.decrypt = true;
        } else if (!strcmp(a, "--deflate") || !strcmp(a, "--ycbcr")) {
            (a[2] == 'd' ? o.deflate : o.ycbcr) = true;
        } else if (!strcmp(a, "--section") || !strcmp(a, "--version") || !strcmp(a, "--password") ||
                   !strcmp(a, "--encrypt-with") || !strcmp(a, "--take")) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (const char* why = ParseValueOption(a, value, o)) return why;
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

// Standard output. A failed write is remembered and later text is dropped;
// the command then ends with an error instead of a success on a cut output.
int gStdoutErrno = 0;

void ToStdout(void*, const char* text, size_t n) {
    if (gStdoutErrno) return;
    if (fwrite(text, 1, n, stdout) != n) gStdoutErrno = errno ? errno : EIO;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    if (gStdoutErrno) return;
    va_list args;
    va_start(args, format);
    if (vprintf(format, args) < 0) gStdoutErrno = errno ? errno : EIO;
    va_end(args);
}

// Flushes standard output; a write that failed now or before turns `rc` into a failure.
int FinishOutput(int rc) {
    if (fflush(stdout) != 0 && !gStdoutErrno) gStdoutErrno = errno ? errno : EIO;
    if (!gStdoutErrno && ferror(stdout)) gStdoutErrno = EIO;
    if (!gStdoutErrno) return rc;
    fprintf(stderr, "fbxtool: cannot write standard output: %s\n", strerror(gStdoutErrno));
    return rc ? rc : kFailed;
}

bool Open(KFbx& f, const Options& o, const char* path, KFbxHeaderRecord* h) {
    if (o.password) f.SetPassword(o.password);
    return f.ProjectOpen(path, h);
}

// Oddities the reader skipped over (values outside any field, value counts
// that disagree with a record's values): reported, not fatal.
void PrintWarnings(const KFbx& f) {
    if (f.GetWarningCount() > 0)
        fprintf(stderr, "warnings: %d (last: %s)\n", f.GetWarningCount(), f.GetLastWarning());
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
    PrintWarnings(f);
    return 0;
}

// Reads a whole section: every block entered, every value decoded by its
// type, so that damage anywhere in a long list is found.
class SectionCheck {
  public:
    explicit SectionCheck(KFbx& f) : mFile(f) {}
    bool Level();
    long long fields = 0;
    long long values = 0;
    std::string problem;  // what failed where, when the reader set no error

  private:
    bool Instance(const std::string& name, int k);
    bool Values();
    int ReadSome(int left);
    bool ReadOne(char type);
    bool Fault(const char* what);

    KFbx& mFile;
    std::string mPath;
};

bool SectionCheck::Fault(const char* what) {
    if (!mFile.GetError().HasError()) problem = std::string(what) + " in field " + mPath;
    return false;
}

bool SectionCheck::Level() {
    int count = mFile.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = mFile.FieldGetName(i);  // copied: the next read reuses the text
        int instances = mFile.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k)
            if (!Instance(name, k)) return false;
    }
    return true;
}

bool SectionCheck::Instance(const std::string& name, int k) {
    size_t outer = mPath.size();
    mPath += (outer ? "/" : "") + name + "[" + std::to_string(k) + "]";
    if (!mFile.FieldReadBegin(name.c_str(), k)) return Fault("an instance cannot be selected");
    ++fields;
    bool ok = Values();
    if (ok && mFile.FieldReadBlockBegin()) {
        ok = Level();
        mFile.FieldReadBlockEnd();
    } else if (ok && mFile.GetError().HasError()) {
        ok = Fault("a block cannot be read");
    }
    mFile.FieldReadEnd();
    mPath.resize(outer);
    return ok;
}

// ASCII values are texts: each is read as a double, which also steps over the
// quoted ones. Binary values are read by their type code; a long run of D or I
// values goes through the array form, stopping where the type changes. Values
// reports the index of the first value that could not be decoded.
bool SectionCheck::Values() {
    int left = mFile.FieldGetRemainingValueCount();
    int done = 0;
    while (done < left && !mFile.GetError().HasError()) {
        int got = ReadSome(left - done);
        if (got <= 0 || mFile.FieldGetRemainingValueCount() != left - done - got) break;
        done += got;
    }
    values += done;
    if (done < left) {
        int at = mFile.FieldGetValueCount() - left + done;
        return Fault(("value " + std::to_string(at) + " cannot be decoded").c_str());
    }
    return !mFile.GetError().HasError() || Fault("a value cannot be read");
}

// Decodes the next values (at most `left`); returns how many, 0 on failure.
int SectionCheck::ReadSome(int left) {
    constexpr int kChunk = 1024, kList = 16;
    char type = mFile.IsBinary() ? mFile.FieldGetValueType() : 'D';
    int want =
        mFile.IsBinary() ? mFile.FieldGetValueRunLength(kChunk) : (left < kChunk ? left : kChunk);
    bool list = want >= kList || !mFile.IsBinary();
    if (list && type == 'D') {
        double chunk[kChunk];
        return mFile.FieldReadDoubles(chunk, want);
    }
    if (list && type == 'I') {
        int chunk[kChunk];
        return mFile.FieldReadInts(chunk, want);
    }
    return ReadOne(type) ? 1 : 0;
}

// Decodes the next value as `type`; false when the type is unknown.
bool SectionCheck::ReadOne(char type) {
    int size = 0;
    switch (type) {
        case 'C':
            mFile.FieldReadChar();
            break;
        case 'I':
            mFile.FieldReadInt();
            break;
        case 'L':
            mFile.FieldReadInt64();
            break;
        case 'F':
        case 'D':
            mFile.FieldReadDouble();
            break;
        case 'S':
            mFile.FieldReadString();
            break;
        case 'R':
            mFile.FieldReadRaw(&size);
            break;
        default:
            return false;
    }
    return true;
}

int Invalid(const KFbx& f, const char* path, const std::string& problem) {
    if (!problem.empty())
        fprintf(stderr, "fbxtool: invalid: %s: %s\n", path, problem.c_str());
    else
        Fail(f, "invalid:", path);
    Print("verdict: invalid\n");
    return kFailed;
}

int Validate(const Options& o) {
    KFbx f;
    KFbxHeaderRecord h;
    const char* path = o.files[0];
    if (!Open(f, o, path, &h)) return Invalid(f, path, "");
    int v = f.GetVersion();
    Print("file: %s\nencoding: %s%s%s\nversion: %d (%d.%d.%d)\ncreator: %s\nsections: %d\n", path,
          f.IsBinary() ? "binary" : "ASCII", f.IsBigEndian() ? ", big-endian" : "",
          f.IsEncrypted() ? ", encrypted (CRC checked)" : "", v, v / 1000, v % 1000 / 100, v % 100,
          h.mCreator, f.ProjectGetSectionCount());
    for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
        SectionCheck check(f);
        bool ok = f.ProjectOpenSection(s) && check.Level();
        Print("section %d: version %d, ", s, f.ProjectGetSectionVersion(s));
        if (!ok) {
            Print("INVALID\n");
            return Invalid(f, path, check.problem);
        }
        Print("%s%lld fields, %lld values ok\n",
              f.ProjectSectionHasFooter(s) ? "footer code ok, " : "", check.fields, check.values);
        if (uint64_t extra = f.ProjectGetSectionTrailingBytes(s)) {
            std::string why = std::to_string(extra) + " bytes after section " + std::to_string(s) +
                              " belong to no section (a footer that leads nowhere?)";
            return Invalid(f, path, why);
        }
    }
    if (f.GetWarningCount() > 0)
        Print("warnings: %d (last: %s)\n", f.GetWarningCount(), f.GetLastWarning());
    Print("verdict: valid\n");
    return 0;
}

// Whether the output is written with the input's password. A protected input
// stays protected unless --decrypt is given; ASCII cannot be protected.
// Returns 0, or the exit code of a refusal.
int ChooseProtection(const KFbx& in, const Options& o, bool* encrypt) {
    *encrypt = in.IsEncrypted() && !o.decrypt && o.password;
    if (*encrypt && o.encoding == 0)
        return Refuse(
            "the input is password-protected and an ASCII file cannot be; recode to --binary "
            "to keep the protection, or add --decrypt to write an unprotected copy");
    return 0;
}

bool CopySections(KFbx& in, KFbx& out, bool ascii) {
    int sections = in.ProjectGetSectionCount();
    if (ascii && sections > 1)
        fprintf(stderr, "fbxtool: ASCII holds one section; %d later section(s) left out\n",
                sections - 1);
    for (int s = 0; s < (ascii ? 1 : sections); ++s) {
        fprintf(stderr, "recoding section %d of %d\n", s + 1, sections);
        if (s > 0 && (!in.ProjectOpenSection(s) || !out.ProjectCloseSection() ||
                      !out.ProjectCreateSection()))
            return false;
        if (!KFbxCopyTree(in, out)) return false;
    }
    return out.ProjectClose();
}

int Recode(const Options& o) {
    if (o.fileCount != 2 || o.encoding < 0)
        return Usage("recode needs IN, OUT and --ascii or --binary");
    if (o.version == 5800)
        return Refuse(
            "--version 5800 is refused: an FBX 5.8 file needs the scene converted to the FBX 5 "
            "layout, and relabelling the FBX 6 tree would make other readers see an empty "
            "scene; use convert --version 5800");
    KFbx in;
    KFbxHeaderRecord h;
    if (!Open(in, o, o.files[0], &h)) return Fail(in, "cannot open", o.files[0]);
    bool encrypt = false;
    if (int refused = ChooseProtection(in, o, &encrypt)) return refused;
    h.mFileVersion = o.version;
    KFbx out;
    if (encrypt) out.SetPassword(o.password);
    if (!out.ProjectCreate(o.files[1], o.encoding == 1, encrypt, &h))
        return Fail(out, "cannot create", o.files[1]);
    if (encrypt) fprintf(stderr, "the output is protected with the input's password\n");
    if (!CopySections(in, out, o.encoding == 0)) {
        if (in.GetError().HasError()) return Fail(in, "cannot read", o.files[0]);
        return Fail(out, "cannot write", o.files[1]);
    }
    return 0;
}

int Info(const Options& o) {
    std::string report;
    int rc = RunInfo(o.files[0], o.password, o.json, report);
    if (rc == 0) Print("%s", report.c_str());
    return rc;
}

int Run(const std::string& cmd, const Options& o) {
    if (cmd == "info" && o.fileCount == 1) return Info(o);
    if (cmd == "convert" && o.fileCount == 2) {
        if (o.encryptWith && o.encoding == 0)
            return Refuse("an ASCII file cannot be password-protected; drop --ascii");
        if (o.encryptWith && o.version == 5800)
            return Refuse("an FBX 5.8 file cannot be password-protected; drop --version 5800");
        return RunConvert(o.files[0], o.files[1], o.encoding, o.password, o.encryptWith, o.version);
    }
    if (cmd == "thumbnail" && o.fileCount == 2)
        return RunThumbnail(o.files[0], o.take, o.files[1], o.password,
                            ThumbnailForm{o.deflate, o.ycbcr});
    if (cmd == "dump" && o.fileCount == 1) return Dump(o);
    if (cmd == "validate" && o.fileCount == 1) return Validate(o);
    if (cmd == "recode") return Recode(o);
    return Usage("unknown command or wrong number of files");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    std::string cmd = argv[1];
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        fputs(UsageText(nullptr).c_str(), stdout);
        return 0;
    }
    if (UsageText(argv[1]) != UsageText("")) gCommand = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--help") != 0 && strcmp(argv[i], "-h") != 0) continue;
        if (!gCommand) return Usage("unknown command");
        fputs(UsageText(gCommand).c_str(), stdout);
        return 0;
    }
    Options o;
    if (const char* why = ParseOptions(argc, argv, o)) return Usage(why);
    if (o.fileCount < 1) return Usage("no file given");
    return FinishOutput(Run(cmd, o));
}
