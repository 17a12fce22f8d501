/*
 * Converts thumbnails to and from TIFF files through libtiff. Write checks its input, sets tags in
 * the layout the header describes, and writes scanlines into a temporary file beside the target.
 * It then flushes and renames that file, so a failed write leaves only a removed temporary file.
 * Read opens with a capped allocation limit, reads the tags into a TiffForm and refuses sizes
 * outside 1 to kMaxEdge. Files in this writer's own form are read scanline by scanline; anything
 * else goes to libtiff's RGBA reader. TiffFile sends libtiff's errors into a per-file buffer that
 * becomes the error detail.
 */
#include "io/kfbxthumbnailtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/kalloc.h"
#include "base/kfilesystem.h"
#include "scene/kfbxthumbnail.h"

namespace {

const char* const kErrorTexts[] = {"File not created", "File not opened", "Write failed",
                                   "Unsupported image", "Out of memory"};
// The texts are indexed by EError code, so this keeps the table and the enum the same length; the
// constructor hands both to mError.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == KFbxThumbnailTiff::eErrorCount);

// libtiff's largest single allocation while reading: ample for any picture
// of the largest accepted size, small enough that a hostile file cannot ask
// for much.
constexpr tmsize_t kMaxTiffAllocation = 64 << 20;

// The last message libtiff reported for one file.
struct TiffMessages {
    // Zero-filled so that Message can tell "nothing reported" from a real message by its first
    // byte.
    char text[512] = {};
};

// Writes "module: message" into the buffer passed as `user`, replacing any earlier message. With a
// null module the prefix is "libtiff".
int KeepMessage(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    int n = snprintf(messages->text, sizeof messages->text, "%s: ", module ? module : "libtiff");
    // When the prefix fails or fills the whole buffer, the formatted message starts at the
    // beginning instead, so the text is never written past its end.
    if (n < 0 || size_t(n) >= sizeof messages->text) n = 0;
    vsnprintf(messages->text + n, sizeof messages->text - size_t(n), format, args);
    return 1;  // handled: nothing reaches the terminal
}

// Warnings are dropped: returning 1 tells libtiff they were handled.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// A libtiff handle that closes itself, with its messages kept.
class TiffFile {
  public:
    // The error handler and allocation cap are attached to this one handle only. mMessages must
    // outlive mTiff, which it does as a member. False when either the options or the file cannot
    // be had.
    bool Open(const char* path, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) return false;
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepMessage, &mMessages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
        mTiff = TIFFOpenExt(path, mode, options);
        TIFFOpenOptionsFree(options);
        return mTiff != nullptr;
    }
    // False when the data could not be flushed.
    bool Close() {
        if (!mTiff) return true;
        // Flush runs before close so its result can be reported; TIFFClose alone gives no status.
        bool ok = TIFFFlush(mTiff) == 1;
        TIFFClose(mTiff);
        mTiff = nullptr;
        return ok;
    }
    // Closes without flushing checks; callers wanting the write status use Close first.
    ~TiffFile() {
        if (mTiff) TIFFClose(mTiff);
    }
    TIFF* Get() const { return mTiff; }
    const char* Message() const { return mMessages.text[0] ? mMessages.text : "no detail"; }

  private:
    TIFF* mTiff = nullptr;
    TiffMessages mMessages;
};

