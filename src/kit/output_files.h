// Where the kit's commands write and how: one meaning of -o for each kind of command, folders
// made before the work, each file whole or not at all, and one wording for what went wrong.
#pragma once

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

// Makes `dir` and the folders above it when missing; 0 after a message. An empty path is here.
// `made`, when given, gets the uppermost folder this made (empty: none).
int makeOutputDirectory(const std::filesystem::path& dir, std::filesystem::path* made = nullptr);

// One output file: opened (its folder made) before the work, so that a place that cannot be
// written fails first, and replaced only when every write and the close succeeded. A file
// never written takes the folders it made with it, as long as nothing else went into them.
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
    // The folders open() made, from the file's own up to `uppermost`; removed when empty, after
    // the temporary: members go in the reverse of their order here.
    struct MadeFolders {
        std::filesystem::path inner, uppermost;  // uppermost empty: none made, or kept
        MadeFolders() = default;
        MadeFolders(const MadeFolders&) = delete;
        MadeFolders& operator=(const MadeFolders&) = delete;
        ~MadeFolders();
    };

    std::filesystem::path target_;
    MadeFolders made_;
    AtomicFile file_;
};

// After a failed write in a command that writes several files: the next line says what the run
// left unwritten, "not written: WHAT (N of M NOUN written)".
void reportNotWritten(const std::string& what, std::size_t written, std::size_t total, const char* one,
                      const char* many);
