/*
 * Runs one table of operations against five file kinds through the KFile interface, then adds
 * tests for disk files, caller-owned memory buffers, chained layers and checksummed files. Each
 * table case gets a freshly opened file over the 10-byte kContent and returns a space-separated
 * Transcript of its results. The transcript is compared as one string, so a mismatch shows every
 * value at once. Disk cases use scratch files in the system temp directory, named by test, tag and
 * process id, and remove them afterwards. The CRC tests expect a writer to append a big-endian
 * 4-byte trailer on Close, and a reader's IsValid to check that trailer and restore the read
 * position.
 */
#include "base/kfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/kalloc.h"
#include "base/kchainedfile.h"

namespace {

namespace fs = std::filesystem;

// A scratch file name unique to this process and test.
std::string TempPath(const char* tag) {
    // This reads the running test's info, so it must be called from inside a test body or fixture.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("kfile_") + info->name() + "_" + tag + "_" + std::to_string(getpid()) + ".bin";
    // Parameterised test names contain '/', which would otherwise be taken as a directory
    // separator in the path.
    for (char& c : name)
        if (c == '/') c = '_';
    return (fs::temp_directory_path() / name).string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk when WriteFile returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads until end of stream; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Space-separated transcript of values; byte strings are written in hex.
struct Transcript {
    std::ostringstream out;
    template <class T>
    Transcript& operator<<(const T& v) {
        // tellp is 0 only before the first value, so separators go between values and never in
        // front.
        if (out.tellp() > 0) out << ' ';
        out << v;
        return *this;
    }
    Transcript& Bytes(const void* p, size_t n) {
        std::string hex;
        char two[3];
        for (size_t i = 0; i < n; ++i) {
            // Each byte becomes two lowercase hex digits; the three-byte buffer leaves room for
            // snprintf's terminator.
            std::snprintf(two, sizeof two, "%02x", static_cast<const unsigned char*>(p)[i]);
            hex += two;
        }
        // An empty byte run is written as '-' so that it still takes one slot in the transcript.
        return *this << (hex.empty() ? "-" : hex);
    }
    std::string str() const { return out.str(); }
};

// ---------------------------------------------------------------------------
// One table of operations, run against every file kind through the KFile
// interface. Each starts on a fresh 10-byte file "ab\ncd\n" 01 02 03 04.

const std::string kContent("ab\ncd\n\x01\x02\x03\x04", 10);

// One table entry: run gets a freshly opened file and returns its transcript, which must equal
// expected as a whole.
struct FileCase {
    const char* name;
    std::string (*run)(KFile& f);
    const char* expected;
};

const FileCase kFileCases[] = {
    {"read past the end returns what is left",
     [](KFile& f) {
         // From offset 8 only bytes 8 and 9 remain, so Read returns 2, the position ends at 10 and
         // the short read sets Eof.
         char b[4];
         f.Seek(0, 8);
         const size_t n = f.Read(b, 4);
         return (Transcript() << n << f.Tell() << f.Eof()).Bytes(b, n).str();
     },
     "2 10 1 0304"},
    {"short typed read returns 0 and keeps the position",
     [](KFile& f) {
         // At offset 8 only 2 bytes remain, fewer than the 4 or 8 each typed read needs. Each read
         // returns 0, leaves its output at 7 and keeps the position at 8, and Eof stays clear.
         f.Seek(0, 8);
         int32_t v = 7;
         int64_t w = 7;
         double d = 7;
         return (Transcript() << f.ReadInt32(v) << f.ReadInt64(w) << f.ReadDouble(d) << v << w << d
                              << f.Tell() << f.Eof())
             .str();
     },
     "0 0 0 7 7 7 8 0"},
    {"32 and 16-bit reads, plain and swapped",
     [](KFile& f) {
         // Bytes 6 to 9 are 01 02 03 04. A plain read gives 0x04030201 on a little-endian host,
         // which the expected transcript assumes; a swapped read gives 0x01020304, and the swapped
         // 16-bit read of 01 02 gives 0x0102. Each read returns the value it stored.
         int32_t a = 0, b = 0;
         int16_t c = 0;
         f.Seek(0, 6);
         const int32_t ra = f.ReadInt32(a);
         f.Seek(0, 6);
         const int32_t rb = f.ReadInt32(b, true);
         f.Seek(0, 6);
         const int16_t rc = f.ReadInt16(c, true);
         Transcript t;
         t.out << std::hex;
         return (t << ra << a << rb << b << rc << c << f.Tell()).str();
     },
     "4030201 4030201 1020304 1020304 102 102 8"},
    {"64-bit, float and double reads with byte swap",
     [](KFile& f) {
         // Byte-reversed encodings are written over the start of the file and read back with swap
         // set, so a working swap restores 0x0102030405060708, 0.75 and -1.5. The last read ends
         // at 8, after the 8-byte double.
         const uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         float one = 0.75f;
         double two = -1.5;
         uint8_t fb[4], db[8];
         std::memcpy(fb, &one, 4);
         std::memcpy(db, &two, 8);
         std::reverse(fb, fb + 4);
         std::reverse(db, db + 8);
         f.Write(big, 8);
         f.Seek(0, 0);
         int64_t i = 0;
         float x = 0;
         double y = 0;
         Transcript t;
         t.out << std::hex << f.ReadInt64(i, true) << std::dec;
         f.Seek(0, 0);
         f.Write(fb, 4);
         f.Seek(0, 0);
         t << f.ReadFloat(x, true) << x;
         f.Seek(0, 0);
         f.Write(db, 8);
         f.Seek(0, 0);
         return (t << f.ReadDouble(y, true) << y << f.Tell()).str();
     },
     "102030405060708 0.75 0.75 -1.5 -1.5 8"},
    {"read byte",
     [](KFile& f) {
         // The first three bytes read as 97, 98 and 10. After a seek to the end, ReadByte returns
         // 0 and sets Eof.
         Transcript t;
         t << int(f.ReadByte()) << int(f.ReadByte()) << int(f.ReadByte()) << f.Tell();
         f.Seek(2, 0);
         return (t << int(f.ReadByte()) << f.Eof()).str();
     },
     "97 98 10 3 0 1"},
    {"read lines",
     [](KFile& f) {
         // Each line keeps its newline, and the last line, 01 02 03 04, has none. ReadLine returns
         // null only after that, leaving Eof set and the position at 10.
         char b[100];
         Transcript t;
         while (f.ReadLine(b, sizeof b)) t.Bytes(b, std::strlen(b));
         return (t << f.Eof() << f.Tell()).str();
     },
     "61620a 63640a 01020304 1 10"},
    {"read line limited by its size",
     [](KFile& f) {
         // ReadLine(b, 3) stores at most 2 bytes plus a terminator: the first call returns "ab"
         // and the second the remaining '\n'. With size 1 only the terminator fits, so the call
         // returns b holding an empty string and stays at position 3.
         char b[8];
         Transcript t;
         t << f.ReadLine(b, 3);
         f.ReadLine(b, 3);
         t.Bytes(b, std::strlen(b));
         std::strcpy(b, "junk");
         t << (f.ReadLine(b, 1) == b) << std::strlen(b) << f.Tell();
         return t.str();
     },
     "ab 0a 1 0 3"},
    {"seek origins and clamping",
     [](KFile& f) {
         Transcript t;
         // Prints the new position, or -1 if Seek reports failure.
         auto step = [&](int origin, int64_t offset) {
             t << (f.Seek(origin, offset) ? f.Tell() : -1);
         };
         // The expected values trace a clamped position. From the end, a positive offset moves
         // back (10 - 3 = 7), -5 clamps to 10 and 40 clamps to 0. From the current position, 7 - 2
         // = 5 and 4 + 100 clamps to 10, and the unknown origin 9 yields position 0.
         step(2, 3);
         step(1, -2);
         step(0, 4);
         step(1, 100);
         step(0, -5);
         f.Seek(0, 4);
         step(9, 5);
         step(2, 0);
         step(2, -5);
         step(2, 40);
         f.SeekFromStart(6);
         return (t << f.Tell()).str();
     },
     "7 5 4 10 0 0 10 10 0 6"},
    {"write then read back",
     [](KFile& f) {
         char b[5];
         // The write at offset 1 overwrites 'b' and '\n' rather than inserting, so the first five
         // bytes read back as a X Y c d.
         f.Seek(0, 1);
         Transcript t;
         t << f.Write("XY", 2);
         f.Seek(0, 0);
         return t.Bytes(b, f.Read(b, 5)).str();
     },
     "2 6158596364"},
    {"formatted write",
     [](KFile& f) {
         // b is zero-filled so the 4 bytes read back print as a string. Printf returns the 4
         // characters of "12-z" and advances the position to 4.
         char b[5] = {};
         Transcript t;
         t << f.Printf("%d-%s", 12, "z") << f.Tell();
         f.Seek(0, 0);
         f.Read(b, 4);
         return (t << b).str();
     },
     "4 4 12-z"},
    {"clear error resets the end-of-file flag",
     [](KFile& f) {
         char b;
         // A read at the end returns 0 and sets Eof; ClearError resets Eof, and Error reads 0
         // afterwards.
         f.Seek(2, 0);
         Transcript t;
         t << f.Read(&b, 1) << f.Eof();
         f.ClearError();
         return (t << f.Eof() << f.Error()).str();
     },
     "0 1 0 0"},
    {"set size shrinks and extends with zeros",
     [](KFile& f) {
         // SetSize returns 0 on success. Shrinking to 4 leaves "ab\nc", so the end is at 4.
         // Extending to 6 pads with two zeros, so reading from 2 gets 0a 63 00 00 and ends at 6. A
         // negative size returns -1.
         char b[4];
         Transcript t;
         t << f.SetSize(4);
         f.Seek(2, 0);
         t << f.Tell() << f.SetSize(6);
         f.Seek(0, 2);
         const size_t n = f.Read(b, 4);
         return (t.Bytes(b, n) << f.Tell() << f.SetSize(-1)).str();
     },
     "0 4 0 0a630000 6 -1"},
    {"a closed file does nothing",
     [](KFile& f) {
         // Close returns 1 the first time. After that every call reports nothing done: v keeps 3,
         // ReadLine returns null, Seek returns 0, SetSize returns -1 and a second Close returns 0.
         char b[4] = "xy";
         int32_t v = 3;
         Transcript t;
         t << f.Close() << f.IsOpen() << f.Read(b, 4) << (f.ReadLine(b, 4) == nullptr)
           << f.ReadInt32(v) << v << int(f.ReadByte()) << f.Write(b, 2) << f.Seek(0, 1) << f.Tell()
           << f.Error() << f.Eof() << f.Printf("x") << f.SetSize(1) << f.Close();
         return t.str();
     },
     "1 0 0 1 0 3 0 0 0 0 0 0 0 -1 0"},
};

// The file kinds under test, each opened on a fresh copy of kContent.
enum class Kind { Memory, Disk, ChainedDisk, ChainedMemory, CrcMemory };

// Parameterised over Kind; OpenFresh rebuilds the state for every table case, so no case sees
// another case's writes.
class SharedFileTable : public testing::TestWithParam<Kind> {
  protected:
    std::unique_ptr<KFile> OpenFresh() {
        // Memory-backed kinds write straight into mBuffer, so it is refilled before each open. As
        // a fixture member it outlives the file, which the caller keeps only for one loop
        // iteration.
        mBuffer.assign(kContent.begin(), kContent.end());
        std::unique_ptr<KFile> file;
        bool ok = false;
        switch (GetParam()) {
            case Kind::Memory: {
                auto memory = std::make_unique<KMemoryFile>();
                ok = memory->Open(mBuffer.data(), mBuffer.size());
                file = std::move(memory);
                break;
            }
            case Kind::Disk:
            case Kind::ChainedDisk:
                // Both disk kinds open the same scratch copy with "r+b", so the file must already
                // exist and writes do not truncate it.
                mPath = TempPath("shared");
                WriteFile(mPath, kContent);
                file = GetParam() == Kind::Disk ? std::make_unique<KFile>()
                                                : std::make_unique<KChainedFile>();
                ok = file->Open(mPath.c_str(), "r+b");
                break;
            case Kind::ChainedMemory:
            case Kind::CrcMemory: {
                // CrcMemory chains a KCrcFile over a heap KMemoryFile, passing true so the file
                // owns it. Both memory kinds open on mBuffer through OpenMemory.
                auto chained = GetParam() == Kind::CrcMemory
                                   ? std::make_unique<KCrcFile>(KNew<KMemoryFile>(), true)
                                   : std::make_unique<KChainedFile>();
                ok = chained->OpenMemory(mBuffer.data(), mBuffer.size());
                file = std::move(chained);
                break;
            }
        }
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. After a
        // failed open the file is still returned, and the case's transcript shows the failure.
        EXPECT_TRUE(ok);
        return file;
    }
    void TearDown() override {
        // Only disk kinds set mPath. TempPath depends only on test name, tag and process, so every
        // disk case in the run reuses this one path.
        if (!mPath.empty()) fs::remove(mPath);
    }

    std::string mBuffer;
    std::string mPath;
};

TEST_P(SharedFileTable, SameBehaviourThroughTheInterface) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KFile> file = OpenFresh();
        EXPECT_EQ(c.run(*file), c.expected);
    }
}

