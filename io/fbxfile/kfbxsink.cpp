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
// trailing zeros) and decimal exponent are known.
int LayoutG15(bool negative, const char* digits, int nd, int exp10, char* out) {
    char* o = out;
    if (negative) *o++ = '-';
    if (exp10 >= -4 && exp10 < 15) {
        if (exp10 >= 0) {
            for (int i = 0; i <= exp10; ++i) *o++ = i < nd ? digits[i] : '0';
            if (nd > exp10 + 1) {
                *o++ = '.';
                for (int i = exp10 + 1; i < nd; ++i) *o++ = digits[i];
            }
        } else {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -exp10 - 1; ++i) *o++ = '0';
            for (int i = 0; i < nd; ++i) *o++ = digits[i];
        }
    } else {
        *o++ = digits[0];
        if (nd > 1) {
            *o++ = '.';
            for (int i = 1; i < nd; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exp10 < 0 ? '-' : '+';
        int e = exp10 < 0 ? -exp10 : exp10;
        if (e >= 100) *o++ = char('0' + e / 100);
        *o++ = char('0' + e / 10 % 10);
        *o++ = char('0' + e % 10);
    }
    return int(o - out);
}
}  // namespace

int KFbxFormatDouble(double v, char* out) {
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
    char digits[24];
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
    auto r = std::to_chars(out, out + 24, v);
    return int(r.ptr - out);
}
