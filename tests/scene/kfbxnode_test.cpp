// KFbxNode: its properties, the hierarchy (moves, counts, lookups, cycles),
// attributes, limits, pivot sets, visibility, targets and take nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxskeleton.h"

namespace {

// Exercises the scene node type through a fixture that holds one SDK manager and creates named
// nodes from it. Each test builds its own small set of nodes and attributes and checks them with
// gtest expectations. The tests cover the property list and its defaults, child moves and counts,
// and refusal of cyclic or double-parent links made through either the node or its property
// connections. They also cover name lookup, attributes and typed accessors, limits on default
// transforms, pivot sets, visibility and shading letters, look-at targets, and take nodes with
// their curve channels and error reporting. gtest builds a new fixture object for every TEST_F, so
// no nodes or manager state carry over between tests.
class NodeTest : public ::testing::Test {
  protected:
    // Returns a node created by the manager; the tests never free these nodes themselves.
    KFbxNode* Make(const char* name) { return mManager.CreateKFbxNode(name); }
    KFbxSdkManager mManager;
};

TEST_F(NodeTest, PropertiesInFileOrderWithTheirDefaults) {
    KFbxNode* node = Make("Cube");
    // The full name carries the "Model::" prefix and GetNameOnly drops it; the FindChild test
    // shows that lookups match the short form, not the prefixed one.
    EXPECT_STREQ(node->GetName(), "Model::Cube");
    EXPECT_STREQ(node->GetNameOnly(), "Cube");
    KFbxNodeProperties& p = node->GetProperties();
    // The expected order is the order in which GetProperty(i) indexes the list, so adding,
    // removing or reordering a node property means updating this table.
    const char* const names[] = {"QuaternionInterpolate",
                                 "RotationOffset",
                                 "RotationPivot",
                                 "RotationPivotUpdateOffset",
                                 "ScalingOffset",
                                 "ScalingPivot",
                                 "ScalingPivotUpdateOffset",
                                 "TranslationActive",
                                 "TranslationMin",
                                 "TranslationMax",
                                 "TranslationMinX",
                                 "TranslationMinY",
                                 "TranslationMinZ",
                                 "TranslationMaxX",
                                 "TranslationMaxY",
                                 "TranslationMaxZ",
                                 "RotationOrder",
                                 "RotationSpaceForLimitOnly",
                                 "RotationStiffnessX",
                                 "RotationStiffnessY",
                                 "RotationStiffnessZ",
                                 "AxisLen",
                                 "PreRotation",
                                 "PostRotation",
                                 "RotationActive",
                                 "RotationMin",
                                 "RotationMax",
                                 "RotationMinX",
                                 "RotationMinY",
                                 "RotationMinZ",
                                 "RotationMaxX",
                                 "RotationMaxY",
                                 "RotationMaxZ",
                                 "InheritType",
                                 "ScalingActive",
                                 "ScalingMin",
                                 "ScalingMax",
                                 "ScalingMinX",
                                 "ScalingMinY",
                                 "ScalingMinZ",
                                 "ScalingMaxX",
                                 "ScalingMaxY",
                                 "ScalingMaxZ",
                                 "GeometricTranslation",
                                 "GeometricRotation",
                                 "GeometricScaling",
                                 "MinDampRangeX",
                                 "MinDampRangeY",
                                 "MinDampRangeZ",
                                 "MaxDampRangeX",
                                 "MaxDampRangeY",
                                 "MaxDampRangeZ",
                                 "MinDampStrengthX",
                                 "MinDampStrengthY",
                                 "MinDampStrengthZ",
                                 "MaxDampStrengthX",
                                 "MaxDampStrengthY",
                                 "MaxDampStrengthZ",
                                 "PreferedAngleX",
                                 "PreferedAngleY",
                                 "PreferedAngleZ",
                                 "LookAtProperty",
                                 "UpVectorProperty",
                                 "Show",
                                 "NegativePercentShapeSupport",
                                 "Lcl Translation",
                                 "Lcl Rotation",
                                 "Lcl Scaling",
                                 "Visibility"};
    // Element count of the array, the array's byte size divided by one pointer's size, which gives
    // 69 names here.
    const int count = sizeof names / sizeof names[0];
    // ASSERT rather than EXPECT, so the loop below never indexes past the property list when the
    // counts differ.
    ASSERT_EQ(p.GetPropertyCount(), count);
    // Streaming i after the expectation labels a failure with the index that mismatched.
    for (int i = 0; i < count; ++i) EXPECT_STREQ(p.GetProperty(i)->GetName(), names[i]) << i;

    // Kinds, flags and the defaults that are not zero.
    struct Case {
        const char* name;
        // Compared with GetValueKind; the kind constants come from the data type header.
        int kind;
        // Expected string form of the value; null means only the kind is checked, and the doubles
        // are checked numerically after the loop.
        const char* text;
    } cases[] = {
        {"QuaternionInterpolate", eKindBool, "False"},
        {"RotationOrder", eKindEnum, "Euler XYZ"},
        {"InheritType", eKindEnum, "RrSs"},
        {"AxisLen", eKindDouble, nullptr},
        {"GeometricScaling", eKindVector3D, "{1.000000,1.000000,1.000000}"},
        {"RotationPivot", eKindVector3D, "{0.000000,0.000000,0.000000}"},
        {"LookAtProperty", eKindObject, "Object!"},
        {"Show", eKindBool, "True"},
        {"NegativePercentShapeSupport", eKindBool, "True"},
        {"Lcl Scaling", eKindVector3D, "{1.000000,1.000000,1.000000}"},
        {"Visibility", eKindDouble, nullptr},
    };
    for (const Case& c : cases) {
        KProperty* property = p.FindProperty(c.name);
        // ASSERT stops the test before a missing property would be dereferenced on the next line.
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->GetValueKind(), c.kind) << c.name;
        if (c.text) {
            EXPECT_STREQ(property->GetValueAsString(), c.text) << c.name;
        }
    }
    // AxisLen's default of 10 is read through the typed member's stored value rather than its
    // string form.
    EXPECT_DOUBLE_EQ(p.AxisLen.GetStored(), 10.0);
    EXPECT_DOUBLE_EQ(p.FindProperty("Visibility")->GetValueAsDouble(), 1.0);
    // Both UpdateOffset properties are transient, while RotationPivot, the value they belong with,
    // is not.
    EXPECT_TRUE(p.RotationPivotUpdateOffset.GetFlag(ePropertyStateTransient));
    EXPECT_TRUE(p.ScalingPivotUpdateOffset.GetFlag(ePropertyStateTransient));
    EXPECT_FALSE(p.RotationPivot.GetFlag(ePropertyStateTransient));
    // The object-reference flag goes with the object kind and the "Object!" string checked above.
    EXPECT_TRUE(p.LookAtProperty.GetFlag(ePropertyStateObjectRef));
    // These four channels are both animatable and already animated, and their data type carries
    // the same name as the property. The node itself also resolves each name.
    for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Visibility"}) {
        KProperty* property = p.FindProperty(name);
        EXPECT_TRUE(property->IsAnimatable() && property->IsAnimated()) << name;
        EXPECT_STREQ(property->GetDataType()->GetName(), name);
        EXPECT_NE(node->FindProperty(name), nullptr) << name;  // a handle on the node
    }
    // Label tables are indexed by number: rotation order 6 reads "Spheric XYZ", and inherit type 1
    // is "RrSs", the same text as the InheritType default above.
    EXPECT_STREQ(KFbxRotationOrderLabel(6), "Spheric XYZ");
    EXPECT_STREQ(KFbxInheritTypeLabel(1), "RrSs");
    EXPECT_STREQ(KFbxInheritTypeLabel(2), "Rrs");
    // A new node starts in shading mode 3, which the letter table further down maps to 'Y'.
    EXPECT_EQ(node->GetShadingMode(), 3);
    EXPECT_TRUE(node->GetVisibility());
}

