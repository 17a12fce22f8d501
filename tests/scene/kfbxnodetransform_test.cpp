// Global transforms against matrices composed by hand, their caching, and the
// pivot conversion that must keep them.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/kfcurve.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The helpers here treat a default KgeMatrix44 as the identity, as CacheFollowsChanges also does
// when it uses KgeMatrix44() for a node with no parent; Translation changes only the translation
// of that default.
KgeMatrix44 Translation(const KgeTVector& t) {
    KgeMatrix44 m;
    m.SetTranslation(t);
    return m;
}

KgeMatrix44 Scaling(const KgeTVector& s) {
    KgeMatrix44 m;
    // Only the first three diagonal entries are overwritten, so the fourth diagonal entry and
    // every off-diagonal entry keep their default values.
    for (int i = 0; i < 3; ++i) m[i][i] = s[i];
    return m;
}

// order defaults to 0, the order kChild and kParent carry; LocalRotation also calls this with the
// default order for the pre and post rotations, so only the main rotation follows Values::order.
KgeMatrix44 Rotation(const KgeTVector& r, int order = 0) {
    KgeMatrix44 m;
    m.SetRotation(r, static_cast<EEulerOrder>(order));
    return m;
}

::testing::AssertionResult Near(const KgeMatrix44& a, const KgeMatrix44& b) {
    // Near compares element by element with an absolute tolerance of 1e-9; the negated <= makes a
    // NaN element fail, since any comparison with NaN is false.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a[i][j] - b[i][j]) <= 1e-9)) {
                // Only the first differing element is reported, in row-major order.
                return ::testing::AssertionFailure()
                       << "element [" << i << "][" << j << "]: " << a[i][j] << " vs " << b[i][j];
            }
    return ::testing::AssertionSuccess();
}

// The values of one node, set on a node and composed by hand.
struct Values {
    // r holds angles in the unit SetRotation takes: LongChain expects 90 about z to be a quarter
    // turn.
    KgeTVector t, r, s;
    // Pivots and offsets are positions or shifts; pre and post are rotations, used only in
    // LocalRotation.
    KgeTVector rotationOffset, rotationPivot, scalingOffset, scalingPivot, pre, post;
    // order is cast to EEulerOrder in Rotation and to ERotationOrder in Apply; the tests loop it
    // over 0 to 5.
    int order;
};

// Apply writes every field to the node, and every pivot value goes to the source set, which is the
// set the tests expect GetLocalTransform and GetGlobalTransform to read.
void Apply(KFbxNode* node, const Values& v) {
    node->SetDefaultT(v.t);
    node->SetDefaultR(v.r);
    node->SetDefaultS(v.s);
    // The rotation order is a pivot-set value, so it also goes to eSOURCE_SET.
    const KFbxNode::EPivotSet src = KFbxNode::eSOURCE_SET;
    node->SetRotationOffset(src, v.rotationOffset);
    node->SetRotationPivot(src, v.rotationPivot);
    node->SetScalingOffset(src, v.scalingOffset);
    node->SetScalingPivot(src, v.scalingPivot);
    node->SetPreRotation(src, v.pre);
    node->SetPostRotation(src, v.post);
    node->SetRotationOrder(src, static_cast<ERotationOrder>(v.order));
}

// With the leftmost factor applied first, a vector goes through the inverse post-rotation, then
// the main rotation in v.order, then the pre-rotation.
KgeMatrix44 LocalRotation(const Values& v) {
    return Rotation(v.post).Inverse() * Rotation(v.r, v.order) * Rotation(v.pre);
}

// Scaling about its pivot, scaling offset, rotation about its pivot, rotation
// offset, translation; the leftmost applies first.
KgeMatrix44 LocalByHand(const Values& v) {
    // Multiplying by the inverse of Translation(p) moves a pivot p to the origin before the
    // scaling or rotation, and Translation(p) moves it back. With every pivot and offset zero, the
    // product reduces to Scaling(s) * LocalRotation(v) * Translation(t).
    return Translation(v.scalingPivot).Inverse() * Scaling(v.s) * Translation(v.scalingPivot) *
           Translation(v.scalingOffset) * Translation(v.rotationPivot).Inverse() *
           LocalRotation(v) * Translation(v.rotationPivot) * Translation(v.rotationOffset) *
           Translation(v.t);
}

