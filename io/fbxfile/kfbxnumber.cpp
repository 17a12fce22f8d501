// Number text of the field file: values formatted as the ASCII encoding writes
// them and value texts read back as numbers.
#include "io/fbxfile/kfbxnumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// "%.15g" layout of a value whose significant digits (at most 15, no
// trailing zeros) and decimal exponent are known. `digits` must be readable
// for 32 bytes; at most 32 bytes of `out` are written.
int LayoutG15(bool negative, const char* digits, int nd, int exp10, char* out) {
    char* o = out;
    *o = '-';
    o += negative ? 1 : 0;
    // Fixed-size copies (cheaper than exact ones) may write past the text.
    if (exp10 >= 0 && exp10 < 15) {
        int whole = exp10 + 1;
        memcpy(o, digits, 16);
        if (nd <= whole) {
            memcpy(o + nd, "00000000000000", 14);  // whole - nd <= 14
            return int(o + whole - out);
        }
        o[whole] = '.';
        memcpy(o + whole + 1, digits + whole, 15);  // at most 14 digits
        return int(o + nd + 1 - out);
    }
    if (exp10 < 0 && exp10 >= -4) {
        memcpy(o, "0.00000", 8);
        o += 1 - exp10;
        memcpy(o, digits, 16);
        return int(o + nd - out);
    }
    *o++ = digits[0];
    if (nd > 1) {
        *o++ = '.';
        memcpy(o, digits + 1, size_t(nd - 1));
        o += nd - 1;
    }
    *o++ = 'e';
    *o++ = exp10 < 0 ? '-' : '+';
    int e = exp10 < 0 ? -exp10 : exp10;
    if (e >= 100) *o++ = char('0' + e / 100);
    *o++ = char('0' + e / 10 % 10);
    *o++ = char('0' + e % 10);
    return int(o - out);
}

// The eight decimal digits of v < 10^8 as the bytes of the result, the first
// digit in the lowest byte (add '0' to every byte for the text): the halves,
// quarters and digits are split in parallel lanes of one register.
inline uint64_t Digits8(uint32_t v) {
    uint64_t x = (v / 10000) | (uint64_t(v % 10000) << 32);
    uint64_t hi = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // lane / 100
    x = hi | ((x - hi * 100) << 16);
    hi = ((x * 103) >> 10) & 0x000F000F000F000Full;  // lane / 10
    return hi | ((x - hi * 10) << 8);
}
constexpr uint64_t kZeroChars = 0x3030303030303030ull;

using KU128 = unsigned __int128;

inline void Store16(char* o, KU128 v) {
    uint64_t lo = uint64_t(v), hi = uint64_t(v >> 64);
    memcpy(o, &lo, 8);
    memcpy(o + 8, &hi, 8);
}

// LayoutG15 for the 15 digit characters held in `text` (first digit in the
// lowest byte, trailing zeros included), of which the first `nd` count. Works
// in registers; at most 32 bytes of `out` are written.
int LayoutG15Text(bool negative, KU128 text, int nd, int exp10, char* out) {
    char* o = out;
    *o = '-';
    o += negative ? 1 : 0;
    if (exp10 >= 0 && exp10 < 15) {
        int whole = exp10 + 1;
        Store16(o, text);
        if (nd <= whole) return int(o + whole - out);  // zeros up to the point
        o[whole] = '.';
        Store16(o + whole + 1, text >> (8 * whole));  // whole <= 14 here
        return int(o + nd + 1 - out);
    }
    if (exp10 < 0 && exp10 >= -4) {
        memcpy(o, "0.00000", 8);
        o += 1 - exp10;
        Store16(o, text);
        return int(o + nd - out);
    }
    char digits[32] = {};
    Store16(digits, text);
    return LayoutG15(negative, digits, nd, exp10, out);
}

// Powers of five up to 5^27, the largest that fits 64 bits.
struct Pow5Table {
    uint64_t p[28] = {};
    constexpr Pow5Table() {
        p[0] = 1;
        for (int i = 1; i < 28; ++i) p[i] = p[i - 1] * 5;
    }
};
constexpr Pow5Table kPow5;
constexpr uint64_t kTen14 = 100000000000000ull, kTen15 = 1000000000000000ull;

