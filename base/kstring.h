#pragma once
// KString: the toolkit's 8-bit text.
//
// Text shorter than 63 characters lives in a 64-byte buffer inside the object;
// longer text lives in a heap block of exactly length + 1 bytes (from KMalloc).
// Growth is exact: an append that does not fit reallocates to the new length.
//
// A string is either valid or invalid. A null text, a negative length or a
// failed allocation makes it invalid; the invalid state then propagates
// (appends are ignored, concatenations and sub-strings of it are invalid)
// instead of raising errors. An invalid string reads as "" with length 0.
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/kexport.h"

class NVX_API KString {
  public:
    static constexpr int kInlineSize = 64;

    KString();                                 // the empty string
    KString(const char* text);                 // null: invalid
    KString(const char* text, int maxLength);  // at most maxLength characters; < 0: invalid
    KString(char c, int count);                // c repeated; count < 1: empty
    explicit KString(int value);               // "%d"
    explicit KString(double value);            // "%f"
    KString(const KString& other);             // an invalid source gives an invalid copy
    KString(KString&& other) noexcept;
    ~KString();

    KString& operator=(const KString& other);
    KString& operator=(KString&& other) noexcept;
    KString& operator=(const char* text);

    // printf-style formatting into a new string of exactly the needed size.
    static KString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static KString FormatV(const char* format, va_list args);

    bool IsValid() const;
    void Invalidate();  // frees the buffer and enters the invalid state
    bool IsEmpty() const { return mLength == 0; }
    void Clear();  // back to the (valid) empty string

    int GetLen() const { return mLength; }
    int GetCapacity() const { return mCapacity; }
    const char* Buffer() const { return mData; }
    operator const char*() const { return mData; }

    // An index below the length yields that character; any other index yields
    // a scratch character holding NUL (writes to it are discarded).
    char& operator[](int index);
    char operator[](int index) const;

    KString& Append(const KString& text);
    KString& Append(const char* text);  // null appends nothing
    KString& Append(const char* data, int count);
    KString& Append(char c);
    KString& Append(int value);  // "%d"
    KString& operator+=(const KString& text) { return Append(text); }
    KString& operator+=(const char* text) { return Append(text); }
    KString& operator+=(char c) { return Append(c); }
    KString& operator+=(int value) { return Append(value); }

    // Byte-wise unsigned comparison: -1, 0 or 1. A null text counts as "".
    int Compare(const char* text) const;
    int Compare(const KString& text) const { return Compare(text.mData); }
    // Comparison after upper-casing both sides byte by byte.
    int CompareNoCase(const char* text) const;
    int CompareNoCase(const KString& text) const { return CompareNoCase(text.mData); }

    KString Upper() const;
    KString Lower() const;

    // Index of c at or after start (start is clamped to 0..length); -1 if absent.
    int Find(char c, int start = 0) const;
    // Index of text at or after start; a null text yields 0, absence -1.
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char c) const;
    // Index of the first character at or after start that is one of set; -1 if none.
    int FindOneOf(const char* set, int start = 0) const;

    // Sub-strings. A start beyond the length (or negative), a negative count or
    // an invalid source gives an invalid result; the count is clamped to the end.
    KString Mid(int start, int count) const;
    KString Mid(int start) const;  // the tail from start
    KString Left(int count) const;
    KString Right(int count) const;

    // In-place trims of isspace characters. Trim mode 0: trailing only,
    // 1: leading only, anything else: both.
    KString& TrimLeft();
    KString& TrimRight();
    KString& Trim(int mode = 2);

    // Replaces the first occurrence of find at or after start by replace.
    // Returns false (string unchanged) when find is null or empty, absent, or
    // found at index 4096 or beyond.
    bool ReplaceFirst(const char* find, const char* replace, int start = 0);

    // Tokens are the runs between delimiter characters; empty runs do not count.
    int GetTokenCount(const char* delimiters) const;
    KString GetToken(int index, const char* delimiters) const;  // out of range: ""

  private:
    // Replaces the content by a[0..na) followed by b[0..nb); either source may
    // lie in this string's own buffer. Failure leaves the string invalid.
    bool Assign(const char* a, int na, const char* b = nullptr, int nb = 0);
    void ReleaseHeap();
    bool IsHeap() const;
    bool OverlapsInline(const char* p, int n) const;

    char* mData;
    int mLength = 0;
    int mCapacity = 0;
    char mInline[kInlineSize];
};

NVX_API bool operator==(const KString& a, const KString& b);
NVX_API bool operator==(const KString& a, const char* b);
NVX_API bool operator<(const KString& a, const KString& b);

// Concatenation; the result is invalid when either operand is (a null text is invalid).
NVX_API KString operator+(const KString& a, const KString& b);
NVX_API KString operator+(const KString& a, const char* b);
NVX_API KString operator+(const char* a, const KString& b);
NVX_API KString operator+(const KString& a, char b);
NVX_API KString operator+(const KString& a, int b);

// Hash of the characters (for unordered containers).
template <>
struct std::hash<KString> {
    size_t operator()(const KString& s) const noexcept {
        return std::hash<std::string_view>()(
            std::string_view(s.Buffer(), static_cast<size_t>(s.GetLen())));
    }
};
