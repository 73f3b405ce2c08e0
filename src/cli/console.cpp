#include "cli/console.h"

#include <cstdarg>

namespace {
std::FILE* gConsole = nullptr;
bool gMuted = false;
}

void setConsole(std::FILE* stream) { gConsole = stream; }

std::FILE* console() { return gConsole ? gConsole : stdout; }

void muteConsole(bool muted) { gMuted = muted; }

void lineWrite(const char* text) {
    if (gMuted) return;
    std::fputs(text, console());
    std::fputc('\n', console());
}

void formattedWrite(const char* format, ...) {
    if (gMuted) return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(console(), format, args);
    va_end(args);
}
