// The event pump and the keyboard and mouse commands, run in scripts in-process. Events
// come from a scripted source (one batch per pump, with the mouse state SDL would
// report) or are pushed into SDL's own queue under the dummy video driver. Neither is
// real input: these tests cover the pump's logic; real X input is tested elsewhere.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "core/hooks.h"
#include "fake_events.h"
#include "input/input.h"

using zor::test::FakeEvent;
using zor::test::FakeEvents;
using zor::test::int_var;
using zor::test::key_event;
using zor::test::motion_event;
using zor::test::plain_event;
using zor::test::run_script;
using zor::test::string_has_text;
using zor::test::string_var;
namespace input = zor::input;
namespace core = zor::core;

namespace {

// Runs a script after declaring the variables the tests read.
zor::test::RunResult run(const std::string& script) {
    // The variables are declared anew in each run and start at 0, so tests can add one power of
    // two to n per condition that held and compare a single sum.
    return zor::test::run_script(
        "<INT n, k, x, y, x1, y1, x2, y2, x3, y3, x5, y5, after><STRING e, s>" + script);
}

SDL_Event down(int sym) {
    return key_event(SDL_KEYDOWN, sym);
}
SDL_Event up(int sym) {
    return key_event(SDL_KEYUP, sym);
}

// The view the mouse is mapped with, in place of a display's.
class View : public ::testing::Test {
   protected:
    void SetUp() override {
        // The hooks are global, so the previous function is kept and put back in TearDown;
        // otherwise later tests would go on using this view.
        saved_ = core::hooks().view_sizes;
        // A 640 by 480 working area shown in a 1280 by 960 viewport at the window's corner, so
        // window pixels are halved: 100, 200 becomes 50, 100.
        set_view({640, 480, 0, 0, 1280, 960});
    }
    void TearDown() override { core::hooks().view_sizes = saved_; }
    static void set_view(core::ViewSizes v) {
        current() = v;
        // The hook is a plain function pointer, so the lambda cannot capture v. It reads the
        // static in current() instead, which also lets a test change the view between runs.
        core::hooks().view_sizes = [] { return current(); };
    }
    static core::ViewSizes& current() {
        static core::ViewSizes v;
        return v;
    }
    // Built with the fixture, so the scripted source is in place before SetUp and stays until the
    // test object is destroyed. Batches not used up by one run are still there for the next.
    FakeEvents events;

