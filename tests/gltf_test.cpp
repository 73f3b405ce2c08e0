// `tarvelon-kit gltf` end to end: the .glb read back by this file's own reader and checked
// against the map it came from (every shown face once, its triangles tiling its polygon
// counter-clockwise from the front, the frame, the texture coordinates, the materials and their
// images and samplers, the nodes and their keys, the lights), then handed to the format's
// reference validator and to Blender's importer when they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "bsp_image.h"
#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/textures/palette.h"
#include "engine/textures/texture_table.h"
#include "grid_map.h"
#include "pak_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using D3 = std::array<double, 3>;
D3 operator-(D3 a, D3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 operator+(D3 a, D3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 operator*(double k, D3 a) { return {k * a[0], k * a[1], k * a[2]}; }
double dot3(D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross3(D3 a, D3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double norm3(D3 a) { return std::sqrt(dot3(a, a)); }

// The file as the format lays it out: a 12-byte header, a JSON chunk, a BIN chunk.
struct Glb {
    json doc;
    std::string bin;
    bool sound = false;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(b[at + std::size_t(i)])) << (8 * i);
    return v;
}

Glb readGlb(const std::string& bytes) {
    Glb g;
    if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0 || le32(bytes, 4) != 2 || le32(bytes, 8) != bytes.size()) {
        ADD_FAILURE() << "not a glTF 2 binary file of its stated length";
        return g;
    }
    const std::uint32_t jsonLength = le32(bytes, 12);
    if (le32(bytes, 16) != 0x4E4F534A || 20 + std::uint64_t(jsonLength) > bytes.size() || jsonLength % 4) {
        ADD_FAILURE() << "no JSON chunk first";
        return g;
    }
    g.doc = json::parse(bytes.substr(20, jsonLength));
    const std::size_t at = 20 + jsonLength;
    if (at < bytes.size()) {
        const std::uint32_t binLength = le32(bytes, at);
        if (le32(bytes, at + 4) != 0x004E4942 || at + 8 + std::uint64_t(binLength) != bytes.size()) {
            ADD_FAILURE() << "the BIN chunk does not end the file";
            return g;
        }
        g.bin = bytes.substr(at + 8, binLength);
    }
    g.sound = true;
    return g;
}

// Element i of an accessor of `n` components (float or uint32), by its view's stride.
template <class T>
T element(const Glb& g, const json& accessor, std::size_t i, int component) {
    const json& view = g.doc["bufferViews"][accessor["bufferView"].get<std::size_t>()];
    const std::size_t size = accessor["type"] == "VEC3" ? 12 : accessor["type"] == "VEC2" ? 8 : 4;
    const std::size_t stride = view.value("byteStride", size);
    const std::size_t at = view.value("byteOffset", std::size_t(0)) + accessor.value("byteOffset", std::size_t(0)) +
                           i * stride + std::size_t(component) * 4;
    T v;
    std::memcpy(&v, g.bin.data() + at, 4);
    return v;
}

// The map as this test reads it, with the engine's loader (its tables are not under test here).
struct MapFacts {
    std::string bytes;
    Map map{};
    std::unique_ptr<EntityList> entities;
    MapTextures textures;
};

std::unique_ptr<MapFacts> loadFacts(const fs::path& path) {
    auto f = std::make_unique<MapFacts>();
    f->bytes = readFile(path);
    MapSource source(reinterpret_cast<const std::uint8_t*>(f->bytes.data()), f->bytes.size());
    EXPECT_EQ(loadMapTables(source, f->map), MapLoadFault::none) << path;
    std::string text;
    readEntityLump(source, f->map.lumps[kEntityLump], text);
    f->entities = std::make_unique<EntityList>(text);
    f->textures = readMapTextures({f->map.textureData.get(), f->map.textureDataLength()});
    return f;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// The map tools' textures for brushes that are never drawn.
bool toolTexture(const std::string& name) {
    static const std::set<std::string> tools = {"trigger", "clip", "skip", "hint", "null"};
    return tools.count(lower(name)) > 0;
}

// Quake's bytes as the file's JSON carries them: valid UTF-8 as it is, any other byte the
// character of its value.
std::string asFileText(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n > 1) {
            bool valid = at + n <= bytes.size();
            for (std::size_t i = 1; valid && i < n; ++i) valid = (static_cast<unsigned char>(bytes[at + i]) >> 6) == 2;
            // Overlong forms and surrogates are rare enough in map text to be checked by the parser.
            if (valid) valid = json::accept("\"" + bytes.substr(at, n) + "\"");
            if (!valid) n = 0;
        }
        if (n) {
            out += bytes.substr(at, n);
            at += n;
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
            ++at;
        }
    }
    return out;
}

// The file's point for a Quake point at k metres a unit, and back.
D3 toFile(D3 q, double k) { return {k * q[0], k * q[2], -k * q[1]}; }
D3 toQuake(D3 g, double k) { return {g[0] / k, -g[2] / k, g[1] / k}; }

struct FaceFacts {
    std::int32_t index;
    std::vector<D3> points;  // as stored, clockwise from the front
    D3 front;                // unit
    double area;
    D3 centre;      // of the area
    double length;  // the longest distance between two corners
};

FaceFacts faceFacts(const Map& map, std::int32_t f) {
    FaceFacts out{f, {}, {}, 0, {}, 0};
    const FaceCorners corners(map, map.faces[f]);
    for (int i = 0; i < corners.size(); ++i) {
        const Vector3& v = map.vertices[corners[i]];
        out.points.push_back({v.x, v.y, v.z});
    }
    D3 sum{}, weighted{};
    for (std::size_t i = 1; i + 1 < out.points.size(); ++i) {
        const D3 c = cross3(out.points[i] - out.points[0], out.points[i + 1] - out.points[0]);
        sum = sum + c;
        const double a = norm3(c) / 2;
        weighted = weighted + (a / 3) * (out.points[0] + out.points[i] + out.points[i + 1]);
        out.area += a;
    }
    const double n = norm3(sum);
    out.front = n > 0 ? (-1 / n) * sum : D3{};
    for (const D3& p : out.points)
        for (const D3& q : out.points) out.length = std::max(out.length, norm3(p - q));
    out.centre = out.area > 0 ? (1 / out.area) * weighted : out.points[0];
    return out;
}

// What the reader found, for the clients' checks and the tests' own figures.
struct ReadBack {
    std::int64_t meshNodes = 0, triangles = 0, faces = 0;
};

// Reports at most a few failures of one kind, so that a broken file does not bury the log.
struct Faults {
    int shown = 0;
    std::int64_t count = 0;
    void add(const std::string& what) {
        ++count;
        if (++shown <= 8) ADD_FAILURE() << what;
    }
};

// The whole check of one file against its map.
void checkAgainstMap(const Glb& g, const MapFacts& facts, double k, const std::string& label, ReadBack& rb) {
    SCOPED_TRACE(label);
    const json& doc = g.doc;
    const Map& map = facts.map;
    EXPECT_EQ(doc["asset"]["version"], "2.0");

    // Samplers and images.
    for (const json& s : doc.value("samplers", json::array())) {
        EXPECT_EQ(s.value("magFilter", 0), 9728);
        EXPECT_TRUE(s.value("minFilter", 0) == 9728 || s.value("minFilter", 0) == 9984) << s.dump();
        EXPECT_EQ(s.value("wrapS", 10497), 10497);
        EXPECT_EQ(s.value("wrapT", 10497), 10497);
    }
    std::map<std::string, std::size_t> slotByName;  // editor name -> texture slot
    for (std::size_t i = 0; i < facts.textures.entries.size(); ++i)
        if (!facts.textures.editorName(i).empty()) slotByName[std::string(facts.textures.editorName(i))] = i;
    const Palette palette = builtinPalette();
    std::vector<std::size_t> slotOfMaterial;
    for (const json& m : doc.value("materials", json::array())) {
        const std::string name = m["name"];
        // A slot the compiler left empty has no name: its material is named by its number.
        if (name.rfind("texture_slot_", 0) == 0 && !slotByName.count(name)) {
            slotOfMaterial.push_back(std::stoul(name.substr(13)));
            continue;
        }
        ASSERT_TRUE(slotByName.count(name)) << "material " << name << " is no texture of the map";
        const std::size_t slot = slotByName[name];
        slotOfMaterial.push_back(slot);
        const MipTexture& t = facts.textures.entries[slot];
        const std::string quake = lower(t.name);
        EXPECT_EQ(m.contains("extensions") && m["extensions"].contains("KHR_materials_unlit"), quake.rfind("sky", 0) == 0)
            << name;
        EXPECT_EQ(m.value("alphaMode", "OPAQUE") == "BLEND", quake.rfind("*", 0) == 0) << name;
        if (t.state != MipTextureState::stored) continue;
        // Its image: mip 0 through the palette, texel for texel.
        const json& pbr = m["pbrMetallicRoughness"];
        ASSERT_TRUE(pbr.contains("baseColorTexture")) << name;
        const json& texture = doc["textures"][pbr["baseColorTexture"]["index"].get<std::size_t>()];
        EXPECT_TRUE(texture.contains("sampler")) << name;
        const json& image = doc["images"][texture["source"].get<std::size_t>()];
        EXPECT_EQ(image["mimeType"], "image/png");
        const json& view = doc["bufferViews"][image["bufferView"].get<std::size_t>()];
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(
            reinterpret_cast<const stbi_uc*>(g.bin.data() + view.value("byteOffset", std::size_t(0))),
            int(view["byteLength"].get<std::size_t>()), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr) << name << ": the PNG does not decode";
        EXPECT_EQ(std::uint32_t(w), t.width);
        EXPECT_EQ(std::uint32_t(h), t.height);
        Faults wrong;
        if (std::uint32_t(w) == t.width && std::uint32_t(h) == t.height && !map.texturePalettes)
            for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
                const Rgb c = palette.colours[t.pixels[i]];
                if (pixels[3 * i] != c.r || pixels[3 * i + 1] != c.g || pixels[3 * i + 2] != c.b)
                    wrong.add(name + ": texel " + std::to_string(i) + " is not its palette colour");
            }
        stbi_image_free(pixels);
    }

    // The map's faces by model, to be met once each.
    const std::vector<std::int32_t> owners = modelEntities(*facts.entities, map.modelCount);
    std::vector<std::vector<FaceFacts>> faces(std::size_t(map.modelCount));
    std::vector<std::vector<bool>> met(std::size_t(map.modelCount));
    for (std::int32_t m = 0; m < map.modelCount; ++m) {
        for (std::int32_t f = map.models[m].firstFace; f < map.models[m].firstFace + map.models[m].numFaces; ++f)
            faces[std::size_t(m)].push_back(faceFacts(map, f));
        met[std::size_t(m)].assign(faces[std::size_t(m)].size(), false);
    }
    const auto slotOfFace = [&](std::int32_t f) {
        return std::size_t(static_cast<std::uint32_t>(map.texInfos[map.faces[f].texInfo].mipTex));
    };

    Faults geometry, coordinates, winding;
    // Triangles of one mesh node of model `model`, placed by `offset` (file frame).
    const auto checkMesh = [&](const json& node, std::int32_t model, D3 offset) {
        const json& mesh = doc["meshes"][node["mesh"].get<std::size_t>()];
        ++rb.meshNodes;
        for (const json& p : mesh["primitives"]) {
            EXPECT_EQ(p.value("mode", 4), 4);
            const std::size_t slot = slotOfMaterial.at(p["material"].get<std::size_t>());
            const json& pos = doc["accessors"][p["attributes"]["POSITION"].get<std::size_t>()];
            const json& uv = doc["accessors"][p["attributes"]["TEXCOORD_0"].get<std::size_t>()];
            const json& ind = doc["accessors"][p["indices"].get<std::size_t>()];
            ASSERT_EQ(ind["componentType"], 5125);
            const std::size_t n = pos["count"], indices = ind["count"];
            std::vector<D3> points(n);
            std::vector<std::array<double, 2>> uvs(n);
            for (std::size_t i = 0; i < n; ++i) {
                const D3 file{element<float>(g, pos, i, 0), element<float>(g, pos, i, 1), element<float>(g, pos, i, 2)};
                points[i] = toQuake(file + offset, k);
                uvs[i] = {element<float>(g, uv, i, 0), element<float>(g, uv, i, 1)};
            }
            // A face's triangles share its vertices and no other face's: one group each.
            std::vector<std::size_t> parent(n);
            for (std::size_t i = 0; i < n; ++i) parent[i] = i;
            const auto root = [&](std::size_t i) {
                while (parent[i] != i) i = parent[i] = parent[parent[i]];
                return i;
            };
            std::vector<std::array<std::uint32_t, 3>> triangles(indices / 3);
            for (std::size_t t = 0; t < triangles.size(); ++t) {
                for (int c = 0; c < 3; ++c) triangles[t][std::size_t(c)] = element<std::uint32_t>(g, ind, 3 * t + std::size_t(c), 0);
                parent[root(triangles[t][1])] = root(triangles[t][0]);
                parent[root(triangles[t][2])] = root(triangles[t][0]);
            }
            rb.triangles += std::int64_t(triangles.size());
            std::map<std::size_t, std::vector<std::size_t>> groups;
            for (std::size_t t = 0; t < triangles.size(); ++t) groups[root(triangles[t][0])].push_back(t);
            for (const auto& [first, list] : groups) {
                double area = 0;
                D3 weighted{};
                for (const std::size_t t : list) {
                    const D3 a = points[triangles[t][0]], b = points[triangles[t][1]], c = points[triangles[t][2]];
                    const double ta = norm3(cross3(b - a, c - a)) / 2;
                    area += ta;
                    weighted = weighted + (ta / 3) * (a + b + c);
                }
                const D3 centre = area > 0 ? (1 / area) * weighted : points[first];
                // The face of the same texture with this centre, not met yet (a long sliver's
                // centre moves with the rounding of its corners: by its length in thousandths).
                FaceFacts* face = nullptr;
                std::vector<FaceFacts>& list2 = faces[std::size_t(model)];
                for (std::size_t i = 0; i < list2.size() && !face; ++i)
                    if (!met[std::size_t(model)][i] && slotOfFace(list2[i].index) == slot && list2[i].area > 0 &&
                        norm3(list2[i].centre - centre) < 0.05 + 1e-3 * list2[i].length) {
                        face = &list2[i];
                        met[std::size_t(model)][i] = true;
                    }
                if (!face) {
                    geometry.add("model " + std::to_string(model) + ": triangles of no face of the map at " +
                                 std::to_string(centre[0]) + " " + std::to_string(centre[1]) + " " + std::to_string(centre[2]));
                    continue;
                }
                ++rb.faces;
                // 0.1 %, and for a face smaller than the floats' step can show, two steps along its rim.
                double rim = 0, reach = 0;
                for (std::size_t e = 0; e < face->points.size(); ++e) {
                    rim += norm3(face->points[(e + 1) % face->points.size()] - face->points[e]);
                    for (const double c : face->points[e]) reach = std::max(reach, std::fabs(c));
                }
                // The floats' step in map units is reach x 1.2e-7: a triangle is judged on what that shows.
                if (!(std::fabs(area - face->area) <= 0.001 * face->area + rim * 2.4e-7 * reach))
                    geometry.add("face " + std::to_string(face->index) + ": triangles of area " + std::to_string(area) +
                                 ", the face " + std::to_string(face->area));
                // On the face's plane, inside its outline, counter-clockwise from the front.
                const double planeDist = dot3(face->front, face->points[0]);
                for (const std::size_t t : list) {
                    const D3 a = points[triangles[t][0]], b = points[triangles[t][1]], c = points[triangles[t][2]];
                    const D3 fa = toFile(a, 1), fb = toFile(b, 1), fc = toFile(c, 1);
                    // A sliver's turn is lost in the floats' rounding; any other triangle shows it.
                    const D3 turn = cross3(fb - fa, fc - fa);
                    const double rimOf = norm3(fb - fa) + norm3(fc - fb) + norm3(fa - fc);
                    if (!(dot3(turn, toFile(face->front, 1)) > 0) && norm3(turn) > 4.8e-7 * reach * rimOf)
                        winding.add("face " + std::to_string(face->index) + ": a triangle turns clockwise from the front (" +
                                    std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) + ", " +
                                    std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + ", " +
                                    std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + ")");
                    for (const D3& q : {a, b, c}) {
                        bool inside = std::fabs(dot3(face->front, q) - planeDist) < 0.02;
                        for (std::size_t e = 0; e < face->points.size(); ++e) {
                            const D3 p0 = face->points[e], p1 = face->points[(e + 1) % face->points.size()];
                            // Clockwise from the front: inside lies to the right of each edge. An
                            // edge under a unit points where its ends' rounding says: passed over.
                            const D3 edge = p1 - p0;
                            if (norm3(edge) < 1) continue;
                            const double side = dot3(cross3(edge, q - p0), face->front) / std::max(norm3(edge), 1e-9);
                            inside = inside && side < 0.02;
                        }
                        if (!inside) geometry.add("face " + std::to_string(face->index) + ": a vertex off the face");
                    }
                }
                // Texture coordinates: (s / w, t / h) by the face's axes.
                const BspTexInfo& ti = map.texInfos[map.faces[face->index].texInfo];
                const MipTexture* named = slot < facts.textures.entries.size() ? &facts.textures.entries[slot] : nullptr;
                // A slot without a header read: coordinates in units of a 64-texel image.
                const double tw = named && named->named && named->width ? named->width : 64;
                const double th = named && named->named && named->height ? named->height : 64;
                for (const std::size_t t : list)
                    for (const std::uint32_t v : triangles[t]) {
                        const D3 q = points[v];
                        const double s = q[0] * ti.sAxis.x + q[1] * ti.sAxis.y + q[2] * ti.sAxis.z + ti.sOffset;
                        const double tt = q[0] * ti.tAxis.x + q[1] * ti.tAxis.y + q[2] * ti.tAxis.z + ti.tOffset;
                        if (!(std::fabs(uvs[v][0] * tw - s) < 0.01 && std::fabs(uvs[v][1] * th - tt) < 0.01))
                            coordinates.add("face " + std::to_string(face->index) + ": (" + std::to_string(uvs[v][0] * tw) +
                                            ", " + std::to_string(uvs[v][1] * th) + ") texels, the map's (" +
                                            std::to_string(s) + ", " + std::to_string(tt) + ")");
                    }
            }
        }
    };

    // The scene: `world` and its pieces, the brush entities, the points.
    ASSERT_TRUE(doc.contains("scenes"));
    const json& scene = doc["scenes"][doc.value("scene", 0)];
    std::set<std::int32_t> brushModels;
    std::int64_t starts = 0, destinations = 0, lights = 0;
    const auto translation = [&](const json& node) {
        return node.contains("translation") ? D3{node["translation"][0], node["translation"][1], node["translation"][2]}
                                            : D3{};
    };
    const auto origin = [](const EntityList::Entity& e) {
        D3 o{};
        std::istringstream(std::string(e.find("origin").value_or("0 0 0"))) >> o[0] >> o[1] >> o[2];
        return o;
    };
    const auto keysMatch = [&](const json& extras, const EntityList::Entity& e) {
        for (std::size_t i = 0; i < e.size(); ++i) {
            const std::string key(e.key(i));
            if (key == "model" && extras.contains("model") && extras["model"].is_number()) continue;  // "*N" as N
            const std::string inFile = asFileText(key);
            if (!extras.contains(inFile) || !extras[inFile].is_string() ||
                extras[inFile].get<std::string>() != asFileText(std::string(*e.find(key))))
                return false;
        }
        return true;
    };
    for (const json& index : scene["nodes"]) {
        const json& node = doc["nodes"][index.get<std::size_t>()];
        const std::string name = node.value("name", "");
        if (name == "world") {
            EXPECT_FALSE(node.contains("mesh"));
            for (const json& c : node.value("children", json::array())) {
                const json& piece = doc["nodes"][c.get<std::size_t>()];
                EXPECT_EQ(piece["name"].get<std::string>().rfind("world_", 0), 0u);
                checkMesh(piece, 0, translation(piece));
            }
            continue;
        }
        ASSERT_TRUE(node.contains("extras")) << name;
        const json& extras = node["extras"];
        if (extras.contains("model")) {
            const std::int32_t m = extras["model"];
            ASSERT_TRUE(m > 0 && m < map.modelCount && owners[std::size_t(m)] >= 0) << name;
            EXPECT_TRUE(brushModels.insert(m).second) << "model " << m << " twice";
            const EntityList::Entity e = (*facts.entities)[std::size_t(owners[std::size_t(m)])];
            EXPECT_TRUE(keysMatch(extras, e)) << name << ": " << extras.dump();
            const std::string named(e.find("targetname").value_or("").empty() ? e.find("classname").value_or("")
                                                                              : *e.find("targetname"));
            EXPECT_EQ(name.substr(0, asFileText(named).size()), asFileText(named));
            const Vector3& o = map.models[m].origin;
            const D3 at = toFile({o.x, o.y, o.z}, k), t = translation(node);
            EXPECT_LT(norm3(at - t), 1e-6 * (1 + norm3(at))) << name;
            if (node.contains("mesh")) checkMesh(node, m, t);
            continue;
        }
        // A point entity: at its origin, with its keys.
        const std::string cls = extras.value("classname", "");
        const EntityList::Entity* entity = nullptr;
        std::vector<EntityList::Entity> candidates;
        for (std::size_t e = 0; e < facts.entities->size(); ++e)
            if (keysMatch(extras, (*facts.entities)[e]) && (*facts.entities)[e].size() == extras.size())
                candidates.push_back((*facts.entities)[e]);
        ASSERT_FALSE(candidates.empty()) << name << ": keys of no entity " << extras.dump();
        entity = &candidates[0];
        EXPECT_LT(norm3(toFile(origin(*entity), k) - translation(node)), 1e-6 * (1 + norm3(translation(node)))) << name;
        if (cls.rfind("light", 0) == 0) {
            ++lights;
            const json& light = doc["extensions"]["KHR_lights_punctual"]["lights"]
                                   [node["extensions"]["KHR_lights_punctual"]["light"].get<std::size_t>()];
            const double value = std::atof(std::string(entity->find("light").value_or("300")).c_str());
            double wait = std::atof(std::string(entity->find("wait").value_or("1")).c_str());
            if (!(wait > 0)) wait = 1;
            if (value > 0) {
                EXPECT_NEAR(light["range"].get<double>(), k * value / wait, 1e-9 * k * value) << name;
            }
            D3 colour{1, 1, 1};
            if (const auto c = entity->find("_color")) {
                std::istringstream(std::string(*c)) >> colour[0] >> colour[1] >> colour[2];
                if (colour[0] > 1 || colour[1] > 1 || colour[2] > 1) colour = (1.0 / 255) * colour;
            }
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(light["color"][std::size_t(i)].get<double>(), colour[std::size_t(i)], 1e-9);
            // A spot by `mangle`, or aimed at the first entity its target names, somewhere else.
            bool aimed = entity->find("mangle").has_value();
            if (const auto target = entity->find("target"); !aimed && target && !target->empty())
                for (std::size_t o = 0; o < facts.entities->size(); ++o)
                    if ((*facts.entities)[o].find("targetname") == target) {
                        aimed = norm3(origin((*facts.entities)[o]) - origin(*entity)) > 0;
                        break;
                    }
            EXPECT_EQ(light["type"] == "spot", aimed) << name;
        } else if (cls == "info_teleport_destination") {
            ++destinations;
        } else {
            EXPECT_EQ(cls.rfind("info_player_", 0), 0u) << name;
            ++starts;
        }
        EXPECT_FALSE(node.contains("mesh")) << name;
    }
    // Every face shown once, none of the tools' textures, every brush entity a node.
    for (std::int32_t m = 0; m < map.modelCount; ++m)
        for (std::size_t i = 0; i < faces[std::size_t(m)].size(); ++i) {
            const FaceFacts& f = faces[std::size_t(m)][i];
            const std::size_t slot = slotOfFace(f.index);
            const bool tool = slot < facts.textures.entries.size() && toolTexture(facts.textures.entries[slot].name);
            if (m > 0 && owners[std::size_t(m)] < 0) continue;  // a model no entity names is not placed
            if (tool) {
                EXPECT_FALSE(met[std::size_t(m)][i]) << "face " << f.index << " of a tool texture is drawn";
            } else if (f.area > 1e-3 && !met[std::size_t(m)][i]) {
                geometry.add("face " + std::to_string(f.index) + " is missing");
            }
        }
    for (std::int32_t m = 1; m < map.modelCount; ++m)
        if (owners[std::size_t(m)] >= 0) {
            EXPECT_TRUE(brushModels.count(m)) << "model " << m << " has no node";
        }
    std::int64_t wantStarts = 0, wantDestinations = 0, wantLights = 0;
    for (std::size_t e = 0; e < facts.entities->size(); ++e) {
        const std::string cls((*facts.entities)[e].find("classname").value_or(""));
        if ((*facts.entities)[e].find("model")) continue;
        wantStarts += cls == "info_player_start" || cls == "info_player_deathmatch" || cls == "info_player_coop";
        wantDestinations += cls == "info_teleport_destination";
        wantLights += cls.rfind("light", 0) == 0;
    }
    EXPECT_EQ(starts, wantStarts);
    EXPECT_EQ(destinations, wantDestinations);
    EXPECT_EQ(lights, wantLights);
    EXPECT_EQ(geometry.count + coordinates.count + winding.count, 0);
}

