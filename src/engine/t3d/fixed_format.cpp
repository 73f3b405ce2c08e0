#include "engine/t3d/fixed_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct DigitPairs {  // "00" to "99": two digits per look-up
    char c[200];
    constexpr DigitPairs() : c() {
        for (int i = 0; i < 100; ++i) {
            c[2 * i] = static_cast<char>('0' + i / 10);
            c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

constexpr std::uint32_t kMillion = 1000000;

#if defined(TARVELON_PRINTF_NUMBERS)
constexpr bool kPrintfNumbers = true;  // the speed baseline build
#else
constexpr bool kPrintfNumbers = false;
#endif

inline void putPair(char* p, std::uint32_t v) { std::memcpy(p, kPairs.c + 2 * v, 2); }

// n < 10^6 times ceil(2^32 / 10^4): n / 10^4 lands above bit 32 and the rest stays a 32-bit
// fraction whose error, under 10^-4 of a unit, never reaches the next digit; each times 100
// brings out two digits.
constexpr std::uint64_t kTenThousandth = 429497;
constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

inline char* putSixDigits(char* p, std::uint32_t n) {
    std::uint64_t y = n * kTenThousandth;
    putPair(p, static_cast<std::uint32_t>(y >> 32));
    y = (y & kLow32) * 100;
    putPair(p + 2, static_cast<std::uint32_t>(y >> 32));
    y = (y & kLow32) * 100;
    putPair(p + 4, static_cast<std::uint32_t>(y >> 32));
    return p + 6;
}

// The integer digits, at least five.
inline char* putInteger(char* p, std::uint64_t v) {
    if (v < 100000) {
        std::uint64_t y = v * kTenThousandth;
        p[0] = static_cast<char>('0' + (y >> 32));
        y = (y & kLow32) * 100;
        putPair(p + 1, static_cast<std::uint32_t>(y >> 32));
        y = (y & kLow32) * 100;
        putPair(p + 3, static_cast<std::uint32_t>(y >> 32));
        return p + 5;
    }
    int n = 6;
    for (std::uint64_t limit = 1000000; n < 20 && v >= limit; limit *= 10) ++n;
    char* q = p + n;
    while (v >= 100) {
        q -= 2;
        putPair(q, static_cast<std::uint32_t>(v % 100));
        v /= 100;
    }
    if (v >= 10) {
        putPair(q - 2, static_cast<std::uint32_t>(v));
    } else {
        q[-1] = static_cast<char>('0' + v);
    }
    return p + n;
}

// Magnitudes the integer path cannot hold. libstdc++'s to_chars is exact here, as printf is.
char* putWide(char* out, double value) {
    *out = std::signbit(value) ? '-' : '+';
    char* digits = out + 1;
    const std::to_chars_result r =
        std::to_chars(digits, out + kFixed6MaxChars, std::fabs(value), std::chars_format::fixed, 6);
    const std::ptrdiff_t length = r.ptr - digits;
    const std::ptrdiff_t pad = 5 - (length - 7);  // 7: the point and six decimals
    if (pad <= 0) return r.ptr;
    std::memmove(digits + pad, digits, static_cast<std::size_t>(length));
    std::memset(digits, '0', static_cast<std::size_t>(pad));
    return r.ptr + pad;
}

#if defined(__SIZEOF_INT128__)
using U128 = unsigned __int128;

// m * 10^6 / 2^s rounded, for 64 < s < 74. No tie is this small (a tie is an odd multiple
// of 2^-7), so adding half and truncating is enough.
inline std::uint32_t tinyMillionths(std::uint64_t m, int s) {
    const U128 scaled = static_cast<U128>(m) * kMillion + (static_cast<U128>(1) << (s - 1));
    return static_cast<std::uint32_t>(scaled >> s);
}

// value = m * 2^-s exactly. Below 2^64 the text comes from integers: the whole part and the
// rounded millionths of the fraction.
char* putFinite(char* out, std::uint64_t bits, double value) {
    const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t hidden = std::uint64_t(biased != 0) << 52;
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | hidden;
    const int s = 1075 - biased;  // subnormals are 2^-1074 units: too small to show either way
    std::uint64_t whole = 0;
    std::uint32_t millionths = 0;
    if (static_cast<unsigned>(s - 1) < 64) {  // 2^-12 <= value < 2^52: the common case
        // The fraction is exact as a 64-bit binary fraction; times 10^6, the high word holds
        // the millionths and the low word what is left, half being 2^63.
        whole = (m >> 1) >> (s - 1);
        const U128 scaled = static_cast<U128>(m << (64 - s)) * kMillion;
        const auto below = static_cast<std::uint64_t>(scaled);
        const auto q = static_cast<std::uint32_t>(scaled >> 64);
        constexpr std::uint64_t half = std::uint64_t(1) << 63;
        millionths = q + ((below > half) | ((below == half) & q));
    } else if (s <= 0) {
        if (s < -11) return putWide(out, value);  // 2^64 and up
        whole = m << -s;
    } else if (s < 74) {  // else value * 10^6 < 2^73 * 2^-74: under half a millionth
        millionths = tinyMillionths(m, s);
    }
    if (millionths == kMillion) {
        millionths = 0;
        ++whole;
    }
    char* p = out;
    *p++ = (bits >> 63) != 0 ? '-' : '+';
    p = putInteger(p, whole);
    *p++ = '.';
    return putSixDigits(p, millionths);
}
#else
char* putFinite(char* out, std::uint64_t, double value) { return putWide(out, value); }
#endif

// inf and nan as glibc spells them: the zero flag does not apply, so blanks pad them to 13.
// Not left to the C library: mingw's printf drops the sign of a NaN.
char* putNonFinite(char* out, std::uint64_t bits) {
    std::memset(out, ' ', 9);
    out[9] = (bits >> 63) != 0 ? '-' : '+';
    std::memcpy(out + 10, (bits & ((std::uint64_t(1) << 52) - 1)) != 0 ? "nan" : "inf", 3);
    return out + 13;
}

}  // namespace

char* formatFixed6Printf(char* out, double value) {
    const int n = std::snprintf(out, kFixed6MaxChars, "%+013.6f", value);
    return out + n;
}

char* formatFixed6Short(char* out, double value) {
    char text[kFixed6MaxChars];
    const char* const end = formatFixed6(text, value);
    const char* p = text;
    while (*p == ' ') ++p;  // inf and nan
    if (*p == '-') *out++ = '-';
    ++p;
    while (p[0] == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') ++p;
    const std::size_t length = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, length);
    return out + length;
}

char* formatFixed6(char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (kPrintfNumbers) return formatFixed6Printf(out, value);
    if ((bits >> 52 & 0x7FF) == 0x7FF) return putNonFinite(out, bits);
    return putFinite(out, bits, value);
}
