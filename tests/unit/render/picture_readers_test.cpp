// The PNG, JPEG and GIF readers on pictures made here with exact colours: every PNG
// colour type and depth and every kind of GIF gives what the image library's own loader
// gives, the three source kinds agree, grey and progressive JPEGs decode, and damaged or
// hostile files fail with the readers' messages instead of crashing, reading on for ever
// or allocating what they declare.
#include "render/picture_readers.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/harness.h"
#include "render/images.h"
#include "render/picture_fixtures.h"

namespace zor::render {
namespace {

using fixtures::Bytes;
using fixtures::PngSpec;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const {
        if (s) SDL_FreeSurface(s);
    }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

Surface png_from(const Bytes& b, PictureFailure* why = nullptr) {
    return Surface(read_png(PictureSource::memory(b.data(), b.size()), why));
}
Surface jpeg_from(const Bytes& b, PictureFailure* why = nullptr) {
    return Surface(read_jpeg(PictureSource::memory(b.data(), b.size()), why));
}

// The RGBA bytes of pixel (x, y) after the loader's conversion (top row first).
std::vector<uint8_t> rgba_pixels(SDL_Surface* s) {
    Surface rgba(to_rgba(s));
    EXPECT_TRUE(rgba);
    std::vector<uint8_t> out;
    if (!rgba) return out;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        out.insert(out.end(), row, row + rgba->w * 4);
    }
    return out;
}

// Deterministic bytes for picture rows.
std::vector<uint8_t> noise(size_t n, unsigned seed) {
    std::vector<uint8_t> out(n);
    unsigned x = seed * 2654435761u + 7;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

struct PngCase {
    const char* name;
    int colour_type;
    int bit_depth;
    bool interlaced;
    int trns;            // 0 none, 1 one transparent palette entry / a colour key, 2 partial alphas
    int bits_per_pixel;  // of the reader's surface
    // False where the image library's loader is wrong: it keys a 16-bit colour on the
    // low byte of each channel (the stripped pixels keep the high byte), and it
    // garbles grey pictures below 8 bits that have a transparent level.
    bool library_agrees = true;
};

const PngCase kPngCases[] = {
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 32},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, 32},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, 0, 24},
    {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, 0, 24},
    {"rgb16_key", PNG_COLOR_TYPE_RGB, 16, false, 1, 24, false},
    {"rgb8_key", PNG_COLOR_TYPE_RGB, 8, false, 1, 24},
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, 0, 8},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, 0, 8},
    {"grey4_key", PNG_COLOR_TYPE_GRAY, 4, false, 1, 8, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, true, 0, 8},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, 0, 8},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, 32},
    {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0, 32},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, 0, 8},
    {"palette4_key", PNG_COLOR_TYPE_PALETTE, 4, false, 1, 8},
    {"palette8_alphas", PNG_COLOR_TYPE_PALETTE, 8, true, 2, 32},
};

PngSpec make_png(const PngCase& c, int w, int h) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = c.colour_type;
    s.bit_depth = c.bit_depth;
    s.interlaced = c.interlaced;
    int channels = c.colour_type == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                   : c.colour_type == PNG_COLOR_TYPE_RGB        ? 3
                   : c.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
    size_t row_bytes = (static_cast<size_t>(w) * channels * c.bit_depth + 7) / 8;
    s.rows = noise(row_bytes * h, static_cast<unsigned>(c.colour_type * 31 + c.bit_depth));
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
        int entries = 1 << c.bit_depth;
        for (int i = 0; i < entries; ++i)
            s.palette.push_back(png_color{static_cast<png_byte>(i * 37),
                                          static_cast<png_byte>(255 - i),
                                          static_cast<png_byte>(i * 11)});
        if (c.trns == 1) {
            s.trns_alpha = {255, 0, 255};
            // The first pixel uses the transparent entry.
            s.rows[0] = static_cast<uint8_t>((s.rows[0] & ((1 << (8 - c.bit_depth)) - 1)) |
                                             (1 << (8 - c.bit_depth)));
        }
        if (c.trns == 2) s.trns_alpha = {0, 128, 0, 255};
    } else if (c.trns == 1) {
        s.has_trns_colour = true;
        // The colour of the first pixel, so that the key is really used.
        if (c.colour_type == PNG_COLOR_TYPE_GRAY) {
            unsigned v = s.rows[0] >> (8 - c.bit_depth);
            s.trns_colour.gray = static_cast<png_uint_16>(v);
        } else if (c.bit_depth == 16) {
            s.trns_colour.red = static_cast<png_uint_16>(s.rows[0] << 8 | s.rows[1]);
            s.trns_colour.green = static_cast<png_uint_16>(s.rows[2] << 8 | s.rows[3]);
            s.trns_colour.blue = static_cast<png_uint_16>(s.rows[4] << 8 | s.rows[5]);
        } else {
            s.trns_colour.red = s.rows[0];
            s.trns_colour.green = s.rows[1];
            s.trns_colour.blue = s.rows[2];
        }
    }
    return s;
}

