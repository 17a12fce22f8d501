// FormatProc of the real module: the options resource, the import and export
// frames, the failure report and the exception handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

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

// Import and export cannot run in this module yet; each reports that through
// the scene and the log, writes nothing and fails.
TEST(FormatProc, ImportAndExportReportFailureThroughSceneAndLog) {
    const std::string report =
        R"(There is an error occured:"An unknown error occured!" in file:"FbxNorvexConverter\.cpp" on line:"[1-9][0-9]*")";
    for (const uint32_t op : {1u, 2u}) {
        SCOPED_TRACE(op);
        LoadedPlugin p;
        p.host.SetPath("/tmp/out.fbx");
        p.host.calls.clear();
        EXPECT_EQ(p.Run(op), 0u);
        ASSERT_EQ(p.host.values.size(), 1u);
        const VxValue& v = p.host.values[0];
        EXPECT_EQ(v.object, -1);
        EXPECT_EQ(v.number, 1024u);
        EXPECT_EQ(v.type, 1u);
        EXPECT_THAT(Utf8(v.text), MatchesRegex(report));
        ASSERT_EQ(p.host.log.size(), 1u);
        EXPECT_EQ(p.host.log[0].level, 1u);
        EXPECT_TRUE(p.host.log[0].wide);
        EXPECT_EQ(p.host.log[0].text, v.text);
        EXPECT_THAT(p.host.calls, Not(Contains("PrepareWrite")));
        EXPECT_TRUE(p.host.progress.empty());
    }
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
        {"overlong status text", 10, std::u16string(2000, u'x'),
         prefix + "x{" + std::to_string(1023 - prefix.size()) + "}"},
        {"overlong format", 17, std::u16string(1500, u'y') + u"%s", "y{1023}"},
        {"conversions beyond the arguments", 17, u"%n%x%s|%s|%d|%s%d%%%",
         "%n%x%s\\|%s\\|%d\\|%s%d%%"},
        {"arguments out of order", 17, u"[%d] %s / %s", "\\[%d\\] FbxNorvexConverter\\.cpp / %s"},
        {"own arguments", 17, u"%s%s%d", "An unknown error occured!FbxNorvexConverter\\.cpp[0-9]+"},
        {"text beyond 8 bits", 10, u"\u041E\u0448\u0438\u0431\u043A\u0430",
         "There is an error occured:\"\\?{6}\" in file:.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPlugin p;
        ASSERT_TRUE(p.host.OverrideString(p.module, c.number, c.text));
        EXPECT_EQ(p.Run(1), 0u);
        ASSERT_EQ(p.host.values.size(), 1u);
        const std::string text = Utf8(p.host.values[0].text);
        EXPECT_LE(text.size(), 1023u);
        EXPECT_THAT(text, MatchesRegex(c.expected));
        ASSERT_EQ(p.host.log.size(), 1u);
        EXPECT_EQ(p.host.log[0].text, p.host.values[0].text);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPlugin p;
        p.host.beforeSetValue = [&](uint32_t) { c.raise(); };
        EXPECT_EQ(p.Run(1), 0u);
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
