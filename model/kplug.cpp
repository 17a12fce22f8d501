#include "model/kplug.h"

#include <mutex>

#include "base/kalloc.h"
#include "model/kobject.h"

constinit const KClassInfo KPlug::ClassInfo{"KPlug", nullptr};
static const KClassRegistrar sKPlugRegistrar(&KPlug::ClassInfo);

// Names of the generic classes of the model that have no class of their own here.
namespace {
constinit const KClassInfo kObjectListInfo{"KObjectList", &KObject::ClassInfo};
constinit const KClassInfo kGenericObjectListInfo{"KGenericObjectList", nullptr};
constinit const KClassInfo kPlugListInfo{"KPlugList", &KPlug::ClassInfo};
constinit const KClassInfo kDataPlugInfo{"KDataPlug", &KPlug::ClassInfo};
const KClassRegistrar sListRegistrars[] = {
    KClassRegistrar(&kObjectListInfo), KClassRegistrar(&kGenericObjectListInfo),
    KClassRegistrar(&kPlugListInfo), KClassRegistrar(&kDataPlugInfo)};
}  // namespace

bool KPlugFilter::Accepts(const KPlug* candidate) const {
    return candidate && candidate->IsA(mClass);
}

KPlug::KPlug(KObject* owner) : mOwner(owner) {}

KPlug::~KPlug() {
    // Peers must never keep a pointer to a destroyed plug: the connections are
    // always undone, silently.
    mPlugFlags |= ePlugDestroying;
    DisconnectAll();
    ReleaseHandle();
}

void KPlug::SetPlugFlag(uint32_t flag, bool on) {
    mPlugFlags = on ? (mPlugFlags | flag) : (mPlugFlags & ~flag);
}

// ---- Connections ----

KPlug* KPlug::Route(KPlug* plug) {
    while (plug && (plug->mPlugFlags & ePlugSubPlug) && plug->mOwner) plug = plug->mOwner;
    return plug;
}

// May receiver take other as a source (request 0) or destination (request 1)?
bool KPlug::Accepts(KPlug* receiver, KPlug* other, int request) {
    uint32_t flag = request == eRequestSrcConnection ? ePlugAcceptSrc : ePlugAcceptDst;
    if (!(receiver->mPlugFlags & flag) || !receiver->mFilter.Accepts(other)) return false;
    if (!receiver->AcceptsConnection(other, request)) return false;
    if (!receiver->mOwner || receiver->IsDestroying()) return true;
    return receiver->mOwner->Notify(request, receiver, other, nullptr);
}

// Records src as a source of dst and dst as a destination of src.
bool KPlug::Link(KPlug* dst, KPlug* src, uint32_t word) {
    if (dst->FindSrc(src) >= 0) return true;
    if (dst->mConnections.InsertAt(dst->mSrcCount, Connection{src, word}) < 0) return false;
    if (src->mConnections.Add(Connection{dst, word}) < 0) {
        dst->mConnections.RemoveAt(dst->mSrcCount);
        return false;
    }
    ++dst->mSrcCount;
    ++src->mDstCount;
    dst->ConnectionChanged(src, true, true);
    src->ConnectionChanged(dst, false, true);
    return true;
}

// Tells both sides that src is no longer a source of dst; a side being
// destroyed is not told (its own overrides are gone).
void KPlug::Unlinked(KPlug* dst, KPlug* src) {
    if (!(dst->mPlugFlags & ePlugDestroying)) dst->ConnectionChanged(src, true, false);
    if (!(src->mPlugFlags & ePlugDestroying)) src->ConnectionChanged(dst, false, false);
}

bool KPlug::ConnectSrc(KPlug* src, uint32_t word) {
    return CanConnectSrc(src) && LinkSrc(src, word);
}

bool KPlug::CanConnectSrc(KPlug* src) {
    KPlug* dst = Route(this);
    src = Route(src);
    if (!src || dst == src) return false;
    if (!Accepts(dst, src, eRequestSrcConnection)) return false;
    return (dst->mPlugFlags & ePlugSkipOther) || Accepts(src, dst, eRequestDstConnection);
}

bool KPlug::LinkSrc(KPlug* src, uint32_t word) {
    KPlug* dst = Route(this);
    src = Route(src);
    return src && dst != src && Link(dst, src, word);
}

bool KPlug::ConnectDst(KPlug* dst, uint32_t word) {
    KPlug* src = Route(this);
    dst = Route(dst);
    if (!dst || dst == src) return false;
    if (!Accepts(src, dst, eRequestDstConnection)) return false;
    if (!(src->mPlugFlags & ePlugSkipOther) && !Accepts(dst, src, eRequestSrcConnection))
        return false;
    return Link(dst, src, word);
}

