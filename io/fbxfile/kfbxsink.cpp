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

void KFbxSink::OpenMemory() {
    Close();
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

int KFbxFormatDouble(double v, char* out) {
    // to_chars with a precision formats exactly as printf's "%.15g".
    auto r = std::to_chars(out, out + 32, v, std::chars_format::general, 15);
    return int(r.ptr - out);
}

int KFbxFormatInt(int64_t v, char* out) {
    auto r = std::to_chars(out, out + 24, v);
    return int(r.ptr - out);
}
