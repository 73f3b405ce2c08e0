#include "kit_output_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "output_check.h"
#include "t3d/export.h"
#include "engine/t3d/fixed_format.h"
#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/t3d_stream.h"

namespace {

constexpr int kLimits[] = {3, 4, 8, 16, 0};
constexpr float kScales[] = {1.0f, 2.5f, 0.01f, 300.0f};

constexpr std::string_view kListStart = "Begin PolyList\r\n";
constexpr std::string_view kListEnd = "End PolyList\r\n";
constexpr std::string_view kPolygonStart = "  Begin Polygon";
constexpr std::string_view kPolygonEnd = "  End Polygon";
constexpr std::string_view kTextureName = " Texture=";
constexpr std::string_view kTextureLabels[3] = {"    Origin   ", "    TextureU ", "    TextureV "};
constexpr std::string_view kVertexLabel = "    Vertex   ";
constexpr std::size_t kLabel = 13;
constexpr double kPi = 3.14159265358979323846;

// Past these the double arithmetic of the area and texture checks no longer measures what
// they are about, and they are skipped.
constexpr double kWrittenLimit = 1e7;  // written units
constexpr double kSaneVertex = 1e6;    // map units

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
double largest(const Vec3& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }
Vec3 toPoint(const Vector3& v) { return {v.x, v.y, v.z}; }

// Twice the vector area of the loop through points[loop[0]], points[loop[1]], ... (Newell),
// summed relative to its first point.
Vec3 twiceArea(const std::vector<Vec3>& points, const std::vector<int>& loop) {
    Vec3 n{0, 0, 0};
    const Vec3 origin = points[std::size_t(loop[0])];
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3 a = points[std::size_t(loop[i])] - origin;
        const Vec3 b = points[std::size_t(loop[(i + 1) % loop.size()])] - origin;
        n = n + cross(a, b);
    }
    return n;
}

std::vector<int> wholeLoop(int n) {
    std::vector<int> loop(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) loop[std::size_t(j)] = j;
    return loop;
}

// The printf text of a written triple.
std::string referenceTriple(double x, double y, double z) {
    char buffer[3 * kFixed6MaxChars + 4];
    char* p = formatFixed6Printf(buffer, x);
    *p++ = ',';
    p = formatFixed6Printf(p, y);
    *p++ = ',';
    p = formatFixed6Printf(p, z);
    return std::string(buffer, p);
}

// The texture's name through the directory, as the editor can read it; empty when the entry or
// the name lies outside the lump.
std::string expectedTextureName(const BspTexInfo& ti) {
    const std::uint64_t size = gBsp.textureDataLength();
    const std::uint8_t* lump = gBsp.textureData.get();
    const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
    if (entry + 4 > size) return {};
    std::int32_t at;
    std::memcpy(&at, lump + entry, 4);
    if (at < 0 || std::uint64_t(at) >= size) return {};
    std::string name;
    for (std::uint64_t i = std::uint64_t(at); i < size && i < std::uint64_t(at) + 16 && lump[i] != 0; ++i) {
        const char c = char(lump[i]);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           std::strchr("_-+*.#~!$%&@^[]{}", c) != nullptr;
        name += plain ? c : '_';
    }
    return name;
}