class PngTypes : public ::testing::TestWithParam<PngCase> {};

// The reader's surface, converted as the loader converts it, is the image library's.
TEST_P(PngTypes, MatchesTheImageLibraryPixelForPixel) {
    const PngCase& c = GetParam();
    Bytes file = fixtures::encode_png(make_png(c, 13, 7));
    Surface ours = png_from(file);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->w, 13);
    EXPECT_EQ(ours->h, 7);
    EXPECT_EQ(ours->format->BitsPerPixel, c.bits_per_pixel);
    EXPECT_EQ((ours->flags & SDL_SRCCOLORKEY) != 0, c.trns == 1);

    std::vector<uint8_t> a = rgba_pixels(ours.get()), b;
    if (c.library_agrees) {
        Surface library(
            IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1));
        ASSERT_TRUE(library) << SDL_GetError();
        b = rgba_pixels(library.get());
    } else {
        // The same picture without its transparency chunk, as the library reads it,
        // with the pixels of the key colour transparent black.
        PngSpec plain = make_png(c, 13, 7);
        plain.has_trns_colour = false;
        Bytes plain_file = fixtures::encode_png(plain);
        Surface library(IMG_Load_RW(
            SDL_RWFromConstMem(plain_file.data(), static_cast<int>(plain_file.size())), 1));
        ASSERT_TRUE(library) << SDL_GetError();
        b = rgba_pixels(library.get());
        std::vector<uint8_t> key(b.begin(), b.begin() + 4);
        for (size_t i = 0; i < b.size(); i += 4)
            if (std::equal(key.begin(), key.end(), b.begin() + i)) std::fill_n(b.begin() + i, 4, 0);
    }
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    if (c.trns == 1) {
        // The first pixel has the key colour: transparent after conversion.
        EXPECT_EQ(a[3], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, PngTypes, ::testing::ValuesIn(kPngCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngReader, ExactColoursAndAlphaEdges) {
    // A 4 x 2 picture: opaque red, half-transparent green, transparent blue, white.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,  255, 255, 255, 255,
                               1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12, 13,  14,  15,  16};
    Surface s = png_from(fixtures::rgba_png(4, 2, px));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->format->BitsPerPixel, 32);
    std::vector<uint8_t> got = rgba_pixels(s.get());
    EXPECT_EQ(got, px);
}

TEST(PngReader, FileStreamAndMemoryGiveTheSamePicture) {
    test::TempDir dir;
    Bytes file = fixtures::rgba_png(8, 8, fixtures::quadrants(8, 8));
    dir.write("q.png", file);
    Surface from_memory = png_from(file);
    Surface from_file(read_png(PictureSource::file(dir.file("q.png").c_str())));
    FILE* f = fopen(dir.file("q.png").c_str(), "rb");
    ASSERT_TRUE(f);
    Surface from_stream(read_png(PictureSource::open_stream(f)));
    // The stream stays open, positioned after the image data.
    EXPECT_GT(ftell(f), 0);
    fclose(f);
    ASSERT_TRUE(from_memory && from_file && from_stream);
    EXPECT_EQ(rgba_pixels(from_memory.get()), rgba_pixels(from_file.get()));
    EXPECT_EQ(rgba_pixels(from_memory.get()), rgba_pixels(from_stream.get()));
    EXPECT_EQ(read_png(PictureSource::file(dir.file("missing.png").c_str())), nullptr);
}

