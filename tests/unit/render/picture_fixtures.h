// Small PNG and JPEG files made in memory with libpng and libjpeg for the picture tests:
// exact colours, any colour type and bit depth, palettes with transparency, interlacing,
// grey, progressive and CMYK JPEGs. Also the fuzz seed generator uses these.
#pragma once

#include <jpeglib.h>
#include <png.h>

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

}  // namespace zor::fixtures
