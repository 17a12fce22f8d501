/*
 * Tests for the material: its seven declared colour and scalar properties with their defaults,
 * lookup by index or by name, and the unit-range clamping of the scalar setters. They cover how
 * shininess is stored on a 0 to 128 scale but read on 0 to 1, that colours are stored as given,
 * and that Reset restores every field. The last test shows that take-node errors are recorded on
 * the material's own error object. DeclaredProperty rows drive the property check, and ClampCase
 * pairs an input with its expected output.
 */
#include "scene/kfbxmaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN and the infinities probe the clamp at its edges.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct DeclaredProperty {
    const char* name;
    int kind;
    double value[3];  // colours: three components; doubles: the first
};

TEST(KFbxMaterial, NewMaterialHasTheDeclaredPropertiesInOrder) {
    KFbxMaterial material(nullptr, "Red");
    // GetName adds the "Material::" prefix, while GetNameOnly returns the bare name.
    EXPECT_STREQ(material.GetName(), "Material::Red");
    EXPECT_STREQ(material.GetNameOnly().Buffer(), "Red");
    EXPECT_EQ(material.GetObjectKind(), 3);
    EXPECT_EQ(material.GetFbxSdkManager(), nullptr);

    const DeclaredProperty expected[] = {
        {"Emissive", eKindColorRGB, {0.0, 0.0, 0.0}},
        {"Ambient", eKindColorRGB, {0.2, 0.2, 0.2}},
        {"Diffuse", eKindColorRGB, {0.8, 0.8, 0.8}},
        {"Specular", eKindColorRGB, {0.2, 0.2, 0.2}},
        {"Opacity", eKindDouble, {1.0}},
        {"Reflectivity", eKindDouble, {0.3}},
        {"Shininess", eKindDouble, {6.4}},
    };
    KFbxPropertyHandler* handler = material.GetPropertyHandler();
    // The property handler is the material's own properties object and points back to the
    // material.
    ASSERT_EQ(handler, &material.GetProperties());
    EXPECT_EQ(handler->GetFbxObject(), &material);
    ASSERT_EQ(handler->GetPropertyCount(), 7);
    ASSERT_EQ(material.GetPropertyRefCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const DeclaredProperty& e = expected[i];
        SCOPED_TRACE(e.name);
        KProperty* p = handler->GetProperty(i);
        EXPECT_STREQ(p->GetName(), e.name);
        EXPECT_EQ(p->GetValueKind(), e.kind);
        EXPECT_FALSE(p->IsAnimatable());
        // Lookup by name and lookup by index must return the same reference, wrapping the same
        // property.
        EXPECT_EQ(material.FindProperty(e.name), material.GetPropertyRef(i));
        EXPECT_EQ(material.GetPropertyRef(i)->GetProperty(), p);
        if (e.kind == eKindDouble) {
            // Doubles are compared with tolerance; colour components below are compared exactly.
            EXPECT_DOUBLE_EQ(p->GetValueAsDouble(), e.value[0]);
            continue;
        }
        double v[4];
        ASSERT_TRUE(p->GetValueAsVector(v));
        EXPECT_EQ(v[0], e.value[0]);
        EXPECT_EQ(v[1], e.value[1]);
        EXPECT_EQ(v[2], e.value[2]);
        EXPECT_EQ(v[3], 1.0);  // colours keep a fourth component of 1
    }
    EXPECT_EQ(material.GetDiffuse(), KgeRGBVector(0.8, 0.8, 0.8));
    EXPECT_STREQ(material.GetShadingModel(), "phong");
    EXPECT_EQ(material.GetMultiLayer(), 0);
    // The accessor reads "Shininess" on the 0..1 scale.
    EXPECT_DOUBLE_EQ(material.GetShininess(), 6.4 / 128.0);
    EXPECT_EQ(material.GetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(material.GetReflectivity(), 0.3);
}

struct ClampCase {
    double in;
    double out;
};

TEST(KFbxMaterial, ScalarSettersClampIntoTheUnitRange) {
    // NaN and negative infinity clamp to 0, positive infinity to 1. For -0.0, EXPECT_EQ treats it
    // as equal to 0.0, so the sign is not checked.
    const ClampCase cases[] = {
        {0.0, 0.0},  {0.25, 0.25}, {1.0, 1.0},   {1.5, 1.0},  {-0.5, 0.0},
        {kNaN, 0.0}, {kInf, 1.0},  {-kInf, 0.0}, {-0.0, 0.0},
    };
    KFbxMaterial m(nullptr, "M");
    KFbxMaterialProperties& props = m.GetProperties();
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in);
        m.SetOpacity(c.in);
        m.SetReflectivity(c.in);
        m.SetShininess(c.in);
        EXPECT_EQ(m.GetOpacity(), c.out);
        EXPECT_EQ(m.GetReflectivity(), c.out);
        EXPECT_EQ(m.GetShininess(), c.out);
        EXPECT_EQ(props.mOpacity.Get(), c.out);
        EXPECT_EQ(props.mReflectivity.Get(), c.out);
        // The stored value is scaled by 128. For example, 0.25 is stored as 32 and read back as
        // 0.25.
        EXPECT_EQ(props.mShininess.Get(), c.out * 128.0);
    }
}

