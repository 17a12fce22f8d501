/*
 * KError keeps a borrowed table of code texts, the last code and a detail text. SetDetail is the
 * one place that picks the detail's storage, inline for short texts and KMalloc memory for long
 * ones; the setters and copying all go through it.
 */
#include "base/kerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/kalloc.h"

KError::KError(const char* const* texts, int count) : mTexts(texts), mCount(count) {}

KError::~KError() {
    KFree(mHeap);
}

// The default member initializers run first, so mHeap is null when operator= reaches SetDetail and
// frees it.
KError::KError(const KError& other) : mTexts(other.mTexts), mCount(other.mCount) {
    *this = other;
}

KError& KError::operator=(const KError& other) {
    if (this == &other) return *this;
    mTexts = other.mTexts;
    mCount = other.mCount;
    mLast = other.mLast;
    SetDetail(other.GetLastErrorDetail());
    return *this;
}

const char* KError::GetErrorString(int code) const {
    return (code >= 0 && code < mCount) ? mTexts[code] : "";
}

// Keeps a copy of `text`: inline when short, else in memory of its own (cut
// to the inline size when that memory cannot be had).
void KError::SetDetail(const char* text) {
    size_t n = strlen(text);
    KFree(mHeap);
    mHeap = nullptr;
    // A 63-character text fits inline; 64 or more goes to its own memory, and when that fails it
    // is cut to 63.
    if (n >= kInlineSize) {
        mHeap = static_cast<char*>(KMalloc(n + 1));
        if (mHeap) {
            memcpy(mHeap, text, n + 1);
            return;
        }
        n = kInlineSize - 1;
    }
    memcpy(mInline, text, n);
    mInline[n] = 0;
}

void KError::SetLastError(int code, const char* detailFormat, ...) {
    mLast = code;
    // Zero-filled, so a null format leaves an empty detail.
    char text[kDetailSize] = {};
    if (detailFormat) {
        va_list ap;
        va_start(ap, detailFormat);
        vsnprintf(text, sizeof text, detailFormat, ap);
        va_end(ap);
    }
    SetDetail(text);
}

void KError::ClearLastError() {
    mLast = -1;
    SetDetail("");
}
