// ASCII encoding of the field file: first-line header, level parsing, value
// texts and the writer's layout.
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <type_traits>

#include "io/fbxfile/kfbxinternal.h"

namespace {

// The scanners use AVX2 when the processor has it, chosen once at start-up.
#if defined(__x86_64__)
#define KFBX_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
const bool kAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}();
#else
constexpr bool kAvx2 = false;
#endif

// Character classes of the block scanner.
enum : uint8_t { kPlain = 0, kOpen = 1, kClose = 2, kQuote = 3, kSemi = 4 };
struct ScanTable {
    uint8_t c[256] = {};
    ScanTable() {
        c[uint8_t('{')] = kOpen;
        c[uint8_t('}')] = kClose;
        c[uint8_t('"')] = kQuote;
        c[uint8_t(';')] = kSemi;
    }
};
const ScanTable kScan;

// Ends of an unquoted value token.
struct TokenTable {
    bool end[256] = {};
    TokenTable() {
        for (char ch : {' ', '\t', '\r', '\n', ',', '"', '{', '}'}) end[uint8_t(ch)] = true;
    }
};
const TokenTable kToken;

// Stops of an unquoted run: a ':' there makes the run a field name.
struct RunTable {
    bool stop[256] = {};
    RunTable() {
        for (char ch : {':', '\n', '\r', '"', ',', '@', '{', '}'}) stop[uint8_t(ch)] = true;
    }
};
const RunTable kRun;

// Run stops plus blanks: a word ending on none of these needs the slow path.
struct WordTable {
    bool stop[256] = {};
    WordTable() {
        for (char ch : {':', '\n', '\r', '"', ',', '@', '{', '}', ' ', '\t'})
            stop[uint8_t(ch)] = true;
    }
};
const WordTable kWord;

#if defined(__SSE2__)
inline __m128i Eq(__m128i x, char c) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(c));
}
#endif

// End of a word: the first byte in kWord (or kToken when `token`) at or after p.
inline const uint8_t* WordEnd(const uint8_t* p, const uint8_t* end, bool token) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(_mm_or_si128(Eq(x, ','), Eq(x, ' ')),
                                 _mm_or_si128(Eq(x, '\n'), Eq(x, '\r')));
        m = _mm_or_si128(m, _mm_or_si128(_mm_or_si128(Eq(x, '"'), Eq(x, '\t')),
                                         _mm_or_si128(Eq(x, '{'), Eq(x, '}'))));
        if (!token) m = _mm_or_si128(m, _mm_or_si128(Eq(x, ':'), Eq(x, '@')));
        int mask = _mm_movemask_epi8(m);
        if (mask) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    if (token)
        while (p < end && !kToken.end[*p]) ++p;
    else
        while (p < end && !kWord.stop[*p]) ++p;
    return p;
}

inline bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}
inline bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when the ';' at p is the first non-blank character of its line.
bool AtLineStart(const uint8_t* begin, const uint8_t* p) {
    while (p > begin) {
        uint8_t c = *--p;
        if (c == '\n') return true;
        if (!IsSpace(c)) return false;
    }
    return true;
}

const uint8_t* SkipLine(const uint8_t* p, const uint8_t* end) {
    const void* nl = memchr(p, '\n', size_t(end - p));
    return nl ? static_cast<const uint8_t*>(nl) + 1 : end;
}

void Corrupt(KFbxState& s, const char* what, const uint8_t* at) {
    if (!s.error.HasError())
        s.error.SetLastError(KFbx::eFileCorrupted, "%s at offset %llu", what,
                             (unsigned long long)(at - s.rd.data));
}

#if defined(__x86_64__)
// One bit per byte of the 32 at p that is '{', '}', '"' or ';'.
KFBX_AVX2 inline __m256i Special32(const uint8_t* p) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('{')),
                                           _mm256_cmpeq_epi8(x, _mm256_set1_epi8('}'))),
                           _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('"')),
                                           _mm256_cmpeq_epi8(x, _mm256_set1_epi8(';'))));
}

// NextSpecial over 64 bytes a step.
KFBX_AVX2 const uint8_t* NextSpecialAvx2(const uint8_t* p, const uint8_t* end) {
    for (; end - p >= 64; p += 64) {
        __m256i a = Special32(p), b = Special32(p + 32);
        if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
        uint64_t mask =
            uint32_t(_mm256_movemask_epi8(a)) | uint64_t(uint32_t(_mm256_movemask_epi8(b))) << 32;
        return p + _tzcnt_u64(mask);
    }
    while (p < end && kScan.c[*p] == kPlain) ++p;
    return p;
}
#endif

// The first of '{', '}', '"' or ';' at or after p, or end.
const uint8_t* NextSpecial(const uint8_t* p, const uint8_t* end) {
#if defined(__x86_64__)
    if (kAvx2) return NextSpecialAvx2(p, end);
#endif
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    const __m128i quote = _mm_set1_epi8('"'), semi = _mm_set1_epi8(';');
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, semi)));
        int mask = _mm_movemask_epi8(m);
        if (mask) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && kScan.c[*p] == kPlain) ++p;
    return p;
}

