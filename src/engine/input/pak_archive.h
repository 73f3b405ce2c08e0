// PAK archives: the directory read with every offset and length checked, member lookup by the
// names users type, and one member's bytes read into memory. Nothing here prints: each call
// returns what went wrong with the values involved, and the front end words the message.
// Used by input_file.cpp (paths that reach into an archive) and the kit's archive listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// "PACK", int32 directory offset, int32 directory length.
constexpr std::size_t kPakHeaderSize = 12;
// Directory entry: char name[56]; int32 filepos, filelen.
constexpr std::size_t kPakEntrySize = 64;
constexpr std::size_t kPakNameSize = 56;
// The original engine stopped at 2048 entries; large mods go past that. 65,536 entries make a
// 4 MiB directory, read in one piece, far beyond any archive a game ships and still small
// next to the archive itself. The file size bounds the count further: the directory must fit.
constexpr std::size_t kPakEntryLimit = 65536;
// Default cap on the bytes one member (or one plain input file) may put in memory. The format's
// int32 offsets allow members up to 2 GiB; 256 MiB is many times the largest real map.
constexpr std::uint64_t kDefaultReadLimit = std::uint64_t(256) << 20;

struct PakEntry {
    std::string name;       // as stored, up to its NUL: separators and case untouched
    std::uint32_t offset;   // both checked non-negative and inside the archive
    std::uint32_t length;
};

struct PakDirectory {
    std::vector<PakEntry> entries;  // in directory order
    std::uint64_t fileSize = 0;
    // Bytes after the last whole 64-byte entry. The game divides the directory length by 64
    // and ignores the rest, so such an archive is read the same way; a check may mention it.
    std::uint32_t ignoredDirectoryBytes = 0;
};

enum class PakStatus {
    ok,
    tooShort,            // fewer than 12 bytes: `value` is the file size
    notPak,              // the first four bytes are not "PACK"
    directoryNegative,   // `value` the offset or length that is below zero
    directoryOutside,    // [offset, offset + length) passes the end (`value` the file size)
    tooManyEntries,      // `value` the entry count the directory length implies
    nameUnterminated,    // entry `entry` has no NUL in its 56 name bytes
    entryNegative,       // entry `entry`: filepos or filelen below zero
    entryOutside,        // entry `entry` reaches past the end of the file
    readError,           // a seek or read on the stream failed
    outOfMemory,
};

struct PakResult {
    PakStatus status = PakStatus::ok;
    std::int64_t value = 0;     // the wrong value itself, see PakStatus
    std::size_t entry = 0;      // the offending entry's index, for the entry statuses
    std::int32_t offset = 0;    // the directory's or the entry's stated offset and length
    std::int32_t length = 0;
    bool ok() const { return status == PakStatus::ok; }
};

// Reads the header and the directory. Every entry must lie in the file whole (an archive with
// one entry outside is refused as damaged: it is what a cut-off download looks like); entries
// may overlap each other, the header or the directory, which harms no reader. Empty names and
// duplicate names are kept, as the game keeps them. `out` is complete only when ok() holds.
PakResult readPakDirectory(std::span<const std::uint8_t> bytes, PakDirectory& out);
// The same from a stream of `fileSize` bytes (the caller knows it: stat, or a seek to the end);
// reads only the header and the directory.
PakResult readPakDirectory(std::FILE* f, std::uint64_t fileSize, PakDirectory& out);

// Member names compared the way users write them: '\' read as '/', runs of separators as one,
// leading and trailing separators and "." parts dropped ("./maps//e1m1.bsp" and "maps\e1m1.bsp"
// are one name). Nothing more: ".." stays an ordinary part, since no member lies above the root.
std::string normalizedMemberName(std::string_view name);

enum class PakLookupStatus { found, notFound, ambiguous };

struct PakLookup {
    PakLookupStatus status = PakLookupStatus::notFound;
    std::size_t index = 0;              // the entry found
    bool exactCase = true;              // false: found only when case was ignored
    // ambiguous: the entries that match ignoring case (none matching exactly), in order;
    // notFound: up to kPakCloseNameLimit entries, in directory order, that have the asked
    // name's last part or lie in a folder of the asked name, or are within two edits of it,
    // case ignored throughout; a name stored twice is offered once.
    std::vector<std::size_t> candidates;
};
constexpr std::size_t kPakCloseNameLimit = 8;

// Finds `name` among the entries: an exact match of the normalised names first (the first
// one when several: the game reads the first of duplicate names too), else a match with ASCII
// case ignored, since Windows users type any case. Two or more entries that match only with
// case ignored are ambiguous rather than a guess. An empty name matches nothing.
PakLookup findPakMember(const PakDirectory& directory, std::string_view name);

enum class MemberStatus { ok, tooLarge, readError, outOfMemory };

// One entry's bytes into `out`. tooLarge when the entry holds more than `limit` bytes (nothing
// is read); readError when the stream gives fewer bytes than the directory promised (the file
// changed after its directory was read). The entry must come from a directory read of the
// same archive.
MemberStatus readPakMember(std::FILE* f, const PakEntry& entry, std::uint64_t limit, std::vector<std::uint8_t>& out);
MemberStatus readPakMember(std::span<const std::uint8_t> archive, const PakEntry& entry, std::uint64_t limit,
                           std::vector<std::uint8_t>& out);

// The maps an archive holds: entries whose name ends in ".bsp" (any case), in directory order,
// without the later copies of a duplicate name that lookup would never reach.
struct PakMapEntry {
    std::size_t index;
    std::string name;      // as stored
    std::uint32_t length;
};
std::vector<PakMapEntry> listPakMaps(const PakDirectory& directory);
