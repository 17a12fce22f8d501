// Shape-preserving key insertion of KFCurve.
//
// The curve is rebuilt in one pass: every original key is copied (some with
// their tangents made explicit) and the new keys are emitted inside the
// segments they split. All derivatives are read from the untouched original,
// so the cost is linear in the number of keys plus new keys.
//
// Which keys need explicit tangents: an auto or TCB tangent is computed from
// the slopes of the key's two segments, so the keys at both ends of a split
// segment would change shape when a key appears between them. They become
// user keys holding their current derivatives. A key's incoming slope is kept
// by the key before it (its next-left slope), except after a TCB key, which
// keeps none; such a predecessor is made explicit too, back through a run of
// TCB keys where needed.
#include <cmath>
#include <cstring>
#include <limits>

#include "animation/kfcurve.h"
#include "animation/kfcurvetangent.h"
#include "base/kalloc.h"

namespace {

double Lerp(double a, double b, double u) {
    return a + (b - a) * u;
}

// Blossom of the cubic Bezier with control values c: f(s, s, s) is the curve
// at s; f(a, a, b), f(a, b, b) are the inner controls of the piece a..b.
double Blossom(const double c[4], double u1, double u2, double u3) {
    double a = Lerp(c[0], c[1], u1), b = Lerp(c[1], c[2], u1), d = Lerp(c[2], c[3], u1);
    return Lerp(Lerp(a, b, u2), Lerp(b, d, u2), u3);
}

double BezierAt(const double c[4], double s) {
    return Blossom(c, s, s, s);
}

double BezierDerivative(const double c[4], double s) {
    return 3.0 * (Blossom(c, s, s, 1.0) - Blossom(c, s, s, 0.0));
}

// The parameter at which the (increasing) time Bezier reaches x: Newton steps
// kept inside a shrinking bracket, bisection when a step leaves it.
double SolveParameter(const double xs[4], double x) {
    double lo = 0.0, hi = 1.0, s = x;
    for (int i = 0; i < 100 && hi - lo > 1e-17; ++i) {
        double f = BezierAt(xs, s) - x;
        if (f == 0.0) return s;
        (f < 0.0 ? lo : hi) = s;
        double d = BezierDerivative(xs, s);
        double next = d > 0.0 ? s - f / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (next == s) return s;
        s = next;
    }
    return s;
}

// The stored weight nearest to w (weights are kept in steps of 0.00010001).
float NearestWeight(double w) {
    double raw = std::round(w / 0.00010001);
    if (!(raw >= 1.0)) raw = 1.0;
    if (raw > 9899.0) raw = 9899.0;
    return static_cast<float>(raw * 0.00010001);
}

float Finite(double v) {
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

bool IsUserKind(const KFCurveKey& key) {
    return KFCurveDecodeTangent(key) == KFCurveTangentKind::User;
}

bool IsCubicTcb(const KFCurveKey& key) {
    return KFCurveIsCubic(key) && KFCurveDecodeTangent(key) == KFCurveTangentKind::Tcb;
}

template <class T>
class Scratch {
  public:
    explicit Scratch(int64_t n)
        : mData(static_cast<T*>(KCalloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)))) {}
    ~Scratch() { KFree(mData); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* Get() const { return mData; }

  private:
    T* mData;
};

// A cubic segment as control values in normalised time (xs) and in value (ys).
struct CubicSegment {
    double xs[4];
    double ys[4];
    double seconds;
    bool weighted;
};

}  // namespace

class KFCurveKeyInserter {
  public:
    KFCurveKeyInserter(KFCurve& curve, const KTime* times, int count)
        : mCurve(curve), mTimes(times), mTimeCount(count), mCount(curve.mKeyCount) {}

    bool Run();

