// Shared body of the film fuzz targets: the input, after the form's magic, is written to
// a film file and played through the film player's operations (open, the first frame,
// plays, steps forward and backward, ranges, seeks, stop, loading into memory, close)
// with steps made due at once. GL uploads are off (no window); the frames are still
// decoded and written into the texture's pixel buffer. Pictures that a text film may
// name (f0.png, f1.jpg, grey.png, big.png) and a music file (m.wav) lie beside it.
#pragma once

#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "media/audio.h"
#include "media/film_fixtures.h"
#include "media/film_player.h"
#include "media/movie_slots.h"
#include "render/picture_readers.h"

namespace zor::media::fuzz {

inline void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A private folder with the pictures and music, the mixer on the silent driver.
inline bool set_up() {
    char dir[] = "/tmp/fuzz-film-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    using namespace zor::fixtures;
    write("f0.png", solid_png(4, 4, Colour{255, 0, 0, 128}));
    write("f1.jpg", solid_jpeg(8, 2, Colour{0, 255, 0, 255}));
    write("grey.png", grey_png(3, 5, 90));
    write("big.png", solid_png(64, 48, Colour{0, 0, 255, 255}));
    std::string wav = "RIFF";
    put_le32(wav, 36 + 400);
    wav += "WAVEfmt ";
    put_le32(wav, 16);
    wav += std::string("\x01\x00\x02\x00", 4);
    put_le32(wav, 44100);
    put_le32(wav, 44100 * 4);
    wav += std::string("\x04\x00\x10\x00", 4);
    wav += "data";
    put_le32(wav, 400);
    wav += std::string(400, '\x10');
    write("m.wav", wav);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) == 0) open_device();
    movies().gl_uploads = false;
    set_movie_texture_byte_limit(16u << 20);
    render::set_picture_byte_limit(16u << 20);
    return true;
}

// Steps taken at once, as if every update came a period after the last.
inline void steps(PlayerState& s, const PlayerOps* ops, int n) {
    for (int i = 0; i < n; ++i) {
        s.last_step_time = 0;
        ops->update(s);
    }
}

inline void run_film(const char* magic, const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    if (size > (1u << 20)) return;
    write("in.film", std::string(magic, 8) + std::string(reinterpret_cast<const char*>(data), size));
    const PlayerOps* ops = film_player();
    auto s = ops->make_state();
    ops->init(*s);
    if (ops->open(*s, "in.film") && ops->attach_texture(*s, 1)) {
        ops->play(*s, 2);
        steps(*s, ops, 6);
        ops->go_to_frame(*s, s->frame_count);
        steps(*s, ops, 2);
        ops->set_play_mode(*s, kBackward);
        ops->play_frames(*s, 1, 3, 1);
        steps(*s, ops, 4);
        ops->pause(*s);
        ops->stop(*s);
        ops->go_to_time(*s, 70);
        ops->resume(*s);
        ops->play_time(*s, 10, 100000, 0);
        steps(*s, ops, 3);
        ops->set_play_mode(*s, kForward);
        if (ops->load_in_memory(*s)) {
            ops->play(*s, -1);
            steps(*s, ops, 6);
            ops->stop(*s);
        }
        FrameInfo info;
        ops->frame_information(*s, info);
        // The frame lies inside its texture, and the texture's texels are all there.
        if (info.texture_width > 0 &&
            (info.frame_width > info.texture_width || info.frame_height > info.texture_height ||
             s->pixels.size() != static_cast<size_t>(info.texture_width) * info.texture_height * 4))
            abort();
        if (s->position < -1 || (s->frame_count >= 0 && s->position >= s->frame_count)) abort();
    }
    ops->close(*s);
    if (movies().film_music) abort();  // close gives the music back
}

}  // namespace zor::media::fuzz