// Builds Root with children A and B, and gives A the children C0 to C2. With true, GetChildCount
// counts every descendant, so Root has 2 + 3 = 5.
TEST_F(NodeTest, HierarchyMovesAndCounts) {
    KFbxNode* root = Make("Root");
    KFbxNode* a = Make("A");
    KFbxNode* b = Make("B");
    KFbxNode* c[3] = {Make("C0"), Make("C1"), Make("C2")};
    ASSERT_TRUE(root->AddChild(a));
    ASSERT_TRUE(root->AddChild(b));
    for (KFbxNode* n : c) ASSERT_TRUE(a->AddChild(n));
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChildCount(true), 5);
    EXPECT_EQ(a->GetChildCount(true), 3);
    EXPECT_EQ(c[1]->GetParent(), a);
    EXPECT_EQ(root->GetChild(1), b);
    // An index outside 0..count-1 returns null on either side, here 2 with two children and -1.
    EXPECT_EQ(root->GetChild(2), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);

    // Moving a child: the former parent loses it, the new one gets it last.
    ASSERT_TRUE(b->AddChild(c[0]));
    // C0 leaves A, so C1 shifts down to index 0. Root still counts 5 descendants because C0 now
    // sits under B.
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(a->GetChild(0), c[1]);
    EXPECT_EQ(c[0]->GetParent(), b);
    EXPECT_EQ(root->GetChildCount(true), 5);
    // Adding a child again moves it to the end.
    ASSERT_TRUE(a->AddChild(c[1]));
    // Re-adding C1 to its own parent is not a no-op: it moves from index 0 to after C2, and the
    // count stays 2.
    EXPECT_EQ(a->GetChild(1), c[1]);
    EXPECT_EQ(a->GetChildCount(), 2);

    // RemoveChild hands back the removed node and clears its parent. A second removal returns null
    // and records eNotAChild and its message on the parent's error object.
    EXPECT_EQ(a->RemoveChild(c[2]), c[2]);
    EXPECT_EQ(c[2]->GetParent(), nullptr);
    EXPECT_EQ(a->RemoveChild(c[2]), nullptr);
    EXPECT_EQ(a->GetError().GetLastErrorID(), KFbxNode::eNotAChild);
    EXPECT_STREQ(a->GetError().GetLastErrorString(), "Target node is not a child of this object");
    // A null child is refused with false.
    EXPECT_FALSE(a->AddChild(nullptr));
}

