#pragma once
// KEncryptedFile: a chained file layer for password-protected files. Bytes
// before the cipher start pass unchanged; from there on every byte is XORed
// with a key stream that can be positioned anywhere, so reading, writing,
// seeking and patching work as on a plain file.
//
// The cipher is set up from a 160-byte block stored in the file just before
// the encrypted bytes: CreateBlock makes one (system random source, key from
// the password by a memory-hard password hash, keyed check value) and writes
// it; OpenBlock reads one and fails on a wrong password before anything is
// decrypted.
//
// Layout of a protected file, as the field file writes it:
//   clear header | cipher block (160) | encrypted content | authenticator (32) | CRC (4)
// The authenticator is a keyed hash (its key derived from the password's key)
// of every byte before it, so any change to the header, the block or the
// encrypted content is refused as tampered before decryption. The CRC trailer
// after it tells plain damage apart early.
#include <cstddef>
#include <cstdint>

#include "base/kchainedfile.h"
#include "base/kexport.h"
#include "io/fbxfile/kfbxcipher.h"

class NVX_API KEncryptedFile : public KChainedFile {
  public:
    static constexpr size_t kBlockSize = KFbxCipher::kBlockSize;
    static constexpr size_t kTagSize = KFbxCipher::kTagSize;

    // `password` is copied as the layer data.
    KEncryptedFile(KFile* next, bool ownsNext, const char* password);

    // At the current position: writes a new block and starts encrypting after it.
    bool CreateBlock();
    // At the current position: reads the block and starts decrypting after it.
    // False when the block is missing or the password does not match.
    bool OpenBlock();
    bool IsCipherReady() const { return mCipher.IsReady(); }
    // Leaves the next file open when this layer is destroyed.
    void Detach() { SetState(eCLOSED); }
    // Appends the authenticator of everything in the next file (read back from
    // its start) at its end, in clear. Needs a ready cipher.
    bool WriteAuthenticator();
    // True when `tag` is the authenticator of the n bytes at `data`.
    bool CheckAuthenticator(const uint8_t* data, size_t n, const uint8_t* tag) const;
    int64_t GetCipherStart() const { return mStart; }

    size_t Read(void* buffer, size_t size) override;
    size_t Write(const void* buffer, size_t size) override;

  private:
    const char* Password() const;
    KFbxCipher mCipher;
    int64_t mStart = -1;
};
