// The first generation's brush envelope and polygons, as whole text: the mirror turns both the
// X axis and the winding round, flags and Location appear only when they say something.
#include <gtest/gtest.h>

#include <string>

#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/brush_writer.h"

namespace {

// Y and Z are scaled by k, and X by k times mirror. With k 2 and mirror -1, the point (1,0,2)
// comes out as (-2,0,4). The other fields keep their defaults.
OutputFrame frameOf(float k, float mirror) {
    OutputFrame frame;
    frame.k = k;
    frame.mirror = mirror;
    return frame;
}

// One point on each axis, so that each vertex line shows which corner it came from and a reversed
// order can be seen in the text.
const Vec3 kTriangle[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

TEST(BrushWriter, WritesTheEnvelopeAndMirrorsPointsAndWinding) {
    struct Case { float mirror; const char* text; };
    // The two texts differ only in the sign of X and in the vertex order. Under -1 an X of zero
    // turns into negative zero, and its sign is printed: hence -00000.000000 beside +00000.000000
    // for Y.
    const Case cases[] = {
        {-1.0f,
         "Begin Actor Class=Mover Name=Mover0\r\n"
         " CsgOper=CSG_Add\r\n"
         " PolyFlags=9\r\n"
         " Location=(X=-2.000000,Y=0.000000,Z=4.000000)\r\n"
         " Tag=door\r\n"
         " Begin Brush Name=Model1\r\n"
         "Begin PolyList\r\n"
         "  Begin Polygon\r\n"
         "    Vertex   -00000.000000,+00000.000000,+00002.000000\r\n"
         "    Vertex   -00000.000000,+00002.000000,+00000.000000\r\n"
         "    Vertex   -00002.000000,+00000.000000,+00000.000000\r\n"
         "  End Polygon\r\n"
         "End PolyList\r\n"
         " End Brush\r\n"
         " Brush=Model'MyLevel.Model1'\r\n"
         "End Actor\r\n"},
        {1.0f,
         "Begin Actor Class=Mover Name=Mover0\r\n"
         " CsgOper=CSG_Add\r\n"
         " PolyFlags=9\r\n"
         " Location=(X=2.000000,Y=0.000000,Z=4.000000)\r\n"
         " Tag=door\r\n"
         " Begin Brush Name=Model1\r\n"
         "Begin PolyList\r\n"
         "  Begin Polygon\r\n"
         "    Vertex   +00002.000000,+00000.000000,+00000.000000\r\n"
         "    Vertex   +00000.000000,+00002.000000,+00000.000000\r\n"
         "    Vertex   +00000.000000,+00000.000000,+00002.000000\r\n"
         "  End Polygon\r\n"
         "End PolyList\r\n"
         " End Brush\r\n"
         " Brush=Model'MyLevel.Model1'\r\n"
         "End Actor\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        // Stream, text and writer are new for each case, so the output holds one actor and the
        // model number starts at 1 again.
        T3dStream out;
        MapText text(out, frameOf(2, c.mirror), 0);
        BrushWriter brush(text);
        brush.begin("Mover", "Mover0", Csg::add, 9, {1, 0, 2});
        // Written through the same MapText as the brush's own lines, so the place of this call,
        // after begin() and before beginModel(), puts the tag between Location and Begin Brush.
        text.line(" Tag=door");
        brush.beginModel();
        // Under -1 the corners go out last to first: (1,0,0), given first, is the last line, as
        // -2,0,0.
        brush.polygon(kTriangle);
        brush.endModel();
        brush.end();
        EXPECT_EQ(std::string(out.text()), c.text);
    }
}

TEST(BrushWriter, LeavesOutFlagsAndLocationOfNoneAndNamesModelsInTurn) {
    T3dStream out;
    // Scale 1 and mirror +1 leave coordinates and order as given, so the vertex lines repeat
    // kTriangle.
    MapText text(out, frameOf(1, 1), 0);
    BrushWriter brush(text);
    // No flags and no position are passed, and neither a PolyFlags nor a Location line is
    // expected.
    brush.begin("Brush", "Brush1", Csg::subtract);
    brush.beginModel();
    PolygonLook sky;
    sky.texture = "Sky4";
    // Expected as Flags=128 on the polygon line; the polygons given no look carry neither Texture
    // nor Flags.
    sky.fakeBackdrop = true;
    brush.polygon(kTriangle, sky);
    brush.endModel();
    brush.end();
    brush.begin("Brush", "Brush0", Csg::active);
    // A name given here appears in both Begin Brush and the closing Brush= reference, and uses up
    // no number: the next unnamed model is Model2, not Model3.
    brush.beginModel("Brush");
    brush.polygonAsWritten(kTriangle);
    brush.endModel();
    brush.end();
    brush.begin("Brush", "Brush2", Csg::add);
    // A model without polygons still gets its Begin PolyList and End PolyList pair.
    brush.beginModel();
    brush.endModel();
    brush.end();
    EXPECT_EQ(std::string(out.text()),
              "Begin Actor Class=Brush Name=Brush1\r\n"
              " CsgOper=CSG_Subtract\r\n"
              " Begin Brush Name=Model1\r\n"
              "Begin PolyList\r\n"
              "  Begin Polygon Texture=Sky4 Flags=128\r\n"
              "    Vertex   +00001.000000,+00000.000000,+00000.000000\r\n"
              "    Vertex   +00000.000000,+00001.000000,+00000.000000\r\n"
              "    Vertex   +00000.000000,+00000.000000,+00001.000000\r\n"
              "  End Polygon\r\n"
              "End PolyList\r\n"
              " End Brush\r\n"
              " Brush=Model'MyLevel.Model1'\r\n"
              "End Actor\r\n"
              "Begin Actor Class=Brush Name=Brush0\r\n"
              " CsgOper=CSG_Active\r\n"
              " Begin Brush Name=Brush\r\n"
              "Begin PolyList\r\n"
              "  Begin Polygon\r\n"
              "    Vertex   +00001.000000,+00000.000000,+00000.000000\r\n"
              "    Vertex   +00000.000000,+00001.000000,+00000.000000\r\n"
              "    Vertex   +00000.000000,+00000.000000,+00001.000000\r\n"
              "  End Polygon\r\n"
              "End PolyList\r\n"
              " End Brush\r\n"
              " Brush=Model'MyLevel.Brush'\r\n"
              "End Actor\r\n"
              "Begin Actor Class=Brush Name=Brush2\r\n"
              " CsgOper=CSG_Add\r\n"
              " Begin Brush Name=Model2\r\n"
              "Begin PolyList\r\n"
              "End PolyList\r\n"
              " End Brush\r\n"
              " Brush=Model'MyLevel.Model2'\r\n"
              "End Actor\r\n");
}
