#include "base/kerror.h"

#include <cstdarg>
#include <cstdio>

KError::KError(const char* const* texts, int count) : mTexts(texts), mCount(count) {}

const char* KError::GetErrorString(int code) const {
    return (code >= 0 && code < mCount) ? mTexts[code] : "";
}

void KError::SetLastError(int code, const char* detailFormat, ...) {
    mLast = code;
    mDetail[0] = 0;
    if (!detailFormat) return;
    va_list ap;
    va_start(ap, detailFormat);
    vsnprintf(mDetail, sizeof mDetail, detailFormat, ap);
    va_end(ap);
}

void KError::ClearLastError() {
    mLast = -1;
    mDetail[0] = 0;
}
