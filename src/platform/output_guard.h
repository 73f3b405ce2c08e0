// The one output file being written at a time, removed when the process is interrupted before
// the file is complete, so that an interrupted run leaves finished files only. Interruptions are
// SIGINT, SIGTERM and SIGHUP, or on Windows a console's Ctrl-C, Ctrl-Break and close; the process
// then still ends as it would have without the guard. Both programs install it as they start;
// the classic export and AtomicFile open their files through it.
#pragma once

#include <cstdio>

// Once per run; later calls change nothing. A signal whose action is not the default when the
// guard is installed (ignored under nohup, or a test harness's own handler) is left alone.
void installOutputGuard();

// fopen(path, "wb"), the file registered as the one being written; null (errno set) when it
// cannot be opened. No interruption can fall between the two and leave an empty file behind.
std::FILE* openGuardedOutput(const char* path);

// The registered file is complete or removed: an interruption from now on leaves it alone.
void releaseGuardedOutput();
