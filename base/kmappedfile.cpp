/*
 * KMappedFile maps a regular file read-only and hands the view to its KMemoryFile base, which does
 * the reading. It refuses writes and resizing. KBufferFile is a growable heap buffer used as a
 * file: writes at any position zero-fill gaps, Seek and SetSize move within it, and Release hands
 * the buffer to the caller. Both classes close any previous contents at the start of every open.
 */
#include "base/kmappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/kalloc.h"
#include "base/kfilesystem.h"

// ---------------------------------------------------------------------------
// KMappedFile

namespace {
// mmap rejects a length of 0, so an empty file is served from this non-null one-byte array with
// size 0 instead of a mapping.
unsigned char gEmpty[1];  // the view of an empty file
}

KMappedFile::~KMappedFile() {
    KMappedFile::Close();
}

bool KMappedFile::Open(const char* name, const char* mode) {
    Close();
    // The name is recorded before validation, so it is known even when opening fails.
    SetFileName(name);
    mOpenError[0] = 0;
    // Modes such as "r" or "rb" pass; "w", "a" and any mode with '+' fail.
    if (!name || !mode || mode[0] != 'r' || strchr(mode, '+')) {
        snprintf(mOpenError, sizeof mOpenError, "a mapped file opens for reading only");
        return false;
    }
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        snprintf(mOpenError, sizeof mOpenError, "%s", KLastSystemError());
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        snprintf(mOpenError, sizeof mOpenError, "%s",
                 S_ISDIR(st.st_mode) ? "Is a directory" : "Not a regular file");
        ok = false;
    } else if (!ok) {
        snprintf(mOpenError, sizeof mOpenError, "%s", KLastSystemError());
    }
    size_t size = ok ? size_t(st.st_size) : 0;
    void* view = gEmpty;
    void* mapping = nullptr;
    if (ok && size > 0) {
        // The descriptor can be closed once the mapping exists, because a mapping stays valid
        // after its file descriptor is closed.
        void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (m == MAP_FAILED) {
            snprintf(mOpenError, sizeof mOpenError, "%s", KLastSystemError());
            ok = false;
        } else {
            // Hints only (each is one advice value, not a flag).
            madvise(m, size, MADV_SEQUENTIAL);
            madvise(m, size, MADV_WILLNEED);
            mapping = view = m;
        }
    }
    ::close(fd);
    if (!ok) return false;
    KMemoryFile::Open(view, size);  // closes first, so the mapping is kept after it
    mMapping = mapping;
    // Stays 0 for the empty-file view, so Close and ReleasePages never unmap or advise gEmpty.
    mMappedSize = mapping ? size : 0;
    return true;
}

bool KMappedFile::Open(const char* name, int accessMode, bool text) {
    const char* mode = ModeString(accessMode, text);
    // A mode ModeString cannot produce becomes "", which fails the 'r' check with the read-only
    // message.
    return Open(name, mode ? mode : "");
}

void KMappedFile::ReleasePages(size_t offset, size_t size) {
    if (!mMapping || offset >= mMappedSize) return;
    if (size > mMappedSize - offset) size = mMappedSize - offset;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // begin rounds up and end rounds down, so only pages wholly inside the range are dropped. With
    // 4096-byte pages, a mapping at 0x10000, offset 100 and size 10000: begin 0x11000, end
    // 0x12000, so one page.
    const uintptr_t begin = (uintptr_t(mMapping) + offset + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(mMapping) + offset + size) & ~(page - 1);
    // A private read-only file mapping: dropped pages come back from the file.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool KMappedFile::Close() {
    // The base closes its view first, then the mapping underneath it is removed.
    bool wasOpen = KMemoryFile::Close();
    if (mMapping) munmap(mMapping, mMappedSize);
    mMapping = nullptr;
    mMappedSize = 0;
    return wasOpen;
}

size_t KMappedFile::Write(const void*, size_t) {
    return 0;
}

int KMappedFile::SetSize(int64_t) {
    return -1;
}

// ---------------------------------------------------------------------------
// KBufferFile

KBufferFile::~KBufferFile() {
    KBufferFile::Close();
}

