/*
 * Builds the kit's messages and the phrases inside them. kitError writes prefix, text and newline
 * to stderr in turn; counted and inputName only return strings.
 */
#include "kit/kit_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void kitError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kKitName);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string inputName(const char* path) { return std::strcmp(path, "-") == 0 ? "standard input" : path; }
