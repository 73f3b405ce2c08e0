// formatFixed6 against the C library's "%+013.6f", byte for byte: hand-checked rows, the hard
// places of the integer path (ties, carries, exponent edges), the to_chars range and random sweeps.
#include "engine/t3d/fixed_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string formatted(double v) {
    char buf[kFixed6MaxChars];
    return std::string(buf, formatFixed6(buf, v));
}

std::string hexOf(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

double fromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float floatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Counts disagreements with snprintf and keeps the first few, so that a sweep over millions
// of values fails with a short, readable list.
class PrintfComparison {
public:
    void check(double v) {
        char ours[kFixed6MaxChars];
        char theirs[kFixed6MaxChars];
        const std::ptrdiff_t n = formatFixed6(ours, v) - ours;
        const std::ptrdiff_t m = formatFixed6Printf(theirs, v) - theirs;
        ++checked_;
        if (n == m && std::memcmp(ours, theirs, static_cast<std::size_t>(n)) == 0) return;
        if (++mismatches_ <= 8) {
            report_ += "\n  " + hexOf(v) + ": got \"" + std::string(ours, n) + "\", printf \"" +
                       std::string(theirs, m) + "\"";
        }
    }
    // The value, its neighbours one ulp away, and the same three negated.
    void checkAround(double v) {
        for (const double w : {v, std::nextafter(v, -HUGE_VAL), std::nextafter(v, HUGE_VAL)}) {
            check(w);
            check(-w);
        }
    }
    std::uint64_t checked() const { return checked_; }
    std::uint64_t mismatches() const { return mismatches_; }
    const std::string& report() const { return report_; }

private:
    std::uint64_t checked_ = 0;
    std::uint64_t mismatches_ = 0;
    std::string report_;
};

::testing::AssertionResult allAgree(const PrintfComparison& cmp) {
    if (cmp.mismatches() == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cmp.mismatches() << " of " << cmp.checked()
                                         << " values differ from printf:" << cmp.report();
}

void printChecked(const PrintfComparison& cmp, const char* what) {
    std::printf("[ checked  ] %llu %s\n", static_cast<unsigned long long>(cmp.checked()), what);
}

// CI sets TARVELON_LONG_TESTS for the long random runs.
bool longRun() { return std::getenv("TARVELON_LONG_TESTS") != nullptr; }
std::uint64_t randomCount() { return longRun() ? 100000000u : 2000000u; }

// The double nearest to a decimal text.
double parsed(const char* text) { return std::strtod(text, nullptr); }

}  // namespace

TEST(FixedFormat, WritesSignPaddingAndSixDecimals) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0.0, "+00000.000000"},
        {-0.0, "-00000.000000"},
        {1e-7, "+00000.000000"},
        {-1e-7, "-00000.000000"},                   // rounds to zero, keeps its sign
        {-std::numeric_limits<double>::denorm_min(), "-00000.000000"},
        {0.5, "+00000.500000"},
        {0.0078125, "+00000.007812"},                // 7812.5 millionths exactly: to even
        {0.0234375, "+00000.023438"},                // 23437.5 millionths exactly: to even
        {-0.0078125, "-00000.007812"},
        {0.9999995, "+00001.000000"},                // the double lies just above the half
        {parsed("0.99999949999999993"), "+00000.999999"},
        {64.0 * double(1.35f), "+00086.400002"},     // the float scale shows in the last decimal
        {-64.0 * double(1.35f), "-00086.400002"},
        {100.0 * double(1.35f), "+00135.000002"},
        {99999.999999, "+99999.999999"},
        {-99999.9999996, "-100000.000000"},          // the carry widens the integer part
        {123456789.125, "+123456789.125000"},
        {9007199254740992.0, "+9007199254740992.000000"},
        {18446744073709549568.0, "+18446744073709549568.000000"},  // largest double below 2^64
        {18446744073709551616.0, "+18446744073709551616.000000"},  // 2^64
        {1e20, "+100000000000000000000.000000"},
        {double(FLT_MAX) * 1.35, "+459381167962013960745800647704097849344.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexOf(c.value));
        EXPECT_EQ(formatted(c.value), c.text);
    }
}

