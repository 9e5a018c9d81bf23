// The remote commands run in-process against simulated remotes reached through the
// Linux device layer (ZOR_HID_ROOT and sequenced-packet sockets), byte for byte.
#include <gtest/gtest.h>

#include "input/remotes.h"
#include "remote_support.h"

namespace zor::test {
namespace {

const char kVars[] =
    "<INT n, w, c, p1, p2, p3, p4, x, y, ix><FLOAT ax, ay, az, o1, o2, o3><STRING s, e>\n";

TEST(RemoteCommands, WithoutARemoteEverythingAnswersNoRemote) {
    HidRoot root;
    // A keyboard and an entry whose device node is missing: neither is a remote.
    sim::write_hid_entry(root.path(), "hidraw0", 0x046D, 0xC52B, "keyboard");
    sim::write_hid_entry(root.path(), "hidraw1", 0x057E, 0x0306);
    RunResult r = run_script(std::string(kVars) +
                             "<LD n, 7><LD s, \"x\"><ENABLE_REMOTES><GET_REMOTES_NUMBER n>"
                             "<GET_REMOTE_NAME s, 0>"
                             "<IF_IS_REMOTE_CONNECTED 0>{ <LD c, 1> }"
                             "<IF_IS_PRESSED_REMOTE REMOTE_A, 0>{ <LD p1, 1> }"
                             "<IF_IS_NOT_PRESSED_REMOTE REMOTE_A, 0>{ <LD p2, 1> }"
                             "<LD ax, 5><GET_REMOTE_ACCELERATION ax, ay, az, 0>"
                             "<LD x, 5><GET_REMOTE_CURSOR_POSITION x, y, 0>"
                             "<ENABLE_REMOTE_LED 0, 0><RELEASE_REMOTE_BUTTON REMOTE_A, 0>"
                             "<GET_EVENT e><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_EQ(string_var("s"), "unknown");
    EXPECT_EQ(int_var("c"), 0);
    EXPECT_EQ(int_var("p1"), 0);
    EXPECT_EQ(int_var("p2"), 1);
    EXPECT_EQ(float_var("ax"), 0.0);
    EXPECT_EQ(int_var("x"), 0);
    EXPECT_EQ(string_var("e"), "");
}

TEST(RemoteCommands, DiscoverySetsUpEachRemoteAndTheEndOfTheScriptTurnsItOff) {
    HidRoot root;
    sim::SimulatedRemote& a = root.add("hidraw3");
    sim::RemoteOptions plus;
    plus.product = 0x0330;
    sim::SimulatedRemote& b = root.add("hidraw12", plus);
    // The enable goes on once one remote has answered; the wait lets the other's first
    // report arrive too, however busy the machine.
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES>" +
                             wait_until("<IF_IS_REMOTE_CONNECTED 1>") +
                             "<GET_REMOTES_NUMBER n>"
                             "<GET_REMOTE_NAME s, 0><GET_REMOTE_NAME e, 1>"
                             "<IF_IS_REMOTE_CONNECTED 1>{ <LD c, 1> }"
                             "<IF_IS_REMOTE_CONNECTED 2>{ <LD c, 2> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 2);
    // hidraw3 comes before hidraw12.
    EXPECT_EQ(string_var("s"), "Nintendo RVL-CNT-01");
    EXPECT_EQ(string_var("e"), "Nintendo RVL-CNT-01-TR");
    EXPECT_EQ(int_var("c"), 1);
    // Each remote: the discovery's reports, the camera set-up when it had answered by the
    // end of the enable (at least one had), then the shut-down's LEDs and rumble off.
    const std::vector<Bytes> setup = setup_reports();
    const Bytes off = padded({0x11, 0x00});
    std::vector<Bytes> discovered(setup.begin(), setup.begin() + 3), full = setup;
    discovered.push_back(off);
    full.push_back(off);
    int set_up = 0;
    for (sim::SimulatedRemote* remote : {&a, &b}) {
        // The shut-down's report reaches the simulator's thread after the run.
        remote->wait_for([&](const std::vector<Bytes>& o) { return !o.empty() && o.back() == off; },
                         3000);
        std::vector<Bytes> out = remote->outputs();
        EXPECT_TRUE(out == discovered || out == full) << out.size() << " outputs";
        set_up += out == full;
    }
    EXPECT_GE(set_up, 1);
}

TEST(RemoteCommands, ButtonsReleaseAndGetEvent) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.set_buttons(0x0008 | 0x1000);  // A and PLUS
    // LED 1 on: A let go, then pressed again. LED 2 on: B pressed.
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x11) return;
        if (b[1] == 0x10) {
            s.set_buttons(0x1000);
            s.report();
            s.set_buttons(0x1008);
            s.report();
        } else if (b[1] == 0x30) {
            s.set_buttons(0x0004);
            s.report();
        }
    });
    RunResult r = run_script(
        std::string(kVars) + "<ENABLE_REMOTES>" + wait_for_button("REMOTE_A") +
        "<GET_EVENT e>"
        "<RELEASE_REMOTE_BUTTON \"remote_a\", 0>"
        "<IF_IS_PRESSED_REMOTE REMOTE_A, 0>{ <LD p1, 1> }"
        "<IF_IS_PRESSED_REMOTE Remote_Plus, 0>{ <LD p2, 1> }"
        // B released while up: the next report clears that.
        "<RELEASE_REMOTE_BUTTON REMOTE_B, 0>"
        "<ENABLE_REMOTE_LED 0, 0>" +
        wait_for_button("REMOTE_A") +
        "<IF_IS_PRESSED_REMOTE REMOTE_A, 0>{ <LD p3, 1> }"
        "<ENABLE_REMOTE_LED 1, 0>" +
        wait_for_button("REMOTE_B") +
        "<IF_IS_PRESSED_REMOTE REMOTE_B, 0>{ <LD p4, 1> }"
        "<IF_IS_NOT_PRESSED_REMOTE REMOTE_A, 0>{ <LD c, 1> }"
        "<GET_EVENT s><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(string_var("e"), "REMOTE_PLUS");  // the latest of A and PLUS in the order
    EXPECT_EQ(int_var("p1"), 0) << "released A reads as up";
    EXPECT_EQ(int_var("p2"), 1) << "PLUS was not released";
    EXPECT_EQ(int_var("p3"), 1) << "A let go and pressed again";
    EXPECT_EQ(int_var("p4"), 1) << "B's release while up had no lasting effect";
    EXPECT_EQ(int_var("c"), 1);
    EXPECT_EQ(string_var("s"), "REMOTE_B");
}