  private:
    bool CollectNewTimes();
    void Plan();
    void Mark(int j);
    void Cascade();
    bool NeedsCascade(int j) const;
    KFCurveTangentKind OutKind(int j) const;
    double FinalRight(int j) const;
    KFCurveKey Explicit(int j) const;
    void SetNextLeft(KFCurveKey& key, int j) const;
    void Emit(const KFCurveKey& key) { mOut[mOutCount++] = key; }
    double OutsideSlope(bool before);
    KFCurveKey Outside(KTime time, double slope, int* hint);
    void EmitBefore(int& next);
    void EmitInside(int j, int& next);
    void EmitAfter(int& next);
    void EmitStep(int j, int from, int to);
    void EmitLine(int j, int from, int to);
    void EmitCubic(int j, int from, int to);
    CubicSegment Segment(int j) const;
    bool Write();
    bool FillEmpty();

    const KFCurveKey& Key(int j) const { return mCurve.Key(j); }
    double Fraction(int j, KTime t) const;

    KFCurve& mCurve;
    const KTime* mTimes;
    int mTimeCount;
    int mCount;
    KTime* mNew = nullptr;  // the times that hold no key yet
    int mNewCount = 0;
    char* mMarked = nullptr;
    double mAfterSlope = 0.0;  // right slope of the last key toward keys after it
    bool mHasAfter = false;
    KFCurveKey* mOut = nullptr;
    int mOutCount = 0;
};

double KFCurveKeyInserter::Fraction(int j, KTime t) const {
    double from = static_cast<double>(Key(j).GetTime().Get());
    double span = static_cast<double>(Key(j + 1).GetTime().Get()) - from;
    return (static_cast<double>(t.Get()) - from) / span;
}

bool KFCurveKeyInserter::CollectNewTimes() {
    int k = 0;
    for (int i = 0; i < mTimeCount; ++i) {
        while (k < mCount && Key(k).GetTime() < mTimes[i]) ++k;
        if (k < mCount && Key(k).GetTime() == mTimes[i]) continue;
        mNew[mNewCount++] = mTimes[i];
    }
    return mNewCount > 0;
}

void KFCurveKeyInserter::Mark(int j) {
    if (j >= 0 && j < mCount && KFCurveIsCubic(Key(j))) mMarked[j] = 1;
}

// Marks the keys whose tangents must become explicit for each new time.
void KFCurveKeyInserter::Plan() {
    int k = 0;
    for (int i = 0; i < mNewCount; ++i) {
        while (k < mCount && Key(k).GetTime() < mNew[i]) ++k;
        int before = k - 1;  // the key before the new time, -1 when none
        if (before < 0) {
            if (!IsUserKind(Key(0))) Mark(0);
        } else {
            if (KFCurveIsCubic(Key(before))) {
                Mark(before);
            } else if (before > 0 && !IsUserKind(Key(before - 1))) {
                Mark(before - 1);  // its tangent type sets the incoming slope of 'before'
            }
            if (before + 1 < mCount && !IsUserKind(Key(before + 1))) Mark(before + 1);
        }
    }
    if (Key(mCount - 1).GetTime() < mNew[mNewCount - 1]) {
        mHasAfter = true;
        mAfterSlope = OutsideSlope(false);
    }
    Cascade();
}

KFCurveTangentKind KFCurveKeyInserter::OutKind(int j) const {
    return mMarked[j] ? KFCurveTangentKind::User : KFCurveDecodeTangent(Key(j));
}

double KFCurveKeyInserter::FinalRight(int j) const {
    return j == mCount - 1 && mHasAfter ? mAfterSlope : mCurve.Right(j);
}

// After a TCB key the incoming slope of a user key is its own right slope when
// it is not broken; otherwise the TCB key has to be made explicit as well.
bool KFCurveKeyInserter::NeedsCascade(int j) const {
    KFCurveKey key = Explicit(j);
    bool sameSides =
        static_cast<float>(FinalRight(j)) == static_cast<float>(mCurve.Left(j)) && !key.GetBreak();
    return !sameSides;
}

