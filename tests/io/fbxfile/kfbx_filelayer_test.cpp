// The field file over the file layer: output renamed into place, failures of
// reads, writes and allocations as errors, what each encoding refuses to
// write, texts held at once, protected files, footers and warnings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../base/alloc_probe.h"
#include "base/kchainedfile.h"
#include "base/kfaultyfile.h"
#include "base/kmappedfile.h"
#include "fbxtest_util.h"
#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"

namespace fs = std::filesystem;

namespace {

std::string TempDir(const char* name) {
    fs::path p = fs::path(NVX_BINARY_DIR) / "filelayer" / name;
    // Each test gets an empty folder of its own.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    // Only regular files are counted; folders in the directory are ignored.
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

Bytes ReadAll(const std::string& path) {
    KMappedFile m;
    // An unreadable or missing file gives empty bytes.
    if (!m.Open(path.c_str(), "rb")) return {};
    return Bytes(m.GetData(), m.GetData() + m.GetSize());
}

// A dump without the creation time and creator, which every write makes anew.
std::string WithoutPreamble(const std::string& dump) {
    size_t at = dump.find("Creator: ");
    // Everything up to and including the Creator line is dropped. If Creator is the last line and
    // has no newline, npos + 1 is 0 and the whole dump comes back.
    return at == std::string::npos ? dump : dump.substr(dump.find('\n', at) + 1);
}

void SmallScene(KFbx& f) {
    f.FieldWriteBegin("Connect");
    f.FieldWriteString("OO");
    f.FieldWriteString("Model::Child");
    f.FieldWriteString("Model::Parent");
    f.FieldWriteEnd();
    f.FieldWriteI("Count", 7);
}

}  // namespace

TEST(KFbxTexts, SeveralValuesOfOneFieldAreHeldAtOnce) {
    for (bool binary : {true, false}) {
        Bytes b = WriteMemory(binary, SmallScene);
        KFbx f;
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        std::vector<const char*> names;
        // The name pointers are taken before any value is read and checked only at the end.
        for (int i = 0; i < f.FieldGetCount(); ++i) names.push_back(f.FieldGetName(i));
        ASSERT_TRUE(f.FieldReadBegin("Connect"));
        // Three string pointers are kept at once, so each must stay valid after the following
        // reads.
        const char* kind = f.FieldReadString();
        const char* child = f.FieldReadString();
        const char* parent = f.FieldReadString();
        EXPECT_STREQ(kind, "OO") << binary;
        EXPECT_STREQ(child, "Model::Child") << binary;
        EXPECT_STREQ(parent, "Model::Parent") << binary;
        f.FieldReadEnd();
        EXPECT_EQ(f.FieldReadI("Count"), 7);
        // Names stay valid while the level is current, whatever else is read.
        std::string all;
        for (const char* n : names) all += std::string(n) + ";";
        // The leading semicolon means Connect must follow another top-level name, not merely
        // appear first.
        EXPECT_NE(all.find(";Connect;Count;"), std::string::npos) << all;
    }
}

TEST(KFbxWrite, EachEncodingRefusesWhatItCannotReadBack) {
    struct Case {
        const char* what;
        bool binary;
        void (*body)(KFbx&);
        bool refused;
    };
    const Case cases[] = {
        {"ASCII name with }", false, [](KFbx& f) { f.FieldWriteI("a}b", 1); }, true},
        {"ASCII name with {", false, [](KFbx& f) { f.FieldWriteI("a{b", 1); }, true},
        {"ASCII name with inner quote", false, [](KFbx& f) { f.FieldWriteI("a\"b", 1); }, true},
        {"ASCII text with a quote", false, [](KFbx& f) { f.FieldWriteS("A", "say \"hi\""); }, true},
        {"ASCII char comma", false, [](KFbx& f) { f.FieldWriteC("A", ','); }, true},
        {"ASCII char NUL", false, [](KFbx& f) { f.FieldWriteC("A", 0); }, true},
        {"ASCII quoted name", false, [](KFbx& f) { f.FieldWriteI("\"a b\"", 1); }, false},
        {"ASCII name with blanks", false, [](KFbx& f) { f.FieldWriteI("a b: c", 1); }, false},
        {"binary name with braces and quotes", true, [](KFbx& f) { f.FieldWriteI("a{\"}b", 1); },
         false},
        {"binary name of 256 bytes", true,
         [](KFbx& f) { f.FieldWriteI(std::string(256, 'n').c_str(), 1); }, true},
        {"binary name of 255 bytes", true,
         [](KFbx& f) { f.FieldWriteI(std::string(255, 'n').c_str(), 1); }, false},
        {"empty name and empty raw", true,
         [](KFbx& f) {
             f.FieldWriteBegin("");
             f.FieldWriteRaw(nullptr, 0);
             f.FieldWriteEnd();
         },
         false},
    };
    for (const Case& c : cases) {
        KFbx f;
        ASSERT_TRUE(f.ProjectCreateMemory(c.binary, false));
        c.body(f);
        bool closed = f.ProjectClose();
        // A refusal shows as a failed ProjectClose, not as a failure of the write calls.
        EXPECT_EQ(!closed, c.refused) << c.what << ": " << f.GetError().GetLastErrorDetail();
        if (c.refused) {
            EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eInvalidData) << c.what;
            continue;
        }
        // What was written reads back and copies to an identical tree.
        size_t n = 0;
        const uint8_t* p = f.GetMemoryResult(&n);
        Bytes b(p, p + n);
        KFbx in;
        ASSERT_TRUE(in.ProjectOpenMemory(b.data(), b.size())) << c.what;
        std::string dump = WithoutPreamble(DumpText(in));
        KFbx out;
        ASSERT_TRUE(out.ProjectCreateMemory(c.binary, false));
        ASSERT_TRUE(KFbxCopyTree(in, out)) << c.what;
        ASSERT_TRUE(out.ProjectClose()) << c.what;
        const uint8_t* q = out.GetMemoryResult(&n);
        Bytes copy(q, q + n);
        KFbx again;
        ASSERT_TRUE(again.ProjectOpenMemory(copy.data(), copy.size())) << c.what;
        EXPECT_EQ(WithoutPreamble(DumpText(again)), dump) << c.what;
    }
}

