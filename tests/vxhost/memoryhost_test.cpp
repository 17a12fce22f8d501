// The stand-in host's tables, called the way a module calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vxhost/memoryhost.h"
#include "vxhost/text.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// This is the id the options below are looked up under. Any other id, or none at all, finds no
// option.
const VXGUID kOptionsId = {
    0x7F36D0A9, 0xF31D, 0x4E80, {0x9A, 0x89, 0xE7, 0x5B, 0x83, 0x24, 0x14, 0x6F}};

// A host with the real module registered, for its options description.
struct Registered : ::testing::Test {
    VxMemoryHost host;
    uint32_t module = 0;
    void SetUp() override {
        std::string error;
        // LoadModule returns 0 and fills `error` on failure, so the message is shown if the
        // assertion fails.
        module = host.LoadModule(NVX_PLUGIN_MODULE, error);
        ASSERT_NE(module, 0u) << error;
        ASSERT_EQ(host.Register(module), 5u);
    }
};

// An option is resolved in this order: a value set with SetOption, then the default from the
// module's description, then the caller's fallback.
TEST_F(Registered, OptionsComeFromUserValuesThenDescriptionThenCaller) {
    VXOperation* op = host.Operation();
    const VXGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(VXOperation::IntOption::Call(op, &kOptionsId, "i_PatchStep", 77), 1);
    EXPECT_EQ(VXOperation::IntOption::Call(op, &kOptionsId, "i_NurbDefault", 0), 1);
    EXPECT_EQ(VXOperation::FloatOption::Call(op, &kOptionsId, "f_FPS", 5.0f), 30.0f);
    // An unknown name, a different id and a null id all fall through to the caller's fallback.
    EXPECT_EQ(VXOperation::IntOption::Call(op, &kOptionsId, "no_such", 77), 77);
    EXPECT_EQ(VXOperation::IntOption::Call(op, &other, "i_PatchStep", 77), 77);
    EXPECT_EQ(VXOperation::IntOption::Call(op, nullptr, "i_PatchStep", 77), 77);

    std::string error;
    EXPECT_TRUE(host.SetOption(kOptionsId, "f_FPS", "24", error)) << error;
    EXPECT_TRUE(host.SetOption(kOptionsId, "i_PatchStep", "100", error)) << error;
    // Setting an option again replaces the previous value, so 7 wins over 100.
    EXPECT_TRUE(host.SetOption(kOptionsId, "i_PatchStep", "7", error)) << error;
    EXPECT_EQ(VXOperation::FloatOption::Call(op, &kOptionsId, "f_FPS", 5.0f), 24.0f);
    EXPECT_EQ(VXOperation::IntOption::Call(op, &kOptionsId, "i_PatchStep", 77), 7);

    const struct {
        const VXGUID* id;
        const char* name;
        const char* value;
        const char* error;
    } refused[] = {{&kOptionsId, "i_PatchStep", "101", "outside"},
                   {&kOptionsId, "i_PatchDefault", "yes", "not 0 or 1"},
                   {&kOptionsId, "f_FPS", "fast", "not a number"},
                   {&kOptionsId, "no_such", "1", "no option"},
                   {&other, "f_FPS", "24", "no option"}};
    // Each refused setting must also leave a message explaining why. The limits show that 100 is
    // accepted for i_PatchStep while 101 is not.
    for (const auto& c : refused) {
        EXPECT_FALSE(host.SetOption(*c.id, c.name, c.value, error)) << c.name;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    }
    // Refused settings leave the last accepted value in place.
    EXPECT_EQ(VXOperation::IntOption::Call(op, &kOptionsId, "i_PatchStep", 77), 7);
}

TEST_F(Registered, StringsLabelsAndMissingNumbers) {
    VXHost* h = host.Host();
    const VXStringTable table = VXHost::OpenStringTable::Call(h, module);
    EXPECT_NE(table, 0u);
    EXPECT_EQ(std::u16string(VXHost::LookUpString::Call(h, table, 16)), u"Interrupted");
    EXPECT_EQ(VXHost::LookUpString::Call(h, table, 3), nullptr);
    // A table handle of 0, an all-ones handle and an unknown string number all give null rather
    // than failing hard.
    EXPECT_EQ(VXHost::LookUpString::Call(h, 0, 16), nullptr);
    EXPECT_EQ(VXHost::LookUpString::Call(h, ~VXStringTable{0}, 16), nullptr);
    EXPECT_EQ(VXHost::OpenStringTable::Call(h, 99), 0u);
    // A label of the form "#" plus digits is looked up in the module's string table. An unknown
    // number, a non-digit after "#", or text without "#" comes back unchanged.
    EXPECT_EQ(host.Label(module, "#20"), u"Keyframe resampling FPS");
    EXPECT_EQ(host.Label(module, "#99"), u"#99");
    EXPECT_EQ(host.Label(module, "#2x"), u"#2x");
    EXPECT_EQ(host.Label(module, "plain"), u"plain");
}

