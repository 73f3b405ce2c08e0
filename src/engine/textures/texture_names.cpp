/*
 * Turns a map's texture names into editor names that are unique regardless of case, finds the
 * frame order of its animations, and makes a package name by the same cleaning. nameTextures
 * groups the names into units, an animation being one unit for all its frames, then places the
 * units in two passes over one shared set of taken lower-case names, and last reads the chains off
 * the animation units. The first pass has to finish before the second, so that a texture already
 * well named does not lose its name to a changed one earlier in the list.
 */
#include "engine/textures/texture_names.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

namespace {

constexpr std::size_t kLongestName = 63;  // the editor's names hold 64 bytes with the NUL

bool inAlphabet(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// ASCII only and independent of the locale, so the same list gives the same names on any machine.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

std::string stemOf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const char kept = inAlphabet(static_cast<unsigned char>(c)) ? c : '_';
        // Skipping a '_' at the start or after another one trims the front and joins runs in one
        // step, which leaves only the tail to trim: `--a$$b!` becomes `a_b_` and then `a_b`.
        if (kept == '_' && (out.empty() || out.back() == '_')) continue;
        out.push_back(kept);
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

bool endsLikeFrame(const std::string& s) {
    const std::size_t n = s.size();
    return n >= 4 && s[n - 4] == '_' && lower(s[n - 3]) == 'a' && s[n - 2] >= '0' && s[n - 2] <= '9' &&
           s[n - 1] >= '0' && s[n - 1] <= '9';
}

// The stem of a texture that is not a frame, from stemOf: never empty, never read as a frame.
std::string plainStem(std::string stem) {
    if (stem.empty()) stem = "texture";
    // One removal is enough: stemOf leaves no double '_', so the character that is now fourth from
    // the end is not another '_'.
    if (endsLikeFrame(stem)) stem.erase(stem.size() - 4, 1);
    return stem;
}

struct Frame {
    int set;    // 0: +0..+9, 1: +a..+j
    int number;
    std::string_view rest;
};

// `rest` points into `name`, so a Frame must not outlive that string. A lone `+` or a name like
// `+k1` is no frame and is later cleaned as a whole name.
std::optional<Frame> frameOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '+') return std::nullopt;
    const char c = name[1];
    if (c >= '0' && c <= '9') return Frame{0, c - '0', name.substr(2)};
    const char l = lower(c);
    if (l >= 'a' && l <= 'j') return Frame{1, l - 'a', name.substr(2)};
    return std::nullopt;
}

// Needs a number from 0 to 9, since it adds a single digit after the fixed 0: set 1, number 3
// gives `_B03`.
std::string frameSuffix(int set, int number) {
    return std::string(set == 0 ? "_A0" : "_B0") + char('0' + number);
}

struct Member {
    std::size_t index;   // into the Quake names
    std::string suffix;  // empty for a texture that is not a frame
    int set = 0, number = 0;
};

struct Unit {            // what takes its names at once: an animation or one other texture
    std::string stem;
    bool animation = false;
    std::vector<Member> members;
};

// Lower case; `None` is the editor's word for no texture, the others Windows device names.
std::set<std::string> reservedNames() {
    std::set<std::string> names = {"none", "con", "prn", "aux", "nul"};
    for (char d = '1'; d <= '9'; ++d) {
        names.insert(std::string("com") + d);
        names.insert(std::string("lpt") + d);
    }
    return names;
}

}  // namespace