// Reads "x,y,z" as written; false when it is not three numbers.
bool readTriple(std::string_view text, Vec3& v) {
    char buffer[3 * kFixed6MaxChars + 4];
    if (text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const char* p = buffer;
    double* fields[3] = {&v.x, &v.y, &v.z};
    for (int i = 0; i < 3; ++i) {
        *fields[i] = std::strtod(p, &end);
        if (end == p || *end != (i < 2 ? ',' : '\0')) return false;
        p = end + 1;
    }
    return true;
}

struct Block {
    std::string_view start;                  // the Begin Polygon line
    int textureLineCount = 0;                // 0 or 3
    std::string_view textureLines[3];        // the triples of Origin, TextureU, TextureV
    std::vector<std::string_view> vertices;  // the triples of the Vertex lines
};

std::string parseBlocks(const std::vector<std::string_view>& lines, std::vector<Block>& blocks) {
    blocks.clear();
    std::size_t k = 0;
    while (k < lines.size()) {
        if (!lines[k].starts_with(kPolygonStart)) return "expected a polygon start: " + std::string(lines[k]);
        Block& b = blocks.emplace_back();
        b.start = lines[k++];
        if (k < lines.size() && lines[k].starts_with(kTextureLabels[0])) {
            for (int i = 0; i < 3; ++i, ++k) {
                if (k == lines.size() || !lines[k].starts_with(kTextureLabels[i]))
                    return "Origin without TextureU and TextureV after it";
                b.textureLines[i] = lines[k].substr(kLabel);
            }
            b.textureLineCount = 3;
        }
        while (k < lines.size() && lines[k].starts_with(kVertexLabel)) b.vertices.push_back(lines[k++].substr(kLabel));
        if (k == lines.size() || lines[k] != kPolygonEnd)
            return "expected a Vertex line or the polygon end: " + std::string(k < lines.size() ? lines[k] : "<end>");
        ++k;
    }
    return {};
}

// Positions of a block's vertices in the face's cyclic order, starting at an occurrence of its
// first vertex; false when there is none such (a vertex not the face's, or out of order).
bool matchCyclic(const Block& block, const std::unordered_map<std::string_view, std::vector<int>>& at, int n,
                 std::vector<int>& positions) {
    std::vector<const std::vector<int>*> lists;
    for (const std::string_view v : block.vertices) {
        const auto found = at.find(v);
        if (found == at.end()) return false;
        lists.push_back(&found->second);
    }
    for (const int start : *lists[0]) {
        positions.assign(1, start);
        int offset = 0;  // of the last vertex placed, counted from start
        bool placed = true;
        for (std::size_t i = 1; i < lists.size() && placed; ++i) {
            // The nearest occurrence past the last one, before coming round to start again.
            const std::vector<int>& list = *lists[i];
            const int from = start + offset;  // unwrapped
            auto next = std::upper_bound(list.begin(), list.end(), from % n);
            int best = -1;
            if (from < n) {
                if (next != list.end()) best = *next - start;
                else if (!list.empty() && list.front() < start) best = list.front() + n - start;
            } else if (next != list.end() && *next < start) {
                best = *next + n - start;
            }
            if (best <= offset || best >= n) placed = false;
            else {
                offset = best;
                positions.push_back((start + offset) % n);
            }
        }
        if (placed) return true;
    }
    return false;
}

// b within tolerance of the line through a and c, computed as the writer's test is, with room
// for the rounding of a different order of operations.
bool nearLine(const Vec3& a, const Vec3& b, const Vec3& c, double tolerance) {
    const double slack = 1 + 1e-9;
    const Vec3 ac = c - a, ab = b - a;
    const double length2 = dot(ac, ac);
    if (length2 == 0) return dot(ab, ab) <= tolerance * tolerance * slack;
    const Vec3 n = cross(ac, ab);
    return dot(n, n) <= tolerance * tolerance * length2 * slack;
}

// A convex loop wound once, seen along its area vector: every turn that way, within rounding;
// `height` is how far its points stand off the plane through the first one, at most 1e-3 of
// the diameter.
bool isConvex(const std::vector<Vec3>& w, const Vec3& area, double diameter, double& height) {
    std::vector<Vec3> q;
    for (const Vec3& p : w)
        if (q.empty() || !(p.x == q.back().x && p.y == q.back().y && p.z == q.back().z)) q.push_back(p);
    while (q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y && q.front().z == q.back().z)
        q.pop_back();
    const double size = length(area);
    if (q.size() < 3 || !(size > 0)) return false;
    const Vec3 unit = area * (1 / size);
    double turning = 0;
    height = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const Vec3& a = q[(i + q.size() - 1) % q.size()];
        const Vec3& b = q[i];
        const Vec3& c = q[(i + 1) % q.size()];
        height = std::max(height, std::fabs(dot(b - q[0], unit)));
        const Vec3 u = b - a, v = c - b;
        const double turn = dot(cross(u, v), unit);
        if (turn < -1e-9 * length(u) * length(v)) return false;
        const double angle = std::atan2(turn, dot(u, v));
        if (std::fabs(angle) > kPi - 1e-6) return false;  // doubling back: a spike, not a corner
        turning += angle;
    }
    return height <= 1e-3 * diameter && std::fabs(turning - 2 * kPi) < 1e-6;
}

