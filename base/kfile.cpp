/*
 * KFile wraps a C stdio stream, while KMemoryFile tracks a caller's buffer with its own size,
 * capacity, position and end flag. Both compute seek positions with SeekTarget, so a position
 * stays within 0..size. The typed reads go through ReadValue, which uses only the virtual Read,
 * Tell and SeekFromStart, so every file kind inherits them.
 */
#include "base/kfile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/kalloc.h"

namespace {

// On overflow the sum saturates toward the sign of b, and SeekTarget's clamp then maps it to 0 or
// size.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t diff;
    if (!__builtin_sub_overflow(a, b, &diff)) return diff;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

// ---------------------------------------------------------------------------
// KFile

KFile::KFile() : mFileName("") {}

KFile::~KFile() {
    // Qualified so only the stream is closed here; KMemoryFile's destructor closes its own state.
    KFile::Close();
}

const char* KFile::ModeString(int accessMode, bool text) {
    // Rows follow EAccessMode and columns the text flag: (eREAD_WRITE, true) gives "w+t".
    static const char* const kModes[4][2] = {
        {"rb", "rt"}, {"wb", "wt"}, {"w+b", "w+t"}, {"ab", "at"}};
    if (accessMode < 0 || accessMode > 3) return nullptr;
    return kModes[accessMode][text ? 1 : 0];
}

int64_t KFile::SeekTarget(int origin, int64_t offset, int64_t current, int64_t size) {
    int64_t target;
    switch (origin) {
        case eBEGIN:
            target = offset;
            break;
        case eCURRENT:
            target = SaturatingAdd(current, offset);
            break;
        case eEND:
            target = SaturatingSub(size, offset);
            break;
        default:
            target = 0;
            break;
    }
    // With size 100: Seek(eEND, 30) gives 70, Seek(eEND, -5) gives 105 and is clamped to 100, and
    // Seek(eCURRENT, -20) from 10 gives 0.
    return std::clamp<int64_t>(target, 0, size);
}

bool KFile::Open(const char* name, const char* mode) {
    // Closing first keeps a reopen from losing the previous stream; the name is stored even when
    // the arguments are null.
    Close();
    SetFileName(name);
    if (!name || !mode) return false;
    // File names are UTF-8 on this platform and go to fopen unchanged.
    mStream = std::fopen(name, mode);
    mIsOpen = mStream != nullptr;
    return mIsOpen;
}

bool KFile::Open(const char* name, int accessMode, bool text) {
    const char* mode = ModeString(accessMode, text);
    if (!mode) {
        Close();
        SetFileName(name);
        return false;
    }
    return Open(name, mode);
}

bool KFile::Close() {
    // Closing a file that is not open reports false.
    if (!mIsOpen) return false;
    const bool ok = std::fclose(mStream) == 0;
    mStream = nullptr;
    mIsOpen = false;
    return ok;
}

size_t KFile::Read(void* buffer, size_t size) {
    if (!mIsOpen || !buffer) return 0;
    return std::fread(buffer, 1, size, mStream);
}

char* KFile::ReadLine(char* buffer, int size) {
    if (!mIsOpen || !buffer || size <= 0) return nullptr;
    return std::fgets(buffer, size, mStream);
}

template <class T>
T KFile::ReadValue(T& value, bool swap) {
    // Written once over the virtual Read, Tell and SeekFromStart, so memory and
    // chained files share it: a short read returns 0 and leaves the position
    // (and, on disk, the end-of-file flag) as it was.
    if (!IsOpen()) return T(0);
    // The start position is saved so that a short read can be undone; on failure value is left
    // untouched.
    const int64_t start = Tell();
    T raw;
    if (Read(&raw, sizeof(T)) != sizeof(T)) {
        // Seeking back through fseeko also clears the stream's end-of-file indicator.
        SeekFromStart(start);
        return T(0);
    }
    value = swap ? KSwapBytes(raw) : raw;
    return value;
}

int32_t KFile::ReadInt32(int32_t& value, bool swap) {
    return ReadValue(value, swap);
}
int64_t KFile::ReadInt64(int64_t& value, bool swap) {
    return ReadValue(value, swap);
}
int16_t KFile::ReadInt16(int16_t& value, bool swap) {
    return ReadValue(value, swap);
}
float KFile::ReadFloat(float& value, bool swap) {
    return ReadValue(value, swap);
}
double KFile::ReadDouble(double& value, bool swap) {
    return ReadValue(value, swap);
}

uint8_t KFile::ReadByte() {
    uint8_t byte = 0;
    Read(&byte, 1);
    return byte;
}

size_t KFile::Write(const void* buffer, size_t size) {
    if (!mIsOpen || !buffer) return 0;
    return std::fwrite(buffer, 1, size, mStream);
}

bool KFile::Seek(int origin, int64_t offset) {
    if (!mIsOpen) return false;
    const int64_t current = ftello(mStream);
    // The size is measured by seeking to the end, which is why the current position is saved
    // first.
    if (current < 0 || fseeko(mStream, 0, SEEK_END) != 0) return false;
    const int64_t size = ftello(mStream);
    if (size < 0) return false;
    return fseeko(mStream, SeekTarget(origin, offset, current, size), SEEK_SET) == 0;
}

int64_t KFile::Tell() {
    return mIsOpen ? ftello(mStream) : 0;
}

bool KFile::SeekFromStart(int64_t offset) {
    return Seek(eBEGIN, offset);
}

bool KFile::IsOpen() const {
    return mIsOpen;
}

const char* KFile::GetFileName() const {
    return mFileName.Buffer();
}

bool KFile::Error() {
    return mIsOpen && std::ferror(mStream) != 0;
}

void KFile::ClearError() {
    if (mIsOpen) std::clearerr(mStream);
}

bool KFile::Eof() {
    return mIsOpen && std::feof(mStream) != 0;
}

int KFile::VPrintf(const char* format, va_list args) {
    if (!IsOpen() || !format) return 0;
    char text[kFormatBufferSize];
    // vsnprintf returns the untruncated length, so n is clamped to what the buffer holds: output
    // of 20000 characters writes 16383 bytes. A negative result writes nothing.
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return 0;
    n = std::min(n, kFormatBufferSize - 1);
    return static_cast<int>(Write(text, static_cast<size_t>(n)));
}

int KFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = VPrintf(format, args);
    va_end(args);
    return written;
}

