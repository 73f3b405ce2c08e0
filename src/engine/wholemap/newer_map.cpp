#include "engine/wholemap/newer_map.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/textures/python_script.h"
#include "engine/textures/texture_table.h"
#include "engine/wholemap/texture_pieces.h"

namespace {

using openspace::Vec3;

// What a polygon on a face of the map carries: the face's projection and texture.
struct Texturing {
    const BspTexInfo* texInfo = nullptr;
    const std::string* material = nullptr;  // empty: no Texture=
    double width = 0, height = 0;           // the texture's own texels; 0: no texture lines
    Point3d base{};                         // Q
    bool based = false;
};

// Per texture directory entry: the material the polygons name and the texture's size.
struct NewerTexture {
    std::string material;
    double width = 0, height = 0;
};

std::vector<NewerTexture> newerTextures(const Map& map, const NewerMapSettings& settings) {
    const MapTextures textures =
        readMapTextures(std::span<const std::uint8_t>(map.textureData.get(), map.textureDataLength()));
    std::vector<NewerTexture> out(textures.entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string_view name = textures.editorName(i);
        if (!name.empty()) out[i].material = materialPath(settings.contentRoot, settings.package, name);
        out[i].width = textures.entries[i].width;
        out[i].height = textures.entries[i].height;
    }
    return out;
}

Texturing texturingOf(const Map& map, const std::vector<NewerTexture>& textures, const BspTexInfo& ti,
                      const Point3d* points, int n) {
    Texturing t;
    t.texInfo = &ti;
    const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
    (void)map;
    if (mip < textures.size()) {
        t.material = &textures[mip].material;
        t.width = textures[mip].width;
        t.height = textures[mip].height;
    }
    t.based = t.width > 0 && t.height > 0 && textureBase(ti, points, n, t.base);
    return t;
}

// Names of the actors and brush models, unique regardless of case.
class NameSet {
public:
    std::string unique(const std::string& base) {
        if (taken_.insert(lower(base)).second) return base;
        for (int n = 2;; ++n) {
            const std::string candidate = base + "_" + std::to_string(n);
            if (taken_.insert(lower(candidate)).second) return candidate;
        }
    }
    std::string next(const char* prefix, int& counter) {
        for (;;) {
            const std::string candidate = prefix + std::to_string(counter++);
            if (taken_.insert(lower(candidate)).second) return candidate;
        }
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::set<std::string> taken_;
};

std::string sanitisedName(std::string_view text, const char* fallback) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (name.empty()) return fallback;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) name = std::string(fallback) + "_" + name;
    return name;
}

int readNumbers(std::string_view text, double* out, int n) {
    std::string s(text);
    const char* p = s.c_str();
    int got = 0;
    while (got < n) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) break;
        out[got++] = v;
        p = end;
    }
    return got;
}

class NewerWriter {
public:
    NewerWriter(T3dStream& out, const NewerMapSettings& s)
        : out_(out), k_(double(s.scale)), m_(double(s.mirror)), texelScale_(s.texelScale),
          ue4_(s.editor == NewerEditor::ue4) {}

    void line(int depth, std::string_view text) {
        static constexpr std::string_view kIndent = "                  ";  // 3 blanks a level
        out_.put(kIndent.substr(0, std::size_t(3 * depth)));
        out_.put(text);
        out_.put("\r\n");
    }
    void triple(int depth, std::string_view label, double x, double y, double z) {
        char buffer[13 + 18 + T3dStream::kTripleRoom];
        std::size_t at = std::size_t(3 * depth);
        for (std::size_t i = 0; i < at; ++i) buffer[i] = ' ';
        for (const char c : label) buffer[at++] = c;
        char* end = T3dStream::formatTriple(buffer + at, x, y, z);
        out_.put(std::string_view(buffer, std::size_t(end - buffer)));
    }
    std::string className(const char* name) const { return ue4_ ? std::string(name) : "/Script/Engine." + std::string(name); }
    void location(int depth, Vec3 p) {
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "Location=(X=%.6f,Y=%.6f,Z=%.6f)", m_ * k_ * p.x, k_ * p.y, k_ * p.z);
        line(depth, buffer);
    }

    void beginBrush(const std::string& className, const std::string& actor, bool subtract) {
        line(2, "Begin Actor Class=" + this->className(className.c_str()) + " Name=" + actor);
        line(3, subtract ? "BrushType=Brush_Subtract" : "BrushType=Brush_Add");
    }
    void beginModel(const std::string& actor) {
        line(3, "Begin Brush Name=Model_" + actor);
        line(4, "Begin PolyList");
    }
    void endModel(const std::string& actor) {
        line(4, "End PolyList");
        line(3, "End Brush");
        line(3, "Brush=Model'Model_" + actor + "'");
    }

    // One polygon, `points` counter-clockwise seen from outside its brush in the map's frame;
    // false when it is left out.
    bool polygon(const std::vector<Vec3>& points, const Texturing* texturing);

