// The entity text of lump 0 (blocks of key/value pairs such as
// { "classname" "func_door" "model" "*13" }) and which entity each brush model belongs to.
// The classic loader never reads this lump; the kit's models and sheet commands do. The text
// is untrusted: it is parsed in one pass and whatever it holds, the parse keeps what it could
// read and says whether it read the text whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/map/map_load.h"
#include "engine/map/records.h"

constexpr int kEntityLump = 0;

// Reads the lump's bytes from the map's source (a file, or bytes in memory). 1 when its length
// passes the limit every lump must (non-negative, below kLumpLengthLimit) and the whole lump
// lies inside the source and was read; 0 otherwise, with `bytes` empty.
int readEntityLump(const MapSource& source, const LumpEntry& lump, std::string& bytes);
int readEntityLump(std::FILE* stream, const LumpEntry& lump, std::string& bytes);

// The text's rules, as map compilers write it and the game reads it:
// - the text ends at its first NUL; only NUL padding may follow it;
// - outside quotes, bytes up to the space are blank and "//" starts a comment to the line end;
// - a block is '{', then key and value tokens in turn, then '}';
// - a token is a quoted string, which cannot hold a quote and must end on its own line, or an
//   unquoted word, a run of non-blank bytes other than '{', '}' and '"'.
// Anything else is a fault: a token outside a block, a key without a value, a block left open
// or a block opened inside another, a stray '}', a quote left open, bytes after the NUL. A
// fault drops only what it spoils (the open string, the lone key) and parsing goes on with
// the next token, so one bad line costs one pair. Blocks without a pair are not kept.
class EntityList {
public:
    class Entity {
    public:
        std::size_t size() const { return end_ - begin_; }
        std::string_view key(std::size_t i) const;
        std::string_view value(std::size_t i) const;
        // The value of the last pair with this key, as the game reads a repeated key.
        std::optional<std::string_view> find(std::string_view key) const;

    private:
        friend class EntityList;
        Entity(const EntityList* list, std::uint32_t begin, std::uint32_t end)
            : list_(list), begin_(begin), end_(end) {}
        const EntityList* list_;
        std::uint32_t begin_, end_;
    };

    EntityList() = default;
    explicit EntityList(std::string text);
    // Not copied: the text may be megabytes. Views from key() and value() last while the list
    // stays where it is.
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;
    EntityList(EntityList&&) = default;
    EntityList& operator=(EntityList&&) = default;

    std::size_t size() const { return entityEnds_.size(); }
    Entity operator[](std::size_t i) const {
        return Entity(this, i == 0 ? 0 : entityEnds_[i - 1], entityEnds_[i]);
    }
    // False when the parse met any fault, or the caller said the text could not be had whole.
    bool complete() const { return complete_; }
    void markIncomplete() { complete_ = false; }

private:
    struct Span {
        std::uint32_t at, length;
    };
    struct Pair {
        Span key, value;
    };
    void parse();
    std::string_view text(Span s) const { return std::string_view(text_).substr(s.at, s.length); }

    std::string text_;
    std::vector<Pair> pairs_;                // offsets, not views: the text moves with the list
    std::vector<std::uint32_t> entityEnds_;  // entity i holds pairs [end of i - 1, end of i)
    bool complete_ = true;
};

// N from a "model" value "*N" (no sign, no leading zero) when it names a brush model other
// than the world, below modelCount; -1 otherwise.
std::int32_t brushModelNumber(std::string_view value, std::int32_t modelCount);

// For each model number below modelCount, the index of its entity in `entities`, or -1.
// Model N > 0: the first entity whose "model" is exactly "*N" (no sign, no leading zero),
// as the game names brush models. Model 0, the world: the first entity whose classname is
// "worldspawn"; when none is, the first entity, which the game takes for the world whatever
// its class.
std::vector<std::int32_t> modelEntities(const EntityList& entities, std::int32_t modelCount);