TEST_F(Registered, RefusedHostCallsFailTheWayTheirOperationFails) {
    VXHost* h = host.Host();
    host.SetPath("/data/scene.fbx");
    const VXStringTable table = VXHost::OpenStringTable::Call(h, module);
    // The next call number is taken from the current count, because the table was already opened
    // above and setup may have made calls of its own.
    host.RefuseCall("OpenStringTable", host.CallCount("OpenStringTable") + 1);
    host.RefuseCall("LookUpString", host.CallCount("LookUpString") + 1);
    host.RefuseCall("GetPath", 1);
    host.RefuseCall("PrepareWrite", 1);
    host.RefuseCall("IntOption", 1);
    host.RefuseCall("Log", 1);
    host.RefuseCall("Progress", 1);
    EXPECT_EQ(VXHost::OpenStringTable::Call(h, module), 0u);
    EXPECT_EQ(VXHost::LookUpString::Call(h, table, 16), nullptr);
    EXPECT_NE(VXHost::LookUpString::Call(h, table, 16), nullptr);  // only that call
    char path[260] = "untouched";
    EXPECT_EQ(VXFileContext::GetPath::Call(host.File(), path, sizeof path, 1), 0);
    EXPECT_EQ(VXFileContext::PrepareWrite::Call(host.File()), 0);
    EXPECT_EQ(host.prepareWrite, 0);
    // A refused IntOption returns the caller's fallback, and only the next call reaches the
    // description's value of 1.
    EXPECT_EQ(VXOperation::IntOption::Call(host.Operation(), &kOptionsId, "i_PatchStep", 77), 77);
    EXPECT_EQ(VXOperation::IntOption::Call(host.Operation(), &kOptionsId, "i_PatchStep", 77), 1);
    VXHost::Log::Call(h, 1, "dropped");
    VXOperation::Progress::Call(host.Operation(), 0, 2, 0);
    // Refused Log and Progress calls record nothing.
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.progress.empty());
}

// GetPath copies only if the buffer holds the path plus its terminator. For 15 characters that
// means a size of at least 16; any smaller size writes only an empty string and returns 0.
TEST(MemoryHost, PathIsCopiedOnlyWhenItFits) {
    VxMemoryHost host;
    host.SetPath("/data/scene.fbx");  // 15 characters
    VXFileContext* file = host.File();
    const struct {
        uint32_t size;
        int32_t result;
        const char* text;
    } cases[] = {{260, 1, "/data/scene.fbx"}, {16, 1, "/data/scene.fbx"}, {15, 0, ""}, {1, 0, ""}};
    for (const auto& c : cases) {
        char buffer[300];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(VXFileContext::GetPath::Call(file, buffer, c.size, 1), c.result) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        // The byte at the given size keeps its 'Z', which shows that nothing was written past the
        // size the caller passed.
        EXPECT_EQ(buffer[c.size], 'Z') << c.size;
    }
    EXPECT_EQ(VXFileContext::GetPath::Call(file, nullptr, 260, 1), 0);
    EXPECT_EQ(VXFileContext::PrepareWrite::Call(file), 1);
    EXPECT_EQ(host.prepareWrite, 1);
}

// The test reads the flag straight from byte offset 12 of the operation, as a module would. memcpy
// avoids any alignment assumptions about that address.
TEST(MemoryHost, CancelFlagIsTheFourthWordAndCanFollowProgress) {
    VxMemoryHost host;
    VXOperation* op = host.Operation();
    const auto word = [&] {
        int32_t w = 0;
        std::memcpy(&w, reinterpret_cast<const char*>(op) + 12, 4);
        return w;
    };
    EXPECT_EQ(word(), 0);
    host.SetCancel(true);
    EXPECT_NE(word(), 0);
    EXPECT_TRUE(VXCancelRequested(op));
    host.SetCancel(false);
    EXPECT_FALSE(VXCancelRequested(op));
    EXPECT_FALSE(VXCancelRequested(nullptr));

    // With this set to 2, the second Progress call raises the cancel flag, and the first leaves it
    // clear.
    host.cancelAtProgress = 2;
    VXOperation::Progress::Call(op, 0, 4, 0);
    EXPECT_FALSE(VXCancelRequested(op));
    VXOperation::Progress::Call(op, 1, 4, 0);
    EXPECT_TRUE(VXCancelRequested(op));
    ASSERT_EQ(host.progress.size(), 2u);
    EXPECT_EQ(host.progress[1].current, 1);
    EXPECT_EQ(host.progress[1].total, 4);
}