// Offsets into a PNG: the signature is 8 bytes, IHDR's data starts at 16.
constexpr size_t kIhdrData = 16;

uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}
void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
// Recomputes the CRC of the chunk whose length field is at `at`.
void fix_crc(Bytes& b, size_t at) {
    uint32_t len = be32(b, at);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&b[at + 4]), len + 4);
    put_be32(b, at + 8 + len, static_cast<uint32_t>(crc));
}
size_t find_chunk(const Bytes& b, const char* type) {
    size_t at = 8;
    while (at + 8 <= b.size()) {
        if (b.compare(at + 4, 4, type) == 0) return at;
        at += 12 + be32(b, at);
    }
    return std::string::npos;
}

struct BadPng {
    const char* name;
    Bytes (*make)();
    PictureFailure why;
};

Bytes good_png() {
    return fixtures::rgba_png(16, 16, fixtures::quadrants(16, 16));
}

const BadPng kBadPngs[] = {
    {"empty", [] { return Bytes(); }, PictureFailure::kUnreadable},
    {"signature_only", [] { return good_png().substr(0, 8); }, PictureFailure::kUnreadable},
    {"ends_inside_idat",
     [] {
         Bytes b = good_png();
         return b.substr(0, find_chunk(b, "IDAT") + 12);
     },
     PictureFailure::kUnreadable},
    {"ends_before_iend",
     [] {
         Bytes b = good_png();
         return b.substr(0, find_chunk(b, "IEND") - 3);
     },
     PictureFailure::kUnreadable},
    {"bad_ihdr_crc",
     [] {
         Bytes b = good_png();
         b[kIhdrData + 13] ^= 0x55;
         return b;
     },
     PictureFailure::kUnreadable},
    {"bad_idat_crc",
     [] {
         Bytes b = good_png();
         b[find_chunk(b, "IDAT") + 10] ^= 0x55;
         return b;
     },
     PictureFailure::kUnreadable},
    {"short_idat",
     [] {
         // Image data for 16 rows, declared as 64 rows.
         Bytes b = good_png();
         put_be32(b, kIhdrData + 4, 64);
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kUnreadable},
    {"wrong_colour_type",
     [] {
         Bytes b = good_png();
         b[kIhdrData + 9] = 5;
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kUnreadable},
    {"wrong_depth_for_type",
     [] {
         Bytes b = good_png();
         b[kIhdrData + 8] = 4;  // RGBA at 4 bits
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kUnreadable},
    {"zero_width",
     [] {
         Bytes b = good_png();
         put_be32(b, kIhdrData, 0);
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kUnreadable},
    {"huge_declared_size",
     [] {
         Bytes b = good_png();
         put_be32(b, kIhdrData, 60000);
         put_be32(b, kIhdrData + 4, 60000);
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kOutOfMemory},
    {"largest_declared_size",
     [] {
         Bytes b = good_png();
         put_be32(b, kIhdrData, 0x7fffffff);
         put_be32(b, kIhdrData + 4, 0x7fffffff);
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kOutOfMemory},
    {"large_beyond_the_byte_limit",
     [] {
         // 16384 x 16384 RGBA is within the side limit but above the byte limit.
         Bytes b = good_png();
         put_be32(b, kIhdrData, 16384);
         put_be32(b, kIhdrData + 4, 16384);
         fix_crc(b, 8);
         return b;
     },
     PictureFailure::kOutOfMemory},
};

class BadPngs : public ::testing::TestWithParam<BadPng> {};

TEST_P(BadPngs, FailWithTheReadersMessage) {
    Bytes file = GetParam().make();
    PictureFailure why = PictureFailure::kNone;
    ::testing::internal::CaptureStdout();
    Surface s = png_from(file, &why);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(s);
    EXPECT_EQ(why, GetParam().why);
    EXPECT_EQ(out, GetParam().why == PictureFailure::kOutOfMemory ? "SDL_AllocSurface fail\n"
                                                                  : "Load png fail\n");
}

INSTANTIATE_TEST_SUITE_P(Readers, BadPngs, ::testing::ValuesIn(kBadPngs),
                         [](const auto& info) { return std::string(info.param.name); });

// JPEG colours are close, not exact: flat quadrants keep within a few levels.
void expect_near_rgb(const std::vector<uint8_t>& rgba, int w, int x, int y, int r, int g, int b) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    EXPECT_NEAR(p[0], r, 6) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 6) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 6) << "at " << x << "," << y;
    EXPECT_EQ(p[3], 255);
}

TEST(JpegReader, ColourAndProgressivePicturesDecodeTopRowFirst) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Surface s = jpeg_from(fixtures::quadrant_jpeg(32, 16, progressive));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->format->BitsPerPixel, 24);
        std::vector<uint8_t> px = rgba_pixels(s.get());
        expect_near_rgb(px, 32, 4, 3, 255, 0, 0);
        expect_near_rgb(px, 32, 27, 3, 0, 255, 0);
        expect_near_rgb(px, 32, 4, 12, 0, 0, 255);
        expect_near_rgb(px, 32, 27, 12, 255, 255, 255);
    }
}

