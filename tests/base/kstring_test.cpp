/*
 * Tests KString, which keeps up to 62 characters inline and longer text in a heap block sized to
 * the length plus the terminator. It has an invalid state, set by null input, bad ranges and
 * failed allocations, that later operations pass on. AllocProbe counts and sizes the heap
 * allocations in its scope and can make them fail. The table-driven cases name the failing row
 * through SCOPED_TRACE or a streamed index.
 */
#include "base/kstring.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>

#include "tests/base/alloc_probe.h"

namespace {

// Builds exact lengths around the inline limit.
std::string Chars(int n, char c = 'x') {
    return std::string(static_cast<size_t>(n), c);
}

// 63 characters need 64 bytes with the terminator and 200 need 201; up to 62 fit inline and
// allocate nothing.
TEST(KString, StorageIsInlineBelow63CharactersAndExactOnTheHeap) {
    struct Case {
        int length;
        int allocations;
        size_t blockSize;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {62, 0, 0}, {63, 1, 64}, {200, 1, 201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = Chars(c.length);
        AllocProbe probe;
        KString s(text.c_str());
        EXPECT_EQ(probe.Count(), c.allocations);
        EXPECT_EQ(probe.LastSize(), c.blockSize);
        EXPECT_EQ(s.GetLen(), c.length);
        // Capacity equals length in every case, so no spare room is kept.
        EXPECT_EQ(s.GetCapacity(), c.length);
        EXPECT_EQ(text, s.Buffer());
    }
}

TEST(KString, AppendGrowsToTheExactLength) {
    KString s(Chars(62).c_str());
    AllocProbe probe;
    s += "b";  // leaves the inline buffer for a 64-byte block
    EXPECT_EQ(probe.Count(), 1);
    EXPECT_EQ(probe.LastSize(), 64u);
    // The 64-byte block holds the 63 characters and the terminator, with no spare byte.
    EXPECT_EQ(s.GetCapacity(), 63);
    s += 'c';  // no spare room: reallocates again to exactly 65 bytes
    EXPECT_EQ(probe.Count(), 2);
    EXPECT_EQ(probe.LastSize(), 65u);
    EXPECT_EQ(s, (Chars(62) + "bc").c_str());

    KString small("abc");
    probe.Reset();
    // The result "abc12-xyz" is 9 characters, within the inline limit.
    small.Append(12).Append('-').Append("xyz");
    EXPECT_EQ(probe.Count(), 0);  // stays inline
    EXPECT_EQ(small, "abc12-xyz");
}

// Null text, a negative maximum length and a copy of an invalid string give an invalid empty
// string. A negative repeat count gives a valid empty one, and a double prints with six decimals.
TEST(KString, ConstructionForms) {
    struct Case {
        const char* name;
        KString value;
        bool valid;
        const char* text;
    } cases[] = {
        {"default", KString(), true, ""},
        {"null text", KString(static_cast<const char*>(nullptr)), false, ""},
        {"max length cuts", KString("abcdef", 3), true, "abc"},
        {"max length beyond text", KString("ab", 10), true, "ab"},
        {"max length zero", KString("ab", 0), true, ""},
        {"negative max length", KString("ab", -1), false, ""},
        {"null with max length", KString(nullptr, 4), false, ""},
        {"repeated char", KString('z', 3), true, "zzz"},
        {"repeated zero times", KString('z', 0), true, ""},
        {"repeated negative", KString('z', -5), true, ""},
        {"int", KString(-42), true, "-42"},
        {"double", KString(1.5), true, "1.500000"},
        {"copy of invalid", KString(KString(static_cast<const char*>(nullptr))), false, ""},
        {"format", KString::Format("%s-%03d", "a", 7), true, "a-007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.IsValid(), c.valid);
        EXPECT_STREQ(c.value.Buffer(), c.text);
    }
}

TEST(KString, LongFormatAndDoubleAreNotTruncated) {
    const std::string big = Chars(5000, 'q');
    // 5000 characters plus two brackets give 5002, so Format is not limited to a fixed buffer.
    EXPECT_EQ(KString::Format("<%s>", big.c_str()).GetLen(), 5002);
    KString huge(1e300);
    EXPECT_TRUE(huge.IsValid());
    // 1e300 prints as 301 integer digits, a point and six decimals: 301 + 1 + 6 = 308.
    EXPECT_EQ(huge.GetLen(), 301 + 7);
}

TEST(KString, InvalidStatePropagates) {
    const KString invalid(static_cast<const char*>(nullptr));
    KString s = invalid;
    // Appending to an invalid string changes nothing, and its length stays 0.
    s += "abc";
    s += 'x';
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.GetLen(), 0);

    const KString ok("ok");
    // If either operand is invalid or null the sum is invalid; an empty but non-null operand does
    // not do this.
    EXPECT_FALSE((ok + invalid).IsValid());
    EXPECT_FALSE((invalid + ok).IsValid());
    EXPECT_FALSE((ok + static_cast<const char*>(nullptr)).IsValid());
    EXPECT_FALSE((static_cast<const char*>(nullptr) + ok).IsValid());
    EXPECT_FALSE(invalid.Mid(0, 1).IsValid());
    EXPECT_FALSE(invalid.Upper().IsValid());
    // An invalid string has no tokens.
    EXPECT_EQ(invalid.GetTokenCount(","), 0);
    EXPECT_TRUE((ok + "").IsValid());

    KString heap(Chars(100).c_str());
    heap.Invalidate();  // frees the block (the leak checker would notice)
    EXPECT_FALSE(heap.IsValid());
    // Assigning new text makes the string valid again.
    heap = "back";
    EXPECT_TRUE(heap.IsValid());
    EXPECT_EQ(heap, "back");
}

TEST(KString, FailedAllocationLeavesTheStringInvalid) {
    const std::string longText = Chars(100);
    // Built with 0, the probe fails every allocation in its scope, so the 100-character text
    // cannot be stored.
    AllocProbe probe(0);
    KString fresh(longText.c_str());
    EXPECT_FALSE(fresh.IsValid());

    KString inlineText("short");  // needs no allocation
    EXPECT_TRUE(inlineText.IsValid());
    // The appended text does not fit inline, so this append needs the heap and fails.
    inlineText += longText.c_str();
    EXPECT_FALSE(inlineText.IsValid());
    inlineText += "more";  // ignored once invalid
    EXPECT_FALSE(inlineText.IsValid());

    // After Reset, allocations succeed again and heap is built; FailFromNowOn then fails only the
    // growth that follows.
    probe.Reset();
    KString heap(longText.c_str());
    probe.FailFromNowOn();
    heap += "x";  // the old block is freed, not leaked
    EXPECT_FALSE(heap.IsValid());
    // Both need a heap block for the long text, so both fail.
    EXPECT_FALSE((KString("a") + heap).IsValid());
    EXPECT_FALSE(KString::Format("%s", longText.c_str()).IsValid());
}

TEST(KString, IndexedAccessOutOfRangeYieldsNul) {
    KString s("abc");
    const KString& cs = s;
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(cs[2], 'c');
    // Indices past the terminator and negative indices all read as NUL, for both const and
    // non-const access.
    for (int index : {3, 4, -1, 1000}) {
        EXPECT_EQ(s[index], '\0');
        EXPECT_EQ(cs[index], '\0');
    }
    s[1] = 'X';
    s[7] = 'Y';  // lands in the scratch character
    EXPECT_EQ(s, "aXc");
    // The earlier scratch write does not show up in later reads past the end.
    EXPECT_EQ(s[8], '\0');
    KString empty;
    // An empty string has no writable character, so this write also goes to the scratch character.
    empty[0] = 'Z';
    EXPECT_EQ(empty, "");
}

TEST(KString, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int noCase;
    } cases[] = {
        {"abc", nullptr, 1, 1}, {"", nullptr, 0, 0},  {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1}, {"abd", "abc", 1, 1}, {"ab", "abc", -1, -1},
        {"ABC", "abc", -1, 0},  {"aBc", "AbC", 1, 0}, {"\xff", "a", 1, 1},
        {"a", "\x80", -1, -1},  {"[", "a", -1, 1},  // '[' sorts after 'A' once upper-cased
    };
    // Results are -1, 0 or 1. A null argument compares as the empty string, and bytes compare as
    // unsigned values, so \xff and \x80 sort after 'a'.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + (c.b ? c.b : "null"));
        KString a(c.a);
        EXPECT_EQ(a.Compare(c.b), c.exact);
        EXPECT_EQ(a.CompareNoCase(c.b), c.noCase);
        // == and != with a C string must agree with Compare.
        EXPECT_EQ(a == c.b, c.exact == 0);
        EXPECT_EQ(a != c.b, c.exact != 0);
        if (c.b) {
            EXPECT_EQ(a == KString(c.b), c.exact == 0);
            EXPECT_EQ(a < KString(c.b), c.exact < 0);
            EXPECT_EQ(KString(c.b) == a, c.exact == 0);
        }
    }
}

