/*
 * Turns a loaded map into the bytes of one .glb in a single pass over a SceneBuilder. The builder
 * walks the world's faces, then the brush entities, then the starts, destinations and lights, and
 * grows one set of vertex, index and image streams shared by all meshes. Each mesh asks for its
 * materials first and then appends its faces, while its accessors name buffer views that do not
 * exist yet. Laying out the buffer comes last and must create those views in the same fixed order.
 * A vertex too large for a float sets a shared error, which stops the walk and returns a result
 * without a file.
 */
#include "engine/gltf/gltf_scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "engine/gltf/gltf_file.h"
#include "engine/gltf/gltf_frame.h"
#include "engine/gltf/png_image.h"
#include "engine/geometry/polygon_triangles.h"
#include "engine/textures/import_script.h"
#include "engine/wholemap/entity_roles.h"

namespace {

// OpenGL's own enum values, which glTF writes as plain numbers.
constexpr int kNearest = 9728, kNearestMipmapNearest = 9984, kRepeat = 10497;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// Names unique regardless of case, as the editors' actors and assets must be.
class UniqueNames {
public:
    // The comparison uses a lower-case copy, but the name returned keeps its case: "door" followed
    // by "Door" gives "door" and "Door_2". A suffixed name is tested like any other, so if
    // "door_2" was already taken as a base name, the next "door" becomes "door_3".
    std::string take(const std::string& base) {
        for (int n = 1;; ++n) {
            const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
            std::string folded = name;
            for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (taken_.insert(folded).second) return name;
        }
    }

private:
    std::set<std::string> taken_;
};

// One primitive's vertices and indices, placed in the streams.
struct Draft {
    // The two firsts are fixed when the primitive starts and count vertices and indices, not
    // floats or bytes; the two totals grow face by face. The bounds start inverted so that the
    // first vertex sets both, and they mean nothing while there are no vertices.
    int material = -1;
    std::size_t firstVertex = 0, vertices = 0, firstIndex = 0, indices = 0;
    float mins[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, maxs[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Serves one build: the streams, counts and names are never reset. The map, textures and palette
// are held by reference and must outlive the builder.
class SceneBuilder {
public:
    SceneBuilder(const Map& map, const MapTextures& textures, const Palette& palette, const GltfSettings& settings)
        : map_(map), textures_(textures), palette_(palette), k_(settings.scale), n_(settings.n),
          materialOf_(textures.entries.size() + 1, -1) {}

    GltfResult build(const EntityList& entities);

private:
    // The texture slot a face shows, entries.size() for a projection naming no entry.
    std::size_t slotOf(const MapFace& face) const {
        // A negative index becomes a very large unsigned one, so one comparison catches both ends:
        // with 12 entries, -1 and 500 both give slot 12.
        const std::size_t mip = static_cast<std::uint32_t>(map_.texInfos[face.texInfo].mipTex);
        return std::min(mip, textures_.entries.size());
    }
    // A face whose texture has no entry or no name cannot be recognised as a tool's, so it counts
    // as shown.
    bool toolFace(const MapFace& face) const {
        const std::size_t slot = slotOf(face);
        return slot < textures_.entries.size() && textures_.entries[slot].named &&
               isToolTexture(textures_.entries[slot].name);
    }
    int material(std::size_t slot);
    // Appends one face to `draft`; false when it has no area left.
    bool appendFace(const MapFace& face, Vec3 origin, Draft& draft);
    // A mesh of the faces given (shown ones only), one primitive per material; -1 when none shows.
    int mesh(const std::string& name, const std::vector<std::int32_t>& faces, Vec3 origin);
    int node(const std::string& name, Vec3 quakePlace, tinygltf::Value extras);
    void finish();

    const Map& map_;
    const MapTextures& textures_;
    const Palette& palette_;
    double k_, n_;
    tinygltf::Model model_;
    GltfCounts counts_;
    // Once set, it ends the build. It also tells a mesh that failed from one that merely has
    // nothing to show, since both come back as -1.
    std::string error_;
    UniqueNames nodeNames_;
    // Material index by texture slot, -1 until a face first asks for it. The extra last element
    // serves the faces whose projection names no entry.
    std::vector<int> materialOf_;
    // Kept in step with the model's image list: entry i here holds the bytes of image i there.
    // They wait here because the geometry goes into the buffer ahead of them.
    std::vector<std::string> images_;  // PNG bytes, by image index
    // Three, three and two floats per vertex, always appended together, so that one vertex number
    // addresses all of them.
    std::vector<float> positions_, normals_, uvs_;
    std::vector<std::uint32_t> indices_;
    // Refilled for each face, so that its storage is reused from one face to the next.
    std::vector<Vec3> points_;  // scratch
};

// Makes the material on the first request for a slot and answers later requests from the table, so
// a texture shared by many faces is encoded once. Indices follow the order of first use: if slot 7
// is asked for first, it gets material 0.
int SceneBuilder::material(std::size_t slot) {
    if (materialOf_[slot] >= 0) return materialOf_[slot];
    tinygltf::Material m;
    const bool entry = slot < textures_.entries.size();
    const MipTexture* texture = entry ? &textures_.entries[slot] : nullptr;
    const std::string_view editorName = entry ? textures_.editorName(slot) : std::string_view();
    // The slot number stands in when there is no usable name, which keeps such materials distinct.
    m.name = editorName.empty() ? "texture_slot_" + std::to_string(slot) : std::string(editorName);
    m.pbrMetallicRoughness.metallicFactor = 0;
    m.pbrMetallicRoughness.roughnessFactor = 1;
    const std::uint32_t flags = texture && texture->named ? texturePolyFlags(texture->name) : 0;
    if (texture && texture->state == MipTextureState::stored) {
        Palette own;
        const Palette* colours = &palette_;
        // The lump is read again here because a texture's own palette is looked up in the map's
        // raw bytes; without one, the shared palette stays in use.
        const std::span<const std::uint8_t> lump(map_.textureData.get(), map_.textureDataLength());
        if (map_.texturePalettes && readTexturePalette(lump, *texture, own) == TexturePaletteState::found)
            colours = &own;
        std::string png = encodePng(texture->pixels, texture->width, texture->height, *colours);
        if (!png.empty()) {
            // One sampler serves all textures, made with the first image, so a map without images
            // carries none. That is why each texture can name sampler 0.
            if (model_.samplers.empty()) {
                tinygltf::Sampler s;
                s.magFilter = kNearest;
                s.minFilter = kNearestMipmapNearest;
                s.wrapS = s.wrapT = kRepeat;
                model_.samplers.push_back(s);
            }
            tinygltf::Image image;
            image.name = m.name;
            image.mimeType = "image/png";
            model_.images.push_back(image);
            images_.push_back(std::move(png));
            tinygltf::Texture t;
            t.sampler = 0;
            t.source = int(model_.images.size()) - 1;
            model_.textures.push_back(t);
            m.pbrMetallicRoughness.baseColorTexture.index = int(model_.textures.size()) - 1;
        }
    } else {
        // The alpha written here is 1, and a liquid without pixels has it replaced below, ending
        // as (0.5, 0.5, 0.5, 0.6).
        m.pbrMetallicRoughness.baseColorFactor = {0.5, 0.5, 0.5, 1};
    }
    // The backdrop is tested first, so a texture carrying both flags would be unlit and opaque,
    // not blended. The extension has to be listed once for the file, however many materials use
    // it.
    if (flags & kPolyFakeBackdrop) {
        m.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        if (std::find(model_.extensionsUsed.begin(), model_.extensionsUsed.end(), "KHR_materials_unlit") ==
            model_.extensionsUsed.end())
            model_.extensionsUsed.push_back("KHR_materials_unlit");
    } else if (flags & kPolySmallWavy) {
        m.alphaMode = "BLEND";
        m.pbrMetallicRoughness.baseColorFactor[3] = kLiquidAlpha;
    }
    model_.materials.push_back(m);
    return materialOf_[slot] = int(model_.materials.size()) - 1;
}

// Cleans the outline, triangulates it and appends its vertices, normals, coordinates and indices
// to the streams. A face rejected for lack of area or triangles has appended nothing, so the
// caller can go on to the next. A false with the error set may leave part of a vertex behind, and
// the build must then be dropped.
bool SceneBuilder::appendFace(const MapFace& face, Vec3 origin, Draft& draft) {
    // Corners backwards: counter-clockwise seen from the front.
    const FaceCorners corners(map_, face);
    points_.clear();
    for (int i = corners.size(); i-- > 0;) {
        const Vector3& v = map_.vertices[corners[i]];
        points_.push_back({v.x, v.y, v.z});
    }
    const Vec3 area = areaNormal(points_);
    const double twiceArea = length(area);
    // Written as a negated comparison so that a NaN area is rejected along with zero.
    if (!(twiceArea > 0)) return false;
    const Vec3 normal = (1.0 / twiceArea) * area;
    // A corner in line with its neighbours, within what the file's floats can tell (two steps of
    // the farthest coordinate along its edges), is left out: its triangle would be a sliver
    // whose turn the rounding decides. A real bend stays, and the triangles go round it.
    double reach = 0;
    for (const Vec3& p : points_) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    // The index stays put after a removal, because the next corner has moved into that place and
    // has a new neighbour to be measured against. The loop never goes below three corners.
    for (std::size_t i = 0; points_.size() > 3 && i < points_.size();) {
        const Vec3 a = points_[(i + points_.size() - 1) % points_.size()], b = points_[i],
                   c = points_[(i + 1) % points_.size()];
        const double turn = std::fabs(dot(cross(b - a, c - b), normal));
        // The turn is twice the area of the triangle a, b, c, so dividing by the edge lengths
        // gives roughly the corner's distance from the line. With reach 1000 and two edges of 64,
        // the limit is 2.4e-7 * 1000 * 128 = 0.031, which drops a corner less than about 0.00024
        // units off the line. Repeated corners have no turn and go as well.
        const double noise = 2.4e-7 * reach * (length(b - a) + length(c - b));
        if (turn <= noise || b == a)
            points_.erase(points_.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // The triangles index the cleaned corner list, so the corners must not change between here and
    // the writing of the indices.
    const std::vector<std::array<std::uint32_t, 3>> triangles = polygonTriangles(points_, normal);
    if (triangles.empty()) return false;
    const std::size_t slot = slotOf(face);
    const BspTexInfo& ti = map_.texInfos[face.texInfo];
    const MipTexture* texture = slot < textures_.entries.size() ? &textures_.entries[slot] : nullptr;
    // A texture without a size read gives texture coordinates in units of a 64-texel image.
    const double w = texture && texture->named && texture->width ? double(texture->width) : 64;
    const double h = texture && texture->named && texture->height ? double(texture->height) : 64;
    const Vec3 sAxis{ti.sAxis.x, ti.sAxis.y, ti.sAxis.z}, tAxis{ti.tAxis.x, ti.tAxis.y, ti.tAxis.z};
    const Vec3 n = directionToGltf(normal);
    // Where this face starts within its primitive, taken before its own vertices are counted.
    const std::size_t first = draft.vertices;
    for (const Vec3& p : points_) {
        const Vec3 g = toGltf(p - origin, k_);
        const double xyz[3] = {g.x, g.y, g.z};
        for (int a = 0; a < 3; ++a) {
            // Infinity and NaN both fail this comparison. The test comes before the conversion,
            // since a double beyond the float range has no defined float value.
            if (!(std::fabs(xyz[a]) <= double(FLT_MAX))) {
                error_ = "a vertex lies past what the file's 32-bit floats hold at this scale";
                return false;
            }
            const float f = float(xyz[a]);
            positions_.push_back(f);
            draft.mins[a] = std::min(draft.mins[a], f);
            draft.maxs[a] = std::max(draft.maxs[a], f);
        }
        normals_.insert(normals_.end(), {float(n.x), float(n.y), float(n.z)});
        // Texture coordinates come from the corner's map position, not from its place relative to
        // the origin, because the texture axes are given in map space. A projection of 96 with an
        // offset of 32 on a texture 64 wide gives 2.0; values outside 0 to 1 rely on the sampler's
        // repeat.
        uvs_.push_back(float((dot(p, sAxis) + double(ti.sOffset)) / w));
        uvs_.push_back(float((dot(p, tAxis) + double(ti.tOffset)) / h));
        ++draft.vertices;
    }
    for (const std::array<std::uint32_t, 3>& t : triangles) {
        // Indices count from the primitive's first vertex, because its accessors start there. For
        // a second face after a quad, first is 4 and the triangle (0, 1, 2) is written as 4, 5, 6.
        for (const std::uint32_t c : t) indices_.push_back(std::uint32_t(first + c));
        draft.indices += 3;
        ++counts_.triangles;
    }
    return true;
}

// Groups the faces by material and writes each group as one unbroken run in the streams, which is
// what lets a few offsets describe a primitive. Callers must look at the error before they take -1
// to mean an empty mesh.
int SceneBuilder::mesh(const std::string& name, const std::vector<std::int32_t>& faces, Vec3 origin) {
    // An ordered map, so that the primitives come out by material index and the same input gives
    // the same file.
    std::map<int, std::vector<std::int32_t>> byMaterial;
    for (const std::int32_t f : faces) byMaterial[material(slotOf(map_.faces[f]))].push_back(f);
    tinygltf::Mesh mesh;
    mesh.name = name;
    for (const auto& [materialIndex, list] : byMaterial) {
        Draft draft;
        draft.material = materialIndex;
        draft.firstVertex = positions_.size() / 3;
        draft.firstIndex = indices_.size();
        for (const std::int32_t f : list) {
            if (appendFace(map_.faces[f], origin, draft)) ++counts_.faces;
            else if (!error_.empty()) return -1;
            else ++counts_.flatFaces;
        }
        // Every face of this material was flat. Nothing reached the streams, so the next group
        // starts at the same offsets.
        if (draft.indices == 0) continue;
        // The view numbers are a contract with finish(): 0 positions, 1 normals, 2 texture
        // coordinates, 3 indices. Offsets are in bytes from the start of the view: first vertex
        // 100 lies at 1200 in views 0 and 1 and at 800 in view 2, and first index 150 lies at 600
        // in view 3.
        const auto accessor = [&](int view, std::size_t offset, int component, int type, std::size_t count) {
            tinygltf::Accessor a;
            a.bufferView = view;
            a.byteOffset = offset;
            a.componentType = component;
            a.type = type;
            a.count = count;
            model_.accessors.push_back(a);
            return int(model_.accessors.size()) - 1;
        };
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        p.material = materialIndex;
        p.attributes["POSITION"] =
            accessor(0, draft.firstVertex * 12, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, draft.vertices);
        // This reference holds only until the next accessor is pushed, so the bounds are filled in
        // before NORMAL is added. glTF requires them on POSITION.
        tinygltf::Accessor& position = model_.accessors.back();
        position.minValues = {draft.mins[0], draft.mins[1], draft.mins[2]};
        position.maxValues = {draft.maxs[0], draft.maxs[1], draft.maxs[2]};
        p.attributes["NORMAL"] =
            accessor(1, draft.firstVertex * 12, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, draft.vertices);
        p.attributes["TEXCOORD_0"] =
            accessor(2, draft.firstVertex * 8, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, draft.vertices);
        p.indices = accessor(3, draft.firstIndex * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                             draft.indices);
        mesh.primitives.push_back(p);
    }
    if (mesh.primitives.empty()) return -1;
    model_.meshes.push_back(mesh);
    ++counts_.meshes;
    return int(model_.meshes.size()) - 1;
}

// Returns an index, not a reference, because later nodes may move the list in memory. The caller
// adds the mesh, children or rotation through that index.
int SceneBuilder::node(const std::string& name, Vec3 quakePlace, tinygltf::Value extras) {
    tinygltf::Node n;
    n.name = nodeNames_.take(name);
    const Vec3 g = toGltf(quakePlace, k_);
    // glTF reads a missing translation as zero, so a node at the origin leaves it out.
    if (!(g == Vec3{})) n.translation = {g.x, g.y, g.z};
    n.extras = std::move(extras);
    model_.nodes.push_back(n);
    return int(model_.nodes.size()) - 1;
}

// Every key of the entity as a string, the last of a repeated key.
tinygltf::Value entityExtras(const EntityList::Entity& entity) {
    tinygltf::Value::Object keys;
    for (std::size_t i = 0; i < entity.size(); ++i)
        keys[jsonText(entity.key(i))] = tinygltf::Value(jsonText(entity.value(i)));
    return tinygltf::Value(std::move(keys));
}

// An empty targetname counts as a missing one, and so does an empty classname.
std::string entityName(const EntityList::Entity& entity, const char* fallback) {
    std::string_view name = entity.find("targetname").value_or("");
    if (name.empty()) name = entity.find("classname").value_or("");
    return name.empty() ? fallback : jsonText(name);
}

// The order matters for names: the world and its pieces take theirs first, so an entity called
// "world" becomes "world_2". The counts reach the result only on success; after an error it
// carries the message alone.
GltfResult SceneBuilder::build(const EntityList& entities) {
    GltfResult result;
    model_.asset.version = "2.0";
    model_.asset.generator = "tarvelon-kit gltf";
    std::vector<int> roots;

    // Model 0 in cubes, counted from its mins, by the centre of each face's box.
    const MapModel& world = map_.models[0];
    // Keyed by cell and ordered, so the pieces come out in the same sequence for the same map.
    std::map<std::array<std::int64_t, 3>, std::vector<std::int32_t>> cells;
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map_.faces[f];
        if (toolFace(face)) {
            ++counts_.toolFaces;
            continue;
        }
        const FaceCorners corners(map_, face);
        Vec3 lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (int i = 0; i < corners.size(); ++i) {
            const Vector3& v = map_.vertices[corners[i]];
            lo = {std::min(lo.x, double(v.x)), std::min(lo.y, double(v.y)), std::min(lo.z, double(v.z))};
            hi = {std::max(hi.x, double(v.x)), std::max(hi.y, double(v.y)), std::max(hi.z, double(v.z))};
        }
        const Vec3 c = 0.5 * (lo + hi);
        const auto cell = [](double v, float from) {
            // With mins at -2000, a centre at 100 gives 2100 / 1024 = 2.05 and so cell 2. The
            // clamp and the finite test keep the value within what the integer conversion can
            // take: anything below the mins falls into cell 0, as does a centre that is not
            // finite.
            const double i = std::floor((v - double(from)) / kWorldCell);
            return std::int64_t(std::isfinite(i) ? std::clamp(i, 0.0, 1e6) : 0.0);
        };
        cells[{cell(c.x, world.mins.x), cell(c.y, world.mins.y), cell(c.z, world.mins.z)}].push_back(f);
    }
    const std::vector<std::int32_t> owners = modelEntities(entities, map_.modelCount);
    const tinygltf::Value worldKeys =
        owners.empty() || owners[0] < 0 ? tinygltf::Value() : entityExtras(entities[std::size_t(owners[0])]);
    const int worldNode = node("world", {}, worldKeys);
    roots.push_back(worldNode);
    for (const auto& [at, faces] : cells) {
        const std::string name =
            "world_" + std::to_string(at[0]) + "_" + std::to_string(at[1]) + "_" + std::to_string(at[2]);
        const int m = mesh(name, faces, {});
        if (!error_.empty()) break;
        // All faces of this cell were flat, so it gets no node either.
        if (m < 0) continue;
        const int piece = node(name, {}, tinygltf::Value());
        // Both nodes are looked up by index again, since adding the piece may have moved the
        // world's node.
        model_.nodes[std::size_t(piece)].mesh = m;
        model_.nodes[std::size_t(worldNode)].children.push_back(piece);
        ++counts_.worldPieces;
    }

    const playable::SceneRoles roles = playable::classifyEntities(map_, entities);
    // Brush entities: the first entity naming each model.
    std::vector<bool> placed(std::size_t(map_.modelCount), false);
    for (std::size_t e = 0; e < entities.size() && error_.empty(); ++e) {
        const std::int32_t m = roles[e].model;
        // Model 0 is the world and is already written. A second entity naming the same model gets
        // no node, so the model's faces are written and counted once.
        if (!roles[e].brushEntity || m <= 0 || placed[std::size_t(m)]) continue;
        placed[std::size_t(m)] = true;
        const EntityList::Entity entity = entities[e];
        const MapModel& model = map_.models[m];
        std::vector<std::int32_t> faces;
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
            if (toolFace(map_.faces[f])) ++counts_.toolFaces;
            else faces.push_back(f);
        }
        tinygltf::Value extras = entityExtras(entity);
        // Replaces the entity's own text for this key, so that "*5" becomes the number 5.
        extras.Get<tinygltf::Value::Object>()["model"] = tinygltf::Value(int(m));
        const Vec3 origin{model.origin.x, model.origin.y, model.origin.z};
        const int n = node(entityName(entity, "entity"), origin, std::move(extras));
        // The mesh takes the node's name after it was made unique. When no face shows, the -1
        // returned leaves the node without a mesh.
        model_.nodes[std::size_t(n)].mesh = mesh(model_.nodes[std::size_t(n)].name, faces, origin);
        roots.push_back(n);
        ++counts_.brushEntities;
    }

    // Starts, destinations and lights, in entity order.
    for (std::size_t e = 0; e < entities.size() && error_.empty(); ++e) {
        const EntityList::Entity entity = entities[e];
        const playable::Role role = roles[e].role;
        if (role != playable::Role::playerStart && role != playable::Role::destination && role != playable::Role::light)
            continue;
        const Vec3 origin = playable::entityOrigin(entity);
        const int n = node(entityName(entity, "entity"), origin, entityExtras(entity));
        roots.push_back(n);
        // Safe to hold as a reference to the end of this pass, because no node is added before the
        // next one.
        tinygltf::Node& point = model_.nodes[std::size_t(n)];
        if (role != playable::Role::light) {
            // An angle of 0 needs no rotation, which is also what glTF assumes when none is given.
            if (const double angle = playable::entityAngle(entity); angle != 0) {
                const Quaternion q = yawRotation(angle);
                point.rotation = {q[0], q[1], q[2], q[3]};
            }
            ++(role == playable::Role::playerStart ? counts_.starts : counts_.destinations);
            continue;
        }
        const playable::QuakeLight quake = playable::quakeLight(entities, roles.targets, e);
        tinygltf::Light l;
        l.name = point.name;
        l.type = "point";
        // A light of 300 gives 3000 candela at N = 1 and 12000 at N = 2. A negative light is held
        // at 0, since glTF allows no negative intensity.
        l.intensity = std::max(0.0, kCandelaPerLight * quake.light * n_ * n_);
        if (quake.light > 0) l.range = k_ * quake.reach();  // 0: none written, no end
        const playable::LightRgb colour = playable::lightRgb(quake);
        l.color = {colour[0], colour[1], colour[2]};
        if (quake.spot) {
            l.type = "spot";
            // The key holds the full cone in degrees and glTF wants half of it in radians, hence
            // 360 and not 180: a cone of 40 gives 0.349, which is 20 degrees. The cap at 180 keeps
            // the result within glTF's limit of a right angle.
            l.spot.outerConeAngle = std::min(quake.cone, 180.0) * std::numbers::pi / 360;
            // A hard edge (Quake's own) is a soft one of a tenth of the cone: glTF's inner cone
            // must be the narrower.
            l.spot.innerConeAngle = quake.softCone > 0 ? quake.softCone * std::numbers::pi / 360
                                                       : 0.9 * l.spot.outerConeAngle;
            // A glTF spot has no direction of its own and shines along its node's local -Z, so the
            // aim goes into the node's rotation.
            const Quaternion q = rotationToward(directionToGltf(quake.direction));
            point.rotation = {q[0], q[1], q[2], q[3]};
        }
        model_.lights.push_back(l);
        // Lights are listed once for the whole file, and a node refers to its light by position in
        // that list.
        tinygltf::Value::Object ref;
        ref["light"] = tinygltf::Value(int(model_.lights.size()) - 1);
        point.extensions["KHR_lights_punctual"] = tinygltf::Value(std::move(ref));
        ++counts_.lights;
    }
    if (!error_.empty()) {
        result.error = error_;
        return result;
    }
    tinygltf::Scene scene;
    scene.name = "map";
    scene.nodes = roots;
    model_.scenes.push_back(scene);
    model_.defaultScene = 0;
    // Has to run after the last mesh and before the size is measured, because the buffer does not
    // exist until then.
    finish();
    counts_.materials = std::int64_t(model_.materials.size());
    counts_.images = std::int64_t(model_.images.size());
    // GLB's lengths are 32-bit.
    std::uint64_t bytes = model_.buffers.empty() ? 0 : model_.buffers[0].data.size();
    // The limit stands 256 MB below 4 GB, which leaves room for the JSON and the chunk headers
    // that share the file's 32-bit length.
    if (bytes > 0xF0000000u) {
        result.error = "the geometry and images run past the 4 GB a .glb file can hold";
        return result;
    }
    result.glb = glbBytes(model_);
    result.counts = counts_;
    return result;
}

// The buffer: positions, normals, texture coordinates, indices, then the images, each view
// starting on 4 bytes.
void SceneBuilder::finish() {
    tinygltf::Buffer buffer;
    std::vector<unsigned char>& data = buffer.data;
    // Pads, records where the block starts, copies it in and returns the view's index. With 10
    // bytes already there, two zeros are added and the view starts at 12. A target or stride of 0
    // means none.
    const auto view = [&](const void* bytes, std::size_t length, int target, int stride) {
        while (data.size() % 4) data.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = data.size();
        v.byteLength = length;
        v.target = target;
        v.byteStride = std::size_t(stride);
        const auto* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + length);
        model_.bufferViews.push_back(v);
        return int(model_.bufferViews.size()) - 1;
    };
    // The four are made together and before any image, which gives them the numbers 0 to 3 that
    // the accessors already use.
    if (!indices_.empty()) {
        view(positions_.data(), positions_.size() * 4, kArrayBuffer, 12);
        view(normals_.data(), normals_.size() * 4, kArrayBuffer, 12);
        view(uvs_.data(), uvs_.size() * 4, kArrayBuffer, 8);
        view(indices_.data(), indices_.size() * 4, kElementArrayBuffer, 0);
    }
    for (std::size_t i = 0; i < images_.size(); ++i)
        model_.images[i].bufferView = view(images_[i].data(), images_[i].size(), 0, 0);
    // glTF allows no buffer of length zero, so a map that yields no geometry and no image gets
    // none at all.
    if (!data.empty()) {
        while (data.size() % 4) data.push_back(0);
        model_.buffers.push_back(std::move(buffer));
    }
}

}  // namespace

GltfResult writeGltf(const Map& map, const EntityList& entities, const MapTextures& textures, const Palette& palette,
                     const GltfSettings& settings) {
    // The build reads model 0 without asking whether it exists, so this test has to come first.
    if (map.modelCount < 1) return {"the map has no models, so no world to write", {}, {}};
    SceneBuilder builder(map, textures, palette, settings);
    return builder.build(entities);
}
