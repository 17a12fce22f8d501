#pragma once
// The file format tables of the importer and exporter, and the factories of
// the format readers and writers they create.
//
// The FBX 6 reader and writer are made only through the two factory
// functions declared below, which their own source files define; each
// returns a new object from the toolkit's allocator (KNew; the caller
// destroys it with KDelete), or null when memory runs out.
#include "base/kexport.h"

class KFbxReader;
class KFbxWriter;
class KFbxSdkManager;

// One row of a format table: the index is the row's place.
struct NVX_API KFbxFileFormat {
    const char* mDescription;
    const char* mExtension;
};

// Writer formats: 0 FBX binary, 1 FBX ASCII, 2 FBX encrypted, 3 FBX 5.0
// binary, 4 FBX 5.0 ASCII, 5 DXF, 6 3DS, 7 OBJ, 8 COLLADA.
enum EKFbxWriterFormat {
    eKFbxWriterFbxBinary,
    eKFbxWriterFbxAscii,
    eKFbxWriterFbxEncrypted,
    eKFbxWriterFbx5Binary,
    eKFbxWriterFbx5Ascii,
    eKFbxWriterDxf,
    eKFbxWriter3ds,
    eKFbxWriterObj,
    eKFbxWriterCollada,
    eKFbxWriterFormatCount
};
// Reader formats: 0 FBX binary, 1 FBX ASCII, 2 FBX encrypted, 3 DXF, 4 3DS,
// 5 OBJ, 6 COLLADA.
enum EKFbxReaderFormat {
    eKFbxReaderFbxBinary,
    eKFbxReaderFbxAscii,
    eKFbxReaderFbxEncrypted,
    eKFbxReaderDxf,
    eKFbxReader3ds,
    eKFbxReaderObj,
    eKFbxReaderCollada,
    eKFbxReaderFormatCount
};

class NVX_API KFbxFileFormatTable {
  public:
    static int GetWriterFormatCount() { return eKFbxWriterFormatCount; }
    static int GetReaderFormatCount() { return eKFbxReaderFormatCount; }
    // Null out of range.
    static const KFbxFileFormat* GetWriterFormat(int index);
    static const KFbxFileFormat* GetReaderFormat(int index);
    // The first reader format whose extension equals `extension` byte for
    // byte (case-sensitive); -1 when none.
    static int FindReaderFormatByExtension(const char* extension);
    // The same for the writer table: the first row, so "fbx" gives FBX binary.
    static int FindWriterFormatByExtension(const char* extension);
};

// The FBX 6 reader; null when memory runs out.
NVX_API KFbxReader* KFbxCreateReaderFbx6(KFbxSdkManager& manager);
// The FBX 6 writer for a file mode of KFbxWriter::EFileMode (0 ASCII, 1 binary,
// 2 binary encrypted); null when memory runs out.
NVX_API KFbxWriter* KFbxCreateWriterFbx6(KFbxSdkManager& manager, int fileMode);

// The FBX 5 reader (files below version 6, and 5.8 files that keep the
// version 5 object layout) and the FBX 5.8 writer for a file mode as above;
// null when memory runs out. The importer and exporter make them directly.
NVX_API KFbxReader* KFbxCreateReaderFbx(KFbxSdkManager& manager);
NVX_API KFbxWriter* KFbxCreateWriterFbx(KFbxSdkManager& manager, int fileMode);

// The factories the importer and exporter call: the functions above unless a
// program (a test, for one) installed its own; installing null restores them.
using KFbxReaderFactory = KFbxReader* (*)(KFbxSdkManager& manager);
using KFbxWriterFactory = KFbxWriter* (*)(KFbxSdkManager& manager, int fileMode);
NVX_API void KFbxSetReaderFbx6Factory(KFbxReaderFactory factory);
NVX_API void KFbxSetWriterFbx6Factory(KFbxWriterFactory factory);
NVX_API KFbxReader* KFbxNewReaderFbx6(KFbxSdkManager& manager);
NVX_API KFbxWriter* KFbxNewWriterFbx6(KFbxSdkManager& manager, int fileMode);
