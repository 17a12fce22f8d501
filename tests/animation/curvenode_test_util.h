#pragma once
// Shared helpers of the curve-node and take-node tests.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "io/fbxfile/kfbx.h"
#include "tests/io/fbxfile/fbxtest_util.h"

// Writes a memory file whose field "Take" (value "Take 001") holds the take node.
inline Bytes StoreTake(const KFbxTakeNode& take, bool binary, bool legacy = false,
                       bool defaultsOnly = false) {
    return WriteMemory(binary, [&](KFbx& f) {
        f.FieldWriteBegin("Take");
        f.FieldWriteString(take.GetName());
        f.FieldWriteBlockBegin();
        take.FbxStore(&f, legacy, defaultsOnly);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
}

// Reads the first "Take" field of the bytes into `take`; the file stays open
// for its error. Opening failures answer false too.
inline bool RetrieveTake(KFbx& f, const void* data, size_t size, KFbxTakeNode& take) {
    if (!f.ProjectOpenMemory(data, size, nullptr, false)) return false;
    if (!f.FieldReadBegin("Take") || !f.FieldReadBlockBegin()) return false;
    bool ok = take.FbxRetrieve(&f);
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    return ok;
}

inline bool RetrieveTakeText(KFbx& f, const std::string& text, KFbxTakeNode& take) {
    return RetrieveTake(f, text.data(), text.size(), take);
}

// Structural equality of two trees: names, user names, layer settings, time
// warp, curves (default, extrapolation, keys) and layer nodes.
inline void ExpectSameTree(const KFCurveNode& a, const KFCurveNode& b, const std::string& path) {
    EXPECT_STREQ(a.GetName(), b.GetName()) << path;
    EXPECT_STREQ(a.GetUserName(), b.GetUserName()) << path;
    EXPECT_EQ(a.GetLayerType(), b.GetLayerType()) << path;
    EXPECT_EQ(a.GetLayerID(), b.GetLayerID()) << path;
    EXPECT_EQ(a.GetTimeWarpID(), b.GetTimeWarpID()) << path;
    ASSERT_EQ(a.GetCurve() != nullptr, b.GetCurve() != nullptr) << path;
    if (const KFCurve* ca = a.GetCurve()) {
        const KFCurve* cb = b.GetCurve();
        EXPECT_EQ(ca->GetDefaultValue(), cb->GetDefaultValue()) << path;
        EXPECT_EQ(ca->GetPostExtrapolation(), cb->GetPostExtrapolation()) << path;
        ASSERT_EQ(ca->KeyGetCount(), cb->KeyGetCount()) << path;
        for (int i = 0; i < ca->KeyGetCount(); ++i) {
            EXPECT_EQ(ca->KeyGetTime(i), cb->KeyGetTime(i)) << path << " key " << i;
            EXPECT_EQ(ca->KeyGetValue(i), cb->KeyGetValue(i)) << path << " key " << i;
            KFCurveKey ka = ca->KeyGet(i), kb = cb->KeyGet(i);
            EXPECT_EQ(ka.GetInterpolation(), kb.GetInterpolation()) << path << " key " << i;
            if (ka.GetInterpolation() == KFCURVE_INTERPOLATION_CUBIC) {
                EXPECT_EQ(ka.GetTangentMode(), kb.GetTangentMode()) << path << " key " << i;
            }
        }
    }
    ASSERT_EQ(a.GetLayerNode() != nullptr, b.GetLayerNode() != nullptr) << path;
    if (a.GetLayerNode()) ExpectSameTree(*a.GetLayerNode(), *b.GetLayerNode(), path + "~layer");
    ASSERT_EQ(a.GetCount(), b.GetCount()) << path;
    for (int i = 0; i < a.GetCount(); ++i) {
        ExpectSameTree(*a.Get(i), *b.Get(i), path + "/" + a.Get(i)->GetName());
    }
}

inline int CountNodes(const KFCurveNode& node) {
    int n = 1;
    for (int i = 0; i < node.GetCount(); ++i) n += CountNodes(*node.Get(i));
    return n;
}