std::string vertexCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " vertex" : " vertices"); }

class KitCheck {
public:
    // Faces name vertices and projections by 16-bit index, validated to lie in the tables.
    explicit KitCheck(const PolygonStyle& style)
        : style_(style), scale_(gOptions.scale),
          vertexTexts_(std::min<std::size_t>(std::size_t(std::max(gBsp.vertexCount, 0)), kReachableRecords)),
          axisTexts_(std::min<std::size_t>(std::size_t(std::max(gBsp.texInfoCount, 0)), kReachableRecords)) {}

    std::string face(std::string_view text, std::int32_t f);

    std::uint64_t polygons = 0, trimmed = 0, split = 0;  // as the writer counts them

private:
    const std::string& vertexText(std::uint16_t index);
    std::string textureLines(const std::vector<Block>& face, std::uint16_t texInfo, bool wanted);
    std::string pieces(const std::vector<Block>& face);

    const PolygonStyle& style_;
    const double scale_;
    // Reference texts formed when first asked for: vertex triples by vertex index, TextureU and
    // TextureV (joined by a LF) by projection. Never resized: views into them are kept.
    std::vector<std::string> vertexTexts_, axisTexts_;
    // The face being checked, in written order: vertex indices, map points, written points.
    int n_ = 0;
    std::vector<std::uint16_t> indices_;
    std::vector<Vec3> points_, written_;
    std::vector<std::string_view> lines_;
    std::vector<Block> blocks_;
};

const std::string& KitCheck::vertexText(std::uint16_t index) {
    std::string& text = vertexTexts_[index];
    if (text.empty()) {
        const Vector3& v = gBsp.vertices[index];
        text = referenceTriple(double(mirrorFactor) * scale_ * v.x, scale_ * v.y, scale_ * v.z);
    }
    return text;
}

std::string KitCheck::face(std::string_view text, std::int32_t f) {
    const BspFace& face = gBsp.faces[f];
    const BspTexInfo& ti = gBsp.texInfos[face.texInfo];
    const bool sky = ti.flags != 0 && isSkyFace(ti);
    if (ti.flags != 0 && !sky && !gOptions.includeWater)
        return text.empty() ? std::string() : "a special face written with water left out";
    std::string problem = splitCrLfLines(text, lines_);
    if (problem.empty()) problem = parseBlocks(lines_, blocks_);
    if (!problem.empty()) return problem;
    if (blocks_.empty()) return "a face the selection keeps has no polygon";
    polygons += blocks_.size();

    const std::string name = style_.textureNames ? expectedTextureName(ti) : std::string();
    const std::string start = std::string(kPolygonStart) + (name.empty() ? "" : std::string(kTextureName) + name);
    for (const Block& b : blocks_)
        if (b.start != start) return "polygon start '" + std::string(b.start) + "', not '" + start + "'";

    n_ = face.numEdges;
    indices_.resize(std::size_t(n_));
    points_.resize(std::size_t(n_));
    written_.resize(std::size_t(n_));
    const std::int32_t* refs = &gBsp.surfEdges[face.firstEdge];
    for (int j = 0; j < n_; ++j) {
        indices_[j] = surfEdgeStartVertex(refs[reverseVertexOrder ? n_ - 1 - j : j]);
        const Vector3& v = gBsp.vertices[indices_[j]];
        points_[j] = toPoint(v);
        written_[j] = {double(mirrorFactor) * scale_ * v.x, scale_ * v.y, scale_ * v.z};
    }

    problem = textureLines(blocks_, face.texInfo, !sky && gOptions.textureCoords);
    if (!problem.empty()) return problem;
    for (const Block& b : blocks_) {
        if (b.vertices.size() < 3) return "a polygon of " + vertexCount(b.vertices.size());
        if (style_.maxVertices > 0 && b.vertices.size() > std::size_t(style_.maxVertices))
            return "a polygon of " + vertexCount(b.vertices.size()) + " over the limit of " +
                   std::to_string(style_.maxVertices);
    }
    if (style_.maxVertices == 0 || n_ <= style_.maxVertices) {
        if (blocks_.size() != 1)
            return "a face within the limit written in " + std::to_string(blocks_.size()) + " polygons";
        if (blocks_[0].vertices.size() != std::size_t(n_))
            return "a face of " + vertexCount(std::size_t(n_)) + " within the limit written with " +
                   vertexCount(blocks_[0].vertices.size());
        for (int j = 0; j < n_; ++j)
            if (blocks_[0].vertices[std::size_t(j)] != vertexText(indices_[j]))
                return "Vertex " + std::to_string(j) + " is " + std::string(blocks_[0].vertices[std::size_t(j)]) +
                       ", not " + vertexText(indices_[j]);
        return {};
    }
    ++(blocks_.size() == 1 ? trimmed : split);
    return pieces(blocks_);
}

