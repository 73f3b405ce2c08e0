// An output file that appears whole or not at all: written under a temporary name beside
// the target and renamed over it once every byte and the close succeeded. On Linux the file
// has no name at all until then, and a target not there yet is given it without a rename.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

class HeldOutputGuard;

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();  // an uncommitted temporary is removed; the target is left as it was
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary; 0 (with `error` set) when it cannot.
    int open(std::string& error);
    std::FILE* stream() const { return file_; }
    // Closes and renames; 0 (with `error` set, the temporary removed) when either fails.
    // `written` is the caller's own verdict on its writes.
    int commit(bool written, std::string& error);
    const std::filesystem::path& target() const { return target_; }

private:
    bool openUnnamed();
    int commitUnnamed(bool written, std::string& error, HeldOutputGuard& held);
    void discard();
    void removeTemporary(HeldOutputGuard& held);
    // The complete temporary renamed over the target; on failure it is removed and 0 comes back.
    int renameOverTarget(std::string& error, HeldOutputGuard& held);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    bool unnamed_ = false;  // Linux: a file of no name yet, which goes with its descriptor
};
