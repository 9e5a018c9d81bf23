// The shapes on screen under a private X server: 3D shapes seen by the start-up camera
// (at z = 5 looking down -Z) with lighting off, their facing passes, texture
// coordinates on planes and sides, the pending object transform, the 2D shapes at
// exact pixels, and picking with the nearest hit's id.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "common/window.h"
#include "core/state.h"
#include "render/picture_fixtures.h"
#include "render/primitives.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

// A 160 x 160 window cleared to black, unlit flat colour, the camera activated.
std::string scene(const std::string& body) {
    return "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>"
           "<IMG pic><INT hit><FLOAT fhit>\n"
           "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><DISABLE_TEXTURE><SET_COLOR 1, 0, 0>\n" +
           body + "\n<RENDER><EXIT>";
}

class Shapes : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        dir.write("quad.png", fixtures::rgba_png(8, 8, fixtures::quadrants(8, 8)));
        // 8 x 1: left half red, right half green.
        std::vector<uint8_t> two;
        for (int x = 0; x < 8; ++x) {
            std::vector<uint8_t> c =
                x < 4 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 255, 0, 255};
            two.insert(two.end(), c.begin(), c.end());
        }
        dir.write("two.png", fixtures::rgba_png(8, 1, two));
    }
    TempDir dir{true};
};

// Each shape, one unit-ish in size at the origin, covers the centre of the window and
// leaves the corners alone.
TEST_F(Shapes, EveryShapeDrawsAtTheOrigin) {
    const char* shapes[] = {
        "SPHERE 1",
        "TUBE 1, 2",
        "CYLINDER 1, 2",
        "THICK_TUBE 1, 0.5, 2",
        "CONE 1, 2",
        "CONE_TRUNK 1, 0.5, 2",
        "FUNNEL 1, 0.5, 2",
        "PRISM 1, 2, 5",
        "PYRAMID 1.5, 2, 4",
        "PYRAMID_TRUNK 1.5, 1, 2, 6",
        "HUNGRY_TRUNK 1.5, 1, 2, 3",
        "CUBE 1.5",
        "BOX 1, 2, 0.5",
        "PLANE 2, 2",
        "WALL 2.5, 1.5",
        "TORUS 0.3, 1",
        "POLYGON 1, 6",
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        // Tilted a little so that flat and hollow shapes show a face at the centre.
        RunResult r = run_script(scene(std::string("<ROTATE 20, 30, 0><") + shape + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80, 80, kRed));
        EXPECT_TRUE(pixel_is(2, 2, kBlack));
        EXPECT_TRUE(pixel_is(157, 157, kBlack));
    }
    // Horizontal shapes: seen from above.
    for (const char* shape : {"FLOOR 2, 2", "SIMPLE_FLOOR 2, 2", "DISK 1", "DISK_WITH_HOLE 1, 0.2",
                              "CEILING 2, 2", "SIMPLE_CEILING 2, 2"}) {
        SCOPED_TRACE(shape);
        RunResult r = run_script(scene(std::string("<ROTATE 60, 0, 0><") + shape + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80, 70, kRed));
        EXPECT_TRUE(pixel_is(2, 2, kBlack));
    }
}