std::string KitCheck::textureLines(const std::vector<Block>& face, std::uint16_t texInfo, bool wanted) {
    const BspTexInfo& ti = gBsp.texInfos[texInfo];
    const Block& first = face[0];
    for (const Block& b : face)
        for (int i = 0; i < 3; ++i)
            if (b.textureLineCount != first.textureLineCount || b.textureLines[i] != first.textureLines[i])
                return "the pieces of a face carry different texture lines";
    const bool present = first.textureLineCount == 3;
    if (!wanted) return present ? "texture lines on a sky face or without texture coordinates" : "";

    const Vec3 s = toPoint(ti.sAxis), t = toPoint(ti.tAxis);
    bool inputFinite = finite(s) && finite(t) && std::isfinite(ti.sOffset) && std::isfinite(ti.tOffset);
    bool sane = true;
    for (const Vec3& p : points_) {
        inputFinite = inputFinite && finite(p);
        sane = sane && largest(p) < kSaneVertex;
    }
    sane = sane && inputFinite;
    const Vec3 normal = twiceArea(points_, wholeLoop(n_));
    // The writer sums Newell's products (a - b)(a + b) over the edges, from the first point.
    // Where they cancel down to their rounding (a face without area, or a sliver far thinner
    // than it is long), the direction of its normal is noise and decides nothing.
    double gross = 0;
    for (int j = 0; j < n_; ++j) {
        const Vec3 a = points_[std::size_t(j)] - points_[0], b = points_[std::size_t((j + 1) % n_)] - points_[0];
        gross += length(a - b) * length(a + b);
    }
    const bool planeKnown = length(normal) > 1e-8 * n_ * gross;
    const bool planeSharp = length(normal) > 1e-4 * n_ * gross;  // for a plane far from Q too
    // How squarely the projection meets the face: 1 when its axes span the face's plane, 0
    // when edge-on. The writer draws the line at 1e-6; these sides are clear of it.
    const double squareness = std::fabs(dot(normal, cross(s, t))) / (length(normal) * length(s) * length(t));
    if (!inputFinite && present) return "texture lines from a projection or face that is not finite";
    if (sane && planeKnown && squareness > 1e-5 && !present)
        return "no texture lines, though the projection meets the face squarely";
    if (planeKnown && !(squareness >= 1e-7) && present) return "texture lines on a face edge-on to its projection";
    if (!present) return {};

    for (int i = 0; i < 3; ++i) {
        const std::string_view line = first.textureLines[i];
        if (!isTripleText(line)) return "malformed texture line: " + std::string(line);
        if (inputFinite && std::any_of(line.begin(), line.end(), [](char c) { return c == 'n' || c == 'i'; }))
            return "a texture line not finite from finite input: " + std::string(line);
    }
    const double mirror = mirrorFactor;
    std::string& axes = axisTexts_[texInfo];
    if (axes.empty())
        axes = referenceTriple(mirror * s.x / scale_, s.y / scale_, s.z / scale_) + "\n" +
               referenceTriple(mirror * t.x / scale_, t.y / scale_, t.z / scale_);
    const std::string_view u = std::string_view(axes).substr(0, axes.find('\n'));
    const std::string_view v = std::string_view(axes).substr(u.size() + 1);
    if (first.textureLines[1] != u)
        return "TextureU " + std::string(first.textureLines[1]) + " is not M·S/k: " + std::string(u);
    if (first.textureLines[2] != v)
        return "TextureV " + std::string(first.textureLines[2]) + " is not M·T/k: " + std::string(v);

    // The origin: the point of the face's plane where the map's s and t are zero.
    const double s2 = length(s), t2 = length(t);
    if (!sane || !planeSharp || !(squareness > 1e-3) || s2 < 1e-3 || s2 > 1e3 || t2 < 1e-3 || t2 > 1e3 ||
        std::fabs(ti.sOffset) >= 1e6 || std::fabs(ti.tOffset) >= 1e6)
        return {};
    Vec3 o;
    if (!readTriple(first.textureLines[0], o)) return "Origin does not read as three numbers";
    const Vec3 q{o.x / (mirror * scale_), o.y / scale_, o.z / scale_};
    Vec3 centroid{0, 0, 0};
    for (const Vec3& p : points_) centroid = centroid + p * (1.0 / n_);
    const double rounding = 2e-6 / scale_;  // the six decimals of the written origin, in map units
    const double qs = dot(q, s) + ti.sOffset, qt = dot(q, t) + ti.tOffset;
    const double off = dot(q - centroid, normal) / length(normal);
    // The solve's own rounding grows with the sizes of what it adds up: Q, the centroid and the
    // offsets over the axes.
    const double sizes = length(q) + length(centroid) + 1;
    if (!(std::fabs(qs) <= rounding * s2 + 1e-9 * (sizes * s2 + std::fabs(ti.sOffset))) ||
        !(std::fabs(qt) <= rounding * t2 + 1e-9 * (sizes * t2 + std::fabs(ti.tOffset))) ||
        !(std::fabs(off) <= rounding + 1e-9 * sizes)) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, ": s %.9g, t %.9g there, %.9g off the plane", qs, qt, off);
        return "Origin " + std::string(first.textureLines[0]) + " is not where s and t vanish" + numbers;
    }
    return {};
}

