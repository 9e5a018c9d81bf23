// FLI and FLC movies through the MOVIE commands, on a private X server: loading from
// the disk and from ZIP and RPK archives, the frames on the screen (palettes in the
// middle of a frame, prefix records, failing frames), the rates, the end of a run and
// the ring frame, stop, the texture sizes and formats, the commands that do nothing on
// a flic, and every real file of the corpus played to its end.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "archive/archive.h"
#include "core/hooks.h"
#include "core/vars.h"
#include "media/audio_test_support.h"
#include "media/flic_fixtures.h"
#include "media/movie_slots.h"

namespace zor::media::testing {
namespace {

using test::pixel_is;
using test::Rgb;
using test::run_script;

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

MovieSlot* slot(const std::string& name) {
    for (int i = 0; i < core::var_count(core::kMovie); ++i) {
        const core::Slot& s = core::var(core::kMovie, i);
        if (s.name != name) continue;
        auto& slots = movies().slots;
        if (static_cast<size_t>(s.resource) >= slots.size()) return nullptr;
        return &slots[static_cast<size_t>(s.resource)];
    }
    return nullptr;
}
// The frame texture as GL holds it: its size, components and texels.
struct TextureImage {
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> rgba;
};
TextureImage texture_of(int name) {
    TextureImage t;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    t.width = w;
    t.height = h;
    t.components = format == GL_RGB || format == 3 ? 3 : format == GL_RGBA || format == 4 ? 4 : 0;
    t.rgba.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return t;
}

// What <TEST_FLIC_SNAPSHOT> saw of MOVIE m, before the run's end released it.
struct Snapshot {
    bool loaded = false;
    int position = -2, status = -1, rate = -1, direction = -1, texture_width = -2;
    std::string error;
    TextureImage texture;
    // <TEST_FLIC_PLAY_THROUGH>: updates taken until the play ended, and failed ones.
    int steps = 0, failed_steps = 0;
};
Snapshot g_snap;

void take_snapshot() {
    g_snap = Snapshot{};
    MovieSlot* m = slot("m");
    if (!m || !m->state) return;
    const PlayerState& s = *m->state;
    g_snap.loaded = true;
    g_snap.position = s.position;
    g_snap.status = s.status;
    g_snap.rate = s.rate;
    g_snap.direction = s.direction;
    g_snap.texture_width = s.texture_width;
    g_snap.error = s.error;
    if (s.texture_width > 0) g_snap.texture = texture_of(s.texture);
}

// Updates m, each due at once, until its play ends (bounded by two runs and a bit).
void play_through() {
    MovieSlot* m = slot("m");
    int steps = 0, failed = 0;
    if (m && m->state) {
        PlayerState& s = *m->state;
        while (s.status == kMoviePlaying && steps < 2 * (s.frame_count + 2)) {
            s.last_step_time = 0;
            if (m->ops->update(s) != 1) ++failed;
            ++steps;
        }
    }
    take_snapshot();
    g_snap.steps = steps;
    g_snap.failed_steps = failed;
}

// A frame that paints the whole w x h picture with palette entry 1 set to rgb.
std::vector<Data> solid(int w, int h, std::vector<int> rgb) {
    Data copy(static_cast<size_t>(w) * h, 1);
    return {palette_chunk(4, 1, rgb), chunk(16, copy)};
}

// A 64 x 64 window, MOVIE m, STRING st, the body, the movie drawn over the whole window
// and RENDER; the status in st. No EXIT: the movie stays for the test to look at.
std::string shown(const std::string& body) {
    return "<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><STRING st>\n" + body +
           "\n<CLEAR><DRAW_SCALED_IMG m, 0, 0, 64, 64><RENDER><GET_MOVIE_STATUS st, m>"
           "<TEST_FLIC_SNAPSHOT><EXIT>";
}

class FlicMovies : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!test::use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        archive::reset();
        auto& commands = core::hooks().commands;
        commands.emplace("TEST_FLIC_SNAPSHOT", take_snapshot);
        commands.emplace("TEST_FLIC_PLAY_THROUGH", play_through);
        // red, green, blue at 20 frames a second, then a white ring frame.
        FlicFile f(0xAF12, 3, 4, 4, 50);
        f.frame(solid(4, 4, {255, 0, 0}))
            .frame(solid(4, 4, {0, 255, 0}))
            .frame(solid(4, 4, {0, 0, 255}))
            .frame(solid(4, 4, {255, 255, 255}));
        dir.write("rgb.flc", f.str());
    }
    // Each update after a pause longer than the 50 ms period; the CLEAR that draws the
    // movie right after the last one comes before the next frame is due.
    static std::string updates(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "<DELAY 0.06><UPDATE_MOVIE m>";
        return s;
    }
    test::TempDir dir{true};
};

