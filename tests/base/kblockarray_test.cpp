/*
 * Tests KBlockArray, an untyped array whose buffer grows and shrinks by whole blocks of items, its
 * typed wrapper KBlockArrayOf, and KStringList, a list of strings, each with an integer reference,
 * and with a '~'-joined text form. AllocProbe counts allocations made through the toolkit
 * functions and makes them fail on demand. With it, the tests check how many allocations growth
 * needs and that a failed allocation leaves the content unchanged.
 */
#include "base/kblockarray.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/kstringlist.h"
#include "tests/base/alloc_probe.h"

namespace {

// The item size passed to the array is sizeof(Record), padding included.
struct Record {
    int a;
    short b;
};

std::vector<int> Items(const KBlockArrayOf<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

// With blocks of 4 items, the buffer is reallocated only when inserting at counts 0, 4 and 8. The
// last reallocation covers the whole buffer, 3 blocks of 4 records. The probe is created after the
// array, so only insertions are counted.
TEST(KBlockArray, InsertGrowsOneBlockAtATime) {
    KBlockArray array(4, sizeof(Record));
    AllocProbe probe;
    for (int i = 0; i < 9; ++i) {
        Record r{i, static_cast<short>(-i)};
        ASSERT_EQ(array.InsertAt(i, &r), i);
        EXPECT_EQ(array.GetBlockCount(), i / 4 + 1);
    }
    EXPECT_EQ(probe.Count(), 3);  // at 0, 4 and 8 items
    EXPECT_EQ(probe.LastSize(), 3 * 4 * sizeof(Record));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<Record*>(array.GetAt(i))->a, i);
    EXPECT_EQ(array.GetAt(9), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
}

// InsertAt clamps its index, so 50 appends and -4 prepends, whereas RemoveAt ignores any index
// outside 0 to count - 1.
TEST(KBlockArray, InsertAndRemovePositions) {
    struct Case {
        const char* name;
        int index;
        bool insert;
        std::vector<int> expected;
    } cases[] = {
        {"insert at front", 0, true, {9, 1, 2, 3}},
        {"insert in the middle", 2, true, {1, 2, 9, 3}},
        {"insert at the end", 3, true, {1, 2, 3, 9}},
        {"insert beyond the count appends", 50, true, {1, 2, 3, 9}},
        {"insert at a negative index prepends", -4, true, {9, 1, 2, 3}},
        {"remove first", 0, false, {2, 3}},
        {"remove last", 2, false, {1, 2}},
        {"remove out of range", 3, false, {1, 2, 3}},
        {"remove negative", -1, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBlockArrayOf<int> array(2);
        for (int v : {1, 2, 3}) array.Add(v);
        if (c.insert)
            array.InsertAt(c.index, 9);
        else
            array.RemoveAt(c.index);
        EXPECT_EQ(Items(array), c.expected);
    }
}

// Five items in blocks of 2 use 3 blocks, which RemoveAt keeps even at count 0. Clear frees the
// buffer, and Add afterwards starts again at index 0.
TEST(KBlockArray, RemoveKeepsTheBufferAndClearFreesIt) {
    KBlockArrayOf<int> array(2);
    for (int v = 0; v < 5; ++v) array.Add(v);
    while (array.GetCount() > 0) array.RemoveAt(0);
    EXPECT_EQ(array.Raw().GetBlockCount(), 3);
    array.Clear();
    EXPECT_EQ(array.Raw().GetBlockCount(), 0);
    EXPECT_EQ(array.Raw().GetData(), nullptr);
    EXPECT_EQ(array.Add(7), 0);
}

// With blocks of 3, counts of 0 to 3 use 1 block (the one Add already allocated), 4 needs 2 and 7
// needs 3. Going back to 2 shrinks the buffer to 1 block, unlike RemoveAt.
TEST(KBlockArray, SetCount) {
    struct Case {
        int count;
        int blocks;
    } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {7, 3}, {2, 1}};
    KBlockArrayOf<int> array(3);
    array.Add(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(array.SetCount(c.count));
        EXPECT_EQ(array.GetCount(), c.count);
        EXPECT_EQ(array.Raw().GetBlockCount(), c.blocks);
    }
    // The growth from 2 to 7 items above zero-filled the new ones.
    array.SetCount(7);
    for (int i = 2; i < 7; ++i) EXPECT_EQ(array[i], 0);
    // A negative count is refused and leaves the count unchanged.
    EXPECT_FALSE(array.SetCount(-1));
    EXPECT_EQ(array.GetCount(), 7);
}

TEST(KBlockArray, FailedGrowthLeavesTheArrayUnchanged) {
    KBlockArrayOf<int> array(2);
    array.Add(1);
    array.Add(2);
    // With failAfter 0 every allocation fails, so only changes within the current block can
    // succeed.
    AllocProbe probe(0);
    EXPECT_EQ(array.Add(3), -1);
    EXPECT_FALSE(array.SetCount(10));
    EXPECT_TRUE(array.SetCount(1));  // same block count: no allocation
    EXPECT_EQ(Items(array), std::vector<int>{1});
    EXPECT_EQ(array.Raw().GetBlockCount(), 1);
}

TEST(KBlockArray, NonPositiveSizesAreRaisedToOne) {
    KBlockArray array(0, -3);
    EXPECT_EQ(array.GetBlockSize(), 1);
    EXPECT_EQ(array.GetItemSize(), 1);
    char c = 'q';
    EXPECT_EQ(array.InsertAt(0, &c), 0);
    // Inserting a null item at 0 stores a zero byte and moves 'q' to index 1.
    EXPECT_EQ(array.InsertAt(0, nullptr), 0);  // a null item is zero-filled
    EXPECT_EQ(*static_cast<char*>(array.GetAt(0)), 0);
    EXPECT_EQ(*static_cast<char*>(array.GetAt(1)), 'q');
}

std::vector<std::string> Texts(const KStringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.emplace_back(list.GetStringAt(i));
    return texts;
}

// Items are split on '~'. A trailing '~' adds no item, but an empty item between or before
// separators is kept, so "~" gives one empty item whose joined text is "". SetText replaces the
// stale item, and every item's reference is 0.
TEST(KStringList, TextForm) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* joined;
    } cases[] = {
        {"x~y~", {"x", "y"}, "x~y"},
        {"x~~y", {"x", "", "y"}, "x~~y"},
        {"", {}, ""},
        {"~", {""}, ""},
        {"~a", {"", "a"}, "~a"},
        {"single", {"single"}, "single"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KStringList list;
        list.Add("stale", 4);
        list.SetText(c.text);
        EXPECT_EQ(Texts(list), c.items);
        for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetReferenceAt(i), 0);
        EXPECT_EQ(list.GetText(), c.joined);
    }
}

