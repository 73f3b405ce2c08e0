// The plain parts of a level that plays, apart from the text: mover keys by Quake's rules,
// train paths that loop or break, cylinders that cover a box, light styles, editor names, and
// lights as the light compiler reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/wholemap/entity_links.h"
#include "engine/wholemap/entity_roles.h"
#include "engine/wholemap/mover_keys.h"
#include "engine/wholemap/triggers.h"

namespace {

using namespace playable;

// Puts the pairs in the second block, after a bare worldspawn, so the entity under test is
// list[1]. The pairs must end in a newline; the text ends after a closed block, so further
// entities can be appended to it, as the role tests do.
std::string entityText(const std::string& pairs) { return "{\n\"classname\" \"worldspawn\"\n}\n{\n" + pairs + "}\n"; }

// Every mover rests at key 0, where the Quake entity rests when the level starts: the game's
// script opens from key 0 to key 1 and on, and closes back down to key 0.
TEST(MoverKeys, DoorsButtonsPlatsAndSecretDoorsMoveAsTheGameMovesThem) {
    // A 64 x 8 x 112 slab at (0, 0, 0).
    const ModelBox box{{0, 0, 0}, {64, 8, 112}};
    // One row: the pairs of the entity, then what moverKeys must make of them. The keys are
    // offsets from where the model was built, with the rest position first; moveTime is the time
    // of the first segment, in seconds.
    struct Case {
        const char* name;
        Role role;
        std::string pairs;
        std::vector<Vec3> keys;
        double moveTime, stayOpen;
        const char* state;
        bool once, shot;
    };
    // The cosine of 30 degrees, with pi taken from acos(-1). It serves the row with a pitch of
    // -30, whose sine is the plain 0.5.
    const double c30 = std::cos(std::acos(-1.0) / 6);
    // The travel is the box's size along the move direction less the lip, and the time is that
    // length over the speed. A door along +X goes 64 - 8 = 56 at 100 units a second, so 0.56; a
    // button goes 64 - 4 = 60 at 40, so 1.5; a plat goes 112 - 8 = 104 at 150. A lip of 12 on a
    // side of 8 gives -4: the door moves backwards, and its time comes from the length 4, so 0.04.
    // A wait of -1 shows as once with a stay of 0.
    const Case cases[] = {
        {"door along +X, lip 8", Role::door, "\"classname\" \"func_door\"\n", {{}, {56, 0, 0}}, 0.56, 3, "BumpOpenTimed", false, false},
        {"door up with a name", Role::door, "\"classname\" \"func_door\"\n\"angle\" \"-1\"\n\"targetname\" \"d\"\n",
         {{}, {0, 0, 104}}, 1.04, 3, "TriggerOpenTimed", false, false},
        {"door down, START_OPEN, TOGGLE, never returns: rests open", Role::door,
         "\"classname\" \"func_door\"\n\"angle\" \"-2\"\n\"spawnflags\" \"33\"\n\"targetname\" \"d\"\n\"wait\" \"-1\"\n",
         {{0, 0, -104}, {}}, 1.04, 0, "TriggerToggle", true, false},
        // The game reads a lip of 0 as no lip given: the door still stops 8 short, the button 4.
        {"door with a lip of 0", Role::door, "\"classname\" \"func_door\"\n\"lip\" \"0\"\n", {{}, {56, 0, 0}}, 0.56, 3,
         "BumpOpenTimed", false, false},
        {"button with a lip of 0", Role::button, "\"classname\" \"func_button\"\n\"angle\" \"180\"\n\"lip\" \"0\"\n",
         {{}, {-60, 0, 0}}, 1.5, 1, "BumpButton", false, false},
        {"door of zero travel", Role::door, "\"classname\" \"func_door\"\n\"angle\" \"90\"\n\"lip\" \"8\"\n", {{}, {0, 0, 0}},
         0, 3, "BumpOpenTimed", false, false},
        {"door longer than its lip backwards", Role::door, "\"classname\" \"func_door\"\n\"angle\" \"90\"\n\"lip\" \"12\"\n",
         {{}, {0, -4, 0}}, 0.04, 3, "BumpOpenTimed", false, false},
        {"door sinking by the pitch of its angles", Role::door, "\"classname\" \"func_door\"\n\"angles\" \"90 0 0\"\n",
         {{}, {0, 0, -104}}, 1.04, 3, "BumpOpenTimed", false, false},
        {"door up by angles 0 -1 0", Role::door, "\"classname\" \"func_door\"\n\"angles\" \"0 -1 0\"\n",
         {{}, {0, 0, 104}}, 1.04, 3, "BumpOpenTimed", false, false},
        {"door along a pitch of -30 and a yaw of 0", Role::door, "\"classname\" \"func_door\"\n\"angles\" \"-30 0 0\"\n",
         {{}, {c30 * (64 * c30 + 56) - 8 * c30, 0, 0.5 * (64 * c30 + 56) - 4}}, (64 * c30 + 56 - 8) / 100, 3, "BumpOpenTimed",
         false, false},
        // `angle` and `angles` set one field: the later pair in the block is the one the game keeps.
        {"door set by angle, then angles", Role::door, "\"classname\" \"func_door\"\n\"angle\" \"90\"\n\"angles\" \"0 180 0\"\n",
         {{}, {-56, 0, 0}}, 0.56, 3, "BumpOpenTimed", false, false},
        {"door set by angles, then angle -1", Role::door,
         "\"classname\" \"func_door\"\n\"angles\" \"0 180 0\"\n\"angle\" \"-1\"\n", {{}, {0, 0, 104}}, 1.04, 3,
         "BumpOpenTimed", false, false},
        {"door shot open", Role::door, "\"classname\" \"func_door\"\n\"health\" \"20\"\n", {{}, {56, 0, 0}}, 0.56, 3,
         "TriggerOpenTimed", false, true},
        {"button at its speed", Role::button, "\"classname\" \"func_button\"\n\"angle\" \"180\"\n", {{}, {-60, 0, 0}}, 1.5,
         1, "BumpButton", false, false},
        {"button shot in, for good", Role::button, "\"classname\" \"func_button\"\n\"health\" \"5\"\n\"wait\" \"-1\"\n",
         {{}, {60, 0, 0}}, 1.5, 0, "TriggerOpenTimed", true, true},
        {"plat at the bottom, up when stood on", Role::plat, "\"classname\" \"func_plat\"\n", {{0, 0, -104}, {}}, 104.0 / 150, 3,
         "StandOpenTimed", false, false},
        {"plat of a height, named: at the top, down once", Role::plat,
         "\"classname\" \"func_plat\"\n\"height\" \"64\"\n\"targetname\" \"p\"\n\"speed\" \"32\"\n", {{}, {0, 0, -64}}, 2, 3,
         "TriggerOpenTimed", true, false},
        {"secret door: right then back along its angle", Role::secretDoor, "\"classname\" \"func_door_secret\"\n",
         {{}, {0, -8, 0}, {64, -8, 0}}, 8.0 / 50, 5, "TriggerOpenTimed", false, true},
        {"secret door: down first, named, open once", Role::secretDoor,
         "\"classname\" \"func_door_secret\"\n\"spawnflags\" \"5\"\n\"angle\" \"90\"\n\"targetname\" \"s\"\n",
         {{}, {0, 0, -112}, {0, 8, -112}}, 112.0 / 50, 0, "TriggerOpenTimed", true, false},
    };
    // (64 c30 + 56) above is |movedir . size| = 64 cos 30 + 112 sin 30, less the lip, along movedir.
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows fail on the same lines.
        SCOPED_TRACE(c.name);
        const EntityList list(entityText(c.pairs));
        // The entity is read at index 1 below, so a block that did not parse has to stop the test
        // here.
        ASSERT_EQ(list.size(), 2u);
        // The last argument is the list of path corners, which matters to trains; these roles get
        // their keys from the box and the pairs, so it is empty.
        const MoverKeys k = moverKeys(c.role, list[1], box, {});
        // Fatal, because the loop below indexes c.keys by the size of k.keys. It ends the whole
        // test, so the rows after a failing one are not run.
        ASSERT_EQ(k.keys.size(), c.keys.size());
        for (std::size_t i = 0; i < k.keys.size(); ++i) {
            // A tolerance is needed because the pitched door's keys come from sines and cosines,
            // which are not exact in floating point.
            EXPECT_NEAR(k.keys[i].x, c.keys[i].x, 1e-9) << "key " << i;
            EXPECT_NEAR(k.keys[i].y, c.keys[i].y, 1e-9) << "key " << i;
            EXPECT_NEAR(k.keys[i].z, c.keys[i].z, 1e-9) << "key " << i;
        }
        EXPECT_NEAR(k.moveTime, c.moveTime, 1e-9);
        EXPECT_NEAR(k.stayOpenTime, c.stayOpen, 1e-9);
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(k.initialState, c.state);
        EXPECT_EQ(k.triggerOnceOnly, c.once);
        EXPECT_EQ(k.damageTriggered, c.shot);
        EXPECT_STREQ(k.cls, "Mover");
    }
    // Damage has no column in the table, so a door with a dmg of its own is checked apart.
    const EntityList hurts(entityText("\"classname\" \"func_door\"\n\"dmg\" \"7\"\n"));
    EXPECT_EQ(moverKeys(Role::door, hurts[1], box, {}).encroachDamage, 7);
}