TEST(KFbxWrite, OutputAppearsOnlyWhenWholeAndKeepsTheOldFileOtherwise) {
    std::string dir = TempDir("rename");
    std::string path = dir + "/scene.fbx";
    for (bool binary : {true, false}) {
        fs::remove(path);
        {
            KFbx f;
            ASSERT_TRUE(f.ProjectCreate(path.c_str(), binary, false));
            SmallScene(f);
            // During writing the data goes to one temporary file beside the destination.
            EXPECT_FALSE(fs::exists(path)) << "nothing at the destination while writing";
            EXPECT_EQ(FilesIn(dir), 1u) << "the temporary file beside it";
            ASSERT_TRUE(f.ProjectClose());
        }
        Bytes good = ReadAll(path);
        ASSERT_FALSE(good.empty());
        {  // a failed write: the old file stays, the temporary one goes
            KFbx f;
            ASSERT_TRUE(f.ProjectCreate(path.c_str(), binary, false));
            // A name the encoding refuses makes the close fail: 300 bytes in binary, or "a}b" in
            // ASCII.
            f.FieldWriteI(binary ? std::string(300, 'x').c_str() : "a}b", 1);
            EXPECT_FALSE(f.ProjectClose());
        }
        // The earlier file is byte for byte what it was, and the temporary file is gone.
        EXPECT_EQ(ReadAll(path), good);
        EXPECT_EQ(FilesIn(dir), 1u);
        {  // abandoned by destruction after a failure: the same
            KFbx f;
            ASSERT_TRUE(f.ProjectCreate(path.c_str(), binary, false));
            // FieldWriteEnd with no field begun, then a block begun, leaves the writer failed; the
            // destructor must still remove the temporary file.
            f.FieldWriteEnd();
            f.FieldWriteBlockBegin();
        }
        EXPECT_EQ(FilesIn(dir), 1u);
    }
    // A long path is kept whole (no cut at a fixed length).
    std::string deep = dir;
    while (deep.size() < 1200) deep += "/" + std::string(60, 'd');
    fs::create_directories(deep);
    std::string longPath = deep + "/long.fbx";
    KFbx f;
    ASSERT_TRUE(f.ProjectCreate(longPath.c_str(), true, false));
    SmallScene(f);
    ASSERT_TRUE(f.ProjectClose()) << f.GetError().GetLastErrorDetail();
    KFbx r;
    ASSERT_TRUE(r.ProjectOpen(longPath.c_str())) << r.GetError().GetLastErrorDetail();
    EXPECT_EQ(r.FieldReadI("Count"), 7);
}

