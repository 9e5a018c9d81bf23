// Rain on screen under a private X server: one large drop in a volume of 1 x 1 around
// the origin always covers the middle of the window (whatever the generator gives, a
// 4 x 4 drop within half a unit of the origin spans the centre), so where it is drawn
// and where not follows from the falling and rising rules; drops turn to face a camera
// looking along the X axis, where an unturned quad would be seen edge on. Bad bounds
// and counts end without a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"
#include "media/film_fixtures.h"
#include "render/picture_fixtures.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kGreen{0, 255, 0};

// Frame 1 runs `first`, frame 2 runs `second`; the second frame is the one checked.
std::string frames(const std::string& first, const std::string& second,
                   const std::string& setup = "") {
    const std::string start = "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><SET_COLOR 1, 1, 1>";
    return "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><INT after>"
           "<IMG pic><IMG none><MOVIE film><LOAD_IMG pic, \"green.png\">\n" +
           setup + "<SET_RAINDROPS_NUMBER 1><SET_RAINDROP_SIZE 4, 4>\n" + start + first +
           "<RENDER>\n" + start + second + "<LD after, 1><RENDER><EXIT>";
}

class Rain : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
        std::vector<uint8_t> green;
        for (int i = 0; i < 16; ++i) green.insert(green.end(), {0, 255, 0, 255});
        dir.write("green.png", fixtures::rgba_png(4, 4, green));
        fixtures::PackedFilm f;
        f.width = f.height = 8;
        f.frames.push_back({1, fixtures::solid_png(8, 8, fixtures::Colour{0, 255, 0, 255})});
        dir.write("green.film", fixtures::packed_film(f));
    }
    TempDir dir{true};
};

TEST_F(Rain, DropsAreDrawnWhileInsideTheVolume) {
    struct Case {
        const char* name;
        std::string first, second;
        Rgb centre;
    } cases[] = {
        // Falling, height 1, speed 1: set up at 0 <= y < 1 (not drawn until y <= 0),
        // then at -1 <= y < 0 in the second frame: drawn.
        {"falling, second call", "<RAIN pic, 1, 1, 1, 1>", "<RAIN pic, 1, 1, 1, 1>", kGreen},
        // Speed 5: at y < -1 in the second call it starts again at 0 and is drawn.
        {"falling past the bottom", "<RAIN pic, 1, 1, 1, 5>", "<RAIN pic, 1, 1, 1, 5>", kGreen},
        // Rising with speed 0 (standing still), height 1: set up at 0 <= y < 1, drawn.
        {"standing", "", "<RAIN pic, 1, 1, 1, 0>", kGreen},
        // Rising with height 0: set up at -1 < y <= 0 and moved up 5: above the volume
        // next time, where it starts again at 0 and is drawn.
        {"rising", "<RAIN pic, 1, 1, 0, -5>", "<RAIN pic, 1, 1, 0, -5>", kGreen},
        // No drops: nothing.
        {"count 0", "", "<SET_RAINDROPS_NUMBER 0><RAIN pic, 1, 1, 1, 0>", kBlack},
        // On a skipped frame nothing is drawn (the frame checked is the one before).
        {"skipped frame", "", "<RENDER><TEST_SKIP_FRAME><RAIN pic, 1, 1, 1, 0>", kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_script(frames(c.first, c.second));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80, 80, c.centre));
        EXPECT_TRUE(pixel_is(2, 2, kBlack));
    }
}

