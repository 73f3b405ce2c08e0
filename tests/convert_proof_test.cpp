// What the editor reads from tarvelon-kit convert is the map itself: on every shared real map,
// every selected face comes back, in face order, as polygons within the vertex limit made of
// its own transformed vertices, covering its area and holding its corners, and at every
// vertex the editor's texture coordinates are the map's. The map is read here byte by byte and
// the T3D text parsed here, without the program's loader, records or writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

// Coordinates are held in double precision, so that the single-precision numbers of the map are
// kept exactly and the arithmetic adds little error of its own to the comparisons.
struct Vec {
    double x, y, z;
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    // Exact comparison without a tolerance; the corner search uses it to step over repeated
    // points.
    bool operator==(const Vec&) const = default;
};

// Texture coordinates of a point p are p.s + s0 and p.t + t0, in texels of the stored texture.
// Flags other than 0 mark the special faces, which are sky or are written only when water is asked
// for.
struct Projection {
    Vec s, t;
    double s0, t0;
    std::int32_t mipTex, flags;
};
// A face owns no vertices; it names a run of numEdges entries in surfEdges, starting at firstEdge.
struct Face {
    std::int32_t firstEdge;
    std::uint16_t numEdges, texInfo;
};
struct Model {
    std::int32_t firstFace, numFaces;
};

// Lumps 2 textures, 3 vertices, 6 projections, 7 faces, 12 edges, 13 surface edges, 14 models.
struct QuakeMap {
    // The whole file stays in memory, because texture names and sizes are looked up in it later
    // and not copied into records.
    std::string bytes;
    std::size_t textureAt = 0, textureLength = 0;
    std::vector<Vec> vertices;
    std::vector<Projection> projections;
    std::vector<Face> faces;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> edges;
    std::vector<std::int32_t> surfEdges;
    std::vector<Model> models;

    // Puts the bytes together in little-endian order whatever the host's own order is. The at()
    // calls throw on an offset past the end, so a truncated map stops the test instead of yielding
    // stray values.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes.at(at + i))) << 8 * i;
        return v;
    }
    std::int32_t i32(std::size_t at) const { return std::int32_t(u32(at)); }
    std::uint16_t u16(std::size_t at) const {
        return std::uint16_t(std::uint8_t(bytes.at(at)) | std::uint8_t(bytes.at(at + 1)) << 8);
    }
    // The bits are copied into a float, not converted as a number, and then widened to double
    // without loss.
    double f32(std::size_t at) const {
        const std::uint32_t bits = u32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec vec(std::size_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
    // The header is a 4-byte version followed by 8-byte entries of offset and length. For lump 3
    // the offset is at byte 28 and the length at 32.
    std::size_t lumpAt(int k) const { return std::size_t(i32(4 + 8 * std::size_t(k))); }
    std::size_t lumpLength(int k) const { return std::size_t(i32(8 + 8 * std::size_t(k))); }

    // A special face is sky when its texture's name, through the directory, starts with
    // lower-case "sky"; an entry or a name outside the lump is not sky.
    bool isSky(const Projection& p) const {
        // The directory is a 4-byte count followed by 4-byte offsets, so index 2 is found at byte
        // 12. Going through unsigned 32 bits into 64 turns a negative index into a huge one, which
        // the length test rejects without any wrap-around.
        const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(p.mipTex));
        if (entry + 4 > textureLength) return false;
        const std::int32_t name = i32(textureAt + entry);
        if (name < 0 || std::uint64_t(name) + 3 > textureLength) return false;
        return bytes.compare(textureAt + std::size_t(name), 3, "sky") == 0;
    }
    // The image the textures command writes for the face's texture runs over each side
    // stretched to the next power of two: W/w and H/h, or 1 and 1 for a texture the map does
    // not store (its header or pixels outside the lump, a side of 0 or past 2048, kept in a WAD).
    std::pair<double, double> stretch(const Projection& p) const {
        const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(p.mipTex));
        if (textureLength < 4 || entry + 4 > textureLength) return {1, 1};
        // The index must also lie below the stored count. With a count of 3, index 2 gives 16
        // against 16 and passes, while index 3 gives 20 and is refused.
        if (entry + 4 > 4 + 4 * std::uint64_t(std::uint32_t(i32(textureAt)))) return {1, 1};
        const std::int32_t at = i32(textureAt + entry);
        // 40 bytes are the texture header: a name of 16, width, height and four offsets to the
        // pixels. It must fit whole before the sizes are read from it.
        if (at < 0 || std::uint64_t(at) + 40 > textureLength) return {1, 1};
        const std::uint32_t w = std::uint32_t(i32(textureAt + std::size_t(at) + 16));
        const std::uint32_t h = std::uint32_t(i32(textureAt + std::size_t(at) + 20));
        const std::uint32_t pixels = std::uint32_t(i32(textureAt + std::size_t(at) + 24));
        if (w == 0 || h == 0 || w > 2048 || h > 2048 || pixels == 0) return {1, 1};
        // The sum is made in 64 bits, so a large pixel offset cannot wrap round and seem to fit.
        if (std::uint64_t(at) + pixels + std::uint64_t(w) * h > textureLength) return {1, 1};
        // The factor from a side to the next power of two: 48 gives 64 / 48 = 1.333, and 64 gives
        // 1 because it is one already.
        auto side = [](std::uint32_t n) {
            std::uint32_t p2 = 1;
            while (p2 < n) p2 *= 2;
            return double(p2) / double(n);
        };
        return {side(w), side(h)};
    }
    // The start vertex of each of the face's edges, in stored order.
    std::vector<Vec> loop(const Face& f) const {
        std::vector<Vec> points;
        for (int i = 0; i < f.numEdges; ++i) {
            const std::int32_t ref = surfEdges.at(std::size_t(f.firstEdge + i));
            // The sign of a reference gives the direction of travel. A positive one starts at the
            // edge's first vertex; any other walks the edge backwards and starts at its second, so
            // -7 means the second vertex of edge 7. Widening before the negation keeps the lowest
            // 32-bit value from overflowing.
            const auto& e = edges.at(ref > 0 ? std::size_t(ref) : std::size_t(-std::int64_t(ref)));
            points.push_back(vertices.at(ref > 0 ? e.first : e.second));
        }
        return points;
    }
};

