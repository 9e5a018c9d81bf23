// MOVIE variables and commands with the film player, on a private X server: loading
// both film forms from the disk, into memory and from an archive; play counts, ranges,
// seeks, backward play, pause, resume and stop; the rate rules; damaged films and
// frames; every message of the commands; the frame texels; the film music.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "core/hooks.h"
#include "archive/archive.h"
#include "core/state.h"
#include "core/vars.h"
#include "media/audio_test_support.h"
#include "media/film_fixtures.h"
#include "media/movie_slots.h"

namespace zor::test {
namespace {

using fixtures::Colour;
using fixtures::FilmFrame;
using fixtures::PackedFilm;

const Colour kRedC{255, 0, 0, 255}, kGreenC{0, 255, 0, 255}, kBlueC{0, 0, 255, 255};

// What the movies held when the run ended, kept by the quit sequence before it
// releases them (see Movies).
struct Kept {
    std::vector<std::unique_ptr<media::PlayerState>> states;  // by resource number
    bool film_music = false;
    void (*shutdown)() = nullptr;  // the quit sequence's own
};
Kept g_kept;

void keep_movies_then_shut_down() {
    g_kept.states.clear();
    for (const media::MovieSlot& m : media::movies().slots) {
        std::unique_ptr<media::PlayerState> copy;
        if (m.state) {
            copy = std::make_unique<media::PlayerState>();
            const media::PlayerState& s = *m.state;
            copy->frame_count = s.frame_count;
            copy->rate = s.rate;
            copy->position = s.position;
            copy->frame_width = s.frame_width;
            copy->frame_height = s.frame_height;
            copy->texture_width = s.texture_width;
            copy->texture_height = s.texture_height;
            copy->pixels = s.pixels;
            copy->status = s.status;
        }
        g_kept.states.push_back(std::move(copy));
    }
    g_kept.film_music = media::movies().film_music;
    if (g_kept.shutdown) g_kept.shutdown();
}

// The player state of the global MOVIE variable `name` when the run ended; null when
// the variable was empty.
const media::PlayerState* movie(const std::string& name) {
    for (int i = 0; i < core::var_count(core::kMovie); ++i) {
        const core::Slot& s = core::var(core::kMovie, i);
        if (s.name != name) continue;
        if (static_cast<size_t>(s.resource) >= g_kept.states.size()) return nullptr;
        return g_kept.states[static_cast<size_t>(s.resource)].get();
    }
    return nullptr;
}

// A window, a MOVIE m and a STRING st, the body, then the status in st.
std::string script(const std::string& body) {
    return "<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><STRING st>\n" + body +
           "\n<GET_MOVIE_STATUS st, m><EXIT>";
}

// `n` updates each after a pause longer than the period of a 1000-per-second film.
std::string updates(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<DELAY 0.003><UPDATE_MOVIE m>";
    return s;
}

// The quit sequence keeps a copy of every movie's state before it releases them.
class Movies : public ::testing::Test {
   protected:
    void TearDown() override { core::hooks().shutdown = g_kept.shutdown; }
    void SetUp() override {
        g_kept.shutdown = core::hooks().shutdown;
        core::hooks().shutdown = keep_movies_then_shut_down;
        archive::reset();  // no archive left by another test
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        // Three frames, red, green and blue, at 1000 per second, in both forms.
        PackedFilm f;
        f.rate = 1000;
        for (Colour c : {kRedC, kGreenC, kBlueC}) f.frames.push_back({1, fixtures::solid_png(4, 4, c)});
        dir.write("three.film", fixtures::packed_film(f));
        dir.write("f0.png", fixtures::solid_png(4, 4, kRedC));
        dir.write("f1.png", fixtures::solid_png(4, 4, kGreenC));
        dir.write("f2.jpg", fixtures::solid_jpeg(4, 4, kBlueC));
        dir.write("three.txt.flm", fixtures::text_film(3, 4, 4, 1000, "soundoff",
                                                       {"f0.png", "f1.png", "f2.jpg"}, "\r\n"));
    }
    TempDir dir{true};
};

// Loading by every route leaves the movie ready at frame 0, reported "STOPPED", and
// plays it through: three updates later the single play has finished.
TEST_F(Movies, EveryFormAndRouteLoadsAndPlays) {
    ASSERT_EQ(std::system("python3 -c \"import zipfile; z = zipfile.ZipFile('films.zip', 'w', "
                          "zipfile.ZIP_DEFLATED); z.write('three.film'); z.close()\""),
              0);
    const char* loads[] = {
        "<LOAD_MOVIE m, \"three.film\">",
        "<LOAD_MOVIE_IN_MEMORY m, \"three.film\">",
        "<LOAD_MOVIE m, \"three.txt.flm\">",
        "<LOAD_MOVIE_IN_MEMORY m, \"three.txt.flm\">",
        "<LOAD_MOVIE m, \"THREE.FILM\">",
        "<ENABLE_RPK \"films.zip\"><LOAD_MOVIE_IN_MEMORY m, \"three.film\">",
    };
    for (const char* load : loads) {
        SCOPED_TRACE(load);
        RunResult r = run_script(script(load));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(string_var("st"), "STOPPED");
        const media::PlayerState* s = movie("m");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->position, 0);
        EXPECT_EQ(s->frame_count, 3);
        EXPECT_EQ(s->frame_width, 4);
        EXPECT_EQ(s->texture_width, 4);
        r = run_script(script(std::string(load) + "<PLAY_MOVIE m, 1>" + updates(2)));
        EXPECT_EQ(string_var("st"), "PLAYING");
        EXPECT_EQ(movie("m")->position, 2);
        r = run_script(script(std::string(load) + "<PLAY_MOVIE m, 1>" + updates(3)));
        EXPECT_EQ(string_var("st"), "FINISHED");
        EXPECT_EQ(movie("m")->position, 2);
    }
}

// The playback rules: plays counted, endless, ranges, seeks, backward play, pause,
// resume and stop, each ending at a known status and frame.
TEST_F(Movies, PlaybackRules) {
    struct Case {
        std::string body;
        const char* status;
        int position;
    };
    const std::string load = "<LOAD_MOVIE m, \"three.film\">";
    const std::string back = "<SET_MOVIE_PLAY_MODE m, backward>";
    const Case cases[] = {
        // Two plays of three frames: the run end between them shows nothing.
        {"<PLAY_MOVIE m, 2>" + updates(6), "PLAYING", 2},
        {"<PLAY_MOVIE m, 2>" + updates(7), "FINISHED", 2},
        {"<PLAY_MOVIE m, -3>" + updates(3), "FINISHED", 2},
        {"<PLAY_MOVIE m, 0>" + updates(40), "PLAYING", 0},
        // Ranges: [1, 3) once; a reversed range plays the whole film; an empty one ends
        // at its first step.
        {"<PLAY_MOVIE_FRAMES m, 1, 3, 1>", "PLAYING", 1},
        {"<PLAY_MOVIE_FRAMES m, 1, 3, 1>" + updates(2), "FINISHED", 2},
        {"<PLAY_MOVIE_FRAMES m, 2, 1, 1>", "PLAYING", 0},
        {"<PLAY_MOVIE_FRAMES m, 1, 1, 1>", "FINISHED", 0},
        {"<PLAY_MOVIE_TIME m, 0.001, 0.003, 1>", "PLAYING", 1},
        // Seeks show their frame at the next step; the frame count itself is accepted
        // (the run then ends), one more is ignored.
        {"<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 2>" + updates(1), "PLAYING", 2},
        {"<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 3>" + updates(1), "FINISHED", 0},
        {"<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 4>" + updates(1), "PLAYING", 1},
        {"<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, -1>" + updates(1), "PLAYING", 1},
        {"<PLAY_MOVIE m, 1><GO_TO_MOVIE_TIME m, 0.002>" + updates(1), "PLAYING", 2},
        // Backward: the last frame first, down to the range's start, then around again.
        {back + "<PLAY_MOVIE m, 1>", "PLAYING", 2},
        {back + "<PLAY_MOVIE m, 1>" + updates(2), "PLAYING", 0},
        {back + "<PLAY_MOVIE m, 1>" + updates(3), "FINISHED", 0},
        {back + "<PLAY_MOVIE m, 2>" + updates(4), "PLAYING", 2},
        {back + "<PLAY_MOVIE_FRAMES m, 0, 2, 1>", "PLAYING", 1},
        {back + "<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 3>" + updates(1), "FINISHED", 2},
        {back + "<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 1>" + updates(1), "PLAYING", 1},
        {back + "<PLAY_MOVIE m, 1><GO_TO_MOVIE_FRAME m, 0>" + updates(2), "FINISHED", 0},
        // Pause holds the frame; resume goes on from it; play restarts the range.
        {"<PLAY_MOVIE m, 1>" + updates(1) + "<PAUSE_MOVIE m>" + updates(3), "PAUSED", 1},
        {"<PLAY_MOVIE m, 1>" + updates(1) + "<PAUSE_MOVIE m><RESUME_MOVIE m>" + updates(1),
         "PLAYING", 2},
        {"<PLAY_MOVIE m, 1>" + updates(1) + "<PAUSE_MOVIE m><PLAY_MOVIE m, 1>", "PLAYING", 0},
        {"<PAUSE_MOVIE m><RESUME_MOVIE m>" + updates(2), "STOPPED", 0},
        // Stop shows the range's first frame in the play direction.
        {"<PLAY_MOVIE m, 1>" + updates(1) + "<STOP_MOVIE m>" + updates(2), "STOPPED", 0},
        {"<PLAY_MOVIE_FRAMES m, 1, 3, 1>" + updates(1) + "<STOP_MOVIE m>", "STOPPED", 1},
        {back + "<PLAY_MOVIE m, 1>" + updates(1) + "<STOP_MOVIE m>", "STOPPED", 2},
        {"<PLAY_MOVIE m, 1>" + updates(3) + "<STOP_MOVIE m><PAUSE_MOVIE m>", "STOPPED", 0},
        {"<PLAY_MOVIE m, 1>" + updates(3) + "<RESUME_MOVIE m>", "FINISHED", 2},
        {"<PLAY_MOVIE m, 1>" + updates(3) + "<PLAY_MOVIE m, 1>", "PLAYING", 0},
        // A load into a loaded variable replaces the movie.
        {"<PLAY_MOVIE m, 1>" + updates(1) + load, "STOPPED", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_script(script(load + c.body));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(string_var("st"), c.status);
        ASSERT_NE(movie("m"), nullptr);
        EXPECT_EQ(movie("m")->position, c.position);
    }
}

// One step per update at most, whatever time has passed, and none before a period.
TEST_F(Movies, UpdatesNeverCatchUp) {
    RunResult r = run_script(script("<LOAD_MOVIE m, \"three.film\"><PLAY_MOVIE m, 0>"
                                    "<DELAY 0.05><UPDATE_MOVIE m>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(movie("m")->position, 1);
    // One frame a second: after the play's first step nothing is due for a second.
    dir.write("slow.film", fixtures::text_film(3, 4, 4, 1, "SoundOff", {"f0.png", "f1.png"}));
    r = run_script(script("<LOAD_MOVIE m, \"slow.film\"><PLAY_MOVIE m, 0>"
                          "<UPDATE_MOVIE m><DELAY 0.005><UPDATE_MOVIE m>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(movie("m")->position, 0);
    EXPECT_EQ(movie("m")->rate, 1);
}

// Rates: 0 plays at 30 per second in both forms, and anything above 1000 at 1000; the
// seeks that divide by the period stay defined.
TEST_F(Movies, RatesOfZeroAndAboveTheCap) {
    struct Case {
        const char* file;
        int rate;
        int expected_rate;
        const char* seek;
        int position;
    };
    const Case cases[] = {
        // 70 ms / 33 = frame 2, 2 ms / 1 = frame 2; [34 / 33, 99 / 33) = [1, 3).
        {"zero.film", 0, 30, "<PLAY_MOVIE m, 1><GO_TO_MOVIE_TIME m, 0.07><UPDATE_MOVIE m>", 2},
        {"fast.film", 5000, 1000, "<PLAY_MOVIE m, 1><GO_TO_MOVIE_TIME m, 0.002><UPDATE_MOVIE m>", 2},
        {"zero.txt.film", 0, 30, "<PLAY_MOVIE_TIME m, 0.034, 0.099, 1>", 1},
        {"fast.txt.film", 5000, 1000, "<PLAY_MOVIE_TIME m, 0.002, 0.003, 1>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = c.file;
        if (name.find(".txt") != std::string::npos) {
            dir.write(name, fixtures::text_film(3, 4, 4, c.rate, "soundoff",
                                                {"f0.png", "f1.png", "f2.jpg"}));
        } else {
            PackedFilm f;
            f.rate = c.rate;
            for (int i = 0; i < 3; ++i) f.frames.push_back({1, fixtures::solid_png(4, 4, kRedC)});
            dir.write(name, fixtures::packed_film(f));
        }
        RunResult r = run_script(script("<LOAD_MOVIE m, \"" + name + "\">" + c.seek));
        ASSERT_EQ(r.error, "NO ERROR\n");
        ASSERT_NE(movie("m"), nullptr);
        EXPECT_EQ(movie("m")->rate, c.expected_rate);
        EXPECT_EQ(movie("m")->position, c.position);
    }
}

// A packed film's last record may be larger than every gap between records (the frame
// buffer is not sized from the gaps); a record claiming more than its file holds is a
// read error that shows nothing and lets the play go on.
TEST_F(Movies, PackedRecordsAreBoundedByTheirFile) {
    PackedFilm f;
    f.rate = 1000;
    f.frames.push_back({1, fixtures::solid_png(4, 4, kRedC)});
    f.frames.push_back({1, fixtures::solid_png(4, 4, kGreenC)});
    // A larger picture last: 64 x 64 of noise-free colour still compresses, so pad it
    // with a text chunk after the image data (read by nobody).
    fixtures::Bytes big = fixtures::solid_png(4, 4, kBlueC);
    big.insert(big.size() - 12, std::string("\0\0\x10\0tEXt", 8) + std::string(4096, 'x') + "CRC!");
    f.frames.push_back({1, big});
    fixtures::Bytes film = fixtures::packed_film(f);
    dir.write("big_last.film", film);
    for (const char* load : {"LOAD_MOVIE", "LOAD_MOVIE_IN_MEMORY"}) {
        RunResult r = run_script(script(std::string("<") + load +
                                        " m, \"big_last.film\"><PLAY_MOVIE m, 1>" + updates(2)));
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(movie("m")->position, 2);
        // The last frame was decoded: its blue fills the frame texture.
        const auto& px = movie("m")->pixels;
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(px[px.size() - 4], 0);
        EXPECT_EQ(px[px.size() - 2], 255);
    }
    // The second record claims a billion bytes: the load still works, the play reaches
    // the third frame and the texture keeps the first frame's red meanwhile.
    fixtures::set_le32(film, fixtures::record_offset(film, 1), 1000000000);
    dir.write("claims.film", film);
    RunResult r = run_script(script("<LOAD_MOVIE m, \"claims.film\"><PLAY_MOVIE m, 1>" + updates(1)));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(movie("m")->position, 1);
    EXPECT_EQ(movie("m")->pixels[movie("m")->pixels.size() - 4], 255);  // still red
    r = run_script(script("<LOAD_MOVIE m, \"claims.film\"><PLAY_MOVIE m, 1>" + updates(3)));
    EXPECT_EQ(string_var("st"), "FINISHED");
    // Read whole into memory the same record fails the load.
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><ENABLE_ERROR_CATCHING>"
                   "<LOAD_MOVIE_IN_MEMORY m, \"claims.film\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't load movie 'claims.film' in memory\n");
    EXPECT_EQ(movie("m"), nullptr);
}

// Frames of another size than the first, greyscale JPEG and 8-bit grey PNG frames come
// out in the frame texture's size and format; transparent picture pixels stay
// transparent, JPEG pixels are opaque, the texture outside the frame is transparent.
TEST_F(Movies, FramesAreConvertedToTheFrameTexture) {
    std::vector<uint8_t> half;  // 6 x 2: left half opaque red, right half transparent
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) half.insert(half.end(), {255, 0, 0, static_cast<uint8_t>(x < 3 ? 255 : 0)});
    PackedFilm f;
    f.rate = 1000;
    f.frames.push_back({1, fixtures::rgba_png(6, 2, half)});
    f.frames.push_back({1, fixtures::solid_png(40, 30, kGreenC)});  // larger
    f.frames.push_back({2, fixtures::solid_jpeg(3, 1, Colour{200, 0, 0, 255}, 1)});  // grey JPEG
    f.frames.push_back({1, fixtures::grey_png(12, 4, 90)});  // 8-bit grey PNG
    dir.write("mixed.film", fixtures::packed_film(f));
    // Texel (x, frame row y) of the 8 x 2 texture, rows bottom first.
    auto texel = [](int x, int y) {
        const auto& px = movie("m")->pixels;
        size_t row = static_cast<size_t>(movie("m")->texture_height - 1 - y);
        return std::vector<int>(px.begin() + static_cast<long>((row * 8 + static_cast<size_t>(x)) * 4),
                                px.begin() + static_cast<long>((row * 8 + static_cast<size_t>(x)) * 4 + 4));
    };
    struct Step {
        int updates;
        std::vector<int> left, right;
    };
    const Step steps[] = {
        {0, {255, 0, 0, 255}, {255, 0, 0, 0}},
        {1, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {2, {200, 200, 200, 255}, {200, 200, 200, 255}},
        {3, {90, 90, 90, 255}, {90, 90, 90, 255}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.updates);
        RunResult r = run_script(
            script("<LOAD_MOVIE m, \"mixed.film\"><PLAY_MOVIE m, 1>" + updates(s.updates)));
        ASSERT_EQ(r.error, "NO ERROR\n");
        const media::PlayerState* m = movie("m");
        EXPECT_EQ(m->position, s.updates);
        EXPECT_EQ(m->frame_width, 6);
        EXPECT_EQ(m->frame_height, 2);
        EXPECT_EQ(m->texture_width, 8);
        EXPECT_EQ(m->texture_height, 2);
        ASSERT_EQ(m->pixels.size(), 8u * 2 * 4);
        std::vector<int> l = texel(1, 0), rr = texel(5, 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(l[static_cast<size_t>(i)], s.left[static_cast<size_t>(i)], 3) << i;
            EXPECT_NEAR(rr[static_cast<size_t>(i)], s.right[static_cast<size_t>(i)], 3) << i;
        }
        EXPECT_EQ(texel(7, 0), (std::vector<int>{0, 0, 0, 0}));  // outside the frame
    }
}

// Damaged films of both forms and damaged frames: the defined message, an empty slot,
// nothing left allocated, never a crash.
TEST_F(Movies, DamagedFilmsFailWithTheirMessages) {
    PackedFilm good;
    good.rate = 10;
    good.frames.push_back({1, fixtures::solid_png(4, 4, kRedC)});
    good.frames.push_back({2, fixtures::solid_jpeg(4, 4, kGreenC)});
    const fixtures::Bytes film = fixtures::packed_film(good);
    auto patched = [&](size_t at, int64_t v) {
        fixtures::Bytes b = film;
        fixtures::set_le32(b, at, v);
        return b;
    };
    const size_t first = fixtures::record_offset(film, 0);
    fixtures::Bytes not_a_picture = film;
    not_a_picture.replace(first + 16, 8, "GARBAGE!");
    fixtures::Bytes bad_table = film;
    bad_table.replace(static_cast<size_t>(film.find("TBL ")), 4, "TBX ");
    fixtures::Bytes huge_png = fixtures::solid_png(4, 4, kRedC);
    // IHDR's width and height (big-endian): 100000 x 100000.
    huge_png[16] = 0, huge_png[17] = 1, huge_png[18] = 0x86, huge_png[19] = 0xA0;  // 100000
    huge_png[20] = 0, huge_png[21] = 1, huge_png[22] = 0x86, huge_png[23] = 0xA0;
    PackedFilm huge;
    huge.width = huge.height = 100000;
    huge.frames.push_back({1, huge_png});
    const std::string open_fail = "Error: Couldn't open movie '%s'\n";
    const std::string load_fail = "Error: Couldn't load movie '%s'\n";
    struct Case {
        std::string name;
        fixtures::Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {"short.film", "FILMBI", open_fail},
        {"header.film", film.substr(0, 40), open_fail},
        {"table.film", film.substr(0, film.find("TBL ") + 6), open_fail},
        {"billions.film", patched(fixtures::kCountAt, 2000000000), open_fail},
        {"negative.film", patched(fixtures::kCountAt, -5), open_fail},
        {"tablepast.film", patched(fixtures::kTableAt, 0x7FFFFFF0), open_fail},
        {"tbl.film", bad_table, open_fail},
        {"offset.film", patched(film.find("TBL ") + 4, 0x7FFFFFF0), load_fail},
        {"record.film", patched(first, -7), load_fail},
        {"notpicture.film", not_a_picture, load_fail},
        {"huge.film", fixtures::packed_film(huge), load_fail},
        {"text1.film", "FILMTEXT\ndescription\n2\n4\n4\n", open_fail},
        {"text2.film", "FILMTEXT", open_fail},
        {"music.film", fixtures::text_film(1, 4, 4, 10, "nowhere.ogg", {"f0.png"}), open_fail},
        {"missingpic.film", fixtures::text_film(1, 4, 4, 10, "soundoff", {"nowhere.png"}), load_fail},
        {"capitals.film", fixtures::text_film(1, 4, 4, 10, "soundoff", {"F0.PNG"}), load_fail},
        {"nofilm.mov", film, open_fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        char expected[256];
        snprintf(expected, sizeof expected, c.message.c_str(), c.name.c_str());
        for (const char* load : {"LOAD_MOVIE", "LOAD_MOVIE_IN_MEMORY"}) {
            RunResult r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m>"
                                                 "<ENABLE_ERROR_CATCHING><") +
                                     load + " m, \"" + c.name + "\"><EXIT>");
            EXPECT_EQ(r.error, expected);
            EXPECT_EQ(movie("m"), nullptr);
            EXPECT_FALSE(g_kept.film_music);
        }
        // The variable is empty afterwards.
        RunResult r = run_script(script("<ENABLE_ERROR_CATCHING><LOAD_MOVIE m, \"" + c.name +
                                        "\"><PLAY_MOVIE m, 1>"));
        EXPECT_EQ(r.error, "Error: MOVIE variable m is empty\n");
    }
    // A missing file: both messages; a file of neither magic: an empty film that loads
    // and finishes its first play without a frame.
    RunResult r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><ENABLE_ERROR_CATCHING>"
                             "<LOAD_MOVIE m, \"gone.film\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't find the file 'gone.film'\n");
    r = run_script(script("<LOAD_MOVIE m, \"gone.film\">"));
    EXPECT_EQ(r.error, "Error: File \"gone.film\" does not exist\n");
    dir.write("plain.film", "neither magic");
    r = run_script(script("<LOAD_MOVIE m, \"plain.film\"><PLAY_MOVIE m, 1>"));
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("st"), "FINISHED");
    EXPECT_EQ(movie("m")->texture_width, -1);
}

// A frame that fails during play leaves the texture as it was and the play goes on; a
// stop whose frame fails leaves the movie stepping, reported "STEPPING".
TEST_F(Movies, FailedFramesDuringPlayAndStop) {
    dir.write("holes.film", fixtures::text_film(4, 4, 4, 1000, "soundoff",
                                                {"f0.png", "nowhere.png", "F1.PNG", "f1.png"}));
    RunResult r = run_script(script("<LOAD_MOVIE m, \"holes.film\"><PLAY_MOVIE m, 1>" + updates(2)));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(movie("m")->position, 2);
    EXPECT_EQ(movie("m")->pixels[0], 255);  // still the red of frame 0
    r = run_script(script("<LOAD_MOVIE m, \"holes.film\"><PLAY_MOVIE m, 1>" + updates(3)));
    EXPECT_EQ(movie("m")->pixels[1], 255);  // green
    r = run_script(script("<LOAD_MOVIE m, \"holes.film\"><PLAY_MOVIE_FRAMES m, 1, 3, 1>"
                          "<STOP_MOVIE m>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("st"), "STEPPING");
    // Fewer names than frames: the run ends at the first frame without one, and the
    // film cannot be read into memory.
    dir.write("short.film", fixtures::text_film(3, 4, 4, 1000, "soundoff", {"f0.png", "f1.png"}));
    r = run_script(script("<LOAD_MOVIE m, \"short.film\"><PLAY_MOVIE m, 2>" + updates(3)));
    EXPECT_EQ(movie("m")->position, 0);
    EXPECT_EQ(string_var("st"), "PLAYING");
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><ENABLE_ERROR_CATCHING>"
                   "<LOAD_MOVIE_IN_MEMORY m, \"short.film\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't load movie 'short.film' in memory\n");
}

TEST_F(Movies, FatalMisuse) {
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"<PLAY_MOVIE m, 1>", "Error: MOVIE variable m is empty\n"},
        {"<STOP_MOVIE m>", "Error: MOVIE variable m is empty\n"},
        {"<GET_MOVIE_STATUS st, m>", "Error: MOVIE variable m is empty\n"},
        {"<UPDATE_MOVIE nothing>", "\nError: MOVIE variable nothing is not defined\n"},
        {"<LOAD_MOVIE m, \"three.film\"><INT i><GET_MOVIE_STATUS i, m>",
         "Error: The parameter must be a STRING variable.\n"},
        {"<LOAD_MOVIE m, \"three.film\"><SET_MOVIE_PLAY_MODE m, sideways>",
         "Error: SET_MOVIE_PLAY_MODE accepts only FORWARD or BACKWARD parameters\n"},
        {"<LOAD_MOVIE m, \"three.film\"><DELETE_MOVIE m><RESUME_MOVIE m>",
         "Error: MOVIE variable m is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunResult r = run_script(std::string("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE m><STRING st>"
                                             "<ENABLE_ERROR_CATCHING><DELETE_MOVIE m>") +
                                 c.body + "<EXIT>");
        EXPECT_EQ(r.error, c.error);
    }
    RunResult r = run_script("<MOVIE m><EXIT>");
    EXPECT_EQ(r.error, "Error: You must call <SET_DISPLAY> before the <MOVIE> command\n");
}

// A movie loaded into a procedure's own variable is released when the procedure ends.
TEST_F(Movies, ScopeCloseReleasesTheMovie) {
    RunResult r = run_script(
        "<SET_DISPLAY 64, 64, \"WINDOW\"><JP main>"
        "<PROC show><MOVIE local><LOAD_MOVIE local, \"three.film\"><PLAY_MOVIE local, 0>"
        "<INC loaded><END_PROC><LABEL main><INT loaded><SHOW><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("loaded"), 1);
    EXPECT_FALSE(g_kept.states.empty());
    for (const auto& s : g_kept.states) EXPECT_EQ(s, nullptr);
}

// Film music on the single music channel: heard after play, silent after pause; one
// film holds music at a time, and the next film gets it after that one is deleted.
class FilmMusic : public media::testing::DiskAudioTest {};

TEST_F(FilmMusic, PlaysPausesAndPassesOn) {
    if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
    // The quit sequence closes the window only: the films and their music play on.
    g_kept.shutdown = [] { SDL_QuitSubSystem(SDL_INIT_VIDEO); };
    core::hooks().shutdown = keep_movies_then_shut_down;
    using media::testing::sine;
    using media::testing::wav_bytes;
    PackedFilm f;
    f.rate = 10;
    f.frames.push_back({1, fixtures::solid_png(4, 4, kRedC)});
    f.music = wav_bytes(sine(440, 8000, 2.0), 2, 44100);
    const fixtures::Bytes film = fixtures::packed_film(f);
    dir_.write("a.film", film);
    dir_.write("b.film", film);
    dir_.write("tune.wav", f.music);
    dir_.write("c.film", fixtures::text_film(1, 4, 4, 10, "TUNE.WAV", {"a.png"}));
    dir_.write("a.png", fixtures::solid_png(4, 4, kRedC));
    // Music that does not decode: the film plays silently.
    fixtures::Bytes broken = film;
    broken.replace(broken.find("RIFF"), 4, "RIFX");
    dir_.write("broken.film", broken);

    RunResult r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE a, b, c>"
                             "<LOAD_MOVIE a, \"a.film\"><LOAD_MOVIE b, \"b.film\"><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(media::movies().film_music);
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE a, b, c>"
                   "<LOAD_MOVIE a, \"a.film\"><LOAD_MOVIE b, \"b.film\"><DELETE_MOVIE b><EXIT>");
    EXPECT_TRUE(media::movies().film_music);  // b had none to give back
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE a, b, c>"
                   "<LOAD_MOVIE a, \"a.film\"><DELETE_MOVIE a><LOAD_MOVIE c, \"c.film\">"
                   "<PLAY_MOVIE c, 0><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(media::movies().film_music);
    let_play(300);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE a><LOAD_MOVIE a, \"broken.film\">"
                   "<PLAY_MOVIE a, 0><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_FALSE(media::movies().film_music);
    restart("played.raw");
    r = run_script("<SET_DISPLAY 64, 64, \"WINDOW\"><MOVIE a><LOAD_MOVIE a, \"a.film\">"
                   "<PLAY_MOVIE a, 0><DELAY 0.2><PAUSE_MOVIE a><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    size_t paused_at = written();
    let_play(300);
    media::testing::Output o = finish();
    ASSERT_GT(o.frames(), 0u);
    EXPECT_GT(o.peak(), 6000);
    EXPECT_NEAR(o.frequency(), 440.0, 5.0);
    // After the pause only silence was written.
    size_t from = paused_at / 4 + 44100 / 5;  // past the buffers already mixed
    for (size_t i = from; i < o.frames(); ++i) ASSERT_TRUE(o.silent(i)) << i;
}

}  // namespace
}  // namespace zor::test