// Runs the kit's gltf command on `map` into `out`, reads the file back and checks it.
ReadBack convertAndCheck(const fs::path& map, const fs::path& out, double n, const fs::path& workDir) {
    std::vector<std::string> args = {"gltf", map.string(), "-o", out.string()};
    if (n != 1) {
        std::ostringstream scale;
        scale << n;
        args.insert(args.end(), {"--scale", scale.str()});
    }
    const KitResult r = runKit(args, workDir);
    EXPECT_EQ(r.status, 0) << joined(args) << r.errors;
    if (r.status != 0) return {};
    const Glb g = readGlb(readFile(out));
    if (!g.sound) return {};
    const auto facts = loadFacts(map);
    ReadBack rb;
    checkAgainstMap(g, *facts, 0.032 * n, map.filename().string() + " at --scale " + std::to_string(n), rb);
    return rb;
}

// Two rooms under a sky, water and lava, a door with a targetname not all ASCII, a trigger and
// a clip brush (tools' textures: nothing drawn), a start at an angle, a teleport destination,
// and a light of each kind: point with _color in bytes, spot by mangle, spot by target.
GridMap gltfRooms() {
    GridMap g(16, 8, 8);
    g.fill({1, 1, 1}, {6, 7, 5}, GridMap::kEmpty);
    g.fill({1, 1, 1}, {6, 7, 2}, GridMap::kWater);
    g.fill({6, 3, 2}, {10, 5, 4}, GridMap::kEmpty);
    g.fill({10, 1, 1}, {15, 7, 5}, GridMap::kEmpty);
    g.fill({10, 1, 5}, {15, 7, 6}, GridMap::kSky);
    g.fill({11, 2, 1}, {13, 4, 2}, GridMap::kLava);
    const int door = g.addBoxModel({192, 96, 64}, {200, 160, 128}, "door");
    const int trigger = g.addBoxModel({32, 32, 32}, {64, 64, 64}, "trigger");
    const int clip = g.addBoxModel({352, 64, 32}, {384, 96, 64}, "CLIP");
    g.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Two rooms\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 96 80\"\n\"angle\" \"90\"\n}\n"
                 "{\n\"classname\" \"info_teleport_destination\"\n\"origin\" \"400 100 60\"\n\"targetname\" \"there\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"400 100 120\"\n\"light\" \"200\"\n\"wait\" \"2\"\n"
                 "\"_color\" \"255 128 0\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"100 100 140\"\n\"mangle\" \"0 -90 0\"\n}\n"
                 "{\n\"classname\" \"light_spot\"\n\"origin\" \"420 120 140\"\n\"target\" \"there\"\n\"angle\" \"40\"\n}\n"
                 "{\n\"classname\" \"func_door\"\n\"model\" \"*" + std::to_string(door) + "\"\n\"targetname\" \"door \xe9t\xc3\xa9\"\n}\n"
                 "{\n\"classname\" \"trigger_once\"\n\"model\" \"*" + std::to_string(trigger) + "\"\n\"target\" \"door\"\n}\n"
                 "{\n\"classname\" \"func_wall\"\n\"model\" \"*" + std::to_string(clip) + "\"\n}\n";
    return g;
}

