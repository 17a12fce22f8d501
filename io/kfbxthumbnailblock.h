#pragma once
// The Thumbnail block of a take in the content summary:
//   Version        100
//   Format         0 for RGB, 1 for RGBA samples (KFbxThumbnail::EDataFormat)
//   Size           the edge of the square picture in pixels, 0 when none
//   ImageEncoding  0: the samples as they are, row by row from the top
//   ImageData      the samples, one R value (no value when there is no picture)
// Only square pictures fit the block; others are written as no picture.
#include "base/kexport.h"

class KFbx;
class KFbxThumbnail;

// Writes the block, as a field of the current level.
NVX_API void KFbxWriteThumbnailBlock(KFbx& fbx, const KFbxThumbnail& thumbnail);

// Reads the Thumbnail block of the current level into `thumbnail`. False,
// with `thumbnail` empty, when there is no block or it holds no picture this
// reader can take (an unknown encoding or format, a size out of range, or
// image data whose length disagrees with the size); the field file's error
// is set only when the block cannot be parsed.
NVX_API bool KFbxReadThumbnailBlock(KFbx& fbx, KFbxThumbnail& thumbnail);
