/*
 * Checks that a texture builds its fixed property list with defaults, keeps its legacy fields
 * (mapping type, planar axis, texture use) in step with the unified fields and their properties,
 * and writes its default transform into both the properties and the default take's curves. It also
 * checks that a texture links to one video at a time through an object property and comes out
 * usable when allocations fail. Tests make textures from a null first argument and a name, change
 * them through setters, and read back through getters, properties found by name, and curve nodes
 * under the default take. Reset is expected to restore each checked default in both places.
 */
#include "scene/kfbxtexture.h"

#include <gtest/gtest.h>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "model/kdatatype.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxvideo.h"
#include "tests/base/alloc_probe.h"

namespace {

using T = KFbxTexture;

// One expected property; a property with a data type is expected to be both animatable and already
// animated, and one without, neither.
struct TextureProperty {
    const char* name;
    int kind;
    const char* typeName;  // null: declared without data type
    const char* text;      // the value as text
};

TEST(KFbxTexture, NewTextureHasItsPropertiesInOrderWithDefaults) {
    KFbxTexture texture(nullptr, "Wood");
    // The name is stored with the "Texture::" prefix.
    EXPECT_STREQ(texture.GetName(), "Texture::Wood");
    EXPECT_EQ(texture.GetObjectKind(), 2);

    const TextureProperty expected[] = {
        {"TextureTypeUse", eKindEnum, nullptr, "Color"},
        {"CurrentTextureBlendMode", eKindEnum, nullptr, "Additive"},
        {"UseMaterial", eKindBool, nullptr, "False"},
        {"UseMipMap", eKindBool, nullptr, "False"},
        {"CurrentMappingType", eKindEnum, nullptr, "UV"},
        {"UVSwap", eKindBool, nullptr, "False"},
        {"WrapModeU", eKindEnum, nullptr, "Repeat"},
        {"WrapModeV", eKindEnum, nullptr, "Repeat"},
        {"TextureRotationPivot", eKindVector3D, nullptr, "{0.000000,0.000000,0.000000}"},
        {"TextureScalingPivot", eKindVector3D, nullptr, "{0.000000,0.000000,0.000000}"},
        {"VideoProperty", eKindObject, nullptr, "Object!"},
        {"Translation", eKindVector3D, "Vector", "{0.000000,0.000000,0.000000}"},
        {"Rotation", eKindVector3D, "Vector", "{0.000000,0.000000,0.000000}"},
        {"Scaling", eKindVector3D, "Vector", "{1.000000,1.000000,1.000000}"},
        {"Texture alpha", eKindDouble, "Number", "1.000000"},
    };
    constexpr int kCount = sizeof(expected) / sizeof(expected[0]);
    KFbxPropertyHandler* handler = texture.GetPropertyHandler();
    // The texture's properties object serves as its property handler.
    ASSERT_EQ(handler, &texture.GetProperties());
    ASSERT_EQ(handler->GetPropertyCount(), kCount);
    // Each property has a reference reachable by name, so the two counts match.
    ASSERT_EQ(texture.GetPropertyRefCount(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const TextureProperty& e = expected[i];
        SCOPED_TRACE(e.name);
        KProperty* p = handler->GetProperty(i);
        EXPECT_STREQ(p->GetName(), e.name);
        EXPECT_EQ(p->GetValueKind(), e.kind);
        // FindProperty resolves the name to a reference to the same property the handler lists at
        // index i.
        EXPECT_EQ(texture.FindProperty(e.name)->GetProperty(), p);
        EXPECT_STREQ(p->GetValueAsString().Buffer(), e.text);
        bool animatable = e.typeName != nullptr;
        EXPECT_EQ(p->IsAnimatable(), animatable);
        EXPECT_EQ(p->IsAnimated(), animatable);
        EXPECT_EQ(p->GetDataType(), animatable ? KDataType::Find(e.typeName) : nullptr);
        // Enum properties, and only they, take their labels from a function.
        EXPECT_EQ(p->HasDefinitionFlag(ePropertyEnumFunction), e.kind == eKindEnum);
    }
    // The video property holds a reference to an object rather than a value.
    EXPECT_TRUE(texture.GetProperties().mVideoProperty.GetFlag(ePropertyStateObjectRef));
}

TEST(KFbxTexture, NewTextureFieldDefaults) {
    KFbxTexture t(nullptr, "T");
    EXPECT_EQ(t.GetBlendMode(), T::eADDITIVE);
    EXPECT_EQ(t.GetWrapModeU(), T::eREPEAT);
    EXPECT_EQ(t.GetWrapModeV(), T::eREPEAT);
    EXPECT_EQ(t.GetMappingType(), T::eMAPPING_UV);
    EXPECT_EQ(t.GetPlanarMappingNormal(), T::ePLANAR_NORMAL_X);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_UV);
    EXPECT_EQ(t.GetTextureUse(), T::eUSE_COLOR);
    EXPECT_EQ(t.GetTextureTypeUse(), T::eUSE6_COLOR);
    EXPECT_STREQ(t.GetVideoClipName(), "TextureVideoClip");
    EXPECT_STREQ(t.GetFileName(), "");
    EXPECT_STREQ(t.GetRelativeFileName(), "");
    EXPECT_EQ(t.GetVideo(), nullptr);
    EXPECT_EQ(t.GetAlphaSource(), 0);
    double u = 0, v = 0;
    t.GetUVScaling(u, v);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(v, 1.0);
    t.GetUVTranslation(u, v);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    // Seeded with 1 so a getter that skips a value fails; the OR is zero only when all four are
    // written as 0.
    int crop[4] = {1, 1, 1, 1};
    t.GetCropping(crop[0], crop[1], crop[2], crop[3]);
    EXPECT_EQ(crop[0] | crop[1] | crop[2] | crop[3], 0);
    EXPECT_EQ(t.GetDefaultT(), KgeTVector(0, 0, 0));
    EXPECT_EQ(t.GetDefaultR(), KgeTVector(0, 0, 0));
    EXPECT_EQ(t.GetDefaultS(), KgeTVector(1, 1, 1));
    EXPECT_EQ(t.GetDefaultAlpha(), 1.0);
}

struct LabelCase {
    // Label function: index in, label out, and null outside 0 to count - 1.
    const char* (*fn)(int);
    int count;
    const char* const* labels;
};

TEST(KFbxTexture, EnumerationLabelsAndTheirBounds) {
    const char* const use[] = {"Color",     "Spherical Reflection Map", "Sphere Map", "Shadow Map",
                               "Light Map", "Bump Map (NormalMap)"};
    const char* const blend[] = {"Translucent", "Additive", "Modulate", "Modulate2"};
    const char* const mapping[] = {"UV",        "Z",           "X",           "Y",
                                   "Spherical", "Cylindrical", "Environment", "Projection",
                                   "Box",       "Face",        "None"};
    const char* const wrap[] = {"Repeat", "Clamp"};
    const LabelCase cases[] = {
        {&T::GetTextureUseLabel, 6, use},
        {&T::GetBlendModeLabel, 4, blend},
        {&T::GetMappingTypeLabel, 11, mapping},
        {&T::GetWrapModeLabel, 2, wrap},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.labels[0]);
        for (int i = 0; i < c.count; ++i) EXPECT_STREQ(c.fn(i), c.labels[i]);
        // Both edges of the range are probed, and -1 and count must give null.
        EXPECT_EQ(c.fn(-1), nullptr);
        EXPECT_EQ(c.fn(c.count), nullptr);
    }
    // The properties answer through the same functions.
    KFbxTexture t(nullptr, "T");
    // Wrap mode has two labels, so index 2 gives null.
    EXPECT_EQ(t.GetProperties().mWrapModeU.GetEnumLabel(2), nullptr);
    EXPECT_STREQ(t.GetProperties().mWrapModeV.GetEnumLabel(1), "Clamp");
    EXPECT_STREQ(t.GetProperties().mTextureTypeUse.GetEnumLabel(5), "Bump Map (NormalMap)");
}

