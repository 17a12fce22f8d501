// Key search, evaluation, extrapolation and tangents of KFCurve.
#include <cmath>
#include <cstdint>

#include "animation/kfcurve.h"
#include "animation/kfcurvetangent.h"

namespace {

bool g_tcbRightAsLeft = false;

// Tick differences are taken in unsigned arithmetic: b - a with a <= b always
// fits, whatever the two times are.
uint64_t TickSpan(int64_t a, int64_t b) {
    return static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

double Seconds(uint64_t ticks) {
    return KTime(static_cast<int64_t>(ticks)).GetSecondDouble();
}

double Bezier(double p0, double p1, double p2, double p3, double s) {
    double r = 1.0 - s;
    return r * r * r * p0 + 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s * p3;
}

// The parameter s of the time Bezier (0, wR, 1 - wL, 1) at which it reaches t,
// by the secant method on the reversed parameter u = 1 - s.
double SolveWeightedParameter(double wR, double wL, double t) {
    auto f = [&](double u) { return Bezier(1.0, 1.0 - wL, wR, 0.0, u) - t; };
    double uPrev = 0.0, fPrev = f(0.0);
    double uCur = 1.0, fCur = f(1.0);
    if (std::fabs(fPrev) < std::fabs(fCur)) {
        std::swap(uPrev, uCur);
        std::swap(fPrev, fCur);
    }
    for (int step = 0; step < 15 && fCur != 0.0 && fCur != fPrev; ++step) {
        double du = (uPrev - uCur) * fCur / (fCur - fPrev);
        uPrev = uCur;
        fPrev = fCur;
        uCur += du;
        fCur = f(uCur);
        if (std::fabs(du) < 1e-6) break;
    }
    return 1.0 - uCur;
}

// How far past the key range the repetition modes reach: count periods, or
// without limit for a count of -1 or a product beyond 64 bits.
bool WithinPeriods(uint64_t distance, int count, uint64_t period) {
    if (count == -1) return true;
    if (count <= 0) return false;
    int64_t reach;
    if (__builtin_mul_overflow(static_cast<int64_t>(count), static_cast<int64_t>(period), &reach)) {
        return true;
    }
    return distance <= static_cast<uint64_t>(reach);
}

// The distance kept by keep-slope extrapolation: up to count periods.
uint64_t KeepSlopeReach(uint64_t distance, int count, uint64_t period) {
    if (count == -1 || WithinPeriods(distance, count, period)) return distance;
    if (count <= 0) return 0;
    return static_cast<uint64_t>(count) * period;
}

}  // namespace

void KFCurve::SetTCBRightAsLeft(bool on) {
    g_tcbRightAsLeft = on;
}

bool KFCurve::GetTCBRightAsLeft() {
    return g_tcbRightAsLeft;
}

KTime KFCurve::GetTimeTolerance() {
    KTime tolerance;
    tolerance.SetSecondDouble(1e-5);
    return tolerance;
}

// ---------------------------------------------------------------------------
// Search

double KFCurve::KeyFind(KTime time, int* last) {
    if (mKeyCount == 0) return -1.0;
    int& hint = last ? *last : mLastFound;
    int i = hint < 0 ? 0 : (hint >= mKeyCount ? mKeyCount - 1 : hint);
    int64_t t = time.Get();
    if (t >= Key(i).GetTime().Get()) {
        if (t == Key(i).GetTime().Get()) {
            hint = i;
            return i;
        }
        while (i + 1 < mKeyCount && Key(i + 1).GetTime().Get() < t) ++i;
        if (i + 1 >= mKeyCount) {
            hint = mKeyCount;
            return mKeyCount - 0.5;
        }
        hint = i + 1;
    } else {
        while (i >= 0 && Key(i).GetTime().Get() > t) --i;
        if (i < 0) {
            hint = 0;
            return -0.5;
        }
        hint = i;
    }
    int64_t t0 = Key(i).GetTime().Get();
    int64_t t1 = Key(i + 1).GetTime().Get();
    double x = i + static_cast<double>(TickSpan(t0, t)) / static_cast<double>(TickSpan(t0, t1));
    return x < -0.5 ? -0.5 : x;
}

// ---------------------------------------------------------------------------
// Evaluation

float KFCurve::Evaluate(KTime time, int* last) {
    if (mKeyCount == 0) return mDefaultValue;
    if (mKeyCount == 1) return Key(0).GetValue();
    int64_t mapped = time.Get();
    float value;
    if (Extrapolate(time.Get(), mapped, value)) return value;
    return Interpolate(KeyFind(KTime(mapped), last));
}

// Outside the key range: either gives the value directly (keep slope, or the
// first or last key as it stands) or maps the time into the range.
bool KFCurve::Extrapolate(int64_t time, int64_t& mapped, float& value) const {
    const KFCurveKey& first = Key(0);
    const KFCurveKey& lastKey = Key(mKeyCount - 1);
    int64_t t0 = first.GetTime().Get();
    int64_t tn = lastKey.GetTime().Get();
    bool before = time < t0;
    if (!before && time <= tn) return false;
    uint64_t period = TickSpan(t0, tn);
    int mode = before ? mPreExtrapolation : mPostExtrapolation;
    int count = before ? mPreExtrapolationCount : mPostExtrapolationCount;
    if (mode == KFCURVE_EXTRAPOLATION_KEEP_SLOPE) {
        uint64_t distance = before ? TickSpan(time, t0) : TickSpan(tn, time);
        double seconds = Seconds(KeepSlopeReach(distance, count, period));
        value = before ? static_cast<float>(first.GetValue() - Right(0) * seconds)
                       : static_cast<float>(lastKey.GetValue() + Left(mKeyCount - 1) * seconds);
        return true;
    }
    if (MapOutside(before, time, mapped)) return false;
    value = before ? first.GetValue() : lastKey.GetValue();
    return true;
}

// Repetition and mirror repetition: the time shifted by whole periods into the
// key range (reflected for an odd number of periods when mirrored).
bool KFCurve::MapOutside(bool before, int64_t time, int64_t& mapped) const {
    int mode = before ? mPreExtrapolation : mPostExtrapolation;
    int count = before ? mPreExtrapolationCount : mPostExtrapolationCount;
    if (mode != KFCURVE_EXTRAPOLATION_REPETITION &&
        mode != KFCURVE_EXTRAPOLATION_MIRROR_REPETITION) {
        return false;
    }
    int64_t t0 = Key(0).GetTime().Get();
    int64_t tn = Key(mKeyCount - 1).GetTime().Get();
    uint64_t period = TickSpan(t0, tn);
    uint64_t distance = before ? TickSpan(time, t0) : TickSpan(tn, time);
    if (period == 0 || !WithinPeriods(distance, count, period)) return false;
    uint64_t rest = distance % period;
    uint64_t periods = distance / period + (rest != 0 ? 1 : 0);
    uint64_t offset = rest != 0 ? period - rest : 0;
    bool reflect = mode == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION && (periods & 1) != 0;
    bool fromStart = before != reflect;
    mapped = fromStart ? static_cast<int64_t>(static_cast<uint64_t>(t0) + offset)
                       : static_cast<int64_t>(static_cast<uint64_t>(tn) - offset);
    return true;
}

float KFCurve::Interpolate(double x) const {
    if (x <= 0.0) return Key(0).GetValue();
    if (x >= mKeyCount - 1) return Key(mKeyCount - 1).GetValue();
    int i = static_cast<int>(std::floor(x));
    double t = x - i;
    const KFCurveKey& key = Key(i);
    if (t == 0.0) return key.GetValue();
    switch (key.GetInterpolation()) {
        case KFCURVE_INTERPOLATION_CONSTANT:
            return key.GetConstantMode() == KFCURVE_CONSTANT_NEXT ? Key(i + 1).GetValue()
                                                                  : key.GetValue();
        case KFCURVE_INTERPOLATION_LINEAR:
            return static_cast<float>(key.GetValue() +
                                      (double(Key(i + 1).GetValue()) - key.GetValue()) * t);
        case KFCURVE_INTERPOLATION_CUBIC:
            return Cubic(i, t);
        default:
            return 0.0f;
    }
}

// Cubic Bezier in value between keys i and i + 1 at the time fraction t.
float KFCurve::Cubic(int i, double t) const {
    const KFCurveKey& a = Key(i);
    const KFCurveKey& b = Key(i + 1);
    double span = Seconds(TickSpan(a.GetTime().Get(), b.GetTime().Get()));
    double v0 = a.GetValue();
    double v3 = b.GetValue();
    double right = Right(i) * span;
    double left = Left(i + 1) * span;
    if (a.GetWeightedMode() == KFCURVE_WEIGHTED_NONE) {
        return static_cast<float>(Bezier(v0, v0 + right / 3.0, v3 - left / 3.0, v3, t));
    }
    double wR = a.GetRightWeight();
    double wL = a.GetNextLeftWeight();
    double s = SolveWeightedParameter(wR, wL, t);
    return static_cast<float>(Bezier(v0, v0 + right * wR, v3 - left * wL, v3, s));
}

// ---------------------------------------------------------------------------
// Derivatives

// Slope of the segment from key i to key i + 1, per second.
double KFCurve::Slope(int i) const {
    const KFCurveKey& a = Key(i);
    const KFCurveKey& b = Key(i + 1);
    double span = Seconds(TickSpan(a.GetTime().Get(), b.GetTime().Get()));
    return span > 0.0 ? (double(b.GetValue()) - a.GetValue()) / span : 0.0;
}

float KFCurve::KeyGetRightDerivative(int index) const {
    return Valid(index) ? static_cast<float>(Right(index)) : 0.0f;
}

float KFCurve::KeyGetLeftDerivative(int index) const {
    return Valid(index) ? static_cast<float>(Left(index)) : 0.0f;
}

double KFCurve::Right(int i) const {
    if (i == mKeyCount - 1) return mKeyCount >= 2 ? Left(i) : 0.0;
    const KFCurveKey& key = Key(i);
    switch (key.GetInterpolation()) {
        case KFCURVE_INTERPOLATION_LINEAR:
            return Slope(i);
        case KFCURVE_INTERPOLATION_CUBIC:
            break;
        default:
            return 0.0;
    }
    switch (KFCurveDecodeTangent(key)) {
        case KFCurveTangentKind::User:
            return key.GetDataFloat(KFCURVE_DATA_RIGHT_SLOPE);
        case KFCurveTangentKind::Auto:
            return AutoDerivative(i, key.GetDataFloat(KFCURVE_DATA_RIGHT_AUTO), true);
        case KFCurveTangentKind::Tcb:
            return TcbDerivative(i, key, true);
        default:
            return 0.0;
    }
}

double KFCurve::Left(int i) const {
    if (i == 0) return mKeyCount >= 2 ? Right(0) : 0.0;
    const KFCurveKey& before = Key(i - 1);
    switch (before.GetInterpolation()) {
        case KFCURVE_INTERPOLATION_LINEAR:
            return Slope(i - 1);
        case KFCURVE_INTERPOLATION_CUBIC:
            break;
        default:
            return 0.0;
    }
    // The key's own tangent kind decides; a key that is not cubic itself takes
    // its incoming tangent from the kind of the key before it.
    const KFCurveKey& key = Key(i);
    bool cubic = KFCurveIsCubic(key);
    const KFCurveKey& owner = cubic ? key : before;
    bool afterTcb = KFCurveDecodeTangent(before) == KFCurveTangentKind::Tcb;
    switch (KFCurveDecodeTangent(owner)) {
        case KFCurveTangentKind::User:
            if (cubic && afterTcb) {
                // The TCB key keeps no slope for its successor.
                return key.GetBreak() ? TcbDerivative(i, before, false)
                                      : key.GetDataFloat(KFCURVE_DATA_RIGHT_SLOPE);
            }
            return before.GetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE);
        case KFCurveTangentKind::Auto:
            return AutoDerivative(i, before.GetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO), false);
        case KFCurveTangentKind::Tcb:
            return TcbDerivative(i, owner, cubic && g_tcbRightAsLeft);
        default:
            return 0.0;
    }
}

