// Decoding the Wii remote's input reports into its record, and building the output
// reports that set its LEDs, rumble, reporting mode, camera and memory.
#include "input/remote_protocol.h"

#include <cstdlib>
#include <cstring>

namespace zor::input {

namespace {

// Translates between the Wii remote's report bytes and a Remote record. Incoming reports enter
// through handle_input_report, which picks the decoders by report ID; these update buttons,
// acceleration, orientation, dots and pointer in place. Some results depend on earlier reports:
// calibration scales the acceleration, the ring smooths it, and the last pair of dots helps place
// the pointer when one is lost. The output builders only read the record and return bytes for the
// caller to send.
constexpr uint16_t kButtonMasks[] = {1, 2, 4, 8, 16, 128, 256, 512, 1024, 2048, 4096};

// The remote takes its rumble state from bit 0 of the first data byte, so LED, mode and camera
// reports repeat it; a 0 there would stop a running rumble.
uint8_t rumble_bit(const Remote& r) { return r.rumble ? 1 : 0; }

// The list must fit in the 22 bytes of the array; the longest one here has 7. Bytes after size
// stay zero.
OutputReport report_of(std::initializer_list<uint8_t> bytes) {
    OutputReport out;
    for (uint8_t b : bytes) out.bytes[out.size++] = b;
    return out;
}

}  // namespace

const char* remote_product_name(uint16_t vendor, uint16_t product) {
    if (vendor != kNintendoVendor) return "";
    if (product == kRemoteProduct) return "Nintendo RVL-CNT-01";
    if (product == kRemotePlusProduct) return "Nintendo RVL-CNT-01-TR";
    return "";
}

void take_buttons(Remote& r, uint8_t first, uint8_t second) {
    // The first byte is the high one: 0x08, 0x00 gives 2048, which is REMOTE_UP.
    r.buttons = static_cast<uint16_t>(first * 256 + second);
    // A released mark lasts while the button is held and is dropped once a report shows it up.
    for (uint16_t m : kButtonMasks)
        if (!(r.buttons & m)) r.released = static_cast<uint16_t>(r.released & ~m);
}

void take_acceleration(Remote& r, const uint8_t* xyz) {
    float a[3];
    for (int i = 0; i < 3; ++i) {
        r.raw[i] = xyz[i];
        float span = static_cast<float>(r.zero_g[i]) - static_cast<float>(r.one_g[i]);
        // Equal calibration values, such as the zeros before calibration arrives, would otherwise
        // divide by zero.
        if (span == 0.0f) span = 1.0f;
        // With zero_g 128 and one_g 153 the span is -25, so a raw 153 gives -1 and a raw 128 gives
        // 0.
        a[i] = (static_cast<float>(r.raw[i]) - static_cast<float>(r.zero_g[i])) / span;
    }
    int w = r.window;
    if (w > kRingSize) w = kRingSize;  // the commands keep it within 0 to 100
    if (w > 0) {
        // The window may have shrunk since the last sample: position 60 is outside a window of 10
        // and restarts at 0.
        if (r.ring_pos < 0 || r.ring_pos >= w) r.ring_pos = 0;
        auto& slot = r.ring[static_cast<size_t>(r.ring_pos)];
        for (int i = 0; i < 3; ++i) slot[static_cast<size_t>(i)] = a[i];
        if (++r.ring_pos >= w) r.ring_pos = 0;
        for (int i = 0; i < 3; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < w; ++k) sum += r.ring[static_cast<size_t>(k)][static_cast<size_t>(i)];
            // Divides by the whole window, so slots still at zero count: a first sample of 1 with
            // a window of 4 gives 0.25.
            a[i] = sum / static_cast<float>(w);
        }
    }
    for (int i = 0; i < 3; ++i) r.accel[static_cast<size_t>(i)] = a[i];
    // A linear scale to degrees: 0.5 becomes 45.
    r.orientation[0] = r.accel[1] * 90.0f;
    r.orientation[1] = r.accel[0] * 90.0f;
    r.orientation[2] = 0.0f;
}

Dot decode_dot(const uint8_t* b) {
    Dot d;
    // Bits 4 and 5 of the third byte are the top bits of x, bits 6 and 7 those of y. Bytes 0x10,
    // 0x20, 0x65 give a raw x of 528, mirrored to 495, a y of 288 and a size of 5.
    d.x = static_cast<int16_t>(1023 - (((b[2] & 0x30) * 16) | b[0]));
    d.y = static_cast<int16_t>(((b[2] & 0xC0) * 4) | b[1]);
    d.size = static_cast<int16_t>(b[2] & 0x0F);
    d.invisible = d.size == 15 ? 1 : 0;
    return d;
}

