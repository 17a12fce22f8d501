/*
 * Implements a string whose data pointer refers to one of four places: the shared empty buffer, a
 * distinct invalid marker, an inline buffer inside the object, or a KMalloc block. Invalidity
 * spreads: most operations on an invalid string change nothing or give an invalid result, and a
 * failed allocation leaves an invalid string. Assign is the single writer of new content. It
 * builds the new buffer before freeing the old one, which lets callers pass pieces of the string
 * itself. Lengths are ints, always one below INT_MAX or less, so the terminator fits.
 */
#include "base/kstring.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/kalloc.h"

namespace {

// The shared empty string and the invalid marker: two distinct addresses, both
// reading as "". Nothing ever writes through them (their length is 0).
char sEmpty[1] = {0};
// Two separate arrays, so that IsValid can tell an invalid string from an empty one by address
// alone.
char sInvalid[1] = {0};
// Target of out-of-range indexed access.
thread_local char sScratch = 0;

// ReplaceFirst ignores matches that start at this offset or later.
constexpr int kReplaceLimit = 4096;

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool IsDelimiter(char c, const char* delimiters) {
    return delimiters && c != 0 && std::strchr(delimiters, c) != nullptr;
}

}  // namespace

KString::KString() : mData(sEmpty) {}

KString::KString(const char* text) : mData(sEmpty) {
    if (!text) {
        Invalidate();
        return;
    }
    size_t n = std::strlen(text);
    if (n > INT_MAX - 1) {
        Invalidate();
        return;
    }
    Assign(text, static_cast<int>(n));
}

KString::KString(const char* text, int maxLength) : mData(sEmpty) {
    if (!text || maxLength < 0) {
        Invalidate();
        return;
    }
    // strnlen stops at the first NUL or at maxLength, so "abc" with 10 gives length 3.
    Assign(text, static_cast<int>(strnlen(text, static_cast<size_t>(maxLength))));
}

KString::KString(char c, int count) : mData(sEmpty) {
    if (count < 1) return;
    // Assign with a null source only reserves count bytes and the terminator; memset then fills
    // them.
    if (Assign(nullptr, count)) std::memset(mData, c, static_cast<size_t>(count));
}

KString::KString(int value) : mData(sEmpty) {
    char text[16];
    // 16 bytes hold the longest int text, "-2147483648", and its terminator.
    int n = std::snprintf(text, sizeof text, "%d", value);
    Assign(text, n);
}

// "%f" writes six decimals, so 1.5 becomes "1.500000".
KString::KString(double value) : mData(sEmpty) {
    *this = Format("%f", value);
}

KString::KString(const KString& other) : mData(sEmpty) {
    if (!other.IsValid())
        Invalidate();
    else
        Assign(other.mData, other.mLength);
}

KString::KString(KString&& other) noexcept : mData(sEmpty) {
    *this = std::move(other);
}

KString::~KString() {
    ReleaseHeap();
}

KString& KString::operator=(const KString& other) {
    if (this == &other) return *this;
    if (!other.IsValid())
        Invalidate();
    else
        Assign(other.mData, other.mLength);
    return *this;
}

KString& KString::operator=(KString&& other) noexcept {
    if (this == &other) return *this;
    // Only a heap buffer can be taken over; inline bytes live inside the other object.
    if (other.IsHeap()) {
        ReleaseHeap();
        mData = other.mData;
        mLength = other.mLength;
        mCapacity = other.mCapacity;
        // The source is left as a valid empty string.
        other.mData = sEmpty;
        other.mLength = other.mCapacity = 0;
    } else if (!other.IsValid()) {
        Invalidate();
    } else {
        Assign(other.mData, other.mLength);  // inline or shared empty: no allocation
    }
    return *this;
}

KString& KString::operator=(const char* text) {
    if (!text) {
        Invalidate();
        return *this;
    }
    size_t n = std::strlen(text);
    if (n > INT_MAX - 1)
        Invalidate();
    else
        Assign(text, static_cast<int>(n));
    return *this;
}

KString KString::FormatV(const char* format, va_list args) {
    KString result;
    if (!format) {
        result.Invalidate();
        return result;
    }
    va_list copy;
    va_copy(copy, args);
    // The first call only measures the length. It works on a copy because a va_list can be
    // traversed only once.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0 || !result.Assign(nullptr, n)) {
        result.Invalidate();
        return result;
    }
    // n + 1 leaves room for the terminator that vsnprintf writes.
    std::vsnprintf(result.mData, static_cast<size_t>(n) + 1, format, args);
    return result;
}

KString KString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    KString result = FormatV(format, args);
    va_end(args);
    return result;
}

bool KString::IsValid() const {
    return mData != sInvalid;
}