// From just after a '{', returns the position just after its matching '}', or
// null (error set) when the input ends first or nests too deeply.
const uint8_t* SkipBlock(KFbxState& s, const uint8_t* p, const uint8_t* end, int baseDepth) {
    const uint8_t* begin = s.rd.data;
    int depth = 1;
    const uint8_t* open = p - 1;
    while ((p = NextSpecial(p, end)) < end) {
        uint8_t k = kScan.c[*p];
        if (k == kOpen) {
            if (++depth + baseDepth > KFbx::kMaxNesting) {
                Corrupt(s, "Blocks nested deeper than the limit", p);
                return nullptr;
            }
        } else if (k == kClose) {
            if (--depth == 0) return p + 1;
        } else if (k == kQuote) {
            const void* q = memchr(p + 1, '"', size_t(end - p - 1));
            if (!q) {
                Corrupt(s, "Unterminated quoted text", p);
                return nullptr;
            }
            p = static_cast<const uint8_t*>(q);
        } else if (AtLineStart(begin, p)) {
            p = SkipLine(p, end);
            continue;
        }
        ++p;
    }
    Corrupt(s, "Unterminated block", open);
    return nullptr;
}

// The instance receiving values.
struct Current {
    int64_t index = -1;  // in the level's file order
    const uint8_t* valuesEnd = nullptr;
    uint32_t count = 0;
    bool stray = false;  // values outside any field met since the last field
};

#if defined(__SSE2__)
inline int BitCount(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return int((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

struct RunMasks {  // one bit per byte of a 16-byte chunk
    uint32_t num, sep, blank, nl;
};

inline RunMasks Classify(const uint8_t* p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i digit =
        _mm_cmplt_epi8(_mm_sub_epi8(x, _mm_set1_epi8('0' - 128)), _mm_set1_epi8(char(10 - 128)));
    __m128i num = _mm_or_si128(_mm_or_si128(digit, _mm_or_si128(Eq(x, '-'), Eq(x, '.'))),
                               _mm_or_si128(_mm_or_si128(Eq(x, 'e'), Eq(x, 'E')), Eq(x, '+')));
    __m128i blank = _mm_or_si128(Eq(x, ' '), Eq(x, '\t'));
    __m128i nl = Eq(x, '\n');
    __m128i sep = _mm_or_si128(_mm_or_si128(blank, nl), _mm_or_si128(Eq(x, ','), Eq(x, '\r')));
    return {uint32_t(_mm_movemask_epi8(num)), uint32_t(_mm_movemask_epi8(sep)),
            uint32_t(_mm_movemask_epi8(blank)), uint32_t(_mm_movemask_epi8(nl))};
}

// Counts the values of a run of number text 32 bytes at a time, from a token
// start at p: every window made only of number characters and separators is
// taken up to its last separator, as long as each value in it ends on a
// comma or a line end (a blank after a word may make it part of a name). Stops
// at the first window that needs the general parser; returns the new position.
const uint8_t* NumberRun(const uint8_t* p, const uint8_t* end, Current& cur, bool& lineStart) {
    while (end - p >= 32) {
        RunMasks lo = Classify(p), hi = Classify(p + 16);
        uint32_t num = lo.num | hi.num << 16, sep = lo.sep | hi.sep << 16;
        if ((num | sep) != 0xFFFFFFFFu || sep == 0) break;
        int lastSep = 31 - __builtin_clz(sep);
        uint32_t within = lastSep == 31 ? 0xFFFFFFFFu : (2u << lastSep) - 1;
        uint32_t tok = num & within;
        uint32_t ends = tok & ~(tok >> 1);
        if ((ends << 1) & (lo.blank | hi.blank << 16)) break;
        uint32_t nl = (lo.nl | hi.nl << 16) & within;
        if (tok && cur.index < 0) break;  // stray values: the general path warns
        if (tok) {
            int last = 31 - __builtin_clz(tok);
            lineStart = (nl >> last) != 0;
            {
                cur.count += uint32_t(BitCount(tok & ~(tok << 1)));
                cur.valuesEnd = p + (31 - __builtin_clz(ends)) + 1;
            }
        } else if (nl) {
            lineStart = true;
        }
        p += lastSep + 1;
    }
    return p;
}
#endif

#if defined(__x86_64__)
// Number text classified 32 bytes at a time with AVX2.

// Class bits of a byte, as the AND of one bit set per low and per high nibble:
// separators (tab, line ends; blank, comma) and number characters (+ - .;
// digits; e E).
enum : char { kSepLow = 1, kSep2x = 2, kNum2x = 4, kDigit = 8, kExp = 16 };
constexpr char kSepBits = kSepLow | kSep2x, kNumBits = kNum2x | kDigit | kExp;

struct Classes {  // one bit per byte of a 32-byte window
    uint32_t num, sep, blank, nl;
};

KFBX_AVX2 inline Classes Classify32(const uint8_t* p) {
    const __m256i low = _mm256_setr_epi8(
        kSep2x | kDigit, kDigit, kDigit, kDigit, kDigit, kDigit | kExp, kDigit, kDigit, kDigit,
        kSepLow | kDigit, kSepLow, kNum2x, kSep2x, kSepLow | kNum2x, kNum2x, 0, kSep2x | kDigit,
        kDigit, kDigit, kDigit, kDigit, kDigit | kExp, kDigit, kDigit, kDigit, kSepLow | kDigit,
        kSepLow, kNum2x, kSep2x, kSepLow | kNum2x, kNum2x, 0);
    const __m256i high = _mm256_setr_epi8(kSepLow, 0, kSep2x | kNum2x, kDigit, kExp, 0, kExp, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, kSepLow, 0, kSep2x | kNum2x, kDigit,
                                          kExp, 0, kExp, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble));
    __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    __m256i c = _mm256_and_si256(lo, hi);
    __m256i zero = _mm256_setzero_si256();
    uint32_t num = ~uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(kNumBits)), zero)));
    uint32_t sep = ~uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(kSepBits)), zero)));
    uint32_t blank = uint32_t(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')),
                                             _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t')))));
    uint32_t nl = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n'))));
    return {num, sep, blank, nl};
}

