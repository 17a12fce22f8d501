/*
 * Checks KTime, a signed 64-bit tick count with 46186158000 ticks per second, through its static
 * mode tables and its per-value conversions. Calls that take a mode treat 0 as the process-wide
 * default, and invalid modes give fixed fallbacks or a false return. Timecode calls split ticks
 * into hours, minutes, seconds, frames, fields and a residual in hundredths of a frame, and modes
 * 7, 8 and 13 use drop-frame numbering. Text goes out through GetTimeString and back through
 * SetTimeString; protocol 0 gives timecode and protocol 1 gives frame counts. Only
 * DefaultsAreProcessWide changes shared state, and it restores the defaults before it ends.
 */
#include "base/ktime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// 46186158000 / 30 = 1539538600, so a frame in these modes is exactly one thirtieth of
// KTIME_ONE_SECOND, and half a frame, 769769300, is still a whole number of ticks.
constexpr int64_t kFrame30 = 1539538600;    // modes 6 and 7
// Slightly longer than kFrame30, so 30 of these frames run past one second; the mode table checks
// this value for modes 8 and 9.
constexpr int64_t kFrameNtsc = 1541078334;  // modes 8 and 9
// Ticks per frame of mode 13, as the mode table checks; half of it, 963174800, is that mode's
// field.
constexpr int64_t kFrame23976 = 1926349600;

// Ticks of `hundredths` of a frame as the setters round them.
int64_t Hundredths(int64_t frame, int64_t hundredths) {
    // Adds 99 before the truncating division. For kFrameNtsc and 1 hundredth, (1541078334 + 99) /
    // 100 = 15410784 rather than 15410783. For -1 hundredth the result, -15410782, moves toward
    // zero.
    return (hundredths * frame + 99) / 100;
}

