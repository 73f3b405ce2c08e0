// Runs the built program as a user would: arguments in, console text and exit status out.
// TARVELON_EXE overrides the program (for example a Windows build), TARVELON_RUNNER puts a
// command in front of it (for example wine).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    std::string console;  // standard output, line ends as the program wrote them
    int status = -2;      // exit status as the shell sees it: -1 from the program reads 255
};

// The arguments as a trace line: each in brackets, so empty and spaced ones show.
std::string joined(const std::vector<std::string>& args);

RunResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& workDir);
// The same with shell commands run first in the program's own subshell, for example
// "trap '' XFSZ; ulimit -f 1;" to make its file writes fail.
RunResult runProgramAfter(const std::string& shellPrefix, const std::vector<std::string>& args,
                          const std::filesystem::path& workDir);

// The same for tarvelon-kit, standard error kept apart from standard output. TARVELON_KIT_EXE
// overrides the program; TARVELON_RUNNER goes in front of that one only, since a run against a
// Windows tarvelon.exe sets the runner for it and still has the kit built here.
struct KitResult {
    std::string out;     // standard output
    std::string errors;  // standard error
    int status = -2;
};
// A shell prefix, if any, runs first in the kit's own subshell, as for runProgramAfter. The
// captures sit beside the work directory, so that a test can list what the kit made in it.
KitResult runKit(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 const std::string& shellPrefix = "");
// The kit's console text: CR LF line ends only when TARVELON_KIT_EXE is set and
// TARVELON_CONSOLE_CRLF says the programs under test are Windows builds.
std::string kitConsoleText(const std::string& lines);
// The reverse, for output that is checked byte by byte: each CR LF back to LF where
// kitConsoleText would have made it. Anything else stays: kitConsoleText(kitConsoleLines(out))
// differs from out at a bare LF, and a check of the bytes still sees a lone CR.
std::string kitConsoleLines(const std::string& text);

// Runs one of the programs, streams to /dev/null, in a process group of its own, and `delay`
// seconds after the start interrupts it as a terminal's Ctrl-C does: `signo` to the process and
// then at once to its group, the two microseconds apart. The exit status as the shell would
// report it: a death by signal N is 128 + N. With `errors`, standard error goes there instead.
enum class Program { classic, kit };
int runInterrupted(Program program, const std::vector<std::string>& args, const std::filesystem::path& workDir,
                   double delay, int signo, std::string* errors = nullptr);

// The console's own line end: "\n" here, "\r\n" when TARVELON_CONSOLE_CRLF is set (Windows).
std::string consoleText(const std::string& lines);

// True when the program under test is a Windows build run through TARVELON_RUNNER (wine), as
// TARVELON_CONSOLE_CRLF says. A test of what only a Linux program shows (a backslash inside a
// file name, say) then skips itself: if (windowsProgram()) GTEST_SKIP() << "why";
bool windowsProgram();

// A fresh empty directory below the system's temporary directory, removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Where the shared real maps are, or an empty path when the folder is absent.
std::filesystem::path corpusDir();
std::vector<std::filesystem::path> corpusMaps();
