// libFuzzer target: arbitrary bytes opened as a TrueType font from memory, as LOAD_FONT
// opens an archive entry, at a size taken from the first byte; the 256 glyphs are
// rendered and copied into texture storage, then a text is measured with them.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/state.h"
#include "render/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool kUp = TTF_Init() == 0;
    if (!kUp || size < 1) return 0;
    // Sizes 1 to 32 points keep each run short; the rest of the input is the font.
    int points = 1 + data[0] % 32;
    SDL_RWops* rw = SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1));
    if (!rw) return 0;
    // Failures are reported the recoverable way and the load goes on, as with error
    // catching on in a script.
    zor::core::state().run.catching = true;
    std::vector<zor::render::Glyph> glyphs;
    try {
        if (zor::render::make_glyph_set("fuzz.ttf", rw, points, glyphs)) {
            if (glyphs.size() != 256) abort();
            std::string all;
            for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
            float w = zor::render::text_width(glyphs, 10.0f, all);
            if (!(w >= 0.0f)) abort();
            for (zor::render::Glyph& g : glyphs)
                if (g.aspect < 0.0f || g.right > 1.0f || g.bottom > 1.0f) abort();
        }
    } catch (const zor::core::Quit&) {
        abort();  // nothing here may end the run
    }
    return 0;
}
