// Small PNG and JPEG files made in memory with libpng and libjpeg for the picture tests:
// exact colours, any colour type and bit depth, palettes with transparency, interlacing,
// grey, progressive and CMYK JPEGs; GIFs from a small LZW encoder written here; BMP,
// ICO, PCX, TGA and TIFF files written byte by byte. Also the fuzz seed generator uses
// these.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zor::fixtures {

using Bytes = std::string;

struct PngSpec {
    int width = 1;
    int height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int bit_depth = 8;
    bool interlaced = false;
    // Rows as the file stores them (packed for depths below 8, big-endian for 16),
    // top row first.
    std::vector<uint8_t> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns_alpha;  // palette transparency
    bool has_trns_colour = false;
    png_color_16 trns_colour{};
};

inline Bytes encode_png(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encode failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<Bytes*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
                 static_cast<png_uint_32>(spec.height), spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.trns_alpha.empty() || spec.has_trns_colour) {
        png_color_16 colour = spec.trns_colour;
        png_set_tRNS(png, info, spec.trns_alpha.empty() ? nullptr : spec.trns_alpha.data(),
                     static_cast<int>(spec.trns_alpha.size()),
                     spec.has_trns_colour ? &colour : nullptr);
    }
    png_write_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if (spec.rows.size() != row_bytes * static_cast<size_t>(spec.height))
        throw std::runtime_error("png fixture rows have the wrong size");
    std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
    for (int y = 0; y < spec.height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(spec.rows.data()) + row_bytes * static_cast<size_t>(y);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG from RGBA pixels, top row first.
inline Bytes rgba_png(int w, int h, const std::vector<uint8_t>& rgba, bool interlaced = false) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    s.rows = rgba;
    s.interlaced = interlaced;
    return encode_png(s);
}

// RGBA pixels of a picture in four quadrants: top-left red, top-right green, bottom-left
// blue, bottom-right white; all opaque.
inline std::vector<uint8_t> quadrants(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            bool right = x >= w / 2, bottom = y >= h / 2;
            uint8_t c[4] = {0, 0, 0, 255};
            if (!right && !bottom) c[0] = 255;
            if (right && !bottom) c[1] = 255;
            if (!right && bottom) c[2] = 255;
            if (right && bottom) c[0] = c[1] = c[2] = 255;
            memcpy(p, c, 4);
        }
    return px;
}

struct JpegSpec {
    int width = 8;
    int height = 8;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    int quality = 95;
    std::vector<uint8_t> pixels;  // width * height * components, top row first
};

inline Bytes encode_jpeg(const JpegSpec& spec) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1   ? JCS_GRAYSCALE
                       : spec.components == 4 ? JCS_CMYK
                                              : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    size_t stride = static_cast<size_t>(spec.width) * spec.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(spec.pixels.data() + stride * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(reinterpret_cast<char*>(mem), size);
    free(mem);
    return out;
}

// An RGB JPEG of flat colour quadrants (as quadrants() without alpha).
inline Bytes quadrant_jpeg(int w, int h, bool progressive = false) {
    JpegSpec s;
    s.width = w;
    s.height = h;
    s.progressive = progressive;
    std::vector<uint8_t> rgba = quadrants(w, h);
    for (size_t i = 0; i < rgba.size(); i += 4)
        s.pixels.insert(s.pixels.end(), &rgba[i], &rgba[i] + 3);
    return encode_jpeg(s);
}

// A GIF: logical screen, optional global table, one graphic control extension with a
// transparent index when given, and one image of indices (top row first, stored
// interlaced when asked) compressed with LZW at the given minimum code size.
struct GifSpec {
    int screen_width = 0;  // 0: the image's size
    int screen_height = 0;
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::vector<uint8_t> global_table;  // RGB triples; a power of two of them, 2 ... 256
    std::vector<uint8_t> local_table;
    int transparent = -1;
    bool interlaced = false;
    int min_code_size = 8;
    std::vector<uint8_t> indices;  // width * height
};

