// Binary encoding: record layout, value semantics, footers, sections, hostile
// records, big-endian files and encryption.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "fbxtest_util.h"
#include "io/fbxfile/kfbxinternal.h"

namespace {

// Offset of the first record named `name` (searching the raw bytes).
size_t FindRecord(const Bytes& b, const std::string& name) {
    // FindRecord searches for the record's name-length byte followed by the name; because that
    // byte sits at offset 12 of a record, after the end offset, value count and value-list length,
    // stepping back 12 gives the record start. For example, a match at 112 means a record at 100.
    // A name that also appears inside a value can match first.
    std::string t = Text(b);
    std::string key = std::string(1, char(name.size())) + name;
    size_t at = t.find(key);
    // npos passes through unchanged, so callers test the result against npos before using it as an
    // offset.
    return at == std::string::npos ? at : at - 12;
}

TEST(KFbxBinaryWrite, HeaderRecordsAndStrings) {
    Bytes b = WriteMemory(
        true,
        [](KFbx& f) {
            f.FieldWriteBegin("Empty");
            f.FieldWriteBlockBegin();
            f.FieldWriteI("Child", 5);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
            f.FieldWriteS("Name", "Model::Cube");
        },
        5800);
    // The fixed header is 27 bytes: a 20-byte magic, bytes 20 to 22, then a 4-byte version at
    // offset 23.
    ASSERT_GT(b.size(), 27u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 20), "Kaydara FBX Binary  ");
    EXPECT_EQ(b[20], 0);
    EXPECT_EQ(b[21], 0x1A);
    EXPECT_EQ(b[22], 0);
    // Byte 22 is the byte-order flag; 0 here, and BigEndianFile below sets it.
    EXPECT_EQ(Le32(b, 23), 3000u) << "versions below 6000 carry 3000";
    size_t v = FindRecord(b, "FBXVersion");
    ASSERT_NE(v, std::string::npos);
    // "FBXVersion" is 10 bytes, so the first value's type byte follows the 13-byte record head
    // plus the name, and its 4-byte integer follows at offset 11.
    EXPECT_EQ(b[v + 13 + 10], 'I');
    EXPECT_EQ(Le32(b, v + 13 + 11), 5800u);

    // A field with no values and a block: zero counts, EndOffset past the
    // block's null record.
    size_t e = FindRecord(b, "Empty");
    ASSERT_NE(e, std::string::npos);
    EXPECT_EQ(Le32(b, e + 4), 0u);
    EXPECT_EQ(Le32(b, e + 8), 0u);
    // "Empty" has no values, so its child record starts right after the 13-byte head and the
    // 5-byte name.
    size_t child = e + 13 + 5;
    EXPECT_EQ(Le32(b, child), child + 13 + 5 + 5);
    size_t nullRecord = Le32(b, child);
    // The block of nested records ends with a 13-byte all-zero null record, placed where the last
    // child ends.
    EXPECT_EQ(Bytes(b.begin() + long(nullRecord), b.begin() + long(nullRecord) + 13), Bytes(13, 0));
    // The parent's end offset lies past the null record, so a reader that skips the parent also
    // skips its whole block.
    EXPECT_EQ(Le32(b, e), nullRecord + 13);

    // "Model::Cube" is stored as Cube, 0x00, 0x01, Model.
    size_t n = FindRecord(b, "Name");
    ASSERT_NE(n, std::string::npos);
    EXPECT_EQ(Le32(b, n + 4), 1u);
    // The value-list length of 16 is one type byte, a 4-byte length and the 11 stored characters.
    EXPECT_EQ(Le32(b, n + 8), 16u);
    // "Name" is 4 bytes, so its first value's type byte is at 13 + 4 = 17, the string length at 18
    // and the characters at 22 to 33.
    EXPECT_EQ(b[n + 17], 'S');
    EXPECT_EQ(Le32(b, n + 18), 11u);
    EXPECT_EQ(std::string(b.begin() + long(n) + 22, b.begin() + long(n) + 33),
              std::string("Cube\0\1Model", 11));

