// Loading the picture library by its soname with dlopen. A library already in the
// process (a test or tool that links it) is the one found and used.
#include "platform/media_libs.h"

#include <dlfcn.h>

namespace zor::platform {

namespace {

constexpr const char* kImageSoname = "libSDL_image-1.2.so.0";

// The loaders of LibraryFormat, in its order.
constexpr const char* kFormatLoaders[] = {"IMG_LoadBMP_RW", "IMG_LoadICO_RW", "IMG_LoadCUR_RW",
                                          "IMG_LoadPCX_RW", "IMG_LoadPNM_RW", "IMG_LoadTGA_RW",
                                          "IMG_LoadTIF_RW", "IMG_LoadWEBP_RW", "IMG_LoadXV_RW"};
static_assert(sizeof kFormatLoaders / sizeof *kFormatLoaders ==
                  static_cast<size_t>(LibraryFormat::kCount),
              "one loader per format");

// Resolves `name` in `handle` into `fn`; false (with the message set) when it is missing.
template <typename Fn>
bool resolve(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) {
        const char* why = dlerror();
        SDL_SetError("%s", why ? why : name);
    }
    return fn != nullptr;
}

void* open_library(const char* soname) {
    void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        SDL_SetError("%s", why ? why : soname);
    }
    return h;
}

}  // namespace

const ImageLibrary* image_library() {
    static ImageLibrary images;
    static bool resolved = false;
    if (!resolved) {
        void* h = open_library(kImageSoname);
        if (!h || !resolve(h, "IMG_Load", images.load) || !resolve(h, "IMG_Load_RW", images.load_rw))
            return nullptr;
        for (size_t i = 0; i < static_cast<size_t>(LibraryFormat::kCount); ++i)
            if (!resolve(h, kFormatLoaders[i], images.load_format[i])) return nullptr;
        resolved = true;
    }
    return &images;
}

SDL_Surface* library_picture(const char* path) {
    const ImageLibrary* img = image_library();
    return img ? img->load(path) : nullptr;
}

SDL_Surface* library_picture(SDL_RWops* rw) {
    if (const ImageLibrary* img = image_library()) return img->load_rw(rw, 1);
    if (rw) SDL_RWclose(rw);
    return nullptr;
}

SDL_Surface* library_picture(SDL_RWops* rw, LibraryFormat format) {
    const ImageLibrary* img = image_library();
    if (!img || !rw) {
        if (rw) SDL_RWclose(rw);
        return nullptr;
    }
    // The format loaders leave the stream open.
    SDL_Surface* picture = img->load_format[static_cast<int>(format)](rw);
    SDL_RWclose(rw);
    return picture;
}

}  // namespace zor::platform
