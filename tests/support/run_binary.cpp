/*
 * Runs the classic program and the kit as child processes for the tests and hands back their
 * output and exit status. Arguments are quoted into one shell command line, with environment
 * variables able to replace the program or put a runner before it. Plain runs go through
 * std::system with output redirected to files that are read back and deleted; interrupted runs
 * fork by hand so that the child's process group can be signalled. The remaining helpers adapt
 * expected text to the console's line ends, and supply scratch folders, whole-file access and the
 * corpus maps.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell treats every character but the quote itself literally, so a quote
// closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'. An empty argument
// becomes '' and so still counts as an argument.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// A variable set to the empty string counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The program under test with its arguments, as a shell command.
std::string classicCommand(const std::vector<std::string>& args) {
    std::string command;
    const std::string runner = envOr("TARVELON_RUNNER", "");
    // Left unquoted, so the shell splits a runner that carries arguments of its own.
    if (!runner.empty()) command += runner + " ";
    command += quoted(envOr("TARVELON_EXE", TARVELON_BINARY));
    for (const std::string& a : args) command += " " + quoted(a);
    return command;
}

std::string kitCommand(const std::vector<std::string>& args) {
    std::string command;
    const std::string kit = envOr("TARVELON_KIT_EXE", "");
    const std::string runner = envOr("TARVELON_RUNNER", "");
    // The runner applies only to a replacement kit; the built one runs directly.
    if (!kit.empty() && !runner.empty()) command += runner + " ";
    command += quoted(kit.empty() ? TARVELON_KIT_BINARY : kit);
    for (const std::string& a : args) command += " " + quoted(a);
    return command;
}

}  // namespace

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "] ";
    return s;
}

RunResult runProgram(const std::vector<std::string>& args, const fs::path& workDir) {
    return runProgramAfter("", args, workDir);
}

// The prefix must end in a separator such as ";", or the program's name would become an argument
// of its last command. workDir must be absolute: the redirection is resolved after the cd, so a
// relative "w" would point to w/w/.console.
RunResult runProgramAfter(const std::string& shellPrefix, const std::vector<std::string>& args,
                          const fs::path& workDir) {
    const fs::path out = workDir / ".console";
    std::string command = "cd " + quoted(workDir.string()) + " && ";
    if (!shellPrefix.empty()) command += "(" + shellPrefix + " ";
    command += classicCommand(args);
    if (!shellPrefix.empty()) command += ")";
    command += " </dev/null >" + quoted(out.string());
    const int raw = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
    r.console = readFile(out);
    fs::remove(out);
    return r;
}

KitResult runKit(const std::vector<std::string>& args, const fs::path& workDir, const std::string& shellPrefix) {
    // Beside the work folder, not in it: /tmp/a gives /tmp/a.kit-output, so the folder's contents
    // stay the program's own.
    const fs::path out = workDir.string() + ".kit-output", errors = workDir.string() + ".kit-errors";
    std::string command = "cd " + quoted(workDir.string()) + " && ";
    if (!shellPrefix.empty()) command += "(" + shellPrefix + " ";
    command += kitCommand(args);
    if (!shellPrefix.empty()) command += ")";
    command += " </dev/null >" + quoted(out.string()) + " 2>" + quoted(errors.string());
    const int raw = std::system(command.c_str());
    KitResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
    r.out = readFile(out);
    r.errors = readFile(errors);
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(errors, ignored);
    return r;
}

// The command starts with exec, so the shell is replaced and the child's pid is that of the
// program or its runner. The delay is in seconds.
int runInterrupted(Program program, const std::vector<std::string>& args, const fs::path& workDir, double delay,
                   int signo, std::string* errors) {
    // Formed before the fork: the child calls only what is safe between a fork and an exec.
    const std::string command = "exec " + (program == Program::kit ? kitCommand(args) : classicCommand(args));
    const std::string dir = workDir.string();
    // Outside the work folder, whose files the caller looks at.
    const fs::path errorPath = fs::temp_directory_path() / ("interrupted-errors-" + std::to_string(getpid()) + ".txt");
    const std::string errorFile = errorPath.string();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == -1) return -2;
    if (child == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        // _exit skips the exit handlers and stdio buffers copied from the test process. 126 marks
        // a failed setup, 127 a failed exec.
        if (null == -1 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        const int err = errors ? open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
        if (err == -1) _exit(126);
        dup2(err, 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Here as well as in the child, whichever runs first: the group must exist before killpg,
    // and it must not be the test's own.
    setpgid(child, child);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    // A child that has already ended keeps its pid until waitpid, so the signal can't reach an
    // unrelated process. The group call also reaches processes a runner started.
    kill(child, signo);
    killpg(child, signo);
    int status = 0;
    while (waitpid(child, &status, 0) == -1)
        if (errno != EINTR) return -2;
    if (errors) {
        *errors = readFile(errorPath);
        std::error_code ignored;
        fs::remove(errorPath, ignored);
    }
    // Follows the shell's convention: death by SIGINT (2) gives 130, the same as a program that
    // catches it and exits with 130.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

std::string consoleText(const std::string& lines) {
    if (!std::getenv("TARVELON_CONSOLE_CRLF")) return lines;
    std::string crlf;
    for (char c : lines) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string kitConsoleText(const std::string& lines) {
    return envOr("TARVELON_KIT_EXE", "").empty() ? lines : consoleText(lines);
}

// Undoes kitConsoleText, dropping a carriage return only directly before a newline; a lone or
// final one stays.
std::string kitConsoleLines(const std::string& text) {
    if (kitConsoleText("\n") == "\n") return text;
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
    return lines;
}

bool windowsProgram() { return std::getenv("TARVELON_CONSOLE_CRLF") != nullptr; }

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() /
                ("tarvelon-test-" + std::to_string(rd()) + "-" + std::to_string(serial++));
        // False means the name is already taken, so another is drawn; other failures throw and end
        // the loop.
        if (fs::create_directory(path_)) break;
    }
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// A file that can't be opened reads as empty, just like an empty one.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path corpusDir() {
    const fs::path dir = fs::path(TARVELON_SOURCE_DIR) / ".." / "shared" / "corpus" / "progs_dump";
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

std::vector<fs::path> corpusMaps() {
    std::vector<fs::path> maps;
    const fs::path dir = corpusDir();
    if (dir.empty()) return maps;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".bsp") maps.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps runs comparable.
    std::sort(maps.begin(), maps.end());
    return maps;
}
