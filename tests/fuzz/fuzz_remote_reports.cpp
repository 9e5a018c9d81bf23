// Fuzzes the Wii remote's input-report decoding with report streams a device could send:
// any report ID, any length (reports over 32 bytes are refused as the device layer
// refuses them, shorter ones read zeros after their end), calibration replies with any
// error code and data, including zero spans, and smoothing windows changed between
// reports as the script changes them. The record must stay consistent: the ring
// position inside the window, finite acceleration, dots and released bits as decoded.
//
// Input: byte 0 the starting smoothing window, byte 1 flags (bit 0: a calibration read
// is pending), then records of [length][bytes]; a length of 0 followed by one byte sets
// the smoothing window to that byte (clamped to 0 .. 100, as the commands clamp it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/remote_protocol.h"

using namespace zor::input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Remote r;
    r.state = kOpen;
    r.zero_g = {130, 130, 130};
    r.one_g = {155, 155, 155};
    r.window = data[0] % (kRingSize + 1);
    if (data[1] & 1) r.pending_read = kCalibrationAddress;
    size_t pos = 2;
    bool handled = false;
    while (pos < size) {
        size_t len = data[pos++];
        if (len == 0) {
            if (pos >= size) break;
            int w = data[pos++];
            if (w > kRingSize) w = kRingSize;
            if (w != r.window) {
                r.window = w;
                r.ring_pos = 0;
            }
            continue;
        }
        size_t avail = size - pos < len ? size - pos : len;
        if (avail <= kInputReportSize) {
            uint8_t buf[kInputReportSize] = {};
            memcpy(buf, data + pos, avail);
            uint16_t released = r.released;
            handle_input_report(r, buf);
            handled = true;
            if (r.released & ~released) abort();  // reports only ever clear released bits
        }
        pos += avail;
        if (r.window > 0 && (r.ring_pos < 0 || r.ring_pos >= r.window)) abort();
        for (float a : r.accel)
            if (!std::isfinite(a)) abort();
        for (const Dot& d : r.dots)
            if (d.x < 0 || d.x > 1023 || d.y < 0 || d.y > 1023 || d.invisible != (d.size == 15))
                abort();
        if (r.active != (handled ? 1 : 0)) abort();
        if (r.orientation[2] != 0.0f) abort();
    }
    return 0;
}
