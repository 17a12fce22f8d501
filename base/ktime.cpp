/*
 * Converts KTime tick counts to and from hours, minutes, seconds, frames, fields and a residual in
 * hundredths of a frame for a fixed set of frame-rate modes, and formats and parses them as frame
 * counts or timecode text. kModeMath, indexed by mode number, holds the integer tick arithmetic
 * that Compose and Decompose use. kTimeModeTable, searched by its mode column, holds the rates,
 * names and file codes for the lookup functions. Mode 0 and the default protocol resolve through
 * two process-wide atomics. Text output goes through GetTime and text input through SetTime, so
 * both share one decomposition.
 */
#include "base/ktime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Frame arithmetic of one mode. The ticks per frame are fixed integers, never
// recomputed from the rate; a field is exactly half a frame.
struct ModeMath {
    // Ticks per field are taken as ticksPerFrame / 2; every row with fields or drop frame holds an
    // even value, so the halving is exact.
    int64_t ticksPerFrame;
    // Drop-frame modes keep the nominal count (30 or 24) here; the dropped frame numbers are
    // applied through DropUnits.
    int64_t framesPerSecond;  // whole frames counted per timecode second
    bool hasFields;
    bool dropFrame;
};

// Indexed directly by mode number, so row order follows the KTime mode numbering; mode 12, for
// example, is 1000 frames of 46186158 ticks.
constexpr ModeMath kModeMath[KTime::eModeCount] = {
    {0, 0, false, false},  // 0 stands for the default mode
    {384884650, 120, false, false}, {461861580, 100, false, false}, {769769300, 60, false, false},
    {923723160, 50, false, false},  {962211625, 48, false, false},  {1539538600, 30, true, false},
    {1539538600, 30, true, true},   {1541078334, 30, true, true},   {1541078334, 30, true, false},
    {1847446320, 25, true, false},  {1924423250, 24, false, false}, {46186158, 1000, false, false},
    {1926349600, 24, true, true},
};

constexpr KTimeModeEntry kTimeModeTable[KTime::kTimeModeTableSize] = {
    {120.0, "120", 1, 8, "120 fps", 3, true, true},
    {100.0, "100", 2, 7, "100 fps", 3, true, true},
    {60.0, "60", 3, 6, "60 fps", 3, true, true},
    {50.0, "50", 4, 5, "50 fps", 3, true, true},
    {48.0, "48", 5, 3, "48 fps", 3, true, false},
    {30.0, "30", 6, 3, "30 fps", 3, true, true},
    {29.97002617, "29.97 drop", 8, 4, "NTSC Drop", 3, true, true},
    {29.97002617, "29.97 full", 9, 9, "NTSC Full", 3, true, true},
    {25.0, "25", 10, 2, "PAL", 3, true, true},
    {24.0, "24", 11, 1, "24 fps", 3, true, true},
    {30.0, "30 Drop", 7, 10, "30 Drop", 0, true, true},
    {23.976, "23.976", 13, 10, "23.976 fps", 3, true, false},
};

// Each default is a lone int that is read or replaced whole and publishes nothing else, so relaxed
// ordering is used.
std::atomic<int> gDefaultMode{KTime::eMode30};
std::atomic<int> gDefaultProtocol{KTime::eFrameCount};

