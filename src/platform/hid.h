// HID devices as the Wii remote logic uses them: list the device entries, identify one by
// its vendor and product IDs, open it, write an output report, read an input report with
// a timeout (or ask for one by its ID), close it. The Linux layer reads hidraw; with
// ZOR_HID_ROOT set it reads a tree laid out like /sys and /dev whose device nodes may be
// Unix sockets, which is how the tests' simulated remote is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zor::platform {

// Input reports longer than this are refused whole.
constexpr size_t kHidReportMax = 32;

// One opened device. Closing is the destructor. A device whose peer has gone away keeps
// failing its reads and writes; a read on it still takes its timeout, so a caller that
// polls it does not spin.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Sends one output report (report ID first). True when all of it went at once.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Waits at most timeout_ms for one input report and copies it (report ID first) into
    // buf, which holds kHidReportMax bytes. Returns its length, or 0 when no report came:
    // a timeout, an empty or too long report, a device that has gone.
    virtual size_t read(uint8_t* buf, int timeout_ms) = 0;
    // Asks the device for input report `id` and takes its answer, as read does.
    virtual size_t get_input_report(uint8_t id, uint8_t* buf, int timeout_ms) = 0;
};

struct HidIdentity {
    uint16_t bus = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
};

// Where devices come from: the system, or a test's stand-in.
class HidBus {
public:
    virtual ~HidBus() = default;
    // The device entries, in discovery order.
    virtual std::vector<std::string> list() = 0;
    // The IDs of an entry; false when they cannot be read.
    virtual bool identify(const std::string& entry, HidIdentity& id) = 0;
    // Opens an entry for reading and writing; nullptr on failure.
    virtual std::unique_ptr<HidDevice> open(const std::string& entry) = 0;
};

// The Linux bus: /sys/class/hidraw and /dev, or the same under $ZOR_HID_ROOT.
HidBus& linux_hid_bus();

// Parses the HID_ID=BUS:VENDOR:PRODUCT line (hexadecimal) of a uevent file's text.
bool parse_hid_uevent(const std::string& text, HidIdentity& id);
// The numeric order of hidraw entry names ("hidraw2" before "hidraw10"); names that are
// not "hidraw" followed by digits are left out.
std::vector<std::string> hidraw_order(const std::vector<std::string>& names);

}  // namespace zor::platform
