// The map check by the newer editors' rules (engine/editor/t3d_map_check.h): which editor a file
// is for, BrushType, polygons that crash the editor, materials by object path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/editor/t3d_actors.h"
#include "engine/editor/t3d_map_check.h"
#include "support/newer_lights.h"

namespace {

// A cube of side 2 at the origin, its polygons facing out, with `first` in front of the first
// polygon's vertices (a Texture=, or nothing).
std::string cube(const std::string& first = "", const std::string& oneVertexTwice = "", bool inward = false) {
    // Each row runs round its side so that the cross product of its edges points out of the cube.
    // Read backwards, as for inward, the same corners face in.
    const char* sides[6][4] = {{"-1,-1,-1", "-1,-1,1", "-1,1,1", "-1,1,-1"}, {"1,-1,-1", "1,1,-1", "1,1,1", "1,-1,1"},
                               {"-1,-1,-1", "1,-1,-1", "1,-1,1", "-1,-1,1"}, {"-1,1,-1", "-1,1,1", "1,1,1", "1,1,-1"},
                               {"-1,-1,-1", "-1,1,-1", "1,1,-1", "1,-1,-1"}, {"-1,-1,1", "1,-1,1", "1,1,1", "-1,1,1"}};
    std::string s = "Begin PolyList\r\n";
    for (int i = 0; i < 6; ++i) {
        // Only the first polygon gets the extra text, so a fault placed there is counted once and
        // not six times.
        s += "Begin Polygon" + (i == 0 ? first : std::string()) + "\r\n";
        for (int k = 0; k < 4; ++k) s += std::string("Vertex ") + sides[i][inward ? 3 - k : k] + "\r\n";
        s += "End Polygon\r\n";
    }
    // The extra polygon comes after six sound sides, so its fault is the only one in the brush.
    if (!oneVertexTwice.empty()) s += "Begin Polygon\r\n" + oneVertexTwice + "End Polygon\r\n";
    return s + "End PolyList\r\n";
}

// The name A is what the findings quote. lines go in as they are, so each must bring its own CR
// LF.
std::string actor(const std::string& cls, const std::string& lines, const std::string& polyList) {
    return "Begin Actor Class=" + cls + " Name=A\r\n" + lines + "Begin Brush Name=M\r\n" + polyList +
           "End Brush\r\nEnd Actor\r\n";
}

// Puts two lines before the first actor, which the line numbers in the findings test rely on.
std::string map(const std::string& actors) { return "Begin Map\r\nBegin Level\r\n" + actors + "End Level\r\nEnd Map\r\n"; }

TEST(NewerMapCheck, TheEditorIsKnownByClassPathsAndBrushType) {
    struct Case { std::string text; EditorGeneration editor; };
    const Case cases[] = {
        {map(actor("/Script/Engine.Brush", "BrushType=Brush_Add\r\n", cube())), EditorGeneration::ue5},
        {map(actor("Brush", "BrushType=Brush_Subtract\r\n", cube())), EditorGeneration::ue4},
        {map(actor("Brush", "CsgOper=CSG_Subtract\r\n", cube())), EditorGeneration::ue1},
        {map("Begin Actor Class=/Script/Engine.PlayerStart Name=P\r\nEnd Actor\r\n"), EditorGeneration::ue5},
        {"Begin Map\r\nEnd Map\r\n", EditorGeneration::ue1}};
    for (const Case& c : cases) {
        EXPECT_EQ(mapEditorOf(walkT3dActors(c.text)), c.editor) << c.text;
        EXPECT_EQ(readT3dMapAsEditor(c.text).editor, c.editor);
    }
    EXPECT_STREQ(editorTraits(EditorGeneration::ue5).name, "UE5");
}

// Each row has at most one kind of fault and states all the counts, so a fault that leaks into
// another count fails as well. Being subtractive is not a fault: that row is still clean.
TEST(NewerMapCheck, EachFaultIsCountedAndNamed) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t withoutBrushType, subtractive, notConvex, crashing, textureNotPath;
        bool clean;
    };
    const std::string add = "BrushType=Brush_Add\r\n";
    // Vertices 0,0,0 twice in a row and once more after another point: 2 once merged.
    const std::string twoPoints = "Vertex 0,0,0\r\nVertex 0,0,0\r\nVertex 1,0,0\r\n";
    const std::string inward = cube("", "", true);  // subtractive by BrushType alone, facing in
    // The row without a BrushType also holds a sound brush, so the count of 1 shows that it is
    // taken per brush.
    const Case cases[] = {
        {"sound", map(actor("/Script/Engine.Brush", add, cube(" Texture=/Game/Q/p/M_a.M_a"))), 0, 0, 0, 0, 0, true},
        {"no BrushType", map(actor("/Script/Engine.Brush", "", cube()) + actor("/Script/Engine.Brush", add, cube())), 1, 0, 0, 0, 0, false},
        {"a volume without one", map(actor("/Script/Engine.PhysicsVolume", "bWaterVolume=True\r\n", cube())), 1, 0, 0, 0, 0, false},
        {"CsgOper means nothing", map(actor("/Script/Engine.Brush", "CsgOper=CSG_Subtract\r\n" + add, cube())), 0, 0, 0, 0, 0, true},
        {"subtractive by number", map(actor("Brush", "BrushType=2\r\n", cube())), 0, 1, 0, 0, 0, true},
        {"fewer than 3 points", map(actor("/Script/Engine.Brush", add, cube("", twoPoints))), 0, 0, 0, 1, 0, false},
        {"texture by package name", map(actor("/Script/Engine.Brush", add, cube(" Texture=pkg.wall"))), 0, 0, 0, 0, 1, false},
        {"subtractive facing in", map(actor("Brush", "BrushType=Brush_Subtract\r\n", inward)), 0, 1, 1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const T3dMapReport r = readT3dMapAsEditor(c.text);
        EXPECT_EQ(r.withoutBrushType, c.withoutBrushType);
        EXPECT_EQ(r.subtractive, c.subtractive);
        EXPECT_EQ(r.notConvex, c.notConvex);
        EXPECT_EQ(r.polygons.polygonsCrashing, c.crashing);
        EXPECT_EQ(r.textureNotPath, c.textureNotPath);
        EXPECT_EQ(r.clean(), c.clean);
    }
    // The first generation merges the near points the newer editors keep apart, and only its
    // own CsgOper makes a brush subtractive.
    const std::string first = map(actor("Brush", "CsgOper=CSG_Subtract\r\n", cube("", twoPoints)));
    const T3dMapReport old = readT3dMapAsEditor(first);
    // Two points are left once the repeated one is merged; here the polygon is discarded, where
    // the newer rules count the same one as crashing.
    EXPECT_EQ(old.subtractive, 1);
    EXPECT_EQ(old.polygons.polygonsCrashing, 0);
    EXPECT_EQ(old.polygons.polygonsDiscarded, 1);
    // Two of the four vertices lie 0.001 apart. Under the newer rules they stay separate, so
    // nothing is welded and the polygon is kept.
    const T3dMapReport near = readT3dMapAsEditor(
        map(actor("Brush", add, cube("", "Vertex 0,0,0\r\nVertex 0.001,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\n"))));
    EXPECT_EQ(near.polygons.verticesWelded, 0);
    EXPECT_EQ(near.polygons.polygonsDiscarded, 0);
}

