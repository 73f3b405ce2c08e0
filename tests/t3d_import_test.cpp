// The reader that imports T3D text as the Unreal editor does: small texts against the counts
// and findings the editor's rules give, worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/editor/t3d_import.h"

namespace {

// A polygon block: Begin Polygon, n vertices on a circle of radius 100, End Polygon (n + 2 lines).
std::string polygon(int n) {
    // The corners run counter-clockwise at equal angles, so the polygon has area and no two of
    // them come near the weld distance: even at n = 40 neighbours are about 15.7 apart. Only the
    // vertex limit can then make the importer report anything about it.
    std::string s = "  Begin Polygon\n";
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        char line[96];
        // "%+013.6f" pads with zeros to 13 characters including the sign, so 100 becomes
        // "+00100.000000". A whole line takes 55 characters, well inside the buffer.
        std::snprintf(line, sizeof line, "    Vertex   %+013.6f,%+013.6f,+00000.000000\n", 100 * std::cos(a), 100 * std::sin(a));
        s += line;
    }
    return s + "  End Polygon\n";
}

// A unit square in the XY plane with extra lines before its first vertex: 6 lines with none.
std::string quad(const std::string& inside = "") {
    return "  Begin Polygon\n" + inside + "    Vertex 0,0,0\n    Vertex 1,0,0\n    Vertex 1,1,0\n    Vertex 0,1,0\n  End Polygon\n";
}

// The Begin PolyList line moves every line number of `polygons` down by one, which the expected
// findings have to allow for.
std::string listed(const std::string& polygons) { return "Begin PolyList\n" + polygons + "End PolyList\n"; }

// Replaces every occurrence. The search resumes after the inserted text, so `to` may contain
// `from`, as when "\n" becomes "\r\n"; without that step the loop would find its own output
// forever. `from` must not be empty, since an empty string is found at every position.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

using P = T3dProblem;

// The part of a reader's finding that the tables compare. The wording is left out here and checked
// by the message tests instead.
struct Finding {
    T3dProblem problem;
    // Both count from 1; polygon 0 means that the line lies outside any polygon.
    std::int64_t line, polygon;
};

// Compares position by position, so order matters. The expected lists run by line, not by when a
// problem becomes known: a polygon found too small at its end is still listed at its Begin Polygon
// line, ahead of findings on its vertices.
void expectFindings(const T3dReport& r, const std::vector<Finding>& expected) {
    // A fatal check, because the loop indexes both lists with the same i. It leaves only this
    // helper; the calling test goes on with its next case.
    ASSERT_EQ(r.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(r.findings[i].message);
        EXPECT_EQ(r.findings[i].problem, expected[i].problem);
        EXPECT_EQ(r.findings[i].line, expected[i].line);
        EXPECT_EQ(r.findings[i].polygon, expected[i].polygon);
    }
}

struct Case {
    const char* name;
    std::string text;
    // The vertex limit per polygon; 0 means no limit.
    std::uint32_t limit;
    // `polygons` includes the discarded ones, but not one that lacks its End Polygon. `welded`
    // leaves out welds in a discarded polygon. `lines` counts a line once even with two findings
    // on it ("1,1|,0" is both cut and misread), and an unterminated polygon as one, however many
    // lines it had.
    std::int64_t polygons, discarded, dropped, welded, lines;
    std::vector<Finding> findings;
};

