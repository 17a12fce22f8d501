/*
 * Samples a parametric surface over a grid of control points into arrays of points and normals.
 * Each direction, U and V, keeps a basis, order, span advance, step and closure; changing any of
 * them, or the points, clears that direction's cached sample count and marks its table for
 * rebuilding. PrepareTables recounts, checks the points and rebuilds only the marked tables, each
 * holding per sample the first control point, the basis weights and their derivatives, plus a map
 * from extended indices to real points for wrapping. The NURBS evaluator follows the same path but
 * fills the tables from knot vectors and multiplicities with the Cox-de Boor recurrence.
 */
#include "scene/kfbxsurfaceevaluator.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Basis matrices of the patch types: four coefficients (t^3, t^2, t, 1) per
// control point of a span, with the order and span advance of each type.
struct BasisSpec {
    double mMatrix[16];
    int mOrder;
    int mAdvance;
};
// Each row of four is one control point's cubic in t, read by BuildTable from offset 4 * r, which
// is why no order above 4 is accepted.
const BasisSpec kBases[KFBXSurfaceEvaluator::eBASIS_COUNT] = {
    {{-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}, 4, 3},
    {{0, 1, -2, 1, 0, -2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 3, 2},
    {{-0.5, 1, -0.5, 0, 1.5, -2.5, 0, 1, -1.5, 2, 0.5, 0, 0.5, -0.5, 0, 0}, 4, 1},
    {{-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5, -1, 0, 2.0 / 3, -0.5, 0.5, 0.5, 1.0 / 6, 1.0 / 6, 0, 0, 0},
     4,
     1},
    {{0, 0, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 1},
};

constexpr int kMaxPatchOrder = 4;

// A count of samples within the limit, else 0.
int Limited(int64_t samples) {
    // Zero means an unusable count throughout, so an over-large grid is refused rather than
    // truncated.
    return samples > 0 && samples <= KFBXSurfaceEvaluator::kMaxSamples ? static_cast<int>(samples)
                                                                       : 0;
}

// Spans of a patch direction: an open one fits whole spans in its points; a
// closed one starts a span every `advance` points all the way round.
int64_t PatchSpans(int count, int order, int advance, bool closed) {
    // Example: closed, 6 points, advance 3 gives 2 spans; open, 7 points, order 4, advance 3 gives
    // (7 - 4) / 3 + 1 = 2 spans, starting at points 0 and 3.
    if (closed) return count / advance;
    return count < order ? 0 : (count - order) / advance + 1;
}

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    void Add(const KgeTVector& p, double f) {
        x += p[0] * f;
        y += p[1] * f;
        z += p[2] * f;
    }
};

}  // namespace

// Patch evaluator -----------------------------------------------------------------------

KFBXSurfaceEvaluator::KFBXSurfaceEvaluator(int uType, int vType) {
    // An unknown type falls back to the linear basis, so both directions get a basis from the
    // start.
    if (!SetBasis(eU, uType)) SetBasis(eU, eLINEAR);
    if (!SetBasis(eV, vType)) SetBasis(eV, eLINEAR);
}

bool KFBXSurfaceEvaluator::SetBasis(EDirection direction, int type) {
    if (type < 0 || type >= eBASIS_COUNT) return false;
    Direction& d = Dir(direction);
    std::memcpy(d.mBasis, kBases[type].mMatrix, sizeof(d.mBasis));
    d.mOrder = kBases[type].mOrder;
    d.mAdvance = kBases[type].mAdvance;
    // Choosing a basis also resets the step to 4, so SetStep has to be called after SetBasis to
    // keep its value.
    d.mStep = 4;
    Invalidate(direction);
    return true;
}