void take_dots(Remote& r, const uint8_t* bytes) {
    for (size_t i = 0; i < 4; ++i) r.dots[i] = decode_dot(bytes + 3 * i);
    const Dot& d1 = r.dots[0];
    const Dot& d2 = r.dots[1];
    if (!d1.invisible && !d2.invisible) {
        // The half distances and sides are remembered for when one dot is lost. Dots at x 400 and
        // 600 give half_x 100, order_x 1 and a cursor at 500.
        r.half_x = std::abs(d2.x - d1.x) / 2;
        r.half_y = std::abs(d2.y - d1.y) / 2;
        r.cursor_x = (d1.x + d2.x) / 2;
        r.cursor_y = (d1.y + d2.y) / 2;
        r.order_x = d2.x > d1.x ? 1 : 0;
        r.order_y = d2.y > d1.y ? 1 : 0;
    } else if (!d1.invisible) {
        // Only the first dot is left, so the midpoint is estimated from the last pair: with those
        // values, a dot at 420 gives 520.
        r.cursor_x = r.order_x ? d1.x + r.half_x : d1.x - r.half_x;
        r.cursor_y = r.order_y ? d1.y + r.half_y : d1.y - r.half_y;
    } else if (!d2.invisible) {
        // The second dot lies on the other side of the midpoint, so the signs are reversed. With
        // neither dot visible the cursor keeps its place.
        r.cursor_x = r.order_x ? d2.x - r.half_x : d2.x + r.half_x;
        r.cursor_y = r.order_y ? d2.y - r.half_y : d2.y + r.half_y;
    }
}

void handle_input_report(Remote& r, const uint8_t* report) {
    r.active = 1;
    const uint8_t* d = report + 1;
    switch (report[0]) {
        case 0x21:
            take_buttons(r, d[0], d[1]);
            // The low four bits are the error code, and pending_read tells whether this answer
            // belongs to the calibration request.
            if ((d[2] & 0x0F) == 0 && r.pending_read == kCalibrationAddress) {
                const uint8_t* mem = d + 5;
                for (size_t i = 0; i < 3; ++i) {
                    r.zero_g[i] = mem[i];
                    r.one_g[i] = mem[4 + i];
                }
                // Cleared so that a later memory answer is not taken for calibration.
                r.pending_read = 0;
            }
            break;
        case 0x30:
            take_buttons(r, d[0], d[1]);
            break;
        case 0x31:
            take_buttons(r, d[0], d[1]);
            take_acceleration(r, d + 2);
            break;
        case 0x33:
            take_buttons(r, d[0], d[1]);
            take_dots(r, d + 5);
            take_acceleration(r, d + 2);
            break;
        default:
            break;
    }
}

OutputReport leds_report(const Remote& r) {
    // The LEDs use bits 4 to 7, so the rumble bit does not collide with them.
    return report_of({0x11, static_cast<uint8_t>(r.leds | rumble_bit(r))});
}

OutputReport mode_report(const Remote& r) {
    // The requested mode is also the ID of the reports that follow: 0x33 carries dots, 0x31 does
    // not.
    return report_of({0x12, rumble_bit(r), static_cast<uint8_t>(r.ir ? 0x33 : 0x31)});
}

OutputReport camera_report(const Remote& r, uint8_t id) {
    return report_of({id, static_cast<uint8_t>(0x04 | rumble_bit(r))});
}

OutputReport memory_write_report(uint32_t address, const uint8_t* data, size_t count) {
    if (count > 16) count = 16;
    OutputReport out = report_of({0x16, static_cast<uint8_t>(address >> 24),
                                  static_cast<uint8_t>(address >> 16),
                                  static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                  static_cast<uint8_t>(count)});
    // The header takes 6 bytes, so with count held to 16 the copy ends within the 22.
    memcpy(out.bytes.data() + out.size, data, count);
    out.size = 22;  // the 16 data bytes are always there, padded with zeros
    return out;
}

// Address and size go high byte first: a size of 7 is sent as 0x00, 0x07.
OutputReport memory_read_report(uint32_t address, uint16_t size) {
    return report_of({0x17, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                      static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                      static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
}

}  // namespace zor::input
