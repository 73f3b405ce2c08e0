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

namespace {

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

int AtomicFile::open(std::string& error) {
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
    const int closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        error = written ? std::strerror(errno) : "write failed";
        removeTemporary(held);
        return 0;
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);  // replaces an existing target
    if (ec) {
        error = ec.message();
        removeTemporary(held);
        return 0;
    }
    held.complete();
    temporary_.clear();
    return 1;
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
