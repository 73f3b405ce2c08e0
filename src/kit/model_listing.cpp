/*
 * Turns a map's models and its parsed entities into one row per model, as an aligned table or as a
 * JSON array. The caller first reads the entities here, then passes an owner list that gives each
 * model the index of its entity, negative for none. Both writers walk the models in index order
 * and find class and target names through that list. A failed write clears a flag that is returned
 * at the end, joined with the stream's own error state.
 */
#include "kit/model_listing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "engine/text/text_escape.h"
#include "engine/textures/texture_table.h"

namespace {

// Long names are cut in the table; --json gives them whole.
constexpr std::size_t kNameLimit = 64;

// maxs - mins per axis in double, as the classic listing computes the size.
double extent(const MapModel& m, int axis) {
    // Each bound is widened before the subtraction: 3e38 - (-3e38) overflows a float to infinity
    // but is 6e38 in double. An axis other than 0 or 1 means z.
    switch (axis) {
    case 0: return double(m.maxs.x) - double(m.mins.x);
    case 1: return double(m.maxs.y) - double(m.mins.y);
    default: return double(m.maxs.z) - double(m.mins.z);
    }
}

// "%.2f" as the classic listing prints it, a NaN spelled with its sign on every platform.
std::string sizeText(const MapModel& m) {
    std::string text;
    // A sign, 39 digits, the point, two decimals and the terminator take 44 bytes.
    char number[64];  // twice the largest float has 39 digits
    for (int axis = 0; axis < 3; ++axis) {
        const double v = extent(m, axis);
        if (std::isnan(v)) std::snprintf(number, sizeof number, "%snan", std::signbit(v) ? "-" : "");
        else std::snprintf(number, sizeof number, "%.2f", v);
        if (axis > 0) text += " x ";
        text += number;
    }
    return text;
}

// A missing value shows as a dash and an empty one as two quotes, so the table tells the two
// apart.
std::string nameCell(const std::optional<std::string_view>& v) {
    if (!v) return "-";
    if (v->empty()) return "\"\"";
    return displayText(*v, kNameLimit);
}

// The comparison comes first because the sizes are unsigned: 3 - 5 would wrap to a huge count.
// Widths are counted in bytes.
void pad(std::string& row, std::size_t width, std::size_t used) {
    if (used < width) row.append(width - used, ' ');
}

// Gives exactly 0 or 1, which lets the writers collect results with &=. An empty text succeeds
// without touching the stream.
int writeText(std::FILE* out, const std::string& text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// The shortest text that reads back as the same double; null for NaN and the infinities.
void appendJsonNumber(std::string& out, double v) {
    // JSON has no spelling for these values, and to_chars would write inf or nan.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char number[64];
    // to_chars ignores the locale, so the decimal point stays a point. It writes no terminator,
    // hence the append by end pointer. The shortest form of a double needs at most 24 characters,
    // so the buffer cannot run out.
    const auto result = std::to_chars(number, number + sizeof number, v);
    out.append(number, result.ptr);
}

void appendJsonName(std::string& out, const std::optional<std::string_view>& v) {
    if (v) appendJsonString(out, *v);
    else out += "null";
}

}  // namespace

EntityList readMapEntities(const char* path, MapEntityText&& text) {
    if (!text.read) {
        kitError("%s: warning: the entity text (lump 0) cannot be read: its length is out of range or it lies outside the file; models are shown without entities",
                 displayText(inputName(path), 256).c_str());
        // Marked incomplete so that this empty list does not pass for a map that has no entities.
        EntityList none;
        none.markIncomplete();
        return none;
    }
    // The list takes over the bytes; the caller must not use the text after this.
    EntityList entities(std::move(text.bytes));
    if (!entities.complete())
        kitError("%s: warning: the entity text (lump 0) is damaged; entities are shown as far as they could be read",
                 displayText(inputName(path), 256).c_str());
    return entities;
}

// The owner list needs an element for every model and m must lie inside it, as the index is not
// checked here. The result is a view that owns nothing, so whatever storage stands behind it must
// outlive its use.
std::optional<std::string_view> modelValue(const EntityList& entities, const std::vector<std::int32_t>& owner,
                                           std::int32_t m, std::string_view key) {
    const std::int32_t e = owner[static_cast<std::size_t>(m)];
    if (e < 0) return std::nullopt;
    return entities[static_cast<std::size_t>(e)].find(key);
}

int writeModelTable(std::FILE* out, const Map& map, const EntityList& entities, const std::vector<std::int32_t>& owner) {
    struct Row {
        std::string model, faces, size, classname, targetname;
    };
    // All rows are built before the first is printed, because a column's width is known only once
    // its widest cell is.
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(map.modelCount));
    // The size is the stored bounds', which may pass what the faces reach (the sheet's figure).
    Row header{"model", "faces", "stored size", "classname", "targetname"};
    // Starting from the header keeps a column at least as wide as its title. The last column has
    // no width: nothing follows it, so it needs no padding.
    std::size_t widths[4] = {header.model.size(), header.faces.size(), header.size.size(), header.classname.size()};
    for (std::int32_t m = 0; m < map.modelCount; ++m) {
        Row r{std::to_string(m), std::to_string(map.models[m].numFaces), sizeText(map.models[m]),
              nameCell(modelValue(entities, owner, m, "classname")),
              nameCell(modelValue(entities, owner, m, "targetname"))};
        widths[0] = std::max(widths[0], r.model.size());
        widths[1] = std::max(widths[1], r.faces.size());
        widths[2] = std::max(widths[2], r.size.size());
        widths[3] = std::max(widths[3], r.classname.size());
        rows.push_back(std::move(r));
    }
    int written = 1;
    std::string line;
    const auto emit = [&](const Row& r) {
        line.clear();
        pad(line, widths[0], r.model.size());  // numbers to the right, names to the left
        line += r.model + "  ";
        // With a width of 5, a face count of 12 gets three spaces in front.
        pad(line, widths[1], r.faces.size());
        line += r.faces + "  " + r.size;
        pad(line, widths[2], r.size.size());
        line += "  " + r.classname;
        pad(line, widths[3], r.classname.size());
        line += "  " + r.targetname + "\n";
        // A failure sticks, though the rows after it are still attempted.
        written &= writeText(out, line);
    };
    emit(header);
    for (const Row& r : rows) emit(r);
    return written && !std::ferror(out);
}

