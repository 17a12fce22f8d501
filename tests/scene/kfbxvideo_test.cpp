/*
 * Checks a KFbxVideo built with no owner: its name gains a "Video::" prefix, and its thirteen
 * properties sit in the handler in a fixed order with the listed kinds and default texts, none
 * animatable, each also reachable by name. Further tests check the label tables of the two
 * enumerations, show that setters reject out-of-range enum values and keep the stored one, and
 * show that Reset restores the defaults after every setter has run.
 */
#include "scene/kfbxvideo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expected property row; a null text means the default is not compared as text, and the typed
// getters after the loop check it instead (the double and time defaults).
struct VideoProperty {
    const char* name;
    int kind;
    const char* text;  // the default as text
};

TEST(KFbxVideo, NewVideoHasItsPropertiesInOrderWithDefaults) {
    KFbxVideo video(nullptr, "Clip");
    EXPECT_STREQ(video.GetName(), "Video::Clip");
    EXPECT_EQ(video.GetObjectKind(), 4);

    const VideoProperty expected[] = {
        {"FrameRate", eKindDouble, nullptr},
        {"LastFrame", eKindInt, "0"},
        {"Width", eKindInt, "0"},
        {"Height", eKindInt, "0"},
        {"Path", eKindCharPtr, ""},
        {"StartFrame", eKindInt, "0"},
        {"StopFrame", eKindInt, "0"},
        {"PlaySpeed", eKindDouble, nullptr},
        {"Offset", eKindTime, nullptr},
        {"InterlaceMode", eKindEnum, "Disk"},
        {"FreeRunning", eKindBool, "False"},
        {"Loop", eKindBool, "False"},
        {"AccessMode", eKindEnum, "None"},
    };
    // Thirteen rows, and both the handler count and the reference count must equal it, so a new
    // property needs a row here at its exact position.
    constexpr int kCount = sizeof(expected) / sizeof(expected[0]);
    KFbxPropertyHandler* handler = video.GetPropertyHandler();
    // The handler pointer and the properties object must be one and the same object, so index
    // lookups below see the same properties the accessors write.
    ASSERT_EQ(handler, &video.GetProperties());
    ASSERT_EQ(handler->GetPropertyCount(), kCount);
    ASSERT_EQ(video.GetPropertyRefCount(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const VideoProperty& e = expected[i];
        // Tags every failure inside the loop with the row's property name.
        SCOPED_TRACE(e.name);
        KProperty* p = handler->GetProperty(i);
        EXPECT_STREQ(p->GetName(), e.name);
        EXPECT_EQ(p->GetValueKind(), e.kind);
        EXPECT_FALSE(p->IsAnimatable());
        // Lookup by name must land on the same property as lookup by index, so names and order
        // agree.
        EXPECT_EQ(video.FindProperty(e.name)->GetProperty(), p);
        if (e.text) {
            EXPECT_STREQ(p->GetValueAsString().Buffer(), e.text);
        }
    }
    EXPECT_EQ(video.GetFrameRate(), 0.0);
    EXPECT_EQ(video.GetPlaySpeed(), 1.0);
    EXPECT_EQ(video.GetOffset(), KTime(0));
    EXPECT_STREQ(video.GetPath(), "");
    // FileName, RelativeFileName and UseMipMap are not among the thirteen handler properties, yet
    // they still start empty or false.
    EXPECT_STREQ(video.GetFileName(), "");
    EXPECT_STREQ(video.GetRelativeFileName(), "");
    EXPECT_FALSE(video.GetUseMipMap());
}

TEST(KFbxVideo, EnumerationLabels) {
    const char* const interlace[] = {"Disk", "Memory", "Disk Async"};
    const char* const access[] = {"None",
                                  "Fields",
                                  "Half Frame Even",
                                  "Half Frame Odd",
                                  "Full Frame Even",
                                  "Full Frame Odd",
                                  "Full Frame Even/Odd",
                                  "Full Frame Odd/Even"};
    // Labels are indexed from zero, three for interlace and eight for access; an index of -1 or
    // one past the end gives null.
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(KFbxVideo::GetInterlaceModeLabel(i), interlace[i]);
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(KFbxVideo::GetAccessModeLabel(i), access[i]);
    for (int bad : {-1, 3}) EXPECT_EQ(KFbxVideo::GetInterlaceModeLabel(bad), nullptr);
    for (int bad : {-1, 8}) EXPECT_EQ(KFbxVideo::GetAccessModeLabel(bad), nullptr);

    KFbxVideo video(nullptr, "Clip");
    // A valid mode returns true, and the property's text becomes the label at index 7.
    EXPECT_TRUE(video.SetAccessMode(KFbxVideo::eACCESS_FULL_FRAME_ODD_EVEN));
    EXPECT_STREQ(video.GetProperties().mAccessMode.GetValueAsString().Buffer(),
                 "Full Frame Odd/Even");
    // Out-of-range values return false, and the getters below show that the earlier values
    // survive: access stays odd/even and interlace stays at its default, disk.
    EXPECT_FALSE(video.SetAccessMode(static_cast<KFbxVideo::EAccessMode>(8)));
    EXPECT_FALSE(video.SetInterlaceMode(static_cast<KFbxVideo::EInterlaceMode>(-1)));
    EXPECT_EQ(video.GetAccessMode(), KFbxVideo::eACCESS_FULL_FRAME_ODD_EVEN);
    EXPECT_EQ(video.GetInterlaceMode(), KFbxVideo::eINTERLACE_DISK);
}

TEST(KFbxVideo, AccessorsWriteThePropertiesAndResetRestoresThem) {
    KFbxVideo video(nullptr, "Clip");
    std::string path = "clips/walk.avi";
    video.SetFrameRate(29.97);
    video.SetLastFrame(120);
    video.SetWidth(640);
    video.SetHeight(480);
    EXPECT_TRUE(video.SetPath(path.c_str()));
    video.SetStartFrame(10);
    video.SetStopFrame(100);
    video.SetPlaySpeed(2.0);
    // An offset of exactly one second, expressed in ticks.
    video.SetOffset(KTime(KTime::kTicksPerSecond));
    video.SetInterlaceMode(KFbxVideo::eINTERLACE_DISK_ASYNC);
    video.SetFreeRunning(true);
    video.SetLoop(true);
    video.SetFileName("/abs/walk.avi");
    video.SetRelativeFileName("walk.avi");
    video.SetUseMipMap(true);
    path.assign("overwritten");  // the property holds its own copy

    KFbxVideoProperties& p = video.GetProperties();
    // Read straight from the property, so the setter must store the very double it was given.
    EXPECT_EQ(p.mFrameRate.Get(), 29.97);
    EXPECT_EQ(p.mLastFrame.Get(), 120);
    EXPECT_EQ(video.GetWidth(), 640);
    EXPECT_EQ(video.GetHeight(), 480);
    EXPECT_STREQ(video.GetPath(), "clips/walk.avi");
    EXPECT_EQ(video.GetStartFrame(), 10);
    EXPECT_EQ(video.GetStopFrame(), 100);
    EXPECT_EQ(video.GetPlaySpeed(), 2.0);
    EXPECT_EQ(video.GetOffset(), KTime(KTime::kTicksPerSecond));
    EXPECT_STREQ(p.mInterlaceMode.GetValueAsString().Buffer(), "Disk Async");
    EXPECT_TRUE(video.GetFreeRunning());
    EXPECT_TRUE(video.GetLoop());
    EXPECT_STREQ(video.GetFileName(), "/abs/walk.avi");
    EXPECT_STREQ(video.GetRelativeFileName(), "walk.avi");
    // A null path is accepted and reads back as an empty string.
    EXPECT_TRUE(video.SetPath(nullptr));
    EXPECT_STREQ(video.GetPath(), "");

    // Reset also clears FileName and UseMipMap, which are outside the property list.
    video.Reset();
    EXPECT_EQ(video.GetFrameRate(), 0.0);
    EXPECT_EQ(video.GetLastFrame(), 0);
    EXPECT_EQ(video.GetPlaySpeed(), 1.0);
    EXPECT_EQ(video.GetOffset(), KTime(0));
    EXPECT_EQ(video.GetInterlaceMode(), KFbxVideo::eINTERLACE_DISK);
    EXPECT_FALSE(video.GetLoop());
    EXPECT_STREQ(video.GetFileName(), "");
    EXPECT_FALSE(video.GetUseMipMap());
}

}  // namespace
