#pragma once
// The readers and writers of the formats beyond FBX: rows 3 to 6 of the
// reader table and 5 to 8 of the writer table (DXF, 3DS, OBJ, COLLADA).
//
// Each format's own source files define its factory; this file is the one
// place that maps a table row to it. Every reader and writer of these formats
// takes a KStreamOptionsFbx as its options (the switches of what to read or
// write, and the take list), so the importer and exporter treat all formats
// alike.
#include "base/kexport.h"

class KFbxReader;
class KFbxWriter;
class KFbxSdkManager;

// False when the reader format (a row of the reader table past the FBX rows)
// has no reader built in; otherwise true with `reader` the new reader, or null
// when memory ran out.
NVX_API bool KFbxCreateOtherReader(KFbxSdkManager& manager, int format, KFbxReader*& reader);
// The same for a writer format past the FBX rows.
NVX_API bool KFbxCreateOtherWriter(KFbxSdkManager& manager, int format, KFbxWriter*& writer);
