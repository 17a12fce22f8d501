#pragma once
// Layered files: a KChainedFile forwards every file operation to the next file
// of a chain (given at construction) or, when there is none, to a file it
// creates on demand (a KFile for names, a KMemoryFile for buffers).
//
// The line, byte and typed reads and the formatted write are built on this
// file's own Read and Write, so a derived layer that transforms the bytes (a
// cipher) only overrides Read and Write (and Seek/Tell if it moves positions).
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"
#include "base/kfile.h"

class NVX_API KChainedFile : public KFile {
  public:
    // States of the chain.
    enum EState { eCLOSED = 0, eREADING = 1, eWRITING = 2 };

    // next: the file to forward to (may be null); ownsNext: destroy it (with
    // KDelete) together with this file. layerData / layerSize: parameters for a
    // derived layer (for example the key material of a cipher); the bytes are
    // copied and not interpreted here (on a failed copy GetLayerSize() is 0).
    explicit KChainedFile(KFile* next = nullptr, bool ownsNext = false,
                          const void* layerData = nullptr, size_t layerSize = 0);
    // Closes the chain when it was opened through it (state not eCLOSED).
    ~KChainedFile() override;

    // Opens through the next file, or creates and opens a KFile. Success sets
    // eREADING when the mode contains 'r', else eWRITING; failure eCLOSED.
    bool Open(const char* name, const char* mode) override;
    bool Open(const char* name, int accessMode, bool text) override;
    // Opens a memory buffer through the next file (when it is a memory or
    // chained file) or on a created KMemoryFile. Success sets eREADING, or
    // eWRITING when forWriting is set; for writing the file starts empty (size 0)
    // and grows with what is written, up to size bytes.
    virtual bool OpenMemory(void* buffer, size_t size, bool forWriting = false);
    // Adopts a next file that the caller opened itself, as open for reading or
    // writing. False when there is no open next file.
    bool AttachOpen(bool forWriting);

    bool Close() override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadLine(char* buffer, int size) override;
    size_t Write(const void* buffer, size_t size) override;
    bool Seek(int origin, int64_t offset) override;
    int64_t Tell() override;
    bool SeekFromStart(int64_t offset) override;
    bool IsOpen() const override;
    const char* GetFileName() const override;
    bool Error() override;
    void ClearError() override;
    bool Eof() override;
    int VPrintf(const char* format, va_list args) override;
    int SetSize(int64_t size) override;

    int GetState() const { return mState; }
    KFile* GetNext() const { return mNext; }
    // The file operations go to: the next file, else the created one (may be null).
    KFile* Target() const { return mNext ? mNext : mCreated; }
    const void* GetLayerData() const { return mLayerData; }
    size_t GetLayerSize() const { return mLayerSize; }

  protected:
    void SetState(int state) { mState = state; }

  private:
    KFile* mNext;
    bool mOwnsNext;
    void* mLayerData = nullptr;
    size_t mLayerSize = 0;
    int mState = eCLOSED;
    KFile* mCreated = nullptr;
};

// A chained file with a CRC-32 trailer: closing after writing appends the
// complement of the CRC of the content, most significant byte first; a file
// opened for reading is valid when the CRC over everything, trailer included,
// is the residue kValidResidue. The content stays readable either way.
//
// Only an explicit Close writes the trailer. A file destroyed while still open
// for writing (typically abandoned after a failed write) is closed without
// one, so that it can never pass the check.
class NVX_API KCrcFile : public KChainedFile {
  public:
    static constexpr uint32_t kPolynomial = 0x04C11DB7u;
    static constexpr uint32_t kInitial = 0xFFFFFFFFu;
    static constexpr uint32_t kValidResidue = 0xC704DD7Bu;

    explicit KCrcFile(KFile* next = nullptr, bool ownsNext = false);

    // Write modes opened by name get read access as well ('+'), since the
    // trailer is computed by reading the content back.
    bool Open(const char* name, const char* mode) override;
    bool Open(const char* name, int accessMode, bool text) override;
    using KChainedFile::Open;
    // In state eWRITING appends the trailer first; false when it could not be
    // computed or written (the file is closed anyway).
    bool Close() override;

    // CRC (initial value, no final complement) of bytes, continuing from crc.
    uint32_t Update(uint32_t crc, const void* bytes, size_t size) const;
    // CRC of the whole content; the position is restored. False when the
    // content cannot be read back.
    bool ComputeCrc(uint32_t& crc);
    // In state eREADING: the CRC over the whole file equals kValidResidue.
    bool IsValid();

  private:
    uint32_t mTable[256];
};