// A face over the limit, written in one or more pieces.
std::string KitCheck::pieces(const std::vector<Block>& face) {
    const int n = n_, limit = style_.maxVertices;
    std::unordered_map<std::string_view, std::vector<int>> at;
    for (int j = 0; j < n; ++j) at[vertexText(indices_[j])].push_back(j);
    const bool distinct = at.size() == std::size_t(n);

    std::vector<std::vector<int>> positions(face.size());
    std::vector<char> held(std::size_t(n), 0);
    for (std::size_t k = 0; k < face.size(); ++k) {
        if (!matchCyclic(face[k], at, n, positions[k])) {
            for (const std::string_view v : face[k].vertices)
                if (!at.count(v))
                    return "piece " + std::to_string(k) + " holds a vertex not the face's: " + std::string(v);
            return "piece " + std::to_string(k) + " does not follow the face's order";
        }
        for (const int p : positions[k]) held[std::size_t(p)] = 1;
    }
    // Held by text: with a vertex twice in the loop, either of its places may be the one held.
    std::size_t heldTexts = 0;
    for (const auto& [text, places] : at) {
        bool any = false;
        for (const int p : places) any = any || held[std::size_t(p)];
        heldTexts += any;
    }

    // The writer's collinearity test takes differences from a far point in double: past
    // kSaneVertex they lose more than the tolerance, and the test decides nothing. (A test
    // that meets inf or nan keeps the point.)
    bool sane = true;
    for (const Vec3& p : points_)
        for (const double x : {p.x, p.y, p.z}) sane = sane && !(std::fabs(x) >= kSaneVertex && std::isfinite(x));
    if (distinct) {
        const int m = int(std::count(held.begin(), held.end(), 1));
        int triangles = 0;
        for (const Block& b : face) triangles += int(b.vertices.size()) - 2;
        if (triangles != m - 2)
            return std::to_string(face.size()) + " pieces over " + vertexCount(std::size_t(m)) +
                   " overlap or leave gaps: their triangles number " + std::to_string(triangles);
        const std::size_t fewest = m <= limit ? 1 : std::size_t((m - 2 + limit - 3) / (limit - 2));
        if (face.size() != fewest)
            return vertexCount(std::size_t(m)) + " in " + std::to_string(face.size()) + " pieces, not the fewest, " +
                   std::to_string(fewest);
        // Every vertex left out lies on the outline that remains.
        int last = -1;
        for (int j = n - 1; j >= 0 && last < 0; --j)
            if (held[std::size_t(j)]) last = j;
        std::vector<int> before(static_cast<std::size_t>(n)), after(static_cast<std::size_t>(n));
        for (int i = 0, prev = last; i < n; ++i) {
            before[std::size_t(i)] = prev;
            if (held[std::size_t(i)]) prev = i;
        }
        int first = -1;
        for (int j = 0; j < n && first < 0; ++j)
            if (held[std::size_t(j)]) first = j;
        for (int i = n - 1, next = first; i >= 0; --i) {
            after[std::size_t(i)] = next;
            if (held[std::size_t(i)]) next = i;
        }
        for (int b = 0; b < n && sane; ++b) {
            if (held[std::size_t(b)]) continue;
            const Vec3& p = points_[std::size_t(b)];
            const Vec3& a = points_[std::size_t(before[std::size_t(b)])];
            const Vec3& c = points_[std::size_t(after[std::size_t(b)])];
            if (!finite(p) || !finite(a) || !finite(c) || !nearLine(a, p, c, kCollinearTolerance)) {
                const Vec3 ac = c - a;
                const double distance = length(ac) > 0 ? length(cross(ac, p - a)) / length(ac) : length(p - a);
                char numbers[96];
                std::snprintf(numbers, sizeof numbers, " lies %.9g from the line through its neighbours %d and %d",
                              distance, before[std::size_t(b)], after[std::size_t(b)]);
                return "vertex " + std::to_string(b) + " of " + std::to_string(n) + " left out" + numbers;
            }
        }
    }

    // Areas: the pieces cut the outline that remains along its diagonals, so their area
    // vectors add up to its own, and that differs from the face's by the slivers between each
    // held pair and the vertices left out there, each within the tolerance of the pair's line.
    double far = 0;
    for (const Vec3& w : written_) far = std::max(far, finite(w) ? largest(w) : INFINITY);
    if (!(far <= kWrittenLimit)) return {};
    const Vec3 whole = twiceArea(written_, wholeLoop(n));
    Vec3 sum{0, 0, 0};
    double sumOfSizes = 0, perimeters = 0;
    for (const std::vector<int>& piece : positions) {
        const Vec3 a = twiceArea(written_, piece);
        sum = sum + a;
        sumOfSizes += length(a);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const Vec3& next = written_[std::size_t(piece[(i + 1) % piece.size()])];
            perimeters += length(next - written_[std::size_t(piece[i])]);
        }
    }
    Vec3 low = written_[0], high = written_[0];
    for (const Vec3& w : written_) {
        low = {std::min(low.x, w.x), std::min(low.y, w.y), std::min(low.z, w.z)};
        high = {std::max(high.x, w.x), std::max(high.y, w.y), std::max(high.z, w.z)};
    }
    const double diameter = length(high - low);
    const double tolerance = kCollinearTolerance * scale_;
    const double dropped = double(std::size_t(n) - heldTexts);
    const double bound = dropped * (4 * tolerance * diameter + 3 * tolerance * tolerance) +
                         1e-12 * n * diameter * diameter + 1e-9 * (sumOfSizes + length(whole));
    if (!(length(sum - whole) <= bound)) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, ": twice their area %.9g against %.9g (apart by %.9g, allowed %.9g)",
                      length(sum), length(whole), length(sum - whole), bound);
        return "the pieces do not cover the face" + std::string(numbers);
    }
    // Pieces of a convex face all face its way, so their sizes add up as their vectors do, but
    // for the tilt of a piece whose points stand off the face's plane by `height`: the part of
    // its area vector across the face's normal is at most 3 x height x its perimeter.
    double height = 0;
    if (!isConvex(written_, whole, diameter, height)) return {};
    const double sizeBound = bound + 3 * height * perimeters;
    if (!(std::fabs(sumOfSizes - length(whole)) <= sizeBound)) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, ": twice the sum of their areas %.9g against %.9g (allowed %.9g)",
                      sumOfSizes, length(whole), sizeBound);
        return "the pieces of a convex face overlap" + std::string(numbers);
    }
    return {};
}

}  // namespace