    // Reading it back checks the other direction: the version reported is 5800, not the 3000 in
    // the fixed header, and the swapped string comes back as "Model::Cube".
    KFbx f;
    KFbxHeaderRecord h;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size(), &h)) << f.GetError().GetLastErrorDetail();
    EXPECT_EQ(f.GetVersion(), 5800);
    EXPECT_EQ(h.mFileVersion, 5800);
    EXPECT_TRUE(h.mTimeStampPresent);
    EXPECT_STREQ(h.mCreator, KFbx::kCreator);
    EXPECT_STREQ(f.FieldReadS("Name"), "Model::Cube");
    // A field with zero values can still own a block, and the block's children stay reachable.
    ASSERT_TRUE(f.FieldReadBegin("Empty"));
    EXPECT_EQ(f.FieldGetValueCount(), 0);
    ASSERT_TRUE(f.FieldReadBlockBegin());
    EXPECT_EQ(f.FieldReadI("Child"), 5);
}

TEST(KFbxBinaryRead, ValueSemanticsByType) {
    const uint8_t raw[3] = {1, 2, 3};
    // Seven values of mixed types: D, C, I, L, two R values (the second of length 0) and S. The
    // zero-length raw still counts as a value.
    Bytes b = WriteMemory(true, [&](KFbx& f) {
        f.FieldWriteBegin("V");
        f.FieldWriteDouble(1.5);
        f.FieldWriteChar('x');
        f.FieldWriteInt(-2);
        f.FieldWriteInt64(1LL << 40);
        f.FieldWriteRaw(raw, 3);
        f.FieldWriteRaw(raw, 0);
        f.FieldWriteString("a");
        f.FieldWriteEnd();
        f.FieldWriteT("Time", KTime(12345));
    });
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size())) << f.GetError().GetLastErrorDetail();
    ASSERT_TRUE(f.FieldReadBegin("V"));
    EXPECT_EQ(f.FieldGetValueCount(), 7);
    EXPECT_EQ(f.FieldGetValueType(), 'D');
    double d = 1.5;
    int32_t low;
    memcpy(&low, &d, 4);
    // A read of the wrong type still consumes one value: here the first 4 bytes of the stored
    // double come back as an int, and the next value type is then C.
    EXPECT_EQ(f.FieldReadInt(), low) << "low 4 bytes of the double, unconverted";
    EXPECT_EQ(f.FieldGetValueType(), 'C');
    EXPECT_EQ(f.FieldReadDouble(), 0.0) << "not a D or F value";
    EXPECT_EQ(f.FieldReadInt64(), -2) << "an I value widened";
    // The L value read as a char yields 0, which leaves the two raw values next.
    EXPECT_EQ(f.FieldReadChar(), 0) << "not a C value";
    int n = -1;
    const void* p = f.FieldReadRaw(&n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(memcmp(p, raw, 3), 0);
    // A zero-length raw value reads as a null pointer with the length set to 0, not as an empty
    // buffer.
    EXPECT_EQ(f.FieldReadRaw(&n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f.FieldGetRemainingValueCount(), 1);
    EXPECT_STREQ(f.FieldReadString(), "a");
    // Past the last value, the reported type stays that of the last value read, and further reads
    // return 0.
    EXPECT_EQ(f.FieldGetValueType(), 'S') << "past the last value";
    EXPECT_EQ(f.FieldReadInt(), 0);
    f.FieldReadEnd();
    ASSERT_TRUE(f.FieldReadBegin("Time"));
    // KTime values are stored as L ticks, so 12345 round-trips exactly.
    EXPECT_EQ(f.FieldGetValueType(), 'L') << "version 6000 writes ticks";
    EXPECT_EQ(f.FieldReadTime().Get(), 12345);
}

// The leading-run forms stop at the first value of another type, so that a
// caller can convert it its own way; the array forms read on regardless.
TEST(KFbxBinaryRead, LeadingRunsStopAtAnotherType) {
    Bytes b = WriteMemory(true, [](KFbx& f) {
        f.FieldWriteBegin("V");
        for (int v : {1, 2, 3}) f.FieldWriteInt(v);
        f.FieldWriteDouble(4.5);
        f.FieldWriteInt(5);
        f.FieldWriteEnd();
    });
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
    ASSERT_TRUE(f.FieldReadBegin("V"));
    int ints[5] = {};
    EXPECT_EQ(f.FieldReadIntRun(ints, 5), 3);
    double d[2] = {};
    // An int run that starts on a D value returns 0 and leaves the cursor where it was, so the
    // next double run still finds 4.5.
    EXPECT_EQ(f.FieldReadIntRun(ints, 5), 0) << "a D value comes next";
    EXPECT_EQ(f.FieldReadDoubleRun(d, 2), 1);
    EXPECT_EQ(d[0], 4.5);
    EXPECT_EQ(f.FieldReadDoubleRun(d, 2), 0);
    EXPECT_EQ(f.FieldReadIntRun(ints + 3, 2), 1);
    EXPECT_EQ(ints[3], 5);
    EXPECT_EQ(f.FieldGetRemainingValueCount(), 0);
}

TEST(KFbxBinaryWrite, FooterPaddingAndDistances) {
    // Vary the content length so that the footer code ends on every residue
    // modulo 16; the padding is 1..16 bytes, 16 when already aligned.
    bool aligned = false;
    for (int len = 0; len < 16; ++len) {
        Bytes b = WriteMemory(
            true, [len](KFbx& f) { f.FieldWriteS("P", std::string(size_t(len), 'x').c_str()); });
        // Every file ends on a 16-byte boundary, whatever the content length.
        ASSERT_EQ(b.size() % 16, 0u);
        const uint8_t* magic = b.data() + b.size() - 16;
        EXPECT_EQ(memcmp(magic, kFbxFooterMagic, 16), 0);
        // The footer block starts 144 bytes before the end: a 4-byte distance, a 4-byte version,
        // and more bytes ending in the 16-byte magic.
        size_t block = b.size() - 144;
        EXPECT_EQ(Le32(b, block), 0u) << "section 0 has distance 0";
        EXPECT_EQ(Le32(b, block + 4), 6000u);
        // Content ends after P's record and the top-level null record; the code
        // follows, then the padding up to the next multiple of 16.
        size_t rec = FindRecord(b, "P");
        ASSERT_NE(rec, std::string::npos);
        // P's end offset, plus the 13-byte top-level null record, plus the 16-byte footer code,
        // gives the end of the code.
        size_t codeEnd = Le32(b, rec) + 13 + 16;
        // The padding is 16 - codeEnd % 16. For example, codeEnd 160 gives 16 bytes of padding,
        // not 0, and codeEnd 171 gives 5.
        size_t pad = 16 - codeEnd % 16;
        if (codeEnd % 16 == 0) aligned = true;
        EXPECT_EQ(block, codeEnd + pad) << len;
    }
    // Among the 16 lengths at least one must hit the aligned case, or the 16-byte branch went
    // untested.
    EXPECT_TRUE(aligned) << "the 16-byte padding case was met";
}

TEST(KFbxBinarySections, TwoSectionsFindTheirStarts) {
    std::string path = std::string(NVX_BINARY_DIR) + "/two_sections.fbx";
    {
        KFbx f;
        // The arguments select binary output with no encryption; the encryption test passes true
        // as the third argument together with a password.
        ASSERT_TRUE(f.ProjectCreate(path.c_str(), true, false));
        f.FieldWriteI("First", 1);
        // The current section must be closed before a new one can be created.
        ASSERT_TRUE(f.ProjectCloseSection());
        ASSERT_TRUE(f.ProjectCreateSection());
        f.FieldWriteI("Second", 2);
        ASSERT_TRUE(f.ProjectClose());
    }
    {  // append a third section to the file on disk (mode 2)
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(path.c_str()));
        EXPECT_EQ(f.GetMode(), KFbx::eModeReadWrite);
        ASSERT_EQ(f.ProjectGetSectionCount(), 2);
        // Plain field reads go to section 0 after the open.
        EXPECT_EQ(f.FieldReadI("First"), 1);
        ASSERT_TRUE(f.ProjectOpenSection(1));
        EXPECT_EQ(f.FieldReadI("Second"), 2);
        // Once section 1 is current, section 0's fields are out of reach, and the default -1 comes
        // back.
        EXPECT_EQ(f.FieldReadI("First", -1), -1);
        f.FieldReadEnd();
        // The failed lookup left an error, which is cleared so the next check sees only its own
        // result.
        f.GetError().ClearLastError();
        // A section can only be created when none is current.
        EXPECT_FALSE(f.ProjectCreateSection());
    }
    // The file is checked again as raw bytes: the failed section creation above must not have
    // added a third section.
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    Bytes b(size_t(std::filesystem::file_size(path)));
    ASSERT_EQ(fread(b.data(), 1, b.size(), fp), b.size());
    fclose(fp);
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
    ASSERT_EQ(f.ProjectGetSectionCount(), 2);
    // The last footer's distance leads back to the second section's start.
    size_t block = b.size() - 144;
    uint32_t dist = Le32(b, block);
    // The footer's distance counts back from the footer block to the start of its section.
    size_t start = block - dist;
    // A section opens with a record whose name length byte, at offset 12, is 6.
    EXPECT_EQ(b[start + 12], 6) << "a record named FileId starts the section";
    EXPECT_EQ(std::string(b.begin() + long(start) + 13, b.begin() + long(start) + 19), "FileId");
    EXPECT_EQ(f.ProjectGetSectionVersion(1), 6000);
    // Section versions are indexed like ProjectOpenSection, and an index past the last section
    // yields 0.
    EXPECT_EQ(f.ProjectGetSectionVersion(2), 0);
    EXPECT_FALSE(f.ProjectOpenSection(2));
    EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eSectionDoesNotExist);
    EXPECT_STREQ(f.GetError().GetLastErrorString(), "Section does not exist");
}

