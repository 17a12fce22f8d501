/*
 * Checks the property layer built on plugs: kind names and their mapping to data types,
 * conversions between kinds and text or numbers, the kinds a typed store accepts, enumeration
 * labels, lookup on an owner, getter and setter routing, limits and flags, notification order,
 * dynamic creation, object references held as connections, and failure paths that must keep old
 * values. Properties are either template members set up with Init and added with AddProperty, or
 * made by the owner with CreateProperty and dropped with RemoveProperty. Notifications are
 * observed through callbacks registered on the owning KObject or by overriding its Notify.
 */
#include "model/kproperty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/kdatatype.h"
#include "model/kobject.h"
#include "tests/base/alloc_probe.h"

namespace {

// Records every notification an object passes on.
struct Recorder {
    // Keeps the code and sender of each call in arrival order; Codes drops the senders for
    // comparison with an expected list.
    std::vector<std::pair<int, KPlug*>> events;
    static bool Record(void* target, int code, KPlug* sender, void*, void*) {
        static_cast<Recorder*>(target)->events.push_back({code, sender});
        return true;
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (auto& e : events) codes.push_back(e.first);
        return codes;
    }
};

// Pairs a kind number with a name, used for both kind names and data type names.
struct KindCase {
    int kind;
    const char* name;
};

// Kinds 0 to 17 map to names and back. Names match case-sensitively, so "Int" gives 0; an
// out-of-range number gives a null name and a null name gives 0.
TEST(KPropertyKind, NamesBothWays) {
    const KindCase cases[] = {
        {0, "unknown"},   {1, "int"},        {2, "bool"},      {3, "float"},
        {4, "double"},    {5, "charptr"},    {6, "enum"},      {7, "KTime"},
        {8, "KString"},   {9, "object"},     {10, "event"},    {11, "stringlist"},
        {12, "Vector4D"}, {13, "Vector3D"},  {14, "ColorRGB"}, {15, "ColorRGBA"},
        {16, "Action"},   {17, "Reference"},
    };
    for (const KindCase& c : cases) {
        EXPECT_STREQ(KPropertyKindGetName(c.kind), c.name);
        EXPECT_EQ(KPropertyKindFromName(c.name), c.kind);
    }
    EXPECT_EQ(KPropertyKindGetName(18), nullptr);
    EXPECT_EQ(KPropertyKindGetName(-1), nullptr);
    EXPECT_EQ(KPropertyKindFromName("Int"), 0);
    EXPECT_EQ(KPropertyKindFromName(nullptr), 0);
}

// Several data types share a kind, e.g. Number, Intensity and Visibility all give 4, and matrix
// types give 0. The reverse map yields one type for each of kinds 4, 7 and 12 to 15, and null for
// the other kinds listed.
TEST(KPropertyKind, FromDataTypeAndBack) {
    const KindCase cases[] = {
        {16, "Action"},          {16, "Trigger"},       {2, "Bool"},        {1, "Integer"},
        {14, "Color"},           {15, "ColorAndAlpha"}, {6, "Enum"},        {7, "Time"},
        {4, "Number"},           {4, "Intensity"},      {4, "Visibility"},  {13, "Vector"},
        {13, "Lcl Translation"}, {12, "Vector4"},       {12, "Quaternion"}, {0, "Matrix"},
        {0, "Matrix Rotation"},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(KProperty::KindFromDataType(KDataType::Find(c.name)), c.kind) << c.name;
    EXPECT_EQ(KProperty::KindFromDataType(nullptr), 0);
    const KindCase back[] = {{4, "Number"},  {7, "Time"},   {12, "Vector4"},
                             {13, "Vector"}, {14, "Color"}, {15, "ColorAndAlpha"}};
    for (const KindCase& c : back)
        EXPECT_STREQ(KProperty::DataTypeFromKind(c.kind)->GetName(), c.name);
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9, 16, 17})
        EXPECT_EQ(KProperty::DataTypeFromKind(k), nullptr);
}