// Names are indexed by the enum's numeric value, so kNames must follow the order in which Kind
// declares its values.
std::string KindName(const testing::TestParamInfo<Kind>& info) {
    static const char* const kNames[] = {"Memory", "Disk", "ChainedDisk", "ChainedMemory",
                                         "CrcMemory"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharedFileTable,
                         testing::Values(Kind::Memory, Kind::Disk, Kind::ChainedDisk,
                                         Kind::ChainedMemory, Kind::CrcMemory),
                         KindName);

// ---------------------------------------------------------------------------
// Disk files

// Records the mode string that reaches the by-name open.
class ModeRecorder : public KFile {
  public:
    using KFile::Open;
    // The test expects Open(name, access, text) to reach this override through the virtual call,
    // so mMode records the mode string that overload built.
    bool Open(const char* name, const char* mode) override {
        mMode = mode;
        return KFile::Open(name, mode);
    }
    std::string mMode;
};

TEST(KFile, AccessModeAndTextFlagBuildTheModeString) {
    struct Case {
        int access;
        bool text;
        const char* mode;
    } cases[] = {{0, false, "rb"},  {0, true, "rt"},  {1, false, "wb"}, {1, true, "wt"},
                 {2, false, "w+b"}, {2, true, "w+t"}, {3, false, "ab"}, {3, true, "at"}};
    const std::string path = TempPath("mode");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_STREQ(KFile::ModeString(c.access, c.text), c.mode);
        // Opening for reading needs an existing file, so the read cases first create it with
        // access 2.
        ModeRecorder file;
        file.Open(path.c_str(), c.access == 0 ? 2 : c.access, c.text);  // make the file first
        file.Close();
        EXPECT_TRUE(file.Open(path.c_str(), c.access, c.text));
        EXPECT_EQ(file.mMode, c.mode);
    }
    fs::remove(path);
    // An out-of-range access value has no mode string, so the by-name open is never reached and
    // mMode stays empty, yet the name is still recorded.
    for (int bad : {-1, 4}) {
        ModeRecorder file;
        EXPECT_EQ(KFile::ModeString(bad, false), nullptr);
        EXPECT_FALSE(file.Open(path.c_str(), bad, false));
        EXPECT_EQ(file.mMode, "");
        EXPECT_EQ(file.GetFileName(), path);
    }
}

