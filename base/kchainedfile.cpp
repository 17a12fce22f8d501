/*
 * A KChainedFile sits in front of a next KFile and forwards every operation to its target. When it
 * has no next file, it makes a KFile or KMemoryFile of its own. mState records whether it was
 * opened for reading or writing. KCrcFile opens write modes readable as well. When a written file
 * is closed, it reads the whole content back and appends the complemented CRC as four bytes.
 * IsValid checks a file by running the same CRC over everything, trailer included.
 */
#include "base/kchainedfile.h"

#include <cstring>

#include "base/kalloc.h"

// ---------------------------------------------------------------------------
// KChainedFile

KChainedFile::KChainedFile(KFile* next, bool ownsNext, const void* layerData, size_t layerSize)
    : mNext(next), mOwnsNext(ownsNext) {
    // The size is recorded only once the copy exists, so a failed allocation keeps no layer.
    if (layerData && layerSize) {
        mLayerData = KMalloc(layerSize);
        if (mLayerData) {
            std::memcpy(mLayerData, layerData, layerSize);
            mLayerSize = layerSize;
        }
    }
}

KChainedFile::~KChainedFile() {
    // The qualified call names this class's Close. During destruction a derived Close is no longer
    // reached, so any derived closing work happens only when Close is called beforehand.
    if (mState != eCLOSED) KChainedFile::Close();
    // The next file is destroyed only when owned; a file made here always is.
    if (mOwnsNext) KDelete(mNext);
    KDelete(mCreated);
    if (mLayerData) KFree(mLayerData);
}

bool KChainedFile::Open(const char* name, const char* mode) {
    mState = eCLOSED;
    SetFileName(name);
    KFile* target = mNext;
    if (!target) {
        KDelete(mCreated);
        target = mCreated = KNew<KFile>();
    }
    if (!mode || !target || !target->Open(name, mode)) return false;
    // Any mode containing 'r', such as "r+", counts as reading.
    mState = std::strchr(mode, 'r') ? eREADING : eWRITING;
    return true;
}

bool KChainedFile::Open(const char* name, int accessMode, bool text) {
    mState = eCLOSED;
    SetFileName(name);
    KFile* target = mNext;
    if (!target) {
        KDelete(mCreated);
        target = mCreated = KNew<KFile>();
    }
    if (!target || !target->Open(name, accessMode, text)) return false;
    mState = accessMode == eREAD ? eREADING : eWRITING;
    return true;
}

bool KChainedFile::OpenMemory(void* buffer, size_t size, bool forWriting) {
    mState = eCLOSED;
    bool ok = false;
    // A chained next file passes the buffer further down and a memory file opens on it directly.
    // With no next file, a KMemoryFile of its own is made; any other next file fails.
    if (auto* chained = dynamic_cast<KChainedFile*>(mNext)) {
        ok = chained->OpenMemory(buffer, size, forWriting);
    } else if (auto* memory = dynamic_cast<KMemoryFile*>(mNext)) {
        ok = memory->Open(buffer, size);
    } else if (!mNext) {
        KDelete(mCreated);
        auto* created = KNew<KMemoryFile>();
        mCreated = created;
        ok = created && created->Open(buffer, size);
    }
    if (!ok) return false;
    // Written content starts empty and grows within the buffer, so that the
    // end of the file is the end of what was written.
    if (forWriting) Target()->SetSize(0);
    mState = forWriting ? eWRITING : eREADING;
    return true;
}

// Only adopts a next file the caller already opened; nothing is opened and no name is set.
bool KChainedFile::AttachOpen(bool forWriting) {
    if (!mNext || !mNext->IsOpen()) return false;
    mState = forWriting ? eWRITING : eREADING;
    return true;
}

bool KChainedFile::Close() {
    mState = eCLOSED;
    KFile* target = Target();
    return target && target->Close();
}

