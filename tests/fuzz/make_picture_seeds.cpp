// Writes the seed corpora of fuzz_png and fuzz_jpeg: small pictures of every kind the
// readers take. Build and run by hand from the repository root:
//   c++ -std=c++17 -Itests/unit tests/fuzz/make_picture_seeds.cpp -lpng -ljpeg -o /tmp/seeds
//   /tmp/seeds tests/fuzz/corpus
#include <fstream>
#include <string>

#include "render/picture_fixtures.h"

using namespace zor::fixtures;

static void put(const std::string& dir, const std::string& name, const Bytes& b) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
}

static PngSpec spec(int type, int depth, int w, int h, bool interlaced) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = type;
    s.bit_depth = depth;
    s.interlaced = interlaced;
    int ch = type == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
             : type == PNG_COLOR_TYPE_RGB        ? 3
             : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                 : 1;
    size_t row = (static_cast<size_t>(w) * ch * depth + 7) / 8;
    for (size_t i = 0; i < row * h; ++i)
        s.rows.push_back(static_cast<uint8_t>(i * 37 + i / row * 11));
    return s;
}

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : "tests/fuzz/corpus";
    std::string png = root + "/png", jpeg = root + "/jpeg";
    put(png, "rgba8_quadrants", rgba_png(8, 8, quadrants(8, 8)));
    put(png, "rgb8_interlaced", encode_png(spec(PNG_COLOR_TYPE_RGB, 8, 9, 7, true)));
    put(png, "grey1", encode_png(spec(PNG_COLOR_TYPE_GRAY, 1, 16, 4, false)));
    put(png, "grey16", encode_png(spec(PNG_COLOR_TYPE_GRAY, 16, 4, 4, false)));
    put(png, "grey_alpha8", encode_png(spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 4, 4, false)));
    PngSpec key = spec(PNG_COLOR_TYPE_RGB, 16, 4, 4, false);
    key.has_trns_colour = true;
    key.trns_colour.red = 0x1234;
    put(png, "rgb16_key", encode_png(key));
    PngSpec pal = spec(PNG_COLOR_TYPE_PALETTE, 4, 8, 8, false);
    for (int i = 0; i < 16; ++i)
        pal.palette.push_back(
            png_color{static_cast<png_byte>(i * 16), 0, static_cast<png_byte>(255 - i)});
    pal.trns_alpha = {255, 0};
    put(png, "palette4_key", encode_png(pal));
    pal.trns_alpha = {10, 0, 200};
    pal.interlaced = true;
    put(png, "palette4_alphas_interlaced", encode_png(pal));

    put(jpeg, "rgb_quadrants", quadrant_jpeg(16, 16));
    put(jpeg, "rgb_progressive", quadrant_jpeg(16, 8, true));
    JpegSpec grey;
    grey.width = 12;
    grey.height = 9;
    grey.components = 1;
    for (int i = 0; i < 12 * 9; ++i) grey.pixels.push_back(static_cast<uint8_t>(i * 7));
    put(jpeg, "grey", encode_jpeg(grey));
    Bytes cut = quadrant_jpeg(16, 16);
    put(jpeg, "truncated", cut.substr(0, cut.size() * 3 / 4));
    return 0;
}