struct MappingCase {
    int type;
    int axis;
    T::EUnifiedMappingType unified;
    const char* label;
};

TEST(KFbxTexture, LegacyMappingTypeSetsTheUnifiedMapping) {
    // Planar picks X, Y or Z by the axis. An axis of 3, or a type outside the enumeration, gives
    // None, and other types ignore the axis.
    const MappingCase cases[] = {
        {T::eMAPPING_PLANAR, T::ePLANAR_NORMAL_X, T::eUMT_X, "X"},
        {T::eMAPPING_PLANAR, T::ePLANAR_NORMAL_Y, T::eUMT_Y, "Y"},
        {T::eMAPPING_PLANAR, T::ePLANAR_NORMAL_Z, T::eUMT_Z, "Z"},
        {T::eMAPPING_SPHERICAL, T::ePLANAR_NORMAL_Z, T::eUMT_SPHERICAL, "Spherical"},
        {T::eMAPPING_CYLINDRICAL, T::ePLANAR_NORMAL_X, T::eUMT_CYLINDRICAL, "Cylindrical"},
        {T::eMAPPING_BOX, T::ePLANAR_NORMAL_X, T::eUMT_BOX, "Box"},
        {T::eMAPPING_FACE, T::ePLANAR_NORMAL_X, T::eUMT_FACE, "Face"},
        {T::eMAPPING_UV, T::ePLANAR_NORMAL_Y, T::eUMT_UV, "UV"},
        {T::eMAPPING_ENVIRONMENT, T::ePLANAR_NORMAL_X, T::eUMT_ENVIRONMENT, "Environment"},
        {T::eMAPPING_NULL, T::ePLANAR_NORMAL_X, T::eUMT_NONE, "None"},
        {8, T::ePLANAR_NORMAL_X, T::eUMT_NONE, "None"},
        {-1, T::ePLANAR_NORMAL_X, T::eUMT_NONE, "None"},
        {T::eMAPPING_PLANAR, 3, T::eUMT_NONE, "None"},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " axis " << c.axis);
        KFbxTexture t(nullptr, "T");
        // The axis is set before the type, so the planar cases show the type reading the stored
        // axis.
        t.SetPlanarMappingNormal(static_cast<T::EPlanarMappingNormal>(c.axis));
        t.SetMappingType(static_cast<T::EMappingType>(c.type));
        // An invalid type is still stored as given; only the unified type and the property fall
        // back to None.
        EXPECT_EQ(t.GetMappingType(), c.type);
        EXPECT_EQ(t.GetUnifiedMappingType(), c.unified);
        EXPECT_STREQ(t.GetProperties().mCurrentMappingType.GetValueAsString().Buffer(), c.label);
    }
}