// Every other operation goes to the target, or behaves as on a closed file.
size_t KChainedFile::Read(void* buffer, size_t size) {
    return Target() ? Target()->Read(buffer, size) : 0;
}
char* KChainedFile::ReadLine(char* buffer, int size) {
    if (!IsOpen() || !buffer || size <= 0) return nullptr;
    int n = 0;
    char c;
    // Reads byte by byte through Read so that a derived layer sees each byte. It stops after a
    // newline, which is kept, or at size - 1 bytes: with size 5 and "abcdef" the buffer holds
    // "abcd".
    while (n < size - 1 && Read(&c, 1) == 1) {
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    // Null only when nothing was read; size 1 gives an empty string.
    return n == 0 && size > 1 ? nullptr : buffer;
}

size_t KChainedFile::Write(const void* buffer, size_t size) {
    return Target() ? Target()->Write(buffer, size) : 0;
}
bool KChainedFile::Seek(int origin, int64_t offset) {
    return Target() && Target()->Seek(origin, offset);
}
int64_t KChainedFile::Tell() {
    return Target() ? Target()->Tell() : 0;
}
bool KChainedFile::SeekFromStart(int64_t offset) {
    return Target() && Target()->SeekFromStart(offset);
}
bool KChainedFile::IsOpen() const {
    return Target() && Target()->IsOpen();
}
const char* KChainedFile::GetFileName() const {
    return Target() ? Target()->GetFileName() : KFile::GetFileName();
}
bool KChainedFile::Error() {
    return Target() && Target()->Error();
}
void KChainedFile::ClearError() {
    if (Target()) Target()->ClearError();
}
bool KChainedFile::Eof() {
    return Target() && Target()->Eof();
}
int KChainedFile::VPrintf(const char* format, va_list args) {
    // Formatted here so that a derived layer's Write sees the bytes.
    return KFile::VPrintf(format, args);
}
int KChainedFile::SetSize(int64_t size) {
    return Target() ? Target()->SetSize(size) : -1;
}

// ---------------------------------------------------------------------------
// KCrcFile

KCrcFile::KCrcFile(KFile* next, bool ownsNext) : KChainedFile(next, ownsNext) {
    // Entry i is byte i run through eight MSB-first shift-and-XOR steps with kPolynomial, so
    // Update can take a whole byte per step.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        mTable[i] = crc;
    }
}

bool KCrcFile::Open(const char* name, const char* mode) {
    // Reading and update modes pass unchanged. A write mode gains '+' after its first letter ("wb"
    // becomes "w+b") so that Close can read the content back. The length cap keeps the result
    // within readable.
    if (!mode || std::strchr(mode, 'r') || std::strchr(mode, '+') || std::strlen(mode) > 8)
        return KChainedFile::Open(name, mode);
    char readable[16];
    std::snprintf(readable, sizeof readable, "%c+%s", mode[0], mode + 1);
    return KChainedFile::Open(name, readable);
}

bool KCrcFile::Open(const char* name, int accessMode, bool text) {
    if (accessMode == eWRITE) accessMode = eREAD_WRITE;
    if (accessMode == eAPPEND) {
        // "a+": appends stay at the end while the content can be read back.
        return Open(name, text ? "a+t" : "a+b");
    }
    return KChainedFile::Open(name, accessMode, text);
}

uint32_t KCrcFile::Update(uint32_t crc, const void* bytes, size_t size) const {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The top byte of the CRC XOR the next data byte picks the table entry.
    for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ mTable[(crc >> 24) ^ p[i]];
    return crc;
}

bool KCrcFile::ComputeCrc(uint32_t& crc) {
    crc = kInitial;
    // The position is saved and restored so the caller continues where it was.
    const int64_t position = Tell();
    if (!IsOpen() || !Seek(eEND, 0)) return false;
    const int64_t size = Tell();
    Seek(eBEGIN, 0);
    uint8_t chunk[4096];
    int64_t total = 0;
    for (size_t n; (n = Read(chunk, sizeof chunk)) > 0; total += static_cast<int64_t>(n))
        crc = Update(crc, chunk, n);
    // The last short read leaves an end-of-file state, which is cleared here.
    ClearError();
    Seek(eBEGIN, position);
    // True only when every byte up to the end was read.
    return total == size;
}

bool KCrcFile::Close() {
    bool ok = true;
    if (GetState() == eWRITING) {
        uint32_t crc;
        ok = ComputeCrc(crc) && Seek(eEND, 0);
        if (ok) {
            // Written most significant byte first: a trailer 0x12345678 becomes the bytes 12 34 56
            // 78, the order Update consumes.
            const uint32_t trailer = ~crc;
            const uint8_t bytes[4] = {uint8_t(trailer >> 24), uint8_t(trailer >> 16),
                                      uint8_t(trailer >> 8), uint8_t(trailer)};
            ok = Write(bytes, 4) == 4;
        }
    }
    // The target is closed even when the trailer failed; either failure gives false.
    return KChainedFile::Close() && ok;
}

bool KCrcFile::IsValid() {
    uint32_t crc;
    // Only a file opened for reading is checked: the CRC over content and trailer together must
    // equal kValidResidue.
    return GetState() == eREADING && ComputeCrc(crc) && crc == kValidResidue;
}
