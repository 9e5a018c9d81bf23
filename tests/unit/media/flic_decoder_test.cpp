// The flic decoder on files made here: the header's timing and checks, every chunk
// type with runs, literals and pairs cut at the image's edges, palettes, frame records
// whose sizes and counts disagree with their data, and the texture layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/flic_decoder.h"
#include "media/flic_fixtures.h"

namespace zor::media::testing {
namespace {

constexpr size_t kLimit = size_t{64} << 20;

TEST(FlicHeader, TimingDepthAndType) {
    struct Case {
        int type;
        uint32_t speed;
        int depth;
        int delay, rate;
        const char* error;
    };
    const Case cases[] = {
        {0xAF11, 0, 8, 70, 14, ""},     // FLI speed 0 is 5 ticks of 1/70 s
        {0xAF11, 3, 0, 42, 23, ""},     // depth 0 reads as 8
        {0xAF12, 40, 8, 40, 25, ""},    // FLC speed in milliseconds
        {0xAF12, 0, 8, 70, 14, ""},     // FLC speed 0 as 70 ms
        {0xAF12, 1000, 8, 1000, 1, ""}, // one frame a second
        {0xAF12, 1500, 8, 1500, 1, ""}, // a delay above a second: still a rate of 1
        {0xAF11, 70000, 8, 980000, 1, ""},
        {0xAF12, 40, 255, 0, 0, "Unsupported bit depth 255 in file x.flc"},
        {0xAF12, 40, 16, 0, 0, "Unsupported bit depth 16 in file x.flc"},
        {0x9119, 40, 8, 0, 0, "Not an FLI/FLC file x.flc"},
    };
    for (const Case& c : cases) {
        FlicFile f(c.type, 3, 10, 20, c.speed, c.depth);
        auto s = memory_stream(f.bytes);
        FlicHeader h;
        std::string error;
        bool ok = flic_read_header(s.get(), "x.flc", h, error);
        EXPECT_EQ(ok, *c.error == 0) << c.speed;
        EXPECT_EQ(error, c.error);
        if (!ok) continue;
        EXPECT_EQ(h.delay_ms, c.delay) << c.speed;
        EXPECT_EQ(h.rate, c.rate) << c.speed;
        EXPECT_EQ(h.frame_count, 3);
        EXPECT_EQ(h.width, 10);
        EXPECT_EQ(h.height, 20);
        EXPECT_EQ(h.depth, 8);
    }
    Data shortened = FlicFile(0xAF11, 1, 1, 1, 0).bytes;
    shortened.resize(127);
    auto s = memory_stream(shortened);
    FlicHeader h;
    std::string error;
    EXPECT_FALSE(flic_read_header(s.get(), "x.fli", h, error));
    EXPECT_EQ(error, "Read error from file x.fli");
}

// A 5 x 3 image whose palette entry i is (i, 255 - i, 7), every pixel index 9 at start.
struct Image5x3 : ::testing::Test {
    FlicDecoder d;
    void SetUp() override {
        ASSERT_TRUE(flic_decoder_open(d, 5, 3, kLimit));
        for (int i = 0; i < 256; ++i) {
            d.palette[i * 3] = static_cast<unsigned char>(i);
            d.palette[i * 3 + 1] = static_cast<unsigned char>(255 - i);
            d.palette[i * 3 + 2] = 7;
        }
        for (size_t p = 0; p < d.image.size(); p += 3) {
            d.image[p] = 9;
            d.image[p + 1] = 246;
            d.image[p + 2] = 7;
        }
    }
    // The rows as palette indices; -1 for a pixel that is no palette colour.
    std::vector<std::vector<int>> rows() const {
        std::vector<std::vector<int>> out(3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const unsigned char* c = &d.image[(y * 5 + x) * 3];
                bool colour = c[1] == 255 - c[0] && c[2] == 7;
                out[y].push_back(colour ? c[0] : -1);
            }
        return out;
    }
};

using Rows = std::vector<std::vector<int>>;

TEST_F(Image5x3, PixelChunksCutAtTheEdges) {
    struct Case {
        const char* what;
        int type;
        Data data;
        Rows expected;
    };
    const Case cases[] = {
        {"BYTE_RUN with counts: a run cut at the right edge, a literal past it skipped",
         15,
         {3, 0xFE, 1, 2, 5, 3, 0xFC, 4, 5, 6, 7,  // row 0: literal, run of 5 cut to 3,
                                                  // literal of 4 wholly past the edge
          0,                                      // row 1 unchanged
          2, 0xFD, 6, 7, 8, 0xFD, 1, 2, 3},       // row 2: a literal cut after 2
         {{1, 2, 3, 3, 3}, {9, 9, 9, 9, 9}, {6, 7, 8, 1, 2}}},
        {"BYTE_RUN without counts: packets run on, a full row going to the next",
         15,
         {0, 0xFE, 1, 2, 3, 5, 0, 2, 6, 0xFD, 7, 8, 1, 0, 9, 4, 0, 0xFF, 3},
         {{1, 2, 5, 5, 5}, {6, 6, 7, 8, 1}, {4, 4, 4, 4, 4}}},
        {"FLI_COPY",
         16,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}}},
        {"DELTA_FLI: literal and run cut, rows below the image not written",
         12,
         {0, 0, 4, 0,                       // from row 0, 4 rows (the last below the image)
          1, 3, 3, 5, 6, 7,                 // row 0: skip 3, literal 5 6 | 7
          2, 1, 2, 1, 2, 1, 0xFD, 4,        // row 1: skip 1, literal 1 2, skip 1, run 4 cut
          0,                                // row 2 unchanged
          1, 0, 0xFB, 8},                   // row 3: below the image
         {{9, 9, 9, 5, 6}, {9, 1, 2, 9, 4}, {9, 9, 9, 9, 9}}},
        {"DELTA_FLI from row 2",
         12,
         {2, 0, 1, 0, 1, 0, 0xFE, 3},
         {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {3, 3, 9, 9, 9}}},
        {"DELTA_FLC: literal past the edge skipped in the data, a pair cut at an odd "
         "width, a row skip past the bottom",
         7,
         {4, 0,                             // 4 rows
          1, 0, 3, 2, 5, 6, 7, 8,           // row 0: skip 3, 2 pairs of literals: 5 6 | 7 8
          1, 0, 2, 0xFE, 3, 4,              // row 1: skip 2, pair 3 4 twice, cut after 3
          0xF0, 0xFF,                       // skip 16 rows: below the image
          1, 0, 0, 0xFF, 5, 5},             // a row that is not written
         {{9, 9, 9, 5, 6}, {9, 9, 3, 4, 3}, {9, 9, 9, 9, 9}}},
        {"DELTA_FLC: a row skip before the first row",
         7,
         {1, 0, 0xFE, 0xFF, 1, 0, 1, 1, 4, 5},
         {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 4, 5, 9, 9}}},
        {"CEL data and postage stamps are dropped", 3, {1, 2, 3}, {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}}},
        {"postage stamp", 18, {0xFF, 0xFF, 0xFF}, {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}}},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(flic_decode_chunk(d, c.type, c.data.data(), c.data.size()), FlicChunkResult::kOk)
            << c.what;
        EXPECT_EQ(rows(), c.expected) << c.what;
    }
}

