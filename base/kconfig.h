#pragma once
// A small reader for INI-style configuration text: "[Section]" lines open a
// section, "key = value" lines set a value in the current section. Blank lines
// and lines starting with ';' or '#' are ignored, as is any line that is neither
// a section header nor an assignment. Sections and keys match case-sensitively,
// keys and values are trimmed of surrounding white space, and a key repeated in
// one section keeps its first value.
#include <cstddef>

#include "base/kexport.h"

class NVX_API KConfigFile {
  public:
    KConfigFile() = default;
    ~KConfigFile();
    KConfigFile(const KConfigFile&) = delete;
    KConfigFile& operator=(const KConfigFile&) = delete;

    // Replaces the content with the parse of text[0..size). Returns false (and
    // leaves the reader empty) when memory runs out.
    bool Parse(const char* text, size_t size);
    // Reads and parses a file. Returns false when it cannot be read or is larger
    // than kMaxFileSize; the reader is then empty.
    bool Load(const char* path);

    // The value of key in section, or null when absent.
    const char* GetValue(const char* section, const char* key) const;

    static constexpr size_t kMaxFileSize = 1 << 20;

  private:
    struct Entry {
        char* section;
        char* key;
        char* value;
    };
    void Clear();
    bool Add(const char* section, size_t sectionLen, const char* key, size_t keyLen,
             const char* value, size_t valueLen);

    Entry* mEntries = nullptr;
    int mCount = 0;
    int mCapacity = 0;
};

// The application settings file, "@Application.txt". It is looked for first in
// the folder of the running program, then in the current directory; the first
// one found is used. Returns the value of key in section, copied into buffer
// (at most size-1 characters, always terminated), or false when no settings
// file exists or it has no such key.
NVX_API bool KGetApplicationSetting(const char* section, const char* key, char* buffer,
                                    size_t size);