TEST(KFbxBinarySections, AppendToAFileOpenedForReadingAndWriting) {
    std::string path = std::string(NVX_BINARY_DIR) + "/append.fbx";
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectCreate(path.c_str(), true, false));
        f.FieldWriteI("First", 1);
    }
    auto before = std::filesystem::file_size(path);
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(path.c_str()));
        ASSERT_TRUE(f.ProjectClose());
    }
    EXPECT_EQ(std::filesystem::file_size(path), before) << "reading never changes the file";
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(path.c_str()));
        // After an open, section 0 is current.
        ASSERT_EQ(f.ProjectGetCurrentSection(), 0);
        EXPECT_FALSE(f.ProjectCreateSection()) << "section 0 is current";
        f.GetError().ClearLastError();
        ASSERT_TRUE(f.ProjectCloseSection());
        // On a file opened from disk, closing section 0 is what allows a new section to be
        // appended.
        ASSERT_TRUE(f.ProjectCreateSection()) << f.GetError().GetLastErrorDetail();
        f.FieldWriteI("Appended", 2);
        ASSERT_TRUE(f.ProjectClose());
    }
    KFbx f;
    ASSERT_TRUE(f.ProjectOpen(path.c_str()));
    ASSERT_EQ(f.ProjectGetSectionCount(), 2);
    EXPECT_EQ(f.FieldReadI("First"), 1);
    ASSERT_TRUE(f.ProjectOpenSection(1)) << f.GetError().GetLastErrorDetail();
    EXPECT_EQ(f.FieldReadI("Appended"), 2);
}

