#pragma once
// Whole-tree operations over an open KFbx: a text dump of the field tree and a
// copy of one file's tree into another (used to change the encoding).
#include <cstddef>

#include "base/kexport.h"

class KFbx;

struct NVX_API KFbxDumpOptions {
    // Instances with more values than this show the first ones and a count.
    int maxValues = 12;
    bool full = false;  // every value, however many
};

using KFbxTextOut = void (*)(void* context, const char* text, size_t length);

// Writes the fields of the current section in file order, with their values
// and nested blocks, to `out`. Values print the same whatever the encoding:
// strings quoted, numbers as integers or "%.15g", raw values by size. The
// header extension and FileId (encoding-specific) are left out. Returns false
// when a block cannot be parsed (the file's error tells why).
NVX_API bool KFbxDump(KFbx& file, KFbxTextOut out, void* context, const KFbxDumpOptions& options);

// Copies the fields of the current section of `in` (opened for reading) into
// `out` (being written), in file order. The preamble fields that `out` writes
// itself (FBXHeaderExtension, FileId, CreationTime, Creator) are skipped.
// ASCII values become typed: quoted text a string, a one-character word a
// char, numbers int (or int64) unless a value of the same field has a
// fraction or exponent, then double.
NVX_API bool KFbxCopyTree(KFbx& in, KFbx& out);