// A buffer from the toolkit's allocator.
class Buffer {
  public:
    // A zero size still asks for one byte, so a null Get() only ever means the allocation failed.
    explicit Buffer(size_t size) : mBytes(static_cast<uint8_t*>(KMalloc(size ? size : 1))) {}
    ~Buffer() {
        if (mBytes) KFree(mBytes);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* Get() const { return mBytes; }

  private:
    uint8_t* mBytes;
};

// Rounds to the nearest integer after clamping, e.g. 255.6 gives 255 and -3.2 gives 0.
uint8_t Clamp8(double v) {
    return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Full-range ITU-R BT.601, the coefficients and reference values TIFF
// assumes when a file gives none.
void RgbToYCbCr(const uint8_t* rgb, uint8_t* out) {
    // Worked example: white (255, 255, 255) gives Y 255 and Cb and Cr 128, because the Y
    // coefficients sum to 1 and each chroma row sums to 0.
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    out[0] = Clamp8(0.299 * r + 0.587 * g + 0.114 * b);
    out[1] = Clamp8(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    out[2] = Clamp8(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
}

// Reads all three inputs into locals first, so `out` may equal `ycc`, as ReadOwnForm uses it.
// (255, 128, 128) gives back white.
void YCbCrToRgb(const uint8_t* ycc, uint8_t* out) {
    const double y = ycc[0], cb = ycc[1] - 128.0, cr = ycc[2] - 128.0;
    out[0] = Clamp8(y + 1.402 * cr);
    out[1] = Clamp8(y - 0.344136 * cb - 0.714136 * cr);
    out[2] = Clamp8(y + 1.772 * cb);
}

// `compression` and `colour` are the raw TIFF codes of the header's enums. One row per strip
// matches WriteRows' scanline-by-scanline writing. A subsampling of 1 by 1 is what IsOwnForm needs
// to read a YCbCr file back exactly.
void SetTags(TIFF* tiff, const KFbxThumbnail& t, int compression, int colour) {
    const int samples = t.GetSamplesPerPixel();
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(t.GetWidth()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(t.GetHeight()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(colour));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    if (colour == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
    // A four-sample thumbnail declares its fourth sample as unassociated alpha; HasAlpha later
    // finds that declaration.
    if (samples == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
}

// One row as stored: the samples as they are, or turned into YCbCr.
void StoredRow(const KFbxThumbnail& t, int y, bool ycbcr, uint8_t* out) {
    // The plain copy already gives the RGB form. For YCbCr, Write allows three samples only, and
    // each pixel is converted from the source row into the copy.
    const uint8_t* row = t.GetRow(y);
    const int samples = t.GetSamplesPerPixel();
    memcpy(out, row, t.GetRowSize());
    if (!ycbcr) return;
    for (int x = 0; x < t.GetWidth(); ++x) RgbToYCbCr(row + x * samples, out + x * samples);
}

// Writes every row, one scanline at a time; false with the error set.
bool WriteRows(TIFF* tiff, const KFbxThumbnail& t, bool ycbcr, KError& error) {
    // One row buffer is reused for every scanline.
    Buffer row(t.GetRowSize());
    if (!row.Get()) {
        error.SetLastError(KFbxThumbnailTiff::eOutOfMemory, "Out of memory for a row");
        return false;
    }
    for (int y = 0; y < t.GetHeight(); ++y) {
        StoredRow(t, y, ycbcr, row.Get());
        // Rows go in strictly top to bottom; libtiff returns 1 per written scanline.
        if (TIFFWriteScanline(tiff, row.Get(), uint32_t(y), 0) != 1) {
            error.SetLastError(KFbxThumbnailTiff::eWriteFailed, "failure in WriteScanline\n");
            return false;
        }
    }
    return true;
}

// The tags of a file in the form this toolkit writes.
struct TiffForm {
    // Width and height stay 0 when the tags are missing, which Read then refuses.
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    // These start at 2 by 2 and are only read for YCbCr files.
    uint16_t subX = 2, subY = 2;
};

TiffForm ReadForm(TIFF* tiff) {
    TiffForm f;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric);
    if (f.photometric == PHOTOMETRIC_YCBCR)
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &f.subX, &f.subY);
    return f;
}

// True only for the layouts SetTags produces: 8-bit contiguous RGB, or YCbCr without subsampling,
// with 3 or 4 samples.
bool IsOwnForm(const TiffForm& f) {
    const bool colour = f.photometric == PHOTOMETRIC_RGB ||
                        (f.photometric == PHOTOMETRIC_YCBCR && f.subX == 1 && f.subY == 1);
    return colour && f.bits == 8 && f.planar == PLANARCONFIG_CONTIG &&
           (f.samples == 3 || f.samples == 4);
}

// Any declared extra sample counts as alpha, whatever its kind.
bool HasAlpha(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && count > 0;
}

}  // namespace

// Builds the error from the text table; codes index into kErrorTexts.
KFbxThumbnailTiff::KFbxThumbnailTiff() : mError(kErrorTexts, eErrorCount) {}

bool KFbxThumbnailTiff::Write(const KFbxThumbnail& thumbnail, const char* path,
                              ECompression compression, EColourSpace colour) {
    // Each call starts with a cleared error, so GetError reflects this call only.
    mError.ClearLastError();
    char temp[8300];
    if (thumbnail.IsEmpty() || !path || !*path ||
        (compression != eCOMPRESSION_NONE && compression != eCOMPRESSION_DEFLATE) ||
        (colour != eRGB && colour != eYCBCR)) {
        mError.SetLastError(eUnsupportedImage, "Nothing to write, or no file name");
        return false;
    }
    // TIFF readers (libtiff among them) take YCbCr only as three samples: a
    // fourth would make a file that nothing can open.
    if (colour == eYCBCR && thumbnail.GetSamplesPerPixel() != 3) {
        mError.SetLastError(eUnsupportedImage,
                            "A YCbCr TIFF file holds three samples per pixel; write a "
                            "thumbnail with alpha as RGB");
        return false;
    }
    // The data goes to a temporary name first; the target path is only replaced by the rename
    // after a successful flush.
    TiffFile file;
    if (!KTemporaryNameBeside(path, temp, sizeof temp) || !file.Open(temp, "w")) {
        mError.SetLastError(eFileNotCreated, "Unable to create file %s: %s", path, file.Message());
        return false;
    }
    SetTags(file.Get(), thumbnail, compression, colour);
    bool ok = WriteRows(file.Get(), thumbnail, colour == eYCBCR, mError);
    // Close must come before the rename so the renamed file holds all flushed data.
    const bool closed = file.Close();
    if (ok && !closed) {
        mError.SetLastError(eWriteFailed, "Unable to write %s: %s", path, file.Message());
        ok = false;
    }
    if (ok && !KRenameFile(temp, path)) {
        mError.SetLastError(eFileNotCreated, "Unable to create file %s", path);
        ok = false;
    }
    // Any failure after creation removes the temporary file, leaving an existing file at `path`
    // untouched.
    if (!ok) KRemoveFile(temp);
    return ok;
}

namespace {

// A file in the toolkit's own form: its rows as they are, YCbCr turned back.
bool ReadOwnForm(TIFF* tiff, const TiffForm& f, KFbxThumbnail& t) {
    const auto format = f.samples == 4 ? KFbxThumbnail::eRGBA_32 : KFbxThumbnail::eRGB_24;
    if (!t.SetSize(int(f.width), int(f.height), format)) return false;
    // Guards TIFFReadScanline against writing past the row; a 64-pixel RGB row, for example, must
    // be 192 bytes on both sides.
    if (TIFFScanlineSize(tiff) != tmsize_t(t.GetRowSize())) return false;
    for (int y = 0; y < t.GetHeight(); ++y) {
        uint8_t* row = t.GetRow(y);
        if (TIFFReadScanline(tiff, row, uint32_t(y), 0) != 1) return false;
        // YCbCr rows are converted in place, pixel by pixel, once each row is read.
        if (f.photometric != PHOTOMETRIC_YCBCR) continue;
        for (int x = 0; x < t.GetWidth(); ++x) YCbCrToRgb(row + x * f.samples, row + x * f.samples);
    }
    return true;
}

// Any other picture, through libtiff's RGBA conversion.
bool ReadAnyForm(TIFF* tiff, const TiffForm& f, KFbxThumbnail& t) {
    char why[1024];
    // `why` receives libtiff's reason, but only the error buffer's message reaches the caller.
    if (!TIFFRGBAImageOK(tiff, why)) return false;
    // Read has already bounded both edges by kMaxEdge, which keeps this product and the raster
    // small. A 256 by 256 picture needs 262,144 bytes.
    const size_t pixels = size_t(f.width) * size_t(f.height);
    Buffer raster(pixels * sizeof(uint32_t));
    auto* rgba = reinterpret_cast<uint32_t*>(raster.Get());
    // Top-left orientation puts raster row 0 at the top, matching the thumbnail's row order. The
    // final 0 asks libtiff not to stop at the first error.
    if (!rgba || !TIFFReadRGBAImageOriented(tiff, f.width, f.height, rgba, ORIENTATION_TOPLEFT, 0))
        return false;
    const bool alpha = HasAlpha(tiff);
    if (!t.SetSize(int(f.width), int(f.height),
                   alpha ? KFbxThumbnail::eRGBA_32 : KFbxThumbnail::eRGB_24))
        return false;
    uint8_t* out = t.GetPixels();
    for (size_t i = 0; i < pixels; ++i) {
        // TIFFGetR/G/B/A take the bytes of libtiff's packed pixel; alpha is kept only when the
        // file declares an extra sample.
        const uint32_t p = rgba[i];
        *out++ = uint8_t(TIFFGetR(p));
        *out++ = uint8_t(TIFFGetG(p));
        *out++ = uint8_t(TIFFGetB(p));
        if (alpha) *out++ = uint8_t(TIFFGetA(p));
    }
    return true;
}

}  // namespace

bool KFbxThumbnailTiff::Read(const char* path, KFbxThumbnail& thumbnail) {
    mError.ClearLastError();
    // Cleared up front, so the thumbnail is empty on every early return.
    thumbnail.Clear();
    TiffFile file;
    if (!path || !file.Open(path, "r")) {
        mError.SetLastError(eFileNotOpened, "Unable to open file %s: %s", path ? path : "",
                            file.Message());
        return false;
    }
    const TiffForm form = ReadForm(file.Get());
    // Checked before any pixel allocation, so an oversized header never reaches SetSize or the
    // RGBA raster.
    if (form.width < 1 || form.height < 1 || form.width > uint32_t(KFbxThumbnail::kMaxEdge) ||
        form.height > uint32_t(KFbxThumbnail::kMaxEdge)) {
        mError.SetLastError(eUnsupportedImage, "%s: a picture of %u x %u pixels is not a thumbnail",
                            path, unsigned(form.width), unsigned(form.height));
        return false;
    }
    bool ok = IsOwnForm(form) ? ReadOwnForm(file.Get(), form, thumbnail)
                              : ReadAnyForm(file.Get(), form, thumbnail);
    if (!ok) {
        // A failed read may have sized or partly filled the thumbnail, so it is emptied again.
        thumbnail.Clear();
        mError.SetLastError(eUnsupportedImage, "Unable to read the picture of %s: %s", path,
                            file.Message());
    }
    return ok;
}
