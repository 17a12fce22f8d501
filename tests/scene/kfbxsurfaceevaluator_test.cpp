/*
 * Checks the patch evaluator (linear, cubic and quadratic Bezier, cardinal and B-spline bases) and
 * the NURBS evaluator against counts and geometry worked out by hand. Each test first sets bases,
 * steps, closure or knots, then passes the control points as a row-major grid with U varying
 * fastest. It then reads GetSampleCount and calls Evaluate, which fills a caller buffer of U-count
 * times V-count samples indexed v * uSamples + u, plus unit normals when a normal buffer is given.
 * Reference values come from the small P3 helpers and de Casteljau's construction, independent of
 * the evaluator's own basis matrices.
 */
#include "scene/kfbxsurfaceevaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using E = KFBXSurfaceEvaluator;
using N = KFBXNURBSurfaceEvaluator;

// A plain point for the reference math; expected values are built from these and never from
// KgeTVector arithmetic.
struct P3 {
    double x, y, z;
};

// Straight-line blend, a at t = 0 and b at t = 1; the bilinear and de Casteljau references are
// built from this alone.
P3 Lerp(const P3& a, const P3& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
P3 Sub(const P3& a, const P3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 Cross(const P3& a, const P3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Turns reference cross products into the unit normals the evaluator is expected to return.
P3 Unit(const P3& a) {
    double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

// De Casteljau on four points: the point and the first derivative.
void Casteljau(const P3* p, double t, P3& point, P3& derivative) {
    P3 a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
    P3 d = Lerp(a, b, t), e = Lerp(b, c, t);
    point = Lerp(d, e, t);
    // For a cubic Bezier the derivative in t is three times the gap between the last two
    // intermediate points; e.g. points 0, 1, 2, 3 on a line give d = 2t and e = 1 + 2t, so the
    // derivative is 3 at every t.
    P3 de = Sub(e, d);
    derivative = {3 * de.x, 3 * de.y, 3 * de.z};
}

// Compares only the first three components, so the weight in the fourth is ignored.
void ExpectNear(const KgeTVector& got, const P3& want, double tolerance) {
    EXPECT_NEAR(got[0], want.x, tolerance);
    EXPECT_NEAR(got[1], want.y, tolerance);
    EXPECT_NEAR(got[2], want.z, tolerance);
}

// Builds uCount by vCount points in row-major order with U fastest and weight 1, bent by the
// quadratic terms so no patch is flat; e.g. u = 3, v = 2 gives (3.4, 1.55, 1.8).
std::vector<KgeTVector> Grid(int uCount, int vCount) {
    std::vector<KgeTVector> points;
    for (int v = 0; v < vCount; ++v)
        for (int u = 0; u < uCount; ++u)
            points.emplace_back(u + 0.1 * v * v, v - 0.05 * u * u, 0.3 * u * v, 1.0);
    return points;
}

TEST(KFBXSurfaceEvaluator, SampleCounts) {
    struct Case {
        int type;
        int count;
        int step;
        bool closed;
        int samples;
    };
    // The counts follow one rule. A span covers advance times step intervals. An open direction
    // has (count - order) / advance + 1 spans plus one closing sample, and a closed one has count
    // / advance spans with no repeated seam. E.g. cardinal, 6 points, step 4: open is 3 spans of 4
    // plus 1 = 13, closed is 6 spans of 4 = 24.
    const Case cases[] = {
        {E::eLINEAR, 2, 4, false, 5},           // 1 span of 4
        {E::eLINEAR, 5, 3, false, 13},          // 4 spans of 3
        {E::eLINEAR, 4, 2, true, 8},            // 4 spans round, seam once
        {E::eBEZIER, 7, 4, false, 25},          // ((7 - 4) div 3 + 1) x 12 + 1
        {E::eBEZIER, 4, 1, false, 4},           // one span of 3
        {E::eBEZIER, 8, 4, false, 25},          // a spare point is left out
        {E::eBEZIER, 6, 2, true, 12},           // 2 spans of 6 round
        {E::eBEZIER_QUADRIC, 5, 4, false, 17},  // 2 spans of 8
        {E::eBEZIER_QUADRIC, 4, 1, true, 4},    // 2 spans of 2 round
        {E::eCARDINAL, 6, 4, false, 13},        // 3 spans of 4
        {E::eCARDINAL, 6, 4, true, 24},         // 6 spans of 4 round
        {E::eBSPLINE, 4, 5, false, 6},
        {E::eBSPLINE, 3, 2, true, 6},  // fewer points than the order, closed
        // Nothing to evaluate.
        {E::eBEZIER, 3, 4, false, 0},  // fewer points than the order
        {E::eLINEAR, 1, 4, false, 0},
        {E::eLINEAR, 0, 4, false, 0},
        {E::eLINEAR, -3, 4, true, 0},
        {E::eLINEAR, 2, 0, false, 0},
        {E::eLINEAR, 2, -1, false, 0},
        {E::eBEZIER, 2, 4, true, 0},         // no whole span round
        {E::eLINEAR, 2, 1 << 30, false, 0},  // beyond any grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " count " << c.count << " step "
                                        << c.step << (c.closed ? " closed" : " open"));
        // V stays linear with two points and the default step, one span of 4, so it reports 5
        // samples whatever U does.
        E evaluator(c.type, E::eLINEAR);
        evaluator.SetStep(E::eU, c.step);
        evaluator.SetClosed(E::eU, c.closed);
        // Sample counts depend on the counts alone, so no point data is passed.
        evaluator.SetControlPoints(nullptr, c.count, 2);
        EXPECT_EQ(evaluator.GetSampleCount(E::eU), c.samples);
        EXPECT_EQ(evaluator.GetSampleCount(E::eV), 5);
    }
    E evaluator;
    evaluator.SetControlPoints(nullptr, 4, 4);
    // Order 0, a negative order, or one above the 4 points in U leaves no span to evaluate.
    for (int order : {0, 5, -1}) {
        evaluator.SetOrder(E::eU, order);
        EXPECT_EQ(evaluator.GetSampleCount(E::eU), 0) << order;
    }
    evaluator.SetOrder(E::eU, 2);
    // An advance of 0 never moves along the points, and it too yields no samples.
    evaluator.SetSpanAdvance(E::eU, 0);
    EXPECT_EQ(evaluator.GetSampleCount(E::eU), 0);
}

TEST(KFBXSurfaceEvaluator, BasesSetTheirMatrixOrderAdvanceAndStep) {
    struct Case {
        int type;
        int order, advance;
        double row1[4];  // coefficients of control point 1
    };
    const Case cases[] = {
        {E::eBEZIER, 4, 3, {3, -6, 3, 0}},       {E::eBEZIER_QUADRIC, 3, 2, {0, -2, 2, 0}},
        {E::eCARDINAL, 4, 1, {1.5, -2.5, 0, 1}}, {E::eBSPLINE, 4, 1, {0.5, -1, 0, 2.0 / 3}},
        {E::eLINEAR, 2, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        E evaluator;
        // A step set before SetBasis is replaced, since every basis resets the step to 4.
        evaluator.SetStep(E::eV, 9);
        ASSERT_TRUE(evaluator.SetBasis(E::eV, c.type));
        EXPECT_EQ(evaluator.GetOrder(E::eV), c.order);
        EXPECT_EQ(evaluator.GetSpanAdvance(E::eV), c.advance);
        EXPECT_EQ(evaluator.GetStep(E::eV), 4);
        // Row r of the 4 x 4 matrix holds the cubic in t that weights control point r, highest
        // power first, as the Horner sum below reads it; e.g. Bezier row 1 is 3t^3 - 6t^2 + 3t =
        // 3t(1 - t)^2, and B-spline row 1 is (3t^3 - 6t^2 + 4) / 6.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(evaluator.GetBasisMatrix(E::eV)[4 + i], c.row1[i]);
        // Every basis sums to one at every parameter.
        for (double t : {0.0, 0.3, 1.0}) {
            double sum = 0.0;
            for (int r = 0; r < 4; ++r) {
                const double* m = evaluator.GetBasisMatrix(E::eV) + 4 * r;
                sum += ((m[0] * t + m[1]) * t + m[2]) * t + m[3];
            }
            EXPECT_NEAR(sum, 1.0, 1e-15);
        }
    }
    E evaluator;
    // Basis types outside the enumeration are refused, and the order keeps its default of 2.
    EXPECT_FALSE(evaluator.SetBasis(E::eU, 5));
    EXPECT_FALSE(evaluator.SetBasis(E::eU, -1));
    EXPECT_EQ(evaluator.GetOrder(E::eU), 2);

    E cardinal(E::eCARDINAL, E::eCARDINAL);
    // Tension 1 reproduces the cardinal basis exactly, coefficient for coefficient.
    evaluator.SetCardinalBasis(E::eU, 1.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(evaluator.GetBasisMatrix(E::eU)[i], cardinal.GetBasisMatrix(E::eU)[i]) << i;
    evaluator.SetCardinalBasis(E::eU, 0.0);  // no tension: the middle points alone
    const double* m = evaluator.GetBasisMatrix(E::eU);
    // Each sum is a row evaluated at t = 1; rows 0 and 3 weight the outer points and give nothing
    // there.
    EXPECT_EQ(m[0] + m[1] + m[2] + m[3], 0.0);
    EXPECT_EQ(m[12] + m[13] + m[14] + m[15], 0.0);
}

// A bilinear patch on a twisted quadrilateral: every sample is the bilinear
// blend of the corners, every normal the cross product of its tangents.
TEST(KFBXSurfaceEvaluator, BilinearPatch) {
    const P3 c[4] = {{0, 0, 0}, {2, 0, 1}, {0, 3, -1}, {2, 3, 2}};  // (u, v): 00 10 01 11
    std::vector<KgeTVector> points;
    for (const P3& p : c) points.emplace_back(p.x, p.y, p.z, 1.0);
    E evaluator(E::eLINEAR, E::eLINEAR);
    evaluator.SetControlPoints(points.data(), 2, 2);
    // Two points and the default step of 4 give one span of 4 intervals, so 5 samples each way.
    ASSERT_EQ(evaluator.GetSampleCount(E::eU), 5);
    ASSERT_EQ(evaluator.GetSampleCount(E::eV), 5);
    KgeTVector out[25], normals[25];
    // 25 samples are needed, and with capacity one short Evaluate refuses.
    ASSERT_FALSE(evaluator.Evaluate(out, normals, 24));
    ASSERT_TRUE(evaluator.Evaluate(out, normals, 25));
    for (int v = 0; v < 5; ++v) {
        for (int u = 0; u < 5; ++u) {
            // With one span, sample i sits at parameter i / 4.
            const double s = u / 4.0, t = v / 4.0;
            P3 want = Lerp(Lerp(c[0], c[1], s), Lerp(c[2], c[3], s), t);
            // The partial derivatives of the bilinear blend are the edge vectors blended by t in U
            // and by s in V. At corner (0, 0) they are (2, 0, 1) and (0, 3, -1), whose cross
            // product (-3, 2, 6) has length 7.
            P3 tu = Lerp(Sub(c[1], c[0]), Sub(c[3], c[2]), t);
            P3 tv = Lerp(Sub(c[2], c[0]), Sub(c[3], c[1]), s);
            SCOPED_TRACE(testing::Message() << u << "," << v);
            ExpectNear(out[v * 5 + u], want, 1e-14);
            ExpectNear(normals[v * 5 + u], Unit(Cross(tu, tv)), 1e-14);
        }
    }
}

// A bicubic Bezier patch against de Casteljau's construction, on the two
// spans of a 7 x 4 grid.
TEST(KFBXSurfaceEvaluator, CubicBezierPatch) {
    std::vector<KgeTVector> points = Grid(7, 4);
    auto at = [&](int u, int v) {
        const KgeTVector& p = points[v * 7 + u];
        return P3{p[0], p[1], p[2]};
    };
    E evaluator(E::eBEZIER, E::eBEZIER);
    evaluator.SetStep(E::eU, 2);
    evaluator.SetStep(E::eV, 3);
    evaluator.SetControlPoints(points.data(), 7, 4);
    // U has (7 - 4) / 3 + 1 = 2 spans of 3 x 2 = 6 intervals, plus one = 13; V has one span of 3 x
    // 3 = 9, plus one = 10.
    const int us = evaluator.GetSampleCount(E::eU), vs = evaluator.GetSampleCount(E::eV);
    ASSERT_EQ(us, 13);
    ASSERT_EQ(vs, 10);
    std::vector<KgeTVector> out(us * vs), normals(us * vs);
    ASSERT_TRUE(evaluator.Evaluate(out.data(), normals.data(), us * vs));
    for (int v = 0; v < vs; ++v) {
        for (int u = 0; u < us; ++u) {
            // Samples 0 to 5 lie on span 0 and 6 to 12 on span 1, which starts at control column
            // 3; sample 6 is taken at s = 0 of span 1, the same point as s = 1 of span 0.
            const int span = u < 6 ? 0 : 1;
            const double s = (u - 6.0 * span) / 6.0, t = v / 9.0;
            // Curves in U through each row of the span, then in V through them.
            P3 rows[4], rowDerivatives[4];
            for (int r = 0; r < 4; ++r) {
                const P3 q[4] = {at(3 * span, r), at(3 * span + 1, r), at(3 * span + 2, r),
                                 at(3 * span + 3, r)};
                Casteljau(q, s, rows[r], rowDerivatives[r]);
            }
            P3 point, tv, unused, tu;
            // The V curve through the row points gives the point and its V derivative. The same
            // curve through the rows' U derivatives gives the patch's U derivative, and that
            // curve's own derivative is discarded.
            Casteljau(rows, t, point, tv);
            Casteljau(rowDerivatives, t, tu, unused);
            SCOPED_TRACE(testing::Message() << u << "," << v);
            ExpectNear(out[v * us + u], point, 1e-12);
            ExpectNear(normals[v * us + u], Unit(Cross(tu, tv)), 1e-12);
        }
    }
    // The spans meet on control point 3 of each row's curve.
    ExpectNear(out[6], at(3, 0), 1e-12);
}

TEST(KFBXSurfaceEvaluator, ClosedDirectionWrapsWithoutRepeatingTheSeam) {
    // A square ring of four points in U (closed), two rows in V.
    std::vector<KgeTVector> points;
    const double ring[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int v = 0; v < 2; ++v)
        for (const auto& r : ring) points.emplace_back(r[0], r[1], v, 1.0);
    // The default order of 2 blends neighbouring points linearly, so the samples fall on the edges
    // of the square.
    E evaluator;
    evaluator.SetClosed(E::eU, true);
    evaluator.SetStep(E::eU, 2);
    evaluator.SetStep(E::eV, 1);
    evaluator.SetControlPoints(points.data(), 4, 2);
    // Four spans of 2 intervals round the ring with no repeated seam give 8 in U; V with step 1
    // gives 2, so 16 in all.
    ASSERT_EQ(evaluator.GetSampleCount(E::eU), 8);
    KgeTVector out[16], normals[16];
    ASSERT_TRUE(evaluator.Evaluate(out, normals, 16));
    ExpectNear(out[0], {1, 0, 0}, 0);
    // Sample 7 is the middle of the closing span from point 3, (0, -1), to point 0, (1, 0).
    ExpectNear(out[7], {0.5, -0.5, 0}, 1e-15);  // halfway back to the first point
    // Index 9 is u = 1 on row v = 1, halfway from (1, 0) to (0, 1) at height 1.
    ExpectNear(out[9], {0.5, 0.5, 1}, 1e-15);
    // The ring runs counter-clockwise and V goes up: normals point outwards.
    ExpectNear(normals[1], Unit({1, 1, 0}), 1e-15);
}

TEST(KFBXSurfaceEvaluator, RefusesWhatItCannotEvaluate) {
    std::vector<KgeTVector> points = Grid(4, 4);
    KgeTVector out[64];
    E evaluator(E::eBEZIER, E::eBEZIER);
    EXPECT_FALSE(evaluator.Evaluate(out, nullptr, 64));  // no control points
    evaluator.SetControlPoints(points.data(), 4, 4);
    // A null point buffer is refused even when the counts fit.
    EXPECT_FALSE(evaluator.Evaluate(nullptr, nullptr, 64));
    EXPECT_FALSE(evaluator.Evaluate(out, nullptr, 24));  // 5 x 5 does not fit
    evaluator.SetStep(E::eU, 1);
    evaluator.SetStep(E::eV, 1);
    // With step 1 in both directions there is one span of 3 intervals, so 4 x 4 = 16 samples.
    EXPECT_TRUE(evaluator.Evaluate(out, nullptr, 16));
    evaluator.SetControlPoints(points.data(), 3, 4);  // fewer points than the order
    EXPECT_FALSE(evaluator.Evaluate(out, nullptr, 64));
    evaluator.SetControlPoints(points.data(), 4, 4);
    evaluator.SetStep(E::eU, 1 << 12);
    evaluator.SetStep(E::eV, 1 << 12);  // each direction fits, the grid does not
    EXPECT_GT(evaluator.GetSampleCount(E::eU), 0);
    EXPECT_FALSE(evaluator.Evaluate(out, nullptr, 64));
}

// NURBS ------------------------------------------------------------------------------------

// A quarter of a cylinder of radius r and height h: a rational quadratic arc
// in U, a line in V.
struct QuarterCylinder {
    // Radius and height, used both to build the points and to check the samples.
    static constexpr double r = 2.5, h = 4.0;
    std::vector<KgeTVector> points;
    QuarterCylinder() {
        // The middle point is the corner of the square around the arc; a weight of sqrt(1/2), the
        // cosine of half the 90-degree sweep, makes the rational quadratic an exact circular arc.
        const double w = std::sqrt(0.5);
        // Two rows in V, at z = 0 and z = h, each holding three points in U.
        for (double z : {0.0, h}) {
            points.emplace_back(r, 0.0, z, 1.0);
            points.emplace_back(r, r, z, w);
            points.emplace_back(0.0, r, z, 1.0);
        }
    }
};

TEST(KFBXNURBSurfaceEvaluator, QuarterCylinderSamplesLieOnTheCylinder) {
    QuarterCylinder cylinder;
    // Clamped knots with a single nonzero interval give one quadratic span in U and one linear
    // span in V.
    const double uKnots[] = {0, 0, 0, 1, 1, 1}, vKnots[] = {0, 0, 1, 1};
    for (int step : {1, 2, 5, 16}) {
        SCOPED_TRACE(step);
        // The constructor takes the orders in U and V: 3 for the quadratic arc and 2 for the line.
        N evaluator(3, 2);
        ASSERT_TRUE(evaluator.SetKnotVector(N::eU, uKnots, 6));
        ASSERT_TRUE(evaluator.SetKnotVector(N::eV, vKnots, 4));
        evaluator.SetStep(N::eU, step);
        evaluator.SetStep(N::eV, step);
        evaluator.SetControlPoints(cylinder.points.data(), 3, 2);
        const int us = evaluator.GetSampleCount(N::eU), vs = evaluator.GetSampleCount(N::eV);
        // With one span there are step intervals, so step + 1 samples each way.
        ASSERT_EQ(us, step + 1);
        ASSERT_EQ(vs, step + 1);
        std::vector<KgeTVector> out(us * vs), normals(us * vs);
        ASSERT_TRUE(evaluator.Evaluate(out.data(), normals.data(), us * vs));
        for (int v = 0; v < vs; ++v) {
            for (int u = 0; u < us; ++u) {
                const KgeTVector& p = out[v * us + u];
                const KgeTVector& n = normals[v * us + u];
                // Every sample lies at distance r from the axis, which holds only when the weights
                // are applied.
                EXPECT_NEAR(std::hypot(p[0], p[1]), QuarterCylinder::r, 1e-9);
                // V is linear with equal weights down each column, so height grows evenly with v.
                EXPECT_NEAR(p[2], QuarterCylinder::h * v / step, 1e-12);
                // Normals are radial (U runs counter-clockwise, V up: outwards).
                EXPECT_NEAR(n[0], p[0] / QuarterCylinder::r, 1e-9);
                EXPECT_NEAR(n[1], p[1] / QuarterCylinder::r, 1e-9);
                EXPECT_NEAR(n[2], 0.0, 1e-12);
            }
        }
        // The arc passes through its end points: the first sample is (r, 0, 0) and the last of row
        // 0 is (0, r, 0).
        ExpectNear(out[0], {QuarterCylinder::r, 0, 0}, 1e-15);
        ExpectNear(out[us - 1], {0, QuarterCylinder::r, 0}, 1e-15);
    }
}

// Without multiplicities or weights a NURBS is a B-spline: clamped cubic
// knots over four points give the Bezier patch, uniform periodic knots the
// closed B-spline patch.
TEST(KFBXNURBSurfaceEvaluator, AgreesWithThePatchBases) {
    std::vector<KgeTVector> points = Grid(5, 4);
    const double clamped[] = {0, 0, 0, 0, 1, 1, 1, 1};
    // Twelve knots, half a unit apart, for the periodic cubic in U.
    double uniform[5 + 7];
    for (int i = 0; i < 12; ++i) uniform[i] = i * 0.5;

    // Order 4 in both directions.
    N nurbs(4, 4);
    nurbs.SetType(N::eU, N::ePERIODIC);
    nurbs.SetKnotVector(N::eU, uniform, 12);
    nurbs.SetKnotVector(N::eV, clamped, 8);
    nurbs.SetStep(N::eU, 3);
    nurbs.SetStep(N::eV, 3);
    nurbs.SetControlPoints(points.data(), 5, 4);

    E patch(E::eBSPLINE, E::eBEZIER);
    patch.SetClosed(E::eU, true);
    patch.SetStep(E::eU, 3);
    patch.SetStep(E::eV, 1);  // one span of 3 intervals
    patch.SetControlPoints(points.data(), 5, 4);

    // Periodic over 5 points gives 5 spans of 3 = 15 samples with no repeated seam; clamped in V
    // gives one span, 3 + 1 = 4.
    ASSERT_EQ(nurbs.GetSampleCount(N::eU), 15);
    ASSERT_EQ(nurbs.GetSampleCount(N::eV), 4);
    ASSERT_EQ(patch.GetSampleCount(E::eU), 15);
    ASSERT_EQ(patch.GetSampleCount(E::eV), 4);
    KgeTVector a[60], b[60], na[60], nb[60];
    ASSERT_TRUE(nurbs.Evaluate(a, na, 60));
    ASSERT_TRUE(patch.Evaluate(b, nb, 60));
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(a[i], {b[i][0], b[i][1], b[i][2]}, 1e-12);
        // Normals must also agree in direction, so both evaluators have to orient U x V the same
        // way.
        ExpectNear(na[i], {nb[i][0], nb[i][1], nb[i][2]}, 1e-12);
    }
}

// A control point of multiplicity 2 counts as that point twice.
TEST(KFBXNURBSurfaceEvaluator, MultiplicityRepeatsAPoint) {
    std::vector<KgeTVector> three = Grid(3, 2), four;
    for (int v = 0; v < 2; ++v)
        for (int u : {0, 1, 1, 2}) four.push_back(three[v * 3 + u]);
    // Seven knots = 4 expanded points + order 3, and both evaluators use the same knots.
    const double knots[] = {0, 0, 0, 1, 2, 2, 2}, line[] = {0, 0, 1, 1};
    const int multiplicity[] = {1, 2, 1};

    N a(3, 2), b(3, 2);
    for (N* e : {&a, &b}) {
        e->SetKnotVector(N::eU, knots, 7);
        e->SetKnotVector(N::eV, line, 4);
        e->SetStep(N::eU, 4);
    }
    a.SetMultiplicity(N::eU, multiplicity, 3);
    a.SetControlPoints(three.data(), 3, 2);
    b.SetControlPoints(four.data(), 4, 2);
    // Two spans of 4 intervals plus one; V keeps its default step and 5 samples, so 45 in all.
    ASSERT_EQ(a.GetSampleCount(N::eU), 9);
    ASSERT_EQ(b.GetSampleCount(N::eU), 9);
    KgeTVector pa[45], pb[45];
    ASSERT_TRUE(a.Evaluate(pa, nullptr, 45));
    ASSERT_TRUE(b.Evaluate(pb, nullptr, 45));
    // Exact equality: the expanded point list must go through the same arithmetic.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(pa[i], pb[i]) << i;
}

TEST(KFBXNURBSurfaceEvaluator, SampleCountsAndRefusals) {
    std::vector<KgeTVector> points = Grid(6, 2);
    struct Case {
        const char* what;
        int order;
        int type;
        std::vector<double> knots;
        std::vector<int> multiplicity;
        int step;
        int samples;
    };
    // open6 has 6 points + order 4 = 10 knots; the periodic and closed vectors count up by one and
    // are longer.
    const std::vector<double> open6 = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    const std::vector<double> repeated = {0, 0, 0, 0, 1, 1, 3, 3, 3, 3};
    std::vector<double> periodic, closed;
    for (int i = 0; i < 13; ++i) periodic.push_back(i);
    for (int i = 0; i < 11; ++i) closed.push_back(i);
    // Open counts are (6 - order + 1) spans times step, plus one, whatever the knot spacing; an
    // empty inner span still counts, giving 3 x 4 + 1 = 13. Periodic gives 6 spans of 4 = 24,
    // closed 6 spans of 2 = 12, and order 1 gives six spans of 1 plus one = 7.
    const Case cases[] = {
        {"open", 4, N::eOPEN, open6, {}, 4, 13},
        {"open, longer knot vector", 4, N::eOPEN, periodic, {}, 4, 13},
        {"open, an empty inner span", 4, N::eOPEN, repeated, {}, 4, 13},
        {"periodic", 4, N::ePERIODIC, periodic, {}, 4, 24},
        {"closed", 4, N::eCLOSED, closed, {}, 2, 12},
        {"order 1", 1, N::eOPEN, {0, 1, 2, 3, 4, 5, 6}, {}, 1, 7},
        {"knot vector too short", 4, N::eOPEN, {0, 0, 0, 0, 1, 2, 3, 3, 3}, {}, 4, 0},
        {"periodic knots too short", 4, N::ePERIODIC, open6, {}, 4, 0},
        {"decreasing knots", 4, N::eOPEN, {0, 0, 0, 0, 2, 1, 3, 3, 3, 3}, {}, 4, 0},
        {"no range", 4, N::eOPEN, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, 4, 0},
        {"non-finite knot", 4, N::eOPEN, {0, 0, 0, 0, std::nan(""), 2, 3, 3, 3, 3}, {}, 4, 0},
        {"order above count", 7, N::eOPEN, periodic, {}, 4, 0},
        {"order 0", 0, N::eOPEN, open6, {}, 4, 0},
        {"order beyond the limit", 40, N::ePERIODIC, periodic, {}, 4, 0},
        {"step 0", 4, N::eOPEN, open6, {}, 0, 0},
        {"multiplicity 0", 4, N::eOPEN, open6, {1, 1, 0, 1, 1, 1}, 4, 0},
        {"multiplicity makes the knots short", 4, N::eOPEN, open6, {1, 1, 2, 1, 1, 1}, 4, 0},
        {"huge multiplicity", 4, N::eOPEN, open6, {1, 1 << 30, 1 << 30, 1, 1, 1}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        N evaluator(c.order, 2);
        ASSERT_TRUE(evaluator.SetType(N::eU, c.type));
        evaluator.SetKnotVector(N::eU, c.knots.data(), static_cast<int>(c.knots.size()));
        evaluator.SetMultiplicity(N::eU, c.multiplicity.data(),
                                  static_cast<int>(c.multiplicity.size()));
        const double line[] = {0, 0, 1, 1};
        evaluator.SetKnotVector(N::eV, line, 4);
        evaluator.SetStep(N::eU, c.step);
        evaluator.SetControlPoints(points.data(), 6, 2);
        EXPECT_EQ(evaluator.GetSampleCount(N::eU), c.samples);
        // Points go to the first 125 entries and normals to the last 125; 125 covers the largest
        // grid, 24 x 5 = 120.
        std::vector<KgeTVector> out(2 * 25 * 5);
        // Evaluate is expected to succeed exactly when there are samples.
        EXPECT_EQ(evaluator.Evaluate(out.data(), out.data() + 125, 125), c.samples > 0);
    }
}

TEST(KFBXNURBSurfaceEvaluator, WeightsMustBePositive) {
    QuarterCylinder cylinder;
    const double uKnots[] = {0, 0, 0, 1, 1, 1}, vKnots[] = {0, 0, 1, 1};
    N evaluator(3, 2);
    evaluator.SetKnotVector(N::eU, uKnots, 6);
    evaluator.SetKnotVector(N::eV, vKnots, 4);
    KgeTVector out[25];
    for (double w : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(w);
        // Entry 4 is the middle point of row v = 1, and index 3 is its weight.
        cylinder.points[4][3] = w;
        evaluator.SetControlPoints(cylinder.points.data(), 3, 2);
        EXPECT_FALSE(evaluator.Evaluate(out, nullptr, 25));
    }
    // Type 3 lies outside the enumeration and is refused.
    EXPECT_FALSE(evaluator.SetType(N::eU, 3));
    // SetClosed switches the type between periodic and open.
    evaluator.SetClosed(N::eU, true);
    EXPECT_EQ(evaluator.GetType(N::eU), N::ePERIODIC);
    evaluator.SetClosed(N::eU, false);
    EXPECT_EQ(evaluator.GetType(N::eU), N::eOPEN);
}

}  // namespace
