// identifyFile on the first bytes of every kind it names, on files too short to tell, and on
// unknown bytes, whose phrase shows them as text or as hex.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/file_kind.h"

namespace {

// A literal passed here becomes a std::string that ends at its first zero byte. A head that must
// hold zeros therefore needs the constructor that takes a length, as the second zip row below uses
// it with 8.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Builds the four bytes of v with the lowest first, whatever the host's byte order, then appends
// tail. For 844124994, which is 0x32505342, the bytes are 42 53 50 32, the text "BSP2".
std::vector<std::uint8_t> le32(std::uint32_t v, std::vector<std::uint8_t> tail = {}) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> 8 * i));
    for (std::uint8_t t : tail) b.push_back(t);
    return b;
}

// Lays out a four-character magic followed by a little-endian version, eight bytes in all, the
// shortest head from which an IBSP or VBSP version can be read whole.
std::vector<std::uint8_t> magicAnd(const std::string& magic, std::uint32_t version) {
    std::vector<std::uint8_t> b = bytes(magic);
    for (std::uint8_t v : le32(version)) b.push_back(v);
    return b;
}

// Each row pairs a head with the exact kind and wording expected, so a change to any phrase in
// identifyFile must be made here as well.
TEST(FileKind, NamesEachKindFromItsFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> head;
        FileKind kind;
        const char* phrase;
    };
    // With the four version bytes this makes 124 bytes, the size of a Quake header: 4 + 15 lumps
    // of 8 bytes each.
    const std::vector<std::uint8_t> lumps(120, 0x40);  // what follows a map's version
    // The rows also fix the limits of each rule. Fewer than four bytes are too short to tell. T3D
    // text may start with blanks and be in any case, but "Begin" must end the head or be followed
    // by a blank, so "Beginner" is unknown. An unknown head is quoted only when its bytes are
    // printable and hold no quote mark; otherwise it is shown in hex, as the newline and "say"
    // rows are.
    const Case cases[] = {
        {le32(29, lumps), FileKind::quakeMap, "a Quake map (BSP version 29)"},
        {le32(30, lumps), FileKind::halfLifeMap, "a Half-Life map (BSP version 30)"},
        {le32(844124994), FileKind::bsp2Map, "a BSP2 map (\"BSP2\")"},
        {le32(1112756274), FileKind::bsp2psbMap, "a 2PSB map (\"2PSB\", the older form of BSP2)"},
        {bytes("BSP2"), FileKind::bsp2Map, "a BSP2 map (\"BSP2\")"},
        {bytes("2PSB"), FileKind::bsp2psbMap, "a 2PSB map (\"2PSB\", the older form of BSP2)"},
        {magicAnd("IBSP", 38), FileKind::quake2Map, "a Quake II map (IBSP version 38)"},
        {magicAnd("IBSP", 46), FileKind::quake3Map, "a Quake III map (IBSP version 46)"},
        {magicAnd("IBSP", 47), FileKind::otherIbspMap, "an IBSP map of version 47 (neither Quake II's 38 nor Quake III's 46)"},
        {bytes("IBSP&\0\0"), FileKind::otherIbspMap, "a Quake II or III style map (IBSP, cut off before its version)"},
        {magicAnd("VBSP", 20), FileKind::sourceMap, "a Source map (VBSP version 20)"},
        {bytes("VBSP"), FileKind::sourceMap, "a Source map (VBSP, cut off before its version)"},
        {bytes("IDPO\x06\0\0\0"), FileKind::quakeModel, "a Quake model file (IDPO)"},
        {bytes("IDP2"), FileKind::quake2Model, "a Quake II model file (IDP2)"},
        {bytes("IDP3\x0f\0\0\0"), FileKind::quake3Model, "a Quake III model file (IDP3)"},
        {bytes("PACK\x0c\0\0\0\0\0\0\0"), FileKind::pakArchive, "a PAK archive (PACK)"},
        {bytes("WAD2\x01\0\0\0"), FileKind::wad2Archive, "a WAD2 texture archive"},
        {bytes("WAD3"), FileKind::wad3Archive, "a WAD3 texture archive (Half-Life)"},
        {bytes("PK\x03\x04\x14\0\0\0"), FileKind::zipArchive, "a zip archive (ZIP or PK3)"},
        {bytes(std::string("PK\x05\x06\0\0\0\0", 8)), FileKind::zipArchive, "a zip archive (ZIP or PK3)"},
        // Near misses are unknown: the magic is case-sensitive, a version is exact.
        {bytes("pack"), FileKind::unknown, "a file of unknown kind (first bytes \"pack\")"},
        {le32(28), FileKind::unknown, "a file of unknown kind (first bytes 1c 00 00 00)"},
        {bytes("Begin PolyList\r\n"), FileKind::t3dText, "T3D text"},
        {bytes("\r\nbegin\tMap"), FileKind::t3dText, "T3D text"},
        {bytes("BEGIN"), FileKind::t3dText, "T3D text"},
        {bytes("Beginner"), FileKind::unknown, "a file of unknown kind (first bytes \"Beginner\")"},
        {bytes("  \n Begi"), FileKind::unknown, "a file of unknown kind (first bytes 20 20 0a 20 42 65 67 69)"},
        {{0x1f, 0x8b, 0x08, 0x00, 0x41, 0xff}, FileKind::unknown, "a file of unknown kind (first bytes 1f 8b 08 00 41 ff)"},
        {bytes("say \"hi\""), FileKind::unknown, "a file of unknown kind (first bytes 73 61 79 20 22 68 69 22)"},
        {{}, FileKind::tooShort, "an empty file"},
        {{'P'}, FileKind::tooShort, "a file of only 1 byte"},
        {bytes("PAC"), FileKind::tooShort, "a file of only 3 bytes"},
    };
    for (const Case& c : cases) {
        // The phrase names the failing row in the test log, since every row runs through the same
        // three lines.
        SCOPED_TRACE(c.phrase);
        const FileKindResult r = identifyFile(c.head);
        // The kinds are compared as ints so that a failure prints their numbers.
        EXPECT_EQ(int(r.kind), int(c.kind));
        EXPECT_EQ(r.phrase, c.phrase);
    }
}