void KFBXSurfaceEvaluator::SetCardinalBasis(EDirection direction, double tension) {
    // Summed over the four rows, the coefficients of t^3, t^2 and t are 0 and the constants are 1,
    // so the weights add up to 1 for any tension; at t = 0 the whole weight is on the second
    // point.
    const double s = tension / 2.0;
    const double m[16] = {-s,    2 * s,     -s, 0, 2 - s, s - 3, 0, 1,
                          s - 2, 3 - 2 * s, s,  0, s,     -s,    0, 0};
    Direction& d = Dir(direction);
    std::memcpy(d.mBasis, m, sizeof(d.mBasis));
    d.mOrder = 4;
    d.mAdvance = 1;
    d.mStep = 4;
    Invalidate(direction);
}

void KFBXSurfaceEvaluator::SetClosed(EDirection direction, bool closed) {
    Dir(direction).mClosed = closed;
    Invalidate(direction);
}
void KFBXSurfaceEvaluator::SetOrder(EDirection direction, int order) {
    Dir(direction).mOrder = order;
    Invalidate(direction);
}
void KFBXSurfaceEvaluator::SetStep(EDirection direction, int step) {
    Dir(direction).mStep = step;
    Invalidate(direction);
}
void KFBXSurfaceEvaluator::SetSpanAdvance(EDirection direction, int advance) {
    Dir(direction).mAdvance = advance;
    Invalidate(direction);
}

void KFBXSurfaceEvaluator::SetControlPoints(const KgeTVector* points, int uCount, int vCount) {
    // Only the pointer is kept: the array must stay valid until evaluation, laid out U fastest
    // with uCount points per row.
    mPoints = points;
    Dir(eU).mCount = uCount;
    Dir(eV).mCount = vCount;
    Invalidate(eU);
    Invalidate(eV);
}

void KFBXSurfaceEvaluator::Invalidate(EDirection direction) {
    // -1 makes GetSampleCount recount; mDirty makes PrepareTables rebuild the table even when the
    // count comes out unchanged.
    Dir(direction).mSamples = -1;
    Dir(direction).mDirty = true;
}

int KFBXSurfaceEvaluator::GetSampleCount(EDirection direction) {
    Direction& d = Dir(direction);
    if (d.mSamples < 0) d.mSamples = ComputeSampleCount(direction);
    return d.mSamples;
}

// Open: ((n - k) div a + 1) spans of s * a intervals, both ends sampled once.
// Closed: s * a samples per span, the seam sampled once.
int KFBXSurfaceEvaluator::ComputeSampleCount(EDirection direction) const {
    const Direction& d = Dir(direction);
    // The setters store values unchecked, so an out-of-range order, advance or step surfaces here
    // as a count of 0; the perSpan test keeps the product below from overflowing.
    if (d.mCount < 1 || d.mOrder < 1 || d.mOrder > kMaxPatchOrder || d.mAdvance < 1 || d.mStep < 1)
        return 0;
    int64_t spans = PatchSpans(d.mCount, d.mOrder, d.mAdvance, d.mClosed);
    int64_t perSpan = static_cast<int64_t>(d.mStep) * d.mAdvance;
    if (spans < 1 || perSpan > kMaxSamples) return 0;
    // Example: open, 7 points, order 4, advance 3, step 4: 2 spans of 12 intervals give 25
    // samples; closed, 6 points, advance 1, step 4: 24.
    return Limited(spans * perSpan + (d.mClosed ? 0 : 1));
}

