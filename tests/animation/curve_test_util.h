#pragma once
// Shared helpers of the curve tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "animation/kfcurve.h"

constexpr int64_t kTicksPerSecond = KTime::kTicksPerSecond;

inline KTime Sec(double seconds) {
    return KTime(static_cast<int64_t>(std::llround(seconds * kTicksPerSecond)));
}

// A key as the tables write it: time in seconds, value, interpolation, tangent
// mode and the first three float data.
struct KeySpec {
    double time;
    float value;
    uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC;
    uint32_t tangent = KFCURVE_TANGENT_USER;
    float d0 = 0.0f;
    float d1 = 0.0f;
    float d2 = 0.0f;
};

// Replaces the keys of the curve with the given ones.
inline void Fill(KFCurve& curve, const std::vector<KeySpec>& keys) {
    curve.KeyClear();
    for (const KeySpec& k : keys) {
        KFCurveKey key;
        key.Set(Sec(k.time), k.value, k.interpolation, k.tangent, k.d0, k.d1);
        if (k.tangent == KFCURVE_TANGENT_TCB) key.SetTCB(Sec(k.time), k.value, k.d0, k.d1, k.d2);
        if (!curve.KeySet(curve.KeyGetCount(), key)) ADD_FAILURE() << "key refused at " << k.time;
    }
}
