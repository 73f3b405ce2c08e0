// readInputFile and splitArchivePath on a scratch folder: plain files, members reached through
// an archive in a path written with either separator and any case, and each reason a path
// yields no bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/input/input_file.h"
#include "engine/map/map_load.h"
#include "kit/input_messages.h"
#include "pak_image.h"

namespace {

namespace fs = std::filesystem;

// Turns the expected text into the type of InputFile::bytes, so that the two compare directly.
std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// root/plain.bsp, root/id1/PAK0.PAK (maps/e1m1.bsp "first map", maps/E1M2.BSP "second",
// maps/amb.bsp and maps/AMB.bsp), root/bad.pak (its directory past the end),
// root/dir.pak/ a folder holding inner.pak (maps/x.bsp "x") and plain.bsp.
class InputFileTest : public ::testing::Test {
protected:
    // Builds the tree anew for each test. A failed ASSERT here skips the test's body, while
    // TearDown still runs and removes what was made.
    void SetUp() override {
        // The test's name is part of the folder's name, which keeps the tests of this fixture out
        // of each other's files.
        root_ = fs::temp_directory_path() /
                ("tarvelon-input-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped before TearDown may have left its folder behind, and old files in
        // it could change what a path finds.
        fs::remove_all(root_);
        fs::create_directories(root_ / "id1");
        // A folder with an archive's extension, so that the tests can tell whether a path is split
        // by name alone or by what is on the disk.
        fs::create_directories(root_ / "dir.pak");
        write(root_ / "plain.bsp", "plain bytes");
        write(root_ / "dir.pak" / "plain.bsp", "in a folder");
        // amb.bsp and AMB.bsp differ only in case. That pair lets the tests below tell an exact
        // match from one that ignores case.
        ASSERT_TRUE(PakImage()
                        .member("maps/e1m1.bsp", "first map")
                        .member("maps/E1M2.BSP", "second")
                        .member("maps/amb.bsp", "a")
                        .member("maps/AMB.bsp", "b")
                        .finish()
                        .writeTo((root_ / "id1" / "PAK0.PAK").string()));
        ASSERT_TRUE(PakImage().member("maps/x.bsp", "x").finish().writeTo((root_ / "dir.pak" / "inner.pak").string()));
        // The header is replaced after finish and now claims a 64-byte directory at offset
        // 1048576, far past the end of this small file.
        ASSERT_TRUE(PakImage().member("maps/x.bsp", "x").finish().header(1 << 20, 64).writeTo((root_ / "bad.pak").string()));
    }
    void TearDown() override { fs::remove_all(root_); }

    // Binary mode keeps the byte counts the limits rely on. The temporary stream closes at the end
    // of the statement, so the file is complete before anything reads it.
    static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    // Joins with '/' on every platform. The rows that test backslashes put them in the relative
    // part.
    std::string at(const std::string& relative) const { return root_.string() + "/" + relative; }

    fs::path root_;
};

TEST_F(InputFileTest, ReadsPlainFilesAndArchiveMembers) {
    struct Case {
        std::string path;
        std::string bytes;
        bool throughArchive;
        std::string member;  // as stored
        bool caseDiffers;
    };
    // A member is looked up by its exact name first and then without regard to case.
    // "maps/E1M1.bsp" finds "maps/e1m1.bsp" and sets caseDiffers, while "maps/AMB.bsp" has an
    // exact match and so is not ambiguous. Doubled separators and "." parts in the member are
    // ignored.
    const Case cases[] = {
        {at("plain.bsp"), "plain bytes", false, "", false},
        {at("dir.pak/plain.bsp"), "in a folder", false, "", false},  // a folder named .pak is a folder
        {at("id1/PAK0.PAK/maps/e1m1.bsp"), "first map", true, "maps/e1m1.bsp", false},
        {at("id1/PAK0.PAK/maps/E1M1.bsp"), "first map", true, "maps/e1m1.bsp", true},
        {at("id1\\PAK0.PAK\\maps\\e1m1.bsp"), "first map", true, "maps/e1m1.bsp", false},
        {at("id1/PAK0.PAK//./maps/e1m2.bsp"), "second", true, "maps/E1M2.BSP", true},
        {at("id1/PAK0.PAK/maps/AMB.bsp"), "b", true, "maps/AMB.bsp", false},
        {at("dir.pak/inner.pak/maps/x.bsp"), "x", true, "maps/x.bsp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFile in = readInputFile(c.path);
        EXPECT_EQ(int(in.status), int(InputStatus::ok));
        EXPECT_EQ(in.bytes, text(c.bytes));
        EXPECT_EQ(in.path.throughArchive, c.throughArchive);
        // The name as stored in the archive, not as typed, and empty for a plain file.
        EXPECT_EQ(in.memberName, c.member);
        EXPECT_EQ(in.memberCaseDiffers, c.caseDiffers);
    }
}

TEST_F(InputFileTest, SplitsAtTheFirstArchiveThatIsAFile) {
    ArchivePath s = splitArchivePath(at("id1/PAK0.PAK/maps/e1m1.bsp"));
    EXPECT_TRUE(s.throughArchive);
    EXPECT_EQ(s.archive, at("id1/PAK0.PAK"));
    EXPECT_EQ(s.member, "maps/e1m1.bsp");

    // Only the archive part is rewritten to a form the system can open. The member keeps its
    // backslashes as typed, and matching it to a stored name is left to the later lookup.
    s = splitArchivePath(at("id1\\PAK0.PAK\\maps\\e1m1.bsp"));
    EXPECT_TRUE(s.throughArchive);
    EXPECT_EQ(s.archive, at("id1/PAK0.PAK"));  // found with '/' where '\' is no separator
    EXPECT_EQ(s.member, "maps\\e1m1.bsp");

    // dir.pak is passed over because it is a folder, so the split falls at the next archive name
    // that is a file.
    s = splitArchivePath(at("dir.pak/inner.pak/maps/x.bsp"));
    EXPECT_EQ(s.archive, at("dir.pak/inner.pak"));
    EXPECT_EQ(s.member, "maps/x.bsp");

    // None of these may split: an archive with nothing after it, a plain file, a folder, a path
    // that does not exist, a file without an archive's name that has more path after it, and the
    // empty path.
    for (const std::string& plain : {at("id1/PAK0.PAK"), at("plain.bsp"), at("id1"), at("nothing/here.bsp"),
                                     at("plain.bsp/maps/e1m1.bsp"), std::string()}) {
        SCOPED_TRACE(plain);
        EXPECT_FALSE(splitArchivePath(plain).throughArchive);
    }
}

TEST_F(InputFileTest, SaysWhyAPathGivesNoBytes) {
    struct Case {
        std::string path;
        std::uint64_t limit;
        InputStatus status;
        std::uint64_t size;
        std::vector<std::string> candidates;
    };
    // A limit one below the length is already too small: 10 for the 11 bytes of plain.bsp, 8 for
    // the 9 bytes of the member. A missing member brings up similar stored names, so e1m3 suggests
    // e1m1 and E1M2 but start suggests nothing. "Amb" has no exact match and two that differ in
    // case, so neither is chosen and both are listed.
    const Case cases[] = {
        {at("missing.bsp"), 100, InputStatus::noSuchFile, 0, {}},
        {at("plain.bsp/e1m1.bsp"), 100, InputStatus::noSuchFile, 0, {}},
        {at("id1/pak1.pak/maps/e1m1.bsp"), 100, InputStatus::noSuchFile, 0, {}},
        {"", 100, InputStatus::noSuchFile, 0, {}},
        {at("id1"), 100, InputStatus::isDirectory, 0, {}},
        {at("dir.pak"), 100, InputStatus::isDirectory, 0, {}},
        {at("plain.bsp"), 10, InputStatus::tooLarge, 11, {}},
        {at("id1/PAK0.PAK/maps/e1m1.bsp"), 8, InputStatus::tooLarge, 9, {}},
        {at("id1/PAK0.PAK/maps/e1m3.bsp"), 100, InputStatus::noSuchMember, 0, {"maps/e1m1.bsp", "maps/E1M2.BSP"}},
        {at("id1/PAK0.PAK/maps/start.bsp"), 100, InputStatus::noSuchMember, 0, {}},
        {at("id1/PAK0.PAK/maps/Amb.bsp"), 100, InputStatus::ambiguousMember, 0, {"maps/amb.bsp", "maps/AMB.bsp"}},
        {at("bad.pak/maps/x.bsp"), 100, InputStatus::archiveDamaged, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFile in = readInputFile(c.path, c.limit);
        EXPECT_EQ(int(in.status), int(c.status));
        // Whatever the reason, a refused path must leave no partial bytes behind.
        EXPECT_TRUE(in.bytes.empty());
        // The size is checked only where the row gives one; for the other statuses this test makes
        // no demand on it.
        if (c.status == InputStatus::tooLarge) {
            EXPECT_EQ(in.size, c.size);
        }
        // Compared for every row, in order, so a status that has no names to offer must leave the
        // list empty.
        EXPECT_EQ(in.candidates, c.candidates);
    }
    // The archive reader's own finding must come through with the offset and length that SetUp
    // wrote into the header, so that a message can name them.
    const InputFile bad = readInputFile(at("bad.pak/maps/x.bsp"));
    EXPECT_EQ(int(bad.archiveProblem.status), int(PakStatus::directoryOutside));
    EXPECT_EQ(bad.archiveProblem.offset, 1 << 20);
    EXPECT_EQ(bad.archiveProblem.length, 64);
}

TEST_F(InputFileTest, ArchiveWithAnEmptyMemberNameIsTheArchiveItself) {
    // The same members in the same order as in SetUp, built in memory. If PAK0.PAK changes there,
    // this copy must change with it.
    const std::vector<std::uint8_t> whole = PakImage()
                                                .member("maps/e1m1.bsp", "first map")
                                                .member("maps/E1M2.BSP", "second")
                                                .member("maps/amb.bsp", "a")
                                                .member("maps/AMB.bsp", "b")
                                                .finish()
                                                .bytes();
    // A trailing separator or a lone "." leaves no member name, and the path then means the
    // archive's own bytes, as if it ended at PAK0.PAK.
    for (const std::string& path : {at("id1/PAK0.PAK"), at("id1/PAK0.PAK/"), at("id1/PAK0.PAK/./")}) {
        SCOPED_TRACE(path);
        const InputFile in = readInputFile(path);
        EXPECT_EQ(int(in.status), int(InputStatus::ok));
        EXPECT_EQ(in.bytes, whole);
    }
}

TEST_F(InputFileTest, ReadsAMemberOfExactlyTheLimit) {
    // The limit is inclusive: the member has 9 bytes and a limit of 9 admits it.
    const InputFile in = readInputFile(at("id1/PAK0.PAK/maps/e1m1.bsp"), 9);
    EXPECT_EQ(int(in.status), int(InputStatus::ok));
    EXPECT_EQ(in.bytes, text("first map"));
    // 11 is the exact length of plain.bsp. At the largest 64-bit value, adding one to the limit
    // would wrap to 0, so this row guards against arithmetic that would refuse every file.
    for (const std::uint64_t limit : {std::uint64_t(11), std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(limit);
        const InputFile plain = readInputFile(at("plain.bsp"), limit);
        EXPECT_EQ(int(plain.status), int(InputStatus::ok));
        EXPECT_EQ(plain.bytes, text("plain bytes"));
    }
}

// An open stream read whole: to its end within the limit, refused one byte past it, and a
// stream that fails to read says so with the system's reason.
TEST_F(InputFileTest, AnOpenStreamIsReadWholeWithinItsLimitOrSaysWhy) {
    struct Case {
        std::uint64_t limit, expected;
        InputStatus status;
        std::uint64_t size;
    };
    // A refused stream reports the limit plus one, not its full length: with a limit of 0 the size
    // is 1 although the file has 11 bytes. The expected size may be 0, exact or far too large
    // without changing the result.
    const Case cases[] = {
        {11, 0, InputStatus::ok, 11},       {11, 11, InputStatus::ok, 11},
        {11, 1u << 30, InputStatus::ok, 11},  // a stated size only sizes the first allocation
        {10, 0, InputStatus::tooLarge, 11}, {0, 0, InputStatus::tooLarge, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.expected));
        // Opened again for each row, so that every read starts at the first byte.
        const OwnedFile f(std::fopen(at("plain.bsp").c_str(), "rb"));
        ASSERT_TRUE(f);
        // The buffer starts with old content to show that a read replaces it instead of appending,
        // and that a refusal empties it.
        std::vector<std::uint8_t> bytes = text("left over");
        const StreamRead r = readWholeStream(f.get(), c.limit, bytes, c.expected);
        EXPECT_EQ(int(r.status), int(c.status));
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(bytes, c.status == InputStatus::ok ? text("plain bytes") : std::vector<std::uint8_t>());
    }
#if !defined(_WIN32)
    // A directory opens here, and its reads fail.
    const OwnedFile folder(std::fopen(at("id1").c_str(), "rb"));
    ASSERT_TRUE(folder);
    std::vector<std::uint8_t> bytes;
    // The limit of 100 plays no part here: the first read already fails, and the result must be a
    // read error, not an empty file.
    const StreamRead r = readWholeStream(folder.get(), 100, bytes);
    EXPECT_EQ(int(r.status), int(InputStatus::readError));
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_EQ(streamProblem(r), std::string("cannot read: ") + std::strerror(EISDIR));
#endif
}

// A map's read that fails keeps the reason, and each way a load fails is worded by its own
// reason: memory, a failed read and a size that cannot be had are not a table out of range.
TEST_F(InputFileTest, AMapReadThatFailsSaysWhy) {
    const OwnedFile f(std::fopen(at("plain.bsp").c_str(), "rb"));
    ASSERT_TRUE(f);
    const MapSource cut(f.get());
    char buffer[16];
    // The arguments are offset, buffer and length, so this takes all 11 bytes of the file.
    EXPECT_TRUE(cut.read(0, buffer, 11));
    EXPECT_FALSE(cut.read(4, buffer, 8));  // the file ends 1 byte short
    // Running into the end of the file is not a system error, so the read fails while the stored
    // error stays 0. mapLoadProblem relies on that difference below.
    EXPECT_EQ(cut.readError(), 0);
#if !defined(_WIN32)
    const OwnedFile folder(std::fopen(at("id1").c_str(), "rb"));
    ASSERT_TRUE(folder);
    const MapSource unreadable(folder.get());
    EXPECT_FALSE(unreadable.read(0, buffer, 4));
    // Here the system itself refused the read, and its error number must be kept after the failed
    // call.
    EXPECT_EQ(unreadable.readError(), EISDIR);
#endif
    struct Case {
        MapLoadFault fault;
        int error;
        std::string message;
    };
    // readFailed is worded in two ways. With an error number it gives the system's text; with 0 it
    // says that the file ended early, which is the case of the short read above.
    const Case cases[] = {
        {MapLoadFault::outOfMemory, 0, "cannot read: out of memory"},
        {MapLoadFault::readFailed, EIO, std::string("cannot read: ") + std::strerror(EIO)},
        {MapLoadFault::readFailed, 0,
         "cannot read: the file ends inside a table it had room for when it was opened (it changed while being read)"},
        {MapLoadFault::sizeUnknown, 0, "cannot read: the system does not say how long the file is"},
        {MapLoadFault::tableUnusable, 0,
         "cannot be read as a map (a table's length is out of range or it lies outside the file)"},
        {MapLoadFault::tooShort, 0, "cannot be read as a map: shorter than a map's header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(mapLoadProblem(c.fault, c.error), c.message);
    }
}

#if !defined(_WIN32)
// A stream without a size stops one byte past the limit instead of reading on.
TEST(InputFile, EndlessStreamIsTooLarge) {
    // This device never reports an end, so the read returns only because it stops by itself at
    // 100001 bytes, one past the limit. Without that stop the test would not finish.
    const InputFile in = readInputFile("/dev/zero", 100000);
    EXPECT_EQ(int(in.status), int(InputStatus::tooLarge));
    EXPECT_EQ(in.size, 100001u);
    EXPECT_TRUE(in.bytes.empty());
}
#endif

}  // namespace
