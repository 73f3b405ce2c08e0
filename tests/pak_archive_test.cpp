// The PAK directory reader on archives built byte by byte: where every field lands, each way
// a hostile header or entry is refused (from memory and from a stream alike), member lookup
// by the names users type, member reads against their limit, and the map listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/input/pak_archive.h"
#include "pak_image.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Three members packed after the header: bytes 12-16, 17-19, 20-20; the directory at 21.
PakImage threeMembers() {
    return PakImage().member("maps/e1m1.bsp", "hello").member("gfx/palette.lmp", "abc").member("progs.dat", "z").finish();
}

// The caller closes the stream, which also deletes the temporary file. It is rewound because
// writing leaves the position at the end. A null return means that the file could not be created
// or filled.
std::FILE* streamOf(const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

// Both readers on the same bytes; they must agree on the result and, on success, the entries.
PakResult readBoth(const std::vector<std::uint8_t>& bytes, PakDirectory& out) {
    const PakResult fromBytes = readPakDirectory(bytes, out);
    std::FILE* f = streamOf(bytes);
    // ASSERT_NE can't be used in a function that returns a value, so the check is non-fatal and
    // the next line leaves by hand.
    EXPECT_NE(f, nullptr);
    if (!f) return fromBytes;
    PakDirectory streamed;
    const PakResult fromStream = readPakDirectory(f, bytes.size(), streamed);
    std::fclose(f);
    // Statuses are cast to int so that a mismatch prints as a number.
    EXPECT_EQ(int(fromStream.status), int(fromBytes.status));
    EXPECT_EQ(fromStream.value, fromBytes.value);
    EXPECT_EQ(fromStream.entry, fromBytes.entry);
    if (fromBytes.ok()) {
        EXPECT_EQ(streamed.entries.size(), out.entries.size());
        // Bounded by both sizes, because the size check above doesn't stop the test when they
        // differ.
        for (std::size_t i = 0; i < out.entries.size() && i < streamed.entries.size(); ++i) {
            EXPECT_EQ(streamed.entries[i].name, out.entries[i].name);
            EXPECT_EQ(streamed.entries[i].offset, out.entries[i].offset);
            EXPECT_EQ(streamed.entries[i].length, out.entries[i].length);
        }
    }
    return fromBytes;
}

TEST(PakDirectory, ReadsEveryEntryWhereTheBuilderPutIt) {
    const PakImage pak = threeMembers();
    // The header takes 12 bytes and the members 5 + 3 + 1, which puts the directory at 21; three
    // entries of 64 bytes bring the total to 213.
    ASSERT_EQ(pak.bytes().size(), 21u + 3 * 64);
    PakDirectory d;
    const PakResult r = readBoth(pak.bytes(), d);
    ASSERT_TRUE(r.ok()) << int(r.status);
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(d.entries[0].name, "maps/e1m1.bsp");
    EXPECT_EQ(d.entries[0].offset, 12u);
    EXPECT_EQ(d.entries[0].length, 5u);
    EXPECT_EQ(d.entries[1].name, "gfx/palette.lmp");
    EXPECT_EQ(d.entries[1].offset, 17u);
    EXPECT_EQ(d.entries[1].length, 3u);
    EXPECT_EQ(d.entries[2].name, "progs.dat");
    EXPECT_EQ(d.entries[2].offset, 20u);
    EXPECT_EQ(d.entries[2].length, 1u);
    EXPECT_EQ(d.fileSize, 21u + 192);
    EXPECT_EQ(d.ignoredDirectoryBytes, 0u);
}

TEST(PakDirectory, RefusesHostileHeadersAndEntries) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        PakStatus status;
        std::int64_t value;
        std::size_t entry;
    };
    const std::size_t size = threeMembers().bytes().size();  // 213
    // Each call starts from a new valid archive and applies one change, so a refusal can come only
    // from that change.
    auto broken = [](auto change) {
        PakImage p = threeMembers();
        change(p);
        return p.bytes();
    };
    // Fills the whole 56-byte name field, leaving no room for a terminator.
    const std::vector<std::uint8_t> noNul(56, 'x');
    // What value holds depends on the status: the byte count for a file that is too short, the
    // offending number for a negative field, and the file size for a range that leaves the file.
    // The entry index is 0 for header faults. Sums must be formed in more than 32 bits: kMax +
    // kMax would wrap to -2 and seem to fit. The closest misses end at 214 in a file of 213 bytes,
    // as 21 + 193 and 20 + 194 do. A start past the end is refused even with length 0.
    const Case cases[] = {
        {"empty file", {}, PakStatus::tooShort, 0, 0},
        {"header cut at 11 bytes", broken([](PakImage& p) { p.truncate(11); }), PakStatus::tooShort, 11, 0},
        {"another magic", broken([](PakImage& p) { p.putBytes(0, text("PACk")); }), PakStatus::notPak, 0, 0},
        {"a WAD2 file", text(std::string("WAD2\0\0\0\0\0\0\0\0", 12)), PakStatus::notPak, 0, 0},
        {"directory offset negative", broken([](PakImage& p) { p.header(-64, 192); }), PakStatus::directoryNegative, -64, 0},
        {"directory length negative", broken([](PakImage& p) { p.header(21, -64); }), PakStatus::directoryNegative, -64, 0},
        {"directory past the end", broken([](PakImage& p) { p.header(1 << 30, 64); }), PakStatus::directoryOutside,
         std::int64_t(size), 0},
        {"directory one byte too long", broken([](PakImage& p) { p.header(21, 193); }), PakStatus::directoryOutside,
         std::int64_t(size), 0},
        {"directory offset and length that wrap", broken([](PakImage& p) { p.header(kMax, kMax); }),
         PakStatus::directoryOutside, std::int64_t(size), 0},
        {"huge count in a small file", broken([](PakImage& p) { p.header(21, kMax - 63); }),
         PakStatus::directoryOutside, std::int64_t(size), 0},
        {"name without NUL", broken([&](PakImage& p) { p.putBytes(p.entryAt(1), noNul); }),
         PakStatus::nameUnterminated, 0, 1},
        {"negative filepos", broken([](PakImage& p) { p.entry(2, -1, 1); }), PakStatus::entryNegative, -1, 2},
        {"negative filelen", broken([](PakImage& p) { p.entry(0, 12, -5); }), PakStatus::entryNegative, -5, 0},
        {"entry starting past the end", broken([&](PakImage& p) { p.entry(1, std::int32_t(size) + 1, 0); }),
         PakStatus::entryOutside, std::int64_t(size), 1},
        {"entry ending one byte past the end", broken([&](PakImage& p) { p.entry(2, 20, std::int32_t(size) - 19); }),
         PakStatus::entryOutside, std::int64_t(size), 2},
        {"entry whose end wraps", broken([](PakImage& p) { p.entry(0, 12, kMax); }), PakStatus::entryOutside,
         std::int64_t(size), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PakDirectory d;
        const PakResult r = readBoth(c.bytes, d);
        EXPECT_EQ(int(r.status), int(c.status));
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.entry, c.entry);
    }
}

