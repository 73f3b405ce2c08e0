// libFuzzer target: arbitrary bytes through the readers behind `tarvelon-kit check`, the brush
// reader and the map file's actor walk. Besides staying inside its input (the sanitizers watch
// that), a report must agree with itself, with the same text under other line ends, and with
// the text read under other vertex limits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/editor/t3d_actors.h"
#include "engine/editor/t3d_import.h"
#include "engine/editor/t3d_map_check.h"

namespace {

constexpr std::size_t kListed = 64;  // findings listed per report; the rest are only counted

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "t3d_check_fuzz: %s\n", what);
    std::abort();
}

bool lineKind(T3dProblem p) {
    return p != T3dProblem::verticesDropped && p != T3dProblem::vertexWelded && p != T3dProblem::tooFewVertices &&
           p != T3dProblem::zeroArea && p != T3dProblem::textureAxes;
}

bool sameReport(const T3dReport& a, const T3dReport& b) {
    if (a.polygons != b.polygons || a.polygonsDiscarded != b.polygonsDiscarded || a.verticesKept != b.verticesKept ||
        a.verticesDropped != b.verticesDropped || a.verticesWelded != b.verticesWelded ||
        a.linesIgnored != b.linesIgnored || a.badTextureAxes != b.badTextureAxes || a.findingsOmitted != b.findingsOmitted ||
        a.findings.size() != b.findings.size())
        return false;
    for (std::size_t i = 0; i < a.findings.size(); ++i) {
        const T3dFinding &x = a.findings[i], &y = b.findings[i];
        if (x.problem != y.problem || x.line != y.line || x.polygon != y.polygon || x.lost != y.lost ||
            x.message != y.message)
            return false;
    }
    return true;
}

// Lines as the reader numbers them: CR LF, a lone CR and a lone LF each end one.
std::int64_t lineCount(std::string_view text) {
    std::int64_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
    return lines;
}

// Every line end made CR LF.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

void checkConsistent(const T3dReport& r, std::int64_t lines) {
    require(r.polygons >= 0 && r.polygonsDiscarded >= 0 && r.verticesKept >= 0 && r.verticesDropped >= 0 &&
                r.verticesWelded >= 0 && r.linesIgnored >= 0 && r.findingsOmitted >= 0,
            "a negative count");
    require(r.polygonsDiscarded <= r.polygons, "more polygons discarded than read");
    require(r.verticesKept >= 3 * (r.polygons - r.polygonsDiscarded), "a kept polygon with fewer than 3 vertices");
    require(r.linesIgnored <= lines, "more lines ignored than the text has");
    require(r.findings.size() <= kListed, "more findings listed than the limit");
    require(r.findingsOmitted == 0 || r.findings.size() == kListed, "findings omitted below the limit");
    bool nothingLost = true;
    for (const T3dFinding& f : r.findings) nothingLost = nothingLost && f.lost == 0;
    if (!nothingLost) require(!r.clean(), "clean() with a finding that loses something");
    if (r.findingsOmitted == 0) require(r.clean() == nothingLost, "clean() disagrees with the findings");
    for (std::size_t i = 0; i < r.findings.size(); ++i) {
        const T3dFinding& f = r.findings[i];
        require(f.line >= 1 && f.line <= lines, "a finding outside the text's lines");
        require(i == 0 || r.findings[i - 1].line <= f.line, "findings out of line order");
        require(f.polygon >= 0 && f.polygon <= lines, "a polygon number past the Begin Polygon lines");
        require(!lineKind(f.problem) || f.problem == T3dProblem::textAfterEnd || f.lost == 1,
                "a line finding loses more than its line");
        require(!f.message.empty(), "a finding without a message");
    }
    if (r.findingsOmitted != 0) return;
    // Everything listed: the figures are sums over the findings.
    std::int64_t dropped = 0, welded = 0, discarded = 0, after = 0, axes = 0;
    std::set<std::int64_t> lineSet;
    for (const T3dFinding& f : r.findings) {
        if (f.problem == T3dProblem::verticesDropped) dropped += f.lost;
        if (f.problem == T3dProblem::vertexWelded) ++welded;
        if (f.problem == T3dProblem::tooFewVertices || f.problem == T3dProblem::zeroArea) ++discarded;
        if (f.problem == T3dProblem::textureAxes) ++axes;
        if (f.problem == T3dProblem::textAfterEnd) after += f.lost;
        else if (lineKind(f.problem)) lineSet.insert(f.line);
    }
    require(dropped == r.verticesDropped, "dropped vertices differ from the findings");
    require(welded == r.verticesWelded, "welded vertices differ from the findings");
    require(discarded == r.polygonsDiscarded, "discarded polygons differ from the findings");
    require(axes == r.badTextureAxes, "polygons with unusable texture axes differ from the findings");
    require(std::int64_t(lineSet.size()) + after == r.linesIgnored, "ignored lines differ from the findings");
}

