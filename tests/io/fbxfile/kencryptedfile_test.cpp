// KEncryptedFile: a chained layer that reads back what it wrote with the right
// password, hides the content on disk, works at any position, and refuses a
// wrong password before decrypting.
#include "io/fbxfile/kencryptedfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string PathOf(const char* name) {
    return std::string(NVX_BINARY_DIR) + "/" + name;
}

TEST(KEncryptedFile, RoundTripAtAnyPositionAndWrongPassword) {
    std::string path = PathOf("encrypted.bin");
    std::vector<uint8_t> plain(10000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 31 + 7);
    {
        KEncryptedFile f(nullptr, false, "pass");
        ASSERT_TRUE(f.Open(path.c_str(), "w+b"));
        ASSERT_EQ(f.Write("HEAD", 4), 4u);  // clear text before the block
        ASSERT_TRUE(f.CreateBlock());
        ASSERT_EQ(f.Write(plain.data(), plain.size()), plain.size());
        // Patch bytes in the middle, as a writer does with record headers.
        ASSERT_TRUE(f.Seek(0, 4 + KEncryptedFile::kBlockSize + 4097));
        ASSERT_EQ(f.Write("XYZ", 3), 3u);
        ASSERT_TRUE(f.Close());
    }
    memcpy(plain.data() + 4097, "XYZ", 3);
    {
        FILE* raw = fopen(path.c_str(), "rb");
        ASSERT_NE(raw, nullptr);
        std::vector<uint8_t> disk(4 + KEncryptedFile::kBlockSize + plain.size());
        ASSERT_EQ(fread(disk.data(), 1, disk.size(), raw), disk.size());
        fclose(raw);
        EXPECT_EQ(memcmp(disk.data(), "HEAD", 4), 0);
        EXPECT_NE(memcmp(disk.data() + 4 + KEncryptedFile::kBlockSize, plain.data(), 64), 0);
    }
    {
        KEncryptedFile f(nullptr, false, "pass");
        ASSERT_TRUE(f.Open(path.c_str(), "rb"));
        ASSERT_TRUE(f.Seek(0, 4));
        ASSERT_TRUE(f.OpenBlock());
        std::vector<uint8_t> back(plain.size());
        ASSERT_EQ(f.Read(back.data(), back.size()), back.size());
        EXPECT_EQ(back, plain);
        // Reads starting at odd positions decrypt the same bytes.
        for (int64_t at : {int64_t(1), int64_t(63), int64_t(64), int64_t(4095), int64_t(9990)}) {
            ASSERT_TRUE(f.Seek(0, f.GetCipherStart() + at));
            uint8_t b[8] = {};
            size_t n = f.Read(b, sizeof b);
            EXPECT_EQ(memcmp(b, plain.data() + at, n), 0) << at;
        }
    }
    KEncryptedFile wrong(nullptr, false, "Pass");
    ASSERT_TRUE(wrong.Open(path.c_str(), "rb"));
    ASSERT_TRUE(wrong.Seek(0, 4));
    EXPECT_FALSE(wrong.OpenBlock());
    EXPECT_FALSE(wrong.IsCipherReady());
}

}  // namespace
