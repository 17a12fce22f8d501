// Files written by other software: every FBX 6 file opens, passes the footer
// checks in every section and dumps to the end; FBX 7 files are refused.
// Recoding to the other encoding and back keeps the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fbxtest_util.h"

namespace {
namespace fs = std::filesystem;

// The corpus folder; NVX_CORPUS_DIR in the environment overrides the built-in
// place (for work trees that are not beside the shared folder).
fs::path CorpusDir() {
    const char* env = getenv("NVX_CORPUS_DIR");
    // An environment value that is set but empty falls back to the built-in folder.
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

struct CorpusFile {
    std::string name;
    Bytes bytes;
    // binary is true when the manifest's seventh column reads "binary"; a missing file loads as
    // empty bytes.
    int version;  // from the manifest
    bool binary;
};

std::vector<CorpusFile> LoadCorpus() {
    std::vector<CorpusFile> out;
    std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    // The first manifest line is a header and is skipped.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::stringstream ss(line);
        std::vector<std::string> col;
        std::string c;
        while (std::getline(ss, c, '\t')) col.push_back(c);
        // Rows with fewer than 8 tab-separated columns are skipped, since the version sits in
        // column 7.
        if (col.size() < 8) continue;
        std::ifstream in(CorpusDir() / col[0], std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out.push_back({col[0], b, std::stoi(col[7]), col[6] == "binary"});
    }
    return out;
}

// Dump without the preamble lines that a rewrite changes, and without raw
// values, which the ASCII encoding cannot carry.
std::string StableDump(KFbx& f) {
    std::stringstream in(DumpText(f, false));
    std::string line, out;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start of the line.
        if (line.rfind("CreationTime:", 0) == 0 || line.rfind("Creator:", 0) == 0) continue;
        for (size_t at; (at = line.find("<raw ")) != std::string::npos;) {
            // Each "<raw ...>" value is erased together with the commas and blanks before it, so
            // "A: 1, <raw 3>" becomes "A: 1".
            size_t from = line.find_last_not_of(", ", at - 1) + 1;
            line.erase(from, line.find('>', at) + 1 - from);
        }
        out += line + "\n";
    }
    return out;
}

Bytes Recode(const Bytes& src, bool binary) {
    KFbx in;
    KFbxHeaderRecord h;
    // An open failure gives empty bytes, which the caller asserts against.
    if (!in.ProjectOpenMemory(src.data(), src.size(), &h)) return {};
    h.mFileVersion = 6000;
    // The EXPECT inside the lambda fails the test when the tree copy fails, though the written
    // bytes are still returned.
    return WriteMemory(binary, [&](KFbx& out) { EXPECT_TRUE(KFbxCopyTree(in, out)); });
}

class KFbxCorpus : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the manifest every corpus test is skipped, not failed.
        if (!fs::exists(CorpusDir() / "MANIFEST.tsv"))
            GTEST_SKIP() << "corpus folder missing: " << CorpusDir();
        mFiles = LoadCorpus();
        ASSERT_FALSE(mFiles.empty());
    }
    std::vector<CorpusFile> mFiles;
};

TEST_F(KFbxCorpus, Fbx6FilesOpenPassFooterChecksAndDump) {
    int binaries = 0;
    for (const auto& c : mFiles) {
        if (c.version >= 7000) continue;
        KFbx f;
        KFbxHeaderRecord h;
        ASSERT_TRUE(f.ProjectOpenMemory(c.bytes.data(), c.bytes.size(), &h))
            << c.name << ": " << f.GetError().GetLastErrorDetail();
        EXPECT_EQ(f.GetVersion(), c.version) << c.name;
        EXPECT_EQ(f.IsBinary(), c.binary) << c.name;
        // Each section is opened and dumped in full; section 0 must contain an Objects: field.
        for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
            ASSERT_TRUE(f.ProjectOpenSection(s))
                << c.name << " section " << s << ": " << f.GetError().GetLastErrorDetail();
            std::string dump = DumpText(f, false);
            EXPECT_EQ(dump.find("<dump failed>"), std::string::npos) << c.name;
            if (s == 0) {
                EXPECT_NE(dump.find("Objects:"), std::string::npos) << c.name;
            }
        }
        if (c.binary) {
            ++binaries;
            // The footer check is real: a changed footer code is refused.
            Bytes bad = c.bytes;
            KFbx probe;
            // The unmodified file must open before the damage below.
            ASSERT_TRUE(probe.ProjectOpenMemory(bad.data(), bad.size()));
            size_t magicAt = bad.size() - 16;
            ASSERT_EQ(bad[magicAt], 248) << c.name;
            // The code sits 16 bytes before the padding that precedes the block.
            size_t block = bad.size() - 144;
            size_t p = block;
            while (bad[p - 1] == 0) --p;  // last byte of the code is rarely zero
            bad[p - 1] ^= 0x5A;
            KFbx g;
            // The open still succeeds; the corrupted code is caught when the last section is
            // opened.
            ASSERT_TRUE(g.ProjectOpenMemory(bad.data(), bad.size())) << c.name;
            EXPECT_FALSE(g.ProjectOpenSection(g.ProjectGetSectionCount() - 1)) << c.name;
            EXPECT_EQ(g.GetError().GetLastErrorID(), KFbx::eFileCorrupted);
        }
    }
    // At least one binary file must have been checked.
    EXPECT_GT(binaries, 0);
}

