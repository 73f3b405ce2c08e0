// Numbers of the T3D text: printf's "%+013.6f" of a double, byte for byte, without printf.
#pragma once

#include <cstddef>

// Room to reserve for one number: the longest text is 317 characters (sign, 309 integer
// digits, point, six decimals), and a NUL may be written after it.
constexpr std::size_t kFixed6MaxChars = 320;

// Writes value as glibc's "%+013.6f" does in the default rounding mode (the exact binary value
// rounded to six decimals, ties to even) and returns the end of the text, which is not
// NUL-terminated.
char* formatFixed6(char* out, double value);

// The same number as printf's "%.6f": no plus sign, no zeros in front of the first digit.
char* formatFixed6Short(char* out, double value);

// The same through snprintf: the reference for tests and the baseline for benchmarks.
char* formatFixed6Printf(char* out, double value);