TEST(KFile, MissingFileFailsButKeepsTheName) {
    const std::string path = TempPath("missing");
    KFile file;
    // A failed open still records the requested name; a null name resets it to the empty string.
    EXPECT_FALSE(file.Open(path.c_str(), "rb"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetFileName(), path);
    EXPECT_FALSE(file.Open(nullptr, "rb"));
    EXPECT_STREQ(file.GetFileName(), "");
}

TEST(KFile, Utf8NamesOpenDirectly) {
    // The name contains non-ASCII UTF-8 bytes. Open must take them unchanged, and the bytes
    // written through Printf must come back exactly.
    const std::string path = TempPath("\xc3\xa9t\xc3\xa9_\xe6\x96\x87");
    KFile file;
    ASSERT_TRUE(file.Open(path.c_str(), KFile::eWRITE, false));
    file.Printf("%s", "caf\xc3\xa9");
    file.Close();
    EXPECT_EQ(ReadFile(path), "caf\xc3\xa9");
    fs::remove(path);
}

TEST(KFile, FormattedWriteIsBoundedByItsBuffer) {
    const std::string path = TempPath("printf");
    const std::string big(20000, 'x');
    KFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    // Printf formats into a buffer of kFormatBufferSize, so the 20000-character argument is cut to
    // kFormatBufferSize - 1 bytes, both in the return value and on disk.
    EXPECT_EQ(file.Printf("%s", big.c_str()), KFile::kFormatBufferSize - 1);
    file.Close();
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(KFile::kFormatBufferSize - 1));
    fs::remove(path);
}

