// Editor names, animation chains and package names (engine/textures/texture_names.h), on hand-made
// name lists and on every corpus map's list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "engine/textures/mip_textures.h"
#include "engine/textures/texture_names.h"
#include "support/run_binary.h"

namespace {

using Chains = std::vector<std::vector<std::size_t>>;

// Only ASCII letters change, whatever the locale, and other bytes pass through.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Letters, digits and '_' only, at most 63 bytes, unique regardless of case, never a taken name.
void expectUsable(const std::vector<std::string>& names) {
    // Seeding the set with reserved words makes a name that equals one fail the insert below, just
    // as a duplicate does.
    std::set<std::string> seen = {"none", "con", "prn", "aux", "nul", "com1", "lpt9"};
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(n.empty());
        EXPECT_LE(n.size(), 63u);
        // Without the cast a byte from 0x80 up could reach isalnum as a negative value, which is
        // undefined.
        for (const char c : n) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        EXPECT_TRUE(seen.insert(lowered(n)).second) << "taken twice";
    }
}

TEST(TextureNames, NamesAndChainsFollowTheRule) {
    struct Case { const char* what; std::vector<std::string> quake, names; Chains chains; };
    // Chains hold positions in the input list, ordered by frame and not by position. In the first
    // case {1, 2} is +0button and +1button, while +abutton starts the second set and so has a
    // chain of its own. With +1lift, +3lift and +0lift at 0, 2 and 3, the chain is {3, 0, 2}; the
    // missing frame 2 does not split it.
    const Case cases[] = {
        {"prefixes",
         {"*water0", "+0button", "+1button", "+abutton", "wall", "sky1"},
         {"water0", "button_A00", "button_A01", "button_B00", "wall", "sky1"},
         {{1, 2}, {3}}},
        {"a plain name keeps its own over a made one; numbers count on per stem",
         {"*water", "water", "WATER", "water_2"},
         {"water_3", "water", "WATER_4", "water_2"},
         {}},
        {"taken words, names that read as frames, frames twice",
         {"none", "con", "metal_a01", "+0door", "+0DOOR", "door_A00"},
         {"none_2", "con_2", "metala01", "door_A00", "doorA00", "doorA00_2"},
         {{3}}},
        {"bytes outside the alphabet, empty stems, plus signs that make no frame",
         {"{blood_02", "+0_hp25_side", "+1_hp25_side", "+2_hp25_side", "a b..c", "", "+", "+x", "+0", "Sky_Green",
          "\xE9t\xE9"},
         {"blood_02", "hp25_side_A00", "hp25_side_A01", "hp25_side_A02", "a_b_c", "texture", "texture_2", "x",
          "texture_A00", "Sky_Green", "t"},
         {{1, 2, 3}, {8}}},
        {"frames out of order, a gap, both sets, letter case",
         {"+1lift", "+abtn", "+3lift", "+0lift", "+Bbtn", "+0btn"},
         {"lift_A01", "btn_B00", "lift_A03", "lift_A00", "btn_B01", "btn_A00"},
         {{3, 0, 2}, {5}, {1, 4}}},
        {"a frame's name is taken: the whole animation moves",
         {"lamp_B00", "+0lamp", "+alamp", "lamp_2_A00"},
         {"lamp_B00", "lamp_2_A00", "lamp_2_B00", "lamp_2A00"},
         {{1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureNaming n = nameTextures(c.quake);
        EXPECT_EQ(n.names, c.names);
        EXPECT_EQ(n.chains, c.chains);
        expectUsable(n.names);
    }
}

TEST(TextureNames, ManyEqualNamesStayUniqueAndNumbered) {
    std::vector<std::string> quake(20000, "a");
    // Inserting at position 5 puts the plain name behind several equal ones, so the numbering must
    // know of it before it reaches it.
    quake.insert(quake.begin() + 5, "a_3");  // a plain name the numbering has to step over
    const TextureNaming n = nameTextures(quake);
    ASSERT_EQ(n.names.size(), quake.size());
    EXPECT_EQ(n.names[0], "a");
    EXPECT_EQ(n.names[1], "a_2");
    EXPECT_EQ(n.names[2], "a_4");
    EXPECT_EQ(n.names[5], "a_3");
    // The first "a" keeps its name and the other 19999 count from 2; stepping over 3 moves the
    // last number from 20000 to 20001.
    EXPECT_EQ(n.names.back(), "a_20001");
    expectUsable(n.names);
}

TEST(TextureNames, PackageNames) {
    struct Case { std::string base, expected; };
    // The result is at most 63 bytes and does not end in an underscore made from another
    // character: in the last case the cut at 63 would leave the replaced hyphen at the end, so 62
    // letters remain.
    const Case cases[] = {{"pd_lasers", "pd_lasers"},       {"e1m1", "e1m1"},       {"my map (2)", "my_map_2"},
                          {"", "map"},                      {"...", "map"},         {"con", "con_map"},
                          {"NUL", "NUL_map"},               {std::string(70, 'a'), std::string(63, 'a')},
                          {std::string(62, 'a') + "-b", std::string(62, 'a')}};
    for (const Case& c : cases) EXPECT_EQ(packageName(c.base), c.expected) << c.base;
}

// On real maps: every name usable, the same on a second run, and every +N frame in a chain.
TEST(TextureNames, CorpusMapsNamesAreUsable) {
    const std::vector<std::filesystem::path> maps = corpusMaps();
    // A checkout without the corpus skips the test and does not fail it.
    if (maps.empty()) GTEST_SKIP() << "shared corpus not found (../shared/corpus/progs_dump)";
    for (const std::filesystem::path& path : maps) {
        SCOPED_TRACE(path.filename().string());
        const std::string map = readFile(path);
        std::uint32_t offset = 0, length = 0;
        // A 4-byte version comes first, then 8 bytes per lump, offset before length. Lump 2, the
        // textures, therefore has its offset at byte 20 and its length at byte 24.
        std::memcpy(&offset, map.data() + 4 + 8 * 2, 4);
        std::memcpy(&length, map.data() + 8 + 8 * 2, 4);
        std::vector<MipTexture> textures;
        ASSERT_EQ(readTextureLump({reinterpret_cast<const std::uint8_t*>(map.data()) + offset, length}, textures),
                  TextureLumpState::ok);
        std::vector<std::string> quake;
        // Entries without a name are left out, so positions in the chains refer to this list and
        // not to the texture lump.
        for (const MipTexture& t : textures)
            if (t.named) quake.push_back(t.name);
        const TextureNaming n = nameTextures(quake);
        expectUsable(n.names);
        EXPECT_EQ(nameTextures(quake).names, n.names);
        std::size_t frames = 0, chained = 0;
        // This counts names of three bytes or more that start with a plus sign. It equals the
        // chained total only while each such name in the corpus carries a valid frame mark, and no
        // two-byte name such as "+0" occurs, since that one is chained too.
        for (const std::string& q : quake) frames += q.size() > 2 && q[0] == '+';
        for (const auto& chain : n.chains) chained += chain.size();
        EXPECT_EQ(chained, frames);
    }
}

}  // namespace