// Each row writes a property from text, then reads it back as text, int and double.
struct ConversionCase {
    int kind;
    const char* setText;  // SetValueFromString input
    bool setOk;
    const char* asText;  // GetValueAsString afterwards
    int asInt;
    double asDouble;
};

// Trailing text is ignored, so "-7x" stores -7, and out-of-range integers clamp to 2147483647 or
// -2147483648. Bool accepts only lowercase true or false and prints True or False, and floating
// kinds print six decimals. Kinds that take no text refuse the write and print their default:
// three zeros for a 3-vector, alpha 1 for RGB and Vector4, four zeros for RGBA, Object! for
// objects and ? for the rest.
TEST(KProperty, ConversionsByKind) {
    const ConversionCase cases[] = {
        {eKindInt, "42", true, "42", 42, 42.0},
        {eKindInt, "-7x", true, "-7", -7, -7.0},
        {eKindInt, "99999999999", true, "2147483647", 2147483647, 2147483647.0},
        {eKindInt, "-99999999999", true, "-2147483648", -2147483647 - 1, -2147483648.0},
        {eKindBool, "true", true, "True", 1, 1.0},
        {eKindBool, "false", true, "False", 0, 0.0},
        {eKindBool, "True", false, "False", 0, 0.0},
        {eKindBool, "1", false, "False", 0, 0.0},
        {eKindDouble, "2.5", true, "2.500000", 0, 2.5},
        {eKindFloat, "0.25", true, "0.250000", 0, 0.25},
        {eKindString, "hello", true, "hello", 0, 0.0},
        {eKindCharPtr, "text", true, "text", 0, 0.0},
        {eKindTime, "30", true, "30", 0, 0.0},
        {eKindAction, "true", false, "False", 0, 0.0},
        {eKindEnum, "1", false, "", 0, 0.0},
        {eKindVector3D, "{1,2,3}", false, "{0.000000,0.000000,0.000000}", 0, 0.0},
        {eKindColorRGB, "{1,2,3}", false, "{0.000000,0.000000,0.000000,1.000000}", 0, 0.0},
        {eKindVector4, "x", false, "{0.000000,0.000000,0.000000,1.000000}", 0, 0.0},
        {eKindColorRGBA, "x", false, "{0.000000,0.000000,0.000000,0.000000}", 0, 0.0},
        {eKindObject, "x", false, "Object!", 0, 0.0},
        {eKindReference, "x", false, "?", 0, 0.0},
        {eKindEvent, "x", false, "?", 0, 0.0},
        {eKindUnknown, "x", false, "?", 0, 0.0},
    };
    // One owner serves every row; each property is removed after its row so the name "p" can be
    // reused.
    KObject owner;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(KPropertyKindGetName(c.kind));
        KProperty* p = owner.CreateProperty("p", nullptr, c.kind);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->SetValueFromString(c.setText), c.setOk);
        EXPECT_STREQ(p->GetValueAsString().Buffer(), c.asText);
        EXPECT_EQ(p->GetValueAsInt(), c.asInt);
        EXPECT_EQ(p->GetValueAsDouble(), c.asDouble);
        // Null text is refused whatever the kind.
        EXPECT_FALSE(p->SetValueFromString(nullptr));
        owner.RemoveProperty(p);
    }
}

