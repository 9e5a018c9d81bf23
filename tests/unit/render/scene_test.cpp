// The 3D scene under a private X server: camera activation, the object transform,
// lights, materials and fog, checked at chosen pixels and against a reference picture.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"
#include "render/camera.h"

namespace zor::test {
namespace {

class Scene : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
    }
    // A 64 x 64 window on black, the camera activated, then body, then RENDER.
    static RunResult frame(const std::string& body, const std::string& before = "") {
        return run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>" +
                          before + "<CLEAR><ACTIVATE_CAMERA>" + body + "<RENDER><EXIT>");
    }
};

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

// At distance 5 with a 60 degree lens the half height of the view is 5 tan 30 = 2.887
// units: x = 1.5 lands at pixel 32 + 1.5 / 2.887 * 32 = 48.6.
TEST_F(Scene, MoveAndTheCameraPlaceTheShape) {
    const std::string unlit = "<DISABLE_LIGHTING><SET_COLOR 1, 1, 1>";
    RunResult r = frame(unlit + "<TEST_QUAD 1>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
    EXPECT_TRUE(pixel_is(5, 5, kBlack));
    frame(unlit + "<MOVE 1.5, 0, 0><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(48, 32, kWhite));
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
    // The transform is reset after each shape: the second quad sits at the origin.
    frame(unlit + "<MOVE 1.5, 1.5, 0><ROTATE 0, 0, 45><TEST_QUAD 1><TEST_QUAD 0.5>");
    EXPECT_TRUE(pixel_is(48, 15, kWhite));
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
    EXPECT_TRUE(pixel_is(38, 32, kBlack));
    // Camera moved right: the scene moves left.
    frame(unlit + "<SET_CAMERA_POSITION 1.5, 0, 5><ACTIVATE_CAMERA><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(15, 32, kWhite));
    // Camera turned to yaw 90 looks along -X.
    frame(unlit +
          "<SET_CAMERA_ANGLE 0, 90, 0><SET_CAMERA_POSITION 0, 0, 0><ACTIVATE_CAMERA>"
          "<MOVE -5, 0, 0><ROTATE 0, 90, 0><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
    // Look-at mode from above.
    frame(unlit +
          "<SET_CAMERA_POSITION 0, 5, 0.01><CAMERA_LOOK_AT 0, 0, 0><ACTIVATE_CAMERA>"
          "<ROTATE -90, 0, 0><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
}

TEST_F(Scene, LookAtModeKeepsTheEyeOffZeroZ) {
    frame("<SET_CAMERA_POSITION 0, 5, 0><CAMERA_LOOK_AT 0, 0, 0><ACTIVATE_CAMERA>");
    EXPECT_DOUBLE_EQ(render::camera().position.z, 0.000001);
}

TEST_F(Scene, ScaleRotationCullingAndObjects) {
    const std::string unlit = "<DISABLE_LIGHTING><SET_COLOR 1, 1, 1>";
    frame(unlit + "<SCALE 4, 4, 1><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32 + 20, 32, kWhite));
    // Turned away: the back face is culled.
    frame(unlit + "<ROTATE 0, 180, 0><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
    // BEGIN_OBJECT applies the pending transform to what follows until END_OBJECT.
    frame(unlit + "<MOVE 1.5, 0, 0><BEGIN_OBJECT><TEST_QUAD 0.5><END_OBJECT><TEST_QUAD 0.5>");
    EXPECT_TRUE(pixel_is(48, 32, kWhite));
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
    EXPECT_TRUE(pixel_is(40, 32, kBlack));
    frame(unlit + "<GL_PUSH_MATRIX><GL_TRANSLATE 1.5, 0, 0><TEST_QUAD 0.5><GL_POP_MATRIX>");
    EXPECT_TRUE(pixel_is(48, 32, kWhite));
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
    // Rotation about a pivot: the quad at x 1.5 turned 180 degrees about Z around the
    // origin lands at x -1.5.
    frame(unlit + "<ROTATE_AROUND 0, 0, 0, 0, 0, 180><MOVE 1.5, 0, 0><TEST_QUAD 0.5>");
    EXPECT_TRUE(pixel_is(15, 32, kWhite));
    EXPECT_TRUE(pixel_is(48, 32, kBlack));
}

TEST_F(Scene, DepthTestHidesFartherShapesUntilSwitchedOff) {
    const std::string quads =
        "<DISABLE_LIGHTING><SET_COLOR 1, 0, 0><TEST_QUAD 1>"
        "<SET_COLOR 0, 0, 1><MOVE 0, 0, -1><TEST_QUAD 2>";
    frame(quads);
    EXPECT_TRUE(pixel_is(32, 32, kRed));
    frame("<DISABLE_DEPTH_TEST>" + quads);
    EXPECT_TRUE(pixel_is(32, 32, kBlue));
}

TEST_F(Scene, LightsAndMaterials) {
    struct Case {
        const char* body;
        Rgb expected;
    };
    // Light 0 shines straight along the quad's normal once POINTLIGHT puts it there;
    // without specular the lit colour is the diffuse product exactly.
    const std::string head_on = "<POINTLIGHT 0, 0, 0, 1><SET_SPECULAR 0, 0, 0>";
    const Case cases[] = {
        {"<SET_LIGHT_COLOR 0, 1, 0, 0>", kRed},
        {"<SET_COLOR 0, 1, 1>", Rgb{0, 255, 255}},
        {"<SET_COLOR 0.5, 0.5, 0.5>", Rgb{128, 128, 128}},
        {"<DISABLE_LIGHT 0>", kBlack},
        {"<DISABLE_LIGHT 0><SET_AMBIENT_LIGHT 0, 2, -1>", kGreen},
        {"<DISABLE_LIGHT 0><ENABLE_LIGHT 8><ENABLE_LIGHT -1><DISABLE_LIGHT 9>", kBlack},
        {"<DISABLE_LIGHT 0><ENABLE_LIGHT 3><POINTLIGHT 3, 0, 0, 1><SET_LIGHT_COLOR 3, 0, 0, 1>",
         kBlue},
        {"<DISABLE_LIGHTING><SET_COLOR 0, 1, 0>", kGreen},
        {"<DISABLE_LIGHTING><ENABLE_LIGHTING><DISABLE_LIGHT 0>", kBlack},
    };
    for (const Case& c : cases) {
        RunResult r = frame(head_on + c.body + "<TEST_QUAD 1>");
        EXPECT_EQ(r.error, "NO ERROR\n") << c.body;
        EXPECT_TRUE(pixel_is(32, 32, c.expected)) << c.body;
    }
    // A white specular highlight head-on adds to a red diffuse.
    frame(
        "<POINTLIGHT 0, 0, 0, 1><SET_COLOR 1, 0, 0><SET_SPECULAR 1, 1, 1><SET_SHININESS 1>"
        "<TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
}

TEST_F(Scene, PointlightWaitsForADrawnFrame) {
    frame(
        "<SET_SPECULAR 0, 0, 0><TEST_SKIP_FRAME><POINTLIGHT 0, 0, 0, -1>"
        "<TEST_QUAD 1>");
    // Skipped frame: nothing drawn, and the light stays where it was.
    const std::string draw_then = "<SET_SPECULAR 0, 0, 0><POINTLIGHT 0, 0, 0, 1>";
    frame(draw_then +
          "<TEST_SKIP_FRAME><POINTLIGHT 0, 0, 0, -1><RENDER><CLEAR>"
          "<ACTIVATE_CAMERA><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kWhite));
    frame(draw_then + "<POINTLIGHT 0, 0, 0, -1><TEST_QUAD 1>");
    EXPECT_TRUE(pixel_is(32, 32, kBlack));
}

TEST_F(Scene, Fog) {
    // Fog enabled alone: the frame clears to the stored fog colour, grey.
    RunResult r = frame("", "<ENABLE_FOG>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(3, 3, Rgb{128, 128, 128}));
    // Linear fog from 1 to 10 at eye distance 5: 5/9 of the white quad, 4/9 red fog.
    r = frame("<DISABLE_LIGHTING><SET_COLOR 1, 1, 1><TEST_QUAD 1>",
              "<SET_FOG_COLOR 1, 0, 0><SET_FOG_FROMTO 1, 10><ENABLE_FOG>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(32, 32, Rgb{255, 142, 142}));
    EXPECT_TRUE(pixel_is(3, 3, kRed));
    // The type word in lower case selects linear fog with the stored range again.
    r = frame("<DISABLE_LIGHTING><SET_COLOR 1, 1, 1><TEST_QUAD 1>",
              "<SET_FOG_COLOR 1, 0, 0><SET_FOG_FROMTO 1, 10><SET_FOG_TYPE \"exp\">"
              "<SET_FOG_TYPE \"linear\"><ENABLE_FOG>");
    EXPECT_TRUE(pixel_is(32, 32, Rgb{255, 142, 142}));
    // Disabled again: the background colour returns.
    r = frame("", "<SET_FOG_COLOR 1, 0, 0><ENABLE_FOG><DISABLE_FOG>");
    EXPECT_TRUE(pixel_is(3, 3, kBlack));
}

TEST_F(Scene, FogTypeWordsAndTheirMessage) {
    for (const char* word : {"EXP", "exp2", "Linear"}) {
        RunResult r = run_script(std::string("<SET_FOG_TYPE \"") + word + "\"><EXIT>");
        EXPECT_EQ(r.error, "NO ERROR\n") << word;
    }
    // The message ends the run even with error catching on.
    RunResult r =
        run_script("<INT after><ENABLE_ERROR_CATCHING><SET_FOG_TYPE \"CUBIC\"><LD after, 1><EXIT>");
    EXPECT_EQ(r.error, "Error: Invalid fog type. The type can be: EXP, EXP2 or LINEAR.\n");
    EXPECT_EQ(int_var("after"), 0);
}

// A lit room with fog, seen by a turned camera: compared with the reference picture.
// The same room with a slightly thicker fog must not pass the comparison.
TEST_F(Scene, LitFoggyRoomMatchesTheReference) {
    const std::string reference = std::string(ZOR_TEST_DATA) + "/render/foggy_room.png";
    const char* room = R"(
        <SET_DISPLAY 96, 72, "WINDOW">
        <SET_FOG_COLOR 0.2, 0.2, 0.3><SET_FOG_FROMTO 2, %s><ENABLE_FOG>
        <CLEAR>
        <SET_CAMERA_POSITION 0.5, 0, 4><SET_CAMERA_ANGLE -10, 15, 0><ACTIVATE_CAMERA>
        <POINTLIGHT 0, 1, 2, 3><ENABLE_LIGHT 1><SET_LIGHT_COLOR 1, 0.3, 0.3, 1>
        <POINTLIGHT 1, -1, 0.5, 0.5>
        <SET_COLOR 0.8, 0.7, 0.5><MOVE 0, 0, -4><SCALE 6, 3, 1><TEST_QUAD 1>
        <SET_COLOR 0.5, 0.8, 0.5><MOVE -3, 0, -1><ROTATE 0, 90, 0><SCALE 6, 3, 1><TEST_QUAD 1>
        <SET_COLOR 0.6, 0.6, 0.9><MOVE 0, -1.5, -1><ROTATE -90, 0, 0><SCALE 6, 6, 1><TEST_QUAD 1>
        <SET_COLOR 1, 1, 1><SET_AMBIENT_LIGHT 0.6, 0.1, 0.1>
        <MOVE 0.5, -0.5, 0><ROTATE 0, 30, 20><TEST_QUAD 0.8>
        <RENDER><EXIT>)";
    char text[2048];
    snprintf(text, sizeof text, room, "14");
    RunResult r = run_script(text);
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(frame_matches_png(reference, 2));
    if (getenv("ZOR_UPDATE_GOLDEN")) return;
    snprintf(text, sizeof text, room, "13");
    run_script(text);
    EXPECT_FALSE(frame_matches_png(reference, 2));
}

}  // namespace
}  // namespace zor::test