// LZW as GIF uses it: variable-width codes, least significant bit first, a clear code
// first and when the table is full, the end code last.
inline Bytes gif_lzw(const std::vector<uint8_t>& in, int min_code_size) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    int size = min_code_size + 1;
    const int clear = 1 << min_code_size, end = clear + 1;
    auto put = [&](int code) {
        acc |= static_cast<uint32_t>(code) << bits;
        bits += size;
        while (bits >= 8) {
            out.push_back(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    std::vector<std::vector<int>> table;  // table[prefix][byte] = code, 0 for none
    auto reset = [&] {
        table.assign(4096, std::vector<int>());
        size = min_code_size + 1;
    };
    reset();
    int next = end + 1;
    put(clear);
    int prefix = -1;
    for (uint8_t c : in) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        std::vector<int>& row = table[static_cast<size_t>(prefix)];
        if (!row.empty() && row[c]) {
            prefix = row[c];
            continue;
        }
        put(prefix);
        if (next < 4096) {
            if (row.empty()) row.assign(256, 0);
            row[c] = next++;
            if (next > (1 << size) && size < 12) ++size;
        } else {
            put(clear);
            reset();
            next = end + 1;
        }
        prefix = c;
    }
    if (prefix >= 0) put(prefix);
    // The decoder adds one more entry on reading that last code, and may widen with it.
    if (next == (1 << size) && size < 12) ++size;
    put(end);
    if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
    return out;
}

inline Bytes encode_gif(const GifSpec& g) {
    Bytes out = "GIF89a";
    auto u16 = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto table_bits = [](size_t entries) {
        int n = 0;
        while ((2u << n) < entries) ++n;
        return n;
    };
    u16(g.screen_width ? g.screen_width : g.width);
    u16(g.screen_height ? g.screen_height : g.height);
    int packed = 0x70;
    if (!g.global_table.empty()) packed |= 0x80 | table_bits(g.global_table.size() / 3);
    out.push_back(static_cast<char>(packed));
    out.append("\0\0", 2);
    out.append(g.global_table.begin(), g.global_table.end());
    if (g.transparent >= 0) {
        out.append("\x21\xF9\x04\x01\0\0", 6);
        out.push_back(static_cast<char>(g.transparent));
        out.push_back('\0');
    }
    out.push_back(',');
    u16(g.left);
    u16(g.top);
    u16(g.width);
    u16(g.height);
    packed = g.interlaced ? 0x40 : 0;
    if (!g.local_table.empty()) packed |= 0x80 | table_bits(g.local_table.size() / 3);
    out.push_back(static_cast<char>(packed));
    out.append(g.local_table.begin(), g.local_table.end());
    std::vector<uint8_t> order;
    if (g.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < g.height; y += step[pass])
                order.insert(order.end(), g.indices.begin() + y * g.width,
                             g.indices.begin() + (y + 1) * g.width);
    } else {
        order = g.indices;
    }
    out.push_back(static_cast<char>(g.min_code_size));
    Bytes data = gif_lzw(order, g.min_code_size);
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(static_cast<char>(n));
        out.append(data, i, n);
    }
    out.push_back('\0');
    out.push_back(';');
    return out;
}

// Files of the formats the picture library reads, written byte by byte.
inline void le(Bytes& b, unsigned v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void be(Bytes& b, unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Pixel bytes of a small pattern.
inline Bytes pattern(size_t n, unsigned seed) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<char>((i * 37 + seed * 11 + i / 5) & 0xFF));
    return b;
}

// BMP: bits 1, 4, 8 (palette), 24, or 32 with bit fields; rows bottom first, padded to 4.
inline Bytes bmp(int w, int h, int bits, bool top_down = false) {
    int colours = bits <= 8 ? 1 << bits : 0;
    int header = 14 + 40 + (bits == 32 ? 12 : 0) + colours * 4;
    int row = ((w * bits + 31) / 32) * 4;
    Bytes b = "BM";
    le(b, header + row * h, 4);
    le(b, 0, 4);
    le(b, header, 4);
    le(b, 40, 4);
    le(b, w, 4);
    le(b, top_down ? -h : h, 4);
    le(b, 1, 2);
    le(b, bits, 2);
    le(b, bits == 32 ? 3 : 0, 4);
    le(b, row * h, 4);
    le(b, 2835, 4);
    le(b, 2835, 4);
    le(b, colours, 4);
    le(b, 0, 4);
    if (bits == 32) {
        le(b, 0x00FF0000, 4);
        le(b, 0x0000FF00, 4);
        le(b, 0x000000FF, 4);
    }
    for (int i = 0; i < colours; ++i) le(b, i * 0x010203u, 4);
    return b + pattern(static_cast<size_t>(row) * h, bits);
}

// ICO or CUR: one 32-bit or 8-bit image with its mask.
inline Bytes icon(int type, int w, int h, int bits) {
    int colours = bits <= 8 ? 1 << bits : 0;
    int row = ((w * bits + 31) / 32) * 4, mask_row = ((w + 31) / 32) * 4;
    int image = 40 + colours * 4 + row * h + mask_row * h;
    Bytes b;
    le(b, 0, 2);
    le(b, type, 2);
    le(b, 1, 2);
    b.push_back(static_cast<char>(w));
    b.push_back(static_cast<char>(h));
    b.push_back(static_cast<char>(colours & 0xFF));
    b.push_back(0);
    le(b, type == 2 ? 1 : 1, 2);
    le(b, type == 2 ? 2 : bits, 2);
    le(b, image, 4);
    le(b, 22, 4);
    le(b, 40, 4);
    le(b, w, 4);
    le(b, h * 2, 4);
    le(b, 1, 2);
    le(b, bits, 2);
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, 0, 4);
    for (int i = 0; i < colours; ++i) le(b, i * 0x030201u, 4);
    return b + pattern(static_cast<size_t>(row) * h, 3) + pattern(static_cast<size_t>(mask_row) * h, 9);
}

