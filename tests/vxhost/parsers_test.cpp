// What the host reads from a module's resources: string tables, the options
// description (XML) and icons. Modules are input like any other: malformed
// data ends in an error, never in a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vxhost/icon.h"
#include "vxhost/optionsdesc.h"
#include "vxhost/stringtable.h"
#include "vxhost/xml.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(StringTable, LinesCommentsAndEscapes) {
    const struct {
        const char* what;
        std::string text;
        uint32_t number;
        std::u16string expected;
    } cases[] = {
        {"CR LF", "; c\r\n1=\"one\"\r\n", 1, u"one"},
        {"LF, last line unterminated", "\n\n2=\"two\"", 2, u"two"},
        {"spaces around the parts", "  3 = \"three\"  \r\n", 3, u"three"},
        {"escaped quote and backslash", R"(4="a\"b\\c")", 4, u"a\"b\\c"},
        {"other backslashes kept", R"(5="C:\path\n")", 5, u"C:\\path\\n"},
        {"8-bit text widened", "6=\"\xE9t\xE9\"", 6, u"\u00E9t\u00E9"},
        {"empty text", "7=\"\"", 7, u""},
        {"largest number", "65535=\"max\"", 65535, u"max"},
    };
    for (const auto& c : cases) {
        VxStringTable t;
        EXPECT_TRUE(t.Parse(c.text.data(), c.text.size())) << c.what;
        // ASSERT rather than EXPECT, so a missing entry ends this case before the dereference on
        // the next line.
        ASSERT_NE(t.Find(c.number), nullptr) << c.what;
        EXPECT_EQ(*t.Find(c.number), c.expected) << c.what;
    }
}

TEST(StringTable, MalformedLinesAreReportedAndSkipped) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"x=\"a\"", "expected a string number"},
        {"=\"a\"", "expected a string number"},
        {"65536=\"a\"", "out of range"},
        {"99999999999999999999=\"a\"", "out of range"},
        {"8 \"a\"", "expected '='"},
        {"8=a", "expected a quoted text"},
        {"8=\"a", "missing closing quote"},
        {"8=\"a\\\"", "missing closing quote"},
        {"8=\"a\" b", "unexpected text"},
        {"1=\"again\"", "defined twice"},
    };
    for (const auto& c : cases) {
        const std::string text = "1=\"first\"\r\n" + std::string(c.line) + "\r\n9=\"after\"\r\n";
        VxStringTable t;
        // Parse returns false once any line has been reported, even though the good lines around
        // it were kept.
        EXPECT_FALSE(t.Parse(text.data(), text.size())) << c.line;
        EXPECT_THAT(t.Errors(),
                    ElementsAre(::testing::AllOf(HasSubstr("line 2: "), HasSubstr(c.error))))
            << c.line;
        EXPECT_EQ(*t.Find(1), u"first");
        EXPECT_EQ(*t.Find(9), u"after");
        EXPECT_EQ(t.Find(8), nullptr);
    }
    // A null buffer with a non-zero length counts as empty input: it succeeds and stores nothing
    // instead of reading ten bytes.
    VxStringTable empty;
    EXPECT_TRUE(empty.Parse(nullptr, 10));
    EXPECT_TRUE(empty.Entries().empty());
}

TEST(Xml, ElementsAttributesAndEntities) {
    // The root is preceded by a UTF-8 byte order mark, an XML declaration and a comment, which
    // must all be skipped like the processing instruction and comment inside a. Attribute y mixes
    // named and numeric references, and decimal 65 and hex 42 must become 'A' and 'B'.
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n"
        "<a x='1' y=\"&lt;&amp;&#65;&#x42;&quot;\">text<b/><?pi?><!-- c --><c z=\"\"></c></a>\r\n";
    VxXmlElement root;
    std::string error;
    ASSERT_TRUE(VxParseXml(doc.data(), doc.size(), root, error)) << error;
    EXPECT_EQ(root.name, "a");
    ASSERT_NE(root.Attribute("y"), nullptr);
    EXPECT_EQ(*root.Attribute("y"), "<&AB\"");
    EXPECT_EQ(*root.Attribute("x"), "1");
    // z belongs to child c, so Attribute looks only at the element's own attributes, not its
    // descendants'.
    EXPECT_EQ(root.Attribute("z"), nullptr);
    // Text, the processing instruction and the comment inside a are not children; only the
    // elements b and c are.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].name, "b");
    EXPECT_EQ(root.children[1].name, "c");
}

TEST(Xml, MalformedDocumentsFailWithAnError) {
    std::string deep;
    // Forty nested levels form a well-formed document, yet it is listed among the failures, so the
    // parser refuses nesting that deep.
    for (int i = 0; i < 40; ++i) deep += "<e>";
    for (int i = 0; i < 40; ++i) deep += "</e>";
    // Each entry breaks one rule. They cover empty or blank input, unclosed or mismatched tags,
    // and unquoted, duplicate or unseparated attributes. Others put a raw '<' or a bad entity or
    // character reference in a value, or use DOCTYPE or CDATA. The rest have a second root or
    // trailing text, an unclosed comment or declaration, or an embedded NUL byte.
    const std::string cases[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a x=1/>",
        "<a x='1' x='2'/>",
        "<a x='1'y='2'/>",
        "<a x='<'/>",
        "<a x='&bogus;'/>",
        "<a x='&#xD800;'/>",
        "<a x='&#0;'/>",
        "<a x='&#99999999;'/>",
        "<a x='unterminated/>",
        "<!DOCTYPE a><a/>",
        "<a><![CDATA[x]]></a>",
        "<a/><b/>",
        "<a/>junk",
        "<!-- open",
        "<?xml",
        "<a><!-- open</a>",
        deep,
        std::string("<a>\0</a", 7),
    };
    for (const auto& doc : cases) {
        VxXmlElement root;
        std::string error;
        EXPECT_FALSE(VxParseXml(doc.data(), doc.size(), root, error)) << doc;
        EXPECT_FALSE(error.empty()) << doc;
        // A failed parse leaves root unnamed, so callers never see a half-built tree.
        EXPECT_TRUE(root.name.empty()) << doc;
    }
}