// The fields follow the order of Values: t, r, s, rotationOffset, rotationPivot, scalingOffset,
// scalingPivot, pre, post, order. Every pivot, offset, pre and post rotation is nonzero, so each
// factor of LocalByHand affects the result.
const Values kChild = {KgeTVector(1.0, -2.0, 3.0),  KgeTVector(20.0, -35.0, 50.0),
                       KgeTVector(1.5, 0.5, 2.0),   KgeTVector(0.3, 0.2, -0.1),
                       KgeTVector(1.0, 2.0, -1.0),  KgeTVector(-0.5, 0.25, 0.75),
                       KgeTVector(2.0, -1.0, 0.5),  KgeTVector(10.0, 0.0, -15.0),
                       KgeTVector(-5.0, 25.0, 5.0), 0};
const KgeTVector kZero(0.0, 0.0, 0.0);
// The parent has no pivots, offsets, pre or post rotations, so its local matrix is Scaling *
// Rotation * Translation. Its scaling (2, 3, 0.5) is non-uniform and it rotates on all three axes,
// so the inherit types give different results.
const Values kParent = {KgeTVector(4.0, 5.0, -6.0),
                        KgeTVector(30.0, 45.0, -60.0),
                        KgeTVector(2.0, 3.0, 0.5),
                        kZero,
                        kZero,
                        kZero,
                        kZero,
                        kZero,
                        kZero,
                        0};

class TransformTest : public ::testing::Test {
  protected:
    // The child is attached but keeps its initial values until each test calls Apply on it.
    void SetUp() override {
        mParent = mManager.CreateKFbxNode("Parent");
        mChild = mManager.CreateKFbxNode("Child");
        mParent->AddChild(mChild);
        Apply(mParent, kParent);
    }
    // Nodes are created and destroyed through mManager; the fixture keeps plain pointers and never
    // deletes them.
    KFbxSdkManager mManager;
    KFbxNode* mParent;
    KFbxNode* mChild;
};

TEST_F(TransformTest, LocalTransformWithPivotsForEveryRotationOrder) {
    for (int order = 0; order < 6; ++order) {
        Values v = kChild;
        v.order = order;
        Apply(mChild, v);
        EXPECT_TRUE(Near(mChild->GetLocalTransform(), LocalByHand(v))) << "order " << order;
        // Once detached, the child's global transform must equal its local one. This also checks
        // that the parent's matrix is no longer used. Re-adding the child restores the hierarchy
        // for the next order.
        mParent->RemoveChild(mChild);
        EXPECT_TRUE(Near(mChild->GetGlobalTransform(), LocalByHand(v))) << "order " << order;
        mParent->AddChild(mChild);
    }
    // Spheric XYZ evaluates as Euler XYZ.
    Values v = kChild;
    Apply(mChild, v);
    // Only the node's order changes here: v.order stays 0, so the hand-built matrix still uses
    // order 0.
    mChild->SetRotationOrder(KFbxNode::eSOURCE_SET, eSPHERIC_XYZ);
    EXPECT_TRUE(Near(mChild->GetLocalTransform(), LocalByHand(v)));
}

