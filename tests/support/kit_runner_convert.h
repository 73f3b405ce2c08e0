// Runs the built tarvelon-kit as a user would, standard output and standard error apart.
// TARVELON_KIT_EXE overrides the program, TARVELON_RUNNER puts a command in front of it, as
// for the classic program's runner.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct KitRunResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -2;   // exit status, -2 when the program did not exit by itself
};

// The shell prefix, if any, runs first in the program's own subshell, for example
// "trap '' XFSZ; ulimit -f 1;" to make its file writes fail.
KitRunResult runKitConvert(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                           const std::string& shellPrefix = "");
