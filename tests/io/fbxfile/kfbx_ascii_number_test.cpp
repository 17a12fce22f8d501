// ASCII number lists: the array reads (which convert whole batches of plain
// numbers at once) must give exactly what the one-value reads and the number
// text converters give, value for value and bit for bit, and the level parse
// must count the values as the one-value reader splits them.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxnumber.h"

namespace {

// Value texts that are not what the writer produces.
const char* const kTricky[] = {
    "+5",
    ".5",
    "5.",
    "-0",
    "-0.0",
    "0",
    "007",
    "-007.50",
    "1e308",
    "1e309",
    "-1e309",
    "1e-320",
    "4.9e-324",
    "1e-400",
    "2.2250738585072014e-308",
    "1E5",
    "1e+5",
    "-1.5e-5",
    "9007199254740992",
    "9007199254740993",
    "12345678901234567",
    "1234567890123456",
    "0.1234567890123456",
    "0.000123456789012345",
    "123456789012345678901234567890",
    "-",
    ".",
    "-.",
    "e5",
    "1e",
    "1.2.3",
    "--1",
    "+-1",
    "1-2",
    "0x10",
    "1..2",
    "9999999999999999",
    "-9999999999999999",
    "99999999",
    "100000000",
    "2147483648",
    "-2147483649",
    "4294967296",
    "18446744073709551616",
    "\"7.5\"",
    "\"a,b\"",
    "\"\"",
    "abc",
    "1.5x",
};

// A random value text: mostly numbers as writers print them, some tricky.
std::string RandomText(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-12, 18);
    char b[64];
    double x = unit(rng) * std::pow(10.0, scale(rng));
    switch (kind(rng)) {
        case 0:
        case 1:
        case 2:
            snprintf(b, sizeof b, "%.15g", x);
            break;
        case 3:
            snprintf(b, sizeof b, "%.17g", x);
            break;
        case 4:
            snprintf(b, sizeof b, "%.*f", int(rng() % 8), x);
            break;
        case 5:
        case 6:
            snprintf(b, sizeof b, "%" PRId64, int64_t(rng()) >> (rng() % 64));
            break;
        case 7:
            snprintf(b, sizeof b, "%d", int(rng() % 2000) - 1000);
            break;
        case 8: {
            std::string digits;  // long digit strings with a dot anywhere
            size_t n = 1 + rng() % 20, dot = rng() % (n + 2);
            for (size_t i = 0; i < n; ++i) {
                if (i == dot) digits += '.';
                digits += char('0' + rng() % 10);
            }
            return (rng() % 2 ? "-" : "") + digits;
        }
        default:
            return kTricky[rng() % (sizeof kTricky / sizeof kTricky[0])];
    }
    return b;
}

// Separators as files have them, wrapped lines and comment lines included.
std::string RandomSeparator(std::mt19937_64& rng) {
    switch (rng() % 12) {
        case 0:
            return ", ";
        case 1:
            return ",\n        ";
        case 2:
            return ",\r\n\t";
        case 3:
            return ",\n; a comment: 1,2,3 {\n  ";
        default:
            return ",";
    }
}

struct List {
    std::string file;
    std::vector<std::string> values;  // the value texts, quotes removed
};

List RandomList(uint64_t seed, size_t n) {
    std::mt19937_64 rng(seed);
    List l;
    l.file = "; FBX 6.0.0 project file\nBefore: 1\nValues: ";
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) l.file += RandomSeparator(rng);
        std::string t = RandomText(rng);
        l.file += t;
        if (t.size() >= 2 && t.front() == '"') t = t.substr(1, t.size() - 2);
        l.values.push_back(t);
    }
    l.file += "\nAfter: 2\n";
    return l;
}

bool SameBits(double a, double b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// Reads every value of "Values" one at a time and through the array form in
// chunks of `chunk`; both must equal the converter's result for each text.
void CheckList(const List& l, int chunk) {
    KFbx one, many;
    ASSERT_TRUE(one.ProjectOpenMemory(l.file.data(), l.file.size()));
    ASSERT_TRUE(many.ProjectOpenMemory(l.file.data(), l.file.size()));
    for (int pass = 0; pass < 2; ++pass) {
        bool ints = pass == 1;
        ASSERT_TRUE(one.FieldReadBegin("Values", 0));
        ASSERT_TRUE(many.FieldReadBegin("Values", 0));
        ASSERT_EQ(size_t(one.FieldGetValueCount()), l.values.size());
        std::vector<double> d(static_cast<size_t>(chunk));
        std::vector<int> k(static_cast<size_t>(chunk));
        for (size_t i = 0; i < l.values.size();) {
            int got =
                ints ? many.FieldReadInts(k.data(), chunk) : many.FieldReadDoubles(d.data(), chunk);
            ASSERT_GT(got, 0) << "at value " << i;
            for (int j = 0; j < got; ++j, ++i) {
                const std::string& t = l.values[i];
                if (ints) {
                    int want = int(uint32_t(uint64_t(KFbxAsciiToInt64(t))));
                    ASSERT_EQ(k[size_t(j)], want) << "array read of \"" << t << "\"";
                    ASSERT_EQ(one.FieldReadInt(), want) << "one-value read of \"" << t << "\"";
                } else {
                    double want = KFbxAsciiToDouble(t);
                    ASSERT_TRUE(SameBits(d[size_t(j)], want))
                        << "array read of \"" << t << "\": " << d[size_t(j)] << " vs " << want;
                    ASSERT_TRUE(SameBits(one.FieldReadDouble(), want))
                        << "one-value read of \"" << t << "\"";
                }
            }
        }
        EXPECT_EQ(many.FieldGetRemainingValueCount(), 0);
        one.FieldReadEnd();
        many.FieldReadEnd();
    }
    EXPECT_EQ(many.FieldReadI("After"), 2);
    EXPECT_EQ(many.FieldReadI("Before"), 1);
}

TEST(KFbxAsciiNumbers, ArrayReadsEqualOneValueReadsOnRandomLists) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CheckList(RandomList(seed, 1500 + seed * 37), int(1 + seed % 7 * 150));
        if (HasFatalFailure()) return;
    }
}

// Every tricky text in a long list of plain numbers, at every offset against
// the readers' 32- and 64-byte windows.
TEST(KFbxAsciiNumbers, TrickyTextsAtEveryWindowOffset) {
    for (const char* tricky : kTricky) {
        for (int shift = 0; shift < 64; shift += 3) {
            List l;
            l.file = "; FBX 6.0.0 project file\nBefore: 1\nValues: ";
            l.file += std::string(size_t(shift), ' ');
            for (int i = 0; i < 200; ++i) {
                std::string t = i == 100 ? tricky : std::to_string(i * 7919 % 1000) + ".25";
                l.file += (i ? "," : "") + t;
                if (t.size() >= 2 && t.front() == '"') t = t.substr(1, t.size() - 2);
                l.values.push_back(t);
            }
            l.file += "\nAfter: 2\n";
            SCOPED_TRACE(std::string(tricky) + " shifted by " + std::to_string(shift));
            CheckList(l, 64);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