TEST(NewerMapCheck, FindingsNameTheBrushAndTheLine) {
    const std::string text = map(actor("/Script/Engine.Brush", "", cube(" Texture=wall")));
    const T3dMapReport r = readT3dMapAsEditor(text);
    // Asserted because the lines below index both findings, which come in the order of their
    // lines.
    ASSERT_EQ(r.brushFindings.size(), 2u);
    EXPECT_EQ(r.brushFindings[0].line, 3);  // Begin Actor
    EXPECT_EQ(r.brushFindings[0].message,
              "brush A has no BrushType (Brush_Add or Brush_Subtract); the newer editors destroy it on import");
    EXPECT_EQ(r.brushFindings[1].line, 6);  // the first Begin Polygon
    EXPECT_EQ(r.brushFindings[1].message, "Texture=wall is not an object path (/Game/.../M_Name.M_Name); the newer "
                                          "editors find no material by it and leave the default");
}

}  // namespace

namespace {

// Lights counted by class; a light's blocks named otherwise than the engine's LightComponent0
// (a SkyLight's SkyLightComponent0) become an extra component: each such block is named, and
// the file is not clean.
TEST(NewerMapCheck, LightsAreCountedByClassAndAMisnamedComponentIsAFault) {
    const std::string text = newerLightsMap();
    const T3dMapReport r = readT3dMapAsEditor(text);
    EXPECT_EQ(r.editor, EditorGeneration::ue5);
    EXPECT_EQ(r.lights.point, 2);
    EXPECT_EQ(r.lights.spot, 1);
    EXPECT_EQ(r.lights.directional, 1);
    EXPECT_EQ(r.lights.sky, 1);
    EXPECT_EQ(r.brushes, 1);  // the volume
    EXPECT_EQ(r.lightComponentsMisnamed, 1) << "PointLight_2's component, named at its declaration";
    EXPECT_FALSE(r.clean());
    ASSERT_EQ(r.brushFindings.size(), 1u);
    const std::size_t declared = text.find("Name=\"PointLightComponent0\"");
    const std::int64_t line = std::int64_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(declared), '\n')) + 1;
    EXPECT_EQ(r.brushFindings[0].line, line);
    EXPECT_EQ(r.brushFindings[0].message,
              "PointLight PointLight_2: its component block \"PointLightComponent0\" is not named as the engine names it "
              "(LightComponent0); the editor makes it an extra, unused component");

    // Named as the engine names them, the same lights are clean; a light's other components
    // (a sprite, declared with their own class) are no fault.
    std::string named = text;
    for (std::size_t at; (at = named.find("PointLightComponent0")) != std::string::npos;)
        named.replace(at, 20, "LightComponent0");
    const std::string sprite = "   Begin Object Class=/Script/Engine.BillboardComponent Name=\"Sprite\"\r\n   End Object\r\n";
    named.insert(named.find("   LightComponent="), sprite);
    const T3dMapReport fixed = readT3dMapAsEditor(named);
    EXPECT_EQ(fixed.lightComponentsMisnamed, 0);
    EXPECT_EQ(fixed.lights.all(), 5);
    EXPECT_TRUE(fixed.clean());
    // A sky light's block named as a point light's is as wrong; the first generation's Light
    // is none of these.
    std::string sky = named;
    sky.replace(sky.find("Name=\"SkyLightComponent0\""), 25, "Name=\"LightComponent0\"");
    EXPECT_EQ(readT3dMapAsEditor(sky).lightComponentsMisnamed, 1);
    // Properties set on a component the light declares nowhere go to a new one as well.
    std::string bare = named;
    bare.insert(bare.find("   LightComponent="), "   Begin Object Name=\"LightComp\"\r\n      Intensity=9\r\n   End Object\r\n");
    EXPECT_EQ(readT3dMapAsEditor(bare).lightComponentsMisnamed, 1);
    const T3dMapReport first = readT3dMapAsEditor(
        "Begin Map\r\nBegin Actor Class=Light Name=Light0\r\n Location=(X=1,Y=2,Z=3)\r\nEnd Actor\r\nEnd Map\r\n");
    EXPECT_EQ(first.lights.all(), 0);
}

