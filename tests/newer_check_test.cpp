// The map check by the newer editors' rules (engine/editor/t3d_map_check.h): which editor a file
// is for, BrushType, polygons that crash the editor, materials by object path.
#include <gtest/gtest.h>

#include <string>

#include "engine/editor/t3d_map_check.h"

namespace {

// A cube of side 2 at the origin, its polygons facing out, with `first` in front of the first
// polygon's vertices (a Texture=, or nothing).
std::string cube(const std::string& first = "", const std::string& oneVertexTwice = "", bool inward = false) {
    const char* sides[6][4] = {{"-1,-1,-1", "-1,-1,1", "-1,1,1", "-1,1,-1"}, {"1,-1,-1", "1,1,-1", "1,1,1", "1,-1,1"},
                               {"-1,-1,-1", "1,-1,-1", "1,-1,1", "-1,-1,1"}, {"-1,1,-1", "-1,1,1", "1,1,1", "1,1,-1"},
                               {"-1,-1,-1", "-1,1,-1", "1,1,-1", "1,-1,-1"}, {"-1,-1,1", "1,-1,1", "1,1,1", "-1,1,1"}};
    std::string s = "Begin PolyList\r\n";
    for (int i = 0; i < 6; ++i) {
        s += "Begin Polygon" + (i == 0 ? first : std::string()) + "\r\n";
        for (int k = 0; k < 4; ++k) s += std::string("Vertex ") + sides[i][inward ? 3 - k : k] + "\r\n";
        s += "End Polygon\r\n";
    }
    if (!oneVertexTwice.empty()) s += "Begin Polygon\r\n" + oneVertexTwice + "End Polygon\r\n";
    return s + "End PolyList\r\n";
}

std::string actor(const std::string& cls, const std::string& lines, const std::string& polyList) {
    return "Begin Actor Class=" + cls + " Name=A\r\n" + lines + "Begin Brush Name=M\r\n" + polyList +
           "End Brush\r\nEnd Actor\r\n";
}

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
        EXPECT_EQ(mapEditorOf(c.text), c.editor) << c.text;
        EXPECT_EQ(readT3dMapAsEditor(c.text).editor, c.editor);
    }
    EXPECT_STREQ(editorTraits(EditorGeneration::ue5).name, "UE5");
}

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
    EXPECT_EQ(old.subtractive, 1);
    EXPECT_EQ(old.polygons.polygonsCrashing, 0);
    EXPECT_EQ(old.polygons.polygonsDiscarded, 1);
    const T3dMapReport near = readT3dMapAsEditor(
        map(actor("Brush", add, cube("", "Vertex 0,0,0\r\nVertex 0.001,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\n"))));
    EXPECT_EQ(near.polygons.verticesWelded, 0);
    EXPECT_EQ(near.polygons.polygonsDiscarded, 0);
}

TEST(NewerMapCheck, FindingsNameTheBrushAndTheLine) {
    const std::string text = map(actor("/Script/Engine.Brush", "", cube(" Texture=wall")));
    const T3dMapReport r = readT3dMapAsEditor(text);
    ASSERT_EQ(r.brushFindings.size(), 2u);
    EXPECT_EQ(r.brushFindings[0].line, 3);  // Begin Actor
    EXPECT_EQ(r.brushFindings[0].message,
              "brush A has no BrushType (Brush_Add or Brush_Subtract); the newer editors destroy it on import");
    EXPECT_EQ(r.brushFindings[1].line, 6);  // the first Begin Polygon
    EXPECT_EQ(r.brushFindings[1].message, "Texture=wall is not an object path (/Game/.../M_Name.M_Name); the newer "
                                          "editors find no material by it and leave the default");
}

}  // namespace
