/*
 * Collects output in one heap buffer that is drained to the file when room runs out or, without a
 * file, grows to hold everything.
 */
#include "engine/t3d/t3d_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

T3dStream::T3dStream(std::FILE* file, std::size_t bufferSize)
    : file_(file), capacity_(std::max(bufferSize, 2 * kTripleRoom)) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

int T3dStream::flush() {
    if (!file_) return !failed_;
    if (used_ != 0 && !failed_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_) failed_ = 1;
    // Counted even after a failed write, so output can go on being dropped while failed_ stays
    // set.
    flushed_ += used_;
    used_ = 0;
    return !failed_;
}

void T3dStream::reservationBroken(std::size_t at) const {
    std::fprintf(stderr, "T3dStream: commit at %zu, outside the reservation [%zu, %zu]\n", at, used_, reservedEnd_);
    std::abort();
}

void T3dStream::makeRoom(std::size_t bytes) {
    if (file_) {
        flush();
        if (capacity_ >= bytes) return;
    }
    // Memory mode, or a single piece larger than the buffer: grow.
    const std::size_t grown = std::max(2 * capacity_, used_ + bytes);
    // Doubling keeps repeated growth cheap: capacity 100, used 90, 50 more wanted gives max(200,
    // 140) = 200.
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
}