private:
    T3dStream& out_;
    double k_, m_, texelScale_;
    bool ue4_;
    // Scratch of one polygon.
    std::vector<std::string> lines_;
    std::vector<std::array<float, 3>> read_;
};

bool NewerWriter::polygon(const std::vector<Vec3>& points, const Texturing* t) {
    // The mirror turns the winding round: written reversed with it, as it is without.
    const bool mirrored = m_ < 0;
    const std::size_t n = points.size();
    lines_.clear();
    read_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = points[mirrored ? n - 1 - i : i];
        char buffer[T3dStream::kTripleRoom];
        char* end = T3dStream::formatTriple(buffer, m_ * k_ * p.x, k_ * p.y, k_ * p.z);
        // What the editor reads: each number as a float.
        std::array<float, 3> v{};
        const char* at = buffer;
        for (float& f : v) {
            char* stop = nullptr;
            f = std::strtof(at, &stop);
            at = stop + 1;
        }
        if (!read_.empty() && read_.back() == v) continue;
        read_.push_back(v);
        lines_.emplace_back(buffer, std::size_t(end - buffer));
    }
    while (read_.size() > 1 && read_.back() == read_.front()) read_.pop_back(), lines_.pop_back();
    if (read_.size() < 3 || read_.size() > kNewerVertexLimit) return false;
    double nx = 0, ny = 0, nz = 0;
    for (std::size_t i = 2; i < read_.size(); ++i) {
        const double ax = double(read_[i - 1][0]) - read_[0][0], ay = double(read_[i - 1][1]) - read_[0][1],
                     az = double(read_[i - 1][2]) - read_[0][2];
        const double bx = double(read_[i][0]) - read_[0][0], by = double(read_[i][1]) - read_[0][1],
                     bz = double(read_[i][2]) - read_[0][2];
        nx += ay * bz - az * by;
        ny += az * bx - ax * bz;
        nz += ax * by - ay * bx;
    }
    if (!(nx * nx + ny * ny + nz * nz >= kNewerLeastNormal)) return false;

    std::string start = "Begin Polygon";
    if (t && t->material && !t->material->empty()) start += " Texture=" + *t->material;
    line(5, start);
    if (t && t->based) {
        const BspTexInfo& ti = *t->texInfo;
        const double u = texelScale_ / (t->width * k_), v = texelScale_ / (t->height * k_);
        triple(6, "Origin   ", m_ * k_ * t->base.x, k_ * t->base.y, k_ * t->base.z);
        triple(6, "TextureU ", m_ * ti.sAxis.x * u, ti.sAxis.y * u, ti.sAxis.z * u);
        triple(6, "TextureV ", m_ * ti.tAxis.x * v, ti.tAxis.y * v, ti.tAxis.z * v);
    }
    for (const std::string& vertex : lines_) {
        out_.put("                  Vertex   ");
        out_.put(vertex);
    }
    line(5, "End Polygon");
    return true;
}

}  // namespace

double newerYaw(double angle, bool mirrored) {
    double yaw = std::fmod(angle, 360.0);
    if (mirrored) yaw = 180.0 - yaw;
    yaw = std::fmod(yaw, 360.0);
    if (yaw < 0) yaw += 360.0;
    return yaw >= 360.0 ? 0.0 : yaw;
}

