/*
 * Reads the directory of a PAK archive, finds a member by the name a user typed and copies its
 * bytes out, from a stream or from memory. Both readPakDirectory overloads meet in checkHeader and
 * parseDirectory, so one set of checks serves both. The directory must be read first: lookup and
 * listing return indices into its entries, and the stream form of readPakMember relies on the
 * offsets having been checked. Between calls nothing is kept but the stream's position, which each
 * read sets anew.
 */
#include "engine/input/pak_archive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "engine/map/extent.h"

namespace {

std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {  // caller checked at + 4 <= size
    std::uint32_t v = 0;
    // Little-endian whatever the host's byte order: 0C 00 00 00 gives 12, FF FF FF FF gives -1.
    // Shifting in unsigned keeps the top byte off a signed sign bit.
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(b[at + i]) << 8 * i;
    return std::int32_t(v);
}

PakResult failure(PakStatus status, std::int64_t value, std::int32_t offset = 0, std::int32_t length = 0,
                  std::size_t entry = 0) {
    PakResult r;
    r.status = status;
    r.value = value;
    r.offset = offset;
    r.length = length;
    r.entry = entry;
    return r;
}

// The header checks; on success `offset` and `length` are the directory's, inside the file and
// at most kPakEntryLimit entries long.
PakResult checkHeader(std::span<const std::uint8_t> header, std::uint64_t fileSize, std::int32_t& offset,
                      std::int32_t& length) {
    // Must come first, as the magic and both fields are read from these 12 bytes.
    if (header.size() < kPakHeaderSize) return failure(PakStatus::tooShort, std::int64_t(fileSize));
    if (std::memcmp(header.data(), "PACK", 4) != 0) return failure(PakStatus::notPak, 0);
    offset = i32At(header, 4);
    length = i32At(header, 8);
    if (offset < 0) return failure(PakStatus::directoryNegative, offset, offset, length);
    // Negatives are refused before the casts to unsigned below, where -1 would turn into an
    // enormous length.
    if (length < 0) return failure(PakStatus::directoryNegative, length, offset, length);
    if (!extentInside(offset, std::uint64_t(length), fileSize))
        return failure(PakStatus::directoryOutside, std::int64_t(fileSize), offset, length);
    // Whole entries only: a length of 130 counts as 2.
    const std::size_t count = std::size_t(length) / kPakEntrySize;
    if (count > kPakEntryLimit) return failure(PakStatus::tooManyEntries, std::int64_t(count), offset, length);
    return {};
}

// `directory` holds the whole directory: the header's length in bytes.
PakResult parseDirectory(std::span<const std::uint8_t> directory, std::uint64_t fileSize, PakDirectory& out) {
    const std::size_t count = directory.size() / kPakEntrySize;
    out.entries.clear();
    out.fileSize = fileSize;
    // The remainder is noted, not refused: 130 bytes give 2 entries and 2 ignored bytes.
    out.ignoredDirectoryBytes = std::uint32_t(directory.size() % kPakEntrySize);
    try {
        out.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::span<const std::uint8_t> e = directory.subspan(i * kPakEntrySize, kPakEntrySize);
            const auto* name = reinterpret_cast<const char*>(e.data());
            // The search stops at the name field's end, so an unterminated name cannot run on into
            // the position that follows it. A stored name thus has at most 55 characters.
            const void* nul = std::memchr(name, 0, kPakNameSize);
            if (!nul) return failure(PakStatus::nameUnterminated, 0, 0, 0, i);
            const std::int32_t pos = i32At(e, kPakNameSize), len = i32At(e, kPakNameSize + 4);
            // When both are negative, the position is the value reported.
            if (pos < 0 || len < 0) return failure(PakStatus::entryNegative, pos < 0 ? pos : len, pos, len, i);
            if (!extentInside(pos, std::uint64_t(len), fileSize))
                return failure(PakStatus::entryOutside, std::int64_t(fileSize), pos, len, i);
            out.entries.push_back({std::string(name, static_cast<const char*>(nul)), std::uint32_t(pos),
                                   std::uint32_t(len)});
        }
    } catch (const std::bad_alloc&) {
        out.entries.clear();
        return failure(PakStatus::outOfMemory, std::int64_t(count));
    }
    return {};
}