TEST(KFbxWrite, EveryFailingWriteIsAnError) {
    // Count the writes of a whole file (binary, ASCII, protected binary with
    // its cipher block, authenticator and CRC), then fail each one in turn.
    enum Kind { kBinary, kAscii, kProtected };
    auto writeThrough = [](KFaultyFile& file, Kind kind) {
        KFbx f;
        if (kind == kProtected) f.SetPassword("pw");
        // The second argument selects binary and the third encryption; a failure already at create
        // returns its error code.
        if (!f.ProjectCreate(&file, kind != kAscii, kind == kProtected))
            return f.GetError().GetLastErrorID();
        // Enough for several writes of the sink (or of the cipher layer).
        for (int i = 0, n = kind == kProtected ? 3000 : 60000; i < n; ++i) SmallScene(f);
        // -1 stands for a whole, successful write.
        return f.ProjectClose() ? -1 : f.GetError().GetLastErrorID();
    };
    for (Kind kind : {kBinary, kAscii, kProtected}) {
        uint64_t writes;
        {
            KBufferFile sink;
            sink.OpenBuffer();
            KFaultyFile file(&sink);
            ASSERT_TRUE(file.AttachOpen(true));
            ASSERT_EQ(writeThrough(file, kind), -1);
            // A first run without faults counts the writes a whole file needs.
            writes = file.GetWriteCount();
        }
        ASSERT_GT(writes, 1u) << kind;
        for (uint64_t n = 1; n <= writes; ++n) {
            KBufferFile sink;
            sink.OpenBuffer();
            KFaultyFile file(&sink);
            ASSERT_TRUE(file.AttachOpen(true));
            file.FailWriteAt(n);
            // Odd-numbered failures still write 3 bytes, even ones write nothing, so both short
            // and empty writes are tested.
            file.SetPartialWrite(n % 2 ? 3 : 0);
            int code = writeThrough(file, kind);
            EXPECT_TRUE(code == KFbx::eNoSpaceLeftOnDevice || code == KFbx::eFileNotCreated)
                << kind << " write " << n << ": " << code;
        }
    }
}

TEST(KFbxRead, FailingReadsAndAllocationsAreErrors) {
    Bytes b = WriteMemory(true, SmallScene);
    // The faulty file wraps a memory file that is read rather than mapped; the open makes two
    // reads, and each is failed in turn.
    for (uint64_t n = 1; n <= 2; ++n) {  // a file kind that is read, not mapped: two reads
        KMemoryFile mem;
        ASSERT_TRUE(mem.Open(b.data(), b.size()));
        KFaultyFile file(&mem);
        ASSERT_TRUE(file.AttachOpen(false));
        file.FailReadAt(n);
        KFbx f;
        EXPECT_FALSE(f.ProjectOpen(&file, nullptr)) << n;
        EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eReadError) << n;
    }
    {
        KMemoryFile mem;
        ASSERT_TRUE(mem.Open(b.data(), b.size()));
        KFaultyFile file(&mem);
        ASSERT_TRUE(file.AttachOpen(false));
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(&file, nullptr));
        EXPECT_EQ(f.FieldReadI("Count"), 7);
    }
    // Every allocation of an open and a full read failing in turn.
    int total;
    {
        AllocProbe probe;
        KFbx f;
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        DumpText(f);
        // Allocations of an open and a full dump are counted, then each allocation is failed in
        // turn.
        total = probe.Count();
    }
    for (int n = 0; n < total; ++n) {
        KFbx f;
        AllocProbe probe(n);
        bool ok = f.ProjectOpenMemory(b.data(), b.size());
        // Any read that fails must leave an error set; a run that gets through is accepted.
        ok = ok && f.FieldReadBegin("Connect") && f.FieldReadString()[0] != 0;
        if (!ok) {
            EXPECT_TRUE(f.GetError().HasError()) << n;
        }
    }
}

TEST(KFbxRead, OpenFailuresSayWhy) {
    std::string dir = TempDir("open");
    std::string zeros = dir + "/zeros.fbx";
    {
        FILE* fp = fopen(zeros.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::string z(4096, '\0');
        fwrite(z.data(), 1, z.size(), fp);
        fclose(fp);
    }
    std::string unreadable = dir + "/locked.fbx";
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectCreate(unreadable.c_str(), true, false));
        ASSERT_TRUE(f.ProjectClose());
        chmod(unreadable.c_str(), 0);
    }
    struct Case {
        std::string path;
        const char* detail;
    };
    const Case cases[] = {
        {dir, "Is a directory"},
        {dir + "/missing.fbx", "No such file or directory"},
        {zeros, "the first line is not an FBX header"},
        {unreadable, getuid() == 0 ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        if (!c.detail[0]) continue;  // root reads everything
        KFbx f;
        EXPECT_FALSE(f.ProjectOpen(c.path.c_str()));
        EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), c.detail), nullptr)
            << c.path << ": " << f.GetError().GetLastErrorDetail();
    }
    // The permissions are restored so that the next TempDir can remove the folder.
    chmod(unreadable.c_str(), 0644);
}