// Under a rotated, non-uniformly scaled parent, per inherit type and order.
TEST_F(TransformTest, GlobalTransformUnderARotatedScaledParent) {
    const KgeMatrix44 parent = LocalByHand(kParent);
    // ASSERT rather than EXPECT, because every expected matrix below is built from this
    // hand-composed parent.
    ASSERT_TRUE(Near(mParent->GetGlobalTransform(), parent));
    // This uses the default order with no pre or post rotation, which matches kParent.
    const KgeMatrix44 parentRotation = Rotation(kParent.r);
    for (int order = 0; order < 6; ++order) {
        Values v = kChild;
        v.order = order;
        Apply(mChild, v);
        const KgeMatrix44 local = LocalByHand(v);
        // Under RrSs the child's origin is the only part that goes through the full parent matrix;
        // its rotation and scaling are rebuilt from their parts.
        const KgeTVector offset = local.GetTranslation();  // t + p

        // 0: rotations compose, scalings multiply per axis, the offset goes
        // through the parent's matrix.
        mChild->GetProperties().InheritType.Set(eINHERIT_RrSs);
        // Per axis, the child's scaling (1.5, 0.5, 2) times the parent's (2, 3, 0.5) gives (3,
        // 1.5, 1). Because the scalings are combined this way, the non-uniform parent scaling
        // never acts after a rotation, so the result has no shear.
        KgeMatrix44 expected = Scaling(v.s.ComponentProduct(kParent.s)) * LocalRotation(v) *
                               parentRotation * Translation(parent.TransformPoint(offset));
        EXPECT_TRUE(Near(mChild->GetGlobalTransform(), expected)) << "RrSs, order " << order;

        // 1: the whole parent matrix.
        mChild->GetProperties().InheritType.Set(eINHERIT_RSrs);
        // With the child applied first and then the parent, the parent's non-uniform scaling acts
        // after the child's rotation, unlike in RrSs.
        EXPECT_TRUE(Near(mChild->GetGlobalTransform(), local * parent)) << "RSrs " << order;

        // 2: the parent matrix without its scaling.
        mChild->GetProperties().InheritType.Set(eINHERIT_Rrs);
        // kParent.t can be used directly because the parent has no pivots or offsets, so its
        // translation is just t.
        expected = local * parentRotation * Translation(kParent.t);
        EXPECT_TRUE(Near(mChild->GetGlobalTransform(), expected)) << "Rrs, order " << order;
    }
}

// With a uniformly scaled parent the three inherit types agree with the plain
// matrix product, and a grandchild composes through both.
TEST_F(TransformTest, UniformScalingAgreesWithTheMatrixProduct) {
    Values parentValues = kParent;
    // With a uniform scaling, scaling commutes with rotation, which is why the inherit types can
    // match the plain product.
    parentValues.s = KgeTVector(2.0, 2.0, 2.0);
    Apply(mParent, parentValues);
    Values childValues = kChild;
    childValues.s = KgeTVector(0.5, 0.5, 0.5);
    Apply(mChild, childValues);
    KFbxNode* grandchild = mManager.CreateKFbxNode("Grandchild");
    mChild->AddChild(grandchild);
    Values g = kChild;
    // The grandchild uses a rotation order that differs from the child's and the parent's, so the
    // product mixes orders.
    g.order = 4;
    g.s = KgeTVector(3.0, 3.0, 3.0);
    Apply(grandchild, g);
    // The grandchild's local matrix is applied first, then the child's, then the parent's.
    KgeMatrix44 expected = LocalByHand(g) * LocalByHand(childValues) * LocalByHand(parentValues);
    for (int type : {eINHERIT_RrSs, eINHERIT_RSrs}) {
        // The child and the grandchild share one inherit type, so both links in the chain use it.
        mChild->GetProperties().InheritType.Set(static_cast<ETransformInheritType>(type));
        grandchild->GetProperties().InheritType.Set(static_cast<ETransformInheritType>(type));
        EXPECT_TRUE(Near(grandchild->GetGlobalTransform(), expected)) << type;
    }
}

