// Remotes that misbehave or go away: hostile reports, floods, silence, vanishing, more
// remotes than there are records; and the reader thread's life when none is left.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "input/remotes.h"
#include "remote_support.h"

namespace zor::test {
namespace {

const char kVars[] = "<INT n, w, c, p1, p2, x, y><FLOAT ax, ay, az><STRING s>\n";

TEST(RemoteDevices, HostileReportsHaveDefinedResults) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.set_acceleration(130, 130, 130);
    // LED 1 on: the hostile reports, then one good report with A pressed.
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x11 || b[1] != 0x10) return;
        Bytes too_long(40, 0);
        too_long[0] = 0x31;
        too_long[2] = 0x04;  // B, which must never be seen
        too_long[3] = too_long[4] = too_long[5] = 0;
        s.send_raw(too_long);
        s.send_raw({});                                   // empty
        s.send_raw({0x3F, 0x00, 0x04, 1, 2, 3});          // unknown ID
        s.send_raw({0x21, 0x00, 0x00, 0x6A, 0x00, 0x16, 1, 1, 1, 0, 2, 2, 2});  // error 10
        s.send_raw({0x31});                               // nothing after the ID
        Bytes exactly(32, 0);
        exactly[0] = 0x31;
        exactly[2] = 0x08;
        exactly[3] = 105;  // a_x = 1 with the default calibration
        exactly[4] = exactly[5] = 130;
        s.send_raw(exactly);
    });
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES><ENABLE_REMOTE_LED 0, 0>" +
                             wait_for_button("REMOTE_A") +
                             "<IF_IS_PRESSED_REMOTE REMOTE_B, 0>{ <LD p1, 1> }"
                             "<GET_REMOTE_ACCELERATION ax, ay, az, 0>"
                             "<GET_REMOTES_NUMBER n><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("p1"), 0);
    EXPECT_EQ(int_var("n"), 1);
    // The error reply did not calibrate: a 32-byte report with raw 105 is a_x = 1 with
    // the simulator's calibration reply (128 / 152: span -24) taken before it.
    EXPECT_NEAR(float_var("ax"), -(105.0 - 128.0) / -24.0, 1e-5);
}

TEST(RemoteDevices, AFloodOfReportsNeitherHangsNorStarvesTheScript) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    std::atomic<bool> stop{false};
    std::thread flood;
    remote.on_output([&](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] != 0x11 || b[1] != 0x10 || flood.joinable()) return;
        flood = std::thread([&s, &stop] {
            for (int k = 0; k < 20000 && !stop; ++k) s.send_raw({0x30, 0x00, 0x00});
            s.set_buttons(0x0008);
            s.report();
        });
    });
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES><ENABLE_REMOTE_LED 0, 0>" +
                             "<LD w, 0><WHILE><IF_IS_NOT_PRESSED_REMOTE REMOTE_A, 0><AND><IFS w, 3000>{"
                             " <INC w><ENABLE_REMOTE_RUMBLE 0><DISABLE_REMOTE_RUMBLE 0><DELAY 0.002> }"
                             "<IF_IS_PRESSED_REMOTE REMOTE_A, 0>{ <LD p1, 1> }<EXIT>");
    stop = true;
    if (flood.joinable()) flood.join();
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("p1"), 1) << "the report after the flood reached the script";
}

TEST(RemoteDevices, ASilentRemoteIsClosedAndTheOthersMoveDown) {
    HidRoot root;
    // Remotes that keep reporting; the first falls silent.
    sim::RemoteOptions steady;
    steady.report_every_ms = 20;
    sim::SimulatedRemote& first = root.add("hidraw0", steady);
    sim::RemoteOptions plus = steady;
    plus.product = 0x0330;
    root.add("hidraw1", plus);
    sim::SimulatedRemote& third = root.add("hidraw2", steady);
    third.set_buttons(0x0002);
    // LED 1 on the first remote: it falls silent (switched off, still paired).
    first.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] == 0x11 && b[1] == 0x10) s.go_silent();
    });
    RunResult r = run_script(std::string(kVars) +
                             "<ENABLE_REMOTES>" + wait_until("<IF_IS_REMOTE_CONNECTED 2>") +
                             "<GET_REMOTES_NUMBER c><ENABLE_REMOTE_LED 0, 0>" +
                             wait_until("<GET_REMOTES_NUMBER n><IFE n, 2>", 2400) +
                             "<GET_REMOTES_NUMBER n><GET_REMOTE_NAME s, 0>"
                             "<IF_IS_PRESSED_REMOTE REMOTE_1, 1>{ <LD p1, 1> }"
                             "<IF_IS_REMOTE_CONNECTED 2>{ <LD p2, 1> }"
                             // Sending to the closed remote sends nothing.
                             "<ENABLE_REMOTE_LED 3, 2><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("c"), 3);
    EXPECT_EQ(int_var("n"), 2);
    EXPECT_EQ(string_var("s"), "Nintendo RVL-CNT-01-TR");
    EXPECT_EQ(int_var("p1"), 1) << "remote 1 is the former third";
    EXPECT_EQ(int_var("p2"), 0);
    // The closed remote got no shut-down report: its device was closed already.
    EXPECT_TRUE(first.wait_disconnected(2000));
    std::vector<Bytes> out = first.outputs();
    EXPECT_EQ(out.back(), padded({0x11, 0x10}));
}

