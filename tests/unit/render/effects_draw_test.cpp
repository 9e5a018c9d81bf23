// The glow and the motion blur on screen under a private X server: the copies drawn
// back over a small picture, their pixels worked out from the layer and copy rules
// (additive layers of alpha 0.25 / k enlarged by k x spread / n; copies of alpha
// 1 / (k + 1) panned, zoomed about the blur centre and turned clockwise), bounded
// counts, a viewport wider than 1024 pixels, and the state left afterwards.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kGreen{0, 255, 0};

// A 160 x 160 black window with a grey (0.4: level 102) or red (0.8: level 204)
// 40 x 40 square at (60, 60) unless the body draws its own.
std::string scene(const std::string& body, int w = 160, int h = 160) {
    return "<SET_DISPLAY " + std::to_string(w) + ", " + std::to_string(h) +
           ", \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>\n"
           "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><DISABLE_TEXTURE>\n" +
           body + "\n<RENDER><EXIT>";
}
const std::string kGrey = "<SET_COLOR 0.4, 0.4, 0.4><RECTFILL 60, 60, 40, 40>";
const std::string kRedSquare = "<SET_COLOR 0.8, 0, 0><RECTFILL 60, 60, 40, 40>";

Rgb grey(double v) {
    int l = static_cast<int>(v + 0.5);
    return Rgb{l, l, l};
}
Rgb red(double v) {
    return Rgb{static_cast<int>(v + 0.5), 0, 0};
}

struct Probe {
    int x, y;
    Rgb want;
};
struct Case {
    std::string body;
    std::vector<Probe> probes;
};

void check(const std::vector<Case>& cases, int w = 160, int h = 160) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_script(scene(c.body, w, h));
        ASSERT_EQ(r.error, "NO ERROR\n");
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            EXPECT_TRUE(pixel_is(p.x, p.y, p.want));
        }
    }
}

class Effects : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
    }
};

TEST_F(Effects, GlowAddsEnlargedLayers) {
    const double v = 102;
    check({
        // One layer only copies; counts below 1 (and NaN-free huge negatives) do nothing.
        {kGrey + "<APPLY_LIGHT_GLOW 1, 0>", {{80, 80, grey(v)}, {55, 80, kBlack}}},
        {kGrey + "<APPLY_LIGHT_GLOW 0, 50>", {{80, 80, grey(v)}}},
        {kGrey + "<APPLY_LIGHT_GLOW -1e9, 50>", {{80, 80, grey(v)}}},
        // A count whose low 32 bits make 256 is still negative.
        {kGrey + "<APPLY_LIGHT_GLOW -4294967040, 0>", {{80, 80, grey(v)}}},
        // Unspread layers add 0.25 and 0.125 of the picture.
        {kGrey + "<APPLY_LIGHT_GLOW 2, 0>", {{80, 80, grey(v * 1.25)}, {55, 80, kBlack}}},
        {kGrey + "<APPLY_LIGHT_GLOW 3, 0>", {{80, 80, grey(v * 1.375)}}},
        // Spread 160 over 2 layers: the layer is 80 pixels larger, centred, so the square
        // covers 50 ... 110 in it.
        {kGrey + "<APPLY_LIGHT_GLOW 2, 160>",
         {{55, 80, grey(v * 0.25)}, {80, 80, grey(v * 1.25)}, {115, 80, kBlack}}},
        // An infinite spread draws no layer.
        {kGrey + "<APPLY_LIGHT_GLOW 2, 1e400>", {{80, 80, grey(v)}}},
        // A glow that entered the 2D drawing mode leaves it (the camera is set up again
        // for 3D drawing) and the alpha blend is back: green over the glowing square
        // stays green instead of adding to it.
        {"<SET_COLOR 0.4, 0.4, 0.4><TEST_QUAD 1><APPLY_LIGHT_GLOW 2, 0><SET_COLOR 0, 1, 0>"
         "<MOVE 0, 0, 1><TEST_QUAD 0.2><TEST_RECT 70, 70, 5, 5>",
         {{80, 80, kGreen}, {72, 72, kGreen}, {90, 90, grey(v * 1.25)}}},
    });
}

