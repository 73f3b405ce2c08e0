/*
 * Copies the entity text out of a map source, cuts it into blocks of key/value pairs and links
 * brush models to the blocks that name them. The parser stores offsets into its own text: pairs go
 * into one flat list, and each kept block records the list's length at its close, so a block is
 * the range between two such marks. Lookups turn the offsets back into views. Faults clear a flag
 * instead of stopping the parse.
 */
#include "engine/map/entities.h"

#include <cstring>

#include "engine/map/map.h"

namespace {

// NUL is left out because it ends the text rather than separating tokens. Taking unsigned char
// makes bytes from 128 up word bytes; as signed values they would compare below the space.
bool blank(unsigned char c) { return c != 0 && c <= ' '; }
bool wordByte(unsigned char c) { return c > ' ' && c != '{' && c != '}' && c != '"'; }

}  // namespace

int readEntityLump(const MapSource& source, const LumpEntry& lump, std::string& bytes) {
    bytes.clear();
    if (lump.length < 0 || lump.length >= kLumpLengthLimit || lump.offset < 0) return 0;
    const std::int64_t size = source.size();
    // Compared with what is left after the offset: the sum could pass the end unnoticed.
    if (size < 0 || lump.offset > size || lump.length > size - lump.offset) return 0;
    if (lump.length == 0) return 1;
    bytes.resize(static_cast<std::size_t>(lump.length));
    if (!source.read(std::uint64_t(lump.offset), bytes.data(), bytes.size())) {
        bytes.clear();
        return 0;
    }
    return 1;
}

int readEntityLump(std::FILE* stream, const LumpEntry& lump, std::string& bytes) {
    return readEntityLump(MapSource(stream), lump, bytes);
}

std::string_view EntityList::Entity::key(std::size_t i) const { return list_->text(list_->pairs_[begin_ + i].key); }

std::string_view EntityList::Entity::value(std::size_t i) const {
    return list_->text(list_->pairs_[begin_ + i].value);
}

std::optional<std::string_view> EntityList::Entity::find(std::string_view k) const {
    // Testing before the decrement makes the first index size() - 1 and skips the loop when there
    // are no pairs.
    for (std::size_t i = size(); i-- > 0;)
        if (key(i) == k) return value(i);
    return std::nullopt;
}

EntityList::EntityList(std::string text) : text_(std::move(text)) { parse(); }

void EntityList::parse() {
    // Offsets are 32-bit: a lump is shorter than kLumpLengthLimit, but a caller may hand in more.
    if (text_.size() > UINT32_MAX) {
        text_.resize(UINT32_MAX);
        complete_ = false;
    }
    const std::string_view t = text_;
    std::size_t end = t.find('\0');
    if (end == std::string_view::npos) {
        end = t.size();
    } else if (t.find_first_not_of('\0', end) != std::string_view::npos) {
        complete_ = false;  // the game stops at the NUL: whatever follows it is never seen
    }

    bool inBlock = false;
    bool haveKey = false;
    Span key{};
    std::size_t blockFirstPair = 0;
    // Pairs already stored stay even when the block ends badly. With none since blockFirstPair no
    // end is recorded, so blocks of 2, 0 and 3 pairs leave the ends 2 and 5.
    const auto closeBlock = [&] {
        if (pairs_.size() > blockFirstPair) entityEnds_.push_back(static_cast<std::uint32_t>(pairs_.size()));
        if (haveKey) complete_ = false;  // a key without its value
        inBlock = haveKey = false;
    };

    std::size_t at = 0;
    while (at < end) {
        const auto c = static_cast<unsigned char>(t[at]);
        if (blank(c)) {
            ++at;
            continue;
        }
        // Tested only where a token could start, so a word such as maps//a keeps its slashes.
        if (c == '/' && at + 1 < end && t[at + 1] == '/') {
            const std::size_t lineEnd = t.find('\n', at);
            // The search covers the whole text, so a newline found past the NUL is pulled back to
            // end.
            at = lineEnd == std::string_view::npos || lineEnd > end ? end : lineEnd;
            continue;
        }
        if (c == '{') {
            if (inBlock) {
                complete_ = false;  // the previous block never closed: keep what it had
                closeBlock();
            }
            inBlock = true;
            blockFirstPair = pairs_.size();
            ++at;
            continue;
        }
        if (c == '}') {
            if (inBlock) closeBlock();
            else complete_ = false;
            ++at;
            continue;
        }

        Span token{};
        if (c == '"') {
            std::size_t close = at + 1;
            while (close < end && t[close] != '"' && t[close] != '\n') ++close;
            if (close >= end || t[close] != '"') {
                // An open quote spoils the pair it belongs to; the next line starts afresh.
                complete_ = false;
                // After "classname" and an open "func the key goes too; kept, it would take the
                // next line's key as its value and shift the pairs that follow.
                haveKey = false;
                at = close;
                continue;
            }
            token = {static_cast<std::uint32_t>(at + 1), static_cast<std::uint32_t>(close - at - 1)};
            at = close + 1;
        } else {
            // The first byte is not blank, a brace or a quote, so at least one byte is taken and
            // the outer loop moves on.
            std::size_t stop = at;
            while (stop < end && wordByte(static_cast<unsigned char>(t[stop]))) ++stop;
            token = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(stop - at)};
            at = stop;
        }

        if (!inBlock) {
            complete_ = false;
        } else if (!haveKey) {
            key = token;
            haveKey = true;
        } else {
            pairs_.push_back({key, token});
            haveKey = false;
        }
    }
    if (inBlock) {
        complete_ = false;
        closeBlock();
    }
}

std::int32_t brushModelNumber(std::string_view v, std::int32_t modelCount) {
    // At most nine digits follow the star, so n stays below 1000000000 and fits int32. The zero
    // test refuses both "*0" and "*013". With modelCount 14, "*13" gives 13; with 13 it gives -1.
    if (v.size() < 2 || v.size() > 10 || v[0] != '*' || v[1] == '0') return -1;
    std::int64_t n = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return -1;
        n = n * 10 + (v[i] - '0');
    }
    return n < modelCount ? static_cast<std::int32_t>(n) : -1;
}

std::vector<std::int32_t> modelEntities(const EntityList& entities, std::int32_t modelCount) {
    std::vector<std::int32_t> owner(modelCount > 0 ? static_cast<std::size_t>(modelCount) : 0, -1);
    if (owner.empty()) return owner;
    std::int32_t world = -1;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityList::Entity entity = entities[e];
        if (world < 0 && entity.find("classname") == std::string_view("worldspawn"))
            world = static_cast<std::int32_t>(e);
        if (const auto model = entity.find("model")) {
            const std::int32_t n = brushModelNumber(*model, modelCount);
            // An earlier entity keeps its claim; n is already known to be below modelCount, so it
            // can index owner.
            if (n > 0 && owner[static_cast<std::size_t>(n)] < 0) owner[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(e);
        }
    }
    if (world < 0 && entities.size() > 0) world = 0;
    owner[0] = world;
    return owner;
}
