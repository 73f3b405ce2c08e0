/*
 * Turns a user path into bytes in memory, or into a status that says why it could not.
 * readInputFile lets splitArchivePath decide whether the path runs through an archive. A plain
 * file, or an archive with nothing named inside it, goes through readPlainFile to readWholeStream;
 * a member goes through the directory read, the lookup and the member read, all on one open
 * stream. A single InputFile is moved from step to step, so a failure still carries what was
 * learned before it.
 */
#include "engine/input/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing or unreachable path answer false instead of throwing.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool endsWithPak(std::string_view s) {
    // Without this the start of the tail, size - 4, would wrap for short strings.
    if (s.size() < 4) return false;
    const std::string_view tail = s.substr(s.size() - 4);
    // Setting bit 0x20 folds case: 'P' (0x50) becomes 'p' (0x70), and no byte other than those two
    // gives 'p'.
    return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'a' && (tail[3] | 0x20) == 'k';
}

// The prefix as it names a file on this system, or empty when it names no regular file.
std::string regularFileAt(std::string_view prefix) {
    std::string asWritten(prefix);
    // The spelling as typed goes first, because on POSIX a backslash may be part of a real file
    // name.
    if (isRegularFile(asWritten)) return asWritten;
#if !defined(_WIN32)
    if (asWritten.find('\\') != std::string::npos) {
        std::string slashed = asWritten;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (isRegularFile(slashed)) return slashed;
    }
#endif
    return {};
}

// Only the bytes are dropped: the path, size, candidates or archive problem a caller set
// beforehand stay in the result.
InputFile failed(InputFile in, InputStatus status, int error = 0) {
    in.status = status;
    in.error = error;
    in.bytes.clear();
    return in;
}

InputFile readPlainFile(InputFile in, const std::string& path, std::uint64_t limit) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    // Asked before opening, since on some systems fopen accepts a directory and only the read
    // fails.
    if (fs::is_directory(st)) return failed(std::move(in), InputStatus::isDirectory);
    std::uint64_t expected = 0;
    // Pipes and devices have no useful size, so `expected` stays 0 for them and the limit is
    // enforced while reading.
    if (fs::is_regular_file(st)) {
        expected = fs::file_size(fs::path(path), ec);
        if (ec) expected = 0;
        if (expected > limit) {
            in.size = expected;
            return failed(std::move(in), InputStatus::tooLarge);
        }
    }
    errno = 0;
    const OwnedFile f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        const int error = errno;
        // ENOTDIR means that a middle part of the path is a file, so nothing can exist at the full
        // path either.
        return failed(std::move(in), error == ENOENT || error == ENOTDIR ? InputStatus::noSuchFile : InputStatus::cannotOpen,
                      error);
    }
    const StreamRead read = readWholeStream(f.get(), limit, in.bytes, expected);
    // Copied before the status is tested, so that a tooLarge result keeps its size.
    in.size = read.size;
    if (read.status != InputStatus::ok) return failed(std::move(in), read.status, read.error);
    in.status = InputStatus::ok;
    return in;
}

}  // namespace