// Big-endian file built by hand: header byte 22 set, every number swapped.
Bytes BigEndianFile() {
    Bytes b;
    // put32 and put64 store the most significant byte first, the reverse of the little-endian
    // records WriteMemory produces.
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put64 = [&](uint64_t v) {
        for (int i = 7; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
    };
    // Upper-case magic checks that the header comparison ignores case.
    const char* magic = "KAYDARA FBX BINARY  ";  // case does not matter
    b.insert(b.end(), magic, magic + 20);
    b.push_back(0);
    b.push_back(0x1A);
    // Byte 22 set to 1 marks the file as big-endian.
    b.push_back(1);
    put32(6000);
    // Record "V": I 7, D 2.5, L -3, S "ab"
    size_t start = b.size();
    // The end offset is written as 0 and patched once the record's length is known.
    put32(0);
    put32(4);
    put32(5 + 9 + 9 + 7);
    b.push_back(1);
    b.push_back('V');
    b.push_back('I');
    put32(7);
    b.push_back('D');
    double d = 2.5;
    uint64_t bits;
    memcpy(&bits, &d, 8);
    put64(bits);
    b.push_back('L');
    put64(uint64_t(-3));
    b.push_back('S');
    put32(2);
    b.push_back('a');
    b.push_back('b');
    uint32_t end = uint32_t(b.size());
    // The end offset is written back big-endian into the first 4 bytes of the record.
    for (int i = 0; i < 4; ++i) b[start + size_t(i)] = uint8_t(end >> (8 * (3 - i)));
    // The top-level 13-byte null record ends the content; the file has no footer.
    b.insert(b.end(), 13, 0);
    return b;
}

TEST(KFbxBinaryRead, BigEndianFile) {
    Bytes b = BigEndianFile();
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size())) << f.GetError().GetLastErrorDetail();
    EXPECT_TRUE(f.IsBinary());
    EXPECT_TRUE(f.IsBigEndian());
    ASSERT_TRUE(f.FieldReadBegin("V"));
    EXPECT_EQ(f.FieldReadInt(), 7);
    EXPECT_EQ(f.FieldReadDouble(), 2.5);
    EXPECT_EQ(f.FieldReadInt64(), -3);
    EXPECT_STREQ(f.FieldReadString(), "ab");
}