// Into int a double truncates toward zero (3.9 to 3, -3.9 to -3), 1e300 saturates to 2147483647
// and NaN gives 0. Bool turns 5 into 1, Action reads 0.2 back as 0, and enum keeps 2. Text, vector
// and time kinds refuse a double and read 0.
TEST(KProperty, NumericWritesByKind) {
    KObject owner;
    struct Case {
        int kind;
        double in;
        bool ok;
        double out;
    } cases[] = {
        {eKindInt, 3.9, true, 3},
        {eKindInt, -3.9, true, -3},
        {eKindInt, 1e300, true, 2147483647},
        {eKindInt, NAN, true, 0},
        {eKindBool, 5, true, 1},
        {eKindAction, 0.2, true, 0},
        {eKindEnum, 2, true, 2},
        {eKindDouble, 1.25, true, 1.25},
        {eKindString, 1, false, 0},
        {eKindVector3D, 1, false, 0},
        {eKindTime, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << KPropertyKindGetName(c.kind) << " " << c.in);
        KProperty* p = owner.CreateProperty("n", nullptr, c.kind);
        EXPECT_EQ(p->SetValueFromDouble(c.in), c.ok);
        EXPECT_EQ(p->GetValueAsDouble(), c.out);
        EXPECT_EQ(p->GetValueAsBool(), c.out != 0);
        owner.RemoveProperty(p);
    }
    // A bool property also accepts bool and int writes; true reads back as int 1.
    KProperty* b = owner.CreateProperty("b", nullptr, eKindBool);
    EXPECT_TRUE(b->SetValueFromBool(true));
    EXPECT_EQ(b->GetValueAsInt(), 1);
    EXPECT_TRUE(b->SetValueFromInt(0));
    EXPECT_FALSE(b->GetValueAsBool());
}

// The template's storage type fixes which kinds it can take: an int store can be relabelled enum,
// but never as a kind stored differently, and each refusal leaves the kind at enum. A text value
// is refused by both Write and Store, and a KString store takes charptr but not int.
TEST(KProperty, StorageIsFixedByKind) {
    KObject owner;
    KPropertyTemplate<int> p;
    p.Init("i", &owner);
    EXPECT_TRUE(p.SetValueKind(eKindEnum));
    EXPECT_EQ(p.GetValueKind(), eKindEnum);
    // Kinds stored otherwise would read an int as text, a vector, ...
    for (int k :
         std::initializer_list<int>{eKindString, eKindCharPtr, eKindVector4, eKindTime, eKindDouble,
                                    eKindObject, eKindBool, eKindUnknown, 18, -1}) {
        EXPECT_FALSE(p.SetValueKind(k)) << k;
        EXPECT_EQ(p.GetValueKind(), eKindEnum);
    }
    KPropertyValue text(eKindString);
    EXPECT_FALSE(p.Write(text));
    EXPECT_FALSE(p.Store(text));
    KPropertyTemplate<KString> s;
    EXPECT_TRUE(s.SetValueKind(eKindCharPtr));
    EXPECT_FALSE(s.SetValueKind(eKindInt));
}

// Setting from a C string copies the text, so later changes to the source do not show, and null is
// stored as empty text. A value taken with GetStoredValue keeps its own copy of the 300-character
// text after the property is set shorter.
TEST(KProperty, TextValuesAreCopies) {
    KPropertyTemplate<const char*> p;
    p.Init("c", nullptr);
    std::string source = "volatile";
    EXPECT_TRUE(p.Set(source.c_str()));
    source.assign("changed!");
    EXPECT_STREQ(p.Get(), "volatile");
    EXPECT_TRUE(p.Set(nullptr));
    EXPECT_STREQ(p.Get(), "");
    KPropertyTemplate<KString> s;
    s.Init("s", nullptr);
    std::string longText(300, 'q');
    EXPECT_TRUE(s.Set(KString(longText.c_str())));
    KPropertyValue copy = s.GetStoredValue();
    EXPECT_TRUE(s.Set(KString("short")));
    EXPECT_STREQ(copy.GetText(), longText.c_str());
    EXPECT_STREQ(s.Get().Buffer(), "short");
}

enum class EShade { eFlat, eSmooth, eWire };
// Labels for EShade: indices 0 to 2 give a name, anything else null.
const char* ShadeLabel(int index) {
    static const char* const labels[] = {"Flat", "Smooth", "Wire"};
    return index >= 0 && index < 3 ? labels[index] : nullptr;
}

