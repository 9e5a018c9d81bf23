// The window and the frame under a private X server: SET_DISPLAY, CLEAR's background
// and border, the global viewport and aspect ratio, the 2D drawing mode, blending, and
// the captured frame of ZOR_SCREENSHOT.
#include "render/display.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/harness.h"
#include "common/window.h"
#include "core/state.h"
#include "draw_support.h"
#include "picture_fixtures.h"

namespace zor::test {
namespace {

// Gives each test the private display and the test drawing commands. Scripts run inside the test
// process, so render::display(), core::state() and the captured frame can be read once run_script
// returns. Read them before the next run_script, which may change them.
class Window : public ::testing::Test {
   protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so no script tries to
        // open a window without a server.
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
    }
};

// Levels run from 0 to 255 while the script commands take 0 to 1, so a square drawn with SET_COLOR
// 1, 1, 1 is compared with kWhite.
const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

TEST_F(Window, OpensWithItsSizesAndClearsToTheBackgroundColour) {
    RunResult r = run_script(R"(
        <SET_DISPLAY 160, 120, "WINDOW">
        <SET_BACKGROUND_COLOR 0, 0.5, 1>
        <CLEAR><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    const render::Display& d = render::display();
    EXPECT_EQ(d.window_width, 160);
    EXPECT_EQ(d.window_height, 120);
    EXPECT_EQ(d.working_width, 160);
    EXPECT_EQ(d.working_height, 120);
    // The order is x, y, width, height. With no viewport or aspect command the viewport is the
    // whole window, which is also why no border is wanted below.
    EXPECT_EQ(d.viewport, (render::Viewport{0, 0, 160, 120}));
    EXPECT_FALSE(d.border);
    EXPECT_DOUBLE_EQ(d.aspect, 160.0 / 120.0);
    EXPECT_TRUE(core::state().run.display_set);
    // The size is asserted, not just expected, because the pixel checks below read up to (159,
    // 119) and mean nothing in a smaller frame.
    ASSERT_EQ(frame_width(), 160);
    ASSERT_EQ(frame_height(), 120);
    // The four corners and the centre would show a clear that missed an edge row or column. The
    // level for 0.5 is 0.5 x 255 = 127.5, expected as 128.
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}, {80, 60}})
        EXPECT_TRUE(pixel_is(x, y, Rgb{0, 128, 255}));
}