// A connection that would make a node its own ancestor (or give it two
// parents) is refused, whether asked through the node or the connections.
TEST_F(NodeTest, CyclesAreRefused) {
    // Chain A -> B -> C. Each case below would close a loop: B under itself, A under its child B,
    // or A under its grandchild C.
    KFbxNode* a = Make("A");
    KFbxNode* b = Make("B");
    KFbxNode* c = Make("C");
    KFbxNode* other = Make("Other");
    ASSERT_TRUE(a->AddChild(b));
    ASSERT_TRUE(b->AddChild(c));
    struct Case {
        const char* what;
        KFbxNode* parent;
        KFbxNode* child;
    } cases[] = {{"itself", b, b}, {"its parent", b, a}, {"its grandparent", c, a}};
    // Each case is refused three ways. AddChild records eCyclicGraph on the would-be parent, and
    // both the source-side and destination-side property connections are refused as well.
    for (const Case& k : cases) {
        EXPECT_FALSE(k.parent->AddChild(k.child)) << k.what;
        EXPECT_EQ(k.parent->GetError().GetLastErrorID(), KFbxNode::eCyclicGraph) << k.what;
        EXPECT_FALSE(k.parent->GetProperties().ConnectSrc(&k.child->GetProperties())) << k.what;
        EXPECT_FALSE(k.child->GetProperties().ConnectDst(&k.parent->GetProperties())) << k.what;
    }
    // The refused child stays where it was.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(c->GetParent(), b);
    // After all the refusals, A still has exactly B and C below it.
    EXPECT_EQ(a->GetChildCount(true), 2);
    // A second parent through the connections is refused too.
    EXPECT_FALSE(other->GetProperties().ConnectSrc(&c->GetProperties()));
    // C already has B as its parent, so making it a source of Other's properties fails and Other
    // stays childless.
    EXPECT_EQ(other->GetChildCount(), 0);
    // A raw connection is a real parent link.
    ASSERT_TRUE(a->GetProperties().DisconnectSrc(&b->GetProperties()));
    // Disconnecting B's properties from A's clears B's parent. Connecting them to Other then makes
    // Other the parent, and C comes along under B, so Other counts 2 descendants.
    EXPECT_EQ(b->GetParent(), nullptr);
    ASSERT_TRUE(other->GetProperties().ConnectSrc(&b->GetProperties()));
    EXPECT_EQ(b->GetParent(), other);
    EXPECT_EQ(other->GetChildCount(true), 2);
}

