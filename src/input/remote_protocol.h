// The Wii remote's reports: one remote's record, the decoding of its input reports into
// that record (buttons, calibration, acceleration with its smoothing ring, orientation,
// the infra-red dots and the pointer), and the output reports the commands send. Pure
// functions over the record: no device and no thread here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hid.h"

namespace zor::input {

constexpr int kMaxRemotes = 20;
constexpr int kRingSize = 100;
constexpr size_t kInputReportSize = 32;
// Every output report in the standard transport is written as this many bytes.
constexpr size_t kStandardReportSize = 22;

constexpr uint16_t kNintendoVendor = 0x057E;
constexpr uint16_t kRemoteProduct = 0x0306;
constexpr uint16_t kRemotePlusProduct = 0x0330;

enum RemoteState { kClosed = 0, kSetupFailed = 1, kOpen = 2 };

// The address the accelerometer calibration is read from.
constexpr uint32_t kCalibrationAddress = 0x16;

struct Dot {
    int16_t x = 0, y = 0, size = 0;
    int invisible = 0;
};

struct Remote {
    int state = kClosed;
    int rumble = 0;
    int ir = 0;
    std::array<uint8_t, kInputReportSize> input{};
    uint8_t leds = 0;  // bits 4 to 7: LEDs 1 to 4
    uint16_t buttons = 0;
    uint16_t released = 0;
    int active = 0;
    int name_known = 0;
    std::string name;
    uint32_t pending_read = 0;
    int cursor_x = 0, cursor_y = 0;
    int half_x = 0, half_y = 0;
    int order_x = 0, order_y = 0;
    std::array<Dot, 4> dots{};
    std::array<uint8_t, 3> zero_g{};
    std::array<uint8_t, 3> one_g{};
    std::array<uint8_t, 3> raw{};
    std::array<float, 3> accel{};
    std::array<float, 3> orientation{};
    int window = 0;
    int ring_pos = 0;
    std::array<std::array<float, 3>, kRingSize> ring{};
    uint32_t last_read = 0;
    std::unique_ptr<platform::HidDevice> device;
};

// The product name discovery gives a device of this product ID ("" for others).
const char* remote_product_name(uint16_t vendor, uint16_t product);

// Hands one input report (report[0] the ID, the data after it, kInputReportSize bytes in
// all; bytes the device did not send are zero) to the record.
void handle_input_report(Remote& r, const uint8_t* report);

// Parts of the decoding, for the tests.
void take_buttons(Remote& r, uint8_t first, uint8_t second);
void take_acceleration(Remote& r, const uint8_t* xyz);
void take_dots(Remote& r, const uint8_t* bytes);
Dot decode_dot(const uint8_t* b);

// An output report: its own bytes, at most kStandardReportSize.
struct OutputReport {
    std::array<uint8_t, kStandardReportSize> bytes{};
    size_t size = 0;
};

OutputReport leds_report(const Remote& r);           // 0x11
OutputReport mode_report(const Remote& r);           // 0x12
OutputReport camera_report(const Remote& r, uint8_t id);  // 0x13 or 0x1A, with 0x04
// 0x16: count (1 to 16) bytes of data at address.
OutputReport memory_write_report(uint32_t address, const uint8_t* data, size_t count);
OutputReport memory_read_report(uint32_t address, uint16_t size);  // 0x17

}  // namespace zor::input