TEST(KFbxBinarySections, EmbeddedFileAppendedToABigEndianFileKeepsItsLength) {
    std::string dir = std::string(NVX_BINARY_DIR) + "/bigendian";
    std::filesystem::create_directories(dir);
    // The file and the embedded media are written into their own folder.
    std::string path = dir + "/big.fbx", media = dir + "/media.bin";
    Bytes b = BigEndianFile();
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(b.data(), 1, b.size(), fp);
    fclose(fp);
    fp = fopen(media.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite("0123456789", 1, 10, fp);
    fclose(fp);
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(path.c_str()));
        // Section 0 of the hand-built file is closed so that a new section can be appended.
        ASSERT_TRUE(f.ProjectCloseSection());
        ASSERT_TRUE(f.ProjectCreateSection()) << f.GetError().GetLastErrorDetail();
        f.FieldWriteBegin("Media");
        // The embedded file's 10 bytes become the value of the Media field in the appended
        // section.
        ASSERT_TRUE(f.FieldWriteEmbeddedFile(media.c_str()));
        f.FieldWriteEnd();
        ASSERT_TRUE(f.ProjectClose()) << f.GetError().GetLastErrorDetail();
    }
    KFbx f;
    ASSERT_TRUE(f.ProjectOpen(path.c_str()));
    // The file stays big-endian, and the embedded value's length reads back as 10, so the length
    // was written in the file's byte order.
    EXPECT_TRUE(f.IsBigEndian());
    ASSERT_TRUE(f.ProjectOpenSection(1)) << f.GetError().GetLastErrorDetail();
    ASSERT_TRUE(f.FieldReadBegin("Media"));
    size_t n = 0;
    const void* p = f.FieldReadRaw(&n);
    ASSERT_EQ(n, 10u);
    EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
}

// A small valid file with a nested block, patched into hostile variants.
struct Hostile {
    const char* what;
    std::function<void(Bytes&)> patch;
    const char* detail;
};