bool KString::OverlapsInline(const char* p, int n) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(mInline);
    // True when the range [p, p + n) overlaps the inline buffer.
    return p && n > 0 && at < begin + kInlineSize && at + static_cast<uintptr_t>(n) > begin;
}

bool KString::IsHeap() const {
    // A heap buffer is one that points at none of the three fixed places.
    return mData != sEmpty && mData != sInvalid && mData != mInline;
}

void KString::ReleaseHeap() {
    if (IsHeap()) KFree(mData);
    mData = sEmpty;
    mLength = mCapacity = 0;
}

void KString::Invalidate() {
    ReleaseHeap();
    mData = sInvalid;
}

void KString::Clear() {
    ReleaseHeap();
}

bool KString::Assign(const char* a, int na, const char* b, int nb) {
    // Checks for overflow without computing the sum: na + nb plus the terminator must fit in an
    // int.
    if (na < 0 || nb < 0 || na > INT_MAX - 1 - nb) {
        Invalidate();
        return false;
    }
    const int n = na + nb;
    // The old buffer is detached but freed only once the new content is in
    // place, so either source may point into it.
    char* old = IsHeap() ? mData : nullptr;
    char* target;
    char staging[kInlineSize];
    // If a source lies in mInline, writing straight into mInline could overwrite it before it is
    // copied. The bytes are therefore assembled in staging first.
    if (n + 1 < kInlineSize) {
        target = OverlapsInline(a, na) || OverlapsInline(b, nb) ? staging : mInline;
    } else {
        target = static_cast<char*>(KMalloc(static_cast<size_t>(n) + 1));
        if (!target) {
            Invalidate();
            return false;
        }
    }
    if (a && na) std::memcpy(target, a, static_cast<size_t>(na));
    if (b && nb) std::memcpy(target + na, b, static_cast<size_t>(nb));
    target[n] = 0;
    if (target == staging) {  // a source lay in mInline
        std::memcpy(mInline, staging, static_cast<size_t>(n) + 1);
        target = mInline;
    }
    mData = target;
    mLength = mCapacity = n;
    if (old) KFree(old);
    return true;
}

char& KString::operator[](int index) {
    // Out-of-range writes land in sScratch, and out-of-range reads give 0.
    if (index >= 0 && index < mLength) return mData[index];
    sScratch = 0;
    return sScratch;
}

char KString::operator[](int index) const {
    return index >= 0 && index < mLength ? mData[index] : 0;
}

KString& KString::Append(const char* data, int count) {
    // An invalid string stays invalid, and a zero count does nothing, even when data is null.
    if (!IsValid() || count == 0) return *this;
    if (!data || count < 0) {
        Invalidate();
        return *this;
    }
    // memmove, because data may point into this string's own buffer.
    if (count <= mCapacity - mLength) {
        std::memmove(mData + mLength, data, static_cast<size_t>(count));
        mLength += count;
        mData[mLength] = 0;
        return *this;
    }
    // Otherwise the content is rebuilt with the old bytes as the first source. Assign frees the
    // old buffer only after copying.
    Assign(mData, mLength, data, count);
    return *this;
}

KString& KString::Append(const KString& text) {
    if (!text.IsValid()) return *this;
    return Append(text.mData, text.mLength);
}

KString& KString::Append(const char* text) {
    if (!text) return *this;
    size_t n = std::strlen(text);
    if (n > INT_MAX - 1) {
        Invalidate();
        return *this;
    }
    return Append(text, static_cast<int>(n));
}

KString& KString::Append(char c) {
    return Append(&c, 1);
}

KString& KString::Append(int value) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", value);
    return Append(text, n);
}

int KString::Compare(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(mData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*a && *a == *b) ++a, ++b;
    return Sign(int(*a) - int(*b));
}

int KString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(mData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++a, ++b) {
        // The toupper comparison makes "box" and "BOX" equal; KRenamingTable::Find relies on this
        // when ignoring case.
        int ca = std::toupper(*a), cb = std::toupper(*b);
        if (ca != cb || ca == 0) return Sign(ca - cb);
    }
}

KString KString::Upper() const {
    // The copy keeps the source's validity. An invalid copy has length 0, so the loop does not
    // run.
    KString result(*this);
    for (int i = 0; i < result.mLength; ++i)
        result.mData[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mData[i])));
    return result;
}

KString KString::Lower() const {
    KString result(*this);
    for (int i = 0; i < result.mLength; ++i)
        result.mData[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mData[i])));
    return result;
}

int KString::Find(char c, int start) const {
    if (start < 0) start = 0;
    if (start >= mLength) return -1;
    const void* hit = std::memchr(mData + start, c, static_cast<size_t>(mLength - start));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - mData) : -1;
}

