// Where the kit's commands write and how: one meaning of -o for each kind of command, folders
// made before the work, each file whole or not at all, and one wording for what went wrong.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

// The file a command that writes one file writes: `given` (its -o) names the file itself, or a
// directory to hold `defaultName` when it is one or ends in '/' or '\' (so that a folder not
// yet made can be named); no -o is `defaultName` here.
std::filesystem::path outputFileFor(const std::string& given, const std::string& defaultName);

// The folder a command writes into, made with the folders above it when missing. A run that
// wrote nothing into it takes the folders it made with it, those that stayed empty, and so does
// an interruption (platform/output_guard.h) before anything was written.
class OutputFolder {
public:
    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();
    // 0 after a message. An empty path is the current directory, which is there.
    int make(const std::filesystem::path& dir);
    // Something was written: the folders stay.
    void keep();

private:
    std::filesystem::path dir_, uppermost_;  // uppermost_: the highest folder make() made
    int guard_ = -1;                         // the interruption's hold on them, or -1
};

// One output file: opened (its folder made) before the work, so that a place that cannot be
// written fails first, and replaced only when every write and the close succeeded.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target) : target_(target), file_(std::move(target)) {}
    // Makes the folder the file goes in and creates the temporary; 0 after a message.
    int open();
    // `write` returns false when a write failed, errno then saying why. 0 after a message
    // naming the file and the reason; the target is left as it was.
    int write(const std::function<bool(std::FILE*)>& write);
    int write(std::string_view bytes);
    std::string shown() const { return target_.string(); }

private:
    std::filesystem::path target_;
    OutputFolder folder_;  // before file_, so that it goes after it: a folder goes once empty
    AtomicFile file_;
};

// After a failed write in a command that writes several files: the next line says what the run
// left unwritten, "not written: WHAT (N of M NOUN written)".
void reportNotWritten(const std::string& what, std::size_t written, std::size_t total, const char* one,
                      const char* many);
// The same words without the program's name: "not written: WHAT (N of M NOUN written)".
std::string notWrittenText(const std::string& what, std::size_t written, std::size_t total, const char* one,
                           const char* many);

// What an interruption from now on says the run leaves ("tarvelon-kit: interrupted; " and
// `now`), and what it says once the file being written is complete (empty: the same).
void sayOnInterrupt(const std::string& now, const std::string& onceComplete = {});
