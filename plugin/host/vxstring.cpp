#include "plugin/host/vxstring.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Longest string a vx_STRING holds, in UTF-16 units.
constexpr size_t kMaxLength = 0x3FFFFFFF;

size_t Length8(const char* text) {
    return text != nullptr ? std::strlen(text) : 0;
}

size_t Length16(const char16_t* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

char16_t FoldCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

}  // namespace

vx_STRING::vx_STRING(vx_STRING&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

vx_STRING& vx_STRING::operator=(const vx_STRING& other) {
    if (this != &other) Set(other.GetBuffer());
    return *this;
}

vx_STRING& vx_STRING::operator=(vx_STRING&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

vx_STRING::~vx_STRING() {
    Clear();
}

void vx_STRING::Clear() {
    std::free(data_);
    data_ = nullptr;
    length_ = 0;
}

bool vx_STRING::Overlaps(const char16_t* text) const {
    std::less_equal<const char16_t*> le;
    return data_ != nullptr && le(data_, text) && le(text, data_ + length_);
}

bool vx_STRING::Reserve(size_t length, size_t keep) {
    if (length > kMaxLength) {
        Clear();
        return false;
    }
    auto* grown = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (grown == nullptr) {
        Clear();
        return false;
    }
    if (keep > 0) std::memcpy(grown, data_, keep * sizeof(char16_t));
    std::free(data_);
    data_ = grown;
    return true;
}

void vx_STRING::Set(const char* text) {
    Clear();
    Add(text);
}

void vx_STRING::Set(const char16_t* text) {
    vx_STRING copy;
    copy.Add(text);
    *this = std::move(copy);
}

void vx_STRING::Add(const char* text) {
    const size_t extra = Length8(text);
    if (extra == 0) return;
    const size_t old = length_;
    if (!Reserve(old + extra, old)) return;
    for (size_t i = 0; i < extra; ++i) data_[old + i] = static_cast<unsigned char>(text[i]);
    length_ = static_cast<uint32_t>(old + extra);
    data_[length_] = 0;
}

void vx_STRING::Add(const char16_t* text) {
    const size_t extra = Length16(text);
    if (extra == 0) return;
    if (Overlaps(text)) {  // appending (part of) itself
        const vx_STRING copy(text);
        Add(copy.GetBuffer());
        return;
    }
    const size_t old = length_;
    if (!Reserve(old + extra, old)) return;
    std::memcpy(data_ + old, text, extra * sizeof(char16_t));
    length_ = static_cast<uint32_t>(old + extra);
    data_[length_] = 0;
}

uint32_t vx_STRING::Get(char* buffer, uint32_t size) const {
    if (buffer == nullptr || size == 0) return 0;
    const uint32_t n = length_ < size - 1 ? length_ : size - 1;
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = data_[i];
        buffer[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    buffer[n] = 0;
    return n;
}

int vx_STRING::CompareNoCase(const char16_t* other) const {
    const char16_t* a = GetBuffer();
    const char16_t* b = other != nullptr ? other : u"";
    for (;; ++a, ++b) {
        const char16_t ca = FoldCase(*a);
        const char16_t cb = FoldCase(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