int KFile::SetSize(int64_t size) {
    // The flush pushes buffered writes to the descriptor before ftruncate changes its length.
    if (!mIsOpen || size < 0 || std::fflush(mStream) != 0) return -1;
    return ftruncate(fileno(mStream), size) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// KMemoryFile

KMemoryFile::~KMemoryFile() {
    KMemoryFile::Close();
}

bool KMemoryFile::Open(void* buffer, size_t size) {
    Close();
    // The size must fit the int64_t members.
    if (!buffer || size > static_cast<size_t>(INT64_MAX)) return false;
    mBuffer = static_cast<uint8_t*>(buffer);
    mSize = mCapacity = static_cast<int64_t>(size);
    return true;
}

bool KMemoryFile::Open(const char* name, const char*) {
    Close();
    SetFileName(name);
    return false;
}

bool KMemoryFile::Open(const char* name, int, bool) {
    return Open(name, "");
}

bool KMemoryFile::Close() {
    const bool wasOpen = IsOpen();
    mBuffer = nullptr;
    mSize = mCapacity = mPosition = 0;
    mEof = false;
    return wasOpen;
}

size_t KMemoryFile::Read(void* buffer, size_t size) {
    if (!IsOpen() || !buffer) return 0;
    // The position never exceeds mSize, because Seek and SetSize clamp it and Write raises mSize,
    // so this difference is never negative.
    const size_t available = static_cast<size_t>(mSize - mPosition);
    const size_t n = std::min(size, available);
    if (n) std::memcpy(buffer, mBuffer + mPosition, n);
    mPosition += static_cast<int64_t>(n);
    // A short read sets the end flag, as feof would after fread.
    if (n < size) mEof = true;
    return n;
}

char* KMemoryFile::ReadLine(char* buffer, int size) {
    if (!IsOpen() || !buffer || size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        if (mPosition >= mSize) {
            mEof = true;
            break;
        }
        const char c = static_cast<char>(mBuffer[mPosition++]);
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    // Nothing read returns null, as fgets does; with size 1 the buffer holds only the terminator
    // and is returned.
    return n == 0 && size > 1 ? nullptr : buffer;
}

size_t KMemoryFile::Write(const void* buffer, size_t size) {
    if (!IsOpen() || !buffer) return 0;
    // Writing stops at the capacity, not at mSize.
    const size_t n = std::min(size, static_cast<size_t>(mCapacity - mPosition));
    if (n) std::memcpy(mBuffer + mPosition, buffer, n);
    mPosition += static_cast<int64_t>(n);
    mSize = std::max(mSize, mPosition);
    return n;
}

bool KMemoryFile::Seek(int origin, int64_t offset) {
    if (!IsOpen()) return false;
    mPosition = SeekTarget(origin, offset, mPosition, mSize);
    // A seek clears the end flag, as fseek does.
    mEof = false;
    return true;
}

int64_t KMemoryFile::Tell() {
    return mPosition;
}

bool KMemoryFile::SeekFromStart(int64_t offset) {
    return Seek(eBEGIN, offset);
}

bool KMemoryFile::IsOpen() const {
    return mBuffer != nullptr;
}

bool KMemoryFile::Error() {
    return false;
}

void KMemoryFile::ClearError() {
    mEof = false;
}

bool KMemoryFile::Eof() {
    return mEof;
}

int KMemoryFile::SetSize(int64_t size) {
    if (!IsOpen() || size < 0 || size > mCapacity) return -1;
    // The bytes between the old and the new size are zeroed.
    if (size > mSize) std::memset(mBuffer + mSize, 0, static_cast<size_t>(size - mSize));
    mSize = size;
    mPosition = std::min(mPosition, mSize);
    return 0;
}
