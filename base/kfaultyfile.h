#pragma once
// KFaultyFile: a chained layer that starts failing at a chosen call, so that
// tests can reach every failure path of a reader or writer: the n-th read (and
// every later one) returns nothing, the n-th write (and every later one)
// writes nothing, and Close can be made to report failure. Counts start at 1;
// 0 never fails.
#include <cstddef>
#include <cstdint>

#include "base/kchainedfile.h"
#include "base/kexport.h"

class NVX_API KFaultyFile : public KChainedFile {
  public:
    explicit KFaultyFile(KFile* next, bool ownsNext = false) : KChainedFile(next, ownsNext) {}

    void FailReadAt(uint64_t n) { mFailRead = n; }
    void FailWriteAt(uint64_t n) { mFailWrite = n; }
    // A write failing part way: the failing write stores this many bytes first.
    void SetPartialWrite(size_t bytes) { mPartial = bytes; }
    void FailClose(bool fail) { mFailClose = fail; }

    uint64_t GetReadCount() const { return mReads; }
    uint64_t GetWriteCount() const { return mWrites; }

    size_t Read(void* buffer, size_t size) override;
    size_t Write(const void* buffer, size_t size) override;
    bool Close() override;

  private:
    uint64_t mFailRead = 0, mFailWrite = 0;
    uint64_t mReads = 0, mWrites = 0;
    size_t mPartial = 0;
    bool mFailClose = false;
};
