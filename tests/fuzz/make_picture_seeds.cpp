// Writes the seed corpora of fuzz_png, fuzz_jpeg, fuzz_gif and fuzz_picture: small pictures of
// every kind the readers take, and of every format the image loader knows. Build and
// run by hand from the repository root:
//   c++ -std=c++17 -Itests/unit tests/fuzz/make_picture_seeds.cpp -lpng -ljpeg -lwebp \
//       -o /tmp/seeds
//   /tmp/seeds tests/fuzz/corpus
#include <webp/encode.h>

#include <fstream>
#include <string>

#include "render/picture_fixtures.h"

using namespace zor::fixtures;

// Pairs a builder with put for each seed: the builders return a whole encoded file as Bytes, and
// put writes those bytes under root in the subdirectory of one target. The subdirectories must
// exist beforehand, because opening an ofstream creates a file but no directory. Many specs start
// as copies of an earlier one or are changed and encoded again, so a seed can depend on the lines
// above it. All content is computed without randomness.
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
    // Rows are packed and rounded up to whole bytes: 16 grey pixels of 1 bit take (16 + 7) / 8 = 2
    // bytes, 9 RGB pixels of 8 bits take 27.
    size_t row = (static_cast<size_t>(w) * ch * depth + 7) / 8;
    // The second term shifts the pattern by 11 more on each row. With 2-byte rows, the second row
    // starts at i = 2 with 2 * 37 + 1 * 11 = 85.
    for (size_t i = 0; i < row * h; ++i)
        s.rows.push_back(static_cast<uint8_t>(i * 37 + i / row * 11));
    return s;
}