// NumberRun with the windows taken whole: a token may run on into the next
// window, and the run ends after the last separator taken.
KFBX_AVX2 const uint8_t* NumberRunAvx2(const uint8_t* p, const uint8_t* end, Current& cur,
                                       bool& lineStart) {
    uint32_t carry = 0, count = 0;  // carry: the byte before was a number character
    const uint8_t *lastSep = nullptr, *lastStop = nullptr, *lastNl = nullptr;
    for (const uint8_t* q = p; end - q >= 32; q += 32) {
        Classes c = Classify32(q);
        uint32_t afterNum = c.num << 1 | carry;
        uint32_t starts = c.num & ~afterNum, stops = c.sep & afterNum;
        if ((c.num | c.sep) != 0xFFFFFFFFu || (stops & c.blank) || (starts && cur.index < 0)) break;
        count += uint32_t(__builtin_popcount(starts));
        lastSep = c.sep ? q + 31 - __builtin_clz(c.sep) : lastSep;
        lastStop = stops ? q + 31 - __builtin_clz(stops) : lastStop;
        lastNl = c.nl ? q + 31 - __builtin_clz(c.nl) : lastNl;
        carry = c.num >> 31;
    }
    if (!lastSep) return p;
    cur.count += count - carry;  // a token running past the last separator is left
    if (lastStop) {
        cur.valuesEnd = lastStop;
        lineStart = lastNl && lastNl >= lastStop;
    } else {
        lineStart = lineStart || lastNl;
    }
    return lastSep + 1;
}

#endif

// Counts a run of number text from p with the fastest classifier the
// processor has; returns the new position (p when the general parser must go
// on).
inline const uint8_t* CountRun(const uint8_t* p, const uint8_t* end, Current& cur,
                               bool& lineStart) {
#if defined(__x86_64__)
    if (kAvx2) return NumberRunAvx2(p, end, cur, lineStart);
#endif
#if defined(__SSE2__)
    return NumberRun(p, end, cur, lineStart);
#else
    (void)end, (void)cur, (void)lineStart;
    return p;
#endif
}

void Finish(KFbxLevel& level, Current& cur) {
    if (cur.index < 0) return;
    KFbxInstance& i = level.order[size_t(cur.index)];
    i.count = cur.count;
    i.length = cur.valuesEnd > i.values ? uint32_t(cur.valuesEnd - i.values) : 0;
    cur = Current();
}

bool Begin(KFbxState& s, KFbxLevel& level, Current& cur, std::string_view name,
           const uint8_t* values) {
    Finish(level, cur);
    if (name.find('\0') != std::string_view::npos) {  // no caller could ask for it by name
        Corrupt(s, "Field name holds a NUL byte", values);
        return false;
    }
    KFbxInstance inst;
    inst.values = values;
    cur.index = level.Add(name, inst);
    cur.stray = false;
    cur.valuesEnd = values;
    if (cur.index < 0) s.OutOfMemory("reading a level");
    return cur.index >= 0;
}

// A value of the current instance ends at `end`; values outside any field
// (after a block's closing brace) are skipped and counted as a warning.
void Value(KFbxState& s, Current& cur, const uint8_t* end) {
    if (cur.index >= 0) {
        ++cur.count;
        cur.valuesEnd = end;
        return;
    }
    if (cur.stray) return;  // one warning per run of them
    cur.stray = true;
    KFbxWarn(s, "Values outside any field at offset %llu", (unsigned long long)(end - s.rd.data));
}

}  // namespace

namespace {
bool ParseAsciiLevel(KFbxState& s, uint64_t pos, KFbxLevel& level) {
    level.Clear();
    const uint8_t* p = s.rd.data + pos;
    const uint8_t* end = s.rd.data + s.rd.size;
    Current cur;
    bool lineStart = true;
    const uint8_t* noNameUntil = p;  // no ':' stop before this point
    while (p < end) {
        if (const uint8_t* q = CountRun(p, end, cur, lineStart); q != p) {
            p = q;
            continue;
        }
        uint8_t c = *p;
        if (IsSpace(c) || c == ',') {
            if (c == '\n') lineStart = true;
            ++p;
            continue;
        }
        if (c == ';' && lineStart) {
            p = SkipLine(p, end);
            continue;
        }
        lineStart = false;
        if (c == '}') break;
        if (c == '{') {
            const uint8_t* after = SkipBlock(s, p + 1, end, s.rd.depth);
            if (!after) return false;
            if (cur.index >= 0) {
                level.order[size_t(cur.index)].blockPos = uint64_t(p + 1 - s.rd.data);
                Finish(level, cur);
            }
            p = after;
            continue;
        }
        if (c == '"') {
            const uint8_t* q = static_cast<const uint8_t*>(memchr(p + 1, '"', size_t(end - p - 1)));
            if (!q) {
                Corrupt(s, "Unterminated quoted text", p);
                return false;
            }
            const uint8_t* r = q + 1;
            while (r < end && IsBlank(*r)) ++r;
            if (r < end && *r == ':') {  // a quoted field name
                if (!Begin(s, level, cur, std::string_view((const char*)p + 1, size_t(q - p - 1)),
                           r + 1))
                    return false;
                p = r + 1;
                continue;
            }
            Value(s, cur, q + 1);
            p = q + 1;
            continue;
        }
        {  // common case: a word with no blank, ending a value or naming a field
            const uint8_t* t = WordEnd(p, end, false);
            uint8_t stop = t < end ? *t : uint8_t('\n');
            if (stop == ':' && p >= noNameUntil) {
                if (!Begin(s, level, cur, std::string_view((const char*)p, size_t(t - p)), t + 1))
                    return false;
                p = t + 1;
                noNameUntil = p;
                continue;
            }
            if (t > p && stop != ':' && stop != '@' && stop != ' ' && stop != '\t') {
                Value(s, cur, t);
                p = t;
                continue;
            }
        }
        if (p >= noNameUntil) {
            const uint8_t* r = p;
            while (r < end && !kRun.stop[*r]) ++r;
            if (r < end && *r == ':') {
                const uint8_t* ne = r;
                while (ne > p && IsBlank(ne[-1])) --ne;
                if (!Begin(s, level, cur, std::string_view((const char*)p, size_t(ne - p)), r + 1))
                    return false;
                p = r + 1;
                noNameUntil = p;
                continue;
            }
            noNameUntil = r;
        }
        const uint8_t* t = p;
        while (t < end && !kToken.end[*t]) ++t;
        if (t == p) ++t;  // a lone stop character such as '@'
        Value(s, cur, t);
        p = t;
    }
    Finish(level, cur);
    if (!level.Finish()) {
        s.OutOfMemory("reading a level");
        return false;
    }
    return true;
}

}  // namespace

