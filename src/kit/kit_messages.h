// How the kit speaks: its exit statuses and the one way a message reaches standard error.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kKitName = "tarvelon-kit";
// Exit 0 success, 1 the work failed or found problems, 2 a usage error.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
// "tarvelon-kit: " and the message, with a newline, on standard error.
void kitError(const char* format, ...);

// "1 model", "3 models": the count and the word that goes with it.
std::string counted(std::uint64_t n, const char* one, const char* many);

// How messages name an input: "standard input" for "-", the path as given otherwise.
std::string inputName(const char* path);
