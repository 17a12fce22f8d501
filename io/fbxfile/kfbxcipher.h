#pragma once
// Password-based stream cipher of encrypted FBX files. The 160-byte block
// stored in the file holds the password-hashing salt, the stream nonce, random
// filler and a keyed check value that tells a wrong password before any content
// is decrypted. The key stream can be positioned at any byte, so patches and
// seeks work on encrypted content.
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"

class NVX_API KFbxCipher {
  public:
    static constexpr size_t kBlockSize = 160;
    ~KFbxCipher();

    // Fills `block` from the system's cryptographic random source and derives
    // the key from `password`; writes the check value into the block.
    bool Create(const char* password, uint8_t block[kBlockSize]);
    // Derives the key from `password` and the block read from a file; false
    // when the password does not match the block's check value.
    bool Open(const char* password, const uint8_t block[kBlockSize]);
    bool IsReady() const { return mReady; }
    void Reset();

    // XORs `n` bytes at `p` with the key stream at stream offset `offset`.
    void Apply(uint8_t* p, size_t n, uint64_t offset) const;

    // Keyed authenticator (32 bytes) of a byte sequence given in pieces, with a
    // key of its own derived from the cipher key.
    static constexpr size_t kTagSize = 32;
    class Authenticator {
      public:
        explicit Authenticator(const KFbxCipher& cipher);
        ~Authenticator();
        void Update(const uint8_t* p, size_t n);
        void Final(uint8_t tag[kTagSize]);

      private:
        alignas(64) unsigned char mState[512];
    };

  private:
    bool DeriveKey(const char* password, const uint8_t* salt);
    void Check(const uint8_t block[kBlockSize], uint8_t out[32]) const;
    uint8_t mKey[32] = {};
    uint8_t mNonce[24] = {};
    bool mReady = false;
};
