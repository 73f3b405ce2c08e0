/*
 * Builds small map images in memory and pairs each with the outcome the program must reach. Most
 * start as the one-face square, have a single record or header entry overwritten through Square,
 * and are copied into the list by add(). Larger shapes come from MapBuilder. The command-line
 * seeds belong with the scratch files: the arguments name those files, so a file renamed in one
 * list must be renamed in the other.
 */
#include "seed_maps.h"

#include <cmath>
#include <limits>

#include "sample_maps.h"

namespace {

using Outcome = SeedMap::Outcome;

constexpr int kTextures = 2, kVertices = 3, kTexInfos = 6, kFaces = 7, kEdges = 12, kSurfEdges = 13,
              kModels = 14;
// The two ends of the 32-bit range, for sums and negations that do not fit in it.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// oneSquare() with one record replaced; its tables hold one face, texInfo and model each.
struct Square {
    BspImage image = BspImage::oneSquare();

    // Writes over the first record of the face table, so the table keeps its length and the other
    // lumps stay put. The setters return *this to let edits be chained.
    Square& face(BspImage::Face f) { image.putFace(std::size_t(image.lumpOffset(kFaces)), f); return *this; }
    Square& texInfo(BspImage::TexInfo ti) {
        image.putTexInfo(std::size_t(image.lumpOffset(kTexInfos)), ti);
        return *this;
    }
    // The bounds are fixed; the face range is what the cases vary.
    Square& model(std::int32_t firstFace, std::int32_t numFaces) {
        image.putModel(std::size_t(image.lumpOffset(kModels)), {{0, 0, 0}, {64, 64, 0}, firstFace, numFaces});
        return *this;
    }
    Square& surfEdge(int k, std::int32_t v) {
        image.putI32(std::size_t(image.lumpOffset(kSurfEdges) + 4 * k), v);
        return *this;
    }
    // An edge is two 16-bit vertex numbers, four bytes in all: edge 1, end 1 is at byte 4 * 1 + 2
    // * 1 = 6 of the lump.
    Square& edgeVertex(int k, int end, std::uint16_t v) {
        image.putU16(std::size_t(image.lumpOffset(kEdges) + 4 * k + 2 * end), v);
        return *this;
    }
    // The texture lump: count at +0, the one entry at +4, the record with its name at +8.
    std::size_t textureAt(std::size_t byte) const { return std::size_t(image.lumpOffset(kTextures)) + byte; }
    Square& textures(const std::vector<std::uint8_t>& directory) {
        image.rawLump(kTextures, directory);  // appended: the old lump stays as unused bytes
        return *this;
    }
    Square& textureName(const std::string& name) { return textures(BspImage::textureDirectory({name})); }
    // The usual axes with the last field, the flags, at 1 instead of 0. It replaces the whole
    // record, so an earlier texInfo() edit is lost.
    Square& special(std::int32_t mipTex = 0) { return texInfo({{1, 0, 0}, 0, {0, -1, 0}, 0, mipTex, 1}); }
    // Changes what the header says about a lump and leaves the records alone, so the two can be
    // made to disagree.
    Square& lump(int lump, std::int32_t offset, std::int32_t length) {
        image.lumpEntry(lump, offset, length);
        return *this;
    }
};

// n must not exceed the image's size.
std::vector<std::uint8_t> prefix(const BspImage& image, std::size_t n) {
    return {image.bytes().begin(), image.bytes().begin() + std::ptrdiff_t(n)};
}

// Plain, sky and liquid names on one box, then a model of one triangle, then an empty one, so that
// face ranges of different lengths follow each other.
BspImage builderMap() {
    MapBuilder map;
    const int room = map.addModel();
    map.addBox(room, {0, 0, 0}, {128, 96, 64}, {"wall1", "wall1", "sky3", "*lava1", "*water2", "Sky1"});
    const int lift = map.addModel();
    map.addFace(lift, {{16, 16, 8}, {16, 48, 8}, {48, 48, 8}}, "plat_top1");
    map.addModel();  // no faces: its first face is the table's end
    return map.build();
}

}  // namespace