// Tree: Root holds A (with Deep), B (with Cube), Raw, and a second "Cube" added last as a direct
// child.
TEST_F(NodeTest, FindChild) {
    KFbxNode* root = Make("Root");
    KFbxNode* a = Make("A");
    KFbxNode* cube = Make("Cube");
    KFbxNode* deep = Make("Deep");
    KFbxNode* b = Make("B");
    KFbxNode* raw = Make("");
    // Renamed with SetName(..., false) after being created empty. The cases show "Raw" finds it
    // only when FindChild's third argument is true.
    raw->SetName("Other::Raw", false);
    root->AddChild(a);
    a->AddChild(deep);
    root->AddChild(b);
    b->AddChild(cube);
    root->AddChild(raw);
    KFbxNode* late = Make("Cube");
    root->AddChild(late);
    struct Case {
        const char* name;
        bool recursive, initial;
        // Node FindChild should return for that name and pair of flags, or null.
        KFbxNode* expected;
    } cases[] = {
        {"Cube", true, false, cube},  // depth-first: B's child comes before the later sibling
        {"Cube", false, false, late},    {"Model::Cube", true, false, nullptr},
        {"Deep", false, false, nullptr}, {"Deep", true, false, deep},
        {"Raw", true, false, nullptr},   {"Raw", true, true, raw},
        {"Cube", true, true, cube},      {"cube", true, false, nullptr},
    };
    // Matching is case-sensitive ("cube" fails) and ignores the prefixed full name. Without the
    // recursive flag only direct children are searched, so "Cube" finds the later direct child and
    // "Deep" is missed.
    for (const Case& c : cases)
        EXPECT_EQ(root->FindChild(c.name, c.recursive, c.initial), c.expected)
            << c.name << " " << c.recursive << c.initial;
}

// Steps run in order on shared state, and each depends on what the earlier ones left behind.
TEST_F(NodeTest, SettingAttributes) {
    KFbxNode* node = Make("Node");
    KFbxNode* other = Make("Other");
    KFbxNull* null = mManager.CreateKFbxNull();
    KFbxSkeleton* bone = mManager.CreateKFbxSkeleton();
    struct Step {
        const char* what;
        KFbxNode* on;
        KFbxNodeAttribute* set;
        // What SetNodeAttribute hands back, which the steps show is the attribute the node held
        // before, or null when it held none or the same one.
        KFbxNodeAttribute* returned;
    } steps[] = {
        {"first", node, null, nullptr},          {"same again", node, null, nullptr},
        {"replace", node, bone, null},           {"taken by another node", other, bone, nullptr},
        {"back", node, null, nullptr},           {"clear", node, nullptr, null},
        {"clear again", node, nullptr, nullptr},
    };
    // Traced: after "taken by another node", bone belongs to Other and Node holds nothing. That is
    // why "back" returns null instead of bone.
    for (const Step& s : steps) {
        EXPECT_EQ(s.on->SetNodeAttribute(s.set), s.returned) << s.what;
        EXPECT_EQ(s.on->GetNodeAttribute(), s.set) << s.what;
        // Only a non-null attribute can be asked for its node; after each step it points back at
        // the node that holds it.
        if (s.set) {
            EXPECT_EQ(s.set->GetNode(), s.on) << s.what;
        }
    }
    // Final state: "clear" detached null from Node, while Other keeps bone.
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_EQ(null->GetNode(), nullptr);
    EXPECT_EQ(other->GetNodeAttribute(), bone);

    // Typed access answers only the matching type.
    node->SetNodeAttribute(null);
    // The null attribute answers only GetNull; the other typed getters return null.
    EXPECT_EQ(node->GetNull(), null);
    EXPECT_EQ(node->GetSkeleton(), nullptr);
    EXPECT_EQ(node->GetMarker(), nullptr);
    EXPECT_EQ(other->GetSkeleton(), bone);
    EXPECT_EQ(other->GetCameraSwitcher(), nullptr);
}

