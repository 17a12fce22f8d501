#pragma once
// Operating-system services behind the file layer: file status with the
// system's reason for a failure, folders, renaming and removing, temporary
// names beside a destination, and the local clock. Everything above base/
// reaches the operating system through this header and the file kinds.
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"

// What KFileStatus found.
enum class KFileKind { eMissing, eRegular, eDirectory, eOther, eUnreadable };

struct NVX_API KFileStatus {
    KFileKind kind = KFileKind::eMissing;
    uint64_t size = 0;
    bool writable = false;
    // The system's reason when the status could not be read ("" otherwise).
    char reason[128] = {};
};

// Status of the file at `path` (follows links). Never fails: a problem shows
// as eMissing or eUnreadable with the reason filled in.
NVX_API KFileStatus KGetFileStatus(const char* path);

// The system's text for the last failed call (errno), e.g. "Permission denied".
NVX_API const char* KLastSystemError();
// The system's text for an error number.
NVX_API const char* KSystemErrorText(int error);

// Creates a folder; true when it exists afterwards (already existing counts).
NVX_API bool KMakeDirectory(const char* path);
// Moves `from` over `to` in one step (same file system).
NVX_API bool KRenameFile(const char* from, const char* to);
// Removes a file; true when it is gone afterwards.
NVX_API bool KRemoveFile(const char* path);

// A name for a temporary file in the same folder as `destination` (so that
// renaming it into place is one step), unique to this process and call.
// False when it does not fit in `out`.
NVX_API bool KTemporaryNameBeside(const char* destination, char* out, size_t outSize);

struct NVX_API KLocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The current local date and time.
NVX_API KLocalTime KGetLocalTime();
