/*
 * Writes and reads the "Thumbnail" block of an FBX file: version, pixel format, edge size,
 * encoding and raw pixel bytes. The writer always emits the block, writing format and size 0 with
 * an empty ImageData field when the thumbnail is empty or not square. The reader enters the block,
 * ReadPicture checks each field and copies the pixels only when the raw byte count matches the
 * declared size and format, and any failure leaves the thumbnail cleared.
 */
#include "io/kfbxthumbnailblock.h"

#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "scene/kfbxthumbnail.h"

namespace {

constexpr int kBlockVersion = 100;
constexpr int kRawEncoding = 0;

bool Storable(const KFbxThumbnail& t) {
    // The block holds one Size for both edges, so only square images can be stored.
    return !t.IsEmpty() && t.GetWidth() == t.GetHeight();
}

// The picture of the block just entered; false when it is not usable.
bool ReadPicture(KFbx& fbx, KFbxThumbnail& thumbnail) {
    const int format = fbx.FieldReadI("Format", -1);
    const int size = fbx.FieldReadI("Size", 0);
    // Missing fields read as -1 or 0, which fail these checks.
    if (fbx.FieldReadI("ImageEncoding", -1) != kRawEncoding ||
        (format != KFbxThumbnail::eRGB_24 && format != KFbxThumbnail::eRGBA_32) || size < 1 ||
        size > KFbxThumbnail::kMaxEdge || !fbx.FieldReadBegin("ImageData"))
        return false;
    size_t length = 0;
    const void* bytes = fbx.FieldGetValueType() == 'R' ? fbx.FieldReadRaw(&length) : nullptr;
    // The size is checked against the bytes present before anything is made.
    bool ok = bytes && thumbnail.SetSize(size, size, KFbxThumbnail::EDataFormat(format)) &&
              length == thumbnail.GetByteCount();
    if (ok) memcpy(thumbnail.GetPixels(), bytes, length);
    fbx.FieldReadEnd();
    return ok;
}

}  // namespace

void KFbxWriteThumbnailBlock(KFbx& fbx, const KFbxThumbnail& thumbnail) {
    const bool picture = Storable(thumbnail);
    fbx.FieldWriteBegin("Thumbnail");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteI("Version", kBlockVersion);
    fbx.FieldWriteI("Format", picture ? int(thumbnail.GetDataFormat()) : 0);
    fbx.FieldWriteI("Size", picture ? thumbnail.GetWidth() : 0);
    fbx.FieldWriteI("ImageEncoding", kRawEncoding);
    fbx.FieldWriteBegin("ImageData");
    if (picture) fbx.FieldWriteRaw(thumbnail.GetPixels(), int(thumbnail.GetByteCount()));
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

bool KFbxReadThumbnailBlock(KFbx& fbx, KFbxThumbnail& thumbnail) {
    thumbnail.Clear();
    if (!fbx.FieldReadBegin("Thumbnail")) return false;
    bool ok = false;
    if (fbx.FieldReadBlockBegin()) {
        ok = ReadPicture(fbx, thumbnail);
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    // SetSize may have succeeded before the length check failed, so the partial picture is
    // cleared.
    if (!ok) thumbnail.Clear();
    return ok;
}
