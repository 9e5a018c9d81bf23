// The mouse camera's side: turning from the pointer's offset to the viewport centre,
// inertia, limits and re-centring, with the pointer given by test hooks (the input
// subsystem fills them in a real run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "common/window.h"
#include "draw_support.h"
#include "render/camera.h"
#include "render/hooks.h"

namespace zor::test {
namespace {

struct Pointer {
    int x = 0, y = 0;  // window pixels
    std::vector<std::pair<int, int>> moves;  // working-resolution positions asked for
    int hides = 0, shows = 0;
};
Pointer g_pointer;

class MouseCamera : public ::testing::Test {
protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "Xvfb could not be started";
        install_drawing_commands();
        g_pointer = Pointer{};
        render::Hooks& h = render::hooks();
        saved_ = h;
        h.window_mouse_position = [](int* x, int* y) {
            *x = g_pointer.x;
            *y = g_pointer.y;
        };
        h.set_mouse_position = [](int x, int y) { g_pointer.moves.push_back({x, y}); };
        h.hide_mouse = [] { ++g_pointer.hides; };
        h.show_mouse = [] { ++g_pointer.shows; };
    }
    void TearDown() override { render::hooks() = saved_; }
    render::Hooks saved_;
};

TEST_F(MouseCamera, OffsetTurnsTheCameraWithInertiaAndRecentres) {
    // Window 200 x 100, working area 100 x 50; the pointer 10 px left of and 4 px above
    // the viewport centre (100, 50): yaw rate 10 * 0.008, pitch rate 4 * 0.008.
    g_pointer.x = 90;
    g_pointer.y = 46;
    RunResult r = run_script(R"(
        <SET_DISPLAY 200, 100, "WINDOW"><SET_WORKING_RESOLUTION 100, 50>
        <ENABLE_MOUSE_CAMERA>
        <CLEAR><ACTIVATE_CAMERA><RENDER><EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    const render::Camera& c = render::camera();
    EXPECT_NEAR(c.yaw, 0.08, 1e-12);
    EXPECT_NEAR(c.pitch, 0.032, 1e-12);
    EXPECT_NEAR(c.yaw_rate, 0.072, 1e-12);
    EXPECT_EQ(g_pointer.moves, (std::vector<std::pair<int, int>>{{50, 25}, {50, 25}}));
    EXPECT_EQ(g_pointer.hides, 2);

    // Two more activations with the pointer centred: the turn goes on, 0.9 of the last.
    g_pointer = Pointer{};
    g_pointer.x = 90;
    g_pointer.y = 50;
    run_script(R"(
        <SET_DISPLAY 200, 100, "WINDOW">
        <SET_MOUSE_CAMERA_ROTATION_SPEED 1><SET_MOUSE_CAMERA_ROTATION_INERTIA 0.5>
        <ENABLE_MOUSE_CAMERA>
        <CLEAR><ACTIVATE_CAMERA>
        <SET_GLOBAL_VIEWPORT 0, 0, 180, 100>
        <CLEAR><ACTIVATE_CAMERA><CLEAR><ACTIVATE_CAMERA><RENDER><EXIT>)");
    // Speed 0.01 per pixel: first 10 px -> 0.1; then the centre is (90, 50): no offset,
    // rates 0.05 then 0.025.
    EXPECT_NEAR(render::camera().yaw, 0.1 + 0.05 + 0.025, 1e-12);
    // The viewport change moved the pointer to the working-area centre as well.
    EXPECT_EQ(g_pointer.moves.size(), 5u);
}

TEST_F(MouseCamera, LimitsAndSwitchingOff) {
    g_pointer.x = 0;
    g_pointer.y = 0;
    run_script(R"(
        <SET_DISPLAY 200, 100, "WINDOW"><SET_CAMERA_LIMIT_LR 0.5, -0.5>
        <ENABLE_MOUSE_CAMERA><ENABLE_MOUSE_CAMERA>
        <CLEAR><ACTIVATE_CAMERA><ACTIVATE_CAMERA>
        <DISABLE_MOUSE_CAMERA><ACTIVATE_CAMERA><EXIT>)");
    const render::Camera& c = render::camera();
    EXPECT_EQ(c.yaw, 0.5);
    EXPECT_NEAR(c.pitch, 2 * 50 * 0.008 + 0.9 * 50 * 0.008, 1e-12);
    EXPECT_EQ(g_pointer.shows, 1);
    // Enabled twice: re-centred once by the switch, then once per activation.
    EXPECT_EQ(g_pointer.moves.size(), 3u);
}

}  // namespace
}  // namespace zor::test