int KString::Find(const char* text, int start) const {
    // A null text counts as found at 0.
    if (!text) return 0;
    if (start < 0) start = 0;
    // A start equal to the length is allowed, so an empty text is found at the end.
    if (start > mLength) return -1;
    size_t pos = std::string_view(mData, static_cast<size_t>(mLength)).find(text, start);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int KString::ReverseFind(char c) const {
    for (int i = mLength - 1; i >= 0; --i)
        if (mData[i] == c) return i;
    return -1;
}

int KString::FindOneOf(const char* set, int start) const {
    if (!set) return -1;
    for (int i = start < 0 ? 0 : start; i < mLength; ++i)
        if (mData[i] != 0 && std::strchr(set, mData[i])) return i;
    return -1;
}

KString KString::Mid(int start, int count) const {
    KString result;
    if (!IsValid() || start < 0 || start > mLength || count < 0) {
        result.Invalidate();
        return result;
    }
    // The count is clamped to the end: "abcdef".Mid(4, 10) gives "ef". Mid(start) passes the
    // length and relies on this clamp.
    if (count > mLength - start) count = mLength - start;
    result.Assign(mData + start, count);
    return result;
}

KString KString::Mid(int start) const {
    return Mid(start, mLength);
}

KString KString::Left(int count) const {
    return Mid(0, count);
}

KString KString::Right(int count) const {
    if (count < 0) return Mid(mLength + 1, 0);  // invalid, like a negative count
    // Right(2) of "abcde" is Mid(3, 2), giving "de"; Right(9) gives the whole string.
    return Mid(count > mLength ? 0 : mLength - count, count);
}

KString& KString::TrimLeft() {
    int i = 0;
    while (i < mLength && std::isspace(static_cast<unsigned char>(mData[i]))) ++i;
    // The source lies inside this string's own buffer; Assign copies it before freeing or
    // overwriting anything.
    if (i > 0) Assign(mData + i, mLength - i);
    return *this;
}

KString& KString::TrimRight() {
    int n = mLength;
    while (n > 0 && std::isspace(static_cast<unsigned char>(mData[n - 1]))) --n;
    if (n < mLength) Assign(mData, n);
    return *this;
}

KString& KString::Trim(int mode) {
    // Mode 0 trims only the right, mode 1 only the left, and any other mode both sides.
    if (mode != 1) TrimRight();
    if (mode != 0) TrimLeft();
    return *this;
}

bool KString::ReplaceFirst(const char* find, const char* replace, int start) {
    if (!IsValid() || !find || !*find) return false;
    const int at = Find(find, start);
    if (at < 0 || at >= kReplaceLimit) return false;
    // The tail is copied before Assign rewrites the buffer. For "a.b.c" with "." and "-", at is 1
    // and the tail is "b.c". The prefix becomes "a-", and appending gives "a-b.c".
    const KString tail = Mid(at + static_cast<int>(std::strlen(find)));
    if (!Assign(mData, at, replace, replace ? static_cast<int>(std::strlen(replace)) : 0))
        return false;
    Append(tail);
    return IsValid();
}

int KString::GetTokenCount(const char* delimiters) const {
    int count = 0;
    for (int i = 0; i < mLength;) {
        while (i < mLength && IsDelimiter(mData[i], delimiters)) ++i;
        if (i == mLength) break;
        ++count;
        while (i < mLength && !IsDelimiter(mData[i], delimiters)) ++i;
    }
    return count;
}

KString KString::GetToken(int index, const char* delimiters) const {
    if (index < 0) return KString();
    for (int i = 0, token = 0; i < mLength; ++token) {
        while (i < mLength && IsDelimiter(mData[i], delimiters)) ++i;
        if (i == mLength) break;
        const int begin = i;
        while (i < mLength && !IsDelimiter(mData[i], delimiters)) ++i;
        // GetToken(1) of ",a,,b" returns "b". An index past the last token gives an empty valid
        // string.
        if (token == index) return Mid(begin, i - begin);
    }
    return KString();
}

bool operator==(const KString& a, const KString& b) {
    return a.Compare(b) == 0;
}
bool operator==(const KString& a, const char* b) {
    return a.Compare(b) == 0;
}
bool operator<(const KString& a, const KString& b) {
    return a.Compare(b) < 0;
}

KString operator+(const KString& a, const KString& b) {
    KString result(a);
    // An invalid b makes the result invalid; an invalid a stays invalid through the copy.
    if (!b.IsValid())
        result.Invalidate();
    else
        result.Append(b);
    return result;
}

KString operator+(const KString& a, const char* b) {
    KString result(a);
    if (!b)
        result.Invalidate();
    else
        result.Append(b);
    return result;
}

KString operator+(const char* a, const KString& b) {
    return KString(a) + b;
}

KString operator+(const KString& a, char b) {
    return KString(a).Append(b);
}

KString operator+(const KString& a, int b) {
    return KString(a).Append(b);
}
