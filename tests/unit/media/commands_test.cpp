// The sound and music commands' messages and their silent mode: without an audio
// device every command is accepted and nothing is heard; the errors that do not need
// the device come out the same either way.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "core/errors.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "media/audio.h"
#include "media/audio_test_support.h"

namespace zor::media::testing {
namespace {

using test::run_script;

struct ErrorCase {
    const char* script;
    const char* error;
};

class SilentModeError : public ::testing::TestWithParam<ErrorCase> {};

// Fatal errors end the run even while error catching is on: the LD after them never runs.
TEST_P(SilentModeError, EndsTheRunWithItsMessage) {
    ASSERT_FALSE(device().on);
    std::string script = std::string("<ENABLE_ERROR_CATCHING><INT after>") + GetParam().script +
                         "<LD after, 1><EXIT>";
    auto r = run_script(script);
    EXPECT_EQ(r.error, GetParam().error) << GetParam().script;
    EXPECT_EQ(test::int_var("after"), 0) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SilentModeError,
    ::testing::Values(
        ErrorCase{"<SOUND s><PLAY_SOUND t, 1>", "\nError: SND variable t is not defined\n"},
        ErrorCase{"<LOAD_SOUND t, \"a.wav\">", "\nError: SND variable t is not defined\n"},
        ErrorCase{"<DELETE_SOUND t>", "\nError: SND variable t is not defined\n"},
        ErrorCase{"<STOP_SOUND t>", "\nError: SND variable t is not defined\n"},
        ErrorCase{"<MUSIC m><PLAY_MUSIC t, 1>", "\nError: MUSIC variable t is not defined\n"},
        ErrorCase{"<LOAD_MUSIC t, \"a.ogg\">", "\nError: MUSIC variable t is not defined\n"},
        ErrorCase{"<DELETE_MUSIC t>", "\nError: MUSIC variable t is not defined\n"},
        // A MUSIC variable is no SOUND variable.
        ErrorCase{"<MUSIC s><PLAY_SOUND s, 1>", "\nError: SND variable s is not defined\n"},
        ErrorCase{"<SOUND s><PLAY_SOUND s, 1>", "Error: SOUND variable s is empty\n"},
        ErrorCase{"<SOUND s><STOP_SOUND s>", "Error: SOUND variable s is empty\n"},
        ErrorCase{"<MUSIC m><PLAY_MUSIC m, 1>", "Error: MUSIC variable m is empty\n"},
        // Deleted is empty again.
        ErrorCase{"<SOUND s><LOAD_SOUND s, \"a.wav\"><DELETE_SOUND s><PLAY_SOUND s, 1>",
                  "Error: SOUND variable s is empty\n"},
        ErrorCase{"<MUSIC m><LOAD_MUSIC m, \"a.ogg\"><DELETE_MUSIC m><PLAY_MUSIC m, 1>",
                  "Error: MUSIC variable m is empty\n"},
        ErrorCase{"<SOUND s><PLAY_SOUND s>",
                  "Error: Too few parameters for command 'PLAY_SOUND'. \nDefault=2\n"},
        ErrorCase{"<STOP_MUSIC 1>", "Error: 'STOP_MUSIC' command does not accept parameters\n"}));

TEST(SilentMode, EveryCommandIsAcceptedAndNothingPlays) {
    ASSERT_FALSE(device().on);
    // Missing files load without a word and the variables count as loaded.
    auto r = run_script(
        "<SOUND s><MUSIC m><LOAD_SOUND s, \"missing.wav\"><LOAD_MUSIC m, \"missing.ogg\">"
        "<PLAY_SOUND s, 3><STOP_SOUND s><PLAY_MUSIC m, 0><STOP_MUSIC>"
        "<SET_SOUND_VOLUME 50><SET_MUSIC_VOLUME 50><SET_AUDIO_FREQUENCY 22050>"
        "<LOAD_SOUND s, \"missing.wav\"><LOAD_MUSIC m, \"missing.ogg\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(audio().sounds.at(0).loaded);
    EXPECT_EQ(audio().sounds.at(0).chunk, nullptr);
    EXPECT_TRUE(audio().musics.at(0).loaded);
    EXPECT_EQ(audio().musics.at(0).music, nullptr);
    EXPECT_EQ(core::var(core::kSound, 0).rstate, 1);
    r = run_script(
        "<SOUND s><LOAD_SOUND s, \"missing.wav\"><DELETE_SOUND s><DELETE_SOUND s><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_FALSE(audio().sounds.at(0).loaded);
    EXPECT_EQ(core::var(core::kSound, 0).rstate, 0);
}

TEST(SilentMode, ProcedureParametersShareTheCallersSlot) {
    // A SOUND parameter designates the slot of the variable passed; loading through it
    // fills the caller's variable, and the return does not release it.
    auto r = run_script(
        "<JP m><PROC FILL, SOUND p><LOAD_SOUND p, \"x.wav\"><END_PROC>"
        "<LABEL m><SOUND s><FILL s><PLAY_SOUND s, 1><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(audio().sounds.at(0).loaded);
    // A local SOUND variable's sound goes with the call that declared it.
    r = run_script(
        "<JP m><PROC LOCAL><SOUND q><LOAD_SOUND q, \"x.wav\"><END_PROC>"
        "<LABEL m><LOCAL><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_FALSE(audio().sounds.at(0).loaded);
}

TEST(Declarations, TheLimitIs16383OfEachKind) {
    for (const char* kind : {"SOUND", "MUSIC"}) {
        std::string names;
        for (int i = 0; i < 16383; ++i) names += (i ? ", v" : "v") + std::to_string(i);
        auto r = run_script(std::string("<") + kind + " " + names + "><EXIT>");
        EXPECT_EQ(r.error, "NO ERROR\n") << kind;
        r = run_script(std::string("<") + kind + " " + names + ", one_more><EXIT>");
        EXPECT_EQ(r.error, std::string("Error: Too many ") + kind + " variables (NUMBER_OF_" +
                               kind + "_VARIABLES=16384)\n");
    }
}

TEST(Declarations, NamesAreCheckedPerKind) {
    EXPECT_EQ(run_script("<SOUND a><SOUND a><EXIT>").error,
              "\nError: Variable a already exists as SOUND\n");
    EXPECT_EQ(run_script("<MUSIC a><MUSIC a><EXIT>").error,
              "\nError: Variable a already exists as MUSIC\n");
    EXPECT_EQ(run_script("<SOUND a><MUSIC a><INT a><EXIT>").error, "NO ERROR\n");
    EXPECT_EQ(run_script("<SOUND 1a><EXIT>").error,
              "\nError: Variable name must begin with a letter\n");
}

// Sounds and music loaded while there was no device, then played once a device is open:
// the slots count as loaded but hold nothing to play or free.
class LoadedWithoutDevice : public DiskAudioTest {
   protected:
    void SetUp() override {
        // The loads run before the device opens.
        auto r = run_script(
            "<SOUND s><MUSIC m><LOAD_SOUND s, \"a.wav\"><LOAD_MUSIC m, \"a.ogg\"><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        DiskAudioTest::SetUp();
    }
    // Runs text on the current stores, without the start-up reset a new run does.
    static std::string continue_with(const std::string& text) {
        core::state().run.error = "NO ERROR\n";
        core::state().rd.src = text;
        core::state().rd.pos = 0;
        try {
            core::prepare_run();
            core::main_loop();
        } catch (const core::Quit&) {
        }
        return core::state().run.error;
    }
};

TEST_F(LoadedWithoutDevice, PlayingAndFreeingReportNothingLoaded) {
    const char* decl = "<ENABLE_ERROR_CATCHING><SOUND s><MUSIC m>";
    EXPECT_EQ(continue_with(std::string(decl) + "<PLAY_SOUND s, 1><EXIT>"),
              "Error: Sound variable not defined.\n");
    EXPECT_EQ(continue_with(std::string(decl) + "<PLAY_MUSIC m, 1><EXIT>"),
              "Error: Music variable not defined.\n");
    EXPECT_EQ(continue_with(std::string(decl) + "<DELETE_SOUND s><EXIT>"),
              "Error: The sound to free is not loaded.\n");
    EXPECT_FALSE(audio().sounds.at(0).loaded);
}

}  // namespace
}  // namespace zor::media::testing
