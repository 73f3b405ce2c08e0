/*
 * Runs each actor of a T3D map through the brush importer model and gathers the results in one
 * report. The text is split into actors once; their class names and BrushType keys then settle the
 * editor, and that choice decides the default vertex limit, the property that makes a brush
 * subtractive and whether the texture, BrushType and light checks run. Each PolyList's counts and
 * findings are added to the running total, with lines shifted to the file's. A subtractive brush
 * also goes through brushFault, whose wording decides which counter rises. Brush and light
 * findings are kept apart and sorted by line last.
 */
#include "engine/editor/t3d_map_check.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/text/text_escape.h"

namespace {

using Polygon = std::vector<Vec3>;

// The first fault of a subtractive brush, or "".
std::string brushFault(const std::vector<Polygon>& polygons) {
    // Both lists run index for index with polygons, so a discarded polygon must still push an
    // entry.
    std::vector<Vec3> normals;
    std::vector<double> dists;
    for (const Polygon& p : polygons) {
        Vec3 n = fanNormal(p);
        const double len = length(n);
        // The negated test also catches a NaN normal. The zero normal stored marks the polygon,
        // and the convexity loop passes over it; its edges still count for closure.
        if (!(dot(n, n) >= 1e-4)) {  // the editor discards it: its direction means nothing
            normals.push_back({0, 0, 0});
            dists.push_back(0);
            continue;
        }
        // At unit length the dot products below are distances in map units and can be held against
        // the tolerances.
        n = {n.x / len, n.y / len, n.z / len};
        normals.push_back(n);
        dists.push_back(dot(n, p[0]));
    }
    // Only points in front count. For a polygon at x = 64 facing +x, a vertex at x = 64.05 gives d
    // = 0.05 and passes, while one at 64.5 gives 0.5 and is reported.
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
            // Such an edge counts as a single point; leaving it here also keeps a zero length out
            // of the division below.
            if (len <= tol) continue;
            const Vec3 u{ab.x / len, ab.y / len, ab.z / len};
            // Distance from q to the endless line through a and b. How far along the edge q lies
            // is left to the intervals in cover.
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
                    // Only edges running against u, with both ends on the line, can close this
                    // one.
                    if (dot(d - c, u) >= 0 || offLine(c) > tol || offLine(d) > tol) continue;
                    // The edge runs backwards, so its end d is the nearer to a and the interval
                    // comes out as (low, high).
                    cover.push_back({dot(d - a, u), dot(c - a, u)});
                }
            }
            // The sweep needs the intervals by their start, or a later piece could look like a
            // gap.
            std::sort(cover.begin(), cover.end());
            double reached = 0;
            for (const auto& [from, to] : cover) {
                // With a 128-unit edge, pieces (0, 64) and (64, 128) take reached to 128 and close
                // it; (0, 64) and (70, 128) stop here at 64, and that is the figure reported.
                if (from > reached + tol) break;
                reached = std::max(reached, to);
            }
            if (reached < len - tol)
                return "not closed: edge " + std::to_string(k + 1) + " of polygon " + std::to_string(i + 1) +
                       " has no polygon running back along it from " + std::to_string(reached) + " of its " +
                       std::to_string(len) + " units";
        }
    }
    // A brush with no polygons ends here too, without a fault.
    return {};
}

}  // namespace

EditorGeneration mapEditorOf(const T3dActorText& text) {
    bool brushType = false;
    for (const T3dActor& a : text.actors) {
        // One class path settles it at once, even after BrushType lines in earlier actors; those
        // matter only if no actor has a path.
        if (a.cls.substr(0, 1) == "/") return EditorGeneration::ue5;
        for (const T3dProperty& p : a.properties)
            brushType = brushType || (p.key.size() == 9 && beginsWithWord(p.key, "BrushType"));
    }
    return brushType ? EditorGeneration::ue4 : EditorGeneration::ue1;
}

