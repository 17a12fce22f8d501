#pragma once
// vx_STRING, the host's UTF-16 string value. On the host platform it comes from
// the host's core library; this is our own implementation of it, linked into
// both the module and the stand-in host.
//
// It never throws: when memory runs out an operation leaves the string empty.
// 8-bit text is UTF-8: it is decoded into UTF-16 (characters beyond the basic
// plane as surrogate pairs) and encoded back by Get, so UTF-8 text survives the
// round trip unchanged. Bytes that do not form valid UTF-8 (older files wrote
// names in a Windows code page) are read as Latin-1, one character per byte,
// so such names still show; Get writes them back as UTF-8.
#include <cstddef>
#include <cstdint>

class vx_STRING {
  public:
    vx_STRING() = default;
    explicit vx_STRING(const char* text) { Set(text); }
    explicit vx_STRING(const char16_t* text) { Set(text); }
    vx_STRING(const vx_STRING& other) { Set(other.GetBuffer()); }
    vx_STRING(vx_STRING&& other) noexcept;
    vx_STRING& operator=(const vx_STRING& other);
    vx_STRING& operator=(vx_STRING&& other) noexcept;
    ~vx_STRING();

    // Replace the contents; a null text makes the string empty.
    void Set(const char* text);
    void Set(const char16_t* text);
    // Append; a null text appends nothing.
    void Add(const char* text);
    void Add(const char16_t* text);
    void Add(const vx_STRING& other) { Add(other.GetBuffer()); }

    // Encodes as UTF-8 into `buffer` of `size` bytes, always NUL-terminated when
    // size > 0, truncating at a character boundary what does not fit. A lone
    // surrogate becomes U+FFFD. Returns the number of bytes written before the NUL.
    uint32_t Get(char* buffer, uint32_t size) const;
    // The NUL-terminated UTF-16 text; never null.
    const char16_t* GetBuffer() const { return data_ != nullptr ? data_ : u""; }
    uint32_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }

    // Compares ignoring the case of ASCII letters: <0, 0 or >0. Null compares as empty.
    int CompareNoCase(const char16_t* other) const;
    int CompareNoCase(const vx_STRING& other) const { return CompareNoCase(other.GetBuffer()); }

  private:
    // Makes room for `length` units (plus the NUL) keeping the first `keep` units.
    bool Reserve(size_t length, size_t keep);
    void Clear();
    bool Overlaps(const char16_t* text) const;

    char16_t* data_ = nullptr;
    uint32_t length_ = 0;
};
