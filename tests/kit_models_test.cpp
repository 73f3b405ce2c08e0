// tarvelon-kit models end to end: the table and the JSON of small maps spelled out, hostile
// entity lumps, usage errors, and every corpus map checked against its own lumps as read here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "json_reader.h"
#include "sample_maps.h"
#include "support/corpus_entities.h"
#include "support/run_binary.h"

namespace {

using namespace std::string_literals;

// Copies by iterators and not through a C string, so NUL bytes inside the text or at its end are
// kept; the tests with a NUL in the entity text depend on that.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The sample map (model 0 the room, 42 faces; model 1 the door, 6 faces) with this entity text.
BspImage sampleWithEntities(const std::string& text) {
    BspImage image = sampleMap();
    image.rawLump(0, bytesOf(text));
    return image;
}

// The s suffix applies to the whole joined literal and keeps the NUL at its end. The bytes 0x01,
// 0xe9 and 0x7f and the backslash are there because the table and the JSON have to escape them,
// each in its own way.
const std::string kSampleEntities =
    "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n"
    "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"targetname\" \"gate\x01\"\n"
    "\"message\" \"Caf\xe9 \\ \x7f\"\n}\n\0"s;

// A parse error is recorded but does not stop the test, and the value returned may then be
// incomplete. Callers check the number of items with ASSERT before they index into it.
JsonValue readJsonOrFail(const std::string& text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(readJson(text, v, error)) << error << "\n" << text.substr(0, 2000);
    return v;
}

// A missing member and a JSON null both give nullopt, while an empty string gives "". The JSON
// writes each byte as the code point of the same number, so 0xe9 comes as U+00E9; a higher code
// point stands for no byte and gives a marker text that makes the comparison fail.
std::optional<std::string> stringMember(const JsonValue& object, const char* name) {
    const JsonValue* v = object.member(name);
    if (!v || v->kind != JsonValue::Kind::string) return std::nullopt;
    std::string bytes;
    if (!v->bytes(bytes)) return "<code point above U+00FF>";
    return bytes;
}

// Counts line ends, so a last line without one is not counted, and a CR LF pair counts once.
int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST(KitModels, TableAndJsonOfTheSampleMap) {
    ScratchDir dir;
    ASSERT_TRUE(sampleWithEntities(kSampleEntities).writeTo((dir / "start.bsp").string()));

    const KitResult table = runKit({"models", "start.bsp"}, dir.path());
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.errors, "");
    EXPECT_EQ(table.out, kitConsoleText("model  faces  stored size               classname   targetname\n"
                                        "    0     42  544.00 x 544.00 x 288.00  worldspawn  -\n"
                                        "    1      6  8.00 x 64.00 x 112.00     func_door   gate\\x01\n"));

    const KitResult json = runKit({"models", "--json", "start.bsp"}, dir.path());
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.errors, "");
    EXPECT_EQ(json.out, kitConsoleText(
              "[\n"
              R"(  {"model": 0, "faces": 42, "size": [544, 544, 288], "classname": "worldspawn", "targetname": null, )"
              R"("entity": {"classname": "worldspawn", "wad": "gfx/base.wad"}, "textures": ["ground1_6", "wall14_5", "sky1", "water0"]},)"
              "\n"
              R"(  {"model": 1, "faces": 6, "size": [8, 64, 112], "classname": "func_door", "targetname": "gate\u0001", )"
              R"("entity": {"classname": "func_door", "model": "*1", "targetname": "gate\u0001", "message": "Caf\u00e9 \\ \u007f"}, "textures": ["door02_1", "metal1_2"]})"
              "\n]\n"));
}