TEST(JpegReader, GreyPicturesComeOutAsRgb) {
    fixtures::JpegSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.components = 1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) spec.pixels.push_back(x < 8 ? 40 : 200);
    Surface s = jpeg_from(fixtures::encode_jpeg(spec));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->BitsPerPixel, 24);
    std::vector<uint8_t> px = rgba_pixels(s.get());
    expect_near_rgb(px, 16, 2, 4, 40, 40, 40);
    expect_near_rgb(px, 16, 13, 4, 200, 200, 200);
}

TEST(JpegReader, FileStreamAndMemoryGiveTheSamePicture) {
    test::TempDir dir;
    Bytes file = fixtures::quadrant_jpeg(16, 16);
    // Extra bytes after the picture must not matter to the stream reader.
    dir.write("q.jpg", file + "trailing");
    Surface from_memory = jpeg_from(file);
    Surface from_file(read_jpeg(PictureSource::file(dir.file("q.jpg").c_str())));
    FILE* f = fopen(dir.file("q.jpg").c_str(), "rb");
    ASSERT_TRUE(f);
    Surface from_stream(read_jpeg(PictureSource::open_stream(f)));
    fclose(f);
    ASSERT_TRUE(from_memory && from_file && from_stream);
    EXPECT_EQ(rgba_pixels(from_memory.get()), rgba_pixels(from_file.get()));
    EXPECT_EQ(rgba_pixels(from_memory.get()), rgba_pixels(from_stream.get()));
}

TEST(JpegReader, AFileThatEndsEarlyStillGivesTheWholePicture) {
    Bytes file = fixtures::quadrant_jpeg(64, 64);
    size_t data = file.find("\xFF\xDA");  // the scan's start
    ASSERT_NE(data, std::string::npos);
    for (size_t keep : {data + (file.size() - data) / 2, file.size() - 2}) {
        Surface s = jpeg_from(file.substr(0, keep));
        ASSERT_TRUE(s) << keep;
        EXPECT_EQ(s->w, 64);
        EXPECT_EQ(s->h, 64);
        // The top rows, which were in the file, keep their colour.
        std::vector<uint8_t> px = rgba_pixels(s.get());
        expect_near_rgb(px, 64, 3, 2, 255, 0, 0);
    }
}