// Prefilling with 'x' makes any byte the call left unwritten show up in the returned text. `size`
// lets a test pass a limit smaller than the buffer; callers pass at least 1, so the text ends
// inside the buffer.
std::string Text(KTime t, int info, int mode, int protocol, size_t size = KTIME_STRING_SIZE) {
    char buffer[KTIME_STRING_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    t.GetTimeString(buffer, size, info, mode, protocol);
    return std::string(buffer);
}

// Frame number of a drop-frame timecode, the usual closed form: nominal frames
// since zero less two per elapsed minute that is not a multiple of ten.
int64_t DropFrameNumber(int64_t nominal, int64_t h, int64_t m, int64_t s, int64_t f) {
    // At 30 nominal frames, 0:01:00;02 gives 1802 - 2 = 1800. 1:00:00;00 gives 108000 - 2 * (60 -
    // 6) = 107892, the per-hour count the sweep uses.
    int64_t minutes = 60 * h + m;
    // Truncating division would put minute -1 (hour -1, minute 59) in tens 0. The correction gives
    // -1, so minutes - tens is 0 and -1:59:59;29 comes out as frame -1.
    int64_t tens = minutes / 10 - (minutes % 10 < 0 ? 1 : 0);  // floored
    return ((60 * minutes) + s) * nominal + f - 2 * (minutes - tens);
}

// Pins the tick unit and how SetSecondDouble turns seconds into ticks: it truncates toward zero,
// saturates huge values to the infinities and maps NaN to 0.
TEST(KTime, TickUnitAndSeconds) {
    EXPECT_EQ(KTIME_ONE_SECOND.Get(), 46186158000LL);
    EXPECT_EQ(KTIME_ONE_SECOND.Get(), 0xAC0E8D7B0LL);
    EXPECT_EQ(KTIME_INFINITE.Get(), std::numeric_limits<int64_t>::max());
    // Minus infinity is INT64_MIN + 1, not INT64_MIN, so it mirrors KTIME_INFINITE exactly;
    // INT64_MIN stays a separate value that later tests print and decompose.
    EXPECT_EQ(static_cast<uint64_t>(KTIME_MINUS_INFINITE.Get()), 0x8000000000000001ULL);
    EXPECT_EQ(KTime::GetTicksPerFrame(KTime::eMode30), kFrame30);

    struct Case {
        double seconds;
        int64_t ticks;
    } cases[] = {
        {1.0, 46186158000LL},
        {1e-5, 461861},  // truncated
        {-1e-5, -461861},
        {-2.5, -115465395000LL},
        {1e300, KTIME_INFINITE.Get()},
        {-1e300, KTIME_MINUS_INFINITE.Get()},
        {std::nan(""), 0},
    };
    // 1e-5 seconds is 461861.58 ticks and reads as 461861. -1e300 saturates to
    // KTIME_MINUS_INFINITE, not to INT64_MIN.
    for (const Case& c : cases) {
        KTime t;
        t.SetSecondDouble(c.seconds);
        EXPECT_EQ(t.Get(), c.ticks) << c.seconds;
    }
    // 15 frames of 1539538600 ticks are 23093079000 ticks, which is half of one second.
    EXPECT_DOUBLE_EQ(KTime(kFrame30 * 15).GetSecondDouble(), 0.5);
}

// Operators act on raw tick counts without saturation. a * b multiplies two times (100 * -30 =
// -3000), and a / b returns a plain integer ratio.
TEST(KTime, ArithmeticAndComparison) {
    KTime a(100), b(-30);
    EXPECT_EQ((a + b).Get(), 70);
    EXPECT_EQ((a - b).Get(), 130);
    EXPECT_EQ((a * 3).Get(), 300);
    EXPECT_EQ((a * b).Get(), -3000);
    // 100 / -30 = -3.33 is cut to -3, and -7 / 2 likewise gives -3, not -4.
    EXPECT_EQ(a / b, -3);  // toward zero
    EXPECT_EQ(KTime(-7) / KTime(2), -3);
    // Dividing by zero ticks yields 0 instead of faulting, and INT64_MIN / -1 gives INT64_MIN
    // back.
    EXPECT_EQ(a / KTIME_ZERO, 0);
    EXPECT_EQ(KTime(INT64_MIN) / KTime(-1), INT64_MIN);  // wraps, no trap
    // Addition wraps, so INT64_MAX + 1 becomes INT64_MIN, unlike SetSecondDouble, which clamps.
    EXPECT_EQ((KTIME_INFINITE + KTime(1)).Get(), INT64_MIN);
    KTime c = a;
    c += b;
    c -= KTime(5);
    // 100 + -30 - 5 = 65, reached through the compound operators.
    EXPECT_EQ(c.Get(), 65);
    EXPECT_TRUE(b < a && a > b && a != b && a == KTime(100) && b <= b && a >= a);
    EXPECT_TRUE(KTIME_MINUS_INFINITE < KTIME_ZERO && KTIME_ZERO < KTIME_INFINITE);
}

// Each row gives, per mode, the rate, ticks per frame and per field, short name and file code.
// Field ticks are half a frame in modes 6 to 10 and 13, and 0 in modes without fields.
TEST(KTime, ModeTable) {
    struct Row {
        int mode;
        double rate;
        int64_t ticksPerFrame;
        int64_t ticksPerField;
        const char* name;
        int fileCode;
    } rows[] = {
        {1, 120, 384884650, 0, "120", 8},
        {2, 100, 461861580, 0, "100", 7},
        {3, 60, 769769300, 0, "60", 6},
        {4, 50, 923723160, 0, "50", 5},
        {5, 48, 962211625, 0, "48", 3},
        {6, 30, 1539538600, 769769300, "30", 3},
        {7, 30, 1539538600, 769769300, "30 Drop", 10},
        {8, 29.97002617, 1541078334, 770539167, "29.97 drop", 4},
        {9, 29.97002617, 1541078334, 770539167, "29.97 full", 9},
        {10, 25, 1847446320, 923723160, "25", 2},
        {11, 24, 1924423250, 0, "24", 1},
        {12, 30, 46186158, 0, "", 3},  // no table row: rate 30, empty name, code 3
        {13, 23.976, 1926349600, 963174800, "23.976", 10},
        {14, 30, 0, 0, "", 3},
        {-1, 30, 0, 0, "", 3},
    };
    // Mode 12 still answers 46186158 ticks per frame, a thousandth of KTIME_ONE_SECOND, while
    // modes 14 and -1 give 0 ticks. All three share the fallback of rate 30, empty name and code
    // 3.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(KTime::GetFrameRate(r.mode), r.rate);
        EXPECT_EQ(KTime::GetTicksPerFrame(r.mode), r.ticksPerFrame);
        EXPECT_EQ(KTime::GetTicksPerField(r.mode), r.ticksPerField);
        EXPECT_STREQ(KTime::GetTimeModeName(r.mode), r.name);
        EXPECT_EQ(KTime::GetFrameRateCode(r.mode), r.fileCode);
    }
    // Mode 0 resolves through the default mode, which is 6 here, so its rate is 30.
    EXPECT_EQ(KTime::GetFrameRate(0), 30.0);  // default mode
    // GetTimeModeEntry indexes the table by position, not by mode number. Position 0 holds mode 1,
    // and because mode 12 has no row, position 11 holds mode 13. Positions 12 and -1 lie outside
    // the table and give null.
    EXPECT_EQ(KTime::GetTimeModeEntry(0)->mMode, 1);
    EXPECT_STREQ(KTime::GetTimeModeEntry(6)->mLongName, "NTSC Drop");
    EXPECT_EQ(KTime::GetTimeModeEntry(10)->mAux, 0);
    EXPECT_EQ(KTime::GetTimeModeEntry(11)->mMode, 13);
    EXPECT_EQ(KTime::GetTimeModeEntry(12), nullptr);
    EXPECT_EQ(KTime::GetTimeModeEntry(-1), nullptr);
}

