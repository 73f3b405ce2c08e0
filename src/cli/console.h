// The two ways the program writes to the console. Everything goes through one stream:
// stdout, or whatever a test or fuzz target puts in its place.
#pragma once

#include <cstdio>

void setConsole(std::FILE* stream);  // null: standard output
std::FILE* console();

void lineWrite(const char* text);  // the text and one newline
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void formattedWrite(const char* format, ...);  // no newline added