TEST(KFbxTexture, PlanarAxisSetAfterTheTypeStillTakesEffect) {
    KFbxTexture t(nullptr, "T");
    t.SetMappingType(T::eMAPPING_PLANAR);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_X);
    // Changing the axis while planar updates the unified type at once.
    t.SetPlanarMappingNormal(T::ePLANAR_NORMAL_Z);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_Z);
    // For other types the axis is kept for later but changes nothing now.
    t.SetMappingType(T::eMAPPING_BOX);
    t.SetPlanarMappingNormal(T::ePLANAR_NORMAL_Y);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_BOX);
    // Returning to planar picks up the Y axis stored while the type was box.
    t.SetMappingType(T::eMAPPING_PLANAR);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_Y);
}

TEST(KFbxTexture, LegacyTextureUseSetsTheTextureTypeUse) {
    const struct {
        int legacy;
        T::ETextureUse6 use;
    } cases[] = {
        {0, T::eUSE6_COLOR},      {1, T::eUSE6_SHADOW_MAP},
        {2, T::eUSE6_LIGHT_MAP},  {3, T::eUSE6_SPHERICAL_REFLECTION_MAP},
        {4, T::eUSE6_SPHERE_MAP}, {5, T::eUSE6_BUMP_NORMAL_MAP},
        {6, T::eUSE6_COLOR},      {-1, T::eUSE6_COLOR},
    };
    KFbxTexture t(nullptr, "T");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legacy);
        // Each case starts from shadow map, so a result of color is shown to be written rather
        // than left over.
        t.SetTextureUse(T::eUSE_SHADOW_MAP);  // something else first
        t.SetTextureUse(static_cast<T::ETextureUse>(c.legacy));
        // The legacy value is stored as given even when it maps to nothing, and values outside 0
        // to 5 fall back to color. The legacy order differs from the new one: legacy 1 is shadow
        // map and 3 is spherical reflection map.
        EXPECT_EQ(t.GetTextureUse(), c.legacy);
        EXPECT_EQ(t.GetTextureTypeUse(), c.use);
        EXPECT_EQ(t.GetProperties().mTextureTypeUse.Get(), c.use);
    }
}