TEST(KitModels, MissingEntitiesSizesAndNamesAsTheyAre) {
    // Model 1 has no entity, model 2 none either ("*02" names no model), model 3 an empty
    // targetname; the size is maxs - mins as stored, non-finite ones null in JSON.
    const float inf = std::numeric_limits<float>::infinity();
    BspImage image = BspImage::oneSquare();
    // Each row is mins, maxs, first face and number of faces. The image has a single face, so
    // models 0 and 3 share it and the other two have none. In model 3 the height is infinity minus
    // infinity, which is not a number, though neither bound is one.
    image.models({{{0, 0, 0}, {64, 64, 0}, 0, 1},
                  {{0.005f, 0, 0}, {0, 1e30f, 0}, 0, 0},
                  {{0, 0, 0}, {inf, 0, -inf}, 0, 0},
                  {{0, 0, inf}, {0, 0, inf}, 0, 1}});
    image.rawLump(0, bytesOf("{ \"classname\" \"worldspawn\" }{ \"classname\" \"func_wall\" \"model\" \"*02\" }"
                             "{ \"classname\" \"func_wall\" \"targetname\" \"\" \"model\" \"*3\" }"));
    ScratchDir dir;
    ASSERT_TRUE(image.writeTo((dir / "m.bsp").string()));

    const KitResult table = runKit({"models", "m.bsp"}, dir.path());
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.errors, "");
    // The size column grows to its widest entry, here model 1's. Its width of 0 - 0.005 rounds to
    // -0.00 and keeps the sign, and 1e30f is written with all the digits of the nearest float. A
    // missing name is a dash, an empty one a pair of quotes.
    EXPECT_EQ(table.out,
              kitConsoleText("model  faces  stored size                                        classname   targetname\n"
                             "    0      1  64.00 x 64.00 x 0.00                               worldspawn  -\n"
                             "    1      0  -0.00 x 1000000015047466219876688855040.00 x 0.00  -           -\n"
                             "    2      0  inf x 0.00 x -inf                                  -           -\n"
                             "    3      1  0.00 x 0.00 x -nan                                 func_wall   \"\"\n"));

    const KitResult json = runKit({"models", "--json", "m.bsp"}, dir.path());
    EXPECT_EQ(json.status, 0);
    const JsonValue rows = readJsonOrFail(json.out);
    ASSERT_EQ(rows.items.size(), 4u);
    // An opening bracket, four models and a closing bracket, each on a line of its own.
    EXPECT_EQ(lineCount(json.out), 6);
    // The JSON keeps the stored float's exact value where the table rounds: the float nearest to
    // 0.005 is 0.004999999888241291.
    EXPECT_NE(json.out.find(R"("size": [-0.004999999888241291, 1.0000000150474662e+30, 0])"), std::string::npos);
    EXPECT_NE(json.out.find(R"("size": [null, 0, null])"), std::string::npos);
    EXPECT_NE(json.out.find(R"("size": [0, 0, null], "classname": "func_wall", "targetname": "")"), std::string::npos);
    // A model without an entity still has the keys, with null as their value, so a reader can rely
    // on each row having the same shape.
    EXPECT_EQ(rows.items[1].member("entity")->kind, JsonValue::Kind::null);
    EXPECT_EQ(rows.items[1].member("classname")->kind, JsonValue::Kind::null);
    EXPECT_EQ(stringMember(rows.items[3], "targetname"), "");
}