TEST(KString, WorksAsAKeyOfStandardContainers) {
    // This needs std::hash for KString; the duplicate "a" is dropped, leaving 2.
    std::unordered_set<KString> set{KString("a"), KString("b"), KString("a")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(KString("b")), 1u);
    // std::map orders keys with operator<, so "a" comes first.
    std::map<KString, int> map{{KString("b"), 2}, {KString("a"), 1}};
    EXPECT_EQ(map.begin()->second, 1);
}

TEST(KString, UpperAndLowerAreCopies) {
    const KString s("MiXed 123 \xe9");
    // Letters change case; digits, the space and the \xe9 byte stay as they are.
    EXPECT_EQ(s.Upper(), "MIXED 123 \xe9");
    EXPECT_EQ(s.Lower(), "mixed 123 \xe9");
    // s is unchanged, so Upper and Lower return new strings.
    EXPECT_EQ(s, "MiXed 123 \xe9");
}

TEST(KString, Find) {
    const KString s("abcabc");
    struct Case {
        int got;
        int expected;
    } cases[] = {
        {s.Find('b'), 1},           {s.Find('b', 2), 4},       {s.Find('b', 5), -1},
        {s.Find('b', 100), -1},     {s.Find('b', -3), 1},      {s.Find('z'), -1},
        {s.Find('\0'), -1},         {s.ReverseFind('a'), 3},   {s.ReverseFind('z'), -1},
        {s.FindOneOf("xc"), 2},     {s.FindOneOf("xc", 3), 5}, {s.FindOneOf("xyz"), -1},
        {s.FindOneOf(nullptr), -1}, {s.Find("ca"), 2},         {s.Find("bc", 2), 4},
        {s.Find("abcd"), -1},       {s.Find(nullptr), 0},      {s.Find("", 3), 3},
        {s.Find("c", 7), -1},       {KString().Find("a"), -1},
    };
    // A negative start counts from 0 and a start past the end finds nothing. The terminator is
    // never found, and a null or empty pattern matches at the start position.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << i;
}

