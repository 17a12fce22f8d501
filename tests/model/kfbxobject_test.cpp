/*
 * Checks scene objects, their property handles and the object manager through a test object that
 * picks its own kind and records property callbacks. Each Thing installs a property handler in its
 * constructor. AddPropertyRef and writes through handles drive the PropertyAdded and
 * PropertyChanged overrides, and the tests compare the pointers those overrides record. Further
 * tests cover how the kind chooses a name prefix, how the bare name is cut from a stored name, and
 * handles that outlive their object or die before it.
 */
#include "model/kfbxobject.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/kalloc.h"
#include "model/kdatatype.h"

namespace {

// A scene object of a chosen kind with a properties object of its own.
struct Thing : KFbxObject {
    // Value returned by GetObjectKind, which selects the namespace prefix.
    int kind;
    // Handles received by the callbacks, kept in call order so tests can compare whole sequences.
    std::vector<KFbxPropertyRef*> added, changed;
    // Every Thing starts with a handler made by KNew, so GetPropertyHandler is non-null from
    // construction on.
    explicit Thing(int k = 1) : kind(k) { SetPropertyHandler(KNew<KFbxPropertyHandler>(), true); }
    int GetObjectKind() const override { return kind; }
    void PropertyAdded(KFbxPropertyRef* ref) override { added.push_back(ref); }
    void PropertyChanged(KFbxPropertyRef* ref) override { changed.push_back(ref); }
};

struct PrefixCase {
    int kind;
    const char* prefix;  // null: none
};

TEST(KFbxObject, NameSpacePrefixByKind) {
    // Kinds 4 and 5 share Video::, kinds 6, 8 and 13 share Constraint::, and kinds 9 and 11 share
    // Pose::. Kind 10 gives an empty prefix, unlike the null returned for 0, 14 and -1.
    const PrefixCase cases[] = {
        {1, "Model::"},       {2, "Texture::"},
        {3, "Material::"},    {4, "Video::"},
        {5, "Video::"},       {6, "Constraint::"},
        {7, "MarkerSet::"},   {8, "Constraint::"},
        {9, "Pose::"},        {10, ""},
        {11, "Pose::"},       {12, "ControlSetPlug::"},
        {13, "Constraint::"}, {0, nullptr},
        {14, nullptr},        {-1, nullptr},
    };
    for (const PrefixCase& c : cases) {
        const char* prefix = Thing(c.kind).GetNameSpacePrefix();
        if (c.prefix)
            EXPECT_STREQ(prefix, c.prefix) << c.kind;
        else
            EXPECT_EQ(prefix, nullptr) << c.kind;
    }
}

// One naming case: kind, the name given to SetName, whether the prefix is added, the full stored
// name and what GetNameOnly must return.
struct NameCase {
    int kind;
    const char* name;
    bool withPrefix;
    const char* stored;
    const char* nameOnly;
};

TEST(KFbxObject, NamesWithAndWithoutPrefix) {
    // GetNameOnly drops everything up to the first "::" whatever the kind, so "Model::T1" on a
    // texture yields "T1" and "A::B::C" yields "B::C". With the flag set, the kind's prefix is
    // prepended, and an empty or null prefix adds nothing. A null name is stored as empty, and
    // "x::" leaves an empty bare name.
    const NameCase cases[] = {
        {1, "Cube", true, "Model::Cube", "Cube"},
        {1, "Cube", false, "Cube", "Cube"},
        {2, "Model::T1", false, "Model::T1", "T1"},
        {2, "T1", true, "Texture::T1", "T1"},
        {3, "A::B::C", false, "A::B::C", "B::C"},
        {3, "Material::Material::Red", false, "Material::Material::Red", "Material::Red"},
        {10, "Generic", true, "Generic", "Generic"},
        {0, "Plain", true, "Plain", "Plain"},
        {1, "", true, "Model::", ""},
        {1, nullptr, false, "", ""},
        {9, "x::", false, "x::", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << (c.name ? c.name : "(null)"));
        Thing t(c.kind);
        t.SetName(c.name, c.withPrefix);
        EXPECT_STREQ(t.GetName(), c.stored);
        EXPECT_STREQ(t.GetNameOnly().Buffer(), c.nameOnly);
    }
}

TEST(KFbxObject, PropertyHandles) {
    Thing t;
    // Without a second argument SetName adds the kind's prefix, as the handler's name below shows.
    t.SetName("Box");
    KFbxPropertyHandler* h = t.GetPropertyHandler();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->GetObjectName().Buffer(), "Model::Box");
    KPropertyTemplate<double> size;
    size.Init("Size", h);
    h->AddProperty(&size);
    KFbxPropertyRef ref(&t, &size);
    // Adding the same handle twice or a null handle still leaves one entry, and PropertyAdded
    // fires once.
    t.AddPropertyRef(&ref);
    t.AddPropertyRef(&ref);
    t.AddPropertyRef(nullptr);
    EXPECT_EQ(t.GetPropertyRefCount(), 1);
    EXPECT_EQ(t.added.size(), 1u);
    // A handle with a name but no property can still be registered and found by that name.
    KFbxPropertyRef unnamed(&t, nullptr, "Pending");
    t.AddPropertyRef(&unnamed);
    EXPECT_EQ(t.FindProperty("Size"), &ref);
    EXPECT_EQ(t.FindProperty("Pending"), &unnamed);
    // Lookup by name is case sensitive.
    EXPECT_EQ(t.FindProperty("size"), nullptr);
    EXPECT_EQ(t.FindPropertyRef(&size), &ref);
    EXPECT_EQ(t.FindPropertyRef(nullptr), nullptr);
    // Indices outside 0 to count minus 1 return null, and the count is 2 here.
    EXPECT_EQ(t.GetPropertyRef(2), nullptr);
    EXPECT_EQ(t.GetPropertyRef(-1), nullptr);