int writeModelJson(std::FILE* out, const Map& map, const EntityList& entities, const std::vector<std::int32_t>& owner) {
    if (map.modelCount <= 0) return writeText(out, "[]\n") && !std::ferror(out);
    int written = writeText(out, "[\n");
    std::string line;
    // Read once for all models, before the loop.
    const MapTextures textures = readMapTextures({map.textureData.get(), map.textureDataLength()});
    // Storing the model number saves clearing the list for each model. An entry used by models 0
    // and 2 goes from -1 to 0 to 2, and is listed once in each.
    std::vector<std::int32_t> listedFor(textures.entries.size(), -1);  // the last model that listed the entry
    for (std::int32_t m = 0; m < map.modelCount; ++m) {
        const MapModel& model = map.models[m];
        line = "  {\"model\": " + std::to_string(m) + ", \"faces\": " + std::to_string(model.numFaces) +
               ", \"size\": [";
        for (int axis = 0; axis < 3; ++axis) {
            if (axis > 0) line += ", ";
            appendJsonNumber(line, extent(model, axis));
        }
        line += "], \"classname\": ";
        appendJsonName(line, modelValue(entities, owner, m, "classname"));
        line += ", \"targetname\": ";
        appendJsonName(line, modelValue(entities, owner, m, "targetname"));
        line += ", \"entity\": ";
        const std::int32_t e = owner[static_cast<std::size_t>(m)];
        if (e < 0) {
            line += "null";
        } else {
            // Every pair in order, a repeated key too: a reader that keeps the last one sees
            // the value the game uses, and classname above.
            const EntityList::Entity entity = entities[static_cast<std::size_t>(e)];
            line += '{';
            for (std::size_t i = 0; i < entity.size(); ++i) {
                if (i > 0) line += ", ";
                appendJsonString(line, entity.key(i));
                line += ": ";
                appendJsonString(line, entity.value(i));
            }
            line += '}';
        }
        // The editor names its faces use, as the textures command names the images.
        line += ", \"textures\": [";
        bool first = true;
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
            // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, past
            // the table. The face and texInfo indices are used as they are, so the map must
            // already hold valid ones.
            const std::uint32_t entry = std::uint32_t(map.texInfos[map.faces[f].texInfo].mipTex);
            if (entry >= listedFor.size() || listedFor[entry] == m) continue;
            // Set before the name is looked at, so an entry without a name is also looked up only
            // once per model.
            listedFor[entry] = m;
            const std::string_view name = textures.editorName(entry);
            if (name.empty()) continue;
            if (!first) line += ", ";
            // A flag rather than the face index decides the comma, since the first faces may have
            // been skipped.
            first = false;
            appendJsonString(line, name);
        }
        line += ']';
        // JSON allows no comma after the last element, so the last model closes without one.
        line += m + 1 < map.modelCount ? "},\n" : "}\n";
        written &= writeText(out, line);
    }
    written &= writeText(out, "]\n");
    return written && !std::ferror(out);
}
