// The newer editors' lights (newer_map.h): Quake's lights (entity_roles.h) as point and spot
// lights, and the sun and sky light of a map with sky.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "engine/wholemap/entity_roles.h"
#include "engine/wholemap/newer_map.h"

namespace {

using playable::LightRgb;

std::string classPath(const MapScene& scene, const char* name) { return editorClass(scene.settings.frame.editor, name); }

// The direction as written (the mirror on X) as the editor's Pitch and Yaw in degrees, yaw in
// [0, 360); straight up or down has yaw 0.
struct Aim {
    double pitch, yaw;
};
Aim aimOf(Vec3 d, const MapText& text) {
    const double x = text.mirror() * d.x, y = d.y, z = d.z;
    const double flat = std::hypot(x, y);
    Aim a{std::atan2(z, flat) * 180 / std::numbers::pi, flat > 0 ? std::atan2(y, x) * 180 / std::numbers::pi : 0.0};
    if (a.yaw < 0) a.yaw += 360;
    if (a.yaw >= 360) a.yaw = 0;
    a.pitch += 0.0, a.yaw += 0.0;  // no "-0.000000"
    return a;
}

// The editor reads each number as a float: a huge light's figures stay within one.
double asFloat(double v) { return std::clamp(v, -double(FLT_MAX), double(FLT_MAX)); }

std::string colourLine(const LightRgb& c) {
    const auto byte = [](double v) { return std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return " LightColor=(B=" + byte(c[2]) + ",G=" + byte(c[1]) + ",R=" + byte(c[0]) + ",A=255)";
}

void rotationLine(MapText& text, const char* name, const Aim& aim) {
    char line[128];
    std::snprintf(line, sizeof line, " %s=(Pitch=%.6f,Yaw=%.6f,Roll=0.000000)", name, aim.pitch, aim.yaw);
    text.line(line);
}

// A light actor and its one component, declared and then given its properties under the name
// the engine gives it, so that the import sets the actor's own component; `properties` writes
// the component's lines but its place and rotation.
template <class Properties>
void writeLightActor(MapText& text, const MapScene& scene, const char* cls, const std::string& name, const char* componentClass,
                     const char* component, Vec3 at, const Aim* aim, const Properties& properties) {
    text.line("Begin Actor Class=" + classPath(scene, cls) + " Name=" + name);
    text.line(" Begin Object Class=" + classPath(scene, componentClass) + " Name=\"" + component + "\"");
    text.line(" End Object");
    text.line(" Begin Object Name=\"" + std::string(component) + "\"");
    properties();
    text.line(" Mobility=Movable");
    text.vector("RelativeLocation", at);
    if (aim) rotationLine(text, "RelativeRotation", *aim);
    text.line(" End Object");
    text.line(std::string(" LightComponent=") + component);
    text.line(std::string(" RootComponent=") + component);
    text.location(at);
    if (aim) rotationLine(text, "Rotation", *aim);
    text.line("End Actor");
}

}  // namespace

void writeNewerLights(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    const double k = text.scale(), intensity = kNewerLightPerUnit * scene.settings.lightScale;
    for (std::size_t e = 0; e < scene.entities.size(); ++e) {
        if (text.claimed[e] || scene.roles[e].role != playable::Role::light) continue;
        text.claimed[e] = true;
        const playable::QuakeLight l = playable::quakeLight(scene.entities, scene.roles.targets, e);
        const Aim aim = aimOf(l.direction, text);
        const auto properties = [&] {
            text.number("Intensity", asFloat(intensity * l.light));
            text.number("AttenuationRadius", asFloat(k * l.reach()));
            text.line(" bUseInverseSquaredFalloff=False");
            text.line(" LightFalloffExponent=2.000000");
            text.line(colourLine(playable::lightRgb(l)));
            if (l.spot) {
                // The editor's cone angles are half the full cone, at most 80 degrees.
                const double outer = std::min(l.cone / 2, kNewerLargestCone);
                text.number("InnerConeAngle", l.softCone > 0 ? std::min(l.softCone / 2, outer) : outer);
                text.number("OuterConeAngle", outer);
            }
        };
        if (l.spot)
            writeLightActor(text, scene, "SpotLight", text.names.next("SpotLight_"), "SpotLightComponent", "LightComponent0",
                            l.origin, &aim, properties);
        else
            writeLightActor(text, scene, "PointLight", text.names.next("PointLight_"), "PointLightComponent",
                            "LightComponent0", l.origin, nullptr, properties);
        ++counts.lights;
        counts.spotLights += l.spot;
        counts.playable.styledLights += l.style != 0;
    }
}

void writeNewerSky(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    bool sky = false;
    for (const WorldFace& f : scene.faces.faces) sky = sky || f.sky;
    if (!sky) return;
    playable::QuakeSun sun;
    for (std::size_t e = 0; e < scene.entities.size(); ++e)
        if (scene.roles[e].role == playable::Role::world) {
            sun = playable::quakeSun(scene.entities[e]);
            break;
        }
    const MapModel& world = scene.map.models[0];
    // Above the middle of the world: where a user looks for them.
    const Vec3 at{(world.mins.x + world.maxs.x) / 2, (world.mins.y + world.maxs.y) / 2, world.maxs.z};
    const Aim aim = aimOf(sun.direction, text);
    const double lux = std::numbers::pi * (sun.light > 0 ? sun.light : kQuakeTexelLight) / kQuakeTexelLight;
    writeLightActor(text, scene, "DirectionalLight", text.names.unique("Sun"), "DirectionalLightComponent",
                    "LightComponent0", at, &aim, [&] {
                        text.number("Intensity", asFloat(lux * scene.settings.lightScale));
                        text.line(colourLine(sun.colour));
                        text.line(" bAtmosphereSunLight=True");
                    });
    // The sky light captures the sky the atmosphere draws, as the sun lights it.
    writeLightActor(text, scene, "SkyLight", text.names.unique("SkyLight"), "SkyLightComponent", "SkyLightComponent0", at,
                    nullptr, [&] {
                        text.number("Intensity", asFloat(scene.settings.lightScale));
                        text.line(" bRealTimeCapture=True");
                    });
    text.line("Begin Actor Class=" + classPath(scene, "SkyAtmosphere") + " Name=" + text.names.unique("SkyAtmosphere"));
    text.line("End Actor");
    counts.sunKeyed = sun.keyed;
    counts.skyLights = true;
}