// Wraps properties in the Format, Import and Category layers a description needs, so each case
// differs only in its properties.
std::string Description(const std::string& properties) {
    return "<Format><Import help='h'><Category name='#25'>" + properties +
           "</Category></Import></Format>";
}

// The first case fails because its root is not Format. Each of the others breaks one property
// rule, the last by describing the same prop twice.
TEST(OptionsDescription, InvalidDescriptionsAreRefused) {
    const struct {
        std::string doc;
        const char* error;
    } cases[] = {
        {"<Options/>", "root element"},
        {Description("<Property name='n' type='int' default='1'/>"), "no prop"},
        {Description("<Property prop='p' type='text' default='1'/>"), "unknown type"},
        {Description("<Property prop='p' type='int' default='1' min='x'/>"), "bad range"},
        {Description("<Property prop='p' type='int' default='1.5'/>"), "not an integer"},
        {Description("<Property prop='p' type='int' default='0' min='1' max='9'/>"), "outside"},
        {Description("<Property prop='p' type='float' default='nan'/>"), "not a number"},
        {Description("<Property prop='p' type='bool' default='2'/>"), "not 0 or 1"},
        {Description("<Property prop='p' type='bool' default='1'/>"
                     "<Property prop='p' type='bool' default='0'/>"),
         "described twice"},
    };
    for (const auto& c : cases) {
        VxOptionsDescription d;
        std::string error;
        EXPECT_FALSE(d.Parse(c.doc.data(), c.doc.size(), error)) << c.doc;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.doc;
        // After any refusal categories is empty: nothing parsed before the error is kept.
        EXPECT_TRUE(d.categories.empty());
    }
}

// The cases bound fps inclusively to 1..1000 and step to 1..100: 1000 and 100 pass, while 0.5,
// 1e9, 101 and -1 fail. An empty value or trailing text such as 30fps is refused, an int refuses
// 2.5, and a bool accepts 0 or 1 but not "true".
TEST(OptionsDescription, ValuesAreCheckedAgainstTypeAndRange) {
    const VxOptionProperty fps{"#20", "f_FPS", "float", "30.0", "1", "1000", ""};
    const VxOptionProperty step{"#22", "i_PatchStep", "int", "1", "1", "100", "x!=1"};
    const VxOptionProperty flag{"#21", "i_PatchDefault", "bool", "1", "", "", ""};
    const struct {
        const VxOptionProperty* p;
        const char* value;
        bool ok;
    } cases[] = {{&fps, "24", true},   {&fps, "1000", true},  {&fps, "0.5", false},
                 {&fps, "1e9", false}, {&fps, "", false},     {&fps, "30fps", false},
                 {&step, "100", true}, {&step, "101", false}, {&step, "2.5", false},
                 {&step, "-1", false}, {&flag, "0", true},    {&flag, "true", false}};
    for (const auto& c : cases) {
        std::string error;
        // Check is static and judges one value against one property, returning true exactly when
        // the value is acceptable.
        EXPECT_EQ(VxOptionsDescription::Check(*c.p, c.value, error), c.ok)
            << c.p->prop << "=" << c.value;
    }
}

// A well-formed 2x2, 32-bit icon, for mutation.
std::vector<uint8_t> SmallIcon() {
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0,                                   // directory
                                2, 2, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};  // entry
    const uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32};
    ico.insert(ico.end(), header, header + 40);
    ico.resize(ico.size() + 2 * 2 * 4 + 2 * 4, 0);  // colour rows and mask rows
    // After resizing, the byte count beyond the first 22 bytes is written into the entry, so the
    // stored length matches the buffer as built.
    const uint32_t length = uint32_t(ico.size() - 22);
    std::memcpy(&ico[14], &length, 4);
    return ico;
}

// Each case alters one byte or truncates the file, then expects failure with a message containing
// its phrase. The intact case writes 0 into byte 0, which is already 0.
TEST(Icon, WellFormedAndDamagedIcons) {
    const struct {
        const char* what;
        size_t at;  // byte to change, or SIZE_MAX to cut the file to `value` bytes
        uint8_t value;
        const char* error;
    } cases[] = {
        {"intact", 0, 0, nullptr},
        {"cut short", SIZE_MAX, 5, "not an icon"},
        {"cursor type", 2, 2, "not an icon"},
        {"no images", 4, 0, "empty or truncated"},
        {"many images", 4, 200, "empty or truncated"},
        {"image outside", 19, 1, "outside"},
        {"wrong header size", 22, 12, "neither"},
        {"width mismatch", 26, 3, "does not match"},
        {"palette missing", 36, 8, "truncated"},
        {"bit count beyond 32", 36, 33, "truncated"},
        {"cut inside the image", SIZE_MAX, 80, "outside"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ico = SmallIcon();
        // SIZE_MAX selects truncation, and value then gives the new length, e.g. 5 or 80 bytes.
        if (c.at == SIZE_MAX) {
            ico.resize(c.value);
        } else {
            ico[c.at] = c.value;
        }
        VxIconInfo info;
        std::string error;
        const bool ok = VxParseIcon(ico.data(), ico.size(), info, error);
        // Success is expected exactly when the case names no error.
        EXPECT_EQ(ok, c.error == nullptr) << c.what;
        if (c.error != nullptr) {
            EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
        }
    }
}

}  // namespace
