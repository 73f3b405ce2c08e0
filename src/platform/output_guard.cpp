#include "platform/output_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Room for any path fopen takes (Linux's PATH_MAX counts the NUL). Written only while no
// handler can read it: the guarded signals held off, or on Windows under gLock.
char gPath[4096];
// 1 while gPath names a file being written. Lock-free, so a signal handler may read it, and
// ordered, so that it is never seen set before the path is in place.
std::atomic<int> gArmed{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the flag");

// What an interruption says, and what it says once the file being written is complete; each
// with its length, 0 when there is nothing to say. Written as gPath is: handlers held off.
char gNote[1024];
char gNoteOnceComplete[1024];
std::atomic<int> gNoteLength{0};
int gNoteOnceCompleteLength = 0;
bool gNoteWaiting = false;  // gNoteOnceComplete is to take gNote's place

// Folders to remove on an interruption: a few places, each paths end to end with their NULs
// and an empty one after the last, deepest first.
constexpr int kFolderPlaces = 4;
char gFolders[kFolderPlaces][4096];
std::atomic<int> gFoldersArmed[kFolderPlaces];

int copyNote(char (&to)[1024], std::string_view text) {
    const std::size_t n = text.size() < sizeof to ? text.size() : sizeof to - 1;
    std::memcpy(to, text.data(), n);
    return int(n);
}

void promoteNote() {
    if (!gNoteWaiting) return;
    gNoteLength.store(0);
    std::memcpy(gNote, gNoteOnceComplete, std::size_t(gNoteOnceCompleteLength));
    gNoteLength.store(gNoteOnceCompleteLength);
    gNoteWaiting = false;
}

void registerPath(const char* path) {
    gArmed.store(0);  // whatever was registered before is no longer being written
    const std::size_t length = std::strlen(path);
    if (length >= sizeof gPath) return;  // fopen takes no such path here; nothing to guard
    std::memcpy(gPath, path, length + 1);
    gArmed.store(1);
}

#if defined(_WIN32)

// The console handler runs on a thread of its own while the program goes on writing. It takes
// this lock and keeps it, so that no further file is opened or released before the process ends.
SRWLOCK gLock = SRWLOCK_INIT;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    AcquireSRWLockExclusive(&gLock);
    // The file is open, shared for deletion: it goes when the process closes it on its way out.
    if (gArmed.load()) DeleteFileA(gPath);
    for (int place = kFolderPlaces - 1; place >= 0; --place) {
        if (!gFoldersArmed[place].load()) continue;
        for (const char* dir = gFolders[place]; *dir; dir += std::strlen(dir) + 1)
            if (!RemoveDirectoryA(dir) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
                break;
    }
    if (const int n = gNoteLength.load(); n > 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), gNote, DWORD(n), &written, nullptr);
    }
    return FALSE;  // on to the system's handler, which ends the process as for this event
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EINVAL;
    }
}

// fopen(path, "wb"), but with the file shared for deletion: the CRT's own open leaves it out,
// and a file open without it cannot be removed until it is closed.
std::FILE* openSharedForDeletion(const char* path) {
    const HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

#else

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t guardedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : kGuardedSignals) sigaddset(&set, signo);
    return set;
}

// Async-signal-safe: the unlink, the default action and the re-raise, nothing else. The action
// stays this handler until the handler itself restores the default (SA_RESETHAND would restore
// it as the signal is taken, before the signal is blocked, and a terminal's second Ctrl-C, sent
// to the process group microseconds after the first, would find the default and end the process
// before the unlink). The re-raised signal stays blocked until the handler returns; the process
// then ends by it, as without the guard.
extern "C" void removeAndReraise(int signo) {
    const int saved = errno;
    if (gArmed.load()) unlink(gPath);
    // The folders the run made, latest first, then what the run leaves.
    for (int place = kFolderPlaces - 1; place >= 0; --place) {
        if (!gFoldersArmed[place].load()) continue;
        for (const char* dir = gFolders[place]; *dir; dir += std::strlen(dir) + 1)
            if (rmdir(dir) != 0 && errno != ENOENT) break;
    }
    if (const int n = gNoteLength.load(); n > 0) {
        const ssize_t ignored = write(2, gNote, std::size_t(n));
        (void)ignored;
    }
    errno = saved;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signo, &fallback, nullptr);
    raise(signo);
}

