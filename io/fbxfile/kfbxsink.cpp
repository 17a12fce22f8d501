// Output buffer of KFbx and the number text shared by both encodings.
#include <charconv>

#include "io/fbxfile/kfbxinternal.h"

namespace {
constexpr size_t kSinkChunk = size_t(1) << 20;  // flushed to the file past this
}

bool KFbxBytes::Reserve(size_t n) {
    if (n <= cap) return true;
    size_t c = cap ? cap : 256;
    while (c < n) c = c > (SIZE_MAX / 2) ? n : c * 2;
    void* q = KRealloc(p, c);
    if (!q) return false;
    p = static_cast<uint8_t*>(q);
    cap = c;
    return true;
}

bool KFbxSink::OpenFile(const char* path, const char* mode, bool append) {
    Close();
    mFile = fopen(path, mode);
    if (!mFile) return false;
    mOpen = true;
    mFailed = false;
    mBase = 0;
    if (append) {
        if (fseek(mFile, 0, SEEK_END) != 0) mFailed = true;
        long end = ftell(mFile);
        mBase = end < 0 ? 0 : uint64_t(end);
    }
    mBuf.size = 0;
    mClean = 0;
    mCipher = nullptr;
    return mBuf.Reserve(kSinkChunk + 64) || (mFailed = true, true);
}

void KFbxSink::OpenMemory(KFbxBytes* reuse) {
    Close();
    if (reuse && reuse->p) {
        mBuf.Free();
        mBuf.p = reuse->p;
        mBuf.cap = reuse->cap;
        reuse->p = nullptr;
        reuse->size = reuse->cap = 0;
    }
    mOpen = true;
    mFailed = false;
    mBase = 0;
    mBuf.size = 0;
    mClean = 0;
    mCipher = nullptr;
}

void KFbxSink::WriteSlow(const void* data, size_t n) {
    if (!mOpen || mFailed) return;
    if (mFile && mBuf.size + n > kSinkChunk) {
        if (!Flush()) return;
        if (n > kSinkChunk) {  // large payloads go straight through
            KFbxBytes tmp;
            const uint8_t* src = static_cast<const uint8_t*>(data);
            if (mCipher && mBase + n > mCipherStart) {
                if (!tmp.Append(data, n)) {
                    mFailed = true;
                    return;
                }
                EncryptRange(tmp.p, mBase, n);
                src = tmp.p;
            }
            if (fwrite(src, 1, n, mFile) != n) mFailed = true;
            mBase += n;
            return;
        }
    }
    if (!mBuf.Append(data, n)) mFailed = true;
}

uint8_t* KFbxSink::ClaimSlow(size_t n) {
    if (!mOpen || mFailed) return nullptr;
    if (mFile && mBuf.size + n > kSinkChunk && !Flush()) return nullptr;
    if (mBuf.cap - mBuf.size < n && !mBuf.Reserve(mBuf.size + n)) {
        mFailed = true;
        return nullptr;
    }
    uint8_t* p = mBuf.p + mBuf.size;
    mBuf.size += n;
    return p;
}

void KFbxSink::EncryptRange(uint8_t* p, uint64_t pos, size_t n) const {
    if (!mCipher || pos + n <= mCipherStart) return;
    if (pos < mCipherStart) {
        size_t skip = size_t(mCipherStart - pos);
        p += skip;
        n -= skip;
        pos = mCipherStart;
    }
    mCipher->Apply(p, n, pos - mCipherStart);
}

void KFbxSink::Patch(uint64_t pos, const void* data, size_t n) {
    if (!mOpen || mFailed) return;
    uint64_t cleanEnd = mBase + mClean;
    if (pos >= mBase && pos + n <= Tell() && pos >= cleanEnd) {
        memcpy(mBuf.p + (pos - mBase), data, n);
        return;
    }
    uint8_t tmp[64];
    if (n > sizeof tmp) {
        mFailed = true;
        return;
    }
    memcpy(tmp, data, n);
    EncryptRange(tmp, pos, n);
    if (pos >= mBase && pos + n <= Tell()) {  // memory sink, already encrypted part
        memcpy(mBuf.p + (pos - mBase), tmp, n);
        return;
    }
    if (!mFile || fflush(mFile) != 0 || fseek(mFile, long(pos), SEEK_SET) != 0 ||
        fwrite(tmp, 1, n, mFile) != n || fseek(mFile, long(mBase), SEEK_SET) != 0)
        mFailed = true;
}

bool KFbxSink::Flush() {
    if (!mOpen || mFailed) return !mFailed;
    if (mClean < mBuf.size) EncryptRange(mBuf.p + mClean, mBase + mClean, mBuf.size - mClean);
    if (!mFile) {
        mClean = mBuf.size;
        return true;
    }
    if (mBuf.size && fwrite(mBuf.p, 1, mBuf.size, mFile) != mBuf.size) mFailed = true;
    mBase += mBuf.size;
    mBuf.size = 0;
    mClean = 0;
    return !mFailed;
}