// Two's complement arithmetic without undefined behaviour on overflow.
int64_t Add(int64_t a, int64_t b) {
    // Unsigned arithmetic wraps modulo 2^64 and converting back gives the two's complement value,
    // so an overflowing sum wraps rather than saturating.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t Mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Resolves mode 0 to the default and returns the mode's arithmetic, or null.
const ModeMath* ResolveMode(int& mode) {
    // The resolved mode is written back through the reference, so callers that forward mode
    // afterwards pass the concrete value.
    if (mode == KTime::eModeDefault) mode = gDefaultMode.load(std::memory_order_relaxed);
    if (mode < 1 || mode >= KTime::eModeCount) return nullptr;
    return &kModeMath[mode];
}

const KTimeModeEntry* RowOfMode(int mode) {
    for (const KTimeModeEntry& row : kTimeModeTable) {
        if (row.mMode == mode) return &row;
    }
    return nullptr;
}

// Drop-frame counting: frames per timecode second, full minute (the first of
// every ten), short minute (frame numbers 0 and 1 of second 0 dropped), and
// ten-minute block.
struct DropFrameUnits {
    int64_t second, fullMinute, shortMinute, block;
};
// Example at 30: second 30, full minute 1800, short minute 1798, block 1800 + 9 × 1798 = 17982
// frames per ten minutes.
DropFrameUnits DropUnits(const ModeMath& math) {
    DropFrameUnits u;
    u.second = math.framesPerSecond;
    u.fullMinute = 60 * u.second;
    u.shortMinute = u.fullMinute - 2;
    u.block = u.fullMinute + 9 * u.shortMinute;
    return u;
}

int64_t ComposeNonDrop(const ModeMath& math, int64_t h, int64_t m, int64_t s, int64_t frames,
                       int64_t fields) {
    // Minutes and seconds are not range-checked; 0:75:00 composes the same as 1:15:00.
    int64_t totalSeconds = Add(Mul(Add(Mul(h, 60), m), 60), s);
    int64_t count = Add(Mul(totalSeconds, math.framesPerSecond), frames);
    if (!math.hasFields) return Mul(count, math.ticksPerFrame);
    // With fields the count is taken in half-frames: mode 10 at 0:00:01, frame 3, field 1 gives
    // (28 × 2 + 1) × 923723160 ticks.
    return Mul(Add(Mul(count, 2), fields), math.ticksPerFrame / 2);
}

int64_t ComposeDrop(const ModeMath& math, int64_t h, int64_t m, int64_t s, int64_t frames,
                    int64_t fields) {
    DropFrameUnits u = DropUnits(math);
    int64_t perField = math.ticksPerFrame / 2;
    // Minute 0 of each ten-minute block is full and minutes 1-9 are short. Example (30 drop):
    // 00:00:59;29 gives 1799 frames and 00:01:00;02 gives 0 + 1800 = 1800, so the two are
    // adjacent.
    int64_t minuteInBlock = m % 10;
    int64_t intoBlock;
    if (minuteInBlock == 0) {
        intoBlock = Add(Mul(s, u.second), frames);
    } else {
        intoBlock =
            s != 0 ? Add(Sub(Mul(s, u.second), 2), frames) : std::max<int64_t>(frames - 2, 0);
        intoBlock = Add(intoBlock, u.fullMinute + (minuteInBlock - 1) * u.shortMinute);
    }
    int64_t blocks = Add(Mul(h, 6), m / 10);
    int64_t ticks =
        Add(Mul(intoBlock, math.ticksPerFrame), Mul(Mul(blocks, 2 * u.block), perField));
    return Add(ticks, Mul(fields, perField));
}

int64_t Compose(const ModeMath& math, int64_t h, int64_t m, int64_t s, int64_t frames,
                int64_t fields) {
    return math.dropFrame ? ComposeDrop(math, h, m, s, frames, fields)
                          : ComposeNonDrop(math, h, m, s, frames, fields);
}

// Ticks of `residual` hundredths of a frame, rounded up (toward zero for negatives).
int64_t ResidualTicks(const ModeMath& math, int64_t residual) {
    if (residual == 0) return 0;
    // The residual is composed as that many whole frames and then divided by 100. Example, mode 6,
    // residual 50: (50 × 1539538600 + 99) / 100 = 769769300, exactly one field.
    return Add(Compose(math, 0, 0, 0, residual, 0), 99) / 100;
}

// Floor division with a non-negative remainder, without overflow.
void FloorDivide(int64_t value, int64_t divisor, int64_t& quotient, int64_t& remainder) {
    // Requires divisor > 0. Example: value -1 with divisor 10 first gives quotient 0 and remainder
    // -1, which are corrected to -1 and 9.
    quotient = value / divisor;
    remainder = value % divisor;
    if (remainder < 0) {
        remainder += divisor;
        quotient -= 1;
    }
}

struct Components {
    int64_t hours, minutes, seconds, frames, fields, residual;
};

// Splits `rem` (frames into the hour, in ticks, non-negative) into minutes,
// seconds and frames; returns the ticks left below one frame.
int64_t SplitNonDrop(const ModeMath& math, int64_t rem, Components& c) {
    // Expects rem in [0, one hour), so the minutes come out as 0-59.
    int64_t perSecond = math.framesPerSecond * math.ticksPerFrame;
    c.minutes = rem / (60 * perSecond);
    rem %= 60 * perSecond;
    c.seconds = rem / perSecond;
    rem %= perSecond;
    c.frames = rem / math.ticksPerFrame;
    return rem % math.ticksPerFrame;
}

int64_t SplitDrop(const ModeMath& math, int64_t rem, Components& c) {
    DropFrameUnits u = DropUnits(math);
    // count holds whole frames only; the ticks below a frame are returned separately at the end.
    int64_t count = rem / math.ticksPerFrame;
    int64_t block = count / u.block;
    int64_t intoBlock = count % u.block;
    int64_t intoMinute = intoBlock;
    c.minutes = block * 10;
    // Example (30 drop): intoBlock 1800 is past the full minute, giving minute + 1 and intoMinute
    // 0 % 1798 + 2 = 2, i.e. 01:00;02, the inverse of ComposeDrop.
    if (intoBlock >= u.fullMinute) {
        // Short minutes resume at frame number 2 of second 0.
        c.minutes += (intoBlock - u.fullMinute) / u.shortMinute + 1;
        intoMinute = (intoBlock - u.fullMinute) % u.shortMinute + 2;
    }
    c.seconds = intoMinute / u.second;
    c.frames = intoMinute % u.second;
    return rem % math.ticksPerFrame;
}

Components Decompose(const ModeMath& math, int64_t ticks) {
    Components c{};
    // An hour is six drop blocks (107892 frames at 30) or 3600 seconds of frames (108000 at 30).
    int64_t hourTicks = math.dropFrame ? 6 * DropUnits(math).block * math.ticksPerFrame
                                       : 3600 * math.framesPerSecond * math.ticksPerFrame;
    int64_t rem = 0;
    // Floor division keeps every component after the hour non-negative, so only the hours carry
    // the sign of a negative time.
    FloorDivide(ticks, hourTicks, c.hours, rem);
    rem = math.dropFrame ? SplitDrop(math, rem, c) : SplitNonDrop(math, rem, c);
    if (math.hasFields) {
        c.fields = rem / (math.ticksPerFrame / 2);
        rem %= math.ticksPerFrame / 2;
    }
    // Hundredths are truncated and the second field adds 50. Example (mode 6): one tick below zero
    // gives hours -1, 59:59, frame 29, field 1 and residual 49 + 50 = 99.
    c.residual = rem * 100 / math.ticksPerFrame + (c.fields * 50) % 100;
    return c;
}

// Bounded formatting: always terminated, truncated to `size`.
void Format(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // At most size - 1 characters are written, followed by a terminator; truncation is not
    // reported to the caller.
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

// Reads an optionally signed decimal integer after optional blanks, like the C
// library's integer conversions but saturating instead of overflowing. Returns
// false when there is no digit.
bool ParseInteger(const char* text, int64_t& value, const char** end = nullptr) {
    value = 0;
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (*text < '0' || *text > '9') return false;
    uint64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        uint64_t digit = uint64_t(*text - '0');
        // Comparing against (max - digit) / 10 before multiplying pins the accumulator at
        // UINT64_MAX, so later digits cannot wrap it.
        magnitude = magnitude > (UINT64_MAX - digit) / 10 ? UINT64_MAX : magnitude * 10 + digit;
    }
    if (end) *end = text;
    // The value is clamped to INT64_MAX before negation, so the smallest result is -INT64_MAX.
    // Example: "  -12x" gives -12, with end left at the x.
    value = static_cast<int64_t>(std::min<uint64_t>(magnitude, INT64_MAX));
    if (negative) value = -value;
    return true;
}

int64_t IntegerOrZero(const char* text) {
    int64_t value = 0;
    ParseInteger(text, value);
    return value;
}

// A residual written as decimals of a frame: the first two digits are the
// hundredths, a single digit counts tenths (".5" is 50, ".25" is 25, ".05" is 5).
int64_t FractionResidual(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    int digits = 0;
    // Digits after the second are skipped without rounding (".129" is 12), and text with no digits
    // gives 0.
    for (; *text >= '0' && *text <= '9' && digits < 2; ++text, ++digits) {
        value = value * 10 + (*text - '0');
    }
    if (digits == 1) value *= 10;
    return negative ? -value : value;
}

}  // namespace

