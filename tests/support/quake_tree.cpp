/*
 * Decodes the binary map held in a string into the tree, the polygons of model 0 and the model
 * boxes. Each reader checks the header first, then the lump entries it needs, and then takes
 * fields at computed byte offsets with small helpers that test no bounds themselves. The first
 * failed check returns its text at once. The lists in out are appended to, not cleared.
 */
#include "support/quake_tree.h"

#include <cstring>

namespace {

// Builds the number from little-endian bytes whatever the host's order: 1D 00 00 00 gives 29. The
// step through uint8_t keeps a char of 0x80 or more from spreading its sign over the higher bytes.
// The caller makes sure that at + 3 is inside b.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(b[at + i])) << 8 * i;
    return v;
}
std::int32_t i32(const std::string& b, std::size_t at) { return std::int32_t(u32(b, at)); }
std::int16_t i16(const std::string& b, std::size_t at) {
    return std::int16_t(std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8));
}
std::uint16_t u16(const std::string& b, std::size_t at) { return std::uint16_t(i16(b, at)); }
float f32(const std::string& b, std::size_t at) {
    const std::uint32_t bits = u32(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Lump {
    std::size_t offset = 0, count = 0;
};

// Header entry `lump` at 4 + 8 * lump; a lump outside the file is an error.
bool lumpOf(const std::string& b, int lump, std::size_t recordSize, Lump& out, std::string& error) {
    // Held in 64 bits so that the sum of two large int32 values cannot overflow before it is
    // compared with the size.
    const std::int64_t offset = i32(b, 4 + 8 * std::size_t(lump)), length = i32(b, 8 + 8 * std::size_t(lump));
    if (offset < 0 || length < 0 || offset + length > std::int64_t(b.size())) {
        error = "lump " + std::to_string(lump) + " lies outside the file";
        return false;
    }
    // A remainder shorter than a record is dropped: 50 bytes of 20-byte records count as 2.
    out = {std::size_t(offset), std::size_t(length) / recordSize};
    return true;
}

bool header(const std::string& b, std::string& error) {
    // 4 bytes of version and 15 entries of 8 make 124, so once this passes lumpOf can read entries
    // 0 to 14 without leaving the string.
    if (b.size() < 124) {
        error = "shorter than a header";
        return false;
    }
    if (i32(b, 0) != 29) {
        error = "version " + std::to_string(i32(b, 0)) + ", not 29";
        return false;
    }
    return true;
}

}  // namespace

openspace::Tree QuakeTree::tree() const {
    openspace::Tree t;
    t.planes = planes;
    t.nodes = nodes;
    t.leaves = leaves;
    t.root = root;
    for (int k = 0; k < 3; ++k) t.mins[k] = mins[k], t.maxs[k] = maxs[k];
    return t;
}

std::string readQuakeTree(const std::string& b, QuakeTree& out) {
    std::string error;
    Lump planes, nodes, leaves, models;
    if (!header(b, error) || !lumpOf(b, 1, 20, planes, error) || !lumpOf(b, 5, 24, nodes, error) ||
        !lumpOf(b, 10, 28, leaves, error) || !lumpOf(b, 14, 64, models, error))
        return error;
    if (models.count == 0) return "no models";
    for (std::size_t i = 0; i < planes.count; ++i) {  // float normal[3], float dist, int32 type
        const std::size_t at = planes.offset + 20 * i;
        out.planes.push_back({{f32(b, at), f32(b, at + 4), f32(b, at + 8)}, f32(b, at + 12)});
    }
    for (std::size_t i = 0; i < nodes.count; ++i) {  // int32 plane, int16 children[2], box, faces
        const std::size_t at = nodes.offset + 24 * i;
        out.nodes.push_back({i32(b, at), {i16(b, at + 4), i16(b, at + 6)}});
    }
    for (std::size_t i = 0; i < leaves.count; ++i)  // int32 contents first of 28 bytes
        out.leaves.push_back({i32(b, leaves.offset + 28 * i)});
    const std::size_t m = models.offset;  // mins at 0, maxs at 12, headnode[0] at 36
    for (int k = 0; k < 3; ++k) out.mins[k] = f32(b, m + 4 * std::size_t(k)), out.maxs[k] = f32(b, m + 12 + 4 * std::size_t(k));
    out.root = i32(b, m + 36);
    return {};
}

// Follows each face through surfedge and edge to vertex, and checks each of these indices against
// its lump's count before using it. An error midway leaves the faces finished earlier in out.
std::string readQuakeFaces(const std::string& b, std::vector<QuakeFace>& out) {
    std::string error;
    Lump vertices, texinfo, faces, edges, surfedges, models;
    if (!header(b, error) || !lumpOf(b, 3, 12, vertices, error) || !lumpOf(b, 6, 40, texinfo, error) ||
        !lumpOf(b, 7, 20, faces, error) || !lumpOf(b, 12, 4, edges, error) || !lumpOf(b, 13, 4, surfedges, error) ||
        !lumpOf(b, 14, 64, models, error))
        return error;
    if (models.count == 0) return "no models";
    const std::int64_t first = i32(b, models.offset + 56), count = i32(b, models.offset + 60);
    if (first < 0 || count < 0 || std::size_t(first + count) > faces.count) return "model 0's faces lie outside lump 7";
    for (std::int64_t f = first; f < first + count; ++f) {
        // int16 plane, side; int32 firstedge; int16 numedges, texinfo; styles; lightofs
        const std::size_t at = faces.offset + 20 * std::size_t(f);
        QuakeFace face;
        face.plane = u16(b, at);
        face.back = i16(b, at + 2) != 0;
        const std::int64_t firstEdge = i32(b, at + 4), numEdges = u16(b, at + 8), ti = u16(b, at + 10);
        if (firstEdge < 0 || std::size_t(firstEdge + numEdges) > surfedges.count) return "face edges outside lump 13";
        if (std::size_t(ti) >= texinfo.count) return "face texinfo outside lump 6";
        const std::size_t tia = texinfo.offset + 40 * std::size_t(ti);
        for (std::size_t k = 0; k < 4; ++k) face.s[k] = f32(b, tia + 4 * k), face.t[k] = f32(b, tia + 16 + 4 * k);
        face.texture = i32(b, tia + 32);
        // Lump 2: int32 count, int32 offsets, then 16-byte name, uint32 width, height.
        const std::int64_t tl = i32(b, 4 + 8 * 2), tn = i32(b, 8 + 8 * 2);
        // A texture missing from the directory is no error: name and size keep their defaults. The
        // directory must reach past the entry wanted, so texture 2 needs tn of at least 4 + 8 + 4
        // = 16.
        if (face.texture >= 0 && tl >= 0 && tn >= 4 && tl + tn <= std::int64_t(b.size()) &&
            face.texture < i32(b, std::size_t(tl)) && 4 + 4 * std::int64_t(face.texture) + 4 <= tn) {
            const std::int64_t entry = i32(b, std::size_t(tl) + 4 + 4 * std::size_t(face.texture));
            // Offsets count from the start of the lump; a negative one marks a texture that is not
            // stored. 24 bytes cover the name and both sizes.
            if (entry >= 0 && entry + 24 <= tn) {
                const std::size_t name = std::size_t(tl + entry);
                // A name that fills all 16 bytes has no NUL, so the length is capped.
                face.textureName = std::string(b.c_str() + name, strnlen(b.c_str() + name, 16));
                face.width = i32(b, name + 16);
                face.height = i32(b, name + 20);
            }
        }
        for (std::int64_t e = firstEdge; e < firstEdge + numEdges; ++e) {
            const std::int32_t ref = i32(b, surfedges.offset + 4 * std::size_t(e));
            // Negated in 64 bits, as the lowest int32 has no positive counterpart in 32.
            const std::int64_t edge = ref < 0 ? -std::int64_t(ref) : ref;
            if (std::size_t(edge) >= edges.count) return "surfedge outside lump 12";
            // A negative reference runs the edge backwards and so starts at its second vertex: 3
            // reads bytes 12 and 13 of the lump, -3 bytes 14 and 15. Only the start of each edge
            // is taken, since the next edge supplies the other end.
            const std::uint16_t v = u16(b, edges.offset + 4 * std::size_t(edge) + (ref < 0 ? 2 : 0));
            if (v >= vertices.count) return "edge vertex outside lump 3";
            const std::size_t va = vertices.offset + 12 * v;
            face.points.push_back({f32(b, va), f32(b, va + 4), f32(b, va + 8)});
        }
        out.push_back(std::move(face));
    }
    return {};
}

// A map without models is a success here and adds nothing, unlike in the other two readers.
std::string readQuakeModels(const std::string& b, std::vector<QuakeModelBox>& out) {
    std::string error;
    Lump models;
    if (!header(b, error) || !lumpOf(b, 14, 64, models, error)) return error;
    for (std::size_t m = 0; m < models.count; ++m) {
        const std::size_t at = models.offset + 64 * m;
        out.push_back({{f32(b, at), f32(b, at + 4), f32(b, at + 8)}, {f32(b, at + 12), f32(b, at + 16), f32(b, at + 20)}});
    }
    return {};
}