// WebP: lossless with alpha, or lossy without.
static Bytes webp(int w, int h, bool lossless) {
    // Both buffers have no padding between rows, so the strides passed below are exactly w * 4 and
    // w * 3.
    Bytes rgba = pattern(static_cast<size_t>(w) * h * 4, 10), rgb = pattern(static_cast<size_t>(w) * h * 3, 10);
    uint8_t* out = nullptr;
    size_t n = lossless ? WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(rgba.data()), w, h,
                                                 w * 4, &out)
                        : WebPEncodeRGB(reinterpret_cast<const uint8_t*>(rgb.data()), w, h, w * 3,
                                        80, &out);
    // The encoder allocates the output, so it is copied here before WebPFree releases it.
    Bytes b(reinterpret_cast<char*>(out), n);
    WebPFree(out);
    return b;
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
    // Sixteen entries cover every value a 4-bit sample can take, so no pixel points outside the
    // palette.
    for (int i = 0; i < 16; ++i)
        pal.palette.push_back(
            png_color{static_cast<png_byte>(i * 16), 0, static_cast<png_byte>(255 - i)});
    // Alphas go by palette index: entry 0 is opaque and entry 1 fully transparent. PNG treats the
    // entries after the list as opaque.
    pal.trns_alpha = {255, 0};
    put(png, "palette4_key", encode_png(pal));
    // The same palette and rows are encoded again, now with partial alphas (10 and 200) that a
    // single transparent colour cannot express.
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
    // Losing the last quarter also removes the end-of-image marker.
    put(jpeg, "truncated", cut.substr(0, cut.size() * 3 / 4));

    // GIFs: code sizes 2 to 8, a table that fills (clear codes mid-stream), interlacing,
    // local and missing tables, transparency, extensions before the image, a cut file.
    std::string gifs = root + "/gif";
    // Gives runs of three equal pixels, moved on by one each row: at width 7, pixel 7 is 7 / 3 + 7
    // / 7 = 3. The remainder keeps every index below the number of colours.
    auto indices = [](int w, int h, int colours) {
        std::vector<uint8_t> v;
        for (int i = 0; i < w * h; ++i) v.push_back(static_cast<uint8_t>((i / 3 + i / w) % colours));
        return v;
    };
    auto table = [](int n) {
        Bytes t = pattern(static_cast<size_t>(n) * 3, static_cast<unsigned>(n));
        return std::vector<uint8_t>(t.begin(), t.end());
    };
    GifSpec g2;
    g2.width = 7;
    g2.height = 5;
    // The code size must match the table: 2 bits for 4 colours here, 3 for 8 and 4 for 16 in the
    // copies below.
    g2.min_code_size = 2;
    g2.global_table = table(4);
    g2.indices = indices(7, 5, 4);
    put(gifs, "two_bit", encode_gif(g2));
    GifSpec full;
    full.width = full.height = 64;
    full.global_table = table(256);
    // Neighbouring pixels differ by 7, or by 8 across a row end, so there are no runs; the mask
    // keeps indices within the 256 entries.
    for (int i = 0; i < 64 * 64; ++i) full.indices.push_back(static_cast<uint8_t>((i * 7 + i / 64) & 255));
    put(gifs, "full_table", encode_gif(full));
    GifSpec inter = g2;
    inter.width = 5;
    // With 19 rows, each of GIF's four interlace passes has at least two: the first takes rows 0,
    // 8 and 16, the second 4 and 12.
    inter.height = 19;
    inter.interlaced = true;
    inter.min_code_size = 4;
    inter.global_table = table(16);
    inter.indices = indices(5, 19, 16);
    put(gifs, "interlaced", encode_gif(inter));
    GifSpec local = g2;
    local.global_table.clear();
    // The indices copied from g2 stay in 0 to 3, so they are valid in this 8-entry table too.
    local.local_table = table(8);
    local.min_code_size = 3;
    put(gifs, "local_table", encode_gif(local));
    GifSpec bare = g2;
    bare.global_table.clear();
    put(gifs, "no_table", encode_gif(bare));
    GifSpec keyed = g2;
    keyed.transparent = 1;
    keyed.screen_width = 20;
    keyed.screen_height = 9;
    // The 7x5 image at (3, 2) ends at column 10 and row 7, inside the 20x9 screen.
    keyed.left = 3;
    keyed.top = 2;
    put(gifs, "transparent_placed", encode_gif(keyed));
    Bytes ext = encode_gif(g2);
    // A comment block, then the looping block. Their lengths are given explicitly because both
    // contain zero bytes, at which a plain literal would end.
    Bytes extensions = Bytes("\x21\xFE\x05hello\0", 9) + Bytes("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
    // The offset skips the 6-byte signature, the 7-byte screen descriptor and g2's 4 colours of 3
    // bytes. A different table size in g2 would need a different offset.
    ext.insert(13 + 12, extensions);
    put(gifs, "extensions", ext);
    Bytes old87 = encode_gif(g2);
    // Byte 4 is the second digit of the version, so "GIF89a" becomes "GIF87a".
    old87[4] = '7';
    put(gifs, "gif87a", old87);
    Bytes cut_gif = encode_gif(full);
    put(gifs, "truncated", cut_gif.substr(0, cut_gif.size() / 2));

    // Every format of the image loader (fuzz_picture reads a file named "picture.tga", so
    // a file without a signature is a TGA).
    std::string all = root + "/picture";
    put(all, "png", rgba_png(8, 8, quadrants(8, 8)));
    put(all, "jpeg", quadrant_jpeg(16, 16));
    GifSpec gif;
    gif.width = 8;
    gif.height = 6;
    gif.min_code_size = 4;
    gif.transparent = 2;
    gif.interlaced = true;
    Bytes gif_table = pattern(48, 11);
    gif.global_table.assign(gif_table.begin(), gif_table.end());
    // 48 pixels in threes use each of the 16 indices exactly once as a run, up to 47 / 3 = 15.
    for (int i = 0; i < 48; ++i) gif.indices.push_back(static_cast<uint8_t>((i / 3) % 16));
    put(all, "gif", encode_gif(gif));
    put(all, "bmp1", bmp(13, 3, 1));
    put(all, "bmp4", bmp(5, 4, 4));
    put(all, "bmp8", bmp(4, 4, 8, true));
    put(all, "bmp24", bmp(3, 2, 24));
    put(all, "bmp32_fields", bmp(4, 2, 32));
    put(all, "ico32", icon(1, 4, 4, 32));
    put(all, "ico8", icon(1, 4, 2, 8));
    put(all, "cur4", icon(2, 8, 8, 4));
    put(all, "pcx8", pcx(6, 4, 1, 8));
    put(all, "pcx24", pcx(5, 3, 3, 8));
    put(all, "pcx1", pcx(17, 2, 1, 1));
    put(all, "pbm_text", "P1\n# a comment\n4 2\n1 0 1 0\n0 1 0 1\n");
    put(all, "pgm_text", "P2\n3 2\n255\n0 128 255\n1 2 3\n");
    put(all, "ppm_text", "P3\n2 1\n255\n255 0 0 0 0 255\n");
    // Each row starts on a byte, so 9 one-bit pixels take 2 bytes and two rows take the 4 bytes of
    // pattern.
    put(all, "pbm", "P4\n9 2\n" + pattern(4, 12));
    put(all, "pgm", "P5\n4 3\n255\n" + pattern(12, 13));
    put(all, "ppm", "P6\n2 2\n255\n" + pattern(12, 14));
    // The third argument follows TGA's image types: 1 is colour-mapped, 2 true colour, 3 grey.
    put(all, "tga_mapped", tga(4, 4, 1, 8, false));
    put(all, "tga_rgb_rle", tga(4, 2, 2, 24, true));
    put(all, "tga_rgba", tga(2, 2, 2, 32, false));
    put(all, "tga_grey_rle", tga(8, 2, 3, 8, true));
    put(all, "tga_rgb16", tga(3, 3, 2, 16, false));
    put(all, "tiff_rgb", tiff(4, 3, 3, false));
    put(all, "tiff_grey_be", tiff(5, 2, 1, true));
    put(all, "webp_lossless", webp(8, 8, true));
    put(all, "webp_lossy", webp(16, 16, false));
    // The header string means 4 wide, 3 high, 3 colours and 1 character per pixel, so three colour
    // lines and three rows of four characters must follow.
    put(all, "xpm",
        "/* XPM */\nstatic char *p[] = {\n\"4 3 3 1\",\n\"  c None\",\n\". c #FF0000\",\n"
        "\"+ c blue\",\n\" .+.\",\n\"..++\",\n\"+ . \"};\n");
    put(all, "xv", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n4 2 255\n" + pattern(8, 15));
    // Formats the loader refuses, so that the refusal stays covered.
    put(all, "xcf", Bytes("gimp xcf file\0", 14) + Bytes(16, '\0'));
    // The sizes are big-endian and agree with the content: 0x14 is the 20 header bytes, and 0x2A =
    // 42 is 4 + 8 + 20 + 4 + 6, everything after the FORM size.
    put(all, "lbm", "FORM" + Bytes("\0\0\0\x2A", 4) + "ILBMBMHD" + Bytes("\0\0\0\x14", 4) +
                        Bytes(20, '\1') + "BODY" + Bytes(6, '\0'));
    put(all, "text", "just some text");
    return 0;
}