// Rate lookup returns the first mode in table order that falls within the tolerance, or 0 when
// none does. Name lookup is case-sensitive and falls back to 6. Code lookup maps each shared code
// to a single mode.
TEST(KTime, ModeLookups) {
    struct RateCase {
        double rate, tolerance;
        int mode;
    } rates[] = {
        {29.97, 0.001, 8},  // drop before full: first mode wins
        {30.0, 0.001, 6},   // mode 12 counts as 30 but comes later
        {30.0005, 0.001, 6}, {25.0, 0.001, 10},  {24.0, 0.001, 11}, {23.976, 0.001, 13},
        {120.0, 0.0, 1},     {1000.0, 0.001, 0}, {31.0, 0.001, 0},  {29.0, 1.0, 6},
    };
    // 29.0 with tolerance 1.0 reaches both 30 and 29.97, and mode 6 comes first. An exact match
    // still passes with a tolerance of 0, as 120.0 shows.
    for (const RateCase& c : rates)
        EXPECT_EQ(KTime::ConvertFrameRateToTimeMode(c.rate, c.tolerance), c.mode) << c.rate;

    struct NameCase {
        const char* name;
        int mode;
    } names[] = {
        {"PAL", 10},    {"25", 10},       {"48", 5},         {"48 fps", 5},
        {"30 Drop", 7}, {"NTSC Drop", 8}, {"29.97 full", 9}, {"23.976 fps", 13},
        {"pal", 6},     {"", 6},          {"1000", 6},       {nullptr, 6},
    };
    // Both "48" and "48 fps" resolve to mode 5, and "PAL" and "25" both resolve to 10. Lowercase
    // "pal", empty, unknown and null text fall back to 6.
    for (const NameCase& c : names)
        EXPECT_EQ(KTime::GetTimeModeFromName(c.name), c.mode) << (c.name ? c.name : "null");

    struct CodeCase {
        int code, mode;
    } codes[] = {{3, 6}, {10, 7}, {8, 1}, {4, 8}, {9, 9}, {2, 10}, {1, 11}, {0, 6}, {11, 6}};
    // Codes shared by several modes map back to one. Code 3, reported by modes 5, 6, 12 and
    // invalid modes, gives 6, and code 10, reported by 7 and 13, gives 7. The unused codes 0 and
    // 11 also give 6.
    for (const CodeCase& c : codes)
        EXPECT_EQ(KTime::GetTimeModeFromFrameRateCode(c.code), c.mode) << c.code;
}

// A frameNumber of -1 asks the test to compute the expected number with DropFrameNumber. backS and
// backF differ from s and f when the set timecode names a dropped label.
struct DropCase {
    int mode;
    int64_t h, m, s, f;
    int64_t frameNumber;   // cumulative frame of the set time
    int64_t backS, backF;  // second and frame read back
};

// In mode 8 the clamped labels ;00 and ;01 both land on frame 1800, the same frame as ;02. A tenth
// minute keeps its labels, so 0:10:00;00 is 600 * 30 - 2 * 9 = 17982. Mode 13 drops two labels a
// minute at 24 per second, so 0:01:00;02 is frame 1440.
TEST(KTime, DropFrameTimecodes) {
    const DropCase cases[] = {
        {8, 0, 0, 59, 29, 1799, 59, 29},    {8, 0, 1, 0, 2, 1800, 0, 2},
        {8, 0, 1, 0, 0, 1800, 0, 2},        {8, 0, 1, 0, 1, 1800, 0, 2},  // dropped: clamp
        {8, 0, 1, 1, 0, 1828, 1, 0},        {8, 0, 2, 0, 2, 3598, 0, 2},
        {8, 0, 9, 59, 29, 17981, 59, 29},   {8, 0, 10, 0, 0, 17982, 0, 0},  // minute 10 keeps 0, 1
        {8, 0, 10, 0, 1, 17983, 0, 1},      {8, 0, 11, 0, 2, 19782, 0, 2},
        {8, 1, 0, 0, 0, 107892, 0, 0},      {8, 2, 13, 42, 17, -1, 42, 17},
        {7, 0, 1, 0, 2, 1800, 0, 2},        {7, 1, 0, 0, 0, 107892, 0, 0},
        {13, 0, 1, 0, 2, 1440, 0, 2},       {13, 0, 1, 0, 0, 1440, 0, 2},
        {13, 0, 10, 0, 0, 14382, 0, 0},     {13, 1, 0, 0, 0, 86292, 0, 0},
        {13, 0, 59, 59, 23, 86291, 59, 23},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " " << c.h << ":" << c.m << ":" << c.s << ";" << c.f);
        // Mode 13 labels 24 frames per second and modes 7 and 8 label 30; each drops two labels
        // per minute.
        int64_t nominal = c.mode == 13 ? 24 : 30;
        int64_t expected =
            c.frameNumber >= 0 ? c.frameNumber : DropFrameNumber(nominal, c.h, c.m, c.s, c.f);
        KTime t;
        ASSERT_TRUE(t.SetTime(c.h, c.m, c.s, c.f, 0, c.mode));
        // A drop-frame SetTime lands on a whole frame, so the ticks equal the frame number times
        // ticks per frame, with no field and no residual.
        EXPECT_EQ(t.Get(), expected * KTime::GetTicksPerFrame(c.mode));
        // GetFrame(true) counts frames from zero; GetFrame(false), checked below, gives only the
        // frame within the second.
        EXPECT_EQ(t.GetFrame(true, c.mode), expected);
        // Outputs start at -1, so any value GetTime failed to write would show.
        int64_t h = -1, m = -1, s = -1, f = -1, fields = -1, r = -1;
        ASSERT_TRUE(t.GetTime(h, m, s, f, fields, r, c.mode));
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.backS);
        EXPECT_EQ(f, c.backF);
        EXPECT_EQ(fields, 0);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(t.GetFrame(false, c.mode), c.backF);
    }
}