TEST(FixedFormat, LongestNumberFitsTheReservedRoom) {
    const std::string text = formatted(-DBL_MAX);
    EXPECT_EQ(text.size(), 317u);
    EXPECT_LE(text.size() + 1, kFixed6MaxChars);
    EXPECT_EQ(text.substr(0, 10), "-179769313");
    EXPECT_EQ(text.substr(text.size() - 13), "858368.000000");
}

// A double is exactly half a millionth past a millionth only when 128 times it is an odd
// integer, so these are all the ties there are, up to 2^46 where the 1/128 bit runs out.
TEST(FixedFormat, ExactTiesRoundToEvenAndTheirNeighboursDoNot) {
    PrintfComparison cmp;
    std::vector<double> wholes;
    for (double w = 0; w < 300; ++w) wholes.push_back(w);
    for (const double w : {99998.0, 99999.0, 100000.0, 999999.0, 1e9, 4294967295.0, 4294967296.0,
                           1e12, 1e13, 70368744177663.0 /* 2^46 - 1 */}) {
        wholes.push_back(w);
    }
    for (const double w : wholes) {
        for (int j = 1; j < 128; j += 2) cmp.checkAround(w + j / 128.0);
    }
    EXPECT_TRUE(allAgree(cmp));
}

// The doubles nearest to x.dddddd5 miss the tie by less than an ulp, on either side.
TEST(FixedFormat, NearTiesRoundToTheNearerSide) {
    PrintfComparison cmp;
    std::mt19937_64 rng(7);
    const unsigned long long wholes[] = {0, 1, 7, 99, 1234, 99999, 100000, 654321, 87654321,
                                         999999999, 4294967296ull, 123456789012ull};
    for (const unsigned long long w : wholes) {
        for (int k = 0; k < 2000; ++k) {
            const auto micro = static_cast<unsigned>(k < 1000 ? 999000 + k : rng() % 1000000);
            char text[64];
            std::snprintf(text, sizeof text, "%llu.%06u5", w, micro);
            cmp.checkAround(parsed(text));
        }
    }
    EXPECT_TRUE(allAgree(cmp));
}

TEST(FixedFormat, MatchesPrintfAtExponentAndRangeEdges) {
    PrintfComparison cmp;
    for (int e = -1074; e <= 1023; ++e) cmp.checkAround(std::ldexp(1.0, e));
    for (int e = -20; e <= 308; ++e) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", e);
        cmp.checkAround(parsed(text));
    }
    for (std::uint64_t bits = 1; bits < 4096; ++bits) cmp.checkAround(fromBits(bits));  // subnormal
    for (const double v : {DBL_MIN, DBL_MAX, std::numeric_limits<double>::denorm_min(),
                           double(FLT_MAX), double(FLT_MAX) * 1.35, double(FLT_MIN),
                           double(FLT_MIN) * 1.35, 0.0, 0.5, 1.0}) {
        cmp.checkAround(v);
    }
    // Where the integer part reaches six digits, directly and through a carry.
    for (int k = -3000; k <= 3000; ++k) cmp.checkAround(99999.9999995 + k * 1e-7);
    for (double w = 99990; w <= 100010; ++w) cmp.checkAround(w);
    for (double w = 0; w < 1000; ++w) cmp.checkAround(w + 0.9999995);
    // From 2^50 to 2^54 the spacing goes from 1/4 to 2; around 2^64 the integer path ends.
    for (double base : {1e15, 1125899906842624.0, 4503599627370496.0, 9007199254740992.0,
                        1e16, 18014398509481984.0, 1e17, 18446744073709551616.0}) {
        double v = base;
        for (int i = 0; i < 300; ++i) v = std::nextafter(v, 0.0);
        for (int i = 0; i < 600; ++i, v = std::nextafter(v, HUGE_VAL)) {
            cmp.check(v);
            cmp.check(-v);
        }
    }
    EXPECT_TRUE(allAgree(cmp));
}

