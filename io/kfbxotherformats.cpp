/*
 * Turns a format row into the factory call of its DXF, 3DS, OBJ or COLLADA reader or writer. The
 * returned bool says only whether the row is known; a known row whose factory gives null still
 * returns true, so a caller can tell running out of memory from an unsupported format.
 */
#include "io/kfbxotherformats.h"

#include "io/kfbxdxf.h"
#include "io/kfbxformats.h"
#include "io/kfbxobj.h"
#include "io/kfbxreader3ds.h"
#include "io/kfbxreadercollada.h"
#include "io/kfbxwriter3ds.h"
#include "io/kfbxwritercollada.h"

bool KFbxCreateOtherReader(KFbxSdkManager& manager, int format, KFbxReader*& reader) {
    (void)manager;
    reader = nullptr;
    // Rows outside the four cases, the FBX ones among them, leave `reader` null and return false.
    switch (format) {
        case eKFbxReaderObj:
            reader = KFbxCreateReaderObj(manager);
            return true;
        case eKFbxReaderDxf:
            reader = KFbxCreateReaderDxf(manager);
            return true;
        case eKFbxReaderCollada:
            reader = KFbxCreateReaderCollada(manager);
            return true;
        case eKFbxReader3ds:
            reader = KFbxCreateReader3ds(manager);
            return true;
        default:
            return false;
    }
}

bool KFbxCreateOtherWriter(KFbxSdkManager& manager, int format, KFbxWriter*& writer) {
    (void)manager;
    writer = nullptr;
    switch (format) {
        case eKFbxWriter3ds:
            writer = KFbxCreateWriter3ds(manager);
            return true;
        case eKFbxWriterCollada:
            writer = KFbxCreateWriterCollada(manager);
            return true;
        case eKFbxWriterObj:
            writer = KFbxCreateWriterObj(manager);
            return true;
        case eKFbxWriterDxf:
            writer = KFbxCreateWriterDxf(manager);
            return true;
        default:
            return false;
    }
}
