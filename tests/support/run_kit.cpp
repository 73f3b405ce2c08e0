/*
 * Runs the kit once through the shell in the work directory and returns both output streams and
 * the exit status. The streams go to two files inside that directory, which are read and deleted
 * before the return.
 */
#include "support/run_kit.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

// Single quotes keep spaces and $ literal; a quote inside is written as '\''.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

KitResult runKitProgram(const std::vector<std::string>& args, const fs::path& workDir) {
    const fs::path out = workDir / ".kit-stdout", err = workDir / ".kit-stderr";
    // The path must be absolute, since the redirections are resolved after the cd.
    std::string command = "cd " + quoted(workDir.string()) + " && ";
    const std::string exe = envOr("TARVELON_KIT_EXE", "");
    const std::string runner = exe.empty() ? "" : envOr("TARVELON_RUNNER", "");
    if (!runner.empty()) command += runner + " ";
    command += quoted(exe.empty() ? TARVELON_KIT_BINARY : exe);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
    const int raw = std::system(command.c_str());
    KitResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}