TEST(KFbxTexture, EnumerationSettersRefuseValuesOutsideTheEnumeration) {
    KFbxTexture t(nullptr, "T");
    EXPECT_TRUE(t.SetBlendMode(T::eMODULATE2));
    EXPECT_FALSE(t.SetBlendMode(static_cast<T::EBlendMode>(4)));
    EXPECT_EQ(t.GetBlendMode(), T::eMODULATE2);

    EXPECT_TRUE(t.SetWrapMode(T::eCLAMP, T::eREPEAT));
    // Wrap mode is set as a pair: one bad component refuses the whole call, and U keeps clamp.
    EXPECT_FALSE(t.SetWrapMode(T::eREPEAT, static_cast<T::EWrapMode>(2)));
    EXPECT_EQ(t.GetWrapModeU(), T::eCLAMP);
    EXPECT_EQ(t.GetWrapModeV(), T::eREPEAT);

    EXPECT_TRUE(t.SetTextureTypeUse(T::eUSE6_LIGHT_MAP));
    EXPECT_FALSE(t.SetTextureTypeUse(static_cast<T::ETextureUse6>(-1)));
    EXPECT_EQ(t.GetTextureTypeUse(), T::eUSE6_LIGHT_MAP);
}

// The channel of that name under the default take's root, or null.
const KFCurveNode* DefaultChannel(KFbxTexture& t, const char* name) {
    KFbxTakeNode* take = t.GetDefaultTakeNode();
    // Takes the root curve node of the default take and looks the channel up among its children.
    return take ? take->GetKFCurveNode()->FindChild(name) : nullptr;
}

float CurveDefault(const KFCurveNode* node) {
    // -999 marks a missing node or curve, so the checks below fail instead of crashing.
    return node && node->GetCurve() ? node->GetCurve()->GetDefaultValue() : -999.0f;
}

struct DefaultCase {
    const char* channel;
    // Member pointers let one loop cover translation, rotation and scaling.
    bool (KFbxTexture::*set)(double, double, double);
    KgeTVector (KFbxTexture::*get)() const;
    double initial;
};

TEST(KFbxTexture, DefaultTransformIsWrittenIntoPropertyAndDefaultTake) {
    const DefaultCase cases[] = {
        {"Translation", &T::SetDefaultT, &T::GetDefaultT, 0.0},
        {"Rotation", &T::SetDefaultR, &T::GetDefaultR, 0.0},
        {"Scaling", &T::SetDefaultS, &T::GetDefaultS, 1.0},
    };
    KFbxTexture t(nullptr, "T");
    // A second take, at index 1, is checked at the end to be left untouched.
    ASSERT_NE(t.AddTakeNode("Walk"), nullptr);
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.channel);
        const KFCurveNode* channel = DefaultChannel(t, c.channel);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetDataType(), KDataType::Find("Vector"));
        // Each vector channel has three component curves, named by KFCurveNodeComponentName.
        ASSERT_EQ(channel->GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(channel->Get(i)->GetName(), KFCurveNodeComponentName(i));
            EXPECT_EQ(CurveDefault(channel->Get(i)), static_cast<float>(c.initial));
        }

        // 0.1 and 1e10 are not exact in float, so the double property and the float curves can be
        // told apart.
        EXPECT_TRUE((t.*c.set)(0.1, -2.5, 1e10));
        // The property keeps doubles, the curves single-precision values.
        EXPECT_EQ((t.*c.get)(), KgeTVector(0.1, -2.5, 1e10));
        KFbxPropertyRef* ref = t.FindProperty(c.channel);
        double v[3];
        ASSERT_TRUE(ref->Get3(v));
        // The property returns exactly the double 0.1.
        EXPECT_EQ(v[0], 0.1);
        EXPECT_EQ(CurveDefault(channel->Get(0)), 0.1f);
        EXPECT_EQ(CurveDefault(channel->Get(1)), -2.5f);
        EXPECT_EQ(CurveDefault(channel->Get(2)), 1e10f);
        EXPECT_EQ(channel->GetCount(), 3);  // written in place, nothing added
    }

    // Alpha is a scalar channel: it has no children, and its curve sits on the node itself.
    const KFCurveNode* alpha = DefaultChannel(t, "Texture alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetCount(), 0);
    EXPECT_EQ(CurveDefault(alpha), 1.0f);
    EXPECT_TRUE(t.SetDefaultAlpha(0.3));
    EXPECT_EQ(t.GetDefaultAlpha(), 0.3);
    EXPECT_EQ(CurveDefault(alpha), 0.3f);

    // Four channels in the default take; other takes are left alone.
    EXPECT_EQ(t.GetDefaultTakeNode()->GetKFCurveNode()->GetCount(), 4);
    EXPECT_EQ(t.GetTakeNode(1)->GetKFCurveNode()->GetCount(), 0);
    EXPECT_FALSE(t.GetError().HasError());

    // The alpha pointer taken before Reset is read after it, so Reset must keep the channel nodes
    // and rewrite their defaults.
    t.Reset();
    EXPECT_EQ(t.GetDefaultS(), KgeTVector(1, 1, 1));
    EXPECT_EQ(CurveDefault(DefaultChannel(t, "Scaling")->Get(2)), 1.0f);
    EXPECT_EQ(CurveDefault(alpha), 1.0f);
}

