// The entity lump: reading its bytes inside the file's bounds, parsing untrusted text, and
// the model number each entity's "model" key names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bsp/bsp_file.h"
#include "engine/map/entities.h"
#include "bsp_image.h"

namespace {

using namespace std::string_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<Pairs> entitiesOf(const EntityList& list) {
    std::vector<Pairs> all;
    for (std::size_t e = 0; e < list.size(); ++e) {
        Pairs pairs;
        for (std::size_t i = 0; i < list[e].size(); ++i)
            pairs.emplace_back(std::string(list[e].key(i)), std::string(list[e].value(i)));
        all.push_back(std::move(pairs));
    }
    return all;
}

// The entities as a map compiler would write them back: whatever the parse kept must read
// back whole and the same.
std::string rewritten(const EntityList& list) {
    // Nothing is escaped here, so the text reads back only if no kept key or value contains a
    // double quote, a line break or a NUL.
    std::string text;
    for (std::size_t e = 0; e < list.size(); ++e) {
        text += "{\n";
        for (std::size_t i = 0; i < list[e].size(); ++i)
            text += "\"" + std::string(list[e].key(i)) + "\" \"" + std::string(list[e].value(i)) + "\"\n";
        text += "}\n";
    }
    return text;
}

TEST(EntityParse, HostileTextsKeepWhatCanBeRead) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Pairs> entities;
        bool complete;
    };
    // The s suffix matters in rows with an embedded NUL: without it the string would end there. A
    // line break ends an unterminated quote, so in that row the func_door pair is lost and reading
    // goes on at the model key. A carriage return inside quotes is kept as text.
    const Case cases[] = {
        {"well formed, NUL padded",
         "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx.wad\"\n}\n{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n\0\0"s,
         {{{"classname", "worldspawn"}, {"wad", "gfx.wad"}}, {{"classname", "func_door"}, {"model", "*1"}}}, true},
        {"empty", "", {}, true},
        {"only NULs", "\0\0\0"s, {}, true},
        {"no NUL at the end", "{ \"a\" \"1\" }", {{{"a", "1"}}}, true},
        {"truncated in a value", "{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"func_door\" \"model\" \"*1",
         {{{"classname", "worldspawn"}}, {{"classname", "func_door"}}}, false},
        {"truncated after a key", "{ \"classname\" \"func_door\" \"model\"", {{{"classname", "func_door"}}}, false},
        {"truncated after the brace", "{ \"a\" \"1\" }\n{", {{{"a", "1"}}}, false},
        {"unterminated quote costs its own pair",
         "{\n\"classname\" \"func_door\n\"model\" \"*1\"\n}\n{ \"classname\" \"light\" }",
         {{{"model", "*1"}}, {{"classname", "light"}}}, false},
        {"unterminated key", "{\n\"classname\n\"model\" \"*1\"\n}", {{{"model", "*1"}}}, false},
        {"missing closing brace", "{ \"classname\" \"a\"\n{ \"classname\" \"b\" }",
         {{{"classname", "a"}}, {{"classname", "b"}}}, false},
        {"missing opening brace", "\"classname\" \"a\" }\n{ \"classname\" \"b\" }", {{{"classname", "b"}}}, false},
        {"stray closing brace", "}{ \"a\" \"1\" }", {{{"a", "1"}}}, false},
        {"key without value", "{ \"classname\" \"x\" \"lonely\" }", {{{"classname", "x"}}}, false},
        {"NUL inside a value", "{ \"classname\" \"wor\0ldspawn\" }"s, {}, false},
        {"text after the NUL is never read", "{ \"a\" \"1\" }\0{ \"b\" \"2\" }"s, {{{"a", "1"}}}, false},
        {"unquoted words, as the game reads them", "{ classname worldspawn\nsounds 1 }",
         {{{"classname", "worldspawn"}, {"sounds", "1"}}}, true},
        {"a word ends at a quote or brace", "{ a\"b\" c}", {{{"a", "b"}}}, false},
        {"comments outside quotes", "// by hand\n{ \"wad\" \"//host/gfx.wad\" } // done\n",
         {{{"wad", "//host/gfx.wad"}}}, true},
        {"blocks without pairs are not kept", "{ }\n{\n}\n{ \"a\" \"1\" }", {{{"a", "1"}}}, true},
        {"CR LF, tabs and other blanks", "{\r\n\t\"a\"\t\"1\"\r\n\x01\x1f}\r\n", {{{"a", "1"}}}, true},
        {"braces, CR and binary bytes inside quotes are text",
         "{ \"message\" \"{ not } a block\" \"x\" \"\x80\xff\r\x7f\" }",
         {{{"message", "{ not } a block"}, {"x", "\x80\xff\r\x7f"}}}, true},
        {"empty keys and values", "{ \"\" \"\" \"k\" \"\" }", {{{"", ""}, {"k", ""}}}, true},
        {"a repeated key is kept twice", "{ \"model\" \"*1\" \"model\" \"*2\" }",
         {{{"model", "*1"}, {"model", "*2"}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityList list(c.text);
        EXPECT_EQ(entitiesOf(list), c.entities);
        EXPECT_EQ(list.complete(), c.complete);
    }
}

TEST(EntityParse, RepeatedKeyReadsTheLastValueAndAMissingKeyNone) {
    const EntityList list("{ \"model\" \"*1\" \"targetname\" \"\" \"model\" \"*2\" }");
    ASSERT_EQ(list.size(), 1u);
    // Both pairs stay in the list and find picks the later one. An empty value is still a value,
    // distinct from the nullopt of a key that is absent.
    EXPECT_EQ(list[0].find("model"), std::optional<std::string_view>("*2"));
    EXPECT_EQ(list[0].find("targetname"), std::optional<std::string_view>(""));
    EXPECT_EQ(list[0].find("classname"), std::nullopt);
}

TEST(EntityParse, RandomBytesParseToPairsThatReadBackWhole) {
    // The fixed seed gives the same texts in every run, so the round number in a failure is enough
    // to reproduce it.
    std::mt19937 random(29);
    // Bytes weighted towards the ones the grammar cares about, so that blocks and quotes occur.
    const std::string special = "{}\"\"\n /";
    std::size_t pairs = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text(random() % 2048, '\0');
        // About one byte in three comes from the special characters, with the quote listed twice
        // to make it more frequent. The others run from 1 to 255, so no NUL gets in here.
        for (char& c : text)
            c = random() % 3 == 0 ? special[random() % special.size()] : static_cast<char>(1 + random() % 255);
        // One round in four gets a single NUL at a random place, to cover texts that stop early.
        // An empty text is left out because the modulo would divide by zero.
        if (round % 4 == 0 && !text.empty()) text[random() % text.size()] = '\0';
        SCOPED_TRACE("round " + std::to_string(round));
        const EntityList list(text);
        // The first parse may be incomplete, which is not checked. The rewritten text holds only
        // whole blocks, so the second parse has to be complete and equal to the first.
        const EntityList again(rewritten(list));
        EXPECT_TRUE(again.complete());
        EXPECT_EQ(entitiesOf(again), entitiesOf(list));
        for (std::size_t e = 0; e < list.size(); ++e) pairs += list[e].size();
    }
    EXPECT_GT(pairs, 4000u);  // the texts did reach the pairs
}

TEST(EntityParse, TextsAtTheLumpLimit) {
    // readEntityLump refuses a length equal to the limit, as the lump test below expects, so this
    // is the longest text it can let through.
    const std::size_t longest = kLumpLengthLimit - 1;
    {
        SCOPED_TRACE("one entity per model number, as many as fit");
        std::string text;
        int n = 1;
        // When the loop stops, n is the number that no longer fitted, so the last entity names
        // model n - 1 and the list holds n - 1 entities.
        for (;;) {
            const std::string block = "{\n\"classname\" \"func_wall\"\n\"model\" \"*" + std::to_string(n) + "\"\n}\n";
            if (text.size() + block.size() > longest) break;
            text += block;
            ++n;
        }
        const EntityList list(text);
        EXPECT_TRUE(list.complete());
        ASSERT_EQ(list.size(), std::size_t(n - 1));
        EXPECT_EQ(list[list.size() - 1].find("model"), std::optional<std::string_view>("*" + std::to_string(n - 1)));
    }
    {
        SCOPED_TRACE("one value filling the lump");
        // The frame takes 16 bytes, 13 before the value and 3 after it, so the value gets the
        // rest.
        std::string text = "{ \"message\" \"" + std::string(longest - 16, 'x') + "\" }";
        ASSERT_EQ(text.size(), longest);
        const EntityList list(text);
        EXPECT_TRUE(list.complete());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].value(0).size(), longest - 16);
        // Those three bytes are exactly the quote, the blank and the brace. With its one pair lost
        // the entity is empty and is not kept.
        text.resize(text.size() - 3);  // the closing quote gone: the value is lost, not the parse
        const EntityList cut(text);
        EXPECT_FALSE(cut.complete());
        EXPECT_EQ(cut.size(), 0u);
    }
    {
        SCOPED_TRACE("the most pairs the lump holds");
        // Each round adds one pair in 4 bytes. The condition leaves room for that pair and the
        // closing 2 bytes: size + 5 < longest means size + 6 still fits. The braces and the last
        // line break are the 3 bytes taken off before dividing by 4.
        std::string text = "{";
        while (text.size() + 5 < longest) text += "\na b";
        text += "\n}";
        const EntityList list(text);
        EXPECT_TRUE(list.complete());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].size(), (text.size() - 3) / 4);
    }
    {
        SCOPED_TRACE("nothing but opening braces");
        const EntityList list(std::string(longest, '{'));
        EXPECT_FALSE(list.complete());
        EXPECT_EQ(list.size(), 0u);
    }
}

