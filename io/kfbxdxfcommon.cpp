// The DXF colour palette and pair reading.
#include <cmath>

#include "io/kfbxdxfinternal.h"

namespace {

// Converts hue in degrees, saturation and value to RGB. fmod keeps h in 0..6, c is the chroma, x
// the second-largest component and m lifts all three. For example, hue 15, saturation 1 and value
// 1 give h 0.25, c 1, x 0.25 and m 0, so case 0 returns (1, 0.25, 0).
KgeRGBVector FromHsv(double hue, double saturation, double value) {
    const double c = value * saturation;
    const double h = std::fmod(hue / 60.0, 6.0);
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    const double m = value - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    return KgeRGBVector(r + m, g + m, b + m);
}

}  // namespace

KgeRGBVector KFbxDxfColour(int index) {
    static const KgeRGBVector kNamed[10] = {
        {1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},       {0, 1, 1},
        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5, 0.5, 0.5}, {0.75, 0.75, 0.75}};
    static const double kGreys[6] = {0.2, 0.31, 0.41, 0.51, 0.75, 1.0};
    static const double kValues[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    if (index >= 1 && index <= 9) return kNamed[index];
    if (index >= 250 && index <= 255) {
        double g = kGreys[index - 250];
        return KgeRGBVector(g, g, g);
    }
    // Index 0, index 256, negative indices and any index above 255 land here and become white.
    // After the two tests above, only 10 to 249 go on.
    if (index < 10 || index > 255) return kNamed[kKFbxDxfWhite];
    // The last digit picks saturation and brightness. For example, index 21 gives step 1, hue
    // (2-1)*15 = 15, saturation 0.5 and value 1.0. Index 249 gives hue 345, saturation 0.5 and
    // value kValues[4] = 0.15.
    const int step = index % 10;
    return FromHsv((index / 10 - 1) * 15.0, step % 2 ? 0.5 : 1.0, kValues[step / 2]);
}

// Scans every entry from 1 to 255. The strict < keeps the lowest index on a tie, so (1,1,1) gives
// 7 rather than grey 255, and (1,0,0) gives 1 rather than 10.
int KFbxDxfNearestColour(const KgeRGBVector& colour) {
    int best = kKFbxDxfWhite;
    double bestDistance = 1e300;
    for (int i = 1; i <= 255; ++i) {
        KgeRGBVector c = KFbxDxfColour(i);
        double d = 0;
        for (int k = 0; k < 3; ++k) d += (c[k] - colour[k]) * (c[k] - colour[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// A put-back pair returns with mCode and mValue untouched. Once mFailed is set, every later call
// returns false. A clean end before a code line returns false without setting it.
bool KFbxDxfPairs::Next() {
    if (mPutBack) {
        mPutBack = false;
        return true;
    }
    if (mFailed || !mCursor.NextLine()) return false;
    KFbxTextSpan code = mCursor.Rest();
    if (!KFbxParseInt(code, mCode) || !mCursor.NextLine()) {
        mFailed = true;
        return false;
    }
    mValue = mCursor.Rest();
    return true;
}