namespace {

// BrushType=Brush_Subtract or 2; Brush_Add or 1; anything else leaves the default.
BrushCsg brushTypeOf(std::string_view value) {
    value = withoutLeadingBlanks(value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == ';')) value.remove_suffix(1);
    // The length test makes this a match of the whole value, so a longer word starting the same
    // way is not taken for it.
    if (beginsWithWord(value, "Brush_Subtract") && value.size() == 14) return BrushCsg::subtract;
    if (beginsWithWord(value, "Brush_Add") && value.size() == 9) return BrushCsg::add;
    if (value == "2") return BrushCsg::subtract;
    if (value == "1") return BrushCsg::add;
    return BrushCsg::none;
}

// CsgOper=CSG_Subtract or 2; CSG_Add or 1; anything else (CSG_Active) neither.
BrushCsg csgOperOf(std::string_view value) {
    value = withoutLeadingBlanks(value);
    if (beginsWithWord(value, "CSG_Subtract") || value == "2") return BrushCsg::subtract;
    if (beginsWithWord(value, "CSG_Add") || value == "1") return BrushCsg::add;
    return BrushCsg::none;
}

}  // namespace

// Each matching line overwrites the one before, so a later value that is not recognised sets the
// result back to none. beforeLine is a 0-based index like p.line, and the line it names is itself
// left out.
BrushCsg brushCsgOf(const T3dActor& a, EditorGeneration editor, std::size_t beforeLine) {
    const bool newer = editorTraits(editor).newer;
    const std::string_view key = newer ? "BrushType" : "CsgOper";
    BrushCsg csg = BrushCsg::none;
    for (const T3dProperty& p : a.properties)
        if (p.line < beforeLine && p.key.size() == key.size() && beginsWithWord(p.key, key))
            csg = newer ? brushTypeOf(p.value) : csgOperOf(p.value);
    return csg;
}

bool isT3dMap(std::string_view text) {
    for (const T3dLine& line : splitT3dLines(text)) {
        const std::string_view s = withoutLeadingBlanks(line.text);
        if (s.empty()) continue;
        return beginsWithWord(s, "Begin Map");
    }
    // An empty text, or one of blank lines only, is no map.
    return false;
}

namespace {

// The newer editors' light classes, and the name the engine gives each one's light component.
struct LightClass {
    std::string_view name, component;
    std::int64_t T3dMapLights::*count;
};
// The count member lets checkLight raise the right counter without a branch for each class; a new
// light class needs a row here and a field in T3dMapLights.
constexpr LightClass kLightClasses[] = {
    {"PointLight", "LightComponent0", &T3dMapLights::point},
    {"SpotLight", "LightComponent0", &T3dMapLights::spot},
    {"DirectionalLight", "LightComponent0", &T3dMapLights::directional},
    {"SkyLight", "SkyLightComponent0", &T3dMapLights::sky},
};

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A block that makes or sets a light component of another name than the engine's: one that
// declares a light component class, or one that sets properties on a component the actor
// declares nowhere. Either becomes an extra component the light never uses.
void checkLight(const T3dActor& a, T3dMapReport& report,
                const std::function<void(std::int64_t, std::string)>& note) {
    for (const LightClass& c : kLightClasses) {
        if (a.className != c.name) continue;
        ++(report.lights.*c.count);
        for (std::size_t i = 0; i < a.objects.size(); ++i) {
            const T3dObject& o = a.objects[i];
            if (o.name == c.component) continue;
            const bool lightClass = endsWith(o.cls, "LightComponent");
            // Setting properties on a component declared elsewhere in the actor is normal, so a
            // block without a class is suspect only when the lookup of its name leads back to
            // itself.
            const bool undeclared = o.cls.empty() && a.objectNamed(o.name) == int(i);
            if (!lightClass && !undeclared) continue;
            ++report.lightComponentsMisnamed;
            note(std::int64_t(o.line) + 1, std::string(c.name) + " " + std::string(a.name) + ": its component block \"" +
                                               displayText(o.name, 60) + "\" is not named as the engine names it (" +
                                               std::string(c.component) + "); the editor makes it an extra, unused component");
        }
        return;
    }
}

}  // namespace