// All three entries end exactly at the file size: 0 + 213, 212 + 1 and 213 + 0. The end bound is
// therefore inclusive, and an entry may overlap others or the directory itself.
TEST(PakDirectory, AcceptsEntriesAtTheEdgesOfTheFile) {
    PakImage p = threeMembers();
    const std::int32_t size = std::int32_t(p.bytes().size());
    p.entry(0, 0, size);       // the whole archive, header and directory included
    p.entry(1, size - 1, 1);   // the last byte
    p.entry(2, size, 0);       // empty, at the very end
    PakDirectory d;
    ASSERT_TRUE(readBoth(p.bytes(), d).ok());
    EXPECT_EQ(d.entries[0].length, std::uint32_t(size));
    EXPECT_EQ(d.entries[1].offset, std::uint32_t(size - 1));
    EXPECT_EQ(d.entries[2].offset, std::uint32_t(size));
}

TEST(PakDirectory, EmptyAndRaggedDirectories) {
    PakDirectory d;
    const PakImage empty = PakImage().finish();  // 12 bytes: the directory at 12, length 0
    ASSERT_TRUE(readBoth(empty.bytes(), d).ok());
    EXPECT_TRUE(d.entries.empty());
    EXPECT_EQ(int(findPakMember(d, "maps/e1m1.bsp").status), int(PakLookupStatus::notFound));
    EXPECT_TRUE(listPakMaps(d).empty());

    // 2 entries and 10 bytes more: read as the game reads it, the 10 bytes reported.
    PakImage ragged = threeMembers();
    // 138 bytes from 21 end at 159, well inside the file, so only the odd length is being tried.
    // 138 / 64 gives 2 entries and leaves 10 bytes.
    ragged.header(21, 2 * 64 + 10);
    ASSERT_TRUE(readBoth(ragged.bytes(), d).ok());
    EXPECT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.ignoredDirectoryBytes, 10u);

    // Shorter than one entry: no entries at all.
    ragged.header(21, 63);
    ASSERT_TRUE(readBoth(ragged.bytes(), d).ok());
    EXPECT_TRUE(d.entries.empty());
    EXPECT_EQ(d.ignoredDirectoryBytes, 63u);
}

