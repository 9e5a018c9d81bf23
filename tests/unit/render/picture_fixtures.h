// Small PNG and JPEG files made in memory with libpng and libjpeg for the picture tests:
// exact colours, any colour type and bit depth, palettes with transparency, interlacing,
// grey, progressive and CMYK JPEGs; GIFs from a small LZW encoder written here. Also the
// fuzz seed generator uses these.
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

}  // namespace zor::fixtures
