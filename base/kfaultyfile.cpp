/*
 * Counts every Read and Write call, failed ones included, and from the chosen count on returns 0
 * without forwarding; Close still closes the chain before reporting the injected failure.
 */
#include "base/kfaultyfile.h"

size_t KFaultyFile::Read(void* buffer, size_t size) {
    ++mReads;
    if (mFailRead && mReads >= mFailRead) return 0;
    return KChainedFile::Read(buffer, size);
}

size_t KFaultyFile::Write(const void* buffer, size_t size) {
    ++mWrites;
    if (mFailWrite && mWrites >= mFailWrite) {
        size_t part = mWrites == mFailWrite && mPartial < size ? mPartial : 0;
        return part ? KChainedFile::Write(buffer, part) : 0;
    }
    return KChainedFile::Write(buffer, size);
}

bool KFaultyFile::Close() {
    bool ok = KChainedFile::Close();
    return ok && !mFailClose;
}