// The declared property takes labels from the function passed to SetValueKind, marked by
// ePropertyEnumFunction. A user-defined enum created from the Enum data type has no list until
// GetEnumList(true) makes one, which later calls return; its labels are the '~'-separated entries.
// Out-of-range indices give null either way.
TEST(KProperty, EnumerationLabels) {
    KObject owner;
    KPropertyTemplate<EShade> declared;
    declared.Init("Shade", &owner);
    declared.SetValueKind(eKindEnum, &ShadeLabel);
    EXPECT_TRUE(declared.HasDefinitionFlag(ePropertyEnumFunction));
    EXPECT_TRUE(declared.Set(EShade::eWire));
    EXPECT_EQ(declared.Get(), EShade::eWire);
    EXPECT_STREQ(declared.GetValueAsString().Buffer(), "Wire");

    KProperty* user =
        owner.CreateProperty("Mode", KDataType::Find("Enum"), 0, ePropertyUserDefined);
    ASSERT_EQ(user->GetValueKind(), eKindEnum);
    EXPECT_EQ(user->GetEnumList(false), nullptr);
    KStringList* list = user->GetEnumList(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(user->GetEnumList(false), list);
    list->SetText("Off~On~Auto");
    struct Case {
        KProperty* p;
        int index;
        const char* label;
    } cases[] = {
        {&declared, 0, "Flat"}, {&declared, 2, "Wire"}, {&declared, 3, nullptr}, {user, 0, "Off"},
        {user, 2, "Auto"},      {user, 3, nullptr},     {user, -1, nullptr},
    };
    for (const Case& c : cases) {
        const char* label = c.p->GetEnumLabel(c.index);
        if (c.label)
            EXPECT_STREQ(label, c.label) << c.index;
        else
            EXPECT_EQ(label, nullptr) << c.index;
    }
    // A user property ignores a label function and uses its list.
    user->SetValueKind(eKindEnum, &ShadeLabel);
    EXPECT_STREQ(user->GetEnumLabel(1), "On");
    // Value 1 prints as the list entry On rather than the function's Smooth.
    EXPECT_TRUE(user->SetValueFromInt(1));
    EXPECT_STREQ(user->GetValueAsString().Buffer(), "On");
}

// Two properties may share a name, but adding the same object twice is refused. FindProperty
// matches case-sensitively and returns the earliest added, so removing it exposes the second.
// Indices 2 and -1 lie outside the two entries.
TEST(KProperty, LookupByNameReturnsTheFirstAdded) {
    KObject owner;
    KPropertyTemplate<int> first, second;
    first.Init("Twin", &owner);
    second.Init("Twin", &owner);
    ASSERT_TRUE(owner.AddProperty(&first));
    ASSERT_TRUE(owner.AddProperty(&second));
    EXPECT_FALSE(owner.AddProperty(&first));
    EXPECT_EQ(owner.GetPropertyCount(), 2);
    EXPECT_EQ(owner.FindProperty("Twin"), &first);
    EXPECT_EQ(owner.FindProperty("twin"), nullptr);
    EXPECT_EQ(owner.FindProperty(nullptr), nullptr);
    EXPECT_EQ(owner.GetProperty(2), nullptr);
    EXPECT_EQ(owner.GetProperty(-1), nullptr);
    owner.RemoveProperty(&first);
    EXPECT_EQ(owner.FindProperty("Twin"), &second);
}

// An owner whose accessors keep the value in a member of their own.
struct Gauge : KObject {
    double level = 0;
    int setterCalls = 0;
    KPropertyTemplate<double> Level;
    // Reads the owner's member, so value reads report it rather than the property's own store.
    static double GetLevel(KObject* o) { return static_cast<Gauge*>(o)->level; }
    // Counts calls and mirrors the value into the property's store with SetStored, which writes
    // without going back through this setter.
    static void SetLevel(KObject* o, double v) {
        Gauge* g = static_cast<Gauge*>(o);
        ++g->setterCalls;
        g->level = v;
        g->Level.SetStored(v);
    }
    Gauge() {
        // Init takes the setter and getter; both receive the owner as a KObject pointer and cast
        // it back to Gauge.
        Level.Init("Level", this, &SetLevel, &GetLevel);
        AddProperty(&Level);
    }
};

// Set and SetValueFromString both go through the setter, counted 1 then 2. SetStored bypasses it,
// yet Get and GetStored both still report the member's 4.5, so stored reads use the getter as
// well.
TEST(KProperty, GetterAndSetterRouteThroughTheOwner) {
    Gauge g;
    EXPECT_TRUE(g.Level.Set(4.5));
    EXPECT_EQ(g.setterCalls, 1);
    EXPECT_EQ(g.level, 4.5);
    g.Level.SetStored(1.0);  // written directly: the getter still wins
    EXPECT_EQ(g.Level.Get(), 4.5);
    EXPECT_EQ(g.Level.GetStored(), 4.5);
    g.level = 8;
    EXPECT_EQ(g.Level.GetValueAsDouble(), 8);
    EXPECT_TRUE(g.Level.SetValueFromString("3"));
    EXPECT_EQ(g.setterCalls, 2);
    EXPECT_EQ(g.level, 3);
}

// An empty label is kept as no label, and label changes send nothing. Only real changes send 31:
// the first SetLimits(-1, 1), the first SetFlag(true) and the SetFlag(false), three in all, while
// the repeats and SetLimits(0, 0) send nothing.
TEST(KProperty, LabelAndLimits) {
    KObject owner;
    Recorder rec;
    owner.RegisterCallback(&rec, &Recorder::Record);
    KPropertyTemplate<double> p;
    p.Init("d", &owner);
    p.SetLabel("Nice");
    EXPECT_STREQ(p.GetLabel(), "Nice");
    p.SetLabel("");
    EXPECT_EQ(p.GetLabel(), nullptr);
    p.SetLimits(0, 0);  // unchanged: nothing sent
    EXPECT_TRUE(rec.events.empty());
    p.SetLimits(-1, 1);
    p.SetLimits(-1, 1);
    EXPECT_EQ(p.GetMinimum(), -1);
    EXPECT_EQ(p.GetMaximum(), 1);
    p.SetFlag(ePropertyStateAnimated, true);
    p.SetFlag(ePropertyStateAnimated, true);
    EXPECT_TRUE(p.IsAnimated());
    p.SetFlag(ePropertyStateAnimated, false);
    EXPECT_EQ(rec.Codes(), (std::vector<int>{31, 31, 31}));
}

// Expected trace: AddProperty sends 8 and 11, Set(3) sends 20 then 21, and the transient flag and
// new limits send 31 each. Creating dyn repeats 8 and 11, writing it sends 20 and 21, and each
// removal sends 9 then 12. Every sender is one of the two properties.
TEST(KProperty, NotificationOrder) {
    KObject owner;
    Recorder rec;
    owner.RegisterCallback(&rec, &Recorder::Record);
    KPropertyTemplate<int> p;
    p.Init("i", nullptr);
    ASSERT_TRUE(owner.AddProperty(&p));
    EXPECT_EQ(p.GetOwner(), &owner);
    p.Set(3);
    p.SetFlag(ePropertyStateTransient, true);
    p.SetLimits(1, 2);
    KProperty* dyn =
        owner.CreateProperty("dyn", KDataType::Find("Intensity"), 0, ePropertyAnimatable);
    ASSERT_NE(dyn, nullptr);
    dyn->SetValueFromDouble(100);
    owner.RemoveProperty(dyn);
    owner.RemoveProperty(&p);
    EXPECT_EQ(rec.Codes(), (std::vector<int>{8, 11, 20, 21, 31, 31, 8, 11, 20, 21, 9, 12, 9, 12}));
    for (auto& e : rec.events) EXPECT_TRUE(e.second == &p || e.second == dyn);
}

// For ePropertyValueChanging the first extra argument carries the new value and the second the
// old, so after writing 5 then 9 the callback last saw 9 and 5.
TEST(KProperty, ChangingValueCarriesOldAndNew) {
    KObject owner;
    struct Seen {
        int before = -1, after = -1;
        static bool Cb(void* t, int code, KPlug*, void* a1, void* a2) {
            if (code != ePropertyValueChanging) return true;
            static_cast<Seen*>(t)->after = static_cast<KPropertyValue*>(a1)->mInt;
            static_cast<Seen*>(t)->before = static_cast<KPropertyValue*>(a2)->mInt;
            return true;
        }
    } seen;
    owner.RegisterCallback(&seen, &Seen::Cb);
    KProperty* p = owner.CreateProperty("i", nullptr, eKindInt);
    p->SetValueFromInt(5);
    p->SetValueFromInt(9);
    EXPECT_EQ(seen.before, 5);
    EXPECT_EQ(seen.after, 9);
}

// Declared properties destroyed with their owner, and an owner destroyed with
// dynamic properties, send nothing.
struct Holder : KObject {
    KPropertyTemplate<int> A;
    KPropertyTemplate<KString> B;
    // Two declared members plus one created property give the count of 3 checked below.
    Holder() {
        A.Init("A", this);
        B.Init("B", this);
        AddProperty(&A);
        AddProperty(&B);
        CreateProperty("C", KDataType::Find("Color"), 0, ePropertyAnimatable);
    }
    // A call here while members are being destroyed would be caught by the
    // sanitizers' type checks.
    bool Notify(int code, KPlug* sender, void* a1, void* a2) override {
        return KObject::Notify(code, sender, a1, a2);
    }
};

// Neither the members destroyed with Holder nor the created property it drops may reach the
// registered callback.
TEST(KProperty, NoNotificationDuringDestruction) {
    Recorder rec;
    {
        Holder h;
        h.RegisterCallback(&rec, &Recorder::Record);
        EXPECT_EQ(h.GetPropertyCount(), 3);
    }
    EXPECT_TRUE(rec.events.empty());
}

// The data type decides the kind, so Lcl Translation gives a 3-vector although eKindInt is passed;
// the fourth input 7 is dropped and reads back as 1. Kind 99 without a type becomes kind 0 and
// loses the animatable request. The name is copied, so changing the source string leaves it
// intact.
TEST(KProperty, DynamicCreation) {
    KObject owner;
    KProperty* anim = owner.CreateProperty("Lcl Translation", KDataType::Find("Lcl Translation"),
                                           eKindInt, ePropertyAnimatable);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetValueKind(), eKindVector3D);
    EXPECT_TRUE(anim->IsAnimatable());
    EXPECT_TRUE(anim->IsVector());
    double v[4] = {1, 2, 3, 7};
    EXPECT_TRUE(anim->SetValueFromVector(v));
    double out[4];
    EXPECT_TRUE(anim->GetValueAsVector(out));
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 1.0);
    KProperty* none = owner.CreateProperty("Lost", nullptr, 99, ePropertyAnimatable);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetValueKind(), eKindUnknown);
    EXPECT_FALSE(none->IsAnimatable());  // nothing to write as its type
    EXPECT_EQ(owner.FindProperty("Lost"), none);
    std::string name = "FromFile";
    KProperty* copied =
        owner.CreateProperty(name.c_str(), nullptr, eKindBool, ePropertyUserDefined);
    name.assign("Overwritten");
    EXPECT_STREQ(copied->GetName(), "FromFile");
    EXPECT_TRUE(copied->IsUserDefined());
    EXPECT_TRUE(copied->IsNumeric());
    EXPECT_EQ(owner.GetPropertyCount(), 3);
}

