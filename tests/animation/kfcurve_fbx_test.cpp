// Storage of KFCurve in FBX field files: round trips in both encodings, older
// key versions, damaged "Key" fields and the curves of the corpus files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "animation/kfcurve.h"
#include "base/kmemory.h"
#include "curve_test_util.h"
#include "io/fbxfile/kfbx.h"
#include "tests/io/fbxfile/fbxtest_util.h"

namespace {

constexpr uint32_t kCubic = KFCURVE_INTERPOLATION_CUBIC;
// Ticks per second; S1 to S3 below are built from it.
constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Writes a memory file whose field "Curve" holds what `body` writes.
Bytes WriteCurveFile(bool binary, const std::function<void(KFbx&)>& body) {
    return WriteMemory(binary, [&](KFbx& f) {
        f.FieldWriteBegin("Curve");
        f.FieldWriteBlockBegin();
        body(f);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
}

// Writes the curve into a one-field memory file; defaultOnly, color and explicitAuto go straight
// to FbxStore, and a failing store counts as a test failure inside the callback.
Bytes Store(const KFCurve& curve, bool binary, bool defaultOnly = false, bool color = true,
            bool explicitAuto = false) {
    return WriteCurveFile(binary, [&](KFbx& f) {
        EXPECT_TRUE(curve.FbxStore(&f, defaultOnly, color, explicitAuto));
    });
}

// Reads the curve of the field "Curve"; the file stays open for its error.
bool Retrieve(KFbx& f, const Bytes& bytes, KFCurve& curve, bool defaultOnly = false) {
    if (!f.ProjectOpenMemory(bytes.data(), bytes.size())) return false;
    if (!f.FieldReadBegin("Curve") || !f.FieldReadBlockBegin()) return false;
    // The curve's own result is returned after the block and field are closed, so a false from
    // FbxRetrieve is not lost to the closing calls.
    bool ok = curve.FbxRetrieve(&f, defaultOnly);
    f.FieldReadBlockEnd();
    f.FieldReadEnd();
    return ok;
}

// Compares time, value, flags and the first two data slots for every key; the third slot as a
// float only for TCB keys, and the raw fixed-point weights in slots 2 and 3 only for cubic keys on
// the sides their weighted mode marks.
void ExpectSameKeys(const KFCurve& a, const KFCurve& b, const std::string& what) {
    ASSERT_EQ(a.KeyGetCount(), b.KeyGetCount()) << what;
    for (int i = 0; i < a.KeyGetCount(); ++i) {
        KFCurveKey x = a.KeyGet(i), y = b.KeyGet(i);
        EXPECT_EQ(x.GetTime(), y.GetTime()) << what << " key " << i;
        EXPECT_EQ(x.GetValue(), y.GetValue()) << what << " key " << i;
        EXPECT_EQ(x.GetFlags(), y.GetFlags()) << what << " key " << i;
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(x.GetDataFloat(d), y.GetDataFloat(d)) << what << " key " << i << " " << d;
        }
        if (x.GetTangentMode() == KFCURVE_TANGENT_TCB) {
            EXPECT_EQ(x.GetDataFloat(2), y.GetDataFloat(2)) << what << " key " << i;
        } else if (x.GetInterpolation() == kCubic) {
            // Weights are stored where the key is weighted.
            if (x.GetWeightedMode() & KFCURVE_WEIGHTED_RIGHT) {
                EXPECT_EQ(x.GetDataFixedRaw(2), y.GetDataFixedRaw(2)) << what << " key " << i;
            }
            if (x.GetWeightedMode() & KFCURVE_WEIGHTED_NEXT_LEFT) {
                EXPECT_EQ(x.GetDataFixedRaw(3), y.GetDataFixedRaw(3)) << what << " key " << i;
            }
        }
    }
}

// One key of every kind the "Key" field can carry.
void FillEveryKind(KFCurve& curve) {
    // Each call appends a key half a second after the previous one, so key n sits at (n + 1) / 2
    // s; ASSERT_TRUE inside only leaves the lambda.
    auto add = [&](float value, uint32_t interpolation, uint32_t tangent, float d0 = 0,
                   float d1 = 0, uint32_t weighted = 0, float wR = KFCURVE_DEFAULT_WEIGHT,
                   float wL = KFCURVE_DEFAULT_WEIGHT) {
        KTime t(kSecond / 2 * (curve.KeyGetCount() + 1));
        ASSERT_TRUE(curve.KeySet(curve.KeyGetCount(), t, value, interpolation, tangent, d0, d1,
                                 weighted, wR, wL));
    };
    add(1.5f, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD);
    add(-2.0f, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_NEXT);
    add(0.1f, KFCURVE_INTERPOLATION_LINEAR, 0);
    add(3.0f, kCubic, KFCURVE_TANGENT_USER, 1.25f, -0.5f);
    add(2.0f, kCubic, KFCURVE_TANGENT_USER_BREAK, -3.0f, 4.0f, KFCURVE_WEIGHTED_RIGHT, 0.7f);
    add(1.0f, kCubic, KFCURVE_TANGENT_USER, 0.5f, 0.25f, KFCURVE_WEIGHTED_NEXT_LEFT, 0.3f, 0.6f);
    add(5.0f, kCubic, KFCURVE_TANGENT_USER, 0.0f, 1.0f, KFCURVE_WEIGHTED_ALL, 0.2f, 0.9f);
    add(4.0f, kCubic, KFCURVE_TANGENT_AUTO);
    add(3.5f, kCubic, KFCURVE_TANGENT_AUTO, 30.0f, -20.0f);
    add(2.5f, kCubic, KFCURVE_TANGENT_AUTO_BREAK, 10.0f, 0.0f, KFCURVE_WEIGHTED_ALL, 0.5f, 0.4f);
    add(2.0f, kCubic, KFCURVE_TANGENT_AUTO, 0.0f, 0.0f, KFCURVE_WEIGHTED_RIGHT, 0.45f);
    add(2.0f, kCubic, KFCURVE_TANGENT_AUTO_BREAK);
    // The TCB key needs KeySetTCB; as the 13th key it lands at 6.5 s.
    KTime t(kSecond / 2 * (curve.KeyGetCount() + 1));
    ASSERT_TRUE(curve.KeySetTCB(curve.KeyGetCount(), t, 1.0f, 0.5f, -0.25f, 0.75f));
    add(0.0f, kCubic, KFCURVE_TANGENT_USER, 2.0f, 2.0f);
}

TEST(KFCurveFbx, EveryKeyKindSurvivesRepeatedRoundTripsInBothEncodings) {
    KFCurve original;
    original.SetDefaultValue(0.125f);
    original.SetColor(0.25f, 0.5f, 1.0f);
    original.SetPreExtrapolation(KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
    original.SetPreExtrapolationCount(-1);
    original.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
    original.SetPostExtrapolationCount(3);
    FillEveryKind(original);
    for (bool binary : {false, true}) {
        std::string what = binary ? "binary" : "ascii";
        // Three cycles: the fixed-point weights must not drift.
        KFCurve copies[3];
        const KFCurve* source = &original;
        // Each copy is read from the file written from the previous copy, so three store-and-read
        // cycles run per encoding before the comparison with the original.
        for (KFCurve& copy : copies) {
            KFbx f;
            ASSERT_TRUE(Retrieve(f, Store(*source, binary), copy)) << what;
            source = &copy;
        }
        const KFCurve& back = copies[2];
        ExpectSameKeys(original, back, what);
        EXPECT_EQ(back.GetDefaultValue(), 0.125f) << what;
        EXPECT_EQ(back.GetColor()[0], 0.25f) << what;
        EXPECT_EQ(back.GetColor()[2], 1.0f) << what;
        EXPECT_EQ(back.GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_MIRROR_REPETITION) << what;
        EXPECT_EQ(back.GetPreExtrapolationCount(), -1) << what;
        EXPECT_EQ(back.GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE) << what;
        EXPECT_EQ(back.GetPostExtrapolationCount(), 3) << what;
    }
}

TEST(KFCurveFbx, AsciiLayout) {
    KFCurve curve;
    curve.SetDefaultValue(2.0f);
    curve.KeySet(0, KTime(0), 1.0f, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_NEXT);
    curve.KeySet(1, KTime(kSecond), 2.0f, KFCURVE_INTERPOLATION_LINEAR);
    curve.KeySet(2, KTime(2 * kSecond), 3.0f, kCubic, KFCURVE_TANGENT_USER, 1.0f, 0.5f,
                 KFCURVE_WEIGHTED_RIGHT, 0.5f);
    curve.KeySet(3, KTime(3 * kSecond), 4.0f, kCubic, KFCURVE_TANGENT_AUTO);
    curve.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    curve.SetPostExtrapolationCount(2);
    Bytes bytes = Store(curve, false);
    std::string text(bytes.begin(), bytes.end());
    // The times print as integer ticks; the constant key carries letter n, the linear key has no
    // tangent letter, the user key has slopes 1 and 0.5 plus weight letter r with 0.5 stored as
    // trunc(0.5 * 9999) * 0.00010001 = 0.49994999, and the auto key has a. A colour of 1,1,1 is
    // written although none was set.
    for (const char* expected :
         {"Default: 2\n", "KeyVer: 4004\n", "KeyCount: 4\n",
          "Key: 0,1,C,n,46186158000,2,L,92372316000,3,U,s,1,0.5,r,0.499949991703033,"
          "138558474000,4,U,a\n",
          "Post-Extrapolation:  {", "Type: R\n", "Repetition: 2\n", "Color: 1,1,1\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Only post-extrapolation was set, so no pre-extrapolation block may appear.
    EXPECT_EQ(text.find("Pre-Extrapolation"), std::string::npos) << text;

    // Only the default (and no colour): no keys, no extrapolation.
    bytes = Store(curve, false, true, false);
    text.assign(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Default: 2\n"), std::string::npos);
    for (const char* absent : {"KeyVer", "Key:", "Extrapolation", "Color"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // Reading a binary file with defaultOnly must take the default from it and leave the target's
    // single key in place.
    KFCurve target;
    target.KeySet(0, KTime(5), 9.0f);
    KFbx f;
    ASSERT_TRUE(Retrieve(f, Store(curve, true), target, true));
    EXPECT_EQ(target.GetDefaultValue(), 2.0f);
    EXPECT_EQ(target.KeyGetCount(), 1);
}

TEST(KFCurveFbx, ExplicitAutoWritesSlopesThatEvaluateTheSame) {
    KFCurve curve;
    Fill(curve, {{0, 0, kCubic, KFCURVE_TANGENT_AUTO},  // balances 0, a user key next: "d"
                 {1, 2, kCubic, KFCURVE_TANGENT_USER, 1, 0},
                 {2, 1, kCubic, KFCURVE_TANGENT_AUTO, 40, 0},
                 {3, 3, kCubic, KFCURVE_TANGENT_AUTO},  // the same, but after an auto key
                 {4, 0, kCubic, KFCURVE_TANGENT_USER, 1, 0},
                 {5, 1, kCubic, KFCURVE_TANGENT_AUTO_BREAK, 10, 0}});
    Bytes bytes = Store(curve, false, false, true, true);
    std::string text(bytes.begin(), bytes.end());
    // The first auto key must be written as U,d with slope 0 and weight letter n, and no later key
    // may use d; some key must show b, and neither a nor p may appear.
    size_t d = text.find("Key: 0,0,U,d,0,n,");
    EXPECT_NE(d, std::string::npos) << text;
    EXPECT_EQ(text.find(",U,d,", d + 10), std::string::npos) << text;
    EXPECT_NE(text.find(",U,b,"), std::string::npos) << text;
    EXPECT_EQ(text.find(",U,a"), std::string::npos) << text;
    EXPECT_EQ(text.find(",U,p"), std::string::npos) << text;
    KFCurve back;
    KFbx f;
    ASSERT_TRUE(Retrieve(f, bytes, back));
    // The reread curve must evaluate like the original every 0.1 s across the keys, to 1e-5.
    for (double t = 0.0; t <= 5.0; t += 0.1) {
        EXPECT_NEAR(back.Evaluate(Sec(t)), curve.Evaluate(Sec(t)), 1e-5) << t;
    }
}

// Hand-written "Key" fields ---------------------------------------------------------

using Value = std::variant<int64_t, double, char>;

// The count is written as given, independent of the values, so damaged cases can claim more or
// fewer keys than the values hold; times go out as int64, numbers as doubles and letters as chars.
Bytes KeyFieldFile(bool binary, int version, int count, const std::vector<Value>& values) {
    return WriteCurveFile(binary, [&](KFbx& f) {
        f.FieldWriteD("Default", 0.0);
        f.FieldWriteI("KeyVer", version);
        f.FieldWriteI("KeyCount", count);
        f.FieldWriteBegin("Key");
        for (const Value& v : values) {
            if (auto* i = std::get_if<int64_t>(&v)) f.FieldWriteInt64(*i);
            if (auto* d = std::get_if<double>(&v)) f.FieldWriteDouble(*d);
            if (auto* c = std::get_if<char>(&v)) f.FieldWriteChar(*c);
        }
        f.FieldWriteEnd();
    });
}

// What a read key must hold; raw weights default to 3333, the fixed-point 1/3 of an unweighted
// side.
struct ExpectedKey {
    uint32_t interpolation;
    uint32_t mode;  // tangent mode, or constant mode
    float d0 = 0;
    float d1 = 0;
    uint32_t weighted = 0;
    int16_t rightWeight = 3333;
    int16_t nextLeftWeight = 3333;
};

constexpr int64_t S1 = kSecond, S2 = 2 * kSecond, S3 = 3 * kSecond;

TEST(KFCurveFbx, ReadsOlderAndNewerKeyVersions) {
    constexpr uint32_t kC = KFCURVE_INTERPOLATION_CONSTANT, kL = KFCURVE_INTERPOLATION_LINEAR;
    constexpr uint32_t kA = KFCURVE_TANGENT_AUTO, kU = KFCURVE_TANGENT_USER;
    constexpr uint32_t kUB = KFCURVE_TANGENT_USER_BREAK;
    struct Case {
        const char* name;
        int version;
        std::vector<Value> values;
        std::vector<ExpectedKey> keys;
    } cases[] = {
        {"4000: auto carries the next-left balance",
         4000,
         {int64_t(0), 0.0, 'U', 'a', 25.0, S1, 1.0, 'U', 'a', 0.0},
         {{kCubic, kA, 0, 25}, {kCubic, kA}}},
        {"4001: no weight letter after s and b",
         4001,
         {int64_t(0), 0.0, 'U', 's', 1.0, 2.0, S1, 1.0, 'U', 'B', 3.0, 4.0},
         {{kCubic, kU, 1, 2}, {kCubic, kUB, 3, 4}}},
        {"4002: weight letter after s, b and d",
         4002,
         {int64_t(0), 0.0, 'U', 's', 1.0, 2.0, 'a', 0.5, 0.25, S1,  1.0, 'U',
          'd',        7.0, 'r', 0.8, S2,  2.0, 'U', 'b', 0.0,  0.0, 'n'},
         {{kCubic, kU, 1, 2, KFCURVE_WEIGHTED_ALL, 4999, 2499},
          {kCubic, kA, 0, 7, KFCURVE_WEIGHTED_RIGHT, 7999},
          {kCubic, kUB}}},
        {"4003: constant next not honoured; auto after linear converted",
         4003,
         {int64_t(0), 0.0, 'C', 'n', S1, 1.0, 'L', S2, 2.0, 'U', 'a', S3, 3.0, 'U', 'p', 5.0, 6.0,
          'n'},
         {{kC, 0}, {kL, 0, 0, 100}, {kCubic, kA, -100}, {kCubic, kA, 5, 6}}},
        {"4004: constant next; no conversion",
         4004,
         {int64_t(0), 0.0, 'C', 'n', S1, 1.0, 'L', S2, 2.0, 'U', 'a'},
         {{kC, KFCURVE_CONSTANT_NEXT}, {kL, 0}, {kCubic, kA}}},
        {"4004: auto-break, TCB",
         4004,
         {int64_t(0), 0.0, 'U', 'q', 1.0, 2.0, 'l', 0.3, S1, 1.0, 'U', 't', 0.5, 0.25, -0.5},
         {{kCubic, KFCURVE_TANGENT_AUTO_BREAK, 1, 2, KFCURVE_WEIGHTED_NEXT_LEFT, 3333, 2999},
          {kCubic, KFCURVE_TANGENT_TCB, 0.5f, 0.25f}}},
        {"4005: a stray letter after a key",
         4005,
         {int64_t(0), 0.0, 'U', 'p', 100.0, 0.0, 'n', 'n', S1, 1.0, 'U', 's', 0.0, 0.0, 'n', 'n'},
         {{kCubic, kA, 100}, {kCubic, kU}}},
        {"older letters",
         4000,
         {int64_t(0), 0.0, 'A', S1,  1.0, 'Z', S2,     2.0, 'B', 'b', 1.0,
          2.0,        S3,  3.0, 'T', 'U', 5.0, 4 * S1, 4.0, 'H', 'a'},
         {{kC, 0}, {kC, 0}, {kCubic, kUB, 1, 2}, {kCubic, kU, 5, 5}, {kCubic, kA}}},
    };
    // Weight numbers become trunc(w * 9999): 0.5 gives 4999, 0.25 gives 2499, 0.8 gives 7999 and
    // 0.3 gives 2999. In 4003 the linear key gets 100 and the auto key after it -100. The old
    // single letters A and Z read as constant, B with b as user break, T with U and one number as
    // a user key with that slope on both sides, and H with a as auto.
    for (const Case& c : cases) {
        for (bool binary : {false, true}) {
            std::string what = std::string(c.name) + (binary ? " (binary)" : " (ascii)");
            KFCurve curve;
            KFbx f;
            EXPECT_TRUE(
                Retrieve(f, KeyFieldFile(binary, c.version, int(c.keys.size()), c.values), curve))
                << what << ": " << f.GetError().GetLastErrorDetail();
            // A wrong key count stops this test, since the per-key checks below would index past
            // the expected keys.
            ASSERT_EQ(curve.KeyGetCount(), int(c.keys.size())) << what;
            for (int i = 0; i < curve.KeyGetCount(); ++i) {
                const ExpectedKey& e = c.keys[i];
                KFCurveKey k = curve.KeyGet(i);
                EXPECT_EQ(k.GetInterpolation(), e.interpolation) << what << " key " << i;
                EXPECT_EQ(k.GetTangentMode(), e.mode) << what << " key " << i;
                EXPECT_EQ(k.GetDataFloat(0), e.d0) << what << " key " << i;
                EXPECT_EQ(k.GetDataFloat(1), e.d1) << what << " key " << i;
                if (k.GetTangentMode() == KFCURVE_TANGENT_TCB) continue;
                EXPECT_EQ(k.GetWeightedMode(), e.weighted) << what << " key " << i;
                EXPECT_EQ(k.GetDataFixedRaw(2), e.rightWeight) << what << " key " << i;
                EXPECT_EQ(k.GetDataFixedRaw(3), e.nextLeftWeight) << what << " key " << i;
                EXPECT_FALSE(k.GetSelected()) << what << " key " << i;
            }
        }
    }
}

TEST(KFCurveFbx, DamagedKeyFieldsKeepTheGoodKeysAndReportAnError) {
    struct Case {
        const char* name;
        int count;
        std::vector<Value> values;
        int kept;
    } cases[] = {
        {"values run out inside a key", 3, {int64_t(0), 1.0, 'L', S1, 2.0, 'U', 's', 1.0}, 1},
        {"values run out between keys", 3, {int64_t(0), 1.0, 'L', S1, 2.0, 'L'}, 2},
        {"count far beyond the values", 2000000000, {int64_t(0), 1.0, 'L'}, 1},
        {"negative count", -4, {int64_t(0), 1.0, 'L'}, 0},
        {"unknown interpolation letter", 2, {int64_t(0), 1.0, 'L', S1, 2.0, 'X'}, 1},
        {"unknown tangent letter", 1, {int64_t(0), 1.0, 'U', 'z', 1.0, 2.0}, 0},
        {"unknown weight letter", 1, {int64_t(0), 1.0, 'U', 's', 1.0, 2.0, 'x'}, 0},
        {"number where a letter belongs", 1, {int64_t(0), 1.0, 5.0}, 0},
        {"letter where a number belongs", 1, {int64_t(0), 'U', 'L'}, 0},
        {"repeated time", 2, {S1, 1.0, 'L', S1, 2.0, 'L'}, 1},
        {"time going back", 3, {S2, 1.0, 'L', S3, 2.0, 'L', S1, 3.0, 'L'}, 2},
    };
    // Every case must fail with eInvalidData whose detail names the key field, keep the keys
    // before the damage with values 1, 2 and so on, and grow key storage by at most 1024 bytes, so
    // a count of 2000000000 may not be reserved up front. A repeated or earlier time ends the read
    // at that key, so "time going back" keeps 2.
    for (const Case& c : cases) {
        for (bool binary : {false, true}) {
            std::string what = std::string(c.name) + (binary ? " (binary)" : " (ascii)");
            // Only the growth of KKeyBlockBytes during this read is checked, not its absolute
            // level.
            int64_t blocksBefore = KKeyBlockBytes();
            KFCurve curve;
            KFbx f;
            EXPECT_FALSE(Retrieve(f, KeyFieldFile(binary, 4004, c.count, c.values), curve)) << what;
            EXPECT_EQ(curve.KeyGetCount(), c.kept) << what;
            EXPECT_LE(KKeyBlockBytes() - blocksBefore, 1024) << what;
            EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eInvalidData) << what;
            EXPECT_NE(std::string(f.GetError().GetLastErrorDetail()).find("Curve key field"),
                      std::string::npos)
                << what;
            for (int i = 0; i < curve.KeyGetCount(); ++i) {
                EXPECT_EQ(curve.KeyGetValue(i), i + 1.0f) << what;
            }
        }
    }
    // A key count without a "Key" field.
    KFCurve curve;
    KFbx f;
    EXPECT_FALSE(
        Retrieve(f, WriteCurveFile(false, [](KFbx& w) { w.FieldWriteI("KeyCount", 2); }), curve));
    EXPECT_EQ(f.GetError().GetLastErrorID(), KFbx::eInvalidData);
}

// Corpus -----------------------------------------------------------------------------

// Reads every block holding a "KeyCount" as a curve, recursing into the others.
void RetrieveAllCurves(KFbx& f, const std::string& file, int& curves, int64_t& keys) {
    // Each instance of each field name is visited; instances that cannot be entered are skipped.
    for (int i = 0; i < f.FieldGetCount(); ++i) {
        std::string name = f.FieldGetName(i);
        for (int n = 0; n < f.FieldGetInstanceCount(name.c_str()); ++n) {
            if (!f.FieldReadBegin(name.c_str(), n)) continue;
            if (f.FieldReadBlockBegin()) {
                // A block holding KeyCount is read as a curve and its key count checked against
                // that field; any other block is searched for nested curves. ASSERT_TRUE returns
                // only from the current level of the recursion.
                if (f.FieldGetInstanceCount("KeyCount") > 0) {
                    KFCurve curve;
                    EXPECT_TRUE(curve.FbxRetrieve(&f))
                        << file << ": " << f.GetError().GetLastErrorDetail();
                    // KeyCount is read again after the curve so the expected count comes straight
                    // from the file.
                    ASSERT_TRUE(f.FieldReadBegin("KeyCount", 0));
                    int expected = f.FieldReadInt();
                    EXPECT_EQ(curve.KeyGetCount(), expected) << file;
                    ++curves;
                    keys += curve.KeyGetCount();
                } else {
                    RetrieveAllCurves(f, file, curves, keys);
                }
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
}

TEST(KFCurveFbx, CorpusCurvesReadCompletely) {
    // NVX_CORPUS_DIR in the environment overrides the built-in folder.
    const char* env = std::getenv("NVX_CORPUS_DIR");
    // An empty variable counts as unset.
    std::filesystem::path dir(env && *env ? env : NVX_CORPUS_DIR);
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int curves = 0;
    int64_t keys = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".fbx") continue;
        KFbx f;
        // Files that fail to open or report version 7000 or later are skipped.
        if (!f.ProjectOpen(entry.path().c_str()) || f.GetVersion() >= 7000) continue;
        for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
            if (f.ProjectOpenSection(s)) {
                RetrieveAllCurves(f, entry.path().filename().string(), curves, keys);
            }
        }
    }
    // The corpus must yield at least one curve; the totals are printed to the log.
    EXPECT_GT(curves, 0);
    std::printf("corpus: %d curves, %lld keys\n", curves, static_cast<long long>(keys));
}

}  // namespace