// PCX: planes x bits per plane, run-length coded; an 8-bit picture ends with its palette.
inline Bytes pcx(int w, int h, int planes, int bits) {
    int line = ((w * bits + 15) / 16) * 2;
    Bytes b;
    b.push_back(0x0A);
    b.push_back(5);
    b.push_back(1);
    b.push_back(static_cast<char>(bits));
    le(b, 0, 2);
    le(b, 0, 2);
    le(b, w - 1, 2);
    le(b, h - 1, 2);
    le(b, 72, 2);
    le(b, 72, 2);
    b += pattern(48, 2);
    b.push_back(0);
    b.push_back(static_cast<char>(planes));
    le(b, line, 2);
    le(b, 1, 2);
    b += Bytes(58, '\0');
    Bytes raw = pattern(static_cast<size_t>(line) * planes * h, 4);
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (i % 3 == 0) {
            b.push_back(static_cast<char>(0xC3));  // a run of three
            b.push_back(static_cast<char>(c));
            i += 2;
        } else {
            if (c >= 0xC0) b.push_back(static_cast<char>(0xC1));
            b.push_back(static_cast<char>(c));
        }
    }
    if (bits == 8 && planes == 1) {
        b.push_back(0x0C);
        b += pattern(768, 5);
    }
    return b;
}

// TGA: colour-mapped, true-colour or grey, plain or run-length coded.
inline Bytes tga(int w, int h, int type, int depth, bool rle) {
    bool mapped = type == 1;
    Bytes b;
    b.push_back(0);
    b.push_back(mapped ? 1 : 0);
    b.push_back(static_cast<char>(type + (rle ? 8 : 0)));
    le(b, 0, 2);
    le(b, mapped ? 16 : 0, 2);
    b.push_back(mapped ? 24 : 0);
    le(b, 0, 2);
    le(b, 0, 2);
    le(b, w, 2);
    le(b, h, 2);
    b.push_back(static_cast<char>(depth));
    b.push_back(depth == 32 ? 0x28 : 0x20);
    if (mapped) b += pattern(16 * 3, 6);
    size_t pixel = static_cast<size_t>(depth / 8);
    Bytes px = pattern(static_cast<size_t>(w) * h * pixel, 7);
    if (mapped)
        for (char& c : px) c = static_cast<char>(c & 15);
    if (!rle) return b + px;
    for (size_t i = 0; i < px.size(); i += pixel * 2) {
        if ((i / pixel) % 4 == 0) {
            b.push_back(static_cast<char>(0x81));  // a run of two
            b.append(px, i, pixel);
        } else {
            b.push_back(1);  // two as they are
            b.append(px, i, pixel * 2);
        }
    }
    return b;
}

// TIFF: one strip of 8-bit RGB or grey, uncompressed.
inline Bytes tiff(int w, int h, int samples, bool big_endian) {
    auto put = [big_endian](Bytes& b, unsigned v, int n) { big_endian ? be(b, v, n) : le(b, v, n); };
    size_t data = static_cast<size_t>(w) * h * samples;
    Bytes b = big_endian ? Bytes("MM\0*", 4) : Bytes("II*\0", 4);
    put(b, 8, 4);
    struct Entry {
        unsigned tag, type, count, value;
    };
    unsigned entries = 9;
    unsigned after = 8 + 2 + entries * 12 + 4;
    Entry e[] = {{256, 3, 1, static_cast<unsigned>(w)},
                 {257, 3, 1, static_cast<unsigned>(h)},
                 {258, 3, 1, 8},
                 {259, 3, 1, 1},
                 {262, 3, 1, samples == 3 ? 2u : 1u},
                 {273, 4, 1, after},
                 {277, 3, 1, static_cast<unsigned>(samples)},
                 {278, 3, 1, static_cast<unsigned>(h)},
                 {279, 4, 1, static_cast<unsigned>(data)}};
    put(b, entries, 2);
    for (const Entry& x : e) {
        put(b, x.tag, 2);
        put(b, x.type, 2);
        put(b, x.count, 4);
        if (x.type == 3) {
            put(b, x.value, 2);
            put(b, 0, 2);
        } else {
            put(b, x.value, 4);
        }
    }
    put(b, 0, 4);
    return b + pattern(data, 8);
}

}  // namespace zor::fixtures