TEST_F(Image5x3, BlackIgnoresThePalette) {
    EXPECT_EQ(flic_decode_chunk(d, 13, nullptr, 0), FlicChunkResult::kOk);
    EXPECT_EQ(d.image, Data(5 * 3 * 3, 0));
}

TEST_F(Image5x3, CountsThatOutrunTheData) {
    struct Case {
        int type;
        Data data;
    };
    const Case cases[] = {
        {4, {0xFF, 0xFF, 0, 1, 1, 2, 3, 0, 1, 4}},        // 65,535 palette packets
        {11, {1, 0, 0, 4, 1, 2, 3}},                       // 4 colours, 1 given
        {15, {3, 0xFE, 1}},                                // a literal of 2, 1 given
        {15, {200, 1, 1}},                                 // 200 packets in row 0
        {15, {0, 5}},                                      // a run without its index
        {16, {1, 2, 3}},                                   // 3 of 15 indices
        {12, {0, 0, 0xFF, 0xFF, 0, 0}},                    // 65,535 rows, 2 given
        {12, {0, 0, 1, 0, 3, 0, 2, 1}},                    // literal of 2, 1 given
        {7, {0xFF, 0xFF, 0, 0, 0, 0}},                     // 65,535 rows, 2 given
        {7, {1, 0, 0xFF, 0x7F, 0, 1, 1}},                  // 32,767 packets in a row
        {7, {1, 0, 1, 0, 0, 0xFF, 1}},                     // a pair with one index
        {7, {1, 0, 0xFE}},                                 // half a word
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(flic_decode_chunk(d, c.type, c.data.data(), c.data.size()),
                  FlicChunkResult::kShort)
            << "type " << c.type << ", " << c.data.size() << " bytes";
    }
    EXPECT_EQ(flic_decode_chunk(d, 5, nullptr, 0), FlicChunkResult::kUnsupported);
    EXPECT_EQ(flic_decode_chunk(d, 17, nullptr, 0), FlicChunkResult::kUnsupported);
}