// Mid clamps the count to what remains. It allows a start equal to the length, giving a valid
// empty string, but not one beyond it, and negative starts or counts give an invalid string. Left
// and Right clamp large counts and reject negative ones.
TEST(KString, SubStrings) {
    const KString s("0123456789AB");  // 12 characters
    struct Case {
        const char* name;
        KString got;
        bool valid;
        const char* text;
    } cases[] = {
        {"Mid clamps the count", s.Mid(10, 5), true, "AB"},
        {"Mid past the end", s.Mid(13, 1), false, ""},
        {"Mid at the end", s.Mid(12, 1), true, ""},
        {"Mid negative start", s.Mid(-1, 2), false, ""},
        {"Mid negative count", s.Mid(2, -1), false, ""},
        {"Mid inside", s.Mid(2, 3), true, "234"},
        {"tail", s.Mid(9), true, "9AB"},
        {"Left", s.Left(3), true, "012"},
        {"Left beyond", s.Left(40), true, "0123456789AB"},
        {"Left negative", s.Left(-1), false, ""},
        {"Right", s.Right(3), true, "9AB"},
        {"Right beyond", s.Right(40), true, "0123456789AB"},
        {"Right zero", s.Right(0), true, ""},
        {"Right negative", s.Right(-1), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.IsValid(), c.valid);
        EXPECT_STREQ(c.got.Buffer(), c.text);
    }
}

TEST(KString, Trim) {
    struct Case {
        const char* text;
        int mode;
        const char* expected;
    } cases[] = {
        {" \t a b \n ", 0, " \t a b"},
        {" \t a b \n ", 1, "a b \n "},
        {" \t a b \n ", 2, "a b"},
        {" \t a b \n ", 7, "a b"},
        {"   ", 2, ""},
        {"", 2, ""},
        {"ab", 2, "ab"},
    };
    // Mode 0 trims the right, 1 the left and 2 both sides, and mode 7 also trims both; spaces,
    // tabs and newlines all count as blanks.
    for (const Case& c : cases) {
        KString s(c.text);
        EXPECT_EQ(s.Trim(c.mode), c.expected) << '"' << c.text << "\" mode " << c.mode;
    }
    // TrimLeft and TrimRight each trim only their own side.
    KString left("  x  "), right("  x  ");
    EXPECT_EQ(left.TrimLeft(), "x  ");
    EXPECT_EQ(right.TrimRight(), "  x");
}