// Every typed accessor against an attribute of every kind: only the matching
// one answers it (a shape, of no type of its own, matches none).
TEST_F(NodeTest, TypedAccessorsAnswerOnlyTheirType) {
    using T = KFbxNodeAttribute;
    // Pairs an accessor's name with the attribute type it should answer. A captureless lambda
    // turns into a plain function pointer that calls it on a const node.
    struct Accessor {
        const char* name;
        T::EAttributeType type;
        T* (*get)(const KFbxNode&);
    } const accessors[] = {
        {"GetNull", T::eNULL, [](const KFbxNode& n) -> T* { return n.GetNull(); }},
        {"GetMarker", T::eMARKER, [](const KFbxNode& n) -> T* { return n.GetMarker(); }},
        {"GetSkeleton", T::eSKELETON, [](const KFbxNode& n) -> T* { return n.GetSkeleton(); }},
        {"GetMesh", T::eMESH, [](const KFbxNode& n) -> T* { return n.GetMesh(); }},
        {"GetNurb", T::eNURB, [](const KFbxNode& n) -> T* { return n.GetNurb(); }},
        {"GetPatch", T::ePATCH, [](const KFbxNode& n) -> T* { return n.GetPatch(); }},
        {"GetCamera", T::eCAMERA, [](const KFbxNode& n) -> T* { return n.GetCamera(); }},
        {"GetCameraSwitcher", T::eCAMERA_SWITCHER,
         [](const KFbxNode& n) -> T* { return n.GetCameraSwitcher(); }},
        {"GetLight", T::eLIGHT, [](const KFbxNode& n) -> T* { return n.GetLight(); }},
    };
    // One attribute of each kind plus a shape, all created by the manager; ASSERT in the loop
    // catches a failed creation before it is used.
    T* const attributes[] = {
        mManager.CreateKFbxNull(),     mManager.CreateKFbxMarker(),
        mManager.CreateKFbxSkeleton(), mManager.CreateKFbxMesh(),
        mManager.CreateKFbxNurb(),     mManager.CreateKFbxPatch(),
        mManager.CreateKFbxCamera(),   mManager.CreateKFbxCameraSwitcher(),
        mManager.CreateKFbxLight(),    mManager.CreateKFbxShape(),
    };
    KFbxNode* node = Make("Node");
    // Each SetNodeAttribute replaces the previous attribute on the same node. For each one, only
    // the accessor whose type equals GetAttributeType may return it.
    for (T* attribute : attributes) {
        ASSERT_NE(attribute, nullptr);
        node->SetNodeAttribute(attribute);
        for (const Accessor& a : accessors) {
            const bool matches = attribute->GetAttributeType() == a.type;
            EXPECT_EQ(a.get(*node), matches ? attribute : nullptr)
                << a.name << " on type " << attribute->GetAttributeType();
        }
    }
    // Once the attribute is cleared, every typed accessor returns null.
    node->SetNodeAttribute(nullptr);
    for (const Accessor& a : accessors) EXPECT_EQ(a.get(*node), nullptr) << a.name;
}