bool KFbxAsciiNextValue(const uint8_t*& p, const uint8_t* end, std::string_view& out) {
    bool lineStart = false;
    while (p < end) {
        uint8_t c = *p;
        if (IsSpace(c) || c == ',') {
            if (c == '\n') lineStart = true;
            ++p;
            continue;
        }
        if (c == ';' && lineStart) {
            p = SkipLine(p, end);
            continue;
        }
        if (c == '"') {
            const uint8_t* q = static_cast<const uint8_t*>(memchr(p + 1, '"', size_t(end - p - 1)));
            if (!q) q = end;  // cannot happen: the level parse checked it
            out = std::string_view((const char*)p + 1, size_t(q - p - 1));
            p = q < end ? q + 1 : end;
            return true;
        }
        const uint8_t* t = WordEnd(p, end, true);
        if (t == p) ++t;
        out = std::string_view((const char*)p, size_t(t - p));
        p = t;
        return true;
    }
    return false;
}

namespace {
// Start of the number text of the next value when it is a plain, unquoted
// number after nothing but separators; null when the general path is needed.
inline const uint8_t* PlainNumber(const uint8_t* p, const uint8_t* end) {
    while (p < end && (*p == ',' || IsSpace(*p))) ++p;
    if (p == end) return nullptr;
    uint8_t c = *p;
    return (c >= '0' && c <= '9') || c == '-' || c == '.' ? p : nullptr;
}

// True when a number parsed up to `t` used its whole value text.
inline bool AtTokenEnd(const uint8_t* t, const uint8_t* end) {
    return t == end || kToken.end[*t];
}

// True when the eight bytes of v are all decimal digits.
inline bool EightDigits(uint64_t v) {
    return ((v & 0xF0F0F0F0F0F0F0F0ull) |
            (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) == 0x3333333333333333ull;
}

// The value of eight digit characters (first in the lowest byte), combined
// pairwise in parallel lanes.
inline uint32_t EightDigitValue(uint64_t v) {
    const uint64_t mask = 0x000000FF000000FFull;
    v -= 0x3030303030303030ull;
    v = v * 10 + (v >> 8);
    v = ((v & mask) * (100 + (1000000ull << 32)) + ((v >> 16) & mask) * (1 + (10000ull << 32))) >>
        32;
    return uint32_t(v);
}

// Appends up to `limit` decimal digits at q to w (which must not overflow);
// returns how many were read.
inline int ReadDigits(const uint8_t*& q, const uint8_t* end, uint64_t& w, int limit) {
    const uint8_t* start = q;
    uint64_t eight;
    while (limit - (q - start) >= 8 && end - q >= 8 && (memcpy(&eight, q, 8), EightDigits(eight))) {
        w = w * 100000000 + EightDigitValue(eight);
        q += 8;
    }
    while (q < end && q - start < limit && unsigned(*q - '0') < 10)
        w = w * 10 + unsigned(*q++ - '0');
    return int(q - start);
}

// Powers of ten that are exact doubles.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimal text "[-]digits[.digits]" whose digits, read as an integer,
// are exact in a double: then that integer divided by an exact power of ten
// is the correctly rounded value, as from_chars gives it. False for any other
// form (exponents, long digit strings, trailing text).
inline bool ExactDecimal(const uint8_t* b, const uint8_t* end, double& v, const uint8_t*& t) {
    bool neg = *b == '-';
    const uint8_t* q = b + (neg ? 1 : 0);
    uint64_t w = 0;
    int whole = ReadDigits(q, end, w, 16);
    if (whole == 0) return false;
    int fraction = 0;
    if (q < end && *q == '.') {
        ++q;
        fraction = ReadDigits(q, end, w, 16 - whole);
        if (fraction == 0) return false;
    }
    if (w > (uint64_t(1) << 53) || !AtTokenEnd(q, end)) return false;
    double d = double(w) / kExactTens[fraction];
    v = neg ? -d : d;
    t = q;
    return true;
}

// The value text at p as KFbxAsciiToDouble reads it; false when the general
// path must decide (no number, trailing text, out of range).
inline bool FastDouble(const uint8_t*& p, const uint8_t* end, double& v) {
    const uint8_t* b = PlainNumber(p, end);
    if (!b) return false;
    const uint8_t* e;
    if (ExactDecimal(b, end, v, e)) {
        p = e;
        return true;
    }
    auto r =
        std::from_chars(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(end), v);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(r.ptr);
    if (r.ec != std::errc() || !AtTokenEnd(t, end)) return false;
    if (v != 0.0 && std::fabs(v) < 2.2250738585072014e-308) v = 0.0;
    p = t;
    return true;
}

// The value text at p as KFbxAsciiToInt64 reads it, for up to 18 digits.
inline bool FastInt(const uint8_t*& p, const uint8_t* end, int64_t& v) {
    const uint8_t* b = PlainNumber(p, end);
    if (!b) return false;
    bool neg = *b == '-';
    const uint8_t* t = b + (neg ? 1 : 0);
    uint64_t u = 0;
    int digits = ReadDigits(t, end, u, 19);
    if (digits == 0 || digits > 18 || !AtTokenEnd(t, end)) return false;
    v = neg ? -int64_t(u) : int64_t(u);
    p = t;
    return true;
}

#if defined(__x86_64__)
// Appends the positions (off + bit index) of the set bits of `bits`; writes
// up to kAhead - 1 entries past the new end. The first kAhead are written
// unconditionally: a loop with a varying count mispredicts its exit.
template <int kAhead>
KFBX_AVX2 inline void Emit(uint32_t* out, int& n, uint64_t bits, uint32_t off) {
    int count = int(_mm_popcnt_u64(bits));
    uint32_t* o = out + n;
    for (int i = 0; i < kAhead; ++i) {
        o[i] = off + uint32_t(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    for (int i = kAhead; i < count; ++i) {
        o[i] = off + uint32_t(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    n += count;
}

constexpr int kBatch = 64;

struct TokenBatch {
    uint32_t start[kBatch + 48];  // token starts, relative to the scan start
    uint32_t stop[kBatch + 48];   // the separator after each token
};

// Splits the text from p into at most `max` (<= kBatch) tokens, over whole
// 64-byte windows before `end` made only of number characters and
// separators; returns how many tokens ended inside them. kAhead is the
// usual number of tokens in a window.
template <int kAhead>
KFBX_AVX2 int ScanTokens(const uint8_t* p, const uint8_t* end, int max, TokenBatch& b) {
    int starts = 0, stops = 0;
    uint64_t carry = 0;  // the last byte of the previous window was a number character
    for (const uint8_t* q = p; end - q >= 64 && stops < max; q += 64) {
        Classes lo = Classify32(q), hi = Classify32(q + 32);
        uint64_t num = lo.num | uint64_t(hi.num) << 32, sep = lo.sep | uint64_t(hi.sep) << 32;
        if ((num | sep) != ~uint64_t(0)) break;
        uint64_t afterNum = num << 1 | carry;
        uint32_t off = uint32_t(q - p);
        Emit<kAhead>(b.start, starts, num & ~afterNum, off);
        Emit<kAhead>(b.stop, stops, sep & afterNum, off);
        carry = num >> 63;
    }
    return stops < max ? stops : max;
}

// The digits of a plain number body of 1 to 17 bytes at b ("digits",
// "digits.digits", ".digits" or "digits."), at most 16 digits, as an integer
// and the count of fraction digits. Reads 17 bytes from b.
KFBX_AVX2 inline bool PlainDigits(const uint8_t* b, uint32_t len, uint64_t& w, int& fraction) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 1));
    uint32_t inside = len >= 16 ? 0xFFFFu : (1u << len) - 1;
    uint32_t dots = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x0, _mm_set1_epi8('.')))) & inside;
    int dot = dots ? int(_tzcnt_u32(dots)) : int(len);
    int digits = int(len) - (dots ? 1 : 0);
    if (digits < 1 || digits > 16) return false;
    // The bytes after the dot moved one place down over it, as digit values.
    __m128i after = _mm_cmpgt_epi8(index, _mm_set1_epi8(char(dot - 1)));
    __m128i d = _mm_sub_epi8(_mm_blendv_epi8(x0, x1, after), _mm_set1_epi8('0'));
    uint32_t isDigit =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    uint32_t want = (1u << digits) - 1;
    if ((isDigit & want) != want) return false;
    // Right-aligned over leading zeros, then combined pairwise.
    d = _mm_shuffle_epi8(d, _mm_add_epi8(index, _mm_set1_epi8(char(digits - 16))));
    __m128i two = _mm_maddubs_epi16(d, _mm_set1_epi16(0x010A));
    __m128i four = _mm_madd_epi16(two, _mm_set1_epi32(0x00010064));
    __m128i eight = _mm_madd_epi16(_mm_packus_epi32(four, four), _mm_set1_epi32(0x00012710));
    w = uint64_t(uint32_t(_mm_cvtsi128_si32(eight))) * 100000000u +
        uint32_t(_mm_extract_epi32(eight, 1));
    fraction = digits - dot;
    return true;
}

