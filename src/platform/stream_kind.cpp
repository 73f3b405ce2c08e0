/*
 * Asks the system for the file type behind a stream's descriptor, so no byte is consumed and a
 * failed query is reported as unknown rather than as a kind.
 */
#include "platform/stream_kind.h"

#include <sys/stat.h>

StreamKind streamKind(std::FILE* stream) {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(stream), &st) != 0) return StreamKind::unknown;
    const auto type = st.st_mode & _S_IFMT;
    return type == _S_IFREG ? StreamKind::regular : type == _S_IFDIR ? StreamKind::directory : StreamKind::other;
#else
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return StreamKind::unknown;
    return S_ISREG(st.st_mode) ? StreamKind::regular : S_ISDIR(st.st_mode) ? StreamKind::directory : StreamKind::other;
#endif
}