// Default values read with and without the limits of their channel.
TEST_F(NodeTest, LimitsAppliedAndNot) {
    // Limit values are stored first but take effect only once the per-axis Min/Max X, Y or Z
    // switch is set.
    KFbxNode* node = Make("Node");
    KFbxNodeProperties& p = node->GetProperties();
    node->SetDefaultR(KgeTVector(45.0, -50.0, 10.0));
    node->SetDefaultT(KgeTVector(5.0, 5.0, 5.0));
    node->SetDefaultS(KgeTVector(0.5, 2.0, 3.0));
    p.RotationMax.Set(KgeTVector(30.0, 30.0, 30.0));
    p.RotationMin.Set(KgeTVector(-40.0, -40.0, -40.0));
    EXPECT_EQ(node->GetDefaultR(true), KgeTVector(45.0, -50.0, 10.0));  // nothing enabled
    p.RotationMaxX.Set(true);
    // Enabling only the X maximum clamps 45 to 30 and leaves -50 and 10 alone. With false, the raw
    // default is returned.
    EXPECT_EQ(node->GetDefaultR(true), KgeTVector(30.0, -50.0, 10.0));
    EXPECT_EQ(node->GetDefaultR(false), KgeTVector(45.0, -50.0, 10.0));
    p.RotationMinY.Set(true);
    p.RotationMinZ.Set(true);  // 10 is above the minimum: unchanged
    // The Y minimum raises -50 to -40.
    EXPECT_EQ(node->GetDefaultR(true), KgeTVector(30.0, -40.0, 10.0));

    p.TranslationMin.Set(KgeTVector(6.0, 0.0, 0.0));
    p.TranslationMax.Set(KgeTVector(4.0, 0.0, 0.0));
    p.TranslationMinX.Set(true);
    p.TranslationMaxX.Set(true);  // the maximum is applied after the minimum
    // With X min 6 and max 4 both enabled, 5 is raised to 6 by the minimum and then lowered to 4
    // by the maximum.
    EXPECT_EQ(node->GetDefaultT(true), KgeTVector(4.0, 5.0, 5.0));
    p.ScalingMin.Set(KgeTVector(1.0, 1.0, 1.0));
    p.ScalingMinX.Set(true);
    // The X minimum raises scale 0.5 to 1. Called with no argument, GetDefaultS returns the
    // unlimited 0.5.
    EXPECT_EQ(node->GetDefaultS(true), KgeTVector(1.0, 2.0, 3.0));
    EXPECT_EQ(node->GetDefaultS(), KgeTVector(0.5, 2.0, 3.0));
    // The global transform uses the limited values.
    EXPECT_EQ(node->GetGlobalTransform().GetScaling(), KgeTVector(1.0, 2.0, 3.0));
}

// Pivot vectors live in a source set and a destination set. Only nonzero source vectors set bits
// in the in-use masks.
TEST_F(NodeTest, PivotSetsRecordWhatIsInUse) {
    KFbxNode* node = Make("Node");
    KFbxNodeProperties& p = node->GetProperties();
    struct Case {
        KFbxNode::EPivotVector which;
        uint32_t pivotBit, rotationBit;
        // Property that mirrors this pivot vector; pivotBit and rotationBit are the mask bits
        // expected once it is nonzero. Geometric translation sets neither.
        KProperty* property;
    } cases[] = {
        {KFbxNode::eRotationOffset, 1, 0, &p.RotationOffset},
        {KFbxNode::eRotationPivot, 2, 0, &p.RotationPivot},
        {KFbxNode::eScalingOffset, 4, 0, &p.ScalingOffset},
        {KFbxNode::eScalingPivot, 8, 0, &p.ScalingPivot},
        {KFbxNode::ePreRotation, 0, 1, &p.PreRotation},
        {KFbxNode::ePostRotation, 0, 2, &p.PostRotation},
        {KFbxNode::eGeometricTranslation, 0, 0, &p.GeometricTranslation},
    };
    // Nonzero, so writing it marks the entry as in use.
    const KgeTVector v(1.0, 2.0, 3.0);
    for (const Case& c : cases) {
        node->SetPivotVector(KFbxNode::eDESTINATION_SET, c.which, v);
        EXPECT_EQ(node->GetPivotsInUse(), 0u);  // only the source set counts
        node->SetPivotVector(KFbxNode::eSOURCE_SET, c.which, v);
        // The cases share one node, but each zeroes its vector at the end, so only the current
        // case's bit is ever set.
        EXPECT_EQ(node->GetPivotsInUse(), c.pivotBit) << c.which;
        EXPECT_EQ(node->GetRotationsInUse(), c.rotationBit) << c.which;
        // GetValueAsVector fills four doubles; only the first three are compared.
        double stored[4];
        ASSERT_TRUE(c.property->GetValueAsVector(stored));  // mirrored in the property
        EXPECT_EQ(KgeTVector(stored[0], stored[1], stored[2]), v);
        // Back to zero through the property clears the bit.
        const double zero[4] = {0, 0, 0, 1};
        // Zeroing through the property, with w = 1, clears the node's source vector and its bit.
        // The destination set keeps v, so the two sets are independent.
        c.property->SetValueFromVector(zero);
        EXPECT_EQ(node->GetPivotsInUse() | node->GetRotationsInUse(), 0u) << c.which;
        EXPECT_EQ(node->GetPivotVector(KFbxNode::eSOURCE_SET, c.which), KgeTVector(0, 0, 0));
        EXPECT_EQ(node->GetPivotVector(KFbxNode::eDESTINATION_SET, c.which), v);
    }
    // The source geometric scaling defaults to ones, not zeros.
    EXPECT_EQ(node->GetGeometricScaling(KFbxNode::eSOURCE_SET), KgeTVector(1, 1, 1));
    // The source rotation order and the RotationOrder property are one value, so a write to either
    // reads back through the other. The destination set stays at its XYZ default.
    node->SetRotationOrder(KFbxNode::eSOURCE_SET, eEULER_ZYX);
    EXPECT_EQ(p.RotationOrder.GetStored(), eEULER_ZYX);
    p.RotationOrder.Set(eEULER_YZX);
    EXPECT_EQ(node->GetRotationOrder(KFbxNode::eSOURCE_SET), eEULER_YZX);
    EXPECT_EQ(node->GetRotationOrder(KFbxNode::eDESTINATION_SET), eEULER_XYZ);
}

