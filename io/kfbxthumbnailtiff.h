#pragma once
// KFbxThumbnailTiff: a take's thumbnail as a TIFF file, through libtiff.
//
// Written files carry: image width and length, three or four samples per
// pixel (the fourth an unassociated alpha, declared as an extra sample) of
// 8 bits, compression none or deflate, photometric interpretation RGB or
// YCbCr (full-range ITU-R BT.601 values, no subsampling; three samples only,
// the one form TIFF readers take YCbCr in), orientation top
// left, one row per strip, contiguous samples, 72 pixels per inch in both
// directions, and subfile type 0. Rows are written one by one; a disk file
// appears under its name only when it was written whole.
//
// Reading takes such files back exactly (YCbCr within rounding), and any
// other picture libtiff can turn into RGBA (then three samples, or four when
// the file has an alpha sample). Pictures larger than KFbxThumbnail::kMaxEdge
// either way are refused. Nothing here throws; libtiff's messages go into the
// error detail, never to the terminal.
#include "base/kerror.h"
#include "base/kexport.h"

class KFbxThumbnail;

class NVX_API KFbxThumbnailTiff {
  public:
    enum EError {
        eFileNotCreated,
        eFileNotOpened,
        eWriteFailed,
        eUnsupportedImage,
        eOutOfMemory,
        eErrorCount
    };
    // The TIFF compression codes.
    enum ECompression { eCOMPRESSION_NONE = 1, eCOMPRESSION_DEFLATE = 8 };
    // The TIFF photometric interpretations.
    enum EColourSpace { eRGB = 2, eYCBCR = 6 };

    KFbxThumbnailTiff();

    // Writes `thumbnail` (not empty) to `path`; false with the error set.
    bool Write(const KFbxThumbnail& thumbnail, const char* path,
               ECompression compression = eCOMPRESSION_NONE, EColourSpace colour = eRGB);
    // Reads `path` into `thumbnail`; false with the error set and `thumbnail`
    // left empty.
    bool Read(const char* path, KFbxThumbnail& thumbnail);

    KError& GetError() { return mError; }

  private:
    KError mError;
};