void KTime::SetSecondDouble(double seconds) {
    // NaN fails both comparisons below, so it needs its own test and becomes 0.
    double ticks = seconds * static_cast<double>(kTicksPerSecond);
    if (std::isnan(ticks)) {
        mTime = 0;
    } else if (ticks >= 9223372036854775807.0) {
        mTime = KTIME_INFINITE.Get();
    } else if (ticks <= -9223372036854775807.0) {
        mTime = KTIME_MINUS_INFINITE.Get();
    } else {
        mTime = static_cast<int64_t>(ticks);
    }
}

KTime KTime::operator+(KTime other) const {
    return KTime(Add(mTime, other.mTime));
}
KTime KTime::operator-(KTime other) const {
    return KTime(Sub(mTime, other.mTime));
}
KTime KTime::operator*(int64_t factor) const {
    // Products wrap on overflow like the other operators. KTime * KTime multiplies the raw tick
    // counts.
    return KTime(Mul(mTime, factor));
}
KTime KTime::operator*(KTime other) const {
    return KTime(Mul(mTime, other.mTime));
}

int64_t KTime::operator/(KTime other) const {
    // A zero divisor yields 0. A divisor of -1 uses wrapping negation, so INT64_MIN / -1 gives
    // INT64_MIN.
    if (other.mTime == 0) return 0;
    if (other.mTime == -1) return Sub(0, mTime);  // INT64_MIN / -1 would trap
    return mTime / other.mTime;
}

