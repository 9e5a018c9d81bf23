// The picture library, loaded when a program first reads a picture of a format other
// than PNG, JPEG and GIF (which have readers of their own) rather than at start-up: most
// programs never do, and loading the library with its dependencies (TIFF, WebP, JBIG,
// LERC ...) would cost every program resident memory and the time to map and relocate
// them.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

namespace zor::platform {

// The picture formats whose loaders are called one by one, so that a picture goes to
// the loader of the format that our checks examined and to no other.
enum class LibraryFormat { kBmp, kIco, kCur, kPcx, kPnm, kTga, kTif, kWebp, kXv, kCount };

// The picture library's entry points used by the runtime.
struct ImageLibrary {
    decltype(&IMG_Load) load;
    decltype(&IMG_Load_RW) load_rw;
    decltype(&IMG_LoadBMP_RW) load_format[static_cast<int>(LibraryFormat::kCount)];
};

// The picture library, or null when it cannot be loaded (the message in SDL_GetError()).
const ImageLibrary* image_library();

// A picture read by the picture library from a file or from a stream (always closed);
// null on failure, with the message in SDL_GetError().
SDL_Surface* library_picture(const char* path);
SDL_Surface* library_picture(SDL_RWops* rw);
// The same with the loader of one format.
SDL_Surface* library_picture(SDL_RWops* rw, LibraryFormat format);

}  // namespace zor::platform
