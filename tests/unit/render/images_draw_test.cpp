// Images on screen under a private X server: LOAD_IMG from the disk, a ZIP and an RPK
// (made pictures with exact colours and real icon files), the drawing commands with
// their mirrored and rotated forms, tint and alpha, repeat and roll, the background
// image with its mirror modes, and every message of the image commands.
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "core/state.h"
#include "render/display.h"
#include "render/images.h"
#include "render/picture_fixtures.h"

namespace zor::test {
namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

// A 160 x 120 window cleared to black, the script's lines, then RENDER.
std::string frame(const std::string& body) {
    return "<SET_DISPLAY 160, 120, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0><IMG pic, other>\n"
           "<CLEAR>\n" +
           body + "\n<RENDER><EXIT>";
}

class Images : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        // 8 x 8 quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
        dir.write("quad.png", fixtures::rgba_png(8, 8, fixtures::quadrants(8, 8)));
        dir.write("quad.jpg", fixtures::quadrant_jpeg(16, 16));
    }
    TempDir dir{true};

    // The quadrant picture drawn over (x0, y0)-(x1, y1) with the given corner colours.
    void expect_quadrants(int x0, int y0, int x1, int y1, Rgb tl, Rgb tr, Rgb bl, Rgb br,
                          int tolerance = 2) {
        int qx = (x1 - x0) / 4, qy = (y1 - y0) / 4;
        EXPECT_TRUE(pixel_is(x0 + qx, y0 + qy, tl, tolerance));
        EXPECT_TRUE(pixel_is(x1 - qx, y0 + qy, tr, tolerance));
        EXPECT_TRUE(pixel_is(x0 + qx, y1 - qy, bl, tolerance));
        EXPECT_TRUE(pixel_is(x1 - qx, y1 - qy, br, tolerance));
    }
};