// Seen from (6, 0, 0) looking at the origin, a quad in the XY plane is edge on; the drop
// turned towards the camera (by about 90 degrees) covers the centre.
TEST_F(Rain, DropsTurnTowardsTheCamera) {
    RunResult r = run_script(frames("", "<RAIN pic, 1, 1, 1, 0>",
                                    "<SET_CAMERA_POSITION 6, 0, 0><CAMERA_LOOK_AT 0, 0, 0>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(80, 80, kGreen));
    EXPECT_TRUE(pixel_is(2, 2, kBlack));
    // With the object turned 90 degrees about Y the drop still faces the camera: its own
    // turn is the heading less the object's turn.
    r = run_script(frames("", "<ROTATE 0, 90, 0><RAIN pic, 1, 1, 1, 0>",
                          "<SET_CAMERA_POSITION 6, 0, 0><CAMERA_LOOK_AT 0, 0, 0>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(80, 80, kGreen));
}

// A movie's current frame as the drops' texture: drawn while the movie plays or is
// paused, not while it has never been played.
TEST_F(Rain, MovieFramesAsDrops) {
    struct Case {
        const char* name;
        std::string setup;
        Rgb centre;
    } cases[] = {
        {"playing", "<PLAY_MOVIE film, 0>", kGreen},
        {"paused", "<PLAY_MOVIE film, 0><PAUSE_MOVIE film>", kGreen},
        {"never played", "", kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_script(
            frames("", "<RAIN film, 1, 1, 1, 0>", "<LOAD_MOVIE film, \"green.film\">" + c.setup));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80, 80, c.centre));
        EXPECT_TRUE(pixel_is(2, 2, kBlack));
    }
}

// The wind moves every drop by (wx, wz) after it is drawn. A standing drop 2 x 2 in a
// 1 x 1 volume lies at -0.5 <= x < 0.5 and 0 <= y < 1, so it covers the point
// (0, 0.5) wherever it was set up; after a call with wind 2 it lies at 1.5 <= x < 2.5
// and covers (2, 0.5) but no longer the middle. One unit at the origin plane is 27.7
// pixels (a drop's depth within half a unit moves its edges by less than 10%).
TEST_F(Rain, WindMovesTheDropsAfterEachCall) {
    struct Case {
        const char* wind;
        Rgb left, middle, right;
    } cases[] = {
        {"0, 0", kBlack, kGreen, kBlack},
        {"2, 0", kBlack, kBlack, kGreen},
        {"-2, 0", kGreen, kBlack, kBlack},
    };
    const int row = 80 - 14;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wind);
        const std::string rain = "<RAIN pic, 1, 1, 1, 0>";
        RunResult r = run_script(frames("<SET_RAINDROP_SIZE 2, 2>" + rain, rain,
                                        std::string("<SET_WIND_FORCE ") + c.wind + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_TRUE(pixel_is(80 - 55, row, c.left));
        EXPECT_TRUE(pixel_is(80, row, c.middle));
        EXPECT_TRUE(pixel_is(80 + 55, row, c.right));
    }
}

// Heights between 0 and 1 (a remainder by 0), counts beyond the drop table, and values
// that are not finite: each run ends normally.
TEST_F(Rain, BadBoundsAndCountsEndNormally) {
    const char* bodies[] = {
        "<RAIN pic, 1, 1, 0.5, 1>",
        "<RAIN pic, 1, 1, 0.5, -1>",
        "<SET_RAINDROPS_NUMBER 5000><RAIN pic, 1, 1, 1, 1>",
        "<SET_RAINDROPS_NUMBER -5><RAIN pic, 1, 1, 1, 1>",
        "<SET_RAINDROPS_NUMBER 1e12><RAIN pic, 1e300, 1e300, 1e300, 1>",
        "<SET_RAINDROPS_NUMBER nan><RAIN pic, nan, 1, 1, 1>",
        "<RAIN pic, 1, 1, 1, 1e400>",
        "<SET_WIND_FORCE 1e400, nan><SET_RAINDROP_SIZE nan, 1e400><RAIN pic, 1, 1, 1, 1>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        RunResult r = run_script(frames(body, body));
        EXPECT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(int_var("after"), 1);
    }
    RunResult r = run_script(frames("", "<ENABLE_ERROR_CATCHING><RAIN none, 1, 1, 1, 1>"));
    EXPECT_EQ(r.error, "Error: IMG variable none is empty\n");
    EXPECT_EQ(int_var("after"), 1);
    r = run_script(frames("", "<ENABLE_ERROR_CATCHING><RAIN film, 1, 1, 1, 1>"));
    EXPECT_EQ(r.error, "Error: movie variable film is empty\n");
    EXPECT_EQ(int_var("after"), 1);
}

}  // namespace
}  // namespace zor::test
