#include "io/kfbxotherformats.h"

#include "io/kfbxformats.h"
#include "io/kfbxobj.h"

bool KFbxCreateOtherReader(KFbxSdkManager& manager, int format, KFbxReader*& reader) {
    (void)manager;
    reader = nullptr;
    switch (format) {
        case eKFbxReaderObj:
            reader = KFbxCreateReaderObj(manager);
            return true;
        default:
            return false;
    }
}

bool KFbxCreateOtherWriter(KFbxSdkManager& manager, int format, KFbxWriter*& writer) {
    (void)manager;
    writer = nullptr;
    switch (format) {
        case eKFbxWriterObj:
            writer = KFbxCreateWriterObj(manager);
            return true;
        default:
            return false;
    }
}
