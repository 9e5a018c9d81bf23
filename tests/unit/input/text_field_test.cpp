// INPUT_TEXT: the text field takes one typed key per call, up to its maximum, with
// backspace and shift, and draws the text with its cursor. Keys come from the pump's
// scripted source, and for real from XTest (xdotool) into a window on a private X server.
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "input/command_output.h"
#include "input/fake_events.h"

namespace zor::test {
namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font library is up from start-up in a real run; each harness run's quit sequence
// shuts it down.
RunResult run_with_fonts(const std::string& text) {
    if (!TTF_WasInit()) TTF_Init();
    return run_script(text);
}

std::string with_font(const std::string& body) {
    return std::string(
               "<SET_DISPLAY 160, 60, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>"
               "<FONT f><LOAD_FONT f, \"") +
           kSans + "\">\n" + body + "\n<EXIT>";
}

int differing_pixels(const std::vector<Rgb>& a) {
    int n = 0;
    for (int y = 0; y < frame_height(); ++y)
        for (int x = 0; x < frame_width(); ++x) {
            Rgb p = a[static_cast<size_t>(y * frame_width() + x)], q = frame_pixel(x, y);
            if (std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1) ++n;
        }
    return n;
}

class TextField : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
    }
};

TEST_F(TextField, TakesOneKeyPerCallUpToTheMaximumWithBackspace) {
    FakeEvents events;
    events
        .keys({key_event(SDL_KEYDOWN, 'c')})                             // abc
        .keys({key_event(SDL_KEYUP, 'c'), key_event(SDL_KEYDOWN, 'd')})  // full: abc
        .keys({key_event(SDL_KEYUP, 'd'), key_event(SDL_KEYDOWN, 8)})    // ab
        .keys({key_event(SDL_KEYUP, 8), key_event(SDL_KEYDOWN, 'x')})    // abx
        .keys({})                                                        // still abx
        .keys({key_event(SDL_KEYUP, 'x'), key_event(SDL_KEYDOWN, 'y'),
               key_event(SDL_KEYUP, 'y')})                               // let go: abx
        .keys({key_event(SDL_KEYDOWN, 304), key_event(SDL_KEYDOWN, 8)})  // shift, back: ab
        .keys({key_event(SDL_KEYUP, 8), key_event(SDL_KEYDOWN, 'q')});   // shifted: abQ
    RunResult r = run_with_fonts(with_font(R"(
        <STRING s, seen><INT i>
        <LD s, "ab">
        <LABEL frame>
          <CLEAR><INPUT_TEXT s, f, 10, 10, 20, 3><RENDER>
          <STRCAT seen, "|"><STRCAT seen, $s><INC i>
          <IFS i, 8>{<JP frame>})"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("seen"), "|abc|abc|ab|abx|abx|abx|ab|abQ");
    // The field shows the text with the cursor after it.
    std::vector<Rgb> field = frame_copy();
    r = run_with_fonts(with_font("<CLEAR><DRAW_TEXT f, 10, 10, 20, \"abQ_\"><RENDER>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(differing_pixels(field), 0);
}

TEST_F(TextField, AnEmptyVariableStartsEmptyAndIsCheckedFromTheSecondCall) {
    FakeEvents events;
    events.keys({key_event(SDL_KEYDOWN, 'z')});
    RunResult r = run_with_fonts(with_font(R"(
        <STRING e><INT after>
        <CLEAR><INPUT_TEXT e, f, 0, 0, 10, 300><RENDER>
        <INPUT_TEXT e, f, 0, 0, 10, 300>
        <LD after, 1>)"));
    EXPECT_EQ(r.error, "Error: The maximum number of letters in <INPUT_TEXT> command is 254\n");
    EXPECT_EQ(string_var("e"), "z");
    EXPECT_EQ(int_var("after"), 0);
    // A maximum of 0 or below takes nothing; the empty field shows only its cursor.
    FakeEvents more;
    more.keys({key_event(SDL_KEYDOWN, 'z')});
    r = run_with_fonts(with_font(R"(
        <STRING e><INT n>
        <CLEAR><INPUT_TEXT e, f, 0, 0, 10, 0><RENDER><GET_STRING_LENGTH n, $e>)"));
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_TRUE(string_has_text("e"));
}

TEST_F(TextField, RealTypedKeysFillTheField) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    unsigned long id = 0;
    std::thread sender([&] {
        std::string found =
            output_of("timeout 10 xdotool search --sync --name '^zortyping$' 2>/dev/null");
        id = std::strtoul(found.c_str(), nullptr, 10);
        if (!id) return;
        std::string win = std::to_string(id);
        // Focus follows the pointer without a window manager. Each key is held across
        // a few frames, as a person's would be.
        std::string keys = "mousemove --window " + win + " 50 30 sleep 0.3";
        for (const char* k : {"h", "i", "x", "BackSpace", "shift+o", "exclam"})
            keys += std::string(" keydown ") + k + " sleep 0.25 keyup " + k + " sleep 0.25";
        keys += " keydown Escape sleep 0.3 keyup Escape";
        output_of("xdotool " + keys);
    });
    RunResult r = run_with_fonts(with_font(R"(
        <STRING name><FLOAT t><INT esc>
        <SET_WINDOW_TITLE "zortyping"><RESET_WORKING_TIME>
        <LABEL frame>
          <CLEAR><INPUT_TEXT name, f, 5, 20, 24, 10><RENDER>
          <IF_IS_PRESSED "KEY_ESC">{<LD esc, 1>}
          <GET_WORKING_TIME t>
          <IFE esc, 0>{<IFS t, 20>{<JP frame>}})"));
    sender.join();
    ASSERT_EQ(r.error, "NO ERROR\n");
    ASSERT_NE(id, 0u) << "the window never appeared";
    EXPECT_EQ(int_var("esc"), 1) << "Escape never arrived";
    EXPECT_EQ(string_var("name"), "hiO!");
    // What is on screen is the field with its cursor.
    std::vector<Rgb> field = frame_copy();
    r = run_with_fonts(with_font("<CLEAR><DRAW_TEXT f, 5, 20, 24, \"hiO!_\"><RENDER>"));
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(differing_pixels(field), 0);
}

}  // namespace
}  // namespace zor::test