// Every frame of two hours (and some before zero) reads back as a valid
// drop-frame timecode that sets the same time and matches the closed form.
TEST(KTime, DropFrameSweep) {
    // -perHour is exactly -1:00:00;00, so starting three frames earlier crosses into hour -2; the
    // loop then runs to the end of hour 1 in each drop mode.
    for (int mode : {7, 8, 13}) {
        int64_t nominal = mode == 13 ? 24 : 30;
        int64_t frame = KTime::GetTicksPerFrame(mode);
        // 60 minutes at 30 labels, less 2 * 54 dropped, is 107892; at 24 labels it is 86400 - 108
        // = 86292.
        int64_t perHour = mode == 13 ? 86292 : 107892;
        for (int64_t n = -perHour - 3; n < 2 * perHour; ++n) {
            KTime t(n * frame);
            int64_t h, m, s, f, fields, r;
            ASSERT_TRUE(t.GetTime(h, m, s, f, fields, r, mode));
            ASSERT_TRUE(m >= 0 && m < 60 && s >= 0 && s < 60 && f >= 0 && f < nominal) << n;
            // Second 0 with frame 0 or 1, outside a tenth minute, is a dropped label and must
            // never be produced.
            ASSERT_FALSE(s == 0 && f < 2 && m % 10 != 0) << "dropped number produced at " << n;
            ASSERT_EQ(DropFrameNumber(nominal, h, m, s, f), n);
            KTime back;
            // Setting the time that was just read must give the same ticks, so GetTime and SetTime
            // invert each other on every whole frame.
            back.SetTime(h, m, s, f, 0, mode);
            ASSERT_EQ(back, t) << n;
        }
    }
}

// Negative times borrow from the hour, so -kFrame30 reads as -1:59:59;29 with non-negative
// minutes, seconds and frames. The residual is the sub-frame part in hundredths of a frame. A
// quarter frame gives field 0 with residual 25, and three quarters give field 1 with residual 75.
TEST(KTime, Decomposition) {
    struct Case {
        int mode;
        int64_t ticks;
        int64_t h, m, s, f, fields, residual;
    } cases[] = {
        {6, -kFrame30, -1, 59, 59, 29, 0, 0},
        {6, (30 * 61) * kFrame30 + kFrame30 / 2, 0, 1, 1, 0, 1, 50},
        {6, kFrame30 / 4, 0, 0, 0, 0, 0, 25},
        {6, kFrame30 * 3 / 4, 0, 0, 0, 0, 1, 75},
        {6, -kFrame30 / 2, -1, 59, 59, 29, 1, 50},
        {9, 108000 * kFrameNtsc, 1, 0, 0, 0, 0, 0},  // 30 counted frames per second
        {9, 1801 * kFrameNtsc, 0, 1, 0, 1, 0, 0},
        {8, 3 * kFrameNtsc + kFrameNtsc / 2, 0, 0, 0, 3, 1, 50},
        {1, 121 * 384884650LL + 100, 0, 0, 1, 1, 0, 0},
        {1, 121 * 384884650LL + 384884650LL / 10, 0, 0, 1, 1, 0, 10},
        {12, 3600 * 1000 * 46186158LL + 1, 1, 0, 0, 0, 0, 0},
        {13, -kFrame23976, -1, 59, 59, 23, 0, 0},
        {6, KTIME_INFINITE.Get(), 55472, 11, 59, 16, 0, 45},
        {6, INT64_MIN, -55473, 48, 0, 13, 1, 54},
    };
    // In mode 1, 100 extra ticks are less than a hundredth of a 384884650-tick frame and leave
    // residual 0. In mode 12, 3600 * 1000 frames read as one hour.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ticks " << c.ticks);
        int64_t h, m, s, f, fields, r;
        ASSERT_TRUE(KTime(c.ticks).GetTime(h, m, s, f, fields, r, c.mode));
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(r, c.residual);
        EXPECT_EQ(KTime(c.ticks).GetResidual(c.mode), c.residual);
    }
    // Invalid modes: false, outputs untouched, GetFrame 0, SetTime leaves the time.
    for (int mode : {14, -1, 100}) {
        int64_t h = 7, m = 7, s = 7, f = 7, fields = 7, r = 7;
        KTime t(12345);
        EXPECT_FALSE(t.GetTime(h, m, s, f, fields, r, mode));
        // Six sevens sum to 42, so any output the failed call wrote would change the total.
        EXPECT_EQ(h + m + s + f + fields + r, 42);
        EXPECT_EQ(t.GetFrame(true, mode), 0);
        EXPECT_FALSE(t.SetTime(1, 2, 3, 4, 0, mode));
        EXPECT_FALSE(t.SetTime(1, 2, 3, 4, 0, 50, mode));
        EXPECT_EQ(t.Get(), 12345);
    }
    // GetFrame truncates toward zero, so -1.5 frames gives -1, whereas GetTime floors negative
    // times to the frame before.
    EXPECT_EQ(KTime(-kFrame30 * 3 / 2).GetFrame(true, 6), -1);  // toward zero
}