TEST(TrainPath, FollowsTheCornersUntilARepeatOrANameThatIsMissing) {
    // These blocks are put after the world (0) and the train (1), so corners a, b, c and d are
    // entities 2, 3, 4 and 5. Corners b and c point at each other; d points at a name that no
    // entity has.
    const std::string corners = "{\n\"classname\" \"path_corner\"\n\"targetname\" \"a\"\n\"target\" \"b\"\n\"origin\" \"0 0 0\"\n}\n"
                                "{\n\"classname\" \"path_corner\"\n\"targetname\" \"b\"\n\"target\" \"c\"\n\"origin\" \"30 40 0\"\n}\n"
                                "{\n\"classname\" \"path_corner\"\n\"targetname\" \"c\"\n\"target\" \"b\"\n\"origin\" \"30 40 64\"\n}\n"
                                "{\n\"classname\" \"path_corner\"\n\"targetname\" \"d\"\n\"target\" \"nowhere\"\n\"origin\" \"5 5 5\"\n}\n";
    // The corners are entity indices in the order the train visits them, not positions or names.
    struct Case {
        const char* target;
        std::vector<std::size_t> corners;
        bool broken;
    };
    // From a the path runs a, b, c and then meets b again, so it stops at {2, 3, 4} and is a loop,
    // not broken. Starting at c gives {4, 3}. From d the first corner is kept and the next name is
    // missing, so the path is {5} and broken.
    const Case cases[] = {{"a", {2, 3, 4}, false}, {"c", {4, 3}, false}, {"d", {5}, true}, {"nowhere", {}, true}, {"", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const EntityList list("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_train\"\n\"model\" \"*1\"\n\"target\" \"" +
                              std::string(c.target) + "\"\n\"speed\" \"25\"\n}\n" + corners);
        // Built from the finished list, since trainPath looks the target names up in it.
        const TargetIndex index(list);
        const TrainPath path = trainPath(list, index, 1);
        EXPECT_EQ(path.corners, c.corners);
        EXPECT_EQ(path.broken, c.broken);
    }
    // The keys put the model's mins on each corner; the first segment sets the time.
    const EntityList list("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_train\"\n\"speed\" \"25\"\n}\n");
    // With mins at 10 10 10, a corner at 0 0 0 gives a key of -10 on each axis, and y = 40 gives
    // 30. The corners lie 50 apart (30, 40, 0), which at a speed of 25 takes 2 seconds.
    const MoverKeys k = moverKeys(Role::train, list[1], {{10, 10, 10}, {20, 20, 20}}, {{0, 0, 0}, {30, 40, 0}});
    ASSERT_EQ(k.keys.size(), 2u);
    EXPECT_EQ(k.keys[0].x, -10);
    EXPECT_EQ(k.keys[1].y, 30);
    EXPECT_NEAR(k.moveTime, 2, 1e-12);
    // More corners than a mover has keys for: of the ten, two are reported as left out, which
    // leaves eight.
    std::vector<Vec3> ten(10);
    EXPECT_EQ(moverKeys(Role::train, list[1], {}, ten).keysLeftOut, 2);
    // This is again the train of two corners above, not the one of ten.
    EXPECT_STREQ(k.cls, "LoopMover");
    EXPECT_STREQ(k.initialState, "LoopMove");
}

TEST(CoveringCylinders, EveryPointOfTheFootprintLiesInOneAndTheirCentresInTheBox) {
    struct Case {
        Vec3 mins, maxs;
    };
    // Besides a cube, long thin boxes and a wide flat one, there are two degenerate boxes: a
    // single point, and one whose mins.y of 10 is above its maxs.y of 9. Both must still give a
    // cover.
    const Case cases[] = {{{0, 0, 0}, {64, 64, 64}},     {{0, 0, 0}, {512, 16, 72}}, {{-8, 0, 0}, {8, 1000, 8}},
                          {{0, 0, 0}, {1000, 1000, 10}}, {{5, 5, 5}, {5, 5, 5}},     {{0, 10, 0}, {32, 9, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxs.x - c.mins.x) + " x " + std::to_string(c.maxs.y - c.mins.y));
        const std::vector<Cylinder> cover = coveringCylinders(c.mins, c.maxs);
        // An empty cover would pass the loop over the cylinders without checking anything.
        ASSERT_FALSE(cover.empty());
        // The cap holds for the 1000 x 1000 box too, so a large footprint has to be met with wider
        // cylinders rather than more of them.
        EXPECT_LE(cover.size(), std::size_t(kMaxCylinders));
        // Sorts the two sides, because the last box has its y bounds the wrong way round and the
        // range tests below need low before high.
        const double x0 = std::min(c.mins.x, c.maxs.x), x1 = std::max(c.mins.x, c.maxs.x);
        const double y0 = std::min(c.mins.y, c.maxs.y), y1 = std::max(c.mins.y, c.maxs.y);
        for (const Cylinder& cy : cover) {
            EXPECT_TRUE(cy.centre.x >= x0 && cy.centre.x <= x1 && cy.centre.y >= y0 && cy.centre.y <= y1);
            // Top and bottom are held against the box's own z bounds, which are in order in all
            // the rows. A cylinder may reach past them but not fall short, so one layer of
            // cylinders covers the full height.
            EXPECT_LE(cy.centre.z - cy.halfHeight, c.mins.z);
            EXPECT_GE(cy.centre.z + cy.halfHeight, c.maxs.z);
        }
        // Samples the footprint on a grid of 21 x 21 points with its edges and corners included,
        // since the corners are the hardest points for circles to reach. On the 1000 x 1000 box
        // the points are 50 apart.
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const double x = x0 + (x1 - x0) * i / 20, y = y0 + (y1 - y0) * j / 20;
                bool in = false;
                // One cylinder holding the point is enough, so overlaps are allowed. The test is
                // <= so that a point exactly on the rim counts, as does the single-point box.
                for (const Cylinder& cy : cover) in = in || std::hypot(cy.centre.x - x, cy.centre.y - y) <= cy.radius;
                EXPECT_TRUE(in) << x << " " << y;
            }
    }
}

