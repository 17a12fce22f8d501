/*
 * Exercises the plug layer under the model: the class registry and is-a checks, connection rules
 * that consult both plugs' flags, class filters and owners, routing of sub-plugs through their
 * owners, ordered and class-filtered access to links, teardown on destruction, callback dispatch,
 * and handles. Every case builds its plugs on the stack and relies on destructors to undo links
 * left behind. Resolve is static, so handle records are shared by all plugs, which the thread case
 * depends on.
 */
#include "model/kplug.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/kclass.h"
#include "model/kobject.h"
#include "model/kproperty.h"

namespace {

// An object that refuses connection requests when told to.
struct Gate : KObject {
    bool refuseSrc = false;
    bool refuseDst = false;
    std::vector<int> requests;
    // Records only the two request codes and answers each from its own refuse flag; every other
    // code goes on to KObject so ordinary handling is kept.
    bool Notify(int code, KPlug* sender, void* a1, void* a2) override {
        if (code == eRequestSrcConnection || code == eRequestDstConnection) {
            requests.push_back(code);
            return code == eRequestSrcConnection ? !refuseSrc : !refuseDst;
        }
        return KObject::Notify(code, sender, a1, a2);
    }
};

// Each listed name must resolve to a record carrying the same name, and an unknown name yields
// null. KProperty is a KPlug but not a KObject, so the two sit on separate branches below KPlug,
// while KObject still counts as KClassAny.
TEST(KClass, RegistryAndTests) {
    const char* names[] = {
        "KPlug",     "KObject",  "KProperty", "KObjectList", "KGenericObjectList",
        "KPlugList", "KDataPlug"};
    for (const char* name : names) {
        const KClassInfo* info = KClassFind(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_STREQ(info->mName, name);
    }
    EXPECT_EQ(KClassFind("KNothing"), nullptr);
    EXPECT_TRUE(KClassIsA(&KProperty::ClassInfo, &KPlug::ClassInfo));
    EXPECT_FALSE(KClassIsA(&KProperty::ClassInfo, &KObject::ClassInfo));
    EXPECT_TRUE(KClassIsA(&KObject::ClassInfo, &KClassAny));
    // A plain KObject is also a KPlug, and GetClassInfo reports its own class rather than the
    // base.
    KObject o;
    EXPECT_TRUE(o.IsA(&KPlug::ClassInfo));
    EXPECT_EQ(o.GetClassInfo(), &KObject::ClassInfo);
}

enum Side { kDst, kSrc };
// One row of the connection table: per plug a flag mask to clear and one to set, a class filter,
// and whether its owner refuses; ok is the outcome expected in both directions.
struct RuleCase {
    const char* what;
    uint32_t dstClear, dstSet;  // flags changed on the plug that gets a source
    uint32_t srcClear, srcSet;  // flags changed on the plug that becomes the source
    const KClassInfo* dstFilter;
    const KClassInfo* srcFilter;
    bool refuseAtDst, refuseAtSrc;  // the owners' answers
    bool ok;
};

TEST(KPlug, ConnectionRules) {
    const KClassInfo* any = &KClassAny;
    const KClassInfo* prop = &KProperty::ClassInfo;
    const RuleCase cases[] = {
        {"plain", 0, 0, 0, 0, any, any, false, false, true},
        {"receiver takes no sources", ePlugAcceptSrc, 0, 0, 0, any, any, false, false, false},
        {"source takes no destinations", 0, 0, ePlugAcceptDst, 0, any, any, false, false, false},
        {"skip flag ignores the source side", 0, ePlugSkipOther, ePlugAcceptDst, 0, any, any, false,
         true, true},
        {"receiver filter refuses", 0, 0, 0, 0, prop, any, false, false, false},
        {"source filter refuses", 0, 0, 0, 0, any, prop, false, false, false},
        {"receiver owner refuses", 0, 0, 0, 0, any, any, true, false, false},
        {"source owner refuses", 0, 0, 0, 0, any, any, false, true, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh owners and plugs for each row, so no flag, filter or link carries over from the
        // previous row.
        Gate dstOwner, srcOwner;
        KPlug dst(&dstOwner), src(&srcOwner);
        // Clearing before setting lets a row remove a flag the plug starts with, such as
        // ePlugAcceptSrc.
        dst.SetPlugFlag(c.dstClear, false);
        dst.SetPlugFlag(c.dstSet, true);
        src.SetPlugFlag(c.srcClear, false);
        src.SetPlugFlag(c.srcSet, true);
        dst.SetFilter(KPlugFilter(c.dstFilter));
        src.SetFilter(KPlugFilter(c.srcFilter));
        dstOwner.refuseSrc = c.refuseAtDst;
        srcOwner.refuseDst = c.refuseAtSrc;
        // Way 0 asks the receiver to take a source and way 1 asks the source to take a
        // destination; both must agree. Each pass ends with a disconnect so the second pass starts
        // unlinked.
        for (int way = 0; way < 2; ++way) {
            bool ok = way == 0 ? dst.ConnectSrc(&src) : src.ConnectDst(&dst);
            if (way == 1 && (c.dstSet & ePlugSkipOther)) continue;  // the flag is one-sided
            EXPECT_EQ(ok, c.ok) << way;
            EXPECT_EQ(dst.GetSrcCount(), c.ok ? 1 : 0);
            EXPECT_EQ(src.GetDstCount(), c.ok ? 1 : 0);
            // A link is directed: the receiver gains only a source and the source only a
            // destination.
            EXPECT_EQ(dst.GetDstCount() + src.GetSrcCount(), 0);
            dst.DisconnectSrc(&src);
        }
    }
}

// Null and self links are refused, and removing an absent link reports false. A repeated connect
// succeeds without a second entry, so the count stays 1 and index 1 is already past the end.
TEST(KPlug, RefusesNullAndSelf) {
    KPlug a, b;
    EXPECT_FALSE(a.ConnectSrc(nullptr));
    EXPECT_FALSE(a.ConnectDst(nullptr));
    EXPECT_FALSE(a.ConnectSrc(&a));
    EXPECT_FALSE(a.DisconnectSrc(&b));
    EXPECT_TRUE(a.ConnectSrc(&b));
    EXPECT_TRUE(a.ConnectSrc(&b));  // already connected: kept once
    EXPECT_EQ(a.GetSrcCount(), 1);
    EXPECT_EQ(a.GetSrc(1), nullptr);
    EXPECT_EQ(a.GetDst(0), nullptr);
}

// With ePlugSubPlug set, a link between sub-plugs is stored between their owners, so left gains
// right as a source while leftSub keeps none. Two sub-plugs of one owner would become a self link,
// so that connect is refused.
TEST(KPlug, SubPlugsAreRoutedThroughTheirOwners) {
    KObject left, right;
    KPlug leftSub(&left), rightSub(&right), sibling(&left);
    for (KPlug* p : {&leftSub, &rightSub, &sibling}) p->SetPlugFlag(ePlugSubPlug, true);
    EXPECT_TRUE(leftSub.ConnectSrc(&rightSub));
    EXPECT_EQ(left.GetSrc(0), &right);
    EXPECT_EQ(right.GetDst(0), &left);
    EXPECT_EQ(leftSub.GetSrcCount(), 0);
    EXPECT_FALSE(leftSub.ConnectSrc(&sibling));  // both route to the same object
    EXPECT_TRUE(leftSub.DisconnectSrc(&rightSub));
    EXPECT_EQ(left.GetSrcCount(), 0);
}

// Sources keep insertion order and each can carry a word, here 7 on the first. The class-filtered
// overloads count and index only matching entries: o1 and o2 are KObjects but p1 is a plain KPlug,
// so KObject index 1 is o2 and index 2 is past the end.
TEST(KPlug, OrderAndClassFilteredAccess) {
    KPlug hub;
    KObject o1, o2;
    KPlug p1;
    KProperty pr;
    ASSERT_TRUE(hub.ConnectSrc(&o1, 7));
    ASSERT_TRUE(hub.ConnectSrc(&p1));
    ASSERT_TRUE(hub.ConnectDst(&pr));
    ASSERT_TRUE(hub.ConnectSrc(&o2));
    EXPECT_EQ(hub.GetSrcCount(), 3);
    EXPECT_EQ(hub.GetDstCount(), 1);
    EXPECT_EQ(hub.GetSrc(2), &o2);
    EXPECT_EQ(hub.GetSrcWord(0), 7u);
    EXPECT_EQ(hub.GetDst(0), &pr);
    EXPECT_EQ(hub.GetSrcCount(&KObject::ClassInfo), 2);
    EXPECT_EQ(hub.GetSrc(&KObject::ClassInfo, 1), &o2);
    EXPECT_EQ(hub.GetSrc(&KObject::ClassInfo, 2), nullptr);
    EXPECT_EQ(hub.GetDstCount(&KObject::ClassInfo), 0);
    EXPECT_EQ(hub.GetDst(&KProperty::ClassInfo, 0), &pr);
    // DisconnectAll clears both directions on the hub and the matching back-links on every peer.
    hub.DisconnectAll();
    EXPECT_EQ(o1.GetDstCount() + pr.GetSrcCount() + hub.GetSrcCount() + hub.GetDstCount(), 0);
}

// gone is both a source and a destination of keeper; destroying it at the end of the block must
// remove both entries from keeper.
TEST(KPlug, DestructionUndoesConnections) {
    KPlug keeper;
    {
        KPlug gone;
        keeper.ConnectSrc(&gone);
        gone.ConnectSrc(&keeper);
        EXPECT_EQ(keeper.GetSrcCount() + keeper.GetDstCount(), 2);
    }
    EXPECT_EQ(keeper.GetSrcCount() + keeper.GetDstCount(), 0);
}

// Callbacks record code times ten plus their own number, so 51 means First saw code 5.
struct Counter {
    KPlug* plug = nullptr;
    std::vector<int> seen;
    // Changes the registrations while being dispatched; the expected list shows Third is called
    // only from the next Emit.
    static bool First(void* t, int code, KPlug*, void*, void*) {
        Counter* c = static_cast<Counter*>(t);
        c->seen.push_back(code * 10 + 1);
        c->plug->UnregisterCallback(t, &First);  // removes itself while being called
        c->plug->RegisterCallback(t, &Third);    // waits for the next notification
        return true;
    }
    static bool Second(void* t, int code, KPlug*, void*, void*) {
        static_cast<Counter*>(t)->seen.push_back(code * 10 + 2);
        return true;
    }
    static bool Third(void* t, int code, KPlug*, void*, void*) {
        static_cast<Counter*>(t)->seen.push_back(code * 10 + 3);
        return true;
    }
};

// Emit(5) calls First then Second once (51, 52); First swaps itself for Third, so Emit(6) calls
// Second then Third (62, 63).
TEST(KPlug, CallbacksInRegistrationOrder) {
    KPlug plug;
    Counter c;
    c.plug = &plug;
    plug.RegisterCallback(&c, &Counter::First);
    plug.RegisterCallback(&c, &Counter::Second);
    plug.RegisterCallback(&c, &Counter::Second, 2);  // only kind 1 is called
    plug.Emit(5);
    plug.Emit(6);
    EXPECT_EQ(c.seen, (std::vector<int>{51, 52, 62, 63}));

    // With an owner the owner receives it, unless the plug asks for its own callbacks.
    Gate owner;
    // On an owned plug, Emit goes to the owner's Notify instead of the plug's callbacks until
    // ePlugNotifySelf is set.
    KPlug member(&owner);
    Counter m;
    member.RegisterCallback(&m, &Counter::Second);
    member.Emit(4);
    EXPECT_TRUE(m.seen.empty());
    member.SetPlugFlag(ePlugNotifySelf, true);
    member.Emit(4);
    EXPECT_EQ(m.seen, (std::vector<int>{42}));
}

// Repeated GetHandle on one plug reuses its record. After the plug dies the record serves the next
// plug, yet the old handle, with the same mIndex, resolves to null, so more than the index is
// checked. A default handle and an index far past the table also resolve to null.
TEST(KPlug, HandlesOutliveTheirPlug) {
    KPlugHandle handle;
    {
        KPlug plug;
        handle = plug.GetHandle();
        KPlugHandle again = plug.GetHandle();
        EXPECT_EQ(again.mIndex, handle.mIndex);
        EXPECT_EQ(KPlug::Resolve(handle), &plug);
    }
    EXPECT_EQ(KPlug::Resolve(handle), nullptr);
    KPlug reuse;
    KPlugHandle fresh = reuse.GetHandle();
    EXPECT_EQ(fresh.mIndex, handle.mIndex);      // the freed record is reused
    EXPECT_EQ(KPlug::Resolve(handle), nullptr);  // but the stale handle stays dead
    EXPECT_EQ(KPlug::Resolve(fresh), &reuse);
    EXPECT_EQ(KPlug::Resolve(KPlugHandle{}), nullptr);
    EXPECT_EQ(KPlug::Resolve(KPlugHandle{1 << 20, 1}), nullptr);
}

// Four threads each create and destroy eight plugs two hundred times, so record allocation and
// release run concurrently; every handle must still resolve to its own plug within its round.
TEST(KPlug, HandleRecordsFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < 200; ++round) {
                KPlug plugs[8];
                KPlugHandle handles[8];
                for (int i = 0; i < 8; ++i) handles[i] = plugs[i].GetHandle();
                for (int i = 0; i < 8; ++i) ASSERT_EQ(KPlug::Resolve(handles[i]), &plugs[i]);
            }
        });
    for (auto& t : threads) t.join();
}

}  // namespace