// SetTime with a residual adds that many hundredths of a frame, rounded as Hundredths rounds them.
// Fields given for a mode without fields, such as mode 1, add nothing.
TEST(KTime, SetTimeNonDropAndResidual) {
    struct Case {
        int mode;
        int64_t h, m, s, f, fields, residual;
        int64_t ticks;
    } cases[] = {
        {6, 1, 2, 3, 4, 1, 0, ((3723 * 30 + 4) * 2 + 1) * (kFrame30 / 2)},
        {6, 0, 0, 1, 0, 0, 50, 46186158000LL + kFrame30 / 2},
        {8, 0, 0, 0, 0, 0, 1, Hundredths(kFrameNtsc, 1)},  // rounded up
        {8, 0, 0, 0, 0, 0, -1, -15410782},                 // (-1541078334 + 99) / 100: toward zero
        {9, 0, 1, 0, 0, 0, 0, 1800 * kFrameNtsc},
        {10, 0, 0, 2, 3, 1, 0, (53 * 2 + 1) * 923723160LL},
        {1, 0, 0, 1, 1, 1, 0, 121 * 384884650LL},  // no fields in this mode
        {12, 0, 0, 0, 5, 0, 0, 5 * 46186158LL},
        {13, 0, 0, 0, 3, 1, 0, 7 * 963174800LL},
        {6, -1, 59, 59, 29, 0, 0, -kFrame30},
    };
    // 1:02:03 is 3723 s, so the first case is 3723 * 30 + 4 frames, doubled and plus one field, of
    // half-frame ticks. Mode 13's 3 frames and one field are 7 fields of 963174800 ticks.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ticks " << c.ticks);
        KTime t;
        ASSERT_TRUE(t.SetTime(c.h, c.m, c.s, c.f, c.fields, c.residual, c.mode));
        EXPECT_EQ(t.Get(), c.ticks);
        // With no residual, the overload that takes none must agree.
        if (c.residual == 0) {
            KTime plain;
            plain.SetTime(c.h, c.m, c.s, c.f, c.fields, c.mode);
            EXPECT_EQ(plain, t);
        }
    }
}

// The default mode and protocol are static state shared by every test, so this test ends by
// restoring 6 and eFrameCount. Invalid values (mode 14, protocol 2) are ignored rather than
// stored.
TEST(KTime, DefaultsAreProcessWide) {
    EXPECT_EQ(KTime::GetDefaultTimeMode(), 6);
    EXPECT_EQ(KTime::GetDefaultTimeProtocol(), KTime::eFrameCount);
    KTime::SetDefaultTimeMode(10);
    KTime::SetDefaultTimeMode(14);  // ignored
    KTime::SetDefaultTimeProtocol(KTime::eTimecode);
    KTime::SetDefaultTimeProtocol(2);  // ignored
    // Mode 0 now means mode 10, at 25 frames per second.
    EXPECT_EQ(KTime::GetFrameRate(0), 25.0);
    KTime t;
    // One second is 25 frames of 1847446320 ticks.
    t.SetTime(0, 0, 1, 0);
    EXPECT_EQ(t.GetFrame(), 25);
    // Mode 0 and protocol 2 select the defaults, which are now timecode at 25 frames.
    EXPECT_EQ(Text(t, 4, 0, 2), "000:00:01.00");
    KTime::SetDefaultTimeMode(6);
    KTime::SetDefaultTimeProtocol(KTime::eFrameCount);
    // The same one second counts as 30 frames under the restored mode 6.
    EXPECT_EQ(Text(t, 4, 0, 2), "30");
}

