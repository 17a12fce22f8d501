/*
 * Checks the data type registry through its public calls: lookup by name with Find, the size,
 * component count and base type of each type found, per-component labels, parsing text into caller
 * storage, writing into a caller buffer, and reset. Each table-driven test walks an array of
 * cases. SCOPED_TRACE makes a failure name the case that broke. The writing test depends on the
 * decimals setting staying at its default.
 */
#include "model/kdatatype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "base/ktime.h"

namespace {

// One lookup row: the name asked for, the name the found type must report, and the base type, byte
// size and component count that type must have.
struct LookupCase {
    const char* name;
    const char* found;  // registered name expected, or null
    const KDataType* family;
    uint32_t size;
    uint32_t components;
};

TEST(KDataType, LookupByName) {
    const KDataType* number = KDataTypeNumber::Get();
    const KDataType* vector = KDataTypeVector::Get();
    const KDataType* vector4 = KDataTypeVector4::Get();
    const KDataType* matrix = KDataTypeMatrix::Get();
    const KDataType* time = KDataTypeTime::Get();
    // Lookup is sensitive to case and spacing, so "color" and "ConeAngle" fail while "Color" and
    // "Cone angle" succeed. "Trigger" resolves to the type named "Action", whose base is Number.
    // Time is 8 bytes like Number but has zero components.
    const LookupCase cases[] = {
        {"Number", "Number", number, 8, 1},
        {"Vector", "Vector", vector, 24, 3},
        {"Vector4", "Vector4", vector4, 32, 4},
        {"Time", "Time", time, 8, 0},
        {"Matrix", "Matrix", matrix, 128, 16},
        {"Trigger", "Action", number, 8, 1},
        {"Action", "Action", number, 8, 1},
        {"Cone angle", "Cone angle", number, 8, 1},
        {"ConeAngle", nullptr, nullptr, 0, 0},
        {"color", nullptr, nullptr, 0, 0},
        {"", nullptr, nullptr, 0, 0},
        {"Color", "Color", vector, 24, 3},
        {"Lcl Translation", "Lcl Translation", vector, 24, 3},
        {"Look at", "Look at", vector, 24, 3},
        {"ColorAndAlpha", "ColorAndAlpha", vector4, 32, 4},
        {"Lcl Quaternion", "Lcl Quaternion", vector4, 32, 4},
        {"Matrix Transformation", "Matrix Transformation", matrix, 128, 16},
        {"IK Reach Rotation", "IK Reach Rotation", number, 8, 1},
        {"Camera Index", "Camera Index", number, 8, 1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KDataType* t = KDataType::Find(c.name);
        // Rows with no expected name only check that Find returns null. The others assert a
        // non-null result first, so the member calls below never go through a null pointer.
        if (!c.found) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->GetName(), c.found);
        EXPECT_EQ(t->GetBaseType(), c.family);
        EXPECT_EQ(t->GetSize(), c.size);
        EXPECT_EQ(t->GetComponentCount(), c.components);
    }
    // The alias must return the very same object as the Action singleton, not just a type with an
    // equal name.
    EXPECT_EQ(KDataType::Find("Trigger"), KDataTypeAction::Get());
    // A null name is answered with null.
    EXPECT_EQ(KDataType::Find(nullptr), nullptr);
}

TEST(KDataType, EveryBuiltInTypeIsRegisteredUnderItsName) {
    const char* names[] = {"Number",
                           "Vector",
                           "Vector4",
                           "Time",
                           "Matrix",
                           "Real",
                           "Integer",
                           "Action",
                           "Intensity",
                           "Cone angle",
                           "Fog",
                           "Shape",
                           "FieldOfView",
                           "FieldOfViewX",
                           "FieldOfViewY",
                           "OpticalCenterX",
                           "OpticalCenterY",
                           "Roll",
                           "Camera Index",
                           "TimeWarp",
                           "Visibility",
                           "Bool",
                           "Enum",
                           "Occlusion",
                           "Weight",
                           "IK Reach Translation",
                           "IK Reach Rotation",
                           "Color",
                           "Translation UV",
                           "Scaling UV",
                           "ColorHSB",
                           "Translation",
                           "Scaling",
                           "Rotation",
                           "Lcl Translation",
                           "Lcl Scaling",
                           "Lcl Rotation",
                           "Orientation",
                           "Look at",
                           "ColorAndAlpha",
                           "Quaternion",
                           "Lcl Quaternion",
                           "Matrix Translation",
                           "Matrix Scaling",
                           "Matrix Rotation",
                           "Matrix Transformation"};
    // The count guards the list itself: adding or dropping a built-in name without updating this
    // number fails here.
    EXPECT_EQ(std::size(names), 46u);
    for (const char* name : names) {
        const KDataType* t = KDataType::Find(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_STREQ(t->GetName(), name);
        // Every base type must be its own base, so the base chain is only one step deep.
        EXPECT_EQ(t->GetBaseType()->GetBaseType(), t->GetBaseType()) << name;
    }
}

// One label query: a type name and a component index, which may be negative or past the end.
struct LabelCase {
    const char* type;
    int index;
    const char* label;  // null: no labels
};

TEST(KDataType, ComponentLabels) {
    // Out-of-range indices on a labelled type give "?", while types without labels give null at
    // any index. Time has zero components, so even index 0 gives "?". Vectors use x, y, z and w,
    // colors use r, g, b and a, the UV types use U and V, and ColorHSB gives S at index 1.
    const LabelCase cases[] = {
        {"Vector", 0, "x"},        {"Vector", 2, "z"},         {"Vector", 3, "?"},
        {"Lcl Rotation", 1, "y"},  {"Vector4", 3, "w"},        {"Quaternion", 4, "?"},
        {"Color", 0, "r"},         {"Color", 2, "b"},          {"Color", 3, "?"},
        {"ColorAndAlpha", 3, "a"}, {"Translation UV", 0, "U"}, {"Scaling UV", 1, "V"},
        {"Scaling UV", 2, "?"},    {"ColorHSB", 1, "S"},       {"ColorHSB", -1, "?"},
        {"Time", 0, "?"},          {"Time", 7, "?"},           {"Number", 0, nullptr},
        {"Intensity", 0, nullptr}, {"Matrix", 0, nullptr},     {"Matrix Scaling", 1, nullptr},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.index);
        // Find's result is used unchecked because every type in the table is a registered name.
        const char* label = KDataType::Find(c.type)->GetComponentLabel(c.index);
        if (c.label)
            EXPECT_STREQ(label, c.label);
        else
            EXPECT_EQ(label, nullptr);
    }
}

// One parse attempt: type name, input text, whether Parse must succeed, and the values expected in
// the first GetComponentCount slots.
struct ParseCase {
    const char* type;
    const char* text;
    bool ok;
    double expect[4];  // components read (on success)
};

TEST(KDataType, ParseVectorFamilies) {
    // The text must start with a brace and hold exactly the type's number of comma-separated
    // values. A space before a comma or the closing brace fails, as does a missing brace or an
    // empty value. Space after the brace or a comma is allowed, and so are tabs and exponents, so
    // "{ 1, -2.5,\t3e1}" reads 1, -2.5 and 30. ColorAndAlpha needs four values, so three fail.
    const ParseCase cases[] = {
        {"Vector", "{1,2,3}", true, {1, 2, 3}},
        {"Vector", "{ 1, -2.5,\t3e1}", true, {1, -2.5, 30}},
        {"Vector", "{1,2}", false, {}},
        {"Vector", "{1,2,3,4}", false, {}},
        {"Vector", "{1 ,2,3}", false, {}},
        {"Vector", "{1,2,3 }", false, {}},
        {"Vector", "1,2,3}", false, {}},
        {"Vector", "{1,,3}", false, {}},
        {"Vector", "{1,2,3", false, {}},
        {"Vector", "", false, {}},
        {"Color", "{0.5,0.25,1}", true, {0.5, 0.25, 1}},
        {"Vector4", "{1,2,3,4}", true, {1, 2, 3, 4}},
        {"ColorAndAlpha", "{1,2,3}", false, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.text);
        // Storage is filled with 9 so that a component Parse did not write shows up as a mismatch.
        double v[4] = {9, 9, 9, 9};
        const KDataType* t = KDataType::Find(c.type);
        EXPECT_EQ(t->Parse(v, c.text), c.ok);
        if (!c.ok) continue;
        for (uint32_t i = 0; i < t->GetComponentCount(); ++i) EXPECT_EQ(v[i], c.expect[i]);
    }
    // A failed parse is not all-or-nothing: "{4,5}" is rejected for lacking a third value, yet the
    // first two slots already hold 4 and 5.
    double partial[3] = {9, 9, 9};
    EXPECT_FALSE(KDataTypeVector::Get()->Parse(partial, "{4,5}"));
    EXPECT_EQ(partial[0], 4);
    EXPECT_EQ(partial[1], 5);
    EXPECT_FALSE(KDataTypeVector::Get()->Parse(partial, nullptr));

    // Matrix text holds 16 values in storage order, so index 12 takes the thirteenth value, 5.
    // Fifteen values are rejected.
    double m[16];
    EXPECT_TRUE(KDataTypeMatrix::Get()->Parse(m, "{1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1}"));
    EXPECT_EQ(m[12], 5);
    EXPECT_FALSE(KDataTypeMatrix::Get()->Parse(m, "{1,0,0,0,0,1,0,0,0,0,1,0,5,6,7}"));
}

// Scalar parsing never reports failure: it reads a leading number and ignores the rest, so
// "2.5xyz" gives 2.5 and "junk" gives 0. Time text is a frame count scaled by
// KTime::GetTicksPerFrame(6), so "30" stores 30 times that value.
TEST(KDataType, NumberAndTimeParseAlwaysSucceed) {
    double d = 7;
    EXPECT_TRUE(KDataType::Find("Intensity")->Parse(&d, "2.5xyz"));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(KDataTypeNumber::Get()->Parse(&d, "junk"));
    EXPECT_EQ(d, 0.0);
    KTime t(5);
    EXPECT_TRUE(KDataTypeTime::Get()->Parse(&t, "30"));
    EXPECT_EQ(t.Get(), 30 * KTime::GetTicksPerFrame(6));
}

TEST(KDataType, ResetAndWriteWithDefaultDecimals) {
    // No settings file next to the test program or in its working folder: two decimals.
    ASSERT_EQ(KDataTypeGetDecimals(), 2);
    char buf[256];
    double n = 1.5;
    // Numbers are written with the decimals setting, so 1.5 becomes "1.50".
    EXPECT_TRUE(KDataType::Find("Real")->ToString(&n, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "1.50");
    double v[4] = {1, 2, 3, 1};
    // Vector writes only its three components, even though the array holds four. Vector and matrix
    // output uses braces and commas with no spaces.
    EXPECT_TRUE(KDataTypeVector::Get()->ToString(v, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "{1.00,2.00,3.00}");
    // Reset zeroes all four Vector4 components, so v[3] is set back to 1 to build the quaternion
    // 0,0,0,1.
    EXPECT_TRUE(KDataTypeVector4::Get()->Reset(v));
    v[3] = 1;
    EXPECT_TRUE(KDataType::Find("Quaternion")->ToString(v, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "{0.00,0.00,0.00,1.00}");
    double m[16] = {};
    m[0] = m[5] = m[10] = m[15] = 1;
    EXPECT_TRUE(KDataTypeMatrix::Get()->ToString(m, buf, sizeof(buf)));
    EXPECT_STREQ(buf,
                 "{1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,"
                 "1.00}");
    // Time is written as whole frames without decimals: twelve frames' worth of ticks prints "12".
    KTime t(KTime::GetTicksPerFrame(6) * 12);
    EXPECT_TRUE(KDataTypeTime::Get()->ToString(&t, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "12");
    EXPECT_TRUE(KDataTypeTime::Get()->Reset(&t));
    EXPECT_EQ(t.Get(), 0);
}

// ToString cuts its text to fit the given size and ends it with a terminator. With size 4, three
// characters and the terminator are written and byte 4 keeps its 'z'.
TEST(KDataType, WritingIsBoundedByTheCallerBuffer) {
    double v[3] = {1e300, -1e300, 5};
    char small[6] = "zzzzz";
    EXPECT_TRUE(KDataTypeVector::Get()->ToString(v, small, 4));
    EXPECT_EQ(strlen(small), 3u);
    EXPECT_EQ(small[4], 'z');
    char one[1] = {'q'};
    // Number writes only v[0]. A one-byte buffer leaves room for the terminator alone, giving an
    // empty string and still returning true. Size 0 or a null buffer returns false.
    EXPECT_TRUE(KDataTypeNumber::Get()->ToString(v, one, 1));
    EXPECT_EQ(one[0], '\0');
    EXPECT_FALSE(KDataTypeNumber::Get()->ToString(v, one, 0));
    EXPECT_FALSE(KDataTypeNumber::Get()->ToString(v, nullptr, 10));
}

TEST(KDataType, ResetLeavesStorageBeyondTheTypeAlone) {
    double v[4] = {1, 2, 3, 4};
    // Color is three components wide, so Reset clears v[0] to v[2] and leaves the fourth slot
    // holding 4.
    EXPECT_TRUE(KDataType::Find("Color")->Reset(v));
    EXPECT_EQ(v[0] + v[1] + v[2], 0);
    EXPECT_EQ(v[3], 4);
}

}  // namespace