json nodeNamed(const json& doc, const std::string& name) {
    for (const json& n : doc["nodes"])
        if (n.value("name", "") == name) return n;
    ADD_FAILURE() << "no node " << name;
    return json::object();
}

bool haveCommand(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// The folder holding the gltf-validator package: GLTF_VALIDATOR_MODULES, else the build's own.
fs::path validatorModules() {
    if (const char* from = std::getenv("GLTF_VALIDATOR_MODULES")) return from;
    return TARVELON_GLTF_VALIDATOR_MODULES;
}

// The test maps and the corpus, each written at the default scale and at --scale 2.
std::vector<fs::path> writeEveryFile(const fs::path& dir) {
    std::vector<fs::path> maps = {dir / "rooms.bsp", dir / "playable.bsp"};
    EXPECT_TRUE(gltfRooms().build().writeTo(maps[0].string()));
    EXPECT_TRUE(playableMap().build().writeTo(maps[1].string()));
    for (const fs::path& m : corpusMaps()) maps.push_back(m);
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < maps.size(); ++i)
        for (const double n : {1.0, 2.0}) {
            const fs::path out = dir / (std::to_string(i) + "_" + maps[i].stem().string() + (n == 1 ? "" : "_x2") + ".glb");
            std::vector<std::string> args = {"gltf", maps[i].string(), "-o", out.string()};
            if (n != 1) args.insert(args.end(), {"--scale", "2"});
            const KitResult r = runKit(args, dir);
            EXPECT_EQ(r.status, 0) << joined(args) << r.errors;
            if (r.status == 0) files.push_back(out);
        }
    return files;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// The grid map read back at both scales: the whole check, then what each entity became.
TEST(Gltf, RoomsReadBackAgainstTheMap) {
    ScratchDir dir;
    ASSERT_TRUE(gltfRooms().build().writeTo((dir / "rooms.bsp").string()));
    for (const double n : {1.0, 2.0}) {
        SCOPED_TRACE(n);
        const fs::path out = dir / ("rooms_" + std::to_string(int(n)) + ".glb");
        const ReadBack rb = convertAndCheck(dir / "rooms.bsp", out, n, dir.path());
        EXPECT_GT(rb.faces, 100);
        const double k = 0.032 * n;
        const json doc = readGlb(readFile(out)).doc;
        // Named from targetname (UTF-8 kept, a stray byte as its character) or classname.
        const json door = nodeNamed(doc, "door \xc3\xa9t\xc3\xa9");
        EXPECT_EQ(door["extras"]["classname"], "func_door");
        EXPECT_TRUE(door.contains("mesh"));
        // Brushes of the tools' textures are there as nodes with their keys, and draw nothing.
        EXPECT_FALSE(nodeNamed(doc, "trigger_once").contains("mesh"));
        EXPECT_FALSE(nodeNamed(doc, "func_wall").contains("mesh"));
        EXPECT_EQ(nodeNamed(doc, "world")["extras"]["message"], "Two rooms");
        // The start turned 90 degrees about up: its +X looks along Quake's +Y, the file's -Z.
        const json start = nodeNamed(doc, "info_player_start");
        ASSERT_TRUE(start.contains("rotation"));
        const double qy = start["rotation"][1], qw = start["rotation"][3];
        const D3 forward{1 - 2 * qy * qy, 0, -2 * qy * qw};  // +X turned about Y
        EXPECT_NEAR(forward[0], 0, 1e-9);
        EXPECT_NEAR(forward[2], -1, 1e-9);
        EXPECT_NEAR(start["translation"][0].get<double>(), k * 64, 1e-9);
        EXPECT_NEAR(start["translation"][1].get<double>(), k * 80, 1e-9);
        EXPECT_NEAR(start["translation"][2].get<double>(), -k * 96, 1e-9);
        // Lights: range k light / wait, colour in bytes made 0..1, spots pointing their way.
        const json& lights = doc["extensions"]["KHR_lights_punctual"]["lights"];
        ASSERT_EQ(lights.size(), 3u);
        EXPECT_EQ(lights[0]["type"], "point");
        EXPECT_NEAR(lights[0]["range"].get<double>(), k * 100, 1e-9);
        EXPECT_NEAR(lights[0]["color"][1].get<double>(), 128.0 / 255, 1e-9);
        EXPECT_EQ(lights[1]["type"], "spot");
        EXPECT_NEAR(lights[1]["range"].get<double>(), k * 300, 1e-9);
        EXPECT_NEAR(lights[2]["spot"]["outerConeAngle"].get<double>(), 20 * std::numbers::pi / 180, 1e-9);
        // A spot shines down its -Z: mangle pitch -90 is straight down, the file's -Y.
        for (const json& node : doc["nodes"]) {
            if (!node.contains("extensions") || node["extras"].value("mangle", "") != "0 -90 0") continue;
            const double x = node["rotation"][0], y = node["rotation"][1], z = node["rotation"][2], w = node["rotation"][3];
            const D3 minusZ{-(2 * (x * z + w * y)), -(2 * (y * z - w * x)), -(1 - 2 * (x * x + y * y))};
            EXPECT_NEAR(minusZ[1], -1, 1e-9);
        }
        // The target spot points at the destination.
        const json spot = nodeNamed(doc, "light_spot");
        const double x = spot["rotation"][0], y = spot["rotation"][1], z = spot["rotation"][2], w = spot["rotation"][3];
        const D3 minusZ{-(2 * (x * z + w * y)), -(2 * (y * z - w * x)), -(1 - 2 * (x * x + y * y))};
        const D3 want = toFile(D3{400, 100, 60} - D3{420, 120, 140}, 1);
        EXPECT_GT(dot3(minusZ, (1 / norm3(want)) * want), 1 - 1e-9);
        // The sky unlit, the liquids blended.
        bool sky = false, water = false;
        for (const json& m : doc["materials"]) {
            if (m["name"] == "sky1") sky = m["extensions"].contains("KHR_materials_unlit");
            if (m["name"] == "water") water = m["alphaMode"] == "BLEND";
        }
        EXPECT_TRUE(sky);
        EXPECT_TRUE(water);
        EXPECT_TRUE(std::find(doc["extensionsUsed"].begin(), doc["extensionsUsed"].end(), "KHR_materials_unlit") !=
                    doc["extensionsUsed"].end());
    }
}

// The playable map and every corpus map, at both scales, by the whole check.
TEST(Gltf, PlayableAndCorpusMapsReadBackAgainstTheMap) {
    ScratchDir dir;
    ASSERT_TRUE(playableMap().build().writeTo((dir / "playable.bsp").string()));
    for (const double n : {1.0, 2.0}) EXPECT_GT(convertAndCheck(dir / "playable.bsp", dir / "out.glb", n, dir.path()).faces, 500);
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    for (const fs::path& map : maps)
        for (const double n : {1.0, 2.0}) {
            const ReadBack rb = convertAndCheck(map, dir / "out.glb", n, dir.path());
            EXPECT_GT(rb.triangles, 0) << map;
        }
}

// The format's reference validator: no error in any file.
TEST(Gltf, ValidatorFindsNoErrors) {
    if (!haveCommand("node")) GTEST_SKIP() << "node is not on the PATH: the glTF validator is not run";
    if (!fs::exists(validatorModules() / "gltf-validator"))
        GTEST_SKIP() << "the gltf-validator package is not in " << validatorModules()
                     << " (npm install --prefix build/npm gltf-validator, or set GLTF_VALIDATOR_MODULES)";
    ScratchDir dir;
    const std::vector<fs::path> files = writeEveryFile(dir.path());
    std::string command = "GLTF_VALIDATOR_MODULES=" + quoted(validatorModules()) + " node " +
                          quoted(fs::path(TARVELON_SOURCE_DIR) / "tools/gltf_validate.js");
    for (const fs::path& f : files) command += " " + quoted(f);
    command += " > " + quoted(dir / "report.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string report = readFile(dir / "report.txt");
    EXPECT_EQ(status, 0) << report;
    std::size_t clean = 0;
    for (std::size_t at = 0; (at = report.find(": 0 errors,", at)) != std::string::npos; ++at) ++clean;
    EXPECT_EQ(clean, files.size()) << report;
}

// Blender's own importer, headless: every file imports, one mesh object per mesh node, the
// triangles the file holds.
TEST(Gltf, BlenderImportsEveryFile) {
    if (!haveCommand("blender")) GTEST_SKIP() << "blender is not on the PATH: the import is not tried";
    ScratchDir dir;
    const std::vector<fs::path> files = writeEveryFile(dir.path());
    std::string command = "blender -b --factory-startup --python " +
                          quoted(fs::path(TARVELON_SOURCE_DIR) / "tools/gltf_blender_check.py") + " --";
    for (const fs::path& f : files) command += " " + quoted(f);
    command += " > " + quoted(dir / "blender.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = readFile(dir / "blender.txt");
    EXPECT_EQ(status, 0) << log;
    std::map<std::string, json> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("gltf-check ", 0) == 0) {
            const json j = json::parse(line.substr(11));
            lines[j["file"]] = j;
        }
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        ASSERT_TRUE(lines.count(f.string())) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        const json& j = lines[f.string()];
        EXPECT_TRUE(j["error"].is_null()) << j["error"];
        const json doc = readGlb(readFile(f)).doc;
        std::int64_t meshNodes = 0, triangles = 0;
        for (const json& n : doc["nodes"])
            if (n.contains("mesh"))
                for (++meshNodes; const json& p : doc["meshes"][n["mesh"].get<std::size_t>()]["primitives"])
                    triangles += doc["accessors"][p["indices"].get<std::size_t>()]["count"].get<std::int64_t>() / 3;
        EXPECT_EQ(j["mesh_objects"].get<std::int64_t>(), meshNodes);
        EXPECT_EQ(j["triangles"].get<std::int64_t>(), triangles);
    }
}

// Errors as every command says them: nothing written, the reason named.
TEST(Gltf, RefusesWhatItCannotUseAndLeavesNothingHalfWritten) {
    ScratchDir dir;
    ASSERT_TRUE(gltfRooms().build().writeTo((dir / "rooms.bsp").string()));
    writeFile(dir / "brush.t3d", "Begin Map\r\nEnd Map\r\n");
    writeFile(dir / "short.pal", std::string(700, '\0'));
    fs::create_directories(dir / "folder");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // found in standard error
    };
    const Case cases[] = {
        {{"gltf", "brush.t3d"}, 1, "brush.t3d: T3D text, not a compiled map"},
        {{"gltf", "folder"}, 1, "folder: is a directory, not a map"},
        {{"gltf", "missing.bsp"}, 1, "missing.bsp: cannot open"},
        {{"gltf", "rooms.bsp", "--scale", "0"}, 2, "option '--scale' takes a positive number"},
        {{"gltf", "rooms.bsp", "--scale", "1e38"}, 1, "past what the file's 32-bit floats hold"},
        {{"gltf", "rooms.bsp", "--palette", "short.pal"}, 1, "short.pal: not a palette"},
        {{"gltf", "rooms.bsp", "--content-root", "a b"}, 2, "option '--content-root' takes folders"},
        {{"gltf"}, 2, "gltf: no map given"},
        {{"gltf", "rooms.bsp", "-o", "rooms.GLTF"}, 2, "name it .glb, not 'rooms.GLTF'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(dir / "rooms.glb"));
        EXPECT_FALSE(fs::exists(dir / "rooms-import.py"));
    }
    // A file-size limit stops the write: no .glb, no temporary, the reason said.
    if (!windowsProgram()) {
        const KitResult r = runKit({"gltf", "rooms.bsp", "-o", "out/"}, dir.path(), "trap '' XFSZ; ulimit -f 8;");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("cannot write"), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(dir / "out" / "rooms.glb"));
        if (fs::exists(dir / "out"))
            for (const auto& e : fs::directory_iterator(dir / "out")) {
                EXPECT_EQ(e.path().extension(), ".py") << "left behind: " << e.path();
            }
    }
}

