/*
 * Checks the INI-style configuration reader. A text buffer or file is parsed once, and then
 * GetValue looks up a value by section and key, returning null when either is absent. The cases
 * fix these rules: comment and garbage lines are skipped, names and values are trimmed, the first
 * of two duplicate keys wins, names are case-sensitive, and a line splits at its first '='. They
 * also check that binary input does no harm. The last test writes @Application.txt into a scratch
 * folder, changes into it and reads a setting through KGetApplicationSetting. The results are kept
 * in local flags until the old working folder is restored, so an early assertion cannot leave the
 * test in the wrong folder.
 */
#include "base/kconfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One lookup expectation; section "" addresses keys that appear before any section header.
struct ConfigCase {
    const char* section;
    const char* key;
    const char* value;  // null: absent
};

TEST(KConfigFile, SectionsKeysAndValues) {
    // The text mixes CRLF and LF endings, both comment markers, padding around names and values, a
    // duplicate key and a line without '='. It also has a header with inner spaces, an unclosed
    // header and a last line with no newline.
    const char text[] =
        "; comment\n"
        "TopLevel=1\n"
        "[NumericField]\r\n"
        "  Decimal = 4  \r\n"
        "Decimal=9\n"
        "# another comment\n"
        "garbage line\n"
        "Empty=\n"
        "[ Other ]\n"
        "Decimal=7\n"
        "a=b=c\n"
        "[Broken\n"
        "Last=x";
    KConfigFile config;
    ASSERT_TRUE(config.Parse(text, strlen(text)));
    // The expectations trace the text. Decimal keeps the first value 4 although 9 follows, '[
    // Other ]' is trimmed to Other, and 'a=b=c' splits at the first '='. Last lands in Other
    // because '[Broken' opens no new section.
    const ConfigCase cases[] = {
        {"", "TopLevel", "1"},
        {"NumericField", "Decimal", "4"},
        {"NumericField", "Empty", ""},
        {"Other", "Decimal", "7"},
        {"Other", "a", "b=c"},
        {"Other", "Last", "x"},
        {"numericfield", "Decimal", nullptr},
        {"NumericField", "decimal", nullptr},
        {"NumericField", "garbage line", nullptr},
        {"Missing", "Decimal", nullptr},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key);
        const char* v = config.GetValue(c.section, c.key);
        if (c.value)
            EXPECT_STREQ(v, c.value);
        else
            EXPECT_EQ(v, nullptr);
    }
    // A null section name yields null; it does not match the top-level "" section.
    EXPECT_EQ(config.GetValue(nullptr, "a"), nullptr);
}

TEST(KConfigFile, LoadFromFileAndMissingFile) {
    std::string path = std::string(NVX_BINARY_DIR) + "/kconfig_test.ini";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[S]\nk = v\n", f);
    fclose(f);
    KConfigFile config;
    ASSERT_TRUE(config.Load(path.c_str()));
    EXPECT_STREQ(config.GetValue("S", "k"), "v");
    // A failed Load also drops what the earlier Load held, so the key from the first file is no
    // longer found.
    EXPECT_FALSE(config.Load((path + ".missing").c_str()));
    EXPECT_EQ(config.GetValue("S", "k"), nullptr);
    EXPECT_FALSE(config.Load(nullptr));
    remove(path.c_str());
}

TEST(KConfigFile, BinaryInputIsHarmless) {
    // The input holds embedded NUL bytes, an empty section name, empty keys, high bytes and an
    // unclosed header. Because sizeof counts the terminator, the parser also sees a trailing zero
    // byte.
    const char text[] = "[\0\0]\n=\0=\n\xff\xfe=\x01\n[x";
    KConfigFile config;
    EXPECT_TRUE(config.Parse(text, sizeof(text)));
    // The unclosed '[x' at the end must not leave an empty key under section x.
    EXPECT_EQ(config.GetValue("x", ""), nullptr);
}

TEST(KConfigFile, ApplicationSettingsFromTheCurrentFolder) {
    char buffer[16];
    // Nothing next to the test program, nor (yet) in the current folder.
    ASSERT_FALSE(KGetApplicationSetting("NumericField", "Decimal", buffer, sizeof(buffer)));
    std::string dir = std::string(NVX_BINARY_DIR) + "/kconfig_cwd";
    mkdir(dir.c_str(), 0755);
    FILE* f = fopen((dir + "/@Application.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[NumericField]\nDecimal=5\n", f);
    fclose(f);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    bool found = KGetApplicationSetting("NumericField", "Decimal", buffer, sizeof(buffer));
    // This lookup writes into the upper half of the same buffer, so the "5" from the first lookup
    // stays readable in the lower half.
    bool missing = KGetApplicationSetting("NumericField", "Other", buffer + 8, 8);
    EXPECT_EQ(chdir(previous), 0);
    remove((dir + "/@Application.txt").c_str());
    rmdir(dir.c_str());
    EXPECT_TRUE(found);
    EXPECT_STREQ(buffer, "5");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(KGetApplicationSetting("NumericField", "Decimal", nullptr, 4));
}

}  // namespace