// "%.15g" from the exact value in integer arithmetic, for normal doubles from
// 1e-13 up to 1e15 (the common range): with v = m * 2^e, v * 10^k = m * 5^k /
// 2^(-k-e) is split into its integer part (the 15 digits) and a remainder that
// decides the rounding. Returns 0 outside that range and on exact ties.
int FormatG15Exact(double v, char* out) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    int biased = int(bits >> 52) & 0x7FF;
    if (biased == 0 || biased == 0x7FF) return 0;  // zero, subnormal, inf, nan
    uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int e = biased - 1075;
    int exp10 = ((biased - 1023) * 78913) >> 18;  // floor(log10(2^e2)): exp10 or one below
    for (int pass = 0; pass < 2; ++pass) {
        int k = 14 - exp10;
        int shift = -(k + e);
        if (k < 0 || k > 27 || shift <= 0 || shift >= 116) return 0;
        KU128 scaled = KU128(m) * kPow5.p[k];
        uint64_t q = uint64_t(scaled >> shift);
        if (q >= kTen15) {  // the estimate was one decade low
            ++exp10;
            continue;
        }
        unsigned __int128 rest = scaled - (static_cast<unsigned __int128>(q) << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest == half) return 0;  // an exact tie: left to the general path
        if (rest > half && ++q == kTen15) {
            q = kTen14;
            ++exp10;
        }
        // q has 15 digits: the first of the 16 of hiDigits:loDigits is a zero.
        uint64_t hiDigits = Digits8(uint32_t(q / 100000000)),
                 loDigits = Digits8(uint32_t(q % 100000000));
        int zeros = loDigits ? __builtin_clzll(loDigits) / 8 : 8 + __builtin_clzll(hiDigits) / 8;
        KU128 text = (KU128(loDigits + kZeroChars) << 56) | ((hiDigits + kZeroChars) >> 8);
        return LayoutG15Text((bits >> 63) != 0, text, 15 - zeros, exp10, out);
    }
    return 0;
}
}  // namespace

int KFbxFormatDouble(double v, char* out) {
    if (int n = FormatG15Exact(v, out)) return n;
    // Start from the shortest digits that read back as v (fast). For a normal
    // double they lie within 0.111 units of the 15th significant digit of the
    // exact value, so rounding them to 15 digits gives "%.15g"'s digits except
    // when their tail is close to one half; then, and for subnormals, infinities
    // and NaN, the exact path (made to match printf) is taken. The digits
    // are then laid out as %g does.
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const char* end = r.ptr;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    char digits[32] = {};
    int nd = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        if (*p < '0' || *p > '9' || nd == 17) {  // inf or nan
            nd = 99;
            break;
        }
        digits[nd++] = *p;
    }
    // Subnormal values carry fewer bits, so their shortest digits can be far
    // from the exact value: they take the exact path too.
    bool normal = v == 0.0 || v >= 2.2250738585072014e-308 || v <= -2.2250738585072014e-308;
    if (normal && nd >= 1 && nd <= 17 && p < end && *p == 'e') {
        int exp10 = 0;
        std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
        if (nd > 15) {
            // Round the 16th and 17th digits away. The shortest digits are
            // within 0.111 units of the 15th digit of the exact value, so the
            // rounding agrees with the exact one unless the tail lies within
            // that distance of one half; those go the exact way.
            int tail = (digits[15] - '0') * 10 + (nd > 16 ? digits[16] - '0' : 0);
            if (tail >= 39 && tail <= 61) nd = 99;
            if (nd != 99) {
                nd = 15;
                if (tail > 50) {
                    int k = 14;
                    while (k >= 0 && digits[k] == '9') digits[k--] = '0';
                    if (k >= 0) {
                        ++digits[k];
                    } else {  // 999... rounds up to 1000...
                        digits[0] = '1';
                        ++exp10;
                    }
                }
                while (nd > 1 && digits[nd - 1] == '0') --nd;
            }
        }
        if (nd <= 15) return LayoutG15(negative, digits, nd, exp10, out);
    }
    auto g = std::to_chars(out, out + 32, v, std::chars_format::general, 15);
    return int(g.ptr - out);
}

int KFbxFormatInt(int64_t v, char* out) {
    if (v > -100000000 && v < 100000000) {  // the common short case
        char* o = out;
        if (v < 0) *o++ = '-';
        uint32_t u = uint32_t(v < 0 ? -v : v);
        int nd = 1 + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) +
                 (u >= 1000000) + (u >= 10000000);
        uint64_t text = (Digits8(u) + kZeroChars) >> (8 * (8 - nd));
        memcpy(o, &text, 8);  // the text and zero bytes after it
        return int(o - out) + nd;
    }
    auto r = std::to_chars(out, out + 24, v);
    return int(r.ptr - out);
}

// Reading ---------------------------------------------------------------------

namespace {
inline bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

double KFbxAsciiToDouble(std::string_view t) {
    const char* b = t.data();
    const char* e = b + t.size();
    while (b < e && IsSpace(uint8_t(*b))) ++b;
    if (b < e && *b == '+') ++b;
    double v = 0.0;
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity as strtod does; underflow gives zero.
        char tmp[128];
        size_t n = size_t(e - b) < sizeof tmp - 1 ? size_t(e - b) : sizeof tmp - 1;
        memcpy(tmp, b, n);
        tmp[n] = 0;
        v = strtod(tmp, nullptr);
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    // Values below the normal range read as zero.
    if (v != 0.0 && std::fabs(v) < 2.2250738585072014e-308) return 0.0;
    return v;
}

int64_t KFbxAsciiToInt64(std::string_view t) {
    const char* b = t.data();
    const char* e = b + t.size();
    while (b < e && IsSpace(uint8_t(*b))) ++b;
    bool neg = false;
    if (b < e && (*b == '+' || *b == '-')) neg = *b++ == '-';
    uint64_t v = 0;
    std::from_chars(b, e, v);  // leading digits; 0 when none
    return neg ? int64_t(0 - v) : int64_t(v);
}
