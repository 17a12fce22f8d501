#pragma once
// The toolkit's file interface.
//
// KFile is both the disk file (a C runtime stream) and the interface every
// other file kind implements, so the field file can sit on a disk file, a
// caller's memory buffer or a chain of layers (see kchainedfile.h).
//
// Every operation on a closed file does nothing and returns 0, false or null
// (SetSize returns -1). Seek positions are clamped to 0..size on every file
// kind, and origin 2 counts backwards: Seek(2, n) places the position n bytes
// before the end. Any origin other than 0, 1 and 2 seeks to the start.
//
// The typed reads take the caller's variable, fill it and also return the
// value. They need the full width: a short read returns 0, leaves the variable
// and the position unchanged and does not set the end-of-file flag. With the
// byte-swap flag the bytes of the value are reversed.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/kexport.h"
#include "base/kstring.h"

// The value with its bytes in reverse order.
template <class T>
T KSwapBytes(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        const unsigned char b = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = b;
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

class NVX_API KFile {
  public:
    // Access modes of Open(name, accessMode, text): "r", "w", "w+", "a", followed
    // by "t" for text or "b" for binary.
    enum EAccessMode { eREAD = 0, eWRITE = 1, eREAD_WRITE = 2, eAPPEND = 3 };
    // Seek origins.
    enum ESeekOrigin { eBEGIN = 0, eCURRENT = 1, eEND = 2 };
    // Size of the buffer formatted writes are formatted into; longer output is cut.
    static constexpr int kFormatBufferSize = 16384;

    KFile();
    KFile(const KFile&) = delete;
    KFile& operator=(const KFile&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~KFile();  // closes
    // Opens the UTF-8 name with a C mode string. The name is stored even when
    // the open fails.
    virtual bool Open(const char* name, const char* mode);
    // Builds the mode string from accessMode (EAccessMode) and the text flag and
    // calls Open(name, mode). An unknown access mode fails.
    virtual bool Open(const char* name, int accessMode, bool text);
    virtual bool Close();
    virtual size_t Read(void* buffer, size_t size);
    // fgets semantics: at most size - 1 characters, up to and including a
    // newline, NUL-terminated; null when nothing could be read.
    virtual char* ReadLine(char* buffer, int size);
    virtual int32_t ReadInt32(int32_t& value, bool swap = false);
    virtual int64_t ReadInt64(int64_t& value, bool swap = false);
    virtual int16_t ReadInt16(int16_t& value, bool swap = false);
    virtual float ReadFloat(float& value, bool swap = false);
    // One byte; 0 at the end (the end-of-file flag tells the two apart).
    virtual uint8_t ReadByte();
    virtual double ReadDouble(double& value, bool swap = false);
    virtual size_t Write(const void* buffer, size_t size);
    virtual bool Seek(int origin, int64_t offset);
    virtual int64_t Tell();
    virtual bool SeekFromStart(int64_t offset);
    virtual bool IsOpen() const;
    virtual const char* GetFileName() const;
    virtual bool Error();
    virtual void ClearError();
    virtual bool Eof();
    // printf-style formatting into a kFormatBufferSize-byte buffer, written as
    // a string; returns the bytes written.
    virtual int VPrintf(const char* format, va_list args);
    // Truncates or extends (with zeros) the file to size; 0 on success, else -1.
    virtual int SetSize(int64_t size);

    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The C mode string for an access mode and text flag ("wt", "rb", ...);
    // null for an unknown access mode.
    static const char* ModeString(int accessMode, bool text);

  protected:
    // Clamps base + offset (base - offset for origin 2) to 0..size.
    static int64_t SeekTarget(int origin, int64_t offset, int64_t current, int64_t size);
    void SetFileName(const char* name) { mFileName = name ? name : ""; }

  private:
    template <class T>
    T ReadValue(T& value, bool swap);

    FILE* mStream = nullptr;
    bool mIsOpen = false;
    KString mFileName;
};

// Reads and writes a fixed buffer owned by the caller; never grows it.
class NVX_API KMemoryFile : public KFile {
  public:
    KMemoryFile() = default;
    ~KMemoryFile() override;

    // Opens on buffer; a null buffer fails. Position 0, size = capacity = size.
    bool Open(void* buffer, size_t size);
    // A memory file cannot open names: both fail.
    bool Open(const char* name, const char* mode) override;
    bool Open(const char* name, int accessMode, bool text) override;
    // Forgets the buffer (does not free it).
    bool Close() override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadLine(char* buffer, int size) override;
    // Writes what fits before the end of the buffer and returns that count. A
    // write past the current size (possible after SetSize made it smaller than
    // the buffer) extends the size.
    size_t Write(const void* buffer, size_t size) override;
    bool Seek(int origin, int64_t offset) override;
    int64_t Tell() override;
    bool SeekFromStart(int64_t offset) override;
    bool IsOpen() const override;
    bool Error() override;
    void ClearError() override;
    bool Eof() override;
    // Sizes up to the buffer's capacity are accepted (new bytes zero-filled);
    // the position is clamped to the new size.
    int SetSize(int64_t size) override;

    const void* GetBuffer() const { return mBuffer; }
    int64_t GetSize() const { return mSize; }

  private:
    uint8_t* mBuffer = nullptr;
    int64_t mSize = 0;
    int64_t mCapacity = 0;
    int64_t mPosition = 0;
    bool mEof = false;
};
