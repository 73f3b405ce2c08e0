/*
 * Writes a signed, zero-padded number and returns its end: 1.5 becomes +00001.500000.
 */
#include "t3d/fixed_format.h"

#include <cstdio>

char* formatFixed6Printf(char* out, double value) {
    const int n = std::snprintf(out, kFixed6MaxChars, "%+013.6f", value);
    return out + n;
}

char* formatFixed6(char* out, double value) { return formatFixed6Printf(out, value); }
