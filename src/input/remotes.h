// Wii remotes: discovery, the wait for a first report, camera set-up, the reader thread
// that keeps each remote's record up to date, the remote shut-down, and what the script's
// commands ask of the records. All device access goes through platform::HidBus.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "input/remote_protocol.h"
#include "platform/hid.h"

namespace zor::input {

enum CommunicationType { kStandard = 0, kHid = 1 };

// Silence after which a remote is closed, and the wait for a first report.
constexpr uint32_t kSilenceMs = 5000;
// How long one read of a quiet remote waits.
constexpr int kReadWaitMs = 10;

struct Remotes {
    int enabled = 0;
    int type = kStandard;
    std::array<Remote, kMaxRemotes> records{};
    int count = 0;
    std::atomic<int> running{0};
    std::atomic<int> reader_alive{0};  // set while the thread's loop runs
    std::thread reader;
    // Guards the records' fields while the reader thread runs: the thread holds it while
    // it hands a report to a record or closes one; the script's commands hold it while
    // they read a record, change it or send to its device. Device reads happen outside
    // it, so a quiet remote never holds the script up.
    std::mutex lock;
    // Where devices come from; nullptr is the system's bus.
    platform::HidBus* bus = nullptr;
};

Remotes& remotes();

// Milliseconds of a steady clock.
uint32_t remote_clock_ms();

// ENABLE_REMOTES: does nothing when remotes are enabled. True when they are afterwards.
bool enable_remotes();
// The remote shut-down: LEDs and rumble off, reader thread ended, devices closed.
// Harmless when remotes are disabled.
void remote_shutdown();
// Start-up values: shut down, the standard transport, the system's bus.
void reset_remotes();
// The bus that discovery uses from now on (nullptr: the system's).
void use_hid_bus(platform::HidBus* bus);

// The queries and changes of the commands, by remote number. Each takes the lock.
int remotes_number();
bool remote_button(long number, int mask);
bool remote_connected(long number);
bool remote_name(long number, std::string& name);
void release_remote_button(long number, int mask);
// Acceleration as the record holds it (a_x, a_y, a_z) and the orientation values.
bool remote_motion(long number, std::array<float, 3>& accel, std::array<float, 3>& orientation);
bool remote_cursor(long number, int& x, int& y);
// window 0 switches smoothing off; others are taken as given (the command clamps them).
void set_remote_smoothing(long number, int window);
void set_remote_led(long number, long led, bool on);
void set_remote_rumble(long number, bool on);
void set_communication_type(int type);

// Whether the reader thread is running (for the tests: it ends once no record is open).
bool reader_thread_alive();

}  // namespace zor::input