void KFCurveKeyInserter::Cascade() {
    for (int j = mCount - 1; j > 0; --j) {
        if (mMarked[j] && !mMarked[j - 1] && IsCubicTcb(Key(j - 1)) && NeedsCascade(j)) {
            mMarked[j - 1] = 1;
        }
    }
}

// Key j with its tangents made explicit when marked: user (broken when the
// two sides differ), right slope = its current right derivative.
KFCurveKey KFCurveKeyInserter::Explicit(int j) const {
    KFCurveKey key = Key(j);
    if (!mMarked[j]) return key;
    if (!IsUserKind(key)) {
        bool same = static_cast<float>(mCurve.Left(j)) == static_cast<float>(FinalRight(j));
        if (KFCurveDecodeTangent(key) == KFCurveTangentKind::Tcb &&
            key.GetWeightedMode() == KFCURVE_WEIGHTED_NONE) {
            // Tension, continuity and bias go; the weight bytes get their defaults.
            key.SetDataFloat(KFCURVE_DATA_TCB_BIAS, 0.0f);
            key.SetDataFloat(3, 0.0f);
            key.SetRightWeight(KFCURVE_DEFAULT_WEIGHT);
            key.SetNextLeftWeight(KFCURVE_DEFAULT_WEIGHT);
        }
        key.SetTangentMode(same ? KFCURVE_TANGENT_USER : KFCURVE_TANGENT_USER_BREAK);
    }
    key.SetDataFloat(KFCURVE_DATA_RIGHT_SLOPE, static_cast<float>(FinalRight(j)));
    return key;
}

// The next-left slope key j keeps for key j + 1, when either changed and key
// j + 1's incoming slope is now read from it as a slope.
void KFCurveKeyInserter::SetNextLeft(KFCurveKey& key, int j) const {
    if (j + 1 >= mCount || !(mMarked[j] || mMarked[j + 1])) return;
    if (!KFCurveIsCubic(key) || KFCurveDecodeTangent(key) == KFCurveTangentKind::Tcb) return;
    KFCurveTangentKind owner = KFCurveIsCubic(Key(j + 1)) ? OutKind(j + 1) : OutKind(j);
    if (owner != KFCurveTangentKind::User) return;
    key.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, static_cast<float>(mCurve.Left(j + 1)));
}

// A key outside the original ones: the curve's value there, on a straight
// line whose slope is kept explicitly (a slope taken from two float values a
// moment apart would not carry keep-slope extrapolation far).
KFCurveKey KFCurveKeyInserter::Outside(KTime time, double slope, int* hint) {
    KFCurveKey key;
    float s = static_cast<float>(slope);
    key.Set(time, mCurve.Evaluate(time, hint), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, s,
            s);
    return key;
}

// The slope of the line new keys before (or after) the keys lie on: the
// extrapolation's own slope when it keeps one, else the line from the end key
// to the farthest new key (flat under constant extrapolation).
double KFCurveKeyInserter::OutsideSlope(bool before) {
    int mode = before ? mCurve.GetPreExtrapolation() : mCurve.GetPostExtrapolation();
    int end = before ? 0 : mCount - 1;
    if (mode == KFCURVE_EXTRAPOLATION_KEEP_SLOPE) {
        return before ? mCurve.Right(end) : mCurve.Left(end);
    }
    KTime far = before ? mNew[0] : mNew[mNewCount - 1];
    double seconds = KTime(far.Get() - Key(end).GetTime().Get()).GetSecondDouble();
    return (double(mCurve.Evaluate(far)) - Key(end).GetValue()) / seconds;
}

// New keys before the first key, on the line the extrapolation draws there
// up to the first key.
void KFCurveKeyInserter::EmitBefore(int& next) {
    if (!(mNew[0] < Key(0).GetTime())) return;
    double slope = OutsideSlope(true);
    int hint = 0;
    for (; next < mNewCount && mNew[next] < Key(0).GetTime(); ++next) {
        Emit(Outside(mNew[next], slope, &hint));
    }
}

