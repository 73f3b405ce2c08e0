/*
 * Reads brush polygon text by the rules of an editor's import and reports where the result differs
 * from what is written. Reader::read splits the text and hands each line to readLine, which cuts
 * it, finds its keyword and updates the state of the one open polygon. closePolygon then applies
 * the vertex limit's losses, the weld and the area test, while abandonPolygon handles polygons
 * that never end. Findings are gathered up to a limit, with the rest counted, and are sorted by
 * line at the end. writtenVector shares the same number reader but returns the doubles.
 */
#include "engine/editor/t3d_import.h"

#include "engine/text/text_escape.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kWeldDistance = 0.002;      // per axis, strictly less
constexpr double kZeroNormSquared = 0.0001;  // the normal is the unnormalised area vector
constexpr std::size_t kShownChars = 40;      // of a quoted piece of text

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string_view skipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(i);
}

bool hasText(std::string_view s) { return skipBlanks(s).size() != 0; }

// A keyword as the import matches one: after blanks, any case, not followed by a letter or
// digit; the blanks after it go too. `word` is lower case.
bool takeWord(std::string_view& s, std::string_view word) {
    // Works on a copy, so s is unchanged when the word does not match and the caller can try the
    // next one.
    const std::string_view t = skipBlanks(s);
    if (t.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(t[i]) != word[i]) return false;
    // "Vertex1" is therefore not Vertex, while "Vertex-1,0,0" is, with "-1,0,0" left in s.
    if (t.size() > word.size() && isAlnum(t[word.size()])) return false;
    s = skipBlanks(t.substr(word.size()));
    return true;
}

bool takeWords(std::string_view& s, std::string_view first, std::string_view second) {
    // The copy matters when only the first word matches: "End Polygon" fails against "end
    // polylist" and must still have its "End" for the later test.
    std::string_view t = s;
    if (!takeWord(t, first) || !takeWord(t, second)) return false;
    s = t;
    return true;
}

enum class Keyword { none, endPolyList, beginPolygon, pan, origin, vertex, textureU, textureV, endPolygon,
                     beginPolyList, normal };

// In the import's order; the last two are lines it passes over that are not problems.
Keyword keywordOf(std::string_view& rest) {
    // A match moves rest on to the text after the keyword; a failed test leaves it alone, so the
    // tests can follow one another.
    if (takeWords(rest, "end", "polylist")) return Keyword::endPolyList;
    if (takeWords(rest, "begin", "polygon")) return Keyword::beginPolygon;
    if (takeWord(rest, "pan")) return Keyword::pan;
    if (takeWord(rest, "origin")) return Keyword::origin;
    if (takeWord(rest, "vertex")) return Keyword::vertex;
    if (takeWord(rest, "textureu")) return Keyword::textureU;
    if (takeWord(rest, "texturev")) return Keyword::textureV;
    if (takeWords(rest, "end", "polygon")) return Keyword::endPolygon;
    if (takeWords(rest, "begin", "polylist")) return Keyword::beginPolyList;
    if (takeWord(rest, "normal")) return Keyword::normal;
    return Keyword::none;
}

// Covers the keywords that callers name in a message; the others give an empty string.
const char* keywordName(Keyword k) {
    switch (k) {
    case Keyword::pan: return "Pan";
    case Keyword::origin: return "Origin";
    case Keyword::vertex: return "Vertex";
    case Keyword::textureU: return "TextureU";
    case Keyword::textureV: return "TextureV";
    case Keyword::endPolygon: return "End Polygon";
    default: return "";
    }
}