TextureNaming nameTextures(std::span<const std::string> quakeNames) {
    std::vector<Unit> units;
    std::map<std::string, std::size_t> animationByStem;     // lower-case stem -> unit
    std::set<std::pair<std::size_t, int>> framesSeen;       // (unit, set * 10 + number)
    for (std::size_t i = 0; i < quakeNames.size(); ++i) {
        const std::string_view name = quakeNames[i];
        if (const std::optional<Frame> f = frameOf(name)) {
            std::string stem = stemOf(f->rest);
            if (stem.empty()) stem = "texture";
            // emplace keeps an existing entry, so later frames join the first one's unit and take
            // its spelling: `+0Door` and `+1DOOR` give `Door_A00` and `Door_A01`.
            const auto [at, added] = animationByStem.emplace(lowered(stem), units.size());
            if (added) units.push_back({stem, true, {}});
            if (framesSeen.insert({at->second, f->set * 10 + f->number}).second) {
                units[at->second].members.push_back({i, frameSuffix(f->set, f->number), f->set, f->number});
                continue;
            }
            units.push_back({plainStem(units[at->second].stem + frameSuffix(f->set, f->number)), false, {{i, {}}}});
            continue;
        }
        const bool prefixed = !name.empty() && (name[0] == '*' || name[0] == '{');
        units.push_back({plainStem(stemOf(prefixed ? name.substr(1) : name)), false, {{i, {}}}});
    }

    TextureNaming result;
    result.names.resize(quakeNames.size());
    std::set<std::string> taken = reservedNames();
    std::vector<bool> placed(units.size(), false);
    for (std::size_t u = 0; u < units.size(); ++u) {
        const Unit& unit = units[u];
        // An animation has no name to keep, since its Quake names start with '+'.
        if (unit.animation || unit.stem != quakeNames[unit.members[0].index]) continue;
        // The insert is also the test: a reserved word, or a name that differs from an earlier one
        // only in case, stays unplaced and gets a number in the second pass.
        if (!taken.insert(lowered(unit.stem)).second) continue;
        result.names[unit.members[0].index] = unit.stem;
        placed[u] = true;
    }
    // A number that failed a stem fails it for good (names are only ever added), so each
    // stem counts on from where it stopped: the work stays linear however many repeat it.
    std::map<std::string, unsigned> nextNumber;  // lower-case stem, '+' in front for animations
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (placed[u]) continue;
        const Unit& unit = units[u];
        // A reference into the map, so the loop's counting is remembered for the next unit with
        // this stem. Animations count apart because they are tested with their suffixes: `door`
        // may be taken while `door_A00` is free.
        unsigned& number = nextNumber.try_emplace((unit.animation ? "+" : "") + lowered(unit.stem), 1).first->second;
        for (;; ++number) {
            const std::string base = number == 1 ? unit.stem : unit.stem + "_" + std::to_string(number);
            // Every frame has to be free under the same number before any is written; otherwise
            // one animation could be spread over two stems.
            const bool free = std::none_of(unit.members.begin(), unit.members.end(), [&](const Member& m) {
                return taken.count(lowered(base + m.suffix)) != 0;
            });
            if (!free) continue;
            for (const Member& m : unit.members) {
                result.names[m.index] = base + m.suffix;
                taken.insert(lowered(base + m.suffix));
            }
            break;
        }
    }

    for (const Unit& unit : units) {
        if (!unit.animation) continue;
        for (int set = 0; set < 2; ++set) {
            // Indexed by frame number, so the chain is in frame order whatever the list's order:
            // for `+2x` before `+0x`, the index of `+0x` still comes first.
            std::array<std::optional<std::size_t>, 10> frames;
            for (const Member& m : unit.members)
                if (m.set == set) frames[std::size_t(m.number)] = m.index;
            std::vector<std::size_t> chain;
            for (const std::optional<std::size_t>& f : frames)
                if (f) chain.push_back(*f);
            if (!chain.empty()) result.chains.push_back(std::move(chain));
        }
    }
    return result;
}

std::string packageName(std::string_view baseName) {
    std::string name = stemOf(baseName);
    // The cut may fall right after a '_', hence the second trim. Reserved words have at most four
    // bytes, so `_map` cannot push a name past the limit.
    if (name.size() > kLongestName) name.resize(kLongestName);
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) name = "map";
    if (reservedNames().count(lowered(name)) != 0) name += "_map";
    return name;
}
