#pragma once
// KPlug: a connectable end point of the object model. A plug has an owner
// object (or none), flags, an acceptance filter, and an ordered list of
// connections: the plugs connected as its sources first, then those connected
// as its destinations. Connections are always recorded on both sides.
//
// Notifications leave a plug through its owner's notification entry, or, when
// it has no owner (or flag ePlugNotifySelf is set), through the callbacks
// registered on it. Nothing is ever sent while a plug or its owner is being
// destroyed.
#include <cstdint>

#include "base/kblockarray.h"
#include "base/kexport.h"
#include "model/kclass.h"

class KObject;
class KPlug;

// Marker interface of everything that can receive callbacks.
class NVX_API ICallback {
  public:
    virtual ~ICallback() = default;
};

// Accepts a candidate plug of the held class (or derived), or any plug when it
// holds KClassAny.
class NVX_API KPlugFilter {
  public:
    KPlugFilter() = default;
    explicit KPlugFilter(const KClassInfo* cls) : mClass(cls ? cls : &KClassAny) {}
    bool Accepts(const KPlug* candidate) const;
    const KClassInfo* GetClass() const { return mClass; }

  private:
    const KClassInfo* mClass = &KClassAny;
};

// Plug flags.
enum EPlugFlag : uint32_t {
    ePlugAcceptSrc = 1,    // may have source connections
    ePlugAcceptDst = 2,    // may have destination connections
    ePlugSkipOther = 4,    // connecting from this plug skips the other side's acceptance
    ePlugSubPlug = 8,      // connections are routed through the owner chain
    ePlugNotifySelf = 16,  // notifications go to the own callbacks even with an owner
    ePlugDefault32 = 32,   // part of the initial flags; not read by the model
    ePlugDestroying = 64,  // being destroyed: nothing is sent
    ePlugInitialFlags = ePlugAcceptSrc | ePlugAcceptDst | ePlugDefault32,
};

// Notification and request codes.
enum EPlugNotify {
    eRequestSrcConnection = 0,  // asks the owner whether a source may be connected
    eRequestDstConnection = 1,  // asks the owner whether a destination may be connected
    ePropertyAdding = 8,
    ePropertyRemoving = 9,
    ePropertyAdded = 11,
    ePropertyRemoved = 12,
    ePropertyValueChanging = 20,
    ePropertyValueChanged = 21,
    ePropertyStateChanged = 31,
};

// A registered callback: fn(target, code, sender, arg1, arg2). Its answer
// matters only for requests, where false refuses.
using KPlugCallbackFn = bool (*)(void* target, int code, KPlug* sender, void* arg1, void* arg2);

// A weak reference to a plug that stays safe after the plug is destroyed.
struct NVX_API KPlugHandle {
    int mIndex = -1;
    uint32_t mSerial = 0;
};

class NVX_API KPlug : public ICallback, public IKObject {
    KCLASS_DECLARE(KPlug)

  public:
    explicit KPlug(KObject* owner = nullptr);
    ~KPlug() override;
    KPlug(const KPlug&) = delete;
    KPlug& operator=(const KPlug&) = delete;

    KObject* GetOwner() const { return mOwner; }
    void SetOwner(KObject* owner) { mOwner = owner; }

    uint32_t GetPlugFlags() const { return mPlugFlags; }
    bool GetPlugFlag(uint32_t flag) const { return (mPlugFlags & flag) == flag; }
    void SetPlugFlag(uint32_t flag, bool on);
    const KPlugFilter& GetFilter() const { return mFilter; }
    void SetFilter(const KPlugFilter& filter) { mFilter = filter; }

    // Connects src as a source of this plug (this becomes a destination of
    // src). Refused, with both plugs unchanged, when either side does not
    // accept it; connecting an already connected pair succeeds and changes
    // nothing. word is kept with the connection.
    bool ConnectSrc(KPlug* src, uint32_t word = 0);
    // Connects dst as a destination of this plug (this becomes a source of dst).
    bool ConnectDst(KPlug* dst, uint32_t word = 0);
    // Whether ConnectSrc(src) would be accepted, asking the owners as it does;
    // nothing is recorded.
    bool CanConnectSrc(KPlug* src);
    bool DisconnectSrc(KPlug* src);
    bool DisconnectDst(KPlug* dst);
    void DisconnectAll();