TEST_F(Shapes, FacingPassesFollowTwoSidesAndTheFaceOrientation) {
    struct Case {
        const char* settings;
        const char* shape;
        bool seen;
    };
    // A plane faces +Z (towards the camera); a floor faces up, a ceiling down.
    const Case cases[] = {
        {"", "PLANE 2, 2", true},
        {"<DISABLE_TWO_SIDES>", "PLANE 2, 2", true},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION \"inside\">", "PLANE 2, 2", false},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION INSIDE><ROTATE 0, 180, 0>", "PLANE 2, 2", true},
        {"<DISABLE_TWO_SIDES><ROTATE 0, 180, 0>", "PLANE 2, 2", false},
        {"<DISABLE_TWO_SIDES><ROTATE 60, 0, 0>", "FLOOR 2, 2", true},
        {"<DISABLE_TWO_SIDES><ROTATE 60, 0, 0>", "CEILING 2, 2", false},
        {"<DISABLE_TWO_SIDES><ROTATE -60, 0, 0>", "CEILING 2, 2", true},
        {"<DISABLE_TWO_SIDES><ROTATE -60, 0, 0>", "SIMPLE_CEILING 2, 2", true},
        {"<DISABLE_TWO_SIDES><ROTATE 60, 0, 0>", "SIMPLE_FLOOR 2, 2", true},
        {"<DISABLE_TWO_SIDES><ROTATE -60, 0, 0>", "SIMPLE_FLOOR 2, 2", false},
        {"<DISABLE_TWO_SIDES><ROTATE 60, 0, 0>", "DISK 1", true},
        {"<DISABLE_TWO_SIDES><ROTATE -60, 0, 0>", "DISK 1", false},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION INSIDE><ROTATE -60, 0, 0>", "DISK 1", true},
        // A tube seen along its axis from inside-only: its far inner wall is visible...
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION INSIDE><ROTATE 10, 0, 0>", "CUBE 1", true},
        // ...and outward only, the near faces.
        {"<DISABLE_TWO_SIDES>", "CUBE 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.shape);
        RunResult r = run_script(scene(std::string(c.settings) + "<" + c.shape + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80, 78, c.seen ? kRed : kBlack));
    }
    // The bad word is fatal.
    RunResult r = run_script(scene("<ENABLE_ERROR_CATCHING><SET_FACE_ORIENTATION sideways>"));
    EXPECT_EQ(r.error,
              "Error: Command SET_FACE_ORIENTATION accepts only INSIDE or OUTSIDE parameters\n");
}