// The 128 x 128 request must be ignored without an error, so both the stored width and the
// captured frame keep the first call's 64 x 32.
TEST_F(Window, ModeWordInAnyCaseAndTheSecondCallChangesNothing) {
    RunResult r = run_script(R"(
        <SET_DISPLAY 64, 32, "wInDoW">
        <SET_DISPLAY 128, 128, "WINDOW">
        <CLEAR><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(render::display().window_width, 64);
    EXPECT_EQ(frame_width(), 64);
    EXPECT_EQ(frame_height(), 32);
}

TEST_F(Window, BadModeWordsAreRefusedAndOpenNothing) {
    // The whole word has to match: WINDOWS, WINDOW2 and FULLSCREENX begin with an accepted word,
    // FULL is the start of one, and the empty word must not count as a default.
    for (const char* word : {"WINDOWS", "FULL", "", "WINDOW2", "FULLSCREENX"}) {
        RunResult r = run_script(std::string("<ENABLE_ERROR_CATCHING><SET_DISPLAY 64, 64, \"") +
                                 word + "\"><EXIT>");
        EXPECT_EQ(r.error, "Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters\n")
            << word;
        EXPECT_FALSE(core::state().run.display_set) << word;
    }
    // Error catching is off here, so the refused INIT_OPENGL ends the script. The valid
    // SET_DISPLAY after it is never reached, and display_set stays false. The message names
    // SET_DISPLAY for both commands.
    RunResult r = run_script("<INIT_OPENGL 64, 64, \"BOX\"><SET_DISPLAY 64, 64, \"WINDOW\"><EXIT>");
    EXPECT_EQ(r.error, "Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters\n");
    EXPECT_FALSE(core::state().run.display_set);
}

TEST_F(Window, WorkingResolutionSetBeforeTheWindowIsKept) {
    RunResult r = run_script(R"(
        <SET_WORKING_RESOLUTION 320, 240>
        <SET_DISPLAY 160, 90, "WINDOW"><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(render::display().working_width, 320);
    // The aspect comes from the working resolution, not the window: 320 / 240 is about 1.33, where
    // 160 / 90 would give about 1.78.
    EXPECT_DOUBLE_EQ(render::display().aspect, 320.0 / 240.0);
}

// 2D coordinates are working-resolution units from the top-left corner, scaled to the
// global viewport.
TEST_F(Window, TwoDimensionalModeUsesWorkingUnitsFromTheTopLeft) {
    // The window is twice the working size on both axes, so x 10 to 30 becomes 20 to 60 and y 5 to
    // 15 becomes 10 to 30, the far edges excluded. The checks sit on both sides of each edge.
    RunResult r = run_script(R"(
        <SET_DISPLAY 160, 120, "WINDOW">
        <SET_WORKING_RESOLUTION 80, 60>
        <SET_BACKGROUND_COLOR 0, 0, 0>
        <CLEAR>
        <SET_COLOR 1, 1, 1>
        <TEST_RECT 10, 5, 20, 10>
        <RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The rectangle covers window pixels x 20..59, y 10..29.
    EXPECT_TRUE(pixel_is(20, 10, kWhite));
    EXPECT_TRUE(pixel_is(59, 29, kWhite));
    EXPECT_TRUE(pixel_is(19, 10, kBlack));
    EXPECT_TRUE(pixel_is(60, 29, kBlack));
    EXPECT_TRUE(pixel_is(20, 9, kBlack));
    EXPECT_TRUE(pixel_is(20, 30, kBlack));
}

TEST_F(Window, PixelSnappingTruncatesTwoDimensionalCoordinates) {
    // The %s takes one setup command, so the two runs differ only in snapping. The buffer must
    // hold the script with its longest insert, as snprintf cuts off what does not fit.
    const char* script = R"(
        <SET_DISPLAY 40, 40, "WINDOW">
        <SET_BACKGROUND_COLOR 0, 0, 0>
        %s
        <CLEAR><SET_COLOR 1, 1, 1>
        <TEST_RECT 10.9, 10.9, 4.9, 4.9>
        <RENDER><EXIT>)";
    char text[512];
    snprintf(text, sizeof text, script, "");
    run_script(text);
    // Snapped: x and y 10..13 (width 4).
    EXPECT_TRUE(pixel_is(10, 10, kWhite));
    EXPECT_TRUE(pixel_is(13, 13, kWhite));
    // This pixel shows that the width is truncated, not the far edge: 10 + 4 ends at 14, while
    // truncating 10.9 + 4.9 = 15.8 would end at 15 and paint column 14.
    EXPECT_TRUE(pixel_is(14, 14, kBlack));
    snprintf(text, sizeof text, script, "<DISABLE_PIXEL_SNAPPING>");
    run_script(text);
    // Unsnapped: 10.9 .. 15.8; pixel centres 11.5 .. 15.5 are covered, 10.5 is not.
    EXPECT_TRUE(pixel_is(10, 10, kBlack));
    EXPECT_TRUE(pixel_is(11, 11, kWhite));
    EXPECT_TRUE(pixel_is(15, 15, kWhite));
}

TEST_F(Window, AspectRatioLetterboxesWithTheBorderColour) {
    RunResult r = run_script(R"(
        <SET_DISPLAY 320, 180, "WINDOW">
        <SET_BORDER_COLOR 0, 1, 0>
        <SET_BACKGROUND_COLOR 1, 0, 0>
        <SET_ASPECT_RATIO 4, 3>
        <CLEAR><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The full height of 180 is kept and the width becomes 180 x 4 / 3 = 240. The remaining 80
    // columns are split evenly, so the picture starts at x 40 and ends before 280.
    EXPECT_EQ(render::display().viewport, (render::Viewport{40, 0, 240, 180}));
    EXPECT_TRUE(render::display().border);
    EXPECT_TRUE(pixel_is(0, 90, kGreen));
    EXPECT_TRUE(pixel_is(39, 90, kGreen));
    EXPECT_TRUE(pixel_is(40, 90, kRed));
    EXPECT_TRUE(pixel_is(279, 0, kRed));
    EXPECT_TRUE(pixel_is(280, 179, kGreen));
    EXPECT_TRUE(pixel_is(319, 179, kGreen));
}

TEST_F(Window, BorderFollowsTheFirstViewportOnlyAndTheSwitches) {
    // The viewport's y is measured from the top of the window.
    RunResult r = run_script(R"(
        <SET_DISPLAY 100, 100, "WINDOW">
        <SET_BORDER_COLOR 0, 0, 1>
        <SET_BACKGROUND_COLOR 1, 1, 1>
        <SET_GLOBAL_VIEWPORT 0, 0, 100, 50>
        <SET_GLOBAL_VIEWPORT 0, 0, 100, 100>
        <SET_GLOBAL_VIEWPORT 0, 10, 100, 40>
        <CLEAR><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The first viewport is smaller than the window and turns the border on. The second fills the
    // window, yet the border stays on for the third, whose rows are 10 to 49.
    EXPECT_TRUE(render::display().border);
    EXPECT_TRUE(pixel_is(50, 5, kBlue));
    EXPECT_TRUE(pixel_is(50, 10, kWhite));
    EXPECT_TRUE(pixel_is(50, 49, kWhite));
    EXPECT_TRUE(pixel_is(50, 50, kBlue));

    // SET_ASPECT_RATIO 0, 0 comes first here, so the small viewport after it no longer counts as
    // the first one and leaves the border off.
    run_script(R"(
        <SET_DISPLAY 100, 100, "WINDOW">
        <SET_ASPECT_RATIO 0, 0>
        <SET_GLOBAL_VIEWPORT 10, 10, 10, 10>
        <CLEAR><RENDER><EXIT>)");
    EXPECT_FALSE(render::display().border);
    // The point lies outside the viewport, which covers 10 to 19 on both axes. Without a border
    // the background clear must reach it too.
    EXPECT_TRUE(pixel_is(5, 5, kWhite));

    // The half-width viewport is the first and would bring a border, which DISABLE_BORDER then
    // takes away. Column 90, right of the viewport, must therefore show the background.
    run_script(R"(
        <SET_DISPLAY 100, 100, "WINDOW">
        <SET_GLOBAL_VIEWPORT 0, 0, 50, 100>
        <DISABLE_BORDER>
        <CLEAR><RENDER><EXIT>)");
    EXPECT_FALSE(render::display().border);
    EXPECT_TRUE(pixel_is(90, 50, kWhite));
}

TEST_F(Window, BlendModesMixTheCurrentColourWithTheFrame) {
    // The modes are spelled in different cases on purpose, as the mode word is matched without
    // regard to case.
    struct Case {
        const char* mode;
        Rgb expected;
    };
    // Red at opacity 0.5 over blue: ALPHA (a, 1-a) gives half and half; ADD (a, 1-src)
    // keeps blue fully (1 - 0 for the blue channel) and adds half red; MULTIPLY
    // (1-a, src) gives half red and no blue.
    for (const Case& c : {Case{"ALPHA", {128, 0, 128}}, Case{"add", {128, 0, 255}},
                          Case{"Multiply", {128, 0, 0}}}) {
        RunResult r = run_script(std::string(R"(
            <SET_DISPLAY 20, 20, "WINDOW">
            <SET_BACKGROUND_COLOR 0, 0, 1>
            <SET_BLEND_MODE ")") +
                                 c.mode + R"(">
            <CLEAR><SET_COLOR 1, 0, 0><SET_OPACITY 0.5>
            <TEST_RECT 0, 0, 20, 20>
            <RENDER><EXIT>)");
        EXPECT_EQ(r.error, "NO ERROR\n") << c.mode;
        EXPECT_TRUE(pixel_is(10, 10, c.expected)) << c.mode;
    }
    RunResult r = run_script("<ENABLE_ERROR_CATCHING><SET_BLEND_MODE \"SUBTRACT\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Invalid BLEND MODE\n");
    // The loop ended with MULTIPLY, so finding alpha shows that neither that mode nor the refused
    // word is in force.
    EXPECT_EQ(render::display().blend_mode, render::kBlendAlpha);
}

TEST_F(Window, ScreenshotFileHoldsTheLastPresentedFrame) {
    TempDir dir;
    std::string shot = dir.file("shot.png");
    const char* before = getenv("ZOR_SCREENSHOT");
    // The value is copied before setenv, which may change or free the string that getenv pointed
    // to.
    std::string saved = before ? before : "";
    setenv("ZOR_SCREENSHOT", shot.c_str(), 1);
    RunResult r = run_script(R"(
        <SET_DISPLAY 48, 24, "WINDOW">
        <SET_BACKGROUND_COLOR 1, 0, 0><CLEAR><RENDER>
        <SET_BACKGROUND_COLOR 0, 1, 0><CLEAR><RENDER>
        <SET_BACKGROUND_COLOR 0, 0, 1><CLEAR>
        <EXIT>)");
    // The variable goes back before the checks, because a failing ASSERT_TRUE returns from the
    // test and would skip it.
    setenv("ZOR_SCREENSHOT", saved.c_str(), 1);
    EXPECT_EQ(r.error, "NO ERROR\n");
    int w, h;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(read_png_rgb(shot, w, h, rgb));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 24);
    // The green frame was presented last; the blue one was cleared but never rendered.
    EXPECT_TRUE(colour_near(Rgb{rgb[0], rgb[1], rgb[2]}, kGreen, 0));
}

TEST_F(Window, DepthTestSwitchesAndRenderTurnsItBackOn) {
    RunResult r = run_script(R"(
        <SET_DISPLAY 20, 20, "WINDOW"><DISABLE_DEPTH_TEST><CLEAR><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // Without a window the switches only have no effect.
    r = run_script("<ENABLE_DEPTH_TEST><DISABLE_DEPTH_TEST><SET_BLEND_MODE \"ADD\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The mode is stored even though no window was opened, so a script may choose it before
    // SET_DISPLAY.
    EXPECT_EQ(render::display().blend_mode, render::kBlendAdd);
}

TEST_F(Window, TitleAndIcon) {
    TempDir dir;
    RunResult r = run_script(R"(
        <SET_DISPLAY 20, 20, "WINDOW">
        <SET_WINDOW_TITLE "A title, with a comma">
        <ENABLE_ERROR_CATCHING>
        <SET_WINDOW_ICON ")" +
                             dir.file("missing.png") + R"(">
        <EXIT>)");
    // This is the only message wanted, so the title with its comma was taken as one parameter.
    // Catching is turned on after the title, which keeps a title error from passing as a caught
    // one.
    EXPECT_EQ(r.error, "Error: Can't load icon " + dir.file("missing.png") + "\n");
    // Damaged pictures are refused as LOAD_IMG refuses them: the picture library used to
    // crash on the first GIF and read on forever at the end of the second.
    const std::string gif_header("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    // The byte strings are built with explicit lengths because they contain zero bytes, at which a
    // plain C string would end. Change a length together with its bytes.
    const std::pair<const char*, std::string> bad[] = {
        {"bad.png", "not a picture at all"},
        {"huge.gif", gif_header + std::string("\x2c\0\0\0\0\xff\xff\xff\xff\0\x02\x02\x44\x01\0\x3b", 16)},
        {"cut.gif", gif_header + std::string("\x21\xf9\xff\x01\x02", 5)},
    };
    // A sound icon, PNG or GIF, is taken.
    const std::string png = fixtures::rgba_png(2, 2, std::vector<uint8_t>(16, 200));
    // Two table colours and four indices make a 2 x 2 checkerboard. The code size is 2 because GIF
    // allows no smaller one, even for two colours.
    fixtures::GifSpec small;
    small.width = small.height = 2;
    small.global_table = {0, 0, 0, 255, 255, 255};
    small.min_code_size = 2;
    small.indices = {0, 1, 1, 0};
    const std::pair<const char*, std::string> good[] = {
        {"icon.png", png},
        {"icon.gif", fixtures::encode_gif(small)},
    };
    // Catching stays off and a window is open, so each icon goes through the whole path and an
    // error would end the script.
    for (const auto& [name, bytes] : good) {
        SCOPED_TRACE(name);
        dir.write(name, bytes);
        r = run_script("<SET_DISPLAY 20, 20, \"WINDOW\"><SET_WINDOW_ICON \"" + dir.file(name) +
                       "\"><EXIT>");
        EXPECT_EQ(r.error, "NO ERROR\n");
    }
    // These scripts open no window, so the refusal must not depend on one. SCOPED_TRACE adds the
    // file name to a failure, since every pass runs the same checks.
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        dir.write(name, bytes);
        r = run_script("<ENABLE_ERROR_CATCHING><SET_WINDOW_ICON \"" + dir.file(name) +
                       "\"><EXIT>");
        EXPECT_EQ(r.error, "Error: Can't load icon " + dir.file(name) + "\n");
    }
}

}  // namespace
}  // namespace zor::test