TEST_F(FlicMovies, LoadsFromTheDiskAndFromArchives) {
    const std::string bytes = dir.read("rgb.flc");
    ASSERT_EQ(std::system("mkdir -p Anims && cp rgb.flc Anims/Intro.FLC && zip -q a.zip "
                          "Anims/Intro.FLC && rm -r Anims"),
              0);
    dir.write("a.rpk", rpk_entry("other.bin", "x") + rpk_entry("Anims\\Intro.FLC", bytes));
    const char* loads[] = {
        "<LOAD_MOVIE m, \"rgb.flc\">",
        "<ENABLE_RPK \"a.zip\"><LOAD_MOVIE m, \"anims/intro.flc\">",
        "<ENABLE_RPK \"a.rpk\"><LOAD_MOVIE m, \"ANIMS/intro.flc\">",
        "<ENABLE_RPK \"a.rpk\"><CHDIR \"anims\"><LOAD_MOVIE_IN_MEMORY m, \"Intro.flc\">",
    };
    for (const char* load : loads) {
        auto r = run_script(shown(load));
        ASSERT_EQ(r.error, "NO ERROR\n") << load;
        EXPECT_EQ(test::string_var("st"), "STOPPED") << load;
        ASSERT_TRUE(g_snap.loaded) << load;
        EXPECT_EQ(g_snap.position, 0) << load;
        EXPECT_TRUE(pixel_is(32, 32, kRed)) << load;
        archive::reset();
    }
    auto r = run_script(shown("<LOAD_MOVIE_IN_MEMORY m, \"rgb.flc\">"));
    EXPECT_EQ(r.error, "Error: Couldn't load movie 'rgb.flc' in memory\n");
}

TEST_F(FlicMovies, PlaysToItsEndWithoutReadingTheRingFrame) {
    struct Case {
        const char* body;
        int updates;
        const char* status;
        int position;
        Rgb colour;
    };
    const Case cases[] = {
        {"<PLAY_MOVIE m, 1>", 0, "PLAYING", 0, kRed},
        {"<PLAY_MOVIE m, 1>", 1, "PLAYING", 1, kGreen},
        {"<PLAY_MOVIE m, 1>", 2, "PLAYING", 2, kBlue},
        {"<PLAY_MOVIE m, 1>", 3, "FINISHED", 3, kBlue},  // the run ends, no ring frame
        {"<PLAY_MOVIE m, 1>", 4, "FINISHED", 3, kBlue},
        // Endless: the run starts again at the first record, and the CLEAR that draws
        // it shows frame 0 at once.
        {"<PLAY_MOVIE m, 0>", 3, "PLAYING", 0, kRed},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        auto r = run_script(shown(std::string("<LOAD_MOVIE m, \"rgb.flc\">") + c.body +
                                  updates(c.updates)));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(test::string_var("st"), c.status) << n;
        // After a run ends the position is past the last frame until the next starts.
        if (c.position < 3) {
            EXPECT_EQ(g_snap.position, c.position) << n;
        }
        EXPECT_TRUE(pixel_is(32, 32, c.colour)) << n;
    }
}

TEST_F(FlicMovies, StopShowsTheFirstFrame) {
    // From finished (the next record would be the ring frame), playing and paused.
    const char* bodies[] = {
        "<PLAY_MOVIE m, 1><DELAY 0.06><UPDATE_MOVIE m><DELAY 0.06><UPDATE_MOVIE m>"
        "<DELAY 0.06><UPDATE_MOVIE m><STOP_MOVIE m>",
        "<PLAY_MOVIE m, 1><DELAY 0.06><UPDATE_MOVIE m><STOP_MOVIE m>",
        "<PLAY_MOVIE m, 1><DELAY 0.06><UPDATE_MOVIE m><DELAY 0.06><UPDATE_MOVIE m><PAUSE_MOVIE m>"
        "<STOP_MOVIE m>",
    };
    for (const char* body : bodies) {
        auto r = run_script(shown(std::string("<LOAD_MOVIE m, \"rgb.flc\">") + body));
        ASSERT_EQ(r.error, "NO ERROR\n") << body;
        EXPECT_EQ(test::string_var("st"), "STOPPED") << body;
        EXPECT_EQ(g_snap.position, 0) << body;
        EXPECT_TRUE(pixel_is(32, 32, kRed)) << body;
    }
}

TEST_F(FlicMovies, CommandsAFlicDoesNotOffer) {
    auto r = run_script(shown(
        "<LOAD_MOVIE m, \"rgb.flc\"><GO_TO_MOVIE_FRAME m, 2><GO_TO_MOVIE_TIME m, 0.002>"
        "<PLAY_MOVIE_FRAMES m, 1, 2, 1><PLAY_MOVIE_TIME m, 0.001, 0.002, 1>"
        "<SET_MOVIE_PLAY_MODE m, \"BACKWARD\">" +
        updates(2)));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(test::string_var("st"), "STOPPED");
    EXPECT_EQ(g_snap.position, 0);
    EXPECT_EQ(g_snap.direction, kForward);
    EXPECT_TRUE(pixel_is(32, 32, kRed));
}