// The guarded signals held off for a scope.
class HeldSignals {
public:
    HeldSignals() {
        const sigset_t set = guardedSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

#endif

}  // namespace

void installOutputGuard() {
#if defined(_WIN32)
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
#else
    for (const int signo : kGuardedSignals) {
        struct sigaction current;
        if (sigaction(signo, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeAndReraise;
        action.sa_mask = guardedSignals();  // one removal at a time
        sigaction(signo, &action, nullptr);
    }
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
#endif
}

std::FILE* openGuardedOutput(const char* path) {
#if defined(_WIN32)
    AcquireSRWLockExclusive(&gLock);
    std::FILE* file = openSharedForDeletion(path);
    if (file) registerPath(path);
    ReleaseSRWLockExclusive(&gLock);
#else
    const HeldSignals held;
    std::FILE* file = std::fopen(path, "wb");
    if (file) registerPath(path);
#endif
    return file;
}

HeldOutputGuard::HeldOutputGuard() {
#if defined(_WIN32)
    AcquireSRWLockExclusive(&gLock);
#else
    static_assert(sizeof(sigset_t) <= sizeof state_ && alignof(sigset_t) <= 16);
    const sigset_t set = guardedSignals();
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(state_));
#endif
}

HeldOutputGuard::~HeldOutputGuard() {
#if defined(_WIN32)
    ReleaseSRWLockExclusive(&gLock);
#else
    sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(state_), nullptr);
#endif
}

void HeldOutputGuard::release() { gArmed.store(0); }

void HeldOutputGuard::complete() {
    gArmed.store(0);
    promoteNote();
}

void setInterruptNotes(std::string_view now, std::string_view onceComplete) {
    const HeldOutputGuard held;
    gNoteLength.store(0);
    const int n = copyNote(gNote, now);
    gNoteLength.store(n);
    gNoteOnceCompleteLength = copyNote(gNoteOnceComplete, onceComplete);
    gNoteWaiting = !onceComplete.empty();
}

int guardMadeFolders(std::span<const std::string> deepestFirst) {
    const HeldOutputGuard held;
    for (int place = 0; place < kFolderPlaces; ++place) {
        if (gFoldersArmed[place].load()) continue;
        std::size_t at = 0;
        for (const std::string& dir : deepestFirst) {
            if (dir.empty() || dir.size() + 2 > sizeof gFolders[place] - at) return -1;
            std::memcpy(gFolders[place] + at, dir.c_str(), dir.size() + 1);
            at += dir.size() + 1;
        }
        gFolders[place][at] = '\0';
        gFoldersArmed[place].store(1);
        return place;
    }
    return -1;
}

void releaseMadeFolders(int handle) {
    if (handle < 0 || handle >= kFolderPlaces) return;
    const HeldOutputGuard held;
    gFoldersArmed[handle].store(0);
}

int closeGuardedOutput(std::FILE* file, const char* path, bool keep) {
    HeldOutputGuard held;
    const bool closed = std::fclose(file) == 0;
    const int saved = errno;
    if (!closed || !keep) std::remove(path);
    if (closed && keep) held.complete();
    else held.release();
    errno = saved;
    return closed && keep;
}

void releaseGuardedOutput() {
#if defined(_WIN32)
    AcquireSRWLockExclusive(&gLock);
    gArmed.store(0);
    ReleaseSRWLockExclusive(&gLock);
#else
    gArmed.store(0);
#endif
}
