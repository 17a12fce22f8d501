#pragma once
// KFbxThumbnail: a small picture of a take, kept with the take's information
// and written in the file's content summary. It holds width x height pixels
// of three (RGB) or four (RGBA) 8-bit samples each, stored row by row from
// the top row down. A thumbnail is a value: copying it copies the pixels.
//
// Nothing here throws: a copy or a resize that cannot get memory leaves an
// empty thumbnail (and SetSize answers false).
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"

class NVX_API KFbxThumbnail {
  public:
    // The sample layouts, also the value of "Format" in the file.
    enum EDataFormat { eRGB_24 = 0, eRGBA_32 = 1 };
    // The edge length written for the takes of our own files.
    static constexpr int kDefaultSize = 64;
    // Larger pictures are refused: a thumbnail is small by nature, and sizes
    // read from files must not ask for unbounded memory.
    static constexpr int kMaxEdge = 1024;

    KFbxThumbnail() = default;
    KFbxThumbnail(const KFbxThumbnail& other);
    KFbxThumbnail& operator=(const KFbxThumbnail& other);
    KFbxThumbnail(KFbxThumbnail&& other) noexcept;
    KFbxThumbnail& operator=(KFbxThumbnail&& other) noexcept;
    ~KFbxThumbnail();

    // Makes a picture of width x height pixels (each 1..kMaxEdge) in `format`,
    // every sample 0. False, leaving the thumbnail empty, for a size or
    // format out of range or when memory runs out.
    bool SetSize(int width, int height, EDataFormat format = eRGB_24);
    // Drops the picture.
    void Clear();

    bool IsEmpty() const { return mPixels == nullptr; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    EDataFormat GetDataFormat() const { return mFormat; }
    int GetSamplesPerPixel() const { return mFormat == eRGBA_32 ? 4 : 3; }
    size_t GetRowSize() const { return size_t(mWidth) * size_t(GetSamplesPerPixel()); }
    size_t GetByteCount() const { return GetRowSize() * size_t(mHeight); }
    // The samples, row by row; null when empty.
    uint8_t* GetPixels() { return mPixels; }
    const uint8_t* GetPixels() const { return mPixels; }
    // The first sample of row y (0 at the top); null out of range.
    uint8_t* GetRow(int y);
    const uint8_t* GetRow(int y) const;

    bool operator==(const KFbxThumbnail& other) const;

  private:
    int mWidth = 0;
    int mHeight = 0;
    EDataFormat mFormat = eRGB_24;
    uint8_t* mPixels = nullptr;  // from KMalloc
};
