#pragma once
// KTime: the toolkit's single time value, a signed 64-bit count of ticks.
//
// The tick unit (46186158000 per second) gives every supported frame rate a
// whole number of ticks per frame. Besides the value type this file holds the
// table of time modes (frame rates), the conversion between a time and
// hours/minutes/seconds/frames/fields (with drop-frame counting) and the two
// text forms of a time (timecode and frame count).
//
// Arithmetic wraps around in two's complement like the underlying 64-bit
// integer (it is never undefined), so adding to the infinite values gives
// ordinary, if meaningless, values; callers that care test for them first.
#include <compare>
#include <cstddef>
#include <cstdint>

#include "base/kexport.h"

// One row of the time-mode table.
struct NVX_API KTimeModeEntry {
    double mFrameRate;
    const char* mShortName;  // what older FBX files store under "FrameRate"
    int mMode;
    int mFileCode;  // what older FBX files store under "TimeMode"
    const char* mLongName;
    int mAux;              // 3 on every row but "30 Drop" (0); carried, not interpreted
    bool mEnabled;         // set on every row
    bool mFileCodeLookup;  // row takes part in the file-code look-up
};

class NVX_API KTime {
  public:
    // Time modes. 0 stands for the process-wide default mode.
    enum ETimeMode {
        eModeDefault = 0,
        eMode120 = 1,
        eMode100 = 2,
        eMode60 = 3,
        eMode50 = 4,
        eMode48 = 5,
        eMode30 = 6,
        eMode30Drop = 7,
        eModeNtscDrop = 8,  // 29.97, drop-frame counting
        eModeNtscFull = 9,  // 29.97, counted as 30 per second
        eModePal = 10,      // 25
        eMode24 = 11,
        eMode1000 = 12,
        eMode23976 = 13,  // drop-frame counting on 24 per second
        eModeCount = 14
    };
    // Text protocols. 2 stands for the process-wide default protocol.
    enum ETimeProtocol { eTimecode = 0, eFrameCount = 1, eDefaultProtocol = 2 };

    static constexpr int64_t kTicksPerSecond = 46186158000LL;
    static constexpr int kTimeModeTableSize = 12;

    constexpr KTime() : mTime(0) {}
    constexpr explicit KTime(int64_t ticks) : mTime(ticks) {}

    // Tick count.
    void Set(int64_t ticks) { mTime = ticks; }
    constexpr int64_t Get() const { return mTime; }

    // Seconds: ticks / 46186158000.0; setting truncates toward zero. NaN gives
    // zero and seconds beyond the 64-bit range give the infinite values.
    void SetSecondDouble(double seconds);
    double GetSecondDouble() const { return static_cast<double>(mTime) / kTicksPerSecond; }

    // Arithmetic and comparisons on the tick counts.
    KTime operator+(KTime other) const;
    KTime operator-(KTime other) const;
    KTime operator*(int64_t factor) const;
    KTime operator*(KTime other) const;  // product of the two tick counts
    // Integer quotient of the tick counts, truncated toward zero. A zero divisor
    // gives 0 instead of trapping.
    int64_t operator/(KTime other) const;
    KTime& operator+=(KTime other);
    KTime& operator-=(KTime other);
    constexpr bool operator==(const KTime&) const = default;
    constexpr auto operator<=>(const KTime&) const = default;

    // Composes the time from its components; returns false (time unchanged) for
    // a mode outside 1..13. In drop-frame modes the dropped frame numbers 0 and 1
    // of second 0 of a short minute clamp to frame 2.
    bool SetTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames = 0,
                 int64_t fields = 0, int mode = eModeDefault);
    // Same, then adds `residual` hundredths of a frame (rounded up to a tick).
    bool SetTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t fields,
                 int64_t residual, int mode);
    // Splits the time into components; hours are floored for negative times and
    // the other components come from the non-negative remainder. `residual` is in
    // hundredths of a frame (0..99). Returns false (outputs untouched) for a mode
    // outside 1..13.
    bool GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames,
                 int64_t& fields, int64_t& residual, int mode = eModeDefault) const;
    // Cumulative: ticks / ticks per frame (toward zero); otherwise the frame
    // component of GetTime. 0 for an invalid mode.
    int64_t GetFrame(bool cumulative = true, int mode = eModeDefault) const;
    // The residual output of GetTime alone (0 for an invalid mode).
    int64_t GetResidual(int mode = eModeDefault) const;

    // Writes the text form into `buffer` of `size` bytes (always terminated,
    // truncated if too small; nothing is written when size is 0). `info` 1..6
    // selects the detail. Returns `buffer`.
    char* GetTimeString(char* buffer, size_t size, int info = 5, int mode = eModeDefault,
                        int protocol = eDefaultProtocol) const;
    // Parses a text form. Texts that are null, empty, 19 characters or longer, or
    // that cannot be read leave the time unchanged and return false.
    bool SetTimeString(const char* text, int mode = eModeDefault, int protocol = eDefaultProtocol);

    // Time-mode look-ups; none of them fails.
    static double GetFrameRate(int mode);  // 30.0 for a mode without a table row
    static int ConvertFrameRateToTimeMode(double rate, double tolerance = 0.001);  // 0: none
    static const char* GetTimeModeName(int mode);            // short name, "" without a row
    static int GetTimeModeFromName(const char* name);        // short or long name; 6 when unknown
    static int GetFrameRateCode(int mode);                   // file code; 3 without a row
    static int GetTimeModeFromFrameRateCode(int code);       // 6 when unknown
    static const KTimeModeEntry* GetTimeModeEntry(int row);  // null outside 0..11

    // Ticks per frame and per field of a mode (0 default); 0 for an invalid mode.
    static int64_t GetTicksPerFrame(int mode = eModeDefault);
    static int64_t GetTicksPerField(int mode = eModeDefault);

    // Process-wide defaults (mode 6, protocol frame count). The setters ignore
    // values out of range.
    static int GetDefaultTimeMode();
    static int GetDefaultTimeProtocol();
    static void SetDefaultTimeMode(int mode);
    static void SetDefaultTimeProtocol(int protocol);

  private:
    int64_t mTime;
};

inline constexpr KTime KTIME_ZERO(0);
inline constexpr KTime KTIME_INFINITE(0x7FFFFFFFFFFFFFFFLL);
inline constexpr KTime KTIME_MINUS_INFINITE(-0x7FFFFFFFFFFFFFFFLL);  // 0x8000000000000001
inline constexpr KTime KTIME_ONE_SECOND(KTime::kTicksPerSecond);
inline constexpr KTime KTIME_ONE_MINUTE(KTime::kTicksPerSecond * 60);
inline constexpr KTime KTIME_ONE_HOUR(KTime::kTicksPerSecond * 3600);

// Large enough for every text GetTimeString can produce.
inline constexpr size_t KTIME_STRING_SIZE = 40;
