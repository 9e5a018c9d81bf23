// Display lists on screen under a private X server: recording draws nothing, a replay
// draws the recorded shapes under the pending object transform, and the list
// commands' messages for bad numbers, missing lists and nested recordings, with the
// script going on when error catching is on.
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"
#include "render/picture_fixtures.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0};

// A 160 x 160 window cleared to black, unlit flat red, the camera at z = 5 (lens 60):
// one unit at the origin plane spans 160 / (2 * 5 * tan 30) = 27.7 pixels.
std::string scene(const std::string& body) {
    return "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><INT after>\n"
           "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><DISABLE_TEXTURE><SET_COLOR 1, 0, 0>\n" +
           body + "\n<LD after, 1><RENDER><EXIT>";
}

class Lists : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
    }
};

TEST_F(Lists, RecordingDrawsNothingAndReplayDrawsUnderThePendingTransform) {
    // A plane 1 x 1 recorded; the first frame only records it.
    RunResult r = run_script(scene("<BEGIN_LIST 0><PLANE 1, 1><END_LIST>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(80, 80, kBlack));

    // Replayed twice under pending MOVEs of 1.5 units (41.6 pixels) left and right; the
    // replay resets the pending transform, so the quad after is at the origin.
    r =
        run_script(scene("<BEGIN_LIST 0><PLANE 1, 1><END_LIST><MOVE -1.5, 0, 0><CALL_LIST 0>"
                         "<MOVE 1.5, 0, 0><CALL_LIST 0><SET_COLOR 0, 1, 0><TEST_QUAD 0.2>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(80 - 42, 80, kRed));
    EXPECT_TRUE(pixel_is(80 + 42, 80, kRed));
    EXPECT_TRUE(pixel_is(80 + 42, 60, kBlack));  // above a copy (±13.9 pixels)
    EXPECT_TRUE(pixel_is(80, 80, kGreen));
    EXPECT_TRUE(pixel_is(104, 80, kBlack));

    // 2D shapes are recorded too, and a list may call another.
    r =
        run_script(scene("<BEGIN_LIST 3><RECTFILL 10, 10, 20, 20><END_LIST>"
                         "<BEGIN_LIST 4><CALL_LIST 3><END_LIST><CALL_LIST 4>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(20, 20, kRed));
    EXPECT_TRUE(pixel_is(60, 60, kBlack));
}

TEST_F(Lists, ReplayOnASkippedFrameResetsThePendingTransform) {
    // The replay on the skipped frame draws nothing shown but takes the pending MOVE
    // with it, so the next frame's replay is at the origin.
    RunResult r = run_script(
        "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>\n"
        "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><DISABLE_TEXTURE><SET_COLOR 1, 0, 0>\n"
        "<BEGIN_LIST 0><PLANE 1, 1><END_LIST><RENDER>\n"
        "<TEST_SKIP_FRAME><MOVE 1.5, 0, 0><CALL_LIST 0><RENDER>\n"
        "<CLEAR><ACTIVATE_CAMERA><CALL_LIST 0><RENDER><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(80, 80, kRed));
    EXPECT_TRUE(pixel_is(80 + 42, 80, kBlack));
}

// Pixels further apart than a level or two in some channel.
size_t differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += !colour_near(a[i], b[i], 2);
    return n;
}

size_t lit_pixels(const std::vector<Rgb>& px) {
    size_t n = 0;
    for (const Rgb& p : px) n += (p.r | p.g | p.b) != 0;
    return n;
}

// Text, images and meshes recorded into a list: the recording frame stays black, the
// replay draws exactly what the same commands draw directly, and the textures the
// recording made (the glyphs of a font or a picture loaded while recording)
// hold their pictures for direct drawing afterwards too.
TEST_F(Lists, TextImagesAndMeshesReplayAsDrawnDirectly) {
    TempDir dir{true};
    std::vector<uint8_t> quadrants;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            quadrants.insert(quadrants.end(), {uint8_t(x < 4 ? 255 : 0), uint8_t(y < 4 ? 255 : 0),
                                               uint8_t(x < 4 && y < 4 ? 0 : 255), 255});
    dir.write("q.png", fixtures::rgba_png(8, 8, quadrants));
    dir.write("tri.txt",
              "<NV 3><NT 1><NVC 1><V -1 -1 0><V 1 -1 0><V 0 1 0><VC 0 1 1>"
              "<TNTC 0,0,0,0, 1,0,0,0, 2,0,0,0>");
    // The font library is up in a real run; each harness run shuts it down at its end.
    auto run = [](const std::string& text) {
        if (!TTF_WasInit()) TTF_Init();
        return run_script(text);
    };
    const std::string setup =
        "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><INT after>"
        "<FONT f><IMG pic><MESH m><LOAD_MESH m, \"tri.txt\">\n";
    const std::string start = "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><SET_COLOR 1, 1, 1>";
    struct Case {
        const char* name;
        std::string load, draw;
    } cases[] = {
        {"text", "<LOAD_FONT f, \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\">",
         "<DRAW_TEXT f, 10, 20, 40, \"Zorgl\">"},
        {"image", "<LOAD_IMG pic, \"q.png\">", "<DRAW_SCALED_IMG pic, 30, 40, 100, 80>"},
        {"image in 3D", "<LOAD_IMG pic, \"q.png\">",
         "<SET_TEXTURE pic><MOVE 0.5, 0, 0><PLANE 2, 2><DISABLE_TEXTURE>"},
        {"mesh", "", "<MOVE -0.5, 0.5, 0><DRAW_MESH m>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run(setup + c.load + start + c.draw + "<RENDER><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        std::vector<Rgb> direct = frame_copy();
        ASSERT_GT(lit_pixels(direct), 200u);

        // Loaded outside the list, recorded, replayed in the next frame.
        r = run(setup + c.load + start + "<BEGIN_LIST 0>" + c.draw + "<END_LIST><RENDER><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(lit_pixels(frame_copy()), 0u);
        r = run(setup + c.load + start + "<BEGIN_LIST 0>" + c.draw + "<END_LIST><RENDER>" + start +
                "<CALL_LIST 0><RENDER><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(differing(frame_copy(), direct), 0u);

        // Loaded while recording, then drawn directly after the list.
        r = run(setup + start + "<BEGIN_LIST 0>" + c.load + c.draw + "<END_LIST>" + start + c.draw +
                "<RENDER><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(differing(frame_copy(), direct), 0u);
    }
}

// Each bad use, with error catching on: the message, and the script goes on.
TEST_F(Lists, BadNumbersAndMissingListsReportAndGoOn) {
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"<BEGIN_LIST -1><END_LIST>",
         "Error: Invalid number. The BEGIN_LIST command supports only positive parameters.\n"},
        {"<CALL_LIST -3>",
         "Error: Invalid number. The CALL_LIST command supports only positive parameters.\n"},
        {"<DELETE_LIST -1>",
         "Error: Invalid number. The DELETE_LIST command supports only positive parameters.\n"},
        {"<CALL_LIST 5>", "Error: List 5 is empty.\n"},
        {"<CALL_LIST 1e12>", "Error: List 2147483647 is empty.\n"},
        {"<DELETE_LIST 7>", "Error: List 7 is empty.\n"},
        {"<BEGIN_LIST 0><PLANE 1, 1><END_LIST><DELETE_LIST 0><DELETE_LIST 0>",
         "Error: List 0 is empty.\n"},
        {"<BEGIN_LIST 0><PLANE 1, 1><END_LIST><DELETE_LIST 0><CALL_LIST 0>",
         "Error: List 0 is empty.\n"},
        {"<BEGIN_LIST 0><BEGIN_LIST 1><END_LIST>",
         "Error: You must call END_LIST before creating a new list.\n"},
        {"<END_LIST><END_LIST>", "NO ERROR\n"},
        {"<BEGIN_LIST 2147483647><END_LIST><CALL_LIST 2147483647>", "NO ERROR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_script(scene(std::string("<ENABLE_ERROR_CATCHING>") + c.body));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(int_var("after"), 1);
        EXPECT_TRUE(pixel_is(80, 80, kBlack));
    }
    // Without catching, the message ends the run.
    RunResult r = run_script(scene("<CALL_LIST 5>"));
    EXPECT_EQ(r.error, "Error: List 5 is empty.\n");
    EXPECT_EQ(int_var("after"), 0);
}

// Recording misuse keeps what was recorded and never loops: a second BEGIN_LIST leaves
// the open list recording; a list calling itself, or two lists calling each other
// twice over, replay once (a replay that reached itself again would double at every
// level); deleting a list while it records reports it as empty (GL has not made it yet)
// and the recording is kept.
TEST_F(Lists, MisusedRecordingsStayBounded) {
    struct Case {
        const char* body;
        Rgb centre;
    } cases[] = {
        {"<BEGIN_LIST 0><PLANE 1, 1><BEGIN_LIST 1><SET_COLOR 0, 1, 0><TEST_QUAD 0.2><END_LIST>"
         "<CLEAR><ACTIVATE_CAMERA><CALL_LIST 0>",
         kGreen},
        {"<BEGIN_LIST 0><PLANE 1, 1><CALL_LIST 0><CALL_LIST 0><END_LIST>"
         "<CLEAR><ACTIVATE_CAMERA><CALL_LIST 0>",
         kRed},
        {"<BEGIN_LIST 1><END_LIST>"
         "<BEGIN_LIST 0><CALL_LIST 1><CALL_LIST 1><PLANE 1, 1><END_LIST>"
         "<BEGIN_LIST 1><CALL_LIST 0><CALL_LIST 0><END_LIST>"
         "<CLEAR><ACTIVATE_CAMERA><CALL_LIST 1><CALL_LIST 0>",
         kRed},
        {"<BEGIN_LIST 0><PLANE 1, 1><DELETE_LIST 0><END_LIST><CLEAR><ACTIVATE_CAMERA><CALL_LIST 0>",
         kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_script(scene(std::string("<ENABLE_ERROR_CATCHING>") + c.body));
        EXPECT_EQ(int_var("after"), 1) << r.error;
        EXPECT_TRUE(pixel_is(80, 80, c.centre));
        EXPECT_TRUE(pixel_is(2, 2, kBlack));
    }
}

}  // namespace
}  // namespace zor::test