// Reads each lump as fixed-size records, with the count rounded down, so a partial record at the
// end is left out. The record sizes and field offsets are written out here on purpose: they must
// not come from the program under test.
QuakeMap readQuakeMap(const fs::path& path) {
    QuakeMap m;
    m.bytes = readFile(path);
    m.textureAt = m.lumpAt(2);
    m.textureLength = m.lumpLength(2);
    for (std::size_t i = 0, at = m.lumpAt(3); i < m.lumpLength(3) / 12; ++i) m.vertices.push_back(m.vec(at + 12 * i));
    // In the record each axis is followed by its offset, at bytes 12 and 28, while the struct
    // keeps both axes first. The order of the arguments follows the struct.
    for (std::size_t i = 0, r = m.lumpAt(6); i < m.lumpLength(6) / 40; ++i, r += 40)
        m.projections.push_back({m.vec(r), m.vec(r + 16), m.f32(r + 12), m.f32(r + 28), m.i32(r + 32), m.i32(r + 36)});
    for (std::size_t i = 0, r = m.lumpAt(7); i < m.lumpLength(7) / 20; ++i, r += 20)
        m.faces.push_back({m.i32(r + 4), m.u16(r + 8), m.u16(r + 10)});
    for (std::size_t i = 0, at = m.lumpAt(12); i < m.lumpLength(12) / 4; ++i)
        m.edges.push_back({m.u16(at + 4 * i), m.u16(at + 4 * i + 2)});
    for (std::size_t i = 0, at = m.lumpAt(13); i < m.lumpLength(13) / 4; ++i) m.surfEdges.push_back(m.i32(at + 4 * i));
    // Of the 64 bytes only the last two numbers are used, the first face and the number of faces.
    for (std::size_t i = 0, r = m.lumpAt(14); i < m.lumpLength(14) / 64; ++i, r += 64)
        m.models.push_back({m.i32(r + 56), m.i32(r + 60)});
    return m;
}

// One Polygon block as the editor would take it.
struct Polygon {
    std::size_t line = 0;  // of "Begin Polygon", from 1
    int textureLines = 0;  // how many of Origin, TextureU, TextureV
    Vec origin{}, textureU{}, textureV{};
    double panU = 0, panV = 0;
    // Kept beside the parsed values because vertices are matched to the face's by their exact
    // text, which leaves no tolerance in which a moved vertex could pass.
    std::vector<std::string> vertexText;  // the numbers as written
    std::vector<Vec> vertices;
};

