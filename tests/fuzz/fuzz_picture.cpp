// libFuzzer target: arbitrary bytes through the image loader's decoding as LOAD_IMG
// reads an archive entry named "picture.tga": the format identified by its signature
// (TGA by the name), checked, decoded by our readers or the picture library's loader of
// that format, and the picture turned into texture storage. Seeds: a few pictures of
// every format the loader knows.
#include <SDL/SDL.h>

#include <string>

#include "fuzz_picture_common.h"
#include "render/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of up to 4 Mpixel keep each run fast; larger ones take the refusal path.
    zor::render::set_picture_byte_limit(16u << 20);
    SDL_RWops* rw = SDL_RWFromConstMem(size ? data : reinterpret_cast<const uint8_t*>(""),
                                       static_cast<int>(size));
    if (!rw) return 0;
    std::string message;
    SDL_Surface* picture = zor::render::decode_picture("picture.tga", rw, &message);
    // A picture, or the loader's message: never neither.
    if (!picture && message.empty()) abort();
    zor::render::fuzz::check_and_free(picture);
    return 0;
}