TEST(EntityLinks, StylesNamesAndRoles) {
    for (int style = 1; style <= 11; ++style) EXPECT_NE(lightType(style), nullptr) << style;
    EXPECT_EQ(lightType(0), nullptr);
    EXPECT_EQ(lightType(12), nullptr);  // switchable lights: steady until the editor's own trigger lights
    EXPECT_STREQ(lightType(4), "LT_Strobe");
    // A space becomes an underscore, and a name that starts with a digit gets a prefix.
    EXPECT_EQ(safeTag("door 1"), "door_1");
    EXPECT_EQ(safeTag("1st"), "Tag_1st");
    // The same name must give the same tag at each call, or the sender and the receiver of an
    // event would no longer match.
    EXPECT_EQ(safeTag("door 1"), safeTag("door 1"));
    // The world is entity 0, the door 1, and the five that must be left out are 2 to 6. The door
    // comes before the wall that shares its model, so the door is the one to get it.
    const EntityList list(entityText("\"classname\" \"func_door\"\n\"model\" \"*1\"\n") +
                          "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n}\n"           // the model is taken
                          "{\n\"classname\" \"trigger_hurt\"\n\"model\" \"*2\"\n}\n"        // a trigger no role knows
                          "{\n\"classname\" \"func_button\"\n\"model\" \"*9\"\n}\n"         // past the models
                          "{\n\"classname\" \"monster_army\"\n\"origin\" \"1 2 3\"\n\"targetname\" \"g\"\n}\n"
                          "{\n\"classname\" \"trigger_push\"\n\"model\" \"*2\"\n\"origin\" \"5 5 5\"\n}\n");
    // No carving is needed: the roles are the entity list's and the models' boxes'.
    const SceneRoles roles = classifyEntities(list, {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {64, 8, 112}}, {{-32, 16, 40}, {32, 48, 41}}});
    ASSERT_EQ(roles.size(), 7u);
    EXPECT_EQ(roles[0].role, Role::world);
    EXPECT_EQ(roles[1].role, Role::door);
    EXPECT_EQ(roles[1].model, 1);
    for (std::size_t e = 2; e < 7; ++e) EXPECT_EQ(roles[e].role, Role::leftOut) << e;
    const std::vector<LeftOut> out = leftOutEntities(list, roles);
    // Fatal, because the loop below reads places by the same index and out[3] is read after it.
    ASSERT_EQ(out.size(), 5u);
    // A brush entity is listed at its model's centre, a point entity at its origin; a model
    // past the map's count is no model, so its entity has only its origin (none: 0 0 0).
    const struct {
        const char* classname;
        Vec3 place;
    } places[] = {{"func_wall", {32, 4, 56}}, {"trigger_hurt", {0, 32, 40.5}}, {"func_button", {0, 0, 0}},
                  {"monster_army", {1, 2, 3}}, {"trigger_push", {0, 32, 40.5}}};
    // The list keeps the entities' order. The slab's centre is (64, 8, 112) / 2 = (32, 4, 56). The
    // trigger_push has an origin of 5 5 5 as well, yet it is listed at its model's centre (0, 32,
    // 40.5): the model goes before the origin.
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].classname, places[i].classname);
        // Exact equality works here, since halves such as 40.5 have an exact binary form.
        EXPECT_EQ(out[i].origin, places[i].place) << places[i].classname;
    }
    EXPECT_EQ(out[3].targetname, "g");
    // at() throws when the class is absent, which also fails the test.
    EXPECT_EQ(leftOutByClass(out).at("func_wall"), 1);
}

