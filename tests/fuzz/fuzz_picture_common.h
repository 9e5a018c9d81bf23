// Shared body of the picture reader fuzz targets: the input is decoded from memory and
// from an open C stream over the same bytes; both must agree, and a decoded picture
// goes through the RGBA conversion and row flip of the image loader.
#pragma once

#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/images.h"
#include "render/picture_readers.h"

namespace zor::render::fuzz {

using Reader = SDL_Surface* (*)(const PictureSource&, PictureFailure*);

inline void check_and_free(SDL_Surface* s) {
    if (!s) return;
    if (s->w <= 0 || s->h <= 0 || !s->pixels) abort();
    // Every byte of the picture is readable (ASan reports a short buffer).
    volatile unsigned sum = 0;
    const auto* px = static_cast<const unsigned char*>(s->pixels);
    for (size_t i = 0; i < static_cast<size_t>(s->h) * s->pitch; ++i) sum = sum + px[i];
    SDL_Surface* rgba = to_rgba(s);
    if (rgba) {
        if (!flip_rows(rgba)) abort();
        SDL_FreeSurface(rgba);
    }
    SDL_FreeSurface(s);
}

inline void run_picture(const uint8_t* data, size_t size, Reader read) {
    // Pictures of up to 4 Mpixel keep each run fast; larger ones take the refusal path.
    set_picture_byte_limit(16u << 20);
    PictureFailure why_memory = PictureFailure::kNone;
    SDL_Surface* a = read(PictureSource::memory(data, size), &why_memory);
    int aw = a ? a->w : -1, ah = a ? a->h : -1;
    check_and_free(a);

    FILE* f = fmemopen(const_cast<uint8_t*>(size ? data : reinterpret_cast<const uint8_t*>("")),
                       size ? size : 1, "rb");
    if (!f) return;
    if (!size) fgetc(f);
    PictureFailure why_stream = PictureFailure::kNone;
    SDL_Surface* b = read(PictureSource::open_stream(f), &why_stream);
    fclose(f);
    int bw = b ? b->w : -1, bh = b ? b->h : -1;
    check_and_free(b);
    // The same bytes give the same picture whichever way they are read.
    if (aw != bw || ah != bh) abort();
}

}  // namespace zor::render::fuzz
