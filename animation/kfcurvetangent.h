#pragma once
// Helpers shared by the curve's storage and evaluation code.
#include "animation/kfcurve.h"

enum class KFCurveTangentKind { Auto, Tcb, User, Other };

// The tangent kind of a key: TCB, user (user, break, user-break), auto
// (auto, auto-break) or none of these.
inline KFCurveTangentKind KFCurveDecodeTangent(const KFCurveKey& key) {
    uint32_t mode = key.GetTangentMode();
    if (mode & KFCURVE_TANGENT_TCB) return KFCurveTangentKind::Tcb;
    if ((mode & KFCURVE_TANGENT_USER) || mode == KFCURVE_TANGENT_BREAK) {
        return KFCurveTangentKind::User;
    }
    if (mode & KFCURVE_TANGENT_AUTO) return KFCurveTangentKind::Auto;
    return KFCurveTangentKind::Other;
}

inline bool KFCurveIsCubic(const KFCurveKey& key) {
    return key.GetInterpolation() == KFCURVE_INTERPOLATION_CUBIC;
}