TEST(RemoteCommands, AButtonNameIsCheckedFirstEvenWithoutRemotes) {
    for (const char* cmd : {"IF_IS_PRESSED_REMOTE", "IF_IS_NOT_PRESSED_REMOTE",
                            "RELEASE_REMOTE_BUTTON"}) {
        // The number after a bad name is never read: an undeclared name there is no error.
        RunResult r = run_script(std::string("<") + cmd + " REMOTE_C, nothing><EXIT>");
        EXPECT_EQ(r.error, "Error: invalid remote button\n") << cmd;
    }
    RunResult r = run_script("<INT n><GET_REMOTE_NAME n, 0><EXIT>");
    EXPECT_EQ(r.error, "Error: The first parameter must be a STRING variable.\n");
    r = run_script("<SET_REMOTE_COMMUNICATION_TYPE \"USB\"><EXIT>");
    EXPECT_EQ(r.error, "Error: invalid remote communication type\n");
    r = run_script("<ENABLE_REMOTES 1><EXIT>");
    EXPECT_NE(r.error, "NO ERROR\n");
}

TEST(RemoteCommands, CalibratedAccelerationOrientationAndCursor) {
    HidRoot root;
    sim::RemoteOptions o;
    o.zero_g = {120, 120, 120};
    o.one_g = {140, 140, 140};  // span -20
    sim::SimulatedRemote& remote = root.add("hidraw0", o);
    remote.set_acceleration(110, 130, 140);  // a = 0.5, -0.5, -1
    remote.set_dot(0, 500, 300);
    remote.set_dot(1, 700, 400);
    // A is pressed once the camera's reporting mode is asked for, so the script reads a
    // report of that mode, after the calibration reply.
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x12 || b[2] != 0x33) return;
        s.set_buttons(0x0008);
        s.report();
    });
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES>" +
                             wait_for_button("REMOTE_A") +
                             "<GET_REMOTE_ACCELERATION ax, ay, az, 0>"
                             "<GET_REMOTE_ORIENTATION o1, o2, o3, 0>"
                             "<GET_REMOTE_CURSOR_POSITION x, y, 0>"
                             "<GET_REMOTE_ACCELERATION ix, ix, ix, 0><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_DOUBLE_EQ(float_var("ax"), -0.5);  // -a_x
    EXPECT_DOUBLE_EQ(float_var("ay"), -1.0);  // a_z
    EXPECT_DOUBLE_EQ(float_var("az"), -0.5);  // a_y
    EXPECT_DOUBLE_EQ(float_var("o1"), -45.0);
    EXPECT_DOUBLE_EQ(float_var("o2"), 0.0);
    EXPECT_DOUBLE_EQ(float_var("o3"), 45.0);
    EXPECT_EQ(int_var("x"), 600);
    EXPECT_EQ(int_var("y"), 350);
    EXPECT_EQ(int_var("ix"), 0);  // a_y truncated toward zero into an INT
}