// From 2^64 up the number goes through std::to_chars: every exponent, random mantissas.
TEST(FixedFormat, WideRangeMatchesPrintf) {
    PrintfComparison cmp;
    std::mt19937_64 rng(64);
    const std::uint64_t perExponent = longRun() ? 2000 : 40;
    for (std::uint64_t biased = 1023 + 60; biased <= 2046; ++biased) {
        for (std::uint64_t i = 0; i < perExponent; ++i) {
            const std::uint64_t all = (std::uint64_t(1) << 52) - 1;
            const double v = fromBits(biased << 52 | (i == 0 ? 0 : i == 1 ? all : rng() >> 12));
            cmp.check(v);
            cmp.check(-v);
        }
    }
    printChecked(cmp, "values from 2^60 up");
    EXPECT_TRUE(allAgree(cmp));
}

// What the writer prints most: float coordinates (|c| <= 10^6, any bit pattern) times a float
// scale, the product formed in double; half with the default scale 1.35f.
TEST(FixedFormat, MatchesPrintfOnFloatCoordinatesTimesFloatScale) {
    PrintfComparison cmp;
    std::mt19937_64 rng(135);
    const std::uint64_t count = randomCount();
    while (cmp.checked() < count) {
        const std::uint64_t r = rng();
        const float c = floatFromBits(static_cast<std::uint32_t>(r));
        if (!(std::fabs(c) <= 1e6f)) continue;
        float scale = 1.35f;
        if (r >> 63) {  // any float from 2^-10 to 2^10 in size, either sign
            const auto exponent = static_cast<std::uint32_t>(117 + (r >> 32) % 20);
            const auto sign = static_cast<std::uint32_t>(r >> 62 & 1);
            const auto mantissa = static_cast<std::uint32_t>(rng() & 0x7FFFFF);
            scale = floatFromBits(sign << 31 | exponent << 23 | mantissa);
        }
        cmp.check(double(c) * double(scale));
    }
    printChecked(cmp, "float products");
    EXPECT_TRUE(allAgree(cmp));
}

// Below 2^64, any bit pattern; then again with the exponent drawn from 2^-80 to 2^63, where
// uniform patterns seldom land and the digits are not all zeros.
TEST(FixedFormat, MatchesPrintfOnRandomDoubleBitPatterns) {
    PrintfComparison cmp;
    std::mt19937_64 rng(1075);
    const std::uint64_t count = randomCount();
    while (cmp.checked() < count / 2) {
        const double v = fromBits(rng());
        if (std::fabs(v) < 18446744073709551616.0) cmp.check(v);
    }
    while (cmp.checked() < count) {
        const std::uint64_t r = rng();
        const std::uint64_t biased = 1023 - 80 + (r >> 52 & 0x7FF) % 144;
        cmp.check(fromBits((r & 0x800FFFFFFFFFFFFFull) | biased << 52));
    }
    printChecked(cmp, "random doubles");
    EXPECT_TRUE(allAgree(cmp));
}

TEST(FixedFormat, NonFiniteValuesPrintAsTheCLibraryDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double v : {inf, -inf, nan, -nan, fromBits(0x7FF0000000000001ull)}) {
        char theirs[kFixed6MaxChars];
        const int n = std::snprintf(theirs, sizeof theirs, "%+013.6f", v);
        SCOPED_TRACE(std::string(theirs, n));
        EXPECT_EQ(formatted(v), std::string(theirs, n));
    }
}

// The Location line's form: the plus and the zeros in front go, the digits are the same.
TEST(FixedFormat, ShortFormIsTheCLibrarysPlainSixDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values{0.0, -0.0, 0.0000004, -0.0000005, 0.5, 1, -1, 9.9999995, 12345.678901, -99999.9999996,
                               100000, 1e20, -1e300, 5e-324, inf, -inf, nan, -nan};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t r = rng();
        values.push_back(fromBits((r & 0x800FFFFFFFFFFFFFull) | (1023 - 30 + (r >> 52 & 0x7FF) % 80) << 52));
    }
    int mismatches = 0;
    for (const double v : values) {
        char ours[kFixed6MaxChars], theirs[kFixed6MaxChars];
        const std::string got(ours, formatFixed6Short(ours, v));
        const std::string want(theirs, std::size_t(std::snprintf(theirs, sizeof theirs, "%.6f", v)));
        if (got != want && ++mismatches <= 8) ADD_FAILURE() << hexOf(v) << ": got " << got << ", printf " << want;
    }
    EXPECT_EQ(mismatches, 0);
}