TEST_F(NodeTest, VisibilityShadingAndTargets) {
    KFbxNode* node = Make("Node");
    // SetVisibility(false) also clears the stored Show flag.
    node->SetVisibility(false);
    EXPECT_FALSE(node->GetVisibility());
    EXPECT_FALSE(node->GetProperties().Show.GetStored());
    node->FindProperty("Visibility")->SetDouble(0.25);
    // Visible again once the Visibility double is 0.25, even though Show is still false.
    EXPECT_TRUE(node->GetVisibility());

    // Maps a shading letter to its mode number.
    struct Letter {
        char letter;
        int mode;
    } letters[] = {{'W', 1}, {'F', 2}, {'Y', 3}, {'T', 4}, {'U', 5}, {'X', 0}, {'\0', 0}};
    for (const Letter& l : letters) {
        EXPECT_EQ(KFbxNode::ShadingModeFromLetter(l.letter), l.mode) << l.letter;
        // The reverse mapping is checked only for real modes, since 0 has no letter.
        if (l.mode) {
            EXPECT_EQ(KFbxNode::ShadingModeLetter(l.mode), l.letter);
        }
    }

    KFbxNode* target = Make("Target");
    KFbxNode* up = Make("Up");
    node->SetTarget(target);
    // Setting the same target twice still leaves one source connection on LookAtProperty, whose
    // string shows the target's full name.
    node->SetTarget(target);
    EXPECT_EQ(node->GetTarget(), target);
    EXPECT_EQ(node->GetProperties().LookAtProperty.GetSrcCount(), 1);
    EXPECT_STREQ(node->GetProperties().LookAtProperty.GetValueAsString(), "Model::Target");
    node->SetTargetUp(up);
    EXPECT_EQ(node->GetTargetUp(), up);
    EXPECT_EQ(target->GetParent(), nullptr);  // a target is not a child
    EXPECT_EQ(node->GetChildCount(), 0);
    // The target is replaced, and clearing it to null leaves the up target in place, so the two
    // links are independent.
    node->SetTarget(up);
    EXPECT_EQ(node->GetTarget(), up);
    node->SetTarget(nullptr);
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_EQ(node->GetTargetUp(), up);
}

