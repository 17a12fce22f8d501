// ASCII encoding: layout of written text, parsing of real-world variations,
// value conversions and header detection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "fbxtest_util.h"
#include "io/fbxfile/kfbxinternal.h"

namespace {

// Text written after the section preamble ("Creator" line).
std::string Body(const Bytes& file) {
    std::string t = Text(file);
    std::string mark = std::string("Creator: \"") + KFbx::kCreator + "\"\n";
    size_t at = t.rfind(mark);
    // When the mark is missing the whole text comes back, so a layout comparison then fails
    // showing the entire file instead of a cut piece. rfind takes the last creator line, so the
    // body starts right after the preamble's own copy of it.
    return at == std::string::npos ? t : t.substr(at + mark.size());
}

// KFbxFormatDouble must give byte for byte what snprintf "%.15g" gives. The inputs are hand-picked
// edge values, a sweep over decimal exponents and random values. ASSERT stops at the first
// mismatch and reports the reference text.
TEST(KFbxNumberText, DoubleMatchesPrintfG15) {
    std::vector<double> values = {
        0.0, -0.0, 1.0, 0.1, 1e15, 1e16, 123456789012345678.0, 1e-5, 1e-4, 3.94725830119569e-05,
        1e-310, 5e-324, 1.7976931348623157e308, -2.5, 100.0, 0.000123456789012345, 1e21, 1.0 / 3.0,
        // Exact halves at the 16th digit: ties to even.
        100000000000000.5, 100000000000001.5, 1234567890123.125, 1234567890123.375,
        999999999999999.5,
        // The decade boundaries of the integer path.
        9.999999999999995e-14, 1e-13, 999999999999999.4, 99999999999999.95};
    // Exponents run from -330 to 310. At the low end the products underflow to subnormals and
    // zero, and at the high end they overflow to infinity, so both signs of zero and infinity are
    // formatted too.
    for (int e = -330; e <= 310; ++e)
        for (double m : {1.0, 1.5, 9.99, 123456789012345.0, 999999999999999.0, 1234567890123456.0})
            for (double sign : {1.0, -1.0}) values.push_back(sign * m * std::pow(10.0, e));
    // A fixed seed gives the same values on every run, so a failure reproduces.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        // Random bit patterns are reinterpreted as doubles. d == d is false only for NaN, so NaNs
        // are dropped while infinities and subnormals stay in.
        memcpy(&d, &bits, 8);
        if (d == d) values.push_back(d);
        // These are multiples of 1/1024 within about ±977: exact binary fractions with short
        // decimal expansions.
        values.push_back(double(int64_t(rng() % 2000000) - 1000000) / 1024.0);
        // 16- and 17-digit values, where the digits past the 15th are rounded.
        values.push_back(std::ldexp(double(rng() >> 11), -53) * 2000.0 - 1000.0);
        values.push_back(std::sin(i * 0.001) * 100.0 + (i % 97) / 7.0);
        // This is 1 minus k·2^-52 for k in 0..63. Most of these round up to "1" at 15 digits,
        // which tests the carry through every digit.
        values.push_back(1.0 - std::ldexp(double(rng() % 64), -52));  // 0.9999999999999999...
        // The offsets of up to ±32·2^-36 straddle the point where rounding to 15 digits carries
        // 99999.99999999... over into 100000.
        values.push_back(99999.99999999995 + std::ldexp(double(rng() % 64) - 32, -36));
        // Every binary exponent of the integer path and around it.
        values.push_back(std::ldexp(double(rng() >> 11), int(rng() % 110) - 110));
    }
    for (double v : values) {
        char mine[32], ref[64];
        int n = KFbxFormatDouble(v, mine);
        snprintf(ref, sizeof ref, "%.15g", v);
        ASSERT_EQ(std::string(mine, size_t(n)), ref) << "value bits differ for " << ref;
    }
}

