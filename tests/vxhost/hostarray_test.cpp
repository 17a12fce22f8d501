// The storage of the host's mesh arrays: items start zeroed whatever the
// size, also in memory handed out before, and per-polygon lists keep their
// sizes when neighbours are resized.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vxhost/hostscene.h"

namespace {

using ::testing::ElementsAre;

bool AllZero(const VxArray<uint32_t>& a) {
    return std::all_of(a.begin(), a.end(), [](uint32_t v) { return v == 0; });
}

TEST(VxArray, ItemsStartZeroedAtEverySize) {
    // Small arrays and large ones (the C runtime maps those on their own).
    for (const size_t count : {size_t(1), size_t(1000), (size_t(1) << 18) - 1, size_t(3) << 19}) {
        VxArray<uint32_t> a;
        ASSERT_TRUE(a.Assign(count)) << count;
        ASSERT_EQ(a.size(), count);
        EXPECT_TRUE(AllZero(a)) << count;
        std::fill(a.begin(), a.end(), 7u);
        ASSERT_TRUE(a.Assign(count));  // sized again: zeroed again
        EXPECT_TRUE(AllZero(a)) << count;
        VxArray<uint32_t> moved = std::move(a);
        EXPECT_TRUE(a.empty());
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(moved.size(), count);
    }
    VxArray<uint32_t> none;
    ASSERT_TRUE(none.Assign(0));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
}

std::vector<size_t> SizesOf(const VxPolygonLists& lists) {
    std::vector<size_t> sizes;
    for (size_t p = 0; p < lists.Count(); ++p) sizes.push_back(lists.List(p).size());
    return sizes;
}

TEST(VxPolygonLists, ListsKeepTheirSizesAndContentsThroughResizes) {
    VxPolygonLists lists;
    ASSERT_TRUE(lists.Make({3, 0, 4, 2, 0}));
    EXPECT_THAT(SizesOf(lists), ElementsAre(3u, 0u, 4u, 2u, 0u));
    EXPECT_EQ(lists.total, 9u);
    EXPECT_EQ(lists.Pointers()[1], nullptr);
    EXPECT_EQ(lists.Pointers()[4], nullptr);
    uint32_t value = 1;
    for (size_t p = 0; p < lists.Count(); ++p)
        for (uint32_t& item : lists.List(p)) item = value++;

    lists.Resize(2, 1);  // shrinks in its place
    EXPECT_THAT(SizesOf(lists), ElementsAre(3u, 0u, 1u, 2u, 0u));
    lists.Resize(2, 3);  // grows back within its place: the new items are 0
    EXPECT_THAT(lists.List(2), ElementsAre(4u, 0u, 0u));
    lists.Resize(1, 2);  // an empty list grows past its place
    lists.Resize(0, 5);
    EXPECT_THAT(SizesOf(lists), ElementsAre(5u, 2u, 3u, 2u, 0u));
    EXPECT_THAT(lists.List(0), ElementsAre(1u, 2u, 3u, 0u, 0u));
    EXPECT_THAT(lists.List(1), ElementsAre(0u, 0u));
    EXPECT_THAT(lists.List(3), ElementsAre(8u, 9u));
    EXPECT_EQ(lists.total, 12u);
    for (size_t p = 0; p < lists.Count(); ++p)
        EXPECT_EQ(lists.Pointers()[p], lists.List(p).empty() ? nullptr : lists.List(p).data());
}

TEST(VxPolygonLists, LargeListsStartZeroed) {
    const std::vector<uint16_t> sizes(size_t(1) << 17, 4);  // 2 MiB of items
    VxPolygonLists lists;
    ASSERT_TRUE(lists.Make(sizes));
    EXPECT_EQ(lists.total, sizes.size() * 4);
    EXPECT_THAT(lists.List(sizes.size() - 1), ElementsAre(0u, 0u, 0u, 0u));
    EXPECT_EQ(SizesOf(lists), std::vector<size_t>(sizes.size(), 4));
    lists.Clear();
    EXPECT_TRUE(lists.Empty());
    EXPECT_EQ(lists.Pointers(), nullptr);
}

}  // namespace
