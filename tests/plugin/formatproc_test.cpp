// FormatProc of the real module: the options resource, the import frame, the
// failure report and the exception handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/plugin/import_fixture.h"
#include "tests/plugin/plugin_host.h"

namespace {

using ::testing::Contains;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(FormatProc, OptionsResourceIsOneConstantNeedingNoArguments) {
    LoadedPlugin p;
    ASSERT_EQ(p.host.formats.size(), 1u);
    const VXFormatProcFn proc = p.host.formats[0].formatProc;
    p.host.calls.clear();
    const uintptr_t first = proc(14, nullptr, nullptr, nullptr);
    EXPECT_EQ(proc(14, nullptr, nullptr, nullptr), first);
    ASSERT_NE(first, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(first), "XML|FBX_INFO");
    for (const uint32_t op : {0u, 3u, 13u, 15u, 4097u, 0xFFFFFFFFu}) {
        EXPECT_EQ(proc(op, nullptr, nullptr, nullptr), 0u) << op;
    }
    EXPECT_TRUE(p.host.calls.empty());
}

// A file that cannot be opened fails the import with the importer's own
// words in the log and no failure report.
TEST(FormatProc, ImportOfAMissingFileLogsWhyItCannotBeOpened) {
    LoadedPlugin p;
    p.host.SetPath(testing::TempDir() + "/no_such_file.fbx");
    p.host.calls.clear();
    EXPECT_EQ(p.Run(1), 0u);
    EXPECT_TRUE(p.host.values.empty());
    ASSERT_EQ(p.host.log.size(), 3u);
    EXPECT_EQ(p.host.log[0].text, u"Call to KFbxImporter::Initialize() failed.");
    EXPECT_EQ(p.host.log[1].text, u"Error returned:");
    EXPECT_FALSE(p.host.log[2].text.empty());
    for (const VxLogEntry& line : p.host.log) EXPECT_EQ(line.level, 1u);
    EXPECT_TRUE(p.host.progress.empty());
    EXPECT_TRUE(p.host.scene.nodes.empty());
}

// The report's texts come from the string table, which the host owns: an
// overlong or hostile text must stay within 1024 bytes and never be taken as
// printf conversions.
TEST(FormatProc, FailureReportIsBoundedAndFormatsOnlyItsOwnArguments) {
    const std::string prefix = "There is an error occured:\"";
    const struct {
        const char* what;
        uint32_t number;
        std::u16string text;
        std::string expected;  // regular expression of the whole report
    } cases[] = {
        {"overlong status text", 16, std::u16string(2000, u'x'),
         prefix + "x{" + std::to_string(1023 - prefix.size()) + "}"},
        {"overlong format", 17, std::u16string(1500, u'y') + u"%s", "y{1023}"},
        {"conversions beyond the arguments", 17, u"%n%x%s|%s|%d|%s%d%%%",
         "%n%x%s\\|%s\\|%d\\|%s%d%%"},
        {"arguments out of order", 17, u"[%d] %s / %s", "\\[%d\\] FbxNorvexConverter\\.cpp / %s"},
        {"own arguments", 17, u"%s%s%d", "InterruptedFbxNorvexConverter\\.cpp[0-9]+"},
        {"text beyond 8 bits, kept as UTF-8", 16, u"\u041E\u0448\u0438\u0431\u043A\u0430",
         "There is an error occured:\"\u041E\u0448\u0438\u0431\u043A\u0430\" in file:.*"},
    };
    FbxFixture f;
    const std::string path = f.Write();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPlugin p;
        ASSERT_TRUE(p.host.OverrideString(p.module, c.number, c.text));
        p.host.cancelAtProgress = 1;  // stops the run before its first pass
        EXPECT_EQ(ImportInto(p, path), 0u);
        // The scene's values: the ambient colour, then the failure text.
        ASSERT_EQ(p.host.values.size(), 2u);
        const VxValue& report = p.host.values[1];
        EXPECT_EQ(report.object, -1);
        EXPECT_EQ(report.number, 1024u);
        EXPECT_EQ(report.type, 1u);
        const std::string text = Utf8(report.text);
        EXPECT_LE(text.size(), 1023u);
        EXPECT_THAT(text, MatchesRegex(c.expected));
        ASSERT_EQ(p.host.log.size(), 1u);
        EXPECT_EQ(p.host.log[0].level, 1u);
        EXPECT_TRUE(p.host.log[0].wide);
        EXPECT_EQ(p.host.log[0].text, report.text);
    }
}

TEST(FormatProc, EscapingExceptionsAreLoggedAndFail) {
    const struct {
        const char* what;
        std::function<void()> raise;
        std::u16string detail;  // second log line
        bool detailWide;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("scene is locked"); },
         u"scene is locked", false},
        {"other exception", [] { throw 42; }, u"An unknown error occured!", true},
    };
    FbxFixture f;
    const std::string path = f.Write();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPlugin p;
        p.host.beforeSetValue = [&](uint32_t) { c.raise(); };
        EXPECT_EQ(ImportInto(p, path), 0u);
        EXPECT_TRUE(p.host.values.empty());
        ASSERT_EQ(p.host.log.size(), 2u);
        EXPECT_EQ(p.host.log[0].level, 1u);
        EXPECT_EQ(p.host.log[0].text, u"Error returned:");
        EXPECT_TRUE(p.host.log[0].wide);
        EXPECT_EQ(p.host.log[1].level, 1u);
        EXPECT_EQ(p.host.log[1].text, c.detail);
        EXPECT_EQ(p.host.log[1].wide, c.detailWide);
    }
}

}  // namespace