// KFbxFormatInt must equal printf "%lld" for the extremes and for every digit count around each
// power of ten.
TEST(KFbxNumberText, IntMatchesPrintf) {
    std::vector<int64_t> values = {INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX};
    // p takes the values 1, 10, 100 and so on. The loop breaks once p exceeds INT64_MAX/10, so
    // p*10 never overflows; the last p handled is 10^18, whose p+1 still fits.
    for (int64_t p = 1;; p *= 10) {  // every digit count
        for (int64_t v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
        if (p > INT64_MAX / 10) break;
    }
    for (int64_t v : values) {
        char mine[32], ref[32];
        int n = KFbxFormatInt(v, mine);
        snprintf(ref, sizeof ref, "%lld", (long long)v);
        EXPECT_EQ(std::string(mine, size_t(n)), ref);
    }
}

// The expected text pins the layout. A field with only a block gets "Name:  {" with two blanks.
// Each nesting level indents four spaces. An empty comment writes an indented blank line. Names
// holding a blank or colon are quoted, and quote characters inside names are dropped. Numbers and
// chars follow a bare comma, while strings follow ", ".
TEST(KFbxAsciiWrite, LayoutOfFieldsBlocksAndComments) {
    Bytes b = WriteMemory(false, [](KFbx& f) {
        f.FieldWriteBegin("Objects");
        f.FieldWriteBlockBegin();
        f.FieldWriteI("FBXHeaderVersion", 1003);
        f.FieldWriteBegin("Model");
        f.FieldWriteString("Model::Cube");
        f.FieldWriteString("Mesh");
        f.FieldWriteBlockBegin();
        f.FieldWriteComment("inner");
        f.FieldWriteComment("");
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteI("a b", 1);
        f.FieldWriteI("x:y", 2);
        f.FieldWriteI("\"open", 3);
        f.FieldWriteI("close\"", 4);
        f.FieldWriteBegin("Mixed");
        f.FieldWriteInt(-7);
        f.FieldWriteInt64(-9000000000LL);
        f.FieldWriteDouble(0.5);
        f.FieldWriteChar('Y');
        f.FieldWriteString("s");
        f.FieldWriteString("");
        f.FieldWriteEnd();
    });
    // Body cuts off the header and preamble, so only the fields written by the lambda are
    // compared.
    EXPECT_EQ(Body(b),
              "Objects:  {\n"
              "    FBXHeaderVersion: 1003\n"
              "    Model: \"Model::Cube\", \"Mesh\" {\n"
              "        ;inner\n"
              "        \n"
              "    }\n"
              "}\n"
              "\"a b\": 1\n"
              "\"x:y\": 2\n"
              "\"open\": 3\n"
              "\"close\": 4\n"
              "Mixed: -7,-9000000000,0.5,Y, \"s\", \"\"\n");
}

// An empty body still writes the first line and the header extension. Version 5800 shows as
// "5.8.0" in the first line and as 5800 in FBXVersion.
TEST(KFbxAsciiWrite, HeaderAndPreamble) {
    std::string t = Text(WriteMemory(
        false, [](KFbx&) {}, 5800));
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(t.rfind("; FBX 5.8.0 project file\n", 0), 0u);
    EXPECT_NE(t.find("\nFBXHeaderExtension:  {\n    FBXHeaderVersion: 1003\n    FBXVersion: 5800\n"
                     "    CreationTimeStamp:  {\n        Version: 1000\n"),
              std::string::npos);
    // No password was given, so no encryption entry may appear.
    EXPECT_EQ(t.find("EncryptionType"), std::string::npos);
    EXPECT_NE(t.find("    Creator: \"FBX SDK/FBX Korvane build 20051230\"\n    OtherFlags:  {\n"
                     "        FlagPLE: 0\n    }\n}\nCreationTime: \""),
              std::string::npos);
}

TEST(KFbxAsciiWrite, LongListsWrapWithContinuationIndent) {
    // At depth d the continuation indent is d*d+4; a line wraps before the value
    // that follows the one taking the counter past 120.
    for (int depth : {0, 1, 2, 3}) {
        Bytes b = WriteMemory(false, [depth](KFbx& f) {
            for (int d = 0; d < depth; ++d) {
                f.FieldWriteBegin("B");
                f.FieldWriteBlockBegin();
            }
            f.FieldWriteBegin("Vertices");
            for (int i = 0; i < 100; ++i) f.FieldWriteDouble(1234.5 + i);
            f.FieldWriteEnd();
            for (int d = 0; d < depth; ++d) {
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
        });
        std::string body = Body(b);
        // For example, depth 2 gives an indent of 8 blanks and depth 0 gives 4.
        int w = depth * depth + 4;
        // A wrapped line puts its comma at the start of the continuation, after the indent.
        std::string cont = "\n" + std::string(size_t(w), ' ') + ",";
        size_t first = body.find("Vertices: ");
        ASSERT_NE(first, std::string::npos);
        size_t wrap = body.find(cont, first);
        ASSERT_NE(wrap, std::string::npos) << depth;
        // First line: counter starts at w, each value "1234.5" (6) + comma.
        std::string line = body.substr(first, wrap - first);
        // This replays the writer's counter. The first value adds 6 and each later one adds 7 with
        // its comma. At depth 0 the counter goes 4, 10, 17 … 115, 122, so the first line holds 17
        // values. Every value 1234.5 through 1333.5 is six characters.
        int counter = w, values = 0;
        while (counter <= 120) counter += (values++ ? 7 : 6);
        EXPECT_EQ(
            line, "Vertices: " +
                      [&] {
                          std::string s;
                          for (int i = 0; i < values; ++i) {
                              char v[32];
                              snprintf(v, sizeof v, "%s%.15g", i ? "," : "", 1234.5 + i);
                              s += v;
                          }
                          return s;
                      }())
            << depth;
        // The last line must not be followed by a line of indentation only.
        EXPECT_EQ(body.find(std::string(size_t(w), ' ') + "\n"), std::string::npos)
            << "no line of blanks after the last value";
        // Each depth is read back: all 100 values must survive the wrapping exactly.
        KFbx r;
        ASSERT_TRUE(r.ProjectOpenMemory(b.data(), b.size()));
        for (int d = 0; d < depth; ++d)
            ASSERT_TRUE(r.FieldReadBegin("B") && r.FieldReadBlockBegin());
        ASSERT_TRUE(r.FieldReadBegin("Vertices"));
        ASSERT_EQ(r.FieldGetValueCount(), 100);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(r.FieldReadDouble(), 1234.5 + i);
    }
}

// Parsing of text as real files have it.
TEST(KFbxAsciiRead, RealWorldVariations) {
    // The text mixes CRLF line ends, tabs, comment lines and names with blanks or quoted colons.
    // It also has a trailing comma before a wrap, a comment inside a value list, blank and tab
    // separators, strings holding commas or braces, and subnormals. Ints carry trailing junk, a
    // closing brace sits inside quotes, an unknown nested block appears, and the last line has no
    // newline.
    const char* text =
        "; FBX 6.1.0 project file\r\n"
        "; comment line\r\n"
        "\tFBXHeaderExtension:  {\r\n"
        "\t\tFBXHeaderVersion: 1003\r\n"
        "\t\tFBXVersion: 6100\r\n"
        "\t}\r\n"
        "Name With Blanks: 5\r\n"
        "\"Quoted: Name\": \"v\"\r\n"
        "List: 1,2,\r\n"
        "  ;comment inside the values\r\n"
        "    ,3   4\t5\r\n"
        "Strings: \"a,b\", \"\", \"{not a block}\"\r\n"
        "Tiny: 1e-310,-1e-320,2.2250738585072014e-308\r\n"
        "Ints: 12abc, -7, +3, x\r\n"
        "Flag: Y\r\n"
        "Model: \"Model::A\" {\r\n"
        "  \t Inner: 1 {\r\n   Deep: \"}\" \r\n }\r\n"
        "}\r\n"
        "Model: \"Model::B\"\r\n"
        "Unknown:  {\n  Anything: {\n  }\n}\n"
        "Last: 1";
    KFbx f;
    KFbxHeaderRecord h;
    // On failure the error detail is printed, which names what the parser rejected.
    ASSERT_TRUE(f.ProjectOpenMemory(text, strlen(text), &h)) << f.GetError().GetLastErrorDetail();
    EXPECT_EQ(f.GetVersion(), 6100);
    EXPECT_FALSE(f.IsBinary());
    EXPECT_EQ(f.FieldReadI("Name With Blanks"), 5);
    EXPECT_STREQ(f.FieldReadS("Quoted: Name"), "v");
    ASSERT_TRUE(f.FieldReadBegin("List"));
    // "3   4\t5" shows that blanks and tabs separate values like commas. The comment line and the
    // trailing comma add none, so the list has five values.
    EXPECT_EQ(f.FieldGetValueCount(), 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(f.FieldReadInt(), i);
    // Reads past the last value give 0 and an empty string, not an error.
    EXPECT_EQ(f.FieldReadInt(), 0) << "past the last value";
    EXPECT_STREQ(f.FieldReadString(), "");
    f.FieldReadEnd();
    ASSERT_TRUE(f.FieldReadBegin("Strings"));
    EXPECT_EQ(f.FieldGetValueType(), 'S');
    EXPECT_STREQ(f.FieldReadString(), "a,b");
    EXPECT_STREQ(f.FieldReadString(), "");
    EXPECT_STREQ(f.FieldReadString(), "{not a block}");
    f.FieldReadEnd();
    ASSERT_TRUE(f.FieldReadBegin("Tiny"));
    // The subnormal texts compare equal to zero; -0.0 also equals 0.0. The smallest normal value
    // is kept exactly.
    EXPECT_EQ(f.FieldReadDouble(), 0.0);
    EXPECT_EQ(f.FieldReadDouble(), 0.0);
    EXPECT_EQ(f.FieldReadDouble(), 2.2250738585072014e-308);
    f.FieldReadEnd();
    ASSERT_TRUE(f.FieldReadBegin("Ints"));
    // "12abc" reads its leading digits as 12, "+3" reads as 3, and "x" reads as 0.
    EXPECT_EQ(f.FieldReadInt(), 12);
    EXPECT_EQ(f.FieldReadInt(), -7);
    EXPECT_EQ(f.FieldReadInt64(), 3);
    EXPECT_EQ(f.FieldReadInt(), 0);
    f.FieldReadEnd();
    EXPECT_EQ(f.FieldReadC("Flag"), 'Y');
    // Both Model fields count, even though only the first has a block.
    EXPECT_EQ(f.FieldGetInstanceCount("Model"), 2);
    ASSERT_TRUE(f.FieldReadBegin("Model"));
    EXPECT_STREQ(f.FieldReadString(), "Model::A");
    ASSERT_TRUE(f.FieldReadBlockBegin());
    ASSERT_TRUE(f.FieldReadBegin("Inner"));
    EXPECT_EQ(f.FieldReadInt(), 1);
    ASSERT_TRUE(f.FieldReadBlockBegin());
    // The brace inside quotes is a string value and does not close the block.
    EXPECT_STREQ(f.FieldReadS("Deep"), "}");
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    ASSERT_TRUE(f.FieldReadBegin("Model"));
    EXPECT_STREQ(f.FieldReadString(), "Model::B");
    // Model::B has no block, so entering one fails.
    EXPECT_FALSE(f.FieldReadBlockBegin());
    f.FieldReadEnd();
    // Both instances have been read, so a third begin fails.
    EXPECT_FALSE(f.FieldReadBegin("Model"));
    EXPECT_EQ(f.FieldReadI("Last"), 1);
    // Absent fields give the caller's default, and FieldReadDn copies the default array.
    EXPECT_EQ(f.FieldReadI("Absent", 42), 42);
    double def[3] = {1, 2, 3}, out[3];
    f.FieldReadDn("Absent", out, def, 3);
    EXPECT_EQ(out[2], 3.0);
    // None of the tolerated variations sets an error.
    EXPECT_FALSE(f.GetError().HasError());
}

struct RunTailCase {
    const char* tail;  // text after a run of plain numbers of field A
    int extra;         // values it adds to A
    const char* next;  // the field that follows, with the single value 6
};

// Long runs of plain numbers are counted and converted in bulk; whatever
// interrupts a run, at any offset, must read as the value-by-value path does.
TEST(KFbxAsciiRead, NumberRunsReadLikeSingleValues) {
    // extra counts the values each tail adds to A. next is the field that must still read 6
    // afterwards, showing the run did not swallow it.
    const RunTailCase cases[] = {
        {"\n1e5: 6\n", 0, "1e5"},  // a name made of number characters
        {",3 4: 6\n", 0, "3 4"},   // a name with a blank
        {",\n; note 1,2\n  ,8\nB: 6\n", 1, "B"},
        {",+5,12abc,\"7\",-0.5e-3,1e-310,.5\nB: 6\n", 6, "B"},
        {",99999999999999999999999,123456789012345678,-0\nB: 6\n", 3, "B"},
        {"\r\n\t,9\t10 ,11\r\nB: 6\n", 3, "B"},
        {",7 {\n  C: 1,2,3\n}\nB: 6\n", 1, "B"},
    };
    const char* numbers[] = {"-12.3456789012345", "7", "0.5", "1e+20", "-3", "123456.75", "42"};
    for (const RunTailCase& c : cases) {
        for (int k = 0; k <= 40; ++k) {
            // A list of k plain numbers is built, and every ninth separator wraps the line.
            std::string text = "; FBX 6.1.0 project file\nA: ";
            for (int i = 0; i < k; ++i) {
                if (i) text += i % 9 ? "," : "\n    ,";
                text += numbers[i % 7];
            }
            // With k = 0 no value precedes the tail, so its first character, the separator, is
            // skipped.
            text += k ? c.tail : c.tail + 1;  // no separator before the first value
            KFbx f;
            ASSERT_TRUE(f.ProjectOpenMemory(text.data(), text.size())) << text;
            SCOPED_TRACE(text);
            ASSERT_TRUE(f.FieldReadBegin("A"));
            int n = f.FieldGetValueCount();
            EXPECT_EQ(n, k + c.extra);
            std::vector<double> d(size_t(n) + 1), dSingle;
            std::vector<int> in(size_t(n) + 1), iSingle;
            // Asking for n+1 values returns only n.
            EXPECT_EQ(f.FieldReadDoubles(d.data(), n + 1), n);
            // Reopening instance 0 restarts the value cursor of A, so each read form starts from
            // the first value.
            ASSERT_TRUE(f.FieldReadBegin("A", 0));
            EXPECT_EQ(f.FieldReadInts(in.data(), n + 1), n);
            ASSERT_TRUE(f.FieldReadBegin("A", 0));
            for (int i = 0; i < n; ++i) dSingle.push_back(f.FieldReadDouble());
            ASSERT_TRUE(f.FieldReadBegin("A", 0));
            for (int i = 0; i < n; ++i) iSingle.push_back(f.FieldReadInt());
            f.FieldReadEnd();
            d.resize(size_t(n));
            in.resize(size_t(n));
            EXPECT_EQ(d, dSingle);
            EXPECT_EQ(in, iSingle);
            EXPECT_EQ(f.FieldReadI(c.next), 6);
        }
    }
}

// Lists of decimal texts of every digit count and point position read as
// strtod reads each text (and as the single int reads do).
TEST(KFbxAsciiRead, DecimalListsReadExactly) {
    // A fixed seed makes the 20000 texts the same on each run.
    std::mt19937_64 rng(11);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "1234567890123456",
                                      "0.1234567890123456",
                                      "5.",
                                      "-.5"};
    for (int i = 0; i < 20000; ++i) {
        std::string t = rng() % 2 ? "-" : "";
        // Digit counts run from 1 to 20. A point at position 0 is never inserted, and position ==
        // digits is never reached, so both give integer texts.
        int digits = 1 + int(rng() % 20), point = int(rng() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += char('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    std::string text = "; FBX 6.1.0 project file\nA: ";
    for (size_t i = 0; i < texts.size(); ++i) text += (i ? "," : "") + texts[i];
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(text.data(), text.size()));
    ASSERT_TRUE(f.FieldReadBegin("A"));
    std::vector<double> got(texts.size());
    ASSERT_EQ(f.FieldReadDoubles(got.data(), int(got.size())), int(got.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        // strtod is the reference. memcmp compares bits, so -0 and 0 are told apart.
        double want = strtod(texts[i].c_str(), nullptr);
        EXPECT_EQ(memcmp(&got[i], &want, 8), 0) << texts[i] << " read as " << got[i];
    }
    // The same texts as ints: the list read agrees with the single reads.
    std::vector<int> ints(texts.size());
    // As ints, the bulk read must agree with FieldReadInt value for value, whatever the conversion
    // of long or fractional texts.
    ASSERT_TRUE(f.FieldReadBegin("A", 0));
    ASSERT_EQ(f.FieldReadInts(ints.data(), int(ints.size())), int(ints.size()));
    ASSERT_TRUE(f.FieldReadBegin("A", 0));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(ints[i], f.FieldReadInt()) << texts[i];
}

TEST(KFbxAsciiRead, InstancesAndCursors) {
    const char* text = "V: 1\nV: 2\nV: 3\n";
    KFbx f;
    // The text has no header line, so it is opened without the header check.
    ASSERT_TRUE(f.ProjectOpenMemory(text, strlen(text), nullptr, false));
    ASSERT_TRUE(f.FieldReadBegin("V"));
    EXPECT_EQ(f.FieldReadInt(), 1);
    ASSERT_TRUE(f.FieldReadBegin("V"));  // no FieldReadEnd: the same instance again
    EXPECT_EQ(f.FieldReadInt(), 1);
    f.FieldReadEnd();
    // After FieldReadEnd the next plain begin moves to the following instance.
    EXPECT_EQ(f.FieldReadI("V"), 2);
    ASSERT_TRUE(f.FieldReadBegin("V", 0));
    EXPECT_EQ(f.FieldReadInt(), 1);
    f.FieldReadEnd();
    // After instance 0 was read by index, the next plain read still continues where the plain
    // reads left off.
    EXPECT_EQ(f.FieldReadI("V"), 2);
    EXPECT_EQ(f.FieldReadI("V"), 3);
    EXPECT_FALSE(f.FieldReadBegin("V"));
    // Index 3 is past the three instances and fails.
    EXPECT_FALSE(f.FieldReadBegin("V", 3));
    // The three V fields count as one field name.
    EXPECT_EQ(f.FieldGetCount(), 1);
    EXPECT_STREQ(f.FieldGetName(0), "V");
}

// A row gives the expected version, or -1 for failure, along with the error id and the detail
// prefix expected when opening fails.
struct HeaderCase {
    const char* first;
    int version;  // -1: fails
    int error;
    const char* detail;
};

TEST(KFbxAsciiRead, FirstLineHeaders) {
    // Version 7.0.0 is refused with error id 1. Malformed first lines fail as corrupted, with
    // detail naming the memory source.
    const HeaderCase cases[] = {
        {"; FBX 6.1.0 project file", 6100, -1, ""},
        {"; FBX 6.0.0 project file\r", 6000, -1, ""},
        {"; FBX 5.8.0 project file", 5800, -1, ""},
        {"; Filmbox 4.5 project file", 4050, -1, ""},
        {"; Filmbox 2.7 project file", 2001, -1, ""},
        {"; Filmbox 1.5 project file", 1000, -1, ""},
        {"; Filmbox 4.2 project file", 4200, -1, ""},
        {"; Other 4.5 project file", 4500, -1, ""},
        {"; FBX 7.0.0 project file", -1, 1,
         "FBX file version 7.0.0 is not supported in this product"},
        {"; FBX 6.1.0 project files", -1, 0, "File is corrupted (memory)"},
        {": FBX 6.1.0 project file", -1, 0, "File is corrupted (memory)"},
        {"; FBX 6,1,0 project file", -1, 0, "File is corrupted (memory)"},
        {"; FBX 99999999999.1.0 project file", -1, 0, "File is corrupted (memory)"},
        {"", -1, 0, "File is corrupted (memory)"},
    };
    for (const auto& c : cases) {
        std::string text = std::string(c.first) + "\nA: 1\n";
        KFbx f;
        bool ok = f.ProjectOpenMemory(text.data(), text.size());
        ASSERT_EQ(ok, c.version >= 0) << c.first;
        if (ok) {
            EXPECT_EQ(f.GetVersion(), c.version) << c.first;
            EXPECT_EQ(f.FieldReadI("A"), 1);
        } else {
            EXPECT_EQ(f.GetError().GetLastErrorID(), c.error) << c.first;
            std::string detail = f.GetError().GetLastErrorDetail();
            // A prefix test, so the detail may carry more text after the expected words.
            EXPECT_EQ(detail.rfind(c.detail, 0), 0u) << c.first << ": " << detail;
        }
    }
    // Without strict checking an unrecognised first line is ASCII version 1000,
    // where time values are seconds.
    const char* text = "no header\nT: 1.5\n";
    KFbx f;
    ASSERT_TRUE(f.ProjectOpenMemory(text, strlen(text), nullptr, false));
    EXPECT_EQ(f.GetVersion(), 1000);
    // 1.5 seconds is three halves of kTicksPerSecond.
    EXPECT_EQ(f.FieldReadT("T").Get(), KTime::kTicksPerSecond * 3 / 2);
    // The header extension's FBXVersion decides; above 6 it is refused.
    const char* seven = "; FBX 6.1.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7100\n}\n";
    // The same object opens a second memory file. FBXVersion in the header extension overrides the
    // first line's 6.1.0, and 7100 is refused.
    ASSERT_FALSE(f.ProjectOpenMemory(seven, strlen(seven)));
    EXPECT_STREQ(f.GetError().GetLastErrorDetail(),
                 "FBX file version 7.1.0 is not supported in this product");
}

// Each broken text must fail to open with eFileCorrupted and a detail naming the fault.
TEST(KFbxAsciiRead, HostileTextEndsInCorruption) {
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"A: \"never closed\n", "Unterminated quoted text"},
        {"A: 1 {\n B: 2\n", "Unterminated block"},
        {"A: {\n B: \"}\n}\n", "Unterminated quoted text"},
        {"\"name: 1\n", "Unterminated quoted text"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("; FBX 6.1.0 project file\n") + c.text;
        KFbx f;
        EXPECT_FALSE(f.ProjectOpenMemory(text.data(), text.size())) << c.text;
        EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eFileCorrupted);
        EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), c.detail), nullptr)
            << f.GetError().GetLastErrorDetail();
    }
    // Nesting past the limit fails; at the limit it reads.
    for (int depth : {KFbx::kMaxNesting, KFbx::kMaxNesting + 1, 100000}) {
        std::string text = "; FBX 6.1.0 project file\n";
        for (int i = 0; i < depth; ++i) text += "A: {\n";
        for (int i = 0; i < depth; ++i) text += "}\n";
        KFbx f;
        bool ok = f.ProjectOpenMemory(text.data(), text.size());
        EXPECT_EQ(ok, depth <= KFbx::kMaxNesting) << depth;
        if (!ok) {
            EXPECT_NE(strstr(f.GetError().GetLastErrorDetail(), "nested deeper"), nullptr);
            continue;
        }
        // At the limit every level can be entered: the dump reaches the innermost.
        std::string dump = DumpText(f);
        EXPECT_EQ(dump.find("<dump failed>"), std::string::npos);
        // Each level writes one "A:", so the count must equal the depth.
        size_t levels = 0;
        for (size_t at = dump.find("A:"); at != std::string::npos; at = dump.find("A:", at + 1))
            ++levels;
        EXPECT_EQ(levels, size_t(depth));
    }
}

