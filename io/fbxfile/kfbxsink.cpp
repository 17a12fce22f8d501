// Buffers and containers of KFbx: the output sink, the text arena and the
// parsed level with its name index.
#include "io/fbxfile/kfbxinternal.h"

namespace {
// Buffered output goes to the file once an append would pass 1 MiB; a single write larger than
// this bypasses the buffer.
constexpr size_t kSinkChunk = size_t(1) << 20;  // written to the file past this
// Texts up to this size share a chunk; a longer text gets a chunk of exactly its own size.
constexpr size_t kArenaChunk = 4096;
}  // namespace

// Capacity doubles from 256 (or the current capacity) until n fits: cap 0, n 1000 gives 256, 512,
// 1024. When doubling would overflow, it jumps straight to n. On allocation failure the old buffer
// and capacity stay as they were.
bool KFbxBytes::Reserve(size_t n) {
    if (n <= cap) return true;
    size_t c = cap ? cap : 256;
    while (c < n) c = c > (SIZE_MAX / 2) ? n : c * 2;
    void* q = KRealloc(p, c);
    if (!q) return false;
    p = static_cast<uint8_t*>(q);
    cap = c;
    return true;
}

// The copy is made before the old text is freed, so a failed allocation keeps the previous text; a
// null text is stored as an empty string.
bool KFbxText::Set(const char* text) {
    size_t n = text ? strlen(text) : 0;
    char* q = static_cast<char*>(KMalloc(n + 1));
    if (!q) return false;
    if (n) memcpy(q, text, n);
    q[n] = 0;
    KFree(mP);
    mP = q;
    return true;
}

// Sink --------------------------------------------------------------------------

bool KFbxSink::Open(KFile* target) {
    // Flushes and detaches any earlier target first, so reopening does not drop its buffered
    // bytes.
    Close();
    if (!target || !target->IsOpen()) return false;
    mTarget = target;
    mFailed = false;
    int64_t at = target->Tell();
    // mBase is the file offset of the first buffered byte; a negative Tell result counts as 0.
    mBase = at > 0 ? uint64_t(at) : 0;
    mBuf.size = 0;
    // Reserving the whole chunk up front means appends below the flush threshold never reallocate;
    // failure makes Open return false.
    if (!mBuf.Reserve(kSinkChunk + 64)) mFailed = true;
    return !mFailed;
}

bool KFbxSink::WriteTarget(const void* data, size_t n) {
    // A short write marks the sink failed for good: every later write, claim, patch and flush
    // returns early until the next Open.
    if (n && mTarget->Write(data, n) != n) mFailed = true;
    return !mFailed;
}

// After a flush, a payload larger than a chunk is written directly and mBase moves past it,
// keeping mBase at the buffer's file position. Example: 1000 bytes buffered, n = 2 MiB: the 1000
// bytes are flushed, the 2 MiB written, mBase grows by both.
void KFbxSink::WriteSlow(const void* data, size_t n) {
    if (!mTarget || mFailed) return;
    if (mBuf.size + n > kSinkChunk) {
        if (!Flush()) return;
        if (n > kSinkChunk) {  // large payloads go straight through
            if (WriteTarget(data, n)) mBase += n;
            return;
        }
    }
    if (!mBuf.Append(data, n)) mFailed = true;
}

// Hands out n bytes inside the buffer for the caller to fill. Unlike WriteSlow, a large claim is
// not written through but grows the buffer, so the pointer stays valid only until the buffer next
// grows or is flushed.
uint8_t* KFbxSink::ClaimSlow(size_t n) {
    if (!mTarget || mFailed) return nullptr;
    if (mBuf.size + n > kSinkChunk && !Flush()) return nullptr;
    if (mBuf.cap - mBuf.size < n && !mBuf.Reserve(mBuf.size + n)) {
        mFailed = true;
        return nullptr;
    }
    uint8_t* p = mBuf.p + mBuf.size;
    mBuf.size += n;
    return p;
}