NewerMapResult writeNewerMap(T3dStream& out, const Map& map, const MapTree& mapTree, const EntityList& entities,
                             const NewerMapSettings& settings) {
    NewerMapResult result;
    const openspace::Tree tree = mapTree.tree();
    const openspace::TreeCheck check = openspace::checkTree(tree);
    if (!check.error.empty()) {
        result.error = "the map's tree is broken: " + check.error;
        return result;
    }
    openspace::Settings carving;
    carving.maxPolygonPoints = kNewerVertexLimit;
    openspace::OpenSpace space = openspace::carveOpenSpace(tree, carving);
    if (!space.error.empty()) {
        result.error = "the open space cannot be carved: " + space.error;
        return result;
    }
    NewerMapCounts& counts = result.counts;
    counts.carve = space.counts;
    const std::vector<NewerTexture> textures = newerTextures(map, settings);

    // TEMPORARY: the world's faces as the pieces see them (to come from the whole-map stages).
    const MapModel& world = map.models[0];
    std::vector<Texturing> faces;
    std::vector<std::vector<openspace::FacePolygon>> byPlane(tree.planes.size());
    std::vector<openspace::FacePolygon> loose;
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        const FaceCorners corners(map, face);
        std::vector<Point3d> pts;
        openspace::FacePolygon fp;
        for (int c = 0; c < corners.size(); ++c) {
            const Vector3& v = map.vertices[corners[c]];
            pts.push_back({v.x, v.y, v.z});
            fp.points.push_back({v.x, v.y, v.z});
        }
        const Vec3 nn = areaNormal(fp.points);
        const double length = std::sqrt(dot(nn, nn));
        if (!(length > 0)) continue;
        fp.normal = (-1.0 / length) * nn;
        Vec3 centre;
        for (const Vec3& p : fp.points) centre = centre + (1.0 / double(fp.points.size())) * p;
        fp.dist = dot(fp.normal, centre);
        fp.key = std::int64_t(faces.size());
        faces.push_back(texturingOf(map, textures, map.texInfos[face.texInfo], pts.data(), int(pts.size())));
        const std::uint32_t plane = static_cast<std::uint32_t>(face.plane);
        bool onIt = plane < tree.planes.size();
        if (onIt) {
            const openspace::Plane& pl = tree.planes[plane];
            const Vec3 pn{pl.normal[0], pl.normal[1], pl.normal[2]};
            onIt = std::fabs(std::fabs(dot(pn, fp.normal)) - 1) < 0.01;
            for (const Vec3& p : fp.points)
                if (!(std::fabs(dot(pn, p) - pl.dist) < 0.1)) onIt = false;
        }
        (onIt ? byPlane[plane] : loose).push_back(std::move(fp));
    }

    NewerWriter w(out, settings);
    NameSet names;
    w.line(0, "Begin Map");
    w.line(1, "Begin Level");

    // The box the open space is carved from, in the file's frame, each side counter-clockwise
    // seen from outside.
    {
        const std::string actor = names.unique("Box");
        w.beginBrush("Brush", actor, false);
        w.beginModel(actor);
        Vec3 lo{tree.mins[0] - kNewerBoxMargin, tree.mins[1] - kNewerBoxMargin, tree.mins[2] - kNewerBoxMargin};
        Vec3 hi{tree.maxs[0] + kNewerBoxMargin, tree.maxs[1] + kNewerBoxMargin, tree.maxs[2] + kNewerBoxMargin};
        const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
        for (const auto& side : sides) w.polygon({c[side[0]], c[side[1]], c[side[2]], c[side[3]]}, nullptr);
        w.endModel(actor);
        w.line(2, "End Actor");
    }

    // The open space.
    openspace::PieceSettings pieceSettings;
    pieceSettings.maxPoints = kNewerVertexLimit;
    int brushNumber = 1;
    std::vector<const openspace::Brush*> liquids;
    for (const openspace::Brush& brush : space.brushes) {
        const std::string actor = names.next("Brush_", brushNumber);
        w.beginBrush("Brush", actor, true);
        w.beginModel(actor);
        for (const openspace::BrushPolygon& polygon : brush.polygons) {
            const std::span<const openspace::FacePolygon> onPlane =
                polygon.on.plane >= 0 && std::size_t(polygon.on.plane) < byPlane.size()
                    ? std::span<const openspace::FacePolygon>(byPlane[std::size_t(polygon.on.plane)])
                    : std::span<const openspace::FacePolygon>();
            std::vector<openspace::FacePolygon> candidates(onPlane.begin(), onPlane.end());
            candidates.insert(candidates.end(), loose.begin(), loose.end());
            const std::vector<openspace::TexturePiece> pieces = openspace::texturePieces(polygon, candidates, pieceSettings);
            for (const openspace::TexturePiece& piece : pieces) {
                const Texturing* t =
                    piece.face >= 0 ? &faces[std::size_t(candidates[std::size_t(piece.face)].key)] : nullptr;
                if (!w.polygon(piece.points, t)) {
                    ++counts.polygonsLeftOut;
                    continue;
                }
                ++counts.polygons;
                counts.textured += t && t->based;
            }
        }
        w.endModel(actor);
        w.line(2, "End Actor");
        ++counts.brushes;
        if (brush.contents == openspace::kWater || brush.contents == openspace::kSlime ||
            brush.contents == openspace::kLava)
            liquids.push_back(&brush);
    }

    // Brush entities as additive brushes at rest; the rest of the entities after them.
    std::vector<bool> written(std::size_t(map.modelCount), false);
    std::vector<std::size_t> starts;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityList::Entity entity = entities[e];
        const std::string_view classname = entity.find("classname").value_or("");
        if (classname == "worldspawn") continue;
        const std::optional<std::string_view> modelKey = entity.find("model");
        std::int64_t model = -1;
        if (modelKey && modelKey->size() >= 2 && modelKey->size() <= 10 && (*modelKey)[0] == '*' &&
            (*modelKey)[1] != '0' && modelKey->find_first_not_of("0123456789", 1) == std::string_view::npos)
            model = std::atoll(std::string(modelKey->substr(1)).c_str());
        if (model > 0 && model < map.modelCount && classname.substr(0, 8) != "trigger_" && !written[std::size_t(model)]) {
            written[std::size_t(model)] = true;
            const std::string actor = names.unique(
                sanitisedName(entity.find("targetname").value_or(classname), "Entity"));
            w.beginBrush("Brush", actor, false);
            const MapModel& m = map.models[model];
            if (m.origin.x != 0 || m.origin.y != 0 || m.origin.z != 0) w.location(3, {m.origin.x, m.origin.y, m.origin.z});
            w.beginModel(actor);
            std::vector<Vec3> points;
            std::vector<Point3d> stored;
            for (std::int32_t f = m.firstFace; f < m.firstFace + m.numFaces; ++f) {
                const MapFace& face = map.faces[f];
                const FaceCorners corners(map, face);
                points.clear();
                stored.clear();
                // Stored clockwise seen from outside the model: turned round to face out.
                for (int c = corners.size(); c-- > 0;) {
                    const Vector3& v = map.vertices[corners[c]];
                    points.push_back({v.x, v.y, v.z});
                }
                for (int c = 0; c < corners.size(); ++c) {
                    const Vector3& v = map.vertices[corners[c]];
                    stored.push_back({v.x, v.y, v.z});
                }
                const Texturing t = texturingOf(map, textures, map.texInfos[face.texInfo], stored.data(), int(stored.size()));
                if (!w.polygon(points, &t)) ++counts.polygonsLeftOut;
            }
            w.endModel(actor);
            w.line(2, "End Actor");
            ++counts.additive;
            continue;
        }
        if (classname == "info_player_start" || classname == "info_player_deathmatch" || classname == "info_player_coop") {
            starts.push_back(e);
            continue;
        }
        ++counts.leftOut;
    }

    // Liquids as volumes of their brushes' shape.
    int waterNumber = 1, slimeNumber = 1, lavaNumber = 1;
    for (const openspace::Brush* brush : liquids) {
        const bool water = brush->contents == openspace::kWater, slime = brush->contents == openspace::kSlime;
        const std::string actor = water   ? names.next("WaterVolume_", waterNumber)
                                  : slime ? names.next("SlimeVolume_", slimeNumber)
                                          : names.next("LavaVolume_", lavaNumber);
        w.beginBrush(water ? "PhysicsVolume" : "PainCausingVolume", actor, false);
        w.line(3, "bWaterVolume=True");
        if (!water) {
            w.line(3, "bPainCausing=True");
            w.line(3, slime ? "DamagePerSec=4.000000" : "DamagePerSec=50.000000");
        }
        w.beginModel(actor);
        for (const openspace::BrushPolygon& polygon : brush->polygons)
            if (!w.polygon(polygon.points, nullptr)) ++counts.polygonsLeftOut;
        w.endModel(actor);
        w.line(2, "End Actor");
        ++counts.volumes;
    }

    int startNumber = 1;
    const bool mirrored = settings.mirror < 0;
    for (const std::size_t e : starts) {
        const EntityList::Entity entity = entities[e];
        double origin[3] = {0, 0, 0};
        if (const auto o = entity.find("origin")) readNumbers(*o, origin, 3);
        double angle = 0;
        if (const auto a = entity.find("angle")) {
            readNumbers(*a, &angle, 1);
        } else if (const auto as = entity.find("angles")) {
            double pyr[3] = {0, 0, 0};
            if (readNumbers(*as, pyr, 3) >= 2) angle = pyr[1];
        }
        w.line(2, "Begin Actor Class=" + w.className("PlayerStart") + " Name=" + names.next("PlayerStart_", startNumber));
        w.location(3, {origin[0], origin[1], origin[2]});
        char rotation[96];
        std::snprintf(rotation, sizeof rotation, "Rotation=(Pitch=0.000000,Yaw=%.6f,Roll=0.000000)", newerYaw(angle, mirrored));
        w.line(3, rotation);
        w.line(2, "End Actor");
        ++counts.playerStarts;
    }
    w.line(1, "End Level");
    w.line(0, "End Map");
    return result;
}
