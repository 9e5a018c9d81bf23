// Real input: a script's window on a private X server receives pointer motion, keys and
// clicks sent with XTest (xdotool); the window manager's close request ends the run.
// Without a window manager the keyboard focus follows the pointer, so the pointer is
// moved into the window before any key is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "common/harness.h"
#include "common/window.h"
#include "command_output.h"
#include "input/input.h"
#include "x_close_request.h"

namespace zor::test {
namespace {

// The window titled `title`, waited for up to ten seconds; 0 if it never appears.
unsigned long find_window(const std::string& title) {
    std::string id =
        output_of("timeout 10 xdotool search --sync --name '^" + title + "$' 2>/dev/null");
    return std::strtoul(id.c_str(), nullptr, 10);
}

// "KEY=value" lines of xdotool's --shell output.
std::map<std::string, int> shell_values(const std::string& text) {
    std::map<std::string, int> v;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(p, e - p);
        size_t eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        p = e + 1;
    }
    return v;
}

class XInput : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    }
};

TEST_F(XInput, KeysButtonsAndPointerReachTheScript) {
    // What the sender saw: the pointer's place after the script's warp, and the window's.
    std::map<std::string, int> after_warp, window;
    unsigned long id = 0;
    std::thread sender([&] {
        id = find_window("zorinput");
        if (!id) return;
        std::string win = std::to_string(id);
        window = shell_values(output_of("xdotool getwindowgeometry --shell " + win));
        after_warp = shell_values(output_of("xdotool getmouselocation --shell"));
        // Each change waits long enough for a frame to see it; a key pressed and let go
        // between two pumps would leave its flag clear.
        output_of("xdotool mousemove --window " + win +
                  " 100 60 sleep 0.3 keydown a sleep 0.3 mousedown 1 sleep 0.3 mouseup 1"
                  " sleep 0.2 keyup a sleep 0.2 keydown KP_Enter sleep 0.3 keyup KP_Enter"
                  " sleep 0.2 mousemove --window " +
                  win +
                  " 319 239 sleep 0.3"
                  " keydown Escape sleep 0.3 keyup Escape");
    });
    RunResult r = run_script(R"(
        <INT a_frames, b_frames, a_seen, b_seen, kp, ret, mx, my, ex, ey, esc>
        <STRING ev_a, ev_b>
        <FLOAT t>
        <SET_WORKING_RESOLUTION 160, 120>
        <SET_DISPLAY 320, 240, "WINDOW">
        <SET_MOUSE_POSITION 20, 10>
        <SET_WINDOW_TITLE "zorinput"><RESET_WORKING_TIME>
        <LABEL frame>
          <CLEAR><RENDER>
          <IF_IS_PRESSED "key_a">{
            <INC a_frames><LD a_seen, 1><GET_EVENT ev_a><RELEASE_KEY "KEY_A">
          }
          <IF_IS_PRESSED "MOUSE_B1">{
            <INC b_frames><LD b_seen, 1><GET_MOUSE_POSITION mx, my><GET_EVENT ev_b>
            <RELEASE_MOUSE_B1>
          }
          <IF_IS_PRESSED "KEY_KP_ENTER">{<LD kp, 1>}
          <IF_IS_PRESSED "KEY_RETURN">{<LD ret, 1>}
          <IF_IS_PRESSED "KEY_ESC">{<LD esc, 1><GET_MOUSE_POSITION ex, ey>}
          <GET_WORKING_TIME t>
          <IFE esc, 0>{<IFS t, 20>{<JP frame>}}
        <EXIT>)");
    sender.join();
    ASSERT_EQ(r.error, "NO ERROR\n");
    ASSERT_NE(id, 0u) << "the window never appeared; ran " << float_var("t") << " s";
    // SET_MOUSE_POSITION warped the pointer to working (20, 10): window (40, 20).
    EXPECT_EQ(after_warp["X"], window["X"] + 40);
    EXPECT_EQ(after_warp["Y"], window["Y"] + 20);
    EXPECT_EQ(int_var("esc"), 1) << "Escape never arrived";
    // Held for several frames, but released by the script on the first.
    EXPECT_EQ(int_var("a_frames"), 1);
    EXPECT_EQ(int_var("b_frames"), 1);
    EXPECT_EQ(string_var("ev_a"), "KEY_A");
    EXPECT_EQ(string_var("ev_b"), "MOUSE_B1");
    // Window (100, 60) in a 320 x 240 window of working resolution 160 x 120.
    EXPECT_EQ(int_var("mx"), 50);
    EXPECT_EQ(int_var("my"), 30);
    EXPECT_EQ(int_var("ex"), 159);
    EXPECT_EQ(int_var("ey"), 119);
    EXPECT_EQ(int_var("kp"), 1);
    EXPECT_EQ(int_var("ret"), 0);  // the keypad's Enter is not Return
}