KTime& KTime::operator+=(KTime other) {
    mTime = Add(mTime, other.mTime);
    return *this;
}
KTime& KTime::operator-=(KTime other) {
    mTime = Sub(mTime, other.mTime);
    return *this;
}

bool KTime::SetTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t fields,
                    int mode) {
    const ModeMath* math = ResolveMode(mode);
    if (!math) return false;
    mTime = Compose(*math, hours, minutes, seconds, frames, fields);
    return true;
}

bool KTime::SetTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t fields,
                    int64_t residual, int mode) {
    const ModeMath* math = ResolveMode(mode);
    if (!math) return false;
    // The residual is in hundredths of a frame and is added after composing, so 150 adds one and a
    // half frames.
    mTime = Add(Compose(*math, hours, minutes, seconds, frames, fields),
                ResidualTicks(*math, residual));
    return true;
}

bool KTime::GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames,
                    int64_t& fields, int64_t& residual, int mode) const {
    const ModeMath* math = ResolveMode(mode);
    if (!math) return false;
    Components c = Decompose(*math, mTime);
    hours = c.hours;
    minutes = c.minutes;
    seconds = c.seconds;
    frames = c.frames;
    fields = c.fields;
    residual = c.residual;
    return true;
}

int64_t KTime::GetFrame(bool cumulative, int mode) const {
    const ModeMath* math = ResolveMode(mode);
    if (!math) return 0;
    // Cumulative frames divide with truncation toward zero, unlike the floor used by Decompose:
    // one tick below zero is frame 0 here, but frame 29 of hour -1 otherwise (mode 6).
    if (cumulative) return mTime / math->ticksPerFrame;
    return Decompose(*math, mTime).frames;
}

int64_t KTime::GetResidual(int mode) const {
    const ModeMath* math = ResolveMode(mode);
    return math ? Decompose(*math, mTime).residual : 0;
}