// A token as KFbxAsciiToDouble reads it, when it is "[-]" and a plain body
// whose digits are exact in a double (see ExactDecimal).
KFBX_AVX2 inline bool PlainDouble(const uint8_t* t, uint32_t len, const uint8_t* end, double& v) {
    bool neg = *t == '-';
    uint64_t w;
    int fraction;
    if (len > 18 || end - t < 18 || !PlainDigits(t + neg, len - neg, w, fraction) ||
        w > (uint64_t(1) << 53))
        return false;
    double d = double(w) / kExactTens[fraction];
    v = neg ? -d : d;
    return true;
}

// A token as KFbxAsciiToInt64 reads it, when it is "[-]" and up to 16 digits:
// up to 8 in one 64-bit word, more through PlainDigits.
KFBX_AVX2 inline bool PlainInt(const uint8_t* t, uint32_t len, const uint8_t* end, int64_t& v) {
    bool neg = *t == '-';
    uint32_t digits = len - neg;
    uint64_t w;
    if (digits - 1 < 8 && end - t >= 9) {
        uint64_t x;
        memcpy(&x, t + neg, 8);
        int shift = int(8 * (8 - digits));  // the digits moved up over leading zeros
        x = x << shift | (0x3030303030303030ull & ~(~uint64_t(0) << shift));
        if (!EightDigits(x)) return false;
        w = EightDigitValue(x);
    } else {
        int fraction;
        if (len > 17 || end - t < 18 || !PlainDigits(t + neg, digits, w, fraction) || fraction)
            return false;
    }
    v = neg ? -int64_t(w) : int64_t(w);
    return true;
}