TEST_F(FlicMovies, FramesOnTheScreen) {
    // Frame 0: a prefix record. Frame 1: the top half painted with entry 1 red, the
    // palette changed to blue, the bottom half painted with entry 1. Frame 2: an
    // unsupported chunk after a green palette and a copy. Frame 3: entry 1 white again.
    FlicFile f(0xAF11, 4, 2, 4, 0);
    const Data ones(8, 1);
    f.frame({chunk(3, {1, 2, 3})}, 0xF100)
        .frame({palette_chunk(11, 1, {63, 0, 0}),
                chunk(15, {1, 0xFE, 1, 1, 1, 0xFE, 1, 1, 0, 0}),  // rows 0 and 1
                palette_chunk(4, 1, {0, 0, 255}),
                chunk(12, {2, 0, 2, 0, 1, 0, 0xFE, 1, 1, 0, 0xFE, 1})})  // rows 2 and 3
        .frame({palette_chunk(4, 1, {0, 255, 0}), chunk(16, ones), chunk(99, {}),
                chunk(13, {})})
        .frame({palette_chunk(4, 1, {255, 255, 255}), chunk(16, ones)});
    dir.write("f.fli", f.str());
    struct Case {
        int updates;
        int position;
        Rgb top, bottom;
        const char* error;
    };
    const Case cases[] = {
        {0, 0, {}, {}, ""},  // the prefix counts as a frame; nothing uploaded yet
        {1, 1, {252, 0, 0}, kBlue, ""},
        {2, 2, {252, 0, 0}, kBlue, "Unsuported chunk (magic=99) in file f.fli"},
        {3, 3, kWhite, kWhite, "Unsuported chunk (magic=99) in file f.fli"},
    };
    for (const Case& c : cases) {
        // An FLI of speed 0 plays at 14 frames a second: a period of 71 ms.
        // PLAY_MOVIE restarts and shows frame 0 at once; each later update one frame.
        std::string script = "<LOAD_MOVIE m, \"f.fli\">";
        if (c.updates) {
            script += "<PLAY_MOVIE m, 1>";
            for (int i = 0; i < c.updates; ++i) script += "<DELAY 0.075><UPDATE_MOVIE m>";
        }
        auto r = run_script(shown(script));
        ASSERT_EQ(r.error, "NO ERROR\n") << c.updates;
        ASSERT_TRUE(g_snap.loaded);
        EXPECT_EQ(g_snap.rate, 14);
        EXPECT_EQ(g_snap.position, c.position) << c.updates;
        EXPECT_EQ(g_snap.error, c.error) << c.updates;
        if (c.position == 0) {
            EXPECT_EQ(g_snap.texture_width, -1) << "nothing decoded, nothing uploaded";
            continue;
        }
        EXPECT_TRUE(pixel_is(32, 16, c.top)) << c.updates;
        EXPECT_TRUE(pixel_is(32, 48, c.bottom)) << c.updates;
    }
}

