/*
 * Sends all console text to one replaceable stream, looked up again at each write, so a newly set
 * stream takes effect from the next write on.
 */
#include "cli/console.h"

#include <cstdarg>

namespace {
std::FILE* gConsole = nullptr;
}

void setConsole(std::FILE* stream) { gConsole = stream; }

std::FILE* console() { return gConsole ? gConsole : stdout; }

void lineWrite(const char* text) {
    std::fputs(text, console());
    std::fputc('\n', console());
}

void formattedWrite(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(console(), format, args);
    va_end(args);
}