namespace {

// info 1-4 print the bare cumulative frame count, 5 marks a non-zero residual with '*', and 6
// appends the residual in parentheses; any other value leaves the buffer as the caller set it.
void FrameCountString(const KTime& time, char* buffer, size_t size, int info, int mode) {
    int64_t ticks = time.Get();
    bool infinite = ticks == KTIME_INFINITE.Get();
    // Ticks at or below minus infinity, including wrapped results beneath it, print as minus
    // infinity.
    bool minusInfinite = ticks <= KTIME_MINUS_INFINITE.Get();
    bool negative = ticks < 0;
    long long frame = time.GetFrame(true, mode);
    // The sign comes from the ticks, not from the frame, because truncation gives frame 0 just
    // below zero; one tick below zero prints as "- 0 (99)" with info 6.
    long long magnitude = frame < 0 ? -frame : frame;
    if (info >= 1 && info <= 4) {
        if (infinite || minusInfinite) return Format(buffer, size, "---");
        return Format(buffer, size, negative ? "- %lld" : "%lld", magnitude);
    }
    if (info == 5) {
        if (infinite) return Format(buffer, size, "  ---");
        if (minusInfinite) return Format(buffer, size, "- ---");
        if (time.GetResidual(mode) == 0)
            return Format(buffer, size, negative ? "-%lld" : "%lld", magnitude);
        return Format(buffer, size, negative ? "- %lld*" : "%lld*", magnitude);
    }
    if (info == 6) {
        if (infinite) return Format(buffer, size, "  --- (--)");
        if (minusInfinite) return Format(buffer, size, "- --- (--)");
        long long residual = time.GetResidual(mode);
        return Format(buffer, size, negative ? "- %lld (%02lld)" : "%lld (%02lld)", magnitude,
                      residual);
    }
}

// An invalid mode leaves the buffer untouched. info 1-4 print hours up to frames with no infinity
// or residual marks, 5 adds '*' for a non-zero residual, and 6 appends the residual.
void TimecodeString(const KTime& time, char* buffer, size_t size, int info, int mode) {
    int64_t h, m, s, f, fields, r;
    if (!time.GetTime(h, m, s, f, fields, r, mode)) return;
    bool infinite = time == KTIME_INFINITE;
    bool minusInfinite = time <= KTIME_MINUS_INFINITE;
    long long hh = h, mm = m, ss = s, ff = f, rr = r;
    switch (info) {
        case 1:
            return Format(buffer, size, "%03lld", hh);
        case 2:
            return Format(buffer, size, "%03lld:%02lld", hh, mm);
        case 3:
            return Format(buffer, size, "%03lld:%02lld:%02lld", hh, mm, ss);
        case 4:
            return Format(buffer, size, "%03lld:%02lld:%02lld.%02lld", hh, mm, ss, ff);
        case 5:
            if (infinite) return Format(buffer, size, "---:--:--.--");
            if (minusInfinite) return Format(buffer, size, "- ---:--:--.--");
            return Format(buffer, size,
                          rr != 0 ? "%03lld:%02lld:%02lld.%02lld*" : "%03lld:%02lld:%02lld.%02lld",
                          hh, mm, ss, ff);
        case 6:
            if (infinite) return Format(buffer, size, "---:--:--.-- (--)");
            if (minusInfinite) return Format(buffer, size, "- ---:--:--.-- (--)");
            return Format(buffer, size, "%03lld:%02lld:%02lld.%02lld (%02lld)", hh, mm, ss, ff, rr);
        default:
            return;
    }
}

}  // namespace

char* KTime::GetTimeString(char* buffer, size_t size, int info, int mode, int protocol) const {
    // A null or zero-size buffer is returned unchanged. Otherwise the buffer is emptied first, so
    // an unsupported info or mode yields "".
    if (!buffer || size == 0) return buffer;
    buffer[0] = '\0';
    if (protocol == eDefaultProtocol) protocol = GetDefaultTimeProtocol();
    // Any protocol other than eTimecode, including unknown values, prints as a frame count.
    if (protocol != eTimecode) {
        FrameCountString(*this, buffer, size, info, mode);
        return buffer;
    }
    TimecodeString(*this, buffer, size, info, mode);
    // The hours field has at least three characters, so this only overwrites a
    // leading zero (or an existing sign).
    if (mTime < 0 && buffer[0] != '\0') buffer[0] = '-';
    return buffer;
}