StreamRead readWholeStream(std::FILE* f, std::uint64_t limit, std::vector<std::uint8_t>& out, std::uint64_t expected) {
    constexpr std::size_t kChunk = 1 << 16;
    StreamRead result;
    out.clear();
    try {
        // Capped by the limit, so a huge stated size does not reserve memory that could never be
        // filled.
        out.reserve(std::size_t(std::min(expected, limit)) + 1);
        for (;;) {
            // The one byte past the limit tells "exactly full" from "too long". With limit 10 the
            // room is 11: a 10-byte stream returns 10, a short read that ends well, while a longer
            // one returns 11 and is refused.
            const std::size_t at = out.size();
            // at <= limit here; limit - at + 1 is formed only when small, so no limit wraps it.
            const std::size_t room = limit - at >= kChunk ? kChunk : std::size_t(limit - at + 1);
            out.resize(at + room);
            errno = 0;
            const std::size_t got = std::fread(out.data() + at, 1, room, f);
            out.resize(at + got);
            if (out.size() > limit) {
                result.status = InputStatus::tooLarge;
                // Reading stops at limit + 1, so the caller's figure is reported when it is
                // larger.
                result.size = std::max<std::uint64_t>(expected, out.size());
                break;
            }
            // A short fread means the end or an error, and only ferror tells them apart.
            if (got < room) {
                if (std::ferror(f)) {
                    result.status = InputStatus::readError;
                    result.error = errno;
                }
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result.status = InputStatus::outOfMemory;
    } catch (const std::length_error&) {  // a stated size past what a vector can hold
        result.status = InputStatus::outOfMemory;
    }
    if (result.status != InputStatus::ok) {
        out.clear();
        // clear() alone keeps the capacity; this asks for the memory back.
        out.shrink_to_fit();
        return result;
    }
    result.size = out.size();
    return result;
}

ArchivePath splitArchivePath(std::string_view userPath) {
    ArchivePath split;
    std::error_code ec;
    // Existence wins over the ".pak" test, so a file inside a real folder named "x.pak" is read as
    // a plain file.
    if (userPath.empty() || fs::exists(fs::path(std::string(userPath)), ec)) return split;
    for (std::size_t at = 0; at < userPath.size(); ++at) {
        if (userPath[at] != '/' && userPath[at] != '\\') continue;
        // For "id1/pak0.pak/maps/e1m1.bsp" the prefix at 3 is "id1" and fails; at 12 it is
        // "id1/pak0.pak", which leaves "maps/e1m1.bsp" as the member.
        const std::string_view prefix = userPath.substr(0, at);
        if (!endsWithPak(prefix)) continue;
        std::string archive = regularFileAt(prefix);
        // A folder ending in ".pak" is no regular file, so the scan goes on to a later separator.
        if (archive.empty()) continue;
        split.throughArchive = true;
        split.archive = std::move(archive);
        split.member = std::string(userPath.substr(at + 1));
        return split;
    }
    return split;
}

InputFile readInputFile(const std::string& userPath, std::uint64_t limit) {
    InputFile in;
    in.path = splitArchivePath(userPath);
    if (!in.path.throughArchive) {
        std::error_code ec;
        if (userPath.empty() || !fs::exists(fs::path(userPath), ec)) return failed(std::move(in), InputStatus::noSuchFile);
        return readPlainFile(std::move(in), userPath, limit);
    }
    // Members such as "" or "./" normalise to nothing and mean the archive itself.
    if (normalizedMemberName(in.path.member).empty()) {
        const std::string archive = in.path.archive;  // `in` is moved into the call
        return readPlainFile(std::move(in), archive, limit);
    }

    errno = 0;
    const OwnedFile f(std::fopen(in.path.archive.c_str(), "rb"));
    if (!f) return failed(std::move(in), InputStatus::cannotOpen, errno);
    std::error_code ec;
    const std::uint64_t fileSize = fs::file_size(fs::path(in.path.archive), ec);
    if (ec) return failed(std::move(in), InputStatus::readError, ec.value());
    PakDirectory directory;
    in.archiveProblem = readPakDirectory(f.get(), fileSize, directory);
    if (in.archiveProblem.status == PakStatus::readError) return failed(std::move(in), InputStatus::readError, errno);
    if (in.archiveProblem.status == PakStatus::outOfMemory) return failed(std::move(in), InputStatus::outOfMemory);
    if (!in.archiveProblem.ok()) return failed(std::move(in), InputStatus::archiveDamaged);

    const PakLookup found = findPakMember(directory, in.path.member);
    if (found.status != PakLookupStatus::found) {
        // Names are copied out because the directory is local and its indices mean nothing to the
        // caller.
        for (std::size_t k : found.candidates) in.candidates.push_back(directory.entries[k].name);
        return failed(std::move(in), found.status == PakLookupStatus::ambiguous ? InputStatus::ambiguousMember
                                                                                : InputStatus::noSuchMember);
    }
    const PakEntry& entry = directory.entries[found.index];
    in.memberName = entry.name;
    in.memberCaseDiffers = !found.exactCase;
    // Set before the read, so a member over the limit still reports its stated length.
    in.size = entry.length;
    errno = 0;
    switch (readPakMember(f.get(), entry, limit, in.bytes)) {
    case MemberStatus::ok: in.status = InputStatus::ok; return in;
    case MemberStatus::tooLarge: return failed(std::move(in), InputStatus::tooLarge);
    case MemberStatus::outOfMemory: return failed(std::move(in), InputStatus::outOfMemory);
    case MemberStatus::readError: break;
    }
    return failed(std::move(in), InputStatus::readError, errno);
}
