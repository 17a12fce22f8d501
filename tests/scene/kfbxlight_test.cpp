/*
 * Tests for the light attribute: the ordered property list and defaults of a new light, the type
 * labels, and how the default getters and setters route between the light's own properties and a
 * node's default-take curves. A detached light reads and writes its properties. An attached light
 * reads the default-take channel and writes both the channel and the property. The tests also
 * check how new take channels are seeded, that Reset restores every default, and that a light
 * stays usable when allocations fail during construction. DefaultCurve walks from a node's default
 * take node to a named channel and, for multi-curve channels, to one component.
 */
#include "scene/kfbxlight.h"

#include <gtest/gtest.h>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxnode.h"
#include "tests/base/alloc_probe.h"

namespace {

// The default-take curve of a light channel (component -1: one-curve channel).
KFCurve* DefaultCurve(KFbxNode& node, const char* channel, int component = -1) {
    // Each step checks for null, so a missing curve node or channel yields null instead of a
    // crash, and the ASSERT_NE at the first lookup can report it.
    KFCurveNode* root = node.GetDefaultTakeNode()->GetKFCurveNode();
    KFCurveNode* c = root ? root->FindChild(channel) : nullptr;
    // For Color, components 0 to 2 select its three one-curve children; the default of -1 stops at
    // the channel itself.
    if (c && component >= 0) c = c->FindChild(KFCurveNodeComponentName(component));
    return c ? c->GetCurve() : nullptr;
}

TEST(KFbxLight, NewLightListsItsPropertiesInOrderWithDefaults) {
    KFbxLight light(nullptr);
    EXPECT_EQ(light.GetAttributeType(), KFbxNodeAttribute::eLIGHT);
    EXPECT_STREQ(light.GetTypeName(), "Light");

    struct Expected {
        const char* name;
        int kind;
        const char* typeName;  // null: declared without a data type
        const char* text;
    };
    // The loop compares by index, so the order here must match the light's declaration order
    // exactly. Rows with a typeName are exactly those expected to be animatable and animated.
    // GoboProperty has no text, so its value string is not compared.
    const Expected expected[] = {
        {"LightType", eKindEnum, nullptr, "Point Light"},
        {"CastLightOnObject", eKindBool, nullptr, "True"},
        {"DrawVolumetricLight", eKindBool, nullptr, "True"},
        {"DrawGroundProjection", eKindBool, nullptr, "True"},
        {"DrawFrontFacingVolumetricLight", eKindBool, nullptr, "False"},
        {"GoboProperty", eKindObject, nullptr, nullptr},
        {"Color", eKindColorRGB, "Color", "{1.000000,1.000000,1.000000,1.000000}"},
        {"Intensity", eKindDouble, "Intensity", "100.000000"},
        {"Cone angle", eKindDouble, "Cone angle", "45.000000"},
        {"Fog", eKindDouble, "Fog", "50.000000"},
    };
    KObject* properties = light.GetProperties();
    // ASSERT rather than EXPECT, so a light with more properties stops here instead of indexing
    // past the end of the table.
    ASSERT_EQ(properties->GetPropertyCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < properties->GetPropertyCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        KProperty* p = properties->GetProperty(i);
        EXPECT_STREQ(p->GetName(), expected[i].name);
        EXPECT_EQ(p->GetValueKind(), expected[i].kind);
        // Animation is derived from the table. "Intensity" has type "Intensity", so it must be
        // both animatable and animated, while "LightType" must be neither.
        bool animated = expected[i].typeName != nullptr;
        EXPECT_EQ(p->IsAnimatable(), animated);
        EXPECT_EQ(p->IsAnimated(), animated);
        if (animated) {
            EXPECT_STREQ(p->GetDataType()->GetName(), expected[i].typeName);
        }
        if (expected[i].text) {
            EXPECT_STREQ(p->GetValueAsString().Buffer(), expected[i].text);
        }
    }
    // The gobo object property starts linked to nothing.
    EXPECT_EQ(light.GetLightProperties().GoboProperty.GetLinked(), nullptr);
    EXPECT_STREQ(light.GetFileName(), "");
}

TEST(KFbxLight, LightTypeLabels) {
    const char* const labels[] = {"Point Light", "Infinite Light", "Spot Light"};
    // Labels are indexed by the type value 0 to 2. Both -1 and 3 give null rather than an empty
    // string, so callers must check before printing.
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(KFbxLight::GetLightTypeLabel(i), labels[i]);
    EXPECT_EQ(KFbxLight::GetLightTypeLabel(-1), nullptr);
    EXPECT_EQ(KFbxLight::GetLightTypeLabel(3), nullptr);

    KFbxLight light(nullptr);
    light.SetLightType(KFbxLight::eSPOT);
    EXPECT_EQ(light.GetLightType(), KFbxLight::eSPOT);
    // The enum property's text follows the new type, showing that SetLightType writes the
    // LightType property itself.
    EXPECT_STREQ(light.GetLightProperties().LightType.GetValueAsString().Buffer(), "Spot Light");
}

// A light that hangs under no node reads what its properties hold, whoever
// wrote them.
TEST(KFbxLight, DetachedLightReadsItsProperties) {
    KFbxLight light(nullptr);
    KFbxLightProperties& p = light.GetLightProperties();
    const double color[4] = {0.25, 0.5, 0.75, 1.0};
    // Color takes four components, but GetDefaultColor compares only the first three against the
    // vector.
    ASSERT_TRUE(p.Color->SetValueFromVector(color));
    ASSERT_TRUE(p.Intensity->SetValueFromDouble(80.0));
    ASSERT_TRUE(p.ConeAngle->SetValueFromDouble(30.0));
    ASSERT_TRUE(p.Fog->SetValueFromDouble(12.5));

    EXPECT_EQ(light.GetDefaultColor(), KgeRGBVector(0.25, 0.5, 0.75));
    EXPECT_DOUBLE_EQ(light.GetDefaultIntensity(), 80.0);
    EXPECT_DOUBLE_EQ(light.GetDefaultConeAngle(), 30.0);
    EXPECT_DOUBLE_EQ(light.GetDefaultFog(), 12.5);

    // And the setters write the properties at full precision.
    light.SetDefaultIntensity(0.1);
    light.SetDefaultColor(0.1, 0.2, 0.3);
    // An exact compare on purpose: 0.1 has no exact float form, so any pass through single
    // precision would fail here.
    EXPECT_EQ(p.Intensity->GetStoredValue().mDouble, 0.1);
    EXPECT_EQ(p.Color->GetStoredValue().mVector[2], 0.3);
    EXPECT_EQ(light.GetDefaultColor(), KgeRGBVector(0.1, 0.2, 0.3));
}

TEST(KFbxLight, AttachedLightReadsTheDefaultTakeAndWritesBoth) {
    KFbxNode node(nullptr, "Lamp");
    // The node needs channels on its own default take before the light is attached.
    ASSERT_TRUE(node.CreateTakeNodeChannels(node.GetDefaultTakeNode()));
    KFbxLight light(nullptr);
    // This is set while detached, so it lands in the property. The 60 read from the curve below
    // shows that attaching copied it into the channel default.
    light.SetDefaultIntensity(60.0);
    node.SetNodeAttribute(&light);

    // Attaching made the channels, their defaults from the properties.
    ASSERT_NE(DefaultCurve(node, "Intensity"), nullptr);
    EXPECT_FLOAT_EQ(DefaultCurve(node, "Intensity")->GetDefaultValue(), 60.0f);
    EXPECT_FLOAT_EQ(DefaultCurve(node, "Cone angle")->GetDefaultValue(), 45.0f);
    EXPECT_FLOAT_EQ(DefaultCurve(node, "Fog")->GetDefaultValue(), 50.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(DefaultCurve(node, "Color", c)->GetDefaultValue(), 1.0f);
    KFCurveNode* root = node.GetDefaultTakeNode()->GetKFCurveNode();
    // Channel data types are singletons, compared by identity.
    EXPECT_EQ(root->FindChild("Color")->GetDataType(), KDataTypeColor::Get());
    EXPECT_EQ(root->FindChild("Cone angle")->GetDataType(), KDataTypeConeAngle::Get());

    // Reads come from the channel, not the property.
    DefaultCurve(node, "Cone angle")->SetDefaultValue(20.0f);
    EXPECT_DOUBLE_EQ(light.GetDefaultConeAngle(), 20.0);
    // The property still holds 45 after the curve changed, so an attached light's reads and its
    // property can differ until a setter writes both.
    EXPECT_DOUBLE_EQ(light.GetLightProperties().ConeAngle->GetStoredValue().mDouble, 45.0);

    // Writes reach both; the channel keeps single precision.
    light.SetDefaultColor(0.1, 0.2, 0.3);
    EXPECT_FLOAT_EQ(DefaultCurve(node, "Color", 1)->GetDefaultValue(), 0.2f);
    EXPECT_EQ(light.GetLightProperties().Color->GetStoredValue().mVector[1], 0.2);
    // Read back through the channel, the value is 0.2f widened to double, not 0.2. The property,
    // by contrast, holds the exact 0.2.
    EXPECT_EQ(light.GetDefaultColor()[1], static_cast<double>(0.2f));

    // Detached again, the light reads its properties.
    node.SetNodeAttribute(nullptr);
    EXPECT_DOUBLE_EQ(light.GetDefaultConeAngle(), 45.0);
    // Detached, the read is the exact 0.2 that the setter wrote into the property.
    EXPECT_EQ(light.GetDefaultColor()[1], 0.2);
}

// A take other than the default one starts from the light's current values,
// which while attached are those of the default take; a take named "default"
// in any case counts as the default take and starts from the properties.
TEST(KFbxLight, NewTakeChannelsStartFromTheCurrentValues) {
    KFbxNode node(nullptr, "Lamp");
    ASSERT_TRUE(node.CreateTakeNodeChannels(node.GetDefaultTakeNode()));
    KFbxLight light(nullptr);
    node.SetNodeAttribute(&light);
    // Only the curve is changed, not the property (still 100). The 75 in the new take therefore
    // proves seeding from the channel.
    DefaultCurve(node, "Intensity")->SetDefaultValue(75.0f);

    KFbxTakeNode* take = node.CreateTakeNode("Take 001");
    ASSERT_NE(take, nullptr);
    KFCurveNode* intensity = take->GetKFCurveNode()->FindChild("Intensity");
    ASSERT_NE(intensity, nullptr);
    EXPECT_FLOAT_EQ(intensity->GetCurve()->GetDefaultValue(), 75.0f);

    // The upper-case name shows that the match on "default" ignores case. This node gets the
    // property's 100, not the 75 in the node's default take.
    KFCurveNode named("DEFAULT");
    ASSERT_TRUE(light.CreateTakeNodeChannels(&named));
    EXPECT_FLOAT_EQ(named.FindChild("Intensity")->GetCurve()->GetDefaultValue(), 100.0f);
    // Given a null curve node, the light builds nothing and reports failure.
    EXPECT_FALSE(light.CreateTakeNodeChannels(nullptr));
}

TEST(KFbxLight, ResetRestoresTheDefaults) {
    KFbxLight light(nullptr);
    light.SetLightType(KFbxLight::eDIRECTIONAL);
    light.SetCastLight(false);
    light.SetDrawFrontFacingVolumetricLight(true);
    light.SetDefaultFog(1.0);
    // The file name is set too, so the check below shows that Reset also clears it.
    light.SetFileName("gobo.tif");
    light.Reset();
    EXPECT_EQ(light.GetLightType(), KFbxLight::ePOINT);
    EXPECT_TRUE(light.GetCastLight());
    EXPECT_FALSE(light.GetDrawFrontFacingVolumetricLight());
    EXPECT_DOUBLE_EQ(light.GetDefaultFog(), 50.0);
    EXPECT_STREQ(light.GetFileName(), "");
}

TEST(KFbxLight, LightWithoutMemoryForItsAnimatedPropertiesStaysUsable) {
    // Each pass gives the probe a different count, which moves the allocation that is made to fail
    // to a different point in construction.
    for (int failAfter = 0; failAfter < 12; ++failAfter) {
        AllocProbe probe(failAfter);
        KFbxLight light(nullptr);
        light.SetDefaultIntensity(5.0);
        double intensity = light.GetDefaultIntensity();
        // A null Intensity means its allocation failed. The value is then not checked, only that
        // the setter and getter ran without crashing.
        if (light.GetLightProperties().Intensity) {
            EXPECT_EQ(intensity, 5.0);
        }
    }
}

}  // namespace