// Plain ASCII folding, independent of the locale; other bytes pass through unchanged.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Looks for '/' alone, so it expects a name already normalised.
std::string_view lastPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Edit distance ignoring case, but only whether it is at most 2: names are at most 55 bytes
// (stored) and the asked name is compared only when its length is within 2 of the entry's.
bool withinTwoEdits(std::string_view a, std::string_view b) {
    // Keeps every index into `row` in bounds, since the asked name can be of any length.
    if (a.size() > kPakNameSize || b.size() > kPakNameSize) return false;
    const std::size_t diff = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    // Each edit changes the length by at most one, so a larger difference already rules the pair
    // out.
    if (diff > 2) return false;
    std::size_t row[kPakNameSize + 1];
    // One row stands in for the whole table: row[j] is the cost of turning the part of `a` read so
    // far into the first j characters of `b`. With nothing read, that is j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (lowerAscii(a[i - 1]) != lowerAscii(b[j - 1]));
            // The cheapest of dropping a character of `a`, adding one of `b`, or changing one
            // (free when they match). For "ab" against "b" the row goes from 0 1 to 1 1 to 2 1, so
            // the distance is 1.
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()] <= 2;
}

}  // namespace

PakResult readPakDirectory(std::span<const std::uint8_t> bytes, PakDirectory& out) {
    std::int32_t offset = 0, length = 0;
    const PakResult header = checkHeader(bytes, bytes.size(), offset, length);
    if (!header.ok()) return header;
    // checkHeader has shown both numbers to be non-negative and inside the bytes, which the casts
    // and subspan need.
    return parseDirectory(bytes.subspan(std::size_t(offset), std::size_t(length)), bytes.size(), out);
}

PakResult readPakDirectory(std::FILE* f, std::uint64_t fileSize, PakDirectory& out) {
    std::uint8_t header[kPakHeaderSize];
    // A file under 12 bytes is not read at all: `got` stays 0 and checkHeader reports tooShort
    // with the real size. A long enough file that yields fewer bytes is a read error instead.
    const std::size_t got = fileSize < kPakHeaderSize ? 0
                            : std::fseek(f, 0, SEEK_SET) == 0 ? std::fread(header, 1, kPakHeaderSize, f)
                                                              : 0;
    if (fileSize >= kPakHeaderSize && got != kPakHeaderSize) return failure(PakStatus::readError, 0);
    std::int32_t offset = 0, length = 0;
    const PakResult checked = checkHeader(std::span(header, got), fileSize, offset, length);
    if (!checked.ok()) return checked;
    std::vector<std::uint8_t> directory;
    try {
        directory.resize(std::size_t(length));  // at most 4 MiB + 63 after checkHeader
    } catch (const std::bad_alloc&) {
        return failure(PakStatus::outOfMemory, length);
    }
    // An empty directory is valid and needs no read.
    if (length > 0 && (std::fseek(f, offset, SEEK_SET) != 0 ||
                       std::fread(directory.data(), 1, directory.size(), f) != directory.size()))
        return failure(PakStatus::readError, 0, offset, length);
    return parseDirectory(directory, fileSize, out);
}

std::string normalizedMemberName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t end = at;
        while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
        const std::string_view part = name.substr(at, end - at);
        // "./maps//e1m1.bsp" splits into ".", "maps", "" and "e1m1.bsp"; the first and third are
        // dropped, leaving "maps/e1m1.bsp".
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        // Steps over the separator; after the last part this lands past the end, which stops the
        // loop.
        at = end + 1;
    }
    return out;
}