    // Writes through the bound handle succeed and land in the double property, so SetInt(3) reads
    // back 3.0. The unbound handle refuses writes and reads 0. Only the two successful writes
    // reach PropertyChanged.
    EXPECT_TRUE(ref.SetDouble(2.5));
    EXPECT_TRUE(ref.SetInt(3));
    EXPECT_FALSE(unnamed.SetDouble(1));
    EXPECT_EQ(ref.GetDouble(), 3.0);
    EXPECT_EQ(unnamed.GetInt(), 0);
    EXPECT_EQ(t.changed, (std::vector<KFbxPropertyRef*>{&ref, &ref}));
}

TEST(KFbxObject, ThreeComponentWrites) {
    Thing t;
    struct Case {
        const char* type;
        bool ok;
        double fourth;
    } cases[] = {{"Lcl Translation", true, 1.0},
                 {"Color", true, 1.0},
                 {"ColorAndAlpha", true, 1.0},
                 {"Quaternion", false, 0.0},
                 {"Intensity", false, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each property is created under its type's own name with its data type, and the test
        // expects it to be animatable.
        KFbxPropertyRef* ref = t.CreateProperty(c.type, KDataType::Find(c.type), 0, true, false);
        ASSERT_NE(ref, nullptr);
        EXPECT_TRUE(ref->GetProperty()->IsAnimatable());
        // Set3 is accepted for the translation, color and color-with-alpha types but refused for
        // Quaternion and the scalar Intensity. On success the stored fourth component reads 1,
        // even for four-component ColorAndAlpha.
        EXPECT_EQ(ref->Set3(1, 2, 3), c.ok);
        double out[3] = {};
        if (!c.ok) continue;
        EXPECT_TRUE(ref->Get3(out));
        EXPECT_EQ(out[1], 2);
        EXPECT_EQ(ref->GetProperty()->GetStoredValue().mVector[3], c.fourth);
    }
    // Failed writes still leave their properties created, so all five are counted.
    EXPECT_EQ(t.GetPropertyHandler()->GetPropertyCount(), 5);
}

TEST(KFbxPropertyRef, TypeNamesAndKinds) {
    const char* names[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector", "Enum"};
    // Codes 0 to 6 map to names and back. Code 7 gives null, and an unknown name, a differently
    // cased name or null gives eUNIDENTIFIED.
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(KFbxPropertyRef::GetTypeName(i), names[i]);
        EXPECT_EQ(KFbxPropertyRef::GetTypeFromName(names[i]), i);
    }
    EXPECT_EQ(KFbxPropertyRef::GetTypeName(7), nullptr);
    EXPECT_EQ(KFbxPropertyRef::GetTypeFromName("bool"), KFbxPropertyRef::eUNIDENTIFIED);
    EXPECT_EQ(KFbxPropertyRef::GetTypeFromName(nullptr), KFbxPropertyRef::eUNIDENTIFIED);

    Thing t;
    struct Case {
        int kind;
        KFbxPropertyRef::EType type;
    } cases[] = {{eKindBool, KFbxPropertyRef::eBOOL},        {eKindDouble, KFbxPropertyRef::eREAL},
                 {eKindColorRGB, KFbxPropertyRef::eCOLOR},   {eKindInt, KFbxPropertyRef::eINTEGER},
                 {eKindVector3D, KFbxPropertyRef::eVECTOR},  {eKindEnum, KFbxPropertyRef::eENUM},
                 {eKindTime, KFbxPropertyRef::eUNIDENTIFIED}};
    // The kind passed to CreateProperty picks the handle's type. The time kind has no matching
    // type and reports eUNIDENTIFIED.
    for (const auto& c : cases)
        EXPECT_EQ(t.CreateProperty("p", nullptr, c.kind, false, true)->GetType(), c.type);
}

TEST(KFbxObject, HandlesOutlivingOrDyingBeforeTheirObject) {
    KFbxPropertyRef survivor;
    {
        Thing t;
        survivor.Set(&t, nullptr, "Left");
        t.AddPropertyRef(&survivor);
        {
            KFbxPropertyRef shortLived(&t, nullptr, "Short");
            t.AddPropertyRef(&shortLived);
            EXPECT_EQ(t.GetPropertyRefCount(), 2);
        }
        // Destroying a handle takes it out of its object's list.
        EXPECT_EQ(t.GetPropertyRefCount(), 1);
    }
    // Once the object is destroyed, the surviving handle is detached: it reports no object and
    // refuses writes.
    EXPECT_EQ(survivor.GetObject(), nullptr);
    EXPECT_FALSE(survivor.SetBool(true));
}

TEST(KFbxObjectManager, AcceptsOnlyTheObjectRegistry) {
    KFbxObjectManager& m = KFbxObjectManager::Get();
    EXPECT_EQ(&m, &KFbxObjectManager::Get());
    Thing a, b;
    // The manager is one shared instance, so counts are checked against whatever it held before.
    int before = m.GetCount();
    // Only kObjectRegistryId is accepted, and only with a non-null object.
    EXPECT_FALSE(m.Register(1, &a));
    EXPECT_FALSE(m.Register(KFbxObjectManager::kObjectRegistryId, nullptr));
    EXPECT_TRUE(m.Register(KFbxObjectManager::kObjectRegistryId, &a));
    EXPECT_TRUE(m.Register(KFbxObjectManager::kObjectRegistryId, &b));
    EXPECT_EQ(m.GetCount(), before + 2);
    // The newest registration sits at index 0.
    EXPECT_EQ(m.GetAt(0), &b);
    EXPECT_EQ(m.GetAt(1), &a);
    // Both stack objects are removed before they die, leaving the shared manager as it was found.
    // A second removal of the same object fails.
    EXPECT_TRUE(m.Unregister(&a));
    EXPECT_TRUE(m.Unregister(&b));
    EXPECT_FALSE(m.Unregister(&b));
    EXPECT_EQ(m.GetCount(), before);
}

}  // namespace
