// The one output file being written at a time, removed when the process is interrupted before
// the file is complete, so that an interrupted run leaves finished files only. Interruptions are
// SIGINT, SIGTERM and SIGHUP, or on Windows a console's Ctrl-C, Ctrl-Break and close; the process
// then still ends as it would have without the guard. Both programs install it as they start;
// the classic export and AtomicFile open their files through it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// Once per run; later calls change nothing. A signal whose action is not the default when the
// guard is installed (ignored under nohup, or a test harness's own handler) is left alone.
// SIGXFSZ is ignored as well (when it is at its default), so that a file-size limit is a write
// that fails with EFBIG, not a death that leaves a truncated file.
void installOutputGuard();

// fopen(path, "wb"), the file registered as the one being written; null (errno set) when it
// cannot be opened. No interruption can fall between the two and leave an empty file behind.
std::FILE* openGuardedOutput(const char* path);

// The registered file is complete or removed: an interruption from now on leaves it alone.
void releaseGuardedOutput();

// Closes the registered file and releases it as one step, so that an interruption either
// removes the file before the close or finds it released: never a complete file removed after
// the close, never a file left behind between the close and the release. The file is kept when
// `keep` is true and the close succeeds (the return value then is 1); otherwise it is removed.
int closeGuardedOutput(std::FILE* file, const char* path, bool keep);

// The line written on standard error when an interruption ends the process (what the run has
// and has not written by then), and the one that takes its place once the file being written
// is complete (empty: the line stays). An empty `now` says nothing, as before any call. Each
// is cut at 1,023 bytes.
void setInterruptNotes(std::string_view now, std::string_view onceComplete = {});

// Folders a run is about to make, deepest first, removed on an interruption while they are
// empty (a folder that is not there is passed over; the first that cannot be removed stops the
// walk). A handle to end the registration with, or -1 when the few places are taken or a path
// is too long (the folders are then not guarded).
int guardMadeFolders(std::span<const std::string> deepestFirst);
// The folders stay from now on: something was written into them, or they are gone.
void releaseMadeFolders(int handle);

// Interruptions held off for a scope (on Windows: the guard's lock held), for steps that must
// not be cut apart, such as a close, a rename and the release. Inside it, release() and not
// releaseGuardedOutput() ends the registration.
class HeldOutputGuard {
public:
    HeldOutputGuard();
    ~HeldOutputGuard();
    HeldOutputGuard(const HeldOutputGuard&) = delete;
    HeldOutputGuard& operator=(const HeldOutputGuard&) = delete;
    void release();
    // release(), and the note for a complete file (setInterruptNotes) takes the place of the
    // one before: the file is there.
    void complete();

private:
    alignas(16) unsigned char state_[256];  // the previous signal mask, where there is one
};