TEST(KFbxBinaryRead, HostileRecordsEndInCorruption) {
    Bytes good = WriteMemory(true, [](KFbx& f) {
        f.FieldWriteBegin("Outer");
        f.FieldWriteInt(1);
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Inner");
        f.FieldWriteString("abc");
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
    size_t outer = FindRecord(good, "Outer");
    size_t inner = FindRecord(good, "Inner");
    ASSERT_NE(outer, std::string::npos);
    // set32 writes in host byte order, as a plain memcpy, over the bytes of a file written by
    // WriteMemory.
    auto set32 = [](Bytes& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); };
    const Hostile cases[] = {
        {"end offset backwards", [&](Bytes& b) { set32(b, outer, uint32_t(outer)); },
         "points backwards"},
        {"end offset outside the file", [&](Bytes& b) { set32(b, outer, 0x7FFFFFF0); },
         "outside its block"},
        {"child outside its parent", [&](Bytes& b) { set32(b, inner, Le32(b, outer) + 1); },
         "outside its block"},
        {"value list past the record", [&](Bytes& b) { set32(b, inner + 8, 0x10000000); },
         "past the record end"},
        {"string length past the values", [&](Bytes& b) { set32(b, inner + 19, 0xFFFFFF00); },
         "past the end of the record"},
        {"unknown type byte", [&](Bytes& b) { b[inner + 18] = 'Z'; }, "Unknown value type"},
        {"header extension end offset backwards", [&](Bytes& b) { set32(b, 27, 5); },
         "points backwards"},
        {"truncated", [&](Bytes& b) { b.resize(inner + 20); }, "outside its block"},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        c.patch(b);
        KFbx f;
        bool ok = f.ProjectOpenMemory(b.data(), b.size());
        // Outer itself may parse, with the damage only inside its block. The open then succeeds,
        // and the dump must fail when it enters the block.
        if (ok) {  // damage inside a block shows when the block is entered
            std::string dump = DumpText(f);
            EXPECT_NE(dump.find("<dump failed>"), std::string::npos) << c.what;
        }
        // Both paths, a failed open or a failed dump, must end in eFileCorrupted with the expected
        // detail.
        EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eFileCorrupted) << c.what;
        EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), c.detail), nullptr)
            << c.what << ": " << f.GetError().GetLastErrorDetail();
    }
    // Every truncation and every single-byte change ends cleanly (no crash
    // under the sanitizers), in an error or a readable tree.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes b(good.begin(), good.begin() + long(n));
        KFbx f;
        if (f.ProjectOpenMemory(b.data(), b.size())) DumpText(f);
        Bytes m = good;
        // XOR with 0xA5 changes every bit pattern of the byte, so each position really differs
        // from the good file.
        m[n] ^= 0xA5;
        if (f.ProjectOpenMemory(m.data(), m.size())) DumpText(f);
    }
}

TEST(KFbxBinaryRead, NestingLimit) {
    for (int depth : {KFbx::kMaxNesting, KFbx::kMaxNesting + 1}) {
        Bytes b = WriteMemory(true, [depth](KFbx& f) {
            // The writer stops at kMaxNesting levels even when depth is larger, so both passes
            // build a tree within the limit, and it must dump without failure.
            for (int d = 0; d < depth && d < KFbx::kMaxNesting; ++d) {
                f.FieldWriteBegin("A");
                f.FieldWriteBlockBegin();
            }
            f.FieldWriteI("Leaf", 1);
            for (int d = 0; d < depth && d < KFbx::kMaxNesting; ++d) {
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
        });
        ASSERT_FALSE(b.empty());
        KFbx f;
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        EXPECT_EQ(DumpText(f).find("<dump failed>"), std::string::npos);
    }
    KFbx w;
    ASSERT_TRUE(w.ProjectCreateMemory(true, false));
    // One level more than kMaxNesting: the writer itself must refuse it with eInvalidData.
    for (int d = 0; d <= KFbx::kMaxNesting; ++d) {
        w.FieldWriteBegin("A");
        w.FieldWriteBlockBegin();
    }
    EXPECT_EQ(w.GetError().GetLastErrorID(), KFbx::eInvalidData);
}

TEST(KFbxEncryption, PasswordRoundTripAndChecks) {
    Bytes b = WriteMemory(
        true, [](KFbx& f) { f.FieldWriteS("Secret", "Model::Hidden"); }, 6000, "open sesame");
    ASSERT_FALSE(b.empty());
    // The name part "Hidden" must not show anywhere in the raw bytes.
    EXPECT_EQ(Text(b).find("Hidden"), std::string::npos) << "content is encrypted";
    {
        KFbx f;
        f.SetPassword("open sesame");
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size())) << f.GetError().GetLastErrorDetail();
        EXPECT_TRUE(f.IsEncrypted());
        EXPECT_STREQ(f.FieldReadS("Secret"), "Model::Hidden");
    }
    {
        KFbx f;
        f.SetPassword("wrong");
        EXPECT_FALSE(f.ProjectOpenMemory(b.data(), b.size()));
        EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eInvalidData);
        EXPECT_STREQ(f.GetError().GetLastErrorDetail(), "Wrong password for (memory)");
        // A fresh KFbx with no password set also fails to open the file.
        EXPECT_FALSE(KFbx().ProjectOpenMemory(b.data(), b.size()));
    }
    {  // the same through a file on disk, with a large patched record
        std::string path = std::string(NVX_BINARY_DIR) + "/encrypted.fbx";
        KFbx w;
        w.SetPassword("open sesame");
        ASSERT_TRUE(w.ProjectCreate(path.c_str(), true, true));
        w.FieldWriteBegin("Big");
        w.FieldWriteBlockBegin();
        // 300000 nested records produce a file much larger than the memory cases above.
        for (int i = 0; i < 300000; ++i) w.FieldWriteD("V", i * 0.5);
        w.FieldWriteBlockEnd();
        w.FieldWriteEnd();
        ASSERT_TRUE(w.ProjectClose()) << w.GetError().GetLastErrorDetail();
        KFbx r;
        r.SetPassword("open sesame");
        ASSERT_TRUE(r.ProjectOpen(path.c_str())) << r.GetError().GetLastErrorDetail();
        ASSERT_TRUE(r.FieldReadBegin("Big") && r.FieldReadBlockBegin());
        EXPECT_EQ(r.FieldGetInstanceCount("V"), 300000);
        // The second argument picks the instance, so 299999 is the last V.
        ASSERT_TRUE(r.FieldReadBegin("V", 299999));
        EXPECT_EQ(r.FieldReadDouble(), 299999 * 0.5);
    }
    Bytes tampered = b;
    // One flipped bit in the middle of the file is caught by the CRC check before any password
    // test.
    tampered[tampered.size() / 2] ^= 1;
    KFbx f;
    f.SetPassword("open sesame");
    EXPECT_FALSE(f.ProjectOpenMemory(tampered.data(), tampered.size()));
    EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eCrcCheckFailed);
    EXPECT_STREQ(f.GetError().GetLastErrorString(), "CRC check failed");
}

