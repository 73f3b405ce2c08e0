/*
 * Walks a written PolyList text and the model's faces side by side and stops at the first place
 * where they part. The text is first cut into lines; checkPolyList then takes them in order and
 * rebuilds the expected vertex and texture axis text with printf formatting. An empty string means
 * agreement, anything else is the message to show. gBsp and gOptions must still hold the map and
 * settings the text was written with, and the map must have passed validation, because its indexes
 * are used here without range checks.
 */
#include "output_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "engine/t3d/fixed_format.h"
#include "t3d/writer.h"

namespace {

// The reference text of a triple: printf's, over the products the transform forms.
std::string referenceTriple(float mirror, float x, float y, float z) {
    const double scale = gOptions.scale;
    char buffer[3 * kFixed6MaxChars + 4];
    // The mirror factor applies to x alone. scale is a double, so y and z are widened before they
    // are multiplied too.
    char* p = formatFixed6Printf(buffer, double(mirror) * scale * x);
    *p++ = ',';
    p = formatFixed6Printf(p, scale * y);
    *p++ = ',';
    p = formatFixed6Printf(p, scale * z);
    return std::string(buffer, p);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One "%+013.6f" field: a sign, at least five digits, a point and six digits; or inf and nan
// as the C library right-aligns them in 13 characters.
bool isNumberField(std::string_view f) {
    if (f.size() == 13) {
        const std::string_view word = f.substr(9);
        if (f.substr(0, 9) == "         " &&
            (word == "+inf" || word == "-inf" || word == "+nan" || word == "-nan"))
            return true;
    }
    // The length test comes first: it keeps f[0] and the subtraction below in range.
    if (f.size() < 13 || (f[0] != '+' && f[0] != '-')) return false;
    // Counted from the end, since large values have more than five integer digits. "+00012.500000"
    // has 13 characters and its point at 6.
    const std::size_t point = f.size() - 7;
    if (f[point] != '.') return false;
    for (std::size_t i = 1; i < f.size(); ++i)
        if (i != point && !isDigit(f[i])) return false;
    return true;
}

bool isTriple(std::string_view t) {
    // Without a first comma b stays npos, so one test refuses both "1" and "1,2"; the search after
    // b refuses "1,2,3,4".
    const std::size_t a = t.find(','), b = a == t.npos ? t.npos : t.find(',', a + 1);
    if (b == t.npos || t.find(',', b + 1) != t.npos) return false;
    return isNumberField(t.substr(0, a)) && isNumberField(t.substr(a + 1, b - a - 1)) &&
           isNumberField(t.substr(b + 1));
}

std::string where(std::int32_t face, std::size_t line) {
    return " (face " + std::to_string(face) + ", line " + std::to_string(line + 1) + ")";
}

}  // namespace

bool isTripleText(std::string_view text) { return isTriple(text); }

// The views point into `text`, which must outlive them. After a failure `lines` holds what was cut
// before the break.
std::string splitCrLfLines(std::string_view text, std::vector<std::string_view>& lines) {
    // memchr keeps the scan fast on megabytes of text.
    lines.clear();
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t crs = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)))); ++p) ++crs;
    for (const char* at = begin; at != end;) {
        const char* lf = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        if (!lf) return "the last line has no CR LF";
        // With lf == at there is no character of this line to look back at, and at the start of
        // the text lf[-1] would lie outside it.
        if (lf == at || lf[-1] != '\r') return "LF without CR at byte " + std::to_string(lf - begin);
        lines.emplace_back(at, std::size_t(lf - 1 - at));
        at = lf + 1;
    }
    // Each line used up one CR, so a surplus is a stray one: "a\rb\r\n" has two CRs but gives one
    // line.
    if (crs != lines.size()) return "a CR that does not end a line";
    return {};
}

std::string checkPolyList(std::string_view text, const BspModel& model, float mirror, int reverse) {
    std::vector<std::string_view> lines;
    if (std::string problem = splitCrLfLines(text, lines); !problem.empty()) return problem;

    std::size_t k = 0;
    // Past the end this yields "<end>", which equals no expected line, so a cut-off text fails at
    // the next thing asked for.
    auto next = [&]() -> std::string_view { return k < lines.size() ? lines[k++] : std::string_view("<end>"); };
    if (next() != "Begin PolyList") return "no list start line";
    for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
        const BspFace& face = gBsp.faces[f];
        const BspTexInfo& ti = gBsp.texInfos[face.texInfo];
        const bool sky = ti.flags != 0 && isSkyFace(ti);
        // Sky faces are expected whatever the settings; other flagged faces only with
        // includeWater.
        if (ti.flags != 0 && !sky && !gOptions.includeWater) continue;
        if (next() != "  Begin Polygon") return "no polygon start" + where(f, k - 1);
        // Looked at without taking it, because the texture lines are optional. This prefix and the
        // Vertex one are both 13 characters long, hence substr(13).
        if (k < lines.size() && lines[k].starts_with("    Origin   ")) {
            if (sky || !gOptions.textureCoords) return "texture lines where none belong" + where(f, k);
            if (!isTriple(lines[k].substr(13))) return "malformed Origin" + where(f, k);
            ++k;
            const std::string u = "    TextureU " + referenceTriple(mirror, ti.sAxis.x, ti.sAxis.y, ti.sAxis.z);
            if (next() != u) return "TextureU is not the scaled S axis" + where(f, k - 1);
            const std::string v = "    TextureV " + referenceTriple(mirror, ti.tAxis.x, ti.tAxis.y, ti.tAxis.z);
            if (next() != v) return "TextureV is not the scaled T axis" + where(f, k - 1);
        }
        const std::int32_t* refs = &gBsp.surfEdges[face.firstEdge];
        for (int j = 0; j < face.numEdges; ++j) {
            // With four edges and reverse set, the lines must follow edges 3, 2, 1, 0.
            const int e = reverse ? face.numEdges - 1 - j : j;
            const Vector3& p = gBsp.vertices[surfEdgeStartVertex(refs[e])];
            const std::string_view line = next();
            if (!line.starts_with("    Vertex   "))
                return std::to_string(j) + " Vertex lines for " + std::to_string(face.numEdges) + " edges" + where(f, k - 1);
            // Compared as text, so a lost minus on zero counts as a difference and NaN can still
            // match.
            if (line.substr(13) != referenceTriple(mirror, p.x, p.y, p.z))
                return "Vertex " + std::to_string(j) + " differs from printf: " + std::string(line) + where(f, k - 1);
        }
        if (next() != "  End Polygon") return "more Vertex lines than edges, or no polygon end" + where(f, k - 1);
    }
    if (next() != "End PolyList") return "no list end line after the last face";
    if (k != lines.size()) return "text after the list end";
    return {};
}