TEST_F(Shapes, PendingTransformAppliesToOneShapeThenResets) {
    RunResult r = run_script(scene(R"(
        <MOVE -1.5, 0, 0><CUBE 1>
        <SET_COLOR 0, 1, 0><CUBE 1>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    // The first cube moved left, the second at the origin.
    EXPECT_TRUE(pixel_is(80, 80, kGreen));
    EXPECT_TRUE(pixel_is(43, 80, kRed));
    EXPECT_TRUE(pixel_is(117, 80, kBlack));
}

TEST_F(Shapes, TexturedPlaneShowsThePictureUpright) {
    RunResult r = run_script(scene(R"(
        <LOAD_IMG pic, "quad.png"><SET_COLOR 1, 1, 1><SET_TEXTURE pic><PLANE 3, 3>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    // The plane spans about 3 / (2 tan 30 * 5) of the window: check inside its quadrants.
    EXPECT_TRUE(pixel_is(65, 65, kRed));
    EXPECT_TRUE(pixel_is(95, 65, kGreen));
    EXPECT_TRUE(pixel_is(65, 95, kBlue));
    EXPECT_TRUE(pixel_is(95, 95, kWhite));
    // SET_TEXTURE_V_FLIP turns it upside down.
    r = run_script(scene(R"(
        <LOAD_IMG pic, "quad.png"><SET_COLOR 1, 1, 1><SET_TEXTURE_V_FLIP pic><PLANE 3, 3>)"));
    EXPECT_TRUE(pixel_is(65, 65, kBlue));
    EXPECT_TRUE(pixel_is(95, 95, kGreen));
}

TEST_F(Shapes, CurvedSidesReadLeftToRightFacingTheViewer) {
    // Left half red, right half green around the side: the nearest point is s = 0.5, so
    // the viewer sees red on the left and green on the right.
    // Disks show s = 0.5 + x / 2r on both faces: red towards -X, green towards +X,
    // seen from above or below.
    const char* shapes[] = {"CYLINDER 1, 2",
                            "TUBE 1, 2",
                            "MOVE 0, 0.7, 0><CONE 1, 2",
                            "SPHERE 1",
                            "THICK_TUBE 1, 0.5, 2",
                            "ROTATE 60, 0, 0><DISK 1",
                            "ROTATE -60, 0, 0><DISK 1",
                            "ROTATE -60, 0, 0><DISK_WITH_HOLE 1, 0.1",
                            "ROTATE 60, 0, 0><CYLINDER 1, 0.2",
                            "ROTATE -60, 0, 0><CYLINDER 1, 0.2"};
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        RunResult r = run_script(scene(std::string(R"(
            <LOAD_IMG pic, "two.png"><SET_COLOR 1, 1, 1><SET_TEXTURE pic><)") +
                                       shape + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(64, 80, kRed, 4));
        EXPECT_TRUE(pixel_is(96, 80, kGreen, 4));
    }
}

TEST_F(Shapes, TwoDimensionalShapesAtExactPixels) {
    RunResult r = run_script(R"(
        <SET_DISPLAY 100, 100, "WINDOW"><SET_BACKGROUND_COLOR 0, 0, 0><CLEAR>
        <SET_COLOR 1, 0, 0><RECTANGLE 0, 0, 10, 10>
        <SET_COLOR 0, 1, 0><RECTFILL 20, 30, 10, 5>
        <SET_COLOR 0, 0, 1><POINT 50, 50>
        <SET_COLOR 1, 1, 1><LINE 60, 10, 90, 10>
        <SET_COLOR 1, 1, 0><CIRCLEFILL 70, 70, 10>
        <SET_COLOR 0, 1, 1><CIRCLE 30, 70, 10>
        <RENDER><EXIT>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // RECTANGLE 0,0,10,10 in a working height of 100: top edge at GL y = 99 (row 0),
    // bottom edge at GL y = 90 (row 9), left x = 0, right x = 9, each on the pixels of
    // those coordinates; inside stays clear.
    for (int i = 1; i < 9; ++i) {
        EXPECT_TRUE(pixel_is(i, 0, kRed)) << i;
        EXPECT_TRUE(pixel_is(i, 9, kRed)) << i;
        EXPECT_TRUE(pixel_is(0, i, kRed)) << i;
        EXPECT_TRUE(pixel_is(9, i, kRed)) << i;
    }
    EXPECT_TRUE(pixel_is(5, 5, kBlack));
    EXPECT_TRUE(pixel_is(10, 5, kBlack));
    // RECTFILL covers x 20..29, y 30..34.
    EXPECT_TRUE(pixel_is(20, 30, kGreen));
    EXPECT_TRUE(pixel_is(29, 34, kGreen));
    EXPECT_TRUE(pixel_is(30, 34, kBlack));
    EXPECT_TRUE(pixel_is(29, 35, kBlack));
    EXPECT_TRUE(pixel_is(19, 30, kBlack));
    EXPECT_TRUE(pixel_is(0, 0, kRed));
    EXPECT_TRUE(pixel_is(9, 9, kRed));
    EXPECT_TRUE(pixel_is(10, 9, kBlack));
    EXPECT_TRUE(pixel_is(5, 10, kBlack));
    // POINT 50,50 and LINE at y 10: the pixels of GL y = 50 and 90.
    EXPECT_TRUE(pixel_is(50, 49, kBlue));
    EXPECT_TRUE(pixel_is(60, 9, kWhite));
    EXPECT_TRUE(pixel_is(89, 9, kWhite));
    EXPECT_TRUE(pixel_is(75, 10, kBlack));
    EXPECT_TRUE(pixel_is(70, 70, (Rgb{255, 255, 0})));
    EXPECT_TRUE(pixel_is(70, 63, (Rgb{255, 255, 0})));
    EXPECT_TRUE(pixel_is(70, 58, kBlack));
    // The outline circle: its centre is clear.
    EXPECT_TRUE(pixel_is(30, 70, kBlack));
}

TEST_F(Shapes, PickingReportsTheNearestShape) {
    struct Case {
        const char* name;
        const char* body;
        int want;
    };
    const Case cases[] = {
        {"nearest wins whatever the order",
         "<SET_SELECTION_ID 1><MOVE 0, 0, 1><CUBE 1><SET_SELECTION_ID 2><CUBE 1>", 1},
        {"nearest drawn last",
         "<SET_SELECTION_ID 2><CUBE 1><SET_SELECTION_ID 1><MOVE 0, 0, 1><CUBE 1>", 1},
        {"equal depth: the later one", "<SET_SELECTION_ID 3><CUBE 1><SET_SELECTION_ID 4><CUBE 1>",
         4},
        {"a miss changes nothing", "<SET_SELECTION_ID 5><MOVE 2, 0, 0><CUBE 0.5>", 77},
        {"spheres and cylinders pick too",
         "<SET_SELECTION_ID 6><SPHERE 1><SET_SELECTION_ID 7><MOVE 0, 0, -3><CYLINDER 1, 2>", 6},
        {"a selection switched off picks nothing",
         "<DISABLE_SELECTION><SET_SELECTION_ID 8><CUBE 1>", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r =
            run_script(scene(std::string("<LD hit, 77><ENABLE_SELECTION hit, 80, 80>") + c.body));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(int_var("hit"), c.want);
    }
    // A FLOAT result is truncated at the start and receives the id as a number.
    RunResult r = run_script(scene("<LD fhit, 3.7><ENABLE_SELECTION fhit, 5, 5><CUBE 1>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(float_var("fhit"), 3.0);
    r = run_script(
        scene("<LD fhit, 3.7><SET_SELECTION_ID 12><ENABLE_SELECTION fhit, 80, 80><CUBE 1>"));
    EXPECT_DOUBLE_EQ(float_var("fhit"), 12.0);
    // The mouse forms pick at the mouse; the button forms only while their button is down.
    r =
        run_script(scene("<LD hit, 0><SET_MOUSE_POSITION 80, 80><ENABLE_SELECTION_MOUSE hit>"
                         "<SET_SELECTION_ID 21><CUBE 1>"));
    EXPECT_EQ(int_var("hit"), 21);
    r =
        run_script(scene("<LD hit, 0><SET_MOUSE_POSITION 5, 5><ENABLE_SELECTION_MOUSE hit>"
                         "<SET_SELECTION_ID 22><CUBE 1>"));
    EXPECT_EQ(int_var("hit"), 0);
    r =
        run_script(scene("<LD hit, 0><SET_MOUSE_POSITION 80, 80><ENABLE_SELECTION_MOUSE_B1 hit>"
                         "<SET_SELECTION_ID 23><CUBE 1><ENABLE_SELECTION_MOUSE_B$ hit><CUBE 1>"));
    EXPECT_EQ(int_var("hit"), 0);
    // A MATRIX element receives the id too.
    r =
        run_script(scene("<MATRIX m[3]><LD m[2], 4.5><ENABLE_SELECTION m[2], 80, 80>"
                         "<SET_SELECTION_ID 24><CUBE 1>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(matrix_elem("m", 2), 24.0);
    // The pick region follows SET_SELECTION_SIZE: a wide region reaches a shape beside
    // the pick position.
    r =
        run_script(scene("<LD hit, 0><SET_SELECTION_SIZE 100, 10><ENABLE_SELECTION hit, 80, 80>"
                         "<SET_SELECTION_ID 9><MOVE 2, 0, 0><CUBE 0.5>"));
    EXPECT_EQ(int_var("hit"), 9);
}

TEST_F(Shapes, HugeAndDegenerateSizesDrawInBoundedTime) {
    RunResult r = run_script(scene(R"(
        <SET_SUBDIVISION_LEVEL 100000000><SPHERE 1><TORUS 0.2, 1><CIRCLE 10, 10, 1e9>
        <SET_SUBDIVISION_LEVEL -5><SPHERE 1><CYLINDER 1, 1><TORUS 0.2, 1>
        <SET_SUBDIVISION_LEVEL 20>
        <WALL 1e12, 1e12><FLOOR -3, 2><PLANE 0, 0><PRISM 1, 1, 0><POLYGON 1, 1e9>
        <CUBE 0><BOX -1, 2, 0><SPHERE -1><FLOOR 1e400, 1><WALL 0, 1e400>)"));
    EXPECT_EQ(r.error, "NO ERROR\n");
}

}  // namespace
}  // namespace zor::test