// The map through an archive, and the script beside the file: it names the .glb where it was
// written, or under --import-root, and compiles.
TEST(Gltf, ReadsAMapInsideAnArchiveAndWritesItsScriptBeside) {
    ScratchDir dir;
    PakImage pak;
    pak.member("maps/rooms.bsp", gltfRooms().build().bytes());
    pak.finish();
    ASSERT_TRUE(pak.writeTo((dir / "game.pak").string()));
    KitResult r = runKit({"gltf", "game.pak/maps/rooms.bsp", "-o", "made/"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(readGlb(readFile(dir / "made" / "rooms.glb")).sound);
    const std::string script = readFile(dir / "made" / "rooms-import.py");
    EXPECT_NE(script.find("/made/rooms.glb\""), std::string::npos) << script;
    EXPECT_NE(script.find("FOLDER = \"/Game/Quake/rooms\""), std::string::npos);
    EXPECT_NE(script.find("CTF_USE_COMPLEX_AS_SIMPLE"), std::string::npos);
    EXPECT_NE(script.find("TF_NEAREST"), std::string::npos);
    r = runKit({"gltf", "game.pak/maps/rooms.bsp", "-o", "level.glb", "--import-root", "C:\\Maps", "--content-root",
                "Maps/Q1"},
               dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string windows = readFile(dir / "level-import.py");
    EXPECT_NE(windows.find("GLB_FILE = \"C:\\\\Maps\\\\level.glb\""), std::string::npos) << windows;
    EXPECT_NE(windows.find("FOLDER = \"/Game/Maps/Q1/level\""), std::string::npos) << windows;
    if (!haveCommand("python3")) GTEST_SKIP() << "python3 is not on the PATH: the script is not compiled here";
    const std::string compile = "python3 -c \"import sys; compile(open(sys.argv[1]).read(), sys.argv[1], 'exec')\" " +
                                quoted(dir / "level-import.py");
    EXPECT_EQ(std::system(compile.c_str()), 0);
}

// Interrupted at any moment, as a terminal's Ctrl+C does, the command leaves each file whole or
// not there, and no temporary beside them.
// In the Interrupts suite: under wine those run alone, as they share its console events.
TEST(Interrupts, AGltfRunLeavesOnlyWholeFiles) {
    ScratchDir dir;
    fs::path map = dir / "playable.bsp";
    ASSERT_TRUE(playableMap().build().writeTo(map.string()));
    for (const fs::path& m : corpusMaps())
        if (m.filename() == "pd_change_dest.bsp") map = m;  // the largest: the longest window
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runKit({"gltf", map.string(), "-o", "out/"}, dir.path()).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int whole = 0, none = 0;
    for (int i = 0; i < 24; ++i) {
        fs::remove_all(dir / "out");
        const int status = runInterrupted(Program::kit, {"gltf", map.string(), "-o", "out/"}, dir.path(),
                                          seconds * 1.2 * i / 24, SIGINT);
        SCOPED_TRACE("interrupt " + std::to_string(i) + ", status " + std::to_string(status));
        if (!fs::exists(dir / "out")) {
            ++none;
            continue;
        }
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == map.stem().string() + ".glb" || name == map.stem().string() + "-import.py")
                << "left behind: " << name;
            if (e.path().extension() == ".glb") {
                EXPECT_TRUE(readGlb(readFile(e.path())).sound) << name;
                ++whole;
            }
        }
    }
    std::printf("%d interrupted runs left a whole .glb, %d nothing\n", whole, none);
}
