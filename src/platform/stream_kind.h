// What an open stream reads from, asked of the stream itself: the path may name something
// else by now, and a pipe cannot give back a byte read to find out. For both programs' input.
#pragma once

#include <cstdio>

enum class StreamKind {
    regular,    // a file with a size, read with seeks
    directory,  // opens on some systems, reads nothing
    other,      // a pipe, a terminal, a device: read to its end
    unknown     // the system would not say
};

StreamKind streamKind(std::FILE* stream);
