/*
 * Sizes a patch's control-point grid. Both counts and both bases are checked before the point
 * count goes to the geometry's own InitControlPoints, and the counts and types are recorded only
 * once that call succeeds.
 */
#include "scene/kfbxpatch.h"

#include <climits>
#include <cstdint>

bool KFbxPatch::InitControlPoints(int uCount, EPatchType uType, int vCount, EPatchType vType) {
    // Taken in 64 bits so that the product cannot wrap before the cap is checked.
    const int64_t points = static_cast<int64_t>(uCount) * vCount;
    if (uCount < 1 || vCount < 1 || uType < 0 || uType >= eTYPE_COUNT || vType < 0 ||
        vType >= eTYPE_COUNT || points > INT_MAX / 32) {
        GetError().SetLastError(eINDEX_OUT_OF_RANGE,
                                "Control points %d x %d (types %d, %d) refused", uCount, vCount,
                                uType, vType);
        return false;
    }
    if (!InitControlPoints(static_cast<int>(points))) return false;
    mUCount = uCount;
    mVCount = vCount;
    mUType = uType;
    mVType = vType;
    return true;
}