TEST(PakDirectory, EntryLimitIs65536) {
    PakImage p;
    // One entry over the limit, all of them empty so that the archive stays small apart from its
    // directory.
    for (int i = 0; i < 65537; ++i) p.member("m" + std::to_string(i), std::vector<std::uint8_t>{});
    p.finish();
    PakDirectory d;
    PakResult r = readBoth(p.bytes(), d);
    EXPECT_EQ(int(r.status), int(PakStatus::tooManyEntries));
    // The value reports the count that was asked for, not the limit.
    EXPECT_EQ(r.value, 65537);

    // Only the header changes, so the directory is cut to 65536 entries while the last one's 64
    // bytes stay in the file unread. The last entry listed is then m65535, counting from 0.
    p.header(std::int32_t(p.directoryOffset()), 65536 * 64);
    r = readBoth(p.bytes(), d);
    ASSERT_TRUE(r.ok()) << int(r.status);
    EXPECT_EQ(d.entries.size(), 65536u);
    EXPECT_EQ(d.entries.back().name, "m65535");
}

TEST(PakDirectory, NameStopsAtItsNulAndIgnoresWhatFollows) {
    PakImage p = PakImage().member("maps/start.bsp", "x").finish();
    std::vector<std::uint8_t> name = text("maps/start.bsp");
    name.push_back(0);
    name.resize(56, 'g');  // garbage after the NUL, as some tools leave it
    p.putBytes(p.entryAt(0), name);
    PakDirectory d;
    ASSERT_TRUE(readBoth(p.bytes(), d).ok());
    EXPECT_EQ(d.entries[0].name, "maps/start.bsp");

    // The NUL sits in the last byte of the field, one step from the unterminated name refused
    // above.
    name.assign(56, 'n');
    name[55] = 0;  // 55 bytes of name: the longest there is
    p.putBytes(p.entryAt(0), name);
    ASSERT_TRUE(readBoth(p.bytes(), d).ok());
    EXPECT_EQ(d.entries[0].name, std::string(55, 'n'));
}

