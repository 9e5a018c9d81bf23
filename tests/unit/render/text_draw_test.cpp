// Text on screen under a private X server, with a real TrueType font (DejaVu Sans from
// the system's font package): where the ink of DRAW_TEXT lands for each alignment,
// GET_TEXT_WIDTH against the drawn glyphs, SHOW_VALUE and SHOW_VALUEF, all character
// codes, TEXT_PLANE's facing, the glyph set LOAD_FONT makes, and every message.
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "core/state.h"
#include "core/vars.h"
#include "render/draw_support.h"
#include "render/text.h"

namespace zor::test {
namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bounding box of the lit pixels of the last frame (any channel above a level).
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < 0; }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

Box ink_box(int level = 40) {
    Box b;
    for (int y = 0; y < frame_height(); ++y)
        for (int x = 0; x < frame_width(); ++x) {
            Rgb c = frame_pixel(x, y);
            if (c.r > level || c.g > level || c.b > level) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    return b;
}

std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The font library is up in a real run from start-up on; the quit sequence at the end
// of each harness run shuts it down again.
RunResult run_with_fonts(const std::string& text) {
    if (!TTF_WasInit()) TTF_Init();
    return run_script(text);
}

// A 200 x 100 window, black, a white font "f" of DejaVu Sans, the lines, RENDER.
std::string frame(const std::string& body) {
    return std::string(
               "<SET_DISPLAY 200, 100, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>"
               "<FONT f><LOAD_FONT f, \"") +
           kSans + "\"><FLOAT w, w2><CLEAR>\n" + body + "\n<RENDER><EXIT>";
}

class Text : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
    }
    TempDir dir{true};
};