TEST(KFbxRead, BrokenBinaryHeadersSayWhat) {
    Bytes good = WriteMemory(true, SmallScene);
    struct Case {
        const char* what;
        void (*patch)(Bytes&);
        const char* detail;
    };
    const Case cases[] = {
        {"short", [](Bytes& b) { b.resize(24); }, "shorter than 27"},
        {"byte 20", [](Bytes& b) { b[20] = 7; }, "byte 20"},
        {"byte order", [](Bytes& b) { b[22] = 9; }, "byte order"},
        {"negative version", [](Bytes& b) { b[26] = 0x80; }, "negative version"},
        {"future version", [](Bytes& b) { b[24] = 0x1F; }, "is not supported"},
        {"extension cut", [](Bytes& b) { b.resize(40); }, "at offset 27"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.patch(b);
        KFbx f;
        EXPECT_FALSE(f.ProjectOpenMemory(b.data(), b.size())) << c.what;
        EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), c.detail), nullptr)
            << c.what << ": " << f.GetError().GetLastErrorDetail();
    }
}

TEST(KFbxEncryption, TamperingAndPasswordsAreRecognised) {
    Bytes b = WriteMemory(
        true, [](KFbx& f) { f.FieldWriteD("V", 4.5); }, 6000, "pw");
    ASSERT_FALSE(b.empty());
    {
        KFbx f;
        // Without a password, the open fails as a wrong password, and the file is still known to
        // be encrypted.
        EXPECT_FALSE(f.ProjectOpenMemory(b.data(), b.size()));
        EXPECT_TRUE(f.IsWrongPassword());
        EXPECT_TRUE(f.IsEncrypted()) << "still recognisable after the failure";
        f.SetPassword("nope");
        EXPECT_FALSE(f.ProjectOpenMemory(b.data(), b.size()));
        EXPECT_TRUE(f.IsWrongPassword());
        // Setting the right password on the same KFbx clears the wrong-password state.
        f.SetPassword("pw");
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        EXPECT_FALSE(f.IsWrongPassword());
        EXPECT_EQ(f.FieldReadD("V"), 4.5);
    }
    // Flip one byte of the encrypted content (before the authenticator) and
    // recompute the CRC trailer, as a deliberate change would.
    for (size_t back : {40u, 60u, 100u}) {
        Bytes t = b;
        t[t.size() - back] ^= 0x01;
        KCrcFile crc;
        // The CRC covers every byte except the last 4, and is stored inverted and most significant
        // byte first, so the damage gets past the CRC check.
        uint32_t c = ~crc.Update(KCrcFile::kInitial, t.data(), t.size() - 4);
        uint8_t tail[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        memcpy(t.data() + t.size() - 4, tail, 4);
        KFbx f;
        f.SetPassword("pw");
        EXPECT_FALSE(f.ProjectOpenMemory(t.data(), t.size())) << back;
        // The changed content must be reported as tampering, not as a wrong password.
        EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), "tampered"), nullptr)
            << f.GetError().GetLastErrorDetail();
        EXPECT_FALSE(f.IsWrongPassword());
    }
}

TEST(KFbxSections, FootersAndBytesNoSectionAccountsFor) {
    std::string path = TempDir("footers") + "/two.fbx";
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectCreate(path.c_str(), true, false));
        f.FieldWriteI("First", 1);
        ASSERT_TRUE(f.ProjectCloseSection());
        ASSERT_TRUE(f.ProjectCreateSection());
        f.FieldWriteI("Second", 2);
        ASSERT_TRUE(f.ProjectClose());
    }
    Bytes b = ReadAll(path);
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        ASSERT_EQ(f.ProjectGetSectionCount(), 2);
        for (int s = 0; s < 2; ++s) {
            ASSERT_TRUE(f.ProjectOpenSection(s));
            EXPECT_TRUE(f.ProjectSectionHasFooter(s));
            EXPECT_EQ(f.ProjectGetSectionTrailingBytes(s), 0u);
        }
    }
    // The last footer's distance pointing before the file start: the second
    // section is lost, and its bytes show as belonging to no section.
    Bytes t = b;
    // A distance twice the file size points before the file start.
    uint32_t far = uint32_t(t.size() * 2);
    memcpy(t.data() + t.size() - 144, &far, 4);
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(t.data(), t.size()));
    EXPECT_EQ(f.ProjectGetSectionCount(), 1);
    // The lost section's bytes are counted as trailing bytes of section 0.
    EXPECT_GT(f.ProjectGetSectionTrailingBytes(0), 100u);
    // A section with no footer at all does not claim one.
    Bytes bare = WriteMemory(true, SmallScene);
    // The end of the file is cut off, removing its footer.
    bare.resize(bare.size() - 160);
    KFbx g;
    // Whether the cut file opens is not required; if it does, it must not claim a footer.
    if (g.ProjectOpenMemory(bare.data(), bare.size())) {
        EXPECT_FALSE(g.ProjectSectionHasFooter(0));
    }
}