bool KFBXSurfaceEvaluator::BuildTable(EDirection direction, int samples) {
    const Direction& d = Dir(direction);
    Table& table = Dir(direction).mTable;
    const int k = d.mOrder, perSpan = d.mStep * d.mAdvance;
    int spans = static_cast<int>(PatchSpans(d.mCount, k, d.mAdvance, d.mClosed));
    // On a closed direction the extended indices run past the last point and the map wraps them: 6
    // points, order 4, advance 1 give 6 spans, extended 9, map 0..5, 0, 1, 2.
    int extended = (spans - 1) * d.mAdvance + k;
    if (!table.mMap.SetCount(extended) || !table.mStart.SetCount(samples) ||
        !table.mWeights.SetCount(samples * k) || !table.mDerivatives.SetCount(samples * k))
        return false;
    for (int e = 0; e < extended; ++e) table.mMap[e] = e % d.mCount;
    for (int i = 0; i < samples; ++i) {
        // The final sample of an open direction lies past the spans and is clamped into the last
        // one: with 2 spans of 12, i = 24 gives span 1 and t = 1, that span's end.
        int span = i / perSpan < spans ? i / perSpan : spans - 1;
        const double t = static_cast<double>(i - span * perSpan) / perSpan;
        table.mStart[i] = span * d.mAdvance;
        for (int r = 0; r < k; ++r) {
            const double* m = d.mBasis + 4 * r;
            // Horner form of the row's cubic, and below of its derivative 3 m0 t^2 + 2 m1 t + m2.
            table.mWeights[i * k + r] = ((m[0] * t + m[1]) * t + m[2]) * t + m[3];
            table.mDerivatives[i * k + r] = (3 * m[0] * t + 2 * m[1]) * t + m[2];
        }
    }
    return true;
}

bool KFBXSurfaceEvaluator::PrepareTables(int& uSamples, int& vSamples) {
    uSamples = GetSampleCount(eU);
    vSamples = GetSampleCount(eV);
    // The counts come first because BuildTable below sizes the table from the cached mSamples.
    if (!mPoints || uSamples < 1 || vSamples < 1) return false;
    if (static_cast<int64_t>(uSamples) * vSamples > kMaxGridSamples) return false;
    if (!CheckControlPoints()) return false;
    for (EDirection direction : {eU, eV}) {
        Direction& d = Dir(direction);
        // The mark is cleared only after a successful build, so a failed allocation is retried on
        // the next call.
        if (!d.mDirty) continue;
        if (!BuildTable(direction, d.mSamples)) return false;
        d.mDirty = false;
    }
    return true;
}

bool KFBXSurfaceEvaluator::Evaluate(KgeTVector* points, KgeTVector* normals, int capacity) {
    int uSamples = 0, vSamples = 0;
    if (!points || !PrepareTables(uSamples, vSamples)) return false;
    // capacity counts points; normals, when given, must hold as many.
    if (static_cast<int64_t>(uSamples) * vSamples > capacity) return false;
    for (int v = 0; v < vSamples; ++v) {
        for (int u = 0; u < uSamples; ++u) {
            const int i = v * uSamples + u;
            // Results are stored U fastest, like the control points.
            EvaluateSample(u, v, points[i], normals ? normals + i : nullptr);
        }
    }
    return true;
}

// S = A / W with A = sum of N_u N_v w P and W = sum of N_u N_v w (w = 1 for a
// patch); the tangents follow from the quotient rule: S_u = (A_u - W_u S) / W.
void KFBXSurfaceEvaluator::EvaluateSample(int u, int v, KgeTVector& point,
                                          KgeTVector* normal) const {
    const Direction& du = mDirections[0];
    const Direction& dv = mDirections[1];
    const int ku = du.mOrder, kv = dv.mOrder;
    const double* nu = du.mTable.mWeights.GetArray() + u * ku;
    const double* nv = dv.mTable.mWeights.GetArray() + v * kv;
    const double* dnu = du.mTable.mDerivatives.GetArray() + u * ku;
    const double* dnv = dv.mTable.mDerivatives.GetArray() + v * kv;
    const int* mapU = du.mTable.mMap.GetArray() + du.mTable.mStart[u];
    const int* mapV = dv.mTable.mMap.GetArray() + dv.mTable.mStart[v];
    const bool rational = IsRational();
    Vec3 a, au, av;
    double w = 0.0, wu = 0.0, wv = 0.0;
    for (int b = 0; b < kv; ++b) {
        const KgeTVector* row = mPoints + static_cast<int64_t>(mapV[b]) * du.mCount;
        for (int c = 0; c < ku; ++c) {
            const KgeTVector& p = row[mapU[c]];
            // For a rational surface the fourth coordinate is the weight h; otherwise every point
            // weighs 1.
            const double h = rational ? p[3] : 1.0;
            a.Add(p, nu[c] * nv[b] * h);
            au.Add(p, dnu[c] * nv[b] * h);
            av.Add(p, nu[c] * dnv[b] * h);
            w += nu[c] * nv[b] * h;
            wu += dnu[c] * nv[b] * h;
            wv += nu[c] * dnv[b] * h;
        }
    }
    // A non-rational surface discards the summed weights: W becomes 1 and its derivatives 0, so
    // the point is the plain sum A and the tangents are A_u and A_v.
    if (!rational) {
        w = 1.0;
        wu = wv = 0.0;
    }
    KgeTVector s(a.x / w, a.y / w, a.z / w);
    point = s;
    if (!normal) return;
    KgeTVector tu((au.x - wu * s[0]) / w, (au.y - wu * s[1]) / w, (au.z - wu * s[2]) / w);
    KgeTVector tv((av.x - wv * s[0]) / w, (av.y - wv * s[1]) / w, (av.z - wv * s[2]) / w);
    KgeTVector n = tu.CrossProduct(tv);
    // Parallel or vanishing tangents, or a non-finite length, give a zero normal instead of a
    // division by a tiny length.
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    *normal = length > 1e-300 && std::isfinite(length)
                  ? KgeTVector(n[0] / length, n[1] / length, n[2] / length)
                  : KgeTVector(0.0, 0.0, 0.0);
}