    int GetSrcCount() const { return mSrcCount; }
    KPlug* GetSrc(int index) const;
    uint32_t GetSrcWord(int index) const;
    int GetDstCount() const { return mDstCount; }
    KPlug* GetDst(int index) const;
    uint32_t GetDstWord(int index) const;
    bool IsConnectedSrc(const KPlug* src) const { return FindSrc(src) >= 0; }
    bool IsConnectedDst(const KPlug* dst) const { return FindDst(dst) >= 0; }
    // The same over the connected plugs of class cls only, in list order.
    int GetSrcCount(const KClassInfo* cls) const;
    KPlug* GetSrc(const KClassInfo* cls, int index) const;
    int GetDstCount(const KClassInfo* cls) const;
    KPlug* GetDst(const KClassInfo* cls, int index) const;

    // Notification entry: receives code from sender. The answer matters for
    // connection requests only (false refuses). A plain plug accepts.
    virtual bool Notify(int code, KPlug* sender, void* arg1, void* arg2);
    // Sends code from this plug: to the owner's entry, or to the own callbacks.
    bool Emit(int code, void* arg1 = nullptr, void* arg2 = nullptr);
    // True while this plug or an owner above it is being destroyed.
    bool IsDestroying() const;

    // Callbacks of kind 1 are called, in registration order; others are kept.
    bool RegisterCallback(void* target, KPlugCallbackFn fn, int kind = 1);
    void UnregisterCallback(void* target, KPlugCallbackFn fn);

    // A weak handle to this plug, created on first demand.
    KPlugHandle GetHandle();
    // The plug a handle refers to, or null once it was destroyed.
    static KPlug* Resolve(KPlugHandle handle);

  protected:
    // Asked, beside the owner, whether `other` may be connected to this plug as
    // a source (request eRequestSrcConnection) or destination
    // (eRequestDstConnection). Subclasses that guard a structure (a tree that
    // must stay acyclic) refuse here. A plain plug accepts.
    virtual bool AcceptsConnection(KPlug* /*other*/, int /*request*/) { return true; }
    // Told after a connection with `other` was recorded (connected) or undone.
    // otherIsSource tells on which side of this plug `other` sits. Called on a
    // plug being destroyed only for its peers, never for itself.
    virtual void ConnectionChanged(KPlug* /*other*/, bool /*otherIsSource*/, bool /*connected*/) {}

    // Sends code with sender as the originator: used by objects to pass their
    // members' notifications on.
    bool Dispatch(int code, KPlug* sender, void* arg1, void* arg2);
    // Records src as a source without asking anyone: for a connection that
    // CanConnectSrc accepted. False, with nothing changed, when memory runs out.
    bool LinkSrc(KPlug* src, uint32_t word = 0);

  private:
    struct Connection {
        KPlug* mPlug;
        uint32_t mWord;
    };
    struct Callback {
        void* mTarget;
        KPlugCallbackFn mFn;
        int mKind;
    };
    static KPlug* Route(KPlug* plug);
    static bool Accepts(KPlug* receiver, KPlug* other, int request);
    static bool Link(KPlug* dst, KPlug* src, uint32_t word);
    static void Unlinked(KPlug* dst, KPlug* src);
    int FindSrc(const KPlug* plug) const;
    int FindDst(const KPlug* plug) const;
    void RemoveAt(int index, bool isSrc);
    bool CallCallbacks(int code, KPlug* sender, void* arg1, void* arg2);
    void ReleaseHandle();

    KObject* mOwner;
    KBlockArrayOf<Connection> mConnections{16};
    int mSrcCount = 0;
    int mDstCount = 0;
    uint32_t mPlugFlags = ePlugInitialFlags;
    KPlugFilter mFilter;
    KBlockArrayOf<Callback> mCallbacks{4};
    int mDispatchDepth = 0;
    int mHandleIndex = -1;
};