T3dMapReport readT3dMapAsEditor(std::string_view text, std::optional<std::uint32_t> vertexLimit) {
    T3dMapReport report;
    const T3dActorText walked = walkT3dActors(text);
    const std::vector<T3dLine>& lines = walked.lines;
    report.editor = mapEditorOf(walked);
    const bool newer = editorTraits(report.editor).newer;
    const EditorGeneration generation = report.editor;
    // A limit given by the caller replaces the editor's own 16 or 255, and 0 is passed on to
    // readT3dAsEditor as no limit.
    const std::uint32_t limit = vertexLimit.value_or(editorTraits(generation).vertexLimit);
    const auto noteBrush = [&](std::int64_t line, std::string message) {
        if (report.brushFindings.size() < kFindingLimit)
            report.brushFindings.push_back({T3dProblem::unknownLine, line, 0, 0, std::move(message)});
    };
    report.actors = std::int64_t(walked.actors.size());
    for (const T3dActor& a : walked.actors) {
        const std::string actorName(a.name);
        for (const auto& [first, last] : a.polyLists) {
            // What the actor's lines say before the PolyList makes that brush add or subtract.
            const bool subtract = brushCsgOf(a, report.editor, first) == BrushCsg::subtract;
            const std::string_view list = text.substr(lines[first].begin, lines[last].end - lines[first].begin);
            const T3dReport r = readT3dAsEditor(list, limit, kFindingLimit, generation);
            T3dReport& all = report.polygons;
            all += r;
            for (T3dFinding f : r.findings) {
                if (f.line > 0) f.line += std::int64_t(first);
                // Each list obeys the limit by itself, but the total must as well: two lists with
                // 6000 findings each leave 10000 listed and add 2000 to findingsOmitted.
                if (all.findings.size() < kFindingLimit) all.findings.push_back(std::move(f));
                else ++all.findingsOmitted;
            }
            if (newer)
                for (std::size_t j = first; j <= last; ++j) {
                    const std::string_view p = withoutLeadingBlanks(lines[j].text);
                    if (!beginsWithWord(p, "Begin Polygon")) continue;
                    const std::optional<std::string_view> texture = lineValue(p, "Texture=");
                    // Only the leading slash is tested, and a polygon without Texture= is not
                    // counted.
                    if (!texture || texture->substr(0, 1) == "/") continue;
                    ++report.textureNotPath;
                    noteBrush(std::int64_t(j) + 1, "Texture=" + displayText(*texture, 60) +
                                                       " is not an object path (/Game/.../M_Name.M_Name); the newer "
                                                       "editors find no material by it and leave the default");
                }
            // Counted for each PolyList, so an actor with two of them adds two.
            ++report.brushes;
            if (subtract) {
                ++report.subtractive;
                const std::string fault = brushFault(polyListPolygons(walked, {first, last}, limit));
                if (!fault.empty()) {
                    // The choice hangs on how brushFault begins its message; rewording "not
                    // convex" there would send those brushes to notClosed.
                    ++(fault.rfind("not convex", 0) == 0 ? report.notConvex : report.notClosed);
                    noteBrush(std::int64_t(a.line) + 1, "subtractive brush " + actorName + " is " + fault);
                }
            }
        }
        // Asked once for the actor, outside the PolyList loop and over all its lines, not just
        // those before a list.
        if (newer && !a.polyLists.empty() && brushCsgOf(a, report.editor) == BrushCsg::none) {
            ++report.withoutBrushType;
            noteBrush(std::int64_t(a.line) + 1,
                      "brush " + actorName + " has no BrushType (Brush_Add or Brush_Subtract); the newer editors destroy it on import");
        }
        if (newer) checkLight(a, report, noteBrush);
    }
    // Texture findings go in before the finding at their actor's earlier Begin Actor line, so file
    // order has to be restored; a stable sort keeps findings on the same line in the order they
    // were made.
    std::stable_sort(report.brushFindings.begin(), report.brushFindings.end(),
                     [](const T3dFinding& x, const T3dFinding& y) { return x.line < y.line; });
    return report;
}