// Reads three numbers with commas between and nothing after the last. When strtod stops where it
// started there was no number, so "1,,3" fails, and "1,2" fails because the second number is
// followed by the end and not by a comma.
bool readTriple(const char* p, Vec& v) {
    char* end = nullptr;
    v.x = std::strtod(p, &end);
    if (end == p || *end != ',') return false;
    p = end + 1;
    v.y = std::strtod(p, &end);
    if (end == p || *end != ',') return false;
    p = end + 1;
    v.z = std::strtod(p, &end);
    return end != p && *end == '\0';
}

// The PolyList of a file; a line the editor's polygon reader would not expect is an error.
std::vector<Polygon> parsePolyList(const std::string& text, std::string& error) {
    std::vector<std::string> lines;
    // Every line must end in CR LF. A bare LF stays inside its line, and text after the last CR LF
    // is an error of its own.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            error = "text after the last CR LF";
            return {};
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::vector<Polygon> polygons;
    if (lines.empty() || lines.front() != "Begin PolyList" || lines.back() != "End PolyList") {
        error = "not one PolyList";
        return {};
    }
    // Points into the vector, which may move its elements when it grows. That does no harm, as a
    // polygon is added only while none is open and the pointer is set anew right after.
    Polygon* open = nullptr;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        std::size_t start = l.find_first_not_of(' ');
        const std::string body = start == std::string::npos ? "" : l.substr(start);
        // Matches only at the start of the line, so "Begin Polygon" may be followed by more text
        // on the same line.
        auto keyword = [&](const char* k) { return body.rfind(k, 0) == 0; };
        auto triple = [&](const char* k, Vec& v) {
            const char* p = body.c_str() + std::strlen(k);
            while (*p == ' ') ++p;
            return readTriple(p, v);
        };
        if (keyword("Begin Polygon")) {
            if (open) {
                error = where + "Begin Polygon inside a polygon";
                return {};
            }
            polygons.emplace_back();
            open = &polygons.back();
            open->line = i + 1;
        } else if (!open) {
            error = where + "outside a polygon: " + l;
            return {};
        } else if (body == "End Polygon") {
            open = nullptr;
        } else if (keyword("Vertex")) {
            Vec v;
            if (!triple("Vertex", v)) {
                error = where + l;
                return {};
            }
            const char* p = body.c_str() + 6;
            while (*p == ' ') ++p;
            open->vertexText.push_back(p);
            open->vertices.push_back(v);
        } else if (keyword("Origin") || keyword("TextureU") || keyword("TextureV")) {
            const char* k = keyword("Origin") ? "Origin" : keyword("TextureU") ? "TextureU" : "TextureV";
            // "Origin" has to be ruled out by its first letter before the eighth is looked at,
            // since it is too short to have one. In the other two words the eighth letter is the U
            // or V.
            Vec& v = k[0] == 'O' ? open->origin : k[7] == 'U' ? open->textureU : open->textureV;
            if (!triple(k, v)) {
                error = where + l;
                return {};
            }
            ++open->textureLines;
        } else if (keyword("Pan")) {
            int u = 0, v = 0;
            if (std::sscanf(body.c_str(), "Pan U=%d V=%d", &u, &v) != 2) {
                error = where + l;
                return {};
            }
            open->panU = u;
            open->panV = v;
        } else {
            error = where + "unexpected: " + l;
            return {};
        }
    }
    // The polygons are returned even with this error, so the caller has to look at the error
    // string before using them.
    if (open) error = "a polygon without its end";
    return polygons;
}