// The string starts with text in it, so a refusal that left its argument alone would show up
// against the empty string the refused rows expect. A fatal assertion cannot be used in a function
// that returns a value, hence the plain return.
std::string readLump(const BspImage& image, const LumpEntry& lump, int& result) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::fwrite(image.bytes().data(), 1, image.bytes().size(), f);
    std::string bytes = "left over";
    result = readEntityLump(MapSource(f), lump, bytes);
    std::fclose(f);
    return bytes;
}

TEST(EntityLumpRead, ReadsOnlyALumpInsideTheFileAndBelowTheLimit) {
    const std::string text = "{ \"classname\" \"worldspawn\" }";
    BspImage image = BspImage::oneSquare();
    image.rawLump(kEntityLump, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::int32_t size = std::int32_t(image.bytes().size());
    const std::int32_t at = image.lumpOffset(kEntityLump), length = image.lumpLength(kEntityLump);
    ASSERT_EQ(at + length, size);  // the entity text is the file's last lump
    struct Case {
        const char* name;
        LumpEntry lump;
        int result;
        std::string bytes;
    };
    // An empty lump is a success even at offset size, but not at size + 1. A range may cut the
    // text anywhere: {at + 14, 10} starts at the quote before worldspawn and stops before its last
    // letter.
    const Case cases[] = {
        {"the lump", {at, length}, 1, text},
        {"a part of it", {at + 14, 10}, 1, text.substr(14, 10)},
        {"empty", {at, 0}, 1, ""},
        {"empty at the very end", {size, 0}, 1, ""},
        {"one byte past the end", {at, length + 1}, 0, ""},
        {"starting past the end", {size + 1, 0}, 0, ""},
        {"offset near 2^31", {INT32_MAX - 1, 1}, 0, ""},
        {"negative offset", {-1, 4}, 0, ""},
        {"negative length", {at, -1}, 0, ""},
        {"length at the limit", {0, kLumpLengthLimit}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        EXPECT_EQ(readLump(image, c.lump, result), c.bytes);
        EXPECT_EQ(result, c.result);
    }
}

TEST(ModelEntities, ModelNumbersAsTheGameNamesThem) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t modelCount;
        // owner[m] is the position in the entity list of the entity that owns model m, or -1 when
        // none does.
        std::vector<std::int32_t> owner;
    };
    // In the first row worldspawn is entity 0, *2 is 1, the light is 2 and *1 is 3, which gives
    // {0, 3, 1}. Without a worldspawn the first entity takes model 0 and may own another model
    // too, as {0, 0} shows. A model number is plain digits after the star, with no leading zero,
    // sign or blank; numbers not below modelCount name nothing.
    const Case cases[] = {
        {"world and two doors",
         "{ \"classname\" \"worldspawn\" }{ \"model\" \"*2\" }{ \"classname\" \"light\" }{ \"model\" \"*1\" }", 3,
         {0, 3, 1}},
        {"worldspawn later than the first entity", "{ \"classname\" \"light\" }{ \"classname\" \"worldspawn\" }", 1,
         {1}},
        {"no worldspawn: the first entity is the world", "{ \"classname\" \"info_null\" }{ \"model\" \"*1\" }", 2,
         {0, 1}},
        {"two entities name one model: the first wins", "{ \"model\" \"*1\" \"n\" \"a\" }{ \"model\" \"*1\" }", 2,
         {0, 0}},
        {"a repeated model key: the last counts", "{ \"classname\" \"worldspawn\" }{ \"model\" \"*1\" \"model\" \"*2\" }",
         3, {0, -1, 1}},
        {"names that are no model number",
         "{ \"classname\" \"worldspawn\" }{ \"model\" \"*01\" }{ \"model\" \"*-1\" }{ \"model\" \"* 1\" }"
         "{ \"model\" \"*1 \" }{ \"model\" \"*\" }{ \"model\" \"1\" }{ \"model\" \"*0\" }{ \"model\" \"*2\" }"
         "{ \"model\" \"*99999999999\" }{ \"model\" \"progs/door.mdl\" }",
         2, {0, -1}},
        {"no entities", "", 2, {-1, -1}},
        {"no models", "{ \"classname\" \"worldspawn\" }", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityList list(c.text);
        EXPECT_EQ(modelEntities(list, c.modelCount), c.owner);
    }
}

}  // namespace
