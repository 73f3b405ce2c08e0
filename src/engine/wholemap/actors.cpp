#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/map_stages.h"

namespace {

// Up to `n` numbers of a value such as "128 -64 24"; the count read.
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


// The Yaw of an entity's `angle` (degrees) as the map is written.
std::int32_t editorYaw(double angle, bool mirrored) {
    double units = std::fmod(angle, 360.0) * 65536.0 / 360.0;
    if (mirrored) units = 32768.0 - units;
    long long yaw = std::llround(units) % 65536;
    if (yaw < 0) yaw += 65536;
    return std::int32_t(yaw);
}

long long clampByte(double v) { return std::llround(std::clamp(v, 0.0, 255.0)); }

// A light's `_color` as the editor's hue and saturation, 0..255 each.
struct LightColour {
    long long hue = 0, saturation = 255;  // no colour: white
};
LightColour lightColour(double r, double g, double b) {
    double rgb[3] = {r, g, b};
    if (std::max({rgb[0], rgb[1], rgb[2]}) > 1)
        for (double& v : rgb) v /= 255;
    for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
    const double hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
    const double d = hi - lo;
    double h = 0;
    if (d > 0) {
        if (hi == rgb[0]) h = std::fmod((rgb[1] - rgb[2]) / d + 6, 6);
        else if (hi == rgb[1]) h = (rgb[2] - rgb[0]) / d + 2;
        else h = (rgb[0] - rgb[1]) / d + 4;
    }
    const double s = hi > 0 ? d / hi : 0;
    return {clampByte(h * 60 * 255 / 360), clampByte((1 - s) * 255)};
}

void writePlayerStart(MapText& text, const EntityList::Entity& entity) {
    text.line("Begin Actor Class=PlayerStart Name=" + text.names.next("PlayerStart", 0));
    text.location(entityOrigin(entity));
    text.line(" Rotation=(Yaw=" + std::to_string(editorYaw(entityAngle(entity), text.mirrored())) + ")");
    text.line("End Actor");
}

void writeLight(MapText& text, const EntityList::Entity& entity, double scale) {
    double light = 300, wait = 1;
    if (const auto l = entity.find("light")) readNumbers(*l, &light, 1);
    if (const auto wt = entity.find("wait")) readNumbers(*wt, &wait, 1);
    if (!(wait > 0)) wait = 1;
    LightColour colour;
    double rgb[3];
    if (const auto c = entity.find("_color"); c && readNumbers(*c, rgb, 3) == 3) colour = lightColour(rgb[0], rgb[1], rgb[2]);
    text.line("Begin Actor Class=Light Name=" + text.names.next("Light", 0));
    text.location(entityOrigin(entity));
    text.property("LightBrightness", clampByte(light * 255 / 300));
    text.property("LightRadius", clampByte(scale * std::fabs(light) / wait / 25 - 1));
    text.property("LightHue", colour.hue);
    text.property("LightSaturation", colour.saturation);
    text.line("End Actor");
}

}  // namespace

std::string actorName(std::string_view text, const char* fallback) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (name.empty()) return fallback;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) name = std::string(fallback) + "_" + name;
    return name;
}

Vec3 entityOrigin(const EntityList::Entity& entity) {
    double origin[3] = {0, 0, 0};
    if (const auto o = entity.find("origin")) readNumbers(*o, origin, 3);
    return {origin[0], origin[1], origin[2]};
}

double entityAngle(const EntityList::Entity& entity) {
    double angle = 0;
    if (const auto a = entity.find("angle")) {
        readNumbers(*a, &angle, 1);
    } else if (const auto as = entity.find("angles")) {
        double pyr[3] = {0, 0, 0};
        if (readNumbers(*as, pyr, 3) >= 2) angle = pyr[1];
    }
    return angle;
}

// Brush entities other than triggers, each model once, as convert writes their models.
void writeMovers(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    ExportSettings settings = kitExportSettings();
    settings.scale = scene.settings.scale;
    settings.mirror = scene.settings.mirror;
    // A model's faces in stored order face out of it once mirrored, as convert writes them;
    // without the mirror they are written the other way round, so that they still face out.
    settings.insideOut = !text.mirrored();
    settings.textures = &scene.textures;
    PolyListWriter<MapRecords> writer(scene.map, settings);
    std::vector<bool> written(std::size_t(std::max(scene.map.modelCount, 0)), false);
    for (std::size_t e = 0; e < scene.entities.size(); ++e) {
        if (text.claimed[e]) continue;
        const EntityList::Entity entity = scene.entities[e];
        const std::string_view classname = entity.find("classname").value_or("");
        const std::int32_t model = brushModelNumber(entity.find("model").value_or(""), scene.map.modelCount);
        if (model <= 0 || classname.substr(0, 8) == "trigger_" || written[std::size_t(model)]) continue;
        written[std::size_t(model)] = true;
        text.claimed[e] = true;
        const std::string actor = text.names.unique(actorName(entity.find("targetname").value_or(""), "Mover"));
        const std::string brushModel = text.names.next("Model");
        text.line("Begin Actor Class=Mover Name=" + actor);
        text.line(" CsgOper=CSG_Add");
        const MapModel& m = scene.map.models[model];
        if (m.origin.x != 0 || m.origin.y != 0 || m.origin.z != 0) text.location({m.origin.x, m.origin.y, m.origin.z});
        text.line(" Begin Brush Name=" + brushModel);
        writer.writeModel(text.stream(), model);
        text.line(" End Brush");
        text.line(" Brush=Model'MyLevel." + brushModel + "'");
        text.line("End Actor");
        ++counts.movers;
    }
}

// Player starts and lights, in entity order.
void writePointActors(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    for (std::size_t e = 0; e < scene.entities.size(); ++e) {
        if (text.claimed[e]) continue;
        const EntityList::Entity entity = scene.entities[e];
        const std::string_view classname = entity.find("classname").value_or("");
        if (classname == "info_player_start" || classname == "info_player_deathmatch" ||
            classname == "info_player_coop") {
            writePlayerStart(text, entity);
            ++counts.playerStarts;
        } else if (classname.substr(0, 5) == "light") {
            writeLight(text, entity, double(scene.settings.scale));
            ++counts.lights;
        } else {
            continue;
        }
        text.claimed[e] = true;
    }
}