// Twice the area, as a vector along the normal (Newell).
Vec areaVector(const std::vector<Vec>& p) {
    // Works relative to the first point, which keeps the products small for faces far from the
    // origin. A unit square taken counter-clockwise in x and y gives (0, 0, 2): twice its area,
    // pointing along +z. Reversed order flips the sign. An empty list gives zero.
    Vec n{0, 0, 0};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec a = p[i] - p[0], b = p[(i + 1) % p.size()] - p[0];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// A point is collinear when it lies within 0.01 map units of the line through its nearest
// distinct neighbours; real maps have T-junction points within 0.0042 and corners past 0.086.
std::vector<bool> corners(const std::vector<Vec>& p) {
    const std::size_t n = p.size();
    std::vector<bool> corner(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t before = (i + n - 1) % n, after = (i + 1) % n;
        // Steps back over copies of the point itself, since a repeated corner would otherwise be
        // measured against a line that runs through it. The bound of n steps ends the search when
        // all points are equal.
        for (std::size_t k = 0; k < n && p[before] == p[i]; ++k) before = (before + n - 1) % n;
        for (std::size_t k = 0; k < n && p[after] == p[i]; ++k) after = (after + 1) % n;
        const Vec line = p[after] - p[before];
        // When both neighbours are the same point there is no line, and the distance to that point
        // is used, so the tip of a spike counts as a corner. In the usual case the cross product
        // divided by the length gives the distance: (32,0,0) between (0,0,0) and (64,0,0) gives 0.
        const double distance = line.length() == 0 ? (p[i] - p[before]).length()
                                                    : line.cross(p[i] - p[before]).length() / line.length();
        // Written as a negation so that a distance that is not a number leaves the point a corner,
        // which is the stricter outcome.
        corner[i] = !(distance < 0.01);
    }
    return corner;
}

// Has to give the very text the converter writes, as vertices are compared as strings: sign, zero
// padding to 13 characters and six decimals, so 64 becomes "+00064.000000".
std::string triple(const Vec& v) {
    char text[160];
    std::snprintf(text, sizeof text, "%+013.6f,%+013.6f,%+013.6f", v.x, v.y, v.z);
    return text;
}

// The fields repeat in values what args tells the converter. The two have to agree, or the check
// measures against the wrong face.
struct OptionSet {
    std::vector<std::string> args;
    bool mirror, insideOut, water;
    float scale;  // N of --scale
    int limit;    // most vertices in a polygon
};

// Faults by kind, each with its count and its first occurrence.
struct Faults {
    std::map<std::string, std::pair<std::size_t, std::string>> kinds;
    void add(const std::string& kind, const std::string& where) {
        auto& k = kinds[kind];
        // The count rises with every fault but the place is stored only for the first, so a fault
        // repeated on thousands of faces still makes one short report.
        if (k.first++ == 0) k.second = where;
    }
};

struct Tally {
    std::size_t faces = 0, polygons = 0, facesInPieces = 0, facesTrimmed = 0, texturedVertices = 0;
    double worstTexel = 0;
};

// One model's polygons against its faces. A fault in the structure ends the model's check.
void checkModel(const QuakeMap& map, std::size_t index, const OptionSet& o, const std::vector<Polygon>& polygons,
                const std::string& file, Faults& faults, Tally& tally) {
    // The world, model 0, is written with its vertex order reversed and the other models are not.
    // The inside-out option swaps the two, so with it the world keeps its order and the others are
    // reversed.
    const bool reverse = (index == 0) != o.insideOut;
    // The product is rounded to single precision before it is widened. Multiplying in double could
    // change the last decimals, and then no vertex text would match.
    const double k = double(o.scale * 1.35f);  // single precision, as the scale is held
    const double mirror = o.mirror ? -1 : 1;
    const Model& model = map.models[index];
    // Runs on through the polygons of all faces and is not set back, which is how the order of the
    // faces is enforced.
    std::size_t next = 0;
    for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
        const Face& face = map.faces.at(std::size_t(f));
        const Projection& ti = map.projections.at(face.texInfo);
        const bool sky = ti.flags != 0 && map.isSky(ti);
        // Skips the special faces the converter leaves out without --water. Sky is expected in
        // either case.
        if (ti.flags != 0 && !sky && !o.water) continue;
        const std::string where = file + " face " + std::to_string(f);
        ++tally.faces;

        std::vector<Vec> points = map.loop(face);
        if (reverse) std::reverse(points.begin(), points.end());
        const std::size_t n = points.size();
        std::vector<Vec> written;
        std::vector<std::string> text;
        // From here on points, written, text and corner share one index: entry i is the same
        // vertex in map units, as scaled, as text and as a corner flag.
        for (const Vec& p : points) {
            written.push_back({mirror * k * p.x, k * p.y, k * p.z});
            text.push_back(triple(written.back()));
        }
        // Measured before scaling, because the 0.01 limit is in map units.
        const std::vector<bool> corner = corners(points);
        std::vector<Vec> trimmed;
        for (std::size_t i = 0; i < n; ++i)
            if (corner[i]) trimmed.push_back(written[i]);
        const Vec normal = areaVector(written);
        const double whole = normal.length() / 2, cornersOnly = areaVector(trimmed).length() / 2;
        const double tolerance = 1e-6 * whole + 1e-3;
        // The converter may leave out nearly collinear points, which changes the area a little, so
        // an area between that of the full outline and that of the corners alone is accepted. The
        // tolerance for an area of 4096 is about 0.005.
        const double low = std::min(whole, cornersOnly) - tolerance, high = std::max(whole, cornersOnly) + tolerance;
        if (trimmed.size() < n && n > std::size_t(o.limit)) ++tally.facesTrimmed;

        // The polygons that follow, until their areas reach the face's.
        double sum = 0;
        std::size_t pieces = 0;
        std::set<std::string> held;
        // The body runs before the area is tested, so a face without area still uses up one
        // polygon and the faces after it stay in step.
        do {
            if (next >= polygons.size()) {
                faults.add("a face has no polygon, or too few", where);
                return;
            }
            const Polygon& q = polygons[next++];
            const std::string at = where + " (polygon at line " + std::to_string(q.line) + ")";
            ++pieces;
            if (q.vertices.size() > std::size_t(o.limit)) faults.add("more Vertex lines than the limit", at);
            // Each vertex one of the face's, in the face's own cyclic order.
            std::vector<std::size_t> found;
            std::size_t from = 0;
            for (const std::string& v : q.vertexText) {
                // Searches onward from the vertex after the last match and wraps round. When the
                // face holds the same point twice, the next copy in order is taken and not the
                // first again.
                std::size_t i = 0;
                while (i < n && text[(from + i) % n] != v) ++i;
                // An unknown vertex in a later piece means that this face's polygons ran out
                // before its area was reached. In the first piece it is a wrong vertex. Either way
                // the count of polygons can no longer be trusted, and the model's check ends.
                if (i == n && pieces > 1) {  // the next face's, most likely
                    char numbers[96];
                    std::snprintf(numbers, sizeof numbers, ": %.6f of %.6f", sum, whole);
                    faults.add("polygons cover less than the face", where + numbers);
                    return;
                }
                if (i == n) {
                    faults.add("a vertex that is not one of the face's", at + ": " + v);
                    return;
                }
                found.push_back((from + i) % n);
                from = (from + i + 1) % n;
                held.insert(v);
            }
            std::size_t descents = 0;
            // Indices that go once round the face step down exactly once. 4, 5, 0, 2 falls only
            // from 5 to 0, while the reversed 3, 2, 0 falls twice and is reported.
            for (std::size_t i = 0; i < found.size(); ++i) descents += found[(i + 1) % found.size()] <= found[i];
            if (found.size() >= 2 && descents != 1) faults.add("vertices out of the face's order", at);
            const Vec qn = areaVector(q.vertices);
            // A sliver's direction is mostly rounding error, so pieces under a millionth of the
            // face's area are not tested for winding.
            if (qn.length() > 1e-6 * normal.length() && qn.dot(normal) <= 0) faults.add("a polygon wound against its face", at);
            sum += qn.length() / 2;

            // Texture coordinates: Unreal's U and V from the written numbers, Quake's s and t from the map.
            if (sky && q.textureLines != 0) faults.add("texture lines on a sky face", at);
            if (!sky && q.textureLines != 0 && q.textureLines != 3) faults.add("some texture lines but not all three", at);
            if (!sky && q.textureLines == 0) {
                const Vec st = ti.s.cross(ti.t);
                const double measure = std::fabs(normal.dot(st)) / (normal.length() * ti.s.length() * ti.t.length());
                // An axis of length zero or a face without area makes the measure not a number.
                // The comparison is then false, and such a face may come without texture lines.
                if (measure > 1e-4) faults.add("no texture lines on a face with a usable projection", at);
            }
            if (!sky && q.textureLines == 3) {
                for (std::size_t i = 0; i < found.size(); ++i) {
                    const Vec& p = points[found[i]];
                    const auto [fu, fv] = map.stretch(ti);
                    // The map side uses the untouched point with the map's own projection,
                    // stretched to the image size. The other side uses only numbers read from the
                    // file, so scale and mirroring must cancel out in the written axes.
                    const double s = (p.dot(ti.s) + ti.s0) * fu, t = (p.dot(ti.t) + ti.t0) * fv;
                    const double u = (q.vertices[i] - q.origin).dot(q.textureU) + q.panU;
                    const double v = (q.vertices[i] - q.origin).dot(q.textureV) + q.panV;
                    const double off = std::max(std::fabs(u - s), std::fabs(v - t));
                    tally.worstTexel = std::max(tally.worstTexel, off);
                    ++tally.texturedVertices;
                    // Negated so that a result that is not a number counts as a fault.
                    if (!(off <= 0.01)) {
                        char numbers[160];
                        std::snprintf(numbers, sizeof numbers, ": U %.4f V %.4f, map s %.4f t %.4f", u, v, s, t);
                        faults.add("texture coordinates off by more than 0.01 texel", at + numbers);
                    }
                }
            }
        } while (sum < low);
        tally.polygons += pieces;
        if (pieces > 1) ++tally.facesInPieces;
        // Too much area means that pieces overlap or that a polygon was written twice.
        if (sum > high) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, ": %.6f against %.6f", sum, whole);
            faults.add("polygons cover more than the face", where + numbers);
        }
        // Looks through the vertices of all pieces together, so a corner may lie in any of them.
        // Points that are not corners may be missing.
        for (std::size_t i = 0; i < n; ++i)
            if (corner[i] && !held.count(text[i])) faults.add("a corner of the face is missing", where + ": " + text[i]);
    }
    if (next != polygons.size()) faults.add("polygons after the last face", file);
}