TEST_F(NodeTest, TakeNodesAndTheirChannels) {
    KFbxNode* node = Make("Node");
    // The default translation is set before the take exists, so its curves start from these
    // values, for example Y = 2.
    node->SetDefaultT(KgeTVector(1.0, 2.0, 3.0));
    KFbxMarker* marker = mManager.CreateKFbxMarker();
    node->SetNodeAttribute(marker);
    // Builds a curve-node tree under GetKFCurveNode with Transform/T, Transform/S and Visibility
    // branches.
    KFbxTakeNode* walk = node->CreateTakeNode("Walk");
    ASSERT_NE(walk, nullptr);
    KFCurveNode* root = walk->GetKFCurveNode();
    KFCurveNode* t = root->FindChild("Transform")->FindChild("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLayerType(), KFCN_LAYER_TRANSLATION);
    // Curve defaults are floats, so they are compared with FLOAT_EQ.
    EXPECT_FLOAT_EQ(t->FindChild("Y")->GetCurve()->GetDefaultValue(), 2.0f);
    EXPECT_FLOAT_EQ(
        root->FindChild("Transform")->FindChild("S")->Get(0)->GetCurve()->GetDefaultValue(), 1.0f);
    EXPECT_NE(root->FindChild("Visibility"), nullptr);
    EXPECT_EQ(root->FindChild("Occlusion"), nullptr);  // a standard marker adds nothing
    marker->SetType(KFbxMarker::eOPTICAL);
    // Changing the marker to optical adds Occlusion to the existing take's tree; the take does not
    // have to be recreated.
    EXPECT_NE(root->FindChild("Occlusion"), nullptr);

    // Errors of the take-node container land in the node's error object.
    KError& e = node->GetError();
    // The calls run while the array is being brace-initialized, left to right, so each error
    // overwrites the last, and the detail left is that of GetTakeNode(7).
    struct Case {
        const char* what;
        bool ok;
        const char* detail;
    } cases[] = {
        {"duplicate name", node->CreateTakeNode("Walk") != nullptr, "Take node already exists"},
        {"default take", node->RemoveTakeNode(0), "Cannot remove default take node"},
        {"index out of range", node->SetCurrentTakeNode(5), "Index out of range"},
        {"unknown name", node->SetCurrentTakeNode("Run"), "Unknown take node name"},
        {"missing take node", node->GetTakeNode(7) != nullptr, "Take node does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.ok) << c.what;
    }
    // Every take-node failure shares this string, and the specific reason goes into the detail.
    EXPECT_STREQ(e.GetLastErrorString(), "Take node error");
    EXPECT_STREQ(e.GetLastErrorDetail(), "Take node does not exist");

    // Curves of the current take; defaults of the default take follow the node.
    ASSERT_TRUE(node->SetCurrentTakeNode("Walk"));
    // With Walk current, GetTransformCurve returns Walk's own X translation curve.
    KFCurve* x = node->GetTransformCurve(KFbxNode::eTranslation, 0);
    EXPECT_EQ(x, t->FindChild("X")->GetCurve());
    // Channel index 3 lies outside 0..2, so even the third argument true returns null.
    EXPECT_EQ(node->GetTransformCurve(KFbxNode::eRotation, 3, true), nullptr);
    // Index 0 is the default take, the one that cannot be removed above.
    ASSERT_TRUE(node->SetCurrentTakeNode(0));
    // Without the third argument, the default take returns no Z scaling curve; with true it
    // returns one.
    EXPECT_EQ(node->GetTransformCurve(KFbxNode::eScaling, 2), nullptr);
    KFCurve* sz = node->GetTransformCurve(KFbxNode::eScaling, 2, true);
    ASSERT_NE(sz, nullptr);
    node->SetDefaultS(KgeTVector(1.0, 1.0, 4.0));
    // The node's default scale feeds the default take's curve, so Z becomes 4, while Walk's X
    // curve keeps the 1 it was created with.
    EXPECT_FLOAT_EQ(sz->GetDefaultValue(), 4.0f);
    EXPECT_FLOAT_EQ(x->GetDefaultValue(), 1.0f);  // other takes keep their own defaults
}

}  // namespace
