/*
 * Encrypts a KFile layer chained over another file. A key block is first written in clear by
 * CreateBlock or read back by OpenBlock. Each later byte is passed through the cipher at its
 * offset from the end of that block, so reads and writes work at any position. Until the cipher is
 * ready, data passes through unchanged. WriteAuthenticator appends a tag computed over the whole
 * target file. CheckAuthenticator recomputes a tag over given bytes and compares the two in
 * constant time.
 */
#include "io/fbxfile/kencryptedfile.h"

#include <sodium.h>

#include <cstring>

namespace {
// Write encrypts a copy on the stack, so the caller's buffer is never changed.
constexpr size_t kChunk = 65536;  // bytes encrypted per write to the next file
}

// The password is stored with its terminating zero. A null password is stored as a single zero
// byte.
KEncryptedFile::KEncryptedFile(KFile* next, bool ownsNext, const char* password)
    : KChainedFile(next, ownsNext, password ? password : "", password ? strlen(password) + 1 : 1) {}

// Returns the data only when its last byte is zero, so it can be read as a C string.
const char* KEncryptedFile::Password() const {
    const char* p = static_cast<const char*>(GetLayerData());
    return p && GetLayerSize() > 0 && p[GetLayerSize() - 1] == 0 ? p : nullptr;
}

bool KEncryptedFile::CreateBlock() {
    uint8_t block[kBlockSize];
    const char* password = Password();
    if (!password || !mCipher.Create(password, block)) return false;
    mStart = -1;  // the block itself is stored in clear
    if (KChainedFile::Write(block, kBlockSize) != kBlockSize) {
        mCipher.Reset();
        return false;
    }
    // Cipher offsets count from here: the first byte after the block is at offset 0.
    mStart = Tell();
    return mStart >= 0;
}

bool KEncryptedFile::OpenBlock() {
    uint8_t block[kBlockSize];
    const char* password = Password();
    mStart = -1;
    if (!password || KChainedFile::Read(block, kBlockSize) != kBlockSize) return false;
    if (!mCipher.Open(password, block)) return false;
    mStart = Tell();
    return mStart >= 0;
}

size_t KEncryptedFile::Read(void* buffer, size_t size) {
    // When the cipher is not ready, or Tell fails, the bytes are returned as they were read.
    int64_t pos = mCipher.IsReady() ? Tell() : -1;
    size_t n = KChainedFile::Read(buffer, size);
    if (pos >= 0 && n > 0) {
        uint8_t* p = static_cast<uint8_t*>(buffer);
        // Bytes before mStart stay clear. For example, pos 10, mStart 32 and n 100 give skip 22,
        // and the last 78 bytes are decrypted from offset 0.
        size_t skip = pos < mStart ? size_t(mStart - pos) : 0;
        if (skip < n) mCipher.Apply(p + skip, n - skip, uint64_t(pos + int64_t(skip) - mStart));
    }
    return n;
}

size_t KEncryptedFile::Write(const void* buffer, size_t size) {
    if (!mCipher.IsReady()) return KChainedFile::Write(buffer, size);
    int64_t pos = Tell();
    if (pos < 0) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(buffer);
    uint8_t chunk[kChunk];
    size_t done = 0;
    while (done < size) {
        size_t k = size - done < kChunk ? size - done : kChunk;
        memcpy(chunk, src + done, k);
        int64_t at = pos + int64_t(done);
        size_t skip = at < mStart ? size_t(mStart - at) : 0;
        if (skip < k) mCipher.Apply(chunk + skip, k - skip, uint64_t(at + int64_t(skip) - mStart));
        // A short write stops the loop, and the count actually written is returned.
        size_t w = KChainedFile::Write(chunk, k);
        done += w;
        if (w != k) break;
    }
    return done;
}

bool KEncryptedFile::WriteAuthenticator() {
    KFile* raw = Target();
    if (!mCipher.IsReady() || !raw || !raw->SeekFromStart(0)) return false;
    // The tag covers the target from offset 0, clear block included, and is appended at its end.
    // Any writing after this call is not covered.
    KFbxCipher::Authenticator mac(mCipher);
    uint8_t chunk[65536];
    for (size_t n; (n = raw->Read(chunk, sizeof chunk)) > 0;) mac.Update(chunk, n);
    uint8_t tag[kTagSize];
    mac.Final(tag);
    return raw->Seek(eEND, 0) && raw->Write(tag, kTagSize) == kTagSize;
}

bool KEncryptedFile::CheckAuthenticator(const uint8_t* data, size_t n, const uint8_t* tag) const {
    if (!mCipher.IsReady()) return false;
    KFbxCipher::Authenticator mac(mCipher);
    mac.Update(data, n);
    uint8_t mine[kTagSize];
    mac.Final(mine);
    return sodium_memcmp(mine, tag, kTagSize) == 0;
}
