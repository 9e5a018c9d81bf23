// The Wii remotes' life: discovery and set-up on the script's thread, then a reader thread
// that polls every open remote, hands its reports to the record and closes a remote that
// has been silent too long; the commands' side of the records; the shut-down.
#include "input/remotes.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace zor::input {

namespace {

Remotes g_remotes;

using Guard = std::lock_guard<std::mutex>;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

platform::HidBus& bus() {
    Remotes& rs = g_remotes;
    return rs.bus ? *rs.bus : platform::linux_hid_bus();
}

// Sends one output report to an open record. The standard transport writes every report
// as 22 bytes (its own, then zeros); the HID transport writes its own length.
bool send(Remote& r, const OutputReport& report) {
    if (r.state != kOpen || !r.device) return false;
    size_t size = g_remotes.type == kStandard ? kStandardReportSize : report.size;
    return r.device->write(report.bytes.data(), size);
}

bool send_memory_read(Remote& r, uint32_t address, uint16_t size) {
    r.pending_read = address;
    return send(r, memory_read_report(address, size));
}

void close_record(Remote& r) {
    r.state = kClosed;
    r.device.reset();
}

// The n-th open, active record in discovery order (n from 0); -1 for none.
int nth_open_active(long n) {
    Remotes& rs = g_remotes;
    if (n < 0 || n >= rs.count) return -1;
    for (int i = 0; i < rs.count; ++i) {
        const Remote& r = rs.records[static_cast<size_t>(i)];
        if (r.state == kOpen && r.active && n-- == 0) return i;
    }
    return -1;
}

// The record that remote number n names; -1 while remotes are disabled or for none.
int record_of(long n) { return g_remotes.enabled ? nth_open_active(n) : -1; }

int open_active_count() {
    Remotes& rs = g_remotes;
    int n = 0;
    for (int i = 0; i < rs.count; ++i) {
        const Remote& r = rs.records[static_cast<size_t>(i)];
        if (r.state == kOpen && r.active) ++n;
    }
    return n;
}

bool any_open() {
    Remotes& rs = g_remotes;
    for (int i = 0; i < rs.count; ++i)
        if (rs.records[static_cast<size_t>(i)].state == kOpen) return true;
    return false;
}

// One read of one open record, and what follows from it: the report handed to the
// record, or the record closed after too long a silence. True when a report came.
// Only the thread that polls calls this; it alone closes records, so the device it
// reads from stays while it reads.
bool poll_record(Remote& r, int timeout_ms) {
    uint8_t buf[kInputReportSize] = {};
    size_t n = g_remotes.type == kStandard ? r.device->read(buf, timeout_ms)
                                           : r.device->get_input_report(0x33, buf, timeout_ms);
    uint32_t now = remote_clock_ms();
    Guard g(g_remotes.lock);
    if (n > 0) {
        r.last_read = now;
        memcpy(r.input.data(), buf, sizeof buf);
        handle_input_report(r, r.input.data());
        r.input.fill(0);
        return true;
    }
    if (now - r.last_read > kSilenceMs) close_record(r);
    return false;
}

// A burst of queued reports is taken in one go, up to this many, so a busy remote does
// not fall behind by one report per pass; the bound keeps the others served.
constexpr int kBurst = 32;

// A polling pass: each open record in discovery order.
void polling_pass(bool threaded) {
    Remotes& rs = g_remotes;
    for (int i = 0; i < rs.count; ++i) {
        Remote& r = rs.records[static_cast<size_t>(i)];
        if (r.state != kOpen) continue;
        if (!poll_record(r, kReadWaitMs)) continue;
        if (!threaded || rs.type != kStandard) continue;
        for (int k = 1; k < kBurst && r.state == kOpen && rs.running.load(); ++k)
            if (!poll_record(r, 0)) break;
    }
}

// Polls until shut-down. Once no record is open there is nothing left to read, and the
// thread ends rather than run empty passes.
void reader_main() {
    Remotes& rs = g_remotes;
    while (rs.running.load()) {
        if (!any_open()) break;
        polling_pass(true);
    }
    rs.reader_alive.store(0);
}

// Fills the records from the devices found, at most kMaxRemotes of them.
bool discover() {
    Remotes& rs = g_remotes;
    for (Remote& r : rs.records) r = Remote{};
    rs.count = 0;
    platform::HidBus& b = bus();
    for (const std::string& entry : b.list()) {
        if (rs.count == kMaxRemotes) break;
        platform::HidIdentity id;
        if (!b.identify(entry, id)) continue;
        const char* name = remote_product_name(id.vendor, id.product);
        if (!*name) continue;
        std::unique_ptr<platform::HidDevice> device = b.open(entry);
        if (!device) continue;
        Remote& r = rs.records[static_cast<size_t>(rs.count)];
        r = Remote{};
        r.state = kOpen;
        r.device = std::move(device);
        r.name_known = 1;
        r.name = name;
        r.zero_g = {130, 130, 130};
        r.one_g = {155, 155, 155};
        if (!send(r, mode_report(r))) {
            // Not counted: the next device found takes this record.
            r.state = kSetupFailed;
            r.device.reset();
            continue;
        }
        send(r, leds_report(r));
        send_memory_read(r, kCalibrationAddress, 7);
        r.last_read = remote_clock_ms();
        ++rs.count;
    }
    return rs.count > 0;
}

void memory_write(Remote& r, uint32_t address, std::initializer_list<uint8_t> data) {
    send(r, memory_write_report(address, data.begin(), data.size()));
}

void camera_setup(Remote& r) {
    if (r.ir) return;
    r.ir = 1;
    send(r, camera_report(r, 0x13));
    send(r, camera_report(r, 0x1A));
    memory_write(r, 0x04B00030, {0x08});
    pause_ms(50);
    memory_write(r, 0x04B00000, {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64});
    memory_write(r, 0x04B0001A, {0x63, 0x03});
    memory_write(r, 0x04B00033, {0x03});
    pause_ms(50);
    send(r, mode_report(r));
}

// Closes every device and forgets the records (a given-up enable).
void close_all() {
    Remotes& rs = g_remotes;
    for (int i = 0; i < rs.count; ++i) close_record(rs.records[static_cast<size_t>(i)]);
    rs.count = 0;
}

}  // namespace