TEST(KFbxMaterial, ShininessAccessorClampsWhatThePropertyHolds) {
    // A file may hold any "Shininess"; the accessor still answers within 0..1.
    const ClampCase cases[] = {
        {0.0, 0.0}, {64.0, 0.5}, {128.0, 1.0}, {300.0, 1.0}, {-5.0, 0.0}, {kNaN, 0.0},
    };
    KFbxMaterial m(nullptr, "M");
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.in);
        // This writes the property directly, bypassing the setter. Then 64 reads as 0.5, 300
        // clamps to 1, and -5 and NaN read as 0.
        m.GetProperties().mShininess.Set(c.in);
        EXPECT_EQ(m.GetShininess(), c.out);
    }
}

TEST(KFbxMaterial, ColoursAreStoredUnclampedAndResetRestoresEverything) {
    KFbxMaterial m(nullptr, "M");
    // Components outside 0 to 1, such as 2.0 and -1.0, are kept as given.
    m.SetEmissive(2.0, -1.0, 0.5);
    m.SetAmbient(0.1, 0.2, 0.3);
    m.SetDiffuse(kNaN, 0.0, 1.0);
    m.SetSpecular(1.0, 1.0, 1.0);
    m.SetOpacity(0.5);
    m.SetShadingModel("lambert");
    m.SetMultiLayer(1);
    EXPECT_EQ(m.GetEmissive(), KgeRGBVector(2.0, -1.0, 0.5));
    EXPECT_EQ(m.GetAmbient(), KgeRGBVector(0.1, 0.2, 0.3));
    EXPECT_TRUE(std::isnan(m.GetDiffuse()[0]));
    EXPECT_EQ(m.GetSpecular(), KgeRGBVector(1.0, 1.0, 1.0));
    // Setting three components leaves the fourth at 1.
    EXPECT_EQ(m.GetProperties().mEmissive.GetStoredValue().mVector[3], 1.0);
    EXPECT_STREQ(m.GetShadingModel(), "lambert");

    // A null shading model reads back as the empty string.
    m.SetShadingModel(nullptr);
    EXPECT_STREQ(m.GetShadingModel(), "");

    m.Reset();
    EXPECT_EQ(m.GetEmissive(), KgeRGBVector(0.0, 0.0, 0.0));
    EXPECT_EQ(m.GetAmbient(), KgeRGBVector(0.2, 0.2, 0.2));
    EXPECT_EQ(m.GetDiffuse(), KgeRGBVector(0.8, 0.8, 0.8));
    EXPECT_EQ(m.GetSpecular(), KgeRGBVector(0.2, 0.2, 0.2));
    EXPECT_EQ(m.GetOpacity(), 1.0);
    // Reset restores the raw stored 6.4, not a 0-to-1 value.
    EXPECT_EQ(m.GetProperties().mShininess.Get(), 6.4);
    EXPECT_STREQ(m.GetShadingModel(), "phong");
    EXPECT_EQ(m.GetMultiLayer(), 0);
}

TEST(KFbxMaterial, TakeNodeErrorsUseTheMaterialsErrorObject) {
    KFbxMaterial m(nullptr, "M");
    // A new material holds exactly one take node, named "Default".
    ASSERT_EQ(m.GetTakeNodeCount(), 1);
    EXPECT_STREQ(m.GetTakeNodeName(0), "Default");
    // Removing the default take fails and leaves one error on the material.
    EXPECT_FALSE(m.RemoveTakeNode(0));
    KError& error = m.GetError();
    EXPECT_EQ(error.GetErrorCount(), 1);
    EXPECT_EQ(error.GetLastErrorID(), KFbxTakeNodeContainer::eTakeNodeError);
    EXPECT_STREQ(error.GetLastErrorString(), "Take node error");
    EXPECT_STREQ(error.GetLastErrorDetail(), "Cannot remove default take node");
}

}  // namespace