TEST_F(Effects, MotionBlurPansZoomsAndTurnsCopies) {
    const double v = 204;
    check({
        // Pan 20 over 2 copies: one copy 10 pixels right at alpha 1/2.
        {kRedSquare + "<APPLY_FAKE_MOTION_BLUR 2, 20, 0, 0, 0>",
         {{105, 80, red(v / 2)}, {65, 80, red(v / 2)}, {80, 80, red(v)}}},
        // 4 copies panned 8, 16 and 24 pixels at alphas 1/2, 1/3, 1/4.
        {kRedSquare + "<APPLY_FAKE_MOTION_BLUR 4, 32, 0, 0, 0>",
         {{104, 80, red(v * 0.75)}, {112, 80, red(v / 2)}, {120, 80, red(v / 4)}}},
        // Zoom 160: the copy 80 pixels larger about the centre (80, 80).
        {kRedSquare + "<APPLY_FAKE_MOTION_BLUR 2, 0, 0, 160, 0>",
         {{55, 80, red(v / 2)}, {80, 80, red(v)}, {115, 80, kBlack}}},
        // Angle 180 over 2 copies: one copy turned 90 degrees clockwise about the centre,
        // so what was left of it is above it.
        {"<SET_COLOR 0.8, 0, 0><RECTFILL 10, 70, 20, 20><APPLY_FAKE_MOTION_BLUR 2, 0, 0, 0, 180>",
         {{80, 20, red(v / 2)}, {20, 80, red(v / 2)}, {140, 80, kBlack}}},
        // About another centre: (20, 20) turns about (40, 40) to (60, 20).
        {"<SET_FAKE_MOTION_BLUR_CENTER 40, 40><SET_COLOR 0.8, 0, 0><RECTFILL 10, 10, 20, 20>"
         "<APPLY_FAKE_MOTION_BLUR 2, 0, 0, 0, 180>",
         {{60, 20, red(v / 2)}, {80, 20, kBlack}}},
        // A centre set on a skipped frame is not kept.
        {"<TEST_SKIP_FRAME><SET_FAKE_MOTION_BLUR_CENTER 40, 40><RENDER><CLEAR>"
         "<SET_COLOR 0.8, 0, 0><RECTFILL 10, 70, 20, 20><APPLY_FAKE_MOTION_BLUR 2, 0, 0, 0, 180>",
         {{80, 20, red(v / 2)}}},
        // Non-finite values draw no copy.
        {kRedSquare + "<APPLY_FAKE_MOTION_BLUR 2, 1e400, 0, 0, 0>", {{80, 80, red(v)}}},
        {kRedSquare + "<APPLY_FAKE_MOTION_BLUR 2, 0, 0, 0, 1e400>", {{80, 80, red(v)}}},
    });
}

// A count of a billion finishes, as the bounded count: 256 layers or copies (each
// layer's share is rounded to whole levels, so the glow stops growing well below 255).
TEST_F(Effects, HugeCountsAreBounded) {
    for (std::string effect : {"APPLY_LIGHT_GLOW %, 0", "APPLY_FAKE_MOTION_BLUR %, 30, 0, 0, 0"}) {
        Rgb at[2][2];
        const char* counts[] = {"256", "1e9"};
        for (int i = 0; i < 2; ++i) {
            std::string body = effect;
            body.replace(body.find('%'), 1, counts[i]);
            SCOPED_TRACE(body);
            RunResult r = run_script(scene(kGrey + "<" + body + ">"));
            ASSERT_EQ(r.error, "NO ERROR\n");
            at[i][0] = frame_pixel(80, 80);
            at[i][1] = frame_pixel(110, 80);
        }
        EXPECT_TRUE(colour_near(at[1][0], at[0][0], 0));
        EXPECT_TRUE(colour_near(at[1][1], at[0][1], 0));
        // The layers or copies were drawn: the glow brightens the square, the blur
        // spreads it to the right.
        EXPECT_TRUE(at[0][0].r > 102 || at[0][1].r > 0);
    }
}

// A window wider than 1024 pixels is copied whole: the square at x 1100 glows.
TEST_F(Effects, WideViewportIsCopiedWhole) {
    check({{"<SET_COLOR 0.4, 0.4, 0.4><RECTFILL 1100, 10, 40, 20><APPLY_LIGHT_GLOW 2, 0>",
            {{1120, 20, grey(102 * 1.25)}, {1000, 20, kBlack}, {20, 20, kBlack}}}},
          1200, 40);
}

}  // namespace
}  // namespace zor::test