// The walk both the check and the plan read: blocks, whose lines they hold, PolyLists to their
// end (or the file's), and nothing inside a PolyList taken for an actor's line.
TEST(T3dActorWalk, ActorsBlocksPropertiesAndPolyLists) {
    const std::string text =
        "Begin Map\r\n"
        "Location=(X=9)\r\n"  // outside any actor
        "Begin Actor Class=/Script/Engine.PointLight Name=L\r\n"
        "   Begin Object Class=/Script/Engine.PointLightComponent Name=\"LightComponent0\"\r\n"
        "   End Object\r\n"
        "   Begin Object Name=\"LightComponent0\"\r\n"
        "      RelativeLocation=(X=1,Y=2,Z=3)\r\n"
        "   End Object\r\n"
        "   RootComponent=LightComponent0\r\n"
        "End Actor\r\n"
        "Begin Actor Class=Brush Name=B\n"
        " CsgOper=CSG_Subtract\n"
        "Begin PolyList\n"
        "Begin Actor Class=Light Name=Inside\n"
        "End PolyList\n"
        " PolyFlags=8\n"
        "End Actor\n"
        "Begin Actor Class=Brush Name=Open\r"
        "Begin PolyList\r"
        "Begin Polygon\r";
    const T3dActorText walked = walkT3dActors(text);
    ASSERT_EQ(walked.actors.size(), 3u);
    const T3dActor& light = walked.actors[0];
    EXPECT_EQ(light.className, "PointLight");
    EXPECT_EQ(light.cls, "/Script/Engine.PointLight");
    EXPECT_EQ(light.name, "L");
    ASSERT_EQ(light.objects.size(), 2u);
    EXPECT_EQ(light.objects[0].cls, "/Script/Engine.PointLightComponent");
    EXPECT_EQ(light.objectNamed("LightComponent0"), 0) << "the declaration, not the properties block";
    EXPECT_EQ(light.property("RelativeLocation"), std::nullopt) << "a block's line is not the actor's own";
    EXPECT_EQ(light.property("RelativeLocation", 1), "(X=1,Y=2,Z=3)");
    EXPECT_EQ(light.property("rootcomponent"), "LightComponent0");
    const T3dActor& brush = walked.actors[1];
    EXPECT_EQ(brush.className, "Brush");
    ASSERT_EQ(brush.polyLists.size(), 1u);
    EXPECT_EQ(brush.polyLists[0], (std::pair<std::size_t, std::size_t>{12, 14}));
    EXPECT_EQ(brush.property("PolyFlags"), "8") << "read after its PolyList";
    const T3dActor& open = walked.actors[2];
    ASSERT_EQ(open.polyLists.size(), 1u);
    EXPECT_EQ(open.polyLists[0].second, walked.lines.size() - 1) << "an open PolyList runs to the end";
    EXPECT_TRUE(polyListPolygons(walked, open.polyLists[0], 0).empty()) << "a polygon without points is not kept";
}

}  // namespace
