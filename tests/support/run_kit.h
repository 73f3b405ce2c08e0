// Runs the built tarvelon-kit as a user would: arguments in; standard output, standard error
// and exit status out. TARVELON_KIT_EXE overrides the program and TARVELON_RUNNER then puts a
// command in front of it, as for runProgram. Without TARVELON_KIT_EXE the runner is not used:
// it is set for a Windows build of the classic program, and this kit is the native one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct KitResult {
    std::string out;
    std::string err;
    int status = -2;  // exit status as the shell sees it; -2 when it did not exit
};

KitResult runKitProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir);