TEST_F(Text, DrawTextInkStaysInItsBoxAndFillsItsWidth) {
    RunResult r = run_with_fonts(
        frame("<GET_TEXT_WIDTH w, f, 40, \"HAMBURG\"><DRAW_TEXT f, 20, 30, 40, \"HAMBURG\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    double w = float_var("w");
    ASSERT_GT(w, 100.0);
    ASSERT_LT(w, 180.0);
    Box b = ink_box();
    ASSERT_FALSE(b.empty());
    // Inside x 20 .. 20 + w and y 30 .. 70, a pixel of blending allowed at the edges.
    EXPECT_GE(b.x0, 20) << b;
    EXPECT_LE(b.x1, 20 + w + 1) << b;
    EXPECT_GE(b.y0, 30) << b;
    EXPECT_LE(b.y1, 70) << b;
    // The capitals reach from the left edge almost to the right one (side bearings of
    // a few pixels), and fill most of the height.
    EXPECT_LE(b.x0, 24) << b;
    EXPECT_GE(b.x1, 20 + w - 6) << b;
    EXPECT_GE(b.y1 - b.y0, 20) << b;
}

TEST_F(Text, CharactersFollowEachOtherBySizeTimesRatio) {
    // "A" alone, then "AV": the V begins where the A's advance ends, so what lies left
    // of that column is the same in both frames.
    RunResult r =
        run_with_fonts(frame("<GET_TEXT_WIDTH w, f, 50, \"A\"><DRAW_TEXT f, 10, 10, 50, \"A\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    double wa = float_var("w");
    std::vector<Rgb> alone = frame_copy();
    r =
        run_with_fonts(frame("<GET_TEXT_WIDTH w, f, 50, \"AV\"><GET_TEXT_WIDTH w2, f, 50, \"V\">"
                             "<DRAW_TEXT f, 10, 10, 50, \"AV\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_NEAR(float_var("w"), wa + float_var("w2"), 1e-3);
    int split = static_cast<int>(std::floor(10 + wa));
    int differ = 0;
    for (int y = 0; y < frame_height(); ++y)
        for (int x = 0; x < split - 1; ++x) {
            Rgb a = alone[static_cast<size_t>(y * frame_width() + x)], b = frame_pixel(x, y);
            if (std::abs(a.r - b.r) > 2) ++differ;
        }
    EXPECT_EQ(differ, 0);
    // And the V has ink right of the split.
    Box b = ink_box();
    EXPECT_GT(b.x1, split + 10);
    EXPECT_LE(b.x1, 10 + float_var("w") + 1);
}

TEST_F(Text, AlignmentMovesTheBoxAroundTheAnchor) {
    struct Case {
        const char *h, *v;
        double fx, fy;  // the box's left and top as fractions of width and size from the anchor
    };
    const Case cases[] = {
        {"LEFT", "TOP", 0, 0},   {"center", "Center", -0.5, -0.5}, {"RIGHT", "BOTTOM", -1, -1},
        {"Right", "top", -1, 0}, {"CENTER", "BOTTOM", -0.5, -1},
    };
    // The reference: LEFT / TOP at the anchor.
    RunResult r = run_with_fonts(frame("<DRAW_TEXT f, 100, 50, 30, \"Wolf\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    Box ref = ink_box();
    ASSERT_FALSE(ref.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + "/" + c.v);
        r = run_with_fonts(frame(std::string("<SET_TEXT_HORIZONTAL_ALIGNMENT \"") + c.h +
                                 "\"><SET_TEXT_VERTICAL_ALIGNMENT \"" + c.v +
                                 "\"><GET_TEXT_WIDTH w, f, 30, \"Wolf\">"
                                 "<DRAW_TEXT f, 100, 50, 30, \"Wolf\">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        double dx = c.fx * float_var("w"), dy = c.fy * 30;
        Box b = ink_box();
        EXPECT_NEAR(b.x0, ref.x0 + dx, 1.0) << b << " " << ref;
        EXPECT_NEAR(b.x1, ref.x1 + dx, 1.0) << b << " " << ref;
        EXPECT_NEAR(b.y0, ref.y0 + dy, 1.0) << b << " " << ref;
        EXPECT_NEAR(b.y1, ref.y1 + dy, 1.0) << b << " " << ref;
    }
    // SET_DISPLAY puts both back to LEFT / TOP.
    r = run_with_fonts(
        "<SET_TEXT_HORIZONTAL_ALIGNMENT \"RIGHT\"><SET_TEXT_VERTICAL_ALIGNMENT \"BOTTOM\">" +
        frame("<DRAW_TEXT f, 100, 50, 30, \"Wolf\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    Box b = ink_box();
    EXPECT_EQ(b.x0, ref.x0);
    EXPECT_EQ(b.y0, ref.y0);
}

TEST_F(Text, ShowValueAndShowValueFDrawTheirFormattedNumbers) {
    struct Case {
        const char* command;
        const char* value;
        const char* same_as;
    };
    const Case cases[] = {
        {"SHOW_VALUE", "3.9", "3"},
        {"SHOW_VALUE", "-3.9", "-3"},
        {"SHOW_VALUE", "7 * 6", "42"},
        {"SHOW_VALUEF", "2.5", "2.500000"},
        {"SHOW_VALUEF", "-0.25", "-0.250000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.value);
        RunResult r =
            run_with_fonts(frame(std::string("<DRAW_TEXT f, 5, 30, 24, \"") + c.same_as + "\">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        std::vector<Rgb> expected = frame_copy();
        r = run_with_fonts(frame(std::string("<") + c.command + " f, 5, 30, 24, " + c.value + ">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        int differ = 0;
        for (int y = 0; y < frame_height(); ++y)
            for (int x = 0; x < frame_width(); ++x) {
                Rgb a = expected[static_cast<size_t>(y * frame_width() + x)], b = frame_pixel(x, y);
                if (std::abs(a.r - b.r) > 1) ++differ;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_FALSE(ink_box().empty());
    }
}

TEST_F(Text, ColourTintsTheWhiteGlyphsAndSkippedFramesDrawNothing) {
    RunResult r = run_with_fonts(frame("<SET_COLOR 1, 0, 0><DRAW_TEXT f, 10, 10, 60, \"##\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    Box b = ink_box();
    ASSERT_FALSE(b.empty());
    int red = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            Rgb c = frame_pixel(x, y);
            EXPECT_LE(c.g, 1);
            EXPECT_LE(c.b, 1);
            if (c.r > 250) ++red;
        }
    EXPECT_GT(red, 50);
    // On a skipped frame nothing is drawn, but the font is still checked.
    r =
        run_with_fonts(frame("<TEST_SKIP_FRAME><DRAW_TEXT f, 10, 10, 60, \"HELLO\">"
                             "<SHOW_VALUE f, 10, 10, 60, 5>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(ink_box().empty());
    r = run_with_fonts(frame("<FONT g><TEST_SKIP_FRAME><DRAW_TEXT g, 10, 10, 60, \"HELLO\">"));
    EXPECT_EQ(r.error, "Error: FONT variable g is empty\n");
}

TEST_F(Text, EveryCharacterCodeHasItsGlyph) {
    // Codes 1 to 254 in one text, each escaped with '#'.
    std::string all;
    // (Byte 255 ends a script text; its glyph is checked below.)
    for (int c = 1; c < 255; ++c) {
        all += '#';
        all += static_cast<char>(c);
    }
    RunResult r =
        run_with_fonts(frame("<GET_TEXT_WIDTH w, f, 10, \"" + all + "\"><DRAW_TEXT f, 0, 0, 3, \"" +
                             all + "\"><DRAW_TEXT f, 10, 40, 40, \"#\xe9#\xc4#\xdf\">"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_GT(float_var("w"), 0.0);
    // The Latin-1 letters have ink of their own.
    Box b = ink_box();
    EXPECT_LE(b.x0, 12);
    EXPECT_GE(b.y1, 45);
    const render::FontSlot& slot = render::font_slot(core::var(core::kFont, 0).resource);
    ASSERT_EQ(slot.state, 1);
    ASSERT_EQ(slot.glyphs.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        const render::Glyph& g = slot.glyphs[static_cast<size_t>(c)];
        SCOPED_TRACE(c);
        EXPECT_NE(g.texture, 0u);
        EXPECT_GT(g.aspect, 0.0f);
        // One texel of border on each side, inside a power-of-two texture.
        EXPECT_GT(g.right, g.left);
        EXPECT_GT(g.bottom, g.top);
        EXPECT_LE(g.right, 1.0f);
        EXPECT_LE(g.bottom, 1.0f);
    }
    // Code 0 (the empty text) is a space.
    EXPECT_EQ(slot.glyphs[0].aspect, slot.glyphs[' '].aspect);
    // 'é' and 'e' are different glyphs of the same family.
    EXPECT_NE(slot.glyphs[0xe9].texture, slot.glyphs['e'].texture);
}

TEST_F(Text, WidthsScaleWithSizeAndCount) {
    RunResult r = run_with_fonts(R"(
        <SET_DISPLAY 64, 64, "WINDOW"><FONT f><FLOAT a, aa, a20, none, big><INT i>
        <STRING empty>)" + std::string("<LOAD_FONT f, \"") +
                                 kSans + R"(">
        <GET_TEXT_WIDTH a, f, 10, "A">
        <GET_TEXT_WIDTH aa, f, 10, "AA">
        <GET_TEXT_WIDTH a20, f, 20, "A">
        <GET_TEXT_WIDTH none, f, 10, "">
        <GET_TEXT_WIDTH none, f, 10, $empty>
        <GET_TEXT_WIDTH i, f, 100, "WWW">
        <GET_TEXT_WIDTH big, f, 100, "WWW">
        <EXIT>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_GT(float_var("a"), 4.0);
    EXPECT_NEAR(float_var("aa"), 2 * float_var("a"), 1e-5);
    EXPECT_NEAR(float_var("a20"), 2 * float_var("a"), 1e-5);
    EXPECT_EQ(float_var("none"), 0.0);
    EXPECT_EQ(int_var("i"), static_cast<int>(float_var("big")));
}

TEST_F(Text, FontSizeAppliesToLaterLoadsOnly) {
    RunResult r = run_with_fonts(std::string(R"(
        <SET_DISPLAY 64, 64, "WINDOW"><FONT small, big>
        <LOAD_FONT small, ")") + kSans +
                                 R"(">
        <SET_FONT_DPI 64.7>
        <LOAD_FONT big, ")" + kSans +
                                 R"(">
        <EXIT>)");
    ASSERT_EQ(r.error, "NO ERROR\n");
    const render::Glyph& s = render::font_slot(core::var(core::kFont, 0).resource).glyphs['A'];
    const render::Glyph& b = render::font_slot(core::var(core::kFont, 1).resource).glyphs['A'];
    // Line heights of 32 and 64 points: textures of 64 and 128 texels in height, the
    // glyph one texel in from the top.
    EXPECT_FLOAT_EQ(s.top, 1.0f / 64);
    EXPECT_FLOAT_EQ(b.top, 1.0f / 128);
    EXPECT_NEAR(s.aspect, b.aspect, 0.05f);
    EXPECT_EQ(render::text_state().font_size, 64);
}

TEST_F(Text, TextPlaneFacesByTwoSidesAndOrientation) {
    struct Case {
        const char* setup;
        bool turned;  // seen from behind
        bool visible;
    };
    const Case cases[] = {
        {"", false, true},
        {"", true, true},
        {"<DISABLE_TWO_SIDES>", false, true},
        {"<DISABLE_TWO_SIDES>", true, false},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION \"INSIDE\">", false, false},
        {"<DISABLE_TWO_SIDES><SET_FACE_ORIENTATION \"INSIDE\">", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + (c.turned ? " turned" : ""));
        RunResult r = run_with_fonts(frame(
            std::string(c.setup) +
            "<SET_TEXT_HORIZONTAL_ALIGNMENT \"CENTER\"><SET_TEXT_VERTICAL_ALIGNMENT \"CENTER\">"
            "<DISABLE_LIGHTING><ACTIVATE_CAMERA>" +
            (c.turned ? "<ROTATE 0, 180, 0>" : "") + "<TEXT_PLANE f, 1, \"MM\">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        Box b = ink_box();
        EXPECT_EQ(!b.empty(), c.visible) << b;
        if (!b.empty()) {
            // Centred on the middle of the window (100, 50).
            EXPECT_NEAR((b.x0 + b.x1) / 2.0, 100, 3) << b;
            EXPECT_NEAR((b.y0 + b.y1) / 2.0, 50, 4) << b;
        }
    }
}

TEST_F(Text, DeleteFontEmptiesTheSlotAndAReloadReplacesIt) {
    RunResult r = run_with_fonts(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f>"
                                             "<LOAD_FONT f, \"") +
                                 kSans + "\"><LOAD_FONT f, \"" + kSans +
                                 "\"><DELETE_FONT f><DELETE_FONT f><FLOAT w>"
                                 "<GET_TEXT_WIDTH w, f, 10, \"A\"><EXIT>");
    EXPECT_EQ(r.error, "Error: FONT variable f is empty\n");
    EXPECT_EQ(render::font_slot(0).state, 0);
}

// Bad fonts: missing, empty, truncated, a picture under a font's name, a directory.
TEST_F(Text, BadFilesGiveTheLoadMessagesAndAnEmptySlot) {
    std::string sans = file_bytes(kSans);
    dir.write("empty.ttf", "");
    dir.write("half.ttf", sans.substr(0, sans.size() / 2));
    dir.write("head.ttf", sans.substr(0, 100));
    dir.write("noise.ttf", std::string(5000, '\x7f'));
    std::string png_head = "\x89PNG\r\n\x1a\n";
    dir.write("picture.ttf", png_head + std::string(200, '\0'));
    ASSERT_EQ(std::system("mkdir folder.ttf"), 0);
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.ttf", "Error: Couldn't find the file 'missing.ttf'\n"},
        {"empty.ttf", "Error: Couldn't load font: incorrect file format\n"},
        {"head.ttf", "Error: Couldn't load font: incorrect file format\n"},
        {"noise.ttf", "Error: Couldn't load font: incorrect file format\n"},
        {"picture.ttf", "Error: Couldn't load font: incorrect file format\n"},
        {"folder.ttf", "Error: Couldn't load font: incorrect file format\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult r = run_with_fonts(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f>"
                                                 "<ENABLE_ERROR_CATCHING><LOAD_FONT f, \"") +
                                     c.file + "\"><EXIT>");
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(render::font_slot(0).state, 0);
    }
    // A damaged font whose glyphs claim a negative width (found by fuzz_font; its first
    // byte is the fuzzer's size byte): each glyph is refused before the library draws
    // it, the load goes on with empty glyphs.
    std::string damaged =
        file_bytes(ZOR_SOURCE_DIR "/tests/fuzz/corpus/font/negative_size.ttf").substr(1);
    ASSERT_FALSE(damaged.empty());
    dir.write("damaged.ttf", damaged);
    RunResult d = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><ENABLE_ERROR_CATCHING><SET_FONT_DPI 12>"
        "<LOAD_FONT f, \"damaged.ttf\"><EXIT>");
    EXPECT_EQ(d.error,
              "Error: Couldn't render text \xff:the font gives the glyph a negative size\n");
    // Without catching, the first message ends the run.
    RunResult r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><INT after><LOAD_FONT f, \"missing.ttf\">"
        "<LD after, 1><EXIT>");
    EXPECT_EQ(r.error, "Error: File \"missing.ttf\" does not exist\n");
    EXPECT_EQ(int_var("after"), 0);
    // Half a font may open (its tables are read lazily): whatever it gives, the run
    // goes on with the Part's messages or a usable font.
    r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><ENABLE_ERROR_CATCHING>"
        "<LOAD_FONT f, \"half.ttf\"><EXIT>");
    EXPECT_TRUE(r.error == "NO ERROR\n" ||
                r.error == "Error: Couldn't load font: incorrect file format\n" ||
                r.error.rfind("Error: Couldn't render text ", 0) == 0)
        << r.error;
}

TEST_F(Text, WindowsStyleNamesAndArchivesFindTheFont) {
    std::string sans = file_bytes(kSans);
    ASSERT_EQ(std::system("mkdir Fonts"), 0);
    dir.write("Fonts/Sans.TTF", sans);
    RunResult r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><LOAD_FONT f, \"fonts\\sans.ttf\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(render::font_slot(0).state, 1);
    // From a ZIP and an RPK, where the disk no longer has it.
    ASSERT_EQ(std::system("python3 -c \"import zipfile; z = zipfile.ZipFile('f.zip', 'w', "
                          "zipfile.ZIP_DEFLATED); z.write('Fonts/Sans.TTF', 'font/sans.ttf'); "
                          "z.close()\""),
              0);
    ASSERT_EQ(std::system("rm -r Fonts"), 0);
    dir.write("f.rpk",
              "[[NEW_ENTRY:font/sans.ttf:" + std::to_string(sans.size()) + "]\n" + sans + "\n");
    for (const char* archive : {"f.zip", "f.rpk"}) {
        SCOPED_TRACE(archive);
        r = run_with_fonts(frame(std::string("<ENABLE_RPK \"") + archive +
                                 "\"><FONT g><LOAD_FONT g, \"font/sans.ttf\">"
                                 "<DRAW_TEXT g, 10, 10, 40, \"Zip\">"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_FALSE(ink_box().empty());
    }
    // Neither in the archive nor on the disk: the archive's message, then the disk is
    // tried by the name, which fails as a font that cannot be opened.
    r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><ENABLE_ERROR_CATCHING><ENABLE_RPK \"f.rpk\">"
        "<LOAD_FONT f, \"nowhere.ttf\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't load font: incorrect file format\n");
    r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><ENABLE_RPK \"f.rpk\">"
        "<LOAD_FONT f, \"nowhere.ttf\"><EXIT>");
    EXPECT_EQ(r.error, "\nError: Can't find nowhere.ttf file in archive\n");
    EXPECT_EQ(render::font_slot(0).state, 0);
}

TEST_F(Text, FontSizesOutOfRangeAreRefusedOrReported) {
    struct Case {
        const char* size;
        const char* message;  // with error catching on
        int state;
    };
    const Case cases[] = {
        // Tiny sizes open, but a space has no width to render.
        // (the last message stays: the no-break space, 160).
        {"0", "Error: Couldn't render text \xa0:Text has zero width\n", 1},
        {"-12", "Error: Couldn't render text \xa0:Text has zero width\n", 1},
        {"1500", "Error: Couldn't load font: size 1500 is too big\n", 0},
        {"100000", "Error: Couldn't load font: size 100000 is too big\n", 0},
        {"-3000000000", "Error: Couldn't load font: size -2147483648 is too big\n", 0},
        {"200", "NO ERROR\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        RunResult r = run_with_fonts(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f>"
                                                 "<ENABLE_ERROR_CATCHING><SET_FONT_DPI ") +
                                     c.size + "><LOAD_FONT f, \"" + kSans + "\"><EXIT>");
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(render::font_slot(0).state, c.state);
    }
    // Drawing heights: zero, negative and huge sizes draw without harm.
    RunResult r =
        run_with_fonts(frame("<DRAW_TEXT f, 10, 10, 0, \"zero\">"
                             "<DRAW_TEXT f, 10, 50, -30, \"negative\">"
                             "<DRAW_TEXT f, 10, 10, 1e12, \"huge\">"
                             "<GET_TEXT_WIDTH w, f, 1e30, \"huge\">"));
    EXPECT_EQ(r.error, "NO ERROR\n");
}

// A font whose line metrics are damaged (the hhea ascender or descender at the end of
// its range) is refused as a damaged font, not blamed on the size asked for, even where
// the line would fit a glyph texture; glyphs whose advance is damaged are refused one by
// one (each would cost a texture of up to a megatexel).
TEST_F(Text, FontWithExtremeMetricsIsRefusedAsDamaged) {
    std::ifstream in(kSans, std::ios::binary);
    std::vector<unsigned char> font((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(font.size(), 12u);
    // The table directory: 12-byte header, then 16-byte records (tag, sum, offset, length).
    size_t hhea = 0;
    const unsigned tables = font[4] << 8 | font[5];
    for (unsigned i = 0; i < tables; ++i) {
        const unsigned char* rec = font.data() + 12 + 16 * i;
        if (std::string(reinterpret_cast<const char*>(rec), 4) == "hhea")
            hhea = size_t{rec[8]} << 24 | size_t{rec[9]} << 16 | size_t{rec[10]} << 8 | rec[11];
    }
    ASSERT_NE(hhea, 0u);
    struct Case {
        size_t field;  // ascender at +4, descender at +6
        unsigned value;
        const char* points;
        const char* message;
        int state;
    };
    const Case cases[] = {
        {4, 0x7FFF, "64", "Error: Couldn't load font: incorrect file format\n", 0},
        {6, 0x8000, "64", "Error: Couldn't load font: incorrect file format\n", 0},
        {4, 0x7FFF, "20", "Error: Couldn't load font: incorrect file format\n", 0},
        {4, 0x0800, "20", "NO ERROR\n", 1},  // the em square: a plausible line
    };
    TempDir dir(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<unsigned char> damaged = font;
        damaged[hhea + c.field] = static_cast<unsigned char>(c.value >> 8);
        damaged[hhea + c.field + 1] = static_cast<unsigned char>(c.value & 0xff);
        std::ofstream("tall.ttf", std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()),
                   static_cast<std::streamsize>(damaged.size()));
        RunResult r = run_with_fonts(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f>"
                                                 "<ENABLE_ERROR_CATCHING><SET_FONT_DPI ") +
                                     c.points + "><LOAD_FONT f, \"tall.ttf\"><EXIT>");
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(render::font_slot(0).state, c.state);
    }
    // Every advance width 32767 units (the hmtx table's long metrics, as many as hhea
    // counts at +34): the font loads, each glyph is refused.
    std::vector<unsigned char> wide = font;
    size_t hmtx = 0;
    for (unsigned i = 0; i < tables; ++i) {
        const unsigned char* rec = font.data() + 12 + 16 * i;
        if (std::string(reinterpret_cast<const char*>(rec), 4) == "hmtx")
            hmtx = size_t{rec[8]} << 24 | size_t{rec[9]} << 16 | size_t{rec[10]} << 8 | rec[11];
    }
    ASSERT_NE(hmtx, 0u);
    const unsigned metrics = font[hhea + 34] << 8 | font[hhea + 35];
    for (unsigned i = 0; i < metrics; ++i) wide[hmtx + 4 * i] = 0x7F, wide[hmtx + 4 * i + 1] = 0xFF;
    std::ofstream("wide.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
    RunResult r = run_with_fonts(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><FONT f><ENABLE_ERROR_CATCHING><SET_FONT_DPI 20>"
        "<LOAD_FONT f, \"wide.ttf\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't render text \xff:the font gives the glyph an impossible size\n");
    EXPECT_EQ(render::font_slot(0).state, 1);
}

TEST_F(Text, MisuseIsFatalWithItsMessage) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"<DRAW_TEXT nofont, 1, 1, 10, \"a\">", "\nError: FONT variable nofont is not defined\n"},
        {"<FONT e><DRAW_TEXT e, 1, 1, 10, \"a\">", "Error: FONT variable e is empty\n"},
        {"<FONT e><SHOW_VALUEF e, 1, 1, 10, 1>", "Error: FONT variable e is empty\n"},
        {"<FONT e><TEXT_PLANE e, 1, \"a\">", "Error: FONT variable e is empty\n"},
        {"<FONT e><GET_TEXT_WIDTH w, e, 1, \"a\">", "Error: FONT variable e is empty\n"},
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT \"middle\">", "Error: Invalid ALIGN MODE\n"},
        {"<SET_TEXT_VERTICAL_ALIGNMENT \"LEFT\">", "Error: Invalid ALIGN MODE\n"},
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT \"TOP\">", "Error: Invalid ALIGN MODE\n"},
        {"<INPUT_TEXT w, f, 1, 1, 10, 5>", "Error: First parameter must be a STRING variable.\n"},
        {"<INPUT_TEXT nothing, f, 1, 1, 10, 5>",
         "Error: First parameter must be a STRING variable.\n"},
        {"<STRING s><LD s, \"ab\"><INPUT_TEXT s, f, 1, 1, 10, 255>",
         "Error: The maximum number of letters in <INPUT_TEXT> command is 254\n"},
        {"<STRING s><LD s, \"abcd\"><INPUT_TEXT s, f, 1, 1, 10, 3>",
         "Error: The default text has a bigger number of letters than you specified.\n"},
        {"<STRING s><FONT e><INPUT_TEXT s, e, 1, 1, 10, 3>", "Error: FONT variable e is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_with_fonts(frame(std::string("<ENABLE_ERROR_CATCHING>") + c.body));
        EXPECT_EQ(r.error, c.message);
    }
    // A FONT declaration needs the display.
    RunResult r = run_with_fonts("<FONT f><EXIT>");
    EXPECT_NE(r.error, "NO ERROR\n");
}

TEST_F(Text, TheLastFontVariableThatFitsAndTheOneTooMany) {
    std::string names;
    for (int i = 0; i < 16383; ++i) names += (i ? ", v" : "v") + std::to_string(i);
    RunResult r = run_with_fonts("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT " + names + "><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    r = run_with_fonts("<SET_DISPLAY 64, 64, \"WINDOW\"><FONT " + names + ", one_more><EXIT>");
    EXPECT_EQ(r.error, "Error: Too many FONT variables (NUMBER_OF_FONT_VARIABLES=16384)\n");
}

}  // namespace
}  // namespace zor::test
