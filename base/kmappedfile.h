#pragma once
// KMappedFile: a disk file opened read-only and mapped into memory, so that a
// reader can parse its bytes in place instead of copying the whole file. Reads
// and seeks behave as on a memory file; writes are refused.
//
// KBufferFile: a memory file that owns its bytes and grows as it is written,
// for output whose size is not known in advance.
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"
#include "base/kfile.h"

class NVX_API KMappedFile : public KMemoryFile {
  public:
    KMappedFile() = default;
    ~KMappedFile() override;

    // Only read modes ("r", "rb", "rt") are accepted. The file must be a
    // regular file; on failure GetOpenError() tells why in the system's words
    // (missing, permission, a folder, out of memory).
    bool Open(const char* name, const char* mode) override;
    bool Open(const char* name, int accessMode, bool text) override;
    bool Close() override;
    size_t Write(const void* buffer, size_t size) override;
    int SetSize(int64_t size) override;

    // The mapped bytes (valid while open) and their count.
    const uint8_t* GetData() const { return static_cast<const uint8_t*>(GetBuffer()); }
    const char* GetOpenError() const { return mOpenError; }
    // Lets the pages wholly inside bytes [offset, offset + size) leave the
    // process's resident memory, for a reader done with that part of a large
    // file. They are read again from the file when touched, so the bytes seen
    // never change; only the time to touch them again does.
    void ReleasePages(size_t offset, size_t size);

  private:
    using KMemoryFile::Open;
    void* mMapping = nullptr;
    size_t mMappedSize = 0;
    char mOpenError[160] = {};
};

class NVX_API KBufferFile : public KFile {
  public:
    KBufferFile() = default;
    ~KBufferFile() override;

    // Starts empty. `reuse` (may be null, then freed by the caller's former
    // owner) is a buffer of `capacity` bytes from KMalloc taken over, so that
    // repeated writes do not fault in fresh pages.
    bool OpenBuffer(void* reuse = nullptr, size_t capacity = 0);
    // Memory files cannot open names.
    bool Open(const char* name, const char* mode) override;
    bool Open(const char* name, int accessMode, bool text) override;
    bool Close() override;
    size_t Read(void* buffer, size_t size) override;
    // Grows as needed; a failed growth writes nothing and sets the error flag.
    size_t Write(const void* buffer, size_t size) override;
    bool Seek(int origin, int64_t offset) override;
    int64_t Tell() override;
    bool SeekFromStart(int64_t offset) override;
    bool IsOpen() const override;
    bool Error() override;
    void ClearError() override;
    bool Eof() override;
    int SetSize(int64_t size) override;

    const uint8_t* GetData() const { return mData; }
    size_t GetSize() const { return mSize; }
    // Hands the bytes (from KMalloc) to the caller and leaves the file empty.
    uint8_t* Release(size_t* size, size_t* capacity);

  private:
    bool Reserve(size_t n);
    uint8_t* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    size_t mPosition = 0;
    bool mOpen = false;
    bool mError = false;
    bool mEof = false;
};