Remotes& remotes() { return g_remotes; }

uint32_t remote_clock_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool enable_remotes() {
    Remotes& rs = g_remotes;
    if (rs.enabled) return true;
    if (!discover()) {
        close_all();
        return false;
    }
    // The wait for a first report, read on this thread: no reader thread exists yet.
    uint32_t start = remote_clock_ms();
    while (open_active_count() == 0) {
        if (remote_clock_ms() - start >= kSilenceMs || !any_open()) {
            close_all();
            return false;
        }
        polling_pass(false);
    }
    // Every remote that answered: its camera on, smoothing off. Nothing else runs yet,
    // so the records need no lock here.
    for (long n = 0; n < open_active_count(); ++n) {
        int i = nth_open_active(n);
        Remote& r = rs.records[static_cast<size_t>(i)];
        camera_setup(r);
        r.window = 0;
    }
    if (open_active_count() > 0) {
        rs.running.store(1);
        rs.reader_alive.store(1);
        try {
            rs.reader = std::thread(reader_main);
        } catch (const std::system_error&) {
            rs.running.store(0);
            rs.reader_alive.store(0);
        }
    }
    rs.enabled = 1;
    return true;
}

void remote_shutdown() {
    Remotes& rs = g_remotes;
    if (rs.enabled) {
        rs.running.store(0);
        if (rs.reader.joinable()) rs.reader.join();
        for (int i = 0; i < rs.count; ++i) {
            Remote& r = rs.records[static_cast<size_t>(i)];
            r.rumble = 0;
            r.leds = 0;
            send(r, leds_report(r));
        }
        for (int i = 0; i < rs.count; ++i) close_record(rs.records[static_cast<size_t>(i)]);
        rs.count = 0;
    }
    rs.running.store(0);
    rs.enabled = 0;
}

void reset_remotes() {
    remote_shutdown();
    Remotes& rs = g_remotes;
    close_all();
    rs.type = kStandard;
    rs.bus = nullptr;
}

void use_hid_bus(platform::HidBus* bus) { g_remotes.bus = bus; }

int remotes_number() {
    Guard g(g_remotes.lock);
    return g_remotes.enabled ? open_active_count() : 0;
}

bool remote_button(long number, int mask) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return false;
    const Remote& r = g_remotes.records[static_cast<size_t>(i)];
    if (r.released & mask) return false;
    return (r.buttons & mask) != 0;
}

bool remote_connected(long number) {
    Guard g(g_remotes.lock);
    return record_of(number) >= 0;
}

bool remote_name(long number, std::string& name) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0 || !g_remotes.records[static_cast<size_t>(i)].name_known) return false;
    name = g_remotes.records[static_cast<size_t>(i)].name;
    return true;
}

void release_remote_button(long number, int mask) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return;
    Remote& r = g_remotes.records[static_cast<size_t>(i)];
    r.released = static_cast<uint16_t>(r.released | mask);
}

bool remote_motion(long number, std::array<float, 3>& accel, std::array<float, 3>& orientation) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return false;
    const Remote& r = g_remotes.records[static_cast<size_t>(i)];
    accel = r.accel;
    orientation = r.orientation;
    return true;
}

bool remote_cursor(long number, int& x, int& y) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return false;
    const Remote& r = g_remotes.records[static_cast<size_t>(i)];
    x = r.cursor_x;
    y = r.cursor_y;
    return true;
}

void set_remote_smoothing(long number, int window) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return;
    Remote& r = g_remotes.records[static_cast<size_t>(i)];
    if (r.window == window) return;
    r.window = window;
    r.ring_pos = 0;
}

void set_remote_led(long number, long led, bool on) {
    if (led < 0 || led > 3) return;
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return;
    Remote& r = g_remotes.records[static_cast<size_t>(i)];
    uint8_t bit = static_cast<uint8_t>(1u << (led + 4));
    if (((r.leds & bit) != 0) == on) return;
    r.leds = static_cast<uint8_t>(on ? r.leds | bit : r.leds & ~bit);
    send(r, leds_report(r));
}

void set_remote_rumble(long number, bool on) {
    Guard g(g_remotes.lock);
    int i = record_of(number);
    if (i < 0) return;
    Remote& r = g_remotes.records[static_cast<size_t>(i)];
    if ((r.rumble != 0) == on) return;
    r.rumble = on ? 1 : 0;
    send(r, leds_report(r));
}

void set_communication_type(int type) {
    Remotes& rs = g_remotes;
    if (type == rs.type) return;
    remote_shutdown();
    rs.enabled = 0;
    rs.type = type;
}

bool reader_thread_alive() { return g_remotes.reader_alive.load() != 0; }

}  // namespace zor::input