// Info picks how much is printed. For timecode, levels 1 to 4 add hours, minutes, seconds and
// frames, 5 marks a sub-frame part with '*', 6 appends the residual in parentheses, and 0 and 7
// print nothing. Frame counts print the plain count at 1 and 4 and use the same '*' and
// parentheses at 5 and 6.
TEST(KTime, TimeStrings) {
    const int64_t hms = (3723 * 30 + 4) * kFrame30;  // 1:02:03, frame 4
    // Half a frame is field 1 with residual 50, which info 5 marks with '*' and info 6 prints as
    // (50).
    const int64_t half = kFrame30 / 2;
    struct Case {
        int64_t ticks;
        int info, mode, protocol;
        const char* text;
    } cases[] = {
        // frame count
        {0, 1, 6, 1, "0"},
        {31 * kFrame30, 4, 6, 1, "31"},
        {-31 * kFrame30, 4, 6, 1, "- 31"},
        {KTIME_INFINITE.Get(), 1, 6, 1, "---"},
        {KTIME_MINUS_INFINITE.Get(), 4, 6, 1, "---"},
        {INT64_MIN, 4, 6, 1, "---"},
        {31 * kFrame30, 5, 6, 1, "31"},
        {31 * kFrame30 + half, 5, 6, 1, "31*"},
        {-31 * kFrame30, 5, 6, 1, "-31"},
        {-31 * kFrame30 - half, 5, 6, 1, "- 31*"},
        {KTIME_INFINITE.Get(), 5, 6, 1, "  ---"},
        {INT64_MIN, 5, 6, 1, "- ---"},
        {31 * kFrame30 + half, 6, 6, 1, "31 (50)"},
        {31 * kFrame30, 6, 6, 1, "31 (00)"},
        {-half, 6, 6, 1, "- 0 (50)"},
        {KTIME_INFINITE.Get(), 6, 6, 1, "  --- (--)"},
        {KTIME_MINUS_INFINITE.Get(), 6, 6, 1, "- --- (--)"},
        {31 * kFrame30, 7, 6, 1, ""},
        {31 * kFrame30, 4, 14, 1, "0"},
        {25 * 1847446320LL, 4, 10, 1, "25"},
        {31 * kFrame30, 4, 0, 2, "31"},  // default mode and protocol
        // timecode
        {hms, 1, 6, 0, "001"},
        {hms, 2, 6, 0, "001:02"},
        {hms, 3, 6, 0, "001:02:03"},
        {hms, 4, 6, 0, "001:02:03.04"},
        {hms, 5, 6, 0, "001:02:03.04"},
        {hms + half, 5, 6, 0, "001:02:03.04*"},
        {hms + half, 6, 6, 0, "001:02:03.04 (50)"},
        {-kFrame30, 4, 6, 0, "-01:59:59.29"},
        {-kFrame30, 1, 6, 0, "-01"},
        {-kFrame30 * 108000 * 200, 2, 6, 0, "-200:00"},
        {KTIME_INFINITE.Get(), 5, 6, 0, "---:--:--.--"},
        {KTIME_MINUS_INFINITE.Get(), 5, 6, 0, "- ---:--:--.--"},
        {KTIME_INFINITE.Get(), 6, 6, 0, "---:--:--.-- (--)"},
        {INT64_MIN, 6, 6, 0, "- ---:--:--.-- (--)"},
        {1800 * kFrameNtsc, 4, 8, 0, "000:01:00.02"},
        {hms, 0, 6, 0, ""},
        {-kFrame30, 7, 6, 0, ""},  // nothing to mark negative
        {hms, 4, 14, 0, ""},
    };
    // Positive hours print in three places (001); a negative hour gives the sign one of them
    // (-01), and -200 hours widen the field. Every infinity form, INT64_MIN included, prints
    // dashes. Mode 14 prints 0 as a frame count and nothing as timecode.
    for (const Case& c : cases) {
        EXPECT_EQ(Text(KTime(c.ticks), c.info, c.mode, c.protocol), c.text)
            << c.ticks << " info " << c.info << " mode " << c.mode << " protocol " << c.protocol;
    }
}

// A size below the full length cuts the text to size - 1 characters and still terminates it. Size
// 4 leaves "001", size 3 leaves "11" of the frame count 111694, and size 1 leaves only the
// terminator.
TEST(KTime, TimeStringStaysInsideBuffer) {
    KTime t((3723 * 30 + 4) * kFrame30 + kFrame30 / 2);
    EXPECT_EQ(Text(t, 6, 6, 0, 4), "001");
    EXPECT_EQ(Text(t, 6, 6, 1, 3), "11");
    EXPECT_EQ(Text(KTime(-kFrame30), 4, 6, 0, 2), "-");
    EXPECT_EQ(Text(t, 6, 6, 0, 1), "");
    char untouched = 'x';
    // A size of 0 writes nothing and returns the buffer; a null buffer comes back as null.
    EXPECT_EQ(t.GetTimeString(&untouched, 0, 6, 6, 0), &untouched);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(t.GetTimeString(nullptr, 10), nullptr);
}

