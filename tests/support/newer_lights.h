// A small map file for the newer editors with the lights they know, written by hand as the
// editor pastes an actor: a component block declared with its class, then a block of the same
// Name with its properties, then the actor's reference to it. One point light's blocks are
// named otherwise than the engine names its light component; a water volume beside them.
#pragma once

#include <string>

// One light: `cls` PointLight, SpotLight, DirectionalLight or SkyLight; `component` the name
// its blocks carry; placed by the component's RelativeLocation.
inline std::string newerLight(const std::string& cls, const std::string& name, const std::string& component,
                              const std::string& at) {
    const std::string componentClass = cls == "SkyLight" ? "SkyLightComponent" : cls + "Component";
    return "Begin Actor Class=/Script/Engine." + cls + " Name=" + name + "\r\n" +
           "   Begin Object Class=/Script/Engine." + componentClass + " Name=\"" + component + "\"\r\n" +
           "   End Object\r\n"
           "   Begin Object Name=\"" + component + "\"\r\n"
           "      Intensity=1500.000000\r\n"
           "      AttenuationRadius=960.000000\r\n"
           "      bUseInverseSquaredFalloff=False\r\n"
           "      LightFalloffExponent=2.000000\r\n"
           "      LightColor=(B=128,G=200,R=255,A=255)\r\n"
           "      Mobility=Movable\r\n"
           "      RelativeLocation=" + at + "\r\n"
           "   End Object\r\n"
           "   LightComponent=" + component + "\r\n"
           "   RootComponent=" + component + "\r\n"
           "End Actor\r\n";
}

// A box from (x0, y0, z0) to (x1, y1, z1), its polygons facing out, as a volume's PolyList.
inline std::string newerBox(double x0, double y0, double z0, double x1, double y1, double z1) {
    const auto p = [](double x, double y, double z) {
        return "      Vertex " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "\r\n";
    };
    const std::string sides[6] = {
        p(x0, y0, z0) + p(x0, y0, z1) + p(x0, y1, z1) + p(x0, y1, z0), p(x1, y0, z0) + p(x1, y1, z0) + p(x1, y1, z1) + p(x1, y0, z1),
        p(x0, y0, z0) + p(x1, y0, z0) + p(x1, y0, z1) + p(x0, y0, z1), p(x0, y1, z0) + p(x0, y1, z1) + p(x1, y1, z1) + p(x1, y1, z0),
        p(x0, y0, z0) + p(x0, y1, z0) + p(x1, y1, z0) + p(x1, y0, z0), p(x0, y0, z1) + p(x1, y0, z1) + p(x1, y1, z1) + p(x0, y1, z1)};
    std::string s = "   Begin PolyList\r\n";
    for (const std::string& side : sides) s += "    Begin Polygon\r\n" + side + "    End Polygon\r\n";
    return s + "   End PolyList\r\n";
}

inline std::string newerLightsMap() {
    return "Begin Map\r\nBegin Level\r\n" +
           newerLight("PointLight", "PointLight_1", "LightComponent0", "(X=100.000000,Y=200.000000,Z=50.000000)") +
           newerLight("PointLight", "PointLight_2", "PointLightComponent0", "(X=300.000000,Y=200.000000,Z=50.000000)") +
           newerLight("SpotLight", "SpotLight_1", "LightComponent0", "(X=200.000000,Y=400.000000,Z=80.000000)") +
           newerLight("DirectionalLight", "Sun", "LightComponent0", "(X=200.000000,Y=300.000000,Z=900.000000)") +
           newerLight("SkyLight", "SkyLight_1", "SkyLightComponent0", "(X=200.000000,Y=300.000000,Z=950.000000)") +
           "Begin Actor Class=/Script/Engine.PhysicsVolume Name=WaterVolume_1\r\n"
           "   BrushType=Brush_Add\r\n"
           "   bWaterVolume=True\r\n"
           "   Begin Brush Name=Model_WaterVolume_1\r\n" +
           newerBox(0, 0, -100, 200, 100, 0) +
           "   End Brush\r\n"
           "   Brush=Model'Model_WaterVolume_1'\r\n"
           "End Actor\r\n"
           "End Level\r\nEnd Map\r\n";
}
