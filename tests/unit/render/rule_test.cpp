// Without a window: the rule of the display, what the settings store before the
// window exists, the aspect-ratio arithmetic and the rounding rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/harness.h"
#include "core/state.h"
#include "render/colour.h"
#include "render/display.h"

namespace zor::test {
namespace {

// Drives the display settings through short scripts that never issue SET_DISPLAY, then checks the
// run's error text, script variables and the state left in render::display() and render::colour().
// Commands that need a window must stop the run, while plain settings are stored already limited
// to their ranges. The last two tests skip the script and call the rounding and viewport functions
// directly, since their results depend on the arguments alone.
TEST(DisplayRule, CommandsNeedingTheWindowEndTheRunEvenWithCatching) {
    for (const char* command : {"CLEAR", "RENDER", "SET_BACKGROUND_COLOR 1, 1, 1",
                                "SET_ASPECT_RATIO 4, 3", "ACTIVATE_CAMERA"}) {
        // The LD after the failing command is the probe: it would set after to 1 if error catching
        // let the script carry on.
        RunResult r = run_script(std::string("<INT after><ENABLE_ERROR_CATCHING><") + command +
                                 "><LD after, 1><EXIT>");
        // The message quotes the command word without its arguments, so the text is cut at the
        // first space: "SET_ASPECT_RATIO 4, 3" gives SET_ASPECT_RATIO, while CLEAR has no space
        // and is kept whole.
        std::string name(command, std::string(command).find(' ') == std::string::npos
                                      ? std::string(command).size()
                                      : std::string(command).find(' '));
        EXPECT_EQ(r.error,
                  "Error: You must call <SET_DISPLAY> before the <" + name + "> command\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(int_var("after"), 0) << command;
    }
}

TEST(DisplayRule, SettingsBeforeTheWindowAreStored) {
    RunResult r = run_script(R"(
        <SET_WORKING_RESOLUTION 320, 200>
        <SET_GLOBAL_VIEWPORT 10, 20, 300, 150>
        <SET_BORDER_COLOR 2, -1, 0.5>
        <ENABLE_BORDER>
        <DISABLE_PIXEL_SNAPPING>
        <SET_BLEND_MODE "multiply">
        <SET_COLOR 2, -1, 0.5><SET_OPACITY 7>
        <SET_FOG_COLOR -3, 0.25, 9>
        <DISABLE_TWO_SIDES>
        <FOLLOW_CAMERA><ENABLE_FOG><DISABLE_LIGHTING><POINTLIGHT 0, 1, 1, 1>
        <EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    const render::Display& d = render::display();
    EXPECT_EQ(d.working_width, 320);
    // 320 / 200 = 1.6, so the aspect follows the working resolution before a window exists.
    EXPECT_DOUBLE_EQ(d.aspect, 1.6);
    EXPECT_EQ(d.viewport, (render::Viewport{10, 20, 300, 150}));
    EXPECT_TRUE(d.border);
    // Colour parts are clamped to 0..1: 2 becomes 1 and -1 becomes 0. 0.5 is exact in binary, so
    // plain equality is enough.
    EXPECT_EQ(d.border_colour[0], 1);
    EXPECT_EQ(d.border_colour[1], 0);
    EXPECT_EQ(d.border_colour[2], 0.5);
    EXPECT_FALSE(d.pixel_snapping);
    EXPECT_EQ(d.blend_mode, render::kBlendMultiply);
    const render::Colours& c = render::colour();
    EXPECT_EQ(c.colour[0], 1);
    EXPECT_EQ(c.colour[1], 0);
    EXPECT_EQ(c.colour[2], 0.5);
    EXPECT_EQ(c.opacity, 1);
    EXPECT_EQ(c.fog_colour[0], 0);
    EXPECT_EQ(c.fog_colour[1], 0.25);
    EXPECT_EQ(c.fog_colour[2], 1);
    EXPECT_TRUE(c.fog_enabled);
    EXPECT_FALSE(c.two_sided);
    // Confirms that none of the settings above opened the display as a side effect.
    EXPECT_FALSE(core::state().run.display_set);
}

TEST(DisplayRule, SizesStayUsable) {
    // Zero, negative, huge and not-a-number sizes give defined values.
    struct Case {
        const char* w;
        const char* h;
        int ww, wh;
    };
    // Fractions are cut, not rounded (3.9 gives 3), and each side is then held between 1 and
    // kMaxWorkingSide.
    for (const Case& c : {Case{"0", "0", 1, 1}, Case{"-5", "3.9", 1, 3},
                          Case{"1e300", "-1e300", render::kMaxWorkingSide, 1}}) {
        RunResult r =
            run_script(std::string("<SET_WORKING_RESOLUTION ") + c.w + ", " + c.h + "><EXIT>");
        EXPECT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(render::display().working_width, c.ww) << c.w;
        EXPECT_EQ(render::display().working_height, c.wh) << c.h;
        // A height of at least 1 keeps the width-to-height quotient finite.
        EXPECT_TRUE(std::isfinite(render::display().aspect));
    }
    run_script("<SET_GLOBAL_VIEWPORT 1e300, -1e300, 0, -4><EXIT>");
    // Position saturates symmetrically, at -2147483647 rather than the lowest int, and a zero or
    // negative size is stored unchanged.
    EXPECT_EQ(render::display().viewport, (render::Viewport{2147483647, -2147483647, 0, -4}));
}

TEST(DisplayRule, RoundingGoesDownOnAnExactHalf) {
    struct Case {
        double v;
        int r;
    };
    // Halves go towards minus infinity, not towards zero: 2.5 gives 2 but -2.5 gives -3.
    // Not-a-number gives 0, and values too large for an int stop at its limits.
    for (const Case& c : {Case{2.5, 2}, Case{2.5000001, 3}, Case{2.4999, 2}, Case{-2.5, -3},
                          Case{-2.4, -2}, Case{0, 0}, Case{std::nan(""), 0},
                          Case{1e300, 2147483647}, Case{-1e300, -2147483647 - 1}})
        EXPECT_EQ(render::round_half_down(c.v), c.r) << c.v;
}

TEST(DisplayRule, AspectRatioViewports) {
    struct Case {
        double a, b;
        int ww, wh;
        render::Viewport v;
    };
    // The largest centred rectangle of the ratio is expected: 4:3 in 1280 x 720 is limited by
    // height, so the width is 720 * 4 / 3 = 960 and x = 640 - 480 = 160.
    for (const Case& c : {
             Case{4, 3, 1280, 720, {160, 0, 960, 720}}, Case{4, 3, 800, 800, {0, 100, 800, 600}},
             Case{1280, 720, 1280, 720, {0, 0, 1280, 720}},
             Case{1, 1, 101, 50, {25, 0, 50, 50}},     // 50.5 - 25 = 25.5 goes down to 25
             Case{16, 9, 100, 100, {0, 22, 100, 56}},  // 56.25; y = 50 - 28 = 22
         }) {
        EXPECT_EQ(render::aspect_viewport(c.a, c.b, c.ww, c.wh), c.v) << c.a << ":" << c.b;
    }
    // Not-a-number and infinite ratios still give integers.
    render::Viewport v = render::aspect_viewport(std::nan(""), 1, 100, 100);
    EXPECT_EQ(v.width, 0);
    // 1e300 / 1e-300 exceeds the range of a double, yet the width must stop at the window's 100.
    v = render::aspect_viewport(1e300, 1e-300, 100, 100);
    EXPECT_EQ(v.width, 100);
}

}  // namespace
}  // namespace zor::test
