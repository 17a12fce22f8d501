/*
 * Checks KStreamOptionsFbx: each option's and count's default value, that reads and writes at
 * out-of-range indices do nothing and read back false or 0, that Reset brings options, counts and
 * takes back to a newly built object's state, and where the class sits in the class hierarchy.
 */
#include "io/kstreamoptionsfbx.h"

#include <gtest/gtest.h>

namespace {

TEST(KStreamOptionsFbx, DefaultsAndOutOfRange) {
    KStreamOptionsFbx o;
    // One default per option index. Index 14 is the first out-of-range option used below.
    const bool defaults[] = {true, true, true, true, true,  true,  true,
                             true, true, true, true, false, false, true};
    for (int i = 0; i < KStreamOptionsFbx::eOptionCount; ++i)
        EXPECT_EQ(o.GetOption(i), defaults[i]) << i;
    for (int i = 0; i < KStreamOptionsFbx::eCountCount; ++i) EXPECT_EQ(o.GetCount(i), 0) << i;
    for (int bad : {-1, 14, 1000}) {
        o.SetOption(bad, true);
        EXPECT_FALSE(o.GetOption(bad)) << bad;
    }
    // 6 is treated as the first out-of-range count index.
    for (int bad : {-1, 6}) {
        o.SetCount(bad, 9);
        EXPECT_EQ(o.GetCount(bad), 0) << bad;
    }
}

TEST(KStreamOptionsFbx, ResetRestoresEverything) {
    KStreamOptionsFbx o;
    // Option i becomes true for even i, and count i becomes i+10, so eMediaCount reading 15 means
    // its index is 5.
    for (int i = 0; i < KStreamOptionsFbx::eOptionCount; ++i) o.SetOption(i, i % 2 == 0);
    for (int i = 0; i < KStreamOptionsFbx::eCountCount; ++i) o.SetCount(i, i + 10);
    EXPECT_EQ(o.GetCount(KStreamOptionsFbx::eMediaCount), 15);
    EXPECT_TRUE(o.GetOption(KStreamOptionsFbx::eEmbedMedia));
    ASSERT_NE(o.AddTake("Take 001"), nullptr);
    // A null name still adds a take, whose name reads back as "".
    o.AddTake(nullptr);
    EXPECT_EQ(o.GetTakeCount(), 2);
    EXPECT_STREQ(o.GetTake(0)->mName.Buffer(), "Take 001");
    EXPECT_STREQ(o.GetTake(1)->mName.Buffer(), "");
    EXPECT_EQ(o.GetTake(2), nullptr);
    o.SetPassword("secret");
    o.SetCurrentTakeName("Take 001");
    // Only options, counts and the take count are checked after Reset, against a freshly built
    // object.
    o.Reset();
    KStreamOptionsFbx fresh;
    for (int i = 0; i < KStreamOptionsFbx::eOptionCount; ++i)
        EXPECT_EQ(o.GetOption(i), fresh.GetOption(i)) << i;
    for (int i = 0; i < KStreamOptionsFbx::eCountCount; ++i) EXPECT_EQ(o.GetCount(i), 0);
    EXPECT_EQ(o.GetTakeCount(), 0);
}

TEST(KStreamOptionsFbx, ClassTest) {
    KStreamOptionsFbx fbx;
    KStreamOptionsBase other;
    // The checks go through KStreamOptions pointers.
    const KStreamOptions* given[] = {&fbx, &other};
    EXPECT_TRUE(given[0]->IsA(&KStreamOptionsFbx::ClassInfo));
    EXPECT_FALSE(given[1]->IsA(&KStreamOptionsFbx::ClassInfo));
    EXPECT_TRUE(given[1]->IsA(&KStreamOptions::ClassInfo));
    EXPECT_TRUE(given[0]->IsA(&KFbxObject::ClassInfo));
    EXPECT_NE(KClassFind("KStreamOptionsFbx"), nullptr);
    // The class is found by name, and its parent is KStreamOptions.
    EXPECT_EQ(KClassFind("KStreamOptionsFbx")->mParent, &KStreamOptions::ClassInfo);
}

}  // namespace