TEST(KFbxTexture, OtherSettingsRoundTripAndResetRestoresThem) {
    KFbxTexture t(nullptr, "T");
    t.SetFileName("C:/maps/wood.png");
    t.SetRelativeFileName("maps/wood.png");
    t.SetVideoClipName("Clip");
    t.SetSwapUV(true);
    t.SetUseMaterial(true);
    t.SetUseMipMap(true);
    t.SetAlphaSource(2);
    t.SetCropping(1, 2, 3, 4);
    t.SetUVScaling(2.0, 3.0);
    t.SetUVTranslation(0.5, -0.5);
    t.SetMappingType(T::eMAPPING_BOX);
    t.SetTextureUse(T::eUSE_BUMP_NORMAL_MAP);
    t.SetBlendMode(T::eTRANSLUCENT);
    t.SetDefaultT(1, 2, 3);

    EXPECT_STREQ(t.GetFileName(), "C:/maps/wood.png");
    EXPECT_STREQ(t.GetRelativeFileName(), "maps/wood.png");
    EXPECT_STREQ(t.GetVideoClipName(), "Clip");
    EXPECT_TRUE(t.GetSwapUV());
    EXPECT_TRUE(t.GetProperties().mUVSwap.Get());
    EXPECT_TRUE(t.GetUseMaterial());
    EXPECT_TRUE(t.GetUseMipMap());
    EXPECT_EQ(t.GetAlphaSource(), 2);
    int c[4];
    t.GetCropping(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 3);
    EXPECT_EQ(c[3], 4);
    double u, v;
    t.GetUVScaling(u, v);
    EXPECT_EQ(u, 2.0);
    EXPECT_EQ(v, 3.0);
    t.GetUVTranslation(u, v);
    EXPECT_EQ(u, 0.5);
    EXPECT_EQ(v, -0.5);

    // A null file name reads back as an empty string.
    t.SetFileName(nullptr);
    EXPECT_STREQ(t.GetFileName(), "");

    // Reset restores the name fields, flags, mapping, use, blend mode, transform and UV scaling to
    // the constructor defaults.
    t.Reset();
    EXPECT_STREQ(t.GetRelativeFileName(), "");
    EXPECT_STREQ(t.GetVideoClipName(), "TextureVideoClip");
    EXPECT_FALSE(t.GetSwapUV());
    EXPECT_FALSE(t.GetUseMaterial());
    EXPECT_EQ(t.GetMappingType(), T::eMAPPING_UV);
    EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_UV);
    EXPECT_EQ(t.GetTextureTypeUse(), T::eUSE6_COLOR);
    EXPECT_EQ(t.GetBlendMode(), T::eADDITIVE);
    EXPECT_EQ(t.GetDefaultT(), KgeTVector(0, 0, 0));
    t.GetUVScaling(u, v);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(v, 1.0);
}