TEST(KFbxRead, OdditiesAreReadAndCountedAsWarnings) {
    // Values after a block's closing brace are skipped, one warning per run.
    std::string text =
        "; FBX 6.1.0 project file\n"
        "A: 1 {\n    B: 2\n}\n, 3, 4, 5\nC: 6\n";
    KFbx a;
    ASSERT_TRUE(a.ProjectOpenMemory(text.data(), text.size()));
    EXPECT_EQ(a.FieldReadI("C"), 6);
    EXPECT_EQ(a.GetWarningCount(), 1);
    EXPECT_NE(strstr(a.GetLastWarning(), "outside any field"), nullptr);
    // A record whose value count disagrees with its values: the values count.
    Bytes b = WriteMemory(true, [](KFbx& f) {
        f.FieldWriteBegin("Pair");
        f.FieldWriteInt(1);
        f.FieldWriteInt(2);
        f.FieldWriteEnd();
    });
    // The record starts 13 bytes before its name.
    size_t at = Text(b).find("Pair") - 13;
    uint32_t wrong = 5;
    // The value count field at record offset 4 claims 5 values where 2 are stored.
    memcpy(b.data() + at + 4, &wrong, 4);
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
    ASSERT_TRUE(f.FieldReadBegin("Pair"));
    // The stored values decide the count, and the mismatch is counted as one warning.
    EXPECT_EQ(f.FieldGetValueCount(), 2);
    EXPECT_EQ(f.FieldReadInt() + f.FieldReadInt(), 3);
    EXPECT_EQ(f.GetWarningCount(), 1);
}

// Large blocks let their mapped pages go once read: reading the same block
// again must give the same values, whether the bytes are read in place
// (binary, ASCII) or from a decrypted copy that must not be touched.
TEST(KFbxRead, LargeBlocksReadAgainAfterTheirPagesAreLetGo) {
    const std::string dir = TempDir("release");
    // 600000 doubles take about 5 MB in binary, enough for the block's pages to be released after
    // reading.
    constexpr int kCount = 600000;  // about 5 MB in binary, more in ASCII
    std::vector<double> values(kCount);
    for (int i = 0; i < kCount; ++i) values[size_t(i)] = i * 0.25 - 7.0;
    struct Case {
        const char* name;
        bool binary;
        const char* password;
    } cases[] = {{"binary", true, nullptr}, {"ascii", false, nullptr}, {"encrypted", true, "pw"}};
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name + ".fbx";
        {
            KFbx f;
            if (c.password) f.SetPassword(c.password);
            ASSERT_TRUE(f.ProjectCreate(path.c_str(), c.binary, c.password != nullptr)) << c.name;
            f.FieldWriteBegin("Big");
            f.FieldWriteBlockBegin();
            f.FieldWriteBegin("Values");
            for (double v : values) f.FieldWriteDouble(v);
            f.FieldWriteEnd();
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
            ASSERT_TRUE(f.ProjectClose()) << c.name;
        }
        KFbx f;
        if (c.password) f.SetPassword(c.password);
        ASSERT_TRUE(f.ProjectOpen(path.c_str())) << c.name;
        // The second pass reopens instance 0 of Big and must read the same values after the pages
        // of the first pass were let go.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(f.FieldReadBegin("Big", 0)) << c.name;
            ASSERT_TRUE(f.FieldReadBlockBegin()) << c.name;
            ASSERT_TRUE(f.FieldReadBegin("Values")) << c.name;
            std::vector<double> got(kCount);
            // FieldReadDoubles returns how many values it read, and all of them must be read.
            EXPECT_EQ(f.FieldReadDoubles(got.data(), kCount), kCount) << c.name;
            EXPECT_EQ(got, values) << c.name << " pass " << pass;
            f.FieldReadEnd();
            f.FieldReadBlockEnd();
            f.FieldReadEnd();
        }
    }
}