namespace {

// Longest accepted text. The scratch buffers in both parsers are sized from it, and SetTimeString
// enforces it before calling either one.
constexpr size_t kMaxTimeText = 18;

// "<frames>", "<frames>(<hundredths>)" or "<frames>.<decimals>".
bool ParseFrameCount(const char* text, const ModeMath& math, int64_t& ticks) {
    // A parenthesis takes precedence over a dot: in "3.5(20)" the frame part is "3.5",
    // ParseInteger stops at the dot, and the result is frame 3 with residual 20.
    const char* marker = std::strchr(text, '(');
    bool parenthesis = marker != nullptr;
    if (!marker) marker = std::strchr(text, '.');
    int64_t residual = 0;
    if (marker) residual = parenthesis ? IntegerOrZero(marker + 1) : FractionResidual(marker + 1);
    ticks = 0;
    // Text that starts with its marker, such as "(50)" or ".5", has no frame part and gives only
    // the residual.
    if (marker != text) {
        char head[kMaxTimeText + 1];
        size_t length = marker ? size_t(marker - text) : std::strlen(text);
        std::memcpy(head, text, length);
        head[length] = '\0';
        int64_t frames = 0;
        // Text before the marker that does not start with a number is the only failure; ticks then
        // stay 0.
        if (!ParseInteger(head, frames)) return false;
        ticks = Mul(frames, math.ticksPerFrame);
        // "-0(r)": the printed residual of a time just below zero counts up
        // from the frame below zero. A zero residual changes nothing ("-0" is 0).
        if (text[0] == '-' && frames == 0 && residual != 0)
            residual = residual < 1 ? residual + 100 : residual - 100;
    }
    // The residual is added to the signed frame ticks, so "-2(50)" is -1.5 frames, while "-0(99)"
    // becomes residual -1, one hundredth of a frame below zero.
    ticks = Add(ticks, ResidualTicks(math, residual));
    return true;
}

// "[[h:]m:]s[.f[.decimals]][(hundredths)]"; ';' counts as ':'.
void ParseTimecode(const char* text, int64_t c[5]) {
    // work holds up to 18 characters plus the appended '.' and its terminator.
    char work[kMaxTimeText + 2];
    size_t length = std::strlen(text);
    std::memcpy(work, text, length + 1);
    int64_t residual = 0;
    if (char* open = std::strchr(work, '(')) {
        residual = IntegerOrZero(open + 1);
        *open = '\0';
    }
    length = std::strlen(work);
    // The appended '.' guarantees at least one dot, so a lone number is seconds: "5" is 5 s and
    // "5.12" is 5 s, frame 12.
    work[length] = '.';
    work[length + 1] = '\0';
    int colons = 0, dots = 0;
    for (char* p = work; *p; ++p) {
        if (*p == ':' || *p == ';') ++colons;
        if (*p == '.') {
            *p = ':';
            ++dots;
        }
    }
    // Fields are cut at every separator, so an empty field ("1::3") keeps its
    // place and reads as 0 instead of letting the next number slide into it.
    char* next = work;
    auto take = [&]() -> const char* {
        if (!next) return nullptr;
        char* token = next;
        char* end = token + std::strcspn(token, ":;");
        next = *end ? end + 1 : nullptr;
        *end = '\0';
        return token;
    };
    // Components are filled by separator count: "1:02:03.04" has two colons and two dots and
    // yields 1 h, 2 min, 3 s, frame 4. A third dot makes the next token decimals of a frame, added
    // to any parenthesised residual.
    c[0] = colons > 1 ? IntegerOrZero(take()) : 0;
    c[1] = colons >= 1 ? IntegerOrZero(take()) : 0;
    c[2] = dots >= 1 ? IntegerOrZero(take()) : 0;
    c[3] = dots > 1 ? IntegerOrZero(take()) : 0;
    if (dots > 2) {
        if (const char* token = take()) residual = Add(residual, FractionResidual(token));
    }
    c[4] = residual;
}

}  // namespace