// A range inside the buffered bytes is copied in place; otherwise it must end at or before mBase,
// and the file is seeked there, written and seeked back to mBase. A range straddling mBase marks
// the sink failed.
void KFbxSink::Patch(uint64_t pos, const void* data, size_t n) {
    if (!mTarget || mFailed) return;
    if (pos >= mBase && pos + n <= Tell()) {
        memcpy(mBuf.p + (pos - mBase), data, n);
        return;
    }
    // Already written: overwrite in place, then return to the end.
    if (pos + n > mBase || !mTarget->SeekFromStart(int64_t(pos)) || mTarget->Write(data, n) != n ||
        !mTarget->SeekFromStart(int64_t(mBase)))
        mFailed = true;
}

bool KFbxSink::Flush() {
    if (!mTarget || mFailed) return !mFailed;
    // mBase advances only when the write succeeded, yet the buffer is emptied in both cases.
    if (mBuf.size && WriteTarget(mBuf.p, mBuf.size)) mBase += mBuf.size;
    mBuf.size = 0;
    return !mFailed;
}

bool KFbxSink::Close() {
    if (!mTarget) return true;
    bool ok = Flush();
    mTarget = nullptr;
    mBuf.Free();
    mBase = 0;
    // Reports any earlier failure too, not just the final flush; mFailed stays set until the next
    // Open.
    return ok && !mFailed;
}

// Arena -------------------------------------------------------------------------

char* KFbxArena::Room(size_t n) {
    // Bump allocation within the last chunk: mLast is its size and mUsed the bytes taken. When n
    // does not fit, the rest of that chunk is abandoned: 4000 of 4096 used and n = 200 starts a
    // new 4096 chunk, leaving 96 bytes unused.
    if (!mChunks.empty() && mLast - mUsed >= n) {
        char* p = mChunks.back() + mUsed;
        mUsed += n;
        return p;
    }
    size_t size = n > kArenaChunk ? n : kArenaChunk;
    char* chunk = static_cast<char*>(KMalloc(size));
    if (!chunk) return nullptr;
    if (!mChunks.Push(chunk)) {
        KFree(chunk);
        return nullptr;
    }
    // The first chunk's size decides in Reset whether that chunk can be kept.
    if (mChunks.size() == 1) mFirst = size;
    mLast = size;
    mUsed = n;
    return chunk;
}

const char* KFbxArena::Join(const void* a, size_t na, const void* b, size_t nb, const void* c,
                            size_t nc) {
    // Capping each length at a quarter of SIZE_MAX keeps the sum plus the terminator from
    // overflowing.
    if (na > SIZE_MAX / 4 || nb > SIZE_MAX / 4 || nc > SIZE_MAX / 4) return nullptr;
    char* p = Room(na + nb + nc + 1);
    if (!p) return nullptr;
    if (na) memcpy(p, a, na);
    if (nb) memcpy(p + na, b, nb);
    if (nc) memcpy(p + na + nb, c, nc);
    p[na + nb + nc] = 0;
    return p;
}

const char* KFbxArena::Copy(const void* p, size_t n) {
    return Join(p, n, nullptr, 0, nullptr, 0);
}

// Pointers from freed chunks become invalid, and the kept chunk is reused from its start, so every
// text handed out before is overwritten by later ones.
void KFbxArena::Reset() {
    if (mChunks.empty()) return;
    // Keeps the first chunk when it is an ordinary one; large texts go.
    size_t keep = mFirst == kArenaChunk ? 1 : 0;
    for (size_t i = keep; i < mChunks.size(); ++i) KFree(mChunks[i]);
    mChunks.Resize(keep);
    mLast = keep ? kArenaChunk : 0;
    mUsed = 0;
}

void KFbxArena::Free() {
    for (size_t i = 0; i < mChunks.size(); ++i) KFree(mChunks[i]);
    mChunks.Free();
    mUsed = mLast = mFirst = 0;
}