// ---------------------------------------------------------------------------
// Memory files

TEST(KMemoryFile, OpenWriteAndCloseKeepToTheCallersBuffer) {
    // KMemoryFile opens only a caller's buffer, so both a null buffer and the by-name Open fail.
    KMemoryFile file;
    EXPECT_FALSE(file.Open(nullptr, 10));
    EXPECT_FALSE(file.Open("name.fbx", "rb"));
    EXPECT_FALSE(file.IsOpen());

    char buffer[10] = {};
    ASSERT_TRUE(file.Open(buffer, sizeof buffer));
    // Only 2 bytes remain after offset 8 of the 10, so the write is cut short. SetSize cannot go
    // past the buffer's length either.
    file.Seek(0, 8);
    EXPECT_EQ(file.Write("WXYZ", 4), 2u);  // never grows
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(std::string(buffer + 8, 2), "WX");
    EXPECT_EQ(file.SetSize(11), -1);

    // Close drops the buffer pointer and resets size and position to 0.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(std::string(buffer + 8, 2), "WX");  // the buffer is the caller's
}

// ---------------------------------------------------------------------------
// Chained files

TEST(KChainedFile, StateFollowsHowItWasOpened) {
    const std::string path = TempPath("state");
    WriteFile(path, "data");
    char buffer[4] = {};
    // The expected states group the opens. "r", "r+", access 0 and plain OpenMemory give 1; "a",
    // access 2 and OpenMemory for writing give 2; failed opens give 0.
    struct Case {
        const char* name;
        bool (*open)(KChainedFile&, const std::string&, char*);
        bool ok;
        int state;
    } cases[] = {
        {"mode r",
         [](KChainedFile& f, const std::string& p, char*) { return f.Open(p.c_str(), "rb"); }, true,
         1},
        {"mode r+",
         [](KChainedFile& f, const std::string& p, char*) { return f.Open(p.c_str(), "r+b"); },
         true, 1},
        {"mode a",
         [](KChainedFile& f, const std::string& p, char*) { return f.Open(p.c_str(), "ab"); }, true,
         2},
        {"access read",
         [](KChainedFile& f, const std::string& p, char*) { return f.Open(p.c_str(), 0, false); },
         true, 1},
        {"access write+",
         [](KChainedFile& f, const std::string& p, char*) { return f.Open(p.c_str(), 2, false); },
         true, 2},
        {"missing",
         [](KChainedFile& f, const std::string& p, char*) {
             return f.Open((p + "x").c_str(), "rb");
         },
         false, 0},
        {"memory", [](KChainedFile& f, const std::string&, char* b) { return f.OpenMemory(b, 4); },
         true, 1},
        {"memory for writing",
         [](KChainedFile& f, const std::string&, char* b) { return f.OpenMemory(b, 4, true); },
         true, 2},
        {"null memory",
         [](KChainedFile& f, const std::string&, char*) { return f.OpenMemory(nullptr, 4); }, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KChainedFile file;
        EXPECT_EQ(c.open(file, path, buffer), c.ok);
        EXPECT_EQ(file.GetState(), c.state);
        EXPECT_EQ(file.IsOpen(), c.ok);
        // Whatever the open did, Close returns the state to 0.
        file.Close();
        EXPECT_EQ(file.GetState(), 0);
        EXPECT_FALSE(file.IsOpen());
    }
    fs::remove(path);
}

TEST(KChainedFile, ForwardsToTheNextFileAndOwnsItWhenTold) {
    KMemoryFile next;
    char buffer[8] = "abcdefg";
    {
        KChainedFile chain(&next);  // not owned
        // OpenMemory is forwarded to next, which then holds the buffer, so its position moves with
        // the chain's reads.
        ASSERT_TRUE(chain.OpenMemory(buffer, 7));
        EXPECT_TRUE(next.IsOpen());
        char b[3] = {};
        chain.Read(b, 2);
        EXPECT_STREQ(b, "ab");
        EXPECT_EQ(next.Tell(), 2);
    }
    EXPECT_FALSE(next.IsOpen());  // closed with the chain that opened it

    // Two layers, the inner one owned (the leak checker sees a missed delete).
    KChainedFile outer(KNew<KChainedFile>(KNew<KMemoryFile>(), true), true);
    ASSERT_TRUE(outer.OpenMemory(buffer, 7));
    // Origin 2 counts back from the end: 7 - 1 = 6, the 'g', which is read through both layers.
    outer.Seek(2, 1);
    EXPECT_EQ(outer.ReadByte(), 'g');

    // A plain disk file as the next file cannot take a memory buffer.
    KChainedFile overDisk(KNew<KFile>(), true);
    EXPECT_FALSE(overDisk.OpenMemory(buffer, 7));

    // A next file opened by the caller is adopted with AttachOpen.
    KMemoryFile opened;
    opened.Open(buffer, 7);
    KChainedFile attached(&opened);
    // A chain with no next file has nothing to adopt, so AttachOpen fails. With an already-open
    // next file it succeeds, and false leaves the chain in eREADING.
    EXPECT_FALSE(KChainedFile().AttachOpen(false));
    EXPECT_TRUE(attached.AttachOpen(false));
    EXPECT_EQ(attached.GetState(), KChainedFile::eREADING);
}

// A layer that transforms bytes by overriding only Read and Write.
class XorLayer : public KChainedFile {
  public:
    using KChainedFile::KChainedFile;
    // The next file fills the buffer first, then only the n bytes actually read are flipped. XOR
    // with the same byte is its own inverse, so Read undoes what Write stored.
    size_t Read(void* buffer, size_t size) override {
        const size_t n = KChainedFile::Read(buffer, size);
        for (size_t i = 0; i < n; ++i) static_cast<char*>(buffer)[i] ^= 0x5a;
        return n;
    }
    size_t Write(const void* buffer, size_t size) override {
        // A copy is flipped so the caller's const buffer stays unchanged.
        std::string flipped(static_cast<const char*>(buffer), size);
        for (char& c : flipped) c ^= 0x5a;
        return KChainedFile::Write(flipped.data(), size);
    }
};

// Printf, ReadLine and the typed reads must all pass through the overridden Read and Write. Text
// and numbers then round-trip while the buffer holds only encoded bytes.
TEST(KChainedFile, DerivedLayerSeesEveryReadAndWrite) {
    char buffer[32] = {};
    XorLayer layer(KNew<KMemoryFile>(), true);
    ASSERT_TRUE(layer.OpenMemory(buffer, sizeof buffer, true));
    const int32_t word = 0x01020304;
    const double real = 2.5;
    layer.Printf("line %d\n", 7);
    layer.Write(&word, 4);
    layer.Write(&real, 8);
    layer.Write("z", 1);
    EXPECT_NE(std::string(buffer, 7), "line 7\n");  // stored transformed

    layer.Seek(0, 0);
    char line[16];
    int32_t w = 0;
    double d = 0;
    ASSERT_NE(layer.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "line 7\n");
    // A swapped read of the 4 bytes written from 0x01020304 gives 0x04030201 on any host, since
    // the write used native order.
    EXPECT_EQ(layer.ReadInt32(w, true), 0x04030201);
    EXPECT_EQ(layer.ReadDouble(d), 2.5);
    EXPECT_EQ(layer.ReadByte(), 'z');
    int16_t h = 9;
    EXPECT_EQ(layer.ReadInt16(h), 0);  // at the end
    EXPECT_EQ(h, 9);
    // 7 + 4 + 8 + 1 = 20 bytes were written, and all of them have been read.
    EXPECT_EQ(layer.Tell(), 20);
}

TEST(KChainedFile, LayerDataIsCopied) {
    char key[] = "secret";
    // The constructor copies the layer bytes, so changing key afterwards leaves GetLayerData
    // unchanged. sizeof key counts the terminator, so the copy prints as a string.
    KChainedFile file(nullptr, false, key, sizeof key);
    key[0] = 'X';
    ASSERT_EQ(file.GetLayerSize(), sizeof key);
    EXPECT_STREQ(static_cast<const char*>(file.GetLayerData()), "secret");
    // Without layer data the pointer is null.
    EXPECT_EQ(KChainedFile().GetLayerData(), nullptr);
}

// ---------------------------------------------------------------------------
// CRC files

TEST(KCrcFile, ChecksumMatchesTheReferenceValue) {
    // CRC-32, MSB first, initial value all ones, no final complement, of "123456789".
    KCrcFile crc;
    EXPECT_EQ(crc.Update(KCrcFile::kInitial, "123456789", 9), 0x0376E6E7u);
    // A planted fault: one changed byte changes the checksum.
    EXPECT_NE(crc.Update(KCrcFile::kInitial, "123456788", 9), 0x0376E6E7u);
}

// A fixed-seed linear congruential sequence, keeping the high byte of each step, gives repeatable
// bytes for every run.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
}