// NURBS evaluator ----------------------------------------------------------------------------

namespace {

// The order B-spline weights of knot span j (knots[j] <= t < knots[j + 1], a
// span of non-zero length) at t, and their derivatives: the triangular
// Cox-de Boor table, whose lower part keeps the knot differences.
void BasisFunctions(const double* knots, int j, int order, double t, double* n, double* dn) {
    // The fixed arrays hold at most kMaxOrder weights; GetRange rejects larger orders before any
    // table is built.
    constexpr int kMax = KFBXNURBSurfaceEvaluator::kMaxOrder;
    const int p = order - 1;
    double ndu[kMax][kMax], left[kMax], right[kMax];
    // Example: order 2, knots 0, 0, 1, 1, j = 1, t = 0.25: left 0.25, right 0.75, ndu[1][0] = 1,
    // weights 0.75 and 0.25, derivatives -1 and 1.
    ndu[0][0] = 1.0;
    for (int r = 1; r <= p; ++r) {
        left[r] = t - knots[j + 1 - r];
        right[r] = knots[j + r] - t;
        double saved = 0.0;
        for (int q = 0; q < r; ++q) {
            ndu[r][q] = right[q + 1] + left[r - q];
            const double temp = ndu[q][r - 1] / ndu[r][q];
            ndu[q][r] = saved + right[q + 1] * temp;
            saved = left[r - q] * temp;
        }
        ndu[r][r] = saved;
    }
    for (int r = 0; r <= p; ++r) {
        n[r] = ndu[r][p];
        double d = 0.0;
        // Each derivative combines two weights of the next lower order, divided by knot
        // differences from the lower half of ndu; one term is absent at r = 0 and at r = p.
        if (r >= 1) d += ndu[r - 1][p - 1] / ndu[p][r - 1];
        if (r <= p - 1) d -= ndu[r][p - 1] / ndu[p][r];
        dn[r] = p * d;
    }
}

}  // namespace

KFBXNURBSurfaceEvaluator::KFBXNURBSurfaceEvaluator(int uOrder, int vOrder) {
    for (EDirection direction : {eU, eV}) {
        SetOrder(direction, direction == eU ? uOrder : vOrder);
        SetSpanAdvance(direction, 1);
    }
}

bool KFBXNURBSurfaceEvaluator::SetType(EDirection direction, int type) {
    if (type < ePERIODIC || type > eOPEN) return false;
    // Any type but eOPEN marks the direction closed in the base evaluator, which also invalidates
    // it.
    mTypes[direction == eV ? 1 : 0] = type;
    KFBXSurfaceEvaluator::SetClosed(direction, type != eOPEN);
    return true;
}

