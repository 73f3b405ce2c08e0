// BspFile::load on images built byte by byte: the version and header checks, the length
// limit, the extent of every table, the order the tables are read in, and where each
// record's fields land.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "bsp_image.h"
#include "cli/console.h"
#include "support/load_image.h"

namespace {

// The tables in the order load reads them, with their record sizes (1: raw bytes).
struct Table {
    int lump;
    std::int32_t recordSize;
    const char* name;
};
// Row order matters to ChecksTheTablesOneByOneInItsFixedOrder, which takes the rows before k as
// read and the rows after k as unreached. A record size of 1 for the textures lets length /
// recordSize give their byte count, the same unit countOf returns.
constexpr Table kTables[] = {{3, 12, "vertices"}, {12, 4, "edges"},     {13, 4, "surfEdges"},
                             {7, 20, "faces"},    {14, 64, "models"},   {6, 40, "texInfos"},
                             {2, 1, "textures"}};

// The count load stored for a table (the texture table's is its length in bytes).
std::int64_t countOf(int lump) {
    switch (lump) {
    case 3: return gBsp.vertexCount;
    case 12: return gBsp.edgeCount;
    case 13: return gBsp.surfEdgeCount;
    case 7: return gBsp.faceCount;
    case 14: return gBsp.modelCount;
    case 6: return gBsp.texInfoCount;
    case 2: return gBsp.textureDataLength();
    }
    // No expected count is negative, so a lump number outside the table fails its comparison
    // instead of passing as an empty table.
    return -1;
}

// Whether load got as far as allocating the table.
bool reached(int lump) {
    switch (lump) {
    case 3: return gBsp.vertices != nullptr;
    case 12: return gBsp.edges != nullptr;
    case 13: return gBsp.surfEdges != nullptr;
    case 7: return gBsp.faces != nullptr;
    case 14: return gBsp.models != nullptr;
    case 6: return gBsp.texInfos != nullptr;
    case 2: return gBsp.textureData != nullptr;
    }
    return false;
}

struct Captured {
    // 1 or 0 as load returned it, or -1 when there was no temporary file, which satisfies neither
    // expectation.
    int loaded;
    std::string console;
};
// load with the console sent to a temporary file, and what it printed there.
Captured loadCapturing(const std::vector<std::uint8_t>& bytes) {
    std::FILE* sink = std::tmpfile();
    if (!sink) {
        ADD_FAILURE() << "no temporary file for the console";
        return {-1, ""};
    }
    setConsole(sink);
    const int loaded = loadBytes(bytes);
    // The console must let go of the sink before it is closed below, or a later message would be
    // written through a dead stream pointer.
    setConsole(nullptr);
    std::string text;
    // The position stands after whatever was printed, and C wants a repositioning between writing
    // a stream and reading it.
    std::rewind(sink);
    // Kept as an int so that a byte of 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(sink)) != EOF;) text += char(c);
    std::fclose(sink);
    return {loaded, text};
}

std::vector<std::uint8_t> withVersion(std::int32_t version) {
    // The version is the first field of the header. The rest of the image stays sound, so a
    // refusal can only come from these four bytes.
    return BspImage::oneSquare().putI32(0, version).bytes();
}

TEST(BspLoad, RefusesEveryVersionButTwentyNineWithItsOwnLine) {
    // 28 and 30 catch a comparison that is off by one or open on one side, and -29 one that loses
    // the sign. 29 stored big-endian has the bytes 00 00 00 1D, and so catches a test of a single
    // byte found anywhere in the field.
    const std::int32_t refused[] = {28, 30, 0, -29, 0x1D000000 /* 29 stored big-endian */};
    for (std::int32_t v : refused) {
        SCOPED_TRACE(v);
        const Captured c = loadCapturing(withVersion(v));
        EXPECT_EQ(c.loaded, 0);
        EXPECT_EQ(c.console, "I only work with BSP version 0x1D files.\n");
    }
    const Captured ok = loadCapturing(withVersion(29));
    EXPECT_EQ(ok.loaded, 1);
    EXPECT_EQ(ok.console, "");
}

TEST(BspLoad, RefusesFilesShorterThanTheHeaderBeforeLookingAtTheVersion) {
    const std::vector<std::uint8_t> sound = withVersion(29), wrong = withVersion(28);
    // The header takes 124 bytes, so 123 is the longest size that must fail. Sizes 4, 64 and 123
    // hold the whole version field: if the version were tested first, the version 28 prefixes
    // would print the refusal line, and the empty console shows that they do not.
    for (std::size_t size : {0, 1, 4, 64, 123}) {
        for (const auto* whole : {&sound, &wrong}) {
            SCOPED_TRACE(std::to_string(size) + (whole == &sound ? " bytes of version 29" : " bytes of version 28"));
            const std::vector<std::uint8_t> prefix(whole->begin(), whole->begin() + std::ptrdiff_t(size));
            const Captured c = loadCapturing(prefix);
            EXPECT_EQ(c.loaded, 0);
            EXPECT_EQ(c.console, "");
        }
    }
}

TEST(BspLoad, AFileOfEmptyLumpsLoadsWithEveryCountZero) {
    const BspImage header;  // 124 bytes: version 29, every offset and length 0
    ASSERT_EQ(header.bytes().size(), 124u);
    ASSERT_EQ(loadBytes(header.bytes()), 1);
    EXPECT_EQ(gBsp.vertexCount, 0);
    EXPECT_EQ(gBsp.edgeCount, 0);
    EXPECT_EQ(gBsp.surfEdgeCount, 0);
    EXPECT_EQ(gBsp.faceCount, 0);
    EXPECT_EQ(gBsp.modelCount, 0);
    EXPECT_EQ(gBsp.texInfoCount, 0);
    EXPECT_EQ(gBsp.textureDataLength(), 0u);
    EXPECT_EQ(gBsp.textureCount(), 0u);
    EXPECT_EQ(gBsp.validate(), 1);  // no models, nothing to be unsound
}

TEST(BspLoad, LengthLimitIsTwentyMillionBytesExclusiveForEveryTable) {
    // Real lumps of that length, so that only the limit can refuse them.
    for (const Table& t : kTables) {
        // The last length accepted and the first refused. Both lumps are really in the image, so
        // the extent check cannot be what tells them apart.
        for (std::int32_t length : {19'999'999, 20'000'000}) {
            SCOPED_TRACE(std::string(t.name) + " lump of " + std::to_string(length) + " bytes");
            BspImage image;
            image.reserveLump(t.lump, std::size_t(length));
            const int expected = length < 20'000'000;
            ASSERT_EQ(loadBytes(image.bytes()), expected);
            if (expected) {
                // Integer division drops the partial record: 19,999,999 bytes of 12-byte vertices
                // are 1,666,666 records with 7 bytes over. The count is of records in the file,
                // even for a table held only in part.
                EXPECT_EQ(countOf(t.lump), length / t.recordSize);
            }
        }
    }
}

TEST(BspLoad, RefusesNegativeLengths) {
    for (const Table& t : kTables) {
        // Each value would slip through a different shortcut: -1 / 12 truncates to 0 and would
        // look like an empty vertex table, minus one record divides evenly into a count of -1, and
        // INT32_MIN has no positive counterpart in 32 bits.
        for (std::int32_t length : {-1, -t.recordSize, INT32_MIN}) {
            SCOPED_TRACE(std::string(t.name) + " length " + std::to_string(length));
            BspImage image = BspImage::oneSquare();
            image.lumpEntry(t.lump, image.lumpOffset(t.lump), length);
            EXPECT_EQ(loadBytes(image.bytes()), 0);
        }
    }
}

TEST(BspLoad, DropsATrailingPartialRecordEvenWhenItsBytesAreMissing) {
    struct Case {
        int lump;
        std::int32_t length, count, wholeBytes;
    };
    // wholeBytes is count times the record size: 25 bytes of vertices are two records of 12 and
    // one byte over, so 24. Texture bytes have no partial record, so their row has 3 throughout
    // and the truncation below takes nothing from it.
    const Case cases[] = {{3, 25, 2, 24},  {12, 7, 1, 4},  {13, 11, 2, 8}, {7, 39, 1, 20},
                          {14, 127, 1, 64}, {6, 79, 1, 40}, {2, 3, 3, 3}};
    for (const Case& c : cases) {
        for (bool partialPresent : {true, false}) {
            SCOPED_TRACE("lump " + std::to_string(c.lump) + " of " + std::to_string(c.length) +
                         (partialPresent ? " bytes, all in the file" : " bytes, file ends after the whole records"));
            BspImage image;
            const std::size_t at = image.reserveLump(c.lump, std::size_t(c.length));
            // The directory entry keeps the full length while the file now ends with the last
            // whole record. Vertices claim 25 bytes but only 24 are there, and load must still
            // succeed: the extent it checks is that of the whole records, not the stated length.
            if (!partialPresent) image.truncate(at + std::size_t(c.wholeBytes));
            ASSERT_EQ(loadBytes(image.bytes()), 1);
            EXPECT_EQ(countOf(c.lump), c.count);
        }
    }
}

TEST(BspLoad, RefusesATableThatDoesNotLieWhollyInsideTheFile) {
    const std::int64_t fileSize = std::int64_t(BspImage::oneSquare().bytes().size());
    for (const Table& t : kTables) {
        const std::int64_t bytes = BspImage::oneSquare().lumpLength(t.lump);
        struct Case {
            // Held in 64 bits while the cases are computed; every value fits in 32, so the cast
            // that stores it in the image changes none.
            std::int64_t offset;
            int loads;
            const char* what;
        };
        // The first case loads even where the table now overlaps another one's bytes, since load
        // checks where a table lies and not what its records say. In the last case a 32-bit sum
        // would come out negative and pass for an offset inside the file, so the check must not
        // form it that way.
        const Case cases[] = {
            {fileSize - bytes, 1, "ends at the end of the file"},
            {fileSize - bytes + 1, 0, "one byte past the end"},
            {fileSize, 0, "starts at the end"},
            {1 << 30, 0, "far past the end"},
            {-1, 0, "offset -1"},
            {-bytes, 0, "offset minus its own length"},  // offset + length is 0: inside, were it summed
            {INT32_MIN, 0, "offset INT32_MIN"},
            {INT32_MAX - 3, 0, "offset + length wraps past INT32_MAX"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ": " + c.what);
            BspImage image = BspImage::oneSquare();
            image.lumpEntry(t.lump, std::int32_t(c.offset), std::int32_t(bytes));
            EXPECT_EQ(loadBytes(image.bytes()), c.loads);
        }
    }
}

TEST(BspLoad, AnEmptyTableReadsNothingWhateverItsOffset) {
    for (const Table& t : kTables) {
        // A length below one record gives count 0 as well; the texture table counts bytes.
        for (std::int32_t length : {0, t.recordSize - 1}) {
            if (t.lump == 2 && length != 0) continue;
            // A table with records is refused at such offsets. Here the count is 0, as with 11
            // bytes of vertices, so the offset must not be judged before the count is known.
            for (std::int32_t offset : {-1, INT32_MIN, INT32_MAX, 1 << 30}) {
                SCOPED_TRACE(std::string(t.name) + " length " + std::to_string(length) + " at " +
                             std::to_string(offset));
                BspImage image = BspImage::oneSquare();
                image.lumpEntry(t.lump, offset, length);
                ASSERT_EQ(loadBytes(image.bytes()), 1);
                EXPECT_EQ(countOf(t.lump), length / t.recordSize);
                // oneSquare has a single model. Finding it after another table was emptied shows
                // that load went on instead of stopping at the odd offset.
                EXPECT_EQ(gBsp.modelCount, t.lump == 14 ? 0 : 1);  // the tables around it still load
            }
        }
    }
}

TEST(BspLoad, ChecksTheTablesOneByOneInItsFixedOrder) {
    // Table k is bad, every later table bad the other way: the tables before k are read
    // and the ones after k are never reached, whichever fault a later table has.
    const BspImage sound = BspImage::oneSquare();
    const std::int32_t fileSize = std::int32_t(sound.bytes().size());
    // A length at the limit with a sound offset, against a sound length that starts at the end of
    // the file: each helper causes one kind of fault.
    auto badLength = [](BspImage& im, int lump) { im.lumpEntry(lump, im.lumpOffset(lump), 20'000'000); };
    auto badExtent = [&](BspImage& im, int lump) { im.lumpEntry(lump, fileSize, im.lumpLength(lump)); };
    constexpr int kTableCount = int(std::size(kTables));
    for (int k = 0; k < kTableCount; ++k) {
        for (bool lengthFirst : {true, false}) {
            SCOPED_TRACE(std::string(kTables[k].name) + (lengthFirst ? " too long, later tables past the end"
                                                                       : " past the end, later tables too long"));
            BspImage image = sound;
            for (int j = k; j < kTableCount; ++j) {
                // With lengthFirst, table k gets the bad length and the later ones the bad extent;
                // without it, the reverse. A load that checked all lengths first and extents
                // afterwards would, for k = 2 without lengthFirst, stop at the faces' length with
                // nothing read, and the check on the tables before k would fail.
                if ((j == k) == lengthFirst) badLength(image, kTables[j].lump);
                else badExtent(image, kTables[j].lump);
            }
            ASSERT_EQ(loadBytes(image.bytes()), 0);
            for (int j = 0; j < k; ++j)
                EXPECT_TRUE(reached(kTables[j].lump) &&
                            countOf(kTables[j].lump) == sound.lumpLength(kTables[j].lump) / kTables[j].recordSize)
                    << kTables[j].name << " comes first and must have been read";
            // Table k itself is not asked about, since its memory may or may not be allocated
            // before its fault is found. For k = 0 this also requires that tables from an earlier
            // successful load are gone, because the tests share gBsp.
            for (int j = k + 1; j < kTableCount; ++j)
                EXPECT_FALSE(reached(kTables[j].lump)) << kTables[j].name << " must not have been reached";
        }
    }
}

TEST(BspLoad, EveryShorterPrefixOfASoundFileFails) {
    const std::vector<std::uint8_t> whole = BspImage::oneSquare().bytes();  // tables packed end to end
    // The whole file must load first, or the failures below would prove nothing about the cut.
    // With no gaps between the tables, each missing byte belongs to the header or to a record.
    ASSERT_EQ(loadBytes(whole), 1);
    ASSERT_EQ(gBsp.validate(), 1);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    setConsole(sink);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(loadBytes(prefix), 0) << "prefix of " << size << " of " << whole.size() << " bytes";
    }
    setConsole(nullptr);
    // One sink serves all the prefixes: its position moves with anything written, so 0 at the end
    // covers every load in the loop.
    EXPECT_EQ(std::ftell(sink), 0) << "a cut version 29 file prints nothing of its own";
    std::fclose(sink);
}