TEST(KFbxEmbeddedFile, CopiedAndExtractedInsideTheFbmFolder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(NVX_BINARY_DIR) / "embed";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string src = (dir / "tex.bin").string();
    Bytes content(1300000);
    // The content is a repeating byte pattern, i * 7 truncated to 8 bytes, so a misplaced chunk
    // would be seen.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7);
    FILE* fp = fopen(src.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), fp);
    fclose(fp);
    std::string fbx = (dir / "scene.fbx").string();
    {
        KFbx f;
        ASSERT_TRUE(f.ProjectCreate(fbx.c_str(), true, false));
        f.FieldWriteBegin("Content");
        ASSERT_TRUE(f.FieldWriteEmbeddedFile(src.c_str()));
        f.FieldWriteEnd();
        ASSERT_TRUE(f.ProjectClose());
    }
    // Each name maps to the file written inside scene.fbm, or to null when it is refused.
    const struct {
        const char* name;
        const char* written;  // null: refused
    } cases[] = {{"tex.png", "tex.png"}, {"../../evil.png", "evil.png"},
                 {"/etc/evil", "evil"},  {"C:\\dir\\win.png", "win.png"},
                 {"..", nullptr},        {"", nullptr},
                 {"dir/..", nullptr},    {"dir/", nullptr}};
    for (const auto& c : cases) {
        KFbx f;
        ASSERT_TRUE(f.ProjectOpen(fbx.c_str()));
        ASSERT_TRUE(f.FieldReadBegin("Content"));
        char out[2048] = {};
        bool ok = f.FieldReadEmbeddedFile(c.name, out, sizeof out);
        ASSERT_EQ(ok, c.written != nullptr) << c.name;
        if (!ok) continue;
        // The extracted copy lands in the folder named after the .fbx with the .fbm extension,
        // beside it.
        EXPECT_EQ(fs::path(out), dir / "scene.fbm" / c.written);
        EXPECT_EQ(fs::file_size(out), content.size());
    }
    // The "../../evil.png" case must not have written anything above the test folder.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil.png"));
}

}  // namespace