// A pair is connected at most once, so the scan may go either way; from the
// end, undoing connections in the reverse order of making them (the way trees
// are torn down) finds each at once.
int KPlug::FindSrc(const KPlug* plug) const {
    for (int i = mSrcCount - 1; i >= 0; --i)
        if (mConnections[i].mPlug == plug) return i;
    return -1;
}

int KPlug::FindDst(const KPlug* plug) const {
    for (int i = mDstCount - 1; i >= 0; --i)
        if (mConnections[mSrcCount + i].mPlug == plug) return i;
    return -1;
}

void KPlug::RemoveAt(int index, bool isSrc) {
    mConnections.RemoveAt(isSrc ? index : mSrcCount + index);
    --(isSrc ? mSrcCount : mDstCount);
}

bool KPlug::DisconnectSrc(KPlug* src) {
    KPlug* dst = Route(this);
    src = Route(src);
    int i = src ? dst->FindSrc(src) : -1;
    if (i < 0) return false;
    dst->RemoveAt(i, true);
    int j = src->FindDst(dst);
    if (j >= 0) src->RemoveAt(j, false);
    Unlinked(dst, src);
    return true;
}

bool KPlug::DisconnectDst(KPlug* dst) {
    dst = Route(dst);
    return dst && dst->DisconnectSrc(this);
}

void KPlug::DisconnectAll() {
    while (mSrcCount > 0) {
        KPlug* src = mConnections[mSrcCount - 1].mPlug;
        RemoveAt(mSrcCount - 1, true);
        int j = src->FindDst(this);
        if (j >= 0) src->RemoveAt(j, false);
        Unlinked(this, src);
    }
    while (mDstCount > 0) {
        KPlug* dst = mConnections[mSrcCount + mDstCount - 1].mPlug;
        RemoveAt(mDstCount - 1, false);
        int j = dst->FindSrc(this);
        if (j >= 0) dst->RemoveAt(j, true);
        Unlinked(dst, this);
    }
}

KPlug* KPlug::GetSrc(int index) const {
    return index >= 0 && index < mSrcCount ? mConnections[index].mPlug : nullptr;
}

uint32_t KPlug::GetSrcWord(int index) const {
    return index >= 0 && index < mSrcCount ? mConnections[index].mWord : 0;
}

KPlug* KPlug::GetDst(int index) const {
    return index >= 0 && index < mDstCount ? mConnections[mSrcCount + index].mPlug : nullptr;
}

uint32_t KPlug::GetDstWord(int index) const {
    return index >= 0 && index < mDstCount ? mConnections[mSrcCount + index].mWord : 0;
}

int KPlug::GetSrcCount(const KClassInfo* cls) const {
    int n = 0;
    for (int i = 0; i < mSrcCount; ++i) n += mConnections[i].mPlug->IsA(cls);
    return n;
}

KPlug* KPlug::GetSrc(const KClassInfo* cls, int index) const {
    for (int i = 0; i < mSrcCount && index >= 0; ++i) {
        KPlug* p = mConnections[i].mPlug;
        if (p->IsA(cls) && index-- == 0) return p;
    }
    return nullptr;
}

int KPlug::GetDstCount(const KClassInfo* cls) const {
    int n = 0;
    for (int i = 0; i < mDstCount; ++i) n += mConnections[mSrcCount + i].mPlug->IsA(cls);
    return n;
}

KPlug* KPlug::GetDst(const KClassInfo* cls, int index) const {
    for (int i = 0; i < mDstCount && index >= 0; ++i) {
        KPlug* p = mConnections[mSrcCount + i].mPlug;
        if (p->IsA(cls) && index-- == 0) return p;
    }
    return nullptr;
}

// ---- Notifications ----

bool KPlug::Notify(int, KPlug*, void*, void*) {
    return true;
}

bool KPlug::IsDestroying() const {
    for (const KPlug* p = this; p; p = p->mOwner)
        if (p->mPlugFlags & ePlugDestroying) return true;
    return false;
}

bool KPlug::Emit(int code, void* arg1, void* arg2) {
    return Dispatch(code, this, arg1, arg2);
}

bool KPlug::Dispatch(int code, KPlug* sender, void* arg1, void* arg2) {
    if (IsDestroying()) return true;
    if (mOwner && !(mPlugFlags & ePlugNotifySelf)) return mOwner->Notify(code, sender, arg1, arg2);
    return CallCallbacks(code, sender, arg1, arg2);
}