PakLookup findPakMember(const PakDirectory& directory, std::string_view name) {
    PakLookup result;
    const std::string asked = normalizedMemberName(name);
    // Also keeps an entry whose own name normalises to nothing from being matched.
    if (asked.empty()) return result;
    // Runs parallel to the entries, so an index here is an entry index. It must not change once
    // `seen` holds views into its strings.
    std::vector<std::string> stored;
    stored.reserve(directory.entries.size());
    for (const PakEntry& e : directory.entries) stored.push_back(normalizedMemberName(e.name));

    // The exact pass covers the whole directory before case is ignored, so an earlier "MAPS/A.BSP"
    // cannot win over a later "maps/a.bsp" that was asked for.
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i] == asked) {
            result.status = PakLookupStatus::found;
            result.index = i;
            return result;
        }
    // Case ignored: the first entry of each distinct stored name, so that exact duplicates of
    // one name do not make it ambiguous.
    std::set<std::string_view> seen;
    // The insert comes last, so `seen` records matching names only.
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (equalIgnoringCase(stored[i], asked) && seen.insert(stored[i]).second) result.candidates.push_back(i);
    if (result.candidates.size() == 1) {
        result.status = PakLookupStatus::found;
        result.index = result.candidates[0];
        result.exactCase = false;
        // The index now carries the answer; candidates are for the other two outcomes.
        result.candidates.clear();
        return result;
    }
    if (result.candidates.size() > 1) {
        result.status = PakLookupStatus::ambiguous;
        return result;
    }
    const std::string_view askedLast = lastPart(asked);
    // The closing slash makes "maps" offer "maps/e1m1.bsp" but not "mapsold/e1m1.bsp".
    const std::string askedFolder = asked + '/';
    // Reached with no candidates and `seen` still empty, so both can be reused. The status stays
    // notFound whatever is gathered here.
    for (std::size_t i = 0; i < stored.size() && result.candidates.size() < kPakCloseNameLimit; ++i) {
        const std::string_view s = stored[i];
        const bool inFolder = s.size() > askedFolder.size() && equalIgnoringCase(s.substr(0, askedFolder.size()), askedFolder);
        if ((inFolder || equalIgnoringCase(lastPart(s), askedLast) || withinTwoEdits(s, asked)) && seen.insert(s).second)
            result.candidates.push_back(i);
    }
    return result;
}

MemberStatus readPakMember(std::FILE* f, const PakEntry& entry, std::uint64_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    // Refused before memory is taken for it.
    if (entry.length > limit) return MemberStatus::tooLarge;
    try {
        out.resize(entry.length);
    } catch (const std::bad_alloc&) {
        return MemberStatus::outOfMemory;
    }
    // The offset came through the directory check: below 2^31, so it fits a long everywhere.
    if (entry.length > 0 && (std::fseek(f, long(entry.offset), SEEK_SET) != 0 ||
                             std::fread(out.data(), 1, out.size(), f) != out.size())) {
        // A partial read is dropped, so the caller never sees half a member.
        out.clear();
        return MemberStatus::readError;
    }
    return MemberStatus::ok;
}

MemberStatus readPakMember(std::span<const std::uint8_t> archive, const PakEntry& entry, std::uint64_t limit,
                           std::vector<std::uint8_t>& out) {
    out.clear();
    if (entry.length > limit) return MemberStatus::tooLarge;
    // The offset is tested first so that the subtraction cannot wrap; adding offset and length is
    // avoided, as a 32-bit sum could.
    if (entry.offset > archive.size() || entry.length > archive.size() - entry.offset) return MemberStatus::readError;
    try {
        out.assign(archive.begin() + entry.offset, archive.begin() + entry.offset + entry.length);
    } catch (const std::bad_alloc&) {
        return MemberStatus::outOfMemory;
    }
    return MemberStatus::ok;
}

std::vector<PakMapEntry> listPakMaps(const PakDirectory& directory) {
    std::vector<PakMapEntry> maps;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const PakEntry& e = directory.entries[i];
        // The length test must precede size() - 4, which would wrap for shorter names.
        if (e.name.size() < 4 || !equalIgnoringCase(std::string_view(e.name).substr(e.name.size() - 4), ".bsp"))
            continue;
        // Compares normalised names with case kept, as the exact lookup does: "maps//a.bsp"
        // repeats "maps/a.bsp", while "MAPS/A.BSP" is listed on its own.
        if (!seen.insert(normalizedMemberName(e.name)).second) continue;
        // The index refers to the full directory, not to this list, so it can pick the entry to
        // read.
        maps.push_back({i, e.name, e.length});
    }
    return maps;
}
