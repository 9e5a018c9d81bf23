// What scripts make the real mixer play, heard in the disk driver's output: a tone at its
// frequency and level, repeat counts, restarts, stops and volumes.
#include "media/audio_test_support.h"

namespace zor::media::testing {
namespace {

using test::run_script;

constexpr int kRate = 44100;

class PlaybackTest : public DiskAudioTest {
   protected:
    // tone.wav: 1000 Hz, peak 8000, `seconds` long.
    void write_tone(double seconds, const std::string& name = "tone.wav") {
        write_file(dir_.file(name), wav_bytes(sine(1000, 8000, seconds), 2, kRate));
    }
    void run_ok(const std::string& script) {
        auto r = run_script(script);
        ASSERT_EQ(r.error, "NO ERROR\n") << script;
    }
};

TEST_F(PlaybackTest, ToneComesOutAtItsFrequencyLevelAndLength) {
    write_tone(0.25);
    run_ok("<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>");
    ASSERT_TRUE(wait_quiet());
    Output o = finish();
    EXPECT_NEAR(o.frequency(), 1000.0, 2.0);
    EXPECT_EQ(o.peak(), 8000);  // full volume passes the samples unchanged
    EXPECT_NEAR(static_cast<double>(o.sound_span()), 0.25 * kRate, 50);
    EXPECT_EQ(o.longest_gap(), 1u);  // only the sine's own zero samples
    for (size_t f = o.first_sound(); f < o.end_sound(); ++f) ASSERT_EQ(o.left(f), o.right(f));
}

// Plays of a 0.1 s tone, told by the length of the sound that came out and the absence
// of gaps in it.
struct Counted {
    const char* what;
    const char* script;  // %d: the count
    int times;
};

class RepeatTest : public PlaybackTest, public ::testing::WithParamInterface<Counted> {};

TEST_P(RepeatTest, PlaysTheGivenNumberOfTimes) {
    const Counted& c = GetParam();
    write_tone(0.1);
    char script[256];
    snprintf(script, sizeof script, c.script, c.times);
    run_ok(script);
    ASSERT_TRUE(wait_quiet());
    Output o = finish();
    EXPECT_NEAR(static_cast<double>(o.sound_span()), c.times * 0.1 * kRate, 60)
        << c.what << " x" << c.times;
    EXPECT_LT(o.longest_gap(), 60u) << "the plays follow each other without a pause";
}

INSTANTIATE_TEST_SUITE_P(
    SoundAndMusic, RepeatTest,
    ::testing::Values(
        Counted{"sound", "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, %d><EXIT>", 1},
        Counted{"sound", "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, %d><EXIT>", 2},
        Counted{"sound", "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, %d><EXIT>", 3},
        Counted{"music", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, %d><EXIT>", 1},
        Counted{"music", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, %d><EXIT>", 2},
        Counted{"music", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, %d><EXIT>", 3},
        Counted{"music", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, %d><EXIT>", 4}));

// 0 plays without end: the sound is still going long after one play would have ended,
// until the script's stop; nothing sounds after the stop.
struct Endless {
    const char* what;
    const char* start;
    const char* stop;
};

class EndlessTest : public PlaybackTest, public ::testing::WithParamInterface<Endless> {};

TEST_P(EndlessTest, ZeroRepeatsUntilStoppedThenSilence) {
    const Endless& e = GetParam();
    write_tone(0.05);
    run_ok(e.start);
    let_play(400);  // several plays' worth of output
    EXPECT_TRUE(Mix_Playing(-1) > 0 || Mix_PlayingMusic());
    run_ok(e.stop);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    size_t at_stop = written() / 4;
    let_play(300);
    Output o = finish();
    EXPECT_GT(o.sound_span(), static_cast<size_t>(3 * 0.05 * kRate)) << e.what;
    // Past the buffer that was being mixed when the stop came, only silence.
    for (size_t f = at_stop + 4096; f < o.frames(); ++f) ASSERT_TRUE(o.silent(f)) << f;
    EXPECT_GT(o.frames(), at_stop + 4096 + 4096) << "the mixer went on writing silence";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, EndlessTest,
    ::testing::Values(
        Endless{"STOP_SOUND", "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 0><EXIT>",
                "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 0><STOP_SOUND s><EXIT>"},
        Endless{"DELETE_SOUND", "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 0><EXIT>",
                "<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 0><DELETE_SOUND s><EXIT>"},
        Endless{"STOP_MUSIC", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 0><EXIT>",
                "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 0><STOP_MUSIC><EXIT>"},
        Endless{"DELETE_MUSIC", "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 0><EXIT>",
                "<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 0><DELETE_MUSIC m><EXIT>"}));

TEST_F(PlaybackTest, StopAfterTwoPlaysCancelsTheSecond) {
    // Two plays of music are one play and one started when it ends; a stop in between
    // leaves nothing to start.
    write_tone(0.3);
    run_ok("<MUSIC m><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 2><STOP_MUSIC><EXIT>");
    let_play(900);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    Output o = finish();
    EXPECT_LT(o.sound_span(), static_cast<size_t>(0.3 * kRate));
}

TEST_F(PlaybackTest, PlayingAgainRestartsInsteadOfMixingACopy) {
    write_tone(0.3);
    // Two plays in a row: the second halts the first, so the level never doubles and the
    // sound is heard once (from the second start).
    run_ok("<SOUND s><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><PLAY_SOUND s, 1><EXIT>");
    ASSERT_TRUE(wait_quiet());
    Output o = finish();
    EXPECT_EQ(o.peak(), 8000);
    EXPECT_NEAR(static_cast<double>(o.sound_span()), 0.3 * kRate, 4096 + 60);
}

struct Volume {
    const char* script;
    int peak;  // of a tone whose own peak is 8000
};

class VolumeTest : public PlaybackTest, public ::testing::WithParamInterface<Volume> {};

TEST_P(VolumeTest, LevelFollowsThePercentage) {
    write_tone(0.1);
    run_ok(GetParam().script);
    ASSERT_TRUE(wait_quiet());
    Output o = finish();
    EXPECT_NEAR(o.peak(), GetParam().peak, 2) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeTest,
    ::testing::Values(
        // 50% is 64 of 128: half the level; 0 is silence; 75% is 96.
        Volume{"<SOUND s><SET_SOUND_VOLUME 50><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               4000},
        Volume{"<SOUND s><SET_SOUND_VOLUME 75><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               6000},
        Volume{"<SOUND s><SET_SOUND_VOLUME 0><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               0},
        // Out of range: above 100 the mixer keeps to full level; below 0 it changes nothing.
        Volume{"<SOUND s><SET_SOUND_VOLUME 500><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               8000},
        Volume{"<SOUND s><SET_SOUND_VOLUME 50><SET_SOUND_VOLUME -20>"
               "<LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               4000},
        Volume{
            "<SOUND s><SET_SOUND_VOLUME 1e300><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
            8000},
        Volume{
            "<SOUND s><SET_SOUND_VOLUME -1e300><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
            8000},
        // NaN counts as 0.
        Volume{"<SOUND s><SET_SOUND_VOLUME nan><LOAD_SOUND s, \"tone.wav\"><PLAY_SOUND s, 1><EXIT>",
               0},
        Volume{"<MUSIC m><SET_MUSIC_VOLUME 50><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 1><EXIT>",
               4000},
        Volume{"<MUSIC m><SET_MUSIC_VOLUME 0><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 1><EXIT>",
               0},
        // The sound volume leaves the music alone.
        Volume{"<MUSIC m><SET_SOUND_VOLUME 0><LOAD_MUSIC m, \"tone.wav\"><PLAY_MUSIC m, 1><EXIT>",
               8000}));

TEST_F(PlaybackTest, VolumePercentagesBecomeMixerVolumes) {
    for (auto [percent, expected] : {std::pair{50, 64}, {33, 42}, {100, 128}, {75, 96}, {1, 1}}) {
        run_ok("<SET_SOUND_VOLUME " + std::to_string(percent) + "><SET_MUSIC_VOLUME " +
               std::to_string(percent) + "><EXIT>");
        for (int c = 0; c < 8; ++c) EXPECT_EQ(Mix_Volume(c, -1), expected) << percent;
        EXPECT_EQ(Mix_VolumeMusic(-1), expected) << percent;
    }
}

TEST_F(PlaybackTest, AllChannelsBusyPlaysNothingAndStopDoesNothing) {
    std::string script = "<SOUND a, b, c, d, e, f, g, h, x>";
    for (char v : std::string("abcdefgh")) {
        write_tone(0.5, std::string(1, v) + ".wav");
        script += std::string("<LOAD_SOUND ") + v + ", \"" + v + ".wav\"><PLAY_SOUND " + v + ", 0>";
    }
    write_file(dir_.file("x.wav"), wav_bytes(sine(3000, 1000, 0.5), 2, kRate));
    run_ok(script + "<LOAD_SOUND x, \"x.wav\"><PLAY_SOUND x, 1><STOP_SOUND x><EXIT>");
    EXPECT_EQ(Mix_Playing(-1), 8);  // the eight endless sounds go on
    EXPECT_EQ(audio().sounds[8].channel, -1);
    for (int c = 0; c < 8; ++c) EXPECT_NE(Mix_GetChunk(c), audio().sounds[8].chunk);
}

}  // namespace
}  // namespace zor::media::testing