// Index 99 appends "d". References stay paired with their texts through insertions, so
// FindReference(4) gives 3. RemoveAt(10) is ignored, and the copy survives Clear of the original.
// Reading outside the range gives "" or null.
TEST(KStringList, ItemsKeepTextAndReference) {
    KStringList list;
    list.Add("b", 2);
    list.InsertAt(0, "a", 1);
    list.InsertAt(99, "d", 4);
    list.InsertAt(2, "c", 3);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.GetReferenceAt(2), 3);
    EXPECT_EQ(list.Find("c"), 2);
    EXPECT_EQ(list.FindReference(4), 3);

    EXPECT_TRUE(list.SetStringAt(1, "B"));
    EXPECT_FALSE(list.SetStringAt(4, "E"));
    EXPECT_FALSE(list.SetStringAt(-1, "E"));
    list.RemoveAt(0);
    list.RemoveAt(10);
    EXPECT_EQ(list.GetText(), "B~c~d");

    KStringList copy(list);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(copy.GetText(), "B~c~d");
    EXPECT_EQ(copy.GetReferenceAt(0), 2);
    EXPECT_STREQ(copy.GetStringAt(7), "");
    EXPECT_EQ(copy.GetItemAt(7), nullptr);
}

// Sixteen items are added so that a 17th needs a new pointer slot. The probe counts only the
// allocations that succeed, so Count equals failAfter. In both cases Add returns -1 and the count
// stays at 16.
TEST(KStringList, FailedAllocationAddsNothing) {
    // 0: the item cannot be allocated; 1: the item can, the 17th pointer slot cannot.
    for (int failAfter : {0, 1}) {
        SCOPED_TRACE(failAfter);
        KStringList list;
        for (int i = 0; i < 16; ++i) list.Add("x");
        AllocProbe probe(failAfter);
        EXPECT_EQ(list.Add("c"), -1);
        EXPECT_EQ(list.GetCount(), 16);
        EXPECT_EQ(probe.Count(), failAfter);
    }
}

}  // namespace