// What a start or a destination faces: the game keeps the later of `angle` and `angles`, and
// a destination's `mangle` before either.
TEST(EntityLinks, FacingFollowsTheLaterOfAngleAndAngles) {
    // The yaw is the middle number of angles and mangle: "10 135 0" faces 135. In the last row
    // only destinationAngle heeds mangle and gives 300, while entityAngle stays at 200.
    const struct {
        const char* pairs;
        double faces, destinationFaces;
    } cases[] = {
        {"", 0, 0},
        {"\"angle\" \"90\"\n", 90, 90},
        {"\"angles\" \"10 135 0\"\n", 135, 135},
        {"\"angle\" \"90\"\n\"angles\" \"0 200 0\"\n", 200, 200},
        {"\"angles\" \"0 200 0\"\n\"angle\" \"90\"\n", 90, 90},
        {"\"angles\" \"0 200 0\"\n\"mangle\" \"10 300 0\"\n", 200, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        const EntityList list(entityText(std::string("\"classname\" \"info_teleport_destination\"\n") + c.pairs));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(entityAngle(list[1]), c.faces);
        EXPECT_EQ(destinationAngle(list[1]), c.destinationFaces);
    }
}

// The corners of a train are known before the train itself: a corner ahead of its train in
// entity order is still a corner, and one no train follows is left out.
TEST(EntityRoles, CornersLightsAndTriggersFollowTheGame) {
    // By index: corner a is 1, the train 2, corner b 3, the lone corner 4, the light 5, and the
    // triggers 6, 7 and 8. Corner a stands ahead of the train and b after it, so both orders are
    // covered.
    const EntityList list(entityText("\"classname\" \"path_corner\"\n\"targetname\" \"a\"\n\"target\" \"b\"\n") +
                          "{\n\"classname\" \"func_train\"\n\"model\" \"*1\"\n\"target\" \"a\"\n}\n"
                          "{\n\"classname\" \"path_corner\"\n\"targetname\" \"b\"\n\"target\" \"a\"\n}\n"
                          "{\n\"classname\" \"path_corner\"\n\"targetname\" \"lone\"\n}\n"
                          "{\n\"classname\" \"light_flame_large_yellow\"\n\"light\" \"600\"\n\"wait\" \"-2\"\n"
                          "\"_color\" \"0 0.5 1\"\n\"style\" \"9\"\n}\n"
                          "{\n\"classname\" \"trigger_multiple\"\n\"model\" \"*2\"\n\"health\" \"5\"\n}\n"
                          "{\n\"classname\" \"trigger_secret\"\n\"model\" \"*3\"\n\"wait\" \"4\"\n}\n"
                          "{\n\"classname\" \"trigger_multiple\"\n\"model\" \"*2\"\n\"wait\" \"-1\"\n}\n");
    // Four empty boxes, for the world and models 1 to 3: the roles need the models to exist, and
    // nothing checked here depends on their size.
    const SceneRoles roles = classifyEntities(list, std::vector<ModelBox>(4));
    EXPECT_EQ(roles[1].role, Role::pathCorner);
    EXPECT_EQ(roles[2].role, Role::train);
    // The paths are indexed by entity, like the roles. The train starts at a (1), goes on to b
    // (3), and stops when b leads back to a.
    EXPECT_EQ(roles.paths[2].corners, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(roles[3].role, Role::pathCorner);
    EXPECT_EQ(roles[4].role, Role::leftOut);
    EXPECT_EQ(roles[5].role, Role::light);
    EXPECT_TRUE(isMover(roles[2].role) && isBrushAtRest(Role::wall) && !isBrushAtRest(Role::trigger));

    // A wait of 0 or less is the compiler's 1; brightness and radius are clamped to a byte.
    const QuakeLight light = quakeLight(list[5]);
    EXPECT_EQ(light.wait, 1);
    // The light of 600 is past what a byte holds, so it stops at 255.
    EXPECT_EQ(lightBrightness(light), 255);
    EXPECT_EQ(lightRadius(light, 1.35), 31);  // round(1.35 x 600 / 25 - 1) = 31.4
    EXPECT_STREQ(lightType(light.style), "LT_Blink");
    // Guards the use of light.colour below.
    ASSERT_TRUE(light.coloured);
    const LightColour azure = lightColour(light.colour[0], light.colour[1], light.colour[2]);
    EXPECT_EQ(azure.hue, 149);  // 210 degrees
    // Saturation runs backwards: 0 is the full colour, and white, with no colour at all, is 255.
    EXPECT_EQ(azure.saturation, 0);
    EXPECT_EQ(lightColour(255, 255, 255).saturation, 255);

    // The first trigger has health, so it is shot, and with no wait given it fires again after 0.2
    // seconds. The trigger_secret fires once even though it has a wait of 4.
    const TriggerRules multiple = triggerRules(list[6]), secret = triggerRules(list[7]);
    EXPECT_TRUE(multiple.shot);
    EXPECT_FALSE(multiple.onceOnly);
    EXPECT_EQ(multiple.reTriggerDelay, 0.2);
    EXPECT_FALSE(secret.shot);
    EXPECT_TRUE(secret.onceOnly);
    // With no wait left the game removes it once it has fired.
    const TriggerRules spent = triggerRules(list[8]);
    EXPECT_TRUE(spent.onceOnly);
    EXPECT_EQ(spent.reTriggerDelay, -1);
}

}  // namespace

// The keys Quake's light compiler reads beyond the plain light: where a spot points, its cone,
// and the sun's keys under each of the names maps give them.
TEST(QuakeLights, SpotsConesAndTheSunsKeysAsTheCompilerReadsThem) {
    // One row: the light's own pairs, then whether it is a spot, its unit direction, its cone in
    // degrees, and the soft inner cone, where 0 means none.
    struct Spot { std::string pairs; bool spot; Vec3 direction; double cone, soft; };
    // The first number of mangle is the yaw and the second the pitch, positive upwards: "0 90 0"
    // points straight up, and "270" alone points along -Y with a pitch of 0. A negative angle
    // falls back to the cone of 40. A soft angle of 90 is dropped because it is not inside the
    // cone of 90, while 10 inside 40 is kept. A target that no entity answers to leaves a plain
    // light with the direction straight down.
    const Spot spots[] = {
        {"\"mangle\" \"0 90 0\"\n", true, {0, 0, 1}, 40, 0},
        {"\"mangle\" \"270\"\n\"angle\" \"-5\"\n", true, {0, -1, 0}, 40, 0},
        {"\"target\" \"t\"\n\"angle\" \"90\"\n\"_softangle\" \"90\"\n", true, {1, 0, 0}, 90, 0},
        {"\"target\" \"t\"\n\"_softangle\" \"10\"\n", true, {1, 0, 0}, 40, 10},
        {"\"target\" \"nobody\"\n", false, {0, 0, -1}, 40, 0},
        {"\"target\" \"\"\n", false, {0, 0, -1}, 40, 0},
    };
    for (const Spot& c : spots) {
        SCOPED_TRACE(c.pairs);
        // The light sits at 0 0 0 and the entity named t at 50 0 0, so a light aimed at t points
        // along +X.
        const EntityList entities("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light\"\n\"origin\" \"0 0 0\"\n" + c.pairs +
                                  "}\n{\n\"classname\" \"info_null\"\n\"targetname\" \"t\"\n\"origin\" \"50 0 0\"\n}\n");
        // Aiming at a target needs the whole list and its index, not just the light's own block as
        // in the form used above.
        const QuakeLight l = quakeLight(entities, TargetIndex(entities), 1);
        EXPECT_EQ(l.spot, c.spot);
        EXPECT_NEAR(l.direction.x, c.direction.x, 1e-12);
        EXPECT_NEAR(l.direction.y, c.direction.y, 1e-12);
        EXPECT_NEAR(l.direction.z, c.direction.z, 1e-12);
        EXPECT_EQ(l.cone, c.cone);
        EXPECT_EQ(l.softCone, c.soft);
    }
    // One row: the worldspawn's pairs and the sun read from them. The keyed flag tells a map with
    // any of the sun's keys from one with none, even where the light stays 0.
    struct Sun { std::string pairs; bool keyed; double light; Vec3 direction; LightRgb colour; };
    // The sun's mangle also has the yaw first: 90 points along +Y, 180 along -X, and a second
    // number of 90 points up. Without one the sun points straight down. Colours may be written as
    // fractions or as bytes: "0.5 0.25 1" is kept as it is, while "255 51 0" is divided by 255 to
    // give 1, 0.2 and 0.
    const Sun suns[] = {
        {"", false, 0, {0, 0, -1}, {1, 1, 1}},
        {"\"_sunlight\" \"250\"\n\"_sun_mangle\" \"90 0 0\"\n", true, 250, {0, 1, 0}, {1, 1, 1}},
        {"\"sun_mangle\" \"180 0 0\"\n", true, 0, {-1, 0, 0}, {1, 1, 1}},
        {"\"_sunlight_mangle\" \"0 90 0\"\n\"sunlight\" \"80\"\n", true, 80, {0, 0, 1}, {1, 1, 1}},
        {"\"_sunlight_color\" \"0.5 0.25 1\"\n", true, 0, {0, 0, -1}, {0.5, 0.25, 1}},
        {"\"sunlight_color\" \"255 51 0\"\n", true, 0, {0, 0, -1}, {1, 0.2, 0}},
    };
    for (const Sun& c : suns) {
        SCOPED_TRACE(c.pairs);
        // The pairs go into the worldspawn itself, which is why the sun is read from entity 0.
        const EntityList entities("{\n\"classname\" \"worldspawn\"\n" + c.pairs + "}\n");
        const QuakeSun s = quakeSun(entities[0]);
        EXPECT_EQ(s.keyed, c.keyed);
        EXPECT_EQ(s.light, c.light);
        // The directions come from sines and cosines, so an axis that should be 0 may be off by a
        // rounding error.
        EXPECT_NEAR(s.direction.x, c.direction.x, 1e-12);
        EXPECT_NEAR(s.direction.y, c.direction.y, 1e-12);
        EXPECT_NEAR(s.direction.z, c.direction.z, 1e-12);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(s.colour[i], c.colour[i], 1e-12);
    }
}
