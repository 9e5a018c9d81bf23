// The PNG reader (libpng), the JPEG reader (libjpeg) and the GIF reader (our own): a
// picture from a file name, an open C stream or a memory buffer, as an SDL surface. The
// image loader, the window icon and the film player's frame decoders read their
// pictures with these.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdio>

namespace zor::render {

// Where a picture's bytes come from.
struct PictureSource {
    enum Kind { kFileName = 0, kStream = 1, kMemory = 2 };
    Kind kind = kFileName;
    const char* file_name = nullptr;      // kFileName: opened "rb" and closed again
    FILE* stream = nullptr;               // kStream: read from its position, left open
    const unsigned char* data = nullptr;  // kMemory: the whole picture file
    size_t size = 0;

    static PictureSource file(const char* name) {
        PictureSource s;
        s.kind = kFileName;
        s.file_name = name;
        return s;
    }
    static PictureSource open_stream(FILE* f) {
        PictureSource s;
        s.kind = kStream;
        s.stream = f;
        return s;
    }
    static PictureSource memory(const void* data, size_t size) {
        PictureSource s;
        s.kind = kMemory;
        s.data = static_cast<const unsigned char*>(data);
        s.size = size;
        return s;
    }
};

// Why a read gave no surface.
enum class PictureFailure {
    kNone,
    kUnreadable,   // cannot be opened, or not a picture of the reader's format, or damaged
    kOutOfMemory,  // declared dimensions too large to hold, or an allocation failed
};

// A picture's pixel store is at most this large: a header that declares more is
// refused before anything is allocated for its pixels. 8192 x 8192 texels of 4 bytes;
// no side longer than the largest texture GL takes here.
constexpr size_t kDefaultPictureByteLimit = size_t{256} << 20;
constexpr unsigned kMaxPictureSide = 16384;

// The byte limit in force (tests and fuzz targets lower it).
size_t picture_byte_limit();
void set_picture_byte_limit(size_t bytes);

// True when a picture of width x height at bytes_per_pixel can be held.
bool picture_fits(unsigned long width, unsigned long height, unsigned bytes_per_pixel);

// PNG: the surface in the file's own layout (palettised for palette and 8-bit grey
// pictures, 24-bit RGB, or 32-bit RGBA; masks red 0xFF, green 0xFF00, blue 0xFF0000),
// with a colour key for a simple transparent colour; rows top row first. Null on
// failure, after "Load png fail\n" (or the allocation message) on standard output.
SDL_Surface* read_png(const PictureSource& src, PictureFailure* why = nullptr);

// JPEG: a 24-bit RGB surface (grey pictures expanded to RGB), rows top row first. A file
// that ends early yields its full size, the missing part as the decoder fills it. Null
// on failure, after "Load jpeg fail\n" (or the allocation message) on standard output.
SDL_Surface* read_jpeg(const PictureSource& src, PictureFailure* why = nullptr);

// GIF: the first image of the file (not composed on the logical screen) as an 8-bit
// palettised surface of the image's size, its colour table (black beyond its end; black
// and white when the file has none), the transparent index as the colour key; rows top
// row first. An image whose data ends early keeps the pixels decoded, the rest index 0.
// Null on failure, after "Load gif fail\n" (or the allocation message) on standard
// output.
SDL_Surface* read_gif(const PictureSource& src, PictureFailure* why = nullptr);

// The signatures the readers recognise.
bool looks_like_png(const unsigned char* head, size_t n);
bool looks_like_jpeg(const unsigned char* head, size_t n);
bool looks_like_gif(const unsigned char* head, size_t n);

}  // namespace zor::render