TEST(PakNames, NormalisesSeparatorsAndDotParts) {
    // Backslashes become slashes, and empty or single-dot parts drop out, including at either end.
    // A ".." part stays, since nothing is resolved, and letter case is kept because the lookup
    // needs it to prefer an exact match. "...bsp" shows that a part is dropped only when it is
    // exactly one dot.
    const std::pair<const char*, const char*> cases[] = {
        {"maps/e1m1.bsp", "maps/e1m1.bsp"},   {"./maps/e1m1.bsp", "maps/e1m1.bsp"},
        {"maps\\e1m1.bsp", "maps/e1m1.bsp"},  {".\\maps\\e1m1.bsp", "maps/e1m1.bsp"},
        {"//maps//e1m1.bsp/", "maps/e1m1.bsp"}, {"maps/./e1m1.bsp", "maps/e1m1.bsp"},
        {"../e1m1.bsp", "../e1m1.bsp"},        {"MAPS/E1M1.BSP", "MAPS/E1M1.BSP"},
        {"./", ""},                            {"", ""},
        {"...bsp", "...bsp"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizedMemberName(in), out) << in;
}

// Entries: 0 maps/e1m1.bsp, 1 ./maps/e1m2.bsp, 2 MAPS/E1M3.BSP, 3 maps\e1m4.bsp, 4 maps/dup.bsp,
// 5 maps/dup.bsp, 6 maps/Amb.bsp, 7 maps/AMB.bsp, 8 MAPS/twice.bsp, 9 MAPS/twice.bsp, 10 gfx/x.lmp.
PakDirectory lookupDirectory() {
    // The order of the names matters: the lookup table below refers to entries by their index
    // here.
    PakImage p;
    for (const char* name : {"maps/e1m1.bsp", "./maps/e1m2.bsp", "MAPS/E1M3.BSP", "maps\\e1m4.bsp", "maps/dup.bsp",
                             "maps/dup.bsp", "maps/Amb.bsp", "maps/AMB.bsp", "MAPS/twice.bsp", "MAPS/twice.bsp", "gfx/x.lmp"})
        p.member(name, "m");
    p.finish();
    PakDirectory d;
    // Non-fatal because this function returns a value; a failed read would show up here as well as
    // in the lookups.
    EXPECT_TRUE(readPakDirectory(p.bytes(), d).ok());
    return d;
}

TEST(PakLookup, ExactFirstThenCaseIgnored) {
    const PakDirectory d = lookupDirectory();
    struct Case {
        const char* asked;
        PakLookupStatus status;
        std::size_t index;
        bool exactCase;
        std::vector<std::size_t> candidates;
    };
    using S = PakLookupStatus;
    // Both the asked and the stored names are normalised before they are compared. An exact match
    // wins, then one that ignores case. "maps/amb.bsp" matches Amb and AMB, two different
    // spellings, so neither is picked and both are offered. "maps/twice.bsp" also matches two
    // entries, but they share one spelling, so the first is taken. When nothing matches,
    // candidates lists suggestions: names a small edit away, with the same last part, or inside a
    // folder of that name.
    const Case cases[] = {
        {"maps/e1m1.bsp", S::found, 0, true, {}},
        {"maps\\e1m1.bsp", S::found, 0, true, {}},
        {"./maps/e1m1.bsp", S::found, 0, true, {}},
        {"maps/e1m2.bsp", S::found, 1, true, {}},        // stored with "./"
        {"maps/e1m3.bsp", S::found, 2, false, {}},       // stored upper case
        {"MAPS/E1M3.BSP", S::found, 2, true, {}},
        {"maps/e1m4.bsp", S::found, 3, true, {}},        // stored with '\'
        {"Maps/E1M1.bsp", S::found, 0, false, {}},
        {"maps/dup.bsp", S::found, 4, true, {}},         // the first of two, as the game reads
        {"maps/DUP.bsp", S::found, 4, false, {}},
        {"maps/Amb.bsp", S::found, 6, true, {}},         // exact wins over the case-blind pair
        {"maps/AMB.bsp", S::found, 7, true, {}},
        {"maps/amb.bsp", S::ambiguous, 0, true, {6, 7}},
        {"maps/twice.bsp", S::found, 8, false, {}},      // one name twice is no ambiguity
        {"", S::notFound, 0, true, {}},
        {"./", S::notFound, 0, true, {}},
        {"maps/e1m9.bsp", S::notFound, 0, true, {0, 1, 2, 3}},  // one edit from each
        {"e1m1.bsp", S::notFound, 0, true, {0}},                 // the same last part
        {"gfx", S::notFound, 0, true, {10}},                     // a folder
        {"sound/x.wav", S::notFound, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const PakLookup l = findPakMember(d, c.asked);
        EXPECT_EQ(int(l.status), int(c.status));
        // For the other statuses the table's index and exactCase are only filler and are not
        // compared.
        if (c.status == S::found) {
            EXPECT_EQ(l.index, c.index);
            EXPECT_EQ(l.exactCase, c.exactCase);
        }
        // Checked in every case, so a successful lookup must leave the list empty.
        EXPECT_EQ(l.candidates, c.candidates);
    }
}

TEST(PakLookup, CloseNamesStopAtTheirLimit) {
    PakImage p;
    // Halving i gives entries 0 and 1 the name m0, 2 and 3 the name m1, and so on: ten names over
    // twenty entries.
    for (int i = 0; i < 20; ++i) p.member("maps/m" + std::to_string(i / 2) + ".bsp", "m");  // each name twice
    p.finish();
    PakDirectory d;
    ASSERT_TRUE(readPakDirectory(p.bytes(), d).ok());
    const PakLookup l = findPakMember(d, "maps/mx.bsp");
    EXPECT_EQ(int(l.status), int(PakLookupStatus::notFound));
    // All ten names are one letter away from the one asked for. Each is suggested once, by its
    // first index, and the list stops at eight, so 16 and 18 are left out.
    EXPECT_EQ(l.candidates, (std::vector<std::size_t>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST(PakMember, ReadsItsBytesWithinTheLimit) {
    const PakImage pak = threeMembers();
    PakDirectory d;
    ASSERT_TRUE(readPakDirectory(pak.bytes(), d).ok());
    std::FILE* f = streamOf(pak.bytes());
    ASSERT_NE(f, nullptr);
    struct Case {
        std::size_t entry;
        std::uint64_t limit;
        MemberStatus status;
        std::string bytes;
    };
    // The limit is inclusive: 5 bytes pass a limit of 5 and fail a limit of 4.
    const Case cases[] = {
        {0, 5, MemberStatus::ok, "hello"},  {0, 4, MemberStatus::tooLarge, ""},
        {1, 1000, MemberStatus::ok, "abc"}, {2, 1, MemberStatus::ok, "z"},
        {2, 0, MemberStatus::tooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(d.entries[c.entry].name + " limit " + std::to_string(c.limit));
        // Both buffers start with old content, so the comparison below proves that a read replaces
        // it and that a refusal clears it.
        std::vector<std::uint8_t> fromStream{1, 2}, fromBytes{1, 2};
        EXPECT_EQ(int(readPakMember(f, d.entries[c.entry], c.limit, fromStream)), int(c.status));
        EXPECT_EQ(int(readPakMember(pak.bytes(), d.entries[c.entry], c.limit, fromBytes)), int(c.status));
        EXPECT_EQ(fromStream, text(c.bytes));
        EXPECT_EQ(fromBytes, text(c.bytes));
    }
    std::fclose(f);
}

TEST(PakMember, ArchiveCutAfterItsDirectoryWasReadIsAReadError) {
    const PakImage pak = threeMembers();
    PakDirectory d;
    ASSERT_TRUE(readPakDirectory(pak.bytes(), d).ok());
    // Entry 0 covers bytes 12 to 16, so a cut at 15 leaves three of its five bytes. Entry 1 starts
    // at 17, beyond what remains.
    const std::vector<std::uint8_t> cut(pak.bytes().begin(), pak.bytes().begin() + 15);
    std::FILE* f = streamOf(cut);
    ASSERT_NE(f, nullptr);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(int(readPakMember(f, d.entries[0], 100, out)), int(MemberStatus::readError));
    // The three bytes that could still be read must not be passed on as if they were the member.
    EXPECT_TRUE(out.empty());
    std::fclose(f);
    EXPECT_EQ(int(readPakMember(cut, d.entries[0], 100, out)), int(MemberStatus::readError));
    // Here the offset itself lies past the end, so the reader must compare it with the size before
    // subtracting, or the unsigned remainder would wrap.
    EXPECT_EQ(int(readPakMember(cut, d.entries[1], 100, out)), int(MemberStatus::readError));
}

TEST(PakMaps, ListsBspEntriesOnceEachWithTheirSizes) {
    PakImage p;
    // An entry counts when its name ends in .bsp in either case, so "maps/b.bsp.txt" is out and a
    // bare ".bsp" is in. Duplicates are found on the normalised name with its case kept:
    // "./maps/start.bsp" repeats entry 0 and is dropped, while E1M1.BSP and e1m1.bsp both stay.
    p.member("maps/start.bsp", std::vector<std::uint8_t>(7, 0))
        .member("maps/E1M1.BSP", std::vector<std::uint8_t>(3, 0))
        .member("progs.dat", "x")
        .member("./maps/start.bsp", std::vector<std::uint8_t>(9, 0))  // shadowed by entry 0
        .member("maps/e1m1.bsp", std::vector<std::uint8_t>(4, 0))     // another name: reachable
        .member("maps/b.bsp.txt", "x")
        .member(".bsp", "")
        .finish();
    PakDirectory d;
    ASSERT_TRUE(readPakDirectory(p.bytes(), d).ok());
    const std::vector<PakMapEntry> maps = listPakMaps(d);
    ASSERT_EQ(maps.size(), 4u);
    // The index refers to the archive's directory, not to this list, so it jumps from 1 to 4 and
    // then to 6 over the skipped entries.
    EXPECT_EQ(maps[0].index, 0u);
    EXPECT_EQ(maps[0].name, "maps/start.bsp");
    // The size is 7 and not 9, which shows that the first of the two start maps is the one listed,
    // matching what a lookup of that name finds.
    EXPECT_EQ(maps[0].length, 7u);
    EXPECT_EQ(maps[1].index, 1u);
    EXPECT_EQ(maps[1].name, "maps/E1M1.BSP");
    EXPECT_EQ(maps[1].length, 3u);
    EXPECT_EQ(maps[2].index, 4u);
    EXPECT_EQ(maps[2].length, 4u);
    EXPECT_EQ(maps[3].index, 6u);
    EXPECT_EQ(maps[3].name, ".bsp");
}

}  // namespace
