/*
 * Derives a 32-byte key from a password with Argon2id and uses it for XChaCha20 encryption that
 * can start at any byte offset. Create fills a fresh 160-byte block and writes a keyed hash of it
 * into the block's last 32 bytes. Open recomputes that hash to reject a wrong password before
 * anything is decrypted. Apply does nothing until Create or Open succeeds. Authenticator hashes
 * data given in pieces under a second key derived from the cipher key.
 */
#include "io/fbxfile/kfbxcipher.h"

#include <sodium.h>

#include <cstring>

namespace {
constexpr size_t kSaltAt = 0;
constexpr size_t kNonceAt = kSaltAt + crypto_pwhash_SALTBYTES;
// The salt and nonce lead the block and the check value fills its last 32 bytes; the bytes between
// them stay random filler.
constexpr size_t kCheckAt = KFbxCipher::kBlockSize - 32;
static_assert(kNonceAt + crypto_stream_xchacha20_NONCEBYTES <= kCheckAt);

}  // namespace

KFbxCipher::~KFbxCipher() {
    Reset();
}

void KFbxCipher::Reset() {
    sodium_memzero(mKey, sizeof mKey);
    mReady = false;
}

bool KFbxCipher::DeriveKey(const char* password, const uint8_t* salt) {
    // Cleared first, so a failed derivation leaves the cipher not ready and without the previous
    // key.
    Reset();
    if (sodium_init() < 0 || !password) return false;
    if (crypto_pwhash(mKey, sizeof mKey, password, strlen(password), salt,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    return true;
}

void KFbxCipher::Check(const uint8_t block[kBlockSize], uint8_t out[32]) const {
    // The hash covers salt, nonce and filler, so a change to any of them, or to the password,
    // changes the check value.
    crypto_generichash(out, 32, block, kCheckAt, mKey, sizeof mKey);
}

bool KFbxCipher::Create(const char* password, uint8_t block[kBlockSize]) {
    if (sodium_init() < 0) return false;
    // The check slot is filled with random bytes too, but Check overwrites it below.
    randombytes_buf(block, kBlockSize);
    if (!DeriveKey(password, block + kSaltAt)) return false;
    memcpy(mNonce, block + kNonceAt, sizeof mNonce);
    Check(block, block + kCheckAt);
    mReady = true;
    return true;
}

bool KFbxCipher::Open(const char* password, const uint8_t block[kBlockSize]) {
    if (!DeriveKey(password, block + kSaltAt)) return false;
    uint8_t check[32];
    Check(block, check);
    // The comparison takes constant time; on a mismatch the derived key is wiped.
    if (sodium_memcmp(check, block + kCheckAt, 32) != 0) {
        Reset();
        return false;
    }
    memcpy(mNonce, block + kNonceAt, sizeof mNonce);
    mReady = true;
    return true;
}

void KFbxCipher::Apply(uint8_t* p, size_t n, uint64_t offset) const {
    // Encryption and decryption are the same XOR, so one call serves both; before Create or Open
    // succeeds the bytes are left unchanged.
    if (!mReady || n == 0) return;
    // Key stream blocks are 64 bytes. For offset 100 and n 50: counter is 1 and skip is 36, the
    // first 28 bytes use key stream bytes 36..63 of block 1, and the other 22 start at block 2.
    uint64_t counter = offset / 64;
    size_t skip = offset % 64;
    if (skip) {  // partial first block of the key stream
        uint8_t ks[64] = {};
        crypto_stream_xchacha20_xor_ic(ks, ks, 64, mNonce, counter, mKey);
        size_t k = 64 - skip < n ? 64 - skip : n;
        for (size_t i = 0; i < k; ++i) p[i] ^= ks[skip + i];
        p += k;
        n -= k;
        ++counter;
    }
    if (n) crypto_stream_xchacha20_xor_ic(p, p, n, mNonce, counter, mKey);
}

KFbxCipher::Authenticator::Authenticator(const KFbxCipher& cipher) {
    static_assert(sizeof(crypto_generichash_state) <= sizeof mState);
    uint8_t macKey[32];
    static const char kContext[] = "fbx-authenticator";
    // Hashing a fixed context under the cipher key gives the tag a key separate from the stream
    // key.
    crypto_generichash(macKey, sizeof macKey, reinterpret_cast<const uint8_t*>(kContext),
                       sizeof kContext - 1, cipher.mKey, sizeof cipher.mKey);
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(mState), macKey,
                            sizeof macKey, kTagSize);
    sodium_memzero(macKey, sizeof macKey);
}

KFbxCipher::Authenticator::~Authenticator() {
    sodium_memzero(mState, sizeof mState);
}

void KFbxCipher::Authenticator::Update(const uint8_t* p, size_t n) {
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(mState), p, n);
}

void KFbxCipher::Authenticator::Final(uint8_t tag[kTagSize]) {
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(mState), tag, kTagSize);
}