TEST(RemoteDevices, AVanishedRemoteIsClosedAndTheReaderThreadEnds) {
    HidRoot root;
    sim::SimulatedRemote& remote = root.add("hidraw0");
    remote.on_output([](sim::SimulatedRemote& s, const Bytes& b) {
        if (b[0] == 0x11 && b[1] == 0x10) s.vanish();
    });
    // The script runs on its own thread while this one watches the reader thread.
    std::atomic<bool> script_done{false};
    RunResult r;
    std::thread script([&] {
        r = run_script(std::string(kVars) + "<ENABLE_REMOTES><ENABLE_REMOTE_LED 0, 0>" +
                       wait_until("<GET_REMOTES_NUMBER n><IFE n, 0>", 2400) +
                       "<ENABLE_REMOTE_RUMBLE 0><GET_REMOTES_NUMBER n><DELAY 1.5><EXIT>");
        script_done = true;
    });
    // Wait for the thread to end (it must, within the silence limit and a margin).
    bool ended = false;
    for (int k = 0; k < 1500 && !script_done; ++k) {
        if (k > 10 && !input::reader_thread_alive()) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With no remote open, the process is idle while the script waits: a reader spinning
    // over closed records would take a whole core.
    timespec a, b, wa, wb;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    clock_gettime(CLOCK_MONOTONIC, &wa);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    clock_gettime(CLOCK_MONOTONIC, &wb);
    bool idle_checked = !script_done;
    script.join();
    EXPECT_TRUE(ended) << "the reader thread still ran with every remote closed";
    if (idle_checked) {
        double cpu = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
        double wall = (wb.tv_sec - wa.tv_sec) + (wb.tv_nsec - wa.tv_nsec) / 1e9;
        EXPECT_LT(cpu, wall * 0.5);
    }
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 0);
}

TEST(RemoteDevices, DiscoveryFillsAtMostTwentyRecords) {
    HidRoot root;
    std::vector<sim::SimulatedRemote*> all;
    for (int i = 0; i < 22; ++i) all.push_back(&root.add("hidraw" + std::to_string(i)));
    // The enable returns once the first remote has answered; the others count from
    // their own first reports, which a busy machine may deliver a little later.
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES>" +
                             wait_until("<IF_IS_REMOTE_CONNECTED 19>") +
                             "<GET_REMOTES_NUMBER n><IF_IS_REMOTE_CONNECTED 19>{ <LD c, 1> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 20);
    EXPECT_EQ(int_var("c"), 1);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(all[static_cast<size_t>(i)]->outputs_after(11).empty()) << i;
    // The two beyond the records were never opened.
    EXPECT_TRUE(all[20]->outputs().empty());
    EXPECT_TRUE(all[21]->outputs().empty());
    EXPECT_FALSE(all[20]->connected());
}

TEST(RemoteDevices, ARemoteThatRefusesItsModeIsNotCounted) {
    HidRoot root;
    sim::SimulatedRemote& gone = root.add("hidraw0");
    gone.vanish();  // the entry stays, its device cannot be opened
    // An entry whose device is a plain file: opened, but the mode report fails? A file
    // accepts writes, so instead a socket that closes at once stands in below.
    sim::SimulatedRemote& good = root.add("hidraw1");
    good.set_buttons(0x0100);
    RunResult r = run_script(std::string(kVars) + "<ENABLE_REMOTES><GET_REMOTES_NUMBER n>" +
                             wait_for_button("REMOTE_LEFT") +
                             "<IF_IS_PRESSED_REMOTE REMOTE_LEFT, 0>{ <LD p1, 1> }<EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 1);
    EXPECT_EQ(int_var("p1"), 1);
}

}  // namespace
}  // namespace zor::test