std::vector<SeedMap> seedMaps() {
    std::vector<SeedMap> seeds;
    // The bytes are copied at the call, so a caller may go on editing its image and add it again.
    // Seeds that do not convert leave the model count at 0.
    auto add = [&seeds](std::string name, const BspImage& image, Outcome outcome, std::int32_t models = 0) {
        seeds.push_back({std::move(name), image.bytes(), outcome, models});
    };
    // For inputs that are not a complete image, such as a cut-off file.
    auto addBytes = [&seeds](std::string name, std::vector<std::uint8_t> bytes, Outcome outcome) {
        seeds.push_back({std::move(name), std::move(bytes), outcome, 0});
    };

    // Sound maps.
    add("one_square", BspImage::oneSquare(), Outcome::converts, 1);
    add("sample_map", sampleMap(), Outcome::converts, 2);
    add("builder_three_models", builderMap(), Outcome::converts, 3);
    // A map without models is a successful conversion of zero models, not an error.
    add("all_lumps_empty", BspImage(), Outcome::converts, 0);
    {
        MapBuilder map;
        map.addFace(map.addModel(), {{0, 0, 0}, {0, 32, 0}, {32, 0, 0}}, "tri");
        add("triangle", map.build(), Outcome::converts, 1);
    }
    {
        // Faces over the kit's vertex limits: a floor whose edges carry T-junction points a
        // little off the line, as map compilers leave them, and a fine arc of 2,000 points
        // whose every point is within the collinear tolerance of its neighbours' line.
        MapBuilder map;
        const int model = map.addModel();
        std::vector<std::array<float, 3>> floor;
        const float corners[4][2] = {{0, 0}, {0, 64}, {64, 64}, {64, 0}};
        // Four sides of five points give 20 vertices. The modulo closes the loop from the last
        // corner to the first.
        for (int c = 0; c < 4; ++c) {
            const float* a = corners[c];
            const float* b = corners[(c + 1) % 4];
            for (int j = 0; j < 5; ++j) {
                // Corners stay exact and the points between them shift by turns. On the first side
                // j = 1 gives t = 0.2 and the point (0.004, 12.804).
                const float t = j / 5.0f, off = j == 0 ? 0 : j % 2 ? 0.004f : -0.003f;
                floor.push_back({a[0] + (b[0] - a[0]) * t + off, a[1] + (b[1] - a[1]) * t + off, 0});
            }
        }
        map.addFace(model, floor, "floor");
        std::vector<std::array<float, 3>> arc;
        for (int i = 0; i < 2000; ++i) {
            // The negative angle runs clockwise seen from above, as the floor's corners do. i
            // stops at 1999, so the first point is not repeated. A point lies about 0.0005 units
            // off the line through its neighbours.
            const double angle = -6.283185307179586 * i / 2000;
            arc.push_back({float(100 * std::cos(angle)), float(100 * std::sin(angle)), 32});
        }
        map.addFace(model, arc, "sky1");
        add("faces_over_the_limit", map.build(), Outcome::converts, 1);
    }
    {
        Square s;
        s.image.faces({{0, 4, 0}, {-1, 0, 7}});  // the broken second face lies in no model
        add("broken_face_outside_models", s.image, Outcome::converts, 1);
    }
    {
        Square s;
        // The second model starts at face 1, equal to the face count, which is allowed because it
        // takes no faces.
        s.image.faces({{0, 4, 0}}).models({{{0, 0, 0}, {64, 64, 0}, 0, 1}, {{0, 0, 0}, {0, 0, 0}, 1, 0}});
        add("empty_model_at_table_end", s.image, Outcome::converts, 2);
    }
    // 49 bytes are four 12-byte vertices and one byte over; the spare byte must not make the map
    // fail.
    add("vertex_lump_partial_record", Square().lump(kVertices, Square().image.lumpOffset(kVertices), 49).image,
        Outcome::converts, 1);
    // With length 0 there is nothing to read, so the negative offset does no harm.
    add("empty_model_lump_bad_offset", Square().lump(kModels, -5, 0).image, Outcome::converts, 0);
    {
        Square s;
        // Values that strain fixed six-digit text: near the largest float, the smallest denormal,
        // infinities, NaN, negative zero, half of the last printed digit, and magnitudes around
        // 2^32 and 2^64.
        s.image.vertices({{3.4e38f, -1e20f, 1e-45f},
                          {INFINITY, -INFINITY, NAN},
                          {123456.789f, -0.0f, 5e-7f},
                          {1.8446744e19f, 999999.94f, -4.2949673e9f}});
        s.texInfo({{1e30f, -0.0f, 3e-39f}, 1e20f, {0, 1e20f, 0}, -7.5f, 0, 0});
        add("extreme_numbers", s.image, Outcome::converts, 1);
    }
    // Both axes run along x, so they fix no single texture origin; the face must still be written.
    add("parallel_texture_axes", Square().texInfo({{1, 0, 0}, 3, {2, 0, 0}, 4, 0, 0}).image, Outcome::converts, 1);

    // Texture directory cases: all special faces, so the name decides sky or water.
    add("texture_sky", Square().textureName("sky1").special().image, Outcome::converts, 1);
    add("texture_water", Square().textureName("*water0").special().image, Outcome::converts, 1);
    add("texture_upper_case_sky", Square().textureName("Sky1").special().image, Outcome::converts, 1);
    add("texture_xsky", Square().textureName("xsky").special().image, Outcome::converts, 1);
    {
        Square s;
        s.textureName("sky1").special();
        s.image.putI32(s.textureAt(4), -1);  // compilers store -1 for a texture they did not find
        add("texture_offset_minus_one", s.image, Outcome::converts, 1);
    }
    {
        std::vector<std::uint8_t> directory = BspImage::textureDirectory({"sky1"});
        const auto length = std::int32_t(directory.size());
        // The entry's low two bytes, low byte first. Two bytes are left from this offset, one
        // short of "sky".
        directory[4] = std::uint8_t(length - 2);  // "sky" would run past the lump
        directory[5] = std::uint8_t((length - 2) >> 8);
        add("texture_name_past_end", Square().textures(directory).special().image, Outcome::converts, 1);
        // The offset is the length before the three bytes are added, so the name starts at the old
        // end and finishes exactly at the new one.
        directory[4] = std::uint8_t(length);  // the name's three bytes end the lump
        directory[5] = std::uint8_t(length >> 8);
        directory.insert(directory.end(), {'s', 'k', 'y'});
        add("texture_name_ends_lump", Square().textures(directory).special().image, Outcome::converts, 1);
    }
    {
        Square s;
        // Texture 999 is below the false count of 1000 and passes that test, but its entry would
        // be at byte 4 + 4 * 999 = 4000, far outside the lump.
        s.special(999);
        s.image.putI32(s.textureAt(0), 1000);  // a count the directory has no room for
        add("texture_entry_past_end", s.image, Outcome::converts, 1);
        Square countOnly;
        // Four bytes hold the count and leave no room for entry 0.
        countOnly.special().lump(kTextures, countOnly.image.lumpOffset(kTextures), 4);
        add("texture_count_only", countOnly.image, Outcome::converts, 1);
    }
    // Fewer than four bytes cannot hold even the count, and that is refused, unlike a missing
    // entry or name.
    for (std::int32_t length = 0; length < 4; ++length)
        add("texture_lump_short_" + std::to_string(length),
            Square().lump(kTextures, Square().image.lumpOffset(kTextures), length).image, Outcome::messedUp);

    // Each way a face or a model fails the structural check.
    add("face_first_edge_negative", Square().face({-1, 4, 0}).image, Outcome::messedUp);
    // A polygon needs three edges, so 0, 1 and 2 are refused.
    for (std::uint16_t n = 0; n < 3; ++n)
        add("face_" + std::to_string(n) + "_edges", Square().face({0, n, 0}).image, Outcome::messedUp);
    // Edges 1 to 4 are asked of a table that ends at 3.
    add("face_edges_past_table", Square().face({1, 4, 0}).image, Outcome::messedUp);
    // First edge plus count exceeds the 32-bit range; a sum that wrapped negative would look as if
    // it fitted.
    add("face_first_edge_near_max", Square().face({kMax - 1, 4, 0}).image, Outcome::messedUp);
    add("face_texinfo_at_count", Square().face({0, 4, 1}).image, Outcome::messedUp);
    add("miptex_at_count", Square().texInfo({{1, 0, 0}, 0, {0, -1, 0}, 0, 1, 0}).image, Outcome::messedUp);
    add("miptex_negative", Square().texInfo({{1, 0, 0}, 0, {0, -1, 0}, 0, -1, 0}).image, Outcome::messedUp);
    // The square has vertices 0 to 3, so 4 is the first bad number. The next case puts it at the
    // other end of a later edge.
    add("first_end_vertex_at_count", Square().edgeVertex(0, 0, 4).image, Outcome::messedUp);
    add("later_end_vertex_at_count", Square().edgeVertex(1, 1, 4).image, Outcome::messedUp);
    add("chain_broken", Square().surfEdge(1, 3).image, Outcome::messedUp);
    // Three of the four edges chain correctly but do not return to the start.
    add("loop_open", Square().face({0, 3, 0}).image, Outcome::messedUp);
    // A negative reference means the edge walked backwards, so -4 asks for edge 4 of a table that
    // ends at 3.
    add("edge_reference_past_table", Square().surfEdge(2, -4).image, Outcome::messedUp);
    add("edge_reference_first_past_table", Square().surfEdge(0, 4).image, Outcome::messedUp);
    // The smallest value has no positive 32-bit counterpart, so it cannot simply be negated to get
    // an edge number.
    add("edge_reference_min", Square().surfEdge(1, kMin).image, Outcome::messedUp);
    add("model_first_face_negative", Square().model(-1, 1).image, Outcome::messedUp);
    add("model_num_faces_negative", Square().model(0, -1).image, Outcome::messedUp);
    add("model_faces_one_past_table", Square().model(0, 2).image, Outcome::messedUp);
    // Here and in the next case first face plus count is one more than the 32-bit maximum.
    add("model_first_face_max", Square().model(kMax, 1).image, Outcome::messedUp);
    add("model_num_faces_max", Square().model(1, kMax).image, Outcome::messedUp);
    {
        Square s;
        // The first model is sound, so validation has to go on to the second, whose face has two
        // edges.
        s.image.faces({{0, 4, 0}, {0, 2, 0}}).models({{{0, 0, 0}, {64, 64, 0}, 0, 1}, {{0, 0, 0}, {0, 0, 0}, 1, 1}});
        add("second_model_broken", s.image, Outcome::messedUp);
    }
    // 25 bytes hold two whole vertices, while the square's edges still name vertices 2 and 3.
    add("vertex_lump_two_records", Square().lump(kVertices, Square().image.lumpOffset(kVertices), 25).image,
        Outcome::messedUp);

    // Load limits.
    const BspImage square = BspImage::oneSquare();
    addBytes("empty_file", {}, Outcome::readError);
    addBytes("one_byte", {29}, Outcome::readError);
    addBytes("header_short", prefix(square, BspImage::kHeaderSize - 1), Outcome::readError);
    addBytes("truncated_by_one", prefix(square, square.bytes().size() - 1), Outcome::readError);
    add("version_28", Square().image.putI32(0, 28), Outcome::wrongVersion);
    add("version_30", Square().image.putI32(0, 30), Outcome::wrongVersion);
    // 0x1D is 29, so this is the accepted version with its bytes in reverse order.
    add("version_big_endian", Square().image.putI32(0, 0x1D000000), Outcome::wrongVersion);
    // Either side of the length limit ends in a read error: even the length below it asks for more
    // bytes than this small file has.
    add("lump_length_below_limit", Square().lump(kTextures, 124, kLumpLimit - 1).image, Outcome::readError);
    add("lump_length_at_limit", Square().lump(kVertices, 124, kLumpLimit).image, Outcome::readError);
    add("lump_length_negative", Square().lump(kEdges, 124, -1).image, Outcome::readError);
    add("lump_length_min", Square().lump(kTexInfos, 124, kMin).image, Outcome::readError);
    add("lump_offset_negative", Square().lump(kFaces, -4, 20).image, Outcome::readError);
    // Offset plus length overflows 32 bits, so the end has to be tested without forming that sum
    // in an int32.
    add("lump_offset_past_end", Square().lump(kSurfEdges, kMax, 16).image, Outcome::readError);
    {
        Square s;
        const auto size = std::int32_t(s.image.bytes().size());
        // The lump would end at size - 63 + 64, one byte past the file.
        add("lump_extent_past_end_by_one", s.lump(kModels, size - 63, 64).image, Outcome::readError);
    }
    return seeds;
}