TEST(FileKind, CarriesTheIbspAndVbspVersion) {
    // The version is read as a signed 32-bit number, so four bytes of ff come back as -1, and the
    // phrase prints it that way too.
    FileKindResult r = identifyFile(magicAnd("IBSP", 0xffffffffu));
    EXPECT_TRUE(r.hasVersion);
    EXPECT_EQ(r.version, -1);
    EXPECT_EQ(r.phrase, "an IBSP map of version -1 (neither Quake II's 38 nor Quake III's 46)");
    r = identifyFile(magicAnd("VBSP", 21));
    EXPECT_TRUE(r.hasVersion);
    EXPECT_EQ(r.version, 21);
    // The magic alone settles the kind, but the head ends before the fourth version byte, so no
    // version may be reported.
    r = identifyFile(bytes("IBSP\x26\0"));
    EXPECT_FALSE(r.hasVersion);
    // A Quake map's leading number already decides its kind. hasVersion is kept for the IBSP and
    // VBSP heads, where the version comes after a magic.
    r = identifyFile(le32(29));
    EXPECT_FALSE(r.hasVersion);
}

TEST(FileKind, QuakeFamilyMapsAreTheFifteenLumpLayouts) {
    // The failing kind is streamed as a number, because the loop gives the same expression text
    // for every value.
    for (FileKind k : {FileKind::quakeMap, FileKind::halfLifeMap, FileKind::bsp2Map, FileKind::bsp2psbMap})
        EXPECT_TRUE(isQuakeFamilyMap(k)) << int(k);
    // IBSP and VBSP files are maps too, yet the answer for them must be false: being a map is not
    // enough to belong to this family.
    for (FileKind k : {FileKind::quake2Map, FileKind::quake3Map, FileKind::otherIbspMap, FileKind::sourceMap,
                       FileKind::quakeModel, FileKind::pakArchive, FileKind::zipArchive, FileKind::unknown,
                       FileKind::tooShort})
        EXPECT_FALSE(isQuakeFamilyMap(k)) << int(k);
}

}  // namespace
