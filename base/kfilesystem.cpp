/*
 * Wraps the POSIX calls for file status, folders, renaming, removing, temporary names and the
 * local clock. Each failure comes back as a boolean or a status record, so callers do not read
 * errno themselves. KGetFileStatus copies the error text into the status it returns, so the reason
 * stays readable after later calls change errno.
 */
#include "base/kfilesystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
void CopyReason(char* dst, size_t cap, int error) {
    snprintf(dst, cap, "%s", KSystemErrorText(error));
}
}  // namespace

const char* KSystemErrorText(int error) {
    // strerror is not thread-safe; strerrordesc_np returns constant texts.
    const char* text = error ? strerrordesc_np(error) : nullptr;
    // Error 0 and numbers without a description both give "Unknown error", so the result is never
    // null.
    return text ? text : "Unknown error";
}

const char* KLastSystemError() {
    return KSystemErrorText(errno);
}

KFileStatus KGetFileStatus(const char* path) {
    KFileStatus st;
    struct stat s {};
    if (!path || !path[0]) {
        CopyReason(st.reason, sizeof st.reason, ENOENT);
        return st;
    }
    if (stat(path, &s) != 0) {
        int e = errno;
        // ENOTDIR (a part of the path is a file) counts as missing, like ENOENT; permission and
        // every other failure count as unreadable.
        st.kind = e == ENOENT || e == ENOTDIR ? KFileKind::eMissing : KFileKind::eUnreadable;
        CopyReason(st.reason, sizeof st.reason, e);
        return st;
    }
    if (S_ISREG(s.st_mode))
        st.kind = KFileKind::eRegular;
    else if (S_ISDIR(s.st_mode))
        st.kind = KFileKind::eDirectory;
    else
        st.kind = KFileKind::eOther;
    st.size = s.st_size > 0 ? uint64_t(s.st_size) : 0;
    st.writable = access(path, W_OK) == 0;
    return st;
}

bool KMakeDirectory(const char* path) {
    if (!path) return false;
    if (mkdir(path, 0777) == 0) return true;
    struct stat s {};
    // mkdir failing with EEXIST only counts as success when the existing entry is a folder, not a
    // file of that name.
    return errno == EEXIST && stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

bool KRenameFile(const char* from, const char* to) {
    return from && to && rename(from, to) == 0;
}

bool KRemoveFile(const char* path) {
    // An already absent file counts as removed, so removing the same path twice returns true both
    // times.
    return path && (unlink(path) == 0 || errno == ENOENT);
}

bool KTemporaryNameBeside(const char* destination, char* out, size_t outSize) {
    static std::atomic<unsigned> counter{0};
    if (!destination || !out || outSize == 0) return false;
    // For "out/a.bin", process 42 and counter 0 this gives "out/a.bin.42.0.tmp". The counter
    // advances even when the name does not fit.
    int n = snprintf(out, outSize, "%s.%ld.%u.tmp", destination, long(getpid()), counter++);
    // snprintf returns the untruncated length, so a value of outSize or more means the name was
    // cut short.
    return n > 0 && size_t(n) < outSize;
}

KLocalTime KGetLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm lt{};
    localtime_r(&secs, &lt);
    KLocalTime t;
    t.year = lt.tm_year + 1900;
    t.month = lt.tm_mon + 1;
    t.day = lt.tm_mday;
    t.hour = lt.tm_hour;
    t.minute = lt.tm_min;
    t.second = lt.tm_sec;
    // tv_nsec is below one billion, so this is 0 to 999.
    t.millisecond = int(ts.tv_nsec / 1000000);
    return t;
}
