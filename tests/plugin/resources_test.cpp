// The module's resources, read back from the loaded module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/plugin_host.h"

namespace {

using ::testing::ElementsAre;

// The module is loaded but not registered. Bytes copies a resource's raw bytes by type and name,
// and records a failure and returns "" when the resource is absent.
struct Resources : ::testing::Test {
    LoadedPlugin p{false};
    std::string Bytes(const char* type, const char* name) {
        const VxModuleResource* r = p.host.Module(p.module)->FindResource(type, name);
        EXPECT_NE(r, nullptr) << type << "/" << name;
        return r != nullptr ? std::string(reinterpret_cast<const char*>(r->bytes), r->size) : "";
    }
};

// The table order is checked as well: XML, then LNG, then ICON, all in language 1049.
TEST_F(Resources, TableListsTheThreeResourcesInLanguage1049) {
    std::vector<std::string> listed;
    for (const auto& r : p.host.Module(p.module)->Resources()) {
        listed.push_back(r.type + "/" + r.name + "/" + std::to_string(r.language));
    }
    EXPECT_THAT(listed, ElementsAre("XML/FBX_INFO/1049", "LNG/ENG/1049", "ICON/FBX/1049"));
}

// Every line ends in CRLF, including the last. Lines starting with ";" are comments and yield no
// entry, and the numbers 3, 18 and 19 are absent. Entry 17, whose escaped quotes parse to plain
// quotes, is the format the import failure text follows.
TEST_F(Resources, StringTableIsExactAndParses) {
    const char* const lines[] = {
        "; FBX Import/Export",
        "1=\"Tarvik FBX\"",
        "2=\"FBX\"",
        "4=\"Call to KFbxExporter::Initialize() failed.\"",
        "5=\"Error returned:\"",
        "6=\"Call to KFbxImporter::Initialize() failed.\"",
        "7=\"This FBX file is password protected.\"",
        "8=\"This FBX file uses unsupported camera FOV binding.\"",
        "9=\"There is an unsupported layer mapping mode in the FBX file.\"",
        "; Errors",
        "10=\"An unknown error occured!\"",
        "11=\"Can not create an animation range\"",
        "12=\"Can not create Norvex node\"",
        "13=\"Wrong node name\"",
        "14=\"Error in Norvex function\"",
        "15=\"Error in FBX SDK function\"",
        "16=\"Interrupted\"",
        R"(17="There is an error occured:\"%s\" in file:\"%s\" on line:\"%d\"")",
        "20=\"Keyframe resampling FPS\"",
        "21=\"Use default PATCH triangulate step\"",
        "22=\"PATCH triangulate step\"",
        "23=\"Use default NURB triangulate step\"",
        "24=\"NURB triangulate step\"",
        "25=\"Common\"",
    };
    std::string expected;
    for (const char* line : lines) expected += std::string(line) + "\r\n";
    const std::string bytes = Bytes("LNG", "ENG");
    EXPECT_EQ(bytes, expected);

    VxStringTable table;
    EXPECT_TRUE(table.Parse(bytes.data(), bytes.size()));
    std::vector<uint32_t> numbers;
    for (const auto& [n, text] : table.Entries()) numbers.push_back(n);
    EXPECT_THAT(numbers, ElementsAre(1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21,
                                     22, 23, 24, 25));
    ASSERT_NE(table.Find(17), nullptr);
    EXPECT_EQ(*table.Find(17), u"There is an error occured:\"%s\" in file:\"%s\" on line:\"%d\"");
}

// The XML must start with its declaration, end in CRLF and have no LF without a CR before it.
// Names such as "#25" refer to string-table entries.
TEST_F(Resources, OptionsDescriptionHasCrLfLinesAndFivePropertiesInOrder) {
    const std::string bytes = Bytes("XML", "FBX_INFO");
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
    }

    VxOptionsDescription d;
    std::string error;
    ASSERT_TRUE(d.Parse(bytes.data(), bytes.size(), error)) << error;
    EXPECT_FALSE(d.help.empty());
    ASSERT_EQ(d.categories.size(), 1u);
    EXPECT_EQ(d.categories[0].name, "#25");
    std::vector<std::string> rows;
    // Each row reads name, property, type, default, [min..max] and enable condition. For example,
    // i_PatchStep is enabled only while i_PatchDefault is not 1.
    for (const auto& q : d.categories[0].properties) {
        rows.push_back(q.name + " " + q.prop + " " + q.type + " " + q.defaultValue + " [" + q.min +
                       ".." + q.max + "] " + q.enable);
    }
    EXPECT_THAT(rows,
                ElementsAre("#20 f_FPS float 30.0 [1..1000] ", "#21 i_PatchDefault bool 1 [..] ",
                            "#22 i_PatchStep int 1 [1..100] i_PatchDefault!=1",
                            "#23 i_NurbDefault bool 1 [..] ",
                            "#24 i_NurbStep int 1 [1..100] i_NurbDefault!=1"));
}

// VxParseIcon must find one image, 32 by 32 pixels at 32 bits per pixel.
TEST_F(Resources, IconIsA32By32Image) {
    const std::string bytes = Bytes("ICON", "FBX");
    VxIconInfo info;
    std::string error;
    ASSERT_TRUE(
        VxParseIcon(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, error))
        << error;
    EXPECT_EQ(info.images, 1u);
    EXPECT_EQ(info.width, 32u);
    EXPECT_EQ(info.height, 32u);
    EXPECT_EQ(info.bitCount, 32u);
}

}  // namespace
