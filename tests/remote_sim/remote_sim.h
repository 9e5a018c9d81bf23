// A simulated Wii remote for tests: it lays out a device entry under a HID root (the
// tree ZOR_HID_ROOT names: sys/class/hidraw/<entry>/device/uevent and dev/<entry>) and
// listens on dev/<entry> as a Unix sequenced-packet socket. It answers the calibration
// read, reports its buttons, acceleration and infra-red dots in the reporting mode it
// was last asked for, answers report requests of the HID transport, and records every
// output report it receives.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zor::sim {

using Bytes = std::vector<uint8_t>;

// Writes an entry's uevent file (no device node): a HID device the discovery will see.
void write_hid_entry(const std::string& root, const std::string& entry, uint16_t vendor,
                     uint16_t product, const std::string& name = "");

struct RemoteOptions {
    uint16_t vendor = 0x057E;
    uint16_t product = 0x0306;
    bool answer_calibration = true;
    uint8_t calibration_error = 0;      // the error code of the calibration reply
    std::array<uint8_t, 3> zero_g{128, 129, 130};
    std::array<uint8_t, 3> one_g{152, 153, 154};
    int report_every_ms = 0;            // periodic reports; 0: only when told
    bool report_on_mode = true;         // one report right after each mode request
};

class SimulatedRemote {
public:
    SimulatedRemote(const std::string& root, const std::string& entry, RemoteOptions options = {});
    ~SimulatedRemote();
    SimulatedRemote(const SimulatedRemote&) = delete;
    SimulatedRemote& operator=(const SimulatedRemote&) = delete;

    // The state the reports carry.
    void set_buttons(uint16_t buttons);
    void set_acceleration(uint8_t x, uint8_t y, uint8_t z);
    // Dot i (0 to 3) at camera coordinates (x, y) as the program decodes them; size 15
    // or hide_dot makes it invisible.
    void set_dot(int i, int x, int y, int size = 2);
    void hide_dot(int i);
    void set_report_every(int ms);

    // Sends one report of the current mode with the current state; false when no
    // program is connected.
    bool report();
    // Sends these bytes as one input report, whatever they are.
    bool send_raw(const Bytes& bytes);
    // Closes the connection and the listening socket: the remote vanishes.
    void vanish();
    // Stops answering and reporting while staying connected: a silent remote.
    void go_silent();

    // Every output report received, in order (report requests of the HID transport
    // are counted apart).
    std::vector<Bytes> outputs() const;
    int requests() const;
    int reports_sent() const;
    bool connected() const;
    // Waits until pred holds over the outputs, at most timeout_ms; true if it did.
    bool wait_for(const std::function<bool(const std::vector<Bytes>&)>& pred, int timeout_ms) const;
    // The outputs once there are at least n of them (at most timeout_ms later).
    std::vector<Bytes> outputs_after(size_t n, int timeout_ms = 3000) const;
    // Waits until the program has closed its end; true if it did.
    bool wait_disconnected(int timeout_ms) const;
    // Called on the simulator's thread after each output report is recorded; a test
    // changes the remote's state from here in step with the script.
    void on_output(std::function<void(SimulatedRemote&, const Bytes&)> hook);

    // The report this remote would send now in mode id (0x30, 0x31 or 0x33).
    Bytes state_report(uint8_t id) const;

private:
    void serve();
    void handle(const Bytes& datagram);
    bool send_locked(const Bytes& bytes);

    std::string socket_path_;
    RemoteOptions options_;
    int listen_fd_ = -1;
    int conn_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    uint16_t buttons_ = 0;
    std::array<uint8_t, 3> accel_{130, 130, 130};
    std::array<std::array<int, 3>, 4> dots_{};  // x, y, size (size 15: invisible)
    uint8_t mode_ = 0x30;
    bool silent_ = false;
    int requests_ = 0;
    int reports_sent_ = 0;
    std::vector<Bytes> outputs_;
    std::function<void(SimulatedRemote&, const Bytes&)> hook_;
};

}  // namespace zor::sim