// Level -------------------------------------------------------------------------

namespace {
// The stored hash is used both to pick the probe slot and to skip string compares on mismatch.
uint32_t HashName(std::string_view n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : n) h = (h ^ c) * 16777619u;
    return h;
}
}  // namespace

// Example: a 1024-slot table after 100 entries is freed (800 < 1024); after 200 entries it is
// zeroed (1600 >= 1024).
void KFbxLevel::Clear() {
    // The name index is wiped only when the level just cleared filled a good
    // part of it; a table left large by an earlier level is dropped instead,
    // so that many small blocks after one with many names stay linear.
    if (table.size() > 64 && entries.size() * 8 < table.size())
        table.Free();
    else if (!table.empty())
        memset(table.data(), 0, table.size() * sizeof(uint32_t));
    entries.Clear();
    order.Clear();
    byName.Clear();
    names.Reset();
    Deselect();
}

// Linear probing over a power-of-two table whose slots hold entry index + 1, with 0 marking an
// empty slot. Add keeps the table at most half full, so an empty slot always ends the probe.
int KFbxLevel::Find(std::string_view name) const {
    if (table.empty()) return -1;
    uint32_t h = HashName(name);
    size_t mask = table.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        uint32_t k = table[i];
        if (k == 0) return -1;
        const KFbxEntry& e = entries[k - 1];
        if (e.hash == h && e.name == name) return int(k - 1);
    }
}

// Doubles from 16 and reinserts every entry from its stored hash, so the old slot contents are not
// needed.
bool KFbxLevel::Grow() {
    size_t cap = table.empty() ? 16 : table.size() * 2;
    if (!table.Resize(cap)) return false;
    memset(table.data(), 0, cap * sizeof(uint32_t));
    size_t mask = cap - 1;
    for (size_t k = 0; k < entries.size(); ++k) {
        size_t i = entries[k].hash & mask;
        while (table[i]) i = (i + 1) & mask;
        table[i] = uint32_t(k + 1);
    }
    return true;
}

int64_t KFbxLevel::Add(std::string_view name, const KFbxInstance& inst) {
    // Keeps instance indices within uint32_t with room to spare.
    if (order.size() >= UINT32_MAX - 1) return -1;
    int found = Find(name);
    uint32_t e;
    if (found >= 0) {
        e = uint32_t(found);
    } else {
        // Grows before inserting so entries never exceed half the slots: with 8 entries in 16
        // slots, the 9th needs 18 > 16 and doubles the table to 32.
        if ((entries.size() + 1) * 2 > table.size() && !Grow()) return -1;
        KFbxEntry ne;
        ne.name = name;
        ne.hash = HashName(name);
        if (!entries.Push(ne)) return -1;
        e = uint32_t(entries.size() - 1);
        size_t mask = table.size() - 1;
        size_t i = ne.hash & mask;
        while (table[i]) i = (i + 1) & mask;
        table[i] = e + 1;
    }
    KFbxInstance in = inst;
    in.entry = e;
    if (!order.Push(in)) return -1;
    ++entries[e].count;
    // Instances with the same name share one entry, whose count is bumped here; the return value
    // is the instance's file-order position.
    return int64_t(order.size() - 1);
}

// Counting sort: byName lists instance indices grouped by name, each group in file order, starting
// at entries[k].first. Example: names A, B, A give counts 2 and 1, starts 0 and 2, and byName [0,
// 2, 1]. It reflects only the instances added before the call.
bool KFbxLevel::Finish() {
    if (!byName.Resize(order.size())) return false;
    uint32_t start = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        entries[k].first = start;
        start += entries[k].count;
        entries[k].count = 0;  // counted again while placing
    }
    for (size_t i = 0; i < order.size(); ++i) {
        KFbxEntry& e = entries[order[i].entry];
        byName[e.first + e.count++] = uint32_t(i);
    }
    return true;
}