// 3-vector and RGB stores keep a fourth component of 1 whatever is passed, seen in both the stored
// value and the text; RGBA keeps all four and defaults to zeros. A property created from the Color
// data type is a KPropertyTemplate<KgeRGBVector>.
TEST(KProperty, VectorTemplates) {
    KObject owner;
    KPropertyTemplate<KgeTVector> t;
    t.Init("RotationPivot", &owner);
    EXPECT_TRUE(t.Set(KgeTVector(1, 2, 3, 0)));
    EXPECT_EQ(t.GetStoredValue().mVector[3], 1.0);
    EXPECT_STREQ(t.GetValueAsString().Buffer(), "{1.000000,2.000000,3.000000}");
    KPropertyTemplate<KgeRGBVector> c;
    c.Init("Color", &owner);
    EXPECT_TRUE(c.Set(KgeRGBVector(0.5, 0.25, 1)));
    EXPECT_EQ(c.Get().mData[1], 0.25);
    EXPECT_STREQ(c.GetValueAsString().Buffer(), "{0.500000,0.250000,1.000000,1.000000}");
    KPropertyTemplate<KgeRGBAVector> a;
    a.Init("Ambient", &owner);
    EXPECT_STREQ(a.GetValueAsString().Buffer(), "{0.000000,0.000000,0.000000,0.000000}");
    a.Set(KgeRGBAVector(1, 1, 1, 0.5));
    EXPECT_EQ(a.Get().mData[3], 0.5);
    KProperty* dyn = owner.CreateProperty("Diffuse", KDataType::Find("Color"), 0);
    auto* typed = dynamic_cast<KPropertyTemplate<KgeRGBVector>*>(dyn);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Get().mData[0], 0.0);
}