bool KBufferFile::OpenBuffer(void* reuse, size_t capacity) {
    Close();
    // The adopted buffer is later passed to KRealloc and KFree, so it must come from that
    // allocator. Its old contents count as empty, since size starts at 0.
    mData = static_cast<uint8_t*>(reuse);
    mCapacity = reuse ? capacity : 0;
    mSize = mPosition = 0;
    mOpen = true;
    mError = mEof = false;
    return true;
}

bool KBufferFile::Open(const char* name, const char*) {
    Close();
    // A buffer file has no file behind a name: this records the name, closes the buffer and always
    // fails.
    SetFileName(name);
    return false;
}

bool KBufferFile::Open(const char* name, int, bool) {
    return Open(name, "");
}

bool KBufferFile::Close() {
    bool wasOpen = mOpen;
    KFree(mData);
    mData = nullptr;
    mSize = mCapacity = mPosition = 0;
    mOpen = mError = mEof = false;
    return wasOpen;
}

uint8_t* KBufferFile::Release(size_t* size, size_t* capacity) {
    uint8_t* p = mData;
    // The caller now owns the buffer. The file stays open with no storage, so a later Write
    // allocates afresh through Reserve.
    if (size) *size = mSize;
    if (capacity) *capacity = mCapacity;
    mData = nullptr;
    mSize = mCapacity = mPosition = 0;
    return p;
}

bool KBufferFile::Reserve(size_t n) {
    if (n <= mCapacity) return true;
    size_t c = mCapacity ? mCapacity : 4096;
    while (c < n) c = c > SIZE_MAX / 2 ? n : c * 2;
    void* q = KRealloc(mData, c);
    if (!q) return false;
    mData = static_cast<uint8_t*>(q);
    mCapacity = c;
    return true;
}

size_t KBufferFile::Read(void* buffer, size_t size) {
    if (!mOpen || !buffer) return 0;
    size_t n = std::min(size, mSize - mPosition);
    if (n) memcpy(buffer, mData + mPosition, n);
    mPosition += n;
    // A short read sets end of file, as a stdio read would.
    if (n < size) mEof = true;
    return n;
}

size_t KBufferFile::Write(const void* buffer, size_t size) {
    if (!mOpen || !buffer || size == 0) return 0;
    if (size > SIZE_MAX - mPosition || !Reserve(mPosition + size)) {
        mError = true;
        return 0;
    }
    // Writing past the end after a Seek fills the gap with zeros. For size 10, position 20 and 5
    // bytes, bytes 10-19 become 0 and the size becomes 25.
    if (mPosition > mSize) memset(mData + mSize, 0, mPosition - mSize);
    memcpy(mData + mPosition, buffer, size);
    mPosition += size;
    mSize = std::max(mSize, mPosition);
    return size;
}

bool KBufferFile::Seek(int origin, int64_t offset) {
    if (!mOpen) return false;
    // SeekTarget computes the new position from the origin, offset, current position and size; any
    // earlier end-of-file flag is then cleared.
    mPosition = size_t(SeekTarget(origin, offset, int64_t(mPosition), int64_t(mSize)));
    mEof = false;
    return true;
}

int64_t KBufferFile::Tell() {
    return mOpen ? int64_t(mPosition) : 0;
}

bool KBufferFile::SeekFromStart(int64_t offset) {
    return Seek(eBEGIN, offset);
}

bool KBufferFile::IsOpen() const {
    return mOpen;
}

bool KBufferFile::Error() {
    return mError;
}

void KBufferFile::ClearError() {
    mError = mEof = false;
}

bool KBufferFile::Eof() {
    return mEof;
}

int KBufferFile::SetSize(int64_t size) {
    if (!mOpen || size < 0 || !Reserve(size_t(size))) return -1;
    if (size_t(size) > mSize) memset(mData + mSize, 0, size_t(size) - mSize);
    mSize = size_t(size);
    // Shrinking pulls the position back. For size 100 and position 80, SetSize(50) leaves the
    // position at 50.
    mPosition = std::min(mPosition, mSize);
    return 0;
}