bool KTime::SetTimeString(const char* text, int mode, int protocol) {
    if (!text) return false;
    // strnlen reads at most 19 characters, so overlong text is rejected without scanning all of
    // it; empty text is rejected too.
    size_t length = strnlen(text, kMaxTimeText + 1);
    if (length == 0 || length > kMaxTimeText) return false;
    // The mode is resolved before the protocol, so an invalid mode fails on both paths.
    const ModeMath* math = ResolveMode(mode);
    if (!math) return false;
    if (protocol == eDefaultProtocol) protocol = GetDefaultTimeProtocol();
    if (protocol != eTimecode) {
        int64_t ticks = 0;
        if (!ParseFrameCount(text, *math, ticks)) return false;
        mTime = ticks;
        return true;
    }
    int64_t c[5];
    ParseTimecode(text, c);
    // Non-numeric timecode parts read as 0, so this path fails only through SetTime. The field
    // argument is always 0, so a field position is given only through the residual, e.g. "(50)".
    return SetTime(c[0], c[1], c[2], c[3], 0, c[4], mode);
}

double KTime::GetFrameRate(int mode) {
    // Mode 0 resolves to the default; a mode without a table row returns 30.0.
    if (mode == eModeDefault) mode = GetDefaultTimeMode();
    const KTimeModeEntry* row = RowOfMode(mode);
    return row ? row->mFrameRate : 30.0;
}

int KTime::ConvertFrameRateToTimeMode(double rate, double tolerance) {
    // Modes are tried in numeric order and the first rate within tolerance wins, so 30.0 picks
    // mode 6 over mode 7. Returns 0 when no mode matches.
    for (int mode = 1; mode < eModeCount; ++mode) {
        double r = GetFrameRate(mode);
        if (r - tolerance <= rate && rate <= r + tolerance) return mode;
    }
    return 0;
}

const char* KTime::GetTimeModeName(int mode) {
    // There is no default resolution here: mode 0 has no row and returns "".
    const KTimeModeEntry* row = RowOfMode(mode);
    return row ? row->mShortName : "";
}

int KTime::GetTimeModeFromName(const char* name) {
    if (!name) return eMode30;
    for (const KTimeModeEntry& row : kTimeModeTable) {
        // Either name must match exactly, case-sensitively, and the first row in table order wins;
        // null or unknown names give eMode30.
        if (std::strcmp(row.mShortName, name) == 0 || std::strcmp(row.mLongName, name) == 0)
            return row.mMode;
    }
    return eMode30;
}

int KTime::GetFrameRateCode(int mode) {
    const KTimeModeEntry* row = RowOfMode(mode);
    return row ? row->mFileCode : 3;
}

int KTime::GetTimeModeFromFrameRateCode(int code) {
    for (const KTimeModeEntry& row : kTimeModeTable) {
        // Codes 3 and 10 each appear on two rows; only rows with mFileCodeLookup set are eligible,
        // and the first such row in table order wins.
        if (row.mFileCode == code && row.mFileCodeLookup) return row.mMode;
    }
    return eMode30;
}

const KTimeModeEntry* KTime::GetTimeModeEntry(int row) {
    // Indexed by table row, not by mode number; the rows are not in mode order.
    return row >= 0 && row < kTimeModeTableSize ? &kTimeModeTable[row] : nullptr;
}

int64_t KTime::GetTicksPerFrame(int mode) {
    const ModeMath* math = ResolveMode(mode);
    return math ? math->ticksPerFrame : 0;
}

int64_t KTime::GetTicksPerField(int mode) {
    const ModeMath* math = ResolveMode(mode);
    // Returns 0 both for modes without fields and for invalid modes.
    return math && math->hasFields ? math->ticksPerFrame / 2 : 0;
}

int KTime::GetDefaultTimeMode() {
    return gDefaultMode.load(std::memory_order_relaxed);
}
int KTime::GetDefaultTimeProtocol() {
    return gDefaultProtocol.load(std::memory_order_relaxed);
}

void KTime::SetDefaultTimeMode(int mode) {
    // Values outside 1..eModeCount - 1, including 0, are ignored, so the stored default never
    // resolves to itself.
    if (mode >= 1 && mode < eModeCount) gDefaultMode.store(mode, std::memory_order_relaxed);
}

void KTime::SetDefaultTimeProtocol(int protocol) {
    // Only the two concrete protocols are stored; eDefaultProtocol is refused, so the protocol
    // lookups never resolve back to the default.
    if (protocol == eTimecode || protocol == eFrameCount)
        gDefaultProtocol.store(protocol, std::memory_order_relaxed);
}