TEST(KCrcFile, TrailerRoundTripAndOneByteCorruption) {
    for (size_t size : {size_t(0), size_t(1), size_t(5000)}) {
        for (bool onDisk : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (onDisk ? " disk" : " memory"));
            const std::string content = Pattern(size);
            std::string bytes;
            const std::string path = TempPath("crc");
            {
                KCrcFile writer;
                // The memory buffer has room for the content plus the 4-byte trailer. It is filled
                // with '?' so that untouched bytes would show.
                std::string buffer(size + 4, '?');
                ASSERT_TRUE(onDisk ? writer.Open(path.c_str(), "wb")
                                   : writer.OpenMemory(buffer.data(), buffer.size(), true));
                EXPECT_EQ(writer.Write(content.data(), size), size);
                EXPECT_FALSE(writer.IsValid());  // not while writing
                // Close appends the trailer; in the memory case the whole buffer, trailer
                // included, is then taken as the bytes.
                EXPECT_TRUE(writer.Close());
                bytes = onDisk ? ReadFile(path) : buffer;
            }
            ASSERT_EQ(bytes.size(), size + 4);
            KCrcFile reference;
            // The trailer is the complement of the running CRC, stored most significant byte
            // first.
            const uint32_t trailer = ~reference.Update(KCrcFile::kInitial, content.data(), size);
            const unsigned char* t = reinterpret_cast<const unsigned char*>(bytes.data()) + size;
            EXPECT_EQ(uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3],
                      trailer);

            // -1 leaves the copy intact. 0, the middle and size + 3 flip bit 4 of the first byte,
            // a middle byte and the last trailer byte. For size 0 all three land in the trailer.
            for (int corrupt : {-1, 0, int(size / 2), int(size + 3)}) {
                SCOPED_TRACE(corrupt);
                std::string copy = bytes;
                if (corrupt >= 0) copy[corrupt] = static_cast<char>(copy[corrupt] ^ 0x10);
                WriteFile(path, copy);
                KCrcFile reader;
                // Readers always open from disk, so the same checks cover bytes written by both
                // the memory writer and the disk writer.
                ASSERT_TRUE(reader.Open(path.c_str(), KFile::eREAD, false));
                // IsValid is called at position 1 to show that it puts the position back after
                // scanning the file.
                reader.Seek(0, 1);
                EXPECT_EQ(reader.IsValid(), corrupt < 0);
                EXPECT_EQ(reader.Tell(), 1);  // position restored
                reader.Seek(0, 0);
                std::string back(size + 4, '\0');
                // A plain Read returns every byte including the trailer, and it does so whether or
                // not the check passes.
                EXPECT_EQ(reader.Read(back.data(), back.size()), size + 4);
                EXPECT_EQ(back, copy);  // readable whether valid or not
            }
            fs::remove(path);
        }
    }
}