// Many cases sit just on either side of a threshold. The weld compares each axis separately:
// (1.0019, 0.001, -0.0019) welds onto (1, 0, 0) although it is about 0.0029 away, while a
// difference of exactly 0.002 on one axis does not weld. The area test uses the squared length of
// the unhalved normal: corners (0,0,0), (0.0099,0,0), (0,1,0) give 0.0099 squared = 0.000098,
// below 0.0001, and 0.0101 gives 0.000102, above it.
TEST(T3dImport, CountsAndFindingsFollowTheEditorsRules) {
    // Used without its last character, so that End Polygon closes the text with no line end after
    // it.
    const std::string noList = "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nEnd Polygon\n";
    const Case cases[] = {
        {"square", listed(quad()), 16, 1, 0, 0, 0, 0, {}},
        {"no PolyList lines, no line end at the end", noList.substr(0, noList.size() - 1), 16, 1, 0, 0, 0, 0, {}},
        {"empty and blank lines, Normal, Pan, Flags", "\n\n" + replaced(listed(quad("    Normal 0,0,1\n\n    Pan U=4 V=-2\n   \n")),
                                                                          "Begin Polygon", "Begin Polygon Texture=Wall Flags=32 Link=0"),
         16, 1, 0, 0, 0, 0, {}},
        {"keywords in any case after blanks and tabs",
         "\tbegin polylist\n \tbEgIn   PoLyGoN\nVERTEX 0,0,0\n vertex\t1,0,0\nVeRtEx 1,1,0\n\tend\tpolygon\nEND POLYLIST", 16, 1, 0, 0, 0, 0, {}},
        {"a keyword must end at a non-alphanumeric", listed(quad("    Vertexes 5,5,5\n")), 16, 1, 0, 0, 0, 1, {{P::unknownLine, 3, 1}}},
        {"leading plus and zeros", listed(quad("    Origin   +00000.000000,-00001.350000,+00002.5e+1\n")), 16, 1, 0, 0, 0, 0, {}},

        {"17 vertices: the 17th is dropped", "Begin PolyList\n" + polygon(17) + "End PolyList\n", 16, 1, 0, 1, 0, 0,
         {{P::verticesDropped, 19, 1}}},
        {"16 vertices are all kept", polygon(16), 16, 1, 0, 0, 0, 0, {}},
        {"no limit", polygon(40), 0, 1, 0, 0, 0, 0, {}},
        {"a lower limit", polygon(5) + polygon(12), 8, 2, 0, 4, 0, 0, {{P::verticesDropped, 17, 2}}},

        {"a weld with the vertex before", listed(quad() + replaced(quad(), "1,0,0", "1,0,0\n    Vertex 1.0019,0.001,-0.0019")), 16,
         2, 0, 0, 1, 0, {{P::vertexWelded, 11, 2}}},
        {"the first vertex welds onto the last", listed(replaced(quad(), "0,1,0", "0,1,0\n    Vertex -0.001,0.001,0")), 16, 1, 0, 0, 1,
         0, {{P::vertexWelded, 3, 1}}},
        {"0.002 apart is no weld", replaced(quad(), "0,0,0", "0,0,0\n    Vertex 0.002,0,0"), 16, 1, 0, 0, 0, 0, {}},
        {"welded down to two vertices", "Begin Polygon\nVertex 0,0,0\nVertex 0.001,0,0\nVertex 1,0,0\nEnd Polygon\n", 16, 1,
         1, 0, 0, 0, {{P::tooFewVertices, 1, 1}}},
        {"two vertices", "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nEnd Polygon\n", 16, 1, 1, 0, 0, 0,
         {{P::tooFewVertices, 1, 1}}},
        {"zero area: collinear", "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 2,0,0\nVertex 3,0,0\nEnd Polygon\n", 16,
         1, 1, 0, 0, 0, {{P::zeroArea, 1, 1}}},
        {"squared normal just below 1e-4", "Begin Polygon\nVertex 0,0,0\nVertex 0.0099,0,0\nVertex 0,1,0\nEnd Polygon\n", 16,
         1, 1, 0, 0, 0, {{P::zeroArea, 1, 1}}},
        {"squared normal just above 1e-4", "Begin Polygon\nVertex 0,0,0\nVertex 0.0101,0,0\nVertex 0,1,0\nEnd Polygon\n", 16,
         1, 0, 0, 0, 0, {}},
        {"the first three collinear, the polygon not",
         "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 2,0,0\nVertex 2,2,0\nVertex 0,2,0\nEnd Polygon\n", 16, 1, 0, 0, 0,
         0, {}},

        {"'|' cuts a line", listed(replaced(quad(), "1,1,0", "1,1,0 | Vertex 5,5,5")), 16, 1, 0, 0, 0, 1, {{P::textCut, 5, 1}}},
        {"'|' and '//' inside quotes do not", replaced(quad(), "Begin Polygon", "Begin Polygon Item=\"a|b//c\" Flags=2"), 16,
         1, 0, 0, 0, 0, {}},
        {"a trailing '|' loses nothing", replaced(quad(), "1,1,0", "1,1,0 |  "), 16, 1, 0, 0, 0, 0, {}},
        {"a comment after a blank", listed(replaced(quad(), "1,1,0", "1,1,0 // corner")) + "// the end\n", 16, 1, 0, 0, 0, 0, {}},
        {"'//' glued to text", listed(replaced(quad(), "1,1,0", "1,1,0//2")), 16, 1, 0, 0, 0, 1, {{P::textCut, 5, 1}}},
        {"a cut takes a number away", listed(replaced(quad(), "1,1,0", "1,1|,0")), 16, 1, 0, 0, 0, 1,
         {{P::textCut, 5, 1}, {P::numbersMisread, 5, 1}}},

        {"CR line ends", replaced(listed(replaced(quad(), "1,1,0", "1,1,0 | x")), "\n", "\r"), 16, 1, 0, 0, 0, 1,
         {{P::textCut, 5, 1}}},
        {"CR LF line ends", replaced(listed(replaced(quad(), "1,1,0", "1,1,0 | x")), "\n", "\r\n"), 16, 1, 0, 0, 0, 1,
         {{P::textCut, 5, 1}}},
        {"LF CR is two line ends", replaced(listed(replaced(quad(), "1,1,0", "1,1,0 | x")), "\n", "\n\r"), 16, 1, 0, 0, 0, 1,
         {{P::textCut, 9, 1}}},

        {"numbers atof does not read as written",
         listed(quad("    Vertex 1,2\n    Vertex 1,2,3 x\n    Vertex 4,5,6,7\n    Vertex a,2,3\n    Origin 1e39,0,0\n"
                     "    TextureU 0x10,0,0\n    TextureV 1,,3\n    Vertex 7\n")),
         16, 1, 0, 0, 0, 8,
         {{P::numbersMisread, 3, 1}, {P::numbersMisread, 4, 1}, {P::numbersMisread, 5, 1}, {P::numbersMisread, 6, 1},
          {P::numbersMisread, 7, 1}, {P::numbersMisread, 8, 1}, {P::numbersMisread, 9, 1}, {P::numbersMisread, 10, 1}}},
        {"a misread Vertex past the limit is only dropped",
         replaced(polygon(16), "  End Polygon", "    Vertex junk\n  End Polygon"), 16, 1, 0, 1, 0, 0,
         {{P::verticesDropped, 18, 1}}},

        {"an unknown line inside and outside a polygon", "Begin Actor Class=Brush\n" + listed(quad("    Texture=Wall\n")), 16, 1, 0,
         0, 0, 2, {{P::unknownLine, 1, 0}, {P::unknownLine, 4, 1}}},
        {"polygon lines outside a polygon", "Vertex 0,0,0\n" + quad() + "End Polygon\nPan U=1\n", 16, 1, 0, 0, 0, 3,
         {{P::outsidePolygon, 1, 0}, {P::outsidePolygon, 8, 0}, {P::outsidePolygon, 9, 0}}},
        {"End PolyList stops the import", listed(quad()) + "Begin Polygon\nVertex 0,0,0\n// note\nVertex 1,0,0\n", 16, 1, 0, 0, 0, 3,
         {{P::textAfterEnd, 9, 0}}},
        {"a comment after End PolyList is no loss", listed(quad()) + "// written by hand\n", 16, 1, 0, 0, 0, 0, {}},
        {"a polygon without End Polygon", "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\n" + polygon(3), 16, 1, 0,
         0, 0, 1, {{P::unterminated, 1, 1}}},
        {"a polygon cut off by End PolyList or the end", "Begin Polygon\nVertex 0,0,0\nEnd PolyList\nBegin Polygon\n", 16, 0,
         0, 0, 0, 2, {{P::unterminated, 1, 1}, {P::textAfterEnd, 4, 0}}},
        {"the end of the text inside a polygon", quad() + "Begin Polygon\nVertex 0,0,0", 16, 1, 0, 0, 0, 1,
         {{P::unterminated, 7, 2}}},

        {"a line past 4095 characters", listed(quad("    Vertex 1,2," + std::string(4090, ' ') + "3\n")), 16, 1, 0, 0, 0, 1,
         {{P::lineTooLong, 3, 1}, {P::numbersMisread, 3, 1}}},
        {"only blanks and a comment past the limit", listed(quad("    Normal 0,0,1" + std::string(5000, ' ') + "// x\n")), 16, 1,
         0, 0, 0, 0, {}},
        {"a NUL byte ends the text", listed(quad()).substr(0, 40) + std::string(1, '\0') + listed(quad()).substr(40), 16, 0,
         0, 0, 0, 2, {{P::unterminated, 2, 1}, {P::unknownLine, 3, 1}, {P::nulByte, 3, 1}}},
        {"NUL bytes at the very end", listed(quad()) + std::string(3, '\0') + "\n", 16, 1, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text goes in as a std::string with its length, so the cases with NUL bytes arrive
        // whole.
        const T3dReport r = readT3dAsEditor(c.text, c.limit);
        EXPECT_EQ(r.polygons, c.polygons);
        EXPECT_EQ(r.polygonsDiscarded, c.discarded);
        EXPECT_EQ(r.verticesDropped, c.dropped);
        EXPECT_EQ(r.verticesWelded, c.welded);
        EXPECT_EQ(r.linesIgnored, c.lines);
        // A weld and a discarded polygon are losses too, though these texts' polygons had no
        // area as written: the brush imported is not the one written.
        EXPECT_EQ(r.clean(), c.findings.empty());
        // The two reasons for a discard are counted from the expected findings, so a case need not
        // state them separately; each comparison adds 1 when true.
        std::int64_t withoutArea = 0, tooFew = 0;
        for (const Finding& f : c.findings) {
            withoutArea += f.problem == P::zeroArea;
            tooFew += f.problem == P::tooFewVertices;
        }
        EXPECT_EQ(r.polygonsWithoutArea, withoutArea);
        EXPECT_EQ(r.polygonsTooFew, tooFew);
        // Each discarded polygon must fall under exactly one of the two reasons, or this sum is
        // off.
        EXPECT_EQ(r.polygonsWithoutArea + r.polygonsTooFew, r.polygonsDiscarded);
        // No finding may have been left out by the reader's cap, or the list compared next would
        // be incomplete.
        EXPECT_EQ(r.findingsOmitted, 0);
        expectFindings(r, c.findings);
    }
}

TEST(T3dImport, MessagesNameThePolygonAndWhatIsLost) {
    const std::string text = "Begin PolyList\n" + polygon(3) + polygon(20) +
                             "  Begin Polygon\n    Vertex 0,0,0\n    Vertex 0.001,0,0\n    Vertex 1,0,0\n    Vertex 1,1,0\n"
                             "    TextureU 1,2\n    Origin 1,2,3 x\n    Vertex 1,2,3,4\n    Flags=3\n  End Polygon\n"
                             "  Begin Polygon\n    Vertex 0,0,0\n    Vertex 1,0,0\n  End Polygon\n"
                             "  Begin Polygon\n    Vertex 0,0,0 | Vertex 1,1,1\n    Vertex 1,0,0\n    Vertex 2,0,0\n  End Polygon\n"
                             "End PolyList\nBegin Polygon\nEnd Polygon\n";
    const T3dReport r = readT3dAsEditor(text);
    std::vector<std::string> messages;
    // With the line number in front, one comparison covers place, order and wording.
    for (const T3dFinding& f : r.findings) messages.push_back(std::to_string(f.line) + ": " + f.message);
    const std::vector<std::string> expected = {
        "24: polygon 2 has 20 vertices; the editor keeps 16 and drops 4",
        "31: polygon 3: vertex 2 lies within 0.002 of vertex 1; the editor welds them",
        "34: polygon 3: TextureU '1,2' is not read as written: two numbers, not three",
        "34: polygon 3: TextureV is zero (there is no TextureV line); the editor keeps it, so the texture is smeared into one row across the polygon",
        "35: polygon 3: Origin '1,2,3 x' is not read as written: 'x' after the third number",
        "36: polygon 3: Vertex '1,2,3,4' is not read as written: ',4' after the third number",
        "37: polygon 3: 'Flags=3' is not a polygon line; the editor ignores it",
        "39: polygon 4 has 2 vertices; the editor discards a polygon of fewer than 3",
        "43: polygon 5 has no area (squared normal length 0, below 0.0001); the editor discards it; it has no area as written either",
        "44: polygon 5: the line ends at '|'; 'Vertex 1,1,1' after it is not read",
        "49: 2 lines after End PolyList (line 48) are not read, 1 Begin Polygon among them",
    };
    EXPECT_EQ(messages, expected);
    // Polygon 3 writes five vertices and loses one to the weld. Its misread "1,2,3,4" still counts
    // as a vertex, which leaves 4. The discarded polygons 4 and 5 add nothing.
    EXPECT_EQ(r.verticesKept, 3 + 16 + 4);
}

// An axis without a line stays zero, so a lone zero TextureU reads as both axes zero. With neither
// axis line there is no finding at all, even if an Origin is given.
TEST(T3dImport, TextureAxesThatAreZeroOrNotFinite) {
    // quad() with these lines before its vertices; the finding's line is that of the axis.
    struct AxisCase {
        const char* name;
        std::string lines;
        std::int64_t line;     // 0: no finding
        std::string message;   // after "polygon 1: "
    };
    const AxisCase cases[] = {
        {"both set", "TextureU 1,0,0\nTextureV 0,-1,0\n", 0, ""},
        {"no texture lines", "", 0, ""},
        {"an Origin alone", "Origin 0,0,0\n", 0, ""},
        {"both zero", "TextureU +00000.000000,+00000.000000,-00000.000000\nTextureV 0,0,0\n", 2,
         "TextureU and TextureV are both zero; the editor makes up its own axes and the texturing written is lost"},
        {"U zero", "TextureU 0,0,0\nTextureV 0,1,0\n", 2,
         "TextureU is zero; the editor keeps it, so the texture is smeared into one column across the polygon"},
        {"V zero", "TextureU 0.5,0,0\nTextureV 0,0,0\n", 3,
         "TextureV is zero; the editor keeps it, so the texture is smeared into one row across the polygon"},
        {"V missing", "TextureU 0.5,0,0\n", 2,
         "TextureV is zero (there is no TextureV line); the editor keeps it, so the texture is smeared into one row across the polygon"},
        {"U alone zero", "TextureU 0,0,0\n", 2,
         "TextureU and TextureV are both zero; the editor makes up its own axes and the texturing written is lost"},
        {"V past a float", "TextureU 1,0,0\nTextureV 0,1e39,0\n", 3,
         "TextureV is not finite; the editor's texture coordinates on it are undefined"},
        {"U nan", "TextureU nan,0,0\nTextureV 0,1,0\n", 2,
         "TextureU is not finite; the editor's texture coordinates on it are undefined"},
        {"the last line counts", "TextureU 0,0,0\nTextureU 1,0,0\nTextureV 0,1,0\n", 0, ""},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        const T3dReport r = readT3dAsEditor(quad(c.lines));
        // Only the axis findings are compared, because a value such as 1e39 is also reported as a
        // misread number.
        std::vector<std::string> axisFindings;
        for (const T3dFinding& f : r.findings)
            if (f.problem == P::textureAxes) axisFindings.push_back(std::to_string(f.line) + ": " + f.message);
        if (c.line == 0) {
            EXPECT_TRUE(axisFindings.empty());
            EXPECT_EQ(r.badTextureAxes, 0);
            EXPECT_TRUE(r.clean());
        } else {
            EXPECT_EQ(axisFindings, std::vector<std::string>{std::to_string(c.line) + ": polygon 1: " + c.message});
            // Counts polygons, not axes: it is 1 even where both are zero.
            EXPECT_EQ(r.badTextureAxes, 1);
            EXPECT_FALSE(r.clean());
        }
    }
    // A polygon the editor discards has no texturing to lose.
    const T3dReport discarded = readT3dAsEditor("Begin Polygon\nTextureU 0,0,0\nVertex 0,0,0\nVertex 1,0,0\nEnd Polygon\n");
    EXPECT_EQ(discarded.badTextureAxes, 0);
}

TEST(T3dImport, APolygonTheCutLeavesWithoutAreaIsLost) {
    // Sixteen points on one line, then the corner that gives the polygon its area.
    std::string text = "Begin Polygon\n";
    // The points are one unit apart, so none weld, and they fill the default limit of 16 exactly.
    for (int i = 0; i < 16; ++i) text += "Vertex " + std::to_string(i) + ",0,0\n";
    // This is the 17th vertex, the one the limit drops; what remains is a straight line.
    text += "Vertex 0,8,0\nEnd Polygon\n";
    const T3dReport r = readT3dAsEditor(text);
    EXPECT_EQ(r.verticesDropped, 1);
    EXPECT_EQ(r.polygonsDiscarded, 1);
    EXPECT_EQ(r.polygonsWithoutArea, 1);
    // It had area as written: the message does not say otherwise.
    ASSERT_EQ(r.findings.size(), 2u);
    EXPECT_EQ(r.findings[0].message, "polygon 1 has no area (squared normal length 0, below 0.0001); the editor discards it");
    EXPECT_FALSE(r.clean());
    // With no limit the corner at (0, 8, 0) stays, and nothing is lost.
    const T3dReport whole = readT3dAsEditor(text, 0);
    EXPECT_EQ(whole.polygonsDiscarded, 0);
    EXPECT_TRUE(whole.clean());
}

TEST(T3dImport, ListsUpToTheFindingLimitAndCountsTheRest) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "junk\n";
    // The third argument caps the findings listed: of 50 unknown lines the first 20 are kept and
    // 30 are only counted. The count of ignored lines is not capped.
    const T3dReport r = readT3dAsEditor(text, 16, 20);
    EXPECT_EQ(r.findings.size(), 20u);
    EXPECT_EQ(r.findingsOmitted, 30);
    EXPECT_EQ(r.linesIgnored, 50);
    EXPECT_EQ(r.findings.back().line, 20);
}

TEST(T3dImport, ReadsAnyBytes) {
    // Every byte value (the NUL first), a line far past the limit whose quote never closes, and
    // a number of 5,000 digits.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    struct Bytes {
        const char* name;
        std::string text;
        std::vector<Finding> findings;
    };
    const Bytes cases[] = {
        {"every byte", bytes + bytes, {{P::nulByte, 1, 0}}},
        {"an open quote", std::string(100000, 'V') + "\"" + std::string(100000, '|'),
         {{P::lineTooLong, 1, 0}, {P::unknownLine, 1, 0}}},
        {"a long number", "Begin Polygon\nVertex \"1,2,3\nVertex " + std::string(5000, '9') + ",1,1\nEnd Polygon",
         {{P::tooFewVertices, 1, 1}, {P::numbersMisread, 2, 1}, {P::lineTooLong, 3, 1}, {P::numbersMisread, 3, 1}}},
    };
    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.name);
        // Read with no vertex limit, so no dropped vertices can join the expected findings.
        const T3dReport r = readT3dAsEditor(c.text, 0);
        expectFindings(r, c.findings);
    }
}

}  // namespace