// Cached transforms follow every change above them.
TEST_F(TransformTest, CacheFollowsChanges) {
    Apply(mChild, kChild);
    KFbxNode* other = mManager.CreateKFbxNode("Other");
    other->SetDefaultT(KgeTVector(100.0, 0.0, 0.0));
    // Under RSrs the global transform is the local matrix times the parent's global one. Each
    // candidate parent is a root, so its local matrix stands in for its global one at the check
    // below.
    auto expected = [&](const KgeMatrix44& parent) { return LocalByHand(kChild) * parent; };
    mChild->GetProperties().InheritType.Set(eINHERIT_RSrs);
    ASSERT_TRUE(Near(mChild->GetGlobalTransform(), expected(LocalByHand(kParent))));

    // The steps run in order and build on each other: "new parent moves" needs "moved" to have run
    // first, and "raw connection" re-attaches the child after "raw disconnection".
    struct Step {
        const char* what;
        void (*change)(KFbxNode* parent, KFbxNode* child, KFbxNode* other);
        int newParent;  // 0 parent, 1 other, 2 none
    } steps[] = {
        {"parent translation",
         [](KFbxNode* p, KFbxNode*, KFbxNode*) { p->SetDefaultT(KgeTVector(-1.0, 0.0, 2.0)); }, 0},
        {"parent pivot",
         [](KFbxNode* p, KFbxNode*, KFbxNode*) {
             p->SetRotationPivot(KFbxNode::eSOURCE_SET, KgeTVector(1.0, 1.0, 0.0));
         },
         0},
        {"parent limit",
         [](KFbxNode* p, KFbxNode*, KFbxNode*) {
             // Only the Z minimum is enabled, and the parent's Z scaling (0.5) is below it. The
             // expectation reads the parent's own GetLocalTransform, so whatever the limit does,
             // the child's cached transform must match it.
             p->GetProperties().ScalingMin.Set(KgeTVector(1.0, 1.0, 1.0));
             p->GetProperties().ScalingMinZ.Set(true);
         },
         0},
        {"moved", [](KFbxNode*, KFbxNode* c, KFbxNode* o) { o->AddChild(c); }, 1},
        {"new parent moves",
         [](KFbxNode*, KFbxNode*, KFbxNode* o) { o->SetDefaultR(KgeTVector(0.0, 90.0, 0.0)); }, 1},
        {"raw disconnection",
         [](KFbxNode*, KFbxNode* c, KFbxNode* o) {
             // The child is cut loose through the property connection rather than through
             // RemoveChild, and the cached transform must still notice.
             o->GetProperties().DisconnectSrc(&c->GetProperties());
         },
         2},
        {"raw connection",
         [](KFbxNode* p, KFbxNode* c, KFbxNode*) {
             // The raw connection re-attaches the child under mParent.
             p->GetProperties().ConnectSrc(&c->GetProperties());
         },
         0},
    };
    for (const Step& s : steps) {
        s.change(mParent, mChild, other);
        // This maps newParent to a node: 0 is mParent, 1 is other, and 2 is no parent.
        KFbxNode* parent = s.newParent == 0 ? mParent : s.newParent == 1 ? other : nullptr;
        KgeMatrix44 p = parent ? parent->GetLocalTransform() : KgeMatrix44();
        EXPECT_TRUE(Near(mChild->GetGlobalTransform(), expected(p))) << s.what;
    }
    // The parent destroyed: the child stands alone.
    mManager.DestroyKFbxNode(mParent);
    EXPECT_TRUE(Near(mChild->GetGlobalTransform(), LocalByHand(kChild)));
}

// A long chain evaluates from either end without deep recursion, and a
// change at the top reaches the bottom.
TEST(KFbxNodeTransform, LongChain) {
    KFbxSdkManager manager;
    KFbxNode* top = manager.CreateKFbxNode("Top");
    KFbxNode* last = top;
    // Each of the 10000 links translates by 1 along x relative to its parent.
    const int kLength = 10000;
    for (int i = 0; i < kLength; ++i) {
        KFbxNode* node = manager.CreateKFbxNode("Link");
        node->SetDefaultT(KgeTVector(1.0, 0.0, 0.0));
        last->AddChild(node);
        last = node;
    }
    // The sum of 10000 ones is exact in double, so DOUBLE_EQ holds.
    EXPECT_DOUBLE_EQ(last->GetGlobalTransform().GetTranslation()[0], kLength);
    top->SetDefaultT(KgeTVector(0.0, 5.0, 0.0));
    // Changing the top node must reach a cached transform 10000 levels down.
    EXPECT_EQ(last->GetGlobalTransform().GetTranslation(), KgeTVector(kLength, 5.0, 0.0));
    top->SetDefaultR(KgeTVector(0.0, 0.0, 90.0));
    // The top rotation applies before the top translation, so the chain's x offset turns onto y
    // and is added to the top's 5.
    EXPECT_EQ(last->GetGlobalTransform().GetTranslation(), KgeTVector(0.0, 5.0 + kLength, 0.0));
}