// Auto tangent of key i from the slopes of its two segments and a balance in
// percent: 0 averages them, 100 takes the key's own side, -100 the other side,
// and beyond +-500 the tangent is pushed further.
double KFCurve::AutoDerivative(int i, double balance, bool right) const {
    if (mKeyCount < 2) return 0.0;
    double leftSlope = i > 0 ? Slope(i - 1) : Slope(i);
    double rightSlope = i < mKeyCount - 1 ? Slope(i) : Slope(i - 1);
    double own = right ? rightSlope : leftSlope;
    double other = right ? leftSlope : rightSlope;
    if (std::fabs(balance - 100.0) < 1e-5) return own;
    if (std::fabs(balance + 100.0) < 1e-5) return other;
    double d = ((100.0 - balance) * 0.01 * other + (100.0 + balance) * 0.01 * own) * 0.5;
    bool greater = right && std::fabs(own - other) < 1e-5 ? own >= other : own > other;
    if (balance > 500.0) {
        double k = (balance - 500.0) * 0.002;
        d += k * k * (greater ? 1000.0 : -1000.0);
    } else if (balance < -500.0) {
        double k = (balance + 500.0) * -0.002;
        d += k * k * (greater ? -1000.0 : 1000.0);
    }
    return d;
}

// Kochanek-Bartels tangent of key i with the tension, continuity and bias of
// params.
double KFCurve::TcbDerivative(int i, const KFCurveKey& params, bool right) const {
    if (mKeyCount < 2) return 0.0;
    double tension = params.GetDataFloat(KFCURVE_DATA_TCB_TENSION);
    double continuity = params.GetDataFloat(KFCURVE_DATA_TCB_CONTINUITY);
    double bias = params.GetDataFloat(KFCURVE_DATA_TCB_BIAS);
    if (i == 0) return (1.0 - tension) * (1.0 - bias) * (1.0 - continuity) * Slope(0);
    if (i == mKeyCount - 1) {
        return (1.0 - tension) * (1.0 + bias) * (1.0 - continuity) * Slope(i - 1);
    }
    double before = Slope(i - 1);
    double after = Slope(i);
    if (right) {
        return 0.5 * (1.0 - tension) *
               ((1.0 + bias) * (1.0 + continuity) * before +
                (1.0 - bias) * (1.0 - continuity) * after);
    }
    return 0.5 * (1.0 - tension) *
           ((1.0 + bias) * (1.0 - continuity) * before + (1.0 - bias) * (1.0 + continuity) * after);
}
