#include "engine/editor/t3d_map_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/text/text_escape.h"

namespace {

struct Line {
    std::string_view text;
    std::size_t begin, end;  // the line's bytes in the file, its end past the line break
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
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

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

using Polygon = std::vector<Vec3>;

// The first fault of a subtractive brush, or "".
std::string brushFault(const std::vector<Polygon>& polygons) {
    std::vector<Vec3> normals;
    std::vector<double> dists;
    for (const Polygon& p : polygons) {
        Vec3 n = fanNormal(p);
        const double len = length(n);
        if (!(dot(n, n) >= 1e-4)) {  // the editor discards it: its direction means nothing
            normals.push_back({0, 0, 0});
            dists.push_back(0);
            continue;
        }
        n = {n.x / len, n.y / len, n.z / len};
        normals.push_back(n);
        dists.push_back(dot(n, p[0]));
    }
    for (std::size_t i = 0; i < polygons.size(); ++i)
        for (const Polygon& other : polygons)
            if (dot(normals[i], normals[i]) > 0)
                for (const Vec3& v : other) {
                const double d = dot(normals[i], v) - dists[i];
                if (d > kEditorPlaneTolerance)
                    return "not convex: a vertex lies " + std::to_string(d) + " units in front of polygon " +
                           std::to_string(i + 1) + " (or that polygon faces into the brush)";
            }
    const double tol = kEditorPointTolerance;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const Polygon& p = polygons[i];
        for (std::size_t k = 0; k < p.size(); ++k) {
            const Vec3 a = p[k], b = p[(k + 1) % p.size()];
            const Vec3 ab = b - a;
            const double len = length(ab);
            if (len <= tol) continue;
            const Vec3 u{ab.x / len, ab.y / len, ab.z / len};
            const auto offLine = [&](Vec3 q) {
                const Vec3 aq = q - a;
                const double t = dot(aq, u);
                const Vec3 r{aq.x - t * u.x, aq.y - t * u.y, aq.z - t * u.z};
                return length(r);
            };
            std::vector<std::pair<double, double>> cover;
            for (std::size_t j = 0; j < polygons.size(); ++j) {
                if (j == i) continue;
                const Polygon& q = polygons[j];
                for (std::size_t m = 0; m < q.size(); ++m) {
                    const Vec3 c = q[m], d = q[(m + 1) % q.size()];
                    if (dot(d - c, u) >= 0 || offLine(c) > tol || offLine(d) > tol) continue;
                    cover.push_back({dot(d - a, u), dot(c - a, u)});
                }
            }
            std::sort(cover.begin(), cover.end());
            double reached = 0;
            for (const auto& [from, to] : cover) {
                if (from > reached + tol) break;
                reached = std::max(reached, to);
            }
            if (reached < len - tol)
                return "not closed: edge " + std::to_string(k + 1) + " of polygon " + std::to_string(i + 1) +
                       " has no polygon running back along it from " + std::to_string(reached) + " of its " +
                       std::to_string(len) + " units";
        }
    }
    return {};
}

// The polygons of a PolyList as the importer keeps them: the Vertex lines of each, up to the limit.
std::vector<Polygon> polygonsOf(const std::vector<Line>& lines, std::size_t from, std::size_t to, std::uint32_t limit) {
    std::vector<Polygon> out;
    bool open = false;
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view s = trimmed(lines[i].text);
        if (startsWith(s, "Begin Polygon")) {
            out.emplace_back();
            open = true;
        } else if (startsWith(s, "End Polygon")) {
            if (open && out.back().size() < 3) out.pop_back();
            open = false;
        } else if (open && startsWith(s, "Vertex") && (limit == 0 || out.back().size() < limit)) {
            out.back().push_back(writtenVector(s.substr(6)));
        }
    }
    if (open && !out.empty() && out.back().size() < 3) out.pop_back();
    return out;
}

// The value of `key=` on a line (up to the next blank), or nothing.
std::optional<std::string_view> valueOf(std::string_view s, std::string_view key) {
    for (std::size_t at = 0; at + key.size() <= s.size(); ++at) {
        if ((at == 0 || s[at - 1] == ' ' || s[at - 1] == '\t') && startsWith(s.substr(at), key)) {
            std::string_view v = s.substr(at + key.size());
            return v.substr(0, v.find_first_of(" \t"));
        }
    }
    return std::nullopt;
}

}  // namespace

EditorGeneration mapEditorOf(std::string_view text) {
    bool brushType = false;
    for (const Line& line : splitLines(text)) {
        const std::string_view s = trimmed(line.text);
        if (startsWith(s, "Begin Actor")) {
            const std::optional<std::string_view> c = valueOf(s, "Class=");
            if (c && c->substr(0, 1) == "/") return EditorGeneration::ue5;
        } else if (startsWith(s, "BrushType=")) {
            brushType = true;
        }
    }
    return brushType ? EditorGeneration::ue4 : EditorGeneration::ue1;
}