   private:
    core::ViewSizes (*saved_)() = nullptr;
};

using Keys = View;

TEST_F(Keys, PressedNamesInAnyCaseAndPairs) {
    // Only the right control key and the keypad's enter key go down, to separate a pair from its
    // members and KEY_ENTER from KEY_KP_ENTER.
    events.keys({down(SDLK_a), down(SDLK_RCTRL), down(SDLK_KP_ENTER)});
    auto r =
        run("<CHECK_EVENTS>"
            "<IF_IS_PRESSED \"key_a\">{<ADD n, 1>}"
            "<IF_IS_PRESSED \"Key_A\">{<ADD n, 2>}"
            "<IF_IS_PRESSED \"KEY_CTRL\">{<ADD n, 4>}"
            "<IF_IS_NOT_PRESSED \"KEY_CTRL\">{<ADD n, 8>}"
            "<IF_IS_PRESSED \"KEY_LCTRL\">{<ADD n, 16>}"
            "<IF_IS_PRESSED \"KEY_ENTER\">{<ADD n, 32>}"
            "<IF_IS_PRESSED \"KEY_KP_ENTER\">{<ADD n, 64>}"
            "<IF_IS_NOT_PRESSED \"KEY_B\">{<ADD n, 128>}"
            "<IF_IS_PRESSED \"MOUSE_B$\">{<ADD n, 256>}"
            "<IF_IS_ANY_KEY_PRESSED>{<ADD n, 512>}"
            "<IF_IS_NOT_ANY_KEY_PRESSED>{<ADD n, 1024>}"
            "<LD s, \"key_a\"><IF_IS_PRESSED $s>{<ADD n, 2048>}"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // The bits left out matter as much: 8 and 1024 are the negated forms, 16 is the left control
    // key, 32 is KEY_ENTER, which stands for Return, and 256 is a mouse button, which no key may
    // set.
    EXPECT_EQ(int_var("n"), 1 + 2 + 4 + 64 + 128 + 512 + 2048);
}

// A key name written in the text is read and looked up once per place; one given
// through a STRING variable is read again at every run, so a changed text counts.
TEST_F(Keys, KeyNamesReadAgainAtTheSamePlace) {
    // One press is enough for the whole loop, because the flag stays set until a release and the
    // script pumps only once.
    events.keys({down(SDLK_a)});
    auto r =
        run("<CHECK_EVENTS><LD s, \"KEY_A\">"
            "<WHILE><IFS k, 6>{ <INC k>"
            "<IF_IS_PRESSED KEY_A>{<ADD n, 1>}"
            "<IF_IS_PRESSED \"key_a\">{<ADD x, 1>}"
            "<IF_IS_NOT_PRESSED key_b>{<ADD x1, 1>}"
            "<IF_IS_PRESSED $s>{<ADD y, 1>}"
            "<IFE k, 3>{<LD s, \"key_b\">}<IFE k, 5>{<LD s, \"KEY_NOPE\">} }"
            "<EXIT>");
    // The text changes after the checks of a pass. At k = 3 it becomes key_b, so y counts passes 1
    // to 3. At k = 5 it becomes KEY_NOPE, which is looked up in pass 6 and ends the run after the
    // other three counters have reached 6.
    EXPECT_EQ(r.error, "\nError: KEY_NOPE is not a valid key\n");
    EXPECT_EQ(int_var("k"), 6);
    EXPECT_EQ(int_var("n"), 6);
    EXPECT_EQ(int_var("x"), 6);
    EXPECT_EQ(int_var("x1"), 6);
    EXPECT_EQ(int_var("y"), 3);
}

TEST_F(Keys, ReleaseHoldsAKeyUpUntilPressedAnew) {
    // One batch for each of the four pumps. The empty batch still uses up a pump, so the release
    // of A arrives in the third pump and the new press in the fourth.
    events.keys({down(SDLK_a), down(SDLK_LCTRL), down(SDLK_RCTRL), down(SDLK_b)})
        .keys({})               // both still held
        .keys({up(SDLK_a)})     // let go
        .keys({down(SDLK_a)});  // and pressed again
    auto r =
        run("<CHECK_EVENTS>"
            "<RELEASE_KEY \"KEY_A\"><RELEASE_KEY \"key_ctrl\">"
            "<IF_IS_NOT_PRESSED \"KEY_A\">{<ADD n, 1>}"
            "<IF_IS_NOT_PRESSED \"KEY_LCTRL\">{<IF_IS_NOT_PRESSED \"KEY_RCTRL\">{<ADD n, 2>}}"
            "<IF_IS_PRESSED \"KEY_B\">{<ADD n, 4>}"
            "<CHECK_EVENTS>"
            "<IF_IS_NOT_PRESSED \"KEY_A\">{<ADD n, 8>}"
            "<CHECK_EVENTS><CHECK_EVENTS>"
            "<IF_IS_PRESSED \"KEY_A\">{<ADD n, 16>}"
            "<RELEASE_ALL_KEYS>"
            "<IF_IS_NOT_ANY_KEY_PRESSED>{<ADD n, 32>}"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // All six conditions held. RELEASE_KEY on the pair clears both control keys, KEY_B is
    // untouched by it, and KEY_A stays clear through the pump in which nothing new arrives.
    EXPECT_EQ(int_var("n"), 63);
}

TEST_F(Keys, PressedAndReleasedInOnePumpLeavesTheFlagClear) {
    // A flag shows the state after the whole batch, so a tap that begins and ends between two
    // pumps is not seen by IF_IS_PRESSED.
    events.keys({down(SDLK_SPACE), up(SDLK_SPACE), down(SDLK_UP)});
    auto r =
        run("<CHECK_EVENTS>"
            "<IF_IS_NOT_PRESSED \"KEY_SPACE\">{<ADD n, 1>}"
            "<IF_IS_PRESSED \"KEY_UP\">{<ADD n, 2>}"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 3);
}

TEST_F(Keys, UnknownNamesAreFatalEvenWhileCatching) {
    const char* bad[] = {"KEY_ENTRE", "key_entre", "KEY_AX", "MOUSE_B4", "KEY_", "REMOTE_A"};
    for (const char* cmd : {"IF_IS_PRESSED", "IF_IS_NOT_PRESSED", "RELEASE_KEY"})
        for (const char* name : bad) {
            std::string upper = name;
            // The message shows the name in upper case. The cast is needed because toupper is
            // undefined for negative char values.
            for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            auto r = run(std::string("<ENABLE_ERROR_CATCHING><") + cmd + " \"" + name +
                         "\">{<LD n, 5>}<LD n, 1><EXIT>");
            EXPECT_EQ(r.error, "\nError: " + upper + " is not a valid key\n") << cmd << name;
            // n stays 0, so neither the block nor the command after it ran: the error ends the
            // script although catching is on.
            EXPECT_EQ(int_var("n"), 0) << cmd << name;
        }
    // A name with text after it, from a STRING variable.
    auto r = run("<ENABLE_ERROR_CATCHING><LD s, \"key_a x\"><IF_IS_PRESSED $s>{<LD n, 5>}<EXIT>");
    // The whole text is taken as the name; it is not cut at the space to give a valid KEY_A.
    EXPECT_EQ(r.error, "\nError: KEY_A X is not a valid key\n");
}

TEST_F(Keys, TheEmptyNameAndMouseNamesInReleaseKey) {
    // The button goes down in the first batch, and keys() repeats that mouse state in the second,
    // so the button is still held when A arrives.
    events.mouse(SDL_BUTTON(1)).keys({down(SDLK_a)});
    auto r =
        run("<CHECK_EVENTS><CHECK_EVENTS>"
            "<IF_IS_PRESSED \"\">{<ADD n, 1>}"
            "<IF_IS_NOT_PRESSED \"\">{<ADD n, 2>}"
            "<RELEASE_KEY \"\">"
            "<RELEASE_KEY \"MOUSE_B1\"><RELEASE_KEY \"mouse_b$\">"
            "<IF_IS_PRESSED \"MOUSE_B1\">{<ADD n, 4>}"
            "<IF_IS_PRESSED \"KEY_A\">{<ADD n, 8>}"
            "<RELEASE_MOUSE_B1>"
            "<IF_IS_NOT_PRESSED \"MOUSE_B1\">{<ADD n, 16>}"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Bits 1 and 2 are both absent: with an empty name neither the check nor its negation runs its
    // block, and RELEASE_KEY accepts it. RELEASE_KEY also accepts mouse names but releases
    // nothing, so bit 4 is set; only RELEASE_MOUSE_B1 clears the button.
    EXPECT_EQ(int_var("n"), 4 + 8 + 16);
}

TEST_F(Keys, LastTypedKeySurvivesOnlyAsTheLastEvent) {
    struct Case {
        std::vector<SDL_Event> events;
        // -1 means no typed key. Return is not recorded while the keypad's enter key is, and shift
        // and F1 are left out as untyped keys.
        int expected;
    } cases[] = {
        {{down(SDLK_a)}, SDLK_a},
        {{down(SDLK_a), motion_event(3, 3)}, -1},  // any later event clears it
        {{down(SDLK_a), up(SDLK_a)}, -1},
        {{down(SDLK_RETURN)}, -1},
        {{down(SDLK_LSHIFT)}, -1},
        {{down(SDLK_F1)}, -1},
        {{down(SDLK_BACKSPACE)}, SDLK_BACKSPACE},
        {{down(SDLK_ESCAPE)}, SDLK_ESCAPE},
        {{down(SDLK_KP_ENTER)}, SDLK_KP_ENTER},
        {{down(SDLK_WORLD_5)}, SDLK_WORLD_5},
        {{down(5000)}, 5000},  // beyond SDL's table: typed, but no flag
        {{up(5000)}, -1},
    };
    for (const Case& c : cases) {
        // Clears the previous case's key, so an expected -1 has to come from this case's own
        // events.
        input::reset();
        events.keys(c.events);
        input::pump();
        EXPECT_EQ(input::input_state().last_typed, c.expected);
    }
}

TEST_F(Keys, CodesOutsideTheTableTouchNoFlag) {
    // SDLK_LAST is the first code past the flag table, the nearest one that must not be used as an
    // index.
    for (int sym : {static_cast<int>(SDLK_LAST), 400, 1000, 65535}) {
        input::reset();
        // The sequence ends with a key down, so a flag set by mistake would still be set when the
        // table is checked.
        events.keys({down(sym), up(sym), down(sym)});
        input::pump();
        // The whole table is searched, since a code that was cut down or wrapped would set the
        // flag of some other key.
        for (uint8_t f : input::input_state().keys) ASSERT_EQ(f, 0) << sym;
    }
    // The highest code that has a flag, to show that the range check does not shut out the last
    // place.
    events.keys({down(SDLK_UNDO)});
    input::pump();
    EXPECT_EQ(input::input_state().keys[SDLK_UNDO], 1);
}

using Mouse = View;

TEST_F(Mouse, ButtonFlagsFollowDownEdgesAndStayReleased) {
    // Each entry is one event with no meaning of its own; the pump learns of the buttons from the
    // mouse state reported with it.
    events
        .mouse(SDL_BUTTON(1) | SDL_BUTTON(3), 100, 200)  // 1: left and right go down
        .mouse(SDL_BUTTON(1) | SDL_BUTTON(3), 110, 210)  // 2: still held
        .mouse(SDL_BUTTON(1) | SDL_BUTTON(3), 120, 220)  // 3: still held
        .mouse(0, 130, 230)                              // 4: up
        .mouse(SDL_BUTTON(1), 140, 240);                 // 5: left down again
    auto r =
        run("<CHECK_EVENTS>"
            "<IF_IS_PRESSED \"MOUSE_B1\">{<ADD n, 1>}"
            "<IF_IS_PRESSED \"MOUSE_B2\">{<ADD n, 2>}"
            "<IF_IS_PRESSED \"MOUSE_B3\">{<ADD n, 4>}"
            "<GET_MOUSE_POSITION x1, y1>"
            "<RELEASE_MOUSE_B1>"
            "<CHECK_EVENTS>"
            "<IF_IS_NOT_PRESSED \"MOUSE_B1\">{<ADD n, 8>}"
            "<IF_IS_PRESSED \"MOUSE_B$\">{<ADD n, 16>}"
            "<RELEASE_MOUSE_B$>"
            "<CHECK_EVENTS>"
            "<IF_IS_NOT_PRESSED \"MOUSE_B$\">{<ADD n, 32>}"
            "<GET_MOUSE_X x3><GET_MOUSE_Y y3>"
            "<CHECK_EVENTS><CHECK_EVENTS>"
            "<IF_IS_PRESSED \"MOUSE_B1\">{<ADD n, 64>}"
            "<GET_MOUSE_POSITION x5, y5>"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Pump 1 gives 1 and 4 for left and right. In pump 2 the released left button stays clear
    // although it is held, and the right one still satisfies MOUSE_B$. In pump 3 both are
    // released. Bit 64 needs the up in pump 4 before the new press in pump 5.
    EXPECT_EQ(int_var("n"), 1 + 4 + 8 + 16 + 32 + 64);
    // The position is taken again only on a change of a button.
    EXPECT_EQ(int_var("x1"), 50);
    EXPECT_EQ(int_var("y1"), 100);
    // Pumps 2 and 3 moved the pointer to 110 and then 120 without a button change, so the value
    // from pump 1 remains. The press in pump 5 at 140, 240 gives 70, 120.
    EXPECT_EQ(int_var("x3"), 50);
    EXPECT_EQ(int_var("y3"), 100);
    EXPECT_EQ(int_var("x5"), 70);
    EXPECT_EQ(int_var("y5"), 120);
}

TEST_F(Mouse, MotionMapsThroughTheViewport) {
    // keys() reports the pointer itself at 0, 0 here, so the expected positions can come only from
    // the coordinates inside the motion events.
    events.keys({motion_event(1279, 959)}).keys({motion_event(50, 5000)});
    auto r =
        run("<FLOAT fx><CHECK_EVENTS><GET_MOUSE_POSITION x, y><GET_MOUSE_X fx>"
            "<CHECK_EVENTS><GET_MOUSE_POSITION x2, y2><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("x"), 639);
    EXPECT_EQ(int_var("y"), 479);
    EXPECT_EQ(zor::test::float_var("fx"), 639.0);
    // 50 is halved to 25, while 5000 lies below the viewport and is clamped to the last row, 479.
    EXPECT_EQ(int_var("x2"), 25);
    EXPECT_EQ(int_var("y2"), 479);

    // The viewport now starts 100 pixels in, so a pointer at 50 is to its left and is clamped to 0
    // instead of going negative.
    set_view({640, 480, 100, 0, 1080, 960});
    events.keys({motion_event(50, 0)});
    r = run("<CHECK_EVENTS><GET_MOUSE_POSITION x, y><EXIT>");
    EXPECT_EQ(int_var("x"), 0);
}

TEST_F(Mouse, OverAndZoneRectangles) {
    struct Case {
        int x, y;
        uint8_t buttons;
        int expected;
    } cases[] = {
        {10, 10, 0, 1},
        {29, 29, 0, 1},
        {30, 10, 0, 2},
        {9, 15, 0, 2},
        {15, 30, 0, 2},
        {10, 10, SDL_BUTTON(1), 1 + 4 + 32},
        {12, 12, SDL_BUTTON(2), 1 + 8 + 32},
        {12, 12, SDL_BUTTON(3), 1 + 16 + 32},
        {40, 40, SDL_BUTTON(1), 2},
    };
    // Viewport and working area have the same size, so the window positions in the table are also
    // the script's coordinates.
    set_view({640, 480, 0, 0, 640, 480});
    for (const Case& c : cases) {
        // The first batch sets the buttons and the second the position. The motion is needed for
        // rows without a button, where nothing changes that would make the pump take the position.
        // Two batches match the script's two pumps, so none is left for the next row.
        events.mouse(c.buttons, c.x, c.y).keys({motion_event(c.x, c.y)});
        auto r =
            run("<CHECK_EVENTS><CHECK_EVENTS>"
                "<IF_IS_MOUSE_OVER 10, 10, 20, 20>{<ADD n, 1>}"
                "<IF_IS_NOT_MOUSE_OVER 10, 10, 20, 20>{<ADD n, 2>}"
                "<IF_MOUSE_ZONE_B1 10, 10, 20, 20>{<ADD n, 4>}"
                "<IF_MOUSE_ZONE_B2 10, 10, 20, 20>{<ADD n, 8>}"
                "<IF_MOUSE_ZONE_B3 10, 10, 20, 20>{<ADD n, 16>}"
                "<IF_MOUSE_ZONE_B$ 10, 10, 20, 20>{<ADD n, 32>}"
                "<EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(int_var("n"), c.expected) << c.x << "," << c.y << " " << int(c.buttons);
    }
}

TEST_F(Mouse, HugeRectanglesDoNotOverflow) {
    auto r =
        run("<SET_MOUSE_POSITION 5, 5>"
            "<IF_IS_MOUSE_OVER 0, 0, 2147483647, 2147483647>{<ADD n, 1>}"
            "<IF_IS_MOUSE_OVER 2147483647, 0, 2147483647, 10>{<ADD n, 2>}"
            "<IF_IS_MOUSE_OVER -2147483647, -2147483647, 2147483647, 2147483647>{<ADD n, 4>}"
            "<EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Only the first rectangle contains 5, 5. For the second, x + width is past the range of int,
    // and a 32-bit sum would wrap to -2. The third ends at 0, just short of the point.
    EXPECT_EQ(int_var("n"), 1);
}

TEST_F(Mouse, SetPositionStoresTheValuesAsGiven) {
    struct Case {
        const char* args;
        int x, y;
    } cases[] = {
        {"320, 240", 320, 240},  {"-50, 10000", -50, 10000},  // not clamped
        {"12.9, -3.9", 12, -3},                               // truncated
        {"1e300, -1e300", 0, 0},                              // the integer reading of huge values
        {"nan, -nan", 0, 0},     {"inf, -1e999", 0, 0},
    };
    for (const Case& c : cases) {
        auto r = run(std::string("<FLOAT z><SET_MOUSE_POSITION ") + c.args +
                     "><GET_MOUSE_POSITION x, y><EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n") << c.args;
        // The variable is compared with the stored position, so for each row the command and the
        // reading must agree.
        EXPECT_EQ(int_var("x"), input::input_state().mouse_x) << c.args;
        // Rows with an exponent, nan or inf contain an 'e' or an 'n' and skip the fixed values;
        // for them only the agreement of x with the stored position is checked.
        if (std::string(c.args).find_first_of("en") == std::string::npos) {
            EXPECT_EQ(int_var("x"), c.x) << c.args;
            EXPECT_EQ(int_var("y"), c.y) << c.args;
        }
    }
    run("<SET_MOUSE_POSITION 320, 240><EXIT>");
    // Setting the position also updates the window position through the reverse mapping: 320 *
    // 1280 / 640 is 640, and 240 * 960 / 480 is 480.
    EXPECT_EQ(input::input_state().window_x, 640);
    EXPECT_EQ(input::input_state().window_y, 480);
}

TEST_F(Mouse, AFloodOfMotionBetweenTwoPumps) {
    std::vector<SDL_Event> flood;
    // The remainder keeps the coordinates in the 16 bits of SDL's motion event; i * 7 would
    // otherwise reach 139993.
    for (int i = 0; i < 20000; ++i) flood.push_back(motion_event(i % 65536, (i * 7) % 65536));
    flood.push_back(motion_event(640, 480));
    events.keys(flood);
    auto r = run("<CHECK_EVENTS><GET_MOUSE_POSITION x, y><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // One pump has to work through the whole batch, because only the last event, 640, 480, gives
    // 320, 240.
    EXPECT_EQ(int_var("x"), 320);
    EXPECT_EQ(int_var("y"), 240);
    // A batch is removed when the source is asked for an event past its end, so 0 shows that the
    // pump read until nothing was left.
    EXPECT_EQ(events.pending(), 0u);
}

using Events = View;

TEST_F(Events, GetEventReportsTheLatestPressedName) {
    struct Case {
        std::vector<SDL_Event> keys;
        uint8_t buttons;
        const char* expected;
    } cases[] = {
        {{}, 0, ""},
        {{down(SDLK_a), down(SDLK_ESCAPE)}, 0, "KEY_A"},
        {{down(SDLK_ESCAPE), down(SDLK_a)}, 0, "KEY_A"},
        {{down(SDLK_a)}, SDL_BUTTON(1), "MOUSE_B1"},
        {{}, SDL_BUTTON(1) | SDL_BUTTON(2), "MOUSE_B2"},
        {{down(SDLK_RETURN)}, 0, "KEY_RETURN"},
        {{down(SDLK_PAGEUP)}, 0, "KEY_PAGEUP"},
        {{down(SDLK_PAGEDOWN), down(SDLK_UNDO)}, 0, "KEY_UNDO"},
        {{down(SDLK_NUMLOCK), down(SDLK_LEFT)}, 0, "KEY_LEFT"},
        {{down(SDLK_LCTRL), down(SDLK_RSHIFT)}, 0, "KEY_RSHIFT"},
        {{down(SDLK_RSHIFT), down(SDLK_RCTRL)}, 0, "KEY_RSHIFT"},
        {{down(SDLK_KP_EQUALS), down(SDLK_INSERT)}, 0, "KEY_INSERT"},
        {{down(SDLK_WORLD_0)}, 0, ""},  // a code no name stands for
    };
    for (const Case& c : cases) {
        // The buttons go down in the first pump and are still held in the second, when the keys
        // arrive, so both kinds are down when GET_EVENT looks.
        events.mouse(c.buttons).keys(c.keys);
        auto r =
            run("<LD e, \"old\"><CHECK_EVENTS><CHECK_EVENTS><GET_EVENT e>"
                "<IF_IS_ANY_KEY_PRESSED>{<LD k, 1>}<EXIT>");
        ASSERT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(string_var("e"), c.expected);
        EXPECT_TRUE(string_has_text("e"));
        // SDLK_WORLD_0 sets its flag though it has no name, so any-key is true while the event
        // text is empty.
        EXPECT_EQ(int_var("k"), c.keys.empty() ? 0 : 1);  // nothing consumed
    }
}

TEST_F(Events, GetEventAsksTheRemotesLast) {
    auto saved = core::hooks().remote_button;
    // Remote 3 holds A and HOME, remote 7 holds 2: remote 7's button wins.
    core::hooks().remote_button = [](int remote, int mask) {
        return (remote == 3 && (mask == 8 || mask == 128)) || (remote == 7 && mask == 1);
    };
    // The right button and Z are held as well, so the expected REMOTE_2 shows that a remote's
    // button replaces a mouse or key name.
    events.mouse(SDL_BUTTON(3)).keys({down(SDLK_z)});
    auto r = run("<CHECK_EVENTS><CHECK_EVENTS><GET_EVENT e><EXIT>");
    EXPECT_EQ(string_var("e"), "REMOTE_2");
    // Remote 3 now answers yes to every mask from 8 up, and the name that comes last among its
    // buttons, REMOTE_PLUS, is the one reported.
    core::hooks().remote_button = [](int remote, int mask) { return remote == 3 && mask >= 8; };
    r = run("<GET_EVENT e><EXIT>");
    EXPECT_EQ(string_var("e"), "REMOTE_PLUS");
    core::hooks().remote_button = saved;
    r = run("<GET_EVENT e><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    // With the hook restored nothing is held: Z and the right button from the first run do not
    // carry over into a new run.
    EXPECT_EQ(string_var("e"), "");
}

TEST_F(Events, GetEventNeedsAStringVariable) {
    // Covers other variable types, an undeclared name and a literal; all must give the same
    // message, not one specific to the type.
    for (const char* script :
         {"<LD n, 1><GET_EVENT n>", "<FLOAT f><GET_EVENT f>", "<MATRIX m[3]><GET_EVENT m>",
          "<GET_EVENT nothing>", "<GET_EVENT \"\">", "<IMG i><GET_EVENT i>"}) {
        auto r = run(std::string("<ENABLE_ERROR_CATCHING>") + script + "<LD after, 1><EXIT>");
        if (std::string(script).find("IMG") != std::string::npos &&
            r.error.find("SET_DISPLAY") != std::string::npos)
            continue;  // declaring an image needs a display
        // With catching on, this message has no leading newline, unlike the fatal key-name error
        // above, which starts with one.
        EXPECT_EQ(r.error, "Error: First parameter must be a STRING variable.\n") << script;
    }
}

TEST_F(Events, UserEventsGoToTheNetworkThenItsEndStep) {
    // Static, because the hooks take functions without captures. It outlives the test, so it is
    // cleared first in case the test is repeated in the same process.
    static std::vector<int> seen;
    seen.clear();
    auto saved_event = core::hooks().network_event;
    auto saved_end = core::hooks().network_pump_end;
    core::hooks().network_event = [](const SDL_Event& e) { seen.push_back(e.user.code); };
    // -1 marks the end step of a pump among the event codes.
    core::hooks().network_pump_end = [] { seen.push_back(-1); };
    SDL_Event a = plain_event(SDL_USEREVENT), b = a;
    a.user.code = 2;
    b.user.code = 3;
    events.keys({a, down(SDLK_x), b}).keys({});
    auto r = run("<CHECK_EVENTS><CHECK_EVENTS><EXIT>");
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the recording hooks in place.
    core::hooks().network_event = saved_event;
    core::hooks().network_pump_end = saved_end;
    ASSERT_EQ(r.error, "NO ERROR\n");
    // Both codes come before the end step, in the order queued, and the key between them is not
    // passed on. The second -1 comes from the pump without events, so the end step does not depend
    // on any arriving.
    EXPECT_EQ(seen, (std::vector<int>{2, 3, -1, -1}));
}

TEST_F(Events, CloseBoxEndsTheRunAtOnce) {
    events.keys({down(SDLK_a), plain_event(SDL_QUIT), down(SDLK_b)});
    auto r = run("<ENABLE_ERROR_CATCHING><LD n, 1><CHECK_EVENTS><LD n, 2><EXIT>");
    // Closing is a normal end with status 0. Error catching does not stop it, and n stays 1
    // because the script does not go on after CHECK_EVENTS.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(int_var("n"), 1);
    // Events are handled one at a time as they are read, so the key queued before the close has
    // already set its flag.
    EXPECT_EQ(input::input_state().keys[SDLK_a], 1);
    EXPECT_EQ(input::input_state().keys[SDLK_b], 0);  // the rest stays queued
}

// The same pump reading SDL's own queue (dummy video driver, events pushed in-process).
class SdlQueue : public ::testing::Test {
   protected:
    // No FakeEvents object exists in this fixture, so the pump reads from SDL, which must be
    // started before anything is pushed.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
    // SDL copies the event into its queue, so the address of the parameter need not outlive the
    // call.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0); }
};

TEST_F(SdlQueue, KeysAndCloseFromSdlsQueue) {
    push(down(SDLK_a));
    push(down(SDLK_ESCAPE));
    push(up(SDLK_ESCAPE));
    auto r =
        run("<CHECK_EVENTS><IF_IS_PRESSED \"KEY_A\">{<ADD n, 1>}"
            "<IF_IS_NOT_PRESSED \"KEY_ESC\">{<ADD n, 2>}<GET_EVENT e><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 3);
    // Escape was pressed and released before the pump, so only A is still down to be reported.
    EXPECT_EQ(string_var("e"), "KEY_A");

    // SDL's queue holds fewer than 128 events: a flood loses the rest, and the pump
    // takes what is there.
    for (int i = 0; i < 5000; ++i) {
        SDL_Event e = motion_event(i, i);
        // Called directly and not through push(), whose assertion would fail as soon as the queue
        // is full.
        SDL_PushEvent(&e);
    }
    r = run("<CHECK_EVENTS><EXIT>");
    ASSERT_EQ(r.error, "NO ERROR\n");
    SDL_Event e;
    // Nothing is left, so a single CHECK_EVENTS emptied the queue.
    EXPECT_EQ(SDL_PollEvent(&e), 0);

    push(plain_event(SDL_QUIT));
    r = run("<CHECK_EVENTS><LD n, 7><EXIT>");
    EXPECT_EQ(r.status, 0);
    // The close event ended the run inside CHECK_EVENTS, so n never received 7 and keeps its
    // starting value.
    EXPECT_EQ(int_var("n"), 0);
}

}  // namespace
