// libFuzzer target: the input is a PAK archive. The directory is read from memory and from a
// stream, which must agree; whatever is accepted must hold only entries inside the input with
// NUL-free names, every entry's name must find an entry of that name, its upper-case form
// must find one or be ambiguous, and every member read from either source must be the same
// slice of the input. The input's last bytes are also looked up as a name, and the map
// listing must name only .bsp entries, each name once. identifyFile names the input too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdio.h>

#include "engine/input/file_kind.h"
#include "engine/input/pak_archive.h"

namespace {

constexpr std::size_t kCheckedEntries = 256;  // entries looked up and read per input

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "pak_fuzz: %s\n", what.c_str());
    std::abort();
}

// The bytes as a read stream, in memory; a tmpfile for the empty input fmemopen refuses.
std::FILE* streamOf(const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) return ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    return std::tmpfile();
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

void checkLookup(const PakDirectory& d, const std::string& asked) {
    const PakLookup l = findPakMember(d, asked);
    const std::string want = normalizedMemberName(asked);
    if (l.status == PakLookupStatus::found) {
        require(l.index < d.entries.size(), "lookup index past the directory");
        const std::string got = normalizedMemberName(d.entries[l.index].name);
        require(l.exactCase ? got == want : sameIgnoringCase(got, want), "lookup found another name");
        if (l.exactCase)  // the first of equal names
            for (std::size_t k = 0; k < l.index; ++k)
                require(normalizedMemberName(d.entries[k].name) != want, "lookup skipped an earlier equal name");
        require(l.candidates.empty(), "a found lookup offers candidates");
    } else if (l.status == PakLookupStatus::ambiguous) {
        require(l.candidates.size() >= 2, "ambiguous with fewer than two names");
        for (std::size_t k : l.candidates) {
            require(k < d.entries.size(), "candidate past the directory");
            const std::string got = normalizedMemberName(d.entries[k].name);
            require(sameIgnoringCase(got, want) && got != want, "ambiguous candidate that does not match");
        }
    } else {
        require(l.candidates.size() <= kPakCloseNameLimit, "too many close names");
        for (std::size_t k : l.candidates) require(k < d.entries.size(), "close name past the directory");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);  // ends where the input ends, for ASan
    const FileKindResult kind = identifyFile(bytes);
    require(!kind.phrase.empty(), "no phrase for the file kind");

    PakDirectory d;
    const PakResult r = readPakDirectory(bytes, d);
    std::FILE* f = streamOf(bytes);
    require(f != nullptr, "no stream for the input");
    PakDirectory streamed;
    const PakResult rs = readPakDirectory(f, bytes.size(), streamed);
    require(r.status == rs.status && r.value == rs.value && r.entry == rs.entry, "the two readers disagree");
    if (!r.ok()) {
        std::fclose(f);
        return 0;
    }
    require(kind.kind == FileKind::pakArchive, "an archive not named a PAK archive");
    require(d.entries.size() == streamed.entries.size(), "the two readers read other entry counts");
    require(d.entries.size() <= kPakEntryLimit, "more entries than the limit");
    require(d.fileSize == size, "file size not kept");
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const PakEntry& e = d.entries[i];
        require(e.name.size() < kPakNameSize && e.name.find('\0') == std::string::npos, "name too long or with NUL");
        require(e.offset <= size && e.length <= size - e.offset, "entry outside the input");
        require(e.name == streamed.entries[i].name && e.offset == streamed.entries[i].offset &&
                    e.length == streamed.entries[i].length,
                "the two readers read another entry");
    }

    const std::size_t checked = std::min(d.entries.size(), kCheckedEntries);
    for (std::size_t i = 0; i < checked; ++i) {
        const PakEntry& e = d.entries[i];
        const PakLookup l = findPakMember(d, e.name);
        require(normalizedMemberName(e.name).empty() ? l.status == PakLookupStatus::notFound
                                                     : l.status == PakLookupStatus::found,
                "an entry's own name is not found");
        checkLookup(d, e.name);
        checkLookup(d, upper(e.name));
        const PakLookup u = findPakMember(d, upper(e.name));
        require(normalizedMemberName(e.name).empty() || u.status != PakLookupStatus::notFound,
                "the upper-case name finds nothing");

        // Limits on either side of the length, from the input's size.
        const std::uint64_t limit = size % 2 ? e.length : (e.length == 0 ? 0 : e.length - 1);
        std::vector<std::uint8_t> a, b;
        const MemberStatus sa = readPakMember(bytes, e, limit, a);
        const MemberStatus sb = readPakMember(f, e, limit, b);
        require(sa == sb, "member reads disagree");
        if (e.length > limit) {
            require(sa == MemberStatus::tooLarge && a.empty() && b.empty(), "a member past the limit was read");
        } else {
            require(sa == MemberStatus::ok, "a member inside the input was not read");
            require(a == b && std::equal(a.begin(), a.end(), bytes.begin() + std::ptrdiff_t(e.offset)),
                    "member bytes are not the input's slice");
        }
    }
    std::fclose(f);

    // The tail as a name: up to 60 bytes, to the first NUL.
    const std::size_t tailStart = size > 60 ? size - 60 : 0;
    std::string tail(bytes.begin() + std::ptrdiff_t(tailStart), bytes.end());
    tail = tail.substr(0, tail.find('\0'));
    checkLookup(d, tail);

    const std::vector<PakMapEntry> maps = listPakMaps(d);
    std::vector<std::string> seen;
    for (const PakMapEntry& m : maps) {
        require(m.index < d.entries.size() && d.entries[m.index].name == m.name &&
                    d.entries[m.index].length == m.length,
                "listed map is not its entry");
        require(m.name.size() >= 4 && sameIgnoringCase(m.name.substr(m.name.size() - 4), ".bsp"), "listed a non-map");
        seen.push_back(normalizedMemberName(m.name));
    }
    std::sort(seen.begin(), seen.end());
    require(std::adjacent_find(seen.begin(), seen.end()) == seen.end(), "a map name listed twice");
    return 0;
}