// A fixed object name, so a reference's text can be compared.
struct Target : KObject {
    KString GetObjectName() const override { return KString("Model::Target"); }
};

// A reference holds its target as a source link, so the target gains one destination. With no
// target the text is Object!, or ObjectList! once ePropertyObjectList is set. Destroying the
// target drops the link and Get returns null. A plain KPlug cast to KObject* fails the KObject
// filter set by InitObjectReference.
TEST(KProperty, ObjectReference) {
    KObject owner;
    KPropertyTemplate<KObject*> ref;
    ref.Init("LookAtProperty", &owner);
    ref.InitObjectReference(&KObject::ClassInfo);
    owner.AddProperty(&ref);
    EXPECT_TRUE(ref.GetFlag(ePropertyStateObjectRef));
    EXPECT_STREQ(ref.GetValueAsString().Buffer(), "Object!");
    ref.SetDefinitionFlag(ePropertyObjectList, true);
    EXPECT_STREQ(ref.GetValueAsString().Buffer(), "ObjectList!");
    {
        Target target;
        EXPECT_TRUE(ref.Set(&target));
        EXPECT_EQ(ref.Get(), &target);
        EXPECT_EQ(target.GetDstCount(), 1);
        EXPECT_STREQ(ref.GetValueAsString().Buffer(), "Model::Target");
    }
    EXPECT_EQ(ref.Get(), nullptr);  // the destroyed target took its connection along
    KPlug plainPlug;
    EXPECT_FALSE(ref.Set(reinterpret_cast<KObject*>(&plainPlug)));  // refused by the filter
    EXPECT_EQ(ref.Get(), nullptr);
}

