/*
 * Gives the thumbnail value semantics over one KMalloc buffer. A copy re-sizes through SetSize and
 * then copies the bytes, while a move takes the other's buffer and leaves it empty. Clear is the
 * single place the buffer is freed, and SetSize always calls it first, so a failed copy or resize
 * ends empty. GetRow, operator== and the copy all take their byte counts from width, height and
 * format, which only change together.
 */
#include "scene/kfbxthumbnail.h"

#include <cstring>
#include <utility>

#include "base/kalloc.h"

// The default member initializers run before the assignment, so the Clear inside SetSize sees a
// null buffer and frees nothing.
KFbxThumbnail::KFbxThumbnail(const KFbxThumbnail& other) {
    *this = other;
}

KFbxThumbnail& KFbxThumbnail::operator=(const KFbxThumbnail& other) {
    if (this == &other) return *this;
    if (other.IsEmpty()) {
        Clear();
    } else if (SetSize(other.mWidth, other.mHeight, other.mFormat)) {
        // SetSize has zero-filled a buffer of exactly this size; when it fails, nothing is copied
        // and this thumbnail stays empty.
        memcpy(mPixels, other.mPixels, GetByteCount());
    }
    return *this;
}

KFbxThumbnail::KFbxThumbnail(KFbxThumbnail&& other) noexcept {
    *this = std::move(other);
}

KFbxThumbnail& KFbxThumbnail::operator=(KFbxThumbnail&& other) noexcept {
    if (this == &other) return *this;
    // The current buffer must be freed before the other's is taken over, or it would leak.
    Clear();
    mWidth = std::exchange(other.mWidth, 0);
    mHeight = std::exchange(other.mHeight, 0);
    // The source is left in the same state as Clear gives, so its destructor has nothing to free.
    mFormat = std::exchange(other.mFormat, eRGB_24);
    mPixels = std::exchange(other.mPixels, nullptr);
    return *this;
}

KFbxThumbnail::~KFbxThumbnail() {
    Clear();
}

void KFbxThumbnail::Clear() {
    if (mPixels) KFree(mPixels);
    mPixels = nullptr;
    mWidth = mHeight = 0;
    mFormat = eRGB_24;
}

bool KFbxThumbnail::SetSize(int width, int height, EDataFormat format) {
    Clear();
    if (width < 1 || height < 1 || width > kMaxEdge || height > kMaxEdge ||
        (format != eRGB_24 && format != eRGBA_32))
        return false;
    // For example, 64 x 64 in RGBA gives 64 * 64 * 4 = 16384 bytes; the largest, 1024 x 1024 x 4,
    // still fits easily in size_t.
    const size_t bytes = size_t(width) * size_t(height) * (format == eRGBA_32 ? 4u : 3u);
    mPixels = static_cast<uint8_t*>(KMalloc(bytes));
    if (!mPixels) return false;
    memset(mPixels, 0, bytes);
    mWidth = width;
    mHeight = height;
    mFormat = format;
    return true;
}

uint8_t* KFbxThumbnail::GetRow(int y) {
    // Rows are GetRowSize bytes apart; in a 64-wide RGB picture, row 2 starts 2 * 192 = 384 bytes
    // in.
    return mPixels && y >= 0 && y < mHeight ? mPixels + GetRowSize() * size_t(y) : nullptr;
}

const uint8_t* KFbxThumbnail::GetRow(int y) const {
    return mPixels && y >= 0 && y < mHeight ? mPixels + GetRowSize() * size_t(y) : nullptr;
}

bool KFbxThumbnail::operator==(const KFbxThumbnail& other) const {
    if (mWidth != other.mWidth || mHeight != other.mHeight || mFormat != other.mFormat)
        return false;
    // The size fields are compared first, so memcmp only reads buffers of equal length; when both
    // are empty the fields are equal and no memory is read.
    return IsEmpty() || memcmp(mPixels, other.mPixels, GetByteCount()) == 0;
}