// Reads up to `max` (<= kBatch) values from p into `out`, each as `Convert`
// reads its token; returns how many, 0 when the text at p is left to the
// one-by-one path.
template <class T, bool (*Plain)(const uint8_t*, uint32_t, const uint8_t*, T&),
          T (*Convert)(std::string_view), int kAhead>
KFBX_AVX2 int ReadBatch(const uint8_t*& p, const uint8_t* end, T* out, int max) {
    TokenBatch b;
    int n = ScanTokens<kAhead>(p, end, max, b);
    for (int i = 0; i < n; ++i) {
        const uint8_t* t = p + b.start[i];
        uint32_t len = b.stop[i] - b.start[i];
        if (!Plain(t, len, end, out[i]))
            out[i] = Convert(std::string_view(reinterpret_cast<const char*>(t), len));
    }
    if (n > 0) p += b.stop[n - 1];
    return n;
}
#else
constexpr int kBatch = 64;
template <class T, bool (*)(const uint8_t*, uint32_t, const uint8_t*, T&), T (*)(std::string_view),
          int>
int ReadBatch(const uint8_t*&, const uint8_t*, T*, int) {
    return 0;
}
inline bool PlainDouble(const uint8_t*, uint32_t, const uint8_t*, double&) {
    return false;
}
inline bool PlainInt(const uint8_t*, uint32_t, const uint8_t*, int64_t&) {
    return false;
}
#endif
}  // namespace

namespace {

// Reads up to n values of the selected field: the fast path where the text is a
// plain number, the general value splitter and converter otherwise.
template <class T, bool (*Fast)(const uint8_t*&, const uint8_t*, T&),
          T (*Convert)(std::string_view), int (*Batch)(const uint8_t*&, const uint8_t*, T*, int)>
int ReadNumbers(KFbxLevel& l, T* out, int n) {
    const uint8_t* p = l.cursor;
    const uint8_t* end = l.selEnd;
    int left = int(l.selCount - l.valueIndex);
    int want = n < left ? n : left;
    int k = 0;
    std::string_view t;
    while (k < want) {
        if (kAvx2) {
            int got = Batch(p, end, out + k, want - k < kBatch ? want - k : kBatch);
            k += got;
            if (got > 0) continue;
        }
        if (Fast(p, end, out[k])) {
            ++k;
            continue;
        }
        if (!KFbxAsciiNextValue(p, end, t)) break;
        out[k++] = Convert(t);
    }
    l.cursor = p;
    l.valueIndex += uint32_t(k);
    return k;
}

}  // namespace

int KFbxAsciiDetect(const uint8_t* data, size_t size) {
    char line[65];
    size_t n = 0;
    while (n < size && n < 64 && data[n] != '\n') {
        line[n] = char(data[n]);
        ++n;
    }
    line[n] = 0;
    char mark = 0, sep1 = 0, sep2 = 0;
    char id[65] = {}, w1[65] = {}, w2[65] = {};
    int major = 0, minor = 0, rev = 0;
    int got = sscanf(line, "%c %64s %d%c%d%c%d %64s %64s", &mark, id, &major, &sep1, &minor, &sep2,
                     &rev, w1, w2);
    bool seven = false;
    if (got != 9) {
        rev = 0;
        sep2 = '.';
        got = sscanf(line, "%c %64s %d%c%d %64s %64s", &mark, id, &major, &sep1, &minor, w1, w2);
        if (got != 7) return -1;
        seven = true;
    }
    if (mark != ';' || sep1 != '.' || sep2 != '.' || strcmp(w1, "project") != 0 ||
        strcmp(w2, "file") != 0)
        return -1;
    if (seven && strcmp(id, "Filmbox") == 0) {
        static const struct {
            int major, minor, version;
        } kFilmbox[] = {{1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000},
                        {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050}};
        for (const auto& f : kFilmbox)
            if (f.major == major && f.minor == minor) return f.version;
    }
    int64_t v = int64_t(major) * 1000 + (minor % 10) * 100 + (rev % 100);
    if (v < 0 || v > 1000000) return -1;
    return int(v);
}

// Reading -------------------------------------------------------------------------

