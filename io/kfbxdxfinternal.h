#pragma once
// What the DXF reader and writer share: the colour palette and the reading
// of group-code and value pairs.
#include "base/kgeometry.h"
#include "io/kfbxtextformatinternal.h"

// Colour indices with a meaning of their own.
enum : int { kKFbxDxfByBlock = 0, kKFbxDxfByLayer = 256, kKFbxDxfWhite = 7 };

// The colour of palette entry `index` (1..255; any other index gives white):
// 1 to 9 the named colours, 10 to 249 24 hues of 15 degrees in five
// brightness steps, each full and half saturated, 250 to 255 greys.
KgeRGBVector KFbxDxfColour(int index);
// The palette entry nearest `colour` (by the sum of squared differences).
int KFbxDxfNearestColour(const KgeRGBVector& colour);

// The pairs of an ASCII DXF file: a group code line, then a value line.
class KFbxDxfPairs {
  public:
    KFbxDxfPairs(const char* data, size_t size) : mCursor(data, size) {}

    // The next pair; false at the end of the file or on a code that is not a
    // number or a code without a value (Failed() then tells).
    bool Next();
    int Code() const { return mCode; }
    KFbxTextSpan Value() const { return mValue; }
    bool Failed() const { return mFailed; }
    int GetLineNumber() const { return mCursor.GetLineNumber(); }
    // The value as a number; false when it is not one.
    bool Double(double& value) const { return KFbxParseDouble(mValue, value); }
    bool Int(int& value) const { return KFbxParseInt(mValue, value); }
    // Reads the next pair again on the following Next (the pair that ended an
    // entity starts the next one).
    void PutBack() { mPutBack = true; }

  private:
    KFbxTextCursor mCursor;
    KFbxTextSpan mValue;
    int mCode = -1;
    bool mFailed = false;
    bool mPutBack = false;
};