TEST(KString, ReplaceFirst) {
    const std::string pad = Chars(4095, '.');
    struct Case {
        std::string text;
        const char* find;
        const char* replace;
        int start;
        bool replaced;
        std::string expected;
    } cases[] = {
        {"hello world", "o", "0", 0, true, "hell0 world"},
        {"hello world", "o", "0", 5, true, "hello w0rld"},
        {"hello world", "world", "", 0, true, "hello "},
        {"hello world", "l", nullptr, 0, true, "helo world"},
        {"hello world", "xyz", "0", 0, false, "hello world"},
        {"hello world", "o", "0", 8, false, "hello world"},
        {"hello world", "", "0", 0, false, "hello world"},
        {"hello world", nullptr, "0", 0, false, "hello world"},
        {pad + "ab", "a", "A", 0, true, pad + "Ab"},                // found at 4095
        {pad + ".ab", "a", "A", 0, false, pad + ".ab"},             // found at 4096
        {"ab" + pad + pad, "b", "BB", 0, true, "aBB" + pad + pad},  // long result kept whole
    };
    // A match starting at index 4095 is replaced, but one starting at 4096 is not found, while the
    // result itself may grow past 8192 characters. The start index skips earlier matches, a null
    // replacement acts as empty, and an empty or null pattern replaces nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        KString s(c.text.c_str());
        EXPECT_EQ(s.ReplaceFirst(c.find, c.replace, c.start), c.replaced);
        // Building from Buffer and GetLen also checks that the stored length matches the text.
        EXPECT_EQ(std::string(s.Buffer(), static_cast<size_t>(s.GetLen())), c.expected);
    }
}

TEST(KString, Tokens) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"one", ",", {"one"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a,b", nullptr, {"a,b"}},
    };
    // Runs of delimiters, leading and trailing ones included, yield no empty tokens; null
    // delimiters leave the whole text as one token.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KString s(c.text);
        ASSERT_EQ(s.GetTokenCount(c.delimiters), static_cast<int>(c.tokens.size()));
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(s.GetToken(static_cast<int>(i), c.delimiters), c.tokens[i].c_str());
        const int n = static_cast<int>(c.tokens.size());
        // Indices below 0 or at or past the count give a valid empty token.
        for (int outside : {-1, n, n + 5}) {
            KString token = s.GetToken(outside, c.delimiters);
            EXPECT_TRUE(token.IsValid());
            EXPECT_EQ(token, "");
        }
    }
}

TEST(KString, AssignAndAppendFromItsOwnText) {
    KString heap(("0123456789" + Chars(90)).c_str());
    // The source points 5 characters into heap's own block, so 100 - 5 = 95 characters must
    // survive the reassignment.
    heap = heap.Buffer() + 5;
    EXPECT_EQ(heap.GetLen(), 95);
    EXPECT_EQ(heap.Left(5), "56789");
    // Self-assignment must keep the text, and appending the string to itself doubles 95 to 190.
    heap = heap;
    heap.Append(heap);
    EXPECT_EQ(heap.GetLen(), 190);
    KString small("abc");
    // The appended "bc" lies in small's own inline buffer, giving "abcbc".
    small.Append(small.Buffer() + 1);
    EXPECT_EQ(small, "abcbc");
    // From "abcbc", offset 2 gives "cbc".
    small = small.Buffer() + 2;
    EXPECT_EQ(small, "cbc");
}

TEST(KString, MoveTakesTheHeapBlockWithoutAllocating) {
    KString heap(Chars(100).c_str());
    const char* block = heap.Buffer();
    AllocProbe probe;
    // The heap block's pointer moves to the new string without any allocation.
    KString moved(std::move(heap));
    EXPECT_EQ(moved.Buffer(), block);
    EXPECT_EQ(probe.Count(), 0);
    KString small("tiny");
    KString other(std::move(small));
    EXPECT_EQ(other, "tiny");
    // Inline text is copied into the new string's own buffer, so the two pointers differ.
    EXPECT_NE(other.Buffer(), small.Buffer());
}

}  // namespace
