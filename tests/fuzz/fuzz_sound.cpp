// libFuzzer target: arbitrary bytes as a sound or music file in memory, loaded the way
// LOAD_SOUND and LOAD_MUSIC load them (the WAVE format check, then the mixer's
// decoders); music that loads is played until the mixer has decoded a few buffers of
// it on its own thread, as a script's PLAY_MUSIC would.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "media/audio.h"
#include "media/wave_check.h"

namespace {

// Buffers the mixer has mixed so far (its post-mix hook runs on the mixer's thread).
std::atomic<unsigned> g_mixed{0};

void SDLCALL count_mixed(void*, Uint8*, int) {
    g_mixed.fetch_add(1, std::memory_order_relaxed);
}

bool open_once() {
    static const bool on = [] {
        // The disk driver with a short pause mixes faster than real time into nothing.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        if (SDL_Init(SDL_INIT_AUDIO) != 0 || !zor::media::open_device()) {
            fprintf(stderr, "fuzz_sound: no audio device: %s\n", SDL_GetError());
            abort();
        }
        Mix_SetPostMix(count_mixed, nullptr);
        return true;
    }();
    return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    open_once();
    if (size > (1 << 20)) return 0;

    // The check by itself leaves the stream where it was.
    if (SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size))) {
        SDL_RWseek(rw, static_cast<int>(size / 2), RW_SEEK_SET);
        zor::media::sound_format_ok(rw, zor::media::device().frequency,
                                    zor::media::device().channels, true);
        if (SDL_RWtell(rw) != static_cast<int>(size / 2)) abort();
        SDL_RWclose(rw);
    }

    // As a sound: decoded whole.
    if (Mix_Chunk* c = zor::media::load_chunk(SDL_RWFromConstMem(data, static_cast<int>(size))))
        Mix_FreeChunk(c);

    // As music: streamed by the mixer's thread while it plays.
    if (Mix_Music* m = zor::media::load_music(SDL_RWFromConstMem(data, static_cast<int>(size)))) {
        if (zor::media::play_music(m, 1) == 0) {
            unsigned start = g_mixed.load();
            for (int waited = 0; waited < 2000 && g_mixed.load() - start < 4 && Mix_PlayingMusic();
                 ++waited)
                SDL_Delay(1);
        }
        Mix_HaltMusic();
        Mix_FreeMusic(m);
    }
    return 0;
}