// The JPEG header's frame: SOF0 at a known place in the fixtures; its height and width
// follow the marker, length and precision.
void set_jpeg_size(Bytes& b, unsigned w, unsigned h) {
    for (size_t i = 0; i + 9 < b.size(); ++i) {
        auto m = static_cast<uint8_t>(b[i + 1]);
        if (static_cast<uint8_t>(b[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            b[i + 5] = static_cast<char>(h >> 8);
            b[i + 6] = static_cast<char>(h);
            b[i + 7] = static_cast<char>(w >> 8);
            b[i + 8] = static_cast<char>(w);
            return;
        }
    }
    FAIL() << "no frame header";
}

TEST(JpegReader, DamagedAndHostileFilesFailWithTheReadersMessage) {
    struct Case {
        const char* name;
        Bytes file;
        PictureFailure why;
    };
    Bytes huge = fixtures::quadrant_jpeg(16, 16, true);
    set_jpeg_size(huge, 65000, 65000);
    Bytes over_limit = fixtures::quadrant_jpeg(16, 16);
    set_jpeg_size(over_limit, 16000, 16000);
    fixtures::JpegSpec cmyk;
    cmyk.width = cmyk.height = 8;
    cmyk.components = 4;
    cmyk.pixels.assign(8 * 8 * 4, 100);
    Bytes zero_width = fixtures::quadrant_jpeg(16, 16);
    set_jpeg_size(zero_width, 0, 16);
    const Case cases[] = {
        {"empty", "", PictureFailure::kUnreadable},
        {"not_a_jpeg", "GIF89a", PictureFailure::kUnreadable},
        {"header_only", fixtures::quadrant_jpeg(16, 16).substr(0, 20), PictureFailure::kUnreadable},
        {"cmyk", fixtures::encode_jpeg(cmyk), PictureFailure::kUnreadable},
        {"zero_width", zero_width, PictureFailure::kUnreadable},
        {"huge_declared_size", huge, PictureFailure::kOutOfMemory},
        {"over_the_byte_limit", over_limit, PictureFailure::kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureFailure why = PictureFailure::kNone;
        ::testing::internal::CaptureStdout();
        Surface s = jpeg_from(c.file, &why);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(s);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out, c.why == PictureFailure::kOutOfMemory ? "SDL_AllocSurface fail\n"
                                                             : "Load jpeg fail\n");
    }
}

using fixtures::GifSpec;
using namespace std::string_literals;

Surface gif_from(const Bytes& b, PictureFailure* why = nullptr) {
    return Surface(read_gif(PictureSource::memory(b.data(), b.size()), why));
}

// A colour table of n entries with distinct colours.
std::vector<uint8_t> gif_table(int n) {
    std::vector<uint8_t> t;
    for (int i = 0; i < n; ++i) {
        t.push_back(static_cast<uint8_t>(i * 37));
        t.push_back(static_cast<uint8_t>(255 - i));
        t.push_back(static_cast<uint8_t>(i * 11 + 3));
    }
    return t;
}

GifSpec gif_picture(int w, int h, int colours, int min_code_size, unsigned seed) {
    GifSpec g;
    g.width = w;
    g.height = h;
    g.min_code_size = min_code_size;
    g.global_table = gif_table(colours);
    // Runs of repeated indices, so that the encoder makes long strings and fills its table.
    std::vector<uint8_t> n = noise(static_cast<size_t>(w) * h, seed);
    for (size_t i = 0; i < n.size(); ++i)
        g.indices.push_back(static_cast<uint8_t>((i % 7 < 4 ? n[i / 7 * 7] : n[i]) % colours));
    return g;
}

struct GifCase {
    const char* name;
    GifSpec spec;
};

std::vector<GifCase> gif_cases() {
    std::vector<GifCase> cases;
    cases.push_back({"two_bit", gif_picture(13, 7, 4, 2, 1)});
    // 256 colours over 128 x 128: codes reach 12 bits and the table fills, so the encoder
    // sends clear codes in the middle of the data.
    cases.push_back({"full_table", gif_picture(128, 128, 256, 8, 2)});
    GifSpec interlaced = gif_picture(5, 19, 16, 4, 3);
    interlaced.interlaced = true;
    cases.push_back({"interlaced", interlaced});
    GifSpec local = gif_picture(8, 8, 8, 3, 4);
    local.local_table = gif_table(8);
    for (size_t i = 0; i < local.local_table.size(); ++i) local.local_table[i] ^= 0x55;
    cases.push_back({"local_table", local});
    GifSpec keyed = gif_picture(8, 4, 4, 2, 5);
    keyed.transparent = keyed.indices[0];
    cases.push_back({"transparent_index", keyed});
    // An image smaller than its screen, placed inside it: the picture is the image alone.
    GifSpec placed = gif_picture(4, 2, 4, 2, 6);
    placed.screen_width = 16;
    placed.screen_height = 16;
    placed.left = 3;
    placed.top = 5;
    cases.push_back({"placed_on_a_larger_screen", placed});
    return cases;
}

class GifPictures : public ::testing::TestWithParam<GifCase> {};

// The reader gives the image library's surface: size, indices, colours and key.
TEST_P(GifPictures, MatchTheImageLibrary) {
    const GifSpec& g = GetParam().spec;
    Bytes file = fixtures::encode_gif(g);
    Surface ours = gif_from(file);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->w, g.width);
    ASSERT_EQ(ours->h, g.height);
    ASSERT_EQ(ours->format->BitsPerPixel, 8);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            ASSERT_EQ(static_cast<uint8_t*>(ours->pixels)[y * ours->pitch + x],
                      g.indices[static_cast<size_t>(y * g.width + x)])
                << x << "," << y;
    EXPECT_EQ((ours->flags & SDL_SRCCOLORKEY) != 0, g.transparent >= 0);

    Surface library(IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1));
    ASSERT_TRUE(library) << SDL_GetError();
    EXPECT_EQ(rgba_pixels(ours.get()), rgba_pixels(library.get()));
    EXPECT_EQ(library->flags & SDL_SRCCOLORKEY, ours->flags & SDL_SRCCOLORKEY);
    if (g.transparent >= 0) {
        EXPECT_EQ(rgba_pixels(ours.get())[3], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, GifPictures, ::testing::ValuesIn(gif_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifReader, FileStreamAndMemoryGiveTheSamePicture) {
    Bytes file = fixtures::encode_gif(gif_picture(16, 9, 16, 4, 7));
    test::TempDir dir;
    dir.write("p.gif", file);
    Surface a = gif_from(file);
    Surface b(read_gif(PictureSource::file((dir.path() + "/p.gif").c_str())));
    FILE* f = fopen((dir.path() + "/p.gif").c_str(), "rb");
    ASSERT_TRUE(f);
    Surface c(read_gif(PictureSource::open_stream(f)));
    fclose(f);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(rgba_pixels(a.get()), rgba_pixels(b.get()));
    EXPECT_EQ(rgba_pixels(a.get()), rgba_pixels(c.get()));
}

// The 37-byte file of the report: a 1 x 1 screen and one image of the given size.
Bytes tiny_gif(unsigned w, unsigned h, unsigned min_code_size = 2) {
    Bytes b = "GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0"s;
    for (unsigned v : {w, h}) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    }
    b.push_back('\0');
    b.push_back(static_cast<char>(min_code_size));
    b += "\x0A\x04\x01\x05\0\0\0\0\0\0\0\0\x3B"s;
    return b;
}

TEST(GifReader, DamagedAndHostileFilesFailOrKeepWhatTheyHold) {
    GifSpec plain = gif_picture(16, 16, 4, 2, 8);
    Bytes good = fixtures::encode_gif(plain);
    // Header 13 bytes, a 4-entry table, the image descriptor: then the LZW code size,
    // the first sub-block's length and the data.
    const size_t data_at = 13 + 12 + 10;
    ASSERT_EQ(good[data_at], 2);
    Bytes bad_code = good;
    bad_code[data_at + 2] = '\x3C';  // 3-bit codes: a clear (4), then 7, never defined
    const Bytes extension_past_end = "GIF89a\x10\0\x10\0\0\0\0\x21\xFE\x05hi"s;
    struct Case {
        const char* name;
        Bytes file;
        PictureFailure why;
    };
    const Case cases[] = {
        {"image_65535_square", tiny_gif(65535, 65535), PictureFailure::kOutOfMemory},
        {"image_0_by_0", tiny_gif(0, 0), PictureFailure::kUnreadable},
        {"min_code_size_255", tiny_gif(1, 1, 255), PictureFailure::kUnreadable},
        {"min_code_size_1", tiny_gif(1, 1, 1), PictureFailure::kUnreadable},
        {"extension_past_the_end", extension_past_end, PictureFailure::kUnreadable},
        {"graphic_control_past_the_end", "GIF89a\x10\0\x10\0\0\0\0\x21\xF9\x04\x01"s,
         PictureFailure::kUnreadable},
        {"global_table_past_the_end", "GIF89a\x10\0\x10\0\x87\0\0\1\2\3"s,
         PictureFailure::kUnreadable},
        {"trailer_before_any_image", "GIF89a\x10\0\x10\0\0\0\0;"s, PictureFailure::kUnreadable},
        {"header_only", good.substr(0, 6), PictureFailure::kUnreadable},
        {"empty", "", PictureFailure::kUnreadable},
        {"undefined_codes_first", bad_code, PictureFailure::kUnreadable},
        {"no_image_data", good.substr(0, data_at + 1), PictureFailure::kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureFailure why = PictureFailure::kNone;
        ::testing::internal::CaptureStdout();
        Surface s = gif_from(c.file, &why);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(s);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out, c.why == PictureFailure::kOutOfMemory ? "SDL_AllocSurface fail\n"
                                                             : "Load gif fail\n");
    }

    // Cut inside its data, a picture keeps the rows it holds; the rest is index 0.
    Bytes cut = good.substr(0, data_at + 12);
    cut[data_at + 1] = 10;  // the first sub-block claims only what is there
    PictureFailure why = PictureFailure::kNone;
    Surface s = gif_from(cut, &why);
    ASSERT_TRUE(s);
    EXPECT_EQ(why, PictureFailure::kNone);
    ASSERT_EQ(s->w, 16);
    const auto* px = static_cast<const uint8_t*>(s->pixels);
    EXPECT_EQ(px[0], plain.indices[0]);
    EXPECT_EQ(px[1], plain.indices[1]);
    EXPECT_EQ(px[15 * s->pitch + 15], 0);
}

// Every single-bit change of a small GIF: each read ends, with a picture or a failure.
TEST(GifReader, BitFlippedFilesAllEnd) {
    GifSpec g = gif_picture(8, 8, 16, 4, 9);
    g.transparent = 3;
    g.interlaced = true;
    Bytes file = fixtures::encode_gif(g);
    int pictures = 0, failures = 0;
    ::testing::internal::CaptureStdout();
    for (size_t bit = 0; bit < file.size() * 8; ++bit) {
        Bytes flipped = file;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        Surface s = gif_from(flipped);
        if (s) {
            ++pictures;
            // The whole picture is there to read (the sanitizers see a short one).
            EXPECT_EQ(rgba_pixels(s.get()).size(), static_cast<size_t>(s->w) * s->h * 4);
        } else {
            ++failures;
        }
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_GT(pictures, 0);
    EXPECT_GT(failures, 0);
}

// A palettised picture whose pixels index past the colours its file declared (a BMP or
// TGA with a short colour map, a PNG with a short palette): those pixels come out opaque
// black instead of being read from past the end of the conversion's colour map.
TEST(PictureStorage, PixelsPastThePaletteComeOutOpaqueBlack) {
    Surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 8, 0, 0, 0, 0));
    ASSERT_TRUE(s && s->format->palette);
    for (int i = 0; i < 256; ++i) s->format->palette->colors[i] = SDL_Color{9, 9, 9, 0};
    s->format->palette->colors[1] = SDL_Color{200, 100, 50, 0};
    s->format->palette->ncolors = 2;
    const uint8_t indices[4] = {0, 1, 2, 255};
    memcpy(s->pixels, indices, 4);
    EXPECT_EQ(rgba_pixels(s.get()),
              (std::vector<uint8_t>{9, 9, 9, 255, 200, 100, 50, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(PictureStorage, FlipSwapsRowsInPlaceAndKeepsAMiddleRow) {
    for (int h : {1, 2, 3, 4}) {
        SDL_Surface* s =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 2, h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        ASSERT_TRUE(s);
        for (int y = 0; y < h; ++y)
            memset(static_cast<uint8_t*>(s->pixels) + y * s->pitch, y + 1, s->pitch);
        ASSERT_TRUE(flip_rows(s));
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
            for (int i = 0; i < s->pitch; ++i) ASSERT_EQ(row[i], h - y) << "h=" << h;
        }
        SDL_FreeSurface(s);
    }
}

}  // namespace
}  // namespace zor::render