TEST(KitModels, EveryByteOfAValueComesBackFromTheJson) {
    std::string value;
    // Leaves 253 of the 256 byte values. A quote would end the value early, and NUL is left out by
    // starting at 1, since it ends the entity text.
    for (int b = 1; b < 256; ++b)
        if (b != '"' && b != '\n') value += char(b);
    ScratchDir dir;
    // The same bytes serve as key and as value, so the escaping of names is tested along with that
    // of values.
    ASSERT_TRUE(sampleWithEntities("{ \"classname\" \"worldspawn\" \"" + value + "\" \"" + value + "\" }")
                    .writeTo((dir / "bytes.bsp").string()));
    const KitResult r = runKit({"models", "--json", "bytes.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    const std::string lines = kitConsoleLines(r.out);
    // Turning the console's line ends into plain ones and back must give the same text; a stray CR
    // from the value, written unescaped, would not survive that.
    EXPECT_EQ(kitConsoleText(lines), r.out);  // no line end but the console's own
    // Only printable ASCII and line ends may appear. Bytes from 0x80 up fail the test whether char
    // is signed or not: they are either negative or above 0x7e.
    for (const char c : lines) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
    const JsonValue rows = readJsonOrFail(r.out);
    ASSERT_EQ(rows.items.size(), 2u);
    const JsonValue* entity = rows.items[0].member("entity");
    ASSERT_TRUE(entity && entity->names.size() == 2);
    // The key is looked for at index 1 because names and values are kept in the order of the
    // entity text, where classname comes first.
    EXPECT_EQ(entity->names[1], codePoints(value));
    EXPECT_EQ(entity->values[1].text, codePoints(value));

    // The table shows the same bytes escaped, cut to 64 characters.
    const KitResult table = runKit({"models", "bytes.bsp"}, dir.path());
    EXPECT_EQ(table.status, 0);
    const std::string tableLines = kitConsoleLines(table.out);
    EXPECT_EQ(kitConsoleText(tableLines), table.out);
    for (const char c : tableLines) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
}

TEST(KitModels, HostileEntityLumpsListEveryModelWithOneWarning) {
    // The fixed seed makes the noise the same on each run and platform, as the standard defines
    // this generator's output, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random() % 256);
    struct Case {
        const char* name;
        BspImage image;
        // An empty optional means that the field is not checked, not that it must be absent. How
        // much a damaged text still yields is left open except where a value is given.
        std::optional<std::string> class0, class1, target1;  // what must still be read
    };
    const std::string full = "{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"func_door\" \"model\" \"*1\" "
                             "\"targetname\" \"gate\" }\n";
    BspImage outside = sampleMap();
    // Starts ten bytes past the end of the file, so no part of the lump exists.
    outside.lumpEntry(0, std::int32_t(outside.bytes().size()) + 10, 20);
    BspImage negative = sampleMap();
    // The offset is good, the first byte after the 124-byte header; only the length is wrong.
    negative.lumpEntry(0, 124, -5);
    BspImage tooLong = sampleMap();
    // 20,000,000 is the first length refused, as lumps have to stay under it.
    tooLong.lumpEntry(0, 0, 20000000);
    // In the truncated case the last eight characters, from the g of "gate" to the line end, are
    // gone, so the text stops just after the opening quote of the targetname's value. The door's
    // classname and model were read before that point and must survive; its targetname is not
    // checked.
    Case cases[] = {
        {"truncated", sampleWithEntities(full.substr(0, full.size() - 8)), "worldspawn", "func_door", std::nullopt},
        {"unterminated quote", sampleWithEntities("{ \"classname\" \"worldspawn }\n" + full.substr(full.find('\n') + 1)),
         "func_door", "func_door", "gate"},  // no worldspawn left: the first entity is the world
        {"NUL inside", sampleWithEntities("{ \"classname\" \"worldspawn\" }\0"s + full), "worldspawn", std::nullopt,
         std::nullopt},
        {"random bytes", sampleWithEntities(noise), std::nullopt, std::nullopt, std::nullopt},
        {"lump outside the file", std::move(outside), std::nullopt, std::nullopt, std::nullopt},
        {"negative length", std::move(negative), std::nullopt, std::nullopt, std::nullopt},
        {"length at the limit", std::move(tooLong), std::nullopt, std::nullopt, std::nullopt},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image.writeTo((dir / "hostile.bsp").string()));
        // Both forms must give the warning on the error stream and leave the output usable, so a
        // damaged entity text never costs the caller the list of models.
        for (const bool json : {true, false}) {
            const KitResult r = runKit(json ? std::vector<std::string>{"models", "--json", "hostile.bsp"}
                                                   : std::vector<std::string>{"models", "hostile.bsp"},
                                              dir.path());
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(lineCount(r.errors), 1) << r.errors;
            // rfind with position 0 tests only whether the text starts this way. What follows
            // names the particular damage and differs from case to case.
            EXPECT_EQ(r.errors.rfind("tarvelon-kit: hostile.bsp: warning: the entity text (lump 0) ", 0), 0u) << r.errors;
            if (!json) {
                // The heading and the sample's two models.
                EXPECT_EQ(lineCount(r.out), 3) << r.out;
                continue;
            }
            const JsonValue rows = readJsonOrFail(r.out);
            ASSERT_EQ(rows.items.size(), 2u);
            // Face counts come from the model table and not from the entity text, so they must be
            // right however bad lump 0 is.
            EXPECT_EQ(rows.items[0].member("faces")->number, 42);
            EXPECT_EQ(rows.items[1].member("faces")->number, 6);
            if (c.class0) {
                EXPECT_EQ(stringMember(rows.items[0], "classname"), c.class0);
            }
            if (c.class1) {
                EXPECT_EQ(stringMember(rows.items[1], "classname"), c.class1);
            }
            if (c.target1) {
                EXPECT_EQ(stringMember(rows.items[1], "targetname"), c.target1);
            }
        }
    }
    // The same text whole: no warning.
    ASSERT_TRUE(sampleWithEntities(full).writeTo((dir / "whole.bsp").string()));
    const KitResult r = runKit({"models", "whole.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
}

TEST(KitModels, UsageErrorsAndMapsThatFail) {
    ScratchDir dir;
    ASSERT_TRUE(sampleMap().writeTo((dir / "start.bsp").string()));
    BspImage damaged = BspImage::oneSquare();
    // The range runs from face 0 for two faces, one past the end of the table, which the reader
    // must refuse before it follows it.
    damaged.models({{{0, 0, 0}, {64, 64, 0}, 0, 2}});  // two faces, the table has one
    ASSERT_TRUE(damaged.writeTo((dir / "damaged.bsp").string()));
    // An image with nothing but its version changed from what the kit reads; the number alone has
    // to be enough for the refusal.
    ASSERT_TRUE(BspImage(31).writeTo((dir / "v31.bsp").string()));
    const std::string usage = kitConsoleText("usage: tarvelon-kit models [--json] MAP.bsp\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line; usage errors add a pointer to the help after it
    };
    const Case cases[] = {
        {{"models"}, 2, "tarvelon-kit: models: no map given\n"},
        {{"models", "--json"}, 2, "tarvelon-kit: models: no map given\n"},
        {{"models", "--yaml", "start.bsp"}, 2, "tarvelon-kit: models: unknown option '--yaml'\n"},
        {{"models", "start.bsp", "start.bsp"}, 2, "tarvelon-kit: models: one map at a time, 'start.bsp' is a second\n"},
        {{"models", "nothere.bsp"}, 1, "tarvelon-kit: nothere.bsp: cannot open: No such file or directory\n"},
        {{"models", "v31.bsp"}, 1, "tarvelon-kit: v31.bsp: a map of BSP version 31, not a map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n"},
        {{"models", "--json", "damaged.bsp"}, 1,
         "tarvelon-kit: damaged.bsp: the map is damaged: a model or face refers outside its tables, or a face's "
         "edges do not close\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        const std::string err = kitConsoleText(c.err);
        EXPECT_EQ(r.status, c.status);
        // This includes the damaged map with --json: not even the opening bracket may be written
        // before the map has been found good.
        EXPECT_EQ(r.out, "");
        // For usage errors the whole error text is fixed, with the pointer to the help. For the
        // other failures only its beginning is compared.
        if (c.status == 2)
            EXPECT_EQ(r.errors, err + kitConsoleText("Try 'tarvelon-kit models --help'.\n"));
        else
            EXPECT_EQ(r.errors.substr(0, err.size()), err);
    }
    for (const char* help : {"--help", "-h"}) {
        const KitResult r = runKit({"models", help}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.out.rfind(usage, 0), 0u);
    }
    // "--" ends the options and must not be taken for the map's name. The three lines are the
    // heading and two models.
    const KitResult dashes = runKit({"models", "--", "start.bsp"}, dir.path());
    EXPECT_EQ(dashes.status, 0);
    EXPECT_EQ(lineCount(dashes.out), 3);
}

// Every command reads a map from a pipe, by "-" or /dev/stdin, as it reads the file; "-" is
// named "standard input" in messages and "stdin" in the names of what is written.
TEST(KitStandardInput, AMapThroughAPipeIsReadAsTheFileIs) {
    if (windowsProgram()) GTEST_SKIP() << "wine does not hand a pipe to the Windows program as /dev/stdin";
    ScratchDir dir;
    ASSERT_TRUE(sampleWithEntities(kSampleEntities).writeTo((dir / "start.bsp").string()));
    // The run on the file is the reference: both ways of naming the pipe must give the same bytes,
    // so nothing in the JSON may depend on the name of the input.
    const KitResult fromFile = runKit({"models", "--json", "start.bsp"}, dir.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.errors;
    for (const char* input : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(input);
        // The last argument is shell text put before the command, here the left side of a pipe.
        const KitResult piped = runKit({"models", "--json", input}, dir.path(), "cat start.bsp |");
        EXPECT_EQ(piped.status, 0) << piped.errors;
        EXPECT_EQ(piped.errors, "");
        EXPECT_EQ(piped.out, fromFile.out);
    }
    const KitResult converted = runKit({"convert", "-o", "out", "-"}, dir.path(), "cat start.bsp |");
    EXPECT_EQ(converted.status, 0) << converted.errors;
    // The 16 characters are the first line with its CR LF; the second brush's file is enough to
    // show that the name begins with "stdin".
    EXPECT_EQ(readFile(dir / "out" / "stdin001.t3d").substr(0, 16), "Begin PolyList\r\n");
    const KitResult sheet = runKit({"sheet", "-"}, dir.path(), "cat start.bsp |");
    EXPECT_EQ(sheet.status, 0) << sheet.errors;
    EXPECT_NE(readFile(dir / "stdin.svg").find("standard input"), std::string::npos);

    // 100 bytes end inside the 124-byte header. The pipe delivers them without an error, so the
    // reader has to notice the short count itself.
    const KitResult cut = runKit({"models", "-"}, dir.path(), "head -c 100 start.bsp |");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.errors, "tarvelon-kit: standard input: cannot be read as a map: shorter than a map's header\n");
    // Read into memory, so bounded: fifteen tables under 20,000,000 bytes and the header.
    const KitResult huge = runKit({"models", "-"}, dir.path(), "head -c 300000125 /dev/zero |");
    // The bound is 15 times 20,000,000 plus 124, which is 300,000,124; the input is one byte
    // longer. It is all zeros and no map of any kind, yet the message is about the length, so the
    // size is judged before the contents.
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.errors, "tarvelon-kit: standard input: a map that is not a regular file is read into memory, "
                           "at most 300000124 bytes; this one is longer\n");
}

TEST(KitModelsCorpus, EveryModelWithItsFacesClassAndTargetName) {
    const auto maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no corpus maps: ../shared/corpus/progs_dump is absent";
    ScratchDir dir;
    for (const auto& path : maps) {
        SCOPED_TRACE(path.filename().string());
        // The expected values come from the test's own reading of the lumps, so an error in the
        // kit's reader cannot hide by appearing on both sides.
        const CorpusMap map = readCorpusMap(readFile(path));
        const auto modelCount = std::int32_t(map.models.size());

        const KitResult r = runKit({"models", "--json", path.string()}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        const JsonValue rows = readJsonOrFail(r.out);
        ASSERT_EQ(rows.items.size(), std::size_t(modelCount));
        int named = 0;
        for (std::int32_t m = 0; m < modelCount; ++m) {
            SCOPED_TRACE("model " + std::to_string(m));
            const JsonValue& row = rows.items[std::size_t(m)];
            EXPECT_EQ(row.member("model")->number, m);
            const CorpusMap::Model& model = map.models[std::size_t(m)];
            EXPECT_EQ(row.member("faces")->number, model.faces);
            // Gives nullopt for a key the entity lacks, which is what stringMember gives for a
            // JSON null, so the two can be compared directly.
            const auto expected = [&](const char* key) -> std::optional<std::string> {
                if (!model.entity.count(key)) return std::nullopt;
                return model.entity.at(key);
            };
            EXPECT_EQ(stringMember(row, "classname"), expected("classname"));
            EXPECT_EQ(stringMember(row, "targetname"), expected("targetname"));
            named += model.hasEntity;
            if (!model.hasEntity) continue;
            // Names are compared as a set because an entity text may repeat a key: the JSON may
            // then list it more than once, while the expected entity holds it once.
            const auto& names = row.member("entity")->names;
            EXPECT_EQ(std::set<std::u32string>(names.begin(), names.end()).size(), model.entity.size());
        }
        // Guards the test itself: if entities were not matched to their models, the checks above
        // would mostly compare nothing with nothing.
        EXPECT_EQ(named, modelCount) << "a corpus model without an entity";

        const KitResult table = runKit({"models", path.string()}, dir.path());
        EXPECT_EQ(table.status, 0);
        // One line for each model and one for the heading, so a name with a line end in it must
        // not break a row in two.
        EXPECT_EQ(lineCount(table.out), modelCount + 1);
    }
}

}  // namespace