// Converting to a pivot set keeps the transform, default and animated.
TEST(KFbxNodePivotConversion, KeepsTheTransform) {
    KFbxSdkManager manager;
    for (int order = 0; order < 6; ++order) {
        KFbxNode* node = manager.CreateKFbxNode("Node");
        Values v = kChild;
        v.order = order;
        Apply(node, v);
        // The curves below are keyed on this take, which is made current first.
        ASSERT_NE(node->CreateTakeNode("Take"), nullptr);
        ASSERT_TRUE(node->SetCurrentTakeNode("Take"));
        // Rotation component 1 and scaling component 0, the same indices that `at` reads into r[1]
        // and s[0].
        KFCurve* ry = node->GetTransformCurve(KFbxNode::eRotation, 1);
        KFCurve* sx = node->GetTransformCurve(KFbxNode::eScaling, 0);
        // With linear keys, the value at half a second is (-35 + 40) / 2 = 2.5, and for the
        // scaling (1.5 + 3) / 2 = 2.25.
        ry->KeySet(0, KTime(0), -35.0f, KFCURVE_INTERPOLATION_LINEAR);
        ry->KeySet(1, KTIME_ONE_SECOND, 40.0f, KFCURVE_INTERPOLATION_LINEAR);
        sx->KeySet(0, KTime(0), 1.5f, KFCURVE_INTERPOLATION_LINEAR);
        sx->KeySet(1, KTIME_ONE_SECOND, 3.0f, KFCURVE_INTERPOLATION_LINEAR);
        // The matrix at half a second, before and after.
        auto at = [&](KTime time) {
            // Pivots, pre and post rotations and order come from v. Only t, r and s are read back
            // from the curves.
            Values w = v;
            for (int i = 0; i < 3; ++i) {
                w.t[i] = node->GetTransformCurve(KFbxNode::eTranslation, i)->Evaluate(time);
                w.r[i] = node->GetTransformCurve(KFbxNode::eRotation, i)->Evaluate(time);
                w.s[i] = node->GetTransformCurve(KFbxNode::eScaling, i)->Evaluate(time);
            }
            return w;
        };
        Values before = at(KTime(KTime::kTicksPerSecond / 2));
        // The unanimated local matrix is captured before the conversion so it can be compared
        // afterwards.
        KgeMatrix44 defaultBefore = node->GetLocalTransform();

        node->ConvertPivotAnimation(KFbxNode::eDESTINATION_SET, 30.0);
        EXPECT_EQ(node->GetPivotsInUse(), 0u);
        EXPECT_EQ(node->GetRotationsInUse(), 0u);
        // Order XYZ matches the order 0 that `plain` uses.
        EXPECT_EQ(node->GetRotationOrder(KFbxNode::eSOURCE_SET), eEULER_XYZ);
        EXPECT_TRUE(Near(node->GetLocalTransform(), defaultBefore)) << order;
        Values after = at(KTime(KTime::kTicksPerSecond / 2));  // a sample time: 15 frames
        // `plain` uses the converted curves with every pivot, offset and extra rotation set to
        // zero, since the conversion moved them into the animation.
        Values plain = {after.t, after.r, after.s, kZero, kZero, kZero, kZero, kZero, kZero, 0};
        KgeMatrix44 a = LocalByHand(plain), b = LocalByHand(before);
        // The tolerance is looser than Near's 1e-9, so small differences in the resampled values
        // still pass.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-4) << order;
        // Resampling one second at 30 frames per second gives frames 0 through 30, which is 31
        // keys.
        EXPECT_GE(ry->KeyGetCount(), 31);
    }
}

}  // namespace
