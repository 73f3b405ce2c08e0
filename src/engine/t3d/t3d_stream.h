// Output of the T3D writer: text collected in one buffer and handed to the file in large
// writes, or kept whole in memory when there is no file (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/t3d/fixed_format.h"

#if !defined(NDEBUG) || defined(TARVELON_CHECKED)
constexpr bool kCheckReservations = true;  // debug and sanitizer builds
#else
constexpr bool kCheckReservations = false;
#endif

class T3dStream {
public:
    explicit T3dStream(std::FILE* file = nullptr, std::size_t bufferSize = std::size_t(1) << 20);

    void put(std::string_view text) {
        if (capacity_ - used_ < text.size()) makeRoom(text.size());
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    // Most a triple with its line end can take.
    static constexpr std::size_t kTripleRoom = 3 * kFixed6MaxChars + 4;
    // Three numbers as "%+013.6f,%+013.6f,%+013.6f" and the CR LF line end at p; returns its end.
    static char* formatTriple(char* p, double a, double b, double c) {
        p = formatFixed6(p, a);
        *p++ = ',';
        p = formatFixed6(p, b);
        *p++ = ',';
        p = formatFixed6(p, c);
        *p++ = '\r';
        *p++ = '\n';
        return p;
    }

    // Room for `bytes` more, written through the pointer returned and handed back to commit
    // (which takes the end of what was written) before any other call on the stream: one check
    // for a whole block of lines. A commit past the reservation is caught in checked builds.
    char* reserve(std::size_t bytes) {
        if (capacity_ - used_ < bytes) makeRoom(bytes);
        reservedEnd_ = used_ + bytes;
        return buffer_.get() + used_;
    }
    void commit(char* end) {
        const std::size_t at = static_cast<std::size_t>(end - buffer_.get());
        if (kCheckReservations && (end < buffer_.get() + used_ || at > reservedEnd_)) reservationBroken(at);
        used_ = at;
    }

    // Hands what is left to the file: 1 when every byte so far reached it.
    int flush();
    // Bytes written so far, flushed or not.
    std::uint64_t position() const { return flushed_ + used_; }
    // Memory mode: everything written so far.
    std::string_view text() const { return {buffer_.get(), used_}; }

private:
    [[noreturn]] void reservationBroken(std::size_t at) const;
    void makeRoom(std::size_t bytes);

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::size_t reservedEnd_ = 0;
    std::uint64_t flushed_ = 0;
    int failed_ = 0;
};