namespace {

// The next value text of the selected instance; false past the last.
bool NextText(KFbxLevel& l, std::string_view& out) {
    if (l.valueIndex >= l.selCount) return false;
    if (!KFbxAsciiNextValue(l.cursor, l.selEnd, out)) return false;
    ++l.valueIndex;
    return true;
}

class AsciiReader final : public KFbxEncodingReader {
  public:
    bool ParseLevel(KFbxState& s, uint64_t pos, uint64_t, KFbxLevel& level,
                    uint64_t*) const override {
        return ParseAsciiLevel(s, pos, level);
    }

    char ReadChar(KFbxState&, KFbxLevel& l) const override {
        std::string_view t;
        return NextText(l, t) && !t.empty() ? t[0] : 0;
    }

    int64_t ReadInteger(KFbxState&, KFbxLevel& l, int width) const override {
        std::string_view t;
        if (!NextText(l, t)) return 0;
        int64_t v = KFbxAsciiToInt64(t);
        return width == 4 ? int64_t(int32_t(uint32_t(uint64_t(v)))) : v;
    }

    double ReadDouble(KFbxState&, KFbxLevel& l) const override {
        std::string_view t;
        return NextText(l, t) ? KFbxAsciiToDouble(t) : 0.0;
    }

    const char* ReadString(KFbxState& s, KFbxLevel& l) const override {
        std::string_view t;
        if (!NextText(l, t)) return "";
        const char* out = l.strings.Copy(t.data(), t.size());
        if (!out) s.OutOfMemory("reading a string");
        return out ? out : "";
    }

    const void* ReadRaw(KFbxState&, KFbxLevel& l, size_t*) const override {
        std::string_view t;
        NextText(l, t);  // raw values cannot be stored in ASCII: the value is used up
        return nullptr;
    }

    bool NextIsTicks(const KFbxState& s, const KFbxLevel&) const override {
        return !KFbxVersion::TimesAsSeconds(s.SectionVersion());
    }

    int ReadDoubles(KFbxState&, KFbxLevel& l, double* out, int n) const override {
        return ReadNumbers<double, FastDouble, KFbxAsciiToDouble,
                           ReadBatch<double, PlainDouble, KFbxAsciiToDouble, 4>>(l, out, n);
    }

    int ReadInts(KFbxState&, KFbxLevel& l, int* out, int n) const override {
        int64_t wide[256];
        int k = 0;
        for (int got = 1; k < n && got > 0; k += got) {
            got = ReadNumbers<int64_t, FastInt, KFbxAsciiToInt64,
                              ReadBatch<int64_t, PlainInt, KFbxAsciiToInt64, 8>>(
                l, wide, n - k < 256 ? n - k : 256);
            for (int j = 0; j < got; ++j) out[k + j] = int(int32_t(uint32_t(uint64_t(wide[j]))));
        }
        return k;
    }

    char ValueType(const KFbxState&, const KFbxLevel&) const override { return 'S'; }