// Text for a message, as the kit shows every untrusted text: long text shortened.
std::string shown(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return displayText(s, kShownChars + 3);
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string formatted(const char* format, ...) {
    char buffer[512];
    std::va_list args;
    va_start(args, format);
    // Longer messages are cut at 511 characters plus the terminator, so text of unknown length
    // should pass through shown() first.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* plural(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

struct Vec {
    float x, y, z;
};

bool sameLine(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }  // atof skips these too

// Length of a plain decimal number at the start of s ([+-] digits [. digits] [e [+-] digits],
// with a digit on one side of the point); 0 when there is none.
std::size_t decimalLength(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // A sign or a point by itself is no number: "-" and "." both give 0.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        // The exponent counts only when it has digits: "1e+5" has length 4, but "1e" has length 1,
        // and the "e" is left over as trailing text.
        if (j > expStart) i = j;
    }
    return i;
}

const char* const kOrdinal[3] = {"first", "second", "third"};

float asFloat(double d) {
    if (std::isnan(d)) return float(d);
    // Converting a double outside the float range is undefined in C++, so the overflow to infinity
    // is spelled out.
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return float(d);
}

// X,Y,Z as the import reads them: atof of the text before the first comma, after it and
// after the second; the third takes the rest. Returns why that differs from what is written,
// or an empty string. A number that is not there reads as 0 here. `asWritten`: the numbers as atof
// returns them, before the import keeps them as floats.
std::string readVector(std::string_view s, Vec& v, std::string& scratch, double* asWritten = nullptr) {
    std::string_view parts[3];
    int found = 1;
    parts[0] = s;
    for (int k = 0; k < 2; ++k) {
        const std::size_t comma = parts[k].find(',');
        if (comma == std::string_view::npos) break;
        // The rest must be taken before parts[k] is shortened on the next line. With "1,2,3,4" the
        // third part is "3,4": it reads as 3 and ",4" is reported as trailing text.
        parts[k + 1] = parts[k].substr(comma + 1);
        parts[k] = parts[k].substr(0, comma);
        ++found;
    }
    float values[3] = {0, 0, 0};
    std::string problem;
    for (int k = 0; k < found; ++k) {
        std::string_view p = parts[k];
        std::size_t lead = 0;
        while (lead < p.size() && sameLine(p[lead])) ++lead;
        p = p.substr(lead);
        const std::size_t length = decimalLength(p);
        // atof reads more than plain decimals (hex, inf, nan); what it reads is what counts.
        scratch.assign(p.data(), p.size());
        // strtod needs a terminated string, which a view is not; the caller's scratch string
        // provides one and can be reused from call to call.
        char* end = nullptr;
        const double d = std::strtod(scratch.c_str(), &end);
        const std::size_t read = static_cast<std::size_t>(end - scratch.c_str());
        const float f = asFloat(d);
        values[k] = f;
        // Entries for numbers that are not there are left untouched, so the caller has to set the
        // array beforehand.
        if (asWritten) asWritten[k] = d;
        // The first problem is the one returned, but the loop goes on because the remaining values
        // are still needed.
        if (!problem.empty()) continue;
        if (length == 0 && read == 0) {
            problem = formatted("no %s number", kOrdinal[k]);
        } else if (length == 0 || read != length) {
            const std::string number = shown(p.substr(0, std::max(read, std::size_t(1))));
            problem = formatted("the %s number '%s' is not a plain decimal", kOrdinal[k], number.c_str());
        } else if (!std::isfinite(f)) {
            // "1e39" gets here: a plain decimal that a double can hold but a float cannot.
            problem = formatted("the %s number is beyond the 32-bit float range", kOrdinal[k]);
        } else {
            std::size_t after = length;
            while (after < p.size() && sameLine(p[after])) ++after;
            if (after < p.size())
                problem = formatted("'%s' after the %s number", shown(p.substr(after)).c_str(), kOrdinal[k]);
        }
    }
    // A missing number is named only if those present read cleanly; its coordinate stays 0.
    if (problem.empty() && found < 3) problem = found == 1 ? "one number, not three" : "two numbers, not three";
    v = {values[0], values[1], values[2]};
    return problem;
}

// Where a line stops for the import, the limit aside: at a '//' or '|' outside quotes.
std::size_t cutAt(std::string_view raw) {
    // Quoting starts afresh on each line. In "a|b" with its quotes, the bar is kept; a quote that
    // is never closed protects the rest of its line.
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!quoted && (c == '|' || (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/'))) return i;
        if (c == '"') quoted = !quoted;
    }
    return raw.size();
}

bool pointsAreSame(const Vec& a, const Vec& b, EditorGeneration generation) {
    if (editorTraits(generation).newer) return a.x == b.x && a.y == b.y && a.z == b.z;
    // The test is a box, not a distance: points 0.0015 apart on all three axes are the same,
    // though about 0.0026 apart in a straight line. A NaN coordinate fails the comparisons, so
    // such a point matches nothing.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx > -kWeldDistance && dx < kWeldDistance && dy > -kWeldDistance && dy < kWeldDistance &&
           dz > -kWeldDistance && dz < kWeldDistance;
}

// Holds the state of one pass over one text. read() moves the report out at its end, so each text
// needs a new Reader.
class Reader {
public:
    Reader(std::uint32_t vertexLimit, std::size_t findingLimit, EditorGeneration generation)
        : limit_(vertexLimit), findingLimit_(findingLimit), generation_(generation) {}
    T3dReport read(std::string_view text);

private:
    struct Vertex {
        Vec at;
        // Kept so that a weld found at End Polygon can still be reported on the Vertex line
        // itself.
        std::int64_t line;
    };
    bool readLine(std::string_view raw);  // true: the line is End PolyList
    void readNumbers(Keyword k, std::string_view rest);
    void closePolygon();
    void abandonPolygon(const char* before);
    // For losses that belong to a line: adds to linesIgnored, at most once per line.
    void noteLine(T3dProblem problem, std::int64_t line, std::int64_t polygon, std::string message);
    // For losses that belong to the polygon being closed: carries how much was lost and leaves
    // linesIgnored alone.
    void notePolygon(T3dProblem problem, std::int64_t line, std::int64_t lost, std::string message);
    // Callers also ask this before building a message, so that text beyond the limit costs no
    // formatting.
    bool listing() const { return report_.findings.size() < findingLimit_; }
    std::string where() const { return open_ ? formatted("polygon %" PRId64 ": ", polygon_) : std::string(); }

    // 0 means no limit.
    const std::uint32_t limit_;
    const std::size_t findingLimit_;
    const EditorGeneration generation_;
    T3dReport report_;
    std::int64_t line_ = 1;
    // 0 matches no line, since lines are numbered from 1.
    std::int64_t lastCountedLine_ = 0;
    // The polygon being read.
    bool open_ = false;
    std::int64_t polygon_ = 0;  // its number; also how many Begin Polygon lines so far
    std::int64_t beginLine_ = 0;
    // Whether the Begin Polygon line is already in linesIgnored, so that abandonPolygon does not
    // add it twice.
    bool beginLineCounted_ = false;
    // Counts dropped Vertex lines too; its excess over vertices_.size() is the number the limit
    // dropped.
    std::int64_t vertexLines_ = 0;
    // 0 until the limit drops a vertex.
    std::int64_t firstDroppedLine_ = 0;
    std::vector<Vertex> vertices_;
    // Twice the area, as a vector, of the polygon as written: every Vertex line, before the
    // limit and the weld. A polygon without area loses nothing when the editor discards it.
    double writtenNormal_[3] = {0, 0, 0};
    // The fixed corner and the previous corner of the triangle fan that addWritten sums.
    Vec writtenFirst_{}, writtenLast_{};
    void addWritten(const Vec& v);
    void checkTextureAxes();
    // The polygon's texture axes as read; a missing line leaves the editor's zero.
    struct Axis {
        Vec value{0, 0, 0};
        std::int64_t line = 0;  // 0: no such line
    };
    Axis textureU_, textureV_;
    std::string scratch_;
};

void Reader::noteLine(T3dProblem problem, std::int64_t line, std::int64_t polygon, std::string message) {
    // Lines are read in ascending order, so remembering the last one is enough. A line that is
    // both too long and misread gives two findings but adds 1 to linesIgnored.
    if (line != lastCountedLine_) {
        ++report_.linesIgnored;
        lastCountedLine_ = line;
    }
    if (!listing()) {
        ++report_.findingsOmitted;
        return;
    }
    report_.findings.push_back({problem, line, polygon, 1, std::move(message)});
}

void Reader::notePolygon(T3dProblem problem, std::int64_t line, std::int64_t lost, std::string message) {
    if (!listing()) {
        ++report_.findingsOmitted;
        return;
    }
    report_.findings.push_back({problem, line, polygon_, lost, std::move(message)});
}

void Reader::addWritten(const Vec& v) {
    // vertexLines_ must already include this vertex: 1 marks the fan's corner, and from 3 on each
    // vertex closes one more triangle.
    if (vertexLines_ == 1) writtenFirst_ = v;
    if (vertexLines_ >= 3) {
        const double ax = double(writtenLast_.x) - writtenFirst_.x, ay = double(writtenLast_.y) - writtenFirst_.y,
                     az = double(writtenLast_.z) - writtenFirst_.z;
        const double bx = double(v.x) - writtenFirst_.x, by = double(v.y) - writtenFirst_.y,
                     bz = double(v.z) - writtenFirst_.z;
        // Adds the cross product of the two edges from the first vertex. For the unit square
        // (0,0), (1,0), (1,1), (0,1) the third and fourth vertex each add 1 in z, which gives 2,
        // twice the area.
        writtenNormal_[0] += ay * bz - az * by;
        writtenNormal_[1] += az * bx - ax * bz;
        writtenNormal_[2] += ax * by - ay * bx;
    }
    writtenLast_ = v;
}

void Reader::readNumbers(Keyword k, std::string_view rest) {
    Vec v;
    const std::string problem = readVector(rest, v, scratch_);
    // A problem is only reported: the values read are still used below, so a misread vertex stays
    // in the polygon. For Origin the report is the whole purpose.
    if (!problem.empty())
        noteLine(T3dProblem::numbersMisread, line_, polygon_,
                 listing() ? formatted("%s%s '%s' is not read as written: %s", where().c_str(), keywordName(k),
                                       shown(rest).c_str(), problem.c_str())
                           : std::string());
    if (k == Keyword::vertex) {
        vertices_.push_back({v, line_});
        addWritten(v);
    } else if (k == Keyword::textureU || k == Keyword::textureV) {
        (k == Keyword::textureU ? textureU_ : textureV_) = {v, line_};
    }
}

bool Reader::readLine(std::string_view raw) {
    // The comment cut comes before the length limit, so a long comment after a short line does not
    // make the line too long.
    const std::size_t cut = cutAt(raw);
    const std::string_view effective = raw.substr(0, cut);
    const std::string_view line = effective.substr(0, std::min(effective.size(), kEditorLineLimit));
    std::string_view rest = line;
    const Keyword k = keywordOf(rest);
    // Must come before the reset below, because the finding uses the old polygon's number and
    // Begin line.
    if (k == Keyword::beginPolygon && open_) abandonPolygon("the next Begin Polygon");
    // The new polygon is opened before the line's own problems are noted, so that they carry its
    // number.
    if (k == Keyword::beginPolygon) {
        open_ = true;
        ++polygon_;
        beginLine_ = line_;
        vertexLines_ = 0;
        firstDroppedLine_ = 0;
        vertices_.clear();
        writtenNormal_[0] = writtenNormal_[1] = writtenNormal_[2] = 0;
        textureU_ = textureV_ = {};
    }

    // Only visible text past the limit is a loss; trailing blanks there are passed over in
    // silence.
    if (effective.size() > kEditorLineLimit && hasText(effective.substr(kEditorLineLimit))) {
        noteLine(T3dProblem::lineTooLong, line_, open_ ? polygon_ : 0,
                 listing() ? formatted("%sthe line has %" PRIu64 " characters; the editor reads the first %" PRIu64,
                                       where().c_str(), std::uint64_t(raw.size()), std::uint64_t(kEditorLineLimit))
                           : std::string());
    } else if (cut < raw.size()) {
        const bool pipe = raw[cut] == '|';
        const std::string_view after = raw.substr(cut + (pipe ? 1 : 2));
        // A '//' after a blank or at the start is a comment; glued to text it cuts what was meant.
        const bool meant = pipe || (cut > 0 && !isBlank(raw[cut - 1]));
        // "Vertex 1,2,3// x" is reported and "Vertex 1,2,3 // x" is not. A '|' counts in either
        // position, provided that text follows it.
        if (meant && hasText(after))
            noteLine(T3dProblem::textCut, line_, open_ ? polygon_ : 0,
                     listing() ? formatted("%sthe line ends at '%s'; '%s' after it is not read", where().c_str(),
                                           pipe ? "|" : "//", shown(skipBlanks(after)).c_str())
                               : std::string());
    }
    // Has to stand after the length and cut checks, which are what can count this line, and before
    // any later line changes lastCountedLine_.
    if (k == Keyword::beginPolygon) beginLineCounted_ = lastCountedLine_ == line_;

    switch (k) {
    case Keyword::endPolyList:
        // The open polygon is dropped, not closed, so its vertices do not reach the totals.
        if (open_) abandonPolygon("End PolyList");
        return true;
    case Keyword::beginPolygon:
    case Keyword::beginPolyList:
    case Keyword::normal:
        break;
    case Keyword::none:
        // A line holding just a comment has been cut to nothing by now and passes without a
        // finding.
        if (hasText(line)) {
            // A text editor's UTF-8 mark reaches the editor as three characters before the keyword.
            constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
            const bool marked = line_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
            const std::string text = shown(skipBlanks(marked ? line.substr(kByteOrderMark.size()) : line));
            noteLine(T3dProblem::unknownLine, line_, open_ ? polygon_ : 0,
                     !listing() ? std::string()
                     : marked   ? formatted("%s'%s' follows a UTF-8 byte order mark (EF BB BF), which the editor "
                                            "reads as text before it; the editor ignores the line",
                                            where().c_str(), text.c_str())
                                : formatted(open_ ? "%s'%s' is not a polygon line; the editor ignores it"
                                                  : "%s'%s' is not a brush line; the editor ignores it",
                                            where().c_str(), text.c_str()));
        }
        break;
    default:
        // Outside a polygon this takes in Pan, Origin, Vertex, both texture lines and End Polygon.
        if (!open_) {
            noteLine(T3dProblem::outsidePolygon, line_, 0,
                     formatted("%s outside a polygon; the editor ignores it", keywordName(k)));
        } else if (k == Keyword::endPolygon) {
            closePolygon();
        } else if (k == Keyword::vertex) {
            // Raised before the vertex is read, because addWritten tells the first and third
            // vertex by this count.
            ++vertexLines_;
            // With a limit of 4, the fifth Vertex line takes the other branch: it is not stored,
            // but still shapes the written area.
            if (limit_ == 0 || vertices_.size() < limit_) {
                readNumbers(k, rest);
            } else {
                if (firstDroppedLine_ == 0) firstDroppedLine_ = line_;
                Vec v;
                readVector(rest, v, scratch_);  // dropped, but part of the shape as written
                addWritten(v);
            }
        } else if (k != Keyword::pan) {
            // Leaves Origin, TextureU and TextureV. The numbers of a Pan line are not checked.
            readNumbers(k, rest);
        }
        break;
    }
    return false;
}

// Two tests guard the count of the Begin line: the flag covers notes made while that line was
// read, and the comparison covers a NUL note made on it just afterwards. The polygon is not added
// to report_.polygons, which closePolygon alone raises.
void Reader::abandonPolygon(const char* before) {
    // Counted as a line: its Begin Polygon line, unless something else on it was counted.
    if (!beginLineCounted_ && lastCountedLine_ != beginLine_) ++report_.linesIgnored;
    if (listing())
        report_.findings.push_back({T3dProblem::unterminated, beginLine_, polygon_, 1,
                                    formatted("polygon %" PRId64 " has no End Polygon before %s; the editor drops it",
                                              polygon_, before)});
    else
        ++report_.findingsOmitted;
    open_ = false;
}

void Reader::closePolygon() {
    // Counts each polygon that reaches its End Polygon, including those discarded below.
    ++report_.polygons;
    const std::int64_t kept = std::int64_t(vertices_.size());
    // Reported before the discard tests, so dropped vertices are counted even when the polygon
    // itself is lost.
    if (vertexLines_ > kept) {
        report_.verticesDropped += vertexLines_ - kept;
        notePolygon(T3dProblem::verticesDropped, firstDroppedLine_, vertexLines_ - kept,
                    formatted("polygon %" PRId64 " has %" PRId64 " vertices; the editor keeps %" PRId64
                              " and drops %" PRId64, polygon_, vertexLines_, kept, vertexLines_ - kept));
    }
    // The weld walks the loop once, each vertex against the last one kept (the first against
    // the last as read), compacting in place.
    struct Weld {
        std::size_t vertex, onto;
    };
    std::vector<Weld> welds;
    std::vector<std::size_t> keptIndex;  // into vertices_, of each vertex kept
    // With no vertices prev wraps to a huge index, but the loop below then does not run and prev
    // is not used.
    std::size_t j = 0, prev = vertices_.size() - 1;
    std::vector<Vec> loop(vertices_.size());
    for (std::size_t i = 0; i < vertices_.size(); ++i) loop[i] = vertices_[i].at;
    // prev is a position in the compacted loop; this is the same vertex's index in vertices_,
    // which is what a finding has to name.
    std::size_t prevOriginal = prev;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        // For A B C A the first A is compared with the last and welded onto it; B, C and the last
        // A stay, so j ends at 3. A single vertex is compared with itself, which leaves j at 0.
        if (!pointsAreSame(loop[i], loop[prev], generation_)) {
            // j is never ahead of i, so this write cannot destroy a vertex that is still to be
            // read.
            loop[j] = loop[i];
            keptIndex.push_back(i);
            prev = j;
            prevOriginal = i;
            ++j;
        } else {
            welds.push_back({i, prevOriginal});
        }
    }
    const double writtenSquared = writtenNormal_[0] * writtenNormal_[0] + writtenNormal_[1] * writtenNormal_[1] +
                                  writtenNormal_[2] * writtenNormal_[2];
    // Uses the same threshold as the editor's test, but on the shape before limit and weld. It
    // only changes the wording, telling a real loss from a polygon that was flat all along.
    const bool hadArea = writtenSquared >= kZeroNormSquared;
    const char* const asWritten = hadArea ? "" : "; it has no area as written either";
    // Both generations count such a polygon as discarded, but the newer ones raise
    // polygonsCrashing and the others polygonsTooFew.
    if (j < 3 && editorTraits(generation_).newer) {
        ++report_.polygonsDiscarded;
        ++report_.polygonsCrashing;
        const std::size_t n = vertices_.size();
        notePolygon(T3dProblem::tooFewVertices, beginLine_, 1,
                    formatted("polygon %" PRId64 " has %" PRIu64 " %s, %" PRIu64 " once equal neighbours are merged; "
                              "the newer editors assert on a polygon of fewer than 3, which ends the editor",
                              polygon_, std::uint64_t(n), plural(std::int64_t(n), "vertex", "vertices"), std::uint64_t(j)));
        open_ = false;
        return;
    }
    if (j < 3) {
        ++report_.polygonsDiscarded;
        ++report_.polygonsTooFew;
        const std::size_t n = vertices_.size();
        // Four vertices of which two remain give the welding message; two vertices as read give
        // the short one, whatever the weld did to them.
        notePolygon(T3dProblem::tooFewVertices, beginLine_, 1,
                    j == n || n < 3  // fewer than 3 as read: the weld only met the vertex itself
                        ? formatted("polygon %" PRId64 " has %" PRIu64 " %s; the editor discards a polygon of fewer than 3",
                                    polygon_, std::uint64_t(n), plural(std::int64_t(n), "vertex", "vertices"))
                        : formatted("polygon %" PRId64 " has %" PRIu64 " vertices, %" PRIu64 " after welding; the editor "
                                    "discards a polygon of fewer than 3%s", polygon_, std::uint64_t(n), std::uint64_t(j), asWritten));
        open_ = false;
        return;
    }
    // Twice the area as a vector, summed over the fan from the first vertex, in the editor's floats.
    float nx = 0, ny = 0, nz = 0;
    // Runs over the j welded vertices only; what lies behind them in loop is left over from the
    // compaction.
    for (std::size_t i = 2; i < j; ++i) {
        const float ax = loop[i - 1].x - loop[0].x, ay = loop[i - 1].y - loop[0].y, az = loop[i - 1].z - loop[0].z;
        const float bx = loop[i].x - loop[0].x, by = loop[i].y - loop[0].y, bz = loop[i].z - loop[0].z;
        nx += ay * bz - az * by;
        ny += az * bx - ax * bz;
        nz += ax * by - ay * bx;
    }
    const float squared = nx * nx + ny * ny + nz * nz;
    // A right triangle with legs 1 and 0.009 has a squared length of 0.000081 and is discarded;
    // with 0.011 it has 0.000121 and stays. A NaN compares false, so a polygon with such a normal
    // is not discarded here.
    if (double(squared) < kZeroNormSquared) {
        ++report_.polygonsDiscarded;
        ++report_.polygonsWithoutArea;
        notePolygon(T3dProblem::zeroArea, beginLine_, 1,
                    formatted("polygon %" PRId64 " has no area (squared normal length %.3g, below 0.0001); the "
                              "editor discards it%s", polygon_, double(squared), asWritten));
        open_ = false;
        return;
    }
    // Reached only by polygons that survive, so welds and texture axes of a discarded polygon are
    // neither counted nor reported.
    report_.verticesKept += std::int64_t(j);
    report_.verticesWelded += std::int64_t(welds.size());
    checkTextureAxes();
    for (const Weld& w : welds)
        notePolygon(T3dProblem::vertexWelded, vertices_[w.vertex].line, 1,
                    editorTraits(generation_).newer
                        ? formatted("polygon %" PRId64 ": vertex %" PRIu64 " is vertex %" PRIu64 " again; the editor merges them",
                                    polygon_, std::uint64_t(w.vertex + 1), std::uint64_t(w.onto + 1))
                        : formatted("polygon %" PRId64 ": vertex %" PRIu64 " lies within 0.002 of vertex %" PRIu64 "; the editor welds them",
                                    polygon_, std::uint64_t(w.vertex + 1), std::uint64_t(w.onto + 1)));
    open_ = false;
}

// The editor makes up axes for a polygon only when both are zero; one zero axis it keeps, and
// every point of the polygon gets the same U (or V): the texture is one smeared row.
void Reader::checkTextureAxes() {
    if (textureU_.line == 0 && textureV_.line == 0) return;  // no texture lines: made-up axes are meant
    const auto isZero = [](const Vec& v) { return v.x == 0 && v.y == 0 && v.z == 0; };
    const auto finite = [](const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    // Gives a line to report on when both axes are zero but only one was written.
    const Axis& first = textureU_.line != 0 ? textureU_ : textureV_;
    std::string message;
    std::int64_t line = first.line;
    // Tested before the zero cases, and TextureU is named if both are bad. A missing line holds
    // zero, which is finite, so the axis named here does have a line.
    if (!finite(textureU_.value) || !finite(textureV_.value)) {
        const bool uBad = !finite(textureU_.value);
        line = (uBad ? textureU_ : textureV_).line;
        message = formatted("polygon %" PRId64 ": %s is not finite; the editor's texture coordinates on it are undefined",
                            polygon_, uBad ? "TextureU" : "TextureV");
    } else if (isZero(textureU_.value) && isZero(textureV_.value)) {
        message = formatted("polygon %" PRId64 ": TextureU and TextureV are both zero; the editor makes up its own "
                            "axes and the texturing written is lost", polygon_);
    } else if (isZero(textureU_.value) || isZero(textureV_.value)) {
        const bool uZero = isZero(textureU_.value);
        const Axis& zero = uZero ? textureU_ : textureV_;
        // A missing axis has no line of its own, so the finding stays on the line of the axis that
        // was written.
        if (zero.line != 0) line = zero.line;
        const char* const name = uZero ? "TextureU" : "TextureV";
        const std::string missing = zero.line == 0 ? formatted(" (there is no %s line)", name) : std::string();
        message = formatted("polygon %" PRId64 ": %s is zero%s; the editor keeps it, so the texture is smeared into "
                            "one %s across the polygon",
                            polygon_, name, missing.c_str(), uZero ? "column" : "row");
    } else {
        return;
    }
    ++report_.badTextureAxes;
    notePolygon(T3dProblem::textureAxes, line, 1, std::move(message));
}

T3dReport Reader::read(std::string_view text) {
    // The explicit length keeps the NUL in the view; without it the constructor would stop there.
    static constexpr std::string_view kBreaks("\r\n\0", 3);
    std::size_t at = 0;
    bool ended = false;
    std::int64_t endLine = 0, linesAfter = 0, firstLineAfter = 0, polygonsAfter = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(kBreaks, at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(at, end - at);
        // They are still counted by line_ below, so reported line numbers agree with a text
        // editor's.
        if (!raw.empty()) {  // empty lines vanish
            if (!ended) {
                if (readLine(raw)) {
                    ended = true;
                    endLine = line_;
                }
            } else if (hasText(raw.substr(0, cutAt(raw)))) {  // comments after the end are no loss
                std::string_view rest = raw;
                // Counted separately because whole polygons after the end are a heavier loss than
                // stray text, and the message says so.
                if (keywordOf(rest) == Keyword::beginPolygon) ++polygonsAfter;
                if (linesAfter++ == 0) firstLineAfter = line_;
            }
        }
        if (end == text.size()) break;
        // Reading stops here in any case. A finding is made only when something other than blanks,
        // breaks and NULs follows, so zero padding at the end stays silent.
        if (text[end] == '\0') {
            if (!ended && text.find_first_not_of(std::string_view(" \t\r\n\0", 5), end) != std::string_view::npos)
                noteLine(T3dProblem::nulByte, line_, open_ ? polygon_ : 0,
                         where() + "a NUL byte; the editor reads nothing after it");
            break;
        }
        at = end + 1;
        // CR LF is one break; taken as two, it would raise line_ twice.
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        ++line_;
    }
    // Both ways out of the loop, the end of the text and a NUL, can leave a polygon open.
    if (open_) abandonPolygon("the end of the text");
    if (linesAfter > 0) {
        // Added in one go under a single finding: three lines of text after the end raise
        // linesIgnored by 3, with 3 as the finding's amount.
        report_.linesIgnored += linesAfter;
        const std::string among = polygonsAfter == 0 ? std::string()
                                  : formatted(", %" PRId64 " Begin Polygon among them", polygonsAfter);
        if (listing())
            report_.findings.push_back(
                {T3dProblem::textAfterEnd, firstLineAfter, 0, linesAfter,
                 formatted("%" PRId64 " line%s after End PolyList (line %" PRId64 ") %s not read%s", linesAfter,
                           linesAfter == 1 ? "" : "s", endLine, linesAfter == 1 ? "is" : "are", among.c_str())});
        else
            ++report_.findingsOmitted;
    }
    // Needed because polygon findings are made at End Polygon but carry earlier lines, such as the
    // Begin line. A stable sort keeps findings on one line in the order they were made.
    std::stable_sort(report_.findings.begin(), report_.findings.end(),
                     [](const T3dFinding& a, const T3dFinding& b) { return a.line < b.line; });
    return std::move(report_);
}

}  // namespace

Vec3 writtenVector(std::string_view numbers) {
    Vec v;
    std::string scratch;
    // Zeros stand for numbers that are missing, as readVector fills only those it finds. The
    // problem text is ignored, and the doubles are returned without the rounding to float that v
    // has gone through.
    double read[3] = {0, 0, 0};
    readVector(numbers, v, scratch, read);
    return {read[0], read[1], read[2]};
}

T3dReport readT3dAsEditor(std::string_view text, std::uint32_t vertexLimit, std::size_t findingLimit,
                          EditorGeneration generation) {
    return Reader(vertexLimit, findingLimit, generation).read(text);
}