// An owner that can refuse source connections of its properties and records
// the value notifications it receives.
struct Gatekeeper : KObject {
    bool refuseSources = false;
    bool refuseDestinations = false;
    std::vector<int> valueCodes;
    // Answers the two connection requests from its flags and records only value-change codes
    // before passing every code on.
    bool Notify(int code, KPlug* sender, void* a1, void* a2) override {
        if (code == eRequestSrcConnection && refuseSources) return false;
        if (code == eRequestDstConnection && refuseDestinations) return false;
        if (code == ePropertyValueChanging || code == ePropertyValueChanged)
            valueCodes.push_back(code);
        return KObject::Notify(code, sender, a1, a2);
    }
};

// A refused link leaves the old target linked, the candidate untouched, and
// sends neither 20 nor 21.
TEST(KProperty, RefusedLinkChangesNothing) {
    struct RefusalCase {
        const char* what;
        bool plainPlug;  // a candidate of a class the reference does not take
        bool candidateTakesNoDestinations;
        bool ownerRefuses;
        bool candidateOwnerRefuses;
    } cases[] = {
        {"filter", true, false, false, false},
        {"candidate takes no destinations", false, true, false, false},
        {"property owner refuses", false, false, true, false},
        {"candidate owner refuses", false, false, false, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Gatekeeper owner;
        KPropertyTemplate<KObject*> ref;
        ref.Init("LookAtProperty", &owner);
        ref.InitObjectReference(&KObject::ClassInfo);
        owner.AddProperty(&ref);
        Target first;
        ASSERT_TRUE(ref.Set(&first));
        owner.valueCodes.clear();

        Gatekeeper candidateOwner;
        candidateOwner.refuseDestinations = c.candidateOwnerRefuses;
        Target candidate;
        // Gives the candidate an owner so its connection request reaches candidateOwner.
        candidate.SetOwner(&candidateOwner);
        candidate.SetPlugFlag(ePlugAcceptDst, !c.candidateTakesNoDestinations);
        KPlug plain;
        owner.refuseSources = c.ownerRefuses;
        KPlug* chosen = c.plainPlug ? &plain : &candidate;

        EXPECT_FALSE(ref.Set(reinterpret_cast<KObject*>(chosen)));
        EXPECT_EQ(ref.Get(), &first);
        EXPECT_EQ(ref.GetSrcCount(), 1);
        EXPECT_EQ(first.GetDstCount(), 1);
        EXPECT_EQ(chosen->GetDstCount(), 0);
        EXPECT_TRUE(owner.valueCodes.empty());

        // The same property then accepts a target that takes it, as a pair.
        owner.refuseSources = false;
        Target second;
        EXPECT_TRUE(ref.Set(&second));
        EXPECT_EQ(ref.Get(), &second);
        EXPECT_EQ(ref.GetSrcCount(), 1);
        EXPECT_EQ(first.GetDstCount(), 0);
        EXPECT_EQ(owner.valueCodes, (std::vector<int>{20, 21}));
        ref.Set(nullptr);
    }
}

// Running out of memory while a value is stored leaves the old value, and a
// change that was announced is always closed.
TEST(KProperty, FailedStoreKeepsOldValueAndPairsNotifications) {
    Gatekeeper owner;
    KPropertyTemplate<KString> text;
    text.Init("Text", &owner);
    owner.AddProperty(&text);
    ASSERT_TRUE(text.Set(KString("old")));
    KPropertyTemplate<KObject*> ref;
    ref.Init("Ref", &owner);
    ref.InitObjectReference(&KObject::ClassInfo);
    owner.AddProperty(&ref);
    Target first, second;
    ASSERT_TRUE(ref.Set(&first));
    owner.valueCodes.clear();
    KPropertyValue longer(eKindString);
    ASSERT_TRUE(longer.SetText("a text long enough to need memory of its own"));
    {
        AllocProbe probe(0);
        EXPECT_FALSE(text.Write(longer));
        EXPECT_FALSE(ref.Set(&second));  // second has no room for the connection
    }
    EXPECT_STREQ(text.Get().Buffer(), "old");
    EXPECT_EQ(ref.Get(), &first);
    EXPECT_EQ(first.GetDstCount(), 1);
    EXPECT_EQ(second.GetDstCount(), 0);
    // The text is refused before anything is sent; the link was accepted and
    // announced, so its change is closed although it could not be recorded.
    EXPECT_EQ(owner.valueCodes, (std::vector<int>{20, 21}));
}

}  // namespace