// Each case starts at 777 ticks, so a rejected text is visible. Frame-count text accepts a sign,
// leading spaces, two decimal places (later digits are ignored) or a residual in parentheses.
// Timecode fields line up from the seconds end, so a lone number is seconds and "1:30" is 1 minute
// 30 seconds.
TEST(KTime, SetTimeStringParsing) {
    const int64_t unchanged = 777;
    struct Case {
        const char* text;
        int mode, protocol;
        int64_t ticks;
    } cases[] = {
        // frame count
        {"31", 6, 1, 31 * kFrame30},
        {" +31", 6, 1, 31 * kFrame30},
        {"31(50)", 6, 1, 31 * kFrame30 + kFrame30 / 2},
        {"31 (50)", 6, 1, 31 * kFrame30 + kFrame30 / 2},
        {"31(7).9", 6, 1, 31 * kFrame30 + Hundredths(kFrame30, 7)},
        {"31.5", 6, 1, 31 * kFrame30 + kFrame30 / 2},
        {"31.25", 6, 1, 31 * kFrame30 + Hundredths(kFrame30, 25)},
        {"31.2599", 6, 1, 31 * kFrame30 + Hundredths(kFrame30, 25)},
        {"31.05", 6, 1, 31 * kFrame30 + Hundredths(kFrame30, 5)},
        {"-31", 6, 1, -31 * kFrame30},
        {"-0.5", 6, 1, Hundredths(kFrame30, -50)},
        {"-0(30)", 6, 1, Hundredths(kFrame30, -70)},
        {"-0(-30)", 6, 1, Hundredths(kFrame30, 70)},
        {"-0", 6, 1, 0},
        {"(50)", 6, 1, kFrame30 / 2},
        {".5", 6, 1, kFrame30 / 2},
        {"(x)", 6, 1, 0},
        {"7", 8, 1, 7 * kFrameNtsc},
        {"7", 0, 2, 7 * kFrame30},  // default mode and protocol
        {"000000000000000031", 6, 1, 31 * kFrame30},
        {"0000000000000000031", 6, 1, unchanged},
        {"", 6, 1, unchanged},
        {"abc", 6, 1, unchanged},
        {"-.5", 6, 1, unchanged},
        {"31", 14, 1, unchanged},
        {nullptr, 6, 1, unchanged},
        // timecode
        {"01:02:03.04", 6, 0, (3723 * 30 + 4) * kFrame30},
        {"1;2;3.4", 6, 0, (3723 * 30 + 4) * kFrame30},
        {"001:02:03.04 (50)", 6, 0, (3723 * 30 + 4) * kFrame30 + kFrame30 / 2},
        {"-01:59:59.29", 6, 0, -kFrame30},
        {"1:30", 6, 0, 90 * 30 * kFrame30},
        {"5", 6, 0, 150 * kFrame30},
        {"10.5", 6, 0, 305 * kFrame30},
        {"0.0.5", 6, 0, kFrame30 / 2},
        {"0.0.25(10)", 6, 0, Hundredths(kFrame30, 35)},
        {"(50)", 6, 0, kFrame30 / 2},
        {"000:01:00.02", 8, 0, 1800 * kFrameNtsc},
        {"000:01:00.00", 8, 0, 1800 * kFrameNtsc},
        {"x:y", 6, 0, 0},
        // empty timecode fields read as 0 and keep the others in place
        {"1::3.4", 6, 0, (3603 * 30 + 4) * kFrame30},
        {":5", 6, 0, 150 * kFrame30},
        {"::5", 6, 0, 150 * kFrame30},
        {"1:2:.4", 6, 0, (3720 * 30 + 4) * kFrame30},
        {"1:;3", 6, 0, 3603 * 30 * kFrame30},
        {"0:0:3..50", 6, 0, 90 * kFrame30 + kFrame30 / 2},
        {":", 6, 0, 0},
        {"01:02:03.04", 14, 0, unchanged},
        {"01:02:03.04(5)xxxxx", 6, 0, unchanged},
    };
    // "10.5" is 10 s and frame 5, 305 frames. "0.0.25(10)" adds 25 and 10 hundredths to give 35.
    // "31(7).9" keeps the 7 and drops ".9". "-0(30)" lands 70 hundredths before zero. Eighteen
    // digits are read, but nineteen are rejected.
    for (const Case& c : cases) {
        KTime t(unchanged);
        bool set = t.SetTimeString(c.text, c.mode, c.protocol);
        EXPECT_EQ(t.Get(), c.ticks) << (c.text ? c.text : "null") << " protocol " << c.protocol;
        // The return must be true exactly when the time moved off 777, which works because no case
        // expects 777 itself. "-0", "(x)", "x:y" and ":" return true and set 0.
        EXPECT_EQ(set, c.ticks != unchanged) << (c.text ? c.text : "null");
    }
}

