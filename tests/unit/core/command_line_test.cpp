// The development runner's options before the script name, and what they force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "core/command_line.h"
#include "core/errors.h"
#include "core/state.h"
#include "render/pacing.h"
#include "zor_version.h"

using namespace zor::core;

namespace {

// Runs the command line as the runner (no script named: no folder change); the status
// when the options end the process, else -1.
int take(std::vector<std::string> words, bool runner = true) {
    // Starts from fresh state, because take runs many times in one process and its callers read
    // state().run afterwards: an option forced by one case must not show up in the next.
    reset();
    // Word 0 is the program path, so options begin at index 1, as in a real argv.
    words.insert(words.begin(), "runzor");
    std::vector<char*> argv;
    // The loop variable is a reference so that the pointers lead into words itself, which must not
    // change until take_command_line has returned. No null pointer closes the array; the count
    // passed below is its bound.
    for (std::string& w : words) argv.push_back(&w[0]);
    try {
        take_command_line(static_cast<int>(argv.size()), argv.data(), runner);
    } catch (const Quit& q) {
        // Options that end the process arrive as a Quit exception, which lets one test process see
        // the status of many runs. The -1 of a normal return stays distinct from the statuses
        // tested, 0 and 1.
        return q.status;
    }
    return -1;
}

TEST(CommandLine, RunnerOptionsSetWhatTheyForce) {
    struct Case {
        std::vector<std::string> words;
        Forced want;
    };
    // A row starts from the default Forced and changes only what its options should touch. The
    // loop below compares the same eight fields for every row, so a row also fails when an option
    // changes another of them.
    auto forced = [](auto change) {
        Forced f;
        change(f);
        return f;
    };
    // Rows with two opposite options check that the later one wins: --enable-frame-skip then
    // -dfskip leaves 0, and so does --fullscreen then --window.
    const Case cases[] = {
        {{}, Forced{}},
        {{"-dfps"}, forced([](Forced& f) { f.fps_off = true; })},
        {{"--disable-fps"}, forced([](Forced& f) { f.fps_off = true; })},
        {{"-fps", "25"}, forced([](Forced& f) { f.fps = 25; })},
        {{"-efskip"}, forced([](Forced& f) { f.frame_skip = 1; })},
        {{"--enable-frame-skip", "-dfskip"}, forced([](Forced& f) { f.frame_skip = 0; })},
        {{"-ds", "--disable-network"}, forced([](Forced& f) {
             f.no_sound = true;
             f.no_network = true;
         })},
        {{"--disable-sound", "-dn"}, forced([](Forced& f) {
             f.no_sound = true;
             f.no_network = true;
         })},
        {{"-fs"}, forced([](Forced& f) { f.fullscreen = 1; })},
        {{"--fullscreen", "--window"}, forced([](Forced& f) { f.fullscreen = 0; })},
        {{"-w", "320", "--height", "200"}, forced([](Forced& f) {
             f.width = 320;
             f.height = 200;
         })},
        {{"--width", "640", "-h", "480", "-win"}, forced([](Forced& f) {
             f.width = 640;
             f.height = 480;
             f.fullscreen = 0;
         })},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& w : c.words) label += w + " ";
        EXPECT_EQ(take(c.words), -1) << label;
        const Forced& f = state().run.forced;
        EXPECT_EQ(f.fps_off, c.want.fps_off) << label;
        EXPECT_EQ(f.fps, c.want.fps) << label;
        EXPECT_EQ(f.frame_skip, c.want.frame_skip) << label;
        EXPECT_EQ(f.no_sound, c.want.no_sound) << label;
        EXPECT_EQ(f.no_network, c.want.no_network) << label;
        EXPECT_EQ(f.fullscreen, c.want.fullscreen) << label;
        EXPECT_EQ(f.width, c.want.width) << label;
        EXPECT_EQ(f.height, c.want.height) << label;
        // Options are the runner's: the script sees only the program path.
        ASSERT_EQ(state().run.args.size(), 1u) << label;
    }
}

TEST(CommandLine, VersionHelpAndBadOptionsEndTheRun) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(take({"--version"}), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("runzor ", 0), 0u) << out;
    EXPECT_EQ(out, std::string("runzor ") + ZOR_VERSION + "\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(take({"-?"}), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("-dfps, --disable-fps"), std::string::npos) << out;

    // The ways to be wrong: an unknown option, a value left out, a word that is no number, zero, a
    // negative size, and digits followed by a letter, which a reader stopping at the first
    // non-digit would take as 12.
    const std::vector<std::string> bad[] = {
        {"-x"}, {"-fps"}, {"-fps", "fast"}, {"-w", "0"}, {"-h", "-3"}, {"--width", "12x"},
    };
    for (const auto& words : bad) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(take(words), 1) << words[0];
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("runzor: ", 0), 0u) << err;
    }
}

TEST(CommandLine, PackedProgramsHandEveryArgumentToTheScript) {
    // With runner false, -v and --help must not end the run, so take returns -1 and the words go
    // to the script in order behind the program path.
    EXPECT_EQ(take({"-v", "-fps", "10", "--help"}, false), -1);
    const std::vector<std::string> want = {"runzor", "-v", "-fps", "10", "--help"};
    EXPECT_EQ(state().run.args, want);
    EXPECT_EQ(state().run.forced.fps, 0);
}

TEST(CommandLine, ForcedPacingWinsOverTheScript) {
    using zor::render::Pacing;
    reset();
    state().run.forced.fps = 25;
    state().run.forced.frame_skip = 0;
    Pacing p;
    zor::render::reset_pacing(p, 0);
    EXPECT_EQ(p.target_rate, 25);
    // The script asks for 60 and skipping is on; applying the forced values must bring back 25 and
    // turn skipping off, since frame_skip is forced to 0.
    zor::render::set_target_rate(p, 60);
    p.skipping = true;
    zor::render::apply_forced_pacing(p);
    EXPECT_EQ(p.target_rate, 25);
    EXPECT_FALSE(p.skipping);
    // Drops the forced 25 first, so that the second half sees fps_off alone.
    state().run.forced = Forced{};
    state().run.forced.fps_off = true;
    zor::render::reset_pacing(p, 0);
    zor::render::set_target_rate(p, 60);
    zor::render::apply_forced_pacing(p);
    EXPECT_EQ(p.target_rate, 0);
    EXPECT_EQ(p.period, 0);
    // The forced values sit in shared state, so they are cleared before another test in this
    // process runs.
    reset();
}

}  // namespace
