// The Wii remote's reports decoded into a record and the output reports built from one,
// without a device; and the Linux layer's parsing of device entries.
#include <gtest/gtest.h>

#include <vector>

#include "input/remote_protocol.h"
#include "platform/hid.h"

namespace zor::input {
namespace {

using Bytes = std::vector<uint8_t>;

// A record as discovery leaves it: default calibration.
Remote fresh() {
    Remote r;
    r.state = kOpen;
    // The default calibration spans 130 - 155 = -25, so a raw 155 reads as (155 - 130) / -25 = -1
    // and a raw 105 as 1. The expected accelerations in the tests below rest on these two triples.
    r.zero_g = {130, 130, 130};
    r.one_g = {155, 155, 155};
    return r;
}

// Hands a report to the record as the reader does: in a zeroed 32-byte buffer.
void feed(Remote& r, const Bytes& report) {
    // The zeroed buffer makes a report shorter than 32 bytes read as zeros past its end, and the
    // loop bound drops anything longer, so a test may pass only the bytes it cares about.
    uint8_t buf[kInputReportSize] = {};
    for (size_t i = 0; i < report.size() && i < sizeof buf; ++i) buf[i] = report[i];
    handle_input_report(r, buf);
}

// The two bytes after the ID form one 16-bit mask, the first byte being the high one: 0x10, 0x80
// becomes 0x1080. The cases cover plain, accelerometer, camera and memory-reply reports, because a
// decoder that skipped one kind would miss presses that arrive with it.
TEST(RemoteDecoding, ButtonsComeFromTheFirstTwoDataBytesOfEveryButtonReport) {
    struct Case {
        Bytes report;
        uint16_t buttons;
    };
    const Case cases[] = {
        {{0x30, 0x00, 0x08}, 0x0008},                  // A
        {{0x30, 0x10, 0x80}, 0x1080},                  // PLUS and HOME
        {{0x31, 0x08, 0x01, 130, 130, 130}, 0x0801},   // UP and 2
        {{0x33, 0x04, 0x04}, 0x0404},                  // DOWN and B
        {{0x21, 0x01, 0x02, 0x0F, 0, 0x16}, 0x0102},   // even an error reply
    };
    for (const Case& c : cases) {
        Remote r = fresh();
        feed(r, c.report);
        EXPECT_EQ(r.buttons, c.buttons) << "report 0x" << std::hex << int(c.report[0]);
        EXPECT_EQ(r.active, 1);
    }
}

TEST(RemoteDecoding, OtherReportsOnlyMarkTheRemoteActive) {
    // The preset button and the report's own bytes differ on purpose. If one of these IDs were
    // decoded like a button report, buttons would turn from 0x0008 into 0x1000, and raw bytes 1,
    // 2, 3 would leave a non-zero acceleration.
    for (uint8_t id : {0x00, 0x20, 0x22, 0x32, 0x35, 0x3D, 0xFF}) {
        Remote r = fresh();
        r.buttons = 0x0008;
        feed(r, {id, 0x10, 0x00, 1, 2, 3});
        EXPECT_EQ(r.active, 1);
        EXPECT_EQ(r.buttons, 0x0008) << int(id);
        EXPECT_EQ(r.accel[0], 0.0f);
    }
}

TEST(RemoteDecoding, AReleasedButtonStaysReleasedUntilAReportShowsItUp) {
    Remote r = fresh();
    // A bit in released is dropped only when a report shows that button up. The first report still
    // has 0x0008 set, so that bit stays while 0x1000 goes; the second shows nothing pressed and
    // clears the rest.
    r.released = 0x0008 | 0x1000;
    feed(r, {0x30, 0x00, 0x08});  // A still held, PLUS up
    EXPECT_EQ(r.released, 0x0008);
    feed(r, {0x30, 0x00, 0x00});
    EXPECT_EQ(r.released, 0);
    // Bits that name no button are never released by a report.
    r.released = 0x0060;
    // The report has both of these bits at zero, yet they survive, so the clearing has to be
    // limited to the bits that stand for buttons.
    feed(r, {0x30, 0x00, 0x00});
    EXPECT_EQ(r.released, 0x0060);
}

TEST(RemoteDecoding, CalibrationIsTakenFromAnErrorFreeReplyToTheCalibrationRead) {
    // After the ID and two button bytes come the size and error byte, the address 0x0016 and seven
    // data bytes: zero-g for three axes, one byte that is skipped (99), then one-g for three axes.
    Bytes reply = {0x21, 0x00, 0x00, 0x60, 0x00, 0x16, 120, 121, 122, 99, 140, 141, 142};
    struct Case {
        uint8_t size_error;
        uint32_t pending;
        bool taken;
    };
    // The low four bits of the size and error byte are the error code, so 0x68 and 0x6F are
    // refused while 0x60 passes. The last two cases carry good data, but no read is pending or one
    // for another address is, so the reply must not be taken as calibration.
    const Case cases[] = {{0x60, 0x16, true}, {0x68, 0x16, false}, {0x6F, 0x16, false},
                          {0x60, 0x00, false}, {0x60, 0x20, false}};
    for (const Case& c : cases) {
        Remote r = fresh();
        r.pending_read = c.pending;
        Bytes rep = reply;
        rep[3] = c.size_error;
        feed(r, rep);
        if (c.taken) {
            EXPECT_EQ(r.zero_g, (std::array<uint8_t, 3>{120, 121, 122}));
            EXPECT_EQ(r.one_g, (std::array<uint8_t, 3>{140, 141, 142}));
            EXPECT_EQ(r.pending_read, 0u);
        } else {
            EXPECT_EQ(r.zero_g, (std::array<uint8_t, 3>{130, 130, 130}));
            EXPECT_EQ(r.pending_read, c.pending);
        }
    }
    // An error reply leaves the request pending: the next good reply calibrates.
    Remote r = fresh();
    r.pending_read = kCalibrationAddress;
    Bytes bad = reply;
    bad[3] = 0x67;
    feed(r, bad);
    feed(r, reply);
    EXPECT_EQ(r.zero_g[0], 120);
    EXPECT_EQ(r.pending_read, 0u);
}

TEST(RemoteDecoding, AccelerationIsCalibratedPerAxis) {
    struct Case {
        uint8_t x, y, z;
        float ax, ay, az;
    };
    // Each axis is (raw - zero) / (zero - one). The last case takes both ends of the byte range:
    // (0 - 130) / -25 = 5.2 and (255 - 130) / -25 = -5, so results are not clamped to one g.
    const Case cases[] = {
        {130, 130, 130, 0, 0, 0},
        {130, 130, 155, 0, 0, -1},
        {105, 155, 180, 1, -1, -2},
        {0, 255, 130, 5.2f, -5.0f, 0},
    };
    for (const Case& c : cases) {
        Remote r = fresh();
        feed(r, {0x31, 0, 0, c.x, c.y, c.z});
        EXPECT_FLOAT_EQ(r.accel[0], c.ax);
        EXPECT_FLOAT_EQ(r.accel[1], c.ay);
        EXPECT_FLOAT_EQ(r.accel[2], c.az);
        // Orientation is the acceleration times 90 with the first two axes swapped: in the third
        // case ax = 1 and ay = -1 give -90 and 90. The third angle stays 0 whatever the z axis
        // reads.
        EXPECT_FLOAT_EQ(r.orientation[0], c.ay * 90);
        EXPECT_FLOAT_EQ(r.orientation[1], c.ax * 90);
        EXPECT_EQ(r.orientation[2], 0.0f);
        EXPECT_EQ(r.raw, (std::array<uint8_t, 3>{c.x, c.y, c.z}));
    }
    // Equal zero-g and one-g: a span of 1.
    Remote r = fresh();
    // Here zero - one would be 0 and the division would have no finite result. With 1 in its place
    // the plain difference comes out: 103 - 100 = 3 and 90 - 100 = -10, with the sign not turned
    // round as it is under the default calibration.
    r.zero_g = {100, 100, 100};
    r.one_g = {100, 100, 100};
    feed(r, {0x31, 0, 0, 103, 100, 90});
    EXPECT_FLOAT_EQ(r.accel[0], 3);
    EXPECT_FLOAT_EQ(r.accel[2], -10);
}

TEST(RemoteDecoding, SmoothingAveragesTheWholeWindowIncludingUnwrittenSlots) {
    Remote r = fresh();
    r.window = 10;
    // The sum is always divided by the full window, so slots not yet written count as 0: after
    // three reports a_z is -3 / 10 = -0.3, and only from the tenth on is it -1. Twelve reports
    // also take the ring past its end, leaving the next slot at 12 - 10 = 2.
    for (int k = 1; k <= 12; ++k) {
        feed(r, {0x31, 0, 0, 130, 130, 155});  // a_z = -1
        float expected = -std::min(k, 10) / 10.0f;
        EXPECT_NEAR(r.accel[2], expected, 1e-6) << "report " << k;
    }
    EXPECT_EQ(r.ring_pos, 2);
    // A window of 1: the last value itself.
    r.window = 1;
    r.ring_pos = 0;
    feed(r, {0x31, 0, 0, 105, 130, 130});
    EXPECT_FLOAT_EQ(r.accel[0], 1);
    // A ring position outside the window (the window shrank) starts again at 0.
    r.window = 3;
    // The value goes into slot 0 instead of slot 7, and the position then moves on to 1. Without
    // the restart, writes would land outside the three slots that are averaged.
    r.ring_pos = 7;
    feed(r, {0x31, 0, 0, 130, 130, 130});
    EXPECT_EQ(r.ring_pos, 1);
}

TEST(RemoteDecoding, InfraRedDotsDecodeTheThreeByteFormat) {
    struct Case {
        uint8_t b0, b1, b2;
        int x, y, size, invisible;
    };
    // The third byte holds the two high bits of y, the two high bits of x and a four-bit size,
    // from the top down; x is mirrored as 1023 - raw. In the third case 0x57 adds 0x100 to both,
    // giving x = 1023 - 0x110 = 751, y = 0x120 = 288 and size 7. The second case shows that
    // extreme coordinates alone do not make a dot invisible.
    const Case cases[] = {
        {0x00, 0x00, 0x00, 1023, 0, 0, 0},
        {0xFF, 0xFF, 0x30 | 0xC0 | 0x03, 0, 1023, 3, 0},
        {0x10, 0x20, 0x10 | 0x40 | 0x07, 1023 - 0x110, 0x120, 7, 0},
        {0xFF, 0xFF, 0xFF, 0, 1023, 15, 1},
    };
    for (const Case& c : cases) {
        uint8_t b[3] = {c.b0, c.b1, c.b2};
        Dot d = decode_dot(b);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(d.invisible, c.invisible);
    }
}

// The dot bytes of a report for dots at (x, y); nullptr-like size 15 for hidden ones.
Bytes ir_report(std::initializer_list<std::array<int, 3>> dots) {
    Bytes r = {0x33, 0, 0, 130, 130, 130};
    for (const auto& d : dots) {
        // A hidden dot is sent as three 0xFF bytes and its coordinates are ignored, so the tests
        // can leave them at 0.
        if (d[2] == 15) {
            r.insert(r.end(), {0xFF, 0xFF, 0xFF});
            continue;
        }
        // This undoes what decode_dot does, mirroring included. For (500, 300) with size 2, raw is
        // 523 = 0x20B and y is 0x12C, so the bytes are 0x0B, 0x2C and 0x20 | 0x40 | 0x02 = 0x62.
        int raw = 1023 - d[0];
        r.push_back(static_cast<uint8_t>(raw & 0xFF));
        r.push_back(static_cast<uint8_t>(d[1] & 0xFF));
        r.push_back(static_cast<uint8_t>(((raw >> 8) << 4) | ((d[1] >> 8) << 6) | d[2]));
    }
    while (r.size() < 18) r.push_back(0xFF);
    return r;
}

TEST(RemoteDecoding, TheCursorFollowsDotsOneAndTwo) {
    const std::array<int, 3> hidden = {0, 0, 15};
    struct Step {
        std::array<int, 3> d1, d2;
        int cx, cy;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Half the last seen distance between the dots stands in for the one that is lost. In the
    // second case dot 2 was 200 right of and 100 below dot 1, so dot 1 alone at (600, 300) puts
    // the cursor at (600 + 100, 300 + 50). The signs matter: with the dots the other way round the
    // same dot gives (500, 250).
    const Case cases[] = {
        {"both dots: their middle",
         {{{500, 300, 2}, {700, 400, 2}, 600, 350}}},
        {"dot 1 alone after both, dot 2 to its right: half a span to the right",
         {{{500, 300, 2}, {700, 400, 2}, 600, 350}, {{600, 300, 2}, hidden, 700, 350}}},
        {"dot 1 alone after both, dot 2 to its left: half a span to the left",
         {{{700, 400, 2}, {500, 300, 2}, 600, 350}, {{600, 300, 2}, hidden, 500, 250}}},
        {"dot 2 alone, dot 2 to the right: half a span to its left",
         {{{500, 300, 2}, {700, 400, 2}, 600, 350}, {hidden, {800, 500, 2}, 700, 450}}},
        {"dot 2 alone, dot 2 to the left: half a span to its right",
         {{{700, 400, 2}, {500, 300, 2}, 600, 350}, {hidden, {100, 100, 2}, 200, 150}}},
        {"no dot: the cursor stays",
         {{{500, 300, 2}, {700, 400, 2}, 600, 350}, {hidden, hidden, 600, 350}}},
        {"dot 1 alone before any pair: no span",
         {{{321, 123, 2}, hidden, 321, 123}}},
    };
    for (const Case& c : cases) {
        // One record serves all steps of a case, since the distance learned from a step with both
        // dots is what a later step with one dot uses. A new record per case keeps that distance
        // from leaking into the next.
        Remote r = fresh();
        for (const Step& s : c.steps) {
            feed(r, ir_report({s.d1, s.d2, hidden, hidden}));
            EXPECT_EQ(r.cursor_x, s.cx) << c.what;
            EXPECT_EQ(r.cursor_y, s.cy) << c.what;
        }
    }
}

TEST(RemoteDecoding, ShortReportsReadZerosWhereTheyEnd) {
    Remote r = fresh();
    // The missing bytes read as 0, which is a valid value and not "no data": acceleration becomes
    // (0 - 130) / -25 = 5.2, and a dot of zero bytes has size 0 and so counts as visible.
    feed(r, {0x33, 0x00, 0x08});  // no accelerometer, no dots
    EXPECT_EQ(r.buttons, 0x0008);
    EXPECT_FLOAT_EQ(r.accel[0], (0.0f - 130) / -25);
    EXPECT_EQ(r.dots[0].invisible, 0);
}

TEST(RemoteReports, OutputReportsByteForByte) {
    Remote r = fresh();
    // The LED bits sit in the high half of the byte and rumble is bit 0, so 0x50 becomes 0x51 with
    // rumble on. The mode and camera reports carry the same rumble bit, turning 0x00 into 0x01 and
    // 0x04 into 0x05; a report sent without it would not match the record's state.
    r.leds = 0x50;
    struct Case {
        const char* what;
        OutputReport report;
        Bytes bytes;
    };
    Remote rumbling = fresh();
    rumbling.leds = 0x50;
    rumbling.rumble = 1;
    rumbling.ir = 1;
    const uint8_t one[] = {0x08};
    const uint8_t nine[] = {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64};
    const Case cases[] = {
        {"LEDs", leds_report(r), {0x11, 0x50}},
        {"LEDs and rumble", leds_report(rumbling), {0x11, 0x51}},
        {"mode without camera", mode_report(r), {0x12, 0x00, 0x31}},
        {"mode with camera and rumble", mode_report(rumbling), {0x12, 0x01, 0x33}},
        {"camera 1", camera_report(r, 0x13), {0x13, 0x04}},
        {"camera 2 with rumble", camera_report(rumbling, 0x1A), {0x1A, 0x05}},
        {"memory read", memory_read_report(0x16, 7), {0x17, 0, 0, 0, 0x16, 0, 7}},
        {"memory write of 1",
         memory_write_report(0x04B00030, one, 1),
         {0x16, 0x04, 0xB0, 0x00, 0x30, 1, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"memory write of 9",
         memory_write_report(0x04B00000, nine, 9),
         {0x16, 0x04, 0xB0, 0x00, 0x00, 9, 0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00,
          0x64, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The size field is the report's own length, not that of the buffer: 2 for LEDs, but 22
        // for a memory write of one byte, whose 16 data bytes are always sent in full after the
        // ID, four address bytes and the count.
        Bytes got(c.report.bytes.begin(), c.report.bytes.begin() + c.report.size);
        EXPECT_EQ(got, c.bytes) << c.what;
        // Padding past a report's own bytes is zero.
        for (size_t i = c.report.size; i < kStandardReportSize; ++i)
            EXPECT_EQ(c.report.bytes[i], 0) << c.what;
    }
}

TEST(RemoteReports, ProductNames) {
    EXPECT_STREQ(remote_product_name(0x057E, 0x0306), "Nintendo RVL-CNT-01");
    EXPECT_STREQ(remote_product_name(0x057E, 0x0330), "Nintendo RVL-CNT-01-TR");
    // Vendor and product must both match. An unknown pair gives an empty string and not a null
    // pointer, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(remote_product_name(0x057E, 0x0337), "");
    EXPECT_STREQ(remote_product_name(0x046D, 0x0306), "");
}

}  // namespace
}  // namespace zor::input

namespace zor::platform {
namespace {

TEST(HidEntries, TheHidIdLineOfAUeventFile) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t bus, vendor, product;
    };
    // Fields may be shorter than usual, in either letter case, and the final newline may be
    // missing. The key must begin its line, all three fields must be there and nothing may follow
    // them. A vendor of 0x1057E is refused and not cut down to 0x057E, which would pass for a
    // known one.
    const Case cases[] = {
        {"DRIVER=wiimote\nHID_ID=0005:0000057E:00000306\nHID_NAME=Nintendo RVL-CNT-01\n", true, 5, 0x57E, 0x306},
        {"HID_ID=0005:0000057e:00000330", true, 5, 0x57E, 0x330},
        {"HID_ID=3:46D:C52B\n", true, 3, 0x46D, 0xC52B},
        {"HID_NAME=x\n", false, 0, 0, 0},
        {"HID_ID=0005:0000057E\n", false, 0, 0, 0},
        {"HID_ID=0005:0001057E:00000306\n", false, 0, 0, 0},  // not a 16-bit ID
        {"HID_ID=0005:0000057E:00000306x\n", false, 0, 0, 0},
        {"HID_ID=0005:000000000057E:306\n", false, 0, 0, 0},  // too many digits
        {"XHID_ID=0005:0000057E:00000306\n", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HidIdentity id;
        EXPECT_EQ(parse_hid_uevent(c.text, id), c.ok) << c.text;
        // The fields are compared only after a successful parse; what a failed one leaves in id is
        // not laid down here.
        if (c.ok) {
            EXPECT_EQ(id.bus, c.bus);
            EXPECT_EQ(id.vendor, c.vendor);
            EXPECT_EQ(id.product, c.product);
        }
    }
}

TEST(HidEntries, EntriesInTheNumericOrderOfTheirNames) {
    // Sorting as text would put hidraw10 before hidraw2. Names without a number, with a letter
    // after it or with another prefix are left out, and so is a number too large for 32 bits.
    std::vector<std::string> got =
        hidraw_order({"hidraw10", ".", "hidraw2", "..", "hidraw", "hidraw1x", "hidraw0", "input3",
                      "hidraw9", "hidraw99999999999"});
    EXPECT_EQ(got, (std::vector<std::string>{"hidraw0", "hidraw2", "hidraw9", "hidraw10"}));
}

}  // namespace
}  // namespace zor::platform