TEST_F(FlicMovies, RatesFromTheHeader) {
    struct Case {
        int type;
        uint32_t speed;
        int rate;
    };
    const Case cases[] = {{0xAF11, 0, 14}, {0xAF11, 3, 23}, {0xAF12, 40, 25},
                          {0xAF12, 0, 14}, {0xAF12, 1500, 1}, {0xAF12, 1, 1000}};
    for (const Case& c : cases) {
        FlicFile f(c.type, 2, 4, 4, c.speed);
        f.frame(solid(4, 4, {255, 0, 0})).frame(solid(4, 4, {0, 255, 0}));
        dir.write("r.flc", f.str());
        // Updates right after the play do not advance a movie slower than 100 a second;
        // the rate-1 movie divides by its rate here.
        auto r = run_script(shown("<LOAD_MOVIE m, \"r.flc\"><PLAY_MOVIE m, 1><UPDATE_MOVIE m>"
                                  "<UPDATE_MOVIE m>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(g_snap.rate, c.rate) << c.speed;
        if (c.rate < 100) {
            EXPECT_EQ(g_snap.position, 0) << c.speed;
            EXPECT_TRUE(pixel_is(32, 32, kRed)) << c.speed;
        }
    }
}

TEST_F(FlicMovies, TextureSizesAndFormats) {
    struct Case {
        int w, h, tw, th, components;
    };
    const Case cases[] = {{256, 256, 256, 256, 3}, {320, 200, 512, 256, 4}, {2, 2, 2, 2, 3},
                          {3, 5, 4, 8, 4}};
    for (const Case& c : cases) {
        FlicFile f(0xAF12, 2, c.w, c.h, 200);
        f.frame(solid(c.w, c.h, {0, 255, 0})).frame(solid(c.w, c.h, {0, 0, 255}));
        dir.write("t.flc", f.str());
        auto r = run_script(
            shown("<LOAD_MOVIE m, \"t.flc\"><PLAY_MOVIE m, 1><DELAY 0.21><UPDATE_MOVIE m>"));
        ASSERT_EQ(r.error, "NO ERROR\n");
        ASSERT_EQ(g_snap.position, 1);
        EXPECT_TRUE(pixel_is(32, 32, kBlue)) << c.w << "x" << c.h;
        const TextureImage& t = g_snap.texture;
        EXPECT_EQ(t.width, c.tw);
        EXPECT_EQ(t.height, c.th);
        EXPECT_EQ(t.components, c.components) << c.w << "x" << c.h;
        // Texture rows bottom first: the frame in the top c.h rows, opaque blue; the
        // rest transparent black.
        int inside = 0, outside = 0, wrong = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const unsigned char* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
                const bool in_frame = x < c.w && y >= t.height - c.h;
                const std::vector<int> got{p[0], p[1], p[2], p[3]};
                if (got != (in_frame ? std::vector<int>{0, 0, 255, 255}
                                     : std::vector<int>{0, 0, 0, 0}))
                    ++wrong;
                else
                    ++(in_frame ? inside : outside);
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
        EXPECT_EQ(inside, c.w * c.h) << c.w << "x" << c.h;
        EXPECT_EQ(outside, t.width * t.height - c.w * c.h) << c.w << "x" << c.h;
    }
}

TEST_F(FlicMovies, EveryCorpusFilePlaysToItsEnd) {
    const std::string corpus = std::string(ZOR_SOURCE_DIR) + "/../shared/corpus/flic/";
    struct stat st;
    if (stat(corpus.c_str(), &st) != 0)
        GTEST_SKIP() << "no flic corpus at " << corpus
                     << " (a copy of shared/ beside the source tree holds it)";
    const char* const good[] = {
        "animator-pro/ANN2.FLI",   "pillow/a.fli",          "ffmpeg-samples/test2.fli",
        "pillow/2422.flc",         "ffmpeg-samples/num3.fli", "ffmpeg-samples/jj00c2.fli",
        "ffmpeg-samples/v02s4.fli", "animator-pro/SUN.CEL",  "imhex-patterns/flc.hexpat.flc",
        "pillow/hopper.fli",       "pillow/hopper_palette_chunk_second.fli",
        "animator-pro/LOGO.CEL",   "animator-pro/CLIPTEXT.CEL", "animator-pro/M-BULLET.CEL",
        "animator-pro/TEST.CEL",
    };
    int frames = 0;
    for (const char* name : good) {
        // A CEL's name picks no player: it is played under a .flc name.
        std::string path = corpus + name;
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".CEL") == 0) {
            write_file(dir.file("cel.flc"), read_file(path));
            path = "cel.flc";
        }
        auto r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><LOAD_MOVIE m, \"" +
                            path + "\"><PLAY_MOVIE m, 2><TEST_FLIC_PLAY_THROUGH><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n") << name;
        ASSERT_TRUE(g_snap.loaded) << name;
        EXPECT_EQ(g_snap.failed_steps, 0) << name << ": " << g_snap.error;
        EXPECT_EQ(g_snap.status, kMovieFinished) << name;
        EXPECT_EQ(g_snap.error, "") << name;
        frames += g_snap.steps;
    }
    printf("played %zu corpus files, %d steps\n", sizeof good / sizeof *good, frames);

    // The damaged files: the load fails with its message, nothing more.
    for (const char* name : {"pillow/malformed/fli_overflow.fli",
                             "pillow/malformed/crash-5762152299364352.fli",
                             "pillow/malformed/fli_oob_02r00.fli",
                             "animator-pro/not-flic/ZIN.CEL"}) {
        std::string path = corpus + name;
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".CEL") == 0) {
            write_file(dir.file("zin.fli"), read_file(path));
            path = "zin.fli";
        }
        auto r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><LOAD_MOVIE m, \"" +
                            path + "\"><STRING st><GET_MOVIE_STATUS st, m><EXIT>");
        // The failed load's message ends the run, or (when the run goes on) the empty
        // slot stops the status query.
        EXPECT_TRUE(r.error == "Error: Couldn't open movie '" + path + "'\n" ||
                    r.error == "Error: Couldn't load movie '" + path + "'\n" ||
                    r.error == "Error: MOVIE variable m is empty\n")
            << name << ": " << r.error;
    }
}

}  // namespace
}  // namespace zor::media::testing
