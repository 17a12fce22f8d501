#include "io/kfbxotherformats.h"

#include "io/kfbxformats.h"

bool KFbxCreateOtherReader(KFbxSdkManager& manager, int format, KFbxReader*& reader) {
    (void)manager;
    reader = nullptr;
    switch (format) {
        default:
            return false;
    }
}

bool KFbxCreateOtherWriter(KFbxSdkManager& manager, int format, KFbxWriter*& writer) {
    (void)manager;
    writer = nullptr;
    switch (format) {
        default:
            return false;
    }
}