void proveOnEveryMap(const OptionSet& o) {
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus/progs_dump beside the project";
    Faults faults;
    Tally tally;
    for (const fs::path& path : maps) {
        SCOPED_TRACE(path.filename().string());
        const QuakeMap map = readQuakeMap(path);
        ScratchDir dir;
        std::vector<std::string> args{"convert", "-o", "out"};
        args.insert(args.end(), o.args.begin(), o.args.end());
        args.push_back(fs::absolute(path).string());
        const KitResult r = runKit(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        // At most the one warning of the texture slots the compiler left empty.
        ASSERT_TRUE(r.errors.empty() || (r.errors.find("(the compiler found no image for") != std::string::npos &&
                                         r.errors.find('\n') + 1 == r.errors.size()))
            << r.errors;
        // The editor's own reading of the files loses nothing.
        std::vector<std::string> files{"check", "--max-vertices", std::to_string(o.limit)};
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "out")) files.push_back("out/" + e.path().filename().string());
        const KitResult checked = runKit(files, dir.path());
        // check counts every weld and discarded polygon as a loss; of those, the map's own faces
        // without area (slivers the compiler left) and points within the weld distance of each
        // other are what the map holds, written as they are: anything else is the kit's fault.
        if (checked.status != 0) {
            std::istringstream lines(checked.errors);
            for (std::string line; std::getline(lines, line);)
                if (line.find("; the editor welds them") == std::string::npos &&
                    line.find("; it has no area as written either") == std::string::npos &&
                    line.find(" more like the one at line ") == std::string::npos) {
                    faults.add("check finds something the editor would lose", path.filename().string() + ": " + line.substr(0, 300));
                    break;
                }
        }
        const std::string base = path.stem().string();
        for (std::size_t m = 0; m < map.models.size(); ++m) {
            char number[24];
            std::snprintf(number, sizeof number, "%03zu", m);
            const std::string file = base + number + ".t3d";
            std::string error;
            const std::vector<Polygon> polygons = parsePolyList(readFile(dir / "out" / file), error);
            if (!error.empty()) {
                faults.add("not a well-formed PolyList", file + ": " + error);
                continue;
            }
            checkModel(map, m, o, polygons, file, faults, tally);
        }
    }
    std::printf("%zu maps: %zu faces written as %zu polygons, %zu of them in pieces, %zu over the limit "
                "with collinear points; %zu textured vertices, worst %.6f texel off\n",
                maps.size(), tally.faces, tally.polygons, tally.facesInPieces, tally.facesTrimmed,
                tally.texturedVertices, tally.worstTexel);
    for (const auto& [kind, seen] : faults.kinds)
        ADD_FAILURE() << seen.first << " times: " << kind << "; first in " << seen.second;
    // The runs went through the cases that matter.
    EXPECT_GT(tally.faces, 10000u);
    EXPECT_GT(tally.texturedVertices, 10000u);
}

// Mirroring is the default, so it is expected here although no option asks for it.
TEST(KitConvertProof, TexturesAtTheEditorsLimit) {
    proveOnEveryMap({{"--textures"}, true, false, false, 1, 16});
}

// Turns the default mirroring off and doubles the scale, so an axis left unscaled shows up as a
// texture error.
TEST(KitConvertProof, UnmirroredDoubleScaleWithWater) {
    proveOnEveryMap({{"--textures", "--no-mirror", "--scale", "2", "--water"}, false, false, true, 2, 16});
}

// The lower limit makes faces of 9 to 16 corners fall into pieces too, here with the reversed
// vertex order.
TEST(KitConvertProof, InsideOutWithinEightVertices) {
    proveOnEveryMap({{"--textures", "--inside-out", "--max-vertices", "8"}, true, true, false, 1, 8});
}

}  // namespace
