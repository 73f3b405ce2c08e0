/*
 * Builds one shell command that enters the work directory and runs the kit with its outputs sent
 * to two files, then reads the files back, removes them and returns their text with the exit
 * status. Paths and arguments are quoted; the prefix and the runner go in as shell text.
 */
#include "support/kit_runner_convert.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Inside single quotes only the quote itself is special, so it is closed, escaped and reopened:
// it's becomes 'it'\''s'.
std::string quotedArg(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

KitRunResult runKitConvert(const std::vector<std::string>& args, const fs::path& workDir,
                           const std::string& shellPrefix) {
    // The captures sit beside the work directory, not in it: tests list what the program made.
    const fs::path out = workDir.string() + ".kit-out", err = workDir.string() + ".kit-err";
    std::string command = "cd " + quotedArg(workDir.string()) + " && ";
    if (!shellPrefix.empty()) command += "(" + shellPrefix + " ";
    const std::string runner = environmentOr("TARVELON_RUNNER", "");
    if (!runner.empty()) command += runner + " ";
    command += quotedArg(environmentOr("TARVELON_KIT_EXE", TARVELON_KIT_BINARY));
    for (const std::string& a : args) command += " " + quotedArg(a);
    if (!shellPrefix.empty()) command += ")";
    // Placed after the closing bracket, the redirections cover the prefix's commands too.
    command += " </dev/null >" + quotedArg(out.string()) + " 2>" + quotedArg(err.string());
    const int raw = std::system(command.c_str());
    KitRunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
    r.out = contents(out);
    r.err = contents(err);
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return r;
}