// Misordered calls set errors without throwing, and the object stays usable after ClearLastError.
TEST(KFbxAsciiWrite, ErrorsOfTheCallOrder) {
    KFbx f;
    ASSERT_TRUE(f.ProjectCreateMemory(false, false));
    // Writing a value before FieldWriteBegin is invalid data.
    f.FieldWriteInt(1);
    EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eInvalidData);
    EXPECT_STREQ(f.GetError().GetLastErrorDetail(), "Write field error : Field not opened");
    f.GetError().ClearLastError();
    f.FieldWriteBegin("A");
    // A second begin while A is still open is refused.
    f.FieldWriteBegin("B");
    EXPECT_STREQ(f.GetError().GetLastErrorDetail(), "Begin Field error last field not closed");
    f.GetError().ClearLastError();
    f.FieldWriteString(nullptr);
    EXPECT_STREQ(f.GetError().GetLastErrorDetail(), "Write field error : NULL value");
    f.ProjectClose();
    KFbx closed;
    // The object has no open project.
    closed.FieldWriteComment("x");
    EXPECT_EQ(closed.GetError().GetLastErrorID(), KFbx::eFileNotOpened);
    // The detail appends the system's reason to the path.
    EXPECT_FALSE(closed.ProjectOpen("/nonexistent/dir/file.fbx"));
    EXPECT_EQ(closed.GetError().GetLastErrorID(), KFbx::eFileNotOpened);
    EXPECT_STREQ(closed.GetError().GetLastErrorDetail(),
                 "Unable to open file /nonexistent/dir/file.fbx: No such file or directory");
    EXPECT_FALSE(closed.ProjectCreate("/nonexistent/dir/file.fbx", true, false));
    EXPECT_EQ(closed.GetError().GetLastErrorID(), KFbx::eFileNotCreated);
    EXPECT_STREQ(closed.GetError().GetLastErrorString(), "File not created");
}

}  // namespace