TEST_F(Image5x3, PalettePackets) {
    auto entry = [&](int i) {
        return std::vector<int>{d.palette[i * 3], d.palette[i * 3 + 1], d.palette[i * 3 + 2]};
    };
    // Two packets: skip 2, one colour; skip 1, two colours.
    Data p256 = {2, 0, 2, 1, 10, 20, 30, 1, 2, 40, 50, 60, 70, 80, 90};
    ASSERT_EQ(flic_decode_chunk(d, 4, p256.data(), p256.size()), FlicChunkResult::kOk);
    EXPECT_EQ(entry(2), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(entry(3), (std::vector<int>{3, 252, 7}));
    EXPECT_EQ(entry(4), (std::vector<int>{40, 50, 60}));
    EXPECT_EQ(entry(5), (std::vector<int>{70, 80, 90}));

    // 6-bit components times 4, kept in a byte.
    Data p64 = {1, 0, 7, 1, 63, 1, 0};
    ASSERT_EQ(flic_decode_chunk(d, 11, p64.data(), p64.size()), FlicChunkResult::kOk);
    EXPECT_EQ(entry(7), (std::vector<int>{252, 4, 0}));

    // A packet past entry 255 writes 254 and 255, skips its third colour, and the next
    // packet is read after it (entries beyond 255 are not wrapped to 0).
    Data past = {2, 0, 254, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 1, 4, 4, 4};
    ASSERT_EQ(flic_decode_chunk(d, 4, past.data(), past.size()), FlicChunkResult::kOk);
    EXPECT_EQ(entry(254), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(entry(255), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(entry(0), (std::vector<int>{0, 255, 7}));
    EXPECT_EQ(entry(1), (std::vector<int>{1, 254, 7}));

    // A count of 0 is 256 colours.
    Data all = {1, 0, 0, 0};
    for (int i = 0; i < 256; ++i) all.insert(all.end(), {5, 6, static_cast<unsigned char>(i)});
    ASSERT_EQ(flic_decode_chunk(d, 4, all.data(), all.size()), FlicChunkResult::kOk);
    EXPECT_EQ(entry(0), (std::vector<int>{5, 6, 0}));
    EXPECT_EQ(entry(255), (std::vector<int>{5, 6, 255}));
}

// Steps through a file as a play run does and returns each step's result and error.
std::vector<std::string> steps(FlicDecoder& d, const Data& bytes, int n, int w, int h) {
    auto s = memory_stream(bytes);
    EXPECT_TRUE(flic_decoder_open(d, w, h, kLimit));
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string error;
        FlicStep r = flic_decode_frame(d, s.get(), "t.flc", error);
        out.push_back(r == FlicStep::kDecoded   ? "frame"
                      : r == FlicStep::kSkipped ? "prefix"
                                                : error);
    }
    return out;
}

TEST(FlicFrames, PaletteInTheMiddleOfAFrame) {
    FlicFile f(0xAF12, 1, 2, 2, 40);
    f.frame({palette_chunk(4, 1, {200, 0, 0}),
             chunk(15, {1, 0xFE, 1, 1, 0}),  // row 0: index 1 twice; row 1: no packets
             palette_chunk(4, 1, {0, 0, 200}),
             chunk(12, {1, 0, 1, 0, 1, 0, 0xFE, 1})});  // row 1: index 1 twice
    FlicDecoder d;
    EXPECT_EQ(steps(d, f.bytes, 1, 2, 2), std::vector<std::string>{"frame"});
    EXPECT_EQ(d.image, (Data{200, 0, 0, 200, 0, 0, 0, 0, 200, 0, 0, 200}));
}

TEST(FlicFrames, RecordsAndChunksThatDisagreeWithTheData) {
    const Data copy4 = {1, 2, 3, 4};
    FlicFile f(0xAF12, 10, 2, 2, 40);
    f.frame({chunk(3, {9, 9})}, 0xF100)                         // prefix record
        .frame({}, 0x00A1)                                      // old prefix record
        .frame({chunk(16, copy4)}, 0x1234)                      // another record type
        .frame({chunk(99, {1}), chunk(16, copy4)})              // unsupported chunk first
        .frame({chunk(16, copy4, 0)})                           // FLI_COPY: its size unused
        .frame({chunk(4, {0, 0}, 3)})                           // chunk size below 6
        .frame({chunk(12, {0, 0, 0, 0}, 100)})                  // chunk longer than its frame
        .frame({chunk(16, {5, 6})})                             // FLI_COPY past its frame
        .frame({chunk(13, {})}, 0xF1FA, -1, 2)                  // a count of 2, one chunk
        .frame({chunk(12, {0, 0, 0xFF, 0xFF, 0, 0}, 7000)}, 0xF1FA, 10000);  // past the file
    FlicDecoder d;
    auto got = steps(d, f.bytes, 11, 2, 2);
    const std::string read_error = "Read error from file t.flc";
    const std::vector<std::string> expected = {
        "prefix",
        "prefix",
        "Unsuported frame (magic=0x1234) in file t.flc",
        "Unsuported chunk (magic=99) in file t.flc",
        "frame",
        read_error,
        read_error,
        read_error,
        read_error,
        read_error,
        read_error,  // past the last record
    };
    EXPECT_EQ(got, expected);
}

TEST(FlicFrames, NextRecordFollowsAFailedOne) {
    FlicFile f(0xAF12, 3, 1, 1, 40);
    f.frame({palette_chunk(4, 1, {9, 9, 9}), chunk(16, {1})})
        .frame({palette_chunk(4, 1, {50, 50, 50}), chunk(42, {}), chunk(16, {1})})
        .frame({chunk(16, {1})});
    FlicDecoder d;
    auto s = memory_stream(f.bytes);
    ASSERT_TRUE(flic_decoder_open(d, 1, 1, kLimit));
    std::string error;
    EXPECT_EQ(flic_decode_frame(d, s.get(), "n", error), FlicStep::kDecoded);
    EXPECT_EQ(d.image, (Data{9, 9, 9}));
    EXPECT_EQ(flic_decode_frame(d, s.get(), "n", error), FlicStep::kFailed);
    EXPECT_EQ(error, "Unsuported chunk (magic=42) in file n");
    EXPECT_EQ(d.image, (Data{9, 9, 9})) << "the chunks after the unsupported one are not read";
    EXPECT_EQ(flic_decode_frame(d, s.get(), "n", error), FlicStep::kDecoded);
    EXPECT_EQ(d.image, (Data{50, 50, 50}));
    // Back to the first record: the palette and the picture persist.
    flic_decoder_rewind(d);
    EXPECT_EQ(flic_decode_frame(d, s.get(), "n", error), FlicStep::kDecoded);
    EXPECT_EQ(d.image, (Data{9, 9, 9}));
}

TEST(FlicFrames, RecordLongerThanTheFileWhoseChunksFit) {
    FlicFile f(0xAF12, 1, 1, 1, 40);
    f.frame({chunk(16, {0})}, 0xF1FA, 16 + 6 + 1 + 1);  // one byte past the end
    FlicDecoder d;
    EXPECT_EQ(steps(d, f.bytes, 1, 1, 1), std::vector<std::string>{"frame"});
}

TEST(FlicFrames, FramesTooLargeForTheLimitAreRefused) {
    // The limit is on the texture at 4 bytes a texel.
    FlicDecoder d;
    EXPECT_FALSE(flic_decoder_open(d, 65535, 65535, kLimit));
    EXPECT_FALSE(flic_decoder_open(d, 513, 512, 1 << 20));
    EXPECT_TRUE(flic_decoder_open(d, 512, 512, 1 << 20));
    EXPECT_EQ(d.image.size(), 512u * 512 * 3);
    EXPECT_TRUE(flic_decoder_open(d, 0, 0, kLimit));
    EXPECT_TRUE(d.image.empty());
}

TEST(FlicTexture, LayoutAndTexels) {
    struct Case {
        int w, h, tw, th;
        bool rgba;
    };
    const Case cases[] = {{256, 256, 256, 256, false}, {320, 200, 512, 256, true},
                          {64, 64, 64, 64, false},     {360, 280, 512, 512, true},
                          {0, 0, 1, 1, true},          {1, 1, 1, 1, false},
                          {321, 74, 512, 128, true}};
    for (const Case& c : cases) {
        FlicTextureLayout t = flic_texture_layout(c.w, c.h);
        EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
        EXPECT_EQ(t.rgba, c.rgba) << c.w << "x" << c.h;
    }

    // 3 x 2 in a 4 x 2 RGBA texture: rows bottom first, opaque inside, clear outside.
    FlicDecoder d;
    ASSERT_TRUE(flic_decoder_open(d, 3, 2, kLimit));
    for (size_t i = 0; i < d.image.size(); ++i) d.image[i] = static_cast<unsigned char>(i + 1);
    FlicTextureLayout t = flic_texture_layout(3, 2);
    Data texels(t.bytes(), 0);
    flic_fill_texels(d, t, texels.data());
    EXPECT_EQ(texels, (Data{10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255, 0, 0, 0, 0,
                            1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 0}));

    // 2 x 2 fills its texture: plain RGB rows, bottom first.
    ASSERT_TRUE(flic_decoder_open(d, 2, 2, kLimit));
    for (size_t i = 0; i < d.image.size(); ++i) d.image[i] = static_cast<unsigned char>(i + 1);
    t = flic_texture_layout(2, 2);
    texels.assign(t.bytes(), 0);
    flic_fill_texels(d, t, texels.data());
    EXPECT_EQ(texels, (Data{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace zor::media::testing