bool KFbxSink::Close(KFbxBytes* out) {
    if (!mOpen) return true;
    bool ok = Flush();
    if (mFile) {
        if (fclose(mFile) != 0) ok = false;
        mFile = nullptr;
    } else if (out) {
        out->Free();
        out->p = mBuf.p;
        out->size = mBuf.size;
        out->cap = mBuf.cap;
        mBuf.p = nullptr;
        mBuf.size = mBuf.cap = 0;
    }
    mBuf.Free();
    mOpen = false;
    mCipher = nullptr;
    mClean = 0;
    mBase = 0;
    return ok && !mFailed;
}

namespace {
// "%.15g" layout of a value whose significant digits (at most 15, no
// trailing zeros) and decimal exponent are known. `digits` must be readable
// for 32 bytes; at most 32 bytes of `out` are written.
int LayoutG15(bool negative, const char* digits, int nd, int exp10, char* out) {
    char* o = out;
    *o = '-';
    o += negative ? 1 : 0;
    // Fixed-size copies (cheaper than exact ones) may write past the text.
    if (exp10 >= 0 && exp10 < 15) {
        int whole = exp10 + 1;
        memcpy(o, digits, 16);
        if (nd <= whole) {
            memcpy(o + nd, "00000000000000", 14);  // whole - nd <= 14
            return int(o + whole - out);
        }
        o[whole] = '.';
        memcpy(o + whole + 1, digits + whole, 15);  // at most 14 digits
        return int(o + nd + 1 - out);
    }
    if (exp10 < 0 && exp10 >= -4) {
        memcpy(o, "0.00000", 8);
        o += 1 - exp10;
        memcpy(o, digits, 16);
        return int(o + nd - out);
    }
    *o++ = digits[0];
    if (nd > 1) {
        *o++ = '.';
        memcpy(o, digits + 1, size_t(nd - 1));
        o += nd - 1;
    }
    *o++ = 'e';
    *o++ = exp10 < 0 ? '-' : '+';
    int e = exp10 < 0 ? -exp10 : exp10;
    if (e >= 100) *o++ = char('0' + e / 100);
    *o++ = char('0' + e / 10 % 10);
    *o++ = char('0' + e % 10);
    return int(o - out);
}

// The eight decimal digits of v < 10^8 as the bytes of the result, the first
// digit in the lowest byte (add '0' to every byte for the text): the halves,
// quarters and digits are split in parallel lanes of one register.
inline uint64_t Digits8(uint32_t v) {
    uint64_t x = (v / 10000) | (uint64_t(v % 10000) << 32);
    uint64_t hi = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // lane / 100
    x = hi | ((x - hi * 100) << 16);
    hi = ((x * 103) >> 10) & 0x000F000F000F000Full;  // lane / 10
    return hi | ((x - hi * 10) << 8);
}
constexpr uint64_t kZeroChars = 0x3030303030303030ull;

using KU128 = unsigned __int128;

inline void Store16(char* o, KU128 v) {
    uint64_t lo = uint64_t(v), hi = uint64_t(v >> 64);
    memcpy(o, &lo, 8);
    memcpy(o + 8, &hi, 8);
}

// LayoutG15 for the 15 digit characters held in `text` (first digit in the
// lowest byte, trailing zeros included), of which the first `nd` count. Works
// in registers; at most 32 bytes of `out` are written.
int LayoutG15Text(bool negative, KU128 text, int nd, int exp10, char* out) {
    char* o = out;
    *o = '-';
    o += negative ? 1 : 0;
    if (exp10 >= 0 && exp10 < 15) {
        int whole = exp10 + 1;
        Store16(o, text);
        if (nd <= whole) return int(o + whole - out);  // zeros up to the point
        o[whole] = '.';
        Store16(o + whole + 1, text >> (8 * whole));  // whole <= 14 here
        return int(o + nd + 1 - out);
    }
    if (exp10 < 0 && exp10 >= -4) {
        memcpy(o, "0.00000", 8);
        o += 1 - exp10;
        Store16(o, text);
        return int(o + nd - out);
    }
    char digits[32] = {};
    Store16(digits, text);
    return LayoutG15(negative, digits, nd, exp10, out);
}

// Powers of five up to 5^27, the largest that fits 64 bits.
struct Pow5Table {
    uint64_t p[28] = {};
    constexpr Pow5Table() {
        p[0] = 1;
        for (int i = 1; i < 28; ++i) p[i] = p[i - 1] * 5;
    }
};
constexpr Pow5Table kPow5;
constexpr uint64_t kTen14 = 100000000000000ull, kTen15 = 1000000000000000ull;

// "%.15g" from the exact value in integer arithmetic, for normal doubles from
// 1e-13 up to 1e15 (the common range): with v = m * 2^e, v * 10^k = m * 5^k /
// 2^(-k-e) is split into its integer part (the 15 digits) and a remainder that
// decides the rounding. Returns 0 outside that range and on exact ties.
int FormatG15Exact(double v, char* out) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    int biased = int(bits >> 52) & 0x7FF;
    if (biased == 0 || biased == 0x7FF) return 0;  // zero, subnormal, inf, nan
    uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int e = biased - 1075;
    int exp10 = ((biased - 1023) * 78913) >> 18;  // floor(log10(2^e2)): exp10 or one below
    for (int pass = 0; pass < 2; ++pass) {
        int k = 14 - exp10;
        int shift = -(k + e);
        if (k < 0 || k > 27 || shift <= 0 || shift >= 116) return 0;
        KU128 scaled = KU128(m) * kPow5.p[k];
        uint64_t q = uint64_t(scaled >> shift);
        if (q >= kTen15) {  // the estimate was one decade low
            ++exp10;
            continue;
        }
        unsigned __int128 rest = scaled - (static_cast<unsigned __int128>(q) << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest == half) return 0;  // an exact tie: left to the general path
        if (rest > half && ++q == kTen15) {
            q = kTen14;
            ++exp10;
        }
        // q has 15 digits: the first of the 16 of hiDigits:loDigits is a zero.
        uint64_t hiDigits = Digits8(uint32_t(q / 100000000)),
                 loDigits = Digits8(uint32_t(q % 100000000));
        int zeros = loDigits ? __builtin_clzll(loDigits) / 8 : 8 + __builtin_clzll(hiDigits) / 8;
        KU128 text = (KU128(loDigits + kZeroChars) << 56) | ((hiDigits + kZeroChars) >> 8);
        return LayoutG15Text((bits >> 63) != 0, text, 15 - zeros, exp10, out);
    }
    return 0;
}
}  // namespace

