/*
 * Turns T3D map text into actors with their component blocks, properties and PolyList ranges, then
 * turns a PolyList into vertex loops. walkT3dActors splits the text once and makes a single
 * forward pass over the lines; polyListPolygons later goes back to the same line table through the
 * stored index pairs. What is stored are views into the caller's text, so that text must outlive
 * the result.
 */
#include "engine/editor/t3d_actors.h"

#include <algorithm>
#include <cctype>

#include "engine/editor/t3d_import.h"

// Empty lines stay in the table, so index i is the file's line i + 1. "a\r\nb" gives "a" with
// bytes 0 to 3 and "b" with bytes 3 to 4; a break at the very end adds no further line.
std::vector<T3dLine> splitT3dLines(std::string_view text) {
    std::vector<T3dLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = at;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
        std::size_t next = stop;
        if (next < text.size()) next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(at, stop - at), at, next});
        at = next;
    }
    return lines;
}

std::string_view withoutLeadingBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool beginsWithWord(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

std::optional<std::string_view> lineValue(std::string_view s, std::string_view key) {
    for (std::size_t at = 0; at + key.size() <= s.size(); ++at) {
        // The test on the character before keeps "Name=" from matching inside "ObjName=".
        if ((at == 0 || s[at - 1] == ' ' || s[at - 1] == '\t') && beginsWithWord(s.substr(at), key)) {
            std::string_view v = s.substr(at + key.size());
            return v.substr(0, v.find_first_of(" \t"));
        }
    }
    return std::nullopt;
}

std::string_view unquoted(std::string_view v) {
    // The size test leaves a lone quote as it is, since it would otherwise count as both its own
    // start and end.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string_view> T3dActor::property(std::string_view key, int object) const {
    // Equal sizes turn the prefix test into a whole-key comparison in any case.
    for (const T3dProperty& p : properties)
        if (p.object == object && p.key.size() == key.size() && beginsWithWord(p.key, key)) return p.value;
    return std::nullopt;
}

int T3dActor::objectNamed(std::string_view wanted) const {
    int found = -1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].name != wanted) continue;
        // A block with a class wins at once; the first one without a class is only remembered, in
        // case no declaring block follows.
        if (!objects[i].cls.empty()) return int(i);
        if (found < 0) found = int(i);
    }
    return found;
}

T3dActorText walkT3dActors(std::string_view text) {
    T3dActorText out;
    out.lines = splitT3dLines(text);
    const std::vector<T3dLine>& lines = out.lines;
    T3dActor* actor = nullptr;
    // Indices rather than pointers, because the actor's objects vector may move as it grows.
    std::vector<int> open;  // the component blocks open, innermost last
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view s = withoutLeadingBlanks(lines[i].text);
        if (beginsWithWord(s, "Begin Actor")) {
            // This may move the earlier actors, so the pointer is set again below before anything
            // uses it.
            T3dActor& a = out.actors.emplace_back();
            a.line = i;
            a.cls = lineValue(s, "Class=").value_or(std::string_view());
            const std::size_t dot = a.cls.rfind('.');
            a.className = dot == std::string_view::npos ? a.cls : a.cls.substr(dot + 1);
            const std::size_t at = s.find("Name=");
            if (at != std::string_view::npos) a.name = s.substr(at + 5);
            actor = &a;
            open.clear();
        } else if (!actor) {
            continue;
        } else if (beginsWithWord(s, "End Actor")) {
            actor = nullptr;
        } else if (beginsWithWord(s, "Begin PolyList")) {
            std::size_t end = i + 1;
            while (end < lines.size() && !beginsWithWord(withoutLeadingBlanks(lines[end].text), "End PolyList")) ++end;
            // Without an End PolyList, end is lines.size(); the range is inclusive, so it is
            // brought back to the last line.
            const std::size_t last = std::min(end, lines.size() - 1);
            actor->polyLists.push_back({i, last});
            // The loop's own ++i then steps past the End PolyList line.
            i = last;
        } else if (beginsWithWord(s, "Begin Object")) {
            open.push_back(int(actor->objects.size()));
            actor->objects.push_back({unquoted(lineValue(s, "Name=").value_or(std::string_view())),
                                      lineValue(s, "Class=").value_or(std::string_view()), i});
        } else if (beginsWithWord(s, "End Object")) {
            if (!open.empty()) open.pop_back();
        } else if (!beginsWithWord(s, "Begin") && !beginsWithWord(s, "End")) {
            const std::size_t eq = s.find('=');
            if (eq == std::string_view::npos) continue;
            // Only the first '=' splits, so "A=(X=1)" has key "A" and value "(X=1)".
            actor->properties.push_back({s.substr(0, eq), s.substr(eq + 1), i, open.empty() ? -1 : open.back()});
        }
    }
    return out;
}

std::vector<std::vector<Vec3>> polyListPolygons(const T3dActorText& text, std::pair<std::size_t, std::size_t> polyList,
                                                std::uint32_t vertexLimit) {
    std::vector<std::vector<Vec3>> out;
    bool inPolygon = false;
    for (std::size_t i = polyList.first; i <= polyList.second && i < text.lines.size(); ++i) {
        const std::string_view s = withoutLeadingBlanks(text.lines[i].text);
        if (beginsWithWord(s, "Begin Polygon")) {
            out.emplace_back();
            inPolygon = true;
        } else if (beginsWithWord(s, "End Polygon")) {
            // The polygon is added at its Begin line, so one that turns out too short is taken
            // back here.
            if (inPolygon && out.back().size() < 3) out.pop_back();
            inPolygon = false;
        } else if (inPolygon && beginsWithWord(s, "Vertex") && (vertexLimit == 0 || out.back().size() < vertexLimit)) {
            // 6 is the length of "Vertex"; the numbers after it are read by the import's own
            // number reader.
            out.back().push_back(writtenVector(s.substr(6)));
        }
    }
    // The range can end inside a polygon, which then gets the same length test as at End Polygon.
    if (inPolygon && !out.empty() && out.back().size() < 3) out.pop_back();
    return out;
}