TEST(KFbxTexture, VideoLinkAcceptsVideosOnlyAndDropsWithTheVideo) {
    // Made with KNew so they can be destroyed mid-test with KDelete and the links observed.
    KFbxTexture* t = KNew<KFbxTexture>(nullptr, "T");
    KFbxTexture* other = KNew<KFbxTexture>(nullptr, "Other");
    KFbxVideo* video = KNew<KFbxVideo>(nullptr, "Clip");
    KFbxVideo* second = KNew<KFbxVideo>(nullptr, "Second");
    ASSERT_TRUE(t && other && video && second);
    KPropertyTemplate<KObject*>& link = t->GetProperties().mVideoProperty;

    EXPECT_TRUE(t->SetVideo(video));
    EXPECT_EQ(t->GetVideo(), video);
    // The property's text is the linked video's name, with its "Video::" prefix.
    EXPECT_STREQ(link.GetValueAsString().Buffer(), "Video::Clip");
    // The video counts the link as one destination.
    EXPECT_EQ(video->GetProperties().GetDstCount(), 1);

    // Another texture's properties are not a video.
    EXPECT_FALSE(link.Set(&other->GetProperties()));
    EXPECT_EQ(t->GetVideo(), video);

    // A second video replaces the first.
    EXPECT_TRUE(t->SetVideo(second));
    EXPECT_EQ(t->GetVideo(), second);
    // The property keeps a single source, and the first video loses its destination.
    EXPECT_EQ(link.GetSrcCount(), 1);
    EXPECT_EQ(video->GetProperties().GetDstCount(), 0);

    // Destroying the video unlinks it; destroying a linked texture leaves the
    // video without destinations.
    KDelete(second);
    EXPECT_EQ(t->GetVideo(), nullptr);
    // With no video, the text returns to the "Object!" seen on a new texture.
    EXPECT_STREQ(link.GetValueAsString().Buffer(), "Object!");
    EXPECT_TRUE(t->SetVideo(video));
    EXPECT_TRUE(other->SetVideo(video));
    EXPECT_EQ(video->GetProperties().GetDstCount(), 2);
    KDelete(t);
    // Destroying t removes its link, leaving other as the video's only destination.
    EXPECT_EQ(video->GetProperties().GetDstCount(), 1);
    // Passing null unlinks the video and is accepted.
    EXPECT_TRUE(other->SetVideo(nullptr));
    EXPECT_EQ(other->GetVideo(), nullptr);
    KDelete(video);
    KDelete(other);
}

// Runs use(object) on objects made while every allocation from the n-th on
// fails, for every n up to what a whole object needs. The object must come out
// usable (failures reported, never a crash) and be destroyed without leaks.
template <class Object, class Use>
void ForEachAllocationFailure(Use use) {
    // The first pass, with an unrestricted probe, counts the allocations one construction makes.
    int needed = 0;
    {
        AllocProbe probe;
        Object object(nullptr, "Name");
        needed = probe.Count();
    }
    // For a type that made no allocation, the loop below would test nothing.
    ASSERT_GT(needed, 0);
    for (int n = 0; n < needed; ++n) {
        SCOPED_TRACE(n);
        // Allocation n and each later one fail: n = 0 fails the first allocation, and n = needed -
        // 1 only the last of construction. Allocations made inside use fail too.
        AllocProbe probe(n);
        Object object(nullptr, "Name");
        use(object);
    }
}

TEST(KFbxTexture, ObjectsSurviveAllocationFailures) {
    ForEachAllocationFailure<KFbxTexture>([](KFbxTexture& t) {
        // Cleared first, so the error read below belongs to SetDefaultT.
        t.GetError().ClearLastError();
        // A failed SetDefaultT must leave the take-node error as the last error.
        if (!t.SetDefaultT(1, 2, 3)) {
            EXPECT_EQ(t.GetError().GetLastErrorID(), KFbxTakeNodeContainer::eTakeNodeError);
        }
        // The property, when it could be made, holds the value either way.
        if (t.FindProperty("Translation")) {
            EXPECT_EQ(t.GetDefaultT(), KgeTVector(1, 2, 3));
        }
        t.SetDefaultAlpha(0.5);
        t.SetFileName("x.png");
        t.SetMappingType(T::eMAPPING_BOX);
        // The mapping change must take effect at every failure point.
        EXPECT_EQ(t.GetUnifiedMappingType(), T::eUMT_BOX);
        (void)t.GetDefaultS();
        (void)t.GetVideo();
    });
    ForEachAllocationFailure<KFbxMaterial>([](KFbxMaterial& m) {
        // Shininess must read back even under allocation failures.
        m.SetShininess(0.5);
        EXPECT_EQ(m.GetShininess(), 0.5);
        m.SetShadingModel("lambert");
    });
    ForEachAllocationFailure<KFbxVideo>([](KFbxVideo& v) {
        v.SetPath("clip.avi");
        v.SetFileName("clip.avi");
        (void)v.GetPath();
    });
}

}  // namespace