namespace {

// BrushType=Brush_Subtract or 2; Brush_Add or 1; anything else leaves the default.
enum class BrushTypeLine { none, add, subtract };
BrushTypeLine brushTypeOf(std::string_view value) {
    value = trimmed(value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == ';')) value.remove_suffix(1);
    if (startsWith(value, "Brush_Subtract") && value.size() == 14) return BrushTypeLine::subtract;
    if (startsWith(value, "Brush_Add") && value.size() == 9) return BrushTypeLine::add;
    if (value == "2") return BrushTypeLine::subtract;
    if (value == "1") return BrushTypeLine::add;
    return BrushTypeLine::none;
}

}  // namespace

bool isT3dMap(std::string_view text) {
    for (const Line& line : splitLines(text)) {
        const std::string_view s = trimmed(line.text);
        if (s.empty()) continue;
        return startsWith(s, "Begin Map");
    }
    return false;
}

T3dMapReport readT3dMapAsEditor(std::string_view text, std::optional<std::uint32_t> vertexLimit) {
    T3dMapReport report;
    report.editor = mapEditorOf(text);
    const bool newer = editorTraits(report.editor).newer;
    const EditorGeneration generation = report.editor;
    const std::uint32_t limit = vertexLimit.value_or(editorTraits(generation).vertexLimit);
    const std::vector<Line> lines = splitLines(text);
    std::size_t actorLine = 0;
    bool inActor = false, subtract = false, hasBrush = false;
    BrushTypeLine brushType = BrushTypeLine::none;
    std::string actorName;
    const auto noteBrush = [&](std::int64_t line, std::string message) {
        if (report.brushFindings.size() < kFindingLimit)
            report.brushFindings.push_back({T3dProblem::unknownLine, line, 0, 0, std::move(message)});
    };
    const auto endActor = [&] {
        if (inActor && newer && hasBrush && brushType == BrushTypeLine::none) {
            ++report.withoutBrushType;
            noteBrush(std::int64_t(actorLine) + 1,
                      "brush " + actorName + " has no BrushType (Brush_Add or Brush_Subtract); the newer editors destroy it on import");
        }
        inActor = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view s = trimmed(lines[i].text);
        if (startsWith(s, "Begin Actor")) {
            endActor();
            inActor = true;
            subtract = hasBrush = false;
            brushType = BrushTypeLine::none;
            actorLine = i;
            const std::size_t at = s.find("Name=");
            actorName = at == std::string_view::npos ? std::string() : std::string(s.substr(at + 5));
            ++report.actors;
        } else if (startsWith(s, "End Actor")) {
            endActor();
        } else if (inActor && !newer && startsWith(s, "CsgOper=")) {
            subtract = startsWith(s.substr(8), "CSG_Subtract") || trimmed(s.substr(8)) == "2";
        } else if (inActor && newer && startsWith(s, "BrushType=")) {
            brushType = brushTypeOf(s.substr(10));
            subtract = brushType == BrushTypeLine::subtract;
        } else if (inActor && startsWith(s, "Begin PolyList")) {
            hasBrush = true;
            std::size_t end = i + 1;
            while (end < lines.size() && !startsWith(trimmed(lines[end].text), "End PolyList")) ++end;
            const std::size_t last = std::min(end, lines.size() - 1);
            const std::string_view list = text.substr(lines[i].begin, lines[last].end - lines[i].begin);
            const T3dReport r = readT3dAsEditor(list, limit, kFindingLimit, generation);
            T3dReport& all = report.polygons;
            all += r;
            for (T3dFinding f : r.findings) {
                if (f.line > 0) f.line += std::int64_t(i);
                if (all.findings.size() < kFindingLimit) all.findings.push_back(std::move(f));
                else ++all.findingsOmitted;
            }
            if (newer)
                for (std::size_t j = i; j <= last; ++j) {
                    const std::string_view p = trimmed(lines[j].text);
                    if (!startsWith(p, "Begin Polygon")) continue;
                    const std::optional<std::string_view> texture = valueOf(p, "Texture=");
                    if (!texture || texture->substr(0, 1) == "/") continue;
                    ++report.textureNotPath;
                    noteBrush(std::int64_t(j) + 1, "Texture=" + displayText(*texture, 60) +
                                                       " is not an object path (/Game/.../M_Name.M_Name); the newer "
                                                       "editors find no material by it and leave the default");
                }
            ++report.brushes;
            if (subtract) {
                ++report.subtractive;
                const std::string fault = brushFault(polygonsOf(lines, i, last + 1, limit));
                if (!fault.empty()) {
                    ++(fault.rfind("not convex", 0) == 0 ? report.notConvex : report.notClosed);
                    noteBrush(std::int64_t(actorLine) + 1, "subtractive brush " + actorName + " is " + fault);
                }
            }
            i = last;
        }
    }
    endActor();
    std::stable_sort(report.brushFindings.begin(), report.brushFindings.end(),
                     [](const T3dFinding& x, const T3dFinding& y) { return x.line < y.line; });
    return report;
}
