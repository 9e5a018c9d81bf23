// The PNG reader: libpng decodes a picture from a file, an open stream or memory into
// an SDL surface laid out as the file is (palette, grey, RGB or RGBA), with the simple
// transparent colour as the surface's colour key.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/images.h"
#include "render/picture_readers.h"

namespace zor::render {

namespace {

struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void read_from_stream(png_structp png, png_bytep out, png_size_t n) {
    FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
    if (fread(out, 1, n, f) != n) png_error(png, "Read error");
}

// A read that would go past the end of the buffer is a read error.
void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > m->size - m->position) png_error(png, "Read error");
    memcpy(out, m->data + m->position, n);
    m->position += n;
}

// Errors jump back into the reader, which says what failed; warnings are not shown.
void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Everything the reader holds while libpng may jump back into it. Declared before the
// jump point and released after it, so nothing leaks on either path.
struct PngRead {
    FILE* opened = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_Surface* surface = nullptr;
    std::vector<png_bytep> rows;
    MemoryReader memory{nullptr, 0, 0};

    ~PngRead() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (surface) SDL_FreeSurface(surface);
        if (opened) fclose(opened);
    }
};

// Scales a transparent grey level of a 1-, 2- or 4-bit picture to the 8-bit level that
// the expansion gives it, and a 16-bit one to its high byte.
Uint8 key_level(unsigned value, int bit_depth) {
    if (bit_depth == 16) return static_cast<Uint8>(value >> 8);
    if (bit_depth < 8) {
        unsigned top = (1u << bit_depth) - 1u;
        return static_cast<Uint8>((value & top) * 255u / top);
    }
    return static_cast<Uint8>(value);
}

}  // namespace

bool looks_like_png(const unsigned char* head, size_t n) {
    return n >= 8 && png_sig_cmp(head, 0, 8) == 0;
}

SDL_Surface* read_png(const PictureSource& src, PictureFailure* why) {
    // Read after a jump back, so kept in memory.
    volatile PictureFailure failure = PictureFailure::kUnreadable;
    if (why) *why = PictureFailure::kUnreadable;
    PngRead r;
    FILE* in = nullptr;
    if (src.kind == PictureSource::kFileName) {
        if (!src.file_name || !(r.opened = fopen(src.file_name, "rb"))) return nullptr;
        in = r.opened;
    } else if (src.kind == PictureSource::kStream) {
        if (!src.stream) return nullptr;
        in = src.stream;
    } else {
        if (!src.data && src.size) return nullptr;
        r.memory = MemoryReader{src.data, src.size, 0};
    }

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!r.png) {
        printf("png_create_read_struct fail\n");
        return nullptr;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        printf("png_create_info_struct fail\n");
        return nullptr;
    }
    // Any size the format allows gets through the header; the reader then refuses what
    // cannot be held, with its own message.
    png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
    if (in)
        png_set_read_fn(r.png, in, read_from_stream);
    else
        png_set_read_fn(r.png, &r.memory, read_from_memory);

    // Locals that live across the jump point are volatile or belong to r.
    volatile int colour_key = -1;
    if (setjmp(png_jmpbuf(r.png))) {
        if (failure == PictureFailure::kUnreadable) printf("Load png fail\n");
        if (why) *why = failure;
        return nullptr;
    }

    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr,
                 nullptr);
    // The largest surface this picture can become (RGBA after expansion) must fit
    // before any row of it is decoded.
    if (!picture_fits(width, height, 4)) {
        failure = PictureFailure::kOutOfMemory;
        printf("SDL_AllocSurface fail\n");
        png_longjmp(r.png, 1);
    }

    png_set_strip_16(r.png);
    png_set_packing(r.png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);

    Uint8 key_rgb[3] = {0, 0, 0};
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        png_bytep alphas = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        png_get_tRNS(r.png, r.info, &alphas, &count, &colour);
        if (colour_type == PNG_COLOR_TYPE_PALETTE) {
            // One fully transparent entry among opaque ones is a colour key; anything
            // else becomes an alpha channel.
            int transparent = -1;
            bool simple = true;
            for (int i = 0; i < count && alphas; ++i) {
                if (alphas[i] == 0) {
                    if (transparent >= 0) simple = false;
                    transparent = i;
                } else if (alphas[i] != 255) {
                    simple = false;
                }
            }
            if (simple && transparent >= 0)
                colour_key = transparent;
            else
                png_set_expand(r.png);
        } else if (colour) {
            colour_key = 0;
            if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
                Uint8 level = key_level(colour->gray, bit_depth);
                key_rgb[0] = key_rgb[1] = key_rgb[2] = level;
            } else {
                key_rgb[0] = key_level(colour->red, bit_depth);
                key_rgb[1] = key_level(colour->green, bit_depth);
                key_rgb[2] = key_level(colour->blue, bit_depth);
            }
        }
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr,
                 nullptr);
    int channels = png_get_channels(r.png, r.info);
    int bits = bit_depth * channels;
    if (bits != 8 && bits != 24 && bits != 32) png_longjmp(r.png, 1);

    Uint32 rmask = 0, gmask = 0, bmask = 0, amask = 0;
    if (colour_type != PNG_COLOR_TYPE_PALETTE) {
        rmask = 0x000000FF;
        gmask = 0x0000FF00;
        bmask = 0x00FF0000;
        amask = channels == 4 ? 0xFF000000 : 0;
    }
    r.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width),
                                     static_cast<int>(height), bits, rmask, gmask, bmask, amask);
    if (!r.surface) {
        failure = PictureFailure::kOutOfMemory;
        printf("SDL_AllocSurface fail\n");
        png_longjmp(r.png, 1);
    }

    try {
        r.rows.resize(height);
    } catch (...) {
        failure = PictureFailure::kOutOfMemory;
        printf("malloc fail");
        png_longjmp(r.png, 1);
    }
    for (png_uint_32 row = 0; row < height; ++row)
        r.rows[row] =
            static_cast<png_bytep>(r.surface->pixels) + static_cast<size_t>(row) * r.surface->pitch;
    png_read_image(r.png, r.rows.data());

    if (r.surface->format->palette) {
        SDL_Palette* palette = r.surface->format->palette;
        if (colour_type == PNG_COLOR_TYPE_GRAY) {
            palette->ncolors = 256;
            for (int i = 0; i < 256; ++i) {
                palette->colors[i].r = palette->colors[i].g = palette->colors[i].b =
                    static_cast<Uint8>(i);
            }
        } else {
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(r.png, r.info, &entries, &count) && entries) {
                palette->ncolors = count < 256 ? count : 256;
                for (int i = 0; i < palette->ncolors; ++i) {
                    palette->colors[i].r = entries[i].red;
                    palette->colors[i].g = entries[i].green;
                    palette->colors[i].b = entries[i].blue;
                }
            }
        }
    }
    if (colour_key >= 0) {
        Uint32 key = static_cast<Uint32>(colour_key);
        if (colour_type == PNG_COLOR_TYPE_GRAY)
            key = key_rgb[0];  // the grey palette maps level i to entry i
        else if (colour_type != PNG_COLOR_TYPE_PALETTE)
            key = SDL_MapRGB(r.surface->format, key_rgb[0], key_rgb[1], key_rgb[2]);
        SDL_SetColorKey(r.surface, SDL_SRCCOLORKEY, key);
    }

    SDL_Surface* out = r.surface;
    r.surface = nullptr;
    if (why) *why = PictureFailure::kNone;
    return out;
}

}  // namespace zor::render