void KFBXNURBSurfaceEvaluator::SetClosed(EDirection direction, bool closed) {
    // Closing keeps an eCLOSED or ePERIODIC type already chosen and turns an open direction into
    // ePERIODIC; opening sets eOPEN.
    if (!closed) {
        SetType(direction, eOPEN);
    } else if (GetType(direction) == eOPEN) {
        SetType(direction, ePERIODIC);
    }
}

bool KFBXNURBSurfaceEvaluator::SetKnotVector(EDirection direction, const double* knots, int count) {
    KFbxArray<double>& array = mKnots[direction == eV ? 1 : 0];
    // Invalidated first, so even an emptied or failed vector forces a recount; null or a count of
    // 0 or less empties the vector.
    Invalidate(direction);
    if (!knots || count <= 0) return array.SetCount(0);
    if (!array.SetCount(count)) return false;
    std::memcpy(array.GetArray(), knots, sizeof(double) * count);
    return true;
}

bool KFBXNURBSurfaceEvaluator::SetMultiplicity(EDirection direction, const int* multiplicities,
                                               int count) {
    KFbxArray<int>& array = mMultiplicities[direction == eV ? 1 : 0];
    Invalidate(direction);
    if (!multiplicities || count <= 0) return array.SetCount(0);
    if (!array.SetCount(count)) return false;
    std::memcpy(array.GetArray(), multiplicities, sizeof(int) * count);
    return true;
}

// The count with multiplicities (a missing one counts 1); -1 when one is
// below 1 or the sum is beyond any sample grid.
int KFBXNURBSurfaceEvaluator::ExpandedCount(EDirection direction) const {
    const KFbxArray<int>& m = mMultiplicities[direction == eV ? 1 : 0];
    const int count = Dir(direction).mCount;
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        // Example: 4 points with multiplicities {1, 2, 1} give 1 + 2 + 1 + 1 = 5.
        const int multiplicity = i < m.GetCount() ? m[i] : 1;
        if (multiplicity < 1) return -1;
        total += multiplicity;
        if (total > kMaxSamples) return -1;
    }
    return static_cast<int>(total);
}

// The knot spans of the valid parameter range; false when the order, the
// points or the knots do not make a curve (too few knots, decreasing or
// non-finite knots, an empty range).
bool KFBXNURBSurfaceEvaluator::GetRange(EDirection direction, Range& range) const {
    const Direction& d = Dir(direction);
    const KFbxArray<double>& knots = mKnots[direction == eV ? 1 : 0];
    const int k = d.mOrder, type = GetType(direction);
    const int expanded = ExpandedCount(direction);
    if (k < 1 || k > kMaxOrder || expanded < 1) return false;
    // Closed adds one extended point, periodic k - 1: periodic, 6 points, order 4 gives 9 extended
    // points, needs 13 knots and spans 3..8.
    range.mExtended = type == eOPEN ? expanded : expanded + (type == eCLOSED ? 1 : k - 1);
    if (range.mExtended < k || knots.GetCount() < range.mExtended + k) return false;
    for (int i = 0; i < range.mExtended + k; ++i) {
        if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
    }
    range.mFirst = k - 1;
    range.mLast = range.mExtended - 1;
    // Non-decreasing knots with this strict inequality guarantee at least one non-empty span,
    // which BuildTable divides by.
    return knots[range.mFirst] < knots[range.mLast + 1];
}

// As for patches with an advance of 1 over the points with multiplicities:
// open (n - k + 1) * s + 1, closed and periodic n * s.
int KFBXNURBSurfaceEvaluator::ComputeSampleCount(EDirection direction) const {
    const Direction& d = Dir(direction);
    Range range;
    if (d.mStep < 1 || !GetRange(direction, range)) return 0;
    const int64_t expanded = ExpandedCount(direction);
    if (GetType(direction) == eOPEN)
        return Limited((expanded - d.mOrder + 1) * static_cast<int64_t>(d.mStep) + 1);
    return Limited(expanded * static_cast<int64_t>(d.mStep));
}