bool KPlug::CallCallbacks(int code, KPlug* sender, void* arg1, void* arg2) {
    if (mCallbacks.GetCount() == 0) return true;
    bool accepted = true;
    // Callbacks may register or unregister callbacks: entries are called by
    // index, those added meanwhile wait for the next notification, and removed
    // ones are only marked until the outermost dispatch compacts the list.
    ++mDispatchDepth;
    int count = mCallbacks.GetCount();
    for (int i = 0; i < count; ++i) {
        Callback cb = mCallbacks[i];
        if (cb.mKind == 1 && !cb.mFn(cb.mTarget, code, sender, arg1, arg2)) accepted = false;
    }
    if (--mDispatchDepth == 0) {
        for (int i = mCallbacks.GetCount() - 1; i >= 0; --i)
            if (mCallbacks[i].mFn == nullptr) mCallbacks.RemoveAt(i);
    }
    return accepted;
}

bool KPlug::RegisterCallback(void* target, KPlugCallbackFn fn, int kind) {
    return fn && mCallbacks.Add(Callback{target, fn, kind}) >= 0;
}

void KPlug::UnregisterCallback(void* target, KPlugCallbackFn fn) {
    for (int i = mCallbacks.GetCount() - 1; i >= 0; --i) {
        Callback& cb = mCallbacks[i];
        if (cb.mTarget != target || cb.mFn != fn) continue;
        if (mDispatchDepth > 0)
            cb = Callback{nullptr, nullptr, 0};
        else
            mCallbacks.RemoveAt(i);
    }
}

// ---- Handle records ----
//
// One process-wide table of records (state word and plug) with a free list,
// guarded by one lock. A record's state word is the serial of the handle that
// refers to it, or kFreeMarker once its plug is gone. The table is released
// when the module unloads; plugs destroyed after that have nothing to free.

namespace {

constexpr uint32_t kFreeMarker = 0;

struct HandleRecord {
    uint32_t mState;
    KPlug* mPlug;
    int mNextFree;
};

struct HandleRegistry {
    std::mutex mLock;
    HandleRecord* mRecords = nullptr;
    int mCount = 0;
    int mCapacity = 0;
    int mFreeHead = -1;
    uint32_t mLastSerial = 0;
    bool mReleased = false;

    int Allocate(KPlug* plug, uint32_t* serial) {
        int index = mFreeHead;
        if (index >= 0) {
            mFreeHead = mRecords[index].mNextFree;
        } else {
            if (mCount == mCapacity && !Grow()) return -1;
            index = mCount++;
        }
        if (++mLastSerial == kFreeMarker) ++mLastSerial;
        mRecords[index] = HandleRecord{mLastSerial, plug, -1};
        *serial = mLastSerial;
        return index;
    }
    bool Grow() {
        void* grown = KRealloc(mRecords, sizeof(HandleRecord) * (mCapacity + 16));
        if (!grown) return false;
        mRecords = static_cast<HandleRecord*>(grown);
        mCapacity += 16;
        return true;
    }
    void Free(int index, const KPlug* plug) {
        if (index < 0 || index >= mCount) return;
        HandleRecord& r = mRecords[index];
        if (r.mState == kFreeMarker || r.mPlug != plug) return;
        r = HandleRecord{kFreeMarker, nullptr, mFreeHead};
        mFreeHead = index;
    }
    ~HandleRegistry() {
        std::lock_guard<std::mutex> guard(mLock);
        KFree(mRecords);
        mRecords = nullptr;
        mCount = mCapacity = 0;
        mFreeHead = -1;
        mReleased = true;
    }
};

constinit HandleRegistry gHandles;

}  // namespace

KPlugHandle KPlug::GetHandle() {
    std::lock_guard<std::mutex> guard(gHandles.mLock);
    KPlugHandle handle;
    if (gHandles.mReleased) return handle;
    if (mHandleIndex >= 0) {
        handle.mIndex = mHandleIndex;
        handle.mSerial = gHandles.mRecords[mHandleIndex].mState;
        return handle;
    }
    mHandleIndex = gHandles.Allocate(this, &handle.mSerial);
    handle.mIndex = mHandleIndex;
    return handle;
}

KPlug* KPlug::Resolve(KPlugHandle handle) {
    std::lock_guard<std::mutex> guard(gHandles.mLock);
    if (handle.mIndex < 0 || handle.mIndex >= gHandles.mCount) return nullptr;
    const HandleRecord& r = gHandles.mRecords[handle.mIndex];
    return r.mState != kFreeMarker && r.mState == handle.mSerial ? r.mPlug : nullptr;
}

void KPlug::ReleaseHandle() {
    if (mHandleIndex < 0) return;
    std::lock_guard<std::mutex> guard(gHandles.mLock);
    if (!gHandles.mReleased) gHandles.Free(mHandleIndex, this);
    mHandleIndex = -1;
}
