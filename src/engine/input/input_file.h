// An input named by a user path: a plain file, or a member of a PAK archive written as if the
// archive were a folder (`id1/pak0.pak/maps/e1m1.bsp`). Both come back as bytes in memory, or
// as the reason they could not, for the kit to word; so does any open stream read whole, a
// pipe or standard input. Nothing here prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/pak_archive.h"

struct ArchivePath {
    bool throughArchive = false;  // false: the path names a plain file, or nothing that exists
    std::string archive;          // the archive's own path, as it was found on disk
    std::string member;           // the rest of the user path, unnormalised
};

// A path that exists as written is a plain file (an archive named alone is that too). Else the
// first prefix that ends at a '/' or '\' and in ".pak" (any case) and is an existing regular
// file is the archive, and what follows its separator the member; one level only, a PAK inside
// a PAK is not opened. Where '\' is no separator (POSIX), a prefix holding '\' that is not found
// as written is tried again with '/' in its place, so a path typed for Windows works unchanged.
ArchivePath splitArchivePath(std::string_view userPath);

enum class InputStatus {
    ok,
    noSuchFile,       // nothing at the path, and no archive on the way to it
    isDirectory,
    cannotOpen,       // `error` holds errno
    readError,        // `error` holds errno when the stream set it
    tooLarge,         // more than the limit: `size` is what was found (at least limit + 1)
    outOfMemory,
    archiveDamaged,   // `archiveProblem` says how
    noSuchMember,     // `candidates`: close names as stored, maybe none
    ambiguousMember,  // `candidates`: the names that match ignoring case
};

struct InputFile {
    InputStatus status = InputStatus::ok;
    std::vector<std::uint8_t> bytes;    // ok: the whole file or member
    ArchivePath path;                   // how the user path was split
    std::string memberName;             // the member read, its name as stored
    bool memberCaseDiffers = false;     // found only when case was ignored
    PakResult archiveProblem;
    std::vector<std::string> candidates;
    int error = 0;
    std::uint64_t size = 0;
};

// A stream closed when its owner goes: every path that opens one returns early somewhere.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// The whole of an open stream, read to its end.
struct StreamRead {
    InputStatus status = InputStatus::ok;  // ok, tooLarge, outOfMemory or readError
    std::uint64_t size = 0;                // ok: the bytes read; tooLarge: at least limit + 1
    int error = 0;                         // readError: errno when the stream set it
};

// Reads the stream from where it stands to its end into `out`, keeping at most limit + 1
// bytes, so that a pipe, or a file that grew since its size was asked, is caught past the
// limit without being read whole. `expected` (a size the caller had from the system, 0 when
// none) only sizes the first allocation. `out` is empty unless the status is ok.
StreamRead readWholeStream(std::FILE* f, std::uint64_t limit, std::vector<std::uint8_t>& out,
                           std::uint64_t expected = 0);

// The bytes the user path names, at most `limit` of them. A member with an empty name
// (`pak0.pak/`) is the archive itself.
InputFile readInputFile(const std::string& userPath, std::uint64_t limit = kDefaultReadLimit);