std::vector<std::string> cliSeeds() {
    // Working runs come first, then bad numbers, options in either order, missing values and
    // names, and files that fail in different ways. missing.bsp is not among the scratch files, so
    // opening it fails.
    const std::vector<std::vector<std::string>> vectors = {
        {},
        {"-a", "m.bsp"},
        {"-l", "m.bsp"},
        {"-a", "-t", "-w", "m.bsp"},
        {"-e", "1", "-f", "-i", "m.bsp"},
        {"-e", "0", "-t", "s.bsp"},
        {"-s", "2.5", "-a", "s.bsp"},
        {"-s", "1e30", "-a", "-t", "s.bsp"},
        {"-s", "1e-30", "-e", "0", "-t", "-w", "m.bsp"},
        {"-s", "abc", "-a", "s.bsp"},
        {"-s", "0", "-l", "m.bsp"},
        {"-s", "nan", "-l", "m.bsp"},
        {"-s", "", "-l", "m.bsp"},
        {"-e", "-1", "m.bsp"},
        {"-e", "abc", "m.bsp"},
        {"-e", "99", "m.bsp"},
        {"-e", "99999999999", "m.bsp"},
        {"-e", "3", "-a", "m.bsp"},
        {"-a", "-e", "3", "m.bsp"},
        {"-list", "-all", "s.bsp"},
        {"-h"},
        {"-?", "-x"},
        {"-x", "m.bsp"},
        {"-", "m.bsp"},
        {"-e"},
        {"-s"},
        {"m.bsp"},
        {"-l"},
        {"-l", "m.bsp", "extra"},
        {"m.bsp", "-l"},
        {"-l", "missing.bsp"},
        {"-a", "d.bsp"},
        {"-l", "e.bsp"},
        {"-l", "v.bsp"},
        {"-a", "x.bsp"},
        {"-a", "f.bsp"},
        {"-a", "o.bsp"},
        {"-e", "0", "o.bsp"},
        {"-e", "1", "o.bsp"},
    };
    std::vector<std::string> seeds;
    for (const auto& args : vectors) {
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // A separator goes between arguments and not after the last, so an empty argument
            // survives as two NULs in a row: "-s", "", "-l" keeps its middle one.
            if (i != 0) joined += '\0';
            joined += args[i];
        }
        seeds.push_back(joined);
    }
    return seeds;
}

std::vector<ScratchFile> cliScratchFiles() {
    using Kind = ScratchFile::Kind;
    // Kept as a string so that its characters can be copied into the entry's bytes as the link
    // target, without a closing NUL. On Linux, writes to this device fail as if the disk were
    // full.
    const std::string full = "/dev/full";
    // o.bsp holds two models and only the second one's output name is taken by a directory, so
    // exporting model 0 and model 1 end differently.
    return {
        {"m.bsp", Kind::file, sampleMap().bytes()},
        {"s.bsp", Kind::file, BspImage::oneSquare().bytes()},
        {"x.bsp", Kind::file, Square().face({0, 2, 0}).image.bytes()},
        {"v.bsp", Kind::file, Square().image.putI32(0, 30).bytes()},
        {"e.bsp", Kind::file, {}},
        {"d.bsp", Kind::directory, {}},
        // Every write to f000.t3d fails; o001.t3d cannot be opened.
        {"f.bsp", Kind::file, BspImage::oneSquare().bytes()},
        {"f000.t3d", Kind::symlink, {full.begin(), full.end()}},
        {"o.bsp", Kind::file, sampleMap().bytes()},
        {"o001.t3d", Kind::directory, {}},
    };
}