TEST_F(KFbxCorpus, SectionAppendedToABigEndianFileIsBigEndian) {
    for (const auto& c : mFiles) {
        // Only FBX 6 binary files with byte 22 set, the big-endian flag, qualify.
        if (c.version >= 7000 || !c.binary || c.bytes[22] == 0) continue;
        std::string path = std::string(NVX_BINARY_DIR) + "/append_be.fbx";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()),
                      std::streamsize(c.bytes.size()));
        }
        int before = 0;
        {
            KFbx f;
            ASSERT_TRUE(f.ProjectOpen(path.c_str())) << c.name;
            before = f.ProjectGetSectionCount();
            ASSERT_TRUE(f.ProjectCloseSection());
            ASSERT_TRUE(f.ProjectCreateSection()) << f.GetError().GetLastErrorDetail();
            f.FieldWriteBegin("Added");
            f.FieldWriteInt(-5);
            f.FieldWriteDouble(2.5);
            f.FieldWriteEnd();
            ASSERT_TRUE(f.ProjectClose());
        }
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(path.c_str()));
        // The appended section adds one to the count, and every older section still opens.
        ASSERT_EQ(f.ProjectGetSectionCount(), before + 1) << c.name;
        for (int s = 0; s < before; ++s) ASSERT_TRUE(f.ProjectOpenSection(s)) << c.name << s;
        ASSERT_TRUE(f.ProjectOpenSection(before)) << f.GetError().GetLastErrorDetail();
        ASSERT_TRUE(f.FieldReadBegin("Added"));
        EXPECT_EQ(f.FieldReadInt(), -5);
        EXPECT_EQ(f.FieldReadDouble(), 2.5);
        // The test stops after the first qualifying file; FAIL below runs only when none
        // qualified.
        return;  // one file shows it
    }
    FAIL() << "no big-endian binary file in the corpus";
}

TEST_F(KFbxCorpus, Fbx7FilesAreRefused) {
    for (const auto& c : mFiles) {
        if (c.version < 7000) continue;
        KFbx f;
        EXPECT_FALSE(f.ProjectOpenMemory(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eFileVersionNotSupportedYet);
        // The detail spells the version as major.minor.revision: 7300 gives "7.3.0".
        std::string expected = "FBX file version " + std::to_string(c.version / 1000) + "." +
                               std::to_string(c.version % 1000 / 100) + "." +
                               std::to_string(c.version % 100) +
                               " is not supported in this product";
        EXPECT_EQ(f.GetError().GetLastErrorDetail(), expected) << c.name;
    }
}

TEST_F(KFbxCorpus, RecodedToTheOtherEncodingAndBackDumpsTheSameTree) {
    for (const auto& c : mFiles) {
        if (c.version >= 7000) continue;
        // The file goes to the other encoding and then back to its own.
        Bytes there = Recode(c.bytes, !c.binary);
        ASSERT_FALSE(there.empty()) << c.name;
        Bytes back = Recode(there, c.binary);
        ASSERT_FALSE(back.empty()) << c.name;
        KFbx a, b, m;
        ASSERT_TRUE(a.ProjectOpenMemory(c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE(m.ProjectOpenMemory(there.data(), there.size()))
            << c.name << ": " << m.GetError().GetLastErrorDetail();
        ASSERT_TRUE(b.ProjectOpenMemory(back.data(), back.size()))
            << c.name << ": " << b.GetError().GetLastErrorDetail();
        // All three trees must dump the same once the preamble lines and raw values are removed.
        std::string original = StableDump(a);
        EXPECT_EQ(StableDump(m), original) << c.name;
        EXPECT_EQ(StableDump(b), original) << c.name;
    }
}

}  // namespace