PolygonStyle chooseKitSettings(std::uint32_t choice) {
    choice %= kKitChoices;
    PolygonStyle style;
    style.textureLines = TextureLines::exact;
    style.maxVertices = kLimits[choice % 5];
    const std::uint32_t flags = choice / 20;
    style.textureNames = (flags & 8) != 0;
    gOptions.scale = kScales[choice / 5 % 4] * 1.35f;  // as --scale reads it
    gOptions.mirrorX = (flags & 1) ? 0 : 1;
    gOptions.insideOut = (flags & 2) ? 1 : 0;
    gOptions.includeWater = (flags & 4) ? 1 : 0;
    gOptions.textureCoords = 1;
    return style;
}

std::string describeKitSettings(const PolygonStyle& style) {
    char text[160];
    std::snprintf(text, sizeof text, "--max-vertices %d --scale %.6g (k %.9g)%s%s%s%s%s", style.maxVertices,
                  double(gOptions.scale / 1.35f), double(gOptions.scale), gOptions.mirrorX ? "" : " --no-mirror",
                  gOptions.insideOut ? " --inside-out" : "", gOptions.includeWater ? " --water" : "",
                  gOptions.textureCoords ? " --textures" : "", style.textureNames ? " --texture-names" : "");
    return text;
}

std::string checkKitConversion(const PolygonStyle& style) {
    // The export as the kit makes it, and then each face alone, to tell which text is whose.
    T3dStream lists(nullptr, 1 << 16), alone(nullptr, 1 << 16);
    std::vector<std::size_t> listEnds, faceEnds;
    WriterCounts listCounts, aloneCounts;
    setExportValues(0);  // the mirror is the export's; the vertex order each model's own
    ExportSettings settings = classicSettings();
    settings.style = style;
    {
        ClassicWriter writer(gBsp, settings);
        for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
            setExportValues(m);
            writer.writePolyList(lists, gBsp.models[m], reverseVertexOrder != 0);
            listEnds.push_back(lists.text().size());
        }
        listCounts = writer.counts();
    }
    {
        ClassicWriter writer(gBsp, settings);
        for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
            setExportValues(m);
            const BspModel& model = gBsp.models[m];
            for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
                writer.writePolygon(alone, gBsp.faces[f], reverseVertexOrder != 0);
                faceEnds.push_back(alone.text().size());
            }
        }
        aloneCounts = writer.counts();
    }
    if (lists.flush() != 1 || alone.flush() != 1) return "a memory stream reports a failed write";

    KitCheck check(style);
    const std::string_view listText = lists.text(), aloneText = alone.text();
    std::size_t listAt = 0, faceAt = 0, face = 0;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        const std::string where = "model " + std::to_string(m);
        setExportValues(m);
        const BspModel& model = gBsp.models[m];
        const std::size_t facesFrom = faceAt;
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f, ++face) {
            const std::string problem = check.face(aloneText.substr(faceAt, faceEnds[face] - faceAt), f);
            if (!problem.empty()) return where + " face " + std::to_string(f) + ": " + problem;
            faceAt = faceEnds[face];
        }
        const std::string_view list = listText.substr(listAt, listEnds[std::size_t(m)] - listAt);
        const std::string_view polygons = aloneText.substr(facesFrom, faceAt - facesFrom);
        if (!list.starts_with(kListStart) || !list.ends_with(kListEnd) ||
            list.size() != kListStart.size() + polygons.size() + kListEnd.size())
            return where + ": not one PolyList of its faces' polygons";
        if (list.substr(kListStart.size(), polygons.size()) != polygons)
            return where + ": the list differs from its faces' polygons written alone";
        listAt = listEnds[std::size_t(m)];
    }
    for (const WriterCounts* counts : {&listCounts, &aloneCounts}) {
        if (counts->polygons == check.polygons && counts->facesTrimmed == check.trimmed &&
            counts->facesSplit == check.split)
            continue;
        char numbers[200];
        std::snprintf(numbers, sizeof numbers,
                      "the %s writer counts %llu polygons, %llu faces trimmed, %llu split; the text has %llu, %llu, %llu",
                      counts == &listCounts ? "list" : "polygon", static_cast<unsigned long long>(counts->polygons),
                      static_cast<unsigned long long>(counts->facesTrimmed),
                      static_cast<unsigned long long>(counts->facesSplit),
                      static_cast<unsigned long long>(check.polygons), static_cast<unsigned long long>(check.trimmed),
                      static_cast<unsigned long long>(check.split));
        return numbers;
    }
    return {};
}