TEST(BspLoad, RecordsLandInTheirFields) {
    // Values differ from field to field, so that a swapped or shifted read shows. The floats are
    // exact in binary and can be compared with ==.
    BspImage image;
    image.textures({"brick", "sky3"})
        .vertices({{1.5f, -2.25f, 3.0f}, {-4.0f, 5.5f, -6.75f}})
        .edges({{0x1234, 0xABCD}, {7, 9}})
        .surfEdges({-7, 0x7FFFFFFF, INT32_MIN})
        .faces({{0x01020304, 0xBEEF, 0xCAFE}, {5, 3, 1}})
        .texInfos({{{1, 2, 3}, 4, {5, 6, 7}, 8, 0x0A0B0C0D, -2}, {{0, 0, 0}, 0, {0, 0, 0}, 0, 1, 0}})
        .models({{{-1, -2, -3}, {4, 5, 6}, 0x11223344, 0x55667788}, {{0, 0, 0}, {1, 1, 1}, 2, 0}});
    ASSERT_EQ(loadBytes(image.bytes()), 1);

    EXPECT_EQ(gBsp.version, 29);
    EXPECT_EQ(gBsp.lumps[7].offset, image.lumpOffset(7));
    EXPECT_EQ(gBsp.lumps[7].length, 40);

    ASSERT_EQ(gBsp.vertexCount, 2);
    EXPECT_EQ(gBsp.vertices[1].x, -4.0f);
    EXPECT_EQ(gBsp.vertices[1].y, 5.5f);
    EXPECT_EQ(gBsp.vertices[1].z, -6.75f);

    ASSERT_EQ(gBsp.edgeCount, 2);
    EXPECT_EQ(gBsp.edges[0].vertex0, 0x1234);
    // 0xABCD has its top bit set: read as a signed 16-bit value it would be -21555, not 43981.
    EXPECT_EQ(gBsp.edges[0].vertex1, 0xABCD);
    EXPECT_EQ(gBsp.edges[1].vertex1, 9);

    ASSERT_EQ(gBsp.surfEdgeCount, 3);
    // Surface edges are signed, and their extremes must survive the load unchanged.
    EXPECT_EQ(gBsp.surfEdges[0], -7);
    EXPECT_EQ(gBsp.surfEdges[1], 0x7FFFFFFF);
    EXPECT_EQ(gBsp.surfEdges[2], INT32_MIN);

    ASSERT_EQ(gBsp.faceCount, 2);
    EXPECT_EQ(gBsp.faces[0].firstEdge, 0x01020304);
    EXPECT_EQ(gBsp.faces[0].numEdges, 0xBEEF);
    EXPECT_EQ(gBsp.faces[0].texInfo, 0xCAFE);
    EXPECT_EQ(gBsp.faces[1].firstEdge, 5);
    EXPECT_EQ(gBsp.faces[1].numEdges, 3);
    EXPECT_EQ(gBsp.faces[1].texInfo, 1);

    ASSERT_EQ(gBsp.texInfoCount, 2);
    const BspTexInfo& ti = gBsp.texInfos[0];
    EXPECT_EQ(ti.sAxis.x, 1.0f);
    EXPECT_EQ(ti.sAxis.z, 3.0f);
    EXPECT_EQ(ti.sOffset, 4.0f);
    EXPECT_EQ(ti.tAxis.x, 5.0f);
    EXPECT_EQ(ti.tAxis.y, 6.0f);
    EXPECT_EQ(ti.tOffset, 8.0f);
    EXPECT_EQ(ti.mipTex, 0x0A0B0C0D);
    EXPECT_EQ(ti.flags, -2);
    EXPECT_EQ(gBsp.texInfos[1].mipTex, 1);

    ASSERT_EQ(gBsp.modelCount, 2);
    const BspModel& m = gBsp.models[0];
    EXPECT_EQ(m.mins.x, -1.0f);
    EXPECT_EQ(m.mins.y, -2.0f);
    EXPECT_EQ(m.mins.z, -3.0f);
    EXPECT_EQ(m.maxs.x, 4.0f);
    EXPECT_EQ(m.maxs.y, 5.0f);
    EXPECT_EQ(m.maxs.z, 6.0f);
    EXPECT_EQ(m.firstFace, 0x11223344);
    EXPECT_EQ(m.numFaces, 0x55667788);
    // The four fields checked cover 32 of a model's 64 bytes. The second model comes out right
    // only if the rest of the first is stepped over too.
    EXPECT_EQ(gBsp.models[1].firstFace, 2);
    EXPECT_EQ(gBsp.models[1].numFaces, 0);

    const std::vector<std::uint8_t> directory = BspImage::textureDirectory({"brick", "sky3"});
    // Must stop the test on a mismatch: the next line reads directory.size() bytes from
    // textureData and would run past a shorter block.
    ASSERT_EQ(gBsp.textureDataLength(), directory.size());
    EXPECT_EQ(std::vector<std::uint8_t>(gBsp.textureData.get(), gBsp.textureData.get() + directory.size()), directory);
    EXPECT_EQ(gBsp.textureCount(), 2u);
}

