// libFuzzer target: the input is a map's entity text. It is parsed, linked to the models of a
// fixed small map, and listed as the models command lists it (table and JSON) and drawn as
// the sheet command draws it, all into memory. It aborts when the JSON does not read back
// strictly with each model's entity byte for byte, the table is not one line of printable
// ASCII per model, what the parse kept does not read back whole once written out again, or
// the sheet is not well-formed XML with one cell per model.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "bsp_image.h"
#include "json_reader.h"
#include "kit/model_listing.h"
#include "kit/sheet.h"

Map gMap;  // the fixed map every input's entities are listed against

namespace {

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "entities_fuzz: %s\n", what.c_str());
    std::abort();
}

// A room, a door, a model without faces and a flat one.
std::vector<std::uint8_t> fixedMap() {
    MapBuilder map;
    const int world = map.addModel();
    map.addBox(world, {0, 0, 0}, {256, 256, 16}, "floor");
    map.addBox(world, {0, 0, 128}, {256, 256, 144}, "sky1");
    const int door = map.addModel();
    map.addBox(door, {64, 0, 16}, {72, 64, 128}, "door");
    map.addModel();
    const int flat = map.addModel();
    map.addFace(flat, {{0, 0, 200}, {0, 32, 200}, {32, 32, 200}, {32, 0, 200}}, "*water");
    return map.build().bytes();
}

// Writes through a memory stream; the text it collected.
template <class Write>
std::string captured(Write write) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* f = ::open_memstream(&buffer, &length);
    require(f != nullptr, "no memory stream");
    require(write(f) == 1, "a listing reports a failed write into memory");
    require(std::fclose(f) == 0, "memory stream close");
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

std::string rewritten(const EntityList& list) {
    std::string text;
    for (std::size_t e = 0; e < list.size(); ++e) {
        text += "{\n";
        for (std::size_t i = 0; i < list[e].size(); ++i)
            text += "\"" + std::string(list[e].key(i)) + "\" \"" + std::string(list[e].value(i)) + "\"\n";
        text += "}\n";
    }
    return text;
}

void checkJson(const std::string& text, const EntityList& list, const std::vector<std::int32_t>& owner) {
    JsonValue rows;
    std::string error;
    require(readJson(text, rows, error), "JSON does not read back: " + error);
    require(rows.kind == JsonValue::Kind::array && rows.items.size() == std::size_t(gMap.modelCount), "JSON rows");
    for (std::int32_t m = 0; m < gMap.modelCount; ++m) {
        const JsonValue& row = rows.items[std::size_t(m)];
        require(row.member("model")->number == m && row.member("faces")->number == gMap.models[m].numFaces,
                "model number or faces");
        const JsonValue* entity = row.member("entity");
        const std::int32_t e = owner[std::size_t(m)];
        require(entity != nullptr && (entity->kind == JsonValue::Kind::null) == (e < 0), "entity presence");
        if (e < 0) continue;
        const EntityList::Entity pairs = list[std::size_t(e)];
        require(entity->names.size() == pairs.size(), "entity pair count");
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            require(entity->names[i] == codePoints(pairs.key(i)), "a key differs from its bytes");
            require(entity->values[i].text == codePoints(pairs.value(i)), "a value differs from its bytes");
        }
        for (const char* key : {"classname", "targetname"}) {
            const JsonValue* v = row.member(key);
            const auto expected = pairs.find(key);
            require(v != nullptr && (v->kind == JsonValue::Kind::string) == expected.has_value(), "name presence");
            require(!expected || v->text == codePoints(*expected), std::string(key) + " differs");
        }
    }
}

// Well-formed enough for any XML reader: valid UTF-8 without control bytes but the line end,
// tags that nest, attribute values quoted, '&' only in the five entity references.
void checkXml(const std::string& svg) {
    std::vector<std::string> open;
    std::size_t at = svg.find("?>");
    require(svg.rfind("<?xml ", 0) == 0 && at != std::string::npos, "XML declaration");
    for (at += 2; at < svg.size();) {
        const auto c = static_cast<unsigned char>(svg[at]);
        require(c >= 0x20 || c == '\n', "control byte in the sheet");
        if (c >= 0x80) {
            const int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
            require(more > 0 && at + std::size_t(more) < svg.size(), "not UTF-8");
            for (int k = 1; k <= more; ++k) require((svg[at + std::size_t(k)] & 0xc0) == 0x80, "not UTF-8");
            at += std::size_t(more) + 1;
            continue;
        }
        if (c == '&') {
            bool known = false;
            for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
                known = known || svg.compare(at, std::string(entity).size(), entity) == 0;
            require(known, "bare '&' in the sheet");
            ++at;
            continue;
        }
        if (c == '>') require(false, "bare '>' outside a tag");
        if (c != '<') {
            ++at;
            continue;
        }
        const std::size_t close = svg.find('>', at);
        require(close != std::string::npos, "tag not closed");
        const std::string tag = svg.substr(at + 1, close - at - 1);
        require(!tag.empty(), "empty tag");
        require(tag.find('<') == std::string::npos && tag.find('&') == std::string::npos, "markup inside a tag");
        require(std::count(tag.begin(), tag.end(), '"') % 2 == 0, "attribute quotes");
        if (tag[0] == '/') {
            require(!open.empty() && open.back() == tag.substr(1), "end tag without its start");
            open.pop_back();
        } else if (tag.back() != '/') {
            open.push_back(tag.substr(0, tag.find(' ')));
        }
        at = close + 1;
    }
    require(open.empty(), "elements left open");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::vector<std::uint8_t> bytes = fixedMap();
    MapSource source(bytes.data(), bytes.size());
    require(loadMapTables(source, gMap) == MapLoadFault::none && checkMap(gMap).sound, "the fixed map does not load");
    require(gMap.modelCount == 4, "the fixed map's models");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const EntityList list(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::int32_t> owner = modelEntities(list, gMap.modelCount);
    require(owner.size() == 4, "one owner per model");
    for (const std::int32_t e : owner) require(e >= -1 && e < std::int32_t(list.size()), "owner out of range");

    checkJson(captured([&](std::FILE* f) { return writeModelJson(f, gMap, list, owner); }), list, owner);

    const std::string table = captured([&](std::FILE* f) { return writeModelTable(f, gMap, list, owner); });
    require(std::count(table.begin(), table.end(), '\n') == gMap.modelCount + 1, "one table line per model");
    for (const char c : table) require(c == '\n' || (c >= 0x20 && c < 0x7f), "table byte not printable ASCII");

    const EntityList again(rewritten(list));
    require(again.complete() && again.size() == list.size(), "what was kept does not read back whole");
    for (std::size_t e = 0; e < list.size(); ++e) {
        require(again[e].size() == list[e].size(), "pair count differs after reading back");
        for (std::size_t i = 0; i < list[e].size(); ++i)
            require(again[e].key(i) == list[e].key(i) && again[e].value(i) == list[e].value(i), "pair differs");
    }

    SheetFigures figures;
    const std::string svg = captured([&](std::FILE* f) { return writeSheet(f, gMap, "fuzz.bsp", list, owner, figures); });
    require(figures.cells == 4, "one cell per model");
    checkXml(svg);
    return 0;
}