TEST_F(Images, DrawScaledImgPutsThePictureUprightInItsRectangle) {
    RunResult r =
        run_script(frame("<LOAD_IMG pic, \"quad.png\"><DRAW_SCALED_IMG pic, 10, 20, 64, 32>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_quadrants(10, 20, 74, 52, kRed, kGreen, kBlue, kWhite);
    // Just outside the rectangle on every side: the cleared background.
    for (auto [x, y] : {std::pair{9, 30}, {74, 30}, {40, 19}, {40, 52}})
        EXPECT_TRUE(pixel_is(x, y, kBlack)) << x << "," << y;
    // Near the corners (the outermost pixels blend with the wrapped opposite edge).
    EXPECT_TRUE(pixel_is(14, 24, kRed));
    EXPECT_TRUE(pixel_is(69, 47, kWhite));
}

TEST_F(Images, MirroredFormsFlipInTheSameRectangle) {
    struct Case {
        const char* command;
        Rgb tl, tr, bl, br;
    };
    const Case cases[] = {
        {"DRAW_SCALED_IMG_H_FLIP", kGreen, kRed, kWhite, kBlue},
        {"DRAW_SCALED_IMG_V_FLIP", kBlue, kWhite, kRed, kGreen},
        {"DRAW_SCALED_IMG_VH_FLIP", kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult r = run_script(frame(std::string("<LOAD_IMG pic, \"quad.png\"><") + c.command +
                                       " pic, 10, 20, 64, 32>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        expect_quadrants(10, 20, 74, 52, c.tl, c.tr, c.bl, c.br);
    }
}

TEST_F(Images, RotatedFormsTurnClockwiseAboutTheCentre) {
    struct Case {
        const char* command;
        double angle;
        Rgb tl, tr, bl, br;
    };
    const Case cases[] = {
        {"ROTATE_SCALED_IMG", 90, kBlue, kRed, kWhite, kGreen},
        {"ROTATE_SCALED_IMG", 180, kWhite, kBlue, kGreen, kRed},
        {"ROTATE_SCALED_IMG", -90, kGreen, kWhite, kRed, kBlue},
        {"ROTATE_SCALED_IMG_H_FLIP", 90, kWhite, kGreen, kBlue, kRed},
        {"ROTATE_SCALED_IMG_V_FLIP", 0, kBlue, kWhite, kRed, kGreen},
        {"ROTATE_SCALED_IMG_VH_FLIP", 0, kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.angle));
        RunResult r = run_script(frame(std::string("<LOAD_IMG pic, \"quad.png\"><") + c.command +
                                       " pic, 0, 0, 100, 100, " + std::to_string(c.angle) + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        expect_quadrants(0, 0, 100, 100, c.tl, c.tr, c.bl, c.br);
    }
}

TEST_F(Images, CurrentColourTintsAndOpacityFades) {
    RunResult r = run_script(frame(R"(
        <LOAD_IMG pic, "quad.png">
        <SET_COLOR 1, 0, 1>
        <DRAW_SCALED_IMG pic, 0, 0, 80, 80>
        <SET_COLOR 1, 1, 1><SET_OPACITY 0.5>
        <DRAW_SCALED_IMG pic, 80, 0, 80, 80>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Magenta tint: red stays, green goes, white becomes magenta.
    expect_quadrants(0, 0, 80, 80, kRed, kBlack, kBlue, Rgb{255, 0, 255});
    // Half opacity over black: half the levels.
    expect_quadrants(80, 0, 160, 80, Rgb{128, 0, 0}, Rgb{0, 128, 0}, Rgb{0, 0, 128},
                     Rgb{128, 128, 128}, 3);
}

TEST_F(Images, AlphaEdgesBlendOverWhatIsBehind) {
    // 16 x 16: left half opaque red; right half transparent but for its bottom quarter,
    // half-transparent green.
    std::vector<uint8_t> px(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[(y * 16 + x) * 4];
            if (x < 8) p[0] = 255, p[3] = 255;
            if (y >= 12 && x >= 8) p[1] = 255, p[3] = 128;
        }
    dir.write("alpha.png", fixtures::rgba_png(16, 16, px));
    RunResult r = run_script(frame(R"(
        <SET_BACKGROUND_COLOR 0, 0, 1><CLEAR>
        <LOAD_IMG pic, "alpha.png">
        <DRAW_SCALED_IMG pic, 0, 0, 160, 120>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(pixel_is(40, 40, kRed));
    EXPECT_TRUE(pixel_is(120, 40, kBlue));
    // Half green over blue: (0, 128, 127) by the alpha blend.
    EXPECT_TRUE(pixel_is(120, 110, (Rgb{0, 128, 127}), 3));
}

TEST_F(Images, JpegPicturesLoadAndDraw) {
    test::TempDir& d = dir;
    fixtures::JpegSpec grey;
    grey.width = grey.height = 8;
    grey.components = 1;
    grey.pixels.assign(64, 200);
    d.write("grey.jpg", fixtures::encode_jpeg(grey));
    RunResult r = run_script(frame(R"(
        <LOAD_IMG pic, "quad.jpg"><DRAW_SCALED_IMG pic, 0, 0, 80, 80>
        <LOAD_IMG other, "grey.jpg"><DRAW_SCALED_IMG other, 80, 0, 80, 80>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_quadrants(0, 0, 80, 80, kRed, kGreen, kBlue, kWhite, 8);
    EXPECT_TRUE(pixel_is(120, 40, (Rgb{200, 200, 200}), 3));
}

// Sizes: powers of two load, others are refused with the message and leave the slot
// empty.
TEST_F(Images, PowerOfTwoRule) {
    struct Case {
        int w, h;
        bool loads;
    };
    const Case cases[] = {{512, 256, true},  {1, 1, true},  {1024, 2, true},
                          {640, 480, false}, {6, 8, false}, {8, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        dir.write("p.png",
                  fixtures::rgba_png(c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h * 4, 255)));
        RunResult r = run_script(
            "<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><ENABLE_ERROR_CATCHING>"
            "<LOAD_IMG pic, \"p.png\"><EXIT>");
        EXPECT_EQ(r.error, c.loads ? std::string("NO ERROR\n")
                                   : std::string("Error: Couldn't load image 'p.png'. The image "
                                                 "must have power of two dimensions, like "
                                                 "512x256, 128x128 etc.\n"));
        EXPECT_EQ(render::image_slot(0).state, c.loads ? 1 : 0);
        EXPECT_EQ(render::image_slot(0).texture != 0, c.loads);
    }
}

TEST_F(Images, LoadMessagesAndEmptySlots) {
    std::string png = fixtures::rgba_png(8, 8, fixtures::quadrants(8, 8));
    dir.write("cut.png", png.substr(0, png.size() / 2));
    // The header declares 30000 x 30000 pixels (width and height at offset 16, the
    // chunk's CRC made to match).
    std::string huge = png;
    for (int i = 0; i < 8; ++i) huge[16 + i] = "\x00\x00\x75\x30\x00\x00\x75\x30"[i];
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&huge[12]), 17);
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    dir.write("huge.png", huge);
    dir.write("garbage.png", std::string("\x89PNG\r\n\x1a\n") + std::string(40, 'x'));
    dir.write("notes.txt", "just some text");
    struct Case {
        const char* script;
        const char* error;
        int status_of_pic;
    };
    const Case cases[] = {
        // A failed load leaves the slot empty, even when it held a picture.
        {"<LOAD_IMG pic, \"quad.png\"><LOAD_IMG pic, \"missing.png\">",
         "Error: Couldn't open missing.png\n", 0},
        {"<LOAD_IMG pic, \"cut.png\">",
         "Error: Couldn't read PNG image cut.png: the file is damaged or unsupported\n", 0},
        {"<LOAD_IMG pic, \"garbage.png\">",
         "Error: Couldn't read PNG image garbage.png: the file is damaged or unsupported\n", 0},
        {"<LOAD_IMG pic, \"notes.txt\">", "Error: Unsupported image format\n", 0},
        {"<LOAD_IMG pic, \"huge.png\">", "Error: Out of memory\n", 0},
        // After a failed load, another variable loads.
        {"<LOAD_IMG other, \"missing.png\"><LOAD_IMG pic, \"quad.png\">",
         "Error: Couldn't open missing.png\n", 1},
        // DELETE_IMG of an empty slot does nothing and says nothing.
        {"<DELETE_IMG pic><DELETE_IMG pic>", "NO ERROR\n", 0},
        {"<LOAD_IMG pic, \"quad.png\"><DELETE_IMG pic>", "NO ERROR\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic, other>"
                                             "<ENABLE_ERROR_CATCHING>") +
                                 c.script + "<EXIT>");
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(render::image_slot(0).state, c.status_of_pic);
    }
}

TEST_F(Images, FatalMisuse) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"<DRAW_SCALED_IMG pic, 0, 0, 8, 8>", "Error: IMG variable pic is empty\n"},
        {"<ROTATE_SCALED_IMG_VH_FLIP pic, 0, 0, 8, 8, 3>", "Error: IMG variable pic is empty\n"},
        {"<SET_TEXTURE pic>", "Error: IMG variable pic is empty\n"},
        {"<SET_BACKGROUND_V_FLIP pic>", "Error: IMG variable pic is empty\n"},
        {"<SET_MOUSE_POINTER pic, 8, 8>", "Error: IMG variable pic is empty\n"},
        {"<DRAW_SCALED_IMG nothing, 0, 0, 8, 8>",
         "\nError: IMG or MOVIE variable nothing is not defined\n"},
        {"<LOAD_IMG nothing, \"quad.png\">", "\nError: IMG variable nothing is not defined\n"},
        {"<DELETE_IMG nothing>", "\nError: IMG variable nothing is not defined\n"},
        {"<DRAW_SCALED_IMG film, 0, 0, 8, 8>", "Error: movie variable film is empty\n"},
        {"<SET_TEXTURE_H_FLIP film>", "Error: MOVIE variable film is empty\n"},
        {"<SET_BACKGROUND film>", "Error: movie variable film is empty\n"},
        {"<SET_MOUSE_POINTER film, 8, 8>", "Error: movie variable film is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Fatal even with error catching on.
        RunResult r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><MOVIE film>"
                                             "<ENABLE_ERROR_CATCHING>") +
                                 c.script + "<SET_COLOR 0, 0, 0><EXIT>");
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, 0);
    }
    // IMG needs the display.
    RunResult r = run_script("<IMG pic><EXIT>");
    EXPECT_EQ(r.error, "Error: You must call <SET_DISPLAY> before the <IMG> command\n");
}

TEST_F(Images, TextureRepeatFactorsAndMirrors) {
    struct Step {
        const char* command;
        float h, v;
    };
    const Step steps[] = {
        {"<SET_TEXTURE_REPEAT -2, 3>", 2, 3},  {"<SET_TEXTURE_H_FLIP pic>", -2, 3},
        {"<SET_TEXTURE_V_FLIP pic>", -2, -3},  {"<SET_TEXTURE pic>", 2, 3},
        {"<SET_TEXTURE_VH_FLIP pic>", -2, -3}, {"<SET_TEXTURE_REPEAT 0, -0.5>", 0, 0.5f},
    };
    std::string script = "<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><LOAD_IMG pic, \"quad.png\">";
    for (const Step& s : steps) {
        script += s.command;
        RunResult step = run_script(script + "<EXIT>");
        ASSERT_EQ(step.error, "NO ERROR\n") << script;
        EXPECT_FLOAT_EQ(render::image_state().repeat[0], s.h) << script;
        EXPECT_FLOAT_EQ(render::image_state().repeat[1], s.v) << script;
    }
    // SET_TEXTURE turns texturing on and remembers the texture.
    EXPECT_TRUE(render::display().saved_texturing);
}

TEST_F(Images, RepeatAndRollShiftThePictureInTheQuad) {
    // An 8 x 1 picture: left half red, right half green; drawn over the whole window.
    std::vector<uint8_t> two;
    for (int x = 0; x < 8; ++x) {
        std::vector<uint8_t> c =
            x < 4 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 255, 0, 255};
        two.insert(two.end(), c.begin(), c.end());
    }
    dir.write("two.png", fixtures::rgba_png(8, 1, two));
    struct Case {
        const char* setup;
        Rgb at_20, at_60, at_100, at_140;  // x of columns across the window
    };
    const Case cases[] = {
        {"", kRed, kRed, kGreen, kGreen},
        {"<SET_TEXTURE_REPEAT 2, 1>", kRed, kGreen, kRed, kGreen},
        {"<SET_TEXTURE_ROLL 0.5, 0>", kGreen, kGreen, kRed, kRed},
        {"<SET_TEXTURE_ROLL 1.5, 0>", kGreen, kGreen, kRed, kRed},
        {"<SET_TEXTURE_ROLL 3, 0>", kRed, kRed, kGreen, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        RunResult r = run_script(frame(std::string("<LOAD_IMG pic, \"two.png\">") + c.setup +
                                       "<DRAW_SCALED_IMG pic, 0, 0, 160, 120>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        // Columns away from the linear-filter blend at the seams.
        EXPECT_TRUE(pixel_is(20, 60, c.at_20));
        EXPECT_TRUE(pixel_is(60, 60, c.at_60));
        EXPECT_TRUE(pixel_is(100, 60, c.at_100));
        EXPECT_TRUE(pixel_is(140, 60, c.at_140));
    }
    RunResult r = run_script(frame("<SET_TEXTURE_ROLL 1.25, -0.75>"));
    EXPECT_FLOAT_EQ(render::image_state().roll[0], -0.25f);
    EXPECT_FLOAT_EQ(render::image_state().roll[1], 0.75f);
}

TEST_F(Images, PixelSnappingTruncatesCoordinates) {
    dir.write("white.png", fixtures::rgba_png(1, 1, {255, 255, 255, 255}));
    for (bool snapping : {true, false}) {
        RunResult r = run_script(frame(std::string(snapping ? "" : "<DISABLE_PIXEL_SNAPPING>") +
                                       "<LOAD_IMG pic, \"white.png\">"
                                       "<DRAW_SCALED_IMG pic, 10.9, 10, 40, 40>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        // Column 10 (centre 10.5) is inside the quad only when 10.9 is drawn at 10.
        EXPECT_TRUE(pixel_is(10, 20, snapping ? kWhite : kBlack)) << snapping;
        EXPECT_TRUE(pixel_is(11, 20, kWhite)) << snapping;
    }
}

TEST_F(Images, BackgroundImageFillsTheFrameWithItsMirrorModes) {
    struct Case {
        const char* command;
        Rgb tl, tr, bl, br;
    };
    const Case cases[] = {
        {"SET_BACKGROUND", kRed, kGreen, kBlue, kWhite},
        {"SET_BACKGROUND_H_FLIP", kGreen, kRed, kWhite, kBlue},
        {"SET_BACKGROUND_V_FLIP", kBlue, kWhite, kRed, kGreen},
        {"SET_BACKGROUND_VH_FLIP", kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult r = run_script(std::string(R"(
            <SET_DISPLAY 160, 120, "WINDOW"><IMG pic><LOAD_IMG pic, "quad.png">
            <)") + c.command + R"( pic><CLEAR><RENDER><EXIT>)");
        ASSERT_EQ(r.error, "NO ERROR\n");
        expect_quadrants(0, 0, 160, 120, c.tl, c.tr, c.bl, c.br);
    }
    // The background colour tints it; DISABLE_BACKGROUND leaves the plain clear.
    RunResult r = run_script(R"(
        <SET_DISPLAY 160, 120, "WINDOW"><IMG pic><LOAD_IMG pic, "quad.png">
        <SET_BACKGROUND pic><SET_BACKGROUND_COLOR 0, 1, 1><CLEAR><RENDER><EXIT>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_quadrants(0, 0, 160, 120, kBlack, kGreen, kBlue, Rgb{0, 255, 255});
    r = run_script(R"(
        <SET_DISPLAY 160, 120, "WINDOW"><IMG pic><LOAD_IMG pic, "quad.png">
        <SET_BACKGROUND pic><DISABLE_BACKGROUND><SET_BACKGROUND_COLOR 0, 1, 1><CLEAR><RENDER><EXIT>)");
    expect_quadrants(0, 0, 160, 120, Rgb{0, 255, 255}, Rgb{0, 255, 255}, Rgb{0, 255, 255},
                     Rgb{0, 255, 255});
}

// A real icon file from the distribution, drawn at its own size, shows its own pixels
// (alpha-blended over black).
const char* kTangoIcon = "/usr/share/icons/Tango/32x32/apps/help-browser.png";
const char* kTangoOddIcon = "/usr/share/icons/Tango/22x22/apps/help-browser.png";

void expect_icon_drawn_at(int x0, int y0) {
    SDL_Surface* raw = IMG_Load(kTangoIcon);
    ASSERT_TRUE(raw);
    SDL_Surface* icon = render::to_rgba(raw);
    SDL_FreeSurface(raw);
    ASSERT_TRUE(icon);
    int checked = 0;
    for (int y = 1; y < 32; y += 5)
        for (int x = 1; x < 32; x += 5) {
            const auto* p = static_cast<const uint8_t*>(icon->pixels) + y * icon->pitch + x * 4;
            Rgb want{p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255};
            EXPECT_TRUE(pixel_is(x0 + x, y0 + y, want, 3)) << x << "," << y;
            ++checked;
        }
    EXPECT_EQ(checked, 49);
    SDL_FreeSurface(icon);
}

class RealFiles : public Images {
   protected:
    void SetUp() override {
        Images::SetUp();
        if (access(kTangoIcon, R_OK) != 0)
            GTEST_FAIL() << kTangoIcon << " missing (scripts/install-deps)";
        ASSERT_EQ(
            std::system(("cp " + std::string(kTangoIcon) + " icon.png && mkdir -p pics && cp " +
                         kTangoOddIcon + " pics/odd.png && cp icon.png pics/icon.png")
                            .c_str()),
            0);
    }
};

TEST_F(RealFiles, FromTheDisk) {
    RunResult r = run_script(frame(std::string("<LOAD_IMG pic, \"") + kTangoIcon +
                                   "\"><DRAW_SCALED_IMG pic, 100, 50, 32, 32>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    expect_icon_drawn_at(100, 50);
    r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><ENABLE_ERROR_CATCHING>"
                               "<LOAD_IMG pic, \"") +
                   kTangoOddIcon + "\"><EXIT>");
    EXPECT_EQ(r.error, std::string("Error: Couldn't load image '") + kTangoOddIcon +
                           "'. The image must have power of two dimensions, like 512x256, "
                           "128x128 etc.\n");
}

TEST_F(RealFiles, FromAZipAndAnRpk) {
    // Deflated entries (a small PNG would be stored as it is by zip, which the archive
    // layer does not read).
    ASSERT_EQ(
        std::system("python3 -c \"import zipfile; z = zipfile.ZipFile('pics.zip', 'w', "
                    "zipfile.ZIP_DEFLATED); z.write('pics/icon.png'); z.write('pics/odd.png'); "
                    "z.close()\""),
        0);
    // Only the archives hold the picture now.
    ASSERT_EQ(std::system("rm -r pics"), 0);
    std::string icon = dir.read("icon.png");
    dir.write("pics.rpk",
              "[[NEW_ENTRY:pics/icon.png:" + std::to_string(icon.size()) + "]\n" + icon + "\n");
    for (const char* archive : {"pics.zip", "pics.rpk"}) {
        SCOPED_TRACE(archive);
        RunResult r = run_script(frame(std::string("<ENABLE_RPK \"") + archive +
                                       "\"><LOAD_IMG pic, \"pics/icon.png\">"
                                       "<DRAW_SCALED_IMG pic, 10, 10, 32, 32>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        expect_icon_drawn_at(10, 10);
    }
    // A name in neither the archive nor on the disk: the archive message, then the
    // loader's own attempt from the disk.
    RunResult r = run_script(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><ENABLE_ERROR_CATCHING><ENABLE_RPK \"pics.rpk\">"
        "<LOAD_IMG pic, \"nowhere.png\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't open nowhere.png\n");
    EXPECT_EQ(render::image_slot(0).state, 0);
}

// A GIF of the quadrant colours, its bottom-right quadrant the transparent index.
std::string quadrant_gif() {
    fixtures::GifSpec g;
    g.width = g.height = 8;
    g.min_code_size = 2;
    g.global_table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    g.transparent = 3;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) g.indices.push_back(static_cast<uint8_t>((y >= 4) * 2 + (x >= 4)));
    return fixtures::encode_gif(g);
}

// A 1 x 1 screen holding one image of w x h, with the LZW code size given: 37 bytes.
std::string tiny_gif(unsigned w, unsigned h, unsigned min_code_size) {
    std::string b("GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0", 18);
    for (unsigned v : {w, h}) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    }
    b.push_back('\0');
    b.push_back(static_cast<char>(min_code_size));
    return b + std::string("\x0A\x04\x01\x05\0\0\0\0\0\0\0\0\x3B", 13);
}

// GIFs load from the disk, a ZIP and an RPK with their transparent index see-through;
// the hostile ones that crashed or froze the picture library fail with the loader's
// message wherever they come from.
TEST_F(Images, GifPicturesFromDiskAndArchives) {
    enum Outcome { kLoads, kDamaged, kTooLarge };
    struct File {
        const char* name;
        std::string bytes;
        Outcome outcome;
    };
    const File files[] = {
        {"quad.gif", quadrant_gif(), kLoads},
        {"huge.gif", tiny_gif(65535, 65535, 2), kTooLarge},
        {"empty.gif", tiny_gif(0, 0, 2), kDamaged},
        {"code255.gif", tiny_gif(1, 1, 255), kDamaged},
        // A comment extension whose sub-block claims more bytes than the file has.
        {"comment.gif", std::string("GIF89a\x01\0\x01\0\0\0\0\x21\xFE\x40zz", 17), kDamaged},
    };
    std::string rpk;
    for (const File& f : files) {
        dir.write(f.name, f.bytes);
        rpk += std::string("[[NEW_ENTRY:") + f.name + ":" + std::to_string(f.bytes.size()) + "]\n" +
               f.bytes + "\n";
    }
    dir.write("gifs.rpk", rpk);
    ASSERT_EQ(std::system("python3 -c \"import zipfile, glob; z = zipfile.ZipFile('gifs.zip', 'w', "
                          "zipfile.ZIP_DEFLATED); [z.write(n) for n in glob.glob('*.gif')]; "
                          "z.close()\""),
              0);

    for (const char* source : {"", "gifs.zip", "gifs.rpk"}) {
        SCOPED_TRACE(source);
        std::string enable = *source ? std::string("<ENABLE_RPK \"") + source + "\">" : "";
        // Only the archive holds the pictures while it is read.
        for (const File& f : files)
            if (*source) std::remove(dir.file(f.name).c_str());
        for (const File& f : files) {
            SCOPED_TRACE(f.name);
            std::string load = "<LOAD_IMG pic, \"" + std::string(f.name) + "\">";
            if (f.outcome == kLoads) {
                RunResult r = run_script(frame(enable + load + "<DRAW_SCALED_IMG pic, 0, 0, 80, 80>"));
                ASSERT_EQ(r.error, "NO ERROR\n");
                expect_quadrants(0, 0, 80, 80, kRed, kGreen, kBlue, kBlack);
                continue;
            }
            RunResult r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic><ENABLE_ERROR_CATCHING>" +
                                     enable + load + "<EXIT>");
            EXPECT_EQ(r.error, f.outcome == kTooLarge
                                   ? std::string("Error: Out of memory\n")
                                   : std::string("Error: Couldn't read GIF image ") + f.name +
                                         ": the file is damaged or unsupported\n");
            EXPECT_EQ(render::image_slot(0).state, 0);
        }
    }
}

TEST_F(Images, PointerImageIsDrawnAtTheMouseWithItsTint) {
    RunResult r = run_script(frame(R"(
        <LOAD_IMG pic, "quad.png">
        <SET_MOUSE_POSITION 40, 30>
        <SET_COLOR 1, 1, 0><SET_MOUSE_POINTER pic, 32.9, 32.2><SET_COLOR 1, 1, 1>)"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Yellow tint taken when the pointer was set: red stays, green stays, blue goes.
    expect_quadrants(40, 30, 72, 62, kRed, kGreen, kBlack, Rgb{255, 255, 0});
    EXPECT_TRUE(pixel_is(74, 40, kBlack));
    EXPECT_TRUE(pixel_is(50, 64, kBlack));
}

}  // namespace
}  // namespace zor::test
