#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/output_guard.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

#if defined(__linux__)
// The name through which an open file of no name can be linked into a folder.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
#endif

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

// An unnamed file in the target's folder: it costs no rename when the target is new, and
// nothing of it is left however the process ends. Not where the file system has no such files
// or /proc, through which it is named, is not mounted.
bool AtomicFile::openUnnamed() {
#if defined(__linux__)
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (access(descriptorPath(fd).c_str(), F_OK) == 0) file_ = fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        return false;
    }
    unnamed_ = true;
    return true;
#else
    return false;
#endif
}

int AtomicFile::open(std::string& error) {
    // Any failure here is met again by the named temporary, which says why.
    if (openUnnamed()) return 1;
    // Beside the target, so that the rename stays on one file system.
    temporary_ = target_;
    temporary_ += ".tmp" + std::to_string(processId());
    file_ = openGuardedOutput(temporary_.string().c_str());
    if (!file_) {
        error = std::strerror(errno);
        temporary_.clear();
        return 0;
    }
    return 1;
}

int AtomicFile::commit(bool written, std::string& error) {
    if (!file_) {
        error = "not open";
        return 0;
    }
    // The close, the rename and the release as one step: an interruption removes the temporary
    // before the rename or finds the target in place and nothing registered.
    HeldOutputGuard held;
    if (unnamed_) return commitUnnamed(written, error, held);
    const int closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        error = written ? std::strerror(errno) : "write failed";
        removeTemporary(held);
        return 0;
    }
    if (!renameOverTarget(error, held)) return 0;
    held.complete();
    return 1;
}

int AtomicFile::renameOverTarget(std::string& error, HeldOutputGuard& held) {
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);  // replaces an existing target
    if (ec) {
        error = ec.message();
        removeTemporary(held);
        return 0;
    }
    temporary_.clear();
    return 1;
}

// The link needs the descriptor, so a new target is named before the close, and a close that
// fails takes the name away again. A target already there is replaced as the named temporary
// replaces it: linked under that name, closed, renamed over the target.
int AtomicFile::commitUnnamed(bool written, std::string& error, HeldOutputGuard& held) {
#if defined(__linux__)
    const std::string source = descriptorPath(fileno(file_));
    const auto linkedAs = [&](const std::filesystem::path& name) {
        return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    bool ok = written && std::fflush(file_) == 0;
    bool asTarget = false;
    if (ok) {
        asTarget = linkedAs(target_);
        if (!asTarget && errno == EEXIST) {
            temporary_ = target_;
            temporary_ += ".tmp" + std::to_string(processId());
            std::error_code ec;
            std::filesystem::remove(temporary_, ec);  // one left by a process that was killed
            ok = linkedAs(temporary_);
            if (!ok) temporary_.clear();
        } else {
            ok = asTarget;
        }
    }
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    unnamed_ = false;
    if (!ok || !closed) {
        error = !written ? "write failed" : std::strerror(ok ? errno : saved);
        std::error_code ec;
        if (asTarget) std::filesystem::remove(target_, ec);
        if (!temporary_.empty()) removeTemporary(held);
        return 0;
    }
    if (!asTarget && !renameOverTarget(error, held)) return 0;
    held.complete();
    return 1;
#else
    (void)written;
    (void)held;
    error = "not open";
    return 0;
#endif
}

void AtomicFile::removeTemporary(HeldOutputGuard& held) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
    held.release();
    temporary_.clear();
}

void AtomicFile::discard() {
    if (!file_ && temporary_.empty()) return;
    HeldOutputGuard held;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) removeTemporary(held);
}
