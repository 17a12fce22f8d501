/*
 * Checks the NURBS surface and patch geometry attributes: the members a new object starts with,
 * the knot-vector size rule per order, count and type, refused sizes, and deep copies. The
 * knot-size table is checked twice, once through the static size rule and once through
 * InitControlPoints, which must size its arrays by the same rule. Each refused call must report
 * eINDEX_OUT_OF_RANGE and leave counts, orders, knots and control points as they were. Copy must
 * give the copy arrays of its own.
 */
#include "scene/kfbxnurb.h"

#include <gtest/gtest.h>

#include <climits>

#include "scene/kfbxpatch.h"

namespace {

TEST(KFbxNurb, NewSurfaceHasTheInitialMembers) {
    // The constructor takes nullptr here, so the object belongs to no manager.
    KFbxNurb nurb(nullptr);
    EXPECT_EQ(nurb.GetAttributeType(), KFbxNodeAttribute::eNURB);
    EXPECT_STREQ(nurb.GetTypeName(), "Nurb");
    EXPECT_EQ(nurb.GetUOrder(), 0);
    EXPECT_EQ(nurb.GetVOrder(), 0);
    EXPECT_EQ(nurb.GetUCount(), 0);
    EXPECT_EQ(nurb.GetVCount(), 0);
    EXPECT_EQ(nurb.GetUStep(), 0);
    EXPECT_EQ(nurb.GetVStep(), 0);
    EXPECT_EQ(nurb.GetNurbUType(), KFbxNurb::eOPEN);
    EXPECT_EQ(nurb.GetNurbVType(), KFbxNurb::eOPEN);
    EXPECT_EQ(nurb.GetUKnotCount(), 0);
    EXPECT_EQ(nurb.GetUKnotVector(), nullptr);
    EXPECT_EQ(nurb.GetVMultiplicityCount(), 0);
    EXPECT_EQ(nurb.GetSurfaceMode(), 4);
    EXPECT_FALSE(nurb.GetFlag(0));
    EXPECT_FALSE(nurb.GetFlag(1));
    EXPECT_FALSE(nurb.GetFlag(2));
}

TEST(KFbxNurb, KnotVectorSizes) {
    struct Case {
        int order, count, type, size;
    };
    // Each case lists order, count, type and expected size. From the rows: open is order + count
    // (4 + 6 = 10), closed is order + count + 1 (11), and periodic is count + 2 * order - 1 (6 + 8
    // - 1 = 13, and 5 + 4 - 1 = 8). A size of -1 means refused: an unknown type, a periodic result
    // that would be -1, or INT_MAX inputs.
    const Case cases[] = {
        {4, 6, KFbxNurb::eOPEN, 10},
        {4, 6, KFbxNurb::eCLOSED, 11},
        {4, 6, KFbxNurb::ePERIODIC, 13},
        {3, 3, KFbxNurb::eOPEN, 6},
        {2, 5, KFbxNurb::ePERIODIC, 8},
        {1, 1, KFbxNurb::eCLOSED, 3},
        {0, 4, KFbxNurb::eOPEN, 4},
        {0, 0, KFbxNurb::ePERIODIC, -1},
        {4, 6, 3, -1},
        {4, 6, -1, -1},
        {INT_MAX, INT_MAX, KFbxNurb::ePERIODIC, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.count << " " << c.type);
        EXPECT_EQ(KFbxNurb::GetKnotVectorSize(c.order, c.count, c.type), c.size);
    }

    // InitControlPoints sizes both directions by the rule of its type.
    for (const Case& c : cases) {
        // This skips refused cases and order 0, which SetOrder refuses.
        if (c.size < 0 || c.order < 1) continue;
        SCOPED_TRACE(testing::Message() << c.order << " " << c.count << " " << c.type);
        KFbxNurb nurb(nullptr);
        // The V direction is the same in every case (order 2, three closed points), giving 3 + 2 +
        // 1 knots.
        ASSERT_TRUE(nurb.SetOrder(c.order, 2));
        ASSERT_TRUE(nurb.InitControlPoints(c.count, static_cast<KFbxNurb::ENurbType>(c.type), 3,
                                           KFbxNurb::eCLOSED));
        EXPECT_EQ(nurb.GetUKnotCount(), c.size);
        EXPECT_EQ(nurb.GetVKnotCount(), 3 + 2 + 1);
        EXPECT_EQ(nurb.GetControlPointsCount(), c.count * 3);
        // A new control point starts at the origin with a fourth component of 1.
        EXPECT_EQ(nurb.GetControlPoints()[0], KgeTVector(0.0, 0.0, 0.0, 1.0));
        // There is one multiplicity per point in each direction, each starting at 1.
        ASSERT_EQ(nurb.GetUMultiplicityCount(), c.count);
        ASSERT_EQ(nurb.GetVMultiplicityCount(), 3);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(nurb.GetUMultiplicityVector()[i], 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(nurb.GetVMultiplicityVector()[i], 1);
        EXPECT_EQ(nurb.GetNurbUType(), c.type);
        EXPECT_EQ(nurb.GetNurbVType(), KFbxNurb::eCLOSED);
    }
}

TEST(KFbxNurb, RefusedSizesChangeNothing) {
    KFbxNurb nurb(nullptr);
    ASSERT_TRUE(nurb.SetOrder(4, 4));
    // The baseline is 4 x 5 open points of order 4: 4 + 4 = 8 U knots and 20 points.
    ASSERT_TRUE(nurb.InitControlPoints(4, KFbxNurb::eOPEN, 5, KFbxNurb::eOPEN));
    struct Case {
        int uCount, uType, vCount;
    };
    // The rows are a zero count, a negative V count, unknown type 7, and two pairs whose point
    // count overflows int: INT_MAX squared, and (1 << 20) squared, which is 2^40.
    const Case cases[] = {{0, KFbxNurb::eOPEN, 4},
                          {4, KFbxNurb::eOPEN, -1},
                          {4, 7, 4},
                          {INT_MAX, KFbxNurb::eOPEN, INT_MAX},
                          {1 << 20, KFbxNurb::eOPEN, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uCount << " " << c.uType << " " << c.vCount);
        // The error is cleared before each call, so the checked ID comes from that call.
        nurb.GetError().ClearLastError();
        EXPECT_FALSE(nurb.InitControlPoints(c.uCount, static_cast<KFbxNurb::ENurbType>(c.uType),
                                            c.vCount, KFbxNurb::eOPEN));
        EXPECT_EQ(nurb.GetError().GetLastErrorID(), KFbxGeometry::eINDEX_OUT_OF_RANGE);
        EXPECT_EQ(nurb.GetUCount(), 4);
        EXPECT_EQ(nurb.GetVCount(), 5);
        EXPECT_EQ(nurb.GetUKnotCount(), 8);
        EXPECT_EQ(nurb.GetControlPointsCount(), 20);
    }
    EXPECT_FALSE(nurb.SetOrder(0, 3));
    // Both refused calls must keep both earlier orders.
    EXPECT_FALSE(nurb.SetOrder(3, -2));
    EXPECT_EQ(nurb.GetUOrder(), 4);
    EXPECT_EQ(nurb.GetVOrder(), 4);
}

TEST(KFbxNurb, CopyTakesEveryMemberAndArray) {
    KFbxNurb source(nullptr);
    source.SetOrder(3, 2);
    // Order 3 periodic with 3 points gives 3 + 6 - 1 = 8 U knots, and 3 x 2 = 6 points.
    source.InitControlPoints(3, KFbxNurb::ePERIODIC, 2, KFbxNurb::eOPEN);
    source.SetStep(5, 6);
    source.SetSurfaceMode(2);
    source.SetFlag(1, true);
    source.GetUKnotVector()[2] = 7.5;
    source.GetVMultiplicityVector()[1] = 2;
    source.GetControlPoints()[4] = KgeTVector(1.0, 2.0, 3.0, 0.5);

    KFbxNurb copy(nullptr);
    ASSERT_TRUE(copy.Copy(source));
    // Writing the source after Copy must not reach the copy.
    source.GetUKnotVector()[2] = 0.0;  // the copy has arrays of its own
    EXPECT_EQ(copy.GetUOrder(), 3);
    EXPECT_EQ(copy.GetVOrder(), 2);
    EXPECT_EQ(copy.GetUCount(), 3);
    EXPECT_EQ(copy.GetVCount(), 2);
    EXPECT_EQ(copy.GetNurbUType(), KFbxNurb::ePERIODIC);
    EXPECT_EQ(copy.GetUStep(), 5);
    EXPECT_EQ(copy.GetVStep(), 6);
    EXPECT_EQ(copy.GetSurfaceMode(), 2);
    EXPECT_TRUE(copy.GetFlag(1));
    EXPECT_FALSE(copy.GetFlag(0));
    ASSERT_EQ(copy.GetUKnotCount(), 3 + 6 - 1);
    EXPECT_EQ(copy.GetUKnotVector()[2], 7.5);
    EXPECT_EQ(copy.GetVMultiplicityVector()[1], 2);
    ASSERT_EQ(copy.GetControlPointsCount(), 6);
    EXPECT_EQ(copy.GetControlPoints()[4], KgeTVector(1.0, 2.0, 3.0, 0.5));
    EXPECT_TRUE(copy.Copy(copy));
}

TEST(KFbxPatch, MembersAndControlPoints) {
    KFbxPatch patch(nullptr);
    EXPECT_EQ(patch.GetAttributeType(), KFbxNodeAttribute::ePATCH);
    EXPECT_STREQ(patch.GetTypeName(), "Patch");
    EXPECT_EQ(patch.GetPatchUType(), KFbxPatch::eLINEAR);
    EXPECT_EQ(patch.GetPatchVType(), KFbxPatch::eLINEAR);
    EXPECT_EQ(patch.GetUCount(), 0);
    EXPECT_EQ(patch.GetUStep(), 0);
    EXPECT_FALSE(patch.GetUClosed() || patch.GetVClosed());
    EXPECT_FALSE(patch.GetUCappedBottom() || patch.GetUCappedTop());
    EXPECT_FALSE(patch.GetVCappedBottom() || patch.GetVCappedTop());
    EXPECT_EQ(patch.GetSurfaceMode(), 4);

    // 7 x 4 gives 28 control points, and each direction keeps its own type.
    ASSERT_TRUE(patch.InitControlPoints(7, KFbxPatch::eBEZIER, 4, KFbxPatch::eCARDINAL));
    EXPECT_EQ(patch.GetControlPointsCount(), 28);
    EXPECT_EQ(patch.GetUCount(), 7);
    EXPECT_EQ(patch.GetVCount(), 4);
    EXPECT_EQ(patch.GetPatchUType(), KFbxPatch::eBEZIER);
    EXPECT_EQ(patch.GetPatchVType(), KFbxPatch::eCARDINAL);
    patch.SetUCapped(true, false);
    patch.SetVCapped(false, true);
    EXPECT_TRUE(patch.GetUCappedBottom());
    EXPECT_FALSE(patch.GetUCappedTop());
    EXPECT_TRUE(patch.GetVCappedTop());

    // Types -1 and 5 are outside the enum and are refused.
    for (int type : {-1, 5}) {
        EXPECT_FALSE(patch.InitControlPoints(2, static_cast<KFbxPatch::EPatchType>(type), 2,
                                             KFbxPatch::eLINEAR));
    }
    EXPECT_FALSE(patch.InitControlPoints(0, KFbxPatch::eLINEAR, 2, KFbxPatch::eLINEAR));
    // INT_MAX x 3 points overflows int and is refused; the error check below reads this last call.
    EXPECT_FALSE(patch.InitControlPoints(INT_MAX, KFbxPatch::eLINEAR, 3, KFbxPatch::eLINEAR));
    EXPECT_EQ(patch.GetError().GetLastErrorID(), KFbxGeometry::eINDEX_OUT_OF_RANGE);
    // The refused calls leave the earlier 28 points and Bezier type untouched.
    EXPECT_EQ(patch.GetControlPointsCount(), 28);
    EXPECT_EQ(patch.GetPatchUType(), KFbxPatch::eBEZIER);
}

}  // namespace