    int RunLength(const KFbxState&, const KFbxLevel& l, int limit) const override {
        uint32_t left = l.selCount - l.valueIndex;  // every value is text
        return int(limit > 0 && uint32_t(limit) < left ? uint32_t(limit) : left);
    }
};

// Writing -------------------------------------------------------------------------

void Blanks(KFbxState& s, int n) {
    static const char kBlanks[] =
        "                                                                ";
    while (n > 0) {
        int k = n < 64 ? n : 64;
        s.wr.sink.Write(kBlanks, size_t(k));
        n -= k;
    }
}

void Indent(KFbxState& s, int depth) {
    Blanks(s, depth * 4);
}

// ASCII has no escapes: a name holding a quote or a brace would be read back
// as something else (or not at all), so it is refused.
bool CheckName(KFbxState& s, const char* name, size_t len) {
    size_t b = len >= 2 && name[0] == '"' && name[len - 1] == '"' ? 1 : 0;
    size_t e = len - b;
    if (b == 0 && len > 0 && (name[0] == '"' || name[len - 1] == '"')) {
        b = name[0] == '"' ? 1 : 0;
        e = name[len - 1] == '"' ? len - 1 : len;
    }
    for (size_t i = b; i < e; ++i) {
        char c = name[i];
        if (c == '"' || c == '{' || c == '}') {
            s.error.SetLastError(KFbx::eInvalidData,
                                 "Field name \"%s\" cannot be written to an ASCII file: it "
                                 "contains '%c'",
                                 name, c);
            return false;
        }
    }
    return true;
}

void WriteName(KFbxState& s, const char* name, size_t len) {
    KFbxSink& out = s.wr.sink;
    bool startsQ = len > 0 && name[0] == '"';
    bool endsQ = len > 0 && name[len - 1] == '"';
    bool quote = !startsQ && !endsQ && strpbrk(name, "@:;, \t\r\n");
    if ((endsQ && !startsQ) || quote) out.Put('"');
    out.Write(name, len);
    if ((startsQ && (!endsQ || len < 2)) || quote) out.Put('"');
}

void Value(KFbxState& s, const char* text, size_t n, bool isString) {
    KFbxWriteState& w = s.wr;
    size_t extra = isString ? 2 : 0;
    if (w.valuesWritten > 0) {
        if (w.column > 120) {  // wrap before the next value, never after the last
            w.sink.Put('\n');
            Blanks(s, w.wrapIndent);
            w.column = w.wrapIndent;
        }
        if (isString) {
            w.sink.Write(", ", 2);
            extra += 2;
        } else {
            w.sink.Put(',');
            extra += 1;
        }
    }
    if (isString) w.sink.Put('"');
    w.sink.Write(text, n);
    if (isString) w.sink.Put('"');
    size_t grow = n + extra;  // a huge text only needs to pass the limit
    w.column = grow > 1000000 ? 1000000 : w.column + int(grow);
    ++w.valuesWritten;
}

// Writes n numbers (doubles from d, else ints from i) as the value writes do:
// in batches into claimed room, each value's room being a line end with its
// continuation blanks, a comma and the longest number text.
void Numbers(KFbxState& s, const double* d, const int* i, size_t n) {
    KFbxWriteState& w = s.wr;
    const int indent = w.wrapIndent;
    const size_t room = 40 + 1 + size_t(indent);
    const size_t batch = room < 8192 ? 8192 / room : 1;
    int column = w.column;
    uint32_t written = w.valuesWritten;
    for (size_t k = 0; k < n;) {
        size_t m = n - k < batch ? n - k : batch;
        uint8_t* claimed = w.sink.Claim(m * room);
        if (!claimed) break;
        char* o = reinterpret_cast<char*>(claimed);
        for (size_t last = k + m; k < last; ++k) {
            char* start = o;
            if (written > 0) {
                if (column > 120) {  // wrap before the next value, never after the last
                    *o++ = '\n';
                    memset(o, ' ', size_t(indent));
                    o += indent;
                    column = indent;
                    start = o;
                }
                *o++ = ',';
            }
            o += d ? KFbxFormatDouble(d[k], o) : KFbxFormatInt(i[k], o);
            column += int(o - start);
            ++written;
        }
        w.sink.Unclaim(m * room - size_t(o - reinterpret_cast<char*>(claimed)));
    }
    w.column = column;
    w.valuesWritten = written;
}

template <class T>
void Number(KFbxState& s, T value) {
    char b[32];
    int n;
    if constexpr (std::is_floating_point_v<T>)
        n = KFbxFormatDouble(value, b);
    else
        n = KFbxFormatInt(value, b);
    Value(s, b, size_t(n), false);
}

class AsciiWriter final : public KFbxEncodingWriter {
  public:
    void Header(KFbxState& s) const override {
        char line[128];
        int v = s.version;
        int n = snprintf(line, sizeof line, "; FBX %d.%d.%d project file\n", v / 1000,
                         (v % 1000) / 100, v % 100);
        s.wr.sink.Write(line, size_t(n));
        static const char kNotice[] =
            "; Written by the Norvex FBX toolkit.\n"
            "; ----------------------------------------------------\n"
            "\n";
        s.wr.sink.Write(kNotice, sizeof kNotice - 1);
    }

    bool Begin(KFbxState& s, const char* name) const override {
        size_t len = strlen(name);
        if (!CheckName(s, name, len)) return false;
        Indent(s, s.wr.depth);
        WriteName(s, name, len);
        s.wr.sink.Write(": ", 2);
        s.wr.wrapIndent = s.wr.depth * s.wr.depth + 4;
        s.wr.column = s.wr.wrapIndent;
        return true;
    }

    void End(KFbxState& s) const override { s.wr.sink.Put('\n'); }

    void BlockBegin(KFbxState& s) const override {
        s.wr.sink.Write(" {\n", 3);
        ++s.wr.depth;
    }

    void BlockEnd(KFbxState& s) const override {
        --s.wr.depth;
        Indent(s, s.wr.depth);
        s.wr.sink.Put('}');
    }

    void Char(KFbxState& s, char value) const override {
        // The byte itself: only a character that reads back as one value.
        unsigned char c = uint8_t(value);
        if (c <= ' ' || c >= 0x7F || strchr(",\"{}:;@", c)) {
            s.error.SetLastError(KFbx::eInvalidData,
                                 "Character value %d cannot be written to an ASCII file", int(c));
            return;
        }
        Value(s, &value, 1, false);
    }
    void Int(KFbxState& s, int32_t value) const override { Number(s, int64_t(value)); }
    void Int64(KFbxState& s, int64_t value) const override { Number(s, value); }
    void Double(KFbxState& s, double value) const override { Number(s, value); }
    void Doubles(KFbxState& s, const double* values, size_t n) const override {
        Numbers(s, values, nullptr, n);
    }
    void Ints(KFbxState& s, const int* values, size_t n) const override {
        Numbers(s, nullptr, values, n);
    }

    void String(KFbxState& s, const char* text) const override {
        if (strchr(text, '"')) {
            s.error.SetLastError(KFbx::eInvalidData,
                                 "A text holding '\"' cannot be written to an ASCII file");
            return;
        }
        Value(s, text, strlen(text), true);
    }

    bool Raw(KFbxState&, const void*, size_t) const override { return false; }
    bool RawHead(KFbxState&, size_t) const override { return false; }

    void Comment(KFbxState& s, const char* text) const override {
        Indent(s, s.wr.depth);
        if (text && text[0]) {
            s.wr.sink.Put(';');
            s.wr.sink.Write(text, strlen(text));
        }
        s.wr.sink.Put('\n');
    }

    void FinishSection(KFbxState&) const override {}
    void Preamble(KFbx&, KFbxState&) const override {}
};

const AsciiReader kReader;
const AsciiWriter kWriter;

}  // namespace

const KFbxEncodingReader& KFbxAsciiReader() {
    return kReader;
}
const KFbxEncodingWriter& KFbxAsciiWriter() {
    return kWriter;
}