// The walk of a map file's actors stays inside the text's lines, in order, and the map check
// reads the same under other line ends.
void checkMapRead(const std::string& text) {
    const T3dActorText walked = walkT3dActors(text);
    const std::size_t lines = walked.lines.size();
    std::size_t previous = 0;
    for (const T3dActor& a : walked.actors) {
        require(a.line < lines && (a.line >= previous || &a == &walked.actors.front()), "an actor out of line order");
        previous = a.line;
        for (const T3dProperty& p : a.properties) {
            require(p.line > a.line && p.line < lines, "a property outside its actor");
            require(p.object < int(a.objects.size()), "a property in a block the actor does not have");
        }
        for (const auto& [first, last] : a.polyLists) require(first > a.line && first <= last && last < lines, "a PolyList outside its actor");
        for (const T3dObject& o : a.objects) require(o.line > a.line && o.line < lines, "a block outside its actor");
    }
    const T3dMapReport m = readT3dMapAsEditor(text), crlf = readT3dMapAsEditor(withCrLf(text));
    require(m.actors == std::int64_t(walked.actors.size()), "the check counts other actors than the walk");
    require(m.subtractive <= m.brushes && m.notConvex + m.notClosed <= m.subtractive, "more faulty brushes than brushes");
    require(m.actors == crlf.actors && m.brushes == crlf.brushes && m.subtractive == crlf.subtractive &&
                m.notConvex == crlf.notConvex && m.notClosed == crlf.notClosed && m.lights.all() == crlf.lights.all() &&
                m.lightComponentsMisnamed == crlf.lightComponentsMisnamed && m.brushFindings.size() == crlf.brushFindings.size(),
            "other line ends changed the map report");
    for (std::size_t i = 0; i < m.brushFindings.size(); ++i) {
        require(m.brushFindings[i].line >= 1 && m.brushFindings[i].line <= std::int64_t(lines), "a brush finding outside the text");
        require(m.brushFindings[i].line == crlf.brushFindings[i].line, "other line ends moved a brush finding");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // ends where the input ends, for ASan
    const std::int64_t lines = lineCount(text);

    const T3dReport editor = readT3dAsEditor(text, kEditorVertexLimit, kListed);
    const T3dReport unlimited = readT3dAsEditor(text, 0, kListed);
    const std::uint32_t lower = size == 0 ? 1 : 1 + data[0] % 16;
    const T3dReport low = readT3dAsEditor(text, lower, kListed);
    for (const T3dReport* r : {&editor, &unlimited, &low}) checkConsistent(*r, lines);

    require(unlimited.verticesDropped == 0, "vertices dropped without a limit");
    require(unlimited.polygons == editor.polygons && low.polygons == editor.polygons,
            "the limit changed the polygons read");
    require(low.verticesDropped >= editor.verticesDropped, "a lower limit dropped fewer vertices");
    // Vertex lines past the limit are not parsed, so a limit can only hide misread lines.
    require(unlimited.linesIgnored >= editor.linesIgnored && editor.linesIgnored >= low.linesIgnored,
            "a lower limit found more lines ignored");
    // A limit that drops nothing changes nothing, unless a polygon left open had lines past it:
    // those are neither parsed nor counted as dropped.
    const bool leftOpen = std::any_of(editor.findings.begin(), editor.findings.end(),
                                      [](const T3dFinding& f) { return f.problem == T3dProblem::unterminated; });
    if (editor.verticesDropped == 0 && editor.findingsOmitted == 0 && !leftOpen)
        require(sameReport(editor, unlimited), "a limit that drops nothing changed the report");

    require(sameReport(editor, readT3dAsEditor(withCrLf(text), kEditorVertexLimit, kListed)),
            "other line ends changed the report");
    checkMapRead(text);
    return 0;
}