// New keys after the last key, on the line from it through the first of them.
void KFCurveKeyInserter::EmitAfter(int& next) {
    KFCurveKey& last = mOut[mOutCount - 1];
    if (KFCurveIsCubic(last)) {
        last.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, static_cast<float>(mAfterSlope));
    } else if (mAfterSlope != 0.0) {
        last.SetInterpolation(KFCURVE_INTERPOLATION_LINEAR);
    }
    int hint = 0;
    for (; next < mNewCount; ++next) Emit(Outside(mNew[next], mAfterSlope, &hint));
}

void KFCurveKeyInserter::EmitInside(int j, int& next) {
    int from = next;
    while (next < mNewCount && mNew[next] < Key(j + 1).GetTime()) ++next;
    if (from == next) return;
    switch (Key(j).GetInterpolation()) {
        case KFCURVE_INTERPOLATION_CONSTANT:
            EmitStep(j, from, next);
            break;
        case KFCURVE_INTERPOLATION_LINEAR:
            EmitLine(j, from, next);
            break;
        case KFCURVE_INTERPOLATION_CUBIC:
            EmitCubic(j, from, next);
            break;
        default: {  // the segment reads 0: so do the pieces
            for (int i = from; i < next; ++i) {
                KFCurveKey key = Key(j);
                key.SetTime(mNew[i]);
                key.SetValue(0.0f);
                key.SetSelected(false);
                Emit(key);
            }
        }
    }
}

// Inside a constant segment: keys holding the segment's value, same mode.
void KFCurveKeyInserter::EmitStep(int j, int from, int to) {
    uint32_t mode = Key(j).GetConstantMode();
    float value = mode == KFCURVE_CONSTANT_NEXT ? Key(j + 1).GetValue() : Key(j).GetValue();
    for (int i = from; i < to; ++i) {
        KFCurveKey key;
        key.Set(mNew[i], value, KFCURVE_INTERPOLATION_CONSTANT);
        key.SetConstantMode(mode);
        Emit(key);
    }
}

void KFCurveKeyInserter::EmitLine(int j, int from, int to) {
    double v0 = Key(j).GetValue(), v1 = Key(j + 1).GetValue();
    for (int i = from; i < to; ++i) {
        KFCurveKey key;
        float value = static_cast<float>(v0 + (v1 - v0) * Fraction(j, mNew[i]));
        key.Set(mNew[i], value, KFCURVE_INTERPOLATION_LINEAR);
        Emit(key);
    }
}

// The segment after key j as the evaluation draws it.
CubicSegment KFCurveKeyInserter::Segment(int j) const {
    const KFCurveKey& a = Key(j);
    CubicSegment c{};
    c.seconds = KTime(Key(j + 1).GetTime().Get() - a.GetTime().Get()).GetSecondDouble();
    c.weighted = a.GetWeightedMode() != KFCURVE_WEIGHTED_NONE;
    double wR = c.weighted ? a.GetRightWeight() : 1.0 / 3.0;
    double wL = c.weighted ? a.GetNextLeftWeight() : 1.0 / 3.0;
    double v0 = a.GetValue(), v3 = Key(j + 1).GetValue();
    double right = mCurve.Right(j) * c.seconds, left = mCurve.Left(j + 1) * c.seconds;
    double xs[4] = {0.0, wR, 1.0 - wL, 1.0};
    double ys[4] = {v0, v0 + right * wR, v3 - left * wL, v3};
    std::memcpy(c.xs, xs, sizeof xs);
    std::memcpy(c.ys, ys, sizeof ys);
    return c;
}

