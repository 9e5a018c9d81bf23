// Movies on screen: the frame quad of a frame smaller than its texture, upright and in
// every mirrored and rotated form; a movie's frame as the texture of 3D drawing, as the
// background (which follows the movie as it plays) and as the mouse pointer; and the
// frame's transparent texels blended over what is behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "media/film_fixtures.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

class MovieDraw : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        // 12 x 6 quadrants (texture 16 x 8), then a solid green frame.
        fixtures::PackedFilm f;
        f.rate = 1000;
        f.frames.push_back({1, fixtures::rgba_png(12, 6, fixtures::quadrants(12, 6))});
        f.frames.push_back({1, fixtures::solid_png(12, 6, fixtures::Colour{0, 255, 0, 255})});
        dir.write("quad.film", fixtures::packed_film(f));
        // 8 x 8 quadrants filling its texture, as a text film.
        dir.write("q8.png", fixtures::rgba_png(8, 8, fixtures::quadrants(8, 8)));
        dir.write("q8.film", fixtures::text_film(1, 8, 8, 10, "soundoff", {"q8.png"}));
    }
    TempDir dir{true};

    void expect_quadrants(int x0, int y0, int x1, int y1, Rgb tl, Rgb tr, Rgb bl, Rgb br) {
        int qx = (x1 - x0) / 4, qy = (y1 - y0) / 4;
        EXPECT_TRUE(pixel_is(x0 + qx, y0 + qy, tl));
        EXPECT_TRUE(pixel_is(x1 - qx, y0 + qy, tr));
        EXPECT_TRUE(pixel_is(x0 + qx, y1 - qy, bl));
        EXPECT_TRUE(pixel_is(x1 - qx, y1 - qy, br));
    }
};

std::string frame(const std::string& body) {
    return "<SET_DISPLAY 160, 120, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><MOVIE m>\n"
           "<LOAD_MOVIE m, \"quad.film\"><CLEAR>\n" +
           body + "\n<RENDER><EXIT>";
}

// Only the frame's part of the texture is drawn, upright, in the rectangle given.
TEST_F(MovieDraw, FrameQuadInEveryForm) {
    struct Case {
        const char* command;
        Rgb tl, tr, bl, br;
    };
    const Case cases[] = {
        {"DRAW_SCALED_IMG m, 20, 10, 120, 80", kRed, kGreen, kBlue, kWhite},
        {"DRAW_SCALED_IMG_H_FLIP m, 20, 10, 120, 80", kGreen, kRed, kWhite, kBlue},
        {"DRAW_SCALED_IMG_V_FLIP m, 20, 10, 120, 80", kBlue, kWhite, kRed, kGreen},
        {"DRAW_SCALED_IMG_VH_FLIP m, 20, 10, 120, 80", kWhite, kBlue, kGreen, kRed},
        {"ROTATE_SCALED_IMG m, 40, 20, 80, 80, 90", kBlue, kRed, kWhite, kGreen},
        {"ROTATE_SCALED_IMG_H_FLIP m, 40, 20, 80, 80, 180", kBlue, kWhite, kRed, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult r = run_script(frame(std::string("<") + c.command + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        bool square = std::string(c.command).find("ROTATE") == 0;
        int x0 = square ? 40 : 20, y0 = square ? 20 : 10, x1 = square ? 120 : 140,
            y1 = square ? 100 : 90;
        expect_quadrants(x0, y0, x1, y1, c.tl, c.tr, c.bl, c.br);
        EXPECT_TRUE(pixel_is(x0 - 3, (y0 + y1) / 2, kBlack));
        EXPECT_TRUE(pixel_is((x0 + x1) / 2, y1 + 3, kBlack));
    }
    // A playing movie shows its next frame after the movie step of a CLEAR.
    RunResult r = run_script(frame("<PLAY_MOVIE m, 0><DELAY 0.005><CLEAR>"
                                   "<DRAW_SCALED_IMG m, 20, 10, 120, 80>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(40, 30, kGreen));
    EXPECT_TRUE(pixel_is(120, 70, kGreen));
}

// The frame's transparent texels let the background through.
TEST_F(MovieDraw, TransparentTexelsBlend) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {255, 0, 0, static_cast<uint8_t>(x < 2 ? 255 : 0)});
    dir.write("half.png", fixtures::rgba_png(4, 4, px));
    dir.write("half.film", fixtures::text_film(1, 4, 4, 10, "soundoff", {"half.png"}));
    RunResult r = run_script(
        "<SET_DISPLAY 160, 120, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 1><MOVIE m>"
        "<LOAD_MOVIE m, \"half.film\"><CLEAR><DRAW_SCALED_IMG m, 0, 0, 160, 120><RENDER><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(40, 60, kRed));
    EXPECT_TRUE(pixel_is(120, 60, kBlue));
}

// The frame texture in 3D, as the background and as the pointer.
TEST_F(MovieDraw, TextureBackgroundAndPointer) {
    RunResult r = run_script(
        "<SET_DISPLAY 160, 160, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><MOVIE m>"
        "<LOAD_MOVIE m, \"q8.film\">"
        "<CLEAR><ACTIVATE_CAMERA><DISABLE_LIGHTING><SET_COLOR 1, 1, 1><SET_TEXTURE m>"
        "<PLANE 3, 3><RENDER><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(65, 65, kRed));
    EXPECT_TRUE(pixel_is(95, 65, kGreen));
    EXPECT_TRUE(pixel_is(65, 95, kBlue));
    EXPECT_TRUE(pixel_is(95, 95, kWhite));

    r = run_script(
        "<SET_DISPLAY 160, 120, \"WINDOW\"><MOVIE m><LOAD_MOVIE m, \"q8.film\">"
        "<SET_BACKGROUND_VH_FLIP m><CLEAR><RENDER><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_quadrants(0, 0, 160, 120, kWhite, kBlue, kGreen, kRed);

    r = run_script(
        "<SET_DISPLAY 160, 120, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><MOVIE m>"
        "<LOAD_MOVIE m, \"q8.film\"><SET_MOUSE_POSITION 40, 30>"
        "<SET_MOUSE_POINTER m, 32, 32><CLEAR><RENDER><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_quadrants(40, 30, 72, 62, kRed, kGreen, kBlue, kWhite);
    EXPECT_TRUE(pixel_is(76, 40, kBlack));
}

}  // namespace
}  // namespace zor::test
