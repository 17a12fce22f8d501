/*
 * Parses INI text into a growable array of entries, each holding its own copies of section, key
 * and value, which GetValue searches in order. Load reads a whole file into one temporary buffer
 * and hands it to Parse. KGetApplicationSetting builds a fresh reader on every call: it loads the
 * settings file from the program's folder, else from the current directory, then copies one value
 * out. Entries keep the order of the text and GetValue returns the first match, so a key repeated
 * in a section keeps its first value.
 */
#include "base/kconfig.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/kalloc.h"

namespace {

// Makes a NUL-terminated copy of len bytes in KMalloc memory (the source needs no terminator);
// returns null when memory runs out, and the caller frees it with KFree.
char* CopyText(const char* text, size_t len) {
    char* copy = static_cast<char*>(KMalloc(len + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// Narrows [*begin, *end) to exclude surrounding white space.
void TrimRange(const char** begin, const char** end) {
    while (*begin < *end && isspace(static_cast<unsigned char>(**begin))) ++*begin;
    while (*end > *begin && isspace(static_cast<unsigned char>((*end)[-1]))) --*end;
}

}  // namespace

KConfigFile::~KConfigFile() {
    Clear();
}

void KConfigFile::Clear() {
    for (int i = 0; i < mCount; ++i) {
        KFree(mEntries[i].section);
        KFree(mEntries[i].key);
        KFree(mEntries[i].value);
    }
    KFree(mEntries);
    mEntries = nullptr;
    mCount = mCapacity = 0;
}

bool KConfigFile::Add(const char* section, size_t sectionLen, const char* key, size_t keyLen,
                      const char* value, size_t valueLen) {
    // The array grows 16 entries at a time; when KRealloc fails the old array and count are left
    // intact.
    if (mCount == mCapacity) {
        int capacity = mCapacity + 16;
        void* grown = KRealloc(mEntries, sizeof(Entry) * static_cast<size_t>(capacity));
        if (!grown) return false;
        mEntries = static_cast<Entry*>(grown);
        mCapacity = capacity;
    }
    Entry entry{CopyText(section, sectionLen), CopyText(key, keyLen), CopyText(value, valueLen)};
    // All three copies must succeed, else the others are freed and nothing is added.
    if (!entry.section || !entry.key || !entry.value) {
        KFree(entry.section);
        KFree(entry.key);
        KFree(entry.value);
        return false;
    }
    mEntries[mCount++] = entry;
    return true;
}

bool KConfigFile::Parse(const char* text, size_t size) {
    Clear();
    if (!text) return true;
    const char* end = text + size;
    // Keys before any header belong to the section "". The section pointer points into text, which
    // is fine because Add copies it.
    const char* section = "";
    size_t sectionLen = 0;
    for (const char* line = text; line < end;) {
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', end - line));
        if (!lineEnd) lineEnd = end;
        const char* b = line;
        const char* e = lineEnd;
        line = lineEnd + 1;
        // isspace also strips the '\r' of CRLF line ends.
        TrimRange(&b, &e);
        if (b == e || *b == ';' || *b == '#') continue;
        if (*b == '[') {
            // Text after ']' is ignored, and a '[' line without ']' leaves the current section
            // unchanged; "[ Net ] x" selects section "Net".
            const char* close = static_cast<const char*>(memchr(b, ']', e - b));
            if (!close) continue;
            section = b + 1;
            const char* sectionEnd = close;
            TrimRange(&section, &sectionEnd);
            sectionLen = static_cast<size_t>(sectionEnd - section);
            continue;
        }
        // The first '=' splits the line, so "a = b = c" gives key "a" and value "b = c".
        const char* eq = static_cast<const char*>(memchr(b, '=', e - b));
        if (!eq) continue;
        const char* keyEnd = eq;
        const char* value = eq + 1;
        TrimRange(&b, &keyEnd);
        TrimRange(&value, &e);
        if (!Add(section, sectionLen, b, keyEnd - b, value, e - value)) {
            Clear();
            return false;
        }
    }
    return true;
}

bool KConfigFile::Load(const char* path) {
    Clear();
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    // Reads one byte more than the limit, so a file larger than kMaxFileSize shows up as size >
    // kMaxFileSize and fails; Parse takes the size, so no terminator is needed.
    char* data = static_cast<char*>(KMalloc(kMaxFileSize + 1));
    size_t size = data ? fread(data, 1, kMaxFileSize + 1, file) : 0;
    bool ok = data && !ferror(file) && size <= kMaxFileSize;
    fclose(file);
    if (ok) ok = Parse(data, size);
    KFree(data);
    return ok;
}

const char* KConfigFile::GetValue(const char* section, const char* key) const {
    if (!section || !key) return nullptr;
    for (int i = 0; i < mCount; ++i) {
        if (strcmp(mEntries[i].section, section) == 0 && strcmp(mEntries[i].key, key) == 0) {
            return mEntries[i].value;
        }
    }
    return nullptr;
}

namespace {

const char kApplicationFile[] = "@Application.txt";

// Path of the settings file in the folder of the running program.
bool ProgramFolderFile(char* path, size_t size) {
    // readlink does not terminate its result, so one byte is kept for the NUL; a result filling
    // that space may be cut and is refused.
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash) return false;
    // folderLen includes the slash, and sizeof counts the NUL; "/opt/app/tool" becomes
    // "/opt/app/@Application.txt".
    size_t folderLen = static_cast<size_t>(slash - path) + 1;
    if (folderLen + sizeof(kApplicationFile) > size) return false;
    memcpy(slash + 1, kApplicationFile, sizeof(kApplicationFile));
    return true;
}

bool LoadApplicationFile(KConfigFile* config) {
    char path[PATH_MAX];
    if (ProgramFolderFile(path, sizeof(path)) && config->Load(path)) return true;
    // The relative name is resolved against the current directory.
    return config->Load(kApplicationFile);
}

}  // namespace

bool KGetApplicationSetting(const char* section, const char* key, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    KConfigFile config;
    if (!LoadApplicationFile(&config)) return false;
    const char* value = config.GetValue(section, key);
    if (!value) return false;
    // snprintf cuts the value to size-1 characters and always terminates it.
    snprintf(buffer, size, "%s", value);
    return true;
}
