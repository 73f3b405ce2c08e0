// The output guard with AtomicFile, in a child process that signals itself: a signal while the
// file is written leaves nothing (the temporary registered is removed; on Linux the file has
// no name yet) and still ends the process by that signal; a file that was put in place stays;
// a signal ignored from the start stays ignored.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/atomic_file.h"
#include "support/run_binary.h"
#include "platform/output_guard.h"

namespace fs = std::filesystem;

namespace {

// A set makes the comparison independent of the order in which the directory is walked.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(OutputGuard, ASignalRemovesTheTemporaryBeingWrittenAndStillEndsTheProcess) {
    const std::string text = "Begin PolyList\r\nEnd PolyList\r\n";
    struct Case {
        const char* name;
        int signo;
        bool ignoredFromStart;  // as under nohup
        bool committedFirst;
        int diesBy;             // 0: the child goes on and exits with 0
        bool targetThere;
    };
    const Case cases[] = {
        {"SIGINT while the temporary is written", SIGINT, false, false, SIGINT, false},
        {"SIGTERM while the temporary is written", SIGTERM, false, false, SIGTERM, false},
        {"SIGHUP while the temporary is written", SIGHUP, false, false, SIGHUP, false},
        {"SIGINT once the file is in place", SIGINT, false, true, SIGINT, true},
        {"SIGHUP ignored from the start", SIGHUP, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path target = dir / "out.t3d";
        std::fflush(nullptr);  // nothing buffered twice
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            if (c.ignoredFromStart) std::signal(c.signo, SIG_IGN);
            installOutputGuard();
            AtomicFile file(target);
            std::string error;
            if (!file.open(error)) _exit(10);
            if (std::fputs(text.c_str(), file.stream()) < 0 || std::fflush(file.stream()) != 0) _exit(11);
            // The temporary, or on Linux nothing at all: the file has no name until it is complete.
            const std::set<std::string> whileWritten = namesIn(dir.path());
            if (whileWritten.size() > 1 || whileWritten.count("out.t3d")) _exit(12);
            if (c.committedFirst && !file.commit(true, error)) _exit(13);
            std::raise(c.signo);
            if (!c.committedFirst && !file.commit(true, error)) _exit(14);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.diesBy) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.diesBy);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        if (c.targetThere) {
            EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.t3d"});
            EXPECT_EQ(readFile(target), text);
        } else {
            EXPECT_TRUE(namesIn(dir.path()).empty());
        }
    }
}

TEST(OutputGuard, ARegisteredFileIsRemovedUntilItIsReleased) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released" : "still registered");
        ScratchDir dir;
        const fs::path path = dir / "model000.t3d";
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            installOutputGuard();
            std::FILE* file = openGuardedOutput(path.string().c_str());
            // The file is closed before the signal, so the removal must work from the registration
            // and not depend on an open stream.
            if (!file || std::fputs("Begin PolyList\r\n", file) < 0 || std::fclose(file) != 0) _exit(10);
            if (released) releaseGuardedOutput();
            std::raise(SIGTERM);
            // Getting here means the signal was swallowed, and the parent's WIFSIGNALED check then
            // fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        // The process dies in both rounds; only the file's fate differs, staying when released and
        // vanishing when not.
        EXPECT_EQ(fs::exists(path), released);
    }
}

}  // namespace
