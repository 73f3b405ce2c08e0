/*
 * Serves map bytes from a stream or from memory behind one set of calls. For a stream, size()
 * leaves the position at the end, so readHeader, which reads from the current position, has to
 * come first; read() seeks for itself.
 */
#include "engine/map/map_load.h"

#include <cerrno>

bool MapSource::readHeader(void* out, std::size_t n) {
    if (file_) return std::fread(out, 1, n, file_) == n;
    if (size_ < n) return false;
    std::memcpy(out, bytes_, n);
    return true;
}

std::int64_t MapSource::size() const {
    if (!file_) return static_cast<std::int64_t>(size_);
#ifdef _WIN32
    if (_fseeki64(file_, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file_);
#else
    if (fseeko(file_, 0, SEEK_END) != 0) return -1;
    return ftello(file_);
#endif
}

bool MapSource::read(std::uint64_t offset, void* out, std::size_t n) const {
    if (!file_) {
        // An offset too large for int64 turns negative in the cast and is refused.
        if (!extentInside(std::int64_t(offset), n, size_)) return false;
        std::memcpy(out, bytes_ + offset, n);
        return true;
    }
    // Offsets come from 32-bit lump entries already checked against the size.
    errno = 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
        readError_ = errno;
        return false;
    }
    if (std::fread(out, 1, n, file_) == n) return true;
    readError_ = std::ferror(file_) ? errno : 0;
    return false;
}