TEST_F(XInput, TheMouseCameraTurnsByThePointersOffsetAndRecentresIt) {
    std::map<std::string, int> window, after;
    unsigned long id = 0;
    std::thread sender([&] {
        id = find_window("zorcamera");
        if (!id) return;
        std::string win = std::to_string(id);
        window = shell_values(output_of("xdotool getwindowgeometry --shell " + win));
        // 20 pixels left of the centre and 10 above it. A frame reads where the pointer is
        // and then warps it back to the centre: a move that lands between the two is undone
        // unseen (on a loaded machine it can), so the move is made again until the script
        // shows the turn in its title. A frame takes milliseconds: a second apart, one move
        // is never counted twice.
        for (int tries = 0; tries < 10; ++tries) {
            output_of("xdotool mousemove --window " + win + " 140 110 sleep 1");
            if (!output_of("xdotool search --name '^zorturned$' 2>/dev/null").empty()) break;
        }
        after = shell_values(output_of("xdotool getmouselocation --shell"));
    });
    RunResult r = run_script(R"(
        <FLOAT yaw, pitch, t, turned>
        <SET_DISPLAY 320, 240, "WINDOW">
        <SET_MOUSE_CAMERA_ROTATION_SPEED 100>
        <SET_MOUSE_CAMERA_ROTATION_INERTIA 0>
        <ENABLE_MOUSE_CAMERA>
        <SET_WINDOW_TITLE "zorcamera"><RESET_WORKING_TIME>
        <LABEL frame>
          <CLEAR><ACTIVATE_CAMERA><RENDER>
          <GET_CAMERA_ANGLE_Y yaw><GET_CAMERA_ANGLE_X pitch>
          <GET_WORKING_TIME t>
          <IFE turned, 0>{<IFNE yaw, 0>{<LD turned, t><SET_WINDOW_TITLE "zorturned">}}
          <IFE turned, 0>{<IFS t, 20>{<JP frame>}}
          <IFS t, turned + 1.5>{<JP frame>}
        <EXIT>)");
    sender.join();
    ASSERT_EQ(r.error, "NO ERROR\n");
    ASSERT_NE(id, 0u) << "the window never appeared";
    EXPECT_DOUBLE_EQ(float_var("yaw"), 20.0);
    EXPECT_DOUBLE_EQ(float_var("pitch"), 10.0);
    // Put back in the middle of the window after the turn.
    EXPECT_EQ(after["X"], window["X"] + 160);
    EXPECT_EQ(after["Y"], window["Y"] + 120);
}

TEST_F(XInput, ClosingTheWindowEndsTheRun) {
    unsigned long id = 0;
    bool sent = false;
    std::thread closer([&] {
        id = find_window("zorclose");
        if (id) sent = send_close_request(id);
    });
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_script(R"(
        <INT frames, after>
        <FLOAT t>
        <SET_DISPLAY 64, 64, "WINDOW">
        <SET_WINDOW_TITLE "zorclose"><RESET_WORKING_TIME>
        <LABEL frame>
          <CHECK_EVENTS><INC frames><DELAY 0.01>
          <GET_WORKING_TIME t>
          <IFS t, 20>{<JP frame>}
        <LD after, 1>
        <EXIT>)");
    closer.join();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(sent) << "no close request could be sent";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("after"), 0);
    EXPECT_GT(int_var("frames"), 0);
    EXPECT_LT(took, 15.0);
}

}  // namespace
}  // namespace zor::test