namespace {

// The array forms write and read exactly what one call per value does.
TEST(KFbxArrayForms, MatchOneCallPerValue) {
    // The test uses 500 doubles with fractional parts and 500 ints that mix multiples of 1000 with
    // negatives.
    std::vector<double> d;
    std::vector<int> ints;
    for (int i = 0; i < 500; ++i) {
        d.push_back(i * 1.25 - 7.0 / (i + 1));
        ints.push_back(i % 3 ? i * 1000 : -i);
    }
    for (bool binary : {false, true}) {
        Bytes b = WriteMemory(binary, [&](KFbx& f) {
            f.FieldWriteBegin("Block");
            f.FieldWriteBlockBegin();
            f.FieldWriteBegin("One");
            for (double v : d) f.FieldWriteDouble(v);
            for (int v : ints) f.FieldWriteInt(v);
            f.FieldWriteEnd();
            f.FieldWriteBegin("Arr");
            f.FieldWriteDoubles(d.data(), int(d.size()));
            f.FieldWriteInts(ints.data(), int(ints.size()));
            f.FieldWriteEnd();
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        });
        if (!binary) {
            std::string t = Text(b);
            size_t one = t.find("One: "), arr = t.find("Arr: ");
            ASSERT_NE(arr, std::string::npos);
            // Prefixes of equal length from both value lists are compared. The array calls must
            // therefore print the same separators and line wraps as single calls.
            EXPECT_EQ(t.substr(one + 5, arr - one - 5 - 8), t.substr(arr + 5, arr - one - 5 - 8));
        }
        KFbx f;
        ASSERT_TRUE(f.ProjectOpenMemory(b.data(), b.size()));
        ASSERT_TRUE(f.FieldReadBegin("Block") && f.FieldReadBlockBegin());
        for (const char* name : {"One", "Arr"}) {
            ASSERT_TRUE(f.FieldReadBegin(name));
            // Doubles and ints share one field, so each holds 1000 values.
            ASSERT_EQ(f.FieldGetValueCount(), 1000) << name;
            std::vector<double> rd(d.size() + 1, -1.0);
            std::vector<int> ri(ints.size() + 1, -1);
            ASSERT_EQ(f.FieldReadDoubles(rd.data(), int(d.size())), int(d.size()));
            // Asking for 501 ints returns the 500 that remain after the doubles.
            ASSERT_EQ(f.FieldReadInts(ri.data(), int(ri.size())), int(ints.size()));
            // Once every value is read, array reads return 0.
            EXPECT_EQ(f.FieldReadDoubles(rd.data(), 5), 0) << "past the last value";
            rd.pop_back();
            ri.pop_back();
            std::vector<double> want = d;  // ASCII keeps 15 significant digits
            for (double& v : want) {
                char t[32];
                snprintf(t, sizeof t, "%.15g", v);
                // Binary files store doubles exactly, so only the ASCII pass expects the value
                // round-tripped through 15 digits.
                if (!binary) v = strtod(t, nullptr);
            }
            EXPECT_EQ(rd, want) << name << binary;
            EXPECT_EQ(ri, ints) << name << binary;
            f.FieldReadEnd();
        }
    }
}

}  // namespace
