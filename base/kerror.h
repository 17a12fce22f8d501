#pragma once
// Error object of files, readers, writers, importers and exporters: a fixed
// table of code texts (the code is the index), the last code and a detail text.
#include <cstddef>

#include "base/kexport.h"

class NVX_API KError {
  public:
    // `texts` must outlive the object (a static table).
    KError(const char* const* texts, int count);
    ~KError();
    KError(const KError& other);
    KError& operator=(const KError& other);

    int GetErrorCount() const { return mCount; }
    // The table text of `code`, or "" when out of range.
    const char* GetErrorString(int code) const;

    // Sets the last code and a printf-style detail, truncated to fit.
    void SetLastError(int code, const char* detailFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    void ClearLastError();

    bool HasError() const {
        return mLast >= 0;
    }
    int GetLastErrorID() const {
        return mLast;
    }  // -1 when none
    const char* GetLastErrorString() const {
        return GetErrorString(mLast);
    }
    const char* GetLastErrorDetail() const {
        return mHeap ? mHeap : mInline;
    }

    // Longest detail kept; longer ones are cut.
    static constexpr size_t kDetailSize = 1024;

  private:
    void SetDetail(const char* text);

    // Every scene object has an error object, so a short detail lives inline
    // and only a longer one takes memory of its own.
    static constexpr size_t kInlineSize = 64;
    const char* const* mTexts;
    int mCount;
    int mLast = -1;
    char* mHeap = nullptr;
    char mInline[kInlineSize] = {};
};