TEST(MemoryHost, EightBitLogLinesAreUtf8OrLatin1) {
    VxMemoryHost host;
    // One line mixes a valid UTF-8 sequence with stray high bytes. Both come out right, so the
    // bytes are decoded sequence by sequence, not as a single choice for the whole line.
    VXHost::Log::Call(host.Host(), 2,
                      "Kn\xC3\xB6"
                      "chel \xE9t\xE9");
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, u"Kn\u00F6chel \u00E9t\u00E9");
    // Node names likewise: an older file's Latin-1 name still shows.
    VXScene* node = VXScene::CreateChildNode::Call(host.Scene(), 0, 0, 0);
    ASSERT_EQ(VXScene::SetName::Call(node,
                                     "Kn\xF6"
                                     "chel"),
              1);
    EXPECT_EQ(host.scene.nodes[0].name, u"Kn\u00F6chel");
}

TEST(MemoryHost, SceneRecordsNodesValuesObjectsAndRanges) {
    VxMemoryHost host;
    VXScene* scene = host.Scene();
    VXScene* a = VXScene::CreateChildNode::Call(scene, 0, 0, 0);
    VXScene* b = VXScene::CreateChildNode::Call(a, 0, 0, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(host.scene.nodes.size(), 2u);
    EXPECT_EQ(host.scene.nodes[1].parent, 0);

    const float ambient[3] = {0.1f, 0.2f, 0.3f};
    // The last argument selects the kind of value, not a count: 5 here stores three floats, and 1
    // below stores text. A null value is refused and not recorded.
    EXPECT_EQ(VXScene::SetValue::Call(scene, 1004, ambient, 5), 1);
    EXPECT_EQ(VXScene::SetValue::Call(b, 1024, u"bad", 1), 1);
    EXPECT_EQ(VXScene::SetValue::Call(scene, 7, nullptr, 1), 0);
    ASSERT_EQ(host.values.size(), 2u);
    EXPECT_THAT(host.values[0].floats, ElementsAre(0.1f, 0.2f, 0.3f));
    // `object` holds the node index the value was set on: 1 for node b, created as the child of a.
    EXPECT_EQ(host.values[1].object, 1);
    EXPECT_EQ(host.values[1].text, u"bad");

    EXPECT_NE(VXScene::CreateObject::Call(scene, "vx_mesh"), nullptr);
    EXPECT_EQ(VXScene::CreateObject::Call(scene, nullptr), nullptr);
    // Materials go into their own list, so objects still holds only the mesh.
    EXPECT_NE(VXScene::CreateMaterial::Call(scene), nullptr);
    ASSERT_EQ(host.scene.objects.size(), 1u);
    EXPECT_EQ(host.scene.objects[0].type, "vx_mesh");
    EXPECT_EQ(host.scene.materials.size(), 1u);

    VXAnimRange* take = VXScene::AnimRange::Call(scene, u"Take 001");
    EXPECT_NE(take, nullptr);
    // Asking for an existing range name returns the same range, a new name adds one, and a null
    // name is refused.
    EXPECT_EQ(VXScene::AnimRange::Call(scene, u"Take 001"), take);
    EXPECT_NE(VXScene::AnimRange::Call(scene, u"Take 002"), take);
    EXPECT_EQ(VXScene::AnimRange::Call(scene, nullptr), nullptr);
    ASSERT_EQ(host.scene.ranges.size(), 2u);
    EXPECT_EQ(host.scene.ranges[1].name, u"Take 002");

    VXScene::ImportFinished::Call(scene);
    EXPECT_EQ(host.importFinished, 1);
}

TEST(MemoryHostDeathTest, UnimplementedOperationsStopWithAMessage) {
    VxMemoryHost host;
    VXScene* scene = host.Scene();
    using Unknown = VXSlot<0, void(VXCALL*)(VXScene*)>;
    EXPECT_DEATH(Unknown::Call(scene), "VXScene that the stand-in host does not implement");
    VXObject* mesh = VXScene::CreateObject::Call(scene, "vx_mesh");
    using MeshOp = VXSlot<21, void(VXCALL*)(VXObject*)>;  // a slot no type fills
    // The message names VXMesh, so the table used follows the type of the object created, not the
    // pointer's declared type.
    EXPECT_DEATH(MeshOp::Call(mesh), "VXMesh that the stand-in host does not implement");
}

TEST(MemoryHost, ModulesThatCannotServe) {
    VxMemoryHost host;
    std::string error;
    const struct {
        std::string path;
        const char* error;
    } cases[] = {{"/nonexistent/module.so", "cannot load module"},
                 {NVX_TEST_DATA "/../CMakeLists.txt", "cannot load module"},
                 {NVX_NOENTRY_MODULE, "has no entry function VXDLLFunc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(host.LoadModule(c.path, error), 0u) << c.path;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.path;
    }
    // With no module loaded, Command and RunFormat return 0.
    EXPECT_EQ(host.Command(1, 4112, nullptr, 0), 0u);  // nothing loaded
    EXPECT_EQ(host.RunFormat(0, 1), 0u);
}

}  // namespace