TEST(RemoteCommands, LedsAndRumbleSendOnlyChanges) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    RunResult r = run_script(std::string(kVars) +
                             "<ENABLE_REMOTES>"
                             "<ENABLE_REMOTE_LED 0, 0><ENABLE_REMOTE_LED 0, 0>"
                             "<ENABLE_REMOTE_LED 4, 0><ENABLE_REMOTE_LED -1, 0>"
                             "<DISABLE_REMOTE_LED 2, 0>"
                             "<ENABLE_REMOTE_LED 3.9, 0>"
                             "<ENABLE_REMOTE_RUMBLE 0><ENABLE_REMOTE_RUMBLE 0>"
                             "<ENABLE_REMOTE_LED 1, 0>"
                             "<DISABLE_REMOTE_LED 0, 0>"
                             "<ENABLE_REMOTE_LED 0, 1><ENABLE_REMOTE_RUMBLE 1>"
                             "<DISABLE_REMOTE_RUMBLE 0><DISABLE_REMOTE_RUMBLE 0><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    std::vector<Bytes> expected = {{0x11, 0x10}, {0x11, 0x90}, {0x11, 0x91}, {0x11, 0xB1},
                                   {0x11, 0xA1}, {0x11, 0xA0}, {0x11, 0x00}};
    for (Bytes& b : expected) b = padded(b);
    EXPECT_EQ(after_setup(remote.outputs_after(10 + expected.size())), expected);
}

TEST(RemoteCommands, SmoothingWindowIsClampedAndResetsTheRing) {
    HidRoot root;
    root.add("hidraw0");
    struct Case {
        const char* tags;
        int window;
    };
    const Case cases[] = {
        {"<ENABLE_REMOTE_SMOOTH 0, 0>", 1},   {"<ENABLE_REMOTE_SMOOTH -5, 0>", 1},
        {"<ENABLE_REMOTE_SMOOTH 500, 0>", 100}, {"<ENABLE_REMOTE_SMOOTH 10.7, 0>", 10},
        {"<ENABLE_REMOTE_SMOOTH 10, 0><DISABLE_REMOTE_SMOOTH 0>", 0},
        {"<ENABLE_REMOTE_SMOOTH 10, 5>", 0},  // no remote 5
    };
    for (const Case& c : cases) {
        RunResult r = run_script(std::string("<ENABLE_REMOTES>") + c.tags + "<EXIT>");
        EXPECT_EQ(r.error, "NO ERROR\n");
        EXPECT_EQ(input::remotes().records[0].window, c.window) << c.tags;
    }
}