int KFbxFormatDouble(double v, char* out) {
    if (int n = FormatG15Exact(v, out)) return n;
    // Start from the shortest digits that read back as v (fast). For a normal
    // double they lie within 0.111 units of the 15th significant digit of the
    // exact value, so rounding them to 15 digits gives "%.15g"'s digits except
    // when their tail is close to one half; then, and for subnormals, infinities
    // and NaN, the exact path (specified to match printf) is taken. The digits
    // are then laid out as %g does.
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const char* end = r.ptr;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    char digits[32] = {};
    int nd = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        if (*p < '0' || *p > '9' || nd == 17) {  // inf or nan
            nd = 99;
            break;
        }
        digits[nd++] = *p;
    }
    // Subnormal values carry fewer bits, so their shortest digits can be far
    // from the exact value: they take the exact path too.
    bool normal = v == 0.0 || v >= 2.2250738585072014e-308 || v <= -2.2250738585072014e-308;
    if (normal && nd >= 1 && nd <= 17 && p < end && *p == 'e') {
        int exp10 = 0;
        std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
        if (nd > 15) {
            // Round the 16th and 17th digits away. The shortest digits are
            // within 0.111 units of the 15th digit of the exact value, so the
            // rounding agrees with the exact one unless the tail lies within
            // that distance of one half; those go the exact way.
            int tail = (digits[15] - '0') * 10 + (nd > 16 ? digits[16] - '0' : 0);
            if (tail >= 39 && tail <= 61) nd = 99;
            if (nd != 99) {
                nd = 15;
                if (tail > 50) {
                    int k = 14;
                    while (k >= 0 && digits[k] == '9') digits[k--] = '0';
                    if (k >= 0) {
                        ++digits[k];
                    } else {  // 999... rounds up to 1000...
                        digits[0] = '1';
                        ++exp10;
                    }
                }
                while (nd > 1 && digits[nd - 1] == '0') --nd;
            }
        }
        if (nd <= 15) return LayoutG15(negative, digits, nd, exp10, out);
    }
    auto g = std::to_chars(out, out + 32, v, std::chars_format::general, 15);
    return int(g.ptr - out);
}

int KFbxFormatInt(int64_t v, char* out) {
    if (v > -100000000 && v < 100000000) {  // the common short case
        char* o = out;
        if (v < 0) *o++ = '-';
        uint32_t u = uint32_t(v < 0 ? -v : v);
        int nd = 1 + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) +
                 (u >= 1000000) + (u >= 10000000);
        uint64_t text = (Digits8(u) + kZeroChars) >> (8 * (8 - nd));
        memcpy(o, &text, 8);  // the text and zero bytes after it
        return int(o - out) + nd;
    }
    auto r = std::to_chars(out, out + 24, v);
    return int(r.ptr - out);
}