TEST(KCrcFile, WriteModesGainReadAccessForTheTrailer) {
    const std::string path = TempPath("modes");
    // Both write-access kinds must give a file whose trailer checks out after Close.
    for (int access : {KFile::eWRITE, KFile::eREAD_WRITE}) {
        KCrcFile writer;
        ASSERT_TRUE(writer.Open(path.c_str(), access, false));
        writer.Printf("hello %d", access);
        EXPECT_TRUE(writer.Close());
        KCrcFile reader;
        ASSERT_TRUE(reader.Open(path.c_str(), "rb"));
        EXPECT_TRUE(reader.IsValid());
    }
    fs::remove(path);
}

TEST(KCrcFile, AbandonedWriterLeavesNoTrailer) {
    // A writer destroyed without Close (as after a failed write) must not
    // produce a file that passes the check, on disk or in memory.
    const std::string path = TempPath("abandoned");
    {
        KCrcFile unclosed;
        ASSERT_TRUE(unclosed.Open(path.c_str(), "wb"));
        unclosed.Write("x", 1);
    }
    // Only the one written byte reaches disk; no trailer follows it.
    EXPECT_EQ(fs::file_size(path), 1u);
    KCrcFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), "rb"));
    EXPECT_FALSE(reader.IsValid());
    fs::remove(path);

    std::string buffer(8, '?');
    {
        KCrcFile unclosed;
        ASSERT_TRUE(unclosed.OpenMemory(buffer.data(), buffer.size(), true));
        unclosed.Write("x", 1);
    }
    // The memory writer touched only the first byte; the seven remaining '?' show no trailer was
    // written.
    EXPECT_EQ(buffer, "x???????");
}

}  // namespace