// Edges name vertices and faces name projections by 16-bit index: the records past 65,536 are
// counted and must lie in the file, but only the reachable ones are held.
TEST(BspLoad, HoldsTheVerticesAndProjectionsSixteenBitIndicesReach) {
    // Above the 65,536 records a 16-bit index can name, yet under the length limit even for
    // projections: 70,000 times 40 is 2,800,000 bytes.
    constexpr std::size_t kMany = 70000;
    struct Case { int lump; std::size_t recordSize; };
    for (const Case c : {Case{3, 12}, Case{6, 40}}) {
        SCOPED_TRACE(c.lump == 3 ? "vertices" : "texInfos");
        BspImage image = BspImage::oneSquare();
        const std::size_t at = image.reserveLump(c.lump, kMany * c.recordSize);
        // 65535 is the highest index that must be held, 786,420 bytes into the vertex lump. The
        // marks fill that record's first two floats, which are x and y of a vertex or of sAxis, so
        // a table held one record short would not have them.
        image.putF32(at + 65535 * c.recordSize, 7.25f).putF32(at + 65535 * c.recordSize + 4, -3.5f);
        ASSERT_EQ(loadBytes(image.bytes()), 1);
        EXPECT_EQ(countOf(c.lump), std::int64_t(kMany));
        if (c.lump == 3) {
            EXPECT_EQ(gBsp.vertices[65535].x, 7.25f);
            EXPECT_EQ(gBsp.vertices[65535].y, -3.5f);
        } else {
            EXPECT_EQ(gBsp.texInfos[65535].sAxis.x, 7.25f);
            EXPECT_EQ(gBsp.texInfos[65535].sAxis.y, -3.5f);
        }
        // The last record, never read, is still checked against the end of the file.
        image.truncate(at + kMany * c.recordSize - 1);
        EXPECT_EQ(loadBytes(image.bytes()), 0);
    }
}

}  // namespace