// What GetTimeString writes, SetTimeString reads back to the same time.
TEST(KTime, TimeStringRoundTrip) {
    // Each case's sub-frame part is a whole number of hundredths, so info 6 text carries it
    // exactly. A quarter of mode 10's frame prints as 25, and (25 * 1847446320 + 99) / 100 =
    // 461861580 reads it back. 19782 frames in mode 8 is 0:11:00;02.
    struct Case {
        int64_t ticks;
        int mode, protocol, info;
    } cases[] = {
        {(3723 * 30 + 4) * kFrame30 + kFrame30 / 2, 6, 0, 6},
        {-kFrame30, 6, 0, 4},
        {-(3723 * 30 + 4) * kFrame30, 6, 0, 4},
        {19782 * kFrameNtsc, 8, 0, 4},
        {14383 * kFrame23976 + kFrame23976 / 2, 13, 0, 6},
        {123 * 1847446320LL + 1847446320LL / 4, 10, 0, 6},
        {31 * kFrame30 + kFrame30 / 2, 6, 1, 6},
        {31 * kFrame30, 6, 1, 4},
        {12345 * 46186158LL, 12, 1, 5},
    };
    for (const Case& c : cases) {
        char text[KTIME_STRING_SIZE];
        KTime(c.ticks).GetTimeString(text, sizeof text, c.info, c.mode, c.protocol);
        KTime back;
        ASSERT_TRUE(back.SetTimeString(text, c.mode, c.protocol)) << text;
        EXPECT_EQ(back.Get(), c.ticks) << text;
    }
}

// Every text form of extreme values fits KTIME_STRING_SIZE and any smaller
// buffer is filled only up to its size, terminated.
TEST(KTime, TimeStringBoundsSweep) {
    const int64_t values[] = {INT64_MIN,     INT64_MIN + 1, INT64_MIN + 2,     -1, 0, 1,
                              INT64_MAX - 1, INT64_MAX,     -123456789012345LL};
    for (int64_t v : values) {
        // The values cover both sides of zero, INT64_MIN and the neighbours of the infinities. The
        // loops run modes -1 to 14 and protocols 0 to 3, which include invalid ones.
        for (int mode = -1; mode <= 14; ++mode) {
            for (int protocol = 0; protocol <= 3; ++protocol) {
                for (int info = 0; info <= 7; ++info) {
                    char full[KTIME_STRING_SIZE + 8];
                    KTime(v).GetTimeString(full, KTIME_STRING_SIZE, info, mode, protocol);
                    size_t length = std::strlen(full);
                    // length + 1 < KTIME_STRING_SIZE leaves at least one byte to spare beyond the
                    // terminator.
                    ASSERT_LT(length + 1, KTIME_STRING_SIZE) << full;
                    for (size_t size = 1; size <= length + 1; ++size) {
                        // The 8 extra bytes keep small[size] inside the array when size reaches
                        // length + 1.
                        char small[KTIME_STRING_SIZE + 8];
                        std::memset(small, 'x', sizeof small);
                        KTime(v).GetTimeString(small, size, info, mode, protocol);
                        // Every cut must put a terminator at size - 1, leave the next byte as 'x'
                        // and keep the first size - 1 characters of the full text.
                        ASSERT_EQ(small[size - 1], '\0');
                        ASSERT_EQ(small[size], 'x');
                        ASSERT_EQ(std::string(small), std::string(full, size - 1));
                    }
                }
            }
        }
    }
}

// Arbitrary short texts never fault (the sanitizers check), and what is read
// either leaves the time alone or sets something.
TEST(KTime, SetTimeStringHostileTexts) {
    // These are the characters the parsing cases give meaning to, plus 'x'. '9' appears twice, so
    // it is drawn twice as often; sizeof - 1 leaves out the terminator.
    const char alphabet[] = "0123456789:;.()-+ x9";
    uint32_t seed = 12345;
    // A linear congruential generator with a 2^32 modulus. The shift drops the low bits, whose
    // periods are short for a power-of-two modulus.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // The fixed texts, used for the first iterations, probe long digit runs, unbalanced
    // parentheses and repeated separators.
    const char* fixed[] = {"99999999999999999", "-9223372036854775808", "((((((((",
                           "........:::::::::", "-0.99999999999999",    "999999999(9999999)"};
    for (int i = 0; i < 20000; ++i) {
        char text[24];
        const char* input = text;
        if (i < int(sizeof fixed / sizeof fixed[0])) {
            input = fixed[i];
        } else {
            // Lengths 0 to 21 leave room for the terminator in text[24].
            size_t length = next() % 22;
            for (size_t k = 0; k < length; ++k) text[k] = alphabet[next() % (sizeof alphabet - 1)];
            text[length] = '\0';
        }
        for (int protocol : {0, 1}) {
            KTime t(5);
            // next() % 15 yields modes 0 to 14, so both the default mode and an invalid mode are
            // drawn.
            bool set = t.SetTimeString(input, int(next() % 15), protocol);
            // A false return must leave the 5 ticks alone; a true return may set any value.
            if (!set) {
                ASSERT_EQ(t.Get(), 5) << input;
            }
        }
    }
}

}  // namespace