TEST(RemoteCommands, SmoothingAveragesReportsInTheScriptsView) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.set_acceleration(130, 130, 130);
    // LED 1: ten reports of a_z = -1 (raw 155 with the simulator's calibration 130/155),
    // the last with A pressed.
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x11 || b[1] != 0x10) return;
        s.set_acceleration(130, 130, 155);
        for (int k = 0; k < 4; ++k) s.report();
        s.set_buttons(0x0008);
        s.report();
    });
    RunResult r = run_script(std::string(kVars) +
                             "<ENABLE_REMOTES><ENABLE_REMOTE_SMOOTH 10, 0><ENABLE_REMOTE_LED 0, 0>" +
                             wait_for_button("REMOTE_A") +
                             "<GET_REMOTE_ACCELERATION ax, ay, az, 0><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    // The simulator's default calibration: zero-g z 130, one-g z 154 (span -24).
    EXPECT_NEAR(float_var("ay"), 5 * (25.0 / -24.0) / 10.0, 1e-5);
}

TEST(RemoteCommands, TheHidTransportAsksForEachReport) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.set_buttons(0x0002);
    RunResult r = run_script(std::string(kVars) +
                             "<SET_REMOTE_COMMUNICATION_TYPE \"hid\"><ENABLE_REMOTES>" +
                             wait_for_button("REMOTE_1") +
                             "<IF_IS_PRESSED_REMOTE REMOTE_1, 0>{ <LD p1, 1> }"
                             "<ENABLE_REMOTE_LED 3, 0>"
                             "<SET_REMOTE_COMMUNICATION_TYPE HID>"
                             "<GET_REMOTES_NUMBER n>"
                             // The other type shuts the remotes down.
                             "<SET_REMOTE_COMMUNICATION_TYPE STANDARD><GET_REMOTES_NUMBER c><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("p1"), 1);
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_EQ(int_var("c"), 0);
    EXPECT_GT(remote.requests(), 0);
    // Reports of their own length.
    EXPECT_EQ(after_setup(remote.outputs_after(12), false),
              (std::vector<Bytes>{{0x11, 0x80}, {0x11, 0x00}}));
    EXPECT_EQ(input::remotes().type, input::kStandard);
}

TEST(RemoteCommands, EnablingTwiceLooksForNoNewRemote) {
    HidRoot root;
    sim::SimulatedRemote& first = root.add("hidraw0");
    // LED 1 on: a second remote is paired, then A pressed on the first to say so.
    sim::SimulatedRemote* second = nullptr;
    first.on_output([&](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x11 || b[1] != 0x10 || second) return;
        second = &root.add("hidraw1");
        s.set_buttons(0x0008);
        s.report();
    });
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES><ENABLE_REMOTE_LED 0, 0>" +
                             wait_for_button("REMOTE_A") +
                             "<ENABLE_REMOTES><GET_REMOTES_NUMBER n>"
                             "<IF_IS_REMOTE_CONNECTED 1>{ <LD c, 1> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_EQ(int_var("c"), 0);
    EXPECT_TRUE(second->outputs().empty());
    // After a shut-down, enabling again finds both.
    r = run_script(std::string(kVars) + "<ENABLE_REMOTES><DISABLE_REMOTES><ENABLE_REMOTES>" +
                   wait_until("<IF_IS_REMOTE_CONNECTED 1>") + "<GET_REMOTES_NUMBER n><EXIT>");
    EXPECT_EQ(int_var("n"), 2);
}

TEST(RemoteCommands, NoReportWithinFiveSecondsLeavesRemotesDisabled) {
    HidRoot root;
    sim::RemoteOptions o;
    o.answer_calibration = false;
    o.report_on_mode = false;
    sim::SimulatedRemote& remote = root.add("hidraw0", o);
    RunResult r = run_script(std::string(kVars) +
                             "<ENABLE_REMOTES><GET_REMOTES_NUMBER n>"
                             "<IF_IS_REMOTE_CONNECTED 0>{ <LD c, 1> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0);
    EXPECT_EQ(int_var("c"), 0);
    EXPECT_EQ(input::remotes().enabled, 0);
    // Discovery's three reports and nothing more: no camera set-up, no shut-down.
    EXPECT_EQ(remote.outputs().size(), 3u);
    // The device given up on is closed again.
    EXPECT_TRUE(remote.wait_disconnected(3000));
}

}  // namespace
}  // namespace zor::test