bool KFBXNURBSurfaceEvaluator::BuildMap(EDirection direction, const Range& range,
                                        KFbxArray<int>& map) const {
    const KFbxArray<int>& m = mMultiplicities[direction == eV ? 1 : 0];
    const int count = Dir(direction).mCount;
    if (!map.SetCount(0) || !map.Reserve(range.mExtended)) return false;
    for (int i = 0; i < count; ++i) {
        for (int r = i < m.GetCount() ? m[i] : 1; r > 0; --r) map.Add(i);
    }
    // Each point is repeated by its multiplicity, then the map is extended from its start: 3
    // points with {1, 2, 1}, periodic, order 4 give 0, 1, 1, 2, then 0, 1, 1 to reach 7.
    for (int e = 0; map.GetCount() < range.mExtended; ++e) map.Add(map[e]);
    return true;
}

// The intervals are shared evenly among the non-empty knot spans of the
// range; an open direction also samples the end of the range.
bool KFBXNURBSurfaceEvaluator::BuildTable(EDirection direction, int samples) {
    Range range;
    if (!GetRange(direction, range)) return false;
    const int k = Dir(direction).mOrder;
    const double* knots = mKnots[direction == eV ? 1 : 0].GetArray();
    Table& table = Dir(direction).mTable;
    if (!BuildMap(direction, range, table.mMap) || !table.mStart.SetCount(samples) ||
        !table.mWeights.SetCount(samples * k) || !table.mDerivatives.SetCount(samples * k))
        return false;
    const bool open = GetType(direction) == eOPEN;
    // An open direction keeps its last sample for the end of the range, so it has one interval
    // fewer than samples.
    const int intervals = open ? samples - 1 : samples;
    int spans = 0, lastSpan = range.mFirst;
    for (int j = range.mFirst; j <= range.mLast; ++j) {
        if (knots[j] < knots[j + 1]) {
            ++spans;
            lastSpan = j;
        }
    }
    int i = 0, seen = 0;
    for (int j = range.mFirst; j <= range.mLast; ++j) {
        if (!(knots[j] < knots[j + 1])) continue;
        // The first intervals % spans spans take one extra interval: 24 intervals over 5 spans
        // give 5, 5, 5, 5, 4.
        const int share = intervals / spans + (seen++ < intervals % spans ? 1 : 0);
        for (int q = 0; q < share; ++q, ++i) {
            // t runs from the span's left knot toward, never onto, its right one; the span's first
            // weight belongs to map entry j - (k - 1).
            const double t = knots[j] + (knots[j + 1] - knots[j]) * q / share;
            table.mStart[i] = j - (k - 1);
            BasisFunctions(knots, j, k, t, &table.mWeights[i * k], &table.mDerivatives[i * k]);
        }
    }
    if (open) {
        // The range's end is the right knot of the last non-empty span, evaluated with that span's
        // polynomials so the last sample lands on the edge; i equals intervals here, the table's
        // final slot.
        table.mStart[i] = lastSpan - (k - 1);
        BasisFunctions(knots, lastSpan, k, knots[lastSpan + 1], &table.mWeights[i * k],
                       &table.mDerivatives[i * k]);
    }
    return true;
}

bool KFBXNURBSurfaceEvaluator::CheckControlPoints() const {
    const int64_t count = static_cast<int64_t>(Dir(eU).mCount) * Dir(eV).mCount;
    for (int64_t i = 0; i < count; ++i) {
        // Zero, negative, NaN or infinite weights are refused: the B-spline weights are
        // non-negative and sum to 1 over the range, so positive point weights keep W, the divisor
        // in EvaluateSample, above zero.
        const double w = mPoints[i][3];
        if (!(w > 0.0) || !std::isfinite(w)) return false;
    }
    return true;
}