// Splits the cubic segment after key j at the new times: each piece is the
// original Bezier restricted to its parameter range. The key starting a piece
// gets the piece's right weight and next-left weight; slopes are the
// segment's derivative at the new keys (the end keys keep theirs).
void KFCurveKeyInserter::EmitCubic(int j, int from, int to) {
    CubicSegment c = Segment(j);
    KFCurveKey* start = &mOut[mOutCount - 1];
    double a = 0.0;
    for (int i = from; i <= to; ++i) {
        bool end = i == to;
        double x = end ? 1.0 : Fraction(j, mNew[i]);
        double b = end ? 1.0 : (c.weighted ? SolveParameter(c.xs, x) : x);
        double slope = BezierDerivative(c.ys, b) / (BezierDerivative(c.xs, b) * c.seconds);
        float stored = end ? static_cast<float>(mCurve.Left(j + 1)) : Finite(slope);
        start->SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, stored);
        if (c.weighted) {
            double xa = BezierAt(c.xs, a), width = BezierAt(c.xs, b) - xa;
            start->SetWeightedMode(KFCURVE_WEIGHTED_ALL);
            start->SetRightWeight(NearestWeight((Blossom(c.xs, a, a, b) - xa) / width));
            start->SetNextLeftWeight(NearestWeight((xa + width - Blossom(c.xs, a, b, b)) / width));
        }
        if (end) break;
        KFCurveKey key;
        key.Set(mNew[i], static_cast<float>(BezierAt(c.ys, b)), KFCURVE_INTERPOLATION_CUBIC,
                KFCURVE_TANGENT_USER, stored, 0.0f);
        Emit(key);
        start = &mOut[mOutCount - 1];
        a = b;
    }
}

bool KFCurveKeyInserter::FillEmpty() {
    for (int i = 0; i < mTimeCount; ++i) {
        KFCurveKey key;
        key.Set(mTimes[i], mCurve.GetDefaultValue(), KFCURVE_INTERPOLATION_CUBIC,
                KFCURVE_TANGENT_USER);
        mOut[mOutCount++] = key;
    }
    return Write();
}

bool KFCurveKeyInserter::Write() {
    if (!mCurve.ResizeKeyBuffer(mOutCount)) return false;
    mCurve.KeyModifyBegin();
    for (int i = 0; i < mOutCount; ++i) mCurve.Key(i) = mOut[i];
    int oldCount = mCurve.mKeyCount;
    mCurve.mKeyCount = mOutCount;
    mCurve.RaiseEvent(KFCURVEEVENT_KEY_ADDED, oldCount, mOutCount - 1);
    if (oldCount > 0) mCurve.RaiseEvent(KFCURVEEVENT_KEY_REPLACED, 0, oldCount - 1);
    mCurve.KeyModifyEnd();
    return true;
}

bool KFCurveKeyInserter::Run() {
    int64_t total = static_cast<int64_t>(mCount) + mTimeCount;
    if (total > std::numeric_limits<int>::max()) return false;
    Scratch<KFCurveKey> out(total);
    mOut = out.Get();
    if (!mOut) return false;
    if (mCount == 0) return FillEmpty();
    Scratch<KTime> fresh(mTimeCount);
    Scratch<char> marked(mCount);
    mNew = fresh.Get();
    mMarked = marked.Get();
    if (!mNew || !mMarked) return false;
    if (!CollectNewTimes()) return true;
    Plan();
    int next = 0;
    EmitBefore(next);
    for (int j = 0; j < mCount; ++j) {
        KFCurveKey key = Explicit(j);
        SetNextLeft(key, j);
        Emit(key);
        if (j + 1 < mCount) EmitInside(j, next);
    }
    if (next < mNewCount) EmitAfter(next);
    return Write();
}

bool KFCurve::KeyInsert(const KTime* times, int count) {
    if (count == 0) return true;
    if (count < 0 || !times) return false;
    for (int i = 1; i < count; ++i) {
        if (!(times[i - 1] < times[i])) return false;
    }
    KFCurveKeyInserter inserter(*this, times, count);
    return inserter.Run();
}

int KFCurve::KeyInsert(KTime time) {
    if (!KeyInsert(&time, 1)) return -1;
    int hint = 0;
    return static_cast<int>(KeyFind(time, &hint));
}
